#include <driftfield/Meshes/GLFile3DS.h>

#include <driftfield/FileFormats/Error3DS.h>
#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Internal/ModelFiles.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace driftfield {

namespace {

// One mesh's conversion: positions grow by a copy whenever a face may not share a corner's
// position (another normal), and the faces' corners are moved to the copies.
class TMeshConversion {
public:
  TMeshConversion(TMeshObject &mesh, const TMesh3DS &record, bool invert)
      : mesh_(mesh), record_(record), invert_(invert), count_(record.VertexCount),
        vertexUsed_(static_cast<std::size_t>(count_ / 8 + 1), 0),
        smoothSlots_(record.SmoothMaskList ? static_cast<std::size_t>(count_) : 0) {
    // Corners are kept apart from the record: a copy may be numbered past 16 bits.
    corners_.reserve(record.FaceList.size() * 3);
    for (const TTriangle3DS &face : record.FaceList)
      corners_.insert(corners_.end(), {face.V1, face.V2, face.V3});
  }

  void ComputeNormals() {
    for (std::size_t face = 0; face < record_.FaceList.size(); ++face) {
      const TAffineVector n = FaceNormal(face);
      if (!record_.SmoothMaskList) {
        FlatCorners(face, n);
        continue;
      }
      const std::uint32_t mask = (*record_.SmoothMaskList)[face];
      for (int k = 0; k < 3; ++k)
        SmoothCorner(Corner(face, k), mask, n);
    }
    Assert(mesh_.Positions.Count() == count_);
    NormalizeNormals();
  }

  // The three corners of face, after the normal pass.
  std::int32_t CornerOf(std::size_t face, int k) const {
    return corners_[face * 3 + static_cast<std::size_t>(k)];
  }

private:
  using TSlots = std::array<std::int32_t, 32>;

  std::int32_t &Corner(std::size_t face, int k) { return corners_[face * 3 + static_cast<std::size_t>(k)]; }

  // Not normalised: larger faces weigh more in a smoothed sum.
  TAffineVector FaceNormal(std::size_t face) const {
    const TAffineVector &p1 = mesh_.Positions[CornerOf(face, 0)];
    const TAffineVector &p2 = mesh_.Positions[CornerOf(face, 1)];
    const TAffineVector &p3 = mesh_.Positions[CornerOf(face, 2)];
    const TAffineVector d1 = p1 - p2, d2 = p3 - p2;
    return invert_ ? VectorCrossProduct(d1, d2) : VectorCrossProduct(d2, d1);
  }

  // The first face normal a vertex gets, kept aside for when its sum comes to nothing.
  void StartNormal(std::int32_t v, const TAffineVector &n) {
    mesh_.VertexNormals[v] = n;
    if (firstNormals_.size() <= static_cast<std::size_t>(v))
      firstNormals_.resize(static_cast<std::size_t>(count_));
    firstNormals_[static_cast<std::size_t>(v)] = n;
  }

  static bool HasDirection(const TAffineVector &v) {
    const float length = VectorLength(v);
    return length > 0 && std::isfinite(length);
  }

  // Two faces back to back in one smoothing group cancel out: such a vertex takes the normal
  // of the first face that met there, and one of faces without area points up (+Z), so that
  // every normal is a unit vector.
  void NormalizeNormals() {
    for (std::int32_t i = 0; i < count_; ++i) {
      TAffineVector &v = mesh_.VertexNormals[i];
      if (!HasDirection(v)) {
        const std::size_t k = static_cast<std::size_t>(i);
        v = k < firstNormals_.size() && HasDirection(firstNormals_[k]) ? firstNormals_[k] : ZVector;
      }
      const float length = VectorLength(v);
      v = {v.X / length, v.Y / length, v.Z / length};
    }
  }

  bool Used(std::int32_t v) const { return (vertexUsed_[static_cast<std::size_t>(v) / 8] >> (v % 8)) & 1; }
  void MarkUsed(std::int32_t v) {
    vertexUsed_[static_cast<std::size_t>(v) / 8] |= std::uint8_t(1u << (v % 8));
  }
  static TSlots NoSlots() {
    TSlots slots;
    slots.fill(-1);
    return slots;
  }

  // The first face that uses a position keeps it; later faces get copies.
  void FlatCorners(std::size_t face, const TAffineVector &n) {
    for (int k = 0; k < 3; ++k) {
      std::int32_t &corner = Corner(face, k);
      if (!Used(corner)) {
        StartNormal(corner, n);
        MarkUsed(corner);
      } else {
        DuplicateVertex(corner);
        corner = count_ - 1;
        StartNormal(corner, n);
      }
    }
  }

