/*
 * Keeps a list of mesh objects, fills it through a format object picked by file name, and answers
 * questions about its size, centre and ray hits. Loading runs from the file to a stream, to the
 * format's reader, then to centring and a change notice. StructureChanged is where the settings
 * and loads meet: it drops the cached extents and the links from face groups to library materials.
 * Those links are made again by ResolveMeshMaterials, and materialsResolved_ says whether they
 * stand.
 */
#include <driftfield/Meshes/GLBaseMesh.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <algorithm>
#include <cmath>

namespace driftfield {

TGLBaseMesh::TGLBaseMesh(TComponent *owner) : TGLCustomSceneObject(owner) {
  // Face-group materials change colours, textures and the front face behind the scene
  // graph's back.
  SetObjectStyle(ObjectStyle() | osResetsMaterialState);
}

// The links are dropped here, while the mesh list and the list of materials still exist; a
// material outliving the mesh would otherwise keep a notification to a dead object.
TGLBaseMesh::~TGLBaseMesh() {
  BeginDestruction();
  ForgetMeshMaterials();
}

// --- settings ----------------------------------------------------------------------------

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation orientation) {
  // DrawMesh asserts on a value outside these two, so the check comes before anything is stored.
  RequireEnumMember(ClassName() + " " + Name(), "NormalsOrientation", orientation, {"mnoDefault", "mnoInvert"});
  if (normalsOrientation_ == orientation)
    return;
  normalsOrientation_ = orientation;
  StructureChanged();
}

void TGLBaseMesh::SetLibrary(TComponentRef<TGLMaterialLibrary> &field, TGLMaterialLibrary *library) {
  // The release must come before the assignment: ReleaseGLResources works through the fields, so
  // afterwards it would reach the new library and leave the old one's handles alone. It also
  // destroys the handles of the other library, if one is set.
  if (field)
    ReleaseGLResources();
  field = library;
  StructureChanged();
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary *library) {
  if (materialLibrary_ == library)
    return;
  // Resolved material pointers belong to the old library, so they go while it is still the current
  // one.
  ForgetMeshMaterials();
  SetLibrary(materialLibrary_, library);
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary *library) {
  if (lightmapLibrary_ == library)
    return;
  SetLibrary(lightmapLibrary_, library);
}

void TGLBaseMesh::SetUseMeshMaterials(bool use) {
  if (useMeshMaterials_ == use)
    return;
  useMeshMaterials_ = use;
  if (!use)
    ForgetMeshMaterials();
  StructureChanged();
}

void TGLBaseMesh::Notification(TComponent *component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    // Erasing the entry first matters: StructureChanged calls ForgetMeshMaterials, which would
    // otherwise call RemoveFreeNotification on the material being removed.
    auto heard = std::find(heardMaterials_.begin(), heardMaterials_.end(), component);
    if (heard != heardMaterials_.end()) {
      // Its link went with it; the others are let go of as usual. The compiled list applied
      // it too: the mesh is built anew, resolving against what the library still holds.
      heardMaterials_.erase(heard);
      StructureChanged();
    }
  }
  materialLibrary_.Notification(component, operation);
  lightmapLibrary_.Notification(component, operation);
  TGLCustomSceneObject::Notification(component, operation);
}

// Starts from a clean slate so that notifications do not pile up when it is called twice in a row.
void TGLBaseMesh::ResolveMeshMaterials() {
  ForgetMeshMaterials();
  meshList_.ResolveMaterials(materialLibrary_);
  for (const TMeshObject *mesh : meshList_)
    for (const TFaceGroup *group : mesh->Groups) {
      TGLLibMaterial *material = group->ResolvedMaterial;
      // Groups often share a material. Five groups using one material give one entry and one
      // FreeNotification, matched later by one RemoveFreeNotification.
      if (material &&
          std::find(heardMaterials_.begin(), heardMaterials_.end(), material) == heardMaterials_.end()) {
        heardMaterials_.push_back(material);
        material->FreeNotification(this);
      }
    }
  // Set even when no group found a material, so drawing does not repeat the lookup until something
  // calls ForgetMeshMaterials.
  materialsResolved_ = true;
}

