#pragma once

#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEParticipant.h>
#include <driftfield/Platform/Math/VectorTypes.h>
#include <driftfield/Platform/Scene/Behaviours.h>

#include <ode/ode.h>

#include <memory>
#include <string>

namespace driftfield {

class TBaseSceneObject;

/// A behaviour that takes part in a manager's simulation.
class TGLODEBaseBehaviour : public TBehaviour, public TODEParticipant {
public:
  explicit TGLODEBaseBehaviour(TArchiveCollection *collection);
  ~TGLODEBaseBehaviour() override;

  TGLODEManager *Manager() const { return manager_; }
  /// Unbinds from the present manager and binds to the new one (none unbinds).
  void SetManager(TGLODEManager *manager);
  const std::string &ManagerName() const { return managerName_; }
  bool Initialized() const { return initialized_; }

  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  /// Binds to the manager whose name the archive gave, if one is registered by that name.
  void Loaded() override;

  /// Record: the behaviour item's, version 0, the manager's name.
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  /// The manager is going away with its world: unbind while both still stand, then forget it.
  void ManagerDestroyed() override;

protected:
  TGLODEManager *manager_ = nullptr;
  std::string managerName_;
  bool initialized_ = false;
};

/// Makes its scene object a rigid body whose shape and mass are its collision elements. At
/// most one per scene object. The body and the elements' geometries exist while the behaviour
/// is bound: unbinding (or the manager going) destroys them, and binding again, to the same
/// manager or another, makes them anew where the scene object stands.
class TGLODEDynamicBehaviour : public TGLODEBaseBehaviour, public TODEElementsOwner {
public:
  explicit TGLODEDynamicBehaviour(TArchiveCollection *collection);
  ~TGLODEDynamicBehaviour() override;

  std::string ClassName() const override { return "TGLODEDynamicBehaviour"; }
  std::string DisplayName() const override { return "ODE Dynamic"; }
  bool UniqueItem() const override { return true; }

  dBodyID Body() const { return body_; }
  const dMass &Mass() const { return mass_; }
  TODEElements &Elements() { return elements_; }

  void Initialize() override;
  void Finalize() override;

  void PlaceBodyAtMatrix(const TMatrix &m);
  /// The body's placement becomes the owning scene object's local matrix.
  void AlignOwnerToBody();
  void CalculateMass();
  /// Gives the body the elements' mass. The library refuses a body without mass, so a body
  /// without elements keeps the mass it was made with.
  void ApplyMassToBody();
  /// A world force at the centre of mass.
  void AddForce(const TAffineVector &force);
  /// A world force at a point given in the body's frame (it also turns the body).
  void AddForceAtRelPos(const TAffineVector &force, const TAffineVector &position);
  /// Adds a bound element of the class named (none while unbound) and updates the body's mass.
  TODEBaseElement *CreateElement(const std::string &className);

  /// The body's enabled state; True without a body.
  bool Enabled() const;
  void SetEnabled(bool enabled);

  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  // Participant and element owner.
  dBodyID ParticipantBody() const override { return body_; }
  void AlignAfterStep() override { AlignOwnerToBody(); }
  TGLODEManager *ElementsManager() const override { return manager_; }
  dBodyID ElementsBody() const override { return body_; }
  TODEParticipant *ElementsParticipant() override { return this; }

private:
  dBodyID body_ = nullptr;
  dMass mass_{};
  TODEElements elements_{this};
};

/// The dynamic behaviour of a scene object, created there if it has none.
TGLODEDynamicBehaviour *DynamicBehaviourOf(TBaseSceneObject *object);

/// Enters the dynamic behaviour in the archive's class registry.
void RegisterODEBehaviourClasses();

} // namespace driftfield
