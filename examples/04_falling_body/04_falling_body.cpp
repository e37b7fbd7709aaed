// 04_falling_body: the fourth rung. A physics world on the landscape of 03_terrain: a crate
// (a box body, drawn as the edges of a cube) falls from the sky, lands on a hillside and
// tumbles down it.
//
//   04_falling_body [--frames N] [--shot FILE.png]
//
// Each frame steps the world by 1/60 s, so that every run is the same; the picture beside this
// file is `04_falling_body --frames 150 --shot 04_falling_body.png`.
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
    TODELibrary physics; // kept alive while any world is
    Application().Initialize();
    RegisterEngineClasses(); // the dynamic behaviour and its elements
    TForm form(nullptr);
    form.SetCaption("04 falling body");
    form.SetWidth(640);
    form.SetHeight(480);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 640, 480);
    viewer->SetBackgroundColor(TColor(0xE0C8A0));
    auto *scene = CreateComponent<TScene>(&form);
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

    // The world: gravity along -Z, and the terrain as ground through its collider.
    auto *world = CreateComponent<TGLODEManager>(&form);
    world->SetGravity({0, 0, -9.81f});
    auto *ground = terrain->AddNewChild<TGLODETerrainCollider>();
    ground->SetTerrainRenderer(terrain); // without it, bodies fall through (and a warning says so)
    ground->SetManager(world);

    // The crate: a dummy cube the body moves, with a box of its size as its shape.
    auto *crate = scene->Objects().AddNewChild<TGLDummyCube>();
    crate->SetCubeSize(2);
    crate->SetVisibleAtRunTime(true);
    crate->SetEdgeColor({0.6f, 0.1f, 0.1f, 1});
    crate->Position().SetPoint(6, 12, 20);
    TGLODEDynamicBehaviour *body = DynamicBehaviourOf(crate);
    body->SetManager(world);
    auto *box = body->CreateElement<TODEElementBox>();
    box->SetBoxWidth(2), box->SetBoxHeight(2), box->SetBoxDepth(2);

    auto *camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, -6, 18);
    camera->Direction().SetAsAffineVector(VectorNormalize(TAffineVector{-0.2f, 1, -0.6f}));
    camera->Up().SetVector(0, 0, 1);
    camera->SetDepthOfView(400);
    camera->AddNewChild<TGLLightSource>()->SetSpotCutOff(180);
    viewer->SetCamera(camera);
    Application().SetMainForm(&form);

    form.Show();
    for (long frame = 0; frame != frames && !form.CloseRequested(); ++frame) {
      Application().ProcessMessages();
      world->Step(1.0 / 60); // the crate's dummy cube follows its body
      form.PaintContents();
      if (frame + 1 == frames && !shot.empty())
        SaveScreenshot(form, shot);
      form.SwapBuffers();
    }
    std::printf("crate at (%.1f, %.1f, %.1f)\n", crate->Position().X(), crate->Position().Y(),
                crate->Position().Z());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "04_falling_body: %s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
