#pragma once

#include <driftfield/Platform/Core/ClassRegistry.h>

#include <memory>
#include <string>
#include <vector>

namespace driftfield {

enum class TOperation : std::uint8_t { opInsert, opRemove };

enum TComponentStateFlag : std::uint8_t {
  csLoading = 1,
  csDesigning = 2,
  csDestroying = 4,
};

/// A named object with an owner. The owner frees its components, newest first. A component
/// may ask another to tell it before that other one is freed (FreeNotification), so that it
/// can drop its reference.
///
/// Destruction: a class whose teardown must happen while the references to it are still
/// valid calls BeginDestruction() first thing in its destructor; the base destructor calls it
/// too. It marks the component csDestroying and sends opRemove to every component that asked
/// for free notification.
class TComponent {
public:
  explicit TComponent(TComponent *owner);
  virtual ~TComponent();
  TComponent(const TComponent &) = delete;
  TComponent &operator=(const TComponent &) = delete;

  virtual std::string ClassName() const { return "TComponent"; }

  const std::string &Name() const { return name_; }
  virtual void SetName(const std::string &name) { name_ = name; }
  TComponent *Owner() const { return owner_; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent *Components(int i) const { return components_[static_cast<std::size_t>(i)].get(); }
  /// The owned component with this name (exact match), or null.
  TComponent *FindComponent(const std::string &name) const;

  /// Asks this component to call other->Notification(this, opRemove) before it is freed, and
  /// other to do the same for this one: a link serves both directions. Links are counted, so
  /// that two references between the same pair (both ways, or two of one holder) each keep
  /// their own: RemoveFreeNotification takes one back, and the pair hear each other while any
  /// link stands.
  void FreeNotification(TComponent *other);
  void RemoveFreeNotification(TComponent *other);

  std::uint8_t ComponentState() const { return state_; }
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  bool IsDesigning() const { return (state_ & csDesigning) != 0; }
  bool IsDestroying() const { return (state_ & csDestroying) != 0; }
  void SetLoading(bool loading);

  /// Called on a component once all components of its owner's description have been read.
  virtual void Loaded() { SetLoading(false); }
  /// Whether the after-load step waits until the root of the description has run its own:
  /// scene objects bind to managers and sources that other components set up first.
  virtual bool LoadsAfterRoot() const { return false; }

  /// Frees the owned components, newest first.
  void DestroyComponents();

protected:
  /// Told when a component it refers to is inserted or removed. The owner forwards removals
  /// to all its components.
  virtual void Notification(TComponent *component, TOperation operation);
  void BeginDestruction();

private:
  void InsertComponent(TComponent *component);
  void RemoveComponent(TComponent *component);

  std::string name_;
  TComponent *owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
  std::vector<TComponent *> freeNotifies_;
  std::uint8_t state_ = 0;
};

/// Creates a component of class T owned by owner; the owner frees it.
template <typename T, typename... Args> T *CreateComponent(TComponent *owner, Args &&...args) {
  return new T(owner, std::forward<Args>(args)...);
}

/// Component classes by name, for the form description.
TClassRegistry<TComponent, TComponent *> &ComponentClasses();
template <typename T> void RegisterComponentClass(const std::string &className) {
  ComponentClasses().Register(className, [](TComponent *owner) -> TComponent * { return new T(owner); });
}

} // namespace driftfield
