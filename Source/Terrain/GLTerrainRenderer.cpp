#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/MatrixPushGuard.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/GL/TexturedArraysGuard.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace driftfield {

namespace {

float Square(float v) { return v * v; }

// Beyond this distance from the source's origin tile origins no longer fit 32 bits.
constexpr float FarthestEye = 1.0e9f;

} // namespace

TGLTerrainRenderer::TGLTerrainRenderer(TComponent *owner) : TGLCustomSceneObject(owner) {
  // The terrain changes with the eye: it is drawn anew every frame, never from a list.
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

TGLTerrainRenderer::~TGLTerrainRenderer() {
  BeginDestruction();
  DropAllTiles();
  DropAllPatches();
}

namespace {

void RefusePastLimit(const char *property, int value, int limit) {
  if (value > limit)
    throw EInvalidArgument(std::string(property) + " " + std::to_string(value) + " is past the limit of " +
                    std::to_string(limit));
}

} // namespace

// --- setters -----------------------------------------------------------------------------

void TGLTerrainRenderer::SetHeightDataSource(THeightDataSource *source) {
  if (source == heightDataSource_)
    return;
  if (heightDataSource_) {
    DropAllTiles();
    // Throws while someone else still uses its tiles: then the old source stays.
    heightDataSource_->ClearPool();
  }
  heightDataSource_ = source;
  StructureChanged();
}

void TGLTerrainRenderer::SetTileSize(int size) {
  RefusePastLimit("TileSize", size, MaxTileSize);
  int rounded = 8;
  while (rounded < size)
    rounded *= 2;
  if (rounded == tileSize_)
    return;
  tileSize_ = rounded;
  tileInverse_ = 1.0f / static_cast<float>(rounded);
  DropAllTiles();
  StructureChanged();
}

void TGLTerrainRenderer::SetMaxCLODTriangles(int count) {
  RefusePastLimit("MaxCLODTriangles", count, MaxCLODTrianglesLimit);
  maxCLODTriangles_ = count;
}

void TGLTerrainRenderer::SetTilesPerTexture(float tiles) {
  if (tiles == tilesPerTexture_)
    return;
  tilesPerTexture_ = tiles;
  StructureChanged();
}

void TGLTerrainRenderer::SetMaterialLibrary(TGLMaterialLibrary *library) {
  if (library == materialLibrary_)
    return;
  materialLibrary_ = library;
  StructureChanged();
}

void TGLTerrainRenderer::SetCLODPrecision(int precision) {
  if (precision == clodPrecision_)
    return;
  clodPrecision_ = precision;
  // The variance tables depend on it: every patch goes, and the tiles are fetched anew.
  DropAllTiles();
  DropAllPatches();
}

void TGLTerrainRenderer::SetMaxScreenError(float pixels) {
  if (!(std::isfinite(pixels) && (pixels >= 0 || pixels == AutomaticScreenError)))
    throw EInvalidArgument("MaxScreenError " + std::to_string(pixels) +
                           " must be a number of pixels above 0, 0 (off) or -1 (automatic)");
  maxScreenError_ = pixels;
  StructureChanged();
}

float TGLTerrainRenderer::EffectiveScreenError() const {
  if (maxScreenError_ != AutomaticScreenError)
    return maxScreenError_;
  return dynamic_cast<const TGLHeightFileHDS *>(heightDataSource_.Get()) ? DefaultScreenError : 0;
}

void TGLTerrainRenderer::SetLighting(bool lighting) {
  if (lighting == lighting_)
    return;
  lighting_ = lighting;
  // The patches' normals and the display lists of the full-detail ones go with it.
  DropAllTiles();
  DropAllPatches();
  StructureChanged();
}

void TGLTerrainRenderer::DropAllPatches() {
  for (auto &[tile, patch] : patches_)
    if (!FindTile(tile->OriginX(), tile->OriginY(), false))
      const_cast<THeightData *>(tile)->OnDestroying.Remove(this);
  patches_.clear();
  sparePatches_.clear();
}

TGLROAMPatch *TGLTerrainRenderer::PatchOf(const THeightData *tile) const {
  auto it = patches_.find(tile);
  return it == patches_.end() ? nullptr : it->second.get();
}

void TGLTerrainRenderer::Notification(TComponent *component, TOperation operation) {
  heightDataSource_.Notification(component, operation);
  materialLibrary_.Notification(component, operation);
  TGLCustomSceneObject::Notification(component, operation);
}

void TGLTerrainRenderer::ReleaseGLResources() {
  TGLCustomSceneObject::ReleaseGLResources();
  // Every patch, also those of tiles the renderer no longer holds: the context goes.
  for (auto &entry : patches_)
    entry.second->ReleaseGLResources();
  for (TPatchEntry &spare : sparePatches_)
    spare.mapped()->ReleaseGLResources();
  DropAllTiles();
  // This runs while the window closes, where an error can no longer be shown: a pool that
  // another user still draws from is left to that user.
  if (heightDataSource_ && !SourceTilesInUseElsewhere())
    heightDataSource_->ClearPool();
}

bool TGLTerrainRenderer::SourceTilesInUseElsewhere() const {
  TListLock<THeightDataPtr> lock(heightDataSource_->Tiles());
  return std::any_of(lock.Items().begin(), lock.Items().end(),
                     [](const THeightDataPtr &tile) { return tile->UseCount() > 0; });
}

// --- the tile table ----------------------------------------------------------------------

int TGLTerrainRenderer::TileTableHash(int x, int y) {
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  return static_cast<int>((ux + (ux >> 6) + (ux >> 12) + 2 * uy + (uy >> 5) + (uy >> 11)) & 1023u);
}

THeightData *TGLTerrainRenderer::FindTile(int originX, int originY, bool create) {
  std::vector<THeightData *> &list = tileTable_[static_cast<std::size_t>(TileTableHash(originX, originY))];
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->OriginX() == originX && (*it)->OriginY() == originY) {
      THeightData *held = *it;
      // The source changed the tile's samples since: it is let go of, and the pool frees it
      // once no one else holds it, while a fresh one is fetched in its place.
      if (create && held->Stale()) {
        list.erase(std::next(it).base());
        LetGo(held);
        break;
      }
      return held;
    }
  if (!create || !heightDataSource_)
    return nullptr;
  // The use is registered before the tile is waited for, so that a trim on another thread
  // cannot take it meanwhile.
  THeightData *tile = heightDataSource_->AcquireTile(originX, originY, tileSize_ + 1, TTileDataType::tdInt16);
  tile->OnDestroying.Add(this, [this](THeightData *destroyed) { TileDestroying(destroyed); });
  if (tile->State() != TTileState::tsEmpty)
    tile->ConvertData(TTileDataType::tdInt16);
  list.push_back(tile);
  return tile;
}

