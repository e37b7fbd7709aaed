#pragma once

#include <string>

// The JSON the tools write, one value at a time.

// A string literal. Names in files are bytes of whatever code page their author used:
// well-formed UTF-8 passes through, any other byte stands for the Latin-1 character of the
// same value, so the output is always valid JSON and no byte is lost.
std::string JsonString(const std::string &text);
// A number, or null when it is not finite (JSON has no infinities or NaNs).
std::string JsonNumber(double value);
