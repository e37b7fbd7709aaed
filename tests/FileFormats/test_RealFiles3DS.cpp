// 3DS files that nobody here wrote, from installed Debian packages.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "FileFormats/Internal/Utils3DS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace driftfield;

namespace {

// The names must match dpkg's list files, since they are pasted into the path under
// /var/lib/dpkg/info. A package added here is also required by MissingPackage, so both tests skip
// without it.
const char *const Packages[] = {"assimp-testmodels", "glmark2-data"};

// The copy is lowercased, so SHIP.3DS matches too. The lambda takes unsigned char because
// std::tolower is undefined for negative char values.
bool EndsWith3ds(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.size() > 4 && path.ends_with(".3ds");
}

// The .3ds files a package installed, from dpkg's own list of its files.
std::vector<std::string> InstalledFiles(const std::string &package) {
  std::vector<std::string> files;
  // If the list can't be opened, the loop below never runs and the result is empty. The list names
  // directories as well as files, hence the is_regular_file test.
  std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
  for (std::string line; std::getline(list, line);)
    if (EndsWith3ds(line) && std::filesystem::is_regular_file(line))
      files.push_back(line);
  return files;
}

std::vector<std::string> RealFiles() {
  std::vector<std::string> all;
  for (const char *package : Packages) {
    std::vector<std::string> files = InstalledFiles(package);
    all.insert(all.end(), files.begin(), files.end());
  }
  return all;
}

// Sets which only when it returns true, to the first package without a list file.
bool MissingPackage(std::string &which) {
  for (const char *package : Packages)
    if (!std::filesystem::exists(std::string("/var/lib/dpkg/info/") + package + ".list")) {
      which = package;
      return true;
    }
  return false;
}

// Goes by the directory in the path, not by the file's contents.
bool ExpectedInvalid(const std::string &path) { return path.find("/invalid/") != std::string::npos; }

std::vector<std::uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The defaulted comparison lets whole vectors be compared, so names, counts and mesh order must
// all agree.
struct TExpectedMesh {
  std::string Name;
  int Vertices = 0;
  int Faces = 0;
  bool operator==(const TExpectedMesh &) const = default;
};

// GoogleTest prints mismatched meshes through this.
std::ostream &operator<<(std::ostream &out, const TExpectedMesh &m) {
  return out << m.Name << " (" << m.Vertices << " vertices, " << m.Faces << " faces)";
}

// A walk of the raw bytes that knows only the chunks on the way to a mesh, written apart from
// the reader so that the two can be compared.
class TIndependentWalk {
public:
  explicit TIndependentWalk(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // A chunk starts with a 2-byte id and a 4-byte length that counts those 6 bytes as well.
  // Anything without a known root id gives an empty list.
  std::vector<TExpectedMesh> Meshes() {
    std::vector<TExpectedMesh> meshes;
    if (bytes_.size() >= 6 && (Word(0) == 0x4D4D || Word(0) == 0xC23D))
      Level(6, std::min<std::size_t>(Dword(2), bytes_.size()), meshes);
    return meshes;
  }

private:
  // Low byte first: bytes 10 41 give 0x4110. at() throws past the end instead of reading stray
  // memory.
  std::uint16_t Word(std::size_t at) const { return std::uint16_t(bytes_.at(at) | bytes_.at(at + 1) << 8); }
  std::uint32_t Dword(std::size_t at) const { return Word(at) | std::uint32_t(Word(at + 2)) << 16; }

  void Level(std::size_t at, std::size_t end, std::vector<TExpectedMesh> &meshes) {
    while (at + 6 <= end) {
      const std::uint16_t id = Word(at);
      const std::size_t length = Dword(at + 2);
      // A length below the header's own size can't be right, and a zero would keep the loop on the
      // same chunk forever.
      if (length < 6)
        return;
      // A child never reaches beyond its parent, even when its length says so.
      const std::size_t next = std::min(at + length, end);
      if (id == 0x3D3D)
        Level(at + 6, next, meshes);
      else if (id == 0x4000)
        Object(at + 6, next, meshes);
      at = next;
    }
  }

  // The object's data opens with a zero-terminated name, then its chunks. Without a terminator at
  // reaches end and no mesh is added; an object with no 0x4100 chunk adds none either.
  void Object(std::size_t at, std::size_t end, std::vector<TExpectedMesh> &meshes) {
    std::string name;
    while (at < end && bytes_[at] != 0)
      name += char(bytes_[at++]);
    for (at += 1; at + 6 <= end;) {
      const std::size_t next = std::min<std::size_t>(at + Dword(at + 2), end);
      if (Word(at) == 0x4100)
        meshes.push_back(Mesh(name, at + 6, next));
      if (next <= at)
        return;
      at = next;
    }
  }

  // Both counts are the 16-bit word right after the header, so 8 bytes must remain. A 0x4110 chunk
  // with 3 vertices of 12 bytes is 6 + 2 + 36 = 44 long; the walk reads the 3 and jumps 44.
  TExpectedMesh Mesh(const std::string &name, std::size_t at, std::size_t end) {
    TExpectedMesh mesh{name};
    for (; at + 8 <= end;) {
      const std::size_t next = std::min<std::size_t>(at + Dword(at + 2), end);
      if (Word(at) == 0x4110)
        mesh.Vertices = Word(at + 6);
      if (Word(at) == 0x4120)
        mesh.Faces = Word(at + 6);
      if (next <= at)
        break;
      at = next;
    }
    return mesh;
  }

  std::vector<std::uint8_t> bytes_;
};

} // namespace

TEST(RealFiles3DS, EveryInstalledFileLoadsWhole) {
  std::string missing;
  if (MissingPackage(missing))
    GTEST_SKIP() << "Debian package " << missing << " is not installed (scripts/install-deps installs it)";
  const std::vector<std::string> files = RealFiles();
  // Guards against passing with few or no files found.
  ASSERT_GE(files.size(), 10u) << "the packages hold fifteen .3ds files";
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    TFileStream stream(path, fmOpenRead);
    TFile3DS file;
    try {
      file.ReadFromStream(stream);
      // Materials and meshes are fetched inside the try, so an exception from them counts as a
      // failed load.
      for (int i = 0; i < file.Materials().MaterialCount(); ++i)
        file.Materials().MaterialAt(i);
      for (int i = 0; i < file.Objects().MeshCount(); ++i)
        file.Objects().MeshAt(i);
      EXPECT_FALSE(ExpectedInvalid(path)) << "loaded a file the package marks as invalid";
    } catch (const Exception &error) {
      EXPECT_TRUE(ExpectedInvalid(path)) << error.Message();
    }
  }
}

