#pragma once

#include <ode/ode.h>

// Geometry class numbers, recorded the first time a geometry of each kind is made through the
// creators below; -1 until then. The terrain collider tells spheres and boxes apart by them.
extern int SphereClassNum;
extern int BoxClassNum;
extern int CCylinderClassNum;
extern int GeomTransformClassNum;

dGeomID ODECreateSphere(dSpaceID space, dReal radius);
dGeomID ODECreateBox(dSpaceID space, dReal lx, dReal ly, dReal lz);
dGeomID ODECreateCCylinder(dSpaceID space, dReal radius, dReal length);
dGeomID ODECreateGeomTransform(dSpaceID space);

// The physics library is set up once per process, before the first world, and closed at exit.
// Holding one of these keeps it set up; the first one initialises, the last one closes.
class TODELibrary {
public:
  TODELibrary();
  ~TODELibrary();
  TODELibrary(const TODELibrary &) = delete;
  TODELibrary &operator=(const TODELibrary &) = delete;
};
