/*
 * Keeps a picture and its sampling settings, and turns them into a GL texture when one is first
 * needed. Setters do not touch GL: they record what is out of date in two flags and call OnChange.
 * Handle, reached through Apply or PrepareHandle, then creates the texture if necessary, uploads
 * the pixels or sends the parameters, and clears the flags. A texture name counts only in the
 * context that made it, so Handle and DestroyHandles compare the stored context with the current
 * one.
 */
#include <driftfield/Platform/Materials/Texture.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/glu.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace driftfield {

namespace {

// Decides whether Upload builds a chain of smaller levels. With a mipmap filter and only level 0
// present, GL would treat the texture as incomplete and draw as if texturing were off.
bool IsMipmapFilter(TMinFilter f) { return f != TMinFilter::miNearest && f != TMinFilter::miLinear; }

GLint GLMinFilter(TMinFilter f) {
  switch (f) {
  case TMinFilter::miNearest:
    return GL_NEAREST;
  case TMinFilter::miLinear:
    return GL_LINEAR;
  case TMinFilter::miNearestMipmapNearest:
    return GL_NEAREST_MIPMAP_NEAREST;
  case TMinFilter::miLinearMipmapNearest:
    return GL_LINEAR_MIPMAP_NEAREST;
  case TMinFilter::miNearestMipmapLinear:
    return GL_NEAREST_MIPMAP_LINEAR;
  case TMinFilter::miLinearMipmapLinear:
    return GL_LINEAR_MIPMAP_LINEAR;
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  throw EAssertionFailed();
}

GLint GLMagFilter(TMagFilter f) {
  switch (f) {
  case TMagFilter::maNearest:
    return GL_NEAREST;
  case TMagFilter::maLinear:
    return GL_LINEAR;
  }
  throw EAssertionFailed();
}

GLint GLTextureMode(TTextureMode m) {
  switch (m) {
  case TTextureMode::tmDecal:
    return GL_DECAL;
  case TTextureMode::tmModulate:
    return GL_MODULATE;
  case TTextureMode::tmBlend:
    return GL_BLEND;
  case TTextureMode::tmReplace:
    return GL_REPLACE;
  }
  throw EAssertionFailed();
}

// Repeat along S and T for twBoth; clamp along the axes a wrap mode leaves out.
void GLWrap(TTextureWrap w, GLint &s, GLint &t) {
  switch (w) {
  case TTextureWrap::twBoth:
    s = t = GL_REPEAT;
    return;
  case TTextureWrap::twNone:
    s = t = GL_CLAMP_TO_EDGE;
    return;
  case TTextureWrap::twVertical:
    s = GL_CLAMP_TO_EDGE;
    t = GL_REPEAT;
    return;
  case TTextureWrap::twHorizontal:
    s = GL_REPEAT;
    t = GL_CLAMP_TO_EDGE;
    return;
  }
  throw EAssertionFailed();
}

} // namespace

TTexture::TTexture() {
  // Replacing the picture marks the pixels for upload through this hook, which is why SetImage
  // does not call Changed. Capturing this is sound because a TTexture cannot be copied.
  image_.OnChange = [this] { Changed(true); };
}

TTexture::~TTexture() { DestroyHandles(); }

void TTexture::LoadImageFromFile(const std::string &fileName) {
  TPicture picture;
  // Decoding goes into a local picture, so a failure leaves image_ and the GL texture as they
  // were.
  try {
    picture.LoadFromFile(fileName);
  } catch (const Exception &e) {
    throw ETexture("Cannot load texture " + fileName + ": " + e.Message());
  } catch (const std::bad_alloc &) {
    // A picture within every limit may still not fit in the memory left; the caller treats
    // that as a texture it cannot have, not as the end of the program.
    throw ETexture("Cannot load texture " + fileName + ": out of memory");
  }
  SetImage(std::move(picture));
}

void TTexture::LoadImageFromBytes(const std::vector<std::uint8_t> &bytes, const std::string &sourceName) {
  TPicture picture;
  try {
    picture.LoadFromBytes(bytes, sourceName);
  } catch (const Exception &e) {
    throw ETexture("Cannot load texture " + sourceName + ": " + e.Message());
  } catch (const std::bad_alloc &) {
    throw ETexture("Cannot load texture " + sourceName + ": out of memory");
  }
  SetImage(std::move(picture));
}

void TTexture::SetImage(const TPicture &picture) { image_.Assign(picture); }

void TTexture::SetImage(TPicture &&picture) { image_.Assign(std::move(picture)); }

// The GL texture is kept while disabled, so enabling it again needs no new upload.
void TTexture::SetDisabled(bool disabled) {
  if (disabled_ == disabled)
    return;
  disabled_ = disabled;
  Changed(false);
}

void TTexture::SetMagFilter(TMagFilter filter) {
  // The names stand in the order of the enumerators. The check comes before the value is stored,
  // so that GLMagFilter is not handed one it cannot translate.
  RequireEnumMember("TTexture", "MagFilter", filter, {"maNearest", "maLinear"});
  if (magFilter_ == filter)
    return;
  magFilter_ = filter;
  parametersNeeded_ = true;
  Changed(false);
}

void TTexture::SetMinFilter(TMinFilter filter) {
  RequireEnumMember("TTexture", "MinFilter", filter,
                    {"miNearest", "miLinear", "miNearestMipmapNearest", "miLinearMipmapNearest",
                     "miNearestMipmapLinear", "miLinearMipmapLinear"});
  if (minFilter_ == filter)
    return;
  // Switching to or from mipmaps changes what must be uploaded.
  const bool upload = IsMipmapFilter(filter) != IsMipmapFilter(minFilter_);
  // Stored after the comparison, which needs the old filter. Going from miNearest to miLinear
  // sends parameters only; going from miLinear to miLinearMipmapLinear uploads as well.
  minFilter_ = filter;
  parametersNeeded_ = true;
  Changed(upload);
}

void TTexture::SetTextureMode(TTextureMode mode) {
  RequireEnumMember("TTexture", "TextureMode", mode, {"tmDecal", "tmModulate", "tmBlend", "tmReplace"});
  if (textureMode_ == mode)
    return;
  // No flag is set, because the mode belongs to the texture environment and not to the texture
  // object; Apply sends it whenever an active texture is applied.
  textureMode_ = mode;
  Changed(false);
}

void TTexture::SetTextureWrap(TTextureWrap wrap) {
  RequireEnumMember("TTexture", "TextureWrap", wrap, {"twBoth", "twNone", "twVertical", "twHorizontal"});
  if (textureWrap_ == wrap)
    return;
  textureWrap_ = wrap;
  parametersNeeded_ = true;
  Changed(false);
}

// The flag is raised before OnChange, so a listener that asks for the handle at once gets the new
// content. Passing false leaves an upload that is already pending in place.
void TTexture::Changed(bool needsUpload) {
  if (needsUpload)
    uploadNeeded_ = true;
  if (OnChange)
    OnChange();
}

GLuint TTexture::Handle() {
  if (!IsActive())
    return 0;
  // Needs the context that will draw to be current, since the texture is created in it.
  const void *context = glfwGetCurrentContext();
  if (handle_ != 0 && context_ != context) {
    // Made in a context that has gone: that context took the texture with it.
    handle_ = 0;
  }
  if (handle_ == 0) {
    glGenTextures(1, &handle_);
    context_ = context;
    // A newly generated name has neither pixels nor settings, whatever the flags said before.
    uploadNeeded_ = parametersNeeded_ = true;
  }
  if (uploadNeeded_ || parametersNeeded_) {
    GLint previous = 0;
    // This binding goes directly to GL and not through the state cache, so the earlier one is put
    // back to keep the cache's record true.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, handle_);
    if (uploadNeeded_)
      Upload();
    // Runs after an upload too, even if only the pixels had changed.
    SetParameters();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  }
  return handle_;
}

void TTexture::Upload() {
  const int w = image_.Width(), h = image_.Height();
  // GL takes the first row as t = 0, the bottom of the picture.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  // Copies the rows in reverse: with a height of 3, row 0 goes to 2, row 1 stays and row 2 goes to
  // 0. Neither size is zero here, because Handle returns early for an empty picture.
  for (int y = 0; y < h; ++y)
    std::memcpy(&rows[static_cast<std::size_t>(h - 1 - y) * stride],
                image_.Pixels() + static_cast<std::size_t>(y) * stride, stride);
  // The rows have no padding. At an alignment of 8, a width of 3 would make GL step 16 bytes a row
  // where the data has 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (IsMipmapFilter(minFilter_)) {
    // GLU scales the picture to sizes GL accepts by itself, so this branch needs no test against
    // the maximum.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  } else {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Each side is limited separately: 5000 by 1000 with a maximum of 4096 becomes 4096 by 1000.
    // Texture coordinates run from 0 to 1 either way, so the picture still covers the same area.
    if (w > maxSize || h > maxSize) {
      const int sw = std::min(w, maxSize), sh = std::min(h, maxSize);
      std::vector<std::uint8_t> scaled(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4);
      gluScaleImage(GL_RGBA, w, h, GL_UNSIGNED_BYTE, rows.data(), sw, sh, GL_UNSIGNED_BYTE, scaled.data());
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
  }
  uploadNeeded_ = false;
}

// Acts on whatever texture is bound, so Handle must have bound this one first.
void TTexture::SetParameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLMagFilter(magFilter_));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLMinFilter(minFilter_));
  GLint s, t;
  GLWrap(textureWrap_, s, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
  parametersNeeded_ = false;
}

