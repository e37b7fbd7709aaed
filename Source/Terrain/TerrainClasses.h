#pragma once

namespace driftfield {

/// Enters the height sources and the terrain renderer in the component registry and publishes
/// their properties to the form description, after the scene classes they build on. Safe to
/// call more than once.
void RegisterTerrainClasses();

} // namespace driftfield
