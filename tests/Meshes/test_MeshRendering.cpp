// Drawing meshes in a real GL context: the display list, face-group materials, the front face,
// face culling, and pixels on the screen.

#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "GLTestWindow.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// A mesh object that counts how often it emits its commands, and notes the front face then.
class TProbeMeshObject : public TMeshObject {
public:
  using TMeshObject::TMeshObject;
  // Both overrides note their facts before handing on to the base, so a count rises once per
  // emission. Replaying a display list does not come through here.
  void EmitGL(TRenderContextInfo &rci) override {
    ++Emits;
    // GL never stores glGetIntegerv in a display list but runs it at once, so this is the front
    // face in force while the commands are emitted.
    glGetIntegerv(GL_FRONT_FACE, &FrontFace);
    TMeshObject::EmitGL(rci);
  }
  int Emits = 0;
  GLint FrontFace = 0;
};

// A face group that notes the order groups are drawn in.
class TRecordingGroup : public TFGVertexIndexList {
public:
  // The log is kept by reference and touched only in EmitGL, so it has to live through every draw
  // that emits, but may go before the group does.
  TRecordingGroup(TFaceGroups *groups, std::vector<int> &log, int id)
      : TFGVertexIndexList(groups), log_(log), id_(id) {}
  void EmitGL(TRenderContextInfo &rci) override {
    log_.push_back(id_);
    TFGVertexIndexList::EmitGL(rci);
  }

private:
  std::vector<int> &log_;
  int id_;
};

// A library material that counts its applications and may switch face culling on or off.
class TProbeLibMaterial : public TGLLibMaterial {
public:
  using TGLLibMaterial::TGLLibMaterial;
  // Culling is switched before the base applies the material: 0 disables it, 1 enables it, and any
  // other value leaves it as it was.
  void Apply(TRenderContextInfo &rci) override {
    ++Applied;
    if (Culling == 0)
      rci.GLStates->Disable(GL_CULL_FACE);
    else if (Culling == 1)
      rci.GLStates->Enable(GL_CULL_FACE);
    TGLLibMaterial::Apply(rci);
  }
  int Applied = 0;
  int Culling = -1; // -1 leaves culling alone
};

// The cast holds because the material handed to the library is the probe made here. The library
// keeps it, so the reference is dead once the material is deleted or the library goes.
TProbeLibMaterial &AddProbe(TGLMaterialLibrary &library, const std::string &name) {
  return static_cast<TProbeLibMaterial &>(
      *library.AddMaterial(std::make_unique<TProbeLibMaterial>(&library), name));
}

// The unit square as one mesh object of mesh, its faces in groups keyed by keys.
TProbeMeshObject &AddSquare(TGLBaseMesh &mesh, const std::vector<std::string> &keys,
                            std::vector<int> *log = nullptr) {
  // The object joins the mesh's own list; callers get a borrowed reference for reading its
  // counters and adding to it.
  auto &mo = *new TProbeMeshObject(&mesh.MeshList());
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  // The corners run counter-clockwise seen from +Z, so they agree with the normals below. Only the
  // first names its type: the list's element type is deduced from it.
  for (const TAffineVector &p : {TAffineVector{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}) {
    mo.Positions.Append(p);
    mo.VertexNormals.Add(0, 0, 1);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Ids count from 1, so keys A, B, A are logged as 1, 2, 3 when the groups are drawn in the
    // order they were made.
    TFGVertexIndexList &group = log ? *new TRecordingGroup(&mo.Groups, *log, static_cast<int>(i + 1))
                                    : *TFGVertexIndexList::CreateIn(&mo.Groups);
    group.MaterialKey = keys[i];
    // Even groups take one half of the square and odd groups the other. A third key draws the
    // first half again, which matters to tests that count draws but not to the picture.
    group.PositionIndexes.AddIntegers(i % 2 ? std::initializer_list<int>{0, 2, 3}
                                            : std::initializer_list<int>{0, 1, 2});
  }
  // The containers above are filled directly, so the mesh is told of the change once, after the
  // last of them.
  mesh.ModelChanged();
  return mo;
}

// Paints the mesh on its own, with neither scene nor viewer, so a test can set fields of rci
// between paints.
void Draw(TGLBaseMesh &mesh, TRenderContextInfo &rci) { mesh.DrawObject(rci, true, false); }

} // namespace

