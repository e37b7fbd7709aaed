#pragma once

#include <driftfield/Platform/Scene/Shapes.h>

#include <vector>

namespace driftfield {

class TBaseSceneObject;
class TODEElements;

/// Shows each collision element as a shape of its kind and sizes (a box as a cube, a sphere
/// as a sphere, a capsule as a capsule), made a child of parent and placed where the element
/// sits in the body's frame; returns the shapes in the elements' order, for their material.
std::vector<TGLShape *> AddElementShapes(const TODEElements &elements, TBaseSceneObject &parent);

/// The same for the elements of object's dynamic behaviour, as children of object: the one
/// call that makes a body visible, so that it needs no drawing of its own. A body without a
/// dynamic behaviour gets no shapes.
std::vector<TGLShape *> ShowElementsAsShapes(TBaseSceneObject &object);

} // namespace driftfield
