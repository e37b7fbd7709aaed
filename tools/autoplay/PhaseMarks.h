#pragma once

#include <functional>

class TForm1;

// Splits the drawing of the game's scene for the timings: calls reached("meshes") when
// everything before the terrain has been drawn and reached("terrain") when the terrain has.
// Marks are invisible scene objects put around the terrain renderer, the scene's last object;
// without a terrain renderer nothing is marked.
void MarkTerrainDrawing(TForm1 &form, std::function<void(const char *phase)> reached);
