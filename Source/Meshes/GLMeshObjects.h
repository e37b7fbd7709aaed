#pragma once

/// \file
/// The mesh model of a mesh scene object: a list of mesh objects, each with per-vertex lists
/// and a list of face groups that say how the vertices form triangles and which named material
/// each part is drawn with. Format readers fill it, the drawing walks it.

#include <driftfield/Meshes/OwningObjectList.h>
#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Math/VectorLists.h>

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace driftfield {

class TGLBaseMesh;
class TGLLibMaterial;
class TGLMaterialLibrary;
class TTexture;
class TMeshObject;
class TMeshObjectList;
class TFaceGroups;
struct TRenderContextInfo;

enum class TMeshObjectDrawMode : std::uint8_t { odmTriangles, odmTriangleStrip, odmFaceGroups };

/// TMeshObjectDrawOptions, a set.
using TMeshObjectDrawOptions = std::uint8_t;
enum TMeshObjectDrawOption : std::uint8_t {
  /// Face groups that share a library material are drawn inside one application of it.
  odoBatchByMaterial = 1,
};

enum class TFaceGroupDrawMode : std::uint8_t {
  fdmTriangles,
  fdmTriangleStrip,
  fdmTrianglesAlt,
  fdmTriangleFan
};

/// The stamp of the next batched drawing of a mesh object; it only grows.
extern std::int32_t NextDrawStamp;
/// Format readers give every material group of a model its own face group while this is set
/// (the default), else one face group without material per mesh object.
extern bool GroupFacesByMaterial;

/// A set of faces of a mesh object and the material they are drawn with.
class TFaceGroup : public TPersistentObject {
public:
  explicit TFaceGroup(TFaceGroups *groups);
  ~TFaceGroup() override;
  TFaceGroup(const TFaceGroup &) = delete;
  TFaceGroup &operator=(const TFaceGroup &) = delete;

  std::string ClassName() const override { return "TFaceGroup"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  TFaceGroups *HostList() const { return hostList_; }
  /// The mesh object whose vertex lists the group indexes (HostList's host).
  TMeshObject &Owner() const;

  /// Appends the group's triangles to positionsOut (and the matching texture coordinates and
  /// normals to texOut and normalsOut, each when given).
  virtual void AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                               TAffineVectorList *normalsOut) const;
  virtual int CountTriangles() const = 0;
  virtual void ReverseIndexes() {}
  virtual void EmitGL(TRenderContextInfo &rci) = 0;
  void ApplyLightmap(TRenderContextInfo &rci);
  void BindLightmapTexture(TTexture &texture, TRenderContextInfo &rci);

  /// The library material's name; empty for none.
  std::string MaterialKey;
  /// The material of the mesh's library named MaterialKey, while resolved. Not owned.
  TGLLibMaterial *ResolvedMaterial = nullptr;
  /// Index of the lightmap in the mesh's lightmap library; negative for none.
  std::int32_t LightmapSlot = -1;
  /// The stamp of the batched drawing that drew the group last.
  std::int32_t DrawStamp = 0;

private:
  friend class TFaceGroups;
  TFaceGroups *hostList_;
};

class TFaceGroups : public TOwningObjectList<TFaceGroup> {
public:
  explicit TFaceGroups(TMeshObject *host) : host_(host) {}
  ~TFaceGroups() { DisposeAll(); }

  TMeshObject *Host() const { return host_; }

  void DisposeAll();
  /// Each group's ResolvedMaterial becomes the first material of library whose name equals
  /// its key exactly, or nil.
  void ResolveMaterials(const TGLMaterialLibrary *library);
  void ForgetMaterials();
  void AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                       TAffineVectorList *normalsOut) const;

  void WriteToArchive(TArchiveWriter &writer) const { WriteObjectList(writer, *this); }
  void ReadFromArchive(TArchiveReader &reader);

private:
  friend class TFaceGroup;
  TMeshObject *host_;
};

/// Faces as indexes into the mesh object's vertex lists: the group the 3DS reader makes.
class TFGVertexIndexList : public TFaceGroup {
public:
  explicit TFGVertexIndexList(TFaceGroups *groups = nullptr) : TFaceGroup(groups) {}
  static TFGVertexIndexList *CreateIn(TFaceGroups *groups) { return new TFGVertexIndexList(groups); }

  std::string ClassName() const override { return "TFGVertexIndexList"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  void AddIndex(std::int32_t i) { PositionIndexes.Append(i); }
  void AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                       TAffineVectorList *normalsOut) const override;
  int CountTriangles() const override;
  void ReverseIndexes() override;
  void EmitGL(TRenderContextInfo &rci) override;

  TIntegerList PositionIndexes;
  TFaceGroupDrawMode GroupMode = TFaceGroupDrawMode::fdmTriangles;
};

/// Separate indexes for normals and texture coordinates; an empty index list means that
/// PositionIndexes serves in its place.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
public:
  explicit TFGVertexNormalTexIndexList(TFaceGroups *groups = nullptr) : TFGVertexIndexList(groups) {}
  static TFGVertexNormalTexIndexList *CreateIn(TFaceGroups *groups) {
    return new TFGVertexNormalTexIndexList(groups);
  }

  std::string ClassName() const override { return "TFGVertexNormalTexIndexList"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  void AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                       TAffineVectorList *normalsOut) const override;
  void EmitGL(TRenderContextInfo &rci) override;

  TIntegerList NormalIndexes;
  TIntegerList TexCoordIndexes;
};

/// One texture coordinate per corner, held by the group itself.
class TFGIndexTexCoordList : public TFGVertexIndexList {
public:
  explicit TFGIndexTexCoordList(TFaceGroups *groups = nullptr) : TFGVertexIndexList(groups) {}
  static TFGIndexTexCoordList *CreateIn(TFaceGroups *groups) { return new TFGIndexTexCoordList(groups); }

