#pragma once

#include "VectorTypes.h"

#include <string>

// Small helpers for the JSON that autoplay writes.
std::string JsonString(const std::string &text);
// A number, or null when it is not finite.
std::string JsonNumber(double value);
std::string JsonVector(const TVector &v);
