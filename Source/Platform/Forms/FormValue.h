#pragma once

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Math/VectorTypes.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace driftfield {

/// A value of the form description that does not suit the property it is given to; the
/// reader adds the line.
class EFormValueError : public Exception {
public:
  using Exception::Exception;
};

/// The names of an enumeration's members, as the description writes them.
template <typename E> using TEnumNames = std::vector<std::pair<const char *, E>>;

enum class TFormValueKind : std::uint8_t {
  fvNumber,     ///< 12, -0.5, 1e3
  fvString,     ///< "text"
  fvIdentifier, ///< true, clBtnFace, camera, FormCreate
  fvTuple,      ///< (0, 1, -3)
  fvSet,        ///< [macCenterX, macCenterY]
  fvBytes,      ///< bytes { 02 01 ... } or file "name" (Text holds the file's name)
};

/// One property value as written in the form description.
struct TFormValue {
  TFormValueKind Kind = TFormValueKind::fvNumber;
  double Number = 0;
  std::string Text;
  std::vector<double> Numbers;
  std::vector<std::string> Names;
  std::vector<std::uint8_t> Bytes;

  int AsInteger() const;
  float AsSingle() const;
  double AsDouble() const;
  bool AsBoolean() const;
  const std::string &AsString() const;
  const std::string &AsIdentifier() const;
  /// A tuple of 3 or 4 numbers; W is taken as w when the tuple has three.
  TVector AsVector(float w) const;
  /// A tuple of 3 or 4 numbers from 0 to 1 (alpha 1 when absent).
  TColorVector AsColor() const;
  /// A colour constant (clBtnFace, ...) or a number 0x00BBGGRR.
  TColor AsTColor() const;
  const std::vector<std::uint8_t> &AsBytes() const;
  /// The name of the source of the bytes, for messages.
  std::string BytesSource() const { return Text.empty() ? std::string("stored bytes") : Text; }

  /// An identifier among the names of an enumeration.
  template <typename E> E AsEnum(const TEnumNames<E> &names) const {
    return NamedMember(AsIdentifier(), names);
  }
  /// A set [a, b, ...] of members of an enumeration, as the mask of their bits.
  template <typename S, typename E> S AsSet(const TEnumNames<E> &names) const {
    if (Kind != TFormValueKind::fvSet)
      throw EFormValueError("expected a set [a, b, ...], found " + Describe());
    S set = 0;
    for (const std::string &name : Names)
      set |= static_cast<S>(NamedMember(name, names));
    return set;
  }

  /// How the value is written, for messages.
  std::string Describe() const;

private:
  template <typename E> static E NamedMember(const std::string &name, const TEnumNames<E> &names) {
    for (const auto &entry : names)
      if (name == entry.first)
        return entry.second;
    throw EFormValueError("unknown value " + name);
  }
};

/// The value read as a setter of type V takes it; TColor (a 32-bit unsigned number) is read as
/// a colour constant or number.
template <typename V> V FormValueAs(const TFormValue &) {
  static_assert(sizeof(V) == 0, "the form description has no reading for this setter's type");
}
template <> inline bool FormValueAs<bool>(const TFormValue &v) { return v.AsBoolean(); }
template <> inline int FormValueAs<int>(const TFormValue &v) { return v.AsInteger(); }
template <> inline float FormValueAs<float>(const TFormValue &v) { return v.AsSingle(); }
template <> inline double FormValueAs<double>(const TFormValue &v) { return v.AsDouble(); }
template <> inline std::string FormValueAs<std::string>(const TFormValue &v) { return v.AsString(); }
template <> inline TColor FormValueAs<TColor>(const TFormValue &v) { return v.AsTColor(); }
template <> inline TColorVector FormValueAs<TColorVector>(const TFormValue &v) { return v.AsColor(); }
template <> inline TAffineVector FormValueAs<TAffineVector>(const TFormValue &v) {
  return AffineVectorMake(v.AsVector(0));
}
template <> inline std::vector<std::uint8_t> FormValueAs<std::vector<std::uint8_t>>(const TFormValue &v) {
  return v.AsBytes();
}

} // namespace driftfield
