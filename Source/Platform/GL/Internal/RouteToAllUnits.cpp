/*
 * Saves the routing in force before widening it, and hands it back on destruction.
 */
#include "RouteToAllUnits.h"

namespace driftfield {

TRouteToAllUnits::TRouteToAllUnits(TTexCoordRouting &routing) : routing_(routing), saved_(routing.Units()) {
  routing_.RouteToAllUnits();
}

TRouteToAllUnits::~TRouteToAllUnits() { routing_.SetUnits(saved_); }

} // namespace driftfield