class MeshRendering : public testing::Test {
protected:
  // The window and its GL context are shared between tests, so state that one test leaves behind
  // is met by the next. The pointer is borrowed.
  void SetUp() override { window_ = &SharedGLTestWindow(); }
  // This runs after the test's locals are destroyed, so errors raised while meshes and libraries
  // go are caught too, and are not blamed on the next test.
  void TearDown() override { EXPECT_EQ(TGLTestWindow::TakeGLError(), GLenum(GL_NO_ERROR)); }
  TGLTestWindow *window_ = nullptr;
};

TEST_F(MeshRendering, TheListIsCompiledOnTheFirstPaintAndReplayedAfter) {
  TGLFreeForm mesh(nullptr);
  TProbeMeshObject &mo = AddSquare(mesh, {""});
  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  EXPECT_EQ(mo.Emits, 1);
  Draw(mesh, rci);
  Draw(mesh, rci);
  EXPECT_EQ(mo.Emits, 1) << "later paints replay the list";
  EXPECT_FALSE(mesh.StructureIsStale());

  // Two paints follow the change but the count goes only from 1 to 2: the first records a new list
  // and the second replays it.
  mesh.SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  Draw(mesh, rci);
  Draw(mesh, rci);
  EXPECT_EQ(mo.Emits, 2) << "a structure change compiles the list once more";

  // Direct drawing and enclosing lists skip the object's own list.
  rci.CompilingGroupList = true;
  // The object's own list is fresh here, yet the count rises to 3: GL cannot begin one list while
  // another is being recorded, so the commands must be emitted into the outer one.
  Draw(mesh, rci);
  EXPECT_EQ(mo.Emits, 3);
}

TEST_F(MeshRendering, ALoadMakesTheListStale) {
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {}, {SquareMesh3DS()});
  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  EXPECT_FALSE(mesh.StructureIsStale());
  // The second load brings the same square, so it is the loading itself that makes the list stale,
  // not a difference in the geometry.
  LoadModel3DS(mesh, {}, {SquareMesh3DS()});
  EXPECT_TRUE(mesh.StructureIsStale());
}

TEST_F(MeshRendering, GroupsAreDrawnWithTheirMaterialsInOrderOrBatched) {
  struct {
    const char *Name;
    bool Batched;
    std::vector<int> Order;
    // With keys A, B, A, drawing per group applies A, B and A again, so A counts 2. Batching draws
    // groups 1 and 3 together under one application, then group 2.
    int AppliedA;
  } cases[] = {{"PerGroup", false, {1, 2, 3}, 2}, {"Batched", true, {1, 3, 2}, 1}};
  for (const auto &c : cases) {
    // Library, mesh and log are made anew for each case, so the counters start from 0.
    TGLMaterialLibrary library(nullptr);
    TProbeLibMaterial &a = AddProbe(library, "A");
    TProbeLibMaterial &b = AddProbe(library, "B");
    TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    std::vector<int> order;
    TProbeMeshObject &mo = AddSquare(mesh, {"A", "B", "A"}, &order);
    if (c.Batched)
      mo.DrawOptions = odoBatchByMaterial;
    TRenderContextInfo rci = window_->Pass();
    Draw(mesh, rci);
    EXPECT_EQ(order, c.Order) << c.Name;
    EXPECT_EQ(a.Applied, c.AppliedA) << c.Name;
    EXPECT_EQ(b.Applied, 1) << c.Name;
    EXPECT_TRUE(mesh.MaterialsResolved());
    EXPECT_EQ(rci.PassMaterialLibrary, nullptr) << "the pass forgets the library after the mesh";
  }
}