std::vector<THeightData *> TGLTerrainRenderer::HeldTiles() const {
  std::vector<THeightData *> tiles;
  for (const auto &list : tileTable_)
    tiles.insert(tiles.end(), list.begin(), list.end());
  return tiles;
}

float TGLTerrainRenderer::TileCentre(float v) const {
  const float size = static_cast<float>(tileSize_);
  return size * std::floor(v / size) + size * 0.5f;
}

THeightData *TGLTerrainRenderer::TileAt(const TAffineVector &position, bool create) {
  const float size = static_cast<float>(tileSize_);
  return FindTile(tileSize_ * static_cast<int>(std::floor(position.X / size)),
                  tileSize_ * static_cast<int>(std::floor(position.Y / size)), create);
}

void TGLTerrainRenderer::MarkTileUsed(const TAffineVector &position) {
  if (THeightData *tile = TileAt(position, true))
    tile->SetInUseMark(1);
}

void TGLTerrainRenderer::ClearUseMarks() {
  for (const auto &list : tileTable_)
    for (THeightData *tile : list)
      tile->SetInUseMark(0);
}

void TGLTerrainRenderer::LetGo(THeightData *tile) {
  // A tile with a patch stays listened to, so that the patch goes when the tile goes; the
  // renderer stops listening on all of them when it goes itself.
  if (!patches_.contains(tile))
    tile->OnDestroying.Remove(this);
  tile->Release();
}

void TGLTerrainRenderer::DropUnusedTiles() {
  for (auto &list : tileTable_)
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
      THeightData *tile = list[static_cast<std::size_t>(i)];
      if (tile->InUseMark() == 0) {
        list.erase(list.begin() + i);
        LetGo(tile);
      }
    }
}

