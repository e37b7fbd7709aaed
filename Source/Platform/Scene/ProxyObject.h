#pragma once

#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

/// Draws its master object at its own place: the master's own drawing (not its children),
/// inside the proxy's transform.
class TGLProxyObject : public TBaseSceneObject {
public:
  explicit TGLProxyObject(TComponent *owner) : TBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLProxyObject"; }

  TBaseSceneObject *MasterObject() const { return masterObject_; }
  void SetMasterObject(TBaseSceneObject *master);

  TVector HalfExtents() const override;

protected:
  void DrawSelf(TRenderContextInfo &rci) override;
  void Notification(TComponent *component, TOperation operation) override;

private:
  TComponentRef<TBaseSceneObject> masterObject_{this};
  /// A proxy that reaches itself through masters (A shows B, B shows A) draws once, not for ever.
  bool drawing_ = false;
};

/// Enters TGLProxyObject in the component registry and publishes its MasterObject to the form
/// description.
void PublishProxyObject();

} // namespace driftfield
