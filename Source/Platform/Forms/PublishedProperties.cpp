/*
 * Keeps the registry of published classes and answers lookups along the parent chain. The Publish
 * templates fill entries through Class, and each Find method hands Walk a small function that
 * looks in one entry. The nearest class with a match wins, so a class can override what its parent
 * publishes. Results are pointers into the registry's own entries, not copies.
 */
#include <driftfield/Platform/Forms/PublishedProperties.h>

namespace driftfield {

TPublishedClass &TPublishedClasses::Class(const std::string &className, const std::string &parent) {
  TPublishedClass &entry = classes_[className];
  // An empty parent leaves the recorded one alone, so the Publish templates can call Class with
  // just a name without cutting the inheritance link.
  if (!parent.empty())
    entry.Parent = parent;
  return entry;
}

// Calls find on className's entry, then on each parent's, until one gives a non-null pointer. A
// name that is not registered ends the search with null.
template <typename F>
auto TPublishedClasses::Walk(const std::string &className, F find) const
    -> decltype(find(TPublishedClass{})) {
  std::string name = className;
  // Bounded, so that a parent loop in the registrations cannot hang the reader.
  for (int depth = 0; depth < 64 && !name.empty(); ++depth) {
    auto it = classes_.find(name);
    if (it == classes_.end())
      return nullptr;
    if (auto found = find(it->second))
      return found;
    name = it->second.Parent;
  }
  return nullptr;
}

const TPublishedProperty *TPublishedClasses::FindProperty(const std::string &className,
                                                          const std::string &property) const {
  return Walk(className, [&](const TPublishedClass &c) -> const TPublishedProperty * {
    auto it = c.Properties.find(property);
    return it == c.Properties.end() ? nullptr : &it->second;
  });
}

const TChildFactory *TPublishedClasses::FindChildFactory(const std::string &className) const {
  return Walk(className, [](const TPublishedClass &c) -> const TChildFactory * {
    // An empty std::function tests false, so a class without its own factory falls through to its
    // parent's.
    return c.CreateChild ? &c.CreateChild : nullptr;
  });
}

const std::function<std::any(TComponent &)> *TPublishedClasses::FindMethod(const std::string &className,
                                                                           const std::string &method) const {
  return Walk(className, [&](const TPublishedClass &c) -> const std::function<std::any(TComponent &)> * {
    auto it = c.Methods.find(method);
    return it == c.Methods.end() ? nullptr : &it->second;
  });
}

const std::function<void(TComponent &, TComponent *)> *
TPublishedClasses::FindField(const std::string &className, const std::string &field) const {
  return Walk(className,
              [&](const TPublishedClass &c) -> const std::function<void(TComponent &, TComponent *)> * {
                auto it = c.Fields.find(field);
                return it == c.Fields.end() ? nullptr : &it->second;
              });
}

TPublishedClasses &PublishedClasses() {
  // Built on the first call, so code that publishes during static initialisation finds the
  // registry ready whatever the order of the source files.
  static TPublishedClasses classes;
  return classes;
}

} // namespace driftfield
