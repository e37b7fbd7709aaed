// Transparency as the model files say it, mapped onto the material's blending mode, and drawn
// blended by a mesh (pixels through a real GL context, under Xvfb when there is no display).
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "BlackFormTest.h"
#include "MeshFixtures.h"
#include "Writer3DS.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace driftfield;

namespace {

namespace fs = std::filesystem;

// A square of side 2 around the origin in the XY plane, its buffer in a data URI, with one
// material made of the members given.
std::string BlendingGltf(const std::string &material, const std::string &name = "skin") {
  // The buffer's 60 bytes are four corners of three floats (4 × 12 = 48), then six unsigned short
  // indices (6 × 2 = 12), which is why the second view starts at byte 48. The material argument is
  // spliced in after the name and a comma, so it must hold at least one member and no braces of
  // its own.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)"
         R"("min":[-1,-1,0],"max":[1,1,0]},{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],)"
         R"("buffers":[{"byteLength":60,"uri":"data:application/octet-stream;base64,)"
         R"(AACAvwAAgL8AAAAAAACAPwAAgL8AAAAAAACAPwAAgD8AAAAAAACAvwAAgD8AAAAAAAABAAIAAAACAAMA"}],)"
         R"("materials":[{"name":")" +
         name + "\"," + material + "}]}";
}

// Fixture for tests that load a model from a scratch directory or draw one on a 64 by 64 form. The
// mesh holds a pointer to the library, so the order in which the two are made and freed matters
// throughout.
class MaterialBlending : public BlackFormTest {
protected:
  MaterialBlending() : BlackFormTest(64, 64) {}
  void SetUp() override {
    BlackFormTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be asked for here before going on.
    if (HasFatalFailure())
      return;
    RegisterMeshesClasses();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("material-blending-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Save(const std::string &name, const std::string &text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path reaches a loader.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }

  // The material "skin" of the model file, loaded into a fresh mesh and library.
  const TMaterial &Loaded(const std::string &file) {
    // The old mesh is replaced first, while the library it points to still exists. The reference
    // returned below belongs to the new library and lasts only until the next call.
    mesh = std::make_unique<TGLFreeForm>(nullptr);
    library = std::make_unique<TGLMaterialLibrary>(nullptr);
    mesh->SetMaterialLibrary(library.get());
    mesh->LoadModelFile(file);
    const TGLLibMaterial *skin = library->LibMaterialByName("skin");
    // The function returns a reference, so a gtest ASSERT, which needs a void function, can't be
    // used; the exception fails the test instead of letting a null pointer be followed.
    if (!skin)
      throw std::runtime_error("no material skin in " + file);
    return skin->Material();
  }

  fs::path dir;
  // Declared before the mesh so that it is destroyed after it.
  std::unique_ptr<TGLMaterialLibrary> library;
  std::unique_ptr<TGLFreeForm> mesh;
};

TEST_F(MaterialBlending, EachFormatsTransparencyBecomesTheBlendingMode) {
  struct TCase {
    const char *File, *Text;
    TBlendingMode Mode;
    float Alpha, Cutoff;
  } cases[] = {
      {"blend.gltf", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,0.4]})",
       TBlendingMode::bmTransparency, 0.4f, 0.5f},
      {"mask.gltf",
       R"("alphaMode":"MASK","alphaCutoff":0.3,"pbrMetallicRoughness":{"baseColorFactor":[1,0,0,0.4]})",
       TBlendingMode::bmAlphaTest, 0.4f, 0.3f},
      {"opaque.gltf", R"("pbrMetallicRoughness":{"baseColorFactor":[1,0,0,0.4]})", TBlendingMode::bmOpaque, 1,
       0.5f},
      {"d.mtl", "newmtl skin\nKd 1 0 0\nd 0.25\n", TBlendingMode::bmTransparency, 0.25f, 0.5f},
      {"tr.mtl", "newmtl skin\nKd 1 0 0\nTr 0.75\n", TBlendingMode::bmTransparency, 0.25f, 0.5f},
      {"solid.mtl", "newmtl skin\nKd 1 0 0\n", TBlendingMode::bmOpaque, 1, 0.5f},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File);
    const std::string name = c.File;
    std::string file;
    if (name.ends_with(".gltf")) {
      file = Save(name, BlendingGltf(c.Text));
    } else {
      Save(name, c.Text);
      // A material library is reached through a mesh that names it, so each .mtl gets a
      // one-triangle OBJ beside it, for example d.mtl.obj, whose face uses skin.
      file = Save(name + ".obj", "mtllib " + name + "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl skin\nf 1 2 3\n");
    }
    const TMaterial &skin = Loaded(file);
    EXPECT_EQ(skin.BlendingMode(), c.Mode);
    EXPECT_FLOAT_EQ(skin.FrontProperties().Diffuse.A, c.Alpha);
    EXPECT_FLOAT_EQ(skin.AlphaCutoff(), c.Cutoff);
  }

  // A 3DS material 40 % transparent lets 60 % of its colour through; 0 % stays opaque.
  for (const int percent : {40, 0}) {
    TMaterialSpec3DS skin;
    skin.Name = "skin";
    skin.TransparencyPercent = percent;
    TMeshSpec3DS square = SquareMesh3DS();
    square.Groups = {{"skin", {0, 1}}};
    mesh = std::make_unique<TGLFreeForm>(nullptr);
    library = std::make_unique<TGLMaterialLibrary>(nullptr);
    mesh->SetMaterialLibrary(library.get());
    LoadModel3DS(*mesh, {skin}, {square});
    const TMaterial &loaded = library->LibMaterialByName("skin")->Material();
    EXPECT_EQ(loaded.BlendingMode(), percent ? TBlendingMode::bmTransparency : TBlendingMode::bmOpaque);
    EXPECT_NEAR(loaded.FrontProperties().Diffuse.A, 1 - percent / 100.0f, 0.01f);
  }
}

