#pragma once

/// \file
/// Which way is up in a model file. The engine's world is Z-up, as 3DS files are; glTF 2.0 is
/// Y-up by its definition and most OBJ files are too. Their readers turn such a model on
/// loading, (x, y, z) -> (x, -z, y): its +Y becomes the engine's +Z, and its +Z (the front of a
/// glTF model) becomes -Y. The turn is a rotation, so windings and normals stay as they were.
/// A program that wants the files' own coordinates sets YUpModels to ymAsStored.

#include <driftfield/Meshes/GLVectorFileRegistry.h>

#include <cstdint>

namespace driftfield {

/// What the readers of Y-up formats do with a model's axes.
enum class TYUpModels : std::uint8_t {
  ymTurnToZUp, ///< (x, y, z) -> (x, -z, y) on loading; the default
  ymAsStored   ///< the file's coordinates unchanged
};

/// For every load from now on, in the whole program (as the texture folders are). A value
/// outside TYUpModels raises EInvalidArgument naming it.
void SetYUpModels(TYUpModels mode);
/// The mode the readers follow now; ymTurnToZUp until a program sets another.
TYUpModels YUpModels();

/// True for the formats whose files are Y-up: glTF and OBJ.
bool IsYUpFormat(const TVectorFileClass &format);

} // namespace driftfield
