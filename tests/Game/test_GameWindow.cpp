// The player's window: the real game form under Xvfb, resized, minimised and closed as a window
// manager and a player would.
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include "GameRandom.h"
#include "Radar.h"
#include "Unit1.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

const fs::path Assets = fs::path(DRIFTFIELD_SOURCE_DIR) / "assets";

using TBounds = std::vector<int>; // left, top, width, height

TBounds BoundsOf(const TControl &c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

// The form's pixels as 0xRRGGBB, top row first.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

std::uint32_t Rgb(const TColorVector &c) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return byte(c.R) << 16 | byte(c.G) << 8 | byte(c.B);
}

bool Inside(const TControl &c, int x, int y) {
  return x >= c.Left() && x < c.Left() + c.Width() && y >= c.Top() && y < c.Top() + c.Height();
}

// The process's top-level window named title, or 0. Tests may run side by side on one
// display, each with a window of the same name: the process id the window system gives each
// window tells them apart.
// Windows of the tests that run beside this one come and go on the same display: one may be
// gone between being listed and being read. That is no error of this test, while Xlib's own
// handler would end the program on it (and leave a started game running).
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

Window FindWindow(Display *display, const char *title, pid_t process) {
  XSync(display, False);
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char *pid = nullptr;
      const bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &items, &after, &pid) == Success &&
                        pid && items == 1 &&
                        static_cast<pid_t>(*reinterpret_cast<unsigned long *>(pid)) == process;
      if (pid)
        XFree(pid);
      char *name = nullptr;
      if (ours && XFetchName(display, children[i], &name) && name) {
        if (std::string(name) == title)
          found = children[i];
        XFree(name);
      }
    }
    XFree(children);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

// The game's form as the program makes it, shown in a real window, with the errors the
// application would show collected.
class GameWindow : public ::testing::Test {
protected:
  void SetUp() override {
    try {
      Application().Initialize();
    } catch (const std::exception &e) {
      GTEST_FAIL() << e.what() << " (run the game's window tests under xvfb-run)";
    }
    Application().OnException = [this](const std::string &message) { shown.push_back(message); };
    KeyboardState().ReleaseAll();
    RegisterGameClasses();
    RandSeed() = 0;
    const fs::path previous = fs::current_path();
    fs::current_path(Assets);
    form = CreateForm1();
    fs::current_path(previous);
    Application().SetMainForm(form.get());
    form->Show();
  }
  void TearDown() override {
    KeyboardState().ReleaseAll();
    Application().SetMainForm(nullptr);
    form.reset();
    Application().OnException = nullptr;
  }

  // As a window manager does: the window system's call, then its events reach the form.
  void ResizeTo(int width, int height) {
    glfwSetWindowSize(form->Window(), width, height);
    for (int i = 0; i < 400 && (form->Width() != width || form->Height() != height); ++i) {
      glfwPollEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(form->Width(), width);
    ASSERT_EQ(form->Height(), height);
  }

  // Frames of 0.02 s with the keys given held, each followed by the application's handling of
  // the messages (and its paint).
  void Frames(int count, std::initializer_list<std::uint8_t> keys = {}) {
    for (std::uint8_t k : keys)
      KeyboardState().SetKeyDown(k, true);
    for (int i = 0; i < count; ++i) {
      time += 0.02;
      form->GLCadencer1Progress(form->GLCadencer1, 0.02, time);
      Application().ProcessMessages();
    }
    KeyboardState().ReleaseAll();
  }

  TPicture Picture() {
    form->PaintContents();
    TPicture picture;
    form->FramebufferSize(picture.Width, picture.Height);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(picture.Width * picture.Height * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.Width, picture.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    picture.Pixels.resize(static_cast<std::size_t>(picture.Width * picture.Height));
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        const unsigned char *p =
            &rgb[static_cast<std::size_t>(((picture.Height - 1 - y) * picture.Width + x) * 3)];
        picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)] =
            static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
      }
    return picture;
  }

  // Every pixel outside the viewer and the panel is the form's colour; the viewer's area shows
  // the landscape (many colours, not its plain background).
  void ExpectRepaintedWhole(const TPicture &picture, const char *when) {
    ASSERT_EQ(picture.Width, form->Width()) << when;
    const std::uint32_t formColour = Rgb(ColorToGL(form->Color()));
    int stray = 0;
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        if (Inside(*form->viewer, x, y)) {
          if (seen.size() < 64 && std::find(seen.begin(), seen.end(), picture.At(x, y)) == seen.end())
            seen.push_back(picture.At(x, y));
        } else if (!Inside(*form->statusPanel, x, y) && picture.At(x, y) != formColour) {
          ++stray;
        }
      }
    EXPECT_EQ(stray, 0) << when << ": pixels outside the controls that are not the form's colour";
    EXPECT_GE(seen.size(), 32u) << when << ": the viewer does not show the landscape";
  }

  // The projection the camera set, as width over height.
  static double ProjectedAspect() {
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    return static_cast<double>(m[5]) / m[0];
  }

  // As a window manager marks a window minimised or back (the window system hears of it as a
  // change of the window's WM_STATE).
  void SetWindowManagerState(long state) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = FindWindow(display, form->Caption().c_str(), getpid());
    ASSERT_NE(window, 0u);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] = {state, 0};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data), 2);
    XCloseDisplay(display);
    for (int i = 0; i < 400 && form->Minimized() != (state == IconicState); ++i) {
      glfwPollEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(form->Minimized(), state == IconicState);
  }

  void ExpectShipFinite(const char *when) {
    const TVector p = form->dummyNave->AbsolutePosition();
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(std::isfinite(p[k])) << when;
    for (const TRadarBlip &blip : form->radar->Blips())
      EXPECT_TRUE(std::isfinite(blip.X) && std::isfinite(blip.Y)) << when;
    EXPECT_GE(form->NearestDiskDistance(), 0) << when;
  }

  std::vector<std::string> shown;
  std::unique_ptr<TForm1> form;
  double time = 1;
};

