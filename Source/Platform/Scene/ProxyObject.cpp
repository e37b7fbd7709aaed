/*
 * Shows another object's own drawing at the proxy's place by calling the master's DrawObject from
 * within DrawSelf. Without a master it draws nothing.
 */
#include <driftfield/Platform/Scene/ProxyObject.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <GL/gl.h>

namespace driftfield {

void TGLProxyObject::SetMasterObject(TBaseSceneObject *master) {
  if (masterObject_ == master)
    return;
  masterObject_ = master;
  StructureChanged();
}

TVector TGLProxyObject::HalfExtents() const {
  return masterObject_ ? masterObject_->HalfExtents() : TBaseSceneObject::HalfExtents();
}

void TGLProxyObject::DrawSelf(TRenderContextInfo &rci) {
  // If A shows B and B shows A, drawing A sets its flag, B calls back into A, and that second call
  // returns here.
  if (!masterObject_ || drawing_)
    return;
  drawing_ = true;
  try {
    masterObject_->DrawObject(rci, true, false);
  } catch (...) {
    // The flag must also drop on an exception, or this proxy would return early on every later
    // draw.
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

void TGLProxyObject::Notification(TComponent *component, TOperation operation) {
  masterObject_.Notification(component, operation);
  TBaseSceneObject::Notification(component, operation);
}

void PublishProxyObject() {
  const std::string p = "TGLProxyObject";
  PublishedClasses().Class(p, "TBaseSceneObject");
  RegisterComponentClass<TGLProxyObject>(p);
  PublishReference(p, "MasterObject", &TGLProxyObject::SetMasterObject);
}

} // namespace driftfield
