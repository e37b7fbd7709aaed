#pragma once

// The JSON line 3dsinfo writes for a file: the meshes and materials the 3DS reader finds in it,
// or the error that stopped it.

#include <functional>
#include <string>

// Adds to a file's line, after its materials (the mesh objects of 3dsinfo --meshes).
using TDescribeMore = std::function<std::string(const std::string &fileName)>;

// The line for one file; false when the file could not be read whole.
bool Describe3DS(const std::string &fileName, const TDescribeMore &more, std::string &line);

// Writes the line of every file named from argv[first] on; the exit status: 1 when any file
// failed.
int Describe3DSFiles(int argc, char **argv, int first, const TDescribeMore &more);
