#include "MeshesClasses.h"

#include "GLFile3DS.h"
#include "SceneClasses.h"

void RegisterMeshesClasses() {
  RegisterSceneClasses();
  // The mesh unit's own format and classes come with the 3DS ones.
  RegisterGLFile3DSClasses();
}
