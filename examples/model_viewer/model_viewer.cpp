// model_viewer: shows a 3DS model with its materials and textures.
//
//   model_viewer [--textures DIR]... [--frames N] [--shot FILE.png] MODEL
//
// MODEL is a 3DS (.3ds, .prj), glTF 2.0 (.gltf, .glb) or OBJ (.obj) file.
//
// What you see: the model in the middle of an 800 x 600 window on a dark slate-blue ground,
// seen from above and to one side, lit by a light that rides with the camera. Drag with the
// left mouse button to orbit around it, turn the wheel to zoom, press r to go back to the
// first view. Textures the model names are found in any letter case, in its own folder and
// then in each --textures folder; one that is nowhere leaves its faces in their material's
// colours, and a warning naming it along the bottom of the window (and on stderr). A file
// that cannot be read leaves an empty scene with the error along the bottom of the window
// (and on stderr); the exit status is then 1.
//
// What it uses, in this order:
//   set-up     Application().Initialize (the window system); RegisterMeshesClasses (the model
//              formats); AddTextureFolder; a TForm holding a TGLViewer, a TScene and a
//              TGLMaterialLibrary; in the scene a TGLFreeForm and a TGLCamera carrying a
//              TGLLightSource. LoadModelFile reads the file (the 3DS reader, its meshes made
//              mesh objects, its materials and textures put into the library), and
//              ComputeModelBounds centres the model and sets the camera's distance.
//   loop       GLFW's events; MouseState() (drag and wheel) and KeyboardState() move the camera on its
//              orbit; TForm::PaintContents draws the viewer (the model from its display list),
//              SwapBuffers shows the frame.
//   tear-down  the form goes out of scope and frees what it owns: the viewer, the scene with
//              its objects, and the material library.
//
// --frames stops after N frames and --shot writes the last one to a PNG file
// (SaveScreenshot). The picture beside this file, model_viewer.png, is
//   model_viewer --frames 3 --shot model_viewer.png assets/nave.3ds
// and model_viewer_test1.png shows test1.3ds of the assimp-testmodels package, whose texture
// names differ in letter case from its files, zoomed in with the wheel and turned with the
// mouse.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Mouse.h>
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

struct TOptions {
  std::string Model;
  std::vector<std::string> TextureFolders;
  long Frames = -1; // until the window is closed
  std::string Shot;
};

const char Usage[] = "usage: model_viewer [--textures DIR]... [--frames N] [--shot FILE.png] MODEL\n"
                     "  MODEL: a 3DS (.3ds, .prj), glTF 2.0 (.gltf, .glb) or OBJ (.obj) file\n";

TOptions ParseOptions(int argc, char **argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--textures" && hasValue)
      options.TextureFolders.push_back(argv[++i]);
    else if (arg == "--frames" && hasValue)
      options.Frames = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--shot" && hasValue)
      options.Shot = argv[++i];
    else if (arg.rfind("--", 0) != 0 && options.Model.empty())
      options.Model = arg;
    else
      throw std::runtime_error("unexpected argument " + arg);
  }
  if (options.Model.empty())
    throw std::runtime_error("no model named");
  return options;
}

// Textures that the model names are looked up in these folders too.
void AddTextureFolders(const std::vector<std::string> &folders) {
  for (const std::string &folder : folders) {
    if (!std::filesystem::is_directory(folder))
      throw std::runtime_error("--textures " + folder + ": no such folder");
    AddTextureFolder(folder);
  }
}

// Where the camera stands: on a sphere around the model's centre.
struct TOrbit {
  float Yaw = 35, Pitch = 25; // degrees; pitch is kept off the poles
  float Distance = 1;
};

