// The primitive shapes: their triangles, their lighting through a real GL context (under Xvfb
// when there is no display), and their form description.
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Platform/Scene/SceneClasses.h>
#include <driftfield/Platform/Scene/Shapes.h>

#include "ViewedSceneTest.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

using namespace driftfield;

namespace {

// Checks the shape classes first as plain vertex data, without a window: geometry, sharing between
// equal shapes, refused sizes, and properties read from a form description. A table of named
// factories feeds the geometry test, which builds each shape afresh and walks its vertices and
// triangles. The last test puts shapes one at a time into a viewed scene, moves a light around
// them and reads pixels back. There each shape must leave the scene before the next one enters, or
// both would be drawn.
struct TShapeCase {
  const char *Name;
  std::function<std::unique_ptr<TGLShape>()> Make;
};

// The order matters: the geometry test finds the expected area by a shape's position in this
// table, so a new entry needs its area at the same position there.
const TShapeCase ShapeCases[] = {
    {"cube",
     [] {
       auto cube = std::make_unique<TGLCube>(nullptr);
       cube->SetCubeWidth(2), cube->SetCubeHeight(1), cube->SetCubeDepth(0.5f);
       return cube;
     }},
    {"sphere", [] { return std::make_unique<TGLSphere>(nullptr); }},
    {"cylinder",
     [] {
       auto cylinder = std::make_unique<TGLCylinder>(nullptr);
       cylinder->SetHeight(3);
       return cylinder;
     }},
    {"capsule",
     [] {
       auto capsule = std::make_unique<TGLCapsule>(nullptr);
       capsule->SetRadius(0.25f), capsule->SetLength(1.5f);
       return capsule;
     }},
    {"plane", [] { return std::make_unique<TGLPlane>(nullptr); }},
};

// The index counts vertices, not floats: vertex 5 is read from elements 15, 16 and 17.
TAffineVector At(const std::vector<float> &v, unsigned i) { return {v[i * 3], v[i * 3 + 1], v[i * 3 + 2]}; }

TEST(Shapes, EveryShapeIsClosedOutwardFacingTrianglesWithUnitNormalsInsideItsExtents) {
  for (const TShapeCase &c : ShapeCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TGLShape> shape = c.Make();
    const TShapeVertexData &d = shape->VertexData();
    const unsigned n = static_cast<unsigned>(d.VertexCount());
    // Without this an empty shape would pass, since the loops below would have nothing to look at.
    ASSERT_GT(n, 0u);
    ASSERT_EQ(d.Normals.size(), d.Positions.size());
    ASSERT_EQ(d.TexCoords.size(), n * 2);
    ASSERT_EQ(d.Indices.size() % 3, 0u);
    // Extents are half sizes around the origin, so comparing absolute values covers both sides at
    // once.
    const TVector half = shape->HalfExtents();
    double area = 0;
    for (unsigned i = 0; i < n; ++i) {
      const TAffineVector p = At(d.Positions, i), normal = At(d.Normals, i);
      EXPECT_NEAR(VectorLength(normal), 1, 1e-5) << "vertex " << i;
      EXPECT_LE(std::fabs(p.X), half.X + 1e-5f);
      EXPECT_LE(std::fabs(p.Y), half.Y + 1e-5f);
      EXPECT_LE(std::fabs(p.Z), half.Z + 1e-5f);
      // Each shape is convex around its origin (the plane through it): normals point away.
      EXPECT_GE(VectorDotProduct(normal, p), -1e-5f) << "vertex " << i;
    }
    for (std::size_t t = 0; t < d.Indices.size(); t += 3) {
      const unsigned a = d.Indices[t], b = d.Indices[t + 1], e = d.Indices[t + 2];
      // Fatal, because the lines below use these indices to read the vertex arrays.
      ASSERT_LT(std::max({a, b, e}), n);
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise, and its length is twice the triangle's area.
      const TAffineVector face = VectorCrossProduct(At(d.Positions, b) - At(d.Positions, a),
                                                    At(d.Positions, e) - At(d.Positions, a));
      // Only the direction of this sum counts, so it need not be scaled to unit length. A positive
      // product with the face means that winding and normals agree on which side is outside.
      const TAffineVector normals = At(d.Normals, a) + At(d.Normals, b) + At(d.Normals, e);
      EXPECT_GT(VectorDotProduct(face, normals), 0)
          << "triangle " << t / 3 << " counter-clockwise from outside";
      area += VectorLength(face) / 2;
    }
    // The surface of the smooth shapes within a few per cent of its formula.
    const double pi = 3.14159265358979;
    // Areas in table order. The cube of 2 x 1 x 0.5 has 2 * (2 + 1 + 0.5) = 7, and the sphere of
    // radius 0.5 about 3.14. The cylinder has its side, 9.42, and two caps, 1.57. The capsule has
    // a straight side 1.5 long, 2.36, and two half spheres, 0.79. The plane is 1 x 1.
    const double expected[] = {2 * (2 * 1 + 2 * 0.5 + 1 * 0.5), 4 * pi * 0.25,
                               2 * pi * 0.5 * 3 + 2 * pi * 0.25, 2 * pi * 0.25 * 1.5 + 4 * pi * 0.0625, 1};
    // The loop variable is a reference into the table, so the difference of the addresses is the
    // shape's index; a copy would break this. Flat triangles fall a little short of a curved
    // surface, hence the five per cent.
    EXPECT_NEAR(area, expected[&c - ShapeCases], expected[&c - ShapeCases] * 0.05);
  }
}

TEST(Shapes, CopiesShareTheirVertexDataAndASizeChangeMakesItAnew) {
  TGLSphere a(nullptr), b(nullptr);
  // Compares addresses, not contents: two spheres of equal size hand out the very same data.
  EXPECT_EQ(&a.VertexData(), &b.VertexData());
  b.SetRadius(2);
  EXPECT_NE(&a.VertexData(), &b.VertexData());
  // A sphere's vertices lie one radius from its centre, so an arbitrary one shows that the new
  // size was used.
  EXPECT_NEAR(VectorLength(At(b.VertexData().Positions, 5)), 2, 1e-5);
  b.SetSlices(5);
  // A grid has one more line of vertices than it has bands in each direction, here 6 * 9 = 54.
  EXPECT_EQ(b.VertexData().VertexCount(), (5 + 1) * (8 + 1));
}

TEST(Shapes, RefusesSizesAndCountsItCannotDrawNamingTheShape) {
  TGLCapsule capsule(nullptr);
  capsule.SetName("pill");
  // The values lie just outside or well outside the limits. NAN has a case of its own because it
  // compares false with every number, so a test for "0 or less" alone would let it through.
  const std::pair<std::function<void()>, const char *> cases[] = {
      {[&] { capsule.SetRadius(0); }, "TGLCapsule \"pill\": Radius must be a finite number above 0, not 0"},
      {[&] { capsule.SetLength(NAN); },
       "TGLCapsule \"pill\": Length must be a finite number above 0, not nan"},
      {[&] { capsule.SetSlices(2); }, "TGLCapsule \"pill\": Slices lies from 3 to 256, not 2"},
      {[&] { capsule.SetStacks(1000); }, "TGLCapsule \"pill\": Stacks lies from 1 to 256, not 1000"},
  };
  for (const auto &[call, message] : cases) {
    try {
      call();
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << "accepted: " << message;
    } catch (const EInvalidArgument &e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  EXPECT_FLOAT_EQ(capsule.Radius(), 0.5f) << "nothing changed";
}

TEST(Shapes, AFormDescriptionMakesShapesWithTheirSizesAndMaterial) {
  // The description names its classes as text, so they have to be registered before it is read.
  RegisterSceneClasses();
  TScene scene(nullptr);
  ReadFormDescription(scene, R"(Scene : TScene {
  ball : TGLSphere { Radius = 2  Slices = 24  Material.FrontProperties.Diffuse = (1, 0, 0) }
  crate : TGLCube { CubeWidth = 3  Position = (1, 2, 3) }
  post : TGLCylinder { Height = 4 }
  pill : TGLCapsule { Length = 2 }
  floor : TGLPlane { Width = 10  XTiles = 5 }
})",
                      "shapes.form", nullptr);
  // The cast gives null both for a missing object and for one of another class, so the assertion
  // covers both.
  auto *ball = dynamic_cast<TGLSphere *>(scene.FindSceneObject("ball"));
  ASSERT_NE(ball, nullptr);
  EXPECT_FLOAT_EQ(ball->Radius(), 2);
  EXPECT_EQ(ball->Slices(), 24);
  // The description gives three numbers; the fourth, alpha, comes out as 1.
  EXPECT_EQ(ball->Material().FrontProperties().Diffuse, (TColorVector{1, 0, 0, 1}));
  auto *crate = dynamic_cast<TGLCube *>(scene.FindSceneObject("crate"));
  ASSERT_NE(crate, nullptr);
  EXPECT_FLOAT_EQ(crate->CubeWidth(), 3);
  EXPECT_EQ(crate->Position().AsVector(), (TVector{1, 2, 3, 1}));
  EXPECT_FLOAT_EQ(dynamic_cast<TGLCylinder &>(*scene.FindSceneObject("post")).Height(), 4);
  EXPECT_FLOAT_EQ(dynamic_cast<TGLCapsule &>(*scene.FindSceneObject("pill")).Length(), 2);
  EXPECT_FLOAT_EQ(dynamic_cast<TGLPlane &>(*scene.FindSceneObject("floor")).XTiles(), 5);
}

using TPixel = TFramePixel;

TPixel ShapePixelAt(int x, int y) { return FramePixelAt(x, y); }

// A 64 x 64 form whose viewer looks from (0, 0, 5) down -Z at the origin, on black.
class ShapeView : public ViewedSceneTest {
protected:
  // On black, any green that is read back comes from the shape.
  ShapeView() : ViewedSceneTest(clBlack) {}
};

TEST_F(ShapeView, EachShapeIsLitFromTheLightsSideAndShowsItsMaterial) {
  auto *light = scene->Objects().AddNewChild<TGLLightSource>();
  // Unit shapes twice their size: the cube turned to show a face to each side, the axial shapes
  // standing up the view, the plane facing the camera.
  struct TLitCase {
    // Holds the shape only until the loop moves it into the scene.
    std::unique_ptr<TGLShape> Shape;
    TAffineVector Direction, Up;
  };
  TLitCase cases[] = {{std::make_unique<TGLCube>(nullptr), {1, 0, 1}, {0, 1, 0}},
                      {std::make_unique<TGLSphere>(nullptr), {0, 0, 1}, {0, 1, 0}},
                      {std::make_unique<TGLCylinder>(nullptr), {0, 1, 0}, {0, 0, 1}},
                      {std::make_unique<TGLCapsule>(nullptr), {0, 1, 0}, {0, 0, 1}},
                      {std::make_unique<TGLPlane>(nullptr), {0, 0, 1}, {0, 1, 0}}};
  for (TLitCase &c : cases) {
    SCOPED_TRACE(c.Shape->ClassName());
    // Asked before the shape is moved away, as c.Shape can't be used after that.
    const bool flat = dynamic_cast<TGLPlane *>(c.Shape.get()) != nullptr;
    TGLShape *shape = static_cast<TGLShape *>(scene->Objects().AddChild(std::move(c.Shape)));
    shape->Scale().SetVector(2, 2, 2);
    // The cube's (1, 0, 1) becomes about (0.71, 0, 0.71), an eighth of a turn, so that one edge
    // faces the camera with a face on either side of it.
    shape->Direction().SetAsAffineVector(VectorNormalize(c.Direction));
    shape->Up().SetAsAffineVector(c.Up);
    TFaceProperties paint = shape->Material().FrontProperties();
    // Without ambient colour, the green that is read back depends on the light falling on the
    // surface.
    paint.Ambient = {0, 0, 0, 1};
    paint.Diffuse = {0, 1, 0, 1};
    shape->Material().SetFrontProperties(paint);
    // To the right of the shape and on the camera's side. Pixels 36 and 28 lie four to the right
    // and four to the left of the centre, so the first is nearer the light.
    light->Position().SetPoint(5, 0, 5);
    form->PaintContents();
    const TPixel lit = ShapePixelAt(36, 32), dark = ShapePixelAt(28, 32);
    EXPECT_GT(lit[1], 40) << "green on the light's side";
    EXPECT_EQ(lit[0], 0);
    // A plane has the same normal everywhere, so its two pixels need not differ clearly.
    if (!flat) {
      EXPECT_GT(lit[1], dark[1] + 20) << "brighter towards the light";
    }
    EXPECT_EQ(ShapePixelAt(1, 1), (TPixel{0, 0, 0}));
    // From behind, nothing lights the side the camera sees.
    light->Position().SetPoint(0, 0, -50);
    // The light's new place shows only after another paint.
    form->PaintContents();
    EXPECT_LT(ShapePixelAt(32, 32)[1], 10);
    scene->Objects().ExtractChild(shape);
  }
}

} // namespace
