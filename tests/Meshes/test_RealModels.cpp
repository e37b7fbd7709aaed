// 3DS files that nobody here wrote, from installed Debian packages, loaded into free forms
// and drawn.

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include "GLTestWindow.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace driftfield;

namespace {

const char *const Packages[] = {"assimp-testmodels", "glmark2-data"};

bool EndsWith3ds(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.ends_with(".3ds");
}

// The .3ds files the packages installed, from dpkg's own lists of their files.
std::vector<std::string> RealFiles(std::string &missingPackage) {
  std::vector<std::string> files;
  for (const char *package : Packages) {
    std::ifstream list(std::string("/var/lib/dpkg/info/") + package + ".list");
    if (!list)
      missingPackage = package;
    for (std::string line; std::getline(list, line);)
      if (EndsWith3ds(line) && std::filesystem::is_regular_file(line))
        files.push_back(line);
  }
  return files;
}

// What the conversion must make of a file, counted from the 3DS database: one mesh object
// per visible mesh of three vertices or more, and its grouped faces (all faces when it has no
// material groups).
void ExpectedModel(const std::string &path, int &meshObjects, int &triangles) {
  TFileStream stream(path, fmOpenRead);
  TFile3DS file;
  file.ReadFromStream(stream);
  meshObjects = triangles = 0;
  for (int i = 0; i < file.Objects().MeshCount(); ++i) {
    const TMesh3DS &m = *file.Objects().MeshAt(i);
    if (m.Hidden || m.VertexCount < 3)
      continue;
    ++meshObjects;
    if (m.MaterialGroupList.empty())
      triangles += m.FaceCount;
    for (const TObjMat3DS &group : m.MaterialGroupList)
      triangles += group.FaceCount;
  }
}

} // namespace

TEST(RealModels, EveryPackagedFileLoadsAndDrawsOrFailsCleanly) {
  std::string missing;
  const std::vector<std::string> files = RealFiles(missing);
  if (!missing.empty())
    GTEST_SKIP() << "Debian package " << missing << " is not installed (scripts/install-deps installs it)";
  ASSERT_FALSE(files.empty());
  RegisterGLFile3DSClasses();
  TGLTestWindow &window = SharedGLTestWindow();
  int drawn = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    // Their textures are named relative to folders we do not load from.
    mesh.SetSkipMissingTextures(true);
    if (path.find("/invalid/") != std::string::npos) {
      EXPECT_THROW(mesh.LoadModelFile(path), Exception);
      continue;
    }
    ASSERT_NO_THROW(mesh.LoadModelFile(path));
    int meshObjects = 0, triangles = 0;
    ExpectedModel(path, meshObjects, triangles);
    EXPECT_EQ(mesh.MeshList().Count(), meshObjects);
    int counted = 0;
    for (const TMeshObject *mo : mesh.MeshList()) {
      counted += mo->CountTriangles();
      EXPECT_EQ(mo->VertexNormals.Count(), mo->Positions.Count());
      EXPECT_TRUE(mo->TextureCoords.Count() == 0 || mo->TextureCoords.Count() == mo->Positions.Count());
    }
    EXPECT_EQ(counted, triangles);

    TRenderContextInfo rci = window.Pass();
    TGLTestWindow::TakeGLError();
    ASSERT_NO_THROW(mesh.DrawObject(rci, true, false));
    ASSERT_NO_THROW(mesh.DrawObject(rci, true, false));
    EXPECT_EQ(TGLTestWindow::TakeGLError(), GLenum(GL_NO_ERROR));
    ++drawn;
  }
  EXPECT_GE(drawn, 10);
}

// Real files name their textures in upper case, 8.3 style; the files beside them are often in
// another case. test1.3ds names CWALL02.JPG, IMAGE1.JPG and IMAGE2.JPG; its folder holds them
// as .jpg.
TEST(RealModels, TexturesNamedInAnotherCaseAreFoundBesideTheModel) {
  const std::string path = "/usr/share/assimp/models/3DS/test1.3ds";
  if (!std::filesystem::is_regular_file(path))
    GTEST_SKIP() << "Debian package assimp-testmodels is not installed (scripts/install-deps installs it)";
  RegisterGLFile3DSClasses();
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  ASSERT_NO_THROW(mesh.LoadModelFile(path)) << "no texture may be missing";
  std::vector<std::pair<int, int>> sizes;
  for (int i = 0; i < library.Count(); ++i) {
    const TTexture &texture = library.Materials(i)->Material().Texture();
    if (!texture.Disabled())
      sizes.emplace_back(texture.Image().Width(), texture.Image().Height());
  }
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto &[width, height] : sizes) {
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
  }
}
