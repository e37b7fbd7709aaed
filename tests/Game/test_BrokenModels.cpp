// Model files the game cannot use: each is shown as one message that names the file and the
// cause, the window opens and frames run all the same (through the autoplay tool, under Xvfb
// when there is no display).
#include "AutoplayRun.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <vector>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

const fs::path assets = fs::path(DRIFTFIELD_SOURCE_DIR) / "assets";

TBytes FileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const TBytes &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct TBrokenModelCase {
  const char *Name;
  // Spoils the copy of the game's two models in dir.
  std::function<void(const fs::path &dir)> Spoil;
  std::vector<std::string> Shown;
};

class BrokenModels : public ::testing::TestWithParam<TBrokenModelCase> {};

TEST_P(BrokenModels, AreShownOnceAndTheGameRunsOn) {
  const TBrokenModelCase &c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("broken-models-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char *model : {"disk.3ds", "nave.3ds"})
    fs::copy_file(assets / model, dir / model);
  c.Spoil(dir);

  const fs::path state = dir / "state.json";
  const TCommandRun run =
      RunAutoplay("--dir '" + dir.string() + "' --frames 3 --dt 0.02 --state '" + state.string() + "'");
  const std::string json = ReadText(state);
  fs::remove_all(dir);

  // The run goes on to its end, and its exit status says that the game showed an error.
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_NE(json.find("\"frame\": 3"), std::string::npos) << json;
  const auto errors = json.find("\"errors\": [\"");
  ASSERT_NE(errors, std::string::npos) << json;
  const std::string shown = json.substr(errors);
  EXPECT_EQ(shown.find("\", \""), std::string::npos) << "one message only: " << shown;
  for (const std::string &part : c.Shown)
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
}

// The first chunk inside the file claims to run far past the file's end.
void ChunkPastTheEnd(const fs::path &file) {
  TBytes bytes = FileBytes(file);
  const std::uint32_t length = static_cast<std::uint32_t>(bytes.size()) * 4;
  for (int i = 0; i < 4; ++i)
    bytes[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  WriteBytes(file, bytes);
}

// A ship whose one material names a picture that ends after its first few hundred bytes.
void UndecodableTexture(const fs::path &dir) {
  TMaterialSpec3DS hull{.Name = "Hull", .TextureFile = "hull.jpg"};
  TMeshSpec3DS body{.Name = "Body",
                    .Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                    .Faces = {{0, 1, 2, 7}},
                    .TexVertices = {{0, 0}, {1, 0}, {0, 1}},
                    .SmoothGroups = {1},
                    .Groups = {{"Hull", {0}}}};
  WriteBytes(dir / "nave.3ds", ModelFile3DS({hull}, {body}).Bytes());
  TBytes jpeg = FileBytes(assets / "ground.jpg");
  jpeg.resize(600);
  WriteBytes(dir / "hull.jpg", jpeg);
}

INSTANTIATE_TEST_SUITE_P(
    AtStart, BrokenModels,
    ::testing::Values(TBrokenModelCase{"MissingShip",
                                       [](const fs::path &d) { fs::remove(d / "nave.3ds"); },
                                       {"nave.3ds", "No such file"}},
                      TBrokenModelCase{"UnreadableDisk",
                                       [](const fs::path &d) {
                                         fs::remove(d / "disk.3ds");
                                         fs::create_directory(d / "disk.3ds");
                                       },
                                       {"disk.3ds", "Is a directory"}},
                      TBrokenModelCase{"DiskCutShort",
                                       [](const fs::path &d) {
                                         TBytes bytes = FileBytes(d / "disk.3ds");
                                         bytes.resize(300);
                                         WriteBytes(d / "disk.3ds", bytes);
                                       },
                                       {"disk.3ds: Stream read error"}},
                      TBrokenModelCase{"ShipChunkPastItsEnd",
                                       [](const fs::path &d) { ChunkPastTheEnd(d / "nave.3ds"); },
                                       {"nave.3ds: "}},
                      TBrokenModelCase{
                          "ShipTextureThatDoesNotDecode", UndecodableTexture, {"nave.3ds: ", "hull.jpg"}}),
    [](const ::testing::TestParamInfo<TBrokenModelCase> &info) { return std::string(info.param.Name); });

} // namespace
