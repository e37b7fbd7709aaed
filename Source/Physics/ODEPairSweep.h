#pragma once

#include <ode/ode.h>

#include <vector>

// The collision pass over one space without taking memory once warm: the library's own pass
// over a hash space builds its tables anew on the heap every time. The enabled geometries are
// sorted by where their boxes start along X and swept; every pair whose boxes meet there goes
// to the library's pair test (dSpaceCollide2), which checks the other axes, the categories,
// a shared body and the geometries' own box tests before it calls back, as the space's pass
// does. The box that starts later comes first in its pair, so a geometry of endless extent
// comes second, as the hash space hands it.
class TODEPairSweep {
public:
  // Every box must be made of numbers (the manager refuses a step with a geometry at NaN).
  void Collide(dSpaceID space, void *data, dNearCallback *callback);

private:
  struct TSpan {
    dReal Start, End;
    int Index; // in the space, which breaks ties so that the order does not depend on the sort
    dGeomID Geom;
  };
  std::vector<TSpan> spans_;
};
