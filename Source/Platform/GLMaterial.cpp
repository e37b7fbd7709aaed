/*
 * Sets up GL state from either the material's own colours and texture or a library material, which
 * takes precedence when its name resolves. The setters, and the texture through its own handler,
 * lead to Changed, which passes the news on to OnChange. Apply records the library material it
 * used, and UnApply goes by that record rather than a new lookup, so the two must be called as a
 * pair.
 */
#include "GLMaterial.h"

#include "GLMaterialLibrary.h"
#include "GLRenderContextInfo.h"

#include <GL/gl.h>

TGLMaterial::TGLMaterial(TComponent *owner) : owner_(owner) {
  texture_.OnChange = [this] { Changed(); };
}

TGLMaterial::~TGLMaterial() {
  if (materialLibrary_ && owner_)
    materialLibrary_->RemoveFreeNotification(owner_);
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties &properties) {
  if (front_ == properties)
    return;
  front_ = properties;
  Changed();
}

void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary *library) {
  if (materialLibrary_ == library)
    return;
  if (materialLibrary_ && owner_)
    materialLibrary_->RemoveFreeNotification(owner_);
  materialLibrary_ = library;
  if (materialLibrary_ && owner_)
    materialLibrary_->FreeNotification(owner_);
  // A pointer into the previous library must not survive the switch, or UnApply would still call
  // into it.
  appliedLibMaterial_ = nullptr;
  Changed();
}

void TGLMaterial::SetLibMaterialName(const std::string &name) {
  if (libMaterialName_ == name)
    return;
  libMaterialName_ = name;
  Changed();
}

TGLLibMaterial *TGLMaterial::LibMaterial() const {
  if (!materialLibrary_ || libMaterialName_.empty())
    return nullptr;
  return materialLibrary_->LibMaterialByName(libMaterialName_);
}

void TGLMaterial::PrepareBuildList() {
  if (TGLLibMaterial *lib = LibMaterial())
    lib->PrepareBuildList();
  else
    texture_.PrepareHandle();
}

void TGLMaterial::Apply(TRenderContextInfo &rci) {
  appliedLibMaterial_ = LibMaterial();
  if (appliedLibMaterial_) {
    appliedLibMaterial_->Apply(rci);
    return;
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, front_.Ambient.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, front_.Diffuse.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, front_.Specular.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, front_.Emission.Data());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(front_.Shininess));
  texture_.Apply(rci);
}

bool TGLMaterial::UnApply(TRenderContextInfo &rci) {
  if (appliedLibMaterial_) {
    TGLLibMaterial *applied = appliedLibMaterial_;
    // While another pass is wanted the record stays, so that the next UnApply reaches the same
    // library material; the last pass drops it.
    const bool again = applied->UnApply(rci);
    if (!again)
      appliedLibMaterial_ = nullptr;
    return again;
  }
  texture_.UnApply(rci);
  return false;
}

void TGLMaterial::DestroyHandles() { texture_.DestroyHandles(); }

void TGLMaterial::Changed() {
  if (OnChange)
    OnChange();
}
