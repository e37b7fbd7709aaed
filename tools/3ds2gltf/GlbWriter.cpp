/*
 * Turns a loaded mesh into the bytes of a binary glTF file. WriteGlb walks the mesh objects, and
 * MeshJson writes the vertices and indexes of each into the shared TGlbBuilder, asking
 * TMaterialWriter for a material per face group. Everything refers to everything else by array
 * index, so an item has to be added before the JSON that names it is composed. Finish comes last,
 * because it fixes the sizes and joins the JSON and the binary data. EncodePNG serves the textures
 * that cannot be embedded as they came.
 */
#include "GlbWriter.h"

#include "ToolJson.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

using namespace driftfield;

namespace {

constexpr int ArrayBuffer = 34962, ElementArrayBuffer = 34963;
constexpr int FloatType = 5126, UnsignedIntType = 5125;

std::string Join(const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &item : items)
    text += (text.empty() ? "" : ",") + item;
  return text;
}

std::string Numbers(std::initializer_list<double> values) {
  std::vector<std::string> items;
  for (double v : values)
    items.push_back(JsonNumber(v));
  return "[" + Join(items) + "]";
}

// The binary chunk and the JSON arrays that describe its parts, as they are made.
class TGlbBuilder {
public:
  // Copies the data to the end of the binary chunk and returns the index of the view that
  // describes it. A target of 0 leaves the target out, as is done for pictures, which are not
  // vertex or index data.
  int AddView(const void *data, std::size_t size, int target) {
    // The padding has to come before the offset is taken: after a picture of 70 bytes the next
    // view starts at 72. glTF wants 4-byte components at offsets divisible by 4.
    Align();
    const std::size_t offset = bin_.size();
    bin_.resize(offset + size);
    std::memcpy(bin_.data() + offset, data, size);
    std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                       ",\"byteLength\":" + std::to_string(size);
    if (target)
      view += ",\"target\":" + std::to_string(target);
    views_.push_back(view + "}");
    return static_cast<int>(views_.size()) - 1;
  }

  // minMax is pasted in as raw JSON, so it has to bring its own leading comma.
  int AddAccessor(int view, int componentType, int count, const std::string &type, const std::string &minMax = "") {
    accessors_.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                         std::to_string(componentType) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                         type + "\"" + minMax + "}");
    return static_cast<int>(accessors_.size()) - 1;
  }

  std::vector<std::string> Nodes, Meshes, Materials, Textures, Images;

  std::vector<std::uint8_t> Finish() {
    // Pads before the JSON is composed, so that the buffer's byteLength and the length of the
    // binary chunk are the same number.
    Align();
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Driftfield 3ds2gltf\"}";
    std::vector<std::string> roots;
    // The nodes have no hierarchy here, so each of them is a root of the one scene.
    for (std::size_t i = 0; i < Nodes.size(); ++i)
      roots.push_back(std::to_string(i));
    json += ",\"scene\":0,\"scenes\":[{\"nodes\":[" + Join(roots) + "]}]";
    // An empty array is left out altogether, since glTF does not allow arrays without items.
    const auto array = [&](const char *name, const std::vector<std::string> &items) {
      if (!items.empty())
        json += ",\"" + std::string(name) + "\":[" + Join(items) + "]";
    };
    array("nodes", Nodes);
    array("meshes", Meshes);
    array("materials", Materials);
    array("textures", Textures);
    // The one sampler, which the textures name as index 0.
    if (!Textures.empty())
      json += ",\"samplers\":[{\"wrapS\":10497,\"wrapT\":10497}]";
    array("images", Images);
    array("accessors", accessors_);
    array("bufferViews", views_);
    if (!bin_.empty())
      json += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin_.size()) + "}]";
    json += "}";
    // Chunks must end on a 4-byte boundary, and spaces are the padding JSON allows. They count in
    // the chunk's length, so this comes before the total is worked out.
    while (json.size() % 4)
      json += ' ';

    std::vector<std::uint8_t> out;
    // Lowest byte first whatever the machine's own order: 0x46546C67 goes out as 67 6C 54 46, the
    // letters "glTF".
    const auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // The file header takes 12 bytes and each chunk header 8: 200 bytes of JSON and 36 of binary
    // data make 12 + 8 + 200 + 8 + 36 = 264.
    const std::size_t total = 12 + 8 + json.size() + (bin_.empty() ? 0 : 8 + bin_.size());
    // The file's length fields hold 32 bits. Checking the total covers both chunk lengths as well,
    // as they are smaller.
    if (total > 0xFFFFFFFFu)
      throw std::runtime_error("the model is too large for a binary glTF file");
    out.reserve(total);
    u32(0x46546C67); // "glTF"
    u32(2);
    u32(static_cast<std::uint32_t>(total));
    u32(static_cast<std::uint32_t>(json.size()));
    u32(0x4E4F534A); // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    if (!bin_.empty()) {
      u32(static_cast<std::uint32_t>(bin_.size()));
      u32(0x004E4942); // "BIN"
      out.insert(out.end(), bin_.begin(), bin_.end());
    }
    return out;
  }

