#pragma once

// A binary glTF 2.0 file made of a loaded mesh: one node and one mesh per mesh object that has
// triangles (named after it), one primitive per face group, and the materials of the library
// with their textures embedded (PNG and JPEG pictures as they came, others converted to PNG).
// The coordinates are glTF's Y-up: the engine's (x, y, z) is written (x, z, -y).

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a material of the model file adds beyond the library material: how transparent it is
// (0 to 1) and whether both sides of its faces are seen.
struct TMaterialExtras {
  float Transparency = 0;
  bool DoubleSided = false;
};
using TMaterialExtrasFor = std::function<TMaterialExtras(const std::string &materialName)>;

std::vector<std::uint8_t> WriteGlb(const driftfield::TGLBaseMesh &mesh, const driftfield::TGLMaterialLibrary *library,
                                   const TMaterialExtrasFor &extras);

// RGBA pixels, top row first, as a PNG file.
std::vector<std::uint8_t> EncodePNG(int width, int height, const std::uint8_t *rgba);
