#pragma once

#include <string>
#include <vector>

// What the status panel beside the viewer shows: the frame rate (0 shows as "--", for a rate
// not measured yet), the disks reached so far, the distance to the nearest disk in whole units
// (a negative one shows as "--", for no disk), and the keys.
std::vector<std::string> StatusLines(double framesPerSecond, int disksReached, float nearestDisk);

// The line of StatusLines that carries the number of disks reached.
inline constexpr const char *DisksReachedLabel = "Disks reached";
// The line of StatusLines that carries the distance to the nearest disk.
inline constexpr const char *NearestDiskLabel = "Nearest disk";