private:
  void Align() {
    while (bin_.size() % 4)
      bin_.push_back(0);
  }
  std::vector<std::uint8_t> bin_;
  std::vector<std::string> views_, accessors_;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The materials of the library as glTF materials, made when a primitive first uses them: a
// material with a texture gets a second form without it for meshes that have no texture
// coordinates (a texture on such a mesh would have nothing to be mapped by).
class TMaterialWriter {
public:
  TMaterialWriter(TGlbBuilder &glb, const TGLMaterialLibrary *library, const TMaterialExtrasFor &extras)
      : glb_(glb), library_(library), extras_(extras) {}

  // Returns the index of the glTF material, or -1 when there is no library, no key or no material
  // of that name; the primitive then goes without one.
  int MaterialFor(const std::string &key, bool texCoords) {
    const TGLLibMaterial *lib = library_ && !key.empty() ? library_->LibMaterialByName(key) : nullptr;
    if (!lib)
      return -1;
    // Also false for a material that has no picture, so such a material is written once, whether
    // or not the meshes using it have texture coordinates.
    const bool textured = texCoords && !lib->Material().Texture().Image().Empty();
    const auto found = materials_.find({key, textured});
    if (found != materials_.end())
      return found->second;
    const TFaceProperties &front = lib->Material().FrontProperties();
    // Calling an empty std::function throws, hence the test; without the function the defaults
    // apply, opaque and single-sided.
    const TMaterialExtras extra = extras_ ? extras_(key) : TMaterialExtras{};
    const float alpha = std::clamp(1 - extra.Transparency, 0.0f, 1.0f);
    // A transparency of 0.25 gives an alpha of 0.75. Shininess is turned round into roughness: 32
    // gives 1 - 32 / 128 = 0.75, and 128 or more gives 0.
    std::string pbr = "\"baseColorFactor\":" +
                      Numbers({Unit(front.Diffuse.R), Unit(front.Diffuse.G), Unit(front.Diffuse.B), alpha}) +
                      ",\"metallicFactor\":0,\"roughnessFactor\":" +
                      JsonNumber(1 - std::clamp(front.Shininess, 0, 128) / 128.0);
    if (textured)
      pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(TextureFor(*lib)) + "}";
    std::string material = "{\"name\":" + JsonString(key) + ",\"pbrMetallicRoughness\":{" + pbr + "}";
    // glTF ignores alpha in its default mode, OPAQUE, so anything below 1 has to ask for blending.
    if (alpha < 1)
      material += ",\"alphaMode\":\"BLEND\"";
    if (extra.DoubleSided)
      material += ",\"doubleSided\":true";
    glb_.Materials.push_back(material + "}");
    const int index = static_cast<int>(glb_.Materials.size()) - 1;
    materials_[{key, textured}] = index;
    return index;
  }

private:
  // NaN passes through std::clamp unchanged and JSON has no way to write it, so values that are
  // not finite become 0.
  static double Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0; }

  // The picture is embedded once per library material. The cache goes by the material's address,
  // so the library must not change while the writer is in use.
  int TextureFor(const TGLLibMaterial &lib) {
    const auto found = textures_.find(&lib);
    if (found != textures_.end())
      return found->second;
    const TPicture &picture = lib.Material().Texture().Image();
    // Only PNG and JPEG bytes can be embedded as they are, these being the picture types core glTF
    // knows; otherwise the pixels are encoded anew as PNG.
    const bool keep = !picture.EncodedBytes().empty() &&
                      (picture.Format() == TPictureFormat::pfPNG || picture.Format() == TPictureFormat::pfJPEG);
    const std::vector<std::uint8_t> bytes =
        keep ? picture.EncodedBytes() : EncodePNG(picture.Width(), picture.Height(), picture.Pixels());
    const int view = glb_.AddView(bytes.data(), bytes.size(), 0);
    const char *mime = keep && picture.Format() == TPictureFormat::pfJPEG ? "image/jpeg" : "image/png";
    glb_.Images.push_back("{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"" + mime + "\"}");
    glb_.Textures.push_back("{\"sampler\":0,\"source\":" + std::to_string(glb_.Images.size() - 1) + "}");
    const int index = static_cast<int>(glb_.Textures.size()) - 1;
    textures_[&lib] = index;
    return index;
  }

  TGlbBuilder &glb_;
  const TGLMaterialLibrary *library_;
  // A reference, not a copy: the function must outlive the writer, as WriteGlb's parameter does.
  const TMaterialExtrasFor &extras_;
  // Keyed by material name and whether the texture is used, giving the index in Materials.
  std::map<std::pair<std::string, bool>, int> materials_;
  std::map<const TGLLibMaterial *, int> textures_;
};

