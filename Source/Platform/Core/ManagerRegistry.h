#pragma once

#include <driftfield/Platform/Core/Components.h>

#include <string>
#include <vector>

namespace driftfield {

/// Components that other objects find by class and name after a description has been read
/// (a behaviour stores its manager's name and looks the manager up here in its after-load
/// step). A manager registers itself when it is made and deregisters when it is freed.
class TManagerRegistry {
public:
  void Register(TComponent *manager);
  void Deregister(TComponent *manager);
  bool Contains(const TComponent *manager) const;
  /// The first registered manager of class T named name (exact match), or null.
  template <typename T> T *Find(const std::string &name) const {
    for (TComponent *m : managers_)
      if (auto *typed = dynamic_cast<T *>(m); typed && m->Name() == name)
        return typed;
    return nullptr;
  }

private:
  std::vector<TComponent *> managers_;
};

TManagerRegistry &ManagerRegistry();

} // namespace driftfield
