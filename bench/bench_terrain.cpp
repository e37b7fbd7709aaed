// The terrain's per-frame work for the game's view at the start position: the chase camera at
// scene (0, -1, -2.5) looking along +Y, far 1500, the game's terrain settings and height map.

#include "GLROAMPatch.h"
#include "GLTerrainRenderer.h"
#include "GameTerrainScene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A patch of the frame with the neighbours the renderer joined it to.
struct TLinkedPatch {
  TGLROAMPatch *Patch;
  TGLROAMPatch *West;
  TGLROAMPatch *North;
};

// The game's scene after one frame, with the patches that frame prepared.
struct TStartView {
  TGameTerrainScene Game{std::string(DRIFTFIELD_SOURCE_DIR) + "/assets"};
  std::vector<TLinkedPatch> Patches;

  TStartView() {
    TGLTerrainRenderer &terrain = Game.Terrain();
    terrain.OnPatchPostRender = [this](TRenderContextInfo &, const std::vector<TGLROAMPatch *> &list) {
      Patches.clear();
      for (TGLROAMPatch *p : list)
        Patches.push_back({p, p->NeighbourXMinus(), p->NeighbourYMinus()});
    };
    Game.Render();
    glFinish();
    terrain.OnPatchPostRender = nullptr;
  }
};

TStartView &StartView() {
  static TStartView view;
  return view;
}

// What a frame does to the low-detail patches on the CPU: fresh trees, links, refinement and
// emission into the renderer's work buffers.
void BM_RefineAndEmit_StartView(benchmark::State &state) {
  TStartView &view = StartView();
  TGLTerrainRenderer &terrain = view.Game.Terrain();
  std::int64_t triangles = 0;
  for (auto _ : state) {
    ResetNodePool(terrain.MaxCLODTriangles());
    for (const TLinkedPatch &p : view.Patches)
      p.Patch->ResetTree();
    for (const TLinkedPatch &p : view.Patches) {
      if (p.West)
        p.Patch->LinkXMinus(p.West);
      if (p.North)
        p.Patch->LinkYMinus(p.North);
    }
    for (const TLinkedPatch &p : view.Patches)
      p.Patch->Refine();
    triangles = 0;
    for (const TLinkedPatch &p : view.Patches) {
      p.Patch->EmitTree(terrain.Vertices(), terrain.Indices(), terrain.TexCoords());
      triangles += terrain.Indices().Count() / 3;
    }
    benchmark::DoNotOptimize(terrain.Vertices().List());
  }
  state.counters["patches"] = static_cast<double>(view.Patches.size());
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["nodes"] = NodePoolCount();
}
BENCHMARK(BM_RefineAndEmit_StartView)->Unit(benchmark::kMicrosecond);

// The viewer's whole frame for the same view: clearing, the ground texture and DrawTerrain,
// finished by the driver (whose rasteriser is part of the figure).
void BM_ViewerFrame_StartView(benchmark::State &state) {
  TStartView &view = StartView();
  for (auto _ : state) {
    view.Game.Render();
    glFinish();
  }
  state.counters["triangles"] = view.Game.Terrain().TrianglesRendered();
  state.counters["tiles"] = static_cast<double>(view.Game.Terrain().HeldTiles().size());
}
BENCHMARK(BM_ViewerFrame_StartView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  StartView();
  benchmark::AddCustomContext("gl_renderer", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
