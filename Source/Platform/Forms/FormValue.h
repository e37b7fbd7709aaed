#pragma once

#include "Color.h"
#include "Exceptions.h"
#include "VectorTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A value of the form description that does not suit the property it is given to; the
// reader adds the line.
class EFormValueError : public Exception {
public:
  using Exception::Exception;
};

enum class TFormValueKind : std::uint8_t {
  fvNumber,     // 12, -0.5, 1e3
  fvString,     // "text"
  fvIdentifier, // true, clBtnFace, camera, FormCreate
  fvTuple,      // (0, 1, -3)
  fvSet,        // [macCenterX, macCenterY]
  fvBytes,      // bytes { 02 01 ... } or file "name" (Text holds the file's name)
};

// One property value as written in the form description.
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
  // A tuple of 3 or 4 numbers; W is taken as w when the tuple has three.
  TVector AsVector(float w) const;
  // A tuple of 3 or 4 numbers from 0 to 1 (alpha 1 when absent).
  TColorVector AsColor() const;
  // A colour constant (clBtnFace, ...) or a number 0x00BBGGRR.
  TColor AsTColor() const;
  const std::vector<std::uint8_t> &AsBytes() const;
  // The name of the source of the bytes, for messages.
  std::string BytesSource() const { return Text.empty() ? std::string("stored bytes") : Text; }

  // An identifier among the names of an enumeration.
  template <typename E> E AsEnum(std::initializer_list<std::pair<const char *, E>> names) const {
    const std::string &name = AsIdentifier();
    for (const auto &entry : names)
      if (name == entry.first)
        return entry.second;
    throw EFormValueError("unknown value " + name);
  }

  // How the value is written, for messages.
  std::string Describe() const;
};
