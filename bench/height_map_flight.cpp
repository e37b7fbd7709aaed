// height_map_flight: flies a fixed path over a height file, the way terrain_explorer draws it
// (an 800 x 556 view, Scale (4, 4, 128 / k), 1500 units of view), and prints one JSON line: the
// frames, the median time of a frame, the time from the start of main to the first frame on
// the screen, and the peak resident memory.
//
//   height_map_flight [--frames N] FILE
//
// The path does not depend on the map's size: a straight line from (100, 100) in source
// coordinates, 60 units a second at a fixed 0.016 s a frame, looking ahead and down.

#include "ProcessMemory.h"

#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace driftfield;

int main(int argc, char **argv) {
  const auto start = std::chrono::steady_clock::now();
  long frames = 600;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc)
      frames = std::strtol(argv[++i], nullptr, 10);
    else
      path = arg;
  }
  if (path.empty() || frames < 1) {
    std::fputs("usage: height_map_flight [--frames N] FILE\n", stderr);
    return 2;
  }
  try {
    Application().Initialize();
    TForm form(nullptr);
    form.SetWidth(800);
    form.SetHeight(556);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 800, 556);
    viewer->SetVSync(TVSyncMode::vsmNoSync);
    auto *scene = CreateComponent<TScene>(&form);
    auto *cadencer = CreateComponent<TGLCadencer>(&form);
    cadencer->SetScene(scene);
    cadencer->SetMode(TCadencerMode::cmManual);
    // An r16 map's 65,536 levels over 192 units, handed to the renderer 128 times as large
    // (see terrain_explorer).
    constexpr float Scale = 192.0f / 65535, Offset = -96;
    auto *heights = OpenHeightFile(&form, path, Scale * 128, Offset * 128);
    auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
    terrain->Scale().SetVector(4, 4, 1);
    terrain->SetHeightDataSource(heights);
    auto *camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->SetDepthOfView(1500);
    viewer->SetCamera(camera);
    Application().SetMainForm(&form);

    long frame = 0;
    cadencer->SetClock([&frame] { return static_cast<double>(frame + 1) * 0.016; });
    cadencer->OnProgress = [&](TComponent *, double, double) {
      const float travelled = 60 * 0.016f * static_cast<float>(frame);
      const TAffineVector forward = VectorNormalize(TAffineVector{1, 1, -0.35f});
      TAffineVector p{400 + travelled * 0.7071f, 400 + travelled * 0.7071f, 0};
      p.Z = terrain->HeightAtPoint(PointMake(p)) + 40;
      camera->Position().SetAsAffineVector(p);
      camera->Direction().SetAsAffineVector(forward);
      camera->Up().SetAsAffineVector(
          VectorNormalize(VectorCrossProduct(VectorCrossProduct(forward, ZVector), forward)));
    };

    form.Show();
    std::vector<double> times;
    double firstFrameMs = 0;
    for (; frame < frames; ++frame) {
      const auto begin = std::chrono::steady_clock::now();
      glfwPollEvents();
      cadencer->Progress();
      form.PaintContents();
      glFinish();
      form.SwapBuffers();
      const auto end = std::chrono::steady_clock::now();
      times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
      if (frame == 0)
        firstFrameMs = std::chrono::duration<double, std::milli>(end - start).count();
    }
    // The first frame reads its tiles: the median is over the frames after it.
    std::vector<double> later(times.begin() + (times.size() > 1 ? 1 : 0), times.end());
    std::nth_element(later.begin(), later.begin() + static_cast<std::ptrdiff_t>(later.size() / 2),
                     later.end());
    std::printf("{\"file\": \"%s\", \"side\": %d, \"frames\": %ld, \"frame_median_ms\": %.4f, "
                "\"first_frame_ms\": %.2f, \"peak_resident_kb\": %ld, \"triangles\": %d}\n",
                path.c_str(), heights->File()->Width(), frames, later[later.size() / 2], firstFrameMs,
                PeakResidentKilobytes(), terrain->TrianglesRendered());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "height_map_flight: %s\n", e.what());
    return 1;
  }
  return 0;
}
