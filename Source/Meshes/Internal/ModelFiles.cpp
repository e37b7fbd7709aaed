/*
 * Brings a model's bytes into memory under a size limit, finds the files the model names, loads
 * its textures and repairs its normals. A texture named by file goes through FindModelFile, which
 * resolves links before it compares folders, while an embedded picture is decoded straight from
 * its bytes. Both ways end in the same enabling step and treat an ETexture alike: it goes on to
 * the caller, or becomes a warning when the mesh skips missing textures.
 */
#include "ModelFiles.h"

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace driftfield {

std::string ReadModelStream(TStream &stream, std::int64_t limit, bool &tooLarge) {
  // The limit applies to what is left from the current position, and a remainder of exactly limit
  // bytes is still read.
  const std::int64_t size = stream.Remaining();
  tooLarge = size > limit;
  if (tooLarge)
    return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

namespace {

namespace fs = std::filesystem;

// Compares whole path elements, not characters: /a/models holds /a/models/x.png but not
// /a/models2/x.png, which a plain text prefix would accept.
bool IsInside(const fs::path &path, const fs::path &folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // The root's trailing empty element ("/" then "") matches anything.
    if (f->empty())
      continue;
    if (p == path.end() || *p != *f)
      return false;
  }
  return true;
}

} // namespace

std::string FindModelFile(const std::string &name, const std::string &modelFileName) {
  if (const std::size_t nul = name.find('\0'); nul != std::string::npos)
    throw ETexture("Refused \"" + name.substr(0, nul) + "\\0...\" of " + modelFileName +
                   ": the name holds a NUL character");
  const std::string path = FindTextureFile(name, modelFileName);
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (!error) {
    std::vector<fs::path> folders{fs::path(modelFileName).parent_path()};
    folders.insert(folders.end(), TextureFolders().begin(), TextureFolders().end());
    for (const fs::path &folder : folders) {
      // A model name without a folder part gives an empty parent path, which stands for the
      // current directory. A folder that cannot be resolved is passed over, and the next one is
      // tried.
      const fs::path realFolder = fs::canonical(folder.empty() ? fs::path(".") : folder, error);
      if (!error && IsInside(real, realFolder))
        return real.string();
    }
  }
  throw ETexture("Refused \"" + name + "\" of " + modelFileName +
                 ": a link takes it outside the model's folder and the texture folders");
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
    // The texture is enabled only after the image has loaded, so a skipped one never gets switched
    // on by this call.
    texture.LoadImageFromFile(FindModelFile(textureName, modelFileName));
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
    // Written as a negation so that NaN, which fails every comparison, is caught along with zero
    // and infinite lengths.
    if (!(length > 0 && std::isfinite(length))) {
      // The fallback list starts at first, not at zero: with first 4, item 6 takes fallback[2].
      const std::size_t k = static_cast<std::size_t>(i - first);
      v = k < fallback.size() && NormalHasDirection(fallback[k]) ? fallback[k] : TAffineVector{0, 0, 1};
      length = VectorLength(v);
    }
    // A fallback need not be of unit length, as it is divided too: (0, 3, 4) has length 5 and
    // becomes (0, 0.6, 0.8).
    v = {v.X / length, v.Y / length, v.Z / length};
  }
}

} // namespace driftfield
