#pragma once

// Chunk-tree functions of the 3DS reader.

#include <driftfield/FileFormats/Error3DS.h>
#include <driftfield/FileFormats/Types3DS.h>

#include <cstdint>
#include <memory>
#include <string>

namespace driftfield {

// "Invalid index %d." with the index filled in.
std::string InvalidIndexMessage(int index);
// A chunk whose length cannot even hold its own header; names the chunk and where it lies.
std::string ChunkTooShortMessage(const TChunkNode3DS &chunk);
// A chunk whose count asks for more bytes than the chunk holds.
std::string CountPastChunkMessage(const TChunkNode3DS &chunk, std::uint64_t count);

std::unique_ptr<TChunkNode3DS> MakeChunkNode();
// Appends chunk as the last sub-chunk of parent and returns it.
TChunkNode3DS *AppendSubChunk(TChunkNode3DS &parent, std::unique_ptr<TChunkNode3DS> chunk);
// Depth-first pre-order search starting with chunk itself.
TChunkNode3DS *SearchChunk(TChunkNode3DS *chunk, std::uint16_t id);
// chunk or the first of its following siblings with that identifier; sub-chunks are not searched.
TChunkNode3DS *SearchSibling(TChunkNode3DS *chunk, std::uint16_t id);
void DropChunkData(TChunkNode3DS &chunk);
// Frees chunk, its sub-chunks and every sibling after it.
void DropChunkTree(std::unique_ptr<TChunkNode3DS> &chunk);

// Where a chunk's sub-chunks start, counted from behind its header.
enum class TSubChunkLead : std::uint8_t {
  slFixed,          // Bytes of own data
  slString,         // one string
  slStringThen6,    // one string, then 6 bytes (node header)
  slKeyFrameHeader, // 16-bit value, string, 32-bit value
  slFaceList,       // 16-bit count n, then 8 * n bytes
  slWholeChunk,     // no sub-chunks: the data fills the chunk
};
struct TChildrenOffset3DS {
  TSubChunkLead Lead = TSubChunkLead::slWholeChunk;
  std::uint32_t Bytes = 0;
};
TChildrenOffset3DS ChildrenOffset(std::uint16_t id);

// The decoded value of a chunk's data record, or nil when the chunk holds no data of that
// shape.
template <typename T> T *ChunkValue(const TChunkNode3DS *chunk) {
  if (chunk == nullptr)
    return nullptr;
  auto *data = dynamic_cast<TValueData3DS<T> *>(chunk->ChunkData.get());
  return data ? &data->Value : nullptr;
}

} // namespace driftfield
