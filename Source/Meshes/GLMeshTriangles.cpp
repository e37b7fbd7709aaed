// Triangle collection: the faces of mesh objects and face groups as plain triangle lists.

#include <driftfield/Meshes/GLMeshObjects.h>

namespace driftfield {

namespace {

// Item j of the source as the rules read it: through the indexes when there are any.
struct TIndexedSource {
  const TAffineVectorList &Items;
  const TIntegerList *Indexes; // null: the items in their own order
  const TAffineVector &operator[](int j) const { return Items[Indexes ? (*Indexes)[j] : j]; }
};

// Every triangle keeps the strip's winding: odd ones are appended reversed.
void AppendStrip(const TIndexedSource &x, int m, TAffineVectorList &out) {
  if (m < 3)
    return;
  out.EnsureCapacity(out.Count() + 3 * m - 6);
  for (int k = 0; k + 2 < m; ++k)
    if (k % 2 == 0)
      out.AppendTriangle(x[k], x[k + 1], x[k + 2]);
    else
      out.AppendTriangle(x[k + 2], x[k + 1], x[k]);
}

void AppendFan(const TIndexedSource &x, int n, TAffineVectorList &out) {
  if (n < 3)
    return;
  out.EnsureCapacity(out.Count() + 3 * n - 6);
  for (int k = 2; k < n; ++k)
    out.AppendTriangle(x[0], x[k - 1], x[k]);
}

// Trailing items past the last whole triangle are left out.
void AppendList(const TIndexedSource &x, int n, TAffineVectorList &out) {
  const int t = n / 3 * 3;
  out.EnsureCapacity(out.Count() + t);
  for (int j = 0; j < t; ++j)
    out.Append(x[j]);
}

// How many items the rule of mode appends for n corners.
int ExpandedCount(TFaceGroupDrawMode mode, int n) {
  switch (mode) {
  case TFaceGroupDrawMode::fdmTriangles:
  case TFaceGroupDrawMode::fdmTrianglesAlt:
    return n / 3 * 3;
  case TFaceGroupDrawMode::fdmTriangleStrip:
  case TFaceGroupDrawMode::fdmTriangleFan:
    return n < 3 ? 0 : 3 * n - 6;
  }
  Assert(false);
  return 0;
}

void ApplyRule(TFaceGroupDrawMode mode, const TIndexedSource &x, int n, TAffineVectorList &out) {
  switch (mode) {
  case TFaceGroupDrawMode::fdmTriangles:
  case TFaceGroupDrawMode::fdmTrianglesAlt:
    AppendList(x, n, out);
    return;
  case TFaceGroupDrawMode::fdmTriangleStrip:
    AppendStrip(x, n, out);
    return;
  case TFaceGroupDrawMode::fdmTriangleFan:
    AppendFan(x, n, out);
    return;
  }
  Assert(false);
}

// The source's items through indexes into destination by the rule of mode. A source without
// items gives zero items, so that every output stays parallel to the positions.
void Expand(TFaceGroupDrawMode mode, const TAffineVectorList &source, TAffineVectorList *destination,
            const TIntegerList &indexes) {
  const int n = indexes.Count();
  if (!destination || n < 3)
    return;
  if (source.Count() == 0)
    destination->AppendZeroed(ExpandedCount(mode, n));
  else
    ApplyRule(mode, TIndexedSource{source, &indexes}, n, *destination);
}

} // namespace

std::unique_ptr<TAffineVectorList> TBaseMeshObject::CollectTriangles(TAffineVectorList *texOut,
                                                                     TAffineVectorList *normalsOut) const {
  // Without a draw mode the positions are a triangle list.
  auto result = std::make_unique<TAffineVectorList>();
  if (Positions.Count() % 3 == 0)
    result->CopyFrom(Positions);
  if (texOut)
    texOut->ClearAll();
  if (normalsOut)
    normalsOut->CopyFrom(VertexNormals);
  return result;
}

std::unique_ptr<TAffineVectorList> TMeshObject::CollectTriangles(TAffineVectorList *texOut,
                                                                 TAffineVectorList *normalsOut) const {
  auto result = std::make_unique<TAffineVectorList>();
  switch (DrawMode) {
  case TMeshObjectDrawMode::odmTriangles:
    if (Positions.Count() % 3 == 0)
      result->CopyFrom(Positions);
    if (texOut)
      texOut->CopyFrom(TextureCoords);
    if (normalsOut)
      normalsOut->CopyFrom(VertexNormals);
    return result;
  case TMeshObjectDrawMode::odmTriangleStrip:
    AppendStrip(TIndexedSource{Positions, nullptr}, Positions.Count(), *result);
    if (texOut)
      AppendStrip(TIndexedSource{TextureCoords, nullptr}, TextureCoords.Count(), *texOut);
    if (normalsOut)
      AppendStrip(TIndexedSource{VertexNormals, nullptr}, VertexNormals.Count(), *normalsOut);
    return result;
  case TMeshObjectDrawMode::odmFaceGroups:
    Groups.AppendTriangles(result.get(), texOut, normalsOut);
    return result;
  }
  Assert(false);
  return nullptr;
}

void TFGVertexIndexList::AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                                         TAffineVectorList *normalsOut) const {
  FaceGroupPrimitive(GroupMode); // an invalid mode fails before anything is appended
  const TMeshObject &mesh = Owner();
  Expand(GroupMode, mesh.Positions, positionsOut, PositionIndexes);
  Expand(GroupMode, mesh.TextureCoords, texOut, PositionIndexes);
  Expand(GroupMode, mesh.VertexNormals, normalsOut, PositionIndexes);
}

void TFGVertexNormalTexIndexList::AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                                                  TAffineVectorList *normalsOut) const {
  FaceGroupPrimitive(GroupMode);
  const TMeshObject &mesh = Owner();
  Expand(GroupMode, mesh.Positions, positionsOut, PositionIndexes);
  Expand(GroupMode, mesh.TextureCoords, texOut, TexCoordIndexes.Count() ? TexCoordIndexes : PositionIndexes);
  Expand(GroupMode, mesh.VertexNormals, normalsOut, NormalIndexes.Count() ? NormalIndexes : PositionIndexes);
}

void TFGIndexTexCoordList::AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                                           TAffineVectorList *normalsOut) const {
  FaceGroupPrimitive(GroupMode);
  const TMeshObject &mesh = Owner();
  Expand(GroupMode, mesh.Positions, positionsOut, PositionIndexes);
  Expand(GroupMode, mesh.VertexNormals, normalsOut, PositionIndexes);
  if (!texOut)
    return;
  // One coordinate per corner: a shorter list would be read past its end.
  const int n = PositionIndexes.Count();
  Assert(CornerTexCoords.Count() == n);
  const TIndexedSource corners{CornerTexCoords, nullptr};
  if (GroupMode == TFaceGroupDrawMode::fdmTriangleStrip)
    AppendStrip(corners, CornerTexCoords.Count(), *texOut);
  else
    ApplyRule(GroupMode, corners, n, *texOut);
}

} // namespace driftfield
