// Boxes dropped on a large 16-bit height file come to rest on its exact surface.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "HeightMapWriter.h"
#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace driftfield;
namespace fs = std::filesystem;

namespace {

using HeightFileGround = PhysicsWorldTest;

TEST_F(HeightFileGround, SixteenBoxesComeToRestOnTheExactSurfaceOfA4097MapOf16Bits) {
  THeightMapSpec spec;
  spec.Format = THeightFileFormat::hffR16;
  spec.Width = spec.Height = 4097;
  spec.Pattern = THeightPattern::Hills;
  const fs::path path = fs::temp_directory_path() / ("boxes-" + std::to_string(getpid()) + ".r16");
  WriteHeightMap(path.string(), spec);
  struct TRemove {
    fs::path Path;
    ~TRemove() {
      std::error_code ignored;
      fs::remove(Path, ignored);
    }
  } remove{path};

  // Hills a few units high, so that the boxes rest on slopes, not on a plane.
  constexpr float Scale = 1.0f / 8192, Offset = -4;
  auto *heights = OpenHeightFile(&form, path.string(), Scale, Offset);
  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->Scale().SetVector(1, 1, 128);
  terrain->SetHeightDataSource(heights);
  auto *collider = terrain->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrain);
  collider->SetManager(manager);
  manager->SetGravity({0, 0, -9.81f});

  // The surface from the file's samples: the triangle of the grid cell under (x, y). The file's
  // first row lies at the largest Y.
  auto exact = [&spec](double x, double y) {
    const double cx = std::floor(x), cy = std::floor(y), fx = x - cx, fy = y - cy;
    auto h = [&spec](double i, double j) {
      return static_cast<double>(
                 PatternSample(spec, static_cast<int>(i), spec.Height - 1 - static_cast<int>(j))) *
                 Scale +
             Offset;
    };
    if (fx > fy)
      return h(cx, cy) + (h(cx + 1, cy) - h(cx, cy)) * fx + (h(cx + 1, cy + 1) - h(cx + 1, cy)) * fy;
    return h(cx, cy) + (h(cx + 1, cy + 1) - h(cx, cy + 1)) * fx + (h(cx, cy + 1) - h(cx, cy)) * fy;
  };

  std::vector<TGLODEDynamicBehaviour *> boxes;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const float x = 512.3f + 1024 * i, y = 511.7f + 1024 * j;
      // The tile under the box, as drawing would make it: its 16-bit samples hold the heights
      // rounded to whole units, which the collider must not take for the ground.
      const int side = terrain->TileSize();
      heights->RequestTile(static_cast<int>(std::floor(x / side)) * side,
                           static_cast<int>(std::floor(y / side)) * side, side + 1, TTileDataType::tdInt16);
      auto *box = scene->Objects().AddNewChild<TGLDummyCube>();
      box->Position().SetPoint(x, y, static_cast<float>(exact(x, y)) + 2);
      TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(box);
      behaviour->SetManager(manager);
      behaviour->CreateElement("TODEElementBox");
      boxes.push_back(behaviour);
    }
  auto place = [](TGLODEDynamicBehaviour *box) {
    const dReal *p = dBodyGetPosition(box->Body());
    return std::array<double, 3>{p[0], p[1], p[2]};
  };
  std::vector<std::array<double, 3>> settled;
  for (int step = 0; step < 500; ++step) {
    if (step == 400)
      for (auto *box : boxes)
        settled.push_back(place(box));
    manager->Step(0.01);
  }

  for (std::size_t k = 0; k < boxes.size(); ++k) {
    SCOPED_TRACE("box " + std::to_string(k));
    const dBodyID body = boxes[k]->Body();
    // Resting contact lets each step's fall be pushed back: at rest is where it stays.
    const auto now = place(boxes[k]), then = settled[k];
    EXPECT_LT(std::hypot(now[0] - then[0], now[1] - then[1], now[2] - then[2]), 0.02) << "at rest";
    const dReal *p = dBodyGetPosition(body);
    const dReal *r = dBodyGetRotation(body);
    double lowest = 1e9;
    for (int corner = 0; corner < 8; ++corner) {
      const double a = corner & 1 ? 0.5 : -0.5, b = corner & 2 ? 0.5 : -0.5, c = corner & 4 ? 0.5 : -0.5;
      const double x = p[0] + r[0] * a + r[1] * b + r[2] * c, y = p[1] + r[4] * a + r[5] * b + r[6] * c,
                   z = p[2] + r[8] * a + r[9] * b + r[10] * c;
      const double clearance = z - exact(x, y);
      EXPECT_GT(clearance, -0.05) << "corner " << corner << " sank into the ground";
      lowest = std::min(lowest, clearance);
    }
    EXPECT_LT(lowest, 0.05) << "it rests on the ground";
  }
}

} // namespace
