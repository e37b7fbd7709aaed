#pragma once

/// \file
/// The endless height field of a height source, drawn as ROAM patches around the camera.

#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/Math/VectorLists.h>
#include <driftfield/Platform/Scene/CustomSceneObject.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLROAMPatch.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace driftfield {

class TGLMaterialLibrary;
class TTexturedArraysGuard;
struct TRenderContextClippingInfo;

/// (var l, t, r, b): the visited area in local units; t is the largest Y.
using TGetTerrainBoundsEvent = std::function<void(float &l, float &t, float &r, float &b)>;
/// Every patch prepared in the frame, in visiting order.
using TPatchPostRenderEvent =
    std::function<void(TRenderContextInfo &rci, const std::vector<TGLROAMPatch *> &patches)>;
/// Every tile fetched for drawing in the frame (empty ones included).
using THeightDataPostRenderEvent =
    std::function<void(TRenderContextInfo &rci, const std::vector<THeightData *> &heightDatas)>;

/// Draws the height field of HeightDataSource. Local frame: X and Y are source coordinates (one
/// unit per sample), Z the height, a 16-bit sample h standing at Z = h / 128. Each frame it holds
/// the tiles within the view distance, makes a patch for each visible one and draws it: at full
/// detail within QualityDistance of the eye, refined for the eye's position elsewhere.
///
/// The renderer holds one use of every tile in its table. It keeps its own patch for each tile
/// it drew, so that several renderers share one source, each with patches of its own settings.
/// A patch lives as long as its tile, held or not: the renderer listens on every tile it has a
/// patch for and frees the patch when the tile is destroyed (TileDestroying), when
/// CLODPrecision changes and when the renderer goes; a tile it lets go of keeps its patch for
/// when it is fetched again.
///
/// Limits on what a form description may ask (a value past one is refused with an error that
/// names the property, the value and the limit):
/// ~~~
///   TileSize          at most MaxTileSize (512) samples a side
///   MaxCLODTriangles  at most MaxCLODTrianglesLimit (1048576) nodes a frame
/// ~~~
/// and each frame visits at most VisitRangeLimit tiles (64 of 16 samples, as far in samples for
/// larger tiles) on each side of the eye's tile, however far the camera sees.
class TGLTerrainRenderer : public TGLCustomSceneObject {
public:
  static constexpr int TileTableSize = 1024;

  explicit TGLTerrainRenderer(TComponent *owner);
  ~TGLTerrainRenderer() override;
  std::string ClassName() const override { return "TGLTerrainRenderer"; }

