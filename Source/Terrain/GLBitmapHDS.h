#pragma once

#include <driftfield/Platform/Images/GreyBitmap.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/HeightFile.h>

#include <memory>
#include <vector>

namespace driftfield {

/// Heights from a picture, one sample per pixel, the grey level being the height. The picture
/// is copied once into a grey bitmap with a power-of-two side; tiles read that bitmap's rows and
/// repeat it endlessly in both directions unless InfiniteWrap is off.
///
/// The picture's top row lies at Y = 0 and its rows go up the Y axis (RowOrder roFirstRowSouth,
/// the default): seen from above, north up, the picture is mirrored top to bottom.
/// roFirstRowNorth puts its top row at the largest Y of the bitmap, so that it is seen as it is.
///
/// A picture may be at most MaxPictureSide (4096) pixels a side: the grey bitmap is square, so
/// a long thin picture would cost as much as a square one of its longest side. SetPicture (and
/// so the form description's Picture) refuses a larger one with an error naming its size and
/// the limit; one loaded into Picture() directly gives no heights (every tile empty).
class TGLBitmapHDS : public THeightDataSource {
public:
  static constexpr int MaxPictureSide = 4096;

  explicit TGLBitmapHDS(TComponent *owner);
  ~TGLBitmapHDS() override;
  std::string ClassName() const override { return "TGLBitmapHDS"; }

  /// The source's own picture. Loading into it (Picture().LoadFromBytes) rebuilds the bitmap.
  TPicture &Picture() { return picture_; }
  /// Copies picture into the source's own picture; refuses one past MaxPictureSide.
  void SetPicture(const TPicture &picture);
  bool InfiniteWrap() const { return infiniteWrap_; }
  void SetInfiniteWrap(bool wrap);
  THeightRowOrder RowOrder() const { return rowOrder_; }
  /// Marks every tile stale when the order changes.
  void SetRowOrder(THeightRowOrder order);

  /// Null while the picture is empty.
  const TGreyBitmap *GreyBitmap() const { return greyBitmap_.get(); }

  void MarkAreaStale(const TRect &area) override;
  /// Without a picture the tile ends empty: there is nothing to fill it with.
  void PrepareTile(THeightData *tile) override;

protected:
  void PictureChanged();
  void RebuildGreyBitmap(int width);
  void DropGreyBitmap();
  /// Pixels of bitmap row y (row 0 at the top).
  const std::uint8_t *RowAt(int y);

private:
  TPicture picture_;
  std::unique_ptr<TGreyBitmap> greyBitmap_;
  std::vector<const std::uint8_t *> rowCache_;
  bool infiniteWrap_ = true;
  THeightRowOrder rowOrder_ = THeightRowOrder::roFirstRowSouth;
};

/// Enters TGLBitmapHDS in the component registry and publishes its properties (Picture,
/// InfiniteWrap, RowOrder) to the form description.
void PublishBitmapHDS();

} // namespace driftfield
