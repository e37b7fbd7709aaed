#pragma once

// The worlds the physics benchmarks step: the game's terrain without a view, the physics
// library's heightfield built from the same samples as the yardstick, and boxes resting on
// either, each box a scene object with a dynamic behaviour as in the game.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace bench {

using namespace driftfield;

constexpr double TimeStep = 0.016;
// The height map's period in samples, and the renderer's horizontal scale: one sample every
// four scene units, so the terrain repeats every 1024 units.
constexpr int PeriodSamples = 256;
constexpr double SampleSpacing = 4;

// The game's terrain, without a view: the bitmap height source over the committed height map
// and the renderer with the game's scale, tile size and settings.
struct TGameTerrain {
  TComponent Form{nullptr};
  TGLBitmapHDS *Heights = CreateComponent<TGLBitmapHDS>(&Form);
  TScene *Scene = CreateComponent<TScene>(&Form);
  TGLTerrainRenderer *Terrain = Scene->Objects().AddNewChild<TGLTerrainRenderer>();

  TGameTerrain() {
    Heights->Picture().LoadFromFile(std::string(DRIFTFIELD_SOURCE_DIR) + "/assets/heightmap.bmp");
    Heights->SetMaxPoolSize(0);
    Terrain->Scale().SetVector(4, 4, 0.75f);
    Terrain->SetHeightDataSource(Heights);
    Terrain->SetTilesPerTexture(1);
  }
  float HeightAt(double x, double y) const {
    return Terrain->HeightAtPoint({static_cast<float>(x), static_cast<float>(y), 0, 1});
  }
};

// What the manager needs of the heightfield's geometry: a default surface, as the collider has.
struct THeightfieldParticipant : TODEParticipant {
  THeightfieldParticipant() : TODEParticipant(TKind::pkObject) {}
};

// The library's heightfield over one period of the terrain's samples, wrapped so that it
// repeats as the terrain does. Its own frame has Y up; it is turned about X so that its up is
// the scene's Z and its Z runs along -Y. Turned that way, it splits every grid cell along the
// same diagonal as the terrain (from a sample to the one at +X +Y); turned the other way round
// (its X along Y, its Z along X) the samples still agree but the cells' insides differ by up
// to 3 units, which CheckHeightfieldSurface reports.
class THeightfield {
public:
  explicit THeightfield(const TGameTerrain &terrain) : heights_(Count * Count) {
    for (int z = 0; z < Count; ++z)   // along the field's Z, the scene's -Y
      for (int x = 0; x < Count; ++x) // along the field's X, the scene's X
        heights_[static_cast<std::size_t>(z * Count + x)] =
            terrain.HeightAt(x * SampleSpacing, -z * SampleSpacing);
    data_ = dGeomHeightfieldDataCreate();
    const double extent = PeriodSamples * SampleSpacing;
    dGeomHeightfieldDataBuildDouble(data_, heights_.data(), 0, extent, extent, Count, Count, 1, 0, 10, 1);
  }
  ~THeightfield() { dGeomHeightfieldDataDestroy(data_); }
  THeightfield(const THeightfield &) = delete;
  THeightfield &operator=(const THeightfield &) = delete;

  // A geometry of the field in space, placed so that its samples lie on the terrain's.
  dGeomID CreateGeom(dSpaceID space) const {
    dGeomID geom = dCreateHeightfield(space, data_, 1);
    dMatrix3 r = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    dGeomSetRotation(geom, r);
    // The field is centred on its geometry's position.
    const double half = PeriodSamples * SampleSpacing / 2;
    dGeomSetPosition(geom, half, half, 0);
    return geom;
  }

private:
  // One sample more than the period: the last row and column repeat the first.
  static constexpr int Count = PeriodSamples + 1;
  std::vector<double> heights_;
  dHeightfieldDataID data_;
};

enum class TGround : std::uint8_t { grCollider, grHeightfield };

