#pragma once

// What the model readers share: the whole file in memory with a bound on its size, and the
// textures a model names, found by the one rule for texture names (relative to the model, then
// the added texture folders, any letter case; absolute names and ".." refused).

#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Math/VectorLists.h>

#include <cstdint>
#include <string>
#include <vector>

namespace driftfield {

class TGLBaseMesh;
class TGLLibMaterial;

// The largest model file (or file a model names) the readers take; a larger one is refused
// before it is parsed.
inline constexpr std::int64_t MaxModelFileBytes = 256 * 1024 * 1024;

// Everything one model reads, its own file and every file it names together (buffers, material
// files, pictures), and the materials it may define: a few bytes can name one large file many
// times over, or define millions of materials.
inline constexpr std::int64_t MaxModelBytes = MaxModelFileBytes;
inline constexpr std::int64_t MaxModelMaterials = 65536;
// The vertices one model may make, all its objects together (about 1 GB as the mesh holds them,
// with what the readers keep while they convert).
inline constexpr std::uint64_t MaxModelVertices = 1u << 24;

// The file that name, from the model modelFileName, stands for, found by the texture rule. Its
// real path, links followed, must lie inside the model's folder or an added texture folder: a
// link beside the model may not make us read what lies outside. Raises ETexture, starting with
// "Refused" when the name holds a NUL character or leads outside.
std::string FindModelFile(const std::string &name, const std::string &modelFileName);

// The stream's bytes from its position on; an empty result with tooLarge set when they pass
// limit (nothing is read then).
std::string ReadModelStream(TStream &stream, std::int64_t limit, bool &tooLarge);

// Gives material the texture named by textureName in the model modelFileName, in mode. When the
// texture is refused, missing or does not decode, the ETexture goes on unless mesh skips missing
// textures.
void LoadModelTexture(TGLBaseMesh &mesh, TGLLibMaterial &material, const std::string &textureName,
                      const std::string &modelFileName, TTextureMode mode);
// The same for a picture that the model file holds itself; sourceName names it in messages.
void LoadModelTextureBytes(TGLBaseMesh &mesh, TGLLibMaterial &material, const std::vector<std::uint8_t> &bytes,
                           const std::string &sourceName, TTextureMode mode);

// A unit normal for every item of normals from index first on: a sum that came to nothing (faces
// back to back, faces without area) takes fallback[i - first] when that has a direction, else +Z.
void NormalizeWithFallback(TAffineVectorList &normals, int first, const std::vector<TAffineVector> &fallback);

} // namespace driftfield
