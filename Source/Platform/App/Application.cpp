/*
 * Runs the main loop over GLFW: a turn polls window events and the gamepad, repaints the main form
 * if it is showing and invalidated, then calls the idle handlers. Initialize and SetMainForm come
 * before Run. Exceptions from painting are caught and reported here; idle handlers run outside
 * that catch.
 */
#include <driftfield/Platform/App/Application.h>

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Gamepad.h>
#include <driftfield/Platform/Core/Exceptions.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

namespace driftfield {

namespace {
std::string lastGlfwError;
// GLFW's text is only good until the callback returns, so it is copied.
void RecordGlfwError(int, const char *description) { lastGlfwError = description ? description : ""; }
} // namespace

void TApplication::Initialize() {
  if (initialized_)
    return;
  // Set before glfwInit, which GLFW allows, so that the reason for a failed start is there for the
  // exception.
  glfwSetErrorCallback(RecordGlfwError);
  if (!glfwInit())
    throw Exception("Cannot start the window system: " + lastGlfwError);
  initialized_ = true;
}

void TApplication::Run() {
  if (mainForm_ == nullptr)
    throw EInvalidOperation("The application has no main form");
  mainForm_->Show();
  while (!terminated_ && !mainForm_->CloseRequested()) {
    ProcessMessages();
    // Without idle work the loop would spin: sleep until the next message instead.
    if (!DoIdle())
      glfwWaitEvents();
  }
}

void TApplication::ProcessMessages() {
  if (initialized_) {
    glfwPollEvents();
    GamepadState().Poll();
  }
  if (mainForm_ && mainForm_->Showing() && mainForm_->Invalidated()) {
    try {
      mainForm_->Paint();
    } catch (const std::exception &e) {
      ShowException(e);
    }
  }
}

void TApplication::AddIdleHandler(const void *key, std::function<bool()> handler) {
  // A key holds one handler: adding again replaces the old one and moves it to the end of the
  // order.
  RemoveIdleHandler(key);
  idleHandlers_.emplace_back(key, std::move(handler));
}

void TApplication::RemoveIdleHandler(const void *key) {
  idleHandlers_.erase(std::remove_if(idleHandlers_.begin(), idleHandlers_.end(),
                                     [key](const auto &entry) { return entry.first == key; }),
                      idleHandlers_.end());
}

bool TApplication::DoIdle() {
  // A copy: a handler may remove itself or others.
  const auto handlers = idleHandlers_;
  bool worked = false;
  // The call stands left of the || so that a handler still runs after an earlier one has worked.
  for (const auto &entry : handlers)
    worked = entry.second() || worked;
  return worked;
}

void TApplication::ShowException(const std::exception &e) { ShowErrorMessage(ErrorReport(e)); }

void TApplication::ShowErrorMessage(const std::string &message) {
  if (OnException) {
    OnException(message);
    return;
  }
  std::fprintf(stderr, "Error: %s\n", message.c_str());
  std::fflush(stderr);
  if (mainForm_)
    mainForm_->ShowMessageText(message);
}

TApplication &Application() {
  static TApplication application;
  return application;
}

} // namespace driftfield
