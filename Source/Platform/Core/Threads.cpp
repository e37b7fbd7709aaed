/*
 * Runs a subclass's Execute on a std::thread that a once flag lets Start create a single time, and
 * on destruction requests termination and then joins it.
 */
#include <driftfield/Platform/Core/Threads.h>

#include <chrono>

namespace driftfield {

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void TThread::Start() {
  std::call_once(started_, [this] {
    thread_ = std::thread([this] {
      Execute();
      finished_ = true;
    });
  });
}

void TThread::WaitFor() {
  if (thread_.joinable())
    thread_.join();
}

void TThread::Sleep(int milliseconds) {
  if (milliseconds <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace driftfield