TEST_F(GameWindow, AResizedWindowIsRepaintedWholeWithTheViewerGrowingAndThePanelAtTheRight) {
  ASSERT_FALSE(HasFatalFailure());
  // The start layout is the form's.
  EXPECT_EQ(BoundsOf(*form->viewer), (TBounds{16, 8, 545, 385}));
  EXPECT_EQ(BoundsOf(*form->statusPanel), (TBounds{568, 8, 120, 385}));
  Frames(5);
  const TPicture start = Picture();
  ExpectRepaintedWhole(start, "at the start");

  ResizeTo(1200, 900);
  EXPECT_EQ(BoundsOf(*form->viewer), (TBounds{16, 8, 1049, 805}));
  EXPECT_EQ(BoundsOf(*form->statusPanel), (TBounds{1072, 8, 120, 805}));
  // The ship turns, so the view has moved: no corner of the old frame may be left.
  Frames(30, {'W', VK_RIGHT});
  const TPicture large = Picture();
  ExpectRepaintedWhole(large, "at 1200 x 900");
  EXPECT_NEAR(ProjectedAspect(), 1049.0 / 805, 1e-3);
  int same = 0;
  for (int y = 0; y < 385; ++y)
    for (int x = 0; x < 545; ++x)
      same += start.At(16 + x, 8 + y) == large.At(16 + x, 8 + y);
  EXPECT_LT(same, 545 * 385 / 2) << "the old frame's corner is still there";

  ResizeTo(696, 480);
  EXPECT_EQ(BoundsOf(*form->viewer), (TBounds{16, 8, 545, 385}));
  EXPECT_EQ(BoundsOf(*form->statusPanel), (TBounds{568, 8, 120, 385}));
  Frames(5);
  ExpectRepaintedWhole(Picture(), "back at 696 x 480");
  EXPECT_NEAR(ProjectedAspect(), 545.0 / 385, 1e-3);
  EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(GameWindow, MinimisedOrTinyItDrawsNothingAndFramesRunOn) {
  ASSERT_FALSE(HasFatalFailure());
  Frames(3);
  const int drawn = form->viewer->FramesRendered();

  SetWindowManagerState(IconicState);
  Frames(20, {'W', VK_LEFT});
  EXPECT_EQ(form->viewer->FramesRendered(), drawn) << "a minimised window drew";
  ExpectShipFinite("minimised");
  SetWindowManagerState(NormalState);
  Frames(3);
  EXPECT_GT(form->viewer->FramesRendered(), drawn);

  // Too small for the viewer: the panel's margins leave it nothing.
  ResizeTo(1, 1);
  const int beforeTiny = form->viewer->FramesRendered();
  Frames(20, {'W', VK_UP});
  EXPECT_EQ(form->viewer->FramesRendered(), beforeTiny);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectShipFinite("1 x 1");

  ResizeTo(696, 480);
  EXPECT_EQ(BoundsOf(*form->viewer), (TBounds{16, 8, 545, 385}));
  Frames(3);
  ExpectRepaintedWhole(Picture(), "restored");
  for (int k = 0; k < 16; ++k) {
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_TRUE(std::isfinite(m[k]));
  }
  EXPECT_TRUE(shown.empty()) << shown.front();
}

void SendKey(Display *display, Window window, KeySym key) {
  XKeyEvent event{};
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.same_screen = True;
  event.keycode = XKeysymToKeycode(display, key);
  event.time = CurrentTime;
  event.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
  event.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&event));
  XFlush(display);
}

// The exit status of child, or -1 when it did not end within the time (it is then killed).
int WaitForExit(pid_t child, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

TEST(GameProgram, EscEndsTheProgramAsTheCloseBoxDoes) {
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "run the game's window tests under xvfb-run";
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "game/driftfield";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The game never outlives this test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(Assets.c_str()) == 0)
      execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  Window window = 0;
  for (int i = 0; i < 1500 && !window; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window = FindWindow(display, "Form1", child);
  }
  EXPECT_NE(window, 0u) << "the game's window did not open";
  if (window) {
    // Some frames first: Esc must end a game that is running, not one still loading.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SendKey(display, window, XK_Escape);
  }
  // The sanitizer round's leak check turns a form left unfreed into a failing exit status.
  EXPECT_EQ(WaitForExit(child, std::chrono::seconds(window ? 60 : 0)), 0);
  XCloseDisplay(display);
}

} // namespace
