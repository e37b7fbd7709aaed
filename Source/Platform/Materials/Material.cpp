#include <driftfield/Platform/Materials/Material.h>

#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>

namespace driftfield {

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

void TMaterial::SetMaterialLibrary(TGLMaterialLibrary *library) {
  if (materialLibrary_ == library)
    return;
  materialLibrary_ = library;
  appliedLibMaterial_ = nullptr;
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
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, front_.Ambient.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, front_.Diffuse.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, front_.Specular.Data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, front_.Emission.Data());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(front_.Shininess));
  texture_.Apply(rci);
}

bool TMaterial::UnApply(TRenderContextInfo &rci) {
  if (appliedLibMaterial_) {
    TGLLibMaterial *applied = appliedLibMaterial_;
    const bool again = applied->UnApply(rci);
    if (!again)
      appliedLibMaterial_ = nullptr;
    return again;
  }
  texture_.UnApply(rci);
  return false;
}

void TMaterial::DestroyHandles() { texture_.DestroyHandles(); }

void TMaterial::Notification(TComponent *component, TOperation operation) {
  materialLibrary_.Notification(component, operation);
}

void TMaterial::Changed() {
  if (OnChange)
    OnChange();
}

} // namespace driftfield
