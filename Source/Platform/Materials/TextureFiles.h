#pragma once

/// \file
/// Where the texture files that model files name are found. A model file names its textures
/// as its author's machine saw them: often in other letter case (real files name "CWALL02.JPG"
/// where the disk holds "CWALL02.jpg"), and sometimes in a folder of textures kept apart from
/// the models. A name is therefore looked up without regard to letter case, first in the
/// model's own folder and then in each texture folder a program adds, in the order added.

#include <string>
#include <vector>

namespace driftfield {

/// Adds a folder to search after the model's own; a folder already listed is not added twice.
void AddTextureFolder(const std::string &folder);
/// The folders added so far, in the order they are searched.
const std::vector<std::string> &TextureFolders();
void ClearTextureFolders();

/// The file that a texture name from a model file stands for. The name is relative: an absolute
/// name, or one that climbs out of its folder with "..", is refused, since a model file is
/// outside input and may not make us read whatever it names. Both / and \ separate folders.
/// Raises ETexture naming the texture and the model when the name is refused or no folder
/// holds the file.
std::string FindTextureFile(const std::string &textureName, const std::string &modelFileName);

} // namespace driftfield
