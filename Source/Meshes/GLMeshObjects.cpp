/*
 * Holds the mesh model's bookkeeping: a list of mesh objects, each with its vertex lists and a
 * list of face groups that index them. Objects and groups point back to the list that holds them,
 * enter it in their constructors and leave it in their destructors, so both sides must be kept in
 * step. Work on the whole model, such as resolving materials, moving or drawing, starts at the
 * mesh list and is passed down. Resolved materials are plain pointers into a library, set by
 * ResolveMaterials and dropped by ForgetMaterials.
 */
#include <driftfield/Meshes/GLMeshObjects.h>

#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <utility>

namespace driftfield {

bool GroupFacesByMaterial = true;

// --- face groups -------------------------------------------------------------------------

TFaceGroup::TFaceGroup(TFaceGroups *groups) : hostList_(groups) {
  // Without a list the group stands alone and whoever created it must free it or add it to one
  // later.
  if (hostList_)
    hostList_->Add(this);
}

TFaceGroup::~TFaceGroup() {
  if (hostList_)
    hostList_->Remove(this);
}

TMeshObject &TFaceGroup::Owner() const {
  // Valid only for a group that is in a list which itself belongs to a mesh object.
  Assert(hostList_ != nullptr && hostList_->Host() != nullptr);
  return *hostList_->Host();
}

// The default adds nothing, so a group class without triangles to offer need not override it.
void TFaceGroup::AppendTriangles(TAffineVectorList *, TAffineVectorList *, TAffineVectorList *) const {}

int TFGVertexIndexList::CountTriangles() const {
  const int n = PositionIndexes.Count();
  switch (GroupMode) {
  case TFaceGroupDrawMode::fdmTriangles:
  case TFaceGroupDrawMode::fdmTrianglesAlt:
    // Indexes left over after the last full triangle are not counted: 7 indexes give 2 triangles.
    return n / 3;
  case TFaceGroupDrawMode::fdmTriangleStrip:
  case TFaceGroupDrawMode::fdmTriangleFan:
    // After the first two indexes each further one adds a triangle, so 5 give 3. The test keeps 0
    // or 1 index from giving a negative count.
    return n > 2 ? n - 2 : 0;
  }
  Assert(false);
  return 0;
}

// In a plain triangle list this flips the winding of each triangle and also reverses their order:
// 0 1 2 3 4 5 becomes 5 4 3 2 1 0.
void TFGVertexIndexList::ReverseIndexes() {
  for (int i = 0, j = PositionIndexes.Count() - 1; i < j; ++i, --j)
    std::swap(PositionIndexes[i], PositionIndexes[j]);
}

void TFaceGroups::DisposeAll() {
  // Clearing the link first keeps each destructor from calling Remove on the list while that list
  // is being emptied.
  FreeAll([](TFaceGroup &group) { group.hostList_ = nullptr; });
}

void TFaceGroups::ResolveMaterials(const TGLMaterialLibrary *library) {
  Assert(library != nullptr);
  // An empty name skips the lookup and leaves the group without a material. The pointers hold only
  // as long as the library keeps those materials.
  for (TFaceGroup *group : *this)
    group->ResolvedMaterial =
        group->MaterialKey.empty() ? nullptr : library->LibMaterialByName(group->MaterialKey);
}

void TFaceGroups::ForgetMaterials() {
  for (TFaceGroup *group : *this)
    group->ResolvedMaterial = nullptr;
}

void TFaceGroups::AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                                  TAffineVectorList *normalsOut) const {
  for (const TFaceGroup *group : *this)
    group->AppendTriangles(positionsOut, texOut, normalsOut);
}

GLenum FaceGroupPrimitive(TFaceGroupDrawMode mode) {
  // Both triangle modes draw alike; a new mode needs a case here and in CountTriangles.
  switch (mode) {
  case TFaceGroupDrawMode::fdmTriangles:
  case TFaceGroupDrawMode::fdmTrianglesAlt:
    return GL_TRIANGLES;
  case TFaceGroupDrawMode::fdmTriangleStrip:
    return GL_TRIANGLE_STRIP;
  case TFaceGroupDrawMode::fdmTriangleFan:
    return GL_TRIANGLE_FAN;
  }
  Assert(false);
  return GL_TRIANGLES;
}

// --- mesh objects ------------------------------------------------------------------------

void TBaseMeshObject::AccumulatePositionSum(TAffineVector &sum, int &count) const {
  // Adds to the caller's values without resetting them, so one sum and count can run over several
  // objects. The caller sets the start values and must handle a count of 0 before dividing.
  sum += Positions.SumOfItems();
  count += Positions.Count();
}

void TBaseMeshObject::ResetGeometry() {
  VertexNormals.ClearAll();
  Positions.ClearAll();
}

void TBaseMeshObject::OffsetPositions(const TAffineVector &delta) { Positions.TranslateAll(delta); }

