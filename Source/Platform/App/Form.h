#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/GL/BitmapFont.h>
#include <driftfield/Platform/Math/Color.h>

#include <cstdint>
#include <functional>
#include <string>

struct GLFWwindow;

namespace driftfield {

class TForm;

using TNotifyEvent = std::function<void(TComponent *sender)>;
/// A key went down in the form's window; key is its virtual-key code (see Keyboard.h).
using TKeyEvent = std::function<void(TComponent *sender, std::uint8_t key)>;

/// The edges of its form that a control keeps its distance to when the form changes size. A
/// control held at both left and right (or top and bottom) stretches with the form.
enum TAnchorKind : std::uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = std::uint8_t;

/// Where a control lies in its form's framebuffer: origin at the bottom left, in framebuffer
/// pixels (a high-density screen has more of them than the window has units).
struct TFramebufferRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int FramebufferWidth = 0, FramebufferHeight = 0;
  /// Framebuffer pixels per window unit, upwards.
  double ScaleY = 1;
};

/// A rectangle of a form that draws itself when the form paints.
class TControl : public TComponent {
public:
  explicit TControl(TComponent *owner) : TComponent(owner) {}

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  /// The form has taken a new size: the control keeps its distances to the anchored edges.
  void FollowFormSize(int formWidth, int formHeight);

  /// The form that owns the control, or null.
  TForm *Form() const;
  /// Asks the form to paint the control again.
  void Invalidate();
  /// The control's rectangle in its form's framebuffer; false without a shown form or when the
  /// rectangle is empty.
  bool FramebufferRect(TFramebufferRect &rect) const;
  /// Draws the control into the form's window (its GL context is current).
  virtual void Paint() = 0;
  /// The form's window is about to go: free what lives in its GL context.
  virtual void WindowClosing() {}

private:
  /// The distances to the form's right and bottom edges, taken whenever the bounds are set.
  void TakeMargins();
  void PlaceAt(int left, int top, int width, int height);

  int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
  TAnchors anchors_ = akLeft | akTop;
  /// Kept apart from the bounds: a form made too small for a stretched control squeezes it to
  /// nothing, and growing again must give back the same layout.
  int rightMargin_ = 0, bottomMargin_ = 0;
};

/// A window that owns its components. Its window and GL context are made when it is first
/// shown; painting clears it with Color, paints its controls and shows the message text (the
/// last error reported) in a band along its bottom and in its title.
class TForm : public TComponent {
public:
  explicit TForm(TComponent *owner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  int Left() const { return left_; }
  void SetLeft(int v) { left_ = v; }
  int Top() const { return top_; }
  void SetTop(int v) { top_ = v; }
  int Width() const { return width_; }
  void SetWidth(int v);
  int Height() const { return height_; }
  void SetHeight(int v);
  const std::string &Caption() const { return caption_; }
  void SetCaption(const std::string &caption);
  /// The colour the window is cleared with: 0x00BBGGRR (see TColor; RGBToColor writes one
  /// from red, green and blue).
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  /// Settings of the form's text; kept as given.
  std::string FontName = "MS Sans Serif";
  int FontHeight = -11;
  TColor FontColor = clWindowText;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;

  /// Called once the form's description has been read.
  TNotifyEvent OnCreate;
  /// Called when a key goes down while the window has the keyboard.
  TKeyEvent OnKeyDown;
  /// Runs OnCreate; an error in it is reported to the application and stops only OnCreate.
  void DoCreate();

  /// The window system changed the window's size (the player dragged its border, maximised
  /// it): the controls follow their anchors and everything is painted again. A size of nothing
  /// (minimised) keeps the layout.
  void WindowResized(int width, int height);
  /// Whether the window is minimised: it paints nothing until it comes back.
  bool Minimized() const { return minimized_; }
  void SetMinimized(bool minimized);
  /// A key went down in the window: runs OnKeyDown; an error in it is reported to the
  /// application.
  void KeyDown(std::uint8_t key);

  /// Makes the window (once) and shows it.
  void Show();
  bool Showing() const { return window_ != nullptr; }
  GLFWwindow *Window() const { return window_; }
  /// The window's close box was pressed, or Close was called.
  bool CloseRequested() const;
  void Close();
  void MakeCurrent() const;

  /// Paints the form now: background, controls, message, then shows the picture.
  void Paint();
  /// The drawing of Paint without showing it, and the showing alone.
  void PaintContents();
  void SwapBuffers();
  void Invalidate() { invalidated_ = true; }
  bool Invalidated() const { return invalidated_; }
  /// The size of the drawing surface in pixels (it may differ from the window's size).
  void FramebufferSize(int &width, int &height) const;

  /// Text shown in the form below its controls (the last error, for instance).
  void ShowMessageText(const std::string &text);
  const std::string &MessageText() const { return messageText_; }

private:
  void PaintMessage(int fbWidth, int fbHeight);
  void ControlsFollowSize();

  int left_ = 0, top_ = 0, width_ = 640, height_ = 480;
  std::string caption_;
  TColor color_ = clBtnFace;
  std::string messageText_;
  /// The message as laid out for the band.
  TBitmapText messageLines_;
  GLFWwindow *window_ = nullptr;
  bool invalidated_ = true;
  bool minimized_ = false;
};

/// Publishes the properties of forms and of every control, and how a form makes its
/// components, to the form description.
void PublishForm();

} // namespace driftfield
