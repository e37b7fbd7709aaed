/*
 * Keeps controls laid out inside a form, turns GLFW window events into keyboard, mouse and form
 * state, and paints the form through OpenGL. Show opens the window and hangs the form on it as the
 * user pointer, from which the callbacks find their way back to the form. Size changes reach the
 * controls through ControlsFollowSize, which works from margins recorded when their bounds or
 * anchors were last set. Changes to how the form looks mostly just raise the invalidated flag, and
 * PaintContents lowers it when it draws. GL resources have to be released before the window goes,
 * since its context goes with it.
 */
#include <driftfield/Platform/App/Form.h>

#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Mouse.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/BitmapFont.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/GL/PixelOverlay.h>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>

namespace driftfield {

// PlaceAt comes first because TakeMargins measures from the bounds it has just stored, with
// negative sizes already raised to 0.
void TControl::SetBounds(int left, int top, int width, int height) {
  PlaceAt(left, top, width, height);
  TakeMargins();
}

// The margins may date from an older form size, as a control held only at the left ignores them.
// Taking them again keeps a newly anchored edge where it is now instead of making it jump at the
// next resize.
void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  TakeMargins();
}

// Leaves the margins alone, which FollowFormSize relies on. With left 10, width 620 and a right
// margin of 10, a form 15 wide gives 15 - 10 - 10 = -5, stored as 0; back at 640 the width is 620
// again.
void TControl::PlaceAt(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  Invalidate();
}

void TControl::TakeMargins() {
  if (const TForm *form = Form()) {
    rightMargin_ = form->Width() - left_ - width_;
    bottomMargin_ = form->Height() - top_ - height_;
  }
}

// Anchored to the right only, a control moves; to both sides, it stretches; without akRight it
// keeps its left and width. For a control with left 500, width 100 and a right margin of 40, a
// form growing from 640 to 800 gives left 800 - 40 - 100 = 660.
void TControl::FollowFormSize(int formWidth, int formHeight) {
  int left = left_, top = top_, width = width_, height = height_;
  if (anchors_ & akRight) {
    if (anchors_ & akLeft)
      width = formWidth - rightMargin_ - left;
    else
      left = formWidth - rightMargin_ - width;
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop)
      height = formHeight - bottomMargin_ - top;
    else
      top = formHeight - bottomMargin_ - height;
  }
  PlaceAt(left, top, width, height);
}

// Looks at the direct owner only, so a control owned by another kind of component has no form.
TForm *TControl::Form() const { return dynamic_cast<TForm *>(Owner()); }

bool TControl::FramebufferRect(TFramebufferRect &rect) const {
  TForm *form = Form();
  if (!form || !form->Showing())
    return false;
  form->FramebufferSize(rect.FramebufferWidth, rect.FramebufferHeight);
  // The form's width and height are never below 1, so neither division can be by zero.
  const double sx = static_cast<double>(rect.FramebufferWidth) / form->Width();
  rect.ScaleY = static_cast<double>(rect.FramebufferHeight) / form->Height();
  rect.X = static_cast<int>(Left() * sx);
  rect.Width = static_cast<int>(Width() * sx);
  rect.Height = static_cast<int>(Height() * rect.ScaleY);
  // Window coordinates run down from the top, the framebuffer's up from the bottom. In a form 480
  // high with a 960 pixel framebuffer, top 10 and height 100 give Height 200 and Y = 960 - 20 -
  // 200 = 740.
  rect.Y = rect.FramebufferHeight - static_cast<int>(Top() * rect.ScaleY) - rect.Height;
  return rect.Width > 0 && rect.Height > 0;
}

void TControl::Invalidate() {
  if (TForm *form = Form())
    form->Invalidate();
}