void TGLTerrainRenderer::DropAllTiles() {
  for (auto &list : tileTable_) {
    for (THeightData *tile : list)
      LetGo(tile);
    list.clear();
  }
}

void TGLTerrainRenderer::TileDestroying(THeightData *tile) {
  // The patch and its entry are kept for the next tile that needs a patch: tiles leave the
  // view and others enter it all the time while the camera moves.
  if (auto entry = patches_.extract(tile))
    sparePatches_.push_back(std::move(entry));
  std::vector<THeightData *> &list =
      tileTable_[static_cast<std::size_t>(TileTableHash(tile->OriginX(), tile->OriginY()))];
  list.erase(std::remove(list.begin(), list.end(), tile), list.end());
}

// --- patches -----------------------------------------------------------------------------

TGLROAMPatch *TGLTerrainRenderer::PreparePatch(const TAffineVector &tilePos, const TAffineVector &eye,
                                               std::vector<THeightData *> *tileList, float texFactor) {
  const float size = static_cast<float>(tileSize_);
  const int ox = tileSize_ * static_cast<int>(std::floor(tilePos.X / size));
  const int oy = tileSize_ * static_cast<int>(std::floor(tilePos.Y / size));
  THeightData *tile = FindTile(ox, oy, true);
  if (tileList)
    tileList->push_back(tile);
  tile->SetInUseMark(1);
  if (tile->State() == TTileState::tsEmpty)
    return nullptr;

  TGLROAMPatch *patch = PatchOf(tile);
  if (!patch) {
    if (sparePatches_.empty())
      sparePatches_.push_back(
          patches_.extract(patches_.emplace(tile, std::make_unique<TGLROAMPatch>()).first));
    TPatchEntry entry = std::move(sparePatches_.back());
    sparePatches_.pop_back();
    entry.key() = tile;
    TGLROAMPatch *made = entry.mapped().get();
    made->BindTile(tile);
    made->SetPlacement(tilePos);
    switch (tile->TexCoordMode()) {
    case TTexCoordMode::tcFromPosition:
      // The texture spans TilesPerTexture tiles and its t axis runs against local Y.
      made->SetTextureMapping({texFactor, -texFactor}, {ox * texFactor, 1 - oy * texFactor});
      break;
    case TTexCoordMode::tcFromTile: {
      const TTexPoint scale = tile->TexCoordScale(), offset = tile->TexCoordOffset();
      made->SetTextureMapping({texFactor * scale.S, -texFactor * scale.T}, {offset.S, 1 + offset.T});
      break;
    }
    default:
      Assert(false);
    }
    made->BuildVariance(clodPrecision_);
    if (patchesBounded_)
      made->BuildErrorBounds();
    if (lighting_)
      made->BuildNormals([this, ox, oy](int x, int y) { return SampleAt(ox + x, oy + y); });
    patch = made;
    patches_.insert(std::move(entry));
  }
  patch->SetEyeOffset(eye - tilePos);
  patch->SetScreenErrorRule(screenRule_);
  patch->ResetTree();
  return patch;
}

float TGLTerrainRenderer::SampleAt(int x, int y) {
  const int ox =
      tileSize_ * static_cast<int>(std::floor(static_cast<float>(x) / static_cast<float>(tileSize_)));
  const int oy =
      tileSize_ * static_cast<int>(std::floor(static_cast<float>(y) / static_cast<float>(tileSize_)));
  THeightData *tile = FindTile(ox, oy, true);
  if (tile->State() == TTileState::tsEmpty)
    return heightDataSource_->FallbackHeight();
  return tile->HeightAt(x - ox, y - oy);
}

bool TGLTerrainRenderer::TileMaterialChanges(const std::string &name, const TRenderContextInfo &rci) const {
  return materialLibrary_ && !rci.WithoutMaterials && name != currentMaterialName_;
}

void TGLTerrainRenderer::ApplyTileMaterial(const std::string &name, TRenderContextInfo &rci) {
  if (!TileMaterialChanges(name, rci))
    return;
  if (currentMaterialName_.empty())
    while (Material().UnApply(rci)) {
    }
  else
    while (materialLibrary_->UnApplyMaterial(rci)) {
    }
  if (name.empty())
    Material().Apply(rci);
  else
    materialLibrary_->ApplyMaterial(name, rci);
  currentMaterialName_ = name;
}

