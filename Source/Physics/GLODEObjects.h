#pragma once

#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEParticipant.h>
#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include <ode/ode.h>

namespace driftfield {

/// A scene object that carries its physics itself.
class TGLODEBaseObject : public TBaseSceneObject, public TODEParticipant {
public:
  explicit TGLODEBaseObject(TComponent *owner);
  std::string ClassName() const override { return "TGLODEBaseObject"; }

  TGLODEManager *Manager() const { return manager_; }
  /// Unbinds from the present manager and binds to the new one (none unbinds).
  void SetManager(TGLODEManager *manager);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool visible);
  bool Initialized() const { return initialized_; }

  virtual void Initialize() = 0;
  /// Takes what the object put into the manager's world and space out again.
  virtual void Finalize() { initialized_ = false; }
  /// Unbinds while the manager and its world still stand.
  void ManagerDestroyed() override { Finalize(); }

protected:
  void Notification(TComponent *component, TOperation operation) override;

  /// Told while the manager is being freed, before its world and space go.
  TComponentRef<TGLODEManager> manager_{this, [this] { ManagerDestroyed(); }};
  bool initialized_ = false;

private:
  bool visibleAtRunTime_ = false;
};

/// A physics object without a body: one geometry fixed in the world, in the manager's space
/// while bound.
class TGLODEStaticObject : public TGLODEBaseObject {
public:
  explicit TGLODEStaticObject(TComponent *owner) : TGLODEBaseObject(owner) {}
  ~TGLODEStaticObject() override;
  std::string ClassName() const override { return "TGLODEStaticObject"; }
  dGeomID Geom() const { return geom_; }
  void Finalize() override;

protected:
  dGeomID geom_ = nullptr;
};

/// A physics object with a body shaped by its own collision elements; the manager sets it to
/// its body after every step.
class TGLODEDynamicObject : public TGLODEBaseObject, public TODEElementsOwner {
public:
  explicit TGLODEDynamicObject(TComponent *owner);
  ~TGLODEDynamicObject() override;
  std::string ClassName() const override { return "TGLODEDynamicObject"; }

  dBodyID Body() const { return body_; }
  TODEElements &Elements() { return elements_; }
  /// The elements' archive record.
  std::vector<std::uint8_t> ODEElementsData() const { return elements_.SaveToBytes(); }
  void SetODEElementsData(const std::vector<std::uint8_t> &bytes) { elements_.LoadFromBytes(bytes); }

  void Initialize() override;
  void Finalize() override;
  void AlignObjectToBody();

  dBodyID ParticipantBody() const override { return body_; }
  void AlignAfterStep() override { AlignObjectToBody(); }
  TGLODEManager *ElementsManager() const override { return manager_; }
  dBodyID ElementsBody() const override { return body_; }
  TODEParticipant *ElementsParticipant() override { return this; }
  std::string ElementsOwnerName() const override { return Name(); }

protected:
  /// Shows the elements' outlines when visible at run time.
  void DrawSelf(TRenderContextInfo &rci) override;

private:
  dBodyID body_ = nullptr;
  TODEElements elements_{this};
};

/// A dynamic object that shows itself as the wire frame of its elements.
class TGLODEDummy : public TGLODEDynamicObject {
public:
  explicit TGLODEDummy(TComponent *owner) : TGLODEDynamicObject(owner) {}
  std::string ClassName() const override { return "TGLODEDummy"; }
};

/// Enters the physics objects in the component registry and publishes their properties
/// (Manager, Surface.*, ODEElementsData) to the form description.
void PublishODEObjects();

} // namespace driftfield
