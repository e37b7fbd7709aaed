// Many boxes resting on the game's terrain: 100, 500, 1000 and 2000, our terrain collider
// beside the physics library's own heightfield built from the same samples, and at 1000 our
// collider again with sleep on. Each world is the game's kind of world (a manager, boxes made
// by dynamic behaviours with one 1 x 1 x 1 box element of mass 1, default surfaces, one
// contact per pair, gravity along -Z, the little damping drop_boxes sets), its boxes spread
// evenly over one period of the terrain (1024 x 1024 units) and settled for 40 s before the
// figures (the sleeping world for 80 s), and the sleeping world puts a box to sleep once it has
// kept below 0.1 units/s and 0.1 radians/s for 60 steps. The sleeping world asks 4 contacts of
// a pair, so that a box lying on a face lies still; the same world without sleep is measured
// beside it (FourContacts). The figures are one Step, and
// its collision pass (finding the pairs, the colliders, the contact joints) and world step as
// the manager measures them (LastStepTimes), as the counters collision_ms and world_ms.

#include "PhysicsWorlds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>
#include <map>
#include <memory>

using namespace driftfield;
using namespace bench;

namespace {

constexpr int SettleSteps = 2500; // 40 s, as the collider suite settles
const int BodyCounts[] = {100, 500, 1000, 2000};
constexpr int SleepingCount = 1000;
constexpr int SleepContacts = 4;

// Boxes spread over one period of the terrain, whatever their number.
double Spacing(int boxes) { return PeriodSamples * SampleSpacing / std::ceil(std::sqrt(boxes)); }

struct TScaleBench {
  // In this order, so that the worlds go before the terrain, and all before the library.
  TODELibrary Library;
  TGameTerrain Terrain;
  THeightfield Field{Terrain};
  std::map<int, std::unique_ptr<TBoxWorld>> Collider, Heightfield;
  std::unique_ptr<TBoxWorld> Sleeping, FourContacts;

  TScaleBench() {
    RegisterPhysicsClasses();
    for (int n : BodyCounts) {
      Collider[n] = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grCollider, n, Spacing(n), true);
      Heightfield[n] = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grHeightfield, n, Spacing(n), true);
    }
    Sleeping = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grCollider, SleepingCount,
                                           Spacing(SleepingCount), true, true, SleepContacts);
    FourContacts = std::make_unique<TBoxWorld>(Terrain, Field, TGround::grCollider, SleepingCount,
                                               Spacing(SleepingCount), true, false, SleepContacts);
    // On stderr, so that a report the library writes to stdout stays its own.
    auto settle = [](TBoxWorld &world, const char *name, int n, int steps = SettleSteps) {
      for (int s = 0; s < steps; ++s)
        world.Step();
      std::vector<double> lin, ang;
      for (dBodyID b : world.Bodies()) {
        const dReal *v = dBodyGetLinearVel(b), *w = dBodyGetAngularVel(b);
        lin.push_back(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        ang.push_back(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
      }
      std::sort(lin.begin(), lin.end());
      std::sort(ang.begin(), ang.end());
      std::fprintf(stderr,
                   "%-22s %4d boxes settled for %d steps: %d contacts, %d asleep; speed median %.3f, 90th "
                   "percentile %.3f; spin median %.3f, 90th percentile %.3f\n",
                   name, n, steps, world.Contacts(), world.Sleeping(), lin[lin.size() / 2],
                   lin[lin.size() * 9 / 10], ang[ang.size() / 2], ang[ang.size() * 9 / 10]);
    };
    for (int n : BodyCounts) {
      settle(*Collider[n], "collider", n);
      settle(*Heightfield[n], "heightfield", n);
    }
    // Twice as long: the boxes that tumbled down the terrain's steep slopes come to rest too.
    settle(*Sleeping, "collider, sleep on", SleepingCount, 2 * SettleSteps);
    settle(*FourContacts, "collider, 4 contacts", SleepingCount);
  }
};

TScaleBench *Bench = nullptr;

void RunSteps(benchmark::State &state, TBoxWorld &world) {
  double collision = 0, stepped = 0;
  for (auto _ : state) {
    world.Step();
    collision += world.Manager().LastStepTimes().Collision;
    stepped += world.Manager().LastStepTimes().World;
  }
  state.counters["boxes"] = static_cast<double>(world.Bodies().size());
  state.counters["contacts"] = world.Contacts();
  state.counters["asleep"] = world.Sleeping();
  state.counters["collision_ms"] = benchmark::Counter(collision * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["world_ms"] = benchmark::Counter(stepped * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_ScaleStep_Collider(benchmark::State &state) {
  RunSteps(state, *Bench->Collider.at(static_cast<int>(state.range(0))));
}
void BM_ScaleStep_Heightfield(benchmark::State &state) {
  RunSteps(state, *Bench->Heightfield.at(static_cast<int>(state.range(0))));
}
void BM_ScaleStep_ColliderSleeping(benchmark::State &state) { RunSteps(state, *Bench->Sleeping); }
void BM_ScaleStep_ColliderFourContacts(benchmark::State &state) { RunSteps(state, *Bench->FourContacts); }

void Counts(benchmark::internal::Benchmark *b) {
  for (int n : BodyCounts)
    b->Arg(n);
}
BENCHMARK(BM_ScaleStep_Collider)->Apply(Counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleStep_Heightfield)->Apply(Counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleStep_ColliderSleeping)->Arg(SleepingCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleStep_ColliderFourContacts)->Arg(SleepingCount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // The repetitions of all the worlds taken in a shuffled order, so that a change in the load of
  // the machine during the run falls on ours and on the library's alike (a flag given on the
  // command line still wins).
  std::vector<char *> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  TScaleBench bench;
  Bench = &bench;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bench = nullptr;
  return 0;
}
