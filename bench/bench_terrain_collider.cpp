// Boxes resting and sliding on the game's terrain: our terrain collider against the physics
// library's own heightfield built from the same heights. Both worlds are the game's kind of
// world (a manager, boxes made by dynamic behaviours with one 1 x 1 x 1 box element of mass 1,
// default surfaces on both sides, one contact per pair), with gravity along -Z so that the
// boxes come to rest. The figure is the time of one Step once the boxes have settled.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

constexpr double TimeStep = 0.016;
// Steps before the figures: 40 s, enough for the boxes that tumble down a slope to reach the
// bottom (nearly all of them on our collider by 25 s; some on the heightfield keep going).
constexpr int SettleSteps = 2500;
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
  TBoxWorld(TGameTerrain &terrain, const THeightfield &field, TGround ground, int boxes) {
    manager_ = CreateComponent<TGLODEManager>(&form_);
    manager_->SetGravity({0, 0, -9.81f});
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
      const double x = 102.4 * (i % side) + 1.3 + 2.9 * std::fmod(i * 0.618034, 1.0);
      const double y = 102.4 * (i / side) + 2.1 + 2.7 * std::fmod(i * 0.414214, 1.0);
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

const int BoxCounts[] = {1, 10, 100};

// Everything the benchmarks step, made and settled once before the runs.
struct TBench {
  // In this order, so that the worlds (and the colliders, children of the renderer) go before
  // the terrain, and everything before the library closes.
  TODELibrary Library;
  TGameTerrain Terrain;
  THeightfield Field{Terrain};
  std::map<int, std::unique_ptr<TBoxWorld>> Collider, Heightfield;

  TBench() {
    RegisterPhysicsClasses();
    for (int n : BoxCounts) {
      Collider[n] = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grCollider, n);
      Heightfield[n] = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grHeightfield, n);
    }
  }
};

TBench *Bench = nullptr;

// The heightfield must be the terrain's own surface: a vertical ray meets it where the
// terrain's height says, between samples too, and far outside its one period.
void CheckHeightfieldSurface(TBench &bench) {
  dSpaceID space = dSimpleSpaceCreate(nullptr);
  dGeomID field = bench.Field.CreateGeom(space);
  dGeomID ray = dCreateRay(nullptr, 1000);
  double worst = 0, worstX = 0, worstY = 0;
  int misses = 0;
  for (int i = 0; i < 2000; ++i) {
    const double x = -3000 + 6000 * std::fmod(i * 0.618034, 1.0),
                 y = -3000 + 6000 * std::fmod(i * 0.7548777, 1.0);
    dGeomRaySet(ray, x, y, 500, 0, 0, -1);
    dContactGeom contact;
    if (dCollide(field, ray, 1, &contact, sizeof contact) != 1) {
      ++misses;
      continue;
    }
    const double error = std::fabs(contact.pos[2] - bench.Terrain.HeightAt(x, y));
    if (error > worst)
      worst = error, worstX = x, worstY = y;
  }
  std::fprintf(stderr,
               "Heightfield against the terrain's height at 2000 places in [-3000, 3000]^2: "
               "largest difference %.5f at (%.2f, %.2f), %d rays missed\n",
               worst, worstX, worstY, misses);
  dGeomDestroy(ray);
  dSpaceDestroy(space);
}

struct TStats {
  double Sum = 0, Min = 1e300, Max = -1e300;
  int Count = 0;
  void Add(double v) { Sum += v, Min = std::min(Min, v), Max = std::max(Max, v), ++Count; }
  double Mean() const { return Count ? Sum / Count : 0; }
};