void TGLBaseMesh::ForgetMeshMaterials() {
  // Makes repeated calls cheap and harmless; SetMaterialLibrary, for one, gets here again through
  // StructureChanged.
  if (!materialsResolved_)
    return;
  for (TGLLibMaterial *material : heardMaterials_)
    material->RemoveFreeNotification(this);
  heardMaterials_.clear();
  meshList_.ForgetMaterials();
  materialsResolved_ = false;
}

void TGLBaseMesh::StructureChanged() {
  // A negative X marks the whole cache as stale; HalfExtents tests no other component.
  halfExtentCache_.X = -1;
  ForgetMeshMaterials();
  TGLCustomSceneObject::StructureChanged();
}

void TGLBaseMesh::ReleaseGLResources() {
  if (materialLibrary_)
    materialLibrary_->DestroyHandles();
  if (lightmapLibrary_)
    lightmapLibrary_->DestroyHandles();
  TGLCustomSceneObject::ReleaseGLResources();
}

// A source that is not a base mesh hands over just what the base class copies.
void TGLBaseMesh::Assign(const TBaseSceneObject &source) {
  if (const auto *mesh = dynamic_cast<const TGLBaseMesh *>(&source)) {
    // By value, without the setters' side effects, as the source holds them.
    materialLibrary_ = mesh->materialLibrary_.Get();
    lightmapLibrary_ = mesh->lightmapLibrary_.Get();
    normalsOrientation_ = mesh->normalsOrientation_;
    // The cached extents stay valid because the positions they were measured from are copied too.
    halfExtentCache_ = mesh->halfExtentCache_;
    useMeshMaterials_ = mesh->useMeshMaterials_;
    skipMissingTextures_ = mesh->skipMissingTextures_;
    autoCentering_ = mesh->autoCentering_;
    TMemoryStream stream;
    TArchiveWriter writer(stream);
    mesh->meshList_.WriteToArchive(writer);
    // Writing leaves the position at the end of the stream, so it is rewound before the reader
    // starts.
    stream.SetPosition(0);
    TArchiveReader reader(stream);
    meshList_.ReadFromArchive(reader);
    // The copied groups resolve against this mesh's library when next drawn.
    materialsResolved_ = false;
  }
  TGLCustomSceneObject::Assign(source);
}

// --- loading and saving --------------------------------------------------------------------

std::unique_ptr<TVectorFile> TGLBaseMesh::MakeFormat(const std::string &fileName) {
  // The choice rests on the name, not on the content, so callers with a stream of their own must
  // still pass a name with a fitting extension.
  const TVectorFileClass &formatClass = ModelFormats().FindForFileName(fileName);
  std::unique_ptr<TVectorFile> format = formatClass.Create(this);
  format->SetSourceName(fileName);
  ConfigureFormat(*format);
  return format;
}

void TGLBaseMesh::ReadWithFormat(TVectorFile &format, TStream &stream) {
  // Changes inside the bracket are announced once, when it closes, whether or not the read
  // succeeded.
  struct TUpdateBracket {
    // Held from the start so that BeginUpdate and EndUpdate reach the same scene, even if the
    // mesh's scene changes during the read. A mesh outside a scene skips both.
    TScene *Scene;
    explicit TUpdateBracket(TScene *scene) : Scene(scene) {
      if (Scene)
        Scene->BeginUpdate();
    }
    ~TUpdateBracket() {
      if (Scene)
        Scene->EndUpdate();
    }
  } bracket(Scene());
  format.ReadModel(stream);
}

void TGLBaseMesh::ConfigureFormat(TVectorFile &vectorFile) { vectorFile.SetOrientation(normalsOrientation_); }

void TGLBaseMesh::LoadModelFile(const std::string &fileName) {
  if (fileName.empty())
    return;
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadModelStream(fileName, stream);
}

// The order counts: centring needs the positions just read, and ModelChanged comes last so that
// extents are measured from the moved ones.
void TGLBaseMesh::LoadModelStream(const std::string &fileName, TStream &stream) {
  if (fileName.empty())
    return;
  meshList_.DisposeAll();
  std::unique_ptr<TVectorFile> format = MakeFormat(fileName);
  NamingFile(fileName, [&] { ReadWithFormat(*format, stream); });
  format.reset();
  CenterModel();
  ModelChanged();
}

