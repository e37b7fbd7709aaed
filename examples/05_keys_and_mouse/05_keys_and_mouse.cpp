// 05_keys_and_mouse: the fifth rung. The model of 02_model, now turned by the keys and looked
// at from where the mouse puts the camera.
//
//   05_keys_and_mouse [--frames N] [--shot FILE.png] MODEL
//
// Left / Right turn the model, Up / Down bring the camera nearer or farther; drag with the left
// mouse button to move the camera round the model; Esc ends. The picture beside this file is
// `05_keys_and_mouse --frames 3 --shot 05_keys_and_mouse.png assets/nave.3ds`.
#include <driftfield/Engine.h>

#include <GLFW/glfw3.h> // the mouse: the window's cursor and buttons

#include <algorithm>
#include <cmath>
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
    RegisterEngineClasses();
    TForm form(nullptr);
    form.SetCaption("05 keys and mouse");
    form.SetWidth(640);
    form.SetHeight(480);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 640, 440);
    viewer->SetBackgroundColor(TColor(0x403028));
    auto *panel = CreateComponent<TTextPanel>(&form);
    panel->SetBounds(0, 440, 640, 40);
    panel->SetColor(clBlack);
    panel->SetFontColor(clWhite);
    panel->SetLines({"Left/Right turn, Up/Down nearer/farther, drag with the mouse to look round, Esc ends"});
    auto *scene = CreateComponent<TScene>(&form);
    auto *materials = CreateComponent<TGLMaterialLibrary>(&form);

    // The model hangs in a dummy cube at the origin, which the keys turn: its Direction is +Z
    // (the models' up), and Roll turns it about that.
    auto *turntable = scene->Objects().AddNewChild<TGLDummyCube>();
    auto *model = turntable->AddNewChild<TGLFreeForm>();
    model->SetMaterialLibrary(materials);
    model->LoadModelFile(modelFile);
    TAffineVector min, max;
    model->ComputeModelBounds(min, max);
    model->Position().SetAsAffineVector((min + max) * -0.5f);
    float distance = VectorLength(max - min);

    auto *camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->SetNearPlane(distance * 0.01f);
    camera->SetDepthOfView(distance * 10);
    camera->AddNewChild<TGLLightSource>()->SetSpotCutOff(180);
    viewer->SetCamera(camera);
    Application().SetMainForm(&form);

    form.Show();
    float yaw = -0.9f, pitch = 0.5f; // where the camera stands round the model, in radians
    double lastX = 0, lastY = 0;
    glfwGetCursorPos(form.Window(), &lastX, &lastY);
    for (long frame = 0; frame != frames && !form.CloseRequested(); ++frame) {
      Application().ProcessMessages();
      TKeyboardState &keys = KeyboardState();
      if (keys.QueryDown(VK_ESCAPE))
        break;
      if (keys.QueryDown(VK_LEFT) || keys.QueryDown(VK_RIGHT))
        turntable->Roll(keys.QueryDown(VK_LEFT) ? 2 : -2); // degrees a frame
      if (keys.QueryDown(VK_UP) || keys.QueryDown(VK_DOWN))
        distance *= keys.QueryDown(VK_UP) ? 0.98f : 1.02f;
      double x, y;
      glfwGetCursorPos(form.Window(), &x, &y);
      if (glfwGetMouseButton(form.Window(), GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
        yaw -= static_cast<float>(x - lastX) * 0.01f;
        pitch = std::clamp(pitch + static_cast<float>(y - lastY) * 0.01f, -1.5f, 1.5f);
      }
      lastX = x, lastY = y;
      const TAffineVector out{std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw),
                              std::sin(pitch)};
      camera->Position().SetAsAffineVector(out * distance);
      camera->Direction().SetAsAffineVector(-out);
      camera->Up().SetAsAffineVector(
          VectorNormalize(VectorCrossProduct(VectorCrossProduct(out, ZVector), out)));

      form.PaintContents();
      if (frame + 1 == frames && !shot.empty())
        SaveScreenshot(form, shot);
      form.SwapBuffers();
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "05_keys_and_mouse: %s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
