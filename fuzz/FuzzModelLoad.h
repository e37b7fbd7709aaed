// What the model fuzz targets share: a file of any content loaded into a free form with a
// material library, then measured the way a scene asks a mesh (triangles, bounds, centre, a
// ray's hit). Textures the file names are looked up and skipped when missing, quietly. Errors
// raised on purpose are the expected outcome; anything else is a fault.
#pragma once

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline int FuzzModelLoad(const std::uint8_t *data, std::size_t size, const std::string &fileName) {
  using namespace driftfield;
  // Every run skips textures: a line on stderr for each would drown the fuzzer's own.
  static const bool quiet = (SetWarningHandler([](const std::string &) {}), true);
  (void)quiet;
  TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  mesh.SetSkipMissingTextures(true);
  try {
    mesh.LoadModelStream(fileName, stream);
  } catch (const Exception &) {
    return 0;
  }
  long triangles = 0;
  for (const TMeshObject *mo : mesh.MeshList())
    triangles += mo->CountTriangles();
  TAffineVector min, max;
  mesh.ComputeModelBounds(min, max);
  const TAffineVector centre = mesh.ComputeCentroid();
  const TVector half = mesh.HalfExtents();
  TVector hit;
  const bool struck = mesh.IntersectRay({centre.X, centre.Y, 1e4f, 1}, {0, 0, -1, 0}, &hit);
  // Keeps the results alive, so that the work above is not optimised away.
  volatile float sink = triangles + min.X + max.Y + centre.Z + half.X + (struck ? hit.Z : 0);
  (void)sink;
  return 0;
}
