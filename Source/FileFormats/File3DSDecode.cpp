// DecodeChunk: a chunk's own data into its data record.

#include "Const3DS.h"
#include "File3DS.h"
#include "Utils3DS.h"

#include <bit>

// Arrays are read straight into their records with one exact read each.
static_assert(std::endian::native == std::endian::little,
              "the 3DS reader maps little-endian arrays onto memory");

namespace {

template <typename T> std::unique_ptr<TChunkData3DS> Record(T value) {
  auto data = std::make_unique<TValueData3DS<T>>();
  data->Value = std::move(value);
  return data;
}

// Chunks that only group sub-chunks or mark a flag by their presence.
// Identifiers are listed compactly, as in the format's own tables.
// clang-format off
bool HasNoData(std::uint16_t id) {
  switch (id) {
  case 0x1200: case 0x2100: case 0x3000: case 0x3D3D: case 0x3DAA: case 0x4100: case 0x4D4D:
  case 0x8000: case 0x8009: case 0x80F0: case 0xA010: case 0xA020: case 0xA030: case 0xA040:
  case 0xA041: case 0xA042: case 0xA050: case 0xA052: case 0xA053: case 0xA084: case 0xA200:
  case 0xA204: case 0xA210: case 0xA220: case 0xA230: case 0xA33A: case 0xA33C: case 0xA33D:
  case 0xA33E: case 0xA340: case 0xA342: case 0xA344: case 0xA346: case 0xA348: case 0xA34A:
  case 0xA34C: case 0xAFFF: case 0xB000: case 0xB001: case 0xB002: case 0xB003: case 0xB004:
  case 0xB005: case 0xB006: case 0xB007: case 0xC23D:
    return true;
  default:
    return false;
  }
}
// clang-format on

// Singles each key of a track holds after its key header; -1 for a morph track's name.
int TrackValuesPerKey(std::uint16_t id) {
  switch (id) {
  case Chunk3DS::PositionTrack:
  case Chunk3DS::ScaleTrack:
  case Chunk3DS::ColorTrack:
    return 3;
  case Chunk3DS::RotationTrack:
    return 4;
  case Chunk3DS::FovTrack:
  case Chunk3DS::RollTrack:
  case Chunk3DS::HotspotTrack:
  case Chunk3DS::FalloffTrack:
    return 1;
  case Chunk3DS::MorphTrack:
    return -1;
  default:
    return 0;
  }
}

} // namespace

std::uint64_t TFile3DS::DataBytes(const TChunkNode3DS &chunk) const {
  return chunk.ChunkSize >= ChunkHeaderSize3DS ? chunk.ChunkSize - ChunkHeaderSize3DS : 0;
}

// Every count is checked before anything is allocated for it: against the chunk's length, so a
// corrupt count is reported as a corrupt chunk, and against the stream's end, so a lying
// length cannot make the reader allocate far more than the file holds.
void TFile3DS::RequireData(const TChunkNode3DS &chunk, std::uint64_t leadBytes, std::uint64_t count,
                           std::uint64_t itemBytes) const {
  const std::uint64_t needed = leadBytes + count * itemBytes;
  if (needed > DataBytes(chunk))
    throw E3DSError(CountPastChunkMessage(chunk, count));
  if (chunk.ChunkPos + std::int64_t(ChunkHeaderSize3DS) + std::int64_t(needed) > streamSize_)
    throw EReadError(SReadError);
}

template <typename T> std::vector<T> TFile3DS::ReadArray(std::size_t count) {
  std::vector<T> items(count);
  if (count > 0)
    Stream().ReadBuffer(items.data(), std::int64_t(count * sizeof(T)));
  return items;
}

void TFile3DS::DecodeChunk(TChunkNode3DS *chunk) {
  if (chunk == nullptr || chunk->ChunkData)
    return;
  Stream().SetPosition(chunk->ChunkPos + ChunkHeaderSize3DS);
  chunk->ChunkData = DecodeData(*chunk);
}

