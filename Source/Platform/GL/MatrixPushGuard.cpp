/*
 * Pushes and pops whichever stack the matrix mode selects, so the mode must match at both ends.
 */
#include <driftfield/Platform/GL/MatrixPushGuard.h>

#include <GL/gl.h>

namespace driftfield {

TMatrixPushGuard::TMatrixPushGuard() { glPushMatrix(); }

TMatrixPushGuard::TMatrixPushGuard(const TMatrix &m) : TMatrixPushGuard() { glMultMatrixf(m.Data()); }

TMatrixPushGuard::~TMatrixPushGuard() { glPopMatrix(); }

} // namespace driftfield
