/*
 * Gather takes a snapshot of a space's enabled geometries, with their bounds, motion and kind of
 * pair test, and Collide sweeps that snapshot along X to hand out pairs. The sweep does not read
 * bounds or motion again, so Gather has to run anew once geometries have moved. The vectors are
 * cleared rather than released, which lets later passes reuse their capacity.
 */
#include "ODEPairSweep.h"

#include <driftfield/Physics/GLODEManager.h>

#include <algorithm>

namespace driftfield {

namespace {

// The library's shapes, whose own box test takes any box.
bool IsLibraryShape(int geomClass) {
  switch (geomClass) {
  case dSphereClass:
  case dBoxClass:
  case dCapsuleClass:
  case dCylinderClass:
  case dPlaneClass:
  case dRayClass:
  case dGeomTransformClass:
    return true;
  default:
    return false;
  }
}

} // namespace

void TODEPairSweep::Gather(dSpaceID space, const TODECustomCollider *direct) {
  // No geometry has class -1, so without a collider that takes runs nothing is marked ptDirect.
  const int directClass = direct && direct->TakesRuns() ? direct->GeomClass() : -1;
  boxes_.clear();
  for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
    dGeomID geom = dSpaceGetGeom(space, i);
    if (!dGeomIsEnabled(geom))
      continue;
    TBox &box = boxes_.emplace_back();
    box.Geom = geom;
    box.Index = i;
    dBodyID body = dGeomGetBody(geom);
    // A disabled body without the auto-disable flag was stopped by hand and counts as moving,
    // which keeps its pairs with sleeping bodies.
    box.Motion = !body                                                    ? TMotion::mtFixed
                 : dBodyIsEnabled(body) || !dBodyGetAutoDisableFlag(body) ? TMotion::mtMoving
                                                                          : TMotion::mtAsleep;
    const int geomClass = dGeomGetClass(geom);
    // A geometry of the direct class that has a body is not handed over, because the shared-body
    // check is skipped for ptDirect pairs.
    box.Test = geomClass == directClass && !body ? TPairTest::ptDirect
               : IsLibraryShape(geomClass)       ? TPairTest::ptShape
                                                 : TPairTest::ptLibrary;
    dGeomGetAABB(geom, box.Bounds);
  }
}

bool TODEPairSweep::CategoriesMeet(dGeomID shape, const TBits &direct) {
  return (dGeomGetCategoryBits(shape) & direct.Collide) || (direct.Category & dGeomGetCollideBits(shape));
}

TODEPairSweep::TBits TODEPairSweep::BitsOf(dGeomID geom) {
  return {dGeomGetCategoryBits(geom), dGeomGetCollideBits(geom)};
}

void TODEPairSweep::Collide(void *data, dNearCallback *callback, TRunCallback *runCallback) {
  order_.clear();
  for (std::size_t k = 0; k < boxes_.size(); ++k)
    order_.push_back(
        {boxes_[k].Bounds[0], boxes_[k].Index, static_cast<int>(k), boxes_[k].Motion, boxes_[k].Test});
  // Equal starts fall back to the index in the space, since std::sort may leave ties in any order.
  std::sort(order_.begin(), order_.end(), [](const TStart &a, const TStart &b) {
    return a.Start < b.Start || (a.Start == b.Start && a.Index < b.Index);
  });
  // Boxes that touch count as meeting, as in the library's own test. The later start comes
  // first in its pair.
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const TMotion a = order_[i].Motion;
    const TPairTest testA = order_[i].Test;
    const TBox &first = boxes_[order_[i].Box];
    const dReal end = first.Bounds[1];
    // A geometry handed over has no body, so that it shares none with a shape.
    const TBits firstBits = testA == TPairTest::ptDirect ? BitsOf(first.Geom) : TBits{};
    auto endRun = [&] {
      if (!run_.empty())
        runCallback(data, first.Geom, run_.data(), static_cast<int>(run_.size()));
      run_.clear();
    };
    // Starts ascend, so the first one beyond end rules out the rest: with first spanning 0 to 2, a
    // start of 2 is still tested and 2.5 ends the loop.
    for (std::size_t j = i + 1; j < order_.size() && order_[j].Start <= end; ++j) {
      const TMotion b = order_[j].Motion;
      if (a != TMotion::mtMoving && b != TMotion::mtMoving &&
          (a == TMotion::mtAsleep || b == TMotion::mtAsleep))
        continue;
      const TPairTest testB = order_[j].Test;
      const TBox &second = boxes_[order_[j].Box];
      // Boxes apart along Y or Z never meet: the pair test would say so at the cost of a call.
      if (Apart(first, second, 1) || Apart(first, second, 2))
        continue;
      if (testA == TPairTest::ptDirect && testB == TPairTest::ptShape) {
        // A pair refused here leaves the run open, as it makes no callback that could come out of
        // order.
        if (!CategoriesMeet(second.Geom, firstBits))
          continue;
        if (runCallback) {
          run_.push_back(second.Geom);
          continue;
        }
        callback(data, second.Geom, first.Geom);
        continue;
      }
      // The pending run goes out before this pair, so that callbacks keep the sweep's order.
      endRun();
      if (testA == TPairTest::ptShape && testB == TPairTest::ptDirect) {
        if (CategoriesMeet(first.Geom, BitsOf(second.Geom)))
          callback(data, second.Geom, first.Geom);
      } else {
        dSpaceCollide2(second.Geom, first.Geom, data, callback);
      }
    }
    // The run belongs to first and must be flushed before the next geometry takes its place.
    endRun();
  }
}

} // namespace driftfield
