#pragma once

#include "ToolJson.h"
#include "VectorTypes.h"

// The X, Y and Z of a vector as a JSON array.
std::string JsonVector(const TVector &v);
