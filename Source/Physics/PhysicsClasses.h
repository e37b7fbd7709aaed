#pragma once

namespace driftfield {

/// Enters the physics manager and objects in the component registry with their published
/// properties, and the behaviour, element and joint classes in the archive's class registry,
/// after the terrain and scene classes they build on. Safe to call more than once.
void RegisterPhysicsClasses();

} // namespace driftfield
