#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Forms/FormValue.h>

#include <any>
#include <functional>
#include <map>
#include <string>
#include <type_traits>

namespace driftfield {

/// What a setter may ask of the reader while it runs.
class TFormReadContext {
public:
  virtual ~TFormReadContext() = default;
  /// The component of the description named name, or null.
  virtual TComponent *FindComponent(const std::string &name) const = 0;
  /// The component the description is read into (the form).
  virtual TComponent &Root() const = 0;
  /// The class of the root as the description names it.
  virtual const std::string &RootClassName() const = 0;
};

using TPropertySetter =
    std::function<void(TComponent &object, const TFormValue &value, const TFormReadContext &context)>;
/// Makes the component of a nested block of parent; name is the block's name.
using TChildFactory =
    std::function<TComponent *(TComponent &parent, const std::string &className, const std::string &name)>;

struct TPublishedProperty {
  TPropertySetter Setter;
  /// Set after every component exists: the value names another component or a method.
  bool Deferred = false;
};

/// What one class publishes to the form description. A class inherits what its parent class
/// publishes.
struct TPublishedClass {
  std::string Parent;
  std::map<std::string, TPublishedProperty> Properties;
  /// Nested blocks: how a component of this class makes its children. Classes without one
  /// take no nested blocks.
  TChildFactory CreateChild;
  /// For form classes: methods by name, each giving an event handler bound to the form (held in
  /// a std::any of the event's type), and fields, each storing a component in the form's member.
  std::map<std::string, std::function<std::any(TComponent &form)>> Methods;
  std::map<std::string, std::function<void(TComponent &form, TComponent *component)>> Fields;
};

/// The registry of published classes, by class name. Publishing again replaces an entry.
class TPublishedClasses {
public:
  /// The entry of className, made (with parent) when it does not exist yet.
  TPublishedClass &Class(const std::string &className, const std::string &parent = "");
  bool Contains(const std::string &className) const { return classes_.count(className) != 0; }

  /// Each looks in className, then in its parents; null when none has it.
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

/// The object as T, or EFormValueError naming the class.
template <typename T> T &PublishedAs(TComponent &object) {
  auto *typed = dynamic_cast<T *>(&object);
  if (!typed)
    throw EFormValueError(object.ClassName() + " does not have this property");
  return *typed;
}

/// A property whose value is read from the description as it stands.
template <typename T>
void PublishProperty(const std::string &className, const std::string &property,
                     std::function<void(T &, const TFormValue &)> setter) {
  PublishedClasses().Class(className).Properties[property] = {
      [setter](TComponent &object, const TFormValue &value, const TFormReadContext &) {
        setter(PublishedAs<T>(object), value);
      },
      false};
}

/// The object itself, for properties set on the published object rather than on a part of it.
struct TPublishedSelf {
  template <typename T> T &operator()(T &object) const { return object; }
};

/// A property set by a setter of the object (or of the part of it that reach gives), the value
/// read as the setter's parameter type tells (see FormValueAs): for instance
/// PublishSetter(c, "DepthOfView", &TGLCamera::SetDepthOfView).
template <typename T, typename S, typename V, typename Reach = TPublishedSelf>
void PublishSetter(const std::string &className, const std::string &property, void (S::*setter)(V),
                   Reach reach = {}) {
  PublishProperty<T>(className, property, [setter, reach](T &object, const TFormValue &value) {
    (reach(object).*setter)(FormValueAs<std::remove_cvref_t<V>>(value));
  });
}
template <typename T, typename V>
void PublishSetter(const std::string &className, const std::string &property, void (T::*setter)(V)) {
  PublishSetter<T, T, V>(className, property, setter);
}

/// A property that is a field of the object, read as the field's type tells.
template <typename T, typename V>
void PublishMember(const std::string &className, const std::string &property, V T::*member) {
  PublishProperty<T>(className, property, [member](T &object, const TFormValue &value) {
    object.*member = FormValueAs<V>(value);
  });
}

/// A property set by a setter (of the object, or of the part of it that reach gives) that takes
/// one member of an enumeration, written by its name.
template <typename T, typename S, typename E, typename Reach = TPublishedSelf>
void PublishEnum(const std::string &className, const std::string &property, void (S::*setter)(E),
                 TEnumNames<E> names, Reach reach = {}) {
  PublishProperty<T>(className, property, [setter, names, reach](T &object, const TFormValue &value) {
    (reach(object).*setter)(value.AsEnum(names));
  });
}
template <typename T, typename E>
void PublishEnum(const std::string &className, const std::string &property, void (T::*setter)(E),
                 TEnumNames<E> names) {
  PublishEnum<T, T, E>(className, property, setter, std::move(names));
}

/// A property of coordinates reached through getter, written as a tuple; w completes a tuple of
/// three (1 for a point, 0 for a direction).
template <typename T, typename C>
void PublishCoordinates(const std::string &className, const std::string &property, C &(T::*getter)(),
                        float w) {
  PublishProperty<T>(className, property, [getter, w](T &object, const TFormValue &value) {
    (object.*getter)().SetAsVector(value.AsVector(w));
  });
}

/// A property naming another component of class R (or nil for none).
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

/// The same through a setter of the object, or of the part of it that reach gives.
template <typename T, typename S, typename R, typename Reach = TPublishedSelf>
void PublishReference(const std::string &className, const std::string &property, void (S::*setter)(R *),
                      Reach reach = {}) {
  PublishReference<T, R>(className, property,
                         [setter, reach](T &object, R *reference) { (reach(object).*setter)(reference); });
}
template <typename T, typename R>
void PublishReference(const std::string &className, const std::string &property, void (T::*setter)(R *)) {
  PublishReference<T, T, R>(className, property, setter);
}

/// An event bound to a method of the form, named by the value.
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

/// An event held in the member event of the object.
template <typename T, typename E>
void PublishEvent(const std::string &className, const std::string &property, E T::*event) {
  PublishEvent<T, E>(className, property,
                     [event](T &object, E handler) { object.*event = std::move(handler); });
}

/// A method of form class F that events may name.
template <typename F, typename E>
void PublishMethod(const std::string &formClassName, const std::string &method, std::function<E(F &)> bind) {
  PublishedClasses().Class(formClassName).Methods[method] = [bind](TComponent &form) -> std::any {
    return bind(PublishedAs<F>(form));
  };
}

/// A member of form class F that receives the component of that name.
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

} // namespace driftfield