  // --- published -------------------------------------------------------------------------
  THeightDataSource *HeightDataSource() const { return heightDataSource_; }
  /// Lets go of the tiles and clears the old source's pool first. When that fails ("ERR:
  /// HeightData still in use") the old source stays and the error propagates.
  void SetHeightDataSource(THeightDataSource *source);
  int TileSize() const { return tileSize_; }
  /// At least 8, rounded up to a power of two; drops all tiles. Past MaxTileSize it is refused.
  void SetTileSize(int size);
  float TilesPerTexture() const { return tilesPerTexture_; }
  /// Patches made afterwards use it; existing ones keep their mapping.
  void SetTilesPerTexture(float tiles);
  /// The library of the tiles' TileMaterialName (not of the renderer's own material).
  TGLMaterialLibrary *MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TGLMaterialLibrary *library);
  /// Full-detail radius around the eye in scene units (0: no full-detail patches). Within it
  /// the drawn surface is the exact one, whatever the other settings.
  float QualityDistance() const { return qualityDistance_; }
  void SetQualityDistance(float distance) { qualityDistance_ = distance; }
  /// Nodes of the ROAM pool per frame; past MaxCLODTrianglesLimit it is refused.
  int MaxCLODTriangles() const { return maxCLODTriangles_; }
  void SetMaxCLODTriangles(int count);
  /// Divisor of the variance; frees every patch and lets go of every tile. It steers the
  /// refinement only while MaxScreenError is off: the variance and its distance metric say
  /// nothing of how far the drawn surface lies from HeightAtPoint (on a real map at the
  /// default 100 it can lie metres above bodies resting on the ground).
  int CLODPrecision() const { return clodPrecision_; }
  void SetCLODPrecision(int precision);

  /// The largest screen-space error of the low-detail patches, in pixels. While it is on,
  /// triangles are split until the guarantee holds: at every point, the drawn surface lies
  /// within MaxScreenError * d / K scene units of the exact surface (HeightAtPoint) measured
  /// along the local Z axis, d being the point's distance from the eye and K the pixels a
  /// scene unit spans at unit distance (the viewport's height over twice the tangent of half
  /// the vertical field of view, or the same across if that is more). A vertical error that
  /// small spans MaxScreenError pixels on screen at the centre of the view (1 / cos of the
  /// angle off the view's axis more towards the edges), so that a body resting on the ground
  /// loses about that many pixels of its height behind the terrain. With an
  /// orthogonal projection the bound is MaxScreenError / K at every distance. It holds while
  /// the node pool (MaxCLODTriangles) suffices; full-detail patches (QualityDistance) are
  /// exact. CLODPrecision then plays no part.
  ///
  /// 0 turns it off (the variance alone, as CLODPrecision says). AutomaticScreenError, the
  /// default, is DefaultScreenError pixels over a source of height files (a real map), off over
  /// any other source (a bitmap or custom source keeps the variance alone, as it always drew).
  /// Any other value below 0, or one not finite, is refused with an error naming it. A change
  /// between on and off frees every patch.
  float MaxScreenError() const { return maxScreenError_; }
  void SetMaxScreenError(float pixels);
  /// What the renderer applies now: MaxScreenError, or for AutomaticScreenError what the
  /// source calls for.
  float EffectiveScreenError() const;
  static constexpr float AutomaticScreenError = -1;
  static constexpr float DefaultScreenError = 1;
  /// Whether the terrain sends a normal with every vertex, for the scene's lights to shade it
  /// (when GL lighting is on as it is drawn). The normals come from the samples around each
  /// grid point, neighbouring tiles' included, so that they match across tile joins. Off by
  /// default: the terrain then takes the material's colour evenly. A change frees every patch.
  bool Lighting() const { return lighting_; }
  void SetLighting(bool lighting);

  TGetTerrainBoundsEvent OnGetTerrainBounds;
  TPatchPostRenderEvent OnPatchPostRender;
  THeightDataPostRenderEvent OnHeightDataPostRender;

  /// The largest TileSize: a tile, its variance tables and the work buffers stay within a few
  /// tens of megabytes.
  static constexpr int MaxTileSize = 512;
  static constexpr int MaxCLODTrianglesLimit = 1 << 20;
  /// Tiles visited on each side of the eye's tile, at most: 64 of the default 16 samples, as
  /// far in samples for larger tiles (never fewer than 1), so that a frame's work stays bounded
  /// whatever the far distance, scale and TileSize.
  static constexpr int MaxVisitRange = 64;
  int VisitRangeLimit() const { return std::max(1, MaxVisitRange * 16 / tileSize_); }

  // --- state -----------------------------------------------------------------------------
  float TileInverse() const { return tileInverse_; }
  int TrianglesRendered() const { return trianglesRendered_; }
  TAffineVectorList &Vertices() { return vertices_; }
  /// Filled only while Lighting is on.
  TAffineVectorList &Normals() { return normals_; }
  TTexPointList &TexCoords() { return texCoords_; }
  TIntegerList &Indices() { return indices_; }

  static int TileTableHash(int x, int y);
  /// The held tile with this origin; otherwise, when create is set, the tile fetched from the
  /// source, held and entered in the table; else null.
  THeightData *FindTile(int originX, int originY, bool create);
  /// Every held tile, list by list.
  std::vector<THeightData *> HeldTiles() const;

  // --- operations ------------------------------------------------------------------------
  /// The terrain height under the absolute point p (W 1), along the local Z axis, scaled but
  /// neither rotated nor translated; 0 without a source.
  virtual float HeightAtPoint(const TVector &p);
  /// Walks the ray against the terrain. Heights are measured along the renderer's local Z axis
  /// as it lies in the scene (the scene's Y axis for a renderer turned Y-up).
  bool IntersectRay(const TVector &rayStart, const TVector &rayVector, TVector *point = nullptr,
                    TVector *normal = nullptr) override;
  /// Holds, refines and draws the tiles around the camera of rci.
  void DrawTerrain(TRenderContextInfo &rci);
  /// The destroy listener of every held tile and of every tile the renderer has a patch for.
  virtual void TileDestroying(THeightData *tile);
  /// Lets go of every held tile; the patches stay, for when their tiles are fetched again.
  virtual void DropAllTiles();
  /// The renderer's patch for tile, or null.
  TGLROAMPatch *PatchOf(const THeightData *tile) const;
  int PatchCount() const { return static_cast<int>(patches_.size()); }

  void EmitGL(TRenderContextInfo &rci) override { DrawTerrain(rci); }
  void ReleaseGLResources() override;

protected:
  void Notification(TComponent *component, TOperation operation) override;

