// Materials: ReadMaterial, ReadMapChunk and ReadPercentage.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "Internal/Utils3DS.h"

namespace driftfield {

namespace {

// Maps 0..255 to 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
TRGB3DS FromBytes(const TColor24_3DS &colour) {
  return {colour.Red / 255.0f, colour.Green / 255.0f, colour.Blue / 255.0f};
}

// The map or mask a map chunk fills, and the one a procedural data chunk belongs to.
TBitmap3DS *MapOf(TMaterial3DS &m, std::uint16_t id) {
  using namespace Chunk3DS;
  // A map chunk and its procedural data chunk lead to the same bitmap, so ReadMaterial can fill
  // the settings and the data of one record from two separate chunks. The result points into m and
  // is valid only as long as m is.
  switch (id) {
  case TextureMap:
  case TextureMapData:
    return &m.TextureMap.MapBitmap;
  case TextureMask:
  case TextureMaskData:
    return &m.TextureMap.MaskBitmap;
  case Texture2Map:
  case Texture2MapData:
    return &m.Texture2Map.MapBitmap;
  case Texture2Mask:
  case Texture2MaskData:
    return &m.Texture2Map.MaskBitmap;
  case OpacityMap:
  case OpacityMapData:
    return &m.OpacityMap.MapBitmap;
  case OpacityMask:
  case OpacityMaskData:
    return &m.OpacityMap.MaskBitmap;
  case BumpMap:
  case BumpMapData:
    return &m.BumpMap.MapBitmap;
  case BumpMask:
  case BumpMaskData:
    return &m.BumpMap.MaskBitmap;
  case SpecularMap:
  case SpecularMapData:
    return &m.SpecularMap.MapBitmap;
  case SpecularMask:
  case SpecularMaskData:
    return &m.SpecularMap.MaskBitmap;
  case ShininessMap:
  case ShininessMapData:
    return &m.ShininessMap.MapBitmap;
  case ShininessMask:
  case ShininessMaskData:
    return &m.ShininessMap.MaskBitmap;
  case SelfIllumMap:
  case SelfIllumMapData:
    return &m.SelfIllumMap.MapBitmap;
  case SelfIllumMask:
  case SelfIllumMaskData:
    return &m.SelfIllumMap.MaskBitmap;
  // The reflection map is the one entry without a data identifier of its own; only its mask has
  // one.
  case ReflectionMap:
    return &m.ReflectMap.MapBitmap;
  case ReflectionMask:
  case ReflectionMaskData:
    return &m.ReflectMap.MaskBitmap;
  // Null means that the identifier belongs to no map. ReadMaterial relies on this to go on to its
  // next case, or to reject a procedural data chunk.
  default:
    return nullptr;
  }
}

// MapOf also answers for these identifiers, so ReadMaterial has to ask this first; otherwise raw
// procedural data would be read as a map chunk with sub-chunks.
bool IsProcedureData(std::uint16_t id) {
  return id >= Chunk3DS::TextureMapData && id <= Chunk3DS::ReflectionMaskData;
}

// Gives the field that a percentage chunk fills, or null when the identifier is not a percentage,
// which lets ReadMaterial use the lookup as its test.
float *PercentageOf(TMaterial3DS &m, std::uint16_t id) {
  using namespace Chunk3DS;
  switch (id) {
  case MaterialShininess:
    return &m.ShininessPct;
  case MaterialShinStrength:
    return &m.ShinStrengthPct;
  case MaterialReflectBlur:
    return &m.BlurPct;
  case MaterialTransparency:
    return &m.TransparencyPct;
  case MaterialTransFalloff:
    return &m.FalloffPct;
  case MaterialSelfIllum:
    return &m.SelfIllumLevel;
  default:
    return nullptr;
  }
}

// Gives the colour field for a chunk whose colour lies in sub-chunks, or null for other
// identifiers.
TRGB3DS *ColourOf(TMaterial3DS &m, std::uint16_t id) {
  using namespace Chunk3DS;
  switch (id) {
  case MaterialAmbient:
    return &m.AmbientColor;
  case MaterialDiffuse:
    return &m.DiffuseColor;
  case MaterialSpecular:
    return &m.SpecularColor;
  default:
    return nullptr;
  }
}

// These chunks carry their meaning by being present: ReadMaterial sets the field to true without
// decoding anything, and the field keeps its default when the chunk is absent.
bool *FlagOf(TMaterial3DS &m, std::uint16_t id) {
  using namespace Chunk3DS;
  switch (id) {
  case MaterialBlurOn:
    return &m.BlurOn;
  case MaterialFalloffOn:
    return &m.FalloffOn;
  case MaterialTwoSided:
    return &m.DoubleSided;
  case MaterialSelfLit:
    return &m.SelfLit;
  case MaterialAdditive:
    return &m.AdditiveBlend;
  case MaterialWireAbsolute:
    return &m.WireAbsolute;
  case MaterialFaceMap:
    return &m.FaceMapped;
  case MaterialSoften:
    return &m.Softened;
  default:
    return nullptr;
  }
}

// Lists what ReadMapChunk decodes; other sub-chunks are passed over without being decoded. A new
// setting needs an entry here as well as a target in ReadMapChunk.
bool IsMapSetting(std::uint16_t id) {
  using namespace Chunk3DS;
  switch (id) {
  case IntPercentage:
  case FloatPercentage:
  case MapFileName:
  case MapTiling:
  case MapBlur:
  case MapScaleU:
  case MapScaleV:
  case MapOffsetU:
  case MapOffsetV:
  case MapRotation:
  case MapTintFirst:
  case MapTintSecond:
  case MapTintRed:
  case MapTintGreen:
  case MapTintBlue:
    return true;
  default:
    return false;
  }
}

// Unpacks the bit field of a tiling chunk. Every field it covers is overwritten, so clear bits
// reset what was there before.
void ApplyTilingWord(TBitmap3DS &bitmap, std::uint16_t word) {
  auto bit = [word](int n) { return (word >> n & 1) != 0; };
  // Bit 0 decides first and bit 4 only counts when it is set: 0x0010 gives 0, 0x0011 gives 1 and
  // 0x0001 gives 2.
  bitmap.TilingMode = !bit(0) ? 0 : bit(4) ? 1 : 2;
  bitmap.AlphaIgnored = bit(8);
  bitmap.FilterMode = bit(5) ? 1 : 0;
  bitmap.Mirrored = bit(1);
  bitmap.Inverted = bit(3);
  // Bit 7 outranks bit 9, which outranks bit 6 alone. So 0x00C0 gives 3, 0x0080 gives 2, 0x0240
  // gives 4, 0x0040 gives 1, and none of the three gives 0.
  if (bit(7))
    bitmap.TintSource = bit(6) ? 3 : 2;
  else
    bitmap.TintSource = bit(9) ? 4 : bit(6) ? 1 : 0;
}

} // namespace

// Looks for the integer form first and uses the single form only when there is none. The two
// differ in scale: an integer 50 becomes 0.5, while a single is returned as stored.
float TFile3DS::ReadPercentage(TChunkNode3DS *chunk) {
  if (TChunkNode3DS *percent = SearchChunk(chunk, Chunk3DS::IntPercentage)) {
    DecodeChunk(percent);
    const std::int16_t *value = ChunkValue<std::int16_t>(percent);
    // The result is computed before the drop, because value points into the data being freed. A
    // chunk that decodes to another shape counts as 0.
    const float result = value ? *value / 100.0f : 0.0f;
    DropChunkData(*percent);
    return result;
  }
  if (TChunkNode3DS *percent = SearchChunk(chunk, Chunk3DS::FloatPercentage)) {
    DecodeChunk(percent);
    const float *value = ChunkValue<float>(percent);
    const float result = value ? *value : 0.0f;
    DropChunkData(*percent);
    return result;
  }
  // Reached when neither form is present, which includes a null chunk.
  return 0;
}

// Reads the direct sub-chunks of a map into bitmap without resetting it first, so settings that
// are absent keep their values and a repeated setting takes the last one. A null chunk changes
// nothing.
void TFile3DS::ReadMapChunk(TChunkNode3DS *chunk, TBitmap3DS &bitmap) {
  using namespace Chunk3DS;
  for (TChunkNode3DS *sub = chunk ? chunk->FirstChild.get() : nullptr; sub; sub = sub->NextSibling.get()) {
    const std::uint16_t id = sub->ChunkID;
    if (!IsMapSetting(id))
      continue;
    DecodeChunk(sub);
    if (id == IntPercentage) {
      if (const std::int16_t *value = ChunkValue<std::int16_t>(sub))
        bitmap.Amount = *value / 100.0f;
    } else if (id == MapFileName) {
      if (const std::string *name = ChunkValue<std::string>(sub))
        bitmap.ImageFileName = *name;
    } else if (id == MapTiling) {
      if (const std::uint16_t *word = ChunkValue<std::uint16_t>(sub))
        ApplyTilingWord(bitmap, *word);
    } else if (const TColor24_3DS *tint = ChunkValue<TColor24_3DS>(sub)) {
      // From here on the decoded type picks the branch and the identifier picks the field. A
      // colour under an identifier that takes none has a null target and is ignored.
      TRGB3DS *target = id == MapTintFirst    ? &bitmap.TintFirst
                        : id == MapTintSecond ? &bitmap.TintSecond
                        : id == MapTintRed    ? &bitmap.TintRed
                        : id == MapTintGreen  ? &bitmap.TintGreen
                        : id == MapTintBlue   ? &bitmap.TintBlue
                                              : nullptr;
      if (target)
        *target = FromBytes(*tint);
    } else if (const float *value = ChunkValue<float>(sub)) {
      // A single percentage is stored unscaled, unlike the integer percentage above, which is
      // divided by 100.
      float *target = id == FloatPercentage ? &bitmap.Amount
                      : id == MapBlur       ? &bitmap.BlurAmount
                      : id == MapScaleU     ? &bitmap.ScaleU
                      : id == MapScaleV     ? &bitmap.ScaleV
                      : id == MapOffsetU    ? &bitmap.OffsetU
                      : id == MapOffsetV    ? &bitmap.OffsetV
                      : id == MapRotation   ? &bitmap.RotationAngle
                                            : nullptr;
      if (target)
        *target = *value;
    }
    DropChunkData(*sub);
  }
}

// Fills record from a material entry by testing each direct sub-chunk against the lookup helpers
// in turn. Sub-chunks are handled in file order, so where two of them set the same field the later
// one stands.
void TFile3DS::ReadMaterial(TChunkNode3DS *chunk, TMaterial3DS &record) {
  using namespace Chunk3DS;
  if (chunk == nullptr || chunk->ChunkID != MaterialEntry)
    throw E3DSError(S3DSInvalidChunk);
  // Clears whatever the caller's record held, since absent chunks leave their fields untouched.
  record = TMaterial3DS{};
  for (TChunkNode3DS *sub = chunk->FirstChild.get(); sub; sub = sub->NextSibling.get()) {
    const std::uint16_t id = sub->ChunkID;
    // These identifiers are accepted but not read; without this test they would reach the final
    // branch and make the whole material fail.
    if ((id >= ExtraDataRangeFirst && id <= ExtraDataRangeLast) || id == MaterialShinStrength2 ||
        id == MaterialDecal)
      continue;
    if (id == MaterialName) {
      DecodeChunk(sub);
      if (const std::string *name = ChunkValue<std::string>(sub))
        record.NameText = *name;
      // The name stays decoded: the material name list refers to it.
    } else if (TRGB3DS *colour = ColourOf(record, id)) {
      // Later finds win: a linear byte colour beats a single colour, which beats a byte colour.
      for (std::uint16_t kind : {Color24, ColorF, LinearColor24}) {
        TChunkNode3DS *found = SearchChunk(sub, kind);
        if (found == nullptr)
          continue;
        DecodeChunk(found);
        if (const TColor24_3DS *bytes = ChunkValue<TColor24_3DS>(found))
          *colour = FromBytes(*bytes);
        else if (const TRGB3DS *singles = ChunkValue<TRGB3DS>(found))
          *colour = *singles;
        DropChunkData(*found);
      }
    } else if (float *percentage = PercentageOf(record, id)) {
      *percentage = ReadPercentage(sub);
    } else if (id == MaterialWire) {
      // Shares ShadingMode with the shading chunk below, so whichever of the two comes later in
      // the file decides.
      record.ShadingMode = 0;
    } else if (id == MaterialTransFalloffIn) {
      // The sign of TransparencyPct records this setting: 0.4 becomes -0.4. It changes the value
      // read so far and therefore relies on the transparency chunk coming first.
      record.TransparencyPct = -record.TransparencyPct;
    } else if (id == MaterialWireSize || id == MaterialShading) {
      // The two kinds share one branch because their decoded types differ: a single goes to
      // WireThickness, a 16-bit integer to ShadingMode.
      DecodeChunk(sub);
      if (const float *size = ChunkValue<float>(sub))
        record.WireThickness = *size;
      if (const std::int16_t *shading = ChunkValue<std::int16_t>(sub))
        record.ShadingMode = *shading;
      DropChunkData(*sub);
    } else if (bool *flag = FlagOf(record, id)) {
      *flag = true;
    } else if (IsProcedureData(id)) {
      TBitmap3DS *bitmap = MapOf(record, id);
      // The range test in IsProcedureData is wider than a list, so an identifier inside it that
      // MapOf does not know is rejected here.
      if (bitmap == nullptr)
        throw E3DSError(S3DSInvalidChunk);
      DecodeChunk(sub);
      if (TBytes3DS *bytes = ChunkValue<TBytes3DS>(sub)) {
        // The size has to be taken before the move below empties the byte array.
        bitmap->ProcedureDataSize = static_cast<std::int32_t>(bytes->size());
        bitmap->ProcedureData = std::move(*bytes);
      }
      DropChunkData(*sub);
    } else if (TBitmap3DS *bitmap = MapOf(record, id)) {
      ReadMapChunk(sub, *bitmap);
      // The bump map may carry its strength in a chunk of its own. It is read after ReadMapChunk
      // so that it replaces the Amount set there; 30 gives 0.3.
      if (id == BumpMap)
        if (TChunkNode3DS *strength = SearchChunk(sub, BumpPercent)) {
          DecodeChunk(strength);
          if (const std::int16_t *value = ChunkValue<std::int16_t>(strength))
            bitmap->Amount = *value / 100.0f;
          DropChunkData(*strength);
        }
    } else if (id == AutoCubicMap) {
      DecodeChunk(sub);
      if (const TAutoCubic3DS *cubic = ChunkValue<TAutoCubic3DS>(sub)) {
        // Only the low byte of the flags is looked at. 0x01 sets both booleans below, 0x08 only
        // OnlyFirstFrame and 0x10 only FlatMirrored.
        const std::uint8_t low = static_cast<std::uint8_t>(cubic->Flags & 0xFF);
        record.ReflectMap.HasAutoReflection = true;
        record.ReflectMap.AutoMap.OnlyFirstFrame = (low & 0x09) != 0;
        record.ReflectMap.AutoMap.FlatMirrored = (low & 0x11) != 0;
        record.ReflectMap.AutoMap.CubeMapSize = static_cast<std::int32_t>(cubic->Size);
        record.ReflectMap.AutoMap.FrameInterval = static_cast<std::int32_t>(cubic->FrameStep);
      }
      DropChunkData(*sub);
    } else {
      // An unknown sub-chunk fails the material, whereas ReadMapChunk skips the ones it does not
      // know.
      throw E3DSError(S3DSInvalidChunk);
    }
  }
}

} // namespace driftfield
