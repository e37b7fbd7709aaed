#include <driftfield/Meshes/ModelAxes.h>

#include <driftfield/Meshes/GLFileGLTF.h>
#include <driftfield/Meshes/GLFileOBJ.h>

namespace driftfield {

namespace {

TYUpModels &Mode() {
  static TYUpModels mode = TYUpModels::ymTurnToZUp;
  return mode;
}

} // namespace

void SetYUpModels(TYUpModels mode) { Mode() = mode; }

TYUpModels YUpModels() { return Mode(); }

bool IsYUpFormat(const TVectorFileClass &format) {
  return &format == &TGLGLTFVectorFile::Class() || &format == &TGLOBJVectorFile::Class();
}

} // namespace driftfield