void TGLBaseMesh::AppendModelFile(const std::string &fileName) {
  if (fileName.empty())
    return;
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  AppendModelStream(fileName, stream);
}

// Existing mesh objects stay and keep their place, since the list is neither emptied nor centred.
void TGLBaseMesh::AppendModelStream(const std::string &fileName, TStream &stream) {
  if (fileName.empty())
    return;
  std::unique_ptr<TVectorFile> format = MakeFormat(fileName);
  NamingFile(fileName, [&] { ReadWithFormat(*format, stream); });
  format.reset();
  ModelChanged();
}

void TGLBaseMesh::SaveModelFile(const std::string &fileName) {
  if (fileName.empty())
    return;
  TFileStream stream(fileName, fmCreate);
  SaveModelStream(fileName, stream);
}

void TGLBaseMesh::SaveModelStream(const std::string &fileName, TStream &stream) {
  if (fileName.empty())
    return;
  MakeFormat(fileName)->WriteModel(stream);
}

void TGLBaseMesh::CenterModel() {
  // Nothing to move: spare the two passes over every position (about 15% of loading a large
  // model), and keep the positions exactly as read.
  if (autoCentering_ == 0)
    return;
  TAffineVector delta;
  if (autoCentering_ & macUseBarycenter) {
    delta = -ComputeCentroid();
  } else {
    TAffineVector min, max;
    ComputeModelBounds(min, max);
    const TMeshAutoCentering flags[3] = {macCenterX, macCenterY, macCenterZ};
    // With bounds 2 to 10 on a flagged axis the shift is (2 + 10) * -0.5 = -6, giving -4 to 4. An
    // unflagged axis gets 0 and stays put.
    for (int axis = 0; axis < 3; ++axis)
      delta[axis] = (autoCentering_ & flags[axis]) ? (min[axis] + max[axis]) * -0.5f : 0;
  }
  meshList_.OffsetPositions(delta);
}

// --- measures ------------------------------------------------------------------------------

void TGLBaseMesh::ComputeModelBounds(TAffineVector &min, TAffineVector &max) const {
  meshList_.ComputeBounds(min, max);
}

TAffineVector TGLBaseMesh::ComputeCentroid() const {
  TAffineVector sum;
  int count = 0;
  for (const TMeshObject *item : meshList_)
    item->AccumulatePositionSum(sum, count);
  // Positions count equally whatever the area around them, so a finely divided region pulls the
  // centre towards itself.
  return count >= 1 ? sum * (1.0f / static_cast<float>(count)) : NullVector;
}

TVector TGLBaseMesh::HalfExtents() const {
  // Written as a negation so that a NaN in X also leads to a new measurement.
  if (!(halfExtentCache_.X >= 0)) {
    TAffineVector min, max;
    meshList_.ComputeBounds(min, max);
    // Measured from the local origin, not the middle of the box: bounds -2 to 5 give 5, not 3.5.
    for (int axis = 0; axis < 3; ++axis)
      halfExtentCache_[axis] = std::fmax(std::fabs(min[axis]), std::fabs(max[axis]));
  }
  return halfExtentCache_;
}

namespace {

// Distance t along direction from origin to the triangle (a, b, c), when the ray meets it.
bool RayTriangle(const TAffineVector &origin, const TAffineVector &direction, const TAffineVector &a,
                 const TAffineVector &b, const TAffineVector &c, float &t) {
  // Solves for the hit in barycentric coordinates: u weighs e1, v weighs e2, and the point lies
  // inside when both are at least 0 and their sum is at most 1. With u = 0.7 and v = 0.5 it is
  // outside.
  const TAffineVector e1 = b - a, e2 = c - a;
  const TAffineVector p = VectorCrossProduct(direction, e2);
  const float det = VectorDotProduct(e1, p);
  // A determinant near zero means a ray parallel to the plane or a triangle without area; dividing
  // by it would give useless values. The sign is ignored, so both faces can be hit.
  if (std::fabs(det) < 1e-12f)
    return false;
  const float inv = 1.0f / det;
  const TAffineVector s = origin - a;
  const float u = VectorDotProduct(s, p) * inv;
  if (u < 0 || u > 1)
    return false;
  const TAffineVector q = VectorCrossProduct(s, e1);
  const float v = VectorDotProduct(direction, q) * inv;
  if (v < 0 || u + v > 1)
    return false;
  // May be negative, for a triangle behind the origin; the caller sorts that out.
  t = VectorDotProduct(e2, q) * inv;
  return true;
}

} // namespace

