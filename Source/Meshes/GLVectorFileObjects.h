#pragma once

/// \file
/// The mesh unit: the mesh model, the model-format registry, the mesh scene objects and the
/// native mesh format.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/GLGLSMVectorFile.h>
#include <driftfield/Meshes/GLMeshObjects.h>
#include <driftfield/Meshes/GLVectorFileRegistry.h>

namespace driftfield {

/// Registers the native format ("glsm"), the model's classes by name, and TGLFreeForm as a
/// component class with its published properties. Safe to call more than once.
void RegisterVectorFileObjectsClasses();

} // namespace driftfield