// --- drawing -----------------------------------------------------------------------------

// Measure what the camera sees, bind the work buffers as arrays, visit the tiles in range,
// refine and draw the low-detail patches, release the arrays, the matrix and the tiles left
// behind. The guards take back the arrays and the matrix on every path, also when a phase
// raises.
void TGLTerrainRenderer::DrawTerrain(TRenderContextInfo &rci) {
  if (IsDesigning() || !heightDataSource_)
    return;
  WarnIfScaledFlat("the terrain");
  // A frame that raised may have left the name of a library material behind.
  currentMaterialName_.clear();
  const std::optional<TVisit> visit = MeasureView(rci);
  if (!visit)
    return;
  const float maxPixels = EffectiveScreenError();
  if ((maxPixels > 0) != patchesBounded_) {
    // The patches' trees are refined by one rule or the other: made anew for this one.
    DropAllTiles();
    DropAllPatches();
    patchesBounded_ = maxPixels > 0;
  }
  if (patchesBounded_)
    screenRule_ = MeasureScreenRule(maxPixels);
  ResetWorkBuffers();

  reportedPatches_.clear();
  reportedTiles_.clear();
  std::vector<TGLROAMPatch *> *patchList = OnPatchPostRender ? &reportedPatches_ : nullptr;
  std::vector<THeightData *> *tileList = OnHeightDataPostRender ? &reportedTiles_ : nullptr;
  {
    const TMatrixPushGuard tileFrame;
    EnterTileFrame();
    DrawPatches(*visit, rci, patchList, tileList);
    ApplyTileMaterial("", rci);
    ReportPostRender(rci, patchList, tileList);
  }
  ReleaseUnusedTiles();
}

std::optional<TGLTerrainRenderer::TVisit>
TGLTerrainRenderer::MeasureView(const TRenderContextInfo &rci) const {
  const TAffineVector eye = AffineVectorMake(AbsoluteToLocal(rci.CameraPosition));
  if (!(std::fabs(eye.X) < FarthestEye && std::fabs(eye.Y) < FarthestEye))
    return std::nullopt;

  // Scene-unit bounding radii of a tile: 256 * sz is the largest height extent of a tile.
  const TVector &scale = Scale().AsVector();
  const float size = static_cast<float>(tileSize_);
  const float g = Square(size * 0.5f * scale.X) + Square(size * 0.5f * scale.Y);
  const float tileRadius = 1.3f * std::sqrt(Square(256 * scale.Z) + g);
  const float groundRadius = std::sqrt(g);

  const float range = size * std::min(std::nearbyint((rci.RcClippingInfo.FarClippingDistance + groundRadius) /
                                                         scale.X * tileInverse_ +
                                                     1),
                                      static_cast<float>(VisitRangeLimit()));
  if (!std::isfinite(range))
    return std::nullopt;
  const float eyeX = TileCentre(eye.X), eyeY = TileCentre(eye.Y);
  const float fullLimit = qualityDistance_ > 0 ? qualityDistance_ + 0.5f * tileRadius : -1;
  const float texFactor = 1.0f / (size * tilesPerTexture_);
  // A row of tile positions plus two.
  const int lag = std::max(0, static_cast<int>(std::nearbyint(2 * range / size)) + 2);
  return TVisit{.XMin = eyeX - range,
                .XMax = eyeX + range,
                .YMin = eyeY - range,
                .YMax = eyeY + range,
                .Eye = eye,
                .TileRadius = tileRadius,
                .FullLimit = fullLimit,
                .TexFactor = texFactor,
                .Lag = lag};
}

