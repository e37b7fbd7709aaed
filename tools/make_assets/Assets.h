#pragma once

#include <filesystem>

// Where an asset maker puts its file, and where it may put pictures that show what it made.
struct TAssetTarget {
  std::filesystem::path OutputDir;
  std::filesystem::path PreviewDir; // empty: no previews
};

// One maker per asset, each in its own file: a new asset is a new file and one entry in the
// table of main.cpp. A maker writes its file into the output directory and answers its path.
std::filesystem::path MakeHeightMap(const TAssetTarget &target);
std::filesystem::path MakeGroundTexture(const TAssetTarget &target);
std::filesystem::path MakeShipModel(const TAssetTarget &target);
std::filesystem::path MakeDiskModel(const TAssetTarget &target);
// driftfield.png: the desktop icon of the installed game.
std::filesystem::path MakeIcon(const TAssetTarget &target);