TEST_F(MeshRendering, ADeletedLibraryMaterialIsUnresolvedInEveryMeshThatUsesIt) {
  TGLMaterialLibrary library(nullptr);
  AddProbe(library, "A");
  TProbeLibMaterial &b = AddProbe(library, "B");
  TGLFreeForm first(nullptr), second(nullptr);
  first.SetMaterialLibrary(&library);
  second.SetMaterialLibrary(&library);
  TProbeMeshObject &one = AddSquare(first, {"A", "B"});
  TProbeMeshObject &two = AddSquare(second, {"A"});
  TRenderContextInfo rci = window_->Pass();
  Draw(first, rci);
  Draw(second, rci);
  // Without a resolved pointer to begin with, finding null after the deletion would prove nothing.
  ASSERT_NE(two.Groups.ItemAt(0)->ResolvedMaterial, nullptr);

  library.DeleteMaterial(library.IndexOf(library.LibMaterialByName("A")));
  // These checks come before any new draw, so the deletion itself must have cleared the pointers
  // in both meshes.
  EXPECT_EQ(one.Groups.ItemAt(0)->ResolvedMaterial, nullptr);
  EXPECT_EQ(two.Groups.ItemAt(0)->ResolvedMaterial, nullptr);
  EXPECT_TRUE(first.StructureIsStale()) << "the list that applied it is built anew";
  Draw(first, rci);
  Draw(second, rci);
  // The group still carries the key A, but the redraw finds no material of that name and leaves
  // the pointer null.
  EXPECT_EQ(one.Groups.ItemAt(0)->ResolvedMaterial, nullptr);
  EXPECT_EQ(one.Groups.ItemAt(1)->ResolvedMaterial, &b);
  // B was applied once when the first list was recorded and once when it was rebuilt. The second
  // mesh has no group that uses it.
  EXPECT_EQ(b.Applied, 2);
  // The meshes still hear of the materials they use now.
  library.DeleteMaterial(library.IndexOf(&b));
  EXPECT_EQ(one.Groups.ItemAt(1)->ResolvedMaterial, nullptr);
  // Both materials are gone now, and b refers to a deleted object, so this draw has to manage
  // without either.
  Draw(first, rci);
}

TEST_F(MeshRendering, WithoutALibraryOrMaterialsNoLibraryMaterialIsApplied) {
  TGLMaterialLibrary library(nullptr);
  TProbeLibMaterial &a = AddProbe(library, "A");
  TGLFreeForm mesh(nullptr);
  std::vector<int> order;
  AddSquare(mesh, {"A", "Missing"}, &order);
  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  EXPECT_EQ(order, (std::vector<int>{1, 2})) << "groups without a material are drawn all the same";

  // From here the library does hold an A, so only the mesh's switch, and after it the pass's flag,
  // keep it from being applied.
  mesh.SetMaterialLibrary(&library);
  mesh.SetUseMeshMaterials(false);
  Draw(mesh, rci);
  EXPECT_FALSE(mesh.MaterialsResolved());

  mesh.SetUseMeshMaterials(true);
  rci.WithoutMaterials = true;
  Draw(mesh, rci);
  EXPECT_EQ(a.Applied, 0);
  // Three draws logged both groups each time, so none of them merely replayed an earlier list.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST_F(MeshRendering, FaceCullingComesBackToTheViewersSetting) {
  for (const bool viewerCulls : {true, false}) {
    TGLMaterialLibrary library(nullptr);
    // The material sets the opposite of the viewer's choice. If it agreed, the check below would
    // pass even with nothing restored.
    AddProbe(library, "A").Culling = viewerCulls ? 0 : 1;
    TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    AddSquare(mesh, {"A"});
    TRenderContextInfo rci = window_->Pass();
    rci.FaceCulling = viewerCulls;
    // The pass is told the viewer's setting and GL is put in the same state, as the two must agree
    // before the draw.
    window_->States().SetEnabled(GL_CULL_FACE, viewerCulls);
    Draw(mesh, rci);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), viewerCulls ? GL_TRUE : GL_FALSE) << "viewer culls: " << viewerCulls;
  }
}

TEST_F(MeshRendering, InvertedNormalsDrawWithTheFrontFaceTurned) {
  TGLFreeForm mesh(nullptr);
  TProbeMeshObject &mo = AddSquare(mesh, {""});
  mesh.SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  // The probe read this in the middle of the draw, while the query below reads the state after it:
  // the turn must last only as long as the mesh is drawn.
  EXPECT_EQ(mo.FrontFace, GL_CW);
  GLint after = 0;
  glGetIntegerv(GL_FRONT_FACE, &after);
  EXPECT_EQ(after, GL_CCW);

  // A number that is no member is refused where it is set, before a draw could meet it.
  mesh.SetName("square");
  // A plain try block is used because the message is checked as well as the type. The failure line
  // is reached only if the value was accepted.
  try {
    mesh.SetNormalsOrientation(static_cast<TMeshNormalsOrientation>(5));
    ADD_FAILURE() << "taken";
  } catch (const EInvalidArgument &e) {
    EXPECT_STREQ(e.what(), "TGLFreeForm square: NormalsOrientation 5 is none of mnoDefault, mnoInvert");
  }
  EXPECT_EQ(mesh.NormalsOrientation(), TMeshNormalsOrientation::mnoInvert);
}

