/*
 * Remembers the routing in force, widens it, and restores it when destroyed.
 */
#include "RouteToAllUnits.h"

TRouteToAllUnits::TRouteToAllUnits(TTexCoordRouting &routing) : routing_(routing), saved_(routing.Units()) {
  routing_.RouteToAllUnits();
}

TRouteToAllUnits::~TRouteToAllUnits() { routing_.SetUnits(saved_); }
