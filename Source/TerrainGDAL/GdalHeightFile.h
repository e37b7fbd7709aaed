#pragma once

/// \file
/// Any single-band raster that GDAL reads, as one more height file and height source: GeoTIFF
/// and every other raster format GDAL knows, and a VRT mosaic of many files opened as one
/// seamless map. A library of its own (Driftfield::TerrainGDAL), built where GDAL is found; the
/// engine's other libraries do not need it.

#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/HeightFile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace driftfield {

/// Opens band 1 of the raster at path through GDAL as a height file (Format hffGDAL), read
/// block by block through GDAL's own cache, which is held to at most GdalCacheBytes for the
/// whole program (a smaller cache set before is kept): a mosaic of any number of files costs
/// the memory of the parts in use, as the engine's own height files do.
///
/// Samples of 8-bit, 16-bit and 32-bit float types keep their type; any other type reads as
/// 32-bit floats (integers past 2^24 then lose their last bits). The band's NoData value and
/// NaN samples are voids, filled as they are read from the valid samples around them (see
/// THeightFile: VoidCount is -1). The place and spacing come from the raster's geotransform,
/// when it is north up without rotation, and whether it is geographic from its spatial
/// reference. The first row is the raster's first line: its north edge for a north-up raster.
///
/// A raster that GDAL cannot open, one of other than one band, or one past THeightFile::MaxSide
/// a side is an error naming the file and the cause (GDAL's own message).
std::unique_ptr<THeightFile> OpenGdalHeightFile(const std::string &path);

/// GDAL's block cache, at most (64 MiB).
constexpr std::int64_t GdalCacheBytes = std::int64_t{64} << 20;

/// A height source on OpenGdalHeightFile(path), owned by owner as OpenHeightFile's is, with
/// its heights sample x scale + offset and its edges as edge says. An error leaves nothing
/// behind.
TGLHeightFileHDS *OpenGdalHeightSource(TComponent *owner, const std::string &path, float scale = 1,
                                       float offset = 0, THeightEdgeMode edge = THeightEdgeMode::emWrap);

} // namespace driftfield
