/*
 * Makes a display-list name on first request and remembers the context it came from, so that it is
 * deleted only while that context is current.
 */
#include <driftfield/Platform/GL/ListHandle.h>

#include <driftfield/Platform/Core/Exceptions.h>

#include <GLFW/glfw3.h>

namespace driftfield {

GLuint TListHandle::AllocateHandle() {
  if (handle_ == 0) {
    context_ = glfwGetCurrentContext();
    if (context_ == nullptr)
      throw EInvalidOperation("No GL context to make a display list in");
    handle_ = glGenLists(1);
    if (handle_ == 0)
      throw Exception("GL could not make a display list");
  }
  return handle_;
}

void TListHandle::DestroyHandle() {
  // In another context the same number may name a different list.
  if (handle_ != 0 && context_ == glfwGetCurrentContext())
    glDeleteLists(handle_, 1);
  handle_ = 0;
  context_ = nullptr;
}

} // namespace driftfield
