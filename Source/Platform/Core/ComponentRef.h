#pragma once

/// \file
/// A reference from a component to another one that hears when the other one is freed.

#include <driftfield/Platform/Core/Components.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace driftfield {

/// Points at a component of class T on behalf of a holder component. While it points at a
/// target, the holder is on the target's free-notification list; the holder passes on what its
/// Notification hears, and the reference lets go of a target that is being freed, so that it
/// never outlives it. The holder need not be the object that keeps the reference (a material
/// refers to its library on behalf of the scene object it belongs to); without a holder nobody
/// is told, and the reference is a plain pointer.
template <typename T> class TComponentRef {
public:
  /// onFreed runs when the target is being freed, while the reference still points at it, so
  /// that the holder can let go of it the way its own setter does; the reference is cleared
  /// afterwards in any case.
  explicit TComponentRef(TComponent *holder, std::function<void()> onFreed = {})
      : holder_(holder), onFreed_(std::move(onFreed)) {}
  ~TComponentRef() { Detach(); }
  TComponentRef(const TComponentRef &) = delete;

  /// Leaves the free-notification list of the old target and joins that of the new one; the
  /// same target again changes nothing.
  TComponentRef &operator=(T *target) {
    if (target != target_) {
      Detach();
      target_ = target;
      Attach();
    }
    return *this;
  }
  TComponentRef &operator=(const TComponentRef &) = delete;

  T *Get() const { return target_; }
  operator T *() const { return target_; }
  T *operator->() const { return target_; }

  /// To be called from the holder's Notification with what it hears.
  void Notification(TComponent *component, TOperation operation) {
    if (operation != TOperation::opRemove || !target_ || component != AsComponent(target_))
      return;
    if (onFreed_)
      onFreed_();
    // The target being freed has dropped the link both ways already, so there is nothing to
    // detach; and onFreed may have pointed the reference elsewhere.
    if (target_ && AsComponent(target_) == component)
      target_ = nullptr;
  }

private:
  static TComponent *AsComponent(T *target) {
    static_assert(std::is_base_of_v<TComponent, T>, "a component reference points at a component");
    return target;
  }
  void Attach() {
    if (target_ && holder_)
      AsComponent(target_)->FreeNotification(holder_);
  }
  void Detach() {
    if (target_ && holder_)
      AsComponent(target_)->RemoveFreeNotification(holder_);
  }

  TComponent *holder_;
  std::function<void()> onFreed_;
  T *target_ = nullptr;
};

} // namespace driftfield
