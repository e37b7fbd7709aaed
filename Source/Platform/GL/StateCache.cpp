/*
 * Compares requests for capabilities, the active unit and bindings with a record of what was last
 * sent, and drops those that change nothing. A capability or binding missing from the record goes
 * through to GL whatever its value. State changed by direct GL calls leaves the record stale, so
 * it must be forgotten before the cache is used again. Front face and material calls are sent
 * unconditionally.
 */
#include <driftfield/Platform/GL/StateCache.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/Extensions.h>

#include <utility>

namespace driftfield {

const TStateCache::TCapability *TStateCache::Find(GLenum capability) const {
  for (const TCapability &known : enabled_)
    if (known.Name == capability)
      return &known;
  return nullptr;
}

TStateCache::TCapability *TStateCache::Find(GLenum capability) {
  // The object is not const in this overload, so the cast only gives back access the caller
  // already had.
  return const_cast<TCapability *>(std::as_const(*this).Find(capability));
}

void TStateCache::SetEnabled(GLenum capability, bool enabled) {
  if (TCapability *known = Find(capability)) {
    if (known->Enabled == enabled)
      return;
    known->Enabled = enabled;
  } else {
    // The value in GL is unknown at the first request, so even a disable is sent.
    enabled_.push_back({capability, enabled});
  }
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
}

bool TStateCache::IsEnabled(GLenum capability) const {
  const TCapability *known = Find(capability);
  return known && known->Enabled;
}

void TStateCache::SetActiveTexture(int unit) {
  Assert(unit >= 0 && unit < MaxUnits);
  const TExtensions &ext = GLExtensions();
  // Without the extension there is no unit to select, so nothing is sent or recorded.
  if (!ext.ARB_multitexture) {
    Assert(unit == 0);
    return;
  }
  if (activeKnown_ && activeUnit_ == unit)
    return;
  ext.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  activeUnit_ = unit;
  activeKnown_ = true;
}

void TStateCache::BindTexture(int unit, GLuint name) {
  Assert(unit >= 0 && unit < MaxUnits);
  if (boundKnown_[unit] && bound_[unit] == name)
    return;
  // Unit 0 is the active one outside of explicit multitexture work: leave it so.
  const int previous = activeKnown_ ? activeUnit_ : 0;
  // glBindTexture acts on the active unit, hence the switch and the return. With unit 0 known to
  // be active, binding on unit 1 costs two switches and binding on unit 0 none.
  SetActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, name);
  bound_[unit] = name;
  boundKnown_[unit] = true;
  SetActiveTexture(previous);
}

void TStateCache::ForgetTextures() {
  for (bool &known : boundKnown_)
    known = false;
}

void TStateCache::InvertFrontFace() {
  frontFaceInverted_ = !frontFaceInverted_;
  glFrontFace(frontFaceInverted_ ? GL_CW : GL_CCW);
}

void TStateCache::ResetFrontFace() {
  frontFaceInverted_ = false;
  glFrontFace(GL_CCW);
}

void TStateCache::ResetMaterialState() {
  static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1},
                       black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  // An object may have bound textures without the cache, so the next bind must not be skipped.
  ForgetTextures();
  ResetFrontFace();
}

void TStateCache::Invalidate() {
  enabled_.clear();
  ForgetTextures();
  // The old number stays in activeUnit_, but the next SetActiveTexture no longer trusts it, and
  // BindTexture returns to unit 0.
  activeKnown_ = false;
}

} // namespace driftfield
