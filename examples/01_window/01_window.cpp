// 01_window: the first rung of the ladder. A window with a viewer that shows a scene through
// its camera (nothing in it yet, so only the background) and a panel of text below it.
//
//   01_window [--frames N] [--shot FILE.png]
//
// --frames stops after N frames and --shot writes the last one to a PNG file; the picture
// beside this file is `01_window --frames 3 --shot 01_window.png`. Esc or the window's close
// button ends it.
#include <driftfield/Engine.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace driftfield;

int main(int argc, char **argv) {
  long frames = -1; // until the window is closed
  std::string shot;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--frames")
      frames = std::atol(argv[i + 1]);
    else if (option == "--shot")
      shot = argv[i + 1];
  }
  try {
    Application().Initialize(); // the window system
    TForm form(nullptr);        // the window; it owns and frees what is made in it
    form.SetCaption("01 window");
    form.SetWidth(640);
    form.SetHeight(480);
    auto *viewer = CreateComponent<TGLViewer>(&form);
    viewer->SetBounds(0, 0, 640, 440);
    viewer->SetBackgroundColor(TColor(0x704020)); // 0x00BBGGRR: a deep blue
    auto *panel = CreateComponent<TTextPanel>(&form);
    panel->SetBounds(0, 440, 640, 40);
    panel->SetColor(clBlack);
    panel->SetFontColor(clWhite);
    panel->SetLines({"Hello from Driftfield: a viewer above, a text panel here. Esc ends."});
    auto *scene = CreateComponent<TScene>(&form);
    viewer->SetCamera(scene->Objects().AddNewChild<TGLCamera>());
    Application().SetMainForm(&form); // errors are shown along the bottom of this window

    form.Show();
    for (long frame = 0; frame != frames && !form.CloseRequested(); ++frame) {
      Application().ProcessMessages(); // keys, mouse, window events
      if (KeyboardState().QueryDown(VK_ESCAPE))
        break;
      form.PaintContents();
      if (frame + 1 == frames && !shot.empty())
        SaveScreenshot(form, shot);
      form.SwapBuffers();
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "01_window: %s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
