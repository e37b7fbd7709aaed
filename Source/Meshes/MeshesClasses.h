#pragma once

namespace driftfield {

/// Registers the model formats ("glsm", "3ds", "prj") and the mesh model's classes, and enters
/// the mesh scene objects in the component registry with their published properties, after
/// the scene classes they build on. Safe to call more than once. The first use of
/// ModelFormats() calls it, so that loading a model needs no registration first.
void RegisterMeshesClasses();

} // namespace driftfield
