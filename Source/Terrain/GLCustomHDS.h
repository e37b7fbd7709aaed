#pragma once

#include <driftfield/Terrain/GLHeightData.h>

#include <functional>

namespace driftfield {

using TStartPreparingDataEvent = std::function<void(THeightData *heightData)>;
using TMarkDirtyEvent = std::function<void(const TRect &area)>;

/// Tiles filled by an event handler.
class TGLCustomHDS : public THeightDataSource {
public:
  explicit TGLCustomHDS(TComponent *owner) : THeightDataSource(owner) {}
  ~TGLCustomHDS() override { DestroySource(); }
  std::string ClassName() const override { return "TGLCustomHDS"; }

  /// Fills the tile: allocates and writes its samples, or sets it tsEmpty.
  TStartPreparingDataEvent OnStartPreparingData;
  /// Told of every area marked stale.
  TMarkDirtyEvent OnMarkDirtyEvent;

  /// A tile the handler leaves without samples (or that has no handler) ends empty.
  void PrepareTile(THeightData *tile) override;
  void MarkAreaStale(const TRect &area) override;
};

/// Enters TGLCustomHDS in the component registry; it publishes what every height source does.
void PublishCustomHDS();

} // namespace driftfield
