#include "ODEPairSweep.h"

#include <algorithm>

void TODEPairSweep::Collide(dSpaceID space, void *data, dNearCallback *callback) {
  spans_.clear();
  for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
    dGeomID geom = dSpaceGetGeom(space, i);
    if (!dGeomIsEnabled(geom))
      continue;
    dReal bounds[6];
    dGeomGetAABB(geom, bounds);
    spans_.push_back({bounds[0], bounds[1], i, geom});
  }
  std::sort(spans_.begin(), spans_.end(), [](const TSpan &a, const TSpan &b) {
    return a.Start < b.Start || (a.Start == b.Start && a.Index < b.Index);
  });
  // Boxes that touch count as meeting, as in the library's own test. The later start comes
  // first in its pair.
  for (std::size_t i = 0; i < spans_.size(); ++i)
    for (std::size_t j = i + 1; j < spans_.size() && spans_[j].Start <= spans_[i].End; ++j)
      dSpaceCollide2(spans_[j].Geom, spans_[i].Geom, data, callback);
}
