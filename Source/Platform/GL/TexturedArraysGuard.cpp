/*
 * Declares two client arrays on construction, lets them be moved, and disables them on
 * destruction. Each step widens the routing only while it runs, so drawing code in between sees
 * the caller's own routing.
 */
#include <driftfield/Platform/GL/TexturedArraysGuard.h>

#include "Internal/RouteToAllUnits.h"

namespace driftfield {

TTexturedArraysGuard::TTexturedArraysGuard(TTexCoordRouting &routing, const void *positions,
                                           const void *texCoords)
    : routing_(routing), positions_(positions), texCoords_(texCoords) {
  TRouteToAllUnits all(routing_);
  glEnableClientState(GL_VERTEX_ARRAY);
  routing_.EnableClientState();
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  routing_.TexCoordPointer(2, GL_FLOAT, 0, texCoords);
}

void TTexturedArraysGuard::PointAt(const void *positions, const void *texCoords) {
  // Comparing addresses is enough: new contents at the same place need no new declaration.
  if (positions == positions_ && texCoords == texCoords_)
    return;
  TRouteToAllUnits all(routing_);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  routing_.TexCoordPointer(2, GL_FLOAT, 0, texCoords);
  positions_ = positions;
  texCoords_ = texCoords;
}

TTexturedArraysGuard::~TTexturedArraysGuard() {
  // The units are worked out again here, so the reservation and extension table must be as they
  // were at construction for the same arrays to be disabled.
  TRouteToAllUnits all(routing_);
  glDisableClientState(GL_VERTEX_ARRAY);
  routing_.DisableClientState();
}

} // namespace driftfield