void TTexture::DestroyHandles() {
  // In another context the same number may name a different texture, so there the name is
  // forgotten without a delete call.
  if (handle_ != 0 && context_ == glfwGetCurrentContext())
    glDeleteTextures(1, &handle_);
  // The two flags can stay as they are, since Handle raises both when it generates the next name.
  handle_ = 0;
  context_ = nullptr;
}

void TTexture::Apply(TRenderContextInfo &rci) {
  TStateCache *states = rci.GLStates;
  // Texturing is switched off explicitly, or a texture enabled by earlier drawing would show on
  // this geometry.
  if (!IsActive()) {
    if (states)
      states->Disable(GL_TEXTURE_2D);
    else
      glDisable(GL_TEXTURE_2D);
    return;
  }
  // Fetched before the binding below, because Handle may bind the texture for an upload and then
  // restore the previous one.
  const GLuint name = Handle();
  if (states) {
    states->Enable(GL_TEXTURE_2D);
    states->BindTexture(0, name);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLTextureMode(textureMode_));
}

void TTexture::UnApply(TRenderContextInfo &rci) {
  // An inactive texture enabled nothing in Apply. For an active one texturing is turned off, but
  // the texture stays bound.
  if (!IsActive())
    return;
  if (rci.GLStates)
    rci.GLStates->Disable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

} // namespace driftfield