TEST_F(MeshRendering, EveryModeAndGroupClassDrawsAndLeavesNoArraysBound) {
  TGLMaterialLibrary lightmaps(nullptr);
  TGLLibMaterial &lightmap = *lightmaps.AddMaterial("Light");
  TPicture picture;
  // Four bytes for each of 2 x 2 pixels make 16.
  picture.SetPixels(2, 2, std::vector<std::uint8_t>(16, 200));
  lightmap.Material().Texture().SetImage(picture);
  lightmap.Material().Texture().SetDisabled(false);

  TGLFreeForm mesh(nullptr);
  mesh.SetLightmapLibrary(&lightmaps);
  TProbeMeshObject &faces = AddSquare(mesh, {"", ""});
  // One entry for each of the square's four positions, so that these arrays can be sent along with
  // them.
  faces.LightmapCoords.SetCount(4);
  faces.Groups.ItemAt(0)->LightmapSlot = 0;
  faces.TextureCoords.SetCount(4);
  auto &separate = *TFGVertexNormalTexIndexList::CreateIn(&faces.Groups);
  separate.PositionIndexes.AddIntegers({0, 1, 2, 3});
  // As a fan, indexes 0, 1, 2, 3 give the triangles 0 1 2 and 0 2 3.
  separate.GroupMode = TFaceGroupDrawMode::fdmTriangleFan;
  auto &corners = *TFGIndexTexCoordList::CreateIn(&faces.Groups);
  corners.PositionIndexes.AddIntegers({0, 1, 2, 3});
  // These coordinates belong to the group's indexes, not to the object's vertices, so there are
  // four for the four indexes above.
  corners.CornerTexCoords.SetCount(4);
  corners.GroupMode = TFaceGroupDrawMode::fdmTriangleStrip;
  TFGVertexIndexList::CreateIn(&faces.Groups); // empty: draws nothing

  auto &coloured = *new TMeshObject(&mesh.MeshList());
  for (int i = 0; i < 3; ++i) {
    coloured.Positions.Add(static_cast<float>(i), 1, 0);
    coloured.VertexColors.Append({1, 0, 0, 1});
  }
  auto &strip = *new TMeshObject(&mesh.MeshList());
  strip.DrawMode = TMeshObjectDrawMode::odmTriangleStrip;
  strip.Positions.SetCount(4);
  strip.VertexNormals.SetCount(3); // another count than the positions: no normals sent
  auto &hidden = *new TMeshObject(&mesh.MeshList());
  // No such mode exists, so a hidden object must be passed over before its mode is acted on.
  hidden.DrawMode = static_cast<TMeshObjectDrawMode>(9);
  hidden.Shown = false;
  auto &noGroups = *new TMeshObject(&mesh.MeshList());
  noGroups.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  mesh.ModelChanged();

  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  // Errors are taken here so that they are laid to this draw and not to the failing one further
  // down.
  EXPECT_EQ(TGLTestWindow::TakeGLError(), GLenum(GL_NO_ERROR));
  for (const TMeshObject *mo : mesh.MeshList()) {
    EXPECT_FALSE(mo->ArraysBound());
    EXPECT_FALSE(mo->LightmapUnitOn());
  }
  EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), GL_FALSE) << "colours leave colour material as they found it";
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);

  faces.Groups.ItemAt(0)->LightmapSlot = 5;
  // Without this the recorded list could be replayed and the new slot never looked at. The library
  // holds one material, so slot 5 is past its end.
  mesh.ModelChanged();
  if (GLExtensions().ARB_multitexture) {
    EXPECT_THROW(Draw(mesh, rci), EAssertionFailed) << "a lightmap slot past the library";
  }
  // A failed drawing leaves its arrays declared, as it says.
  faces.ReleaseVertexArrays(rci);
  // Errors left by the broken draw are dropped, since the teardown expects none.
  TGLTestWindow::TakeGLError();
}

