/*
 * Gives names to the 16-bit numbers that the tree builder, the name lists and the decoder compare
 * with a chunk's ChunkID. The values are part of the file format, so changing one makes the reader
 * miss that chunk or decode it with the wrong layout. The decoder switches over many of them by
 * name but takes the key-frame tracks as one numeric range, and a few names share a value.
 * IsTopChunk decides whether the first chunk of a stream is walked at all, and ChunkHeaderSize3DS
 * is the distance from a chunk's start to its own data.
 */
#pragma once

/// \file
/// Chunk identifiers of the 3DS format, named after what the chunk holds.

#include <cstdint>

namespace driftfield {

namespace Chunk3DS {

using Id = std::uint16_t;

// Top chunks and sections
constexpr Id ModelFile = 0x4D4D;
constexpr Id ProjectFile = 0xC23D;
// As the top chunk this satisfies a material request but not a mesh request. UpdateMaterialNames
// searches it for entries when the tree has no MeshSection.
constexpr Id MaterialLibrary = 0x3DAA;
constexpr Id FileVersion = 0x0002;
// Both material entries and named objects are looked up below this section.
constexpr Id MeshSection = 0x3D3D;
constexpr Id MeshVersion = 0x3D3E;
constexpr Id MasterScale = 0x0100;

// Colours and percentages
constexpr Id ColorF = 0x0010;
// Three bytes, where ColorF and LinearColorF hold three singles; the decoder produces a different
// record type for each form.
constexpr Id Color24 = 0x0011;
constexpr Id LinearColor24 = 0x0012;
constexpr Id LinearColorF = 0x0013;
constexpr Id IntPercentage = 0x0030;
// Decoded as a single, while IntPercentage is a signed 16-bit number, so code that wants a
// percentage has to look at which of the two it found.
constexpr Id FloatPercentage = 0x0031;

// Scene settings
constexpr Id BackgroundBitmap = 0x1100;
constexpr Id UseBackgroundBitmap = 0x1101;
constexpr Id BackgroundColor = 0x1200;
constexpr Id VerticalGradient = 0x1300;
constexpr Id LowShadowBias = 0x1400;
constexpr Id HighShadowBias = 0x1410;
constexpr Id ShadowMapSize = 0x1420;
constexpr Id ShadowSamples = 0x1430;
constexpr Id ShadowRange = 0x1440;
constexpr Id ShadowFilter = 0x1450;
constexpr Id RayBias = 0x1460;
constexpr Id ConstructionOrigin = 0x1500;
constexpr Id AmbientLight = 0x2100;
constexpr Id Fog = 0x2200;
constexpr Id DistanceCue = 0x2300;
constexpr Id LayeredFog = 0x2302;
constexpr Id ViewSection = 0x3000;
constexpr Id ViewTop = 0x3010;
constexpr Id ViewBottom = 0x3020;
constexpr Id ViewLeft = 0x3030;
constexpr Id ViewRight = 0x3040;
constexpr Id ViewFront = 0x3050;
constexpr Id ViewBack = 0x3060;
constexpr Id ViewUser = 0x3070;
constexpr Id ViewCamera = 0x3080;

// Named objects and meshes
constexpr Id NamedObject = 0x4000;
constexpr Id ObjectHidden = 0x4010;
constexpr Id ObjectLofterVisible = 0x4011;
constexpr Id ObjectNoShadowCast = 0x4012;
constexpr Id ObjectMatte = 0x4013;
constexpr Id ObjectFastDraw = 0x4014;
constexpr Id ObjectProcedural = 0x4015;
constexpr Id ObjectFrozen = 0x4016;
constexpr Id ObjectNoShadowReceive = 0x4017;
// Has no data of its own. Its presence below a NamedObject is what puts that object into the list
// of mesh entries.
constexpr Id TriangleMesh = 0x4100;
constexpr Id VertexList = 0x4110;
constexpr Id VertexFlags = 0x4111;
constexpr Id FaceList = 0x4120;
constexpr Id MaterialGroup = 0x4130;
constexpr Id TexVertices = 0x4140;
constexpr Id SmoothGroups = 0x4150;
constexpr Id LocalMatrix = 0x4160;
constexpr Id MeshColor = 0x4165;
constexpr Id MappingIcon = 0x4170;
constexpr Id ProcedureName = 0x4181;
constexpr Id ProcedureData = 0x4182;
constexpr Id BoxMapping = 0x4190;

// Lights and cameras
constexpr Id Light = 0x4600;
constexpr Id SpotLight = 0x4610;
constexpr Id LightShadow = 0x4641;
constexpr Id LightExcludeName = 0x4653;
constexpr Id LightIncludeName = 0x4654;
constexpr Id LightSpotRoll = 0x4656;
constexpr Id LightSpotAspect = 0x4657;
constexpr Id LightRayBias = 0x4658;
constexpr Id LightInnerRange = 0x4659;
constexpr Id LightOuterRange = 0x465A;
constexpr Id LightMultiplier = 0x465B;
constexpr Id Camera = 0x4700;
constexpr Id CameraRanges = 0x4720;

// Viewports
constexpr Id ViewportLayout = 0x7001;
constexpr Id ViewportData = 0x7011;
constexpr Id ViewportData3 = 0x7012;
constexpr Id ViewportSize = 0x7020;

// Extra data written by other tools
constexpr Id ExtraDataSection = 0x8000;
constexpr Id ExtraDataEntry = 0x8001;
constexpr Id ExtraDataString = 0x8002;
constexpr Id ExtraDataString2 = 0x8003;
// Same value as ExtraDataString, so the two names cannot both be case labels of one switch.
constexpr Id ExtraDataFirstChild = 0x8002;
constexpr Id ExtraDataLastChild = 0x800F;
constexpr Id ExtraDataFlag = 0x8009;
// Lies above ExtraDataLastChild but still between ExtraDataRangeFirst and ExtraDataRangeLast, so
// the two ranges give different answers for it.
constexpr Id ParentName = 0x80F0;
// Same value as ExtraDataSection: the section's own identifier belongs to the range.
constexpr Id ExtraDataRangeFirst = 0x8000;
constexpr Id ExtraDataRangeLast = 0x80FF;

// Materials
constexpr Id MaterialEntry = 0xAFFF;
constexpr Id MaterialName = 0xA000;
constexpr Id MaterialAmbient = 0xA010;
constexpr Id MaterialDiffuse = 0xA020;
constexpr Id MaterialSpecular = 0xA030;
constexpr Id MaterialShininess = 0xA040;
constexpr Id MaterialShinStrength = 0xA041;
constexpr Id MaterialShinStrength2 = 0xA042;
constexpr Id MaterialTransparency = 0xA050;
constexpr Id MaterialTransFalloff = 0xA052;
constexpr Id MaterialReflectBlur = 0xA053;
constexpr Id MaterialSelfLit = 0xA080;
constexpr Id MaterialTwoSided = 0xA081;
constexpr Id MaterialDecal = 0xA082;
constexpr Id MaterialAdditive = 0xA083;
constexpr Id MaterialSelfIllum = 0xA084;
constexpr Id MaterialWire = 0xA085;
constexpr Id MaterialWireSize = 0xA087;
constexpr Id MaterialFaceMap = 0xA088;
constexpr Id MaterialTransFalloffIn = 0xA08A;
constexpr Id MaterialSoften = 0xA08C;
constexpr Id MaterialWireAbsolute = 0xA08E;
constexpr Id MaterialShading = 0xA100;
constexpr Id MaterialFalloffOn = 0xA240;
constexpr Id MaterialBlurOn = 0xA250;
// Holds its signed 16-bit value directly, whereas MaterialShininess and MaterialTransparency are
// decoded as chunks without data of their own.
constexpr Id BumpPercent = 0xA252;

// Material maps and masks
constexpr Id TextureMap = 0xA200;
constexpr Id SpecularMap = 0xA204;
constexpr Id OpacityMap = 0xA210;
constexpr Id ReflectionMap = 0xA220;
constexpr Id BumpMap = 0xA230;
constexpr Id Texture2Map = 0xA33A;
constexpr Id ShininessMap = 0xA33C;
constexpr Id SelfIllumMap = 0xA33D;
constexpr Id TextureMask = 0xA33E;
constexpr Id Texture2Mask = 0xA340;
constexpr Id OpacityMask = 0xA342;
constexpr Id BumpMask = 0xA344;
constexpr Id ShininessMask = 0xA346;
constexpr Id SpecularMask = 0xA348;
constexpr Id SelfIllumMask = 0xA34A;
constexpr Id ReflectionMask = 0xA34C;
constexpr Id MapFileName = 0xA300;
constexpr Id AutoCubicMap = 0xA310;
constexpr Id MapTiling = 0xA351;
constexpr Id MapBlur = 0xA353;
constexpr Id MapScaleU = 0xA354;
constexpr Id MapScaleV = 0xA356;
constexpr Id MapOffsetU = 0xA358;
constexpr Id MapOffsetV = 0xA35A;
constexpr Id MapRotation = 0xA35C;
// The five tint chunks hold their three colour bytes directly, without a Color24 chunk inside.
constexpr Id MapTintFirst = 0xA360;
constexpr Id MapTintSecond = 0xA362;
constexpr Id MapTintRed = 0xA364;
constexpr Id MapTintGreen = 0xA366;
constexpr Id MapTintBlue = 0xA368;

// Procedural map data, one chunk per map or mask
constexpr Id TextureMapData = 0xA320;
// The values in this group have gaps, such as 0xA323 and 0xA327, so the decoder names each
// identifier instead of testing a range. All of them are kept as raw bytes.
constexpr Id Texture2MapData = 0xA321;
constexpr Id OpacityMapData = 0xA322;
constexpr Id BumpMapData = 0xA324;
constexpr Id SpecularMapData = 0xA325;
constexpr Id ShininessMapData = 0xA326;
constexpr Id SelfIllumMapData = 0xA328;
constexpr Id TextureMaskData = 0xA32A;
constexpr Id Texture2MaskData = 0xA32C;
constexpr Id OpacityMaskData = 0xA32E;
constexpr Id BumpMaskData = 0xA330;
constexpr Id SpecularMaskData = 0xA332;
constexpr Id ShininessMaskData = 0xA334;
constexpr Id SelfIllumMaskData = 0xA336;
constexpr Id ReflectionMaskData = 0xA338;

// Key frames
constexpr Id KeyFrameSection = 0xB000;
constexpr Id AmbientNode = 0xB001;
constexpr Id ObjectNode = 0xB002;
constexpr Id CameraNode = 0xB003;
constexpr Id TargetNode = 0xB004;
constexpr Id LightNode = 0xB005;
constexpr Id LightTargetNode = 0xB006;
constexpr Id SpotLightNode = 0xB007;
constexpr Id FrameRange = 0xB008;
constexpr Id CurrentFrame = 0xB009;
constexpr Id KeyFrameHeader = 0xB00A;
constexpr Id NodeHeader = 0xB010;
constexpr Id InstanceName = 0xB011;
constexpr Id Pivot = 0xB013;
constexpr Id BoundBox = 0xB014;
constexpr Id SmoothingAngle = 0xB015;
// The decoder treats everything from PositionTrack to HideTrack, 0xB020 to 0xB029, as a track. A
// new identifier inside these bounds would be read with a track header unless it gets a case of
// its own in the decoder's switch.
constexpr Id PositionTrack = 0xB020;
constexpr Id RotationTrack = 0xB021;
constexpr Id ScaleTrack = 0xB022;
constexpr Id FovTrack = 0xB023;
constexpr Id RollTrack = 0xB024;
constexpr Id ColorTrack = 0xB025;
constexpr Id MorphTrack = 0xB026;
constexpr Id HotspotTrack = 0xB027;
constexpr Id FalloffTrack = 0xB028;
// Upper bound of the track range. Its keys carry no values after their key headers.
constexpr Id HideTrack = 0xB029;
// Just outside the track range; decoded as one signed 16-bit number.
constexpr Id NodeId = 0xB030;

// Has no case in the decoder, so its data is kept as raw bytes.
constexpr Id MeshData = 0xD000;

// Usable in constant expressions. When it is false for the first chunk, BuildDatabase stops after
// that one header.
constexpr bool IsTopChunk(Id id) { return id == ModelFile || id == ProjectFile || id == MaterialLibrary; }

} // namespace Chunk3DS

/// Every chunk starts with a 16-bit identifier and a 32-bit length.
constexpr std::uint32_t ChunkHeaderSize3DS = 6;
/// A string holds at most this many bytes before its terminating zero.
constexpr int MaxString3DS = 255;

} // namespace driftfield
