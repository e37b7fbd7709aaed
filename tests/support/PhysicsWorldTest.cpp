/*
 * Sets up a form with a physics manager and a scene, to which tests add a ship or a terrain.
 * AddTerrain chains its parts: the height source fills tiles from the given function, the renderer
 * reads that source, and the collider works from the renderer.
 */
#include "PhysicsWorldTest.h"

#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <cstdint>
#include <utility>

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

PhysicsWorldTest::TTerrainParts PhysicsWorldTest::AddTerrain(std::function<float(int x, int y)> height) {
  auto *heights = CreateComponent<TGLCustomHDS>(&form);
  // The function is moved into the callback, which can then run after AddTerrain has returned.
  heights->OnStartPreparingData = [height = std::move(height)](THeightData *tile) {
    tile->AllocateData(TTileDataType::tdInt16);
    // Heights are stored in steps of 1/128, so 2.5 becomes 320 and 16 bits hold from -256 to just
    // under 256.
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->Int16Rows()[y][x] =
            static_cast<std::int16_t>(height(tile->OriginX() + x, tile->OriginY() + y) * 128);
  };
  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->SetHeightDataSource(heights);
  auto *collider = terrain->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrain);
  collider->SetManager(manager);
  return {heights, terrain, collider};
}