  // Faces whose masks have the same lowest bit share a position through its slot for that bit
  // and sum their normals there; any other face gets its own copy.
  void SmoothCorner(std::int32_t &corner, std::uint32_t mask, const TAffineVector &n) {
    const std::int32_t v = corner;
    const int bit = mask ? std::countr_zero(mask) : -1;
    if (!Used(v)) {
      StartNormal(v, n);
      smoothSlots_[static_cast<std::size_t>(v)] = NoSlots();
      if (bit >= 0)
        smoothSlots_[static_cast<std::size_t>(v)][bit] = v;
      MarkUsed(v);
      return;
    }
    if (bit < 0) {
      DuplicateVertex(v);
      corner = count_ - 1;
      StartNormal(corner, n);
      MarkUsed(corner);
      return;
    }
    const std::int32_t shared = smoothSlots_[static_cast<std::size_t>(v)][bit];
    if (shared < 0) {
      DuplicateVertex(v);
      const std::int32_t copy = count_ - 1;
      corner = copy;
      StartNormal(copy, n);
      smoothSlots_[static_cast<std::size_t>(v)][bit] = copy;
      MarkUsed(copy);
    } else {
      mesh_.VertexNormals[shared] += n;
      corner = shared;
    }
  }

  void DuplicateVertex(std::int32_t v) {
    mesh_.Positions.Append(TAffineVector(mesh_.Positions[v]));
    mesh_.VertexNormals.Append(NullVector);
    if ((count_ + 1) % 8 == 0)
      vertexUsed_.push_back(0);
    if (mesh_.TextureCoords.Count() > 0)
      mesh_.TextureCoords.Append(TAffineVector(mesh_.TextureCoords[v]));
    ++count_;
  }

  TMeshObject &mesh_;
  const TMesh3DS &record_;
  const bool invert_;
  std::int32_t count_;
  std::vector<std::uint8_t> vertexUsed_;
  // Rows for the file's own vertices only, and only when the mesh has smoothing groups: faces
  // name no other position, so a copy's row would never be looked up, and at 128 bytes a
  // position growing it with every copy cost more than the rest of a flat-shaded load.
  std::vector<TSlots> smoothSlots_;
  std::vector<std::int32_t> corners_;
  std::vector<TAffineVector> firstNormals_;
};

// What the conversion would otherwise read outside its arrays; empty when the mesh is sound.
std::string MeshFault(const TMesh3DS &m) {
  for (const TTriangle3DS &face : m.FaceList)
    if (face.V1 >= m.VertexCount || face.V2 >= m.VertexCount || face.V3 >= m.VertexCount)
      return "has a face corner past its " + std::to_string(m.VertexCount) + " vertices";
  if (m.TexVertexCount > 0 && m.TexVertexCount < m.VertexCount)
    return "has " + std::to_string(m.TexVertexCount) + " texture vertices for " +
           std::to_string(m.VertexCount) + " vertices";
  if (m.SmoothMaskList && m.SmoothMaskList->size() < m.FaceList.size())
    return "has fewer smoothing groups than faces";
  for (const TObjMat3DS &group : m.MaterialGroupList)
    for (std::uint16_t face : group.FaceIndexList)
      if (face >= m.FaceList.size())
        return "has material group \"" + group.NameText + "\" naming a face past its " +
               std::to_string(m.FaceList.size()) + " faces";
  return "";
}

bool IsBlankOrControl(unsigned char c) { return c <= ' '; }

std::string Trimmed(const std::string &text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlankOrControl(static_cast<unsigned char>(text[first])))
    ++first;
  while (last > first && IsBlankOrControl(static_cast<unsigned char>(text[last - 1])))
    --last;
  return text.substr(first, last - first);
}

TColorVector OpaqueColor(const TRGB3DS &c) { return {c.R, c.G, c.B, 1}; }

// textureName as the model file holds it, found next to the model or in a texture folder.
void LoadTexture(TGLLibMaterial &material, const std::string &textureName, const std::string &modelFileName) {
  TTexture &texture = material.Material().Texture();
  texture.LoadImageFromFile(FindTextureFile(textureName, modelFileName));
  texture.SetDisabled(false);
  texture.SetTextureMode(TTextureMode::tmDecal);
}

} // namespace

const TVectorFileClass &TGL3DSVectorFile::Class() {
  static const TVectorFileClass formatClass{"TGL3DSVectorFile", ffcRead,
                                            [](TComponent *target) -> std::unique_ptr<TVectorFile> {
                                              return std::make_unique<TGL3DSVectorFile>(target);
                                            }};
  return formatClass;
}

