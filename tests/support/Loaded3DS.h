#pragma once

// A 3DS database loaded from bytes held in memory, for tests.

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cstdint>
#include <vector>

struct TLoaded3DS {
  explicit TLoaded3DS(std::vector<std::uint8_t> bytes) : Stream(std::move(bytes)) {
    File.ReadFromStream(Stream);
  }

  // Reads every material and every mesh, as a user of the database would.
  void ReadEverything() {
    for (int i = 0; i < File.Materials().MaterialCount(); ++i)
      File.Materials().MaterialAt(i);
    for (int i = 0; i < File.Objects().MeshCount(); ++i)
      File.Objects().MeshAt(i);
  }

  driftfield::TChunkNode3DS &Root() { return *File.Database().RootChunk; }

  driftfield::TMemoryStream Stream; // declared first: the database reads from it until it is destroyed
  driftfield::TFile3DS File;
};
