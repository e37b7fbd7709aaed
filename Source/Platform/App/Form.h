#pragma once

#include "Color.h"
#include "Components.h"

#include <functional>
#include <string>

struct GLFWwindow;
class TForm;

using TNotifyEvent = std::function<void(TComponent *sender)>;

// Where a control lies in its form's framebuffer: origin at the bottom left, in framebuffer
// pixels (a high-density screen has more of them than the window has units).
struct TFramebufferRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int FramebufferWidth = 0, FramebufferHeight = 0;
  // Framebuffer pixels per window unit, upwards.
  double ScaleY = 1;
};

// A rectangle of a form that draws itself when the form paints.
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

  // The form that owns the control, or null.
  TForm *Form() const;
  // Asks the form to paint the control again.
  void Invalidate();
  // The control's rectangle in its form's framebuffer; false without a shown form or when the
  // rectangle is empty.
  bool FramebufferRect(TFramebufferRect &rect) const;
  // Draws the control into the form's window (its GL context is current).
  virtual void Paint() = 0;
  // The form's window is about to go: free what lives in its GL context.
  virtual void WindowClosing() {}

private:
  int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
};

// A window that owns its components. Its window and GL context are made when it is first
// shown; painting clears it with Color, paints its controls and shows the message text (the
// last error reported) in a band along its bottom and in its title.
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
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // Settings of the form's text; kept as given.
  std::string FontName = "MS Sans Serif";
  int FontHeight = -11;
  TColor FontColor = clWindowText;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;

  // Called once the form's description has been read.
  TNotifyEvent OnCreate;
  // Runs OnCreate; an error in it is reported to the application and stops only OnCreate.
  void DoCreate();

  // Makes the window (once) and shows it.
  void Show();
  bool Showing() const { return window_ != nullptr; }
  GLFWwindow *Window() const { return window_; }
  // The window's close box was pressed, or Close was called.
  bool CloseRequested() const;
  void Close();
  void MakeCurrent() const;

  // Paints the form now: background, controls, message, then shows the picture.
  void Paint();
  // The drawing of Paint without showing it, and the showing alone.
  void PaintContents();
  void SwapBuffers();
  void Invalidate() { invalidated_ = true; }
  bool Invalidated() const { return invalidated_; }
  // The size of the drawing surface in pixels (it may differ from the window's size).
  void FramebufferSize(int &width, int &height) const;

  // Text shown in the form below its controls (the last error, for instance).
  void ShowMessageText(const std::string &text);
  const std::string &MessageText() const { return messageText_; }

private:
  void PaintMessage(int fbWidth, int fbHeight) const;

  int left_ = 0, top_ = 0, width_ = 640, height_ = 480;
  std::string caption_;
  TColor color_ = clBtnFace;
  std::string messageText_;
  GLFWwindow *window_ = nullptr;
  bool invalidated_ = true;
};

// Publishes the properties of forms and of every control, and how a form makes its
// components, to the form description.
void PublishForm();
