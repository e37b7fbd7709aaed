#pragma once

/// \file
/// The OBJ model format with its MTL material files: every object or group of an OBJ file
/// becomes a mesh object, and every material its faces use becomes a material of the target
/// mesh's library. The model is turned from OBJ's usual Y-up into the engine's Z-up unless
/// YUpModels() keeps it as stored (ModelAxes.h).

#include <driftfield/Meshes/GLVectorFileRegistry.h>

namespace driftfield {

/// An OBJ file that cannot be read: the message names the file and the cause (an index out of
/// range, a material file refused, ...).
class EOBJError : public Exception {
public:
  using Exception::Exception;
};

/// Reads OBJ into mesh objects, one per object or group, with one triangle face group per
/// material; polygons are triangulated and negative (relative) indices taken. Where the file
/// gives no normals they are computed as for 3DS smoothing groups: faces of one smoothing
/// group ("s 1") share their corners and sum their normals there, faces outside any group
/// ("s off") are flat. A material's Kd becomes the diffuse colour and its map_Kd the texture.
class TGLOBJVectorFile : public TVectorFile {
public:
  using TVectorFile::TVectorFile;
  static const TVectorFileClass &Class();
  const TVectorFileClass &FileClass() const override { return Class(); }

  /// Raises EOBJError naming the file and the cause; the mesh is left as it was read up to the
  /// shape at fault. A texture that cannot be found or decoded raises ETexture unless the
  /// target mesh skips missing textures.
  void ReadModel(TStream &stream) override;
};

/// Registers the format for "obj". Safe to call more than once.
void RegisterGLFileOBJClasses();

} // namespace driftfield