bool TGLBaseMesh::IntersectRay(const TVector &rayStart, const TVector &rayVector, TVector *point,
                               TVector *normal) {
  // The fourth component decides whether translation applies: 1 for the start point, 0 for the
  // direction. The direction is not normalized here, so t counts in lengths of the local vector.
  const TAffineVector origin = AffineVectorMake(AbsoluteToLocal(VectorMake(AffineVectorMake(rayStart), 1)));
  const TAffineVector direction =
      AffineVectorMake(AbsoluteToLocal(VectorMake(AffineVectorMake(rayVector), 0)));
  std::unique_ptr<TAffineVectorList> triangles = meshList_.CollectTriangles(nullptr, nullptr);
  bool hit = false;
  float nearest = 0;
  TAffineVector hitNormal;
  // Three consecutive entries form a triangle; the bound leaves out an incomplete one at the end.
  for (int i = 0; i + 2 < triangles->Count(); i += 3) {
    const TAffineVector &a = (*triangles)[i], &b = (*triangles)[i + 1], &c = (*triangles)[i + 2];
    float t;
    // Keeps the nearest hit at or in front of the start; on equal distances the earlier triangle
    // wins.
    if (!RayTriangle(origin, direction, a, b, c, t) || t < 0 || (hit && t >= nearest))
      continue;
    hit = true;
    nearest = t;
    // Follows the winding a, b, c and is left unnormalized, as just the final winner's normal is
    // needed at unit length.
    hitNormal = VectorCrossProduct(b - a, c - a);
  }
  if (!hit)
    return false;
  if (point)
    *point = LocalToAbsolute(PointMake(origin + direction * nearest));
  if (normal) {
    if (normalsOrientation_ == TMeshNormalsOrientation::mnoInvert)
      hitNormal = -hitNormal;
    *normal = VectorNormalize(LocalToAbsolute(VectorMake(hitNormal, 0)));
  }
  return true;
}

void PublishBaseMesh() {
  const std::string c = "TGLBaseMesh";
  PublishedClasses().Class(c, "TGLCustomSceneObject");
  // The names map to bits, so macCenterX with macCenterZ stands for 1 + 4 = 5.
  PublishProperty<TGLBaseMesh>(c, "AutoCentering", [](TGLBaseMesh &o, const TFormValue &v) {
    o.SetAutoCentering(
        v.AsSet<TMeshAutoCenterings, TMeshAutoCentering>({{"macCenterX", macCenterX},
                                                          {"macCenterY", macCenterY},
                                                          {"macCenterZ", macCenterZ},
                                                          {"macUseBarycenter", macUseBarycenter}}));
  });
  PublishReference(c, "MaterialLibrary", &TGLBaseMesh::SetMaterialLibrary);
  PublishReference(c, "LightmapLibrary", &TGLBaseMesh::SetLightmapLibrary);
  PublishSetter(c, "UseMeshMaterials", &TGLBaseMesh::SetUseMeshMaterials);
  PublishEnum(c, "NormalsOrientation", &TGLBaseMesh::SetNormalsOrientation,
              {{"mnoDefault", TMeshNormalsOrientation::mnoDefault},
               {"mnoInvert", TMeshNormalsOrientation::mnoInvert}});

  // Adds no properties of its own: it is entered with TGLBaseMesh as its parent, whose properties
  // are published above.
  const std::string f = "TGLFreeForm";
  PublishedClasses().Class(f, c);
  RegisterComponentClass<TGLFreeForm>(f);
}

} // namespace driftfield
