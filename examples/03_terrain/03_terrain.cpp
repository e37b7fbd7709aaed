// 03_terrain: the third rung. An endless landscape drawn with level of detail from heights
// made in code, seen from above the hills.
//
//   03_terrain [--frames N] [--shot FILE.png]
//
// The picture beside this file is `03_terrain --frames 3 --shot 03_terrain.png`. A height file
// on disk goes in through OpenHeightFile instead (see terrain_explorer).
#include <driftfield/Engine.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace driftfield;

int main(int argc, char **argv) {
  long frames = -1;
  std::string shot;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--frames")
      frames = std::atol(argv[i + 1]);
    else if (option == "--shot")
      shot = argv[i + 1];
  }
  try {
    Application().Initialize();
    TForm form(nullptr);
    form.SetCaption("03 terrain");
    form.SetWidth(640);
    form.SetHeight(480);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 640, 480);
    viewer->SetBackgroundColor(TColor(0xE0C8A0)); // a pale sky
    auto *scene = CreateComponent<TScene>(&form);

    // The heights, tile by tile as the renderer asks for them: 128 steps of a sample to a unit.
    auto *heights = CreateComponent<TGLCustomHDS>(&form);
    heights->OnStartPreparingData = [](THeightData *tile) {
      tile->AllocateData(TTileDataType::tdInt16);
      for (int y = 0; y < tile->Size(); ++y)
        for (int x = 0; x < tile->Size(); ++x) {
          const float u = (tile->OriginX() + x) * 0.08f, v = (tile->OriginY() + y) * 0.06f;
          tile->Int16Rows()[y][x] = static_cast<std::int16_t>((6 * std::sin(u) * std::cos(v) + 6) * 128);
        }
    };
    auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
    terrain->SetHeightDataSource(heights);
    TFaceProperties grass;
    grass.Diffuse = {0.45f, 0.6f, 0.3f, 1};
    terrain->Material().SetFrontProperties(grass);

    // The terrain lies in the XY plane, Z up: look along +Y and down from above the hills.
    auto *camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, -10, 30);
    camera->Direction().SetAsAffineVector(VectorNormalize(TAffineVector{0, 1, -0.45f}));
    camera->Up().SetVector(0, 0, 1);
    camera->SetDepthOfView(400);
    auto *light = camera->AddNewChild<TGLLightSource>();
    light->SetSpotCutOff(180);
    viewer->SetCamera(camera);
    Application().SetMainForm(&form);

    form.Show();
    for (long frame = 0; frame != frames && !form.CloseRequested(); ++frame) {
      Application().ProcessMessages();
      form.PaintContents();
      if (frame + 1 == frames && !shot.empty())
        SaveScreenshot(form, shot);
      form.SwapBuffers();
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "03_terrain: %s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
