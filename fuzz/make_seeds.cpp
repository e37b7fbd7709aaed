// Writes the committed seed inputs of the fuzz targets, each made by our own fixture builders:
//   make_seeds DIR  ->  DIR/fuzz_3ds_database/*, DIR/fuzz_archive/*, DIR/fuzz_pictures/*,
//                       DIR/fuzz_pictures_tga_sgi/*
// Seeds stay small: they show the fuzzer each format's shape, the fuzzer does the rest.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>

#include "PictureFixtures.h"
#include "Writer3DS.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using namespace Chunk3DS;

// Creates folder with its missing parents and replaces a file of the same name, so a second run
// into the same DIR rewrites the seeds.
void Save(const fs::path &folder, const std::string &name, const Bytes &bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps: a stream that could not open is already in a failed state, and
  // the write leaves it so.
  if (!out)
    throw std::runtime_error("cannot write " + (folder / name).string());
}

// Writes two files from the same two meshes. The first also gets two materials, the second a tree
// of key frame nodes instead.
void Write3DSSeeds(const fs::path &folder) {
  TMaterialSpec3DS plain{.Name = "Hull"};
  TMaterialSpec3DS textured{
      .Name = "Glass", .TransparencyPercent = 40, .TwoSided = true, .TextureFile = "glass.jpg"};
  // Two triangles share the edge from vertex 0 to vertex 2. Groups gives face 0 to Glass and face
  // 1 to Hull, so these names must match the two materials above.
  TMeshSpec3DS quad{.Name = "Quad",
                    .Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                    .Faces = {{0, 1, 2, 7}, {0, 2, 3, 7}},
                    .TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                    .SmoothGroups = {1, 1},
                    .Groups = {{"Glass", {0}}, {"Hull", {1}}}};
  TMeshSpec3DS hidden{
      .Name = "Fin", .Vertices = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, .Faces = {{0, 1, 2, 0}}, .Hidden = true};
  Save(folder, "model.3ds", ModelFile3DS({plain, textured}, {quad, hidden}).Bytes());

  // Builds one node of the key frame tree: its own id, then a header with its name and its
  // parent's id, then an instance name such as "Quad1".
  auto node = [](std::uint16_t kind, const std::string &name, std::int16_t parent, std::int16_t id) {
    TChunkWriter3DS chunk(kind);
    chunk.Add(TChunkWriter3DS(NodeId).Short(id));
    chunk.Add(TChunkWriter3DS(NodeHeader).String(name).Word(0).Word(0).Short(parent));
    chunk.Add(TChunkWriter3DS(InstanceName).String(name + "1"));
    return chunk;
  };
  TChunkWriter3DS keyFrames(KeyFrameSection);
  // A parent of -1 marks a root. Quad has id 0, Fin names 0 as its parent and Cam names 1, which
  // makes a chain three levels deep.
  keyFrames.Add(node(ObjectNode, "Quad", -1, 0)).Add(node(ObjectNode, "Fin", 0, 1));
  keyFrames.Add(node(CameraNode, "Cam", 1, 2));
  TChunkWriter3DS top(ModelFile);
  TChunkWriter3DS objects(MeshSection);
  objects.Add(NamedObjectChunk3DS(quad)).Add(NamedObjectChunk3DS(hidden));
  top.Add(std::move(objects));
  top.Add(std::move(keyFrames));
  Save(folder, "keyframes.3ds", top.Bytes());
}

// At these widths the BMP rows of 1 to 24 bits need padding to a multiple of four bytes: 5 pixels
// at 24 bits take 15 bytes and one of padding, 9 pixels at 1 bit take 2 bytes and two of padding.
void WritePictureSeeds(const fs::path &folder) {
  const TRgbaImage colours = ColourImage(5, 3);
  const TRgbaImage greys =
      GreyImage(7, 4, [](int x, int y) { return static_cast<std::uint8_t>(x * 30 + y * 7); });
  const TRgbaImage two =
      GreyImage(9, 2, [](int x, int) { return static_cast<std::uint8_t>(x % 2 ? 255 : 0); });
  Save(folder, "mono.bmp", EncodeBMP(two, 1));
  // Only the levels 0, 80, 160 and 240 occur, which fits the 16 colours that 4 bits can index.
  const TRgbaImage steps =
      GreyImage(6, 5, [](int x, int y) { return static_cast<std::uint8_t>((x + y) % 4 * 80); });
  Save(folder, "grey4.bmp", EncodeBMP(steps, 4));
  Save(folder, "grey8.bmp", EncodeBMP(greys, 8, true));
  Save(folder, "rgb24.bmp", EncodeBMP(colours, 24));
  Save(folder, "rgb32.bmp", EncodeBMP(colours, 32, true));
  Save(folder, "baseline.jpg", EncodeJPEG(colours, false));
  Save(folder, "progressive.jpg", EncodeJPEG(colours, true));
  Save(folder, "grey.jpg", EncodeJPEG(greys, false, true));
  Save(folder, "colour.png", EncodePNG(colours));
  Save(folder, "grey.png", EncodePNG(greys, true));
}

