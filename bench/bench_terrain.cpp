// The terrain's per-frame work for the game's view at places along the soak flight
// (tools/autoplay/flights/soak.txt): the chase camera behind the ship, far 1500, the game's
// terrain settings and height map. Each place is measured three ways: the CPU work of the
// level of detail alone (refine and emit), the whole terrain frame as the game draws it, and
// the same tiles drawn at full detail.

#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Terrain/GLROAMPatch.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GameTerrainScene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// Where the ship is and where its nose and top point.
struct TShipPlace {
  TAffineVector Position, Direction, Up;
};

// The start, in a valley; out along the nose up its side; the far end of the leg, and the same place
// turned back towards the start; the start with the nose 44 degrees down (the ground fills
// the view).
const TShipPlace StartPlace{{0, 0, -3}, {0, 1, 0}, {0, 0, 1}};
const TShipPlace OutPlace{{0, 56, -3}, {0, 1, 0}, {0, 0, 1}};
const TShipPlace FarPlace{{0, 117, -3}, {0, 1, 0}, {0, 0, 1}};
const TShipPlace TurnedPlace{{0, 117, -3}, {0, -1, 0}, {0, 0, 1}};
const TShipPlace NoseDownPlace{{0, 0, -3}, {0, 0.719f, -0.695f}, {0, 0.695f, 0.719f}};

// A patch of the frame with the neighbours the renderer joined it to.
struct TLinkedPatch {
  TGLROAMPatch *Patch;
  TGLROAMPatch *West;
  TGLROAMPatch *North;
};

TGameTerrainScene &Game() {
  static TGameTerrainScene game{std::string(DRIFTFIELD_SOURCE_DIR) + "/assets"};
  return game;
}

// Puts the ship at place and draws one frame; answers the patches that frame prepared.
std::vector<TLinkedPatch> ShowPlace(const TShipPlace &place) {
  TGameTerrainScene &game = Game();
  game.Ship().Position().SetPoint(place.Position.X, place.Position.Y, place.Position.Z);
  game.Ship().Direction().SetVector(place.Direction.X, place.Direction.Y, place.Direction.Z);
  game.Ship().Up().SetVector(place.Up.X, place.Up.Y, place.Up.Z);
  std::vector<TLinkedPatch> patches;
  TGLTerrainRenderer &terrain = game.Terrain();
  terrain.OnPatchPostRender = [&patches](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
    for (TGLROAMPatch *p : list)
      patches.push_back({p, p->NeighbourXMinus(), p->NeighbourYMinus()});
  };
  game.Render();
  glFinish();
  terrain.OnPatchPostRender = nullptr;
  return patches;
}

// What a frame does to the low-detail patches on the CPU: fresh trees, links, refinement and
// emission into the renderer's work buffers.
void BM_RefineAndEmit(benchmark::State &state, const TShipPlace &place) {
  const std::vector<TLinkedPatch> patches = ShowPlace(place);
  TGLTerrainRenderer &terrain = Game().Terrain();
  std::int64_t triangles = 0;
  for (auto _ : state) {
    ResetNodePool(terrain.MaxCLODTriangles());
    for (const TLinkedPatch &p : patches)
      p.Patch->ResetTree();
    for (const TLinkedPatch &p : patches) {
      if (p.West)
        p.Patch->LinkXMinus(p.West);
      if (p.North)
        p.Patch->LinkYMinus(p.North);
    }
    for (const TLinkedPatch &p : patches)
      p.Patch->Refine();
    triangles = 0;
    for (const TLinkedPatch &p : patches) {
      p.Patch->EmitTree(terrain.Vertices(), terrain.Indices(), terrain.TexCoords());
      triangles += terrain.Indices().Count() / 3;
    }
    benchmark::DoNotOptimize(terrain.Vertices().List());
  }
  state.counters["patches"] = static_cast<double>(patches.size());
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["nodes"] = NodePoolCount();
}

// The viewer's whole frame at place, with the terrain drawn at full detail within
// qualityDistance of the eye (0: the game's setting, every tile refined), finished by the
// driver, whose rasteriser is part of the figure.
void TerrainFrame(benchmark::State &state, const TShipPlace &place, float qualityDistance) {
  TGameTerrainScene &game = Game();
  TGLTerrainRenderer &terrain = game.Terrain();
  const float gameSetting = terrain.QualityDistance();
  terrain.SetQualityDistance(qualityDistance);
  ShowPlace(place);
  for (auto _ : state) {
    game.Render();
    glFinish();
  }
  state.counters["triangles"] = terrain.TrianglesRendered();
  state.counters["tiles"] = static_cast<double>(terrain.HeldTiles().size());
  terrain.SetQualityDistance(gameSetting);
}

void BM_TerrainFrame_LOD(benchmark::State &state, const TShipPlace &place) { TerrainFrame(state, place, 0); }

// Every held tile within reach of the eye: the same tiles, no level of detail.
void BM_TerrainFrame_FullDetail(benchmark::State &state, const TShipPlace &place) {
  TerrainFrame(state, place, 1e6f);
}

#define AT_EVERY_PLACE(bench, unit)                                                                          \
  BENCHMARK_CAPTURE(bench, start, StartPlace)->Unit(unit);                                                   \
  BENCHMARK_CAPTURE(bench, out, OutPlace)->Unit(unit);                                                       \
  BENCHMARK_CAPTURE(bench, far, FarPlace)->Unit(unit);                                                       \
  BENCHMARK_CAPTURE(bench, turned, TurnedPlace)->Unit(unit);                                                 \
  BENCHMARK_CAPTURE(bench, nose_down, NoseDownPlace)->Unit(unit)

AT_EVERY_PLACE(BM_RefineAndEmit, benchmark::kMicrosecond);
AT_EVERY_PLACE(BM_TerrainFrame_LOD, benchmark::kMillisecond);
AT_EVERY_PLACE(BM_TerrainFrame_FullDetail, benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Game();
  benchmark::AddCustomContext("gl_renderer", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
