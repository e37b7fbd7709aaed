// Loading glTF 2.0 and OBJ files: our readers against the widely used importer, over one corpus
// per format: the files of the assimp-testmodels package that both load. Ours load into a free
// form with a material library (textures decoded); the importer triangulates and makes the
// normals a file lacks, as ours do. One iteration loads the whole corpus once.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// True means only that LoadModelFile threw no Exception; an exception of an unrelated type passes
// through to the caller. MakeCorpus uses this to choose files and RunCorpus times it, so both see
// the same work. The library and mesh are new for each call, so nothing loaded from one file
// carries over to the next.
bool OursLoads(const std::string &path) {
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  mesh.SetSkipMissingTextures(true);
  try {
    mesh.LoadModelFile(path);
  } catch (const Exception &) {
    return false;
  }
  benchmark::DoNotOptimize(mesh.MeshList().Count());
  return true;
}

// Made on first use, which is while the corpora are built, so its construction stays out of the
// timings.
Assimp::Importer &SharedImporter() {
  static Assimp::Importer importer;
  return importer;
}

bool AssimpLoads(const std::string &path) {
  Assimp::Importer &importer = SharedImporter();
  const aiScene *scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_GenNormals);
  if (!scene)
    return false;
  benchmark::DoNotOptimize(scene->mNumMeshes);
  // The importer owns the scene. Releasing it here puts the teardown inside the timed call, as the
  // mesh's destructor does for ours.
  importer.FreeScene();
  return true;
}

struct TModelCorpus {
  std::vector<std::string> Files;
  // Sizes of the listed model files alone; buffers or textures kept in separate files are not
  // counted.
  std::int64_t Bytes = 0;
};

// The package's files with one of extensions that both readers load.
TModelCorpus MakeCorpus(const std::vector<std::string> &extensions) {
  // The extensions must be lower case with their dot, and at least one is needed, since the first
  // labels the report. Without the package list the loop below reads nothing and the corpus stays
  // empty.
  TModelCorpus corpus;
  std::ifstream list("/var/lib/dpkg/info/assimp-testmodels.list");
  if (!list)
    std::fprintf(stderr, "Debian package assimp-testmodels is not installed: no corpus\n");
  std::vector<std::string> candidates;
  for (std::string line; std::getline(list, line);) {
    std::string extension = std::filesystem::path(line).extension().string();
    // Lower-cased, so that ".OBJ" matches ".obj".
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() &&
        std::filesystem::is_regular_file(line))
      candidates.push_back(line);
  }
  // Makes the load order independent of the order in the package list.
  std::sort(candidates.begin(), candidates.end());
  for (const std::string &file : candidates) {
    // Both loaders run even when the first refuses, so that the message can tell the three cases
    // apart.
    const bool ours = OursLoads(file), theirs = AssimpLoads(file);
    if (ours && theirs) {
      corpus.Files.push_back(file);
      corpus.Bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
    } else {
      std::fprintf(stderr, "  left out %s: %s\n", file.c_str(),
                   !ours && !theirs ? "neither loads it" : ours ? "the importer refuses it" : "ours refuses it");
    }
  }
  std::fprintf(stderr, "Corpus %s: %zu files, %lld bytes\n", extensions.front().c_str(), corpus.Files.size(),
               static_cast<long long>(corpus.Bytes));
  return corpus;
}

const TModelCorpus &GltfCorpus() {
  static const TModelCorpus corpus = MakeCorpus({".gltf", ".glb"});
  return corpus;
}
const TModelCorpus &ObjCorpus() {
  static const TModelCorpus corpus = MakeCorpus({".obj"});
  return corpus;
}

// The load's result is not checked, as the corpus holds only files that both loaders accepted. Ten
// iterations over 3 MB of files count as 30 MB processed.
void RunCorpus(benchmark::State &state, const TModelCorpus &corpus, bool (*load)(const std::string &)) {
  for (auto _ : state)
    for (const std::string &file : corpus.Files)
      benchmark::DoNotOptimize(load(file));
  state.counters["files"] = static_cast<double>(corpus.Files.size());
  state.counters["bytes"] = static_cast<double>(corpus.Bytes);
  state.SetBytesProcessed(state.iterations() * corpus.Bytes);
}

void BM_LoadGLTF_Ours(benchmark::State &state) { RunCorpus(state, GltfCorpus(), OursLoads); }
void BM_LoadGLTF_Assimp(benchmark::State &state) { RunCorpus(state, GltfCorpus(), AssimpLoads); }
void BM_LoadOBJ_Ours(benchmark::State &state) { RunCorpus(state, ObjCorpus(), OursLoads); }
void BM_LoadOBJ_Assimp(benchmark::State &state) { RunCorpus(state, ObjCorpus(), AssimpLoads); }
BENCHMARK(BM_LoadGLTF_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGLTF_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOBJ_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOBJ_Assimp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Registered before the corpora, because building them already loads models.
  RegisterMeshesClasses();
  // Built here so that the trial loads and their messages come before any timing.
  GltfCorpus();
  ObjCorpus();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
