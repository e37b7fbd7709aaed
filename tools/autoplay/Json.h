#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

#include "ToolJson.h"

// The X, Y and Z of a vector as a JSON array.
std::string JsonVector(const driftfield::TVector &v);
