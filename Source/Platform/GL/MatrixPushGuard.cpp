#include "MatrixPushGuard.h"

#include <GL/gl.h>

TMatrixPushGuard::TMatrixPushGuard() { glPushMatrix(); }

TMatrixPushGuard::TMatrixPushGuard(const TMatrix &m) : TMatrixPushGuard() { glMultMatrixf(m.Data()); }

TMatrixPushGuard::~TMatrixPushGuard() { glPopMatrix(); }
