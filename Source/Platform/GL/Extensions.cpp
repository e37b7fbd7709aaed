/*
 * Keeps one table of extension entry points for the whole program, filled from the current GLFW
 * context and emptied when that context goes. Callers get a const reference to the table itself,
 * so a later read or clear shows through it. An extension's flag is set only when it is reported
 * as supported and each entry point looked up for it was found, so the flag is what to test before
 * calling through the pointers.
 */
#include <driftfield/Platform/GL/Extensions.h>

#include <GLFW/glfw3.h>

namespace driftfield {

namespace {
TExtensions &Extensions() {
  static TExtensions extensions;
  return extensions;
}

template <typename F> F Lookup(const char *name) { return reinterpret_cast<F>(glfwGetProcAddress(name)); }
} // namespace

const TExtensions &GLExtensions() { return Extensions(); }

void ReadGLExtensions() {
  // Built aside and assigned whole, so a read without a current context leaves an empty table
  // rather than old pointers.
  TExtensions e;
  if (glfwGetCurrentContext()) {
    if (glfwExtensionSupported("GL_ARB_multitexture")) {
      e.glActiveTextureARB = Lookup<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
      e.glClientActiveTextureARB = Lookup<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
      e.glMultiTexCoord2fvARB = Lookup<PFNGLMULTITEXCOORD2FVARBPROC>("glMultiTexCoord2fvARB");
      e.ARB_multitexture = e.glActiveTextureARB && e.glClientActiveTextureARB && e.glMultiTexCoord2fvARB;
    }
    if (glfwExtensionSupported("GL_EXT_compiled_vertex_array")) {
      e.glLockArraysEXT = Lookup<PFNGLLOCKARRAYSEXTPROC>("glLockArraysEXT");
      e.glUnlockArraysEXT = Lookup<PFNGLUNLOCKARRAYSEXTPROC>("glUnlockArraysEXT");
      e.EXT_compiled_vertex_array = e.glLockArraysEXT && e.glUnlockArraysEXT;
    }
  }
  Extensions() = e;
}

void ClearGLExtensions() { Extensions() = TExtensions{}; }

} // namespace driftfield
