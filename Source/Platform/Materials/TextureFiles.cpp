/*
 * Turns a texture name written inside a model file into the path of an existing regular file.
 * FindTextureFile first refuses names it will not look up, splits the rest into parts, then walks
 * those parts down from the model's folder and from each added folder until one walk ends at a
 * file. The added folders form one list for the whole process, kept without a lock, so it must not
 * change while another thread looks up a name.
 */
#include <driftfield/Platform/Materials/TextureFiles.h>

#include <driftfield/Platform/Materials/Texture.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

namespace driftfield {

namespace fs = std::filesystem;

namespace {

// The list is built on first use, so a folder can be added even during the static initialization
// of another source file.
std::vector<std::string> &Folders() {
  static std::vector<std::string> folders;
  return folders;
}

// The cast to unsigned char is needed because tolower is undefined for negative char values. Bytes
// are lowered one at a time, so multi-byte letters are not matched across case.
std::string Lowered(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> NameParts(const std::string &textureName) {
  std::vector<std::string> parts;
  std::string part;
  // The added '/' closes the last part, so no push is needed after the loop. "maps\.//Wall.jpg"
  // gives "maps" and "Wall.jpg"; a ".." is kept so that the caller can refuse it.
  for (char c : textureName + '/') {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty() && part != ".")
      parts.push_back(part);
    part.clear();
  }
  return parts;
}

bool IsAbsolute(const std::string &name) {
  // A drive letter counts even without a slash: "C:wall.jpg" is relative to that drive's current
  // folder, not to the model's.
  const bool driveLetter =
      name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
  return driveLetter || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// The entry of folder named part in any letter case: the exact name when it exists, else the
// first such entry in name order, so that the choice does not depend on the directory's order.
std::optional<fs::path> FindEntry(const fs::path &folder, const std::string &part) {
  std::error_code error;
  if (fs::exists(folder / part, error))
    return folder / part;
  const std::string wanted = Lowered(part);
  std::optional<fs::path> found;
  // An empty folder is listed as "." because an empty path cannot be opened. With the error code,
  // an absent or unreadable folder ends the loop without a match instead of throwing.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path name = it->path().filename();
    // For "wall.jpg" with "Wall.jpg" and "WALL.jpg" on disk, "WALL.jpg" wins, as 'A' sorts before
    // 'a'.
    if (Lowered(name.string()) == wanted && (!found || name < found->filename()))
      found = folder / name;
  }
  return found;
}

std::optional<fs::path> FindIn(const fs::path &folder, const std::vector<std::string> &parts) {
  fs::path path = folder;
  // Each part settles on one entry and the walk never goes back to try another spelling of an
  // earlier folder.
  for (const std::string &part : parts) {
    std::optional<fs::path> entry = FindEntry(path, part);
    if (!entry)
      return std::nullopt;
    path = *entry;
  }
  std::error_code error;
  // The last part may have matched a folder, which is no texture.
  if (!fs::is_regular_file(path, error))
    return std::nullopt;
  return path;
}

} // namespace

void AddTextureFolder(const std::string &folder) {
  // Folders are compared as text, so "tex" and "tex/" count as two.
  if (std::find(Folders().begin(), Folders().end(), folder) == Folders().end())
    Folders().push_back(folder);
}

const std::vector<std::string> &TextureFolders() { return Folders(); }

void ClearTextureFolders() { Folders().clear(); }

std::string FindTextureFile(const std::string &textureName, const std::string &modelFileName) {
  const std::string what = "texture \"" + textureName + "\" of " + modelFileName;
  if (IsAbsolute(textureName))
    throw ETexture("Refused " + what +
                   ": an absolute name (textures are looked up relative to the model's folder)");
  const std::vector<std::string> parts = NameParts(textureName);
  // Only a whole part equal to ".." is refused, so "a..b.jpg" passes. This must precede the walk,
  // which would follow "..".
  if (std::find(parts.begin(), parts.end(), "..") != parts.end())
    throw ETexture("Refused " + what + ": it names a parent folder (\"..\")");
  // An empty name or "./" ends here; without this check the walk would test the bare folder.
  if (parts.empty())
    throw ETexture("Refused " + what + ": it names no file");

  // A model named without a folder is in the working folder, and so are its textures' names.
  std::vector<fs::path> searched{fs::path(modelFileName).parent_path()};
  searched.insert(searched.end(), Folders().begin(), Folders().end());
  std::string list;
  for (const fs::path &folder : searched) {
    if (std::optional<fs::path> file = FindIn(folder, parts))
      return file->string();
    list += (list.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder.string());
  }
  throw ETexture("Cannot find " + what + " in " + list);
}

} // namespace driftfield
