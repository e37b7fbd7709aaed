/*
 * Builds 3DS files as a tree of chunks and turns the tree into bytes. The builder functions
 * translate plain material and mesh descriptions into nested chunks, from single colours up to a
 * whole model file. The appending methods return the chunk itself, so calls can be chained.
 * Nothing is laid out until Bytes() walks the tree, which is when the lengths become known;
 * SaveBytes3DS then writes such bytes to a file.
 */
#include "Writer3DS.h"

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cmath>
#include <cstring>

using namespace driftfield;

TChunkWriter3DS &TChunkWriter3DS::Byte(std::uint8_t value) {
  data_.push_back(value);
  return *this;
}

TChunkWriter3DS &TChunkWriter3DS::Word(std::uint16_t value) {
  data_.push_back(static_cast<std::uint8_t>(value));
  data_.push_back(static_cast<std::uint8_t>(value >> 8));
  return *this;
}

// The cast keeps the two's complement bits, so -1 is written as FF FF.
TChunkWriter3DS &TChunkWriter3DS::Short(std::int16_t value) {
  return Word(static_cast<std::uint16_t>(value));
}

TChunkWriter3DS &TChunkWriter3DS::Integer(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    data_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

// Copies the bit pattern of the float instead of converting its value: 1.0 is 0x3F800000, written
// as 00 00 80 3F.
TChunkWriter3DS &TChunkWriter3DS::Single(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Integer(bits);
}

TChunkWriter3DS &TChunkWriter3DS::Triple(const TTriple3DS &value) {
  return Single(value.X).Single(value.Y).Single(value.Z);
}

TChunkWriter3DS &TChunkWriter3DS::String(const std::string &text) {
  data_.insert(data_.end(), text.begin(), text.end());
  data_.push_back(0);
  return *this;
}

TChunkWriter3DS &TChunkWriter3DS::Raw(const std::vector<std::uint8_t> &bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The child is held by value, so later changes to the caller's chunk do not reach this tree.
// Children are laid out after the chunk's own data, even when data is appended after Add.
TChunkWriter3DS &TChunkWriter3DS::Add(TChunkWriter3DS child) {
  children_.push_back(std::move(child));
  return *this;
}

// Changes only the number in this chunk's header; parents still count the bytes really written.
TChunkWriter3DS &TChunkWriter3DS::ForceLength(std::uint32_t length) {
  forcedLength_ = length;
  return *this;
}

std::vector<std::uint8_t> TChunkWriter3DS::Bytes() const {
  std::vector<std::uint8_t> out;
  AppendTo(out);
  return out;
}

// Leaves room for the header, writes data and children, then fills the header in once the size is
// known. The length counts the header and the children as well: with a 6-byte header, a percentage
// value takes 6 + 2 = 8 bytes and the chunk around it 14. The header is reached by index because
// out may reallocate while it grows.
void TChunkWriter3DS::AppendTo(std::vector<std::uint8_t> &out) const {
  const std::size_t start = out.size();
  out.resize(start + ChunkHeaderSize3DS);
  out.insert(out.end(), data_.begin(), data_.end());
  for (const TChunkWriter3DS &child : children_)
    child.AppendTo(out);
  const std::uint32_t length = forcedLength_.value_or(static_cast<std::uint32_t>(out.size() - start));
  out[start] = static_cast<std::uint8_t>(id_);
  out[start + 1] = static_cast<std::uint8_t>(id_ >> 8);
  for (int i = 0; i < 4; ++i)
    out[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

namespace {

// Clamps to 0..1 before scaling, so the cast cannot wrap, and rounds to the nearest: 0.2 gives 51,
// 0.8 gives 204, 1.5 gives 255.
std::uint8_t ToByte(float channel) {
  const float clamped = channel < 0 ? 0 : channel > 1 ? 1 : channel;
  return static_cast<std::uint8_t>(std::lround(clamped * 255));
}

} // namespace

// The outer chunk has no data of its own: id says which colour it is, and the sub-chunk holds the
// three bytes.
TChunkWriter3DS ColorChunk3DS(std::uint16_t id, const TRGB3DS &colour) {
  TChunkWriter3DS bytes(Chunk3DS::Color24);
  bytes.Byte(ToByte(colour.R)).Byte(ToByte(colour.G)).Byte(ToByte(colour.B));
  return TChunkWriter3DS(id).Add(std::move(bytes));
}

TChunkWriter3DS PercentChunk3DS(std::uint16_t id, int percent) {
  TChunkWriter3DS value(Chunk3DS::IntPercentage);
  value.Short(static_cast<std::int16_t>(percent));
  return TChunkWriter3DS(id).Add(std::move(value));
}

TChunkWriter3DS MaterialChunk3DS(const TMaterialSpec3DS &material) {
  using namespace Chunk3DS;
  TChunkWriter3DS entry(MaterialEntry);
  entry.Add(TChunkWriter3DS(MaterialName).String(material.Name));
  entry.Add(ColorChunk3DS(MaterialAmbient, material.Ambient));
  entry.Add(ColorChunk3DS(MaterialDiffuse, material.Diffuse));
  entry.Add(ColorChunk3DS(MaterialSpecular, material.Specular));
  entry.Add(PercentChunk3DS(MaterialShininess, material.ShininessPercent));
  entry.Add(PercentChunk3DS(MaterialShinStrength, material.ShinStrengthPercent));
  entry.Add(PercentChunk3DS(MaterialTransparency, material.TransparencyPercent));
  // The flag is the presence of an empty chunk; there is no value to write.
  if (material.TwoSided)
    entry.Add(TChunkWriter3DS(MaterialTwoSided));
  if (!material.TextureFile.empty()) {
    TChunkWriter3DS map(TextureMap);
    // The map's strength is a percentage directly inside the map chunk, without the extra wrapper
    // that PercentChunk3DS would add.
    map.Add(TChunkWriter3DS(IntPercentage).Short(static_cast<std::int16_t>(material.TextureAmountPercent)));
    map.Add(TChunkWriter3DS(MapFileName).String(material.TextureFile));
    entry.Add(std::move(map));
  }
  return entry;
}

TChunkWriter3DS TriangleMeshChunk3DS(const TMeshSpec3DS &mesh) {
  using namespace Chunk3DS;
  TChunkWriter3DS triMesh(TriangleMesh);

  TChunkWriter3DS vertices(VertexList);
  // Counts are 16 bits wide, here and for texture vertices, faces and groups, so a list must stay
  // within 65535 entries for its count to match.
  vertices.Word(static_cast<std::uint16_t>(mesh.Vertices.size()));
  for (const TTriple3DS &v : mesh.Vertices)
    vertices.Triple(v);
  triMesh.Add(std::move(vertices));

  if (!mesh.TexVertices.empty()) {
    TChunkWriter3DS texVertices(TexVertices);
    texVertices.Word(static_cast<std::uint16_t>(mesh.TexVertices.size()));
    for (const TUV3DS &uv : mesh.TexVertices)
      texVertices.Single(uv.U).Single(uv.V);
    triMesh.Add(std::move(texVertices));
  }

  TChunkWriter3DS matrix(LocalMatrix);
  // Three unit axes, then an origin of zero.
  for (float value : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f})
    matrix.Single(value);
  triMesh.Add(std::move(matrix));

  TChunkWriter3DS faces(FaceList);
  faces.Word(static_cast<std::uint16_t>(mesh.Faces.size()));
  for (const TTriangle3DS &f : mesh.Faces)
    faces.Word(f.V1).Word(f.V2).Word(f.V3).Word(f.FaceFlags);
  // Material and smoothing groups are children of the face list, not of the mesh. A group is the
  // material's name, a count and indices into mesh.Faces; the name should match a material's Name.
  for (const TMaterialGroupSpec3DS &group : mesh.Groups) {
    TChunkWriter3DS groupChunk(MaterialGroup);
    groupChunk.String(group.Material).Word(static_cast<std::uint16_t>(group.Faces.size()));
    for (std::uint16_t face : group.Faces)
      groupChunk.Word(face);
    faces.Add(std::move(groupChunk));
  }
  // Unlike the other lists, the masks have no count in front, so the chunk length alone tells how
  // many there are.
  if (!mesh.SmoothGroups.empty()) {
    TChunkWriter3DS smoothing(SmoothGroups);
    for (std::uint32_t mask : mesh.SmoothGroups)
      smoothing.Integer(mask);
    faces.Add(std::move(smoothing));
  }
  triMesh.Add(std::move(faces));
  return triMesh;
}

TChunkWriter3DS NamedObjectChunk3DS(const TMeshSpec3DS &mesh) {
  TChunkWriter3DS object(Chunk3DS::NamedObject);
  // The name is the object's own data, so it comes before the sub-chunks.
  object.String(mesh.Name);
  if (mesh.Hidden)
    object.Add(TChunkWriter3DS(Chunk3DS::ObjectHidden));
  object.Add(TriangleMeshChunk3DS(mesh));
  return object;
}

TChunkWriter3DS ModelFile3DS(const std::vector<TMaterialSpec3DS> &materials,
                             const std::vector<TMeshSpec3DS> &meshes) {
  using namespace Chunk3DS;
  // Materials are added before the objects that refer to them by name, and the finished section
  // goes into the file chunk after the file version.
  TChunkWriter3DS section(MeshSection);
  section.Add(TChunkWriter3DS(MeshVersion).Integer(3));
  for (const TMaterialSpec3DS &material : materials)
    section.Add(MaterialChunk3DS(material));
  section.Add(TChunkWriter3DS(MasterScale).Single(1));
  for (const TMeshSpec3DS &mesh : meshes)
    section.Add(NamedObjectChunk3DS(mesh));
  TChunkWriter3DS file(ModelFile);
  file.Add(TChunkWriter3DS(FileVersion).Integer(3));
  file.Add(std::move(section));
  return file;
}

void SaveBytes3DS(const std::string &fileName, const std::vector<std::uint8_t> &bytes) {
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
