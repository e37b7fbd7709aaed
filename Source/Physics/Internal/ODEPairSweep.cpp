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
  order_.clear();
  for (std::size_t k = 0; k < boxes_.size(); ++k)
    order_.push_back({boxes_[k].Bounds[0], boxes_[k].Index, static_cast<int>(k), boxes_[k].Motion});
  std::sort(order_.begin(), order_.end(), [](const TStart &a, const TStart &b) {
    return a.Start < b.Start || (a.Start == b.Start && a.Index < b.Index);
  });
  // Boxes that touch count as meeting, as in the library's own test. The later start comes
  // first in its pair.
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const TMotion a = order_[i].Motion;
    const dReal end = boxes_[order_[i].Box].Bounds[1];
    dGeomID first = boxes_[order_[i].Box].Geom;
    for (std::size_t j = i + 1; j < order_.size() && order_[j].Start <= end; ++j) {
      const TMotion b = order_[j].Motion;
      if (a != TMotion::mtMoving && b != TMotion::mtMoving && (a == TMotion::mtAsleep || b == TMotion::mtAsleep))
        continue;
      dSpaceCollide2(boxes_[order_[j].Box].Geom, first, data, callback);
    }
  }
}

} // namespace driftfield
