#include <driftfield/Platform/Core/Components.h>

#include <algorithm>

namespace driftfield {

TComponent::TComponent(TComponent *owner) {
  if (owner)
    owner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestruction();
  DestroyComponents();
  if (owner_)
    owner_->RemoveComponent(this);
}

void TComponent::BeginDestruction() {
  if (IsDestroying())
    return;
  state_ |= csDestroying;
  // Tell everyone holding a reference, then forget the links in both directions.
  while (!freeNotifies_.empty()) {
    TComponent *other = freeNotifies_.back();
    // Every link with other goes at once: it hears of this once, however many it held.
    std::erase(freeNotifies_, other);
    std::erase(other->freeNotifies_, this);
    other->Notification(this, TOperation::opRemove);
  }
  if (owner_)
    owner_->Notification(this, TOperation::opRemove);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Taken out of the list before it dies, so that its destructor finds nothing to remove.
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    last->owner_ = nullptr;
    last->BeginDestruction();
    last.reset();
  }
}

TComponent *TComponent::FindComponent(const std::string &name) const {
  if (name.empty())
    return nullptr;
  for (const auto &c : components_)
    if (c->Name() == name)
      return c.get();
  return nullptr;
}

void TComponent::FreeNotification(TComponent *other) {
  if (!other || other == this)
    return;
  freeNotifies_.push_back(other);
  other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent *other) {
  if (!other)
    return;
  auto eraseOne = [](std::vector<TComponent *> &links, TComponent *c) {
    if (auto it = std::find(links.begin(), links.end(), c); it != links.end())
      links.erase(it);
  };
  eraseOne(freeNotifies_, other);
  eraseOne(other->freeNotifies_, this);
}

void TComponent::SetLoading(bool loading) {
  if (loading)
    state_ |= csLoading;
  else
    state_ &= static_cast<std::uint8_t>(~csLoading);
}

void TComponent::Notification(TComponent *component, TOperation operation) {
  if (operation != TOperation::opRemove)
    return;
  // An owner passes removals on to what it owns: siblings may refer to each other.
  for (const auto &c : components_)
    if (c.get() != component)
      c->Notification(component, operation);
}

void TComponent::InsertComponent(TComponent *component) {
  component->owner_ = this;
  components_.emplace_back(component);
}

void TComponent::RemoveComponent(TComponent *component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [component](const std::unique_ptr<TComponent> &c) { return c.get() == component; });
  if (it == components_.end())
    return;
  it->release();
  components_.erase(it);
  component->owner_ = nullptr;
}

TClassRegistry<TComponent, TComponent *> &ComponentClasses() {
  static TClassRegistry<TComponent, TComponent *> registry;
  return registry;
}

} // namespace driftfield
