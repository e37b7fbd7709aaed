/*
 * Draws an object's geometry through a display list that is compiled on demand. DrawSelf runs the
 * material's passes around EmitGeometry, which either emits the commands directly or calls the
 * list that ListHandle keeps up to date. Compiling and replaying both invalidate the state cache,
 * because GL state and cached state can part ways at those points.
 */
#include <driftfield/Platform/Scene/CustomSceneObject.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/MaterialProperties.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

namespace driftfield {

TGLCustomSceneObject::TGLCustomSceneObject(TComponent *owner) : TBaseSceneObject(owner) {
  material_.OnChange = [this] { NotifyChange(); };
}

TGLCustomSceneObject::~TGLCustomSceneObject() { BeginDestruction(); }

GLuint TGLCustomSceneObject::ListHandle(TRenderContextInfo &rci) {
  if (list_.Handle() == 0 || StructureIsStale()) {
    list_.AllocateHandle();
    // The list must hold every state change it needs, whatever the cache believed while it
    // was compiled.
    if (rci.GLStates)
      rci.GLStates->Invalidate();
    glNewList(list_.Handle(), GL_COMPILE);
    try {
      EmitGL(rci);
    } catch (...) {
      // The list is still open when EmitGL throws, so it is closed before its handle goes;
      // otherwise GL would keep recording later commands.
      glEndList();
      list_.DestroyHandle();
      throw;
    }
    glEndList();
    // Cleared only after a complete compile, so a failed one is tried again on the next draw.
    ClearStructureStale();
  }
  return list_.Handle();
}

void TGLCustomSceneObject::EmitGeometry(TRenderContextInfo &rci) {
  // GL does not allow one list to be opened inside another, so during a group compile the commands
  // go straight into the enclosing list.
  if ((ObjectStyle() & osDirectDraw) || rci.CompilingGroupList) {
    EmitGL(rci);
    return;
  }
  glCallList(ListHandle(rci));
  // What the list changed is unknown to the cache.
  if (rci.GLStates)
    rci.GLStates->Invalidate();
}

void TGLCustomSceneObject::DrawSelf(TRenderContextInfo &rci) {
  if (rci.WithoutMaterials) {
    EmitGeometry(rci);
    return;
  }
  material_.PrepareBuildList();
  material_.Apply(rci);
  do
    EmitGeometry(rci);
  while (material_.UnApply(rci));
}

void TGLCustomSceneObject::ReleaseGLResources() {
  list_.DestroyHandle();
  material_.DestroyHandles();
  StructureChanged();
  TBaseSceneObject::ReleaseGLResources();
}

void TGLCustomSceneObject::Notification(TComponent *component, TOperation operation) {
  material_.Notification(component, operation);
  TBaseSceneObject::Notification(component, operation);
}

void PublishCustomSceneObject() {
  const std::string c = "TGLCustomSceneObject";
  PublishedClasses().Class(c, "TBaseSceneObject");
  PublishMaterialProperties(c, "Material", [](TComponent &o) -> TMaterial & {
    return PublishedAs<TGLCustomSceneObject>(o).Material();
  });
}

} // namespace driftfield