namespace {

TForm *FormOf(GLFWwindow *window) { return static_cast<TForm *>(glfwGetWindowUserPointer(window)); }

// The virtual key of a GLFW key: printable keys by the character they type on the present
// layout, the others by position.
int VirtualKeyOf(int key, int scancode) {
  // Only one-byte names count. A Cyrillic letter has a longer UTF-8 name, so such a key falls
  // through to its position below.
  if (const char *name = glfwGetKeyName(key, scancode); name && name[0] && !name[1]) {
    const std::uint8_t vk = CharToVirtualKey(name[0]);
    if (vk != 255)
      return vk;
  }
  // GLFW numbers these keys by their ASCII codes, which are also their virtual-key codes.
  if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) ||
      key == GLFW_KEY_SPACE)
    return key;
  switch (key) {
  case GLFW_KEY_LEFT:
    return VK_LEFT;
  case GLFW_KEY_RIGHT:
    return VK_RIGHT;
  case GLFW_KEY_UP:
    return VK_UP;
  case GLFW_KEY_DOWN:
    return VK_DOWN;
  case GLFW_KEY_LEFT_SHIFT:
    return VK_LSHIFT;
  case GLFW_KEY_RIGHT_SHIFT:
    return VK_RSHIFT;
  case GLFW_KEY_LEFT_CONTROL:
  case GLFW_KEY_RIGHT_CONTROL:
    return VK_CONTROL;
  case GLFW_KEY_ESCAPE:
    return VK_ESCAPE;
  default:
    return -1;
  }
}

void KeyCallback(GLFWwindow *window, int key, int scancode, int action, int) {
  // A repeat is not GLFW_PRESS, so letting it through would mark a held key as up.
  if (action == GLFW_REPEAT)
    return;
  const int vk = VirtualKeyOf(key, scancode);
  if (vk < 0)
    return;
  TKeyboardState &keys = KeyboardState();
  keys.SetKeyDown(static_cast<std::uint8_t>(vk), action == GLFW_PRESS);
  // Shift is down while either Shift key is.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) {
    // Writing only on a change keeps the second Shift key from setting the pressed mark of
    // VK_SHIFT again while the first is held.
    const bool shift = keys.IsDown(VK_LSHIFT) || keys.IsDown(VK_RSHIFT);
    if (shift != keys.IsDown(VK_SHIFT))
      keys.SetKeyDown(VK_SHIFT, shift);
  }
  // The key state is already updated here, so an OnKeyDown handler that queries the keyboard sees
  // this key down.
  if (action == GLFW_PRESS)
    FormOf(window)->KeyDown(static_cast<std::uint8_t>(vk));
}

void FocusCallback(GLFWwindow *, int focused) {
  // Releases that happen while another window has the keyboard never reach us.
  if (!focused) {
    KeyboardState().ReleaseAll();
    MouseState().ReleaseAll();
  }
}

void CursorPosCallback(GLFWwindow *, double x, double y) { MouseState().SetPosition(x, y); }

void MouseButtonCallback(GLFWwindow *, int button, int action, int) {
  switch (button) {
  case GLFW_MOUSE_BUTTON_LEFT:
    MouseState().SetButtonDown(TMouseButton::mbLeft, action == GLFW_PRESS);
    break;
  case GLFW_MOUSE_BUTTON_RIGHT:
    MouseState().SetButtonDown(TMouseButton::mbRight, action == GLFW_PRESS);
    break;
  case GLFW_MOUSE_BUTTON_MIDDLE:
    MouseState().SetButtonDown(TMouseButton::mbMiddle, action == GLFW_PRESS);
    break;
  default:
    break;
  }
}

void ScrollCallback(GLFWwindow *, double, double y) { MouseState().AddWheel(y); }

void RefreshCallback(GLFWwindow *window) { FormOf(window)->Invalidate(); }

void FramebufferSizeCallback(GLFWwindow *window, int, int) { FormOf(window)->Invalidate(); }

void WindowSizeCallback(GLFWwindow *window, int width, int height) {
  FormOf(window)->WindowResized(width, height);
}

void IconifyCallback(GLFWwindow *window, int iconified) { FormOf(window)->SetMinimized(iconified != 0); }

} // namespace

TForm::TForm(TComponent *owner) : TComponent(owner) {}

// The order matters: GL objects are freed with the context current, then the components are
// destroyed, and the window goes last. messageLines_ is released by hand because members are
// destroyed after this body, when the context no longer exists.
TForm::~TForm() {
  BeginDestruction();
  if (Application().MainForm() == this)
    Application().SetMainForm(nullptr);
  if (window_) {
    // The components' GL objects live in the window's context: free them while it exists.
    MakeCurrent();
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto *control = dynamic_cast<TControl *>(Components(i)))
        control->WindowClosing();
    messageLines_.ReleaseGLResources();
  }
  DestroyComponents();
  if (window_) {
    ClearGLExtensions();
    glfwDestroyWindow(window_);
    window_ = nullptr;
  }
}