TEST(RealFiles3DS, MeshAndFaceCountsMatchAnIndependentWalk) {
  std::string missing;
  if (MissingPackage(missing))
    GTEST_SKIP() << "Debian package " << missing << " is not installed (scripts/install-deps installs it)";
  int filesWithMeshes = 0;
  for (const std::string &path : RealFiles()) {
    if (ExpectedInvalid(path))
      continue;
    SCOPED_TRACE(path);
    const std::vector<TExpectedMesh> expected = TIndependentWalk(FileBytes(path)).Meshes();
    TFileStream stream(path, fmOpenRead);
    TFile3DS file;
    // No try here: a valid file that throws fails the test.
    file.ReadFromStream(stream);
    std::vector<TExpectedMesh> read;
    for (int i = 0; i < file.Objects().MeshCount(); ++i) {
      const TMesh3DS &mesh = *file.Objects().MeshAt(i);
      read.push_back({mesh.NameText, mesh.VertexCount, mesh.FaceCount});
      EXPECT_EQ(mesh.VertexList.size(), mesh.VertexCount);
      EXPECT_EQ(mesh.FaceList.size(), mesh.FaceCount);
    }
    EXPECT_EQ(read, expected);
    filesWithMeshes += expected.empty() ? 0 : 1;
  }
  // Two empty lists compare equal, so enough files must really hold meshes.
  EXPECT_GE(filesWithMeshes, 10);
}
