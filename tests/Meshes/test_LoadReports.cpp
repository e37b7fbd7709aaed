// What a program is told when a model does not load as asked: the engine's formats need no
// registration, errors met while reading name the file, and a texture that is skipped is
// reported as a warning.
#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include "MeshFixtures.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

class LoadReports : public testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("load-reports-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string &name, const std::vector<std::uint8_t> &bytes) const {
    const std::string path = (dir_ / name).string();
    SaveBytes3DS(path, bytes);
    return path;
  }

  fs::path dir_;
};

// Loads fileName into a free form of a process in which nothing registered anything, and
// exits with the number of mesh objects read, or 100 after writing the error to stderr.
[[noreturn]] void LoadUnregistered(const std::string &fileName) {
  try {
    TGLFreeForm mesh(nullptr);
    mesh.LoadModelFile(fileName);
    std::exit(mesh.MeshList().Count());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(100);
  }
}

} // namespace

TEST_F(LoadReports, TheEnginesFormatsAreThereWithoutRegisteringAndOthersAreStillRefused) {
  // Each case in a new process: the program has registered nothing before it loads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string model = Write("ship.3ds", ModelFile3DS({}, {SquareMesh3DS()}).Bytes());
  EXPECT_EXIT(LoadUnregistered(model), testing::ExitedWithCode(1), "");
  const std::string other = Write("ship.xyz", ModelFile3DS({}, {SquareMesh3DS()}).Bytes());
  EXPECT_EXIT(LoadUnregistered(other), testing::ExitedWithCode(100),
              "Unknown file extension \\(xyz\\), maybe you forgot to add the support unit to your uses\\? "
              "\\(GLFileXYZ\\?\\)");
}

TEST_F(LoadReports, ErrorsMetWhileReadingAModelNameItsFile) {
  const struct {
    const char *Name;
    std::vector<std::uint8_t> Bytes;
    const char *Message;
  } cases[] = {
      {"empty.3ds", {}, "Stream read error"},
      {"short.3ds", {0x4D, 0x4D, 0x20}, "Stream read error"},
  };
  for (const auto &c : cases) {
    const std::string path = Write(c.Name, c.Bytes);
    TGLFreeForm mesh(nullptr);
    try {
      mesh.LoadModelFile(path);
      ADD_FAILURE() << c.Name << " loaded";
    } catch (const EReadError &e) {
      EXPECT_EQ(e.Message(), path + ": " + c.Message);
      EXPECT_STREQ(e.what(), (path + ": " + c.Message).c_str());
    }
    // A stream named by the caller is named the same way.
    TMemoryStream stream(c.Bytes);
    try {
      mesh.AppendModelStream(c.Name, stream);
      ADD_FAILURE() << c.Name << " appended";
    } catch (const EReadError &e) {
      EXPECT_EQ(e.Message(), std::string(c.Name) + ": " + c.Message);
    }
  }
  // A message that names the file already is left as it is.
  TGLFreeForm mesh(nullptr);
  const std::string missing = (dir_ / "missing.3ds").string();
  try {
    mesh.LoadModelFile(missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const EFOpenError &e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file " + missing, 0), 0u) << e.Message();
  }
}

TEST_F(LoadReports, ASkippedTextureIsReportedAsAWarningNamingItAndTheModel) {
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"Hull", {0, 1}}};
  TMaterialSpec3DS hull;
  hull.Name = "Hull";
  hull.TextureFile = "hull.png";
  const std::string model = Write("ship.3ds", ModelFile3DS({hull}, {square}).Bytes());

  std::vector<std::string> warnings;
  TWarningHandler previous =
      SetWarningHandler([&warnings](const std::string &message) { warnings.push_back(message); });
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  mesh.SetSkipMissingTextures(true);
  mesh.LoadModelFile(model);
  // Not skipped, it is an error instead, and no warning.
  TGLMaterialLibrary strictLibrary(nullptr);
  TGLFreeForm strict(nullptr);
  strict.SetMaterialLibrary(&strictLibrary);
  EXPECT_THROW(strict.LoadModelFile(model), ETexture);
  SetWarningHandler(std::move(previous));

  ASSERT_EQ(mesh.MeshList().Count(), 1);
  EXPECT_TRUE(library.LibMaterialByName("Hull")->Material().Texture().Disabled());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("texture skipped: ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("\"hull.png\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(model), std::string::npos) << warnings[0];
}
