#pragma once

/// \file
/// The 3DS database: the chunk tree of one stream, its material and object name lists, and the
/// material and mesh records read from it on demand.

#include <driftfield/FileFormats/Error3DS.h>
#include <driftfield/FileFormats/Types3DS.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

class TFile3DS;

/// Material records by index, read on first use and kept until the database is reloaded.
class TMaterialList {
public:
  explicit TMaterialList(TFile3DS &owner) : owner_(owner) {}

  int MaterialCount();
  /// nil when there are no materials; an index outside the list raises E3DSError.
  TMaterial3DS *MaterialAt(int index);
  /// The first material whose name equals name ignoring the case of ASCII letters, or nil.
  TMaterial3DS *MaterialByName(const std::string &name);
  void ClearCache();

private:
  TFile3DS &owner_;
  std::vector<std::unique_ptr<TMaterial3DS>> slots_;
};

/// Mesh records by index, one per named object that holds a mesh.
class TObjectList {
public:
  explicit TObjectList(TFile3DS &owner) : owner_(owner) {}

  int MeshCount();
  /// nil when there are no meshes; an index outside the list raises E3DSError.
  TMesh3DS *MeshAt(int index);
  void ClearCache();

private:
  TFile3DS &owner_;
  std::vector<std::unique_ptr<TMesh3DS>> slots_;
};

class TFile3DS {
public:
  TFile3DS();
  ~TFile3DS();
  TFile3DS(const TFile3DS &) = delete;
  TFile3DS &operator=(const TFile3DS &) = delete;

  /// Builds the chunk tree of stream. The stream stays the caller's and must stay open and
  /// unchanged while records are read from this database.
  void ReadFromStream(TStream &stream);
  void DropDatabase();

  TChunkDatabase3DS &Database() { return database_; }
  TMaterialList &Materials() { return *materials_; }
  TObjectList &Objects() { return *objects_; }

  void UpdateMaterialNames();
  void UpdateObjectNames();
  /// The material entry chunk of that index, or nil when index is past the last one.
  TChunkNode3DS *MaterialChunk(int index);
  void ReadMaterial(TChunkNode3DS *chunk, TMaterial3DS &record);
  void ReadMapChunk(TChunkNode3DS *chunk, TBitmap3DS &bitmap);
  float ReadPercentage(TChunkNode3DS *chunk);
  /// Reads the index-th named object that holds a mesh; past the last one record stays cleared.
  void MeshByIndex(int index, TMesh3DS &record);
  void ReadMesh(TChunkNode3DS *chunk, TMesh3DS &record);

  /// Key-frame nodes of the tree, and the parent-name chunks written from them.
  std::vector<TNodeList> BuildNodeList();
  void ResolveParentNames(const std::vector<TNodeList> &nodes);

  // Stream readers, at the stream's current position.
  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::int16_t ReadShort();
  std::int32_t ReadInteger();
  float ReadSingle();
  TTriple3DS ReadTriple();
  /// Up to 255 bytes before a zero byte; a longer string is cut there and the stream moves on
  /// behind its zero byte, or to the end of the stream when there is none.
  std::string ReadString();
  void ReadChunkHeader(TChunkNode3DS &chunk);
  void SkipToSubChunks(TChunkNode3DS &chunk);
  void WalkChildren(TChunkNode3DS &chunk);
  void WalkExtraData(TChunkNode3DS &chunk);
  /// Decodes the chunk's own data once; later calls keep the first result.
  void DecodeChunk(TChunkNode3DS *chunk);

private:
  void BuildDatabase();
  void Walk(TChunkNode3DS &chunk, bool extraData);
  void CheckDatabase(bool meshRequest) const;
  TStream &Stream();
  std::uint64_t DataBytes(const TChunkNode3DS &chunk) const;
  void RequireData(const TChunkNode3DS &chunk, std::uint64_t leadBytes, std::uint64_t count,
                   std::uint64_t itemBytes) const;
  template <typename T> std::vector<T> ReadArray(std::size_t count);
  std::unique_ptr<TChunkData3DS> DecodeData(TChunkNode3DS &chunk);
  std::unique_ptr<TChunkData3DS> DecodeTrack(TChunkNode3DS &chunk);
  std::unique_ptr<TChunkData3DS> DecodeRaw(TChunkNode3DS &chunk);

  TChunkDatabase3DS database_;
  TStream *stream_ = nullptr;
  std::int64_t streamSize_ = 0;
  std::unique_ptr<TMaterialList> materials_;
  std::unique_ptr<TObjectList> objects_;
};

} // namespace driftfield
