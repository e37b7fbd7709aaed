/*
 * Reads and writes the native mesh format by passing the stream to the mesh list's own archive
 * code. After a read, the face groups of the loaded mesh objects are compared with the vertex
 * lists their indexes address, since drawing uses those indexes without a further look here. The
 * first mesh object that fails empties the whole target before EFilerError is raised.
 */
#include <driftfield/Meshes/GLGLSMVectorFile.h>

#include <driftfield/Meshes/GLBaseMesh.h>

namespace driftfield {

namespace {

bool WithinAll(const TIntegerList &indexes, int count) {
  for (std::int32_t i : indexes)
    if (i < 0 || i >= count)
      return false;
  return true;
}

// Drawing hands every non-empty vertex list to GL as an array and indexes all of them with the
// position indexes, so an index must lie within each of them.
int ArrayBound(const TMeshObject &mesh) {
  // Empty lists do not lower the bound: 8 positions, 6 normals and no colours give 6, so index 6
  // is refused although a position exists for it.
  int bound = mesh.Positions.Count();
  for (int count : {mesh.VertexNormals.Count(), mesh.TextureCoords.Count(), mesh.LightmapCoords.Count(),
                    mesh.VertexColors.Count()})
    if (count > 0 && count < bound)
      bound = count;
  return bound;
}

bool IndexesValid(const TMeshObject &mesh) {
  const int bound = ArrayBound(mesh);
  for (const TFaceGroup *group : mesh.Groups) {
    const auto *indexed = dynamic_cast<const TFGVertexIndexList *>(group);
    // A group that holds no position indexes has nothing to compare and passes.
    if (!indexed)
      continue;
    if (!WithinAll(indexed->PositionIndexes, bound))
      return false;
    // Separate indexes are read only from lists that have items.
    if (const auto *separate = dynamic_cast<const TFGVertexNormalTexIndexList *>(group))
      if ((mesh.VertexNormals.Count() > 0 &&
           !WithinAll(separate->NormalIndexes, mesh.VertexNormals.Count())) ||
          (mesh.TextureCoords.Count() > 0 &&
           !WithinAll(separate->TexCoordIndexes, mesh.TextureCoords.Count())))
        return false;
  }
  return true;
}

} // namespace

const TVectorFileClass &TGLGLSMVectorFile::Class() {
  static const TVectorFileClass formatClass{"TGLGLSMVectorFile", ffcRead | ffcWrite,
                                            [](TComponent *target) -> std::unique_ptr<TVectorFile> {
                                              return std::make_unique<TGLGLSMVectorFile>(target);
                                            }};
  return formatClass;
}

void TGLGLSMVectorFile::ReadModel(TStream &stream) {
  TMeshObjectList &meshes = TargetMesh().MeshList();
  TArchiveReader reader(stream);
  meshes.ReadFromArchive(reader);
  for (const TMeshObject *mesh : meshes)
    if (!IndexesValid(*mesh)) {
      // The name is copied first because DisposeAll frees the mesh object that holds it, and the
      // message still needs it.
      const std::string name = mesh->MeshName;
      meshes.DisposeAll();
      throw EFilerError(SourceName() + ": mesh object \"" + name +
                        "\" has face indexes outside its vertex lists");
    }
}

void TGLGLSMVectorFile::WriteModel(TStream &stream) {
  TArchiveWriter writer(stream);
  TargetMesh().MeshList().WriteToArchive(writer);
}

} // namespace driftfield