// The whole path a user sees: a viewer draws a lit model in front of its camera.
TEST_F(MeshRendering, AModelInFrontOfTheCameraCoversTheMiddleOfTheView) {
  TForm &form = window_->Form();
  auto *viewer = new TGLViewer(&form);
  viewer->SetBounds(0, 0, form.Width(), form.Height());
  viewer->SetBackgroundColor(clBlack);
  TScene scene(nullptr);
  auto *camera = scene.Objects().AddNewChild<TGLCamera>();
  camera->Position().SetAsVector({0, 0, 6, 1});
  camera->Direction().SetAsVector({0, 0, -1, 0});
  auto *light = scene.Objects().AddNewChild<TGLLightSource>();
  light->Position().SetAsVector({0, 0, 10, 1});
  viewer->SetCamera(camera);

  TGLMaterialLibrary library(nullptr);
  TMaterialSpec3DS red;
  red.Name = "Red";
  red.Ambient = {0.3f, 0, 0};
  red.Diffuse = {1, 0, 0};
  TMeshSpec3DS square = SquareMesh3DS();
  // Both faces of the square take the material by name, which must match the one in the spec
  // above.
  square.Groups = {{"Red", {0, 1}}};
  auto *mesh = scene.Objects().AddNewChild<TGLFreeForm>();
  mesh->SetMaterialLibrary(&library);
  // Centring on X and Y puts the square on the camera's axis, so the middle pixel falls on it.
  mesh->SetAutoCentering(macCenterX | macCenterY);
  LoadModel3DS(*mesh, {red}, {square});

  auto pixel = [&](int x, int y) {
    std::uint8_t rgba[4] = {};
    // GL counts pixels from the lower left, so (1, 1) is the bottom left corner of the view.
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
  };
  int width = 0, height = 0;
  // Pixels are read in framebuffer units, which can differ from the form's own size on scaled
  // displays.
  form.FramebufferSize(width, height);
  viewer->Render();
  const auto middle = pixel(width / 2, height / 2), corner = pixel(1, 1);
  EXPECT_GT(middle[0], 150) << "the lit red square fills the middle";
  EXPECT_LT(middle[1], 40);
  EXPECT_LT(middle[2], 40);
  EXPECT_EQ(corner, (std::array<int, 3>{0, 0, 0})) << "the background stays around it";

  // Turned front faces are culled: the camera sees the square's back.
  mesh->SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  viewer->Render();
  EXPECT_EQ(pixel(width / 2, height / 2), (std::array<int, 3>{0, 0, 0}));
  // The form is shared and outlives the test, so the viewer is removed by hand, while the scene
  // holding its camera still exists.
  delete viewer;
}

TEST_F(MeshRendering, AModelScaledToNothingOnAnAxisSaysSoOnceUntilMended) {
  TGLFreeForm mesh(nullptr);
  mesh.SetName("ship");
  AddSquare(mesh, {""});
  std::vector<std::string> warnings;
  // The handler is global and captures a local vector, so the previous one is put back before the
  // test ends.
  const TWarningHandler previous = SetWarningHandler([&](const std::string &m) { warnings.push_back(m); });
  TRenderContextInfo rci = window_->Pass();
  Draw(mesh, rci);
  mesh.Scale().SetVector(0, 0, 0);
  Draw(mesh, rci);
  Draw(mesh, rci);
  // A draw with a sound scale arms the warning again. The two draws at 0 gave one message, and the
  // next zero, on a single axis this time, gives the second.
  mesh.Scale().SetVector(1, 1, 1);
  Draw(mesh, rci);
  mesh.Scale().SetVector(2, 0, 2);
  Draw(mesh, rci);
  SetWarningHandler(previous);
  // This one is an assertion because the lines after it index into the vector.
  ASSERT_EQ(warnings.size(), 2u) << "once for each time the scale went to 0";
  EXPECT_EQ(warnings[0],
            "TGLFreeForm ship: Scale (0, 0, 0) is 0 on an axis, so the model is drawn flat or not at "
            "all: give every axis a scale other than 0 (1 keeps its size)");
  EXPECT_NE(warnings[1].find("Scale (2, 0, 2)"), std::string::npos) << warnings[1];
}