TGLROAMPatch::TScreenErrorRule TGLTerrainRenderer::MeasureScreenRule(float maxPixels) const {
  GLfloat projection[16];
  GLint viewport[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const TVector &scale = Scale().AsVector();
  TGLROAMPatch::TScreenErrorRule rule;
  rule.HorizontalScale = std::min(std::fabs(scale.X), std::fabs(scale.Y));
  rule.VerticalScale = std::fabs(scale.Z) / 128;
  // Half the viewport times the projection's scale on each axis: the pixels a unit spans at
  // unit depth.
  rule.PixelsPerUnit = 0.5f * std::max(std::fabs(projection[0]) * static_cast<float>(viewport[2]),
                                       std::fabs(projection[5]) * static_cast<float>(viewport[3]));
  rule.Perspective = projection[15] == 0;
  rule.MaxPixels = maxPixels;
  return rule;
}

// The frame's node pool, and buffers large enough for any patch, so that drawing never moves
// the storage the arrays point at.
void TGLTerrainRenderer::ResetWorkBuffers() {
  ResetNodePool(maxCLODTriangles_);
  const int bufferSize = TGLROAMPatch::MaxVertexCount(tileSize_, patchesBounded_);
  vertices_.EnsureCapacity(bufferSize);
  texCoords_.EnsureCapacity(bufferSize);
  if (lighting_)
    normals_.EnsureCapacity(bufferSize);
}

// A patch places grid point (i, j) at its tile's centre plus (i, j): half a tile back puts it
// on the tile's corner, and the 16-bit heights become local Z.
void TGLTerrainRenderer::EnterTileFrame() const {
  const float size = static_cast<float>(tileSize_);
  glScalef(1, 1, 1.0f / 128);
  glTranslatef(-0.5f * size, -0.5f * size, 0);
}

// Visits the tiles with the work buffers declared as arrays for as long as the patches draw.
void TGLTerrainRenderer::DrawPatches(TVisit visit, TRenderContextInfo &rci,
                                     std::vector<TGLROAMPatch *> *patchList,
                                     std::vector<THeightData *> *tileList) {
  TTexCoordRouting ownRouting;
  TTexCoordRouting &routing = rci.TexCoordRouting ? *rci.TexCoordRouting : ownRouting;
  TTexturedArraysGuard arrays(routing, vertices_.List(), texCoords_.List());
  // The normal array and GL's renormalisation, for this frame's patches only: the renderer's
  // scale is rarely uniform, and GL's inverse transpose leaves the normals unnormalised.
  struct TNormalsGuard {
    TGLTerrainRenderer &Renderer;
    bool WasNormalizing;
    ~TNormalsGuard() {
      if (Renderer.normalsPointer_) {
        glDisableClientState(GL_NORMAL_ARRAY);
        if (!WasNormalizing)
          glDisable(GL_NORMALIZE);
        Renderer.normalsPointer_ = nullptr;
      }
    }
  } normalsGuard{*this, lighting_ && glIsEnabled(GL_NORMALIZE) == GL_TRUE};
  if (lighting_) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_NORMALIZE);
    PointNormalsAt(normals_.List());
  }
  trianglesRendered_ = 0;
  ClearUseMarks();
  LimitToTerrainBounds(visit);
  lowDetail_.clear();
  VisitTiles(visit, rci, lowDetail_, patchList, tileList);
  RefineAndDraw(lowDetail_, visit.Lag, rci, arrays);
}

void TGLTerrainRenderer::LimitToTerrainBounds(TVisit &visit) const {
  if (!OnGetTerrainBounds)
    return;
  float l = visit.XMin, t = visit.YMax, r = visit.XMax, b = visit.YMin;
  OnGetTerrainBounds(l, t, r, b);
  // The last centres to visit are those of the tiles before the ones that hold r and t.
  const float size = static_cast<float>(tileSize_);
  visit.XMax = std::min(visit.XMax, size * std::floor(r / size) - 0.5f * size);
  visit.YMax = std::min(visit.YMax, size * std::floor(t / size) - 0.5f * size);
  visit.XMin = std::max(visit.XMin, TileCentre(l));
  visit.YMin = std::max(visit.YMin, TileCentre(b));
}

