// 3dsinfo --meshes, run as a user would on a file written here.

#include "AutoplayRun.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

// Runs 3dsinfo with --meshes and checks what the option adds to the line of JSON, and how the tool
// answers when it cannot do the work. The first test writes a square with two groups, compares the
// end of the output and then tries the option with no file; the second runs a copy of the program
// from a folder of its own. Both skip when the tool is not built, and both delete their files
// before the first check, so that a failed one leaves nothing behind.
TEST(Tool3dsinfoMeshes, AddsTheMeshObjectsOfAFreeForm) {
  if (!fs::exists(ThreeDSInfoPath()))
    GTEST_SKIP() << "3dsinfo is not built at " << ThreeDSInfoPath();
  const fs::path file = fs::temp_directory_path() / ("3dsinfo-meshes-" + std::to_string(getpid()) + ".3ds");
  TMeshSpec3DS square = SquareMesh3DS("Sq\"uare");
  square.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Both groups use the same material and share face 0, yet they must stay two entries: 1 face x 3
  // = 3 indexes and 2 faces x 3 = 6. The positions number 6 as well, one for each face corner, not
  // one for each vertex of the square.
  square.Groups = {{"Paint", {0}}, {"Paint", {0, 1}}};
  TMaterialSpec3DS paint;
  paint.Name = "Paint";
  SaveBytes3DS(file.string(), ModelFile3DS({paint}, {square}).Bytes());

  const TCommandRun run = RunCommand(ThreeDSInfoPath().string() + " --meshes '" + file.string() + "'");
  const std::string &output = run.Output;
  fs::remove(file);
  EXPECT_EQ(run.ExitStatus, 0);
  // Only the end of the line is compared, from the comma that joins the new member to the ones
  // before it.
  const std::string expected = R"(, "mesh_objects": [{"name": "Sq\"uare", "positions": 6, "normals": 6, )"
                               R"("texcoords": 6, "groups": [{"material": "", "indexes": 3}, )"
                               R"({"material": "", "indexes": 6}]}]})"
                               "\n";
  // With a shorter output the subtraction below would wrap round and substr would throw, hiding
  // the text that explains the failure.
  ASSERT_GE(output.size(), expected.size()) << output;
  EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
  EXPECT_EQ(output.find("mesh_objects"), output.rfind("mesh_objects"));

  const TCommandRun bare = RunCommand(ThreeDSInfoPath().string() + " --meshes");
  EXPECT_EQ(bare.Output, "");
  EXPECT_EQ(bare.ExitStatus, 2);
}

// --meshes is made by a second program beside 3dsinfo; a copy of 3dsinfo without it says so
// instead of failing silently or writing lines without mesh objects.
TEST(Tool3dsinfoMeshes, WithoutItsMeshProgramBesideItSaysWhatIsMissing) {
  if (!fs::exists(ThreeDSInfoPath()))
    GTEST_SKIP() << "3dsinfo is not built at " << ThreeDSInfoPath();
  const fs::path folder = fs::temp_directory_path() / ("3dsinfo-alone-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Overwriting lets the copy succeed even if an earlier process with the same id left its folder
  // behind.
  fs::copy_file(ThreeDSInfoPath(), folder / "3dsinfo", fs::copy_options::overwrite_existing);
  const TCommandRun run = RunCommand((folder / "3dsinfo").string() + " --meshes /nonexistent.3ds 2>&1");
  fs::remove_all(folder);
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_NE(run.Output.find("3dsinfo-meshes"), std::string::npos) << run.Output;
  // No line for the file may come out, not even one with an error, although the file named does
  // not exist either.
  EXPECT_EQ(run.Output.find("\"file\""), std::string::npos) << run.Output;
}
