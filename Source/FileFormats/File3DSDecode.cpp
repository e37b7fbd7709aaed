// DecodeChunk: a chunk's own data into its data record.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "Internal/Utils3DS.h"

#include <bit>

namespace driftfield {

// Arrays are read straight into their records with one exact read each.
static_assert(std::endian::native == std::endian::little,
              "the 3DS reader maps little-endian arrays onto memory");

namespace {

// T is deduced from the argument, so the read function chosen in DecodeData fixes the stored type:
// ReadShort gives a TValueData3DS<std::int16_t>, ReadWord a TValueData3DS<std::uint16_t>. Changing
// the read function therefore changes the type that callers must ask for.
template <typename T> std::unique_ptr<TChunkData3DS> Record(T value) {
  auto data = std::make_unique<TValueData3DS<T>>();
  data->Value = std::move(value);
  return data;
}

// Chunks that only group sub-chunks or mark a flag by their presence.
// Several identifiers to a line, in the order of their values.
// clang-format off
bool HasNoData(std::uint16_t id) {
  using namespace Chunk3DS;
  // DecodeData asks this before its own switch, so an identifier listed here gets no record even
  // if a case for it is added there.
  switch (id) {
  case BackgroundColor: case AmbientLight: case ViewSection: case MeshSection: case MaterialLibrary:
  case TriangleMesh: case ModelFile: case ExtraDataSection: case ExtraDataFlag: case ParentName:
  case MaterialAmbient: case MaterialDiffuse: case MaterialSpecular: case MaterialShininess:
  case MaterialShinStrength: case MaterialShinStrength2: case MaterialTransparency: case MaterialTransFalloff:
  case MaterialReflectBlur: case MaterialSelfIllum: case TextureMap: case SpecularMap: case OpacityMap:
  case ReflectionMap: case BumpMap: case Texture2Map: case ShininessMap: case SelfIllumMap: case TextureMask:
  case Texture2Mask: case OpacityMask: case BumpMask: case ShininessMask: case SpecularMask:
  case SelfIllumMask: case ReflectionMask: case MaterialEntry: case KeyFrameSection: case AmbientNode:
  case ObjectNode: case CameraNode: case TargetNode: case LightNode: case LightTargetNode: case SpotLightNode:
  case ProjectFile:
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
  // One more than the other vector tracks, so a rotation key takes 16 bytes of values instead of
  // 12.
  case Chunk3DS::RotationTrack:
    return 4;
  case Chunk3DS::FovTrack:
  case Chunk3DS::RollTrack:
  case Chunk3DS::HotspotTrack:
  case Chunk3DS::FalloffTrack:
    return 1;
  case Chunk3DS::MorphTrack:
    return -1;
  // Covers HideTrack and any identifier in the track range without a name: their keys consist of
  // the key header alone.
  default:
    return 0;
  }
}

} // namespace

// Counts everything behind the header, sub-chunks included. A ChunkSize of 20 gives 14; one below
// 6 gives 0 instead of wrapping round to a huge number.
std::uint64_t TFile3DS::DataBytes(const TChunkNode3DS &chunk) const {
  return chunk.ChunkSize >= ChunkHeaderSize3DS ? chunk.ChunkSize - ChunkHeaderSize3DS : 0;
}

// Every count is checked before anything is allocated for it: against the chunk's length, so a
// corrupt count is reported as a corrupt chunk, and against the stream's end, so a lying
// length cannot make the reader allocate far more than the file holds.
void TFile3DS::RequireData(const TChunkNode3DS &chunk, std::uint64_t leadBytes, std::uint64_t count,
                           std::uint64_t itemBytes) const {
  // Computed in 64 bits, so even a 32-bit key count times its key size cannot overflow. For 100
  // vertex flags it is 2 + 100 * 2 = 202, which needs a ChunkSize of at least 208.
  const std::uint64_t needed = leadBytes + count * itemBytes;
  if (needed > DataBytes(chunk))
    throw E3DSError(CountPastChunkMessage(chunk, count));
  // Ending exactly at the stream's end is allowed. With the 202 bytes above and a chunk at
  // position 1000, the stream must hold at least 1000 + 6 + 202 = 1208 bytes.
  if (chunk.ChunkPos + std::int64_t(ChunkHeaderSize3DS) + std::int64_t(needed) > streamSize_)
    throw EReadError(SReadError);
}

// Allocates count items at once, so callers pass the count through RequireData first. T must have
// the same layout in memory as in the file, because the bytes are copied without conversion.
template <typename T> std::vector<T> TFile3DS::ReadArray(std::size_t count) {
  std::vector<T> items(count);
  // An empty vector may have no buffer to point to, so nothing is read for a count of zero.
  if (count > 0)
    Stream().ReadBuffer(items.data(), std::int64_t(count * sizeof(T)));
  return items;
}

// Moves the shared stream position and does not restore it; a caller in the middle of reading must
// set its own position again.
void TFile3DS::DecodeChunk(TChunkNode3DS *chunk) {
  // A chunk whose decoding gave no record is not remembered as done, so a later call goes through
  // DecodeData again and gets the same empty result.
  if (chunk == nullptr || chunk->ChunkData)
    return;
  Stream().SetPosition(chunk->ChunkPos + ChunkHeaderSize3DS);
  // Assigned after decoding has finished, so an exception leaves the chunk undecoded and not half
  // filled.
  chunk->ChunkData = DecodeData(*chunk);
}

// Several identifiers to a line, grouped by what their chunks hold.
// clang-format off
std::unique_ptr<TChunkData3DS> TFile3DS::DecodeData(TChunkNode3DS &chunk) {
  using namespace Chunk3DS;
  const std::uint16_t id = chunk.ChunkID;
  if (HasNoData(id))
    return nullptr;
  // Each read moves the stream on, so the order of the statements in a case is the order of the
  // fields in the file and must not be changed.
  switch (id) {
  case FileVersion: case MeshVersion: case ShadowRange: case CurrentFrame:
    return Record(ReadInteger());
  case ColorF: case LinearColorF: {
    TRGB3DS colour;
    colour.R = ReadSingle();
    colour.G = ReadSingle();
    colour.B = ReadSingle();
    return Record(colour);
  }
  case Color24: case LinearColor24: case MapTintFirst: case MapTintSecond: case MapTintRed: case MapTintGreen:
  case MapTintBlue: {
    TColor24_3DS colour;
    colour.Red = ReadByte();
    colour.Green = ReadByte();
    colour.Blue = ReadByte();
    return Record(colour);
  }
  // Signed, unlike the next group: the bytes FF FF give -1 here and 65535 there.
  case IntPercentage: case MaterialShading: case BumpPercent: case NodeId:
    return Record(ReadShort());
  case ShadowMapSize: case ShadowSamples: case MapTiling:
    return Record(ReadWord());
  case FloatPercentage: case MasterScale: case VerticalGradient: case LowShadowBias: case HighShadowBias:
  case ShadowFilter: case RayBias: case LightSpotRoll: case LightSpotAspect: case LightRayBias:
  case LightInnerRange: case LightOuterRange: case LightMultiplier: case MaterialWireSize: case MapBlur:
  case MapScaleU: case MapScaleV: case MapOffsetU: case MapOffsetV: case MapRotation: case SmoothingAngle:
    return Record(ReadSingle());
  case BackgroundBitmap: case ViewCamera: case NamedObject: case ProcedureName: case LightExcludeName:
  case LightIncludeName: case ExtraDataString: case ExtraDataString2: case MaterialName: case MapFileName:
  case InstanceName:
    return Record(ReadString());
  // For a light this is just the leading triple; spot, range and multiplier values sit in chunks
  // with cases of their own.
  case ConstructionOrigin: case Light: case Pivot:
    return Record(ReadTriple());
  case Fog: case DistanceCue: {
    std::array<float, 4> values;
    for (float &value : values)
      value = ReadSingle();
    return Record(values);
  }
  case LayeredFog: {
    TLayerFog3DS fog;
    fog.ZMin = ReadSingle();
    fog.ZMax = ReadSingle();
    fog.Density = ReadSingle();
    // ReadInteger returns a signed number; the cast keeps all 32 bits, so a set top bit survives
    // as a flag.
    fog.Flags = static_cast<std::uint32_t>(ReadInteger());
    return Record(fog);
  }
  case ViewTop: case ViewBottom: case ViewLeft: case ViewRight: case ViewFront: case ViewBack: {
    TView3DS view;
    view.Width = ReadSingle();
    view.Target = ReadTriple();
    return Record(view);
  }
  case ViewUser: {
    TUserView3DS view;
    for (float &value : view.Values)
      value = ReadSingle();
    view.Target = ReadTriple();
    return Record(view);
  }
  case VertexList: {
    // A 16-bit count limits the list to 65535 vertices. Its own two bytes are the lead that
    // RequireData adds to the size of the array.
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, sizeof(TTriple3DS));
    return Record(ReadArray<TTriple3DS>(count));
  }
  case VertexFlags: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, 2);
    return Record(ReadArray<std::uint16_t>(count));
  }
  case FaceList: {
    const std::uint16_t count = ReadWord();
    // A chunk longer than its array passes the check, which leaves room for sub-chunks such as
    // material groups behind the triangles.
    RequireData(chunk, 2, count, sizeof(TTriangle3DS));
    return Record(ReadArray<TTriangle3DS>(count));
  }
  case MaterialGroup: {
    TMaterialGroupData3DS group;
    group.MaterialName = ReadString();
    const std::uint16_t count = ReadWord();
    // The name has no fixed length, so the lead is measured from the stream position. "Wood" takes
    // 5 bytes with its zero and the count 2, so lead is 7, and 10 faces need 7 + 20 = 27 bytes.
    // The length of MaterialName would not do, because ReadString cuts a long name but still moves
    // behind its zero byte.
    const std::int64_t lead = Stream().Position() - (chunk.ChunkPos + ChunkHeaderSize3DS);
    RequireData(chunk, std::uint64_t(lead), count, 2);
    group.FaceIndexes = ReadArray<std::uint16_t>(count);
    return Record(std::move(group));
  }
  case TexVertices: {
    const std::uint16_t count = ReadWord();
    RequireData(chunk, 2, count, sizeof(TUV3DS));
    return Record(ReadArray<TUV3DS>(count));
  }
  case SmoothGroups: {
    // This chunk stores no count, so it follows from the length: a ChunkSize of 46 leaves 40
    // bytes, which makes 10 entries. One to three bytes left over are ignored.
    const std::uint64_t count = DataBytes(chunk) / 4;
    RequireData(chunk, 0, count, 4);
    return Record(ReadArray<std::uint32_t>(count));
  }
  case LocalMatrix: {
    TMatrix3DS matrix;
    for (float &value : matrix)
      value = ReadSingle();
    return Record(matrix);
  }
  case MeshColor:
    return Record(ReadByte());
  case MappingIcon: {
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
  case BoxMapping: {
    std::array<std::string, 6> names;
    // Six strings follow one another, so each starts where the zero byte of the one before it
    // ended.
    for (std::string &name : names)
      name = ReadString();
    return Record(names);
  }
  case SpotLight: {
    TSpotLight3DS spot;
    spot.Target = ReadTriple();
    spot.Hotspot = ReadSingle();
    spot.Falloff = ReadSingle();
    return Record(spot);
  }
  case LightShadow: {
    TLightShadow3DS shadow;
    shadow.Bias = ReadSingle();
    shadow.Filter = ReadSingle();
    shadow.MapSize = ReadWord();
    return Record(shadow);
  }
  case Camera: {
    TCamera3DS camera;
    camera.Position = ReadTriple();
    camera.Target = ReadTriple();
    camera.Roll = ReadSingle();
    camera.FocalLength = ReadSingle();
    return Record(camera);
  }
  case CameraRanges: {
    TCameraRanges3DS ranges;
    ranges.NearPlane = ReadSingle();
    ranges.FarPlane = ReadSingle();
    return Record(ranges);
  }
  case ViewportLayout: {
    std::array<std::uint16_t, 7> words;
    for (std::uint16_t &word : words)
      word = ReadWord();
    return Record(words);
  }
  // Both identifiers share one layout and one record type, so the record alone does not tell which
  // of them it came from.
  case ViewportData: case ViewportData3: {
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
  case ViewportSize: {
    std::array<std::uint16_t, 4> words;
    for (std::uint16_t &word : words)
      word = ReadWord();
    return Record(words);
  }
  case AutoCubicMap: {
    TAutoCubic3DS cubic;
    cubic.Shade = ReadByte();
    cubic.Antialias = ReadByte();
    cubic.Flags = ReadWord();
    cubic.Size = static_cast<std::uint32_t>(ReadInteger());
    cubic.FrameStep = static_cast<std::uint32_t>(ReadInteger());
    return Record(cubic);
  }
  case FrameRange: {
    TFrameRange3DS range;
    range.Start = ReadInteger();
    range.End = ReadInteger();
    return Record(range);
  }
  case KeyFrameHeader: {
    TKeyFrameHeader3DS header;
    header.Revision = ReadWord();
    // A string between two numbers: AnimationLength has no fixed offset and can be reached just by
    // reading the name first.
    header.FileName = ReadString();
    header.AnimationLength = static_cast<std::uint32_t>(ReadInteger());
    return Record(std::move(header));
  }
  case NodeHeader: {
    TNodeHeader3DS header;
    header.ObjectName = ReadString();
    header.Flags1 = ReadWord();
    header.Flags2 = ReadWord();
    // Read as signed, so the bytes FF FF become -1 and not 65535.
    header.ParentIndex = ReadShort();
    return Record(std::move(header));
  }
  case ProcedureData: case ExtraDataEntry: case TextureMapData: case Texture2MapData: case OpacityMapData:
  case BumpMapData: case SpecularMapData: case ShininessMapData: case SelfIllumMapData: case TextureMaskData:
  case Texture2MaskData: case OpacityMaskData: case BumpMaskData: case SpecularMaskData:
  case ShininessMaskData: case SelfIllumMaskData: case ReflectionMaskData:
    return DecodeRaw(chunk);
  case BoundBox: {
    TBoundBox3DS box;
    box.Min = ReadTriple();
    box.Max = ReadTriple();
    return Record(box);
  }
  default:
    break;
  }
  // Tested after the switch, so identifiers with a case of their own have already returned.
  // SmoothingAngle (0xB015) and NodeId (0xB030) lie outside these bounds.
  if (id >= Chunk3DS::PositionTrack && id <= Chunk3DS::HideTrack)
    return DecodeTrack(chunk);
  // Chunks of unknown layout keep their bytes as they are.
  if (DataBytes(chunk) == 0)
    return nullptr;
  return DecodeRaw(chunk);
}
// clang-format on

