// Loading 3DS files: our database and our full model load against two independent readers of
// the format, over one corpus: the .3ds files of the installed Debian packages that carry
// some, plus the game's own two models. One iteration loads the whole corpus once.

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <lib3ds/file.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

const char *const Packages[] = {"assimp-testmodels", "glmark2-data"};

bool Is3dsName(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.ends_with(".3ds");
}

struct TCorpus {
  std::vector<std::string> Files;
  std::int64_t Bytes = 0;
};

// Every .3ds the packages installed (from dpkg's lists of their files), then our two models.
const TCorpus &Corpus() {
  static const TCorpus corpus = [] {
    TCorpus c;
    for (const char *package : Packages) {
      std::ifstream list(std::string("/var/lib/dpkg/info/") + package + ".list");
      if (!list)
        std::fprintf(stderr, "Debian package %s is not installed: its files are not in the corpus\n",
                     package);
      for (std::string line; std::getline(list, line);)
        if (Is3dsName(line) && std::filesystem::is_regular_file(line))
          c.Files.push_back(line);
    }
    for (const char *model : {"nave.3ds", "disk.3ds"})
      c.Files.push_back(std::string(DRIFTFIELD_SOURCE_DIR) + "/assets/" + model);
    for (const std::string &file : c.Files)
      c.Bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
    return c;
  }();
  return corpus;
}

// One loader: loads one file completely and returns an empty string, or the reason it refused
// the file.
using TLoader = std::function<std::string(const std::string &path)>;

std::string DatabaseLoad(const std::string &path) {
  // Each record on its own, as a reader that wants everything it can get would: a damaged
  // record does not keep the others from being read, but the file counts as refused.
  std::string refusal;
  auto attempt = [&refusal](const std::function<void()> &step) {
    try {
      step();
    } catch (const Exception &e) {
      if (refusal.empty())
        refusal = e.Message();
    }
  };
  TFileStream stream(path, fmOpenRead);
  TFile3DS file;
  attempt([&] { file.ReadFromStream(stream); });
  if (!refusal.empty())
    return refusal;
  for (int i = 0; i < file.Materials().MaterialCount(); ++i)
    attempt([&] { benchmark::DoNotOptimize(file.Materials().MaterialAt(i)); });
  for (int i = 0; i < file.Objects().MeshCount(); ++i)
    attempt([&] { benchmark::DoNotOptimize(file.Objects().MeshAt(i)); });
  attempt([&] { file.ResolveParentNames(file.BuildNodeList()); });
  return refusal;
}

std::string FreeFormLoad(const std::string &path) {
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  // Their textures are named relative to folders we do not load from.
  mesh.SetSkipMissingTextures(true);
  try {
    mesh.LoadModelFile(path);
  } catch (const Exception &e) {
    return e.Message();
  }
  benchmark::DoNotOptimize(mesh.MeshList().Count());
  return "";
}

std::string Lib3dsLoad(const std::string &path) {
  Lib3dsFile *file = lib3ds_file_load(path.c_str());
  if (!file)
    return "lib3ds_file_load answered no file";
  benchmark::DoNotOptimize(file->meshes);
  lib3ds_file_free(file);
  return "";
}

// One importer for the whole corpus, as a program that loads its assets keeps one: it makes
// its readers once and frees each scene when the next one is read.
Assimp::Importer &SharedImporter() {
  static Assimp::Importer importer;
  return importer;
}

std::string AssimpLoad(const std::string &path) {
  Assimp::Importer &importer = SharedImporter();
  const aiScene *scene = importer.ReadFile(path, 0);
  if (!scene)
    return importer.GetErrorString();
  benchmark::DoNotOptimize(scene->mNumMeshes);
  importer.FreeScene();
  return "";
}

std::string ReadBytesLoad(const std::string &path) {
  try {
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    benchmark::DoNotOptimize(bytes.data());
  } catch (const Exception &e) {
    return e.Message();
  }
  return "";
}

struct TNamedLoader {
  const char *Name;
  TLoader Load;
};

const TNamedLoader Loaders[] = {
    {"database", DatabaseLoad}, {"free form", FreeFormLoad},   {"lib3ds", Lib3dsLoad},
    {"assimp", AssimpLoad},     {"read bytes", ReadBytesLoad},
};

void RunCorpus(benchmark::State &state, const TLoader &load) {
  const TCorpus &corpus = Corpus();
  int rejected = 0;
  for (auto _ : state) {
    rejected = 0;
    for (const std::string &file : corpus.Files)
      if (!load(file).empty())
        ++rejected;
  }
  state.counters["files"] = static_cast<double>(corpus.Files.size());
  state.counters["bytes"] = static_cast<double>(corpus.Bytes);
  state.counters["rejected"] = rejected;
  state.SetBytesProcessed(state.iterations() * corpus.Bytes);
}

void BM_Load3DS_Database(benchmark::State &state) { RunCorpus(state, DatabaseLoad); }
void BM_Load3DS_FreeForm(benchmark::State &state) { RunCorpus(state, FreeFormLoad); }
void BM_Load3DS_Lib3ds(benchmark::State &state) { RunCorpus(state, Lib3dsLoad); }
void BM_Load3DS_Assimp(benchmark::State &state) { RunCorpus(state, AssimpLoad); }
void BM_Load3DS_ReadBytes(benchmark::State &state) { RunCorpus(state, ReadBytesLoad); }
BENCHMARK(BM_Load3DS_Database)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3DS_FreeForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3DS_Lib3ds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3DS_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3DS_ReadBytes)->Unit(benchmark::kMillisecond);

// Messages of the format's errors hold line breaks.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](unsigned char c) { return c < ' '; }, ' ');
  return text;
}

// Which files each loader refuses, and why, so that differences between them are visible.
void PrintRefusals() {
  const TCorpus &corpus = Corpus();
  std::fprintf(stderr, "Corpus: %zu files, %lld bytes\n", corpus.Files.size(),
               static_cast<long long>(corpus.Bytes));
  for (const TNamedLoader &loader : Loaders) {
    int refused = 0;
    for (const std::string &file : corpus.Files)
      if (const std::string why = loader.Load(file); !why.empty()) {
        std::fprintf(stderr, "  %-10s refuses %s: %s\n", loader.Name, file.c_str(), OneLine(why).c_str());
        ++refused;
      }
    if (refused == 0)
      std::fprintf(stderr, "  %-10s refuses none\n", loader.Name);
  }
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RegisterGLFile3DSClasses();
  PrintRefusals();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
