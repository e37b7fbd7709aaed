/*
 * Sends a surface's colours, texture and blending to OpenGL around a draw, or leaves all of that
 * to a library material found by name. Apply notes which library material it used, so that the
 * matching UnApply undoes that same one. Setters call OnChange only when the value differs. The
 * name lookup is cached against the library's generation number.
 */
#include <driftfield/Platform/Materials/Material.h>

#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/StateCache.h>

#include <GL/gl.h>

#include <cmath>
#include <string>

namespace driftfield {

// Both lambdas hold this object's address, so a memberwise copy would go on calling the old one.
TMaterial::TMaterial(TComponent *owner) : materialLibrary_(owner, [this] { SetMaterialLibrary(nullptr); }) {
  texture_.OnChange = [this] { Changed(); };
}

TMaterial::~TMaterial() = default;

void TMaterial::SetFrontProperties(const TFaceProperties &properties) {
  if (front_ == properties)
    return;
  front_ = properties;
  Changed();
}

void TMaterial::SetBlendingMode(TBlendingMode mode) {
  RequireEnumMember("TMaterial", "BlendingMode", mode, {"bmOpaque", "bmTransparency", "bmAdditive", "bmAlphaTest"});
  if (blendingMode_ == mode)
    return;
  blendingMode_ = mode;
  Changed();
}

void TMaterial::SetAlphaCutoff(float cutoff) {
  // The negated test also refuses NaN, which fails both comparisons.
  if (!(cutoff >= 0 && cutoff <= 1))
    throw EInvalidArgument("AlphaCutoff lies from 0 to 1, not " + std::to_string(cutoff));
  if (alphaCutoff_ == cutoff)
    return;
  alphaCutoff_ = cutoff;
  Changed();
}

// Alpha testing doesn't count as blended: it keeps depth writes on.
bool TMaterial::IsBlended() const {
  if (const TGLLibMaterial *lib = LibMaterial())
    return lib->Material().IsBlended();
  return blendingMode_ == TBlendingMode::bmTransparency || blendingMode_ == TBlendingMode::bmAdditive;
}

namespace {
void SetCapability(TRenderContextInfo &rci, GLenum capability, bool enabled) {
  if (rci.GLStates)
    rci.GLStates->SetEnabled(capability, enabled);
  else if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
}
} // namespace

// An opaque material sends nothing more than it always did.
void TMaterial::ApplyBlending(TRenderContextInfo &rci) const {
  if (blendingMode_ == TBlendingMode::bmOpaque)
    return;
  // Unlit faces take their alpha (and colour) from the current colour.
  glColor4fv(front_.Diffuse.Data());
  if (blendingMode_ == TBlendingMode::bmAlphaTest) {
    SetCapability(rci, GL_ALPHA_TEST, true);
    // With a cutoff of 0.5, an 8-bit alpha of 128 passes and 127 is discarded.
    glAlphaFunc(GL_GEQUAL, alphaCutoff_);
    return;
  }
  SetCapability(rci, GL_BLEND, true);
  // At alpha 0.25 both modes add a quarter of the new colour; transparency keeps 0.75 of what is
  // behind, additive keeps it whole.
  glBlendFunc(GL_SRC_ALPHA, blendingMode_ == TBlendingMode::bmAdditive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  // Without depth writes, a blended face can't hide what is drawn behind it later.
  glDepthMask(GL_FALSE);
}

// The mode is read afresh, so it must not change between ApplyBlending and this call.
void TMaterial::UnApplyBlending(TRenderContextInfo &rci) const {
  if (blendingMode_ == TBlendingMode::bmOpaque)
    return;
  glColor4f(1, 1, 1, 1);
  if (blendingMode_ == TBlendingMode::bmAlphaTest) {
    SetCapability(rci, GL_ALPHA_TEST, false);
    return;
  }
  SetCapability(rci, GL_BLEND, false);
  glDepthMask(GL_TRUE);
}

void TMaterial::SetMaterialLibrary(TGLMaterialLibrary *library) {
  if (materialLibrary_ == library)
    return;
  materialLibrary_ = library;
  appliedLibMaterial_ = nullptr;
  // Zero marks the cached lookup as stale, which relies on Generation() not being zero.
  resolvedAt_ = 0;
  Changed();
}

void TMaterial::SetLibMaterialName(const std::string &name) {
  if (libMaterialName_ == name)
    return;
  libMaterialName_ = name;
  resolvedAt_ = 0;
  Changed();
}

TGLLibMaterial *TMaterial::LibMaterial() const {
  if (!materialLibrary_ || libMaterialName_.empty())
    return nullptr;
  // A failed lookup is cached too, so a missing name isn't searched for again until the generation
  // changes.
  if (resolvedAt_ != materialLibrary_->Generation()) {
    resolved_ = materialLibrary_->LibMaterialByName(libMaterialName_);
    resolvedAt_ = materialLibrary_->Generation();
  }
  return resolved_;
}

void TMaterial::PrepareBuildList() {
  if (TGLLibMaterial *lib = LibMaterial())
    lib->PrepareBuildList();
  else
    texture_.PrepareHandle();
}

void TMaterial::Apply(TRenderContextInfo &rci) {
  appliedLibMaterial_ = LibMaterial();
  if (appliedLibMaterial_) {
    appliedLibMaterial_->Apply(rci);
    return;
  }
  // Both sides of a face take the front properties.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, front_.Ambient.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, front_.Diffuse.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, front_.Specular.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, front_.Emission.Data());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(front_.Shininess));
  texture_.Apply(rci);
  ApplyBlending(rci);
}

bool TMaterial::UnApply(TRenderContextInfo &rci) {
  if (appliedLibMaterial_) {
    TGLLibMaterial *applied = appliedLibMaterial_;
    const bool again = applied->UnApply(rci);
    // True means another pass follows, so the pointer stays for the next UnApply.
    if (!again)
      appliedLibMaterial_ = nullptr;
    return again;
  }
  UnApplyBlending(rci);
  texture_.UnApply(rci);
  return false;
}

// Frees only this material's own texture handles, not those of a library material.
void TMaterial::DestroyHandles() { texture_.DestroyHandles(); }

void TMaterial::Notification(TComponent *component, TOperation operation) {
  materialLibrary_.Notification(component, operation);
}

void TMaterial::Changed() {
  if (OnChange)
    OnChange();
}

} // namespace driftfield
