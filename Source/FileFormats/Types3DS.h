#pragma once

/// \file
/// Record types of the 3DS reader: the in-memory chunk tree, the decoded chunk data and the
/// material and mesh records the database hands out.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace driftfield {

struct TTriple3DS {
  float X = 0, Y = 0, Z = 0;
  bool operator==(const TTriple3DS &) const = default;
};

/// Colour as singles, each 0..1.
struct TRGB3DS {
  float R = 0, G = 0, B = 0;
  bool operator==(const TRGB3DS &) const = default;
};

/// Colour as bytes, each 0..255, as stored in the file.
struct TColor24_3DS {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
};

struct TUV3DS {
  float U = 0, V = 0;
  bool operator==(const TUV3DS &) const = default;
};

struct TTriangle3DS {
  std::uint16_t V1 = 0, V2 = 0, V3 = 0, FaceFlags = 0;
  bool operator==(const TTriangle3DS &) const = default;
};

// These four are read from the file as packed little-endian arrays in one exact read.
static_assert(sizeof(TTriple3DS) == 12 && sizeof(TUV3DS) == 8 && sizeof(TTriangle3DS) == 8);

using TMatrix3DS = std::array<float, 12>;
using TBytes3DS = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Decoded chunk data

struct TChunkData3DS {
  virtual ~TChunkData3DS() = default;
};

/// One decoded record; T is the shape of the chunk's own data (see DecodeChunk).
template <typename T> struct TValueData3DS : TChunkData3DS { T Value{}; };

/// 0x4130: a material and the faces drawn with it.
struct TMaterialGroupData3DS {
  std::string MaterialName;
  std::vector<std::uint16_t> FaceIndexes;
};

/// 0x4170
struct TMapping3DS {
  std::uint16_t ProjectionKind = 0;
  float RepeatX = 1, RepeatY = 1;
  TTriple3DS IconPosition;
  float IconScaleFactor = 1;
  TMatrix3DS IconTransform = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  float PlanarWidth = 1, PlanarHeight = 1, CylinderHeight = 1;
};

/// 0x2302
struct TLayerFog3DS {
  float ZMin = 0, ZMax = 0, Density = 0;
  std::uint32_t Flags = 0;
};

/// 0x3010 to 0x3060: stored as the width then the target.
struct TView3DS {
  TTriple3DS Target;
  float Width = 0;
};

/// 0x3070: stored as four singles then the target.
struct TUserView3DS {
  TTriple3DS Target;
  std::array<float, 4> Values{};
};

/// 0x4610
struct TSpotLight3DS {
  TTriple3DS Target;
  float Hotspot = 0, Falloff = 0;
};

/// 0x4641
struct TLightShadow3DS {
  float Bias = 0, Filter = 0;
  std::uint16_t MapSize = 0;
};

/// 0x4700
struct TCamera3DS {
  TTriple3DS Position, Target;
  float Roll = 0, FocalLength = 0;
};

/// 0x4720
struct TCameraRanges3DS {
  float NearPlane = 0, FarPlane = 0;
};

/// 0x7011, 0x7012
struct TViewportData3DS {
  std::array<std::uint16_t, 7> Words{};
  float Zoom = 0;
  TTriple3DS Center;
  float HorizontalAngle = 0, VerticalAngle = 0;
  std::string CameraName;
};

/// 0xA310
struct TAutoCubic3DS {
  std::uint8_t Shade = 0, Antialias = 0;
  std::uint16_t Flags = 0;
  std::uint32_t Size = 0, FrameStep = 0;
};

/// 0xB008
struct TFrameRange3DS {
  std::int32_t Start = 0, End = 0;
};

/// 0xB00A
struct TKeyFrameHeader3DS {
  std::uint16_t Revision = 0;
  std::string FileName;
  std::uint32_t AnimationLength = 0;
};

/// 0xB010
struct TNodeHeader3DS {
  std::string ObjectName;
  std::uint16_t Flags1 = 0, Flags2 = 0;
  std::int16_t ParentIndex = -1;
};

/// 0xB014
struct TBoundBox3DS {
  TTriple3DS Min, Max;
};

struct TTrackHeader3DS {
  std::uint16_t Flags = 0;
  std::uint32_t Reserved1 = 0, Reserved2 = 0;
  std::uint32_t KeyCount = 0;
};

struct TKeyHeader3DS {
  std::uint32_t Time = 0;
  std::uint16_t Flags = 0;
  float Tension = 0, Continuity = 0, Bias = 0, EaseTo = 0, EaseFrom = 0;
};

/// 0xB020 to 0xB029. Values holds ValuesPerKey singles per key; a morph track holds one
/// object name per key in MorphNames instead.
struct TTrack3DS {
  TTrackHeader3DS Header;
  std::vector<TKeyHeader3DS> Keys;
  int ValuesPerKey = 0;
  std::vector<float> Values;
  std::vector<std::string> MorphNames;
};

// ---------------------------------------------------------------------------------------------
// The chunk tree

/// One chunk of the file. A chunk owns its data record, its first child and, through the chain,
/// every later sibling; the destructor frees the whole chain without recursion so that deeply
/// nested or very long trees cannot exhaust the stack.
struct TChunkNode3DS {
  std::uint16_t ChunkID = 0;
  std::uint32_t ChunkSize = 0;
  std::int64_t ChunkPos = 0;
  std::unique_ptr<TChunkData3DS> ChunkData;
  std::unique_ptr<TChunkNode3DS> NextSibling;
  std::unique_ptr<TChunkNode3DS> FirstChild;

