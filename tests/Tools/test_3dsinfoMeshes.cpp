// 3dsinfo --meshes, run as a user would on a file written here.

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The tool is built beside the test suites: <build>/tools/3dsinfo/3dsinfo.
fs::path ToolPath() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/3dsinfo/3dsinfo";
}

std::string RunTool(const std::string &arguments, int &exitStatus) {
  std::string output;
  FILE *pipe = popen((ToolPath().string() + " " + arguments).c_str(), "r");
  if (pipe == nullptr)
    return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = pclose(pipe);
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

} // namespace

TEST(Tool3dsinfoMeshes, AddsTheMeshObjectsOfAFreeForm) {
  if (!fs::exists(ToolPath()))
    GTEST_SKIP() << "3dsinfo is not built at " << ToolPath();
  const fs::path file = fs::temp_directory_path() / ("3dsinfo-meshes-" + std::to_string(getpid()) + ".3ds");
  TMeshSpec3DS square = SquareMesh3DS("Sq\"uare");
  square.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  square.Groups = {{"Paint", {0}}, {"Paint", {0, 1}}};
  TMaterialSpec3DS paint;
  paint.Name = "Paint";
  SaveBytes3DS(file.string(), ModelFile3DS({paint}, {square}).Bytes());

  int status = -1;
  const std::string output = RunTool("--meshes '" + file.string() + "'", status);
  fs::remove(file);
  EXPECT_EQ(status, 0);
  const std::string expected = R"(, "mesh_objects": [{"name": "Sq\"uare", "positions": 6, "normals": 6, )"
                               R"("texcoords": 6, "groups": [{"material": "", "indexes": 3}, )"
                               R"({"material": "", "indexes": 6}]}]})"
                               "\n";
  ASSERT_GE(output.size(), expected.size()) << output;
  EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
  EXPECT_EQ(output.find("mesh_objects"), output.rfind("mesh_objects"));

  EXPECT_EQ(RunTool("--meshes", status), "");
  EXPECT_EQ(status, 2);
}

// --meshes is made by a second program beside 3dsinfo; a copy of 3dsinfo without it says so
// instead of failing silently or writing lines without mesh objects.
TEST(Tool3dsinfoMeshes, WithoutItsMeshProgramBesideItSaysWhatIsMissing) {
  if (!fs::exists(ToolPath()))
    GTEST_SKIP() << "3dsinfo is not built at " << ToolPath();
  const fs::path folder = fs::temp_directory_path() / ("3dsinfo-alone-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(ToolPath(), folder / "3dsinfo", fs::copy_options::overwrite_existing);
  const std::string command = (folder / "3dsinfo").string() + " --meshes /nonexistent.3ds 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = pclose(pipe);
  fs::remove_all(folder);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_NE(output.find("3dsinfo-meshes"), std::string::npos) << output;
  EXPECT_EQ(output.find("\"file\""), std::string::npos) << output;
}
