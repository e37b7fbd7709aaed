#pragma once

/// \file
/// The 3DS model format: every visible triangle mesh of a 3DS file becomes a mesh object with
/// normals built from its smoothing groups, and every material its faces use becomes a
/// material of the target mesh's library.

#include <driftfield/Meshes/GLVectorFileRegistry.h>

#include <string>

namespace driftfield {

class TFile3DS;

class TGL3DSVectorFile : public TVectorFile {
public:
  using TVectorFile::TVectorFile;
  static const TVectorFileClass &Class();
  const TVectorFileClass &FileClass() const override { return Class(); }

  /// A mesh whose faces or material groups point past its vertices or faces, or whose texture
  /// vertices or smoothing masks are fewer than its vertices or faces, is refused with an
  /// E3DSError naming the file and the mesh; the meshes converted before it stay.
  void ReadModel(TStream &stream) override;

  /// The name face groups refer to the 3DS material by: name itself, or empty when the target
  /// mesh has no material library. Adds the material to the library when it is not there.
  std::string GetLibraryMaterial(TFile3DS &file, const std::string &name);
};

/// Registers the format for "3ds" and "prj". Safe to call more than once.
void RegisterGLFile3DSClasses();

} // namespace driftfield
