#pragma once

#include <driftfield/Platform/Core/Exceptions.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace driftfield {

/// Classes found by name, each with a factory. Used by the form description (components) and
/// by archives (collection items). Registering a name again replaces its factory.
template <typename Base, typename... Args> class TClassRegistry {
public:
  using Factory = std::function<Base *(Args...)>;

  void Register(const std::string &className, Factory factory) { classes_[className] = std::move(factory); }
  void Unregister(const std::string &className) { classes_.erase(className); }
  bool Contains(const std::string &className) const { return classes_.count(className) != 0; }
  /// The factory for className, or null.
  const Factory *Find(const std::string &className) const {
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : &it->second;
  }
  /// Creates an object of className; an unknown name raises EFilerError "Class <name> not found".
  Base *Create(const std::string &className, Args... args) const {
    const Factory *factory = Find(className);
    if (!factory)
      throw EFilerError("Class " + className + " not found");
    return (*factory)(std::forward<Args>(args)...);
  }

private:
  std::map<std::string, Factory> classes_;
};

} // namespace driftfield
