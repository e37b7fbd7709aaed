#pragma once

#include "GLColor.h"
#include "GLTexture.h"

#include <functional>
#include <string>

class TComponent;
class TGLMaterialLibrary;
class TGLLibMaterial;
struct TRenderContextInfo;

// The fixed-function colours of a material's faces.
struct TGLFaceProperties {
  TGLColor Ambient{0.2f, 0.2f, 0.2f, 1};
  TGLColor Diffuse{0.8f, 0.8f, 0.8f, 1};
  TGLColor Specular{0, 0, 0, 1};
  TGLColor Emission{0, 0, 0, 1};
  // 0 to 128.
  int Shininess = 0;
  bool operator==(const TGLFaceProperties &) const = default;
};

// How an object's faces look: colours and a texture, or a material of a library named by
// LibMaterialName. Drawing with a material is Apply, the geometry, then UnApply, repeated
// while UnApply answers that another pass is wanted.
class TGLMaterial {
public:
  // owner is told (free notification) when the material library it refers to goes.
  explicit TGLMaterial(TComponent *owner = nullptr);
  virtual ~TGLMaterial();
  TGLMaterial(const TGLMaterial &) = delete;
  TGLMaterial &operator=(const TGLMaterial &) = delete;

  const TGLFaceProperties &FrontProperties() const { return front_; }
  void SetFrontProperties(const TGLFaceProperties &properties);
  TGLTexture &Texture() { return texture_; }
  const TGLTexture &Texture() const { return texture_; }

  TGLMaterialLibrary *MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TGLMaterialLibrary *library);
  const std::string &LibMaterialName() const { return libMaterialName_; }
  void SetLibMaterialName(const std::string &name);
  // The library material this material stands for now, or null.
  TGLLibMaterial *LibMaterial() const;

  // Makes the GL objects of the texture (outside display-list compilation).
  void PrepareBuildList();
  virtual void Apply(TRenderContextInfo &rci);
  // Restores what Apply changed; true when the geometry is to be drawn once more.
  virtual bool UnApply(TRenderContextInfo &rci);
  void DestroyHandles();

  // Called after every change.
  std::function<void()> OnChange;

private:
  void Changed();
  TComponent *owner_;
  TGLFaceProperties front_;
  TGLTexture texture_;
  TGLMaterialLibrary *materialLibrary_ = nullptr;
  std::string libMaterialName_;
  // The library material that the last Apply used, for UnApply.
  TGLLibMaterial *appliedLibMaterial_ = nullptr;
};
