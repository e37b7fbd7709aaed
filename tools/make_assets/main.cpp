// make_assets: writes the game's pictures and models into the directory given on the command line.
//   make_assets <output dir> [--preview <dir>]
// The same program always writes the same bytes; the results are committed under assets/.

#include "Assets.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using TAssetMaker = std::filesystem::path (*)(const TAssetTarget &);

const TAssetMaker AssetMakers[] = {MakeHeightMap, MakeGroundTexture, MakeShipModel, MakeDiskModel, MakeIcon};

int Usage() {
  std::cerr << "usage: make_assets <output dir> [--preview <dir>]\n";
  return 2;
}

std::filesystem::path ExistingDirectory(const std::string &name) {
  std::filesystem::path directory(name);
  std::filesystem::create_directories(directory);
  return directory;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
    return Usage();
  }
  try {
    TAssetTarget target;
    target.OutputDir = ExistingDirectory(argv[1]);
    if (argc == 4) {
      target.PreviewDir = ExistingDirectory(argv[3]);
    }
    for (TAssetMaker make : AssetMakers) {
      std::cout << make(target).string() << "\n";
    }
  } catch (const std::exception &error) {
    std::cerr << "make_assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
