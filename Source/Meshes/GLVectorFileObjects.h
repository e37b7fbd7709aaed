#pragma once

// The mesh unit: the mesh model, the model-format registry, the mesh scene objects and the
// native mesh format.

#include "GLBaseMesh.h"
#include "GLGLSMVectorFile.h"
#include "GLMeshObjects.h"
#include "GLVectorFileRegistry.h"

// Registers the native format ("glsm"), the model's classes by name, and TGLFreeForm as a
// component class with its published properties. Safe to call more than once.
void RegisterVectorFileObjectsClasses();