std::unique_ptr<TChunkData3DS> TFile3DS::DecodeTrack(TChunkNode3DS &chunk) {
  // Flags (2), two reserved numbers (4 each) and the key count (4).
  constexpr std::uint64_t trackHeaderBytes = 14;
  // Time (4) and flags (2); the optional singles that the flags announce are not included.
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
  // The -1 of a morph track is stored as 0, which also keeps the reservation below from being
  // multiplied by a negative number.
  track.ValuesPerKey = perKey < 0 ? 0 : perKey;
  track.Keys.reserve(keyCount);
  track.Values.reserve(std::size_t(keyCount) * track.ValuesPerKey);
  for (std::uint32_t k = 0; k < keyCount; ++k) {
    TKeyHeader3DS key;
    key.Time = static_cast<std::uint32_t>(ReadInteger());
    key.Flags = ReadWord();
    // The array order is both the bit order and the file order. Flags of 0x05 have bits 0 and 2
    // set, so Tension is read first and then Bias, while the other three keep their initial
    // values. Bits above 4 announce no singles.
    float *optional[] = {&key.Tension, &key.Continuity, &key.Bias, &key.EaseTo, &key.EaseFrom};
    for (int bit = 0; bit < 5; ++bit)
      if (key.Flags & (1u << bit))
        *optional[bit] = ReadSingle();
    track.Keys.push_back(key);
    if (perKey < 0)
      track.MorphNames.push_back(ReadString());
    // Does not run for a morph track, where perKey is -1. The values of all keys lie in one flat
    // array: those of key k start at k * ValuesPerKey, so rotation key 2 has values 8 to 11.
    for (int v = 0; v < perKey; ++v)
      track.Values.push_back(ReadSingle());
  }
  return Record(std::move(track));
}

// Keeps everything behind the header, including any sub-chunks nested there, as plain bytes: a
// ChunkSize of 30 gives 24 of them. With no data it returns an empty array and not nil, which is
// why DecodeData tests for that case before it passes on a chunk of unknown layout.
std::unique_ptr<TChunkData3DS> TFile3DS::DecodeRaw(TChunkNode3DS &chunk) {
  const std::uint64_t count = DataBytes(chunk);
  RequireData(chunk, 0, count, 1);
  return Record(ReadArray<std::uint8_t>(count));
}

} // namespace driftfield