double Length(const dReal *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// What became of the boxes of one world.
struct TOutcome {
  TStats Clearance, Travelled;
  int Moving = 0;
  void Add(const TGameTerrain &terrain, const dReal *p, const TAffineVector &drop, const dReal *velocity) {
    Clearance.Add(p[2] - terrain.HeightAt(p[0], p[1]));
    Travelled.Add(std::hypot(p[0] - drop.X, p[1] - drop.Y));
    if (Length(velocity) > 0.5)
      ++Moving;
  }
  void Print(const char *ground) const {
    std::fprintf(stderr,
                 "  %-11s clearance mean %.3f min %.3f max %.3f; travelled mean %.2f max %.2f; %d still "
                 "moving faster than 0.5 units/s\n",
                 ground, Clearance.Mean(), Clearance.Min, Clearance.Max, Travelled.Mean(), Travelled.Max,
                 Moving);
  }
};

// Settles every world and prints where the boxes came to rest under each ground (on stderr, so
// that a report the library writes to stdout stays its own).
void SettleAndReport(TBench &bench) {
  std::fprintf(stderr,
               "Rest places after %d steps of %.3f s. Clearance: box centre above the terrain's height "
               "there (0.5 for a box lying flat); travelled: horizontally from where it was dropped\n",
               SettleSteps, TimeStep);
  for (int n : BoxCounts) {
    TBoxWorld &ours = *bench.Collider[n], &theirs = *bench.Heightfield[n];
    for (int s = 0; s < SettleSteps; ++s) {
      ours.Step();
      theirs.Step();
    }
    TStats dz, dxy, stayedDz, stayedDxy;
    TOutcome outcomeOurs, outcomeTheirs;
    for (std::size_t i = 0; i < ours.Bodies().size(); ++i) {
      dBodyID a = ours.Bodies()[i], b = theirs.Bodies()[i];
      const dReal *pa = dBodyGetPosition(a), *pb = dBodyGetPosition(b);
      const TAffineVector &drop = ours.Drops()[i];
      dz.Add(std::fabs(pa[2] - pb[2]));
      dxy.Add(std::hypot(pa[0] - pb[0], pa[1] - pb[1]));
      outcomeOurs.Add(bench.Terrain, pa, drop, dBodyGetLinearVel(a));
      outcomeTheirs.Add(bench.Terrain, pb, drop, dBodyGetLinearVel(b));
      // Boxes that stayed near their drop place under both grounds: the two contact models
      // compared without the chaos of a tumble down a slope.
      if (std::hypot(pa[0] - drop.X, pa[1] - drop.Y) <= 2 &&
          std::hypot(pb[0] - drop.X, pb[1] - drop.Y) <= 2) {
        stayedDz.Add(std::fabs(pa[2] - pb[2]));
        stayedDxy.Add(std::hypot(pa[0] - pb[0], pa[1] - pb[1]));
      }
      if (n <= 10)
        std::fprintf(stderr,
                     "  N=%-3d box %zu: collider (%8.3f, %8.3f, %8.3f) terrain %8.3f | heightfield "
                     "(%8.3f, %8.3f, %8.3f) terrain %8.3f\n",
                     n, i, pa[0], pa[1], pa[2], bench.Terrain.HeightAt(pa[0], pa[1]), pb[0], pb[1], pb[2],
                     bench.Terrain.HeightAt(pb[0], pb[1]));
    }
    std::fprintf(stderr,
                 "N=%d: collider against heightfield: rest Z difference mean %.3f max %.3f, horizontal "
                 "distance mean %.3f max %.3f\n",
                 n, dz.Mean(), dz.Max, dxy.Mean(), dxy.Max);
    std::fprintf(stderr,
                 "  the %d boxes that stayed within 2 units of their drop place under both: Z difference "
                 "mean %.3f max %.3f, horizontal mean %.3f max %.3f\n",
                 stayedDz.Count, stayedDz.Mean(), stayedDz.Count ? stayedDz.Max : 0, stayedDxy.Mean(),
                 stayedDxy.Count ? stayedDxy.Max : 0);
    outcomeOurs.Print("collider");
    outcomeTheirs.Print("heightfield");
  }
  std::fflush(stderr);
}

void RunSteps(benchmark::State &state, TBoxWorld &world) {
  int contacts = 0;
  for (auto _ : state) {
    world.Step();
    contacts = world.Contacts();
  }
  state.counters["boxes"] = static_cast<double>(world.Bodies().size());
  state.counters["contacts"] = contacts;
}

void BM_TerrainStep_Collider(benchmark::State &state) {
  RunSteps(state, *Bench->Collider.at(static_cast<int>(state.range(0))));
}
void BM_TerrainStep_Heightfield(benchmark::State &state) {
  RunSteps(state, *Bench->Heightfield.at(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_TerrainStep_Collider)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainStep_Heightfield)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TBench bench;
  Bench = &bench;
  CheckHeightfieldSurface(bench);
  SettleAndReport(bench);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bench = nullptr;
  return 0;
}