  TChunkNode3DS() = default;
  TChunkNode3DS(const TChunkNode3DS &) = delete;
  TChunkNode3DS &operator=(const TChunkNode3DS &) = delete;
  ~TChunkNode3DS();
};

// ---------------------------------------------------------------------------------------------
// Database records

struct TNameEntry3DS {
  std::string EntryName;
  TChunkNode3DS *EntryChunk = nullptr; ///< not owned
};

struct TNameIndex3DS {
  std::vector<TNameEntry3DS> Entries;
  int Count() const { return static_cast<int>(Entries.size()); }
};

struct TChunkDatabase3DS {
  std::unique_ptr<TChunkNode3DS> RootChunk;
  bool ObjectNamesStale = true;
  bool MaterialNamesStale = true;
  std::unique_ptr<TNameIndex3DS> ObjectNames;
  std::unique_ptr<TNameIndex3DS> MaterialNames;
  /// The named objects that hold a mesh, in file order: kept with ObjectNames so that reading
  /// every mesh by index is linear in the objects.
  std::vector<TChunkNode3DS *> MeshEntries;
};

/// One map or mask of a material.
struct TBitmap3DS {
  std::string ImageFileName;
  float Amount = 0;
  std::int32_t TilingMode = 0; ///< 0 tiled, 1 decal only, 2 decal and tiled
  bool AlphaIgnored = false;
  std::int32_t FilterMode = 0; ///< 0 pyramidal, 1 summed area
  float BlurAmount = 0;
  bool Mirrored = false;
  bool Inverted = false;
  float ScaleU = 1, ScaleV = 1;
  float OffsetU = 0, OffsetV = 0;
  float RotationAngle = 0;
  std::int32_t TintSource = 0; ///< 0 colour, 1 alpha, 2 tint, 3 alpha tint, 4 colour tint
  TRGB3DS TintFirst{0, 0, 0};
  TRGB3DS TintSecond{1, 1, 1};
  TRGB3DS TintRed{1, 0, 0};
  TRGB3DS TintGreen{0, 1, 0};
  TRGB3DS TintBlue{0, 0, 1};
  std::int32_t ProcedureDataSize = 0;
  TBytes3DS ProcedureData;
};

struct TMapSet3DS {
  TBitmap3DS MapBitmap;
  TBitmap3DS MaskBitmap;
};

struct TCubicReflection3DS {
  bool OnlyFirstFrame = false;
  bool FlatMirrored = false;
  std::int32_t CubeMapSize = 100;
  std::int32_t FrameInterval = 1;
};

struct TRMapSet3DS {
  TBitmap3DS MapBitmap;
  bool HasAutoReflection = false;
  TCubicReflection3DS AutoMap;
  TBitmap3DS MaskBitmap;
};

/// A freshly constructed record holds the defaults a material starts from.
struct TMaterial3DS {
  std::string NameText;
  TRGB3DS AmbientColor, DiffuseColor, SpecularColor;
  float ShininessPct = 0;
  float ShinStrengthPct = 0;
  float BlurPct = 0;
  float TransparencyPct = 0;
  float FalloffPct = 0;
  float SelfIllumLevel = 0;
  float WireThickness = 1;
  std::int32_t ShadingMode = 3;
  bool BlurOn = false;
  bool FalloffOn = false;
  bool DoubleSided = false;
  bool SelfLit = false;
  bool AdditiveBlend = false;
  bool WireAbsolute = false;
  bool FaceMapped = false;
  bool Softened = false;
  TMapSet3DS TextureMap;
  TMapSet3DS Texture2Map;
  TMapSet3DS OpacityMap;
  TMapSet3DS BumpMap;
  TMapSet3DS SpecularMap;
  TMapSet3DS ShininessMap;
  TMapSet3DS SelfIllumMap;
  TRMapSet3DS ReflectMap;
};

struct TObjMat3DS {
  std::string NameText;
  std::uint16_t FaceCount = 0;
  std::vector<std::uint16_t> FaceIndexList;
};

/// A freshly constructed record is the cleared mesh record.
struct TMesh3DS {
  std::string NameText;
  bool Hidden = false;
  bool LofterVisible = false;
  bool Matte = false;
  bool NoShadowCast = false;
  bool FastDraw = false;
  bool NoShadowReceive = false;
  bool Frozen = false;
  std::uint16_t VertexCount = 0;
  std::vector<TTriple3DS> VertexList;
  std::uint16_t VertexFlagCount = 0;
  std::vector<std::uint16_t> VertexFlagList;
  std::uint16_t TexVertexCount = 0;
  std::vector<TUV3DS> TexVertexList;
  bool HasMapping = false;
  TMapping3DS Mapping;
  TMatrix3DS MeshMatrix{};
  std::uint16_t FaceCount = 0;
  std::vector<TTriangle3DS> FaceList;
  /// Absent when the file has no smoothing chunk; otherwise exactly one mask per face.
  std::optional<std::vector<std::uint32_t>> SmoothMaskList;
  bool HasBoxMaps = false;
  std::array<std::string, 6> BoxMaps;
  std::uint8_t DisplayColor = 0;
  std::uint16_t MaterialGroupCount = 0;
  std::vector<TObjMat3DS> MaterialGroupList;
  bool HasProcedure = false;
  std::int32_t ProcedureDataSize = 0;
  std::string ProcedureName;
  TBytes3DS ProcedureData;
};

/// One key-frame node, used only while loading.
struct TNodeList {
  std::int16_t NodeID = 0;
  std::uint16_t NodeTag = 0;
  std::string NodeName;
  std::string InstanceName;
  std::int16_t ParentNodeID = 0;
};

} // namespace driftfield