void PlaceCamera(TGLCamera &camera, const TOrbit &orbit) {
  const float yaw = orbit.Yaw * 3.14159265f / 180, pitch = orbit.Pitch * 3.14159265f / 180;
  const TAffineVector out{std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
  // 3DS models stand with +Z up; the camera's up is the part of +Z square to its view.
  const TAffineVector up = VectorNormalize(VectorCrossProduct(VectorCrossProduct(out, ZVector), out));
  camera.Position().SetAsAffineVector(out * orbit.Distance);
  camera.Direction().SetAsAffineVector(-out);
  camera.Up().SetAsAffineVector(up);
}

int Run(const TOptions &options) {
  Application().Initialize();
  RegisterMeshesClasses();
  AddTextureFolders(options.TextureFolders);

  TForm form(nullptr);
  form.SetCaption("model viewer: " + std::filesystem::path(options.Model).filename().string());
  form.SetWidth(800);
  form.SetHeight(600);
  form.SetColor(clBlack);
  auto *viewer = CreateComponent<TGLViewer>(&form);
  viewer->SetBounds(0, 0, 800, 600);
  viewer->SetBackgroundColor(TColor(0x403028)); // dark slate blue
  viewer->SetVSync(TVSyncMode::vsmSync);
  auto *scene = CreateComponent<TScene>(&form);
  auto *materials = CreateComponent<TGLMaterialLibrary>(&form);

  auto *model = scene->Objects().AddNewChild<TGLFreeForm>();
  model->SetMaterialLibrary(materials);
  // A texture that cannot be found leaves its faces in their material's colours; each one
  // skipped is said on stderr and along the bottom of the window.
  model->SetSkipMissingTextures(true);
  SetWarningHandler([&form](const std::string &warning) {
    std::fprintf(stderr, "model_viewer: warning: %s\n", warning.c_str());
    form.ShowMessageText(warning);
  });
  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  auto *light = camera->AddNewChild<TGLLightSource>();
  light->SetConstAttenuation(1);
  light->SetSpotCutOff(180);
  viewer->SetCamera(camera);
  // Errors are shown in the main form.
  Application().SetMainForm(&form);

  bool loaded = true;
  TOrbit home;
  try {
    model->LoadModelFile(options.Model);
    TAffineVector min, max;
    model->ComputeModelBounds(min, max);
    const TAffineVector size = max - min;
    std::printf("%s: %g x %g x %g\n", options.Model.c_str(), size.X, size.Y, size.Z);
    // The model's centre at the origin, the camera far enough back to see all of it.
    model->Position().SetAsAffineVector((min + max) * -0.5f);
    home.Distance = std::max(VectorLength(size), 1e-3f) * 0.8f;
  } catch (const std::exception &e) {
    // The readers' own messages ("Stream read error") do not always say which file they met.
    const std::string message = e.what();
    Application().ShowErrorMessage(
        message.find(options.Model) == std::string::npos ? options.Model + ": " + message : message);
    loaded = false;
  }
  camera->SetNearPlane(home.Distance * 0.01f);
  camera->SetDepthOfView(home.Distance * 20);

  form.Show();
  TOrbit orbit = home;
  for (long frame = 0; frame != options.Frames && !form.CloseRequested(); ++frame) {
    glfwPollEvents();
    const TMouseMove drag = MouseState().QueryDrag(TMouseButton::mbLeft);
    orbit.Yaw -= static_cast<float>(drag.DX) * 0.4f;
    orbit.Pitch = std::clamp(orbit.Pitch + static_cast<float>(drag.DY) * 0.4f, -85.0f, 85.0f);
    orbit.Distance *= static_cast<float>(std::pow(0.9, MouseState().QueryWheel()));
    if (KeyboardState().QueryDownOrPressed('R'))
      orbit = home;
    PlaceCamera(*camera, orbit);

    form.PaintContents();
    if (!options.Shot.empty() && frame + 1 == options.Frames)
      SaveScreenshot(form, options.Shot);
    form.SwapBuffers();
  }
  return loaded ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "model_viewer: %s\n%s", e.what(), Usage);
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "model_viewer: %s\n", e.what());
    return 1;
  }
}
