#pragma once

#include <string>
#include <vector>

class TForm1;

// The state of the game as JSON: frame, ship (position, direction, up, velocities, ground),
// disks (position, up, ground), disks reached and the errors shown. Values that the game
// does not have yet (velocities before physics, ground before the terrain) are null.
std::string GameStateJson(const TForm1 &form, long frames, const std::vector<std::string> &errors);
