#pragma once

#include "Components.h"
#include "FormValue.h"

#include <any>
#include <functional>
#include <map>
#include <string>

// What a setter may ask of the reader while it runs.
class TFormReadContext {
public:
  virtual ~TFormReadContext() = default;
  // The component of the description named name, or null.
  virtual TComponent *FindComponent(const std::string &name) const = 0;
  // The component the description is read into (the form).
  virtual TComponent &Root() const = 0;
  // The class of the root as the description names it.
  virtual const std::string &RootClassName() const = 0;
};

using TPropertySetter =
    std::function<void(TComponent &object, const TFormValue &value, const TFormReadContext &context)>;
// Makes the component of a nested block of parent; name is the block's name.
using TChildFactory =
    std::function<TComponent *(TComponent &parent, const std::string &className, const std::string &name)>;

struct TPublishedProperty {
  TPropertySetter Setter;
  // Set after every component exists: the value names another component or a method.
  bool Deferred = false;
};

// What one class publishes to the form description. A class inherits what its parent class
// publishes.
struct TPublishedClass {
  std::string Parent;
  std::map<std::string, TPublishedProperty> Properties;
  // Nested blocks: how a component of this class makes its children. Classes without one
  // take no nested blocks.
  TChildFactory CreateChild;
  // For form classes: methods by name, each giving an event handler bound to the form (held in
  // a std::any of the event's type), and fields, each storing a component in the form's member.
  std::map<std::string, std::function<std::any(TComponent &form)>> Methods;
  std::map<std::string, std::function<void(TComponent &form, TComponent *component)>> Fields;
};

// The registry of published classes, by class name. Publishing again replaces an entry.
class TPublishedClasses {
public:
  // The entry of className, made (with parent) when it does not exist yet.
  TPublishedClass &Class(const std::string &className, const std::string &parent = "");
  bool Contains(const std::string &className) const { return classes_.count(className) != 0; }

  // Each looks in className, then in its parents; null when none has it.
  const TPublishedProperty *FindProperty(const std::string &className, const std::string &property) const;
  const TChildFactory *FindChildFactory(const std::string &className) const;
  const std::function<std::any(TComponent &)> *FindMethod(const std::string &className,
                                                          const std::string &method) const;
  const std::function<void(TComponent &, TComponent *)> *FindField(const std::string &className,
                                                                   const std::string &field) const;

private:
  template <typename F>
  auto Walk(const std::string &className, F find) const -> decltype(find(TPublishedClass{}));
  std::map<std::string, TPublishedClass> classes_;
};

TPublishedClasses &PublishedClasses();

// The object as T, or EFormValueError naming the class.
template <typename T> T &PublishedAs(TComponent &object) {
  auto *typed = dynamic_cast<T *>(&object);
  if (!typed)
    throw EFormValueError(object.ClassName() + " does not have this property");
  return *typed;
}

// A property whose value is read from the description as it stands.
template <typename T>
void PublishProperty(const std::string &className, const std::string &property,
                     std::function<void(T &, const TFormValue &)> setter) {
  PublishedClasses().Class(className).Properties[property] = {
      [setter](TComponent &object, const TFormValue &value, const TFormReadContext &) {
        setter(PublishedAs<T>(object), value);
      },
      false};
}

// A property naming another component of class R (or nil for none).
template <typename T, typename R>
void PublishReference(const std::string &className, const std::string &property,
                      std::function<void(T &, R *)> setter) {
  PublishedClasses().Class(className).Properties[property] = {
      [setter](TComponent &object, const TFormValue &value, const TFormReadContext &context) {
        const std::string &name = value.AsIdentifier();
        if (name == "nil") {
          setter(PublishedAs<T>(object), nullptr);
          return;
        }
        TComponent *found = context.FindComponent(name);
        if (!found)
          throw EFormValueError("no component named " + name);
        auto *typed = dynamic_cast<R *>(found);
        if (!typed)
          throw EFormValueError(name + " is a " + found->ClassName() + ", which does not fit here");
        setter(PublishedAs<T>(object), typed);
      },
      true};
}

// An event bound to a method of the form, named by the value.
template <typename T, typename E>
void PublishEvent(const std::string &className, const std::string &property,
                  std::function<void(T &, E)> setter) {
  PublishedClasses().Class(className).Properties[property] = {
      [setter](TComponent &object, const TFormValue &value, const TFormReadContext &context) {
        const std::string &name = value.AsIdentifier();
        const auto *method = PublishedClasses().FindMethod(context.RootClassName(), name);
        if (!method)
          throw EFormValueError(context.RootClassName() + " has no method " + name);
        const std::any handler = (*method)(context.Root());
        const E *typed = std::any_cast<E>(&handler);
        if (!typed)
          throw EFormValueError("method " + name + " does not fit the event");
        setter(PublishedAs<T>(object), *typed);
      },
      true};
}

// A method of form class F that events may name.
template <typename F, typename E>
void PublishMethod(const std::string &formClassName, const std::string &method, std::function<E(F &)> bind) {
  PublishedClasses().Class(formClassName).Methods[method] = [bind](TComponent &form) -> std::any {
    return bind(PublishedAs<F>(form));
  };
}

// A member of form class F that receives the component of that name.
template <typename F, typename C>
void PublishField(const std::string &formClassName, const std::string &field, C *F::*member) {
  PublishedClasses().Class(formClassName).Fields[field] = [member, field](TComponent &form,
                                                                          TComponent *component) {
    auto *typed = dynamic_cast<C *>(component);
    if (!typed)
      throw EFormValueError(field + " is a " + component->ClassName() +
                            ", which does not fit the form's field");
    PublishedAs<F>(form).*member = typed;
  };
}
