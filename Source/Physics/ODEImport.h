#pragma once

#include <ode/ode.h>

#include <string>

namespace driftfield {

/// Geometry class numbers, recorded the first time a geometry of each kind is made through the
/// creators below; -1 until then. The terrain collider tells spheres and boxes apart by them.
extern int SphereClassNum;
extern int BoxClassNum;
extern int CCylinderClassNum;
extern int GeomTransformClassNum;

dGeomID ODECreateSphere(dSpaceID space, dReal radius);
dGeomID ODECreateBox(dSpaceID space, dReal lx, dReal ly, dReal lz);
dGeomID ODECreateCCylinder(dSpaceID space, dReal radius, dReal length);
dGeomID ODECreateGeomTransform(dSpaceID space);

/// How many times the library has been started in this process: a user geometry class made
/// while it read n is known to the library only while it still reads n.
int ODELibraryStarts();

/// Whether a TODELibrary is alive, so that the library is set up: worlds cannot be stepped
/// otherwise.
bool ODELibraryStarted();

/// Gives body the summed mass of its elements. The library aborts the program on a mass whose
/// centre is not the body's origin, and on one that is not physical (no positive mass, an
/// inertia that is not positive definite, or values that are not finite). An element placed off
/// the origin is normal, so the mass is moved to the origin first, as the library would treat it
/// anyway; a mass that is still not physical is not applied and the body keeps the mass it had.
void ODESetBodyMass(dBodyID body, const dMass &mass);

/// The library's own messages (a mass it refuses, an internal error of its solver) go through
/// the warning channel (ReportWarning) while a TODELibrary is alive, as "ODE message N (what):
/// text", where what names the engine object at work when the innermost of these scopes
/// stands. The name is made only when a message comes, so that a scope costs nothing per step.
class TODEMessageScope {
public:
  using TDescribe = std::string (*)(const void *object);
  TODEMessageScope(const void *object, TDescribe describe);
  ~TODEMessageScope();
  TODEMessageScope(const TODEMessageScope &) = delete;
  TODEMessageScope &operator=(const TODEMessageScope &) = delete;

  /// The description of the innermost scope, or "" outside every scope.
  static std::string Current();

private:
  const void *object_;
  TDescribe describe_;
  TODEMessageScope *outer_;
};

/// The physics library is set up once per process, before the first world, and closed at exit.
/// Holding one of these keeps it set up; the first one initialises, the last one closes.
/// Closing forgets the geometry classes registered with it, so a class made for an earlier
/// start is made again (see ODELibraryStarts).
class TODELibrary {
public:
  TODELibrary();
  ~TODELibrary();
  TODELibrary(const TODELibrary &) = delete;
  TODELibrary &operator=(const TODELibrary &) = delete;
};

} // namespace driftfield
