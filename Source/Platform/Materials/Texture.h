#pragma once

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Images/Picture.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace driftfield {

struct TRenderContextInfo;

/// A texture's picture could not be loaded; the message names the picture and the cause.
class ETexture : public Exception {
public:
  using Exception::Exception;
};

enum class TMagFilter : std::uint8_t { maNearest, maLinear };
enum class TMinFilter : std::uint8_t {
  miNearest,
  miLinear,
  miNearestMipmapNearest,
  miLinearMipmapNearest,
  miNearestMipmapLinear,
  miLinearMipmapLinear,
};
enum class TTextureMode : std::uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum class TTextureWrap : std::uint8_t { twBoth, twNone, twVertical, twHorizontal };

/// A 2D texture made from a picture. Its GL object is made on first use in a context and
/// remade after the picture or its settings change. The picture's top row is the texture's
/// t = 1 edge.
class TTexture {
public:
  TTexture();
  ~TTexture();
  TTexture(const TTexture &) = delete;
  TTexture &operator=(const TTexture &) = delete;

  const TPicture &Image() const { return image_; }
  /// Loads the picture from a file (BMP, JPEG, PNG, TGA or SGI); ETexture when it cannot, also
  /// when the picture does not fit in memory, with the texture unchanged.
  void LoadImageFromFile(const std::string &fileName);
  /// The same from encoded bytes; sourceName appears in the message.
  void LoadImageFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
  void SetImage(const TPicture &picture);
  void SetImage(TPicture &&picture);

  /// A disabled texture is not applied (the default: a material shows no texture until told).
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool disabled);
  TMagFilter MagFilter() const { return magFilter_; }
  void SetMagFilter(TMagFilter filter);
  TMinFilter MinFilter() const { return minFilter_; }
  void SetMinFilter(TMinFilter filter);
  TTextureMode TextureMode() const { return textureMode_; }
  void SetTextureMode(TTextureMode mode);
  TTextureWrap TextureWrap() const { return textureWrap_; }
  void SetTextureWrap(TTextureWrap wrap);

  /// Enabled and with a picture.
  bool IsActive() const { return !disabled_ && !image_.Empty(); }
  /// The GL texture name, made and filled on demand in the current context (0 when inactive).
  GLuint Handle();
  /// Makes the GL texture now, so that it is not made while a display list is compiled.
  void PrepareHandle() { Handle(); }
  void DestroyHandles();

  /// Enables 2D texturing with this texture on the main unit, or disables 2D texturing when
  /// the texture is inactive.
  void Apply(TRenderContextInfo &rci);
  void UnApply(TRenderContextInfo &rci);

  /// Called after every change of the picture or a setting.
  std::function<void()> OnChange;

private:
  void Changed(bool needsUpload);
  void Upload();
  void SetParameters();

  TPicture image_;
  bool disabled_ = true;
  TMagFilter magFilter_ = TMagFilter::maLinear;
  TMinFilter minFilter_ = TMinFilter::miLinearMipmapLinear;
  TTextureMode textureMode_ = TTextureMode::tmDecal;
  TTextureWrap textureWrap_ = TTextureWrap::twBoth;

  GLuint handle_ = 0;
  const void *context_ = nullptr;
  bool uploadNeeded_ = true;
  bool parametersNeeded_ = true;
};

} // namespace driftfield
