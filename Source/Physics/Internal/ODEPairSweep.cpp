#include "ODEPairSweep.h"

#include <algorithm>

namespace driftfield {

void TODEPairSweep::Gather(dSpaceID space) {
  boxes_.clear();
  for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
    dGeomID geom = dSpaceGetGeom(space, i);
    if (!dGeomIsEnabled(geom))
      continue;
    TBox &box = boxes_.emplace_back();
    box.Geom = geom;
    box.Index = i;
    dBodyID body = dGeomGetBody(geom);
    box.Motion = !body                                                  ? TMotion::mtFixed
                 : dBodyIsEnabled(body) || !dBodyGetAutoDisableFlag(body) ? TMotion::mtMoving
                                                                          : TMotion::mtAsleep;
    dGeomGetAABB(geom, box.Bounds);
  }
}

void TODEPairSweep::Collide(void *data, dNearCallback *callback) {
  std::sort(boxes_.begin(), boxes_.end(), [](const TBox &a, const TBox &b) {
    return a.Bounds[0] < b.Bounds[0] || (a.Bounds[0] == b.Bounds[0] && a.Index < b.Index);
  });
  // Boxes that touch count as meeting, as in the library's own test. The later start comes
  // first in its pair.
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const TMotion a = boxes_[i].Motion;
    for (std::size_t j = i + 1; j < boxes_.size() && boxes_[j].Bounds[0] <= boxes_[i].Bounds[1]; ++j) {
      const TMotion b = boxes_[j].Motion;
      if (a != TMotion::mtMoving && b != TMotion::mtMoving && (a == TMotion::mtAsleep || b == TMotion::mtAsleep))
        continue;
      dSpaceCollide2(boxes_[j].Geom, boxes_[i].Geom, data, callback);
    }
  }
}

} // namespace driftfield
