#pragma once

#include <string>

// Writes the pixels of the current GL read buffer, width x height from the bottom left, to a
// PNG file (RGB, top row first). Raises Exception naming the file and the cause.
void WriteScreenshot(const std::string &fileName, int width, int height);
