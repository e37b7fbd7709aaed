#pragma once

#include <string>
#include <vector>

// Brings lines to what the status panel beside the viewer shows: the frame rate (0 shows as
// "--", for a rate not measured yet), the disks reached so far, the distance to the nearest
// disk in whole units (a negative one shows as "--", for no disk), and the keys. Only a line
// whose text changes is written, into the storage it already has: a frame allocates nothing
// here once the lines have been made.
void UpdateStatusLines(std::vector<std::string> &lines, double framesPerSecond, int disksReached,
                       float nearestDisk);

// The line that carries the number of disks reached.
inline constexpr const char *DisksReachedLabel = "Disks reached";
// The line that carries the distance to the nearest disk.
inline constexpr const char *NearestDiskLabel = "Nearest disk";