// First pass: every tile in range is held; visible ones get their patch and their tree's roots,
// and are joined to their west and north neighbours. Full-detail patches are drawn at once; the
// others wait for the refinement.
void TGLTerrainRenderer::VisitTiles(const TVisit &visit, TRenderContextInfo &rci,
                                    std::vector<TGLROAMPatch *> &lowDetail,
                                    std::vector<TGLROAMPatch *> *patchList,
                                    std::vector<THeightData *> *tileList) {
  const TRenderContextClippingInfo clip = rci.RcClippingInfo;
  const float size = static_cast<float>(tileSize_);
  const TMatrix &absolute = AbsoluteMatrix();
  std::vector<TGLROAMPatch *> &row = row_, &previousRow = previousRow_;
  previousRow.clear();
  for (int ky = 0;; ++ky) {
    const float y = visit.YMin + static_cast<float>(ky) * size;
    if (!(y <= visit.YMax))
      break;
    TGLROAMPatch *west = nullptr;
    row.clear();
    for (int kx = 0;; ++kx) {
      const float x = visit.XMin + static_cast<float>(kx) * size;
      if (!(x <= visit.XMax))
        break;
      const TAffineVector tilePos{x, y, 0};
      const TVector absPos = VectorTransform(PointMake(tilePos), absolute);
      TGLROAMPatch *patch = nullptr;
      if (clip.IsVolumeClipped(absPos, visit.TileRadius)) {
        // Held all the same, so that turning the camera finds it ready.
        MarkTileUsed(tilePos);
      } else {
        patch = PreparePatch(tilePos, visit.Eye, tileList, visit.TexFactor);
        if (patch) {
          patch->SetFullDetail(VectorLength(AffineVectorMake(absPos - clip.Origin)) < visit.FullLimit);
          // A pool too small for its roots: the patch sits this frame out.
          if (!patch->FullDetail() && !patch->HasTree())
            patch = nullptr;
        }
        if (patch) {
          if (west)
            patch->LinkXMinus(west);
          const auto i = static_cast<std::size_t>(kx);
          if (i < previousRow.size() && previousRow[i])
            patch->LinkYMinus(previousRow[i]);
          if (patch->FullDetail()) {
            ApplyTileMaterial(patch->Tile()->TileMaterialName(), rci);
            patch->Draw(vertices_, indices_, texCoords_, normalsPointer_ ? &normals_ : nullptr);
            trianglesRendered_ += patch->TriangleCount();
          } else {
            lowDetail.push_back(patch);
          }
          if (patchList)
            patchList->push_back(patch);
        }
      }
      row.push_back(patch);
      west = patch;
    }
    std::swap(previousRow, row);
  }
}

// Each patch is refined lag patches (a full row plus two) before it is drawn, so that the
// splits its later neighbours force into it are made by then. A patch's triangles are taken
// when its turn comes, as drawing it then would take them, and gathered with those of the
// patches before it: they are drawn together, in the same order, when the material changes
// and at the end. The arrays are declared once for the frame and locked once for each
// gathering instead of once for each patch.
void TGLTerrainRenderer::RefineAndDraw(const std::vector<TGLROAMPatch *> &lowDetail, int lag,
                                       TRenderContextInfo &rci, TTexturedArraysGuard &arrays) {
  vertices_.Clear();
  texCoords_.Clear();
  normals_.Clear();
  indices_.Clear();
  TAffineVectorList *normals = normalsPointer_ ? &normals_ : nullptr;
  const int count = static_cast<int>(lowDetail.size());
  for (int k = 0; k < count + lag; ++k) {
    if (k < count)
      lowDetail[static_cast<std::size_t>(k)]->Refine();
    if (k >= lag) {
      TGLROAMPatch *p = lowDetail[static_cast<std::size_t>(k - lag)];
      const std::string &material = p->Tile()->TileMaterialName();
      if (TileMaterialChanges(material, rci)) {
        DrawGathered(arrays);
        ApplyTileMaterial(material, rci);
      }
      p->AppendTree(vertices_, indices_, texCoords_, normals);
      trianglesRendered_ += p->TriangleCount();
    }
  }
  DrawGathered(arrays);
}

void TGLTerrainRenderer::DrawGathered(TTexturedArraysGuard &arrays) {
  if (indices_.Count() > 0) {
    // The buffers may have grown, and moved, while they were filled.
    arrays.PointAt(vertices_.List(), texCoords_.List());
    if (normalsPointer_)
      PointNormalsAt(normals_.List());
    DrawLockedTriangles(vertices_.Count(), indices_);
  }
  vertices_.Clear();
  texCoords_.Clear();
  normals_.Clear();
  indices_.Clear();
}

void TGLTerrainRenderer::PointNormalsAt(const void *normals) {
  if (normals == normalsPointer_)
    return;
  glNormalPointer(GL_FLOAT, 0, normals);
  normalsPointer_ = normals;
}

void TGLTerrainRenderer::ReportPostRender(TRenderContextInfo &rci,
                                          const std::vector<TGLROAMPatch *> *patchList,
                                          const std::vector<THeightData *> *tileList) {
  if (patchList)
    OnPatchPostRender(rci, *patchList);
  if (tileList)
    OnHeightDataPostRender(rci, *tileList);
}

