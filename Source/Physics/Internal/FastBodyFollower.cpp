#include "FastBodyFollower.h"

#include "TerrainColliderWork.h"

#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <algorithm>
#include <cmath>

namespace driftfield {

// Geometry transforms are deprecated by the library, but collision elements ride in them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// How far the body's shape reaches from its centre towards the ground when it lies on it: a
// sphere's radius, a box's shortest half side, a capsule's radius, and an element's offset
// from the body's centre added; the most of its elements.
dReal BodyReach(dBodyID body) {
  dReal reach = 0;
  for (dGeomID g = dBodyGetFirstGeom(body); g; g = dBodyGetNextGeom(g)) {
    dGeomID shape = g;
    dReal offset = 0;
    if (dGeomGetClass(g) == dGeomTransformClass) {
      shape = dGeomTransformGetGeom(g);
      if (!shape)
        continue;
      const dReal *p = dGeomGetPosition(shape);
      offset = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    dReal own = 0;
    switch (dGeomGetClass(shape)) {
    case dSphereClass:
      own = dGeomSphereGetRadius(shape);
      break;
    case dBoxClass: {
      dVector3 sides;
      dGeomBoxGetLengths(shape, sides);
      own = std::min({sides[0], sides[1], sides[2]}) / 2;
      break;
    }
    case dCapsuleClass: {
      dReal radius, length;
      dGeomCapsuleGetParams(shape, &radius, &length);
      own = radius;
      break;
    }
    default:
      continue;
    }
    reach = std::max(reach, own + offset);
  }
  return reach;
}

// A body that moved less than this in a step is not followed: contacts hold it.
constexpr dReal ShortestFollowedMove = 0.05;
// Less than this is a body at rest on its contacts.
constexpr dReal RestingMove = 1e-3;
// At most this many places along one path are asked for the height: a path longer than that
// is a body thrown off by the simulation, not one to save.
constexpr int MostPathPlaces = 4096;

} // namespace

void TFastBodyFollower::WorldStepping(double) {
  tracked_.clear();
  TGLODEManager *manager = collider_.Manager();
  if (!manager || !collider_.TerrainRenderer())
    return;
  for (TODEParticipant *object : manager->Objects()) {
    // Sleeping bodies too: a moving one that hits one wakes it inside the step.
    dBodyID body = object->ParticipantBody();
    if (!body)
      continue;
    TTracked &t = tracked_.emplace_back();
    t.Object = object;
    t.Body = body;
    const dReal *p = dBodyGetPosition(body);
    t.Start[0] = p[0], t.Start[1] = p[1], t.Start[2] = p[2], t.Start[3] = 0;
  }
}

void TFastBodyFollower::WorldStepped(double) {
  TGLTerrainRenderer *renderer = collider_.TerrainRenderer();
  if (tracked_.empty() || !renderer)
    return;
  try {
    heights_.Begin(renderer);
    for (const TTracked &t : tracked_) {
      const dReal *end = dBodyGetPosition(t.Body);
      const dReal dx = end[0] - t.Start[0], dy = end[1] - t.Start[1], dz = end[2] - t.Start[2];
      // A body at rest trembles in place; a short move that ends above the ground went through
      // nothing.
      const dReal moved = dx * dx + dy * dy + dz * dz;
      if (!(moved > RestingMove * RestingMove))
        continue;
      if (!(moved > ShortestFollowedMove * ShortestFollowedMove) &&
          !(end[2] < heights_.Height(static_cast<float>(end[0]), static_cast<float>(end[1]))))
        continue;
      double fraction = 1;
      const TPath path = FollowPath(t.Start, end, fraction);
      if (path == TPath::pfAbove)
        continue;
      // Where it went under; a body that was under all along comes up where it started, so
      // that it does not work its way through a ridge from inside it.
      if (path == TPath::pfStayedUnder)
        fraction = 0;
      const auto x = static_cast<float>(t.Start[0] + dx * fraction),
                 y = static_cast<float>(t.Start[1] + dy * fraction);
      const float h = heights_.Height(x, y);
      const TAffineVector n = GroundNormal(heights_, x, y, h);
      const dReal reach = BodyReach(t.Body);
      dReal back[3] = {x + n.X * reach, y + n.Y * reach, h + n.Z * reach};
      // Beside a ridge narrower than the normal's probes the normal may point into it: the
      // centre ends at least its reach above the ground under it.
      const float under = heights_.Height(static_cast<float>(back[0]), static_cast<float>(back[1]));
      if (back[2] < under + reach)
        back[2] = under + reach;
      dBodySetPosition(t.Body, back[0], back[1], back[2]);
      // The impact the contact would have made: no bounce, the velocity into the ground gone,
      // and friction of the two surfaces' mean mu taking off as much along the ground as the
      // blow allows (all of it, with the default mu of 1000).
      const dReal *v = dBodyGetLinearVel(t.Body);
      const dReal into = v[0] * n.X + v[1] * n.Y + v[2] * n.Z;
      if (into < 0) {
        const dReal along[3] = {v[0] - into * n.X, v[1] - into * n.Y, v[2] - into * n.Z};
        const dReal speedAlong = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
        const dReal mu = (collider_.Surface().Mu() + t.Object->Surface().Mu()) * 0.5;
        const dReal kept = speedAlong > 0 ? std::max<dReal>(0, 1 + mu * into / speedAlong) : 0;
        dBodySetLinearVel(t.Body, along[0] * kept, along[1] * kept, along[2] * kept);
      }
      ++bodiesPutBack_;
    }
  } catch (...) {
    // The terrain could not answer: the bodies stay where the step left them.
    tracked_.clear();
    throw;
  }
  tracked_.clear();
}

// The terrain is flat inside each triangle of its grid, so along the segment the height under
// it less the segment's own height changes linearly between the places where the segment
// crosses a grid line or a cell's diagonal; checking at those places (and the ends) finds the
// first one under the surface, and the crossing lies between it and the one before. A segment
// that starts under the surface (a body pushed in there) is followed until it comes out, and
// only going in again counts; one that never comes out ends under the surface.
TFastBodyFollower::TPath TFastBodyFollower::FollowPath(const dReal *a, const dReal *b,
                                                       double &fraction) const {
  auto below = [this, a, b](double t) {
    const double x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t, z = a[2] + (b[2] - a[2]) * t;
    return z - heights_.Height(static_cast<float>(x), static_cast<float>(y));
  };
  // The grid in scene units: samples are Scale apart along the renderer's X and Y.
  const TVector scale = collider_.TerrainRenderer()->Scale().AsVector();
  const double sx = std::fabs(scale.X) > 0 ? std::fabs(scale.X) : 1,
               sy = std::fabs(scale.Y) > 0 ? std::fabs(scale.Y) : 1;
  const double ax = a[0] / sx, ay = a[1] / sy, bx = b[0] / sx, by = b[1] / sy;
  const double places = std::fabs(bx - ax) + std::fabs(by - ay) + std::fabs((bx - by) - (ax - ay));
  if (!(places < MostPathPlaces))
    return TPath::pfAbove; // thrown off by the simulation, or not a place at all
  // The crossings of each family of lines, walked in order of t.
  struct TLines {
    double From, Delta, Next;
    int Step;
  };
  auto lines = [](double from, double to) {
    TLines l{from, to - from, 0, to > from ? 1 : -1};
    l.Next = to > from ? std::floor(from) + 1 : std::ceil(from) - 1;
    return l;
  };
  TLines families[3] = {lines(ax, bx), lines(ay, by), lines(ax - ay, bx - by)};
  auto nextT = [](const TLines &l) { return l.Delta == 0 ? 2.0 : (l.Next - l.From) / l.Delta; };
  double previousT = 0, previous = below(0);
  bool wasAbove = previous >= 0;
  for (int guard = 0; guard < 4 * MostPathPlaces; ++guard) {
    TLines *first = &families[0];
    for (TLines &l : families)
      if (nextT(l) < nextT(*first))
        first = &l;
    const double t = std::min(1.0, nextT(*first));
    const double here = below(t);
    if (here < 0 && previous >= 0) {
      fraction = previousT + (t - previousT) * previous / (previous - here);
      return TPath::pfWentUnder;
    }
    wasAbove = wasAbove || here >= 0;
    if (t >= 1)
      return here < 0 && !wasAbove ? TPath::pfStayedUnder : TPath::pfAbove;
    previousT = t, previous = here;
    first->Next += first->Step;
  }
  return TPath::pfAbove;
}

} // namespace driftfield
