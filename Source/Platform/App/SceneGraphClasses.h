#pragma once

#include "PublishedProperties.h"

// Enters the scene graph's component classes (scene, scene objects, viewer, cadencer,
// material library) in ComponentClasses() and publishes their properties to the form
// description, together with those of TForm. Safe to call more than once.
void RegisterSceneGraphClasses();
