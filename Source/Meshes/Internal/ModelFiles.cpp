#include "ModelFiles.h"

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>

namespace driftfield {

std::string ReadModelStream(TStream &stream, std::int64_t limit, bool &tooLarge) {
  const std::int64_t size = stream.Remaining();
  tooLarge = size > limit;
  if (tooLarge)
    return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

namespace {

void EnableModelTexture(TTexture &texture, TTextureMode mode) {
  texture.SetDisabled(false);
  texture.SetTextureMode(mode);
}

} // namespace

void LoadModelTexture(TGLBaseMesh &mesh, TGLLibMaterial &material, const std::string &textureName,
                      const std::string &modelFileName, TTextureMode mode) {
  try {
    TTexture &texture = material.Material().Texture();
    texture.LoadImageFromFile(FindTextureFile(textureName, modelFileName));
    EnableModelTexture(texture, mode);
  } catch (const ETexture &e) {
    if (!mesh.SkipMissingTextures())
      throw;
    // Drawn without it, in the material's colours: said, so that a wrong folder or name is not
    // taken for the model's look.
    ReportWarning("texture skipped: " + e.Message());
  }
}

void LoadModelTextureBytes(TGLBaseMesh &mesh, TGLLibMaterial &material,
                           const std::vector<std::uint8_t> &bytes, const std::string &sourceName,
                           TTextureMode mode) {
  try {
    TTexture &texture = material.Material().Texture();
    texture.LoadImageFromBytes(bytes, sourceName);
    EnableModelTexture(texture, mode);
  } catch (const ETexture &e) {
    if (!mesh.SkipMissingTextures())
      throw;
    ReportWarning("texture skipped: " + e.Message());
  }
}

namespace {

bool NormalHasDirection(const TAffineVector &v) {
  const float length = VectorLength(v);
  return length > 0 && std::isfinite(length);
}

} // namespace

void NormalizeWithFallback(TAffineVectorList &normals, int first,
                           const std::vector<TAffineVector> &fallback) {
  TAffineVector *items = normals.List();
  for (int i = first; i < normals.Count(); ++i) {
    TAffineVector &v = items[i];
    float length = VectorLength(v);
    if (!(length > 0 && std::isfinite(length))) {
      const std::size_t k = static_cast<std::size_t>(i - first);
      v = k < fallback.size() && NormalHasDirection(fallback[k]) ? fallback[k] : TAffineVector{0, 0, 1};
      length = VectorLength(v);
    }
    v = {v.X / length, v.Y / length, v.Z / length};
  }
}

} // namespace driftfield
