#pragma once

#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Math/Color.h>

#include <cstdint>
#include <functional>
#include <string>

namespace driftfield {

class TGLMaterialLibrary;
class TGLLibMaterial;
struct TRenderContextInfo;

/// The fixed-function colours of a material's faces.
struct TFaceProperties {
  TColorVector Ambient{0.2f, 0.2f, 0.2f, 1};
  TColorVector Diffuse{0.8f, 0.8f, 0.8f, 1};
  TColorVector Specular{0, 0, 0, 1};
  TColorVector Emission{0, 0, 0, 1};
  /// 0 to 128.
  int Shininess = 0;
  bool operator==(const TFaceProperties &) const = default;
};

/// How a material's fragments meet what lies behind them. Blended materials (bmTransparency,
/// bmAdditive) write no depth, and the scene draws their objects after the opaque ones, far to
/// near; bmAlphaTest drops the fragments whose alpha lies under the cut-off and draws the rest
/// opaque. Alpha is the diffuse colour's (lit or not) times the texture's.
enum class TBlendingMode : std::uint8_t { bmOpaque, bmTransparency, bmAdditive, bmAlphaTest };

/// How an object's faces look: colours and a texture, or a material of a library named by
/// LibMaterialName. Drawing with a material is Apply, the geometry, then UnApply, repeated
/// while UnApply answers that another pass is wanted.
class TMaterial {
public:
  /// owner is told (free notification) when the material library it refers to goes, and passes
  /// that on to Notification.
  explicit TMaterial(TComponent *owner = nullptr);
  virtual ~TMaterial();
  TMaterial(const TMaterial &) = delete;
  TMaterial &operator=(const TMaterial &) = delete;

  const TFaceProperties &FrontProperties() const { return front_; }
  void SetFrontProperties(const TFaceProperties &properties);
  TBlendingMode BlendingMode() const { return blendingMode_; }
  void SetBlendingMode(TBlendingMode mode);
  /// The alpha under which bmAlphaTest drops a fragment, from 0 to 1 (0.5 by default).
  float AlphaCutoff() const { return alphaCutoff_; }
  void SetAlphaCutoff(float cutoff);
  /// Whether drawing blends with what lies behind: the blending mode of the library material
  /// this material stands for, or its own.
  bool IsBlended() const;
  TTexture &Texture() { return texture_; }
  const TTexture &Texture() const { return texture_; }

  TGLMaterialLibrary *MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TGLMaterialLibrary *library);
  const std::string &LibMaterialName() const { return libMaterialName_; }
  void SetLibMaterialName(const std::string &name);
  /// The library material this material stands for now, or null.
  TGLLibMaterial *LibMaterial() const;

  /// Makes the GL objects of the texture (outside display-list compilation).
  void PrepareBuildList();
  virtual void Apply(TRenderContextInfo &rci);
  /// Restores what Apply changed; true when the geometry is to be drawn once more.
  virtual bool UnApply(TRenderContextInfo &rci);
  void DestroyHandles();

  /// What the owner's Notification hears.
  void Notification(TComponent *component, TOperation operation);

  /// Called after every change.
  std::function<void()> OnChange;

private:
  void Changed();
  void ApplyBlending(TRenderContextInfo &rci) const;
  void UnApplyBlending(TRenderContextInfo &rci) const;
  TFaceProperties front_;
  TBlendingMode blendingMode_ = TBlendingMode::bmOpaque;
  float alphaCutoff_ = 0.5f;
  TTexture texture_;
  TComponentRef<TGLMaterialLibrary> materialLibrary_;
  std::string libMaterialName_;
  /// The library material that the last Apply used, for UnApply.
  TGLLibMaterial *appliedLibMaterial_ = nullptr;
  /// What LibMaterialName found in the library at its generation resolvedAt_ (0: nothing
  /// resolved): looked up again only after the library's names may have changed.
  mutable TGLLibMaterial *resolved_ = nullptr;
  mutable std::uint64_t resolvedAt_ = 0;
};

} // namespace driftfield
