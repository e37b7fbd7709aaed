#pragma once

/// \file
/// The modelview matrix pushed for a scope and popped when it ends, also when drawing raises,
/// so that a failed frame cannot leave the matrix stack deeper than it found it.

#include <driftfield/Platform/Math/VectorTypes.h>

namespace driftfield {

class TMatrixPushGuard {
public:
  /// Pushes the current matrix; the owner changes the copy on top as it likes.
  TMatrixPushGuard();
  /// Pushes the current matrix and multiplies the copy on top by m.
  explicit TMatrixPushGuard(const TMatrix &m);
  ~TMatrixPushGuard();
  TMatrixPushGuard(const TMatrixPushGuard &) = delete;
  TMatrixPushGuard &operator=(const TMatrixPushGuard &) = delete;
};

} // namespace driftfield
