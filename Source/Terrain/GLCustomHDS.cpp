#include <driftfield/Terrain/GLCustomHDS.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>

namespace driftfield {

void TGLCustomHDS::PrepareTile(THeightData *tile) {
  if (OnStartPreparingData)
    OnStartPreparingData(tile);
  if (tile->State() == TTileState::tsEmpty)
    return;
  // A ready tile without samples would be read as if it had them.
  tile->SetState(tile->DataSize() > 0 ? TTileState::tsReady : TTileState::tsEmpty);
}

void TGLCustomHDS::MarkAreaStale(const TRect &area) {
  THeightDataSource::MarkAreaStale(area);
  if (OnMarkDirtyEvent)
    OnMarkDirtyEvent(area);
}

void PublishCustomHDS() {
  PublishedClasses().Class("TGLCustomHDS", "THeightDataSource");
  RegisterComponentClass<TGLCustomHDS>("TGLCustomHDS");
}

} // namespace driftfield
