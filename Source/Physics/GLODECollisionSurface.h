#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <string>

namespace driftfield {

class TComponent;

/// One bit per member, in this order.
enum TODECollisionSurfaceMode : std::uint16_t {
  csmMu2 = 1 << 0,
  csmFDir1 = 1 << 1,
  csmBounce = 1 << 2,
  csmSoftERP = 1 << 3,
  csmSoftCFM = 1 << 4,
  csmMotion1 = 1 << 5,
  csmMotion2 = 1 << 6,
  csmSlip1 = 1 << 7,
  csmSlip2 = 1 << 8,
};
using TSurfaceModes = std::uint16_t;

/// The contact properties of one physics participant. When two participants touch, the
/// manager mixes their two surfaces into the contact.
class TODECollisionSurface {
public:
  TODECollisionSurface();

  /// Copies the mode word, the ten values and both rolling-friction settings.
  void Assign(const TODECollisionSurface &other);

  /// Read directly by the manager when it builds a contact.
  dSurfaceParameters SurfaceParams{};

  /// The largest rolling-friction coefficient taken. Each contact takes the coefficient over the
  /// body's mass off its spin, and one past the mass stops it: far beyond any mass the
  /// coefficient means nothing more, and an endless one would turn the spin into NaN.
  static constexpr float MaxRollingFrictionCoeff = 1e6f;
  float RollingFrictionCoeff() const { return rollingFrictionCoeff_; }
  /// EInvalidArgument outside 0 .. MaxRollingFrictionCoeff.
  void SetRollingFrictionCoeff(float v);
  bool RollingFrictionEnabled() const { return rollingFrictionEnabled_; }
  void SetRollingFrictionEnabled(bool v) { rollingFrictionEnabled_ = v; }

  /// The members whose contact flag is set in the mode word; other bits are ignored.
  TSurfaceModes SurfaceMode() const;
  /// The mode word becomes the OR of the members' contact flags.
  void SetSurfaceMode(TSurfaceModes modes);

  double Mu() const { return SurfaceParams.mu; }
  void SetMu(double v) { SurfaceParams.mu = v; }
  double Mu2() const { return SurfaceParams.mu2; }
  void SetMu2(double v) { SurfaceParams.mu2 = v; }
  double Bounce() const { return SurfaceParams.bounce; }
  void SetBounce(double v) { SurfaceParams.bounce = v; }
  double Bounce_Vel() const { return SurfaceParams.bounce_vel; }
  void SetBounce_Vel(double v) { SurfaceParams.bounce_vel = v; }
  double SoftERP() const { return SurfaceParams.soft_erp; }
  void SetSoftERP(double v) { SurfaceParams.soft_erp = v; }
  double SoftCFM() const { return SurfaceParams.soft_cfm; }
  void SetSoftCFM(double v) { SurfaceParams.soft_cfm = v; }
  double Motion1() const { return SurfaceParams.motion1; }
  void SetMotion1(double v) { SurfaceParams.motion1 = v; }
  double Motion2() const { return SurfaceParams.motion2; }
  void SetMotion2(double v) { SurfaceParams.motion2 = v; }
  double Slip1() const { return SurfaceParams.slip1; }
  void SetSlip1(double v) { SurfaceParams.slip1 = v; }
  double Slip2() const { return SurfaceParams.slip2; }
  void SetSlip2(double v) { SurfaceParams.slip2 = v; }

private:
  float rollingFrictionCoeff_ = 0.001f;
  bool rollingFrictionEnabled_ = false;
};

/// Publishes the properties of the surface that objects of className hold, as "Surface.Mu",
/// "Surface.SurfaceMode" and so on, to the form description; surface reaches it from the object.
void PublishCollisionSurface(const std::string &className,
                             TODECollisionSurface &(*surface)(TComponent &object));

} // namespace driftfield
