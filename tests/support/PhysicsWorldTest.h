#pragma once

// A physics world as the game's form holds one: the physics library started and its classes
// registered, and a form component that owns the manager "OdeMan" and a scene.

#include "Components.h"
#include "GLODEManager.h"
#include "ODEImport.h"
#include "Scene.h"

#include <gtest/gtest.h>

class TGLDummyCube;

class PhysicsWorldTest : public ::testing::Test {
protected:
  PhysicsWorldTest();

  // A dummy cube where the form puts the ship: at (0, 0, -3), nose along +Y, up along +Z.
  TGLDummyCube *AddShip();

  TODELibrary library;
  TComponent form{nullptr};
  TGLODEManager *manager = nullptr;
  TScene *scene = nullptr;
};
