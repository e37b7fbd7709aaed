// Model files chosen by extension, the load, append and save sequences, centring, measures
// and the free form's settings.

#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "FileFormats/Internal/Utils3DS.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder for model files and takes it away afterwards. The process id in
// the name keeps test processes that run at the same time apart; tests within one process use the
// same path in turn.
class ModelLoading : public testing::Test {
protected:
  void SetUp() override {
    // Loading picks its reader by extension, so the 3DS format has to be registered before a test
    // loads a file.
    RegisterGLFile3DSClasses();
    dir_ = fs::temp_directory_path() / ("mesh-loading-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Turns mesh and material descriptions into the bytes of a 3DS file, so that tests load through
  // a real file. The returned path is valid until TearDown removes the folder.
  std::string Write(const std::string &name, const std::vector<TMeshSpec3DS> &meshes,
                    const std::vector<TMaterialSpec3DS> &materials = {}) {
    const std::string path = (dir_ / name).string();
    SaveBytes3DS(path, ModelFile3DS(materials, meshes).Bytes());
    return path;
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// A triangle whose bounds run from lo to hi on every axis.
TMeshSpec3DS Spanning(const std::string &name, float lo, float hi) {
  // Three vertices are enough because each axis meets both limits: with lo = -1 and hi = 3 the
  // corners are (-1, -1, -1), (3, -1, 3) and (-1, 3, 3).
  TMeshSpec3DS mesh;
  mesh.Name = name;
  mesh.Vertices = {{lo, lo, lo}, {hi, lo, hi}, {lo, hi, hi}};
  mesh.Faces = {{0, 1, 2, 0}};
  return mesh;
}

void Bounds(const TGLBaseMesh &mesh, TAffineVector &min, TAffineVector &max) {
  mesh.ComputeModelBounds(min, max);
}

// Catches EInvalidVectorFile alone; another exception passes through and fails the test. When
// nothing is thrown, the fixed text makes the caller's comparison fail readably.
std::string MessageOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const EInvalidVectorFile &e) {
    return e.what();
  }
  return "(no error)";
}

} // namespace

TEST_F(ModelLoading, FormatsAreFoundByTheFileNamesExtension) {
  // Formats are compared by address, so the lookup must return the very object that Class()
  // returns, not a copy.
  const TVectorFileClass *threeDS = &TGL3DSVectorFile::Class();
  const TVectorFileClass *native = &TGLGLSMVectorFile::Class();
  const struct {
    const char *FileName;
    const TVectorFileClass *Found;
  } known[] = {{"nave.3ds", threeDS},
               {"NAVE.3DS", threeDS},
               {"old/project.prj", threeDS},
               {"m.glsm", native},
               {"v1.2/m.GLSM", native}};
  for (const auto &c : known)
    EXPECT_EQ(&ModelFormats().FindForFileName(c.FileName), c.Found) << c.FileName;

  // Only what follows the last dot of the file name counts: "nave.3ds.bak" gives "bak", and the
  // dot in the folder "models.v2" gives no extension. The message keeps the extension as written
  // in the brackets but puts it in upper case in the unit name, as "Lwo" and "GLFileLWO" show.
  const struct {
    const char *FileName;
    const char *Placeholders;
  } unknown[] = {
      {"nave.3ds.bak", "(bak), maybe you forgot to add the support unit to your uses? (GLFileBAK?)"},
      {"nave", "(), maybe you forgot to add the support unit to your uses? (GLFile?)"},
      {"models.v2/nave", "(), maybe you forgot to add the support unit to your uses? (GLFile?)"},
      {"ship.Lwo", "(Lwo), maybe you forgot to add the support unit to your uses? (GLFileLWO?)"}};
  for (const auto &c : unknown)
    EXPECT_EQ(MessageOf([&] { ModelFormats().FindForFileName(c.FileName); }),
              std::string("Unknown file extension ") + c.Placeholders)
        << c.FileName;
}

TEST_F(ModelLoading, AnUnknownExtensionEmptiesTheMeshAndFails) {
  TGLFreeForm mesh(nullptr);
  // The mesh has to hold something first, or the count of 0 at the end would not show that the
  // failed call emptied it.
  mesh.LoadModelFile(Write("a.3ds", {SquareMesh3DS()}));
  ASSERT_EQ(mesh.MeshList().Count(), 1);
  TMemoryStream stream;
  EXPECT_THROW(mesh.LoadModelStream("a.lwo", stream), EInvalidVectorFile);
  EXPECT_EQ(mesh.MeshList().Count(), 0);
}

TEST_F(ModelLoading, EmptyNamesDoNothingAndMissingFilesKeepTheMesh) {
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(Write("a.3ds", {SquareMesh3DS()}));
  mesh.LoadModelFile("");
  mesh.AppendModelFile("");
  mesh.SaveModelFile("");
  EXPECT_EQ(mesh.MeshList().Count(), 1);
  try {
    // Unlike an unknown extension, a file that cannot be opened leaves the old mesh objects in
    // place, so opening must come before emptying the list.
    mesh.LoadModelFile(Path("missing.3ds"));
    FAIL() << "a missing file loaded";
  } catch (const EFOpenError &e) {
    EXPECT_NE(std::string(e.what()).find("missing.3ds"), std::string::npos) << e.what();
  }
  EXPECT_EQ(mesh.MeshList().Count(), 1);
}

TEST_F(ModelLoading, LoadingReplacesAndAppendingAdds) {
  const std::string file = Write("two.3ds", {SquareMesh3DS("A"), SquareMesh3DS("B")});
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(file);
  // The second load of two meshes must leave 2, not 4. Appending then gives A, B, A, B, so the
  // item at index 3 is the appended "B".
  mesh.LoadModelFile(file);
  EXPECT_EQ(mesh.MeshList().Count(), 2);
  mesh.AppendModelFile(file);
  ASSERT_EQ(mesh.MeshList().Count(), 4);
  EXPECT_EQ(mesh.MeshList().ItemAt(3)->MeshName, "B");
}

TEST_F(ModelLoading, ALaterRegistrationOfAnExtensionTakesOver) {
  // Reads as the 3DS format does, and says that it was the one asked.
  static int reads = 0;
  class TCounting3DS : public TGL3DSVectorFile {
  public:
    using TGL3DSVectorFile::TGL3DSVectorFile;
    const TVectorFileClass &FileClass() const override { return Class(); }
    static const TVectorFileClass &Class() {
      // A function static gives one descriptor with a fixed address for as long as the program
      // runs, so references to it stay valid after the test ends.
      static const TVectorFileClass formatClass{"TCounting3DS", ffcRead,
                                                [](TComponent *target) -> std::unique_ptr<TVectorFile> {
                                                  return std::make_unique<TCounting3DS>(target);
                                                }};
      return formatClass;
    }
    void ReadModel(TStream &stream) override {
      // A local class can use the enclosing function's static variables but not its automatic
      // ones, which is why the counter is static.
      ++reads;
      TGL3DSVectorFile::ReadModel(stream);
    }
  };
  const std::string file = Write("a.3ds", {SquareMesh3DS()});
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(file);
  EXPECT_EQ(reads, 0);
  // The extension is given in upper case while the file is "a.3ds", so this also relies on
  // matching that ignores case. The test does not undo the registration, which is why the save
  // test looks up the class name.
  RegisterModelFormat("3DS", "counting", TCounting3DS::Class());
  EXPECT_TRUE(VectorFileClasses().Contains("TCounting3DS"));
  mesh.LoadModelFile(file);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(mesh.MeshList().Count(), 1);
}

TEST_F(ModelLoading, AFailedLoadKeepsWhatWasReadWithoutCentring) {
  TMeshSpec3DS broken = SquareMesh3DS("Broken");
  // Index 99 lies past the square's vertices, so converting this mesh fails. The good mesh stands
  // before it in the file and has been added by then.
  broken.Faces[0].V1 = 99;
  const std::string file = Write("broken.3ds", {Spanning("Good", 2, 6), broken});
  TGLFreeForm mesh(nullptr);
  mesh.SetAutoCentering(macCenterX | macCenterY | macCenterZ);
  EXPECT_THROW(mesh.LoadModelFile(file), E3DSError);
  ASSERT_EQ(mesh.MeshList().Count(), 1);
  TAffineVector min, max;
  Bounds(mesh, min, max);
  // Centring would have moved the box 2..6 by its centre, 4, to -2..2. The unchanged bounds show
  // that the failure came before that step.
  EXPECT_EQ(min, (TAffineVector{2, 2, 2}));
  EXPECT_EQ(max, (TAffineVector{6, 6, 6}));
}

TEST_F(ModelLoading, AutoCenteringMovesPositionsOnly) {
  TMeshSpec3DS mesh3DS = Spanning("M", -2, 6);
  mesh3DS.Vertices.push_back({6, 6, 6}); // pulls the average away from the box centre
  mesh3DS.Faces.push_back({1, 2, 3, 0});
  mesh3DS.SmoothGroups = {1, 1}; // shared corners: no copies weigh in the average
  const std::string file = Write("m.3ds", {mesh3DS});
  // The box runs from -2 to 6, so its centre is 2 and centring an axis gives -4..4. The four
  // vertices sum to (8, 8, 16), hence the average (2, 2, 4), which differs from the box centre
  // only on Z: there -2..6 becomes -6..2. The last case also shows that macUseBarycenter moves all
  // three axes even when only macCenterX accompanies it.
  const struct {
    const char *Name;
    TMeshAutoCenterings Centering;
    TAffineVector Min, Max;
  } cases[] = {
      {"None", 0, {-2, -2, -2}, {6, 6, 6}},
      {"X", macCenterX, {-4, -2, -2}, {4, 6, 6}},
      {"XYZ", macCenterX | macCenterY | macCenterZ, {-4, -4, -4}, {4, 4, 4}},
      // The vertex average is (2, 2, 4).
      {"Barycenter", macUseBarycenter | macCenterX, {-4, -4, -6}, {4, 4, 2}},
  };
  for (const auto &c : cases) {
    TGLFreeForm mesh(nullptr);
    mesh.SetAutoCentering(c.Centering);
    mesh.LoadModelFile(file);
    TAffineVector min, max;
    Bounds(mesh, min, max);
    EXPECT_EQ(min, c.Min) << c.Name;
    EXPECT_EQ(max, c.Max) << c.Name;
    const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
    // An offset added to a unit normal would generally change its length, so the length reveals a
    // normal that was moved like a point.
    EXPECT_NEAR(VectorLength(mo.VertexNormals[0]), 1, 1e-5f) << c.Name << ": normals are not moved";
  }
  // Barycenter alone: the vertex average lands on the origin.
  TGLFreeForm mesh(nullptr);
  mesh.SetAutoCentering(macUseBarycenter);
  mesh.LoadModelFile(file);
  const TAffineVector centroid = mesh.ComputeCentroid();
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(centroid[axis], 0, 1e-6f);
}

TEST_F(ModelLoading, HalfExtentsMeasureFromTheOriginAndFollowLoads) {
  TGLFreeForm mesh(nullptr);
  // With no mesh objects the bounds are still 1e30 and -1e30, and the larger absolute value of the
  // two is 1e30.
  EXPECT_EQ(mesh.HalfExtents(), (TVector{1e30f, 1e30f, 1e30f, 0}));
  mesh.LoadModelFile(Write("a.3ds", {Spanning("A", -1, 3)}));
  // Each axis takes the larger distance from the origin, not half the box: -1..3 gives 3, where
  // half the size would be 2. The second load, -5..2, gives 5, so a value measured for the earlier
  // model must not survive a load.
  EXPECT_EQ(mesh.HalfExtents(), (TVector{3, 3, 3, 0}));
  mesh.LoadModelFile(Write("b.3ds", {Spanning("B", -5, 2)}));
  EXPECT_EQ(mesh.HalfExtents(), (TVector{5, 5, 5, 0}));
}

// The model's bounds are its mesh list's, so that HalfExtents and centring measure alike.
TEST_F(ModelLoading, AModelWithoutMeshObjectsHasTheBoundsOfAnEmptyMeshList) {
  TGLFreeForm mesh(nullptr);
  TAffineVector min, max;
  Bounds(mesh, min, max);
  // The minimum lies above the maximum, which no real vertex can produce, so these bounds can be
  // told from those of a model with points.
  EXPECT_EQ(min, (TAffineVector{1e30f, 1e30f, 1e30f}));
  EXPECT_EQ(max, (TAffineVector{-1e30f, -1e30f, -1e30f}));
}

TEST_F(ModelLoading, TheNativeFormatSavesAndLoadsTheMeshList) {
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm source(nullptr);
  source.SetMaterialLibrary(&library);
  TMeshSpec3DS square = SquareMesh3DS();
  square.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  square.Groups = {{"Paint", {0, 1}}};
  TMaterialSpec3DS paint;
  paint.Name = "Paint";
  source.LoadModelFile(Write("a.3ds", {square}, {paint}));
  const std::string native = Path("a.glsm");
  source.SaveModelFile(native);

  TGLFreeForm copy(nullptr);
  copy.LoadModelFile(native);
  ASSERT_EQ(copy.MeshList().Count(), 1);
  const TMeshObject &a = *source.MeshList().ItemAt(0), &b = *copy.MeshList().ItemAt(0);
  EXPECT_EQ(b.MeshName, "Square");
  EXPECT_EQ(std::vector<TAffineVector>(b.Positions.begin(), b.Positions.end()),
            std::vector<TAffineVector>(a.Positions.begin(), a.Positions.end()));
  // The square becomes six positions, three for each of its two triangles, so its four texture
  // vertices become six coordinates, one per position.
  EXPECT_EQ(b.TextureCoords.Count(), 6);
  // The copy has no material library, so the group's material name must come from the file itself
  // and not from a lookup.
  EXPECT_EQ(b.Groups.ItemAt(0)->MaterialKey, "Paint");
  EXPECT_EQ(b.CountTriangles(), 2);

  try {
    source.SaveModelFile(Path("a.3ds"));
    FAIL() << "the 3DS format wrote";
  } catch (const EInvalidOperation &e) {
    // Whichever class reads .3ds files now (another test may have registered its own).
    EXPECT_EQ(e.what(),
              "Export for " + ModelFormats().FindForFileName("a.3ds").ClassName + " not available.");
  }
}

TEST_F(ModelLoading, NativeFilesWithIndexesOutsideTheirListsAreRefused) {
  TGLFreeForm source(nullptr);
  source.LoadModelFile(Write("a.3ds", {SquareMesh3DS()}));
  // The square has six positions, so valid indexes are 0 to 5 and 6 is the first one outside.
  // Saving writes the index unchecked; loading is where it is refused. The cast to a reference
  // throws if the group is of another type.
  dynamic_cast<TFGVertexIndexList &>(*source.MeshList().ItemAt(0)->Groups.ItemAt(0)).PositionIndexes[2] = 6;
  const std::string native = Path("bad.glsm");
  source.SaveModelFile(native);
  TGLFreeForm copy(nullptr);
  try {
    copy.LoadModelFile(native);
    FAIL() << "an index past the positions was accepted";
  } catch (const EFilerError &e) {
    EXPECT_NE(std::string(e.what()).find("bad.glsm"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"Square\""), std::string::npos) << e.what();
  }
  // The refused mesh must not remain in the list, half read.
  EXPECT_EQ(copy.MeshList().Count(), 0);
}

TEST_F(ModelLoading, FormatObjectsAreMadeForMeshesOnly) {
  TComponent notAMesh(nullptr);
  // The target's type is checked when the format object is made, before there is any stream to
  // read.
  EXPECT_THROW(TGL3DSVectorFile::Class().Create(&notAMesh), EAssertionFailed);
}

TEST_F(ModelLoading, RaysHitTheNearestTriangleInFront) {
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(Write("a.3ds", {SquareMesh3DS()}));
  mesh.Position().SetAsVector({10, 0, 0, 1});
  mesh.Scale().SetAsVector({2, 2, 2, 0});
  TVector point, normal;
  // Position and scale apply to the ray test: X = 11 is (11 - 10) / 2 = 0.5 in the mesh's own
  // coordinates, inside the square, while X = 13 is 1.5 and misses. Points carry W = 1 and
  // directions W = 0.
  ASSERT_TRUE(mesh.IntersectRay({11, 1, 5, 1}, {0, 0, -1, 0}, &point, &normal));
  EXPECT_NEAR(point.X, 11, 1e-5f);
  EXPECT_NEAR(point.Y, 1, 1e-5f);
  EXPECT_NEAR(point.Z, 0, 1e-5f);
  EXPECT_NEAR(normal.Z, 1, 1e-5f);
  EXPECT_FALSE(mesh.IntersectRay({11, 1, 5, 1}, {0, 0, 1, 0})) << "the square lies behind the ray";
  EXPECT_FALSE(mesh.IntersectRay({13, 1, 5, 1}, {0, 0, -1, 0})) << "past the square's edge";
  mesh.SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  // The ray now starts below the square and points up. With inverted normals the reported normal
  // is -Z, facing the ray's start.
  ASSERT_TRUE(mesh.IntersectRay({11, 1, -5, 1}, {0, 0, 1, 0}, &point, &normal));
  EXPECT_NEAR(normal.Z, -1, 1e-5f);
}

TEST_F(ModelLoading, AssignCopiesSettingsAndMeshObjects) {
  // Held by a pointer so that the test can free the library while both meshes are still alive.
  auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
  TGLFreeForm source(nullptr);
  source.SetMaterialLibrary(library.get());
  source.SetAutoCentering(macCenterZ);
  source.SetUseMeshMaterials(false);
  source.SetSkipMissingTextures(true);
  source.LoadModelFile(Write("a.3ds", {SquareMesh3DS()}));
  TGLFreeForm copy(nullptr);
  copy.Assign(source);
  EXPECT_EQ(copy.MaterialLibrary(), library.get());
  EXPECT_EQ(copy.AutoCentering(), macCenterZ);
  EXPECT_FALSE(copy.UseMeshMaterials());
  EXPECT_TRUE(copy.SkipMissingTextures());
  ASSERT_EQ(copy.MeshList().Count(), 1);
  EXPECT_EQ(copy.MeshList().ItemAt(0)->Positions.Count(), 6);
  // The copied mesh object must belong to the copy's own list; one that still pointed at the
  // source's list would depend on the source's lifetime.
  EXPECT_EQ(copy.MeshList().ItemAt(0)->HostList(), &copy.MeshList());
  // The copy follows the library it was given.
  library.reset();
  EXPECT_EQ(copy.MaterialLibrary(), nullptr);
  EXPECT_EQ(source.MaterialLibrary(), nullptr);
}

TEST_F(ModelLoading, LibrarySettersForgetMaterialsOnlyOnChange) {
  TGLFreeForm mesh(nullptr);
  auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
  library->AddMaterial("Paint");
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"Paint", {0, 1}}};
  TMaterialSpec3DS paint;
  paint.Name = "Paint";
  mesh.SetMaterialLibrary(library.get());
  mesh.LoadModelFile(Write("a.3ds", {square}, {paint}));
  // This reference stays valid only while the mesh list is left alone. The setters below keep the
  // mesh objects, but another load would replace them.
  const TFaceGroup &group = *mesh.MeshList().ItemAt(0)->Groups.ItemAt(0);

  mesh.ResolveMeshMaterials();
  EXPECT_EQ(group.ResolvedMaterial, library->LibMaterialByName("Paint"));
  mesh.SetMaterialLibrary(library.get());
  EXPECT_TRUE(mesh.MaterialsResolved()) << "the same library again changes nothing";
  mesh.SetUseMeshMaterials(false);
  EXPECT_FALSE(mesh.MaterialsResolved());
  // The group's cached pointer has to go together with the flag, or it could later point at a
  // freed material.
  EXPECT_EQ(group.ResolvedMaterial, nullptr);
  mesh.SetUseMeshMaterials(true);
  // Resolving again puts a real pointer in the group, so that the null after the library is freed
  // shows it was cleared.
  mesh.ResolveMeshMaterials();
  // Freeing the library tells the mesh before the library is gone.
  library.reset();
  EXPECT_EQ(mesh.MaterialLibrary(), nullptr);
  EXPECT_FALSE(mesh.MaterialsResolved());
  EXPECT_EQ(group.ResolvedMaterial, nullptr);
}

