// archiveinfo, run as a user would: on the game's own form and on descriptions written here,
// whose records the engine itself stores.

#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/PhysicsClasses.h>

#include "AutoplayRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Runs the archiveinfo program on form files and checks how it prints the binary records in them,
// with its error lines and exit status. One test reads the game's own form; another has the engine
// store elements, writes their bytes as hex text into a form and expects the same values back; the
// last gives bad command lines and a file that is not there. ArchiveInfo joins the error stream to
// the output, so results and complaints are looked for in one text.
fs::path ArchiveInfoPath() { return BuiltProgramPath("tools/archiveinfo/archiveinfo"); }

TCommandRun ArchiveInfo(const std::string &arguments) {
  return RunCommand(ArchiveInfoPath().string() + " " + arguments + " 2>&1");
}

// Each byte becomes two capital digits and a space, as in "0A FF ", the last one included, so a
// closing brace can follow directly. The buffer of 4 holds just that and the terminating zero.
std::string Hex(const std::vector<std::uint8_t> &bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text;
}

class ArchiveInfoTool : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(ArchiveInfoPath()))
      GTEST_SKIP() << "archiveinfo is not built beside the tests";
    // Comes before the tests because one of them makes elements from their class names given as
    // text.
    RegisterPhysicsClasses();
    dir_ = fs::temp_directory_path() / ("archive-info-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty())
      fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ArchiveInfoTool, PrintsTheShipsBehaviourAsTheGameReadsIt) {
  const std::string form = std::string(DRIFTFIELD_SOURCE_DIR) + "/game/Unit1.form";
  const TCommandRun run = ArchiveInfo(form);
  EXPECT_EQ(run.ExitStatus, 0) << run.Output;
  EXPECT_EQ(run.Output, form + ":33: dummyNave.BehavioursData, 98 bytes, 1 behaviour\n"
                        "  TGLODEDynamicBehaviour, manager \"OdeMan\", 1 element\n"
                        "    TODEElementBox \"Box\": 1 x 1 x 1, density 1, position (0, 0, 0), direction "
                        "(0, 0, 1), up (0, 1, 0)\n");
}

TEST_F(ArchiveInfoTool, PrintsEveryElementAndNamesABrokenRecordWithoutStopping) {
  // Elements stored by the engine: a sphere moved and turned, a capsule of another density.
  TGLODEDummy dummy(nullptr);
  // The cast is not checked at run time: the class named in the text and the type in the cast must
  // be the same.
  auto *sphere = static_cast<TODEElementSphere *>(dummy.Elements().AddNew("TODEElementSphere"));
  sphere->SetName("Ball");
  sphere->SetRadius(0.25f);
  sphere->Position().SetAsVector({1, 2, 3, 1});
  auto *capsule = static_cast<TODEElementCapsule *>(dummy.Elements().AddNew("TODEElementCapsule"));
  capsule->SetName("Rod");
  capsule->SetRadius(0.5f);
  capsule->SetLength(2);
  capsule->SetDensity(3);
  std::vector<std::uint8_t> elements = dummy.ODEElementsData();
  // The first half of the same record, so it starts out valid and breaks off before its end.
  std::vector<std::uint8_t> cut(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(elements.size() / 2));
  const fs::path form = dir_ / "crates.form";
  std::ofstream(form) << "Form1 : TForm1 {\n"
                         "  Scene1 : TScene {\n"
                         "    crate : TGLODEDummy { ODEElementsData = bytes { " << Hex(elements) << "} }\n"
                         "    broken : TGLODEDummy {\n"
                         "      ODEElementsData = bytes { " << Hex(cut) << "}\n"
                         "    }\n"
                         "  }\n"
                         "}\n";
  const TCommandRun run = ArchiveInfo(form.string());
  // One broken record makes the status 1, though the intact one is still printed in full.
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_NE(run.Output.find(form.string() + ":3: crate.ODEElementsData, " + std::to_string(elements.size()) +
                            " bytes, 2 elements\n"
                            "  TODEElementSphere \"Ball\": radius 0.25, density 1, position (1, 2, 3), "
                            "direction (0, 0, 1), up (0, 1, 0)\n"
                            "  TODEElementCapsule \"Rod\": radius 0.5, length 2, density 3, position (0, 0, 0), "
                            "direction (0, 0, 1), up (0, 1, 0)\n"),
            std::string::npos)
      << run.Output;
  // The match stops after the property's name, leaving the wording of the reason free.
  EXPECT_NE(run.Output.find("archiveinfo: " + form.string() + ":5: broken.ODEElementsData: "), std::string::npos) << run.Output;
}

TEST_F(ArchiveInfoTool, BadCommandLinesAndFilesAreNamed) {
  // Status 2 stands for a command line that cannot be used, 1 for a file that cannot be read. The
  // messages are searched for within the output, so the last case asks only that the file be
  // named.
  const struct {
    std::string Arguments;
    int ExitStatus;
    std::string Message;
  } cases[] = {
      {"", 2, "archiveinfo: no file named\nusage: archiveinfo FILE...\n"},
      {"--bytes", 2, "archiveinfo: unknown option --bytes\n"},
      {(dir_ / "none.form").string(), 1, "none.form"},
  };
  for (const auto &c : cases) {
    const TCommandRun run = ArchiveInfo(c.Arguments);
    EXPECT_EQ(run.ExitStatus, c.ExitStatus) << c.Arguments << ": " << run.Output;
    EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.Arguments << ": " << run.Output;
  }
}

} // namespace
