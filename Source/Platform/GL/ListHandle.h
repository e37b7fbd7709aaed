#pragma once

#include <GL/gl.h>

namespace driftfield {

/// A display-list name of the GL context that was current when it was allocated. It is freed
/// only in that context: a list whose context has gone is simply forgotten.
class TListHandle {
public:
  TListHandle() = default;
  ~TListHandle() { DestroyHandle(); }
  TListHandle(const TListHandle &) = delete;
  TListHandle &operator=(const TListHandle &) = delete;

  GLuint Handle() const { return handle_; }
  /// Allocates a name when there is none; returns it.
  GLuint AllocateHandle();
  void DestroyHandle();

private:
  GLuint handle_ = 0;
  const void *context_ = nullptr;
};

} // namespace driftfield