void TGL3DSVectorFile::ReadModel(TStream &stream) {
  TFile3DS file;
  file.ReadFromStream(stream);
  const bool invert = Orientation() != TMeshNormalsOrientation::mnoDefault;
  for (int index = 0; index < file.Objects().MeshCount(); ++index) {
    const TMesh3DS &m = *file.Objects().MeshAt(index);
    if (m.Hidden || m.VertexCount < 3)
      continue;
    if (const std::string fault = MeshFault(m); !fault.empty())
      throw E3DSError(SourceName() + ": mesh \"" + m.NameText + "\" " + fault);

    TMeshObject &mo = *TMeshObject::CreateIn(&TargetMesh().MeshList());
    mo.MeshName = m.NameText;
    mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
    mo.Positions.EnsureCapacity(m.VertexCount);
    mo.VertexNormals.AppendZeroed(m.VertexCount);
    if (m.TexVertexCount > 0)
      mo.TextureCoords.EnsureCapacity(m.VertexCount);
    for (int i = 0; i < m.VertexCount; ++i) {
      const TTriple3DS &v = m.VertexList[static_cast<std::size_t>(i)];
      mo.Positions.Add(v.X, v.Y, v.Z);
      if (m.TexVertexCount > 0) {
        const TUV3DS &uv = m.TexVertexList[static_cast<std::size_t>(i)];
        mo.TextureCoords.AppendTexPoint({uv.U, uv.V});
      }
    }

    TMeshConversion conversion(mo, m, invert);
    conversion.ComputeNormals();

    auto addFace = [&](TFGVertexIndexList &group, std::size_t face) {
      for (int k = 0; k < 3; ++k)
        group.AddIndex(conversion.CornerOf(face, k));
    };
    if (m.MaterialGroupCount > 0 && GroupFacesByMaterial) {
      for (const TObjMat3DS &materialGroup : m.MaterialGroupList) {
        TFGVertexIndexList &group = *TFGVertexIndexList::CreateIn(&mo.Groups);
        group.MaterialKey = GetLibraryMaterial(file, materialGroup.NameText);
        group.PositionIndexes.EnsureCapacity(3 * materialGroup.FaceCount);
        for (std::uint16_t face : materialGroup.FaceIndexList)
          addFace(group, face);
      }
    } else {
      TFGVertexIndexList &group = *TFGVertexIndexList::CreateIn(&mo.Groups);
      group.PositionIndexes.EnsureCapacity(3 * m.FaceCount);
      for (std::size_t face = 0; face < m.FaceList.size(); ++face)
        addFace(group, face);
    }
  }
}

std::string TGL3DSVectorFile::GetLibraryMaterial(TFile3DS &file, const std::string &name) {
  const TMaterial3DS *mat = file.Materials().MaterialByName(name);
  if (mat == nullptr)
    throw E3DSError(SourceName() + ": material \"" + name + "\" is used but not defined in the file");
  TGLMaterialLibrary *library = TargetMesh().MaterialLibrary();
  if (!library)
    return "";
  if (!library->LibMaterialByName(name)) {
    TGLLibMaterial &material = *library->AddMaterial(name);
    TFaceProperties front = material.Material().FrontProperties();
    front.Ambient = OpaqueColor(mat->AmbientColor);
    front.Diffuse = OpaqueColor(mat->DiffuseColor);
    const float keep = 1 - mat->ShininessPct;
    const TColorVector specular = OpaqueColor(mat->SpecularColor);
    front.Specular = {specular.R * keep, specular.G * keep, specular.B * keep, specular.A * keep};
    // GL refuses a shininess outside 0 to 128, and files hold any strength.
    const float shininess = std::nearbyint((1 - mat->ShinStrengthPct) * 128);
    front.Shininess = static_cast<int>(std::fmin(128.0f, std::fmax(0.0f, shininess)));
    // A transparent material lets 1 - its transparency of the faces' colour through.
    const float alpha = 1 - std::fmin(1.0f, std::fmax(0.0f, mat->TransparencyPct));
    front.Diffuse.A = front.Ambient.A = alpha;
    material.Material().SetFrontProperties(front);
    if (alpha < 1)
      material.Material().SetBlendingMode(TBlendingMode::bmTransparency);
    const std::string &textureFile = mat->TextureMap.MapBitmap.ImageFileName;
    if (!Trimmed(textureFile).empty()) {
      LoadModelTexture(TargetMesh(), material, textureFile, SourceName(), TTextureMode::tmDecal);
    }
  }
  if (const std::string &bumpFile = mat->BumpMap.MapBitmap.ImageFileName; !bumpFile.empty())
    LoadTexture(*library->AddMaterial("bump_" + name), bumpFile, SourceName());
  return name;
}

void RegisterGLFile3DSClasses() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  // A program may register this format alone: the mesh model it reads into comes first.
  RegisterVectorFileObjectsClasses();
  RegisterModelFormat("3ds", "3D Studio files", TGL3DSVectorFile::Class());
  RegisterModelFormat("prj", "3D Studio project files", TGL3DSVectorFile::Class());
}

} // namespace driftfield
