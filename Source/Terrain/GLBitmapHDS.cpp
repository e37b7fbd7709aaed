/*
 * Serves height tiles from a picture held as a square grey bitmap. A change to the picture reaches
 * PictureChanged, which drops unused ready tiles and rebuilds the bitmap; PrepareTile then copies
 * wrapped rows from it into each new tile. The bitmap and the cache of its row pointers are
 * replaced together, because the source's worker thread reads both.
 */
#include <driftfield/Terrain/GLBitmapHDS.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <string>

namespace driftfield {

TGLBitmapHDS::TGLBitmapHDS(TComponent *owner) : THeightDataSource(owner) {
  picture_.OnChange = [this] { PictureChanged(); };
}

TGLBitmapHDS::~TGLBitmapHDS() {
  // Stops the worker while this class's members still exist, since PrepareTile reads the bitmap;
  // the base destructor would do so too late.
  DestroySource();
  DropGreyBitmap();
}

namespace {

bool WithinLimit(const TPicture &picture) {
  return picture.Width() <= TGLBitmapHDS::MaxPictureSide && picture.Height() <= TGLBitmapHDS::MaxPictureSide;
}

} // namespace

void TGLBitmapHDS::SetPicture(const TPicture &picture) {
  if (!WithinLimit(picture))
    throw EInvalidArgument("Picture " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                    " is past the limit of " + std::to_string(MaxPictureSide) + " pixels a side");
  picture_.Assign(picture);
}

void TGLBitmapHDS::SetInfiniteWrap(bool wrap) {
  if (wrap == infiniteWrap_)
    return;
  infiniteWrap_ = wrap;
  // Reaches this class's MarkAreaStale, so the grey bitmap is rebuilt as well.
  MarkAllStale();
}

void TGLBitmapHDS::PictureChanged() {
  // Tiles still in use keep the old heights until their users let go of them.
  const int budget = MaxPoolSize();
  // With a budget of 0, TrimPool takes out ready tiles without users however small they are.
  SetMaxPoolSize(0);
  TrimPool();
  SetMaxPoolSize(budget);
  DropGreyBitmap();
  if (picture_.Width() > 0 && WithinLimit(picture_))
    RebuildGreyBitmap(picture_.Width());
}

void TGLBitmapHDS::MarkAreaStale(const TRect &area) {
  THeightDataSource::MarkAreaStale(area);
  // The whole bitmap is made anew however small the area, so pixels changed in place reach later
  // tiles.
  DropGreyBitmap();
  if (picture_.Width() > 0 && WithinLimit(picture_))
    RebuildGreyBitmap(picture_.Width());
}

// The bitmap changes under the pool lock: the worker fills tiles from it while holding that
// lock.
void TGLBitmapHDS::RebuildGreyBitmap(int width) {
  // Built before the lock is taken, so the worker waits only for the swap. The side follows the
  // width alone.
  auto bitmap = std::make_unique<TGreyBitmap>(PowerOfTwoSideFor(width));
  bitmap->StretchDraw(picture_);
  TListLock<THeightDataPtr> lock(Tiles());
  greyBitmap_ = std::move(bitmap);
  // Pointers into the old bitmap must not outlive it; RowAt fills the nulls on demand.
  rowCache_.assign(static_cast<std::size_t>(greyBitmap_->Side()), nullptr);
}

void TGLBitmapHDS::DropGreyBitmap() {
  TListLock<THeightDataPtr> lock(Tiles());
  rowCache_.clear();
  greyBitmap_.reset();
}

const std::uint8_t *TGLBitmapHDS::RowAt(int y) {
  const std::uint8_t *&row = rowCache_[static_cast<std::size_t>(y)];
  if (!row)
    row = greyBitmap_->ScanLine(y);
  return row;
}

void TGLBitmapHDS::SetRowOrder(THeightRowOrder order) {
  RequireEnumMember(ClassName() + " " + Name(), "RowOrder", order, {"roFirstRowNorth", "roFirstRowSouth"});
  if (order == rowOrder_)
    return;
  rowOrder_ = order;
  MarkAllStale();
}

void TGLBitmapHDS::PrepareTile(THeightData *tile) {
  if (!greyBitmap_) {
    tile->SetState(TTileState::tsEmpty);
    return;
  }
  tile->SetState(TTileState::tsPreparing);
  // As side is a power of two, and-ing with mask is a modulo: for side 256, 260 gives 4 and -1
  // gives 255.
  const int side = greyBitmap_->Side(), mask = side - 1;
  const int originX = tile->OriginX(), originY = tile->OriginY(), size = tile->Size();
  // Only the origin decides: a tile that starts inside the bitmap is filled with wrapped
  // samples past its edge.
  if (!infiniteWrap_ && (originX >= side || originX < 0 || originY >= side || originY < 0)) {
    tile->SetState(TTileState::tsEmpty);
    return;
  }
  // Kept because AllocateData overwrites the tile's type.
  const TTileDataType requested = tile->DataType();
  tile->AllocateData(TTileDataType::tdUInt8);
  std::uint8_t **rows = tile->ByteRows();
  for (int j = 0; j < size; ++j) {
    // Two's-complement "and" wraps negative coordinates as well; the sums wrap like the
    // 32-bit integers they are.
    const auto y = static_cast<int>(static_cast<std::uint32_t>(originY) + static_cast<std::uint32_t>(j));
    // For side 256, y = 0 reads row 255 with roFirstRowNorth and row 0 otherwise.
    const std::uint8_t *source =
        RowAt(rowOrder_ == THeightRowOrder::roFirstRowNorth ? mask - (y & mask) : y & mask);
    std::uint8_t *target = rows[j];
    for (int i = 0; i < size; ++i) {
      const auto x = static_cast<int>(static_cast<std::uint32_t>(originX) + static_cast<std::uint32_t>(i));
      target[i] = source[x & mask];
    }
  }
  // Byte b becomes height (b - 128) * 128, so 200 gives 9216; tdAny keeps the bytes.
  if (requested != TTileDataType::tdUInt8 && requested != TTileDataType::tdAny)
    tile->ConvertData(requested);
  // Marks the tile ready, so it comes after the last write to its samples.
  THeightDataSource::PrepareTile(tile);
}

void PublishBitmapHDS() {
  const std::string c = "TGLBitmapHDS";
  PublishedClasses().Class(c, "THeightDataSource");
  RegisterComponentClass<TGLBitmapHDS>(c);
  PublishProperty<TGLBitmapHDS>(c, "Picture", [](TGLBitmapHDS &o, const TFormValue &v) {
    // Decoded aside first: a picture that does not decode leaves the source as it was.
    TPicture picture;
    picture.LoadFromBytes(v.AsBytes(), v.BytesSource());
    o.SetPicture(picture);
  });
  PublishSetter(c, "InfiniteWrap", &TGLBitmapHDS::SetInfiniteWrap);
  // SetRowOrder's check lists the same names; a new order must be added to both.
  PublishEnum(c, "RowOrder", &TGLBitmapHDS::SetRowOrder,
              TEnumNames<THeightRowOrder>{{"roFirstRowNorth", THeightRowOrder::roFirstRowNorth},
                                          {"roFirstRowSouth", THeightRowOrder::roFirstRowSouth}});
}

} // namespace driftfield
