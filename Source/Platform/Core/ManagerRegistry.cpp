/*
 * Keeps one list of managers in order of registration, as plain pointers it does not own, so a
 * manager must deregister before it is freed.
 */
#include <driftfield/Platform/Core/ManagerRegistry.h>

#include <algorithm>

namespace driftfield {

void TManagerRegistry::Register(TComponent *manager) {
  // Null and repeated registrations are ignored.
  if (manager && !Contains(manager))
    managers_.push_back(manager);
}

void TManagerRegistry::Deregister(TComponent *manager) {
  managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

bool TManagerRegistry::Contains(const TComponent *manager) const {
  return std::find(managers_.begin(), managers_.end(), manager) != managers_.end();
}

TManagerRegistry &ManagerRegistry() {
  static TManagerRegistry registry;
  return registry;
}

} // namespace driftfield
