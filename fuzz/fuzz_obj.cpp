// An OBJ file of any content loaded into a free form with a material library, then measured the way a scene asks a
// mesh: triangles, bounds, centre, a ray's hit. The file sits in a folder that does not exist,
// so every file it names is missing (and skipped when it is a texture). Errors raised on
// purpose are the expected outcome; anything else is a fault.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/GLFileOBJ.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace driftfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  RegisterGLFileOBJClasses();
  TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  mesh.SetSkipMissingTextures(true);
  try {
    mesh.LoadModelStream("/nonexistent-fuzz-folder/fuzzed.obj", stream);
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
