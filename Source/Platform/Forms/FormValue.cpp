/*
 * Converts a parsed TFormValue into the C++ type that a property setter takes. The readers check
 * Kind first, because only the members belonging to that kind carry the value, and then check the
 * range before narrowing a number. A mismatch raises EFormValueError, mostly through Expected,
 * which words the message with Describe. The readers build on each other: AsSingle on AsDouble,
 * AsColor on AsVector, and AsTColor on AsEnum for named colours.
 */
#include <driftfield/Platform/Forms/FormValue.h>

#include <cmath>
#include <limits>

namespace driftfield {

namespace {
[[noreturn]] void Expected(const char *what, const TFormValue &v) {
  throw EFormValueError(std::string("expected ") + what + ", found " + v.Describe());
}
} // namespace

std::string TFormValue::Describe() const {
  switch (Kind) {
  case TFormValueKind::fvNumber:
    return "a number";
  case TFormValueKind::fvString:
    return "a string";
  case TFormValueKind::fvIdentifier:
    return "the name " + Text;
  case TFormValueKind::fvTuple:
    return "a tuple of " + std::to_string(Numbers.size()) + " numbers";
  case TFormValueKind::fvSet:
    return "a set";
  case TFormValueKind::fvBytes:
    return "bytes";
  }
  // Reached only when Kind holds none of the enumerators, since each case above returns.
  throw EAssertionFailed();
}

int TFormValue::AsInteger() const {
  if (Kind != TFormValueKind::fvNumber)
    Expected("a whole number", *this);
  // Tested before the cast, because converting a double outside int's range is undefined. 1e3
  // passes as 1000, while -0.5 fails since its floor is -1.
  if (Number != std::floor(Number) || Number < std::numeric_limits<std::int32_t>::min() ||
      Number > std::numeric_limits<std::int32_t>::max())
    throw EFormValueError("expected a whole number, found " + std::to_string(Number));
  return static_cast<int>(Number);
}

double TFormValue::AsDouble() const {
  if (Kind != TFormValueKind::fvNumber)
    Expected("a number", *this);
  return Number;
}

float TFormValue::AsSingle() const {
  const double v = AsDouble();
  // A finite double can exceed what a float holds: 1e39 is refused here instead of reaching the
  // cast.
  if (std::fabs(v) > std::numeric_limits<float>::max())
    throw EFormValueError("number out of range: " + std::to_string(v));
  return static_cast<float>(v);
}

bool TFormValue::AsBoolean() const {
  if (Kind == TFormValueKind::fvIdentifier && (Text == "true" || Text == "false"))
    return Text == "true";
  // Expected never returns, so no return value is needed here. The match is exact: True is refused
  // as "the name True".
  Expected("true or false", *this);
}

const std::string &TFormValue::AsString() const {
  if (Kind != TFormValueKind::fvString)
    Expected("a string", *this);
  return Text;
}

const std::string &TFormValue::AsIdentifier() const {
  if (Kind != TFormValueKind::fvIdentifier)
    Expected("a name", *this);
  return Text;
}

TVector TFormValue::AsVector(float w) const {
  if (Kind != TFormValueKind::fvTuple || Numbers.size() < 3 || Numbers.size() > 4)
    Expected("a tuple of 3 or 4 numbers", *this);
  for (double n : Numbers)
    if (std::fabs(n) > std::numeric_limits<float>::max())
      throw EFormValueError("number out of range: " + std::to_string(n));
  // The size check above makes indexes 0 to 2 valid. With w = 1, (0, 0, -3) becomes (0, 0, -3, 1);
  // a fourth number takes precedence over w.
  return {static_cast<float>(Numbers[0]), static_cast<float>(Numbers[1]), static_cast<float>(Numbers[2]),
          Numbers.size() == 4 ? static_cast<float>(Numbers[3]) : w};
}

TColorVector TFormValue::AsColor() const {
  const TVector v = AsVector(1);
  // The negated test also refuses a NaN, for which both comparisons are false.
  for (int i = 0; i < 4; ++i)
    if (!(v[i] >= 0 && v[i] <= 1))
      throw EFormValueError("colour components lie from 0 to 1");
  return {v.X, v.Y, v.Z, v.W};
}

TColor TFormValue::AsTColor() const {
  if (Kind == TFormValueKind::fvNumber) {
    if (Number < 0 || Number > 0xFFFFFF || Number != std::floor(Number))
      throw EFormValueError("a colour number lies from 0 to 0xFFFFFF");
    return static_cast<TColor>(Number);
  }
  // Every other kind lands here; AsEnum accepts only an identifier, so a string or tuple raises an
  // error.
  return AsEnum<TColor>({{"clBlack", clBlack},
                         {"clWhite", clWhite},
                         {"clRed", clRed},
                         {"clGreen", clGreen},
                         {"clBlue", clBlue},
                         {"clGray", clGray},
                         {"clSilver", clSilver},
                         {"clYellow", clYellow},
                         {"clWindowText", clWindowText},
                         {"clBtnFace", clBtnFace},
                         {"clWindow", clWindow}});
}

const std::vector<std::uint8_t> &TFormValue::AsBytes() const {
  if (Kind != TFormValueKind::fvBytes)
    Expected("bytes { ... } or file \"name\"", *this);
  return Bytes;
}

} // namespace driftfield
