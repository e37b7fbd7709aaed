#pragma once

/// \file
/// Mesh scene objects: a mesh model loaded from model files (chosen by extension), drawn with
/// its own material and the library materials its face groups name.

#include <driftfield/Meshes/GLMeshObjects.h>
#include <driftfield/Meshes/GLVectorFileRegistry.h>
#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/Scene/CustomSceneObject.h>

#include <cstdint>
#include <string>

namespace driftfield {

class TGLLibMaterial;
class TGLMaterialLibrary;

/// TMeshAutoCenterings, a set: what a load centres on the origin.
using TMeshAutoCenterings = std::uint8_t;
enum TMeshAutoCentering : std::uint8_t {
  macCenterX = 1,
  macCenterY = 2,
  macCenterZ = 4,
  /// Moves the average of all positions to the origin; the axis flags are then ignored.
  macUseBarycenter = 8,
};

class TGLBaseMesh : public TGLCustomSceneObject {
public:
  explicit TGLBaseMesh(TComponent *owner);
  ~TGLBaseMesh() override;
  std::string ClassName() const override { return "TGLBaseMesh"; }

  // --- published ---------------------------------------------------------------------------
  TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
  void SetNormalsOrientation(TMeshNormalsOrientation orientation);
  /// The library face-group material keys are looked up in.
  TGLMaterialLibrary *MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TGLMaterialLibrary *library);
  /// The library whose materials' textures serve as lightmaps.
  TGLMaterialLibrary *LightmapLibrary() const { return lightmapLibrary_; }
  void SetLightmapLibrary(TGLMaterialLibrary *library);
  bool UseMeshMaterials() const { return useMeshMaterials_; }
  void SetUseMeshMaterials(bool use);
  /// Read only by the next load.
  TMeshAutoCenterings AutoCentering() const { return autoCentering_; }
  void SetAutoCentering(TMeshAutoCenterings centering) { autoCentering_ = centering; }

  /// Readers drop a texture a model names that cannot be loaded, instead of failing, and
  /// report each one dropped as a warning (ReportWarning, Warnings.h) naming the texture and
  /// the model: its faces are drawn in their material's colours.
  bool SkipMissingTextures() const { return skipMissingTextures_; }
  void SetSkipMissingTextures(bool skip) { skipMissingTextures_ = skip; }
  bool MaterialsResolved() const { return materialsResolved_; }

  TMeshObjectList &MeshList() { return meshList_; }
  const TMeshObjectList &MeshList() const { return meshList_; }

  // --- loading and saving ------------------------------------------------------------------
  /// Replaces the mesh with the model of the file (nothing happens for an empty name). An
  /// error met while reading names the file ("nave.3ds: Stream read error").
  virtual void LoadModelFile(const std::string &fileName);
  virtual void LoadModelStream(const std::string &fileName, TStream &stream);
  /// Adds the model of the file to the mesh, without centring.
  virtual void AppendModelFile(const std::string &fileName);
  virtual void AppendModelStream(const std::string &fileName, TStream &stream);
  virtual void SaveModelFile(const std::string &fileName);
  virtual void SaveModelStream(const std::string &fileName, TStream &stream);
  virtual void ConfigureFormat(TVectorFile &vectorFile);
  /// Moves the model as AutoCentering says.
  virtual void CenterModel();
  /// The structure changed: bounds, material caches and the display list are stale.
  virtual void ModelChanged() { StructureChanged(); }

  // --- measures ----------------------------------------------------------------------------
  /// Combined bounds of all mesh objects, shown or not: the bounds of MeshList, +-1e30 for none.
  void ComputeModelBounds(TAffineVector &min, TAffineVector &max) const;
  /// The average of all positions; the zero vector without positions.
  TAffineVector ComputeCentroid() const;
  /// Per axis the larger of |min| and |max| of the bounds: half the size about the local origin.
  TVector HalfExtents() const override;
  bool IntersectRay(const TVector &rayStart, const TVector &rayVector, TVector *point = nullptr,
                    TVector *normal = nullptr) override;

  // --- scene object ------------------------------------------------------------------------
  /// Copies the settings by value and the mesh objects through their archive record.
  void Assign(const TBaseSceneObject &source) override;
  void StructureChanged() override;
  void ReleaseGLResources() override;
  void DrawObject(TRenderContextInfo &rci, bool drawSelf, bool drawChildren) override;
  /// Its own material blends, or a material one of its face groups uses does.
  bool DrawsBlended() override;
  void EmitGL(TRenderContextInfo &rci) override { meshList_.EmitGL(rci); }
  virtual void PrepareMaterialResources(TRenderContextInfo &rci);

  void ResolveMeshMaterials();
  void ForgetMeshMaterials();

protected:
  void Notification(TComponent *component, TOperation operation) override;

private:
  /// Finds, makes and configures the format object for fileName.
  std::unique_ptr<TVectorFile> MakeFormat(const std::string &fileName);
  /// Reads the stream with format inside the scene's update bracket.
  void ReadWithFormat(TVectorFile &format, TStream &stream);
  void DrawMesh(TRenderContextInfo &rci);
  void SetLibrary(TComponentRef<TGLMaterialLibrary> &field, TGLMaterialLibrary *library);

  TMeshNormalsOrientation normalsOrientation_ = TMeshNormalsOrientation::mnoDefault;
  TComponentRef<TGLMaterialLibrary> materialLibrary_{this, [this] { SetMaterialLibrary(nullptr); }};
  TComponentRef<TGLMaterialLibrary> lightmapLibrary_{this, [this] { SetLightmapLibrary(nullptr); }};
  mutable TVector halfExtentCache_{-1, 0, 0, 0};
  bool useMeshMaterials_ = true;
  bool skipMissingTextures_ = false;
  TMeshAutoCenterings autoCentering_ = 0;
  bool materialsResolved_ = false;
  /// The library materials the face groups resolved to: the mesh hears of each one's deletion
  /// and resolves again by name when next drawn.
  std::vector<TGLLibMaterial *> heardMaterials_;
  TMeshObjectList meshList_{this};
};

/// The base mesh as the form description places it.
class TGLFreeForm : public TGLBaseMesh {
public:
  explicit TGLFreeForm(TComponent *owner) : TGLBaseMesh(owner) {}
  std::string ClassName() const override { return "TGLFreeForm"; }
};

/// Publishes the properties of mesh objects to the form description and enters TGLFreeForm in
/// the component registry.
void PublishBaseMesh();

} // namespace driftfield
