#pragma once

/// \file
/// One tile of 16-bit heights drawn as triangles: at full resolution from a display list, or
/// as two ROAM triangle trees refined every frame for the eye's position.

#include <driftfield/Platform/GL/ListHandle.h>
#include <driftfield/Platform/Math/VectorLists.h>
#include <driftfield/Platform/Math/VectorTypes.h>
#include <driftfield/Terrain/GLHeightData.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace driftfield {

/// One triangle of a ROAM tree. Its geometry (hypotenuse corners A, B and right-angle apex C)
/// is carried by the recursions, not stored. A node is split exactly when LeftChild is set.
struct TTriNode {
  /// Across the hypotenuse, across the left leg (C-A) and across the right leg (C-B).
  TTriNode *BaseNeighbour = nullptr;
  TTriNode *LeftNeighbour = nullptr;
  TTriNode *RightNeighbour = nullptr;
  /// The halves after a split: LeftChild (C, A, M) and RightChild (B, C, M), M the midpoint
  /// of the hypotenuse.
  TTriNode *LeftChild = nullptr;
  TTriNode *RightChild = nullptr;
};

/// The node pool shared by every patch of every renderer. Trees live for one frame: the
/// renderer empties the pool at the start of each frame. Nodes never move between two
/// resets, so trees may point into the pool freely.
///
/// Empties the pool and makes it hold capacity nodes (a negative capacity holds none).
void ResetNodePool(int capacity);
/// The next free node with no children, or null when the pool is used up.
TTriNode *AllocNode();
/// Splits node, first forcing the splits that keep the mesh free of cracks (the coarser
/// triangle across its hypotenuse, in this tree or a neighbouring patch's). False when the
/// pool cannot give the two children: the node then stays a leaf.
bool SplitNode(TTriNode *node);
int NodePoolCount();
int NodePoolCapacity();

/// The distance measure of the refinement: for a grid point (x, y) seen from (ox, oy) with the
/// height term zTerm, d = (x - ox)^2 + (y - oy)^2 + zTerm and the metric is sqrt(d) + d / 100,
/// rounded. It grows faster than the distance, so far triangles need far larger errors to be
/// split.
std::int64_t LodMetric(int x, int y, int ox, int oy, std::int64_t zTerm);
/// The height term of the metric for an eye eyeZ local units above the tile: (eyeZ / 16)^2,
/// rounded; 0 at or below the tile's zero.
std::int64_t LodZTerm(float eyeZ);

struct TEmitMapping;

/// Draws indexed triangles from the GL arrays declared now: locked while they are drawn when the
/// driver offers compiled vertex arrays (vertexCount vertices from the first).
void DrawLockedTriangles(int vertexCount, const TIntegerList &indices);

class TGLROAMPatch : public THeightDataAttachment {
public:
  TGLROAMPatch() = default;
  ~TGLROAMPatch() override = default;
  TGLROAMPatch(const TGLROAMPatch &) = delete;
  TGLROAMPatch &operator=(const TGLROAMPatch &) = delete;

  /// Draws tile, whose samples must be tdInt16 and whose Size - 1 a power of two.
  void BindTile(THeightData *tile);
  THeightData *Tile() const { return tile_; }
  int PatchSize() const { return patchSize_; }

  /// The height of a sample just outside the tile (x or y is -1 or PatchSize + 1), on the
  /// 16-bit scale: the neighbouring tile's sample there.
  using TOutsideHeight = std::function<float(int x, int y)>;
  /// A unit normal for every grid point, in the grid's own units (one per sample across, one
  /// per 16-bit height step up), from the central differences of the samples around it. The
  /// points on the tile's edges take their outer neighbours from outside, so that two tiles
  /// that meet give their shared points the same normal. The renderer's scale turns them
  /// into the scene's normals (GL's inverse transpose, then normalised).
  void BuildNormals(const TOutsideHeight &outside);
  bool HasNormals() const { return !normals_.empty(); }
  /// Row after row, (PatchSize + 1)^2 of them; empty before BuildNormals.
  const std::vector<TAffineVector> &Normals() const { return normals_; }

