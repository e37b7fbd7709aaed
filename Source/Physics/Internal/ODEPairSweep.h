#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace driftfield {

class TODECustomCollider;

// The collision pass over one space without taking memory once warm: the library's own pass
// over a hash space builds its tables anew on the heap every time. The enabled geometries'
// boxes are gathered, sorted by where they start along X and swept; every pair whose boxes
// meet there and along the other axes goes to the library's pair test (dSpaceCollide2), which
// checks the categories, a shared body and the geometries' own box tests before it calls back,
// as the space's pass does. The box that starts later comes first in its pair, so a geometry of
// endless extent comes second, as the hash space hands it.
//
// The pairs of one class of geometry may be handed over without the library's pair test: a
// geometry of it has no body and takes any box (the terrain's collider, which meets every body
// over it). With one of the library's own shapes, which take any box too, only the categories
// and the boxes are left to check, and the sweep checks them itself. Such a geometry's pairs
// with shapes that come one after the other may go over together, so that its collider answers
// them at once.
class TODEPairSweep {
public:
  // What moves a geometry: an awake body, nothing (fixed in the world), or a body that the
  // world put to sleep. Two that cannot move, one of them asleep, are not paired: neither can
  // come closer, and a sleeping body is woken by a contact with a moving one. Two fixed
  // geometries, or a body disabled by hand, are paired as ever.
  enum class TMotion : std::uint8_t { mtMoving, mtFixed, mtAsleep };
  // How a geometry's pairs are tested: by the library, or, for the class handed over
  // (ptDirect) and the library's shapes (ptShape), by the sweep where the two meet.
  enum class TPairTest : std::uint8_t { ptLibrary, ptShape, ptDirect };
  struct TBox {
    dGeomID Geom;
    int Index; // in the space, which breaks ties so that the order does not depend on the sort
    TMotion Motion;
    TPairTest Test;
    dReal Bounds[6];
  };

  // Takes the boxes of the space's enabled geometries, for Boxes and Collide; the pairs of
  // geometries of direct's class (a collider that takes runs, or none) with the library's
  // shapes skip the library's pair test.
  void Gather(dSpaceID space, const TODECustomCollider *direct = nullptr);
  const std::vector<TBox> &Boxes() const { return boxes_; }
  // A geometry of the class handed over and count shapes that meet it, in the order their pairs
  // come: each pair as callback(data, shapes[k], direct) would have been called.
  using TRunCallback = void(void *data, dGeomID direct, const dGeomID *shapes, int count);
  // Hands every meeting pair of the gathered boxes to callback, or, for runs of pairs of a
  // geometry handed over with shapes, to runCallback when given. Every box must be made of
  // numbers (the manager refuses a step with a geometry at NaN before it collides).
  void Collide(void *data, dNearCallback *callback, TRunCallback *runCallback = nullptr);

private:
  // The sweep's order: where each box starts, its place in boxes_, kept small so that sorting
  // and sweeping move little memory.
  struct TStart {
    dReal Start;
    int Index;
    int Box;
    TMotion Motion;
    TPairTest Test;
  };
  static bool Apart(const TBox &a, const TBox &b, int axis) {
    return a.Bounds[2 * axis] > b.Bounds[2 * axis + 1] || a.Bounds[2 * axis + 1] < b.Bounds[2 * axis];
  }
  // The library's pair test for a shape and a geometry handed over, done here, for boxes the
  // sweep already found meeting along all three axes: the latter has no body, so that only the
  // categories are left.
  struct TBits {
    unsigned long Category = 0, Collide = 0;
  };
  static TBits BitsOf(dGeomID geom);
  static bool CategoriesMeet(dGeomID shape, const TBits &direct);
  std::vector<TBox> boxes_;
  // The shapes of the run under way.
  std::vector<dGeomID> run_;
  std::vector<TStart> order_;
};

} // namespace driftfield
