/*
 * Holds the one program-wide axis mode and tells which format classes it concerns.
 */
#include <driftfield/Meshes/ModelAxes.h>

#include <driftfield/Meshes/GLFileGLTF.h>
#include <driftfield/Meshes/GLFileOBJ.h>
#include <driftfield/Platform/Core/Exceptions.h>

#include <string>

namespace driftfield {

namespace {

TYUpModels &Mode() {
  static TYUpModels mode = TYUpModels::ymTurnToZUp;
  return mode;
}

} // namespace

void SetYUpModels(TYUpModels mode) {
  // A cast can put any byte into the enum, such as 2, so the value is checked before it is stored.
  if (mode != TYUpModels::ymTurnToZUp && mode != TYUpModels::ymAsStored)
    throw EInvalidArgument("SetYUpModels: " + std::to_string(static_cast<int>(mode)) +
                           " is no TYUpModels value (0 turns Y-up models to Z-up, 1 keeps them as stored)");
  Mode() = mode;
}

TYUpModels YUpModels() { return Mode(); }

bool IsYUpFormat(const TVectorFileClass &format) {
  // Compares addresses, so a copy of a class record does not match.
  return &format == &TGLGLTFVectorFile::Class() || &format == &TGLOBJVectorFile::Class();
}

} // namespace driftfield