TEST_F(MaterialBlending, AMeshDrawsItsBlendedPartsOverWhatLiesBehindAndDropsMaskedOnes) {
  auto *viewer = new TGLViewer(form.get());
  viewer->SetBounds(0, 0, 64, 64);
  viewer->SetBackgroundColor(clBlue);
  auto *scene = new TScene(form.get());
  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  // glTF is Y-up: the square in the file's XY plane stands in the engine's XZ plane on loading,
  // its front (the file's +Z) towards -Y.
  camera->Position().SetPoint(0, -2, 0);
  // From y = -2 the camera looks along +Y with Z up, so it faces the front of the square and the
  // square covers the centre of the view.
  camera->Direction().SetVector(0, 1, 0);
  camera->Up().SetVector(0, 0, 1);
  viewer->SetCamera(camera);
  form->Show();
  // Paints first and then reads one pixel from the middle of the 64 by 64 view, so each call
  // reflects the model loaded at that moment.
  const auto centre = [&] {
    form->PaintContents();
    unsigned char rgb[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(32, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
  };
  TGLMaterialLibrary materials(nullptr);
  auto *model = scene->Objects().AddNewChild<TGLFreeForm>();
  model->SetMaterialLibrary(&materials);
  // Unlit, a face takes its material's diffuse colour and alpha.
  model->LoadModelFile(
      Save("blend.gltf",
           BlendingGltf(R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,0.5]})")));
  EXPECT_TRUE(model->DrawsBlended());
  // Half of the red face over the blue background gives 0.5 × 255 = 127.5 in both channels; the
  // tolerance of 2 leaves room for rounding.
  const std::array<int, 3> blended = centre();
  EXPECT_NEAR(blended[0], 128, 2);
  EXPECT_NEAR(blended[1], 0, 2);
  EXPECT_NEAR(blended[2], 128, 2);

  // The same library serves both loads, so this material is called cut to keep it apart from the
  // skin of the first one. The file gives no cut-off, and 0.4 lies under the default of 0.5, so
  // the face is dropped and the pixel is pure background blue.
  model->LoadModelFile(Save(
      "mask.gltf",
      BlendingGltf(R"("alphaMode":"MASK","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,0.4]})", "cut")));
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 255})) << "alpha 0.4 under the cut-off of 0.5";
}

} // namespace