// Whatever is neither strip nor fan counts as separate triangles, mode 4. That is glTF's default,
// so MeshJson writes the mode only when it differs.
int PrimitiveMode(TFaceGroupDrawMode mode) {
  switch (mode) {
  case TFaceGroupDrawMode::fdmTriangleStrip:
    return 5;
  case TFaceGroupDrawMode::fdmTriangleFan:
    return 6;
  default:
    return 4;
  }
}

// The engine's Z-up turned into glTF's Y-up, (x, y, z) -> (x, z, -y): the inverse of the turn
// the engine's reader makes, so that a file read back gives the model as it was. Subtracted from
// +0 rather than negated: a 0 stays 0, not -0.
std::vector<float> YUp(const TAffineVectorList &vectors) {
  // (1, 2, 3) becomes (1, 3, -2). This is a pure rotation without mirroring, so the triangles keep
  // their winding and the indexes can be written unchanged.
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(vectors.Count()) * 3);
  for (int i = 0; i < vectors.Count(); ++i)
    out.insert(out.end(), {vectors[i].X, vectors[i].Z, 0.0f - vectors[i].Y});
  return out;
}

// Returns the mesh's JSON, or an empty string when no face group has triangles. The groups share
// one set of vertex data and have their own indexes.
std::string MeshJson(TGlbBuilder &glb, TMaterialWriter &materials, const TMeshObject &mo) {
  std::vector<std::string> primitives;
  std::string attributes;
  for (int g = 0; g < mo.Groups.Count(); ++g) {
    const auto *group = dynamic_cast<const TFGVertexIndexList *>(mo.Groups.ItemAt(g));
    if (!group || group->CountTriangles() == 0)
      continue;
    // Empty attributes mean that the vertex data is not written yet. Waiting for the first group
    // with triangles keeps a mesh object without any from leaving unused data in the file.
    if (attributes.empty()) {
      const int count = mo.Positions.Count();
      TAffineVector min, max;
      // glTF requires the bounds of positions. Negating Y swaps its ends: a Y range of -2 to 5
      // becomes a Z range of -5 to 2, so the minimum is made from max.Y.
      mo.ComputeBounds(min, max);
      const std::vector<float> yUpPositions = YUp(mo.Positions);
      const int positions = glb.AddAccessor(glb.AddView(yUpPositions.data(), count * 12u, ArrayBuffer),
                                            FloatType, count, "VEC3",
                                            ",\"min\":" + Numbers({min.X, min.Z, 0.0 - max.Y}) +
                                                ",\"max\":" + Numbers({max.X, max.Z, 0.0 - min.Y}));
      attributes = "\"POSITION\":" + std::to_string(positions);
      // All attributes of a primitive must have the same count, so normals are written only when
      // there is one for each position. The texture coordinates follow the same rule.
      if (mo.VertexNormals.Count() == count) {
        const std::vector<float> yUpNormals = YUp(mo.VertexNormals);
        const int normals = glb.AddAccessor(glb.AddView(yUpNormals.data(), count * 12u, ArrayBuffer),
                                            FloatType, count, "VEC3");
        attributes += ",\"NORMAL\":" + std::to_string(normals);
      }
      if (mo.TextureCoords.Count() == count) {
        // glTF counts t from the picture's top row, the engine from its bottom row.
        std::vector<float> uv(static_cast<std::size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
          uv[static_cast<std::size_t>(i) * 2] = mo.TextureCoords[i].X;
          uv[static_cast<std::size_t>(i) * 2 + 1] = 1 - mo.TextureCoords[i].Y;
        }
        const int texCoords =
            glb.AddAccessor(glb.AddView(uv.data(), uv.size() * 4, ArrayBuffer), FloatType, count, "VEC2");
        attributes += ",\"TEXCOORD_0\":" + std::to_string(texCoords);
      }
    }
    const TIntegerList &indexes = group->PositionIndexes;
    const int view = glb.AddView(indexes.List(), static_cast<std::size_t>(indexes.Count()) * 4, ElementArrayBuffer);
    std::string primitive = "{\"attributes\":{" + attributes + "},\"indices\":" +
                            std::to_string(glb.AddAccessor(view, UnsignedIntType, indexes.Count(), "SCALAR"));
    const int mode = PrimitiveMode(group->GroupMode);
    if (mode != 4)
      primitive += ",\"mode\":" + std::to_string(mode);
    // The same test that decided on TEXCOORD_0 above; the two must agree, or a textured material
    // could land on a primitive without coordinates.
    const int material = materials.MaterialFor(group->MaterialKey, mo.TextureCoords.Count() == mo.Positions.Count());
    if (material >= 0)
      primitive += ",\"material\":" + std::to_string(material);
    primitives.push_back(primitive + "}");
  }
  if (primitives.empty())
    return "";
  return "{\"name\":" + JsonString(mo.MeshName) + ",\"primitives\":[" + Join(primitives) + "]}";
}

} // namespace

std::vector<std::uint8_t> EncodePNG(int width, int height, const std::uint8_t *rgba) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in any later call ends up
  // here too, where the structures are freed before the throw.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot encode a PNG picture");
  }
  png_set_write_fn(png, &out, PngWrite, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> WriteGlb(const TGLBaseMesh &mesh, const TGLMaterialLibrary *library,
                                   const TMaterialExtrasFor &extras) {
  // The builder is declared first because the material writer keeps a reference to it.
  TGlbBuilder glb;
  TMaterialWriter materials(glb, library, extras);
  for (int i = 0; i < mesh.MeshList().Count(); ++i) {
    const TMeshObject &mo = *mesh.MeshList().ItemAt(i);
    const std::string json = MeshJson(glb, materials, mo);
    if (json.empty())
      continue; // no empty nodes
    // Objects without triangles are skipped, so a node takes its mesh index from the size of
    // Meshes and not from i.
    glb.Meshes.push_back(json);
    glb.Nodes.push_back("{\"name\":" + JsonString(mo.MeshName) + ",\"mesh\":" + std::to_string(glb.Meshes.size() - 1) +
                        "}");
  }
  return glb.Finish();
}
