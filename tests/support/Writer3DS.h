#pragma once

// A small 3DS writer: chunks built in code, for test fixtures and for our own models.
//
// TChunkWriter3DS is one chunk with its own data and its sub-chunks; Bytes() lays it out with
// correct lengths, unless ForceLength says otherwise (for damaged files). The builders below
// make the usual chunks of a model file from plain descriptions.

#include <driftfield/FileFormats/Types3DS.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TChunkWriter3DS {
public:
  explicit TChunkWriter3DS(std::uint16_t id) : id_(id) {}

  // Own data, appended in call order, little-endian.
  TChunkWriter3DS &Byte(std::uint8_t value);
  TChunkWriter3DS &Word(std::uint16_t value);
  TChunkWriter3DS &Short(std::int16_t value);
  TChunkWriter3DS &Integer(std::uint32_t value);
  TChunkWriter3DS &Single(float value);
  TChunkWriter3DS &Triple(const driftfield::TTriple3DS &value);
  // The bytes of text as they are, then a zero byte.
  TChunkWriter3DS &String(const std::string &text);
  TChunkWriter3DS &Raw(const std::vector<std::uint8_t> &bytes);

  TChunkWriter3DS &Add(TChunkWriter3DS child);
  // Writes length into the header in place of the real length.
  TChunkWriter3DS &ForceLength(std::uint32_t length);

  std::uint16_t Id() const { return id_; }
  // Lays the chunk out recursively: meant for models, not for nesting thousands deep (build
  // such bytes directly).
  std::vector<std::uint8_t> Bytes() const;

private:
  void AppendTo(std::vector<std::uint8_t> &out) const;

  std::uint16_t id_;
  std::vector<std::uint8_t> data_;
  std::vector<TChunkWriter3DS> children_;
  std::optional<std::uint32_t> forcedLength_;
};

// A colour chunk (0xA010, 0xA020, 0xA030, ...) holding the colour as bytes (0x0011).
TChunkWriter3DS ColorChunk3DS(std::uint16_t id, const driftfield::TRGB3DS &colour);
// A percentage chunk (0xA040, 0xA050, ...) holding an integer percentage (0x0030).
TChunkWriter3DS PercentChunk3DS(std::uint16_t id, int percent);

struct TMaterialSpec3DS {
  std::string Name;
  driftfield::TRGB3DS Ambient{0.2f, 0.2f, 0.2f};
  driftfield::TRGB3DS Diffuse{0.8f, 0.8f, 0.8f};
  driftfield::TRGB3DS Specular{0, 0, 0};
  int ShininessPercent = 0;
  int ShinStrengthPercent = 0;
  int TransparencyPercent = 0;
  bool TwoSided = false;
  // A texture map is written when this is not empty.
  std::string TextureFile;
  int TextureAmountPercent = 100;
};

struct TMaterialGroupSpec3DS {
  std::string Material;
  std::vector<std::uint16_t> Faces;
};

struct TMeshSpec3DS {
  std::string Name;
  std::vector<driftfield::TTriple3DS> Vertices;
  std::vector<driftfield::TTriangle3DS> Faces;
  // Written only when not empty.
  std::vector<driftfield::TUV3DS> TexVertices;
  std::vector<std::uint32_t> SmoothGroups;
  std::vector<TMaterialGroupSpec3DS> Groups;
  bool Hidden = false;
};

// A material entry (0xAFFF) with name, colours, percentages and optional texture map.
TChunkWriter3DS MaterialChunk3DS(const TMaterialSpec3DS &material);
// A triangle mesh (0x4100): vertices, texture vertices, an identity local matrix and the face
// list with its material groups and smoothing groups.
TChunkWriter3DS TriangleMeshChunk3DS(const TMeshSpec3DS &mesh);
// A named object (0x4000) holding the mesh, and the hidden flag when set.
TChunkWriter3DS NamedObjectChunk3DS(const TMeshSpec3DS &mesh);
// A whole model file: versions, the mesh section with the materials, master scale and objects.
TChunkWriter3DS ModelFile3DS(const std::vector<TMaterialSpec3DS> &materials,
                             const std::vector<TMeshSpec3DS> &meshes);

// Writes bytes to a file; throws EFCreateError when the file cannot be created.
void SaveBytes3DS(const std::string &fileName, const std::vector<std::uint8_t> &bytes);
