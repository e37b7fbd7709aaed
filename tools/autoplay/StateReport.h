#pragma once

#include <string>
#include <vector>

class TForm1;

// The state of the game as JSON: frame, ship (position, direction, up, velocities, ground),
// disks (position, up, ground), disks reached, the lines of the status panel and the errors
// shown. Ground is the terrain's height under the point; values the form lacks (no terrain, no
// ship body, no panel) are null. more (JSON members, may be empty) comes last.
std::string GameStateJson(const TForm1 &form, long frames, const std::vector<std::string> &errors,
                          const std::string &more = "");
