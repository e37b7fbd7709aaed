#pragma once

// This process's resident memory in KiB, from /proc/self/status; 0 where it cannot be read.
long ResidentKilobytes();
// The most it has held so far.
long PeakResidentKilobytes();
