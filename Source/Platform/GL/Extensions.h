#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace driftfield {

/// The OpenGL extensions the engine uses when the driver offers them, looked up once per
/// context. Without a lookup (no context yet) every extension reads as missing.
struct TExtensions {
  bool ARB_multitexture = false;
  bool EXT_compiled_vertex_array = false;

  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
  PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB = nullptr;
  PFNGLLOCKARRAYSEXTPROC glLockArraysEXT = nullptr;
  PFNGLUNLOCKARRAYSEXTPROC glUnlockArraysEXT = nullptr;
};

const TExtensions &GLExtensions();
/// Reads the extensions of the current GLFW context.
void ReadGLExtensions();
/// Forgets them (the context has gone).
void ClearGLExtensions();

} // namespace driftfield
