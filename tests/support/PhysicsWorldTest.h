#pragma once

// A physics world as the game's form holds one: the physics library started and its classes
// registered, and a form component that owns the manager "OdeMan" and a scene.

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <gtest/gtest.h>

#include <functional>

namespace driftfield {
class TGLCustomHDS;
class TGLDummyCube;
class TGLODETerrainCollider;
class TGLTerrainRenderer;
} // namespace driftfield

class PhysicsWorldTest : public ::testing::Test {
protected:
  PhysicsWorldTest();

  // A dummy cube where the form puts the ship: at (0, 0, -3), nose along +Y, up along +Z.
  driftfield::TGLDummyCube *AddShip();

  // A terrain whose sample at (x, y) stands height(x, y) units high (128 a unit, Scale 1), made
  // as each tile is first asked for, and a collider on it bound to the manager.
  struct TTerrainParts {
    driftfield::TGLCustomHDS *Heights;
    driftfield::TGLTerrainRenderer *Terrain;
    driftfield::TGLODETerrainCollider *Collider;
  };
  TTerrainParts AddTerrain(std::function<float(int x, int y)> height);

  driftfield::TODELibrary library;
  driftfield::TComponent form{nullptr};
  driftfield::TGLODEManager *manager = nullptr;
  driftfield::TScene *scene = nullptr;
};
