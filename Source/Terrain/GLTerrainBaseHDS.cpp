/*
 * Serves terrain tiles out of one fixed grid file, opened anew for each tile and read one grid row
 * per tile row, with both axes wrapping at the grid's edges.
 */
#include <driftfield/Terrain/GLTerrainBaseHDS.h>

#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace driftfield {

namespace {

// The positive remainder, so that the grid repeats to the west and north as it does to the
// east and south.
int Wrap(std::int64_t v, int n) {
  // % keeps the sign of v: for n = 4320, v = -1 leaves -1, which becomes 4319.
  const auto r = static_cast<int>(v % n);
  return r < 0 ? r + n : r;
}

// Fills the tile from the grid file, in 16-bit values first.
void ReadGrid(THeightData *tile) {
  constexpr const char *FileName = TGLTerrainBaseHDS::FileName;
  constexpr int GridWidth = TGLTerrainBaseHDS::GridWidth, GridHeight = TGLTerrainBaseHDS::GridHeight;
  TFileStream file(FileName, fmOpenRead);
  constexpr std::int64_t rowBytes = std::int64_t{GridWidth} * 2;
  if (file.Size() < rowBytes * GridHeight)
    throw EReadError(std::string("Height file ") + FileName +
                     " is too short: " + std::to_string(file.Size()) + " bytes, " +
                     std::to_string(rowBytes * GridHeight) + " expected");

  // Kept before the tile is allocated as 16-bit, for the conversion at the end.
  const TTileDataType requested = tile->DataType();
  tile->AllocateData(TTileDataType::tdInt16);
  std::int16_t **rows = tile->Int16Rows();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  for (int j = 0; j < tile->Size(); ++j) {
    // Each row seeks for itself, since a tile may run from grid row 2159 on to row 0.
    file.SetPosition(Wrap(std::int64_t{tile->OriginY()} + j, GridHeight) * rowBytes);
    file.ReadBuffer(row.data(), rowBytes);
    for (int i = 0; i < tile->Size(); ++i) {
      const auto at = static_cast<std::size_t>(Wrap(std::int64_t{tile->OriginX()} + i, GridWidth)) * 2;
      // Low byte first: 0x34, 0x12 give 0x1234, while 0xFF, 0xFF give -1, stored as 0.
      const auto value = static_cast<std::int16_t>(row[at] | row[at + 1] << 8);
      rows[j][i] = value < 0 ? std::int16_t{0} : value;
    }
  }
  if (requested != TTileDataType::tdInt16)
    tile->ConvertData(requested);
}

} // namespace

void TGLTerrainBaseHDS::PrepareTile(THeightData *tile) {
  std::error_code error;
  // With the error code a failed check returns false instead of throwing, so that tile ends empty
  // too.
  if (!std::filesystem::exists(FileName, error)) {
    tile->SetState(TTileState::tsEmpty);
    return;
  }
  tile->SetState(TTileState::tsPreparing);
  NamingFile(FileName, [&] { ReadGrid(tile); });
  THeightDataSource::PrepareTile(tile);
}

void PublishTerrainBaseHDS() {
  PublishedClasses().Class("TGLTerrainBaseHDS", "THeightDataSource");
  RegisterComponentClass<TGLTerrainBaseHDS>("TGLTerrainBaseHDS");
}

} // namespace driftfield
