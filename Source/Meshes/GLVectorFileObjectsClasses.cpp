/*
 * Enters the native format and the mesh classes once; the flag is set first because
 * RegisterModelFormat can re-enter here.
 */
#include <driftfield/Meshes/GLVectorFileObjects.h>

namespace driftfield {

void RegisterVectorFileObjectsClasses() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterModelFormat("glsm", "Native Mesh", TGLGLSMVectorFile::Class());
  RegisterMeshObjectClasses();
  PublishBaseMesh();
}

} // namespace driftfield
