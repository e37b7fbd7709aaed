#include <driftfield/Platform/GL/TexturedArraysGuard.h>

#include "Internal/RouteToAllUnits.h"

namespace driftfield {

TTexturedArraysGuard::TTexturedArraysGuard(TTexCoordRouting &routing, const void *positions,
                                           const void *texCoords)
    : routing_(routing) {
  TRouteToAllUnits all(routing_);
  glEnableClientState(GL_VERTEX_ARRAY);
  routing_.EnableClientState();
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  routing_.TexCoordPointer(2, GL_FLOAT, 0, texCoords);
}

TTexturedArraysGuard::~TTexturedArraysGuard() {
  TRouteToAllUnits all(routing_);
  glDisableClientState(GL_VERTEX_ARRAY);
  routing_.DisableClientState();
}

} // namespace driftfield
