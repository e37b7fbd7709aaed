#pragma once

namespace driftfield {

/// Enters the scene graph's classes (scene, scene objects, dummy cube, proxy, camera, light)
/// in the component registry and publishes their properties to the form description, after
/// the material classes they build on. Safe to call more than once.
void RegisterSceneClasses();

} // namespace driftfield
