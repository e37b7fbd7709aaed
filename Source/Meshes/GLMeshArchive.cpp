// The archive records of the mesh model (the native mesh format is the mesh list's record)
// and the registries that recreate its classes by name.

#include <driftfield/Meshes/GLMeshObjects.h>

#include "Internal/VectorListArchive.h"

namespace driftfield {

namespace {

// A version above the highest one the class writes, or a negative one.
std::int32_t ReadVersion(TArchiveReader &reader, const std::string &className, std::int32_t highest) {
  // Each class level stores its own version number, so one level of a record can gain fields
  // without a change to the others.
  const std::int32_t version = reader.ReadInteger();
  if (version < 0 || version > highest)
    RaiseUnknownArchiveVersion(className, version);
  return version;
}

// Modes are stored as Integers; a value that is no byte cannot be one of them.
std::uint8_t ReadByteValue(TArchiveReader &reader) {
  const std::int32_t value = reader.ReadInteger();
  if (value < 0 || value > 255)
    throw EReadError(SInvalidPropertyValue);
  return static_cast<std::uint8_t>(value);
}

// A mode past the last one of its type is refused as the file's fault here, where it is read,
// rather than as a broken invariant wherever the model is counted or drawn.
template <typename Mode> Mode ReadMode(TArchiveReader &reader, const char *className, Mode last) {
  // Two limits apply in turn: 300 is refused as no byte, where a bare cast would wrap it to 44,
  // and 200 passes as a byte but is refused here if it lies above last. The caller must pass the
  // highest value of the enumeration, as everything from 0 up to it is accepted.
  const std::uint8_t value = ReadByteValue(reader);
  if (value > static_cast<std::uint8_t>(last))
    throw EReadError(std::string(className) + " : unknown mode " + std::to_string(value));
  return static_cast<Mode>(value);
}

} // namespace

void TBaseMeshObject::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(1);
  writer.WriteString(MeshName);
  WriteVectorList(writer, Positions);
  WriteVectorList(writer, VertexNormals);
  writer.WriteBoolean(Shown);
}

void TBaseMeshObject::ReadFromArchive(TArchiveReader &reader) {
  // Version 0 records end after the normals and hold no visibility flag, so such an object is
  // taken as shown. The writer above stores version 1 with the flag.
  const std::int32_t version = ReadVersion(reader, "TBaseMeshObject", 1);
  MeshName = reader.ReadString();
  ReadVectorList(reader, Positions, "TAffineVectorList");
  ReadVectorList(reader, VertexNormals, "TAffineVectorList");
  Shown = version == 0 ? true : reader.ReadBoolean();
}

void TMeshObject::WriteToArchive(TArchiveWriter &writer) const {
  TBaseMeshObject::WriteToArchive(writer);
  // The version depends on the content: a mesh without lightmap coordinates is written as version
  // 0 with that list left out, and only one that has them needs version 1.
  const bool lightmaps = LightmapCoords.Count() > 0;
  writer.WriteInteger(lightmaps ? 1 : 0);
  WriteVectorList(writer, TextureCoords);
  if (lightmaps)
    WriteVectorList(writer, LightmapCoords);
  WriteVectorList(writer, VertexColors);
  Groups.WriteToArchive(writer);
  writer.WriteInteger(static_cast<std::int32_t>(DrawMode));
  // The size goes ahead of the raw bytes so that the reader can refuse a set of another size
  // before it copies anything into DrawOptions.
  writer.WriteInteger(static_cast<std::int32_t>(sizeof(DrawOptions)));
  writer.WriteRaw(&DrawOptions, sizeof(DrawOptions));
}

void TMeshObject::ReadFromArchive(TArchiveReader &reader) {
  TBaseMeshObject::ReadFromArchive(reader);
  const std::int32_t version = ReadVersion(reader, "TMeshObject", 1);
  ReadVectorList(reader, TextureCoords, "TAffineVectorList");
  // A version 0 record says nothing of lightmaps, so the list is emptied; otherwise coordinates
  // held before the read would stay with the new geometry.
  if (version == 1)
    ReadVectorList(reader, LightmapCoords, "TTexPointList");
  else
    LightmapCoords.ClearAll();
  ReadVectorList(reader, VertexColors, "TVectorList");
  Groups.ReadFromArchive(reader);
  DrawMode = ReadMode(reader, "TMeshObject", TMeshObjectDrawMode::odmFaceGroups);
  if (reader.ReadInteger() != static_cast<std::int32_t>(sizeof(DrawOptions)))
    throw EReadError("TMeshObject : the draw options are not " + std::to_string(sizeof(DrawOptions)) + " byte");
  reader.ReadRaw(&DrawOptions, sizeof(DrawOptions));
}

