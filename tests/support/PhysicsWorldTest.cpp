#include "PhysicsWorldTest.h"

#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>

using namespace driftfield;

PhysicsWorldTest::PhysicsWorldTest() {
  RegisterPhysicsClasses();
  manager = CreateComponent<TGLODEManager>(&form);
  manager->SetName("OdeMan");
  scene = CreateComponent<TScene>(&form);
}

TGLDummyCube *PhysicsWorldTest::AddShip() {
  auto *ship = scene->Objects().AddNewChild<TGLDummyCube>();
  ship->Position().SetPoint(0, 0, -3);
  ship->Direction().SetVector(0, 1, 0);
  ship->Up().SetVector(0, 0, 1);
  return ship;
}
