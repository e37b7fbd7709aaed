// Meshes: MeshByIndex and ReadMesh.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "Internal/Utils3DS.h"

#include <limits>

namespace driftfield {

namespace {

// Moves a decoded value out of its chunk (the record takes over the arrays) and frees the
// chunk's data; nil when the chunk holds no value of that shape.
template <typename T> bool TakeValue(TChunkNode3DS &chunk, T &target) {
  // When the shape does not match, target keeps its value, but the chunk's data is freed all the
  // same.
  T *value = ChunkValue<T>(&chunk);
  if (value)
    target = std::move(*value);
  DropChunkData(chunk);
  // The pointer no longer refers to a live value after the drop; it only tells whether there was
  // one.
  return value != nullptr;
}

// The cast keeps the low 16 bits, so 65536 items would count as 0. Lists passed in must hold at
// most 65535 items for the count to match.
template <typename T> std::uint16_t Count16(const std::vector<T> &items) {
  return static_cast<std::uint16_t>(items.size());
}

} // namespace

// An index out of range is not an error here: the caller gets the empty record set up on the first
// line.
void TFile3DS::MeshByIndex(int index, TMesh3DS &record) {
  record = TMesh3DS{};
  CheckDatabase(true);
  UpdateObjectNames();
  const std::vector<TChunkNode3DS *> &meshes = database_.MeshEntries;
  if (index >= 0 && static_cast<std::size_t>(index) < meshes.size())
    ReadMesh(meshes[static_cast<std::size_t>(index)], record);
}

// Reads one named object into record, moving the arrays out of the chunks instead of copying them.
// Each chunk is decoded just before use and its data freed right after, which keeps a second copy
// of the geometry from building up.
void TFile3DS::ReadMesh(TChunkNode3DS *chunk, TMesh3DS &record) {
  using namespace Chunk3DS;
  TChunkNode3DS *firstChild = chunk ? chunk->FirstChild.get() : nullptr;
  TChunkNode3DS *mesh = SearchSibling(firstChild, TriangleMesh);
  // Covers a null chunk as well as an object of another kind. The throw comes before record is
  // reset, so the caller's record is then unchanged.
  if (mesh == nullptr)
    throw E3DSError(S3DSWrongObject);
  record = TMesh3DS{};
  DecodeChunk(chunk);
  if (const std::string *name = ChunkValue<std::string>(chunk))
    record.NameText = *name;

  for (TChunkNode3DS *sub = mesh->FirstChild.get(); sub; sub = sub->NextSibling.get()) {
    switch (sub->ChunkID) {
    case VertexList:
      DecodeChunk(sub);
      TakeValue(*sub, record.VertexList);
      // Counts come from the list that was actually taken, so a chunk without a usable value gives
      // an empty list and a count of 0.
      record.VertexCount = Count16(record.VertexList);
      break;
    case VertexFlags:
      DecodeChunk(sub);
      TakeValue(*sub, record.VertexFlagList);
      record.VertexFlagCount = Count16(record.VertexFlagList);
      break;
    case TexVertices:
      DecodeChunk(sub);
      TakeValue(*sub, record.TexVertexList);
      record.TexVertexCount = Count16(record.TexVertexList);
      break;
    // Material groups, smoothing masks and box maps are sub-chunks of the face list, so they are
    // read here and not as cases of their own. FaceCount must be set first because the masks are
    // sized by it.
    case FaceList: {
      DecodeChunk(sub);
      TakeValue(*sub, record.FaceList);
      record.FaceCount = Count16(record.FaceList);
      if (sub->FirstChild == nullptr)
        break;
      // The group count is a 16-bit field: groups past the 65535th are not read, so the count
      // always matches the list.
      for (TChunkNode3DS *group = SearchChunk(sub, MaterialGroup);
           group != nullptr && record.MaterialGroupList.size() < std::numeric_limits<std::uint16_t>::max();
           group = SearchSibling(group->NextSibling.get(), MaterialGroup)) {
        DecodeChunk(group);
        // The group is taken into a temporary first, since its decoded shape differs from the
        // record's entry, and its name and indexes are then moved on.
        TMaterialGroupData3DS data;
        TakeValue(*group, data);
        TObjMat3DS &added = record.MaterialGroupList.emplace_back();
        added.NameText = std::move(data.MaterialName);
        added.FaceIndexList = std::move(data.FaceIndexes);
        added.FaceCount = Count16(added.FaceIndexList);
      }
      record.MaterialGroupCount = Count16(record.MaterialGroupList);
      if (TChunkNode3DS *smoothing = SearchSibling(sub->FirstChild.get(), SmoothGroups)) {
        DecodeChunk(smoothing);
        std::vector<std::uint32_t> masks;
        TakeValue(*smoothing, masks);
        // One mask per face, always: faces the chunk has no mask for are in no smoothing group.
        masks.resize(record.FaceCount, 0);
        record.SmoothMaskList = std::move(masks);
      }
      if (TChunkNode3DS *boxMaps = SearchSibling(sub->FirstChild.get(), BoxMapping)) {
        DecodeChunk(boxMaps);
        // The flag is true only when the chunk gave a value of the right shape, not merely because
        // the chunk exists. HasMapping below follows the same rule.
        record.HasBoxMaps = TakeValue(*boxMaps, record.BoxMaps);
      }
      break;
    }
    case LocalMatrix:
      DecodeChunk(sub);
      TakeValue(*sub, record.MeshMatrix);
      break;
    case MeshColor:
      DecodeChunk(sub);
      TakeValue(*sub, record.DisplayColor);
      break;
    case MappingIcon:
      DecodeChunk(sub);
      record.HasMapping = TakeValue(*sub, record.Mapping);
      break;
    case ProcedureName:
      DecodeChunk(sub);
      TakeValue(*sub, record.ProcedureName);
      break;
    case ProcedureData:
      DecodeChunk(sub);
      TakeValue(*sub, record.ProcedureData);
      record.ProcedureDataSize = static_cast<std::int32_t>(record.ProcedureData.size());
      break;
    // Other sub-chunks are ignored, so an unknown one does not stop the mesh from being read.
    default:
      break;
    }
  }

  // These settings are chunks beside the triangle mesh, not inside it, so the search runs over the
  // object's direct sub-chunks. Being present is all that counts; nothing is decoded.
  auto present = [firstChild](std::uint16_t id) { return SearchSibling(firstChild, id) != nullptr; };
  record.Hidden = present(ObjectHidden);
  record.LofterVisible = present(ObjectLofterVisible);
  record.NoShadowCast = present(ObjectNoShadowCast);
  record.Matte = present(ObjectMatte);
  record.FastDraw = present(ObjectFastDraw);
  record.NoShadowReceive = present(ObjectNoShadowReceive);
  record.Frozen = present(ObjectFrozen);
  record.HasProcedure = present(ObjectProcedural);
}

} // namespace driftfield
