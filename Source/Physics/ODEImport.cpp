/*
 * Wraps the physics library's geometry creators, its start and stop, its messages and the setting
 * of body masses. Each creator passes its new geometry through Recorded, which fills in the class
 * number. The first TODELibrary installs RouteMessage before it starts the library, and
 * RouteMessage asks the innermost TODEMessageScope what was at work. The user count, the start
 * count and the chain of scopes are plain globals without a lock.
 */
#include <driftfield/Physics/ODEImport.h>

#include <driftfield/Platform/Core/Warnings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace driftfield {

// Geometry transforms are deprecated by the library, but collision elements are built on them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int SphereClassNum = -1;
int BoxClassNum = -1;
int CCylinderClassNum = -1;
int GeomTransformClassNum = -1;

namespace {

// Nothing here sets a number back to -1, so the one first read is kept across later closes and
// starts of the library.
dGeomID Recorded(dGeomID geom, int &classNum) {
  if (classNum == -1)
    classNum = dGeomGetClass(geom);
  return geom;
}

int libraryUsers = 0;
int libraryStarts = 0;

} // namespace

dGeomID ODECreateSphere(dSpaceID space, dReal radius) {
  return Recorded(dCreateSphere(space, radius), SphereClassNum);
}

dGeomID ODECreateBox(dSpaceID space, dReal lx, dReal ly, dReal lz) {
  return Recorded(dCreateBox(space, lx, ly, lz), BoxClassNum);
}

dGeomID ODECreateCCylinder(dSpaceID space, dReal radius, dReal length) {
  return Recorded(dCreateCCylinder(space, radius, length), CCylinderClassNum);
}

namespace {

bool Finite(const dMass &mass) {
  return std::isfinite(mass.mass) &&
         std::all_of(mass.c, mass.c + 3, [](dReal v) { return std::isfinite(v); }) &&
         std::all_of(mass.I, mass.I + 12, [](dReal v) { return std::isfinite(v); });
}

} // namespace

void ODESetBodyMass(dBodyID body, const dMass &mass) {
  // Written as a negation so that a NaN mass is turned away along with zero and negative ones.
  if (!(mass.mass > 0))
    return;
  dMass centred = mass;
  // Shifts centre and inertia together: a centre at (0, 2, 0) moves by (0, -2, 0) to the origin.
  dMassTranslate(&centred, -mass.c[0], -mass.c[1], -mass.c[2]);
  if (Finite(centred) && dMassCheck(&centred))
    dBodySetMass(body, &centred);
}

dGeomID ODECreateGeomTransform(dSpaceID space) {
  return Recorded(dCreateGeomTransform(space), GeomTransformClassNum);
}

namespace {

// Main thread only, like the steps that set it.
TODEMessageScope *innermostScope = nullptr;

void RouteMessage(int number, const char *format, va_list arguments) {
  // Longer text is cut to 511 characters, still terminated.
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  const std::string what = TODEMessageScope::Current();
  ReportWarning("ODE message " + std::to_string(number) + (what.empty() ? "" : " (" + what + ")") + ": " +
                text);
}

} // namespace

TODEMessageScope::TODEMessageScope(const void *object, TDescribe describe)
    : object_(object), describe_(describe), outer_(innermostScope) {
  innermostScope = this;
}

// Scopes must end in the reverse order of their making, as locals do.
TODEMessageScope::~TODEMessageScope() { innermostScope = outer_; }

std::string TODEMessageScope::Current() {
  return innermostScope ? innermostScope->describe_(innermostScope->object_) : std::string();
}

TODELibrary::TODELibrary() {
  if (libraryUsers++ == 0) {
    dSetMessageHandler(RouteMessage);
    dInitODE2(0);
    ++libraryStarts;
  }
}

TODELibrary::~TODELibrary() {
  if (--libraryUsers == 0) {
    dCloseODE();
    dSetMessageHandler(nullptr);
  }
}

int ODELibraryStarts() { return libraryStarts; }

bool ODELibraryStarted() { return libraryUsers > 0; }

} // namespace driftfield