TMeshObject::TMeshObject(TMeshObjectList *list) : hostList_(list) {
  if (hostList_)
    hostList_->Add(this);
}

TMeshObject::~TMeshObject() {
  Groups.DisposeAll();
  if (hostList_)
    hostList_->Remove(this);
}

void TMeshObject::ResetGeometry() {
  TBaseMeshObject::ResetGeometry();
  Groups.DisposeAll();
  VertexColors.ClearAll();
  TextureCoords.ClearAll();
  LightmapCoords.ClearAll();
}

int TMeshObject::CountTriangles() const {
  // Only odmFaceGroups looks at the groups; the other two modes take the positions in their stored
  // order, so 9 positions give 3 separate triangles or a strip of 7.
  switch (DrawMode) {
  case TMeshObjectDrawMode::odmTriangles:
    return Positions.Count() / 3;
  case TMeshObjectDrawMode::odmTriangleStrip:
    return Positions.Count() > 2 ? Positions.Count() - 2 : 0;
  case TMeshObjectDrawMode::odmFaceGroups: {
    int sum = 0;
    for (const TFaceGroup *group : Groups)
      sum += group->CountTriangles();
    return sum;
  }
  }
  Assert(false);
  return 0;
}

void TMeshObject::ComputeBounds(TAffineVector &min, TAffineVector &max) const {
  Positions.ItemBounds(min, max);
}

bool TMeshObject::ContainsPoint(const TAffineVector &p) const {
  TAffineVector min, max;
  ComputeBounds(min, max);
  // Points on the border count as inside. The negated test also rejects a point with a NaN
  // coordinate, as every comparison with NaN is false.
  for (int axis = 0; axis < 3; ++axis)
    if (!(min[axis] <= p[axis] && p[axis] <= max[axis]))
      return false;
  return true;
}

void TMeshObject::ResolveMaterials(const TGLMaterialLibrary *library) { Groups.ResolveMaterials(library); }

void TMeshObject::ForgetMaterials() { Groups.ForgetMaterials(); }

// --- the list of mesh objects ----------------------------------------------------------------

void TMeshObjectList::DisposeAll() {
  ForgetMaterials();
  FreeAll([](TMeshObject &item) { item.hostList_ = nullptr; });
}

void TMeshObjectList::ResolveMaterials(const TGLMaterialLibrary *library) {
  for (TMeshObject *item : *this)
    item->ResolveMaterials(library);
}

void TMeshObjectList::ForgetMaterials() {
  for (TMeshObject *item : *this)
    item->ForgetMaterials();
}

void TMeshObjectList::ComputeBounds(TAffineVector &min, TAffineVector &max) const {
  // The box starts inside out so that the first item replaces both corners. An empty list returns
  // it that way, with min above max, which callers can use to tell that there was nothing to
  // measure.
  min = {1e30f, 1e30f, 1e30f};
  max = {-1e30f, -1e30f, -1e30f};
  for (const TMeshObject *item : *this) {
    TAffineVector itemMin, itemMax;
    item->ComputeBounds(itemMin, itemMax);
    for (int axis = 0; axis < 3; ++axis) {
      if (!(itemMin[axis] >= min[axis]))
        min[axis] = itemMin[axis];
      if (itemMax[axis] > max[axis])
        max[axis] = itemMax[axis];
    }
  }
}

void TMeshObjectList::OffsetPositions(const TAffineVector &delta) {
  for (TMeshObject *item : *this)
    item->OffsetPositions(delta);
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::CollectTriangles(TAffineVectorList *texOut,
                                                                     TAffineVectorList *normalsOut) const {
  auto result = std::make_unique<TAffineVectorList>();
  // Each item replaces what it is given, so it gets scratch lists that are added on after it.
  TAffineVectorList texScratch, normalsScratch;
  for (const TMeshObject *item : *this) {
    std::unique_ptr<TAffineVectorList> triangles =
        item->CollectTriangles(texOut ? &texScratch : nullptr, normalsOut ? &normalsScratch : nullptr);
    result->AppendList(*triangles);
    // The output lists are added to, not replaced, so entries the caller already had stay in
    // front. Positions, by contrast, go into a new list that the caller owns.
    if (texOut) {
      texOut->AppendList(texScratch);
      texScratch.Clear();
    }
    if (normalsOut) {
      normalsOut->AppendList(normalsScratch);
      normalsScratch.Clear();
    }
  }
  return result;
}

void TMeshObjectList::PrepareMaterialResources(TRenderContextInfo &rci) {
  for (TMeshObject *item : *this)
    if (item->Shown)
      item->PrepareMaterialResources(rci);
}

void TMeshObjectList::EmitGL(TRenderContextInfo &rci) {
  // Hidden objects are skipped for drawing and preparation only; they still count in
  // ComputeBounds, CollectTriangles and OffsetPositions.
  for (TMeshObject *item : *this)
    if (item->Shown)
      item->EmitGL(rci);
}

} // namespace driftfield
