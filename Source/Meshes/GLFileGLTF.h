#pragma once

/// \file
/// The glTF 2.0 model format, ".gltf" (JSON with its buffers and images in files beside it or
/// in data URIs) and ".glb" (binary, everything in one file): every mesh of the default scene
/// becomes a mesh object with its node transforms applied, and every material its primitives
/// use becomes a material of the target mesh's library. The model is turned from glTF's Y-up
/// into the engine's Z-up unless YUpModels() keeps it as stored (ModelAxes.h).

#include <driftfield/Meshes/GLVectorFileRegistry.h>

namespace driftfield {

/// A glTF file that cannot be read: the message names the file and the cause (a truncated
/// buffer, an accessor outside its buffer, an index past the vertices, an extension that the
/// file needs and this reader lacks, ...).
class EGLTFError : public Exception {
public:
  using Exception::Exception;
};

/// Reads glTF 2.0 into mesh objects. Triangles, strips and fans, indexed or not, become
/// triangle face groups, one per primitive; normals are computed (flat) when a primitive has
/// none; the first texture coordinates are kept. A material's base colour factor becomes the
/// diffuse colour (with its alpha when the alpha mode is "BLEND") and its base colour texture
/// the texture, modulated. Points and lines are not read.
class TGLGLTFVectorFile : public TVectorFile {
public:
  using TVectorFile::TVectorFile;
  static const TVectorFileClass &Class();
  const TVectorFileClass &FileClass() const override { return Class(); }

  /// Raises EGLTFError naming the file and the cause; the mesh objects of nodes read before
  /// the error stay. A texture that cannot be found or decoded raises ETexture unless the
  /// target mesh skips missing textures.
  void ReadModel(TStream &stream) override;
};

/// Registers the format for "gltf" and "glb". Safe to call more than once.
void RegisterGLFileGLTFClasses();

} // namespace driftfield
