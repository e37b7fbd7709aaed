/*
 * Holds the contact settings of one participant as the library's own parameter struct, plus two
 * rolling-friction values kept beside it. Plain values go straight into that struct, while the
 * mode word is translated both ways between this program's nine set members and the library's
 * flags through one shared table. The last function ties the same setters to property names, so a
 * form description changes a surface by the same path as code does.
 */
#include <driftfield/Physics/GLODECollisionSurface.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <cstdio>

namespace driftfield {

namespace {

// Each member stands for the library's own flag; the flags' bit positions are the library's,
// not the members'.
constexpr int ContactFlags[] = {dContactMu2,     dContactFDir1,   dContactBounce,
                                dContactSoftERP, dContactSoftCFM, dContactMotion1,
                                dContactMotion2, dContactSlip1,   dContactSlip2};

} // namespace

// The header zeroes the struct first, so a new surface starts with an empty SurfaceMode and every
// value but mu at 0.
TODECollisionSurface::TODECollisionSurface() { SurfaceParams.mu = 1000; }

// The mode word is copied raw, so bits that SurfaceMode does not report survive the copy. The
// coefficient needs no range check, since other's setter already made it.
void TODECollisionSurface::Assign(const TODECollisionSurface &other) {
  SurfaceParams.mode = other.SurfaceParams.mode;
  SurfaceParams.mu = other.SurfaceParams.mu;
  SurfaceParams.mu2 = other.SurfaceParams.mu2;
  SurfaceParams.bounce = other.SurfaceParams.bounce;
  SurfaceParams.bounce_vel = other.SurfaceParams.bounce_vel;
  SurfaceParams.soft_erp = other.SurfaceParams.soft_erp;
  SurfaceParams.soft_cfm = other.SurfaceParams.soft_cfm;
  SurfaceParams.motion1 = other.SurfaceParams.motion1;
  SurfaceParams.motion2 = other.SurfaceParams.motion2;
  SurfaceParams.slip1 = other.SurfaceParams.slip1;
  SurfaceParams.slip2 = other.SurfaceParams.slip2;
  rollingFrictionCoeff_ = other.rollingFrictionCoeff_;
  rollingFrictionEnabled_ = other.rollingFrictionEnabled_;
}

void TODECollisionSurface::SetRollingFrictionCoeff(float v) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too; 0
  // and 1e6 themselves pass.
  if (!(v >= 0 && v <= MaxRollingFrictionCoeff)) {
    char text[160];
    std::snprintf(text, sizeof text, "RollingFrictionCoeff %g is not between 0 and %g", v,
                  static_cast<double>(MaxRollingFrictionCoeff));
    throw EInvalidArgument(text);
  }
  // Reached only by a value in range: after a throw the old coefficient still stands.
  rollingFrictionCoeff_ = v;
}

TSurfaceModes TODECollisionSurface::SurfaceMode() const {
  TSurfaceModes modes = 0;
  // The bit number is also the index into ContactFlags, so the table must keep the enum's order
  // and the 9 must match both. For example, dContactBounce is entry 2 and yields 1 << 2,
  // csmBounce.
  for (int bit = 0; bit < 9; ++bit)
    if (SurfaceParams.mode & ContactFlags[bit])
      modes |= static_cast<TSurfaceModes>(1u << bit);
  return modes;
}

// Builds the word from zero, so flags set before and not named in modes are cleared. csmBounce |
// csmSlip2 is 260, bits 2 and 8, and gives dContactBounce | dContactSlip2.
void TODECollisionSurface::SetSurfaceMode(TSurfaceModes modes) {
  int mode = 0;
  for (int bit = 0; bit < 9; ++bit)
    if (modes & (1u << bit))
      mode |= ContactFlags[bit];
  SurfaceParams.mode = mode;
}

void PublishCollisionSurface(const std::string &className, TODECollisionSurface &(*surface)(TComponent &)) {
  using S = TODECollisionSurface;
  // className is held by reference, which is enough because set is called only within this
  // function.
  auto set = [&className, surface](const std::string &name, auto setter) {
    PublishSetter<TComponent>(className, "Surface." + name, setter, surface);
  };
  set("Mu", &S::SetMu);
  set("Mu2", &S::SetMu2);
  set("Bounce", &S::SetBounce);
  set("Bounce_Vel", &S::SetBounce_Vel);
  set("SoftERP", &S::SetSoftERP);
  set("SoftCFM", &S::SetSoftCFM);
  set("Motion1", &S::SetMotion1);
  set("Motion2", &S::SetMotion2);
  set("Slip1", &S::SetSlip1);
  set("Slip2", &S::SetSlip2);
  set("RollingFrictionCoeff", &S::SetRollingFrictionCoeff);
  set("RollingFrictionEnabled", &S::SetRollingFrictionEnabled);
  // The mode is a set, so its member names are mapped to bits here before SetSurfaceMode turns
  // them into library flags; surface is captured by copy.
  PublishProperty<TComponent>(
      className, "Surface.SurfaceMode", [surface](TComponent &o, const TFormValue &v) {
        surface(o).SetSurfaceMode(
            v.AsSet<TSurfaceModes, TODECollisionSurfaceMode>({{"csmMu2", csmMu2},
                                                              {"csmFDir1", csmFDir1},
                                                              {"csmBounce", csmBounce},
                                                              {"csmSoftERP", csmSoftERP},
                                                              {"csmSoftCFM", csmSoftCFM},
                                                              {"csmMotion1", csmMotion1},
                                                              {"csmMotion2", csmMotion2},
                                                              {"csmSlip1", csmSlip1},
                                                              {"csmSlip2", csmSlip2}}));
      });
}

} // namespace driftfield