// A world of boxes dropped onto the ground at spread places, each with a little horizontal
// speed.
class TBoxWorld {
public:
  // spacing: between the grid's places (102.4, ten a side over the terrain's period, for the
  // 100 boxes of the collider suite); damping: a little damping of the world, which calms a box
  // that rocks on its one contact (as drop_boxes has it); sleep: the manager puts still boxes
  // to sleep; contacts: asked of each pair.
  TBoxWorld(TGameTerrain &terrain, const THeightfield &field, TGround ground, int boxes, double spacing = 102.4,
            bool damping = false, bool sleep = false, int contacts = 1) {
    manager_ = CreateComponent<TGLODEManager>(&form_);
    manager_->SetGravity({0, 0, -9.81f});
    manager_->SetContactsPerPair(contacts);
    if (damping) {
      dWorldSetLinearDamping(manager_->World(), 0.005);
      dWorldSetAngularDamping(manager_->World(), 0.05);
    }
    if (sleep)
      manager_->SetAutoDisable({true, 0.1, 0.1, 60, 0});
    if (ground == TGround::grCollider) {
      collider_ = terrain.Terrain->AddNewChild<TGLODETerrainCollider>();
      collider_->SetTerrainRenderer(terrain.Terrain);
      collider_->SetManager(manager_);
    } else {
      dGeomID geom = field.CreateGeom(manager_->Space());
      dGeomSetData(geom, static_cast<TODEParticipant *>(&heightfieldParticipant_));
    }
    scene_ = CreateComponent<TScene>(&form_);
    const int side = static_cast<int>(std::ceil(std::sqrt(boxes)));
    for (int i = 0; i < boxes; ++i) {
      // A grid over the terrain's period (ten boxes a side for 100), so that boxes land on all
      // kinds of ground and rarely meet; each box moved off its grid point into a cell, and set
      // moving along the golden angle at 0.5 to 2 units/s.
      const double x = spacing * (i % side) + 1.3 + 2.9 * std::fmod(i * 0.618034, 1.0);
      const double y = spacing * (i / side) + 2.1 + 2.7 * std::fmod(i * 0.414214, 1.0);
      const double z = terrain.HeightAt(x, y) + 1.5;
      auto *box = scene_->Objects().AddNewChild<TGLDummyCube>();
      box->Position().SetPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
      TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(box);
      behaviour->SetManager(manager_);
      behaviour->CreateElement("TODEElementBox");
      const double angle = i * std::numbers::pi * (3 - std::sqrt(5.0)),
                   speed = 0.5 + 1.5 * ((i * 7) % 10) / 9.0;
      dBodySetLinearVel(behaviour->Body(), speed * std::cos(angle), speed * std::sin(angle), 0);
      bodies_.push_back(behaviour->Body());
      drops_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    }
  }
  // The collider is the renderer's child, not ours: it goes first, while its manager stands.
  ~TBoxWorld() { delete collider_; }
  TBoxWorld(const TBoxWorld &) = delete;
  TBoxWorld &operator=(const TBoxWorld &) = delete;

  void Step() { manager_->Step(TimeStep); }
  const TGLODEManager &Manager() const { return *manager_; }
  // Bodies the world has put to sleep.
  int Sleeping() const {
    int n = 0;
    for (dBodyID b : bodies_)
      n += !dBodyIsEnabled(b);
    return n;
  }
  int Contacts() const { return manager_->NumContactJoints(); }
  const std::vector<dBodyID> &Bodies() const { return bodies_; }
  // Where each box was dropped from.
  const std::vector<TAffineVector> &Drops() const { return drops_; }

private:
  TComponent form_{nullptr};
  TGLODEManager *manager_ = nullptr;
  TScene *scene_ = nullptr;
  TGLODETerrainCollider *collider_ = nullptr;
  THeightfieldParticipant heightfieldParticipant_;
  std::vector<dBodyID> bodies_;
  std::vector<TAffineVector> drops_;
};


} // namespace bench
