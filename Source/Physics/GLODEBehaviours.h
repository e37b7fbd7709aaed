#pragma once

#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEParticipant.h>
#include <driftfield/Platform/Math/VectorTypes.h>
#include <driftfield/Platform/Scene/Behaviours.h>

#include <ode/ode.h>

#include <memory>
#include <string>
#include <type_traits>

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
///
/// After every step the manager sets the scene object's whole local matrix to the body's
/// placement (AlignOwnerToBody): its Position, Direction and Up, and its Scale back to 1, since
/// a body has no scale. To give a scaled model a body, put the behaviour on a dummy (a
/// TGLDummyCube) and make the scaled model the dummy's child: the dummy follows the body and
/// the child keeps its own Scale, Position and turn relative to it.
/// \code
///   auto *carrier = scene->Objects().AddNewChild<TGLDummyCube>();
///   auto *model = carrier->AddNewChild<TGLFreeForm>();
///   model->Scale().SetVector(0.08f, 0.08f, 0.08f); // stays 0.08 as the body moves
///   TGLODEDynamicBehaviour *body = DynamicBehaviourOf(carrier);
///   body->SetManager(manager);
///   body->CreateElement<TODEElementBox>();
/// \endcode
///
/// Sleep: the body takes the manager's auto-disable settings (TGLODEManager::AutoDisable, off
/// by default) unless it is given its own (SetAutoDisable). A sleeping body wakes when a moving
/// one touches it, and when it is pushed through AddForce, AddForceAtRelPos or
/// PlaceBodyAtMatrix.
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

  /// Puts the body where m says (its translation and turn); a sleeping body wakes.
  void PlaceBodyAtMatrix(const TMatrix &m);
  /// The body's placement becomes the owning scene object's local matrix: Position, Direction,
  /// Up, and Scale 1 (see the class's comment for scaled models). A sleeping body that has not
  /// moved since the last time leaves the scene object alone.
  void AlignOwnerToBody();
  void CalculateMass();
  /// Gives the body the elements' mass. The library refuses a body without mass, so a body
  /// without elements keeps the mass it was made with.
  void ApplyMassToBody();
  /// A world force at the centre of mass; a sleeping body wakes. A force that is not finite
  /// is refused (EInvalidArgument naming the scene object and the force): it would make the
  /// body, and all it touches, NaN at the next step.
  void AddForce(const TAffineVector &force);
  /// A world force at a point given in the body's frame (it also turns the body); a sleeping
  /// body wakes. Not finite values are refused as by AddForce.
  void AddForceAtRelPos(const TAffineVector &force, const TAffineVector &position);
  /// Adds a bound element of the class named and updates the body's mass. The behaviour must
  /// be bound: before SetManager it raises EInvalidOperation (an element added unbound goes
  /// through Elements().AddNew, and is bound with the behaviour).
  TODEBaseElement *CreateElement(const std::string &className);
  /// The same for an element class given by type: CreateElement<TODEElementSphere>().
  template <typename T> T *CreateElement() {
    static_assert(std::is_base_of_v<TODEBaseElement, T>, "CreateElement makes collision elements");
    RequireManagerFor("CreateElement");
    auto *element = static_cast<T *>(elements_.Add(std::make_unique<T>(&elements_)));
    BindNewElement(element);
    return element;
  }

  /// Whether the body takes the manager's auto-disable settings (the default), rather than
  /// its own.
  bool AutoDisableFollowsManager() const { return autoDisableFollowsManager_; }
  /// Back to the manager's settings (true), or to the behaviour's own (false).
  void SetAutoDisableFollowsManager(bool follows);
  /// The behaviour's own settings, used when it does not follow the manager. Off by default.
  const TODEAutoDisable &OwnAutoDisable() const { return autoDisable_; }
  /// Gives the body these settings, from now on rather than the manager's.
  void SetAutoDisable(const TODEAutoDisable &settings);
  /// The settings the body has: the manager's or its own.
  TODEAutoDisable AutoDisable() const;
  /// Whether the world has put the body to sleep (disabled it by auto-disable).
  bool Sleeping() const;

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
  std::string ElementsOwnerName() const override;
  void AutoDisableDefaultsChanged() override { ApplyAutoDisable(); }

private:
  void RequireManagerFor(const char *operation) const;
  void RequireFiniteForce(const char *operation, const TAffineVector &force,
                          const TAffineVector &position) const;
  void BindNewElement(TODEBaseElement *element);
  void ApplyAutoDisable();
  void Wake();

  dBodyID body_ = nullptr;
  dMass mass_{};
  TODEElements elements_{this};
  bool autoDisableFollowsManager_ = true;
  TODEAutoDisable autoDisable_;
  /// The body's placement the scene object was last set to, and whether it was.
  bool aligned_ = false;
  dReal alignedPlacement_[15]{};
};

/// The dynamic behaviour of a scene object, created there if it has none. Before
/// RegisterPhysicsClasses it raises EInvalidOperation saying so.
TGLODEDynamicBehaviour *DynamicBehaviourOf(TBaseSceneObject *object);

/// Enters the dynamic behaviour in the archive's class registry.
void RegisterODEBehaviourClasses();

} // namespace driftfield
