#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace driftfield {

/// Where texture-coordinate calls go: the main texture unit, or both units at once (when the
/// multitexture extension exists and the second unit is not reserved by the object being
/// drawn, for instance for its lightmaps).
class TTexCoordRouting {
public:
  enum TUnits : std::uint8_t { tuMain = 1, tuBoth = 3 };

  /// The routing asked for; Save and Restore bracket a temporary change.
  std::uint8_t Units() const { return units_; }
  void SetUnits(std::uint8_t units) { units_ = units; }
  /// Routes to both units when multitexturing is available, else to the main unit.
  void RouteToAllUnits() { units_ = tuBoth; }
  void ReserveSecondUnit(bool reserved) { secondReserved_ = reserved; }
  bool SecondUnitReserved() const { return secondReserved_; }
  /// The units the calls reach now.
  std::uint8_t EffectiveUnits() const;

  void TexCoord2fv(const GLfloat *st) const;
  void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) const;
  void EnableClientState() const { SetClientState(true); }
  void DisableClientState() const { SetClientState(false); }

private:
  void SetClientState(bool enabled) const;
  std::uint8_t units_ = tuMain;
  bool secondReserved_ = false;
};

} // namespace driftfield