TEST_F(ModelLoading, TheFormDescriptionSetsTheFreeFormsProperties) {
  // The description names its classes as text, so they are registered before it is read.
  RegisterAppClasses();
  RegisterMeshesClasses();
  const std::string text = R"(
Form1 : TForm {
  matLib : TGLMaterialLibrary { }
  Scene1 : TScene {
    ffNave : TGLFreeForm {
      Scale = (0.1, 0.1, 0.1)
      MaterialLibrary = matLib
      LightmapLibrary = matLib
      AutoCentering = [macCenterX, macUseBarycenter]
      UseMeshMaterials = false
      NormalsOrientation = mnoInvert
      Material.FrontProperties.Diffuse = (1, 0, 0)
    }
  }
}
)";
  TForm form(nullptr);
  ReadFormDescription(form, text, "mesh.form", {});
  auto *scene = dynamic_cast<TScene *>(form.FindComponent("Scene1"));
  ASSERT_NE(scene, nullptr);
  auto *freeForm = dynamic_cast<TGLFreeForm *>(scene->FindSceneObject("ffNave"));
  ASSERT_NE(freeForm, nullptr);
  auto *library = dynamic_cast<TGLMaterialLibrary *>(form.FindComponent("matLib"));
  EXPECT_EQ(freeForm->MaterialLibrary(), library);
  EXPECT_EQ(freeForm->LightmapLibrary(), library);
  // The names in square brackets are combined as bit flags into one value.
  EXPECT_EQ(freeForm->AutoCentering(), macCenterX | macUseBarycenter);
  EXPECT_FALSE(freeForm->UseMeshMaterials());
  EXPECT_EQ(freeForm->NormalsOrientation(), TMeshNormalsOrientation::mnoInvert);
  // The description gives three numbers, and the fourth component, alpha, comes out as 1.
  EXPECT_EQ(freeForm->Material().FrontProperties().Diffuse, (TColorVector{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(freeForm->Scale().AsVector().X, 0.1f);

  try {
    TForm other(nullptr);
    ReadFormDescription(other,
                        "F : TForm { S : TScene { f : TGLFreeForm { AutoCentering = [macCenterW] } } }",
                        "bad.form", {});
    FAIL() << "an unknown set member was accepted";
  } catch (const EFormError &e) {
    // The error has to quote the unknown name, so that whoever wrote the description can find it.
    EXPECT_NE(std::string(e.what()).find("macCenterW"), std::string::npos) << e.what();
  }
}
