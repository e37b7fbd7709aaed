#pragma once

#include <driftfield/Physics/GLODECollisionSurface.h>

#include <ode/ode.h>

#include <functional>

namespace driftfield {

class TGLODEManager;
class TODEParticipant;

/// Told of each contact of the participant's geometries; the contact is a copy.
using TODEObjectCollisionEvent =
    std::function<void(TGLODEManager *sender, TODEParticipant *object2, const dContact &contact)>;

/// What the manager needs of the owner of a geometry in its space: its surface, its handler and
/// its body. Scene objects with physics (TGLODEBaseObject) and behaviours (TGLODEBaseBehaviour)
/// both are participants; every geometry in a manager's space carries its participant as its
/// user data.
class TODEParticipant {
public:
  enum class TKind : std::uint8_t { pkObject, pkBehaviour };

  explicit TODEParticipant(TKind kind) : kind_(kind) {}
  virtual ~TODEParticipant() = default;

  TKind Kind() const { return kind_; }
  TODECollisionSurface &Surface() { return surface_; }
  const TODECollisionSurface &Surface() const { return surface_; }
  void SetSurface(const TODECollisionSurface &surface) { surface_.Assign(surface); }

  /// The rigid body, or 0 for participants without one.
  virtual dBodyID ParticipantBody() const { return nullptr; }
  /// Run by the manager after every step for registered participants: follow the body.
  virtual void AlignAfterStep() {}
  /// Told by a manager that is being destroyed, with its world and everything in it, while
  /// this participant is still registered with it.
  virtual void ManagerDestroyed() {}
  /// Told by the manager when its auto-disable settings change, for bodies that follow them.
  virtual void AutoDisableDefaultsChanged() {}

  TODEObjectCollisionEvent OnCollision;

  /// The participant a geometry carries, or null.
  static TODEParticipant *OfGeom(dGeomID geom) { return static_cast<TODEParticipant *>(dGeomGetData(geom)); }

private:
  TKind kind_;
  TODECollisionSurface surface_;
};

} // namespace driftfield
