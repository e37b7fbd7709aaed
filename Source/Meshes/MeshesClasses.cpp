#include <driftfield/Meshes/MeshesClasses.h>

#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Platform/Scene/SceneClasses.h>

namespace driftfield {

void RegisterMeshesClasses() {
  RegisterSceneClasses();
  // The mesh unit's own format and classes come with the 3DS ones.
  RegisterGLFile3DSClasses();
}

} // namespace driftfield