// Controls are laid out before the window is resized, so when GLFW reports the same size back,
// WindowResized finds nothing changed. Without a window the value waits for Show.
void TForm::SetWidth(int v) {
  width_ = v < 1 ? 1 : v;
  ControlsFollowSize();
  if (window_)
    glfwSetWindowSize(window_, width_, height_);
}

void TForm::SetHeight(int v) {
  height_ = v < 1 ? 1 : v;
  ControlsFollowSize();
  if (window_)
    glfwSetWindowSize(window_, width_, height_);
}

void TForm::WindowResized(int width, int height) {
  if (width > 0 && height > 0 && (width != width_ || height != height_)) {
    width_ = width;
    height_ = height;
    ControlsFollowSize();
  }
  Invalidate();
}

void TForm::ControlsFollowSize() {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto *control = dynamic_cast<TControl *>(Components(i)))
      control->FollowFormSize(width_, height_);
}

// PaintContents lowers the invalidated flag even while minimised, so coming back has to raise it
// again.
void TForm::SetMinimized(bool minimized) {
  minimized_ = minimized;
  Invalidate();
}

void TForm::KeyDown(std::uint8_t key) {
  if (!OnKeyDown)
    return;
  // This runs inside a GLFW callback, and an exception must not unwind through the C library.
  try {
    OnKeyDown(this, key);
  } catch (const std::exception &e) {
    Application().ShowException(e);
  }
}

void TForm::SetCaption(const std::string &caption) {
  caption_ = caption;
  if (window_)
    glfwSetWindowTitle(window_, caption_.c_str());
}

void TForm::SetColor(TColor color) {
  color_ = color;
  Invalidate();
}

void TForm::DoCreate() {
  if (!OnCreate)
    return;
  try {
    OnCreate(this);
  } catch (const std::exception &e) {
    Application().ShowException(e);
  }
}

void TForm::Show() {
  if (window_)
    return;
  Application().Initialize();
  // Window hints persist between windows, so they are reset before this window's own are set.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  window_ = glfwCreateWindow(width_, height_, caption_.c_str(), nullptr, nullptr);
  if (!window_)
    throw Exception("Cannot open the window \"" + caption_ + "\"");
  // Set before the callbacks, because FormOf's result is dereferenced without a null check.
  glfwSetWindowUserPointer(window_, this);
  glfwSetWindowPos(window_, left_, top_);
  glfwSetKeyCallback(window_, KeyCallback);
  glfwSetWindowFocusCallback(window_, FocusCallback);
  glfwSetCursorPosCallback(window_, CursorPosCallback);
  glfwSetMouseButtonCallback(window_, MouseButtonCallback);
  glfwSetScrollCallback(window_, ScrollCallback);
  glfwSetWindowRefreshCallback(window_, RefreshCallback);
  glfwSetFramebufferSizeCallback(window_, FramebufferSizeCallback);
  glfwSetWindowSizeCallback(window_, WindowSizeCallback);
  glfwSetWindowIconifyCallback(window_, IconifyCallback);
  // Reading the extensions and setting the swap interval both act on the current context.
  MakeCurrent();
  ReadGLExtensions();
  // Frames follow each other as fast as they can; a control that wants sync turns it on.
  glfwSwapInterval(0);
  // A message set before the window existed is not yet in the title, which was created from the
  // caption alone.
  if (!messageText_.empty())
    ShowMessageText(messageText_);
  Invalidate();
}

bool TForm::CloseRequested() const { return window_ && glfwWindowShouldClose(window_); }