// Identifiers are listed compactly, as in the format's own tables.
// clang-format off
std::unique_ptr<TChunkData3DS> TFile3DS::DecodeData(TChunkNode3DS &chunk) {
  const std::uint16_t id = chunk.ChunkID;
  if (HasNoData(id))
    return nullptr;
  switch (id) {
  case 0x0002: case 0x3D3E: case 0x1440: case 0xB009:
    return Record(ReadInteger());
  case 0x0010:
  case 0x0013: {
    TRGB3DS colour;
    colour.R = ReadSingle();
    colour.G = ReadSingle();
    colour.B = ReadSingle();
    return Record(colour);
  }
  case 0x0011: case 0x0012: case 0xA360: case 0xA362: case 0xA364: case 0xA366:
  case 0xA368: {
    TColor24_3DS colour;
    colour.Red = ReadByte();
    colour.Green = ReadByte();
    colour.Blue = ReadByte();
    return Record(colour);
  }
  case 0x0030: case 0xA100: case 0xA252: case 0xB030:
    return Record(ReadShort());
  case 0x1420: case 0x1430: case 0xA351:
    return Record(ReadWord());
  case 0x0031: case 0x0100: case 0x1300: case 0x1400: case 0x1410: case 0x1450: case 0x1460:
  case 0x4656: case 0x4657: case 0x4658: case 0x4659: case 0x465A: case 0x465B: case 0xA087:
  case 0xA353: case 0xA354: case 0xA356: case 0xA358: case 0xA35A: case 0xA35C: case 0xB015:
    return Record(ReadSingle());
  case 0x1100: case 0x3080: case 0x4000: case 0x4181: case 0x4653: case 0x4654: case 0x8002:
  case 0x8003: case 0xA000: case 0xA300: case 0xB011:
    return Record(ReadString());
  case 0x1500: case 0x4600: case 0xB013:
    return Record(ReadTriple());
  case 0x2200:
  case 0x2300: {
    std::array<float, 4> values;
    for (float &value : values)
      value = ReadSingle();
    return Record(values);
  }
  case 0x2302: {
    TLayerFog3DS fog;
    fog.ZMin = ReadSingle();
    fog.ZMax = ReadSingle();
    fog.Density = ReadSingle();
    fog.Flags = static_cast<std::uint32_t>(ReadInteger());
    return Record(fog);
  }
  case 0x3010: case 0x3020: case 0x3030: case 0x3040: case 0x3050:
  case 0x3060: {
    TView3DS view;
    view.Width = ReadSingle();
    view.Target = ReadTriple();
    return Record(view);
  }
  case 0x3070: {
    TUserView3DS view;
    for (float &value : view.Values)
      value = ReadSingle();
    view.Target = ReadTriple();
    return Record(view);
  }
  case 0x4110: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, sizeof(TTriple3DS));
    return Record(ReadArray<TTriple3DS>(count));
  }
  case 0x4111: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, 2);
    return Record(ReadArray<std::uint16_t>(count));
  }
  case 0x4120: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, sizeof(TTriangle3DS));
    return Record(ReadArray<TTriangle3DS>(count));
  }
  case 0x4130: {
    TMaterialGroupData3DS group;
    group.MaterialName = ReadString();
    const std::uint16_t count = ReadWord();
    const std::int64_t lead = Stream().Position() - (chunk.ChunkPos + ChunkHeaderSize3DS);
    RequireData(chunk, std::uint64_t(lead), count, 2);
    group.FaceIndexes = ReadArray<std::uint16_t>(count);
    return Record(std::move(group));
  }
  case 0x4140: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, sizeof(TUV3DS));
    return Record(ReadArray<TUV3DS>(count));
  }
  case 0x4150: {
    const std::uint64_t count = DataBytes(chunk) / 4;
    RequireData(chunk, 0, count, 4);
    return Record(ReadArray<std::uint32_t>(count));
  }
  case 0x4160: {
    TMatrix3DS matrix;
    for (float &value : matrix)
      value = ReadSingle();
    return Record(matrix);
  }
  case 0x4165:
    return Record(ReadByte());
  case 0x4170: {
    TMapping3DS mapping;
    mapping.ProjectionKind = ReadWord();
    mapping.RepeatX = ReadSingle();
    mapping.RepeatY = ReadSingle();
    mapping.IconPosition = ReadTriple();
    mapping.IconScaleFactor = ReadSingle();
    for (float &value : mapping.IconTransform)
      value = ReadSingle();
    mapping.PlanarWidth = ReadSingle();
    mapping.PlanarHeight = ReadSingle();
    mapping.CylinderHeight = ReadSingle();
    return Record(mapping);
  }
  case 0x4190: {
    std::array<std::string, 6> names;
    for (std::string &name : names)
      name = ReadString();
    return Record(names);
  }
  case 0x4610: {
    TSpotLight3DS spot;
    spot.Target = ReadTriple();
    spot.Hotspot = ReadSingle();
    spot.Falloff = ReadSingle();
    return Record(spot);
  }
  case 0x4641: {
    TLightShadow3DS shadow;
    shadow.Bias = ReadSingle();
    shadow.Filter = ReadSingle();
    shadow.MapSize = ReadWord();
    return Record(shadow);
  }
  case 0x4700: {
    TCamera3DS camera;
    camera.Position = ReadTriple();
    camera.Target = ReadTriple();
    camera.Roll = ReadSingle();
    camera.FocalLength = ReadSingle();
    return Record(camera);
  }
  case 0x4720: {
    TCameraRanges3DS ranges;
    ranges.NearPlane = ReadSingle();
    ranges.FarPlane = ReadSingle();
    return Record(ranges);
  }
  case 0x7001: {
    std::array<std::uint16_t, 7> words;
    for (std::uint16_t &word : words)
      word = ReadWord();
    return Record(words);
  }
  case 0x7011:
  case 0x7012: {
    TViewportData3DS viewport;
    for (std::uint16_t &word : viewport.Words)
      word = ReadWord();
    viewport.Zoom = ReadSingle();
    viewport.Center = ReadTriple();
    viewport.HorizontalAngle = ReadSingle();
    viewport.VerticalAngle = ReadSingle();
    viewport.CameraName = ReadString();
    return Record(std::move(viewport));
  }
  case 0x7020: {
    std::array<std::uint16_t, 4> words;
    for (std::uint16_t &word : words)
      word = ReadWord();
    return Record(words);
  }
  case 0xA310: {
    TAutoCubic3DS cubic;
    cubic.Shade = ReadByte();
    cubic.Antialias = ReadByte();
    cubic.Flags = ReadWord();
    cubic.Size = static_cast<std::uint32_t>(ReadInteger());
    cubic.FrameStep = static_cast<std::uint32_t>(ReadInteger());
    return Record(cubic);
  }
  case 0xB008: {
    TFrameRange3DS range;
    range.Start = ReadInteger();
    range.End = ReadInteger();
    return Record(range);
  }
  case 0xB00A: {
    TKeyFrameHeader3DS header;
    header.Revision = ReadWord();
    header.FileName = ReadString();
    header.AnimationLength = static_cast<std::uint32_t>(ReadInteger());
    return Record(std::move(header));
  }
  case 0xB010: {
    TNodeHeader3DS header;
    header.ObjectName = ReadString();
    header.Flags1 = ReadWord();
    header.Flags2 = ReadWord();
    header.ParentIndex = ReadShort();
    return Record(std::move(header));
  }
  case 0x4182: case 0x8001: case 0xA320: case 0xA321: case 0xA322: case 0xA324: case 0xA325:
  case 0xA326: case 0xA328: case 0xA32A: case 0xA32C: case 0xA32E: case 0xA330: case 0xA332:
  case 0xA334: case 0xA336: case 0xA338:
    return DecodeRaw(chunk);
  case 0xB014: {
    TBoundBox3DS box;
    box.Min = ReadTriple();
    box.Max = ReadTriple();
    return Record(box);
  }
  default:
    break;
  }
  if (id >= Chunk3DS::PositionTrack && id <= Chunk3DS::HideTrack)
    return DecodeTrack(chunk);
  // Chunks of unknown layout keep their bytes as they are.
  if (DataBytes(chunk) == 0)
    return nullptr;
  return DecodeRaw(chunk);
}
// clang-format on

