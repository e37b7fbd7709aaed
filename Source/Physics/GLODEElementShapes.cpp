/*
 * Turns a body's collision elements into visible child objects, one for each element of a kind it
 * knows. Sizes and placement are copied once, so a later change to an element does not reach its
 * shape, and a second call adds a second set of children.
 */
#include <driftfield/Physics/GLODEElementShapes.h>

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEElements.h>

#include <memory>

namespace driftfield {

namespace {

std::unique_ptr<TGLShape> ShapeOf(const TODEBaseElement &element) {
  if (const auto *box = dynamic_cast<const TODEElementBox *>(&element)) {
    auto cube = std::make_unique<TGLCube>(nullptr);
    cube->SetCubeWidth(box->BoxWidth());
    cube->SetCubeHeight(box->BoxHeight());
    cube->SetCubeDepth(box->BoxDepth());
    return cube;
  }
  if (const auto *ball = dynamic_cast<const TODEElementSphere *>(&element)) {
    auto sphere = std::make_unique<TGLSphere>(nullptr);
    sphere->SetRadius(ball->Radius());
    return sphere;
  }
  if (const auto *pill = dynamic_cast<const TODEElementCapsule *>(&element)) {
    auto capsule = std::make_unique<TGLCapsule>(nullptr);
    capsule->SetRadius(pill->Radius());
    capsule->SetLength(pill->Length());
    return capsule;
  }
  return nullptr;
}

} // namespace

std::vector<TGLShape *> AddElementShapes(const TODEElements &elements, TBaseSceneObject &parent) {
  std::vector<TGLShape *> shapes;
  for (int i = 0; i < elements.Count(); ++i) {
    const TODEBaseElement &element = *elements.Element(i);
    std::unique_ptr<TGLShape> shape = ShapeOf(element);
    // An element of another kind gives no shape, so places in the result can differ from element
    // indices: with a box, an unknown kind and a sphere, shapes[1] belongs to element 2.
    if (!shape)
      continue;
    shape->Position().SetAsVector(element.Position().AsVector());
    shape->Direction().SetAsVector(element.Direction().AsVector());
    shape->Up().SetAsVector(element.Up().AsVector());
    // Ownership moves to parent here; the returned pointers are borrowed.
    shapes.push_back(static_cast<TGLShape *>(parent.AddChild(std::move(shape))));
  }
  return shapes;
}

std::vector<TGLShape *> ShowElementsAsShapes(TBaseSceneObject &object) {
  if (auto *dynamic = object.Behaviours().Find<TGLODEDynamicBehaviour>())
    return AddElementShapes(dynamic->Elements(), object);
  return {};
}

} // namespace driftfield
