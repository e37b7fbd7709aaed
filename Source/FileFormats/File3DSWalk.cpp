// Stream readers of TFile3DS and the walk that builds the chunk tree.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "Internal/Utils3DS.h"

#include <algorithm>
#include <cstring>

namespace driftfield {

TStream &TFile3DS::Stream() {
  if (stream_ == nullptr)
    throw E3DSError(S3DSNoDatabase);
  return *stream_;
}

std::uint8_t TFile3DS::ReadByte() {
  std::uint8_t value;
  Stream().ReadBuffer(&value, 1);
  return value;
}

std::uint16_t TFile3DS::ReadWord() {
  std::uint8_t bytes[2];
  Stream().ReadBuffer(bytes, 2);
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::int16_t TFile3DS::ReadShort() { return static_cast<std::int16_t>(ReadWord()); }

std::int32_t TFile3DS::ReadInteger() {
  std::uint8_t bytes[4];
  Stream().ReadBuffer(bytes, 4);
  return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                   std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

float TFile3DS::ReadSingle() {
  const std::uint32_t bits = static_cast<std::uint32_t>(ReadInteger());
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TTriple3DS TFile3DS::ReadTriple() {
  TTriple3DS value;
  value.X = ReadSingle();
  value.Y = ReadSingle();
  value.Z = ReadSingle();
  return value;
}

std::string TFile3DS::ReadString() {
  TStream &stream = Stream();
  std::string text;
  // Read in blocks and step back behind the zero byte: one read per string instead of one per
  // byte. Bytes past the 255th are consumed but not kept, so an over-long string neither
  // overruns the buffer nor leaves the stream in the middle of it.
  char block[MaxString3DS + 1];
  for (;;) {
    const std::int64_t got = stream.Read(block, sizeof block);
    if (got <= 0)
      return text;
    const char *zero = static_cast<const char *>(std::memchr(block, 0, static_cast<std::size_t>(got)));
    const std::int64_t used = zero ? zero - block : got;
    const std::size_t room = static_cast<std::size_t>(MaxString3DS) - text.size();
    text.append(block, std::min(static_cast<std::size_t>(used), room));
    if (zero) {
      stream.Seek(used + 1 - got, TSeekOrigin::soCurrent);
      return text;
    }
  }
}

void TFile3DS::ReadChunkHeader(TChunkNode3DS &chunk) {
  chunk.ChunkID = ReadWord();
  chunk.ChunkSize = static_cast<std::uint32_t>(ReadInteger());
}

void TFile3DS::SkipToSubChunks(TChunkNode3DS &chunk) {
  // A length shorter than the header would move the walk backwards onto the same bytes again.
  if (chunk.ChunkSize < ChunkHeaderSize3DS)
    throw E3DSError(ChunkTooShortMessage(chunk));
  const TChildrenOffset3DS offset = ChildrenOffset(chunk.ChunkID);
  switch (offset.Lead) {
  case TSubChunkLead::slFixed:
    Stream().Seek(offset.Bytes, TSeekOrigin::soCurrent);
    return;
  case TSubChunkLead::slString:
    ReadString();
    return;
  case TSubChunkLead::slStringThen6:
    ReadString();
    Stream().Seek(offset.Bytes, TSeekOrigin::soCurrent);
    return;
  case TSubChunkLead::slKeyFrameHeader:
    ReadWord();
    ReadString();
    ReadInteger();
    return;
  case TSubChunkLead::slFaceList:
    Stream().Seek(std::int64_t(ReadWord()) * sizeof(TTriangle3DS), TSeekOrigin::soCurrent);
    return;
  case TSubChunkLead::slWholeChunk:
    Stream().Seek(chunk.ChunkSize - ChunkHeaderSize3DS, TSeekOrigin::soCurrent);
    return;
  }
  Assert(false);
}

void TFile3DS::WalkChildren(TChunkNode3DS &chunk) { Walk(chunk, false); }

void TFile3DS::WalkExtraData(TChunkNode3DS &chunk) { Walk(chunk, true); }

namespace {

inline bool IsExtraDataChild(std::uint16_t id) {
  return id >= Chunk3DS::ExtraDataFirstChild && id <= Chunk3DS::ExtraDataLastChild;
}

} // namespace

// The tree is walked with an explicit stack rather than by recursion: every level costs at
// least one 6-byte header, so a hostile file could otherwise nest deep enough to exhaust the
// C++ stack. Each frame is one chunk whose sub-chunks are being read; the stream position
// only ever moves forward, so the walk ends.
void TFile3DS::Walk(TChunkNode3DS &chunk, bool extraData) {
  struct TFrame {
    TChunkNode3DS *Chunk;
    std::int64_t End;
    bool ExtraData;
    TChunkNode3DS *LastChild;
  };
  TStream &stream = Stream();
  std::vector<TFrame> frames;
  auto open = [&](TChunkNode3DS &node, bool extra) {
    SkipToSubChunks(node);
    frames.push_back({&node, node.ChunkPos + std::int64_t(node.ChunkSize), extra, nullptr});
  };
  auto append = [](TFrame &frame, std::unique_ptr<TChunkNode3DS> child) {
    TChunkNode3DS *added = child.get();
    if (frame.LastChild == nullptr)
      AppendSubChunk(*frame.Chunk, std::move(child));
    else
      frame.LastChild->NextSibling = std::move(child);
    frame.LastChild = added;
    return added;
  };

  open(chunk, extraData);
  while (!frames.empty()) {
    TFrame &frame = frames.back();
    const std::int64_t position = stream.Position();
    if (position >= frame.End) {
      frames.pop_back();
      continue;
    }
    std::unique_ptr<TChunkNode3DS> child = MakeChunkNode();
    child->ChunkPos = position;
    ReadChunkHeader(*child);
    if (!frame.ExtraData) {
      TChunkNode3DS *added = append(frame, std::move(child));
      open(*added, added->ChunkID == Chunk3DS::ExtraDataEntry);
      continue;
    }
    // Inside extra data only the known entry kinds nest; anything else ends the entry, and a
    // child that overruns its entry is skipped header by header.
    if (!IsExtraDataChild(child->ChunkID)) {
      stream.SetPosition(frame.End);
      continue;
    }
    if (child->ChunkPos + std::int64_t(child->ChunkSize) > frame.End)
      continue;
    TChunkNode3DS *added = append(frame, std::move(child));
    open(*added, true);
  }
}

} // namespace driftfield
