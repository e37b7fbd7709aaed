// A body shown by the shapes of its collision elements.
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEElementShapes.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include "PhysicsWorldTest.h"

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

// Gives a dynamic body three collision elements, asks ShowElementsAsShapes for their visible
// counterparts, and checks that the shapes come back in element order as children of the body,
// with matching kinds, sizes and places. The first test then moves the physics body and has the
// owner take over its pose, to show that the shapes follow. The second covers an object with no
// body behaviour. The fixture adds nothing to PhysicsWorldTest, whose scene and manager the tests
// use.
class ElementShapes : public PhysicsWorldTest {};

TEST_F(ElementShapes, EachElementGetsAShapeOfItsKindSizesAndPlace) {
  auto *body = scene->Objects().AddNewChild<TGLDummyCube>();
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(body);
  behaviour->SetManager(manager);
  auto *box = behaviour->CreateElement<TODEElementBox>();
  box->SetBoxWidth(1), box->SetBoxHeight(2), box->SetBoxDepth(3);
  box->Position().SetPoint(0, 0, 1);
  behaviour->CreateElement<TODEElementSphere>()->SetRadius(0.3f);
  auto *capsule = behaviour->CreateElement<TODEElementCapsule>();
  capsule->SetRadius(0.2f), capsule->SetLength(1.5f);
  // Laid along X on purpose: a shape left on its own Z axis would fail the axis check below.
  capsule->Direction().SetVector(1, 0, 0);
  capsule->Up().SetVector(0, 0, 1);

  const std::vector<TGLShape *> shapes = ShowElementsAsShapes(*body);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(body->Count(), 3);
  auto *cube = dynamic_cast<TGLCube *>(shapes[0]);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->Parent(), body);
  EXPECT_FLOAT_EQ(cube->CubeWidth(), 1);
  EXPECT_FLOAT_EQ(cube->CubeHeight(), 2);
  EXPECT_FLOAT_EQ(cube->CubeDepth(), 3);
  EXPECT_EQ(cube->Position().AsVector(), (TVector{0, 0, 1, 1}));
  auto *sphere = dynamic_cast<TGLSphere *>(shapes[1]);
  ASSERT_NE(sphere, nullptr);
  EXPECT_FLOAT_EQ(sphere->Radius(), 0.3f);
  auto *pill = dynamic_cast<TGLCapsule *>(shapes[2]);
  ASSERT_NE(pill, nullptr);
  EXPECT_FLOAT_EQ(pill->Radius(), 0.2f);
  EXPECT_FLOAT_EQ(pill->Length(), 1.5f);
  // The shape's axis (its local Z) lies along the element's, in the body's frame.
  const TVector axis = VectorTransform(TVector{0, 0, 1, 0}, pill->LocalMatrix());
  EXPECT_NEAR(axis.X, 1, 1e-6);
  EXPECT_NEAR(axis.Z, 0, 1e-6);

  // The shapes ride with the body.
  behaviour->PlaceBodyAtMatrix(CreateTranslationMatrix(TAffineVector{5, 0, 0}));
  behaviour->AlignOwnerToBody();
  // The cube keeps its local offset of (0, 0, 1), so with the body at x = 5 it stands at (5, 0, 1)
  // in the world.
  EXPECT_NEAR(cube->AbsolutePosition().X, 5, 1e-5);
  EXPECT_NEAR(cube->AbsolutePosition().Z, 1, 1e-5);
}

TEST_F(ElementShapes, AnObjectWithoutABodyGetsNone) {
  auto *plain = scene->Objects().AddNewChild<TGLDummyCube>();
  EXPECT_TRUE(ShowElementsAsShapes(*plain).empty());
  EXPECT_EQ(plain->Count(), 0);
}

} // namespace
