#pragma once

#include "Exceptions.h"
#include "Picture.h"

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TRenderContextInfo;

// A texture's picture could not be loaded; the message names the picture and the cause.
class ETexture : public Exception {
public:
  using Exception::Exception;
};

enum class TGLMagFilter : std::uint8_t { maNearest, maLinear };
enum class TGLMinFilter : std::uint8_t {
  miNearest,
  miLinear,
  miNearestMipmapNearest,
  miLinearMipmapNearest,
  miNearestMipmapLinear,
  miLinearMipmapLinear,
};
enum class TGLTextureMode : std::uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum class TGLTextureWrap : std::uint8_t { twBoth, twNone, twVertical, twHorizontal };

// A 2D texture made from a picture. Its GL object is made on first use in a context and
// remade after the picture or its settings change. The picture's top row is the texture's
// t = 1 edge.
class TGLTexture {
public:
  TGLTexture();
  ~TGLTexture();
  TGLTexture(const TGLTexture &) = delete;
  TGLTexture &operator=(const TGLTexture &) = delete;

  const TPicture &Image() const { return image_; }
  // Loads the picture from a file (BMP, JPEG or PNG); ETexture when it cannot, with the
  // texture unchanged.
  void LoadImageFromFile(const std::string &fileName);
  // The same from encoded bytes; sourceName appears in the message.
  void LoadImageFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName);
  void SetImage(const TPicture &picture);

  // A disabled texture is not applied (the default: a material shows no texture until told).
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool disabled);
  TGLMagFilter MagFilter() const { return magFilter_; }
  void SetMagFilter(TGLMagFilter filter);
  TGLMinFilter MinFilter() const { return minFilter_; }
  void SetMinFilter(TGLMinFilter filter);
  TGLTextureMode TextureMode() const { return textureMode_; }
  void SetTextureMode(TGLTextureMode mode);
  TGLTextureWrap TextureWrap() const { return textureWrap_; }
  void SetTextureWrap(TGLTextureWrap wrap);

  // Enabled and with a picture.
  bool IsActive() const { return !disabled_ && !image_.Empty(); }
  // The GL texture name, made and filled on demand in the current context (0 when inactive).
  GLuint Handle();
  // Makes the GL texture now, so that it is not made while a display list is compiled.
  void PrepareHandle() { Handle(); }
  void DestroyHandles();

  // Enables 2D texturing with this texture on the main unit, or disables 2D texturing when
  // the texture is inactive.
  void Apply(TRenderContextInfo &rci);
  void UnApply(TRenderContextInfo &rci);

  // Called after every change of the picture or a setting.
  std::function<void()> OnChange;

private:
  void Changed(bool needsUpload);
  void Upload();
  void SetParameters();

  TPicture image_;
  bool disabled_ = true;
  TGLMagFilter magFilter_ = TGLMagFilter::maLinear;
  TGLMinFilter minFilter_ = TGLMinFilter::miLinearMipmapLinear;
  TGLTextureMode textureMode_ = TGLTextureMode::tmDecal;
  TGLTextureWrap textureWrap_ = TGLTextureWrap::twBoth;

  GLuint handle_ = 0;
  const void *context_ = nullptr;
  bool uploadNeeded_ = true;
  bool parametersNeeded_ = true;
};