private:
  float TileCentre(float v) const;
  THeightData *TileAt(const TAffineVector &position, bool create);
  void MarkTileUsed(const TAffineVector &position);
  void ClearUseMarks();
  void DropUnusedTiles();
  /// Releases a tile the renderer lets go of; it stays listened to while it has a patch.
  void LetGo(THeightData *tile);
  /// Frees every patch and stops listening on the tiles that are not held.
  void DropAllPatches();
  TGLROAMPatch *PreparePatch(const TAffineVector &tilePos, const TAffineVector &eye,
                             std::vector<THeightData *> *tileList, float texFactor);
  void ApplyTileMaterial(const std::string &name, TRenderContextInfo &rci);
  /// The source's sample at integral source coordinates, from the tile that holds it (fetched
  /// if need be, and let go at the end of the frame unless the frame marks it used).
  float SampleAt(int x, int y);
  /// The visited tile centres and what the frame measures them by.
  struct TVisit {
    float XMin, XMax, YMin, YMax;
    TAffineVector Eye;
    float TileRadius, FullLimit, TexFactor;
    /// How many low-detail patches are refined ahead of the one drawn.
    int Lag;
  };
  /// What the camera of rci sees; nothing when the eye or the view distance lies beyond the
  /// reach of tile origins.
  std::optional<TVisit> MeasureView(const TRenderContextInfo &rci) const;
  void ResetWorkBuffers();
  /// The screen-space rule for this frame's patches, from the GL projection and viewport.
  TGLROAMPatch::TScreenErrorRule MeasureScreenRule(float maxPixels) const;
  void EnterTileFrame() const;
  void DrawPatches(TVisit visit, TRenderContextInfo &rci, std::vector<TGLROAMPatch *> *patchList,
                   std::vector<THeightData *> *tileList);
  void LimitToTerrainBounds(TVisit &visit) const;
  void VisitTiles(const TVisit &visit, TRenderContextInfo &rci, std::vector<TGLROAMPatch *> &lowDetail,
                  std::vector<TGLROAMPatch *> *patchList, std::vector<THeightData *> *tileList);
  void RefineAndDraw(const std::vector<TGLROAMPatch *> &lowDetail, int lag, TRenderContextInfo &rci,
                     TTexturedArraysGuard &arrays);
  /// Whether ApplyTileMaterial(name) would change the material applied.
  bool TileMaterialChanges(const std::string &name, const TRenderContextInfo &rci) const;
  /// Draws the low-detail patches gathered in the work buffers with one call and empties them.
  void DrawGathered(TTexturedArraysGuard &arrays);
  /// The normal array's pointer, while the frame sends normals.
  void PointNormalsAt(const void *normals);
  void ReportPostRender(TRenderContextInfo &rci, const std::vector<TGLROAMPatch *> *patchList,
                        const std::vector<THeightData *> *tileList);
  void ReleaseUnusedTiles();
  /// Whether another user than this renderer still holds a tile of the source.
  bool SourceTilesInUseElsewhere() const;

  TComponentRef<THeightDataSource> heightDataSource_{this, [this] { SetHeightDataSource(nullptr); }};
  int tileSize_ = 16;
  float tileInverse_ = 0.0625f;
  float tilesPerTexture_ = 1;
  TComponentRef<TGLMaterialLibrary> materialLibrary_{this, [this] { SetMaterialLibrary(nullptr); }};
  float qualityDistance_ = 0;
  int maxCLODTriangles_ = 65536;
  int clodPrecision_ = 100;
  bool lighting_ = false;
  float maxScreenError_ = AutomaticScreenError;
  /// Whether the patches were made with error bounds, and the rule of this frame.
  bool patchesBounded_ = false;
  TGLROAMPatch::TScreenErrorRule screenRule_;
  /// Where GL's normal array points this frame; null while no normals are sent.
  const void *normalsPointer_ = nullptr;

  int trianglesRendered_ = 0;
  TAffineVectorList vertices_;
  TAffineVectorList normals_;
  TTexPointList texCoords_;
  TIntegerList indices_;
  std::array<std::vector<THeightData *>, TileTableSize> tileTable_;
  using TPatchTable = std::unordered_map<const THeightData *, std::unique_ptr<TGLROAMPatch>>;
  using TPatchEntry = TPatchTable::node_type;
  TPatchTable patches_;
  /// Patches of destroyed tiles with their table entries, ready for tiles entering the view:
  /// a patch and its entry are made only when none is spare.
  std::vector<TPatchEntry> sparePatches_;
  /// The library material applied now; empty while the renderer's own material is.
  std::string currentMaterialName_;
  /// What a frame collects, kept from frame to frame so that their storage is made only once:
  /// the patches and tiles for the post-render events, the low-detail patches waiting for
  /// refinement, and the patches of the row of tiles visited and of the row before it.
  std::vector<TGLROAMPatch *> reportedPatches_;
  std::vector<THeightData *> reportedTiles_;
  std::vector<TGLROAMPatch *> lowDetail_;
  std::vector<TGLROAMPatch *> row_, previousRow_;
};

/// Enters TGLTerrainRenderer in the component registry and publishes its properties to the form
/// description.
void PublishTerrainRenderer();

} // namespace driftfield