void TForm::Close() {
  if (window_)
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void TForm::MakeCurrent() const {
  if (window_ && glfwGetCurrentContext() != window_)
    glfwMakeContextCurrent(window_);
}

void TForm::FramebufferSize(int &width, int &height) const {
  width = height = 0;
  if (window_)
    glfwGetFramebufferSize(window_, &width, &height);
}

void TForm::Paint() {
  PaintContents();
  SwapBuffers();
}

void TForm::PaintContents() {
  if (!window_)
    return;
  // Cleared first: a control may ask for another paint while it draws.
  invalidated_ = false;
  MakeCurrent();
  int fbWidth, fbHeight;
  FramebufferSize(fbWidth, fbHeight);
  // A minimised window, or one with no pixels to draw into, shows nothing: no control gets a
  // rectangle of nothing to divide by.
  if (minimized_ || fbWidth <= 0 || fbHeight <= 0)
    return;
  // glClear obeys the scissor box, so one left on by a control would leave part of the old picture
  // standing.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, fbWidth, fbHeight);
  const TColorVector background = ColorToGL(color_);
  glClearColor(background.R, background.G, background.B, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto *control = dynamic_cast<TControl *>(Components(i)))
      control->Paint();
  // Drawn last so that the band lies over the controls.
  PaintMessage(fbWidth, fbHeight);
}

void TForm::SwapBuffers() {
  if (window_)
    glfwSwapBuffers(window_);
}

// Empty text clears the band and restores the plain caption.
void TForm::ShowMessageText(const std::string &text) {
  messageText_ = text;
  if (window_) {
    const std::string title = text.empty() ? caption_ : caption_ + " - " + text;
    glfwSetWindowTitle(window_, title.c_str());
  }
  Invalidate();
}

void TForm::PaintMessage(int fbWidth, int fbHeight) {
  if (messageText_.empty())
    return;
  // A band along the bottom of the form, white text on red, as many lines as the message
  // needs up to a quarter of the form.
  const float pixel = fbHeight >= 300 ? 2.0f : 1.0f;
  const int padding = static_cast<int>(4 * pixel);
  const int lineHeight = static_cast<int>(GlyphRows * pixel);
  const int columns = static_cast<int>((static_cast<float>(fbWidth - 2 * padding)) / (GlyphColumns * pixel));
  std::vector<std::string> lines = WrapText(messageText_, columns);
  // With fbHeight 480, padding is 8 and 480 / 4 - 16 = 104 pixels are left for lines. The minimum
  // of 1 covers small forms, where this turns zero or negative and would become a huge unsigned
  // count.
  const std::size_t maxLines =
      static_cast<std::size_t>(std::max(1, (fbHeight / 4 - 2 * padding) / lineHeight));
  if (lines.size() > maxLines) {
    lines.resize(maxLines);
    lines.back() += "...";
  }
  const int band = static_cast<int>(lines.size()) * lineHeight + 2 * padding;

  const TPixelOverlay overlay(fbWidth, fbHeight, 0, 0, fbWidth, band, {0.7f, 0.1f, 0.1f, 1});
  glColor3f(1, 1, 1);
  messageLines_.Clear();
  // The first line starts one padding below the band's top and each further line is lineHeight
  // lower, as Y grows upwards.
  for (std::size_t i = 0; i < lines.size(); ++i)
    messageLines_.AddLine(lines[i], static_cast<float>(padding),
                          static_cast<float>(band - padding - static_cast<int>(i) * lineHeight), pixel);
  messageLines_.Draw();
}

void PublishForm() {
  const std::string f = "TForm";
  // The form is passed as owner, which is how a new control finds it through Form.
  PublishedClasses().Class(f).CreateChild = [](TComponent &form, const std::string &className,
                                               const std::string &) {
    return ComponentClasses().Create(className, &form);
  };
  PublishSetter(f, "Left", &TForm::SetLeft);
  PublishSetter(f, "Top", &TForm::SetTop);
  PublishSetter(f, "Width", &TForm::SetWidth);
  PublishSetter(f, "Height", &TForm::SetHeight);
  PublishSetter(f, "Caption", &TForm::SetCaption);
  PublishSetter(f, "Color", &TForm::SetColor);
  PublishMember(f, "Font.Name", &TForm::FontName);
  PublishMember(f, "Font.Height", &TForm::FontHeight);
  PublishMember(f, "Font.Color", &TForm::FontColor);
  PublishMember(f, "PixelsPerInch", &TForm::PixelsPerInch);
  PublishMember(f, "TextHeight", &TForm::TextHeight);
  PublishMember(f, "OldCreateOrder", &TForm::OldCreateOrder);
  PublishEvent(f, "OnCreate", &TForm::OnCreate);
  PublishEvent(f, "OnKeyDown", &TForm::OnKeyDown);

  // Each of these setters takes the margins again, so the order in which bounds and anchors are
  // read does not matter.
  const std::string c = "TControl";
  PublishSetter(c, "Left", &TControl::SetLeft);
  PublishSetter(c, "Top", &TControl::SetTop);
  PublishSetter(c, "Width", &TControl::SetWidth);
  PublishSetter(c, "Height", &TControl::SetHeight);
  PublishProperty<TControl>(c, "Anchors", [](TControl &control, const TFormValue &value) {
    control.SetAnchors(value.AsSet<TAnchors, TAnchorKind>(
        {{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}}));
  });
}

} // namespace driftfield
