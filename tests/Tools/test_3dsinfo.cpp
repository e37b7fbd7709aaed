// The 3dsinfo tool, run as a user would on files written here.

#include "AutoplayRun.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Runs the built 3dsinfo on small 3DS files and compares its whole output and its exit status with
// what is written out here. The fixture gives each test process a directory of its own, Write
// stores a model's bytes there and hands back the path, and RunTool puts the paths in single
// quotes on a shell command line, so no path may hold a single quote itself. One line of JSON is
// expected for each file named, in the order given, whether the file could be read or not.
TCommandRun RunTool(const std::vector<std::string> &files) {
  std::string command = ThreeDSInfoPath().string();
  for (const std::string &file : files)
    command += " '" + file + "'";
  return RunCommand(command);
}

class Tool3dsinfo : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(ThreeDSInfoPath()))
      GTEST_SKIP() << "3dsinfo is not built at " << ThreeDSInfoPath();
    dir_ = fs::temp_directory_path() / ("3dsinfo-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped the test; dir_ is then still empty and there is
    // nothing to remove.
    if (!dir_.empty())
      fs::remove_all(dir_);
  }
  std::string Write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = (dir_ / name).string();
    SaveBytes3DS(path, bytes);
    return path;
  }
  fs::path dir_;
};

} // namespace

TEST_F(Tool3dsinfo, DescribesMeshesAndMaterialsAsJson) {
  TMaterialSpec3DS material;
  material.Name = "Q\"\\\x01\xC3\xA9\xFF";
  material.Diffuse = {1, 0, 0};
  material.ShininessPercent = 50;
  material.TextureFile = "a.jpg";
  TMeshSpec3DS mesh;
  mesh.Name = "M";
  mesh.Vertices = {{-1, 0, 2}, {1, 0.5f, 0}, {0, 2, -3}};
  mesh.Faces = {{0, 1, 2, 0}, {2, 1, 0, 0}};
  mesh.SmoothGroups = {1, 2};
  // The material is named by two groups, which must come out as one key with their faces added, 2
  // + 1 = 3. Face 1 counts once in each group that lists it.
  mesh.Groups = {{material.Name, {0, 1}}, {"B", {1}}, {material.Name, {1}}};
  TMeshSpec3DS empty;
  // A mesh without vertices or faces has no extent, so its entry is expected to have no "bounds"
  // at all and null for "smooth".
  empty.Name = "E";
  empty.Hidden = true;
  const std::string path = Write("model.3ds", ModelFile3DS({material}, {mesh, empty}).Bytes());

  const TCommandRun run = RunTool({path});
  EXPECT_EQ(run.ExitStatus, 0);
  const std::string name = R"("Q\"\\\u0001é\u00ff")";
  EXPECT_EQ(run.Output,
            R"({"file": ")" + path + R"(", "meshes": [)" +
                R"({"name": "M", "hidden": false, "vertices": 3, "faces": 2, "texverts": 0, "groups": {)" +
                name + R"(: 3, "B": 1}, "smooth": [1, 2], "bounds": [[-1, 0, -3], [1, 2, 2]]}, )" +
                R"({"name": "E", "hidden": true, "vertices": 0, "faces": 0, "texverts": 0, "groups": {}, )" +
                R"("smooth": null}], "materials": [{"name": )" + name +
                R"(, "ambient": [0.200000003, 0.200000003, 0.200000003], "diffuse": [1, 0, 0], )" +
                R"("specular": [0, 0, 0], "shininess": 0.5, "shin_strength": 0, "transparency": 0, )" +
                R"("texture": "a.jpg"}]})" + "\n");
}

TEST_F(Tool3dsinfo, ReportsEachFailureAndGoesOn) {
  const std::string good = Write("good.3ds", ModelFile3DS({}, {}).Bytes());
  // Two bytes end inside the first chunk's header, so the reader runs out of data.
  const std::string shortFile = Write("short.3ds", {0x4D, 0x4D});
  const std::string missing = (dir_ / "missing.3ds").string();

  // The good file comes last, so its line shows that the two failures before it did not end the
  // run, while the exit status still tells of them.
  const TCommandRun run = RunTool({shortFile, missing, good});
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, R"({"file": ")" + shortFile + R"(", "error": "Stream read error"})" + "\n" +
                            R"({"file": ")" + missing + R"(", "error": "Cannot open file )" + missing +
                            R"(. No such file or directory"})" + "\n" + R"({"file": ")" + good +
                            R"(", "meshes": [], "materials": []})" + "\n");
  EXPECT_EQ(RunTool({good}).ExitStatus, 0);
}