void TMeshObjectList::ReadFromArchive(TArchiveReader &reader) {
  // The old objects go first, so a record that fails while its objects are being read leaves the
  // list empty rather than half replaced.
  DisposeAll();
  for (std::unique_ptr<TMeshObject> &item : ReadObjectList(reader, MeshObjectClasses())) {
    // The registry creates objects without a host, so the link is set by hand here. The destructor
    // needs it to take the object out of the list. With release the list takes over the ownership.
    item->hostList_ = this;
    Add(item.release());
  }
}

void TFaceGroup::WriteToArchive(TArchiveWriter &writer) const {
  // A negative slot means no lightmap and is not stored: slot 2 gives version 1, the name, then 2,
  // while slot -1 gives version 0 and the name alone. Any negative slot therefore reads back as
  // -1.
  const bool lightmap = LightmapSlot >= 0;
  writer.WriteInteger(lightmap ? 1 : 0);
  writer.WriteString(MaterialKey);
  if (lightmap)
    writer.WriteInteger(LightmapSlot);
}

void TFaceGroup::ReadFromArchive(TArchiveReader &reader) {
  const std::int32_t version = ReadVersion(reader, "TFaceGroup", 1);
  MaterialKey = reader.ReadString();
  LightmapSlot = version == 1 ? reader.ReadInteger() : -1;
}

void TFaceGroups::ReadFromArchive(TArchiveReader &reader) {
  DisposeAll();
  for (std::unique_ptr<TFaceGroup> &item : ReadObjectList(reader, FaceGroupClasses())) {
    item->hostList_ = this;
    Add(item.release());
  }
}

void TFGVertexIndexList::WriteToArchive(TArchiveWriter &writer) const {
  TFaceGroup::WriteToArchive(writer);
  // This level's version follows the complete record of the base class, and the reader must take
  // the parts in the same order, as the fields carry no names to find them by.
  writer.WriteInteger(0);
  WriteVectorList(writer, PositionIndexes);
  writer.WriteInteger(static_cast<std::int32_t>(GroupMode));
}

void TFGVertexIndexList::ReadFromArchive(TArchiveReader &reader) {
  TFaceGroup::ReadFromArchive(reader);
  ReadVersion(reader, "TFGVertexIndexList", 0);
  ReadVectorList(reader, PositionIndexes, "TIntegerList");
  GroupMode = ReadMode(reader, "TFGVertexIndexList", TFaceGroupDrawMode::fdmTriangleFan);
}

void TFGVertexNormalTexIndexList::WriteToArchive(TArchiveWriter &writer) const {
  TFGVertexIndexList::WriteToArchive(writer);
  writer.WriteInteger(0);
  WriteVectorList(writer, NormalIndexes);
  WriteVectorList(writer, TexCoordIndexes);
}

void TFGVertexNormalTexIndexList::ReadFromArchive(TArchiveReader &reader) {
  TFGVertexIndexList::ReadFromArchive(reader);
  ReadVersion(reader, "TFGVertexNormalTexIndexList", 0);
  ReadVectorList(reader, NormalIndexes, "TIntegerList");
  ReadVectorList(reader, TexCoordIndexes, "TIntegerList");
}

void TFGIndexTexCoordList::WriteToArchive(TArchiveWriter &writer) const {
  TFGVertexIndexList::WriteToArchive(writer);
  // The full order for this class is the TFaceGroup part, then version, position indexes and mode
  // from TFGVertexIndexList, then this version and the corner coordinates.
  writer.WriteInteger(0);
  WriteVectorList(writer, CornerTexCoords);
}

void TFGIndexTexCoordList::ReadFromArchive(TArchiveReader &reader) {
  TFGVertexIndexList::ReadFromArchive(reader);
  ReadVersion(reader, "TFGIndexTexCoordList", 0);
  ReadVectorList(reader, CornerTexCoords, "TAffineVectorList");
}

// The registry is built at the first call, so a registration made during static initialisation of
// another source file still finds it ready.
TClassRegistry<TMeshObject> &MeshObjectClasses() {
  static TClassRegistry<TMeshObject> registry;
  return registry;
}

TClassRegistry<TFaceGroup> &FaceGroupClasses() {
  static TClassRegistry<TFaceGroup> registry;
  return registry;
}

// Must have run before a mesh archive is read, since the lists look up the class names found there
// in these registries. The names are part of the file format: changing one makes existing archives
// name an unknown class.
void RegisterMeshObjectClasses() {
  MeshObjectClasses().Register("TMeshObject", [] { return new TMeshObject; });
  // TFaceGroup itself is abstract: archives only ever name its three concrete classes.
  FaceGroupClasses().Register("TFGVertexIndexList", [] { return new TFGVertexIndexList; });
  FaceGroupClasses().Register("TFGVertexNormalTexIndexList", [] { return new TFGVertexNormalTexIndexList; });
  FaceGroupClasses().Register("TFGIndexTexCoordList", [] { return new TFGIndexTexCoordList; });
}

} // namespace driftfield