// Lets go of the tiles this frame did not need; the source frees those nobody holds any more.
void TGLTerrainRenderer::ReleaseUnusedTiles() {
  DropUnusedTiles();
  heightDataSource_->TrimPool();
}

// --- height queries ----------------------------------------------------------------------

float TGLTerrainRenderer::HeightAtPoint(const TVector &p) {
  if (!heightDataSource_)
    return 0;
  const TVector local = AbsoluteToLocal(p);
  const float h = heightDataSource_->SampleHeight(local.X, local.Y, tileSize_ + 1);
  return h * Scale().AsVector().Z / 128;
}

bool TGLTerrainRenderer::IntersectRay(const TVector &rayStart, const TVector &rayVector, TVector *point,
                                      TVector *normal) {
  if (!heightDataSource_)
    return false;
  // The vertical is the local Z axis as it lies in the scene; a point's level is its
  // coordinate along it, measured like HeightAtPoint's answer (not translated).
  const TAffineVector up = VectorNormalize(AffineVectorMake(AbsoluteMatrix()[2]));
  auto level = [&up](const TAffineVector &q) { return VectorDotProduct(q, up); };
  auto heightUnder = [this](const TAffineVector &q) { return HeightAtPoint(PointMake(q)); };

  const TAffineVector start = AffineVectorMake(rayStart);
  const TAffineVector dir = VectorNormalize(AffineVectorMake(rayVector));
  float step = 100, dist = 100;
  const bool above = heightUnder(start) < level(start);
  TAffineVector q;
  bool hit = false;
  for (int i = 0; i < 101 && !hit; ++i) {
    q = start + dir * dist;
    const float h = heightUnder(q), qLevel = level(q);
    if (std::fabs(h - qLevel) < 0.001f) {
      hit = true;
    } else if (above) {
      if (h < qLevel) {
        dist += step;
      } else {
        // Passed below the surface: step back by half as much.
        step *= 0.5f;
        dist -= step;
      }
    } else if (h > qLevel) {
      dist += step;
    }
  }
  if (!hit)
    return false;
  if (point)
    *point = PointMake(q);
  if (normal) {
    // Two points a tenth of a unit away across the level plane, put onto the surface.
    TAffineVector across = TAffineVector{1, 0, 0} - up * up.X;
    if (VectorLength(across) < 1e-3f)
      across = TAffineVector{0, 1, 0} - up * up.Y;
    across = VectorNormalize(across);
    const TAffineVector along = VectorCrossProduct(across, up);
    auto onSurface = [&](const TAffineVector &s) { return s + up * (heightUnder(s) - level(s)); };
    const TAffineVector s1 = onSurface(q - across * 0.1f), s2 = onSurface(q - along * 0.1f);
    *normal = VectorMake(VectorNormalize(VectorCrossProduct(q - s1, s2 - q)), 0);
  }
  return true;
}

// --- registration ------------------------------------------------------------------------

void PublishTerrainRenderer() {
  const std::string c = "TGLTerrainRenderer";
  PublishedClasses().Class(c, "TGLCustomSceneObject");
  RegisterComponentClass<TGLTerrainRenderer>(c);
  using R = TGLTerrainRenderer;
  PublishReference(c, "HeightDataSource", &R::SetHeightDataSource);
  PublishSetter(c, "TileSize", &R::SetTileSize);
  PublishSetter(c, "TilesPerTexture", &R::SetTilesPerTexture);
  PublishReference(c, "MaterialLibrary", &R::SetMaterialLibrary);
  PublishSetter(c, "QualityDistance", &R::SetQualityDistance);
  PublishSetter(c, "MaxCLODTriangles", &R::SetMaxCLODTriangles);
  PublishSetter(c, "CLODPrecision", &R::SetCLODPrecision);
  PublishSetter(c, "Lighting", &R::SetLighting);
  PublishSetter(c, "MaxScreenError", &R::SetMaxScreenError);
  PublishEvent(c, "OnGetTerrainBounds", &R::OnGetTerrainBounds);
  PublishEvent(c, "OnPatchPostRender", &R::OnPatchPostRender);
  PublishEvent(c, "OnHeightDataPostRender", &R::OnHeightDataPostRender);
}

} // namespace driftfield