std::unique_ptr<TChunkData3DS> TFile3DS::DecodeTrack(TChunkNode3DS &chunk) {
  constexpr std::uint64_t trackHeaderBytes = 14;
  constexpr std::uint64_t keyHeaderBytes = 6;
  TTrack3DS track;
  track.Header.Flags = ReadWord();
  track.Header.Reserved1 = static_cast<std::uint32_t>(ReadInteger());
  track.Header.Reserved2 = static_cast<std::uint32_t>(ReadInteger());
  track.Header.KeyCount = static_cast<std::uint32_t>(ReadInteger());
  const int perKey = TrackValuesPerKey(chunk.ChunkID);
  // The smallest a key can be: its header plus its values (a morph name holds at least its
  // zero byte). This bounds the arrays by the chunk before they are allocated.
  const std::uint64_t smallestKey = keyHeaderBytes + (perKey < 0 ? 1 : 4 * std::uint64_t(perKey));
  const std::uint32_t keyCount = track.Header.KeyCount;
  RequireData(chunk, trackHeaderBytes, keyCount, smallestKey);
  track.ValuesPerKey = perKey < 0 ? 0 : perKey;
  track.Keys.reserve(keyCount);
  track.Values.reserve(std::size_t(keyCount) * track.ValuesPerKey);
  for (std::uint32_t k = 0; k < keyCount; ++k) {
    TKeyHeader3DS key;
    key.Time = static_cast<std::uint32_t>(ReadInteger());
    key.Flags = ReadWord();
    float *optional[] = {&key.Tension, &key.Continuity, &key.Bias, &key.EaseTo, &key.EaseFrom};
    for (int bit = 0; bit < 5; ++bit)
      if (key.Flags & (1u << bit))
        *optional[bit] = ReadSingle();
    track.Keys.push_back(key);
    if (perKey < 0)
      track.MorphNames.push_back(ReadString());
    for (int v = 0; v < perKey; ++v)
      track.Values.push_back(ReadSingle());
  }
  return Record(std::move(track));
}

std::unique_ptr<TChunkData3DS> TFile3DS::DecodeRaw(TChunkNode3DS &chunk) {
  const std::uint64_t count = DataBytes(chunk);
  RequireData(chunk, 0, count, 1);
  return Record(ReadArray<std::uint8_t>(count));
}
