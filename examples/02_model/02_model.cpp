// 02_model: the second rung. A model file in the scene, lit by a light the camera carries,
// framed to fit the window.
//
//   02_model [--frames N] [--shot FILE.png] MODEL
//
// MODEL is a 3DS, glTF 2.0 or OBJ file, such as the game's ship,
// /usr/share/games/driftfield/nave.3ds; the picture beside this file is
// `02_model --frames 3 --shot 02_model.png assets/nave.3ds`.
#include <driftfield/Engine.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace driftfield;

int main(int argc, char **argv) {
  long frames = -1;
  std::string shot, modelFile = argc > 1 ? argv[argc - 1] : "";
  for (int i = 1; i + 2 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--frames")
      frames = std::atol(argv[i + 1]);
    else if (option == "--shot")
      shot = argv[i + 1];
  }
  try {
    Application().Initialize();
    RegisterEngineClasses(); // the model formats, found by the file's extension
    TForm form(nullptr);
    form.SetCaption("02 model");
    form.SetWidth(640);
    form.SetHeight(480);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 640, 480);
    viewer->SetBackgroundColor(TColor(0x403028));
    auto *scene = CreateComponent<TScene>(&form);
    auto *materials = CreateComponent<TGLMaterialLibrary>(&form); // the model's materials go here

    auto *model = scene->Objects().AddNewChild<TGLFreeForm>();
    model->SetMaterialLibrary(materials);
    model->LoadModelFile(modelFile);
    TAffineVector min, max;
    model->ComputeModelBounds(min, max);
    model->Position().SetAsAffineVector((min + max) * -0.5f); // its centre at the origin
    const float size = VectorLength(max - min);

    // Models stand with +Z up: the camera looks at the origin from the side and above.
    auto *camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0.6f * size, -0.8f * size, 0.5f * size);
    camera->Direction().SetAsAffineVector(VectorNormalize(TAffineVector{-0.6f, 0.8f, -0.5f}));
    camera->Up().SetVector(0, 0, 1);
    camera->SetNearPlane(size * 0.01f);
    camera->SetDepthOfView(size * 10);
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
    std::fprintf(stderr, "02_model: %s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