  /// Both variance tables, in units of 1/256 of a height step divided by precision (values
  /// below 1 count as 1).
  void BuildVariance(int precision);
  int NodeLimit() const { return nodeLimit_; }
  const std::vector<std::uint32_t> &VarianceMin() const { return varianceMin_; }
  const std::vector<std::uint32_t> &VarianceMax() const { return varianceMax_; }
  int VarianceMinCount() const { return static_cast<int>(varianceMin_.size()); }
  int VarianceMaxCount() const { return static_cast<int>(varianceMax_.size()); }

  /// The nested bound of every node of both trees, in 16-bit height steps: how far the node's
  /// triangle may lie, vertically, from the exact surface under it (the cells split along
  /// (x, y)-(x + 1, y + 1), as the height queries split them), whatever its descendants. A
  /// node's bound is its own midpoint error plus the larger of its children's; a triangle of
  /// the finest level is drawn through its cell's exact diagonal (see EmitLeaves), so that
  /// level is exact. With bounds, Refine splits by RefineToBound's rule instead of by the
  /// variance.
  void BuildErrorBounds();
  bool HasErrorBounds() const { return !boundMin_.empty(); }
  const std::vector<float> &BoundMin() const { return boundMin_; }
  const std::vector<float> &BoundMax() const { return boundMax_; }

  /// What the screen-space bound asks of a triangle: with d a lower bound on the scene distance
  /// from the eye to any point of the triangle between the tile's lowest and highest samples,
  /// it is split while Bound * VerticalScale * PixelsPerUnit > MaxPixels * d (d taken as 1
  /// when not Perspective).
  struct TScreenErrorRule {
    /// Scene units a sample across, at least (the smaller of the X and Y scales).
    float HorizontalScale = 1;
    /// Scene units a 16-bit height step.
    float VerticalScale = 1.0f / 128;
    /// Pixels a scene unit spans seen at unit distance (perspective) or anywhere (orthogonal).
    float PixelsPerUnit = 1;
    bool Perspective = true;
    float MaxPixels = 1;
  };
  void SetScreenErrorRule(const TScreenErrorRule &rule) { rule_ = rule; }

  /// Two fresh roots from the pool, no neighbours. False, and no tree this frame, when the
  /// pool cannot give both roots: such a patch can still be drawn at full detail.
  bool ResetTree();
  bool HasTree() const { return rootMin_ != nullptr; }
  TTriNode *RootMin() const { return rootMin_; }
  TTriNode *RootMax() const { return rootMax_; }

  /// Joins this patch with the one on its -X (west) or -Y side. The trees are joined only
  /// when both patches are drawn at low detail.
  void LinkXMinus(TGLROAMPatch *west);
  void LinkYMinus(TGLROAMPatch *north);
  TGLROAMPatch *NeighbourXMinus() const { return neighbourXMinus_; }
  TGLROAMPatch *NeighbourXPlus() const { return neighbourXPlus_; }
  TGLROAMPatch *NeighbourYMinus() const { return neighbourYMinus_; }
  TGLROAMPatch *NeighbourYPlus() const { return neighbourYPlus_; }

  /// Splits the trees for the present EyeOffset, by the variance or, with error bounds, by the
  /// screen-space rule; a full-detail patch is left alone.
  void Refine();

  /// Fills the buffers and draws. The GL vertex and texture-coordinate arrays must already
  /// point at vertices and texCoords (and the normal array at normals, when given), whose
  /// capacity must hold (PatchSize + 1)^2 * 2 entries: they are filled in place and must not
  /// move while GL reads them. normals gets a normal for every vertex, from BuildNormals.
  void Draw(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
            TAffineVectorList *normals = nullptr);
  /// The leaves of both trees, placed and their texture coordinates mapped as Draw makes them,
  /// after what the buffers hold already (the indices count from the buffers' first vertex),
  /// for drawing many patches with one call; the buffers grow as needed. Sets TriangleCount. A
  /// full-detail patch, or one without a tree this frame, appends nothing.
  void AppendTree(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                  TAffineVectorList *normals = nullptr);
  /// The leaves of both trees as a triangle list (grid coordinates, heights on the 16-bit scale).
  void EmitTree(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords);
  /// Every grid cell as two triangles, one triangle strip.
  void EmitGridStrip(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords);
  int TriangleCount() const { return triangleCount_; }
  /// Frees the display list of the full-detail drawing (the context is about to go).
  void ReleaseGLResources() { displayList_.DestroyHandle(); }
  bool HasDisplayList() const { return displayList_.Handle() != 0; }

