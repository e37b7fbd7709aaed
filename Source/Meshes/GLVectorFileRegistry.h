#pragma once

/// \file
/// Model-file formats by extension, and the base of every format class.

#include <driftfield/Platform/Core/ClassRegistry.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

class TComponent;
class TGLBaseMesh;
class TVectorFile;

/// No format claims a file's extension.
class EInvalidVectorFile : public Exception {
public:
  using Exception::Exception;
};

enum class TMeshNormalsOrientation : std::uint8_t { mnoDefault, mnoInvert };

/// TFormatCapabilities, a set.
using TFormatCapabilities = std::uint8_t;
enum TFormatCapability : std::uint8_t { ffcRead = 1, ffcWrite = 2 };

/// A format class: its name, what it can do, and how to make a reader or writer for a mesh.
struct TVectorFileClass {
  std::string ClassName;
  TFormatCapabilities Capabilities = ffcRead;
  std::function<std::unique_ptr<TVectorFile>(TComponent *target)> Create;
};

/// Reads a model into, or writes it from, one mesh; made for one load or save.
class TVectorFile {
public:
  /// target must be a TGLBaseMesh (EAssertionFailed otherwise).
  explicit TVectorFile(TComponent *target);
  virtual ~TVectorFile() = default;
  TVectorFile(const TVectorFile &) = delete;
  TVectorFile &operator=(const TVectorFile &) = delete;

  virtual const TVectorFileClass &FileClass() const = 0;
  std::string ClassName() const { return FileClass().ClassName; }
  TFormatCapabilities FormatCapabilities() const { return FileClass().Capabilities; }

  TGLBaseMesh &TargetMesh() const { return *targetMesh_; }
  const std::string &SourceName() const { return sourceName_; }
  void SetSourceName(const std::string &name) { sourceName_ = name; }
  TMeshNormalsOrientation Orientation() const { return orientation_; }
  virtual void SetOrientation(TMeshNormalsOrientation orientation) { orientation_ = orientation; }

  virtual void ReadModel(TStream &stream) = 0;
  /// Formats that only read raise EAssertionFailed "Export for <class> not available.".
  virtual void WriteModel(TStream &stream);

private:
  TGLBaseMesh *targetMesh_;
  std::string sourceName_;
  TMeshNormalsOrientation orientation_ = TMeshNormalsOrientation::mnoDefault;
};

struct TVectorFileFormat {
  const TVectorFileClass *FormatClass = nullptr;
  /// Without the dot, lower case.
  std::string Extension;
  std::string Description;
  std::int32_t DescriptionId = 0;
};

/// The registered formats in registration order; a later registration of an extension takes
/// precedence over an earlier one.
class TVectorFileFormatsList {
public:
  void Add(const std::string &extension, const std::string &description, const TVectorFileClass &formatClass);
  const std::vector<TVectorFileFormat> &Formats() const { return formats_; }
  /// The class registered last for extension (case ignored), or null.
  const TVectorFileClass *FindByExtension(const std::string &extension) const;
  /// The class for the extension of fileName; EInvalidVectorFile when none claims it.
  const TVectorFileClass &FindForFileName(const std::string &fileName) const;

private:
  std::vector<TVectorFileFormat> formats_;
};

/// The registry of the program. Its first use registers the engine's own formats (and the
/// mesh classes, as RegisterMeshesClasses does): a program that loads a model needs no call
/// first. A format nobody registered is refused with EInvalidVectorFile.
TVectorFileFormatsList &ModelFormats();
/// Format classes by name.
TClassRegistry<TVectorFile, TComponent *> &VectorFileClasses();
/// Enters formatClass in VectorFileClasses() and appends a format entry for extension.
void RegisterModelFormat(const std::string &extension, const std::string &description,
                         const TVectorFileClass &formatClass);

} // namespace driftfield
