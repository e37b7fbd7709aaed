#include <driftfield/Meshes/GLVectorFileRegistry.h>

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/MeshesClasses.h>

#include <algorithm>
#include <cctype>

namespace driftfield {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// From the last dot of the name to its end, dot included; empty without a dot. Dots in folder
// names do not count.
std::string FileExtension(const std::string &fileName) {
  const std::size_t folderEnd = fileName.find_last_of('/');
  const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart)
    return "";
  return fileName.substr(dot);
}

} // namespace

TVectorFile::TVectorFile(TComponent *target) : targetMesh_(dynamic_cast<TGLBaseMesh *>(target)) {
  Assert(targetMesh_ != nullptr);
}

void TVectorFile::WriteModel(TStream &) { throw EInvalidOperation("Export for " + ClassName() + " not available."); }

void TVectorFileFormatsList::Add(const std::string &extension, const std::string &description,
                                 const TVectorFileClass &formatClass) {
  formats_.push_back({&formatClass, Lower(extension), description, 0});
}

const TVectorFileClass *TVectorFileFormatsList::FindByExtension(const std::string &extension) const {
  const std::string wanted = Lower(extension);
  for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
    if (it->Extension == wanted)
      return it->FormatClass;
  return nullptr;
}

const TVectorFileClass &TVectorFileFormatsList::FindForFileName(const std::string &fileName) const {
  std::string extension = FileExtension(fileName);
  if (!extension.empty())
    extension.erase(0, 1);
  const TVectorFileClass *found = FindByExtension(extension);
  if (!found)
    throw EInvalidVectorFile("Unknown file extension (" + extension +
                             "), maybe you forgot to add the support unit to your uses? (GLFile" +
                             Upper(extension) + "?)");
  return *found;
}

TVectorFileFormatsList &ModelFormats() {
  static TVectorFileFormatsList formats;
  // A program that loads a model without having registered the mesh classes means the
  // engine's formats: they come along with the first look at the registry, before any format
  // the program adds, so that a later registration of an extension still takes precedence.
  RegisterMeshesClasses();
  return formats;
}

TClassRegistry<TVectorFile, TComponent *> &VectorFileClasses() {
  static TClassRegistry<TVectorFile, TComponent *> registry;
  return registry;
}

void RegisterModelFormat(const std::string &extension, const std::string &description,
                         const TVectorFileClass &formatClass) {
  auto create = formatClass.Create;
  VectorFileClasses().Register(formatClass.ClassName,
                               [create](TComponent *target) { return create(target).release(); });
  ModelFormats().Add(extension, description, formatClass);
}

} // namespace driftfield
