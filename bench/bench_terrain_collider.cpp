// Boxes resting and sliding on the game's terrain: our terrain collider against the physics
// library's own heightfield built from the same heights. Both worlds are the game's kind of
// world (a manager, boxes made by dynamic behaviours with one 1 x 1 x 1 box element of mass 1,
// default surfaces on both sides, one contact per pair), with gravity along -Z so that the
// boxes come to rest. The figure is the time of one Step once the boxes have settled.

#include "PhysicsWorlds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace driftfield;
using namespace bench;

namespace {

// Steps before the figures: 40 s, enough for the boxes that tumble down a slope to reach the
// bottom (nearly all of them on our collider by 25 s; some on the heightfield keep going).
constexpr int SettleSteps = 2500;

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
