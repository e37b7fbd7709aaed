#pragma once

#include <driftfield/Terrain/GLHeightData.h>

namespace driftfield {

/// Heights of a world grid read from "tbase.bin" in the working directory: 2160 rows of 4320
/// signed 16-bit little-endian values, no header. The grid repeats in both directions.
class TGLTerrainBaseHDS : public THeightDataSource {
public:
  static constexpr int GridWidth = 4320;
  static constexpr int GridHeight = 2160;
  static constexpr const char *FileName = "tbase.bin";

  explicit TGLTerrainBaseHDS(TComponent *owner) : THeightDataSource(owner) {}
  ~TGLTerrainBaseHDS() override { DestroySource(); }
  std::string ClassName() const override { return "TGLTerrainBaseHDS"; }

  /// Without the file the tile ends empty. Values below 0 (the sea) read as 0.
  void PrepareTile(THeightData *tile) override;
};

/// Enters TGLTerrainBaseHDS in the component registry; it publishes what every height source does.
void PublishTerrainBaseHDS();

} // namespace driftfield
