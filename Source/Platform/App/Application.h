#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace driftfield {

class TForm;

/// The program's application object: it owns the window system, runs the message loop of
/// the main form, drives the idle work (cadencers) between messages and shows the errors that
/// reach it. Each pass of the loop handles the waiting window messages (input, closing),
/// paints the forms that asked for it, then runs the idle work once.
class TApplication {
public:
  /// Starts the window system; raises Exception when there is no display to open windows on.
  void Initialize();
  bool Initialized() const { return initialized_; }

  TForm *MainForm() const { return mainForm_; }
  void SetMainForm(TForm *form) { mainForm_ = form; }

  /// Shows the main form and loops until it is closed or Terminate is called.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  /// Handles the waiting window messages, reads the gamepad and paints the forms that asked
  /// for it.
  void ProcessMessages();

  /// Work done on every pass of the loop, keyed so that its owner can take it back. A handler
  /// answers whether it had work; when none had, the loop sleeps until the next message.
  void AddIdleHandler(const void *key, std::function<bool()> handler);
  void RemoveIdleHandler(const void *key);
  /// Runs every idle handler once; false when none had work.
  bool DoIdle();

  /// Reports an error to the user, as ErrorReport words it (a failed assertion with its place):
  /// on stderr and in the main form. OnException, when set, takes the place of the default report.
  void ShowException(const std::exception &e);
  void ShowErrorMessage(const std::string &message);
  std::function<void(const std::string &message)> OnException;

private:
  bool initialized_ = false;
  bool terminated_ = false;
  TForm *mainForm_ = nullptr;
  std::vector<std::pair<const void *, std::function<bool()>>> idleHandlers_;
};

TApplication &Application();

} // namespace driftfield