  /// Added to every vertex: the renderer puts the tile centre here.
  const TAffineVector &Placement() const { return placement_; }
  void SetPlacement(const TAffineVector &placement) { placement_ = placement; }
  /// Every texture coordinate becomes coordinate * scale + offset, componentwise.
  const TTexPoint &UVScale() const { return uvScale_; }
  const TTexPoint &UVOffset() const { return uvOffset_; }
  void SetTextureMapping(const TTexPoint &scale, const TTexPoint &offset) {
    uvScale_ = scale;
    uvOffset_ = offset;
  }
  /// The eye minus the tile centre, in the renderer's local units.
  const TAffineVector &EyeOffset() const { return eyeOffset_; }
  void SetEyeOffset(const TAffineVector &offset) { eyeOffset_ = offset; }
  bool FullDetail() const { return fullDetail_; }
  void SetFullDetail(bool fullDetail) { fullDetail_ = fullDetail; }

  /// The largest vertex count either emission can produce: what the buffers must hold.
  int MaxVertexCount() const { return MaxVertexCount(patchSize_, HasErrorBounds()); }
  /// The same for a patch of the given side, with or without error bounds (whose finest
  /// triangles may add a point in the middle of every cell).
  static int MaxVertexCount(int patchSize, bool errorBounds) {
    return (patchSize + 1) * (patchSize + 1) * 2 + (errorBounds ? patchSize * patchSize : 0);
  }

private:
  /// The leaves after what the buffers hold.
  void EmitLeaves(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                  const TEmitMapping &mapping) const;
  /// Placement, UVScale and UVOffset for drawing, with the normals when normals is given.
  TEmitMapping Mapping(TAffineVectorList *normals) const;
  void BuildVarianceTable(std::vector<std::uint32_t> &table, int ax, int ay, int bx, int by, int cx, int cy,
                          float inverse, int exponent);
  void BuildBoundTable(std::vector<float> &table, int ax, int ay, int bx, int by, int cx, int cy);
  void RefineToBound();
  /// The emissions with every vertex placed and its texture coordinate mapped as it is made.
  void EmitTreeMapped(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                      const TEmitMapping &mapping);
  void EmitGridStripMapped(TAffineVectorList &vertices, TIntegerList &indices, TTexPointList &texCoords,
                           const TEmitMapping &mapping);
  void CheckBuffers(const TAffineVectorList &vertices, const TTexPointList &texCoords) const;

  THeightData *tile_ = nullptr;
  std::int16_t **heights_ = nullptr;
  int patchSize_ = 0;
  int nodeLimit_ = 0;
  std::vector<std::uint32_t> varianceMin_, varianceMax_;
  std::vector<TAffineVector> normals_;
  std::vector<float> boundMin_, boundMax_;
  /// The tile's lowest and highest samples, with the bounds.
  float lowest_ = 0, highest_ = 0;
  TScreenErrorRule rule_;
  TTriNode *rootMin_ = nullptr;
  TTriNode *rootMax_ = nullptr;
  TGLROAMPatch *neighbourXMinus_ = nullptr;
  TGLROAMPatch *neighbourXPlus_ = nullptr;
  TGLROAMPatch *neighbourYMinus_ = nullptr;
  TGLROAMPatch *neighbourYPlus_ = nullptr;
  int triangleCount_ = 0;
  TListHandle displayList_;
  TAffineVector placement_;
  TTexPoint uvScale_{1, 1};
  TTexPoint uvOffset_{0, 0};
  TAffineVector eyeOffset_;
  bool fullDetail_ = false;
};

} // namespace driftfield