void WriteTgaSgiSeeds(const fs::path &folder) {
  const TRgbaImage colours = ColourImage(5, 3);
  // Dividing by 3 before multiplying makes runs of three equal pixels for the run-length encoders
  // to pack: row 0 holds 0, 17 and 34, row 1 starts at 51, and the last run is 187.
  const TRgbaImage stripes =
      GreyImage(9, 4, [](int x, int y) { return static_cast<std::uint8_t>((x + 9 * y) / 3 * 17); });
  Save(folder, "grey8.tga", EncodeTGA(stripes, {.Bits = 8, .Footer = false}));
  Save(folder, "mapped-runs.tga", EncodeTGA(stripes, {.Bits = 8, .Mapped = true, .RunLength = true}));
  Save(folder, "rgb16-runs.tga", EncodeTGA(stripes, {.Bits = 16, .RunLength = true, .RightToLeft = true}));
  Save(folder, "rgb24.tga", EncodeTGA(colours, {.Bits = 24, .TopDown = true}));
  Save(folder, "rgba32-runs.tga", EncodeTGA(colours, {.Bits = 32, .RunLength = true}));
  Save(folder, "grey.rgb", EncodeSGI(stripes, 1, false));
  Save(folder, "rgb-runs.rgb", EncodeSGI(colours, 3, true));
  Save(folder, "rgba-runs-16.rgb", EncodeSGI(stripes, 4, true, 2));
}

// The first byte picks the record kind (see fuzz_archive.cpp).
Bytes Tagged(std::uint8_t kind, const Bytes &record) {
  Bytes seed{kind};
  seed.insert(seed.end(), record.begin(), record.end());
  return seed;
}

void WriteArchiveSeeds(const fs::path &folder) {
  // Bound to a manager, so that the record names it and a load binds again.
  TODELibrary library;
  // Locals are destroyed in reverse order, so library, declared first, outlives the rest, and form
  // outlives the ship whose behaviour is bound to the manager.
  TComponent form(nullptr);
  TGLODEManager *manager = CreateComponent<TGLODEManager>(&form);
  manager->SetName("OdeMan");
  TGLDummyCube ship(nullptr);
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(&ship);
  behaviour->SetManager(manager);
  // The cast is unchecked, so the class name in the string and the type in the cast must agree.
  auto *box = static_cast<TODEElementBox *>(behaviour->Elements().AddNew("TODEElementBox"));
  box->SetBoxWidth(2);
  box->Position().SetPoint(0, 1, 0);
  behaviour->Elements().AddNew("TODEElementBox");
  Save(folder, "behaviours.bin", Tagged(0, ship.BehavioursData()));

  TGLODEDummy dummy(nullptr);
  static_cast<TODEElementSphere *>(dummy.Elements().AddNew("TODEElementSphere"))->SetRadius(2);
  auto *capsule = static_cast<TODEElementCapsule *>(dummy.Elements().AddNew("TODEElementCapsule"));
  capsule->SetLength(3);
  capsule->Direction().SetVector(1, 0, 0);
  dummy.Elements().AddNew("TODEElementBox");
  Save(folder, "elements.bin", Tagged(1, dummy.ODEElementsData()));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds DIR\n";
    return 2;
  }
  // Comes before the archive seeds, whose elements are created from class names given as text.
  RegisterPhysicsClasses();
  const fs::path root = argv[1];
  Write3DSSeeds(root / "fuzz_3ds_database");
  WritePictureSeeds(root / "fuzz_pictures");
  WriteTgaSgiSeeds(root / "fuzz_pictures_tga_sgi");
  WriteArchiveSeeds(root / "fuzz_archive");
  return 0;
}
