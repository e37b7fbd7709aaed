#pragma once

/// \file
/// The native mesh format: a mesh list as its archive record.

#include <driftfield/Meshes/GLVectorFileRegistry.h>

namespace driftfield {

class TGLGLSMVectorFile : public TVectorFile {
public:
  using TVectorFile::TVectorFile;
  static const TVectorFileClass &Class();
  const TVectorFileClass &FileClass() const override { return Class(); }

  /// Replaces the target's mesh objects by those of the stream. A record whose indexes point
  /// outside the lists they address is refused (EFilerError naming the file and the mesh
  /// object), and the target is left empty then.
  void ReadModel(TStream &stream) override;
  void WriteModel(TStream &stream) override;
};

} // namespace driftfield