  std::string ClassName() const override { return "TFGIndexTexCoordList"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  void AppendTriangles(TAffineVectorList *positionsOut, TAffineVectorList *texOut,
                       TAffineVectorList *normalsOut) const override;
  void EmitGL(TRenderContextInfo &rci) override;

  TAffineVectorList CornerTexCoords;
};

/// The part of a mesh object that is geometry alone.
class TBaseMeshObject : public TPersistentObject {
public:
  TBaseMeshObject() = default;
  TBaseMeshObject(const TBaseMeshObject &) = delete;
  TBaseMeshObject &operator=(const TBaseMeshObject &) = delete;

  std::string ClassName() const override { return "TBaseMeshObject"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  /// Adds the sum of the positions to sum and their number to count.
  virtual void AccumulatePositionSum(TAffineVector &sum, int &count) const;
  virtual void ResetGeometry();
  /// Moves the positions by delta; normals and texture coordinates stay.
  virtual void OffsetPositions(const TAffineVector &delta);
  /// The faces as a plain triangle list, three positions a triangle; texOut and normalsOut,
  /// when given, receive the matching texture coordinates and normals.
  virtual std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList *texOut,
                                                              TAffineVectorList *normalsOut) const;

  std::string MeshName;
  /// In the mesh's local, unscaled frame.
  TAffineVectorList Positions;
  /// One per position when present.
  TAffineVectorList VertexNormals;
  /// A hidden mesh object is neither drawn nor prepared, but still measured and collected.
  bool Shown = true;
};

class TMeshObject : public TBaseMeshObject {
public:
  /// Appends the new object to list when list is given; the list owns it from then on.
  explicit TMeshObject(TMeshObjectList *list = nullptr);
  ~TMeshObject() override;
  static TMeshObject *CreateIn(TMeshObjectList *list) { return new TMeshObject(list); }

  std::string ClassName() const override { return "TMeshObject"; }
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  TMeshObjectList *HostList() const { return hostList_; }

  void ResetGeometry() override;
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList *texOut,
                                                      TAffineVectorList *normalsOut) const override;
  virtual int CountTriangles() const;
  /// Per axis the smallest and largest position (+inf / -inf without positions).
  virtual void ComputeBounds(TAffineVector &min, TAffineVector &max) const;
  /// Creates the GL objects of the materials the face groups use, outside list compilation.
  virtual void PrepareMaterialResources(TRenderContextInfo &rci);
  virtual void EmitGL(TRenderContextInfo &rci);
  /// Inside the bounds, both ends included.
  virtual bool ContainsPoint(const TAffineVector &p) const;

  void ResolveMaterials(const TGLMaterialLibrary *library);
  void ForgetMaterials();

  /// Declares the vertex lists to GL as arrays (once per EmitGL unless force).
  void BindVertexArrays(TRenderContextInfo &rci, bool force);
  void ReleaseVertexArrays(TRenderContextInfo &rci);
  void SwitchLightmapUnitOn(TRenderContextInfo &rci);
  void SwitchLightmapUnitOff();
  bool ArraysBound() const { return arraysBound_; }
  bool LightmapUnitOn() const { return lightmapUnitOn_; }

  /// s and t in the first two components.
  TAffineVectorList TextureCoords;
  /// Second texture unit (lightmaps).
  TTexPointList LightmapCoords;
  /// RGBA.
  TVectorList VertexColors;
  TFaceGroups Groups{this};
  TMeshObjectDrawMode DrawMode = TMeshObjectDrawMode::odmTriangles;
  TMeshObjectDrawOptions DrawOptions = 0;

private:
  friend class TMeshObjectList;
  void EmitFaceGroups(TRenderContextInfo &rci);
  void EmitImmediate(TRenderContextInfo &rci, bool colours);

  TMeshObjectList *hostList_ = nullptr;
  bool arraysBound_ = false;
  bool lightmapUnitOn_ = false;
};

class TMeshObjectList : public TOwningObjectList<TMeshObject> {
public:
  explicit TMeshObjectList(TGLBaseMesh *host = nullptr) : host_(host) {}
  ~TMeshObjectList() { DisposeAll(); }

  TGLBaseMesh *Host() const { return host_; }

  /// Forgets every item's materials, then frees every item.
  void DisposeAll();
  void ResolveMaterials(const TGLMaterialLibrary *library);
  void ForgetMaterials();
  /// Starts from +-1e30 and widens by every item, shown or not.
  void ComputeBounds(TAffineVector &min, TAffineVector &max) const;
  void OffsetPositions(const TAffineVector &delta);
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList *texOut,
                                                      TAffineVectorList *normalsOut) const;
  void PrepareMaterialResources(TRenderContextInfo &rci);
  void EmitGL(TRenderContextInfo &rci);

  void WriteToArchive(TArchiveWriter &writer) const { WriteObjectList(writer, *this); }
  /// Empties the list, then reads the items of the record into it.
  void ReadFromArchive(TArchiveReader &reader);

private:
  friend class TMeshObject;
  TGLBaseMesh *host_;
};

/// The mesh-object and face-group classes by name, from which archives recreate them.
TClassRegistry<TMeshObject> &MeshObjectClasses();
TClassRegistry<TFaceGroup> &FaceGroupClasses();
/// Enters the model's classes in those registries; safe to call more than once.
void RegisterMeshObjectClasses();

/// The primitive of a face-group mode; an invalid mode raises EAssertionFailed.
GLenum FaceGroupPrimitive(TFaceGroupDrawMode mode);

} // namespace driftfield
