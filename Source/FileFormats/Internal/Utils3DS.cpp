/*
 * Builds, searches and trims the tree of chunks that the reader works on, and supplies the texts
 * for its errors. The walk asks ChildrenOffset how many bytes of own data to pass before a chunk's
 * sub-chunks begin, and makes its nodes with MakeChunkNode. The record readers then find chunks
 * with SearchChunk or SearchSibling, and free decoded values with DropChunkData while the node
 * itself stays in the tree. Parents own their first sub-chunk and each node owns its next sibling,
 * so the pointers returned by the searches are borrowed and end with the tree.
 */
#include "Utils3DS.h"

#include <driftfield/FileFormats/Const3DS.h>

#include <cstdio>
#include <vector>

namespace driftfield {

namespace {

std::string Hex4(std::uint16_t id) {
  // The longest text is 0xFFFF, six characters and the closing zero, so eight bytes are enough.
  // Short identifiers are padded: 0x11 prints as 0x0011.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

} // namespace

std::string InvalidIndexMessage(int index) { return "Invalid index " + std::to_string(index) + "."; }

std::string ChunkTooShortMessage(const TChunkNode3DS &chunk) {
  return "Invalid chunk " + Hex4(chunk.ChunkID) + " at offset " + std::to_string(chunk.ChunkPos) +
         ": its length " + std::to_string(chunk.ChunkSize) + " is shorter than the 6-byte chunk header.";
}

std::string CountPastChunkMessage(const TChunkNode3DS &chunk, std::uint64_t count) {
  return "Invalid chunk " + Hex4(chunk.ChunkID) + " at offset " + std::to_string(chunk.ChunkPos) +
         ": its count " + std::to_string(count) + " needs more bytes than its length " +
         std::to_string(chunk.ChunkSize) + " holds.";
}

std::unique_ptr<TChunkNode3DS> MakeChunkNode() { return std::make_unique<TChunkNode3DS>(); }

TChunkNode3DS *AppendSubChunk(TChunkNode3DS &parent, std::unique_ptr<TChunkNode3DS> chunk) {
  // slot points at the link to fill, so an empty parent needs no special case: it is then
  // FirstChild itself. Each call walks all existing siblings, which is why the tree walk remembers
  // its last child instead of calling this again.
  std::unique_ptr<TChunkNode3DS> *slot = &parent.FirstChild;
  while (*slot)
    slot = &(*slot)->NextSibling;
  *slot = std::move(chunk);
  return slot->get();
}

TChunkNode3DS *SearchChunk(TChunkNode3DS *chunk, std::uint16_t id) {
  if (chunk == nullptr)
    return nullptr;
  if (chunk->ChunkID == id)
    return chunk;
  // Pre-order over the sub-tree below chunk, with an explicit stack so that deep trees cannot
  // overflow the C++ stack. The stack holds the next sibling still to visit on each level.
  std::vector<TChunkNode3DS *> pending;
  // Only the sub-chunks of the starting chunk are pushed, never its siblings, so the search stays
  // inside that sub-tree.
  if (chunk->FirstChild)
    pending.push_back(chunk->FirstChild.get());
  while (!pending.empty()) {
    TChunkNode3DS *node = pending.back();
    pending.pop_back();
    if (node->ChunkID == id)
      return node;
    // The sibling goes on before the sub-chunk so that the sub-chunk is popped first. With B
    // holding C and followed by D, the order is B, C, D.
    if (node->NextSibling)
      pending.push_back(node->NextSibling.get());
    if (node->FirstChild)
      pending.push_back(node->FirstChild.get());
  }
  return nullptr;
}

TChunkNode3DS *SearchSibling(TChunkNode3DS *chunk, std::uint16_t id) {
  for (TChunkNode3DS *node = chunk; node != nullptr; node = node->NextSibling.get())
    if (node->ChunkID == id)
      return node;
  return nullptr;
}

// Pointers obtained from ChunkValue are invalid after this. Sub-chunks are kept, and dropping a
// chunk without data does nothing.
void DropChunkData(TChunkNode3DS &chunk) { chunk.ChunkData.reset(); }

void DropChunkTree(std::unique_ptr<TChunkNode3DS> &chunk) { chunk.reset(); }

// Identifiers are listed compactly, as in the format's own tables.
// clang-format off
TChildrenOffset3DS ChildrenOffset(std::uint16_t id) {
  using enum TSubChunkLead;
  // The answer decides where the walk continues, so a wrong entry makes it take data bytes for
  // chunk headers. A lead of 0 bytes means the sub-chunks follow the header directly.
  switch (id) {
  case 0x1200: case 0x2100: case 0x2D2D: case 0x2D3D: case 0x3000: case 0x3D3D: case 0x3DAA:
  case 0x3DFF: case 0x4100: case 0x4D4D: case 0x8000: case 0x8001: case 0xA010: case 0xA020:
  case 0xA030: case 0xA040: case 0xA041: case 0xA042: case 0xA050: case 0xA052: case 0xA053:
  case 0xA084: case 0xA200: case 0xA204: case 0xA210: case 0xA220: case 0xA230: case 0xA33A:
  case 0xA33C: case 0xA33D: case 0xA33E: case 0xA340: case 0xA342: case 0xA344: case 0xA346:
  case 0xA348: case 0xA34A: case 0xA34C: case 0xAFFF: case 0xB000: case 0xB001: case 0xB002:
  case 0xB003: case 0xB004: case 0xB005: case 0xB006: case 0xB007: case 0xC23D:
    return {slFixed, 0};
  case 0x1100: case 0x3080: case 0x4000: case 0x4181: case 0xA000: case 0xA300: case 0xB011:
    return {slString, 0};
  case 0xB010:
    // The 6 bytes are handed over in Bytes because the walk seeks by that number after reading the
    // string.
    return {slStringThen6, 6};
  case 0xB00A:
    return {slKeyFrameHeader, 0};
  case 0x4120:
    return {slFaceList, 0};
  case 0x0030: case 0x1420: case 0x1430: case 0xB030:
    return {slFixed, 2};
  case 0x0011:
    return {slFixed, 3};
  case 0x0002: case 0x0031: case 0x0100: case 0x1300: case 0x1400: case 0x1410: case 0x3D3E:
  case 0xB009: case 0xB015: case 0xD000:
    return {slFixed, 4};
  case 0xB008:
    return {slFixed, 8};
  case 0x4641:
    return {slFixed, 10};
  case 0x0010: case 0x1500: case 0x4600: case 0xA310: case 0xB013:
    return {slFixed, 12};
  case 0x7001:
    return {slFixed, 14};
  case 0x2200: case 0x2300: case 0x2302: case 0x3010: case 0x3020: case 0x3030: case 0x3040:
  case 0x3050: case 0x3060:
    return {slFixed, 16};
  case 0x4610:
    return {slFixed, 20};
  case 0xB014:
    return {slFixed, 24};
  case 0x3070:
    return {slFixed, 28};
  case 0x4700:
    return {slFixed, 32};
  case 0x4160:
    // The 48 bytes are counted from behind the 6-byte header, so sub-chunks would begin 54 bytes
    // after the start of the chunk.
    return {slFixed, 48};
  default:
    // Unlisted identifiers are skipped by their stored length, so an unknown chunk becomes a leaf
    // and does not stop the walk.
    return {slWholeChunk, 0};
  }
}
// clang-format on

} // namespace driftfield
