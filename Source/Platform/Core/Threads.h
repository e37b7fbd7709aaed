#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace driftfield {

/// A thread object: subclasses put the work in Execute and poll Terminated(). It is created
/// suspended and runs from Start(), so that Execute never sees a half-built object. A subclass
/// whose Execute uses its own members must Terminate() and WaitFor() in its own destructor;
/// the base destructor does so too, but by then the subclass's members are gone.
class TThread {
public:
  TThread() = default;
  virtual ~TThread();
  TThread(const TThread &) = delete;
  TThread &operator=(const TThread &) = delete;

  /// Starts a thread created suspended; starting twice does nothing.
  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  /// Waits until Execute has returned (returns at once for a thread never started).
  void WaitFor();
  bool Finished() const { return finished_; }

  static void Sleep(int milliseconds);

protected:
  virtual void Execute() = 0;

private:
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::once_flag started_;
};

/// A list guarded by a re-entrant lock: LockList gives the list, UnlockList lets it go.
template <typename T> class TThreadList {
public:
  std::vector<T> &LockList() {
    lock_.lock();
    return items_;
  }
  void UnlockList() { lock_.unlock(); }
  std::recursive_mutex &Lock() { return lock_; }

private:
  std::recursive_mutex lock_;
  std::vector<T> items_;
};

/// Scope guard for a TThreadList.
template <typename T> class TListLock {
public:
  explicit TListLock(TThreadList<T> &list) : list_(list), items_(list.LockList()) {}
  ~TListLock() { list_.UnlockList(); }
  std::vector<T> &Items() { return items_; }

private:
  TThreadList<T> &list_;
  std::vector<T> &items_;
};

} // namespace driftfield
