#pragma once

#include <driftfield/Physics/GLODEManager.h>

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace driftfield {

class TGLODETerrainCollider;
class TODEParticipant;
class TTerrainHeights;

// Contacts are found where bodies stand when a step starts, so a body that moves further than
// its own size in one step could end it under the ground, or beyond a ridge it went through.
// After every world step this follows the path of the centre of each body of the collider's
// manager that moved: where the path went under the surface, the body is put back where it met
// the surface, lifted along the terrain's normal by its own reach, and meets the ground as a
// contact would: it loses the part of its velocity that went into the ground, and friction
// (the mean mu of the two surfaces) takes off what it can of the rest.
class TFastBodyFollower : public TODEStepListener {
public:
  // Follows the bodies of the collider's manager over its terrain, asking heights.
  TFastBodyFollower(TGLODETerrainCollider &collider, TTerrainHeights &heights)
      : collider_(collider), heights_(heights) {}

  void WorldStepping(double deltaTime) override;
  void WorldStepped(double deltaTime) override;
  // Lets go of the bodies noted at the start of a step (the collider was unbound).
  void Clear() { tracked_.clear(); }
  long BodiesPutBack() const { return bodiesPutBack_; }

private:
  // What a body's centre did along the segment from a to b: stayed above the surface, went
  // under it (at fraction of the segment), or was under it from the start to the end.
  enum class TPath : std::uint8_t { pfAbove, pfWentUnder, pfStayedUnder };
  TPath FollowPath(const dReal *a, const dReal *b, double &fraction) const;

  TGLODETerrainCollider &collider_;
  TTerrainHeights &heights_;
  // The bodies of the manager when the world step began, and where they were.
  struct TTracked {
    TODEParticipant *Object;
    dBodyID Body;
    dVector3 Start;
  };
  std::vector<TTracked> tracked_;
  long bodiesPutBack_ = 0;
};

} // namespace driftfield
