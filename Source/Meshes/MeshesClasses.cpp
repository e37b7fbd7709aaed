#include <driftfield/Meshes/MeshesClasses.h>

#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Meshes/GLFileGLTF.h>
#include <driftfield/Meshes/GLFileOBJ.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Platform/Scene/SceneClasses.h>

namespace driftfield {

void RegisterMeshesClasses() {
  // Set first: registering a format looks at the registry, whose first use comes back here.
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterSceneClasses();
  // The mesh model first, with its own format ("glsm"), then the formats read into it.
  RegisterVectorFileObjectsClasses();
  RegisterGLFile3DSClasses();
  RegisterGLFileGLTFClasses();
  RegisterGLFileOBJClasses();
}

} // namespace driftfield
