// Texture names from model files: found in any letter case next to the model or in the added
// texture folders, and never outside them.

#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Materials/TextureFiles.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Builds a small tree of one-byte files under the temporary folder for each test and removes it
// afterwards. The process id in the folder name keeps test programs that run side by side apart.
class TextureFiles : public testing::Test {
protected:
  TextureFiles() : root_(fs::temp_directory_path() / ("texture-files-" + std::to_string(getpid()))) {
    // both.png lies in both folders to show which is searched first, and folder.png is a
    // directory, so that a name matching something other than a file can be tried.
    for (const char *file :
         {"models/CWALL02.jpg", "models/maps/Stone.TGA", "models/both.png", "shared/both.png",
          "shared/Shared.png", "shared/maps/deep.rgb", "models/folder.png/inside"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    // The list of added folders is shared by the whole process, so it is emptied before and after
    // each test.
    ClearTextureFolders();
  }
  ~TextureFiles() override {
    ClearTextureFolders();
    fs::remove_all(root_);
  }
  std::string Path(const std::string &relative) const { return (root_ / relative).string(); }
  // ship.3ds is not created; its path supplies the folder to search and the name quoted in errors.
  std::string Find(const std::string &name) const { return FindTextureFile(name, Path("models/ship.3ds")); }

  fs::path root_;
};

TEST_F(TextureFiles, NamesAreFoundInAnyLetterCaseFirstNextToTheModelThenInTheAddedFolders) {
  AddTextureFolder(Path("shared"));
  AddTextureFolder(Path("shared"));
  EXPECT_EQ(TextureFolders().size(), 1u);
  struct Case {
    const char *name;
    const char *found;
  };
  for (const Case &c :
       {Case{"CWALL02.JPG", "models/CWALL02.jpg"}, Case{"cwall02.jpg", "models/CWALL02.jpg"},
        Case{"MAPS\\STONE.TGA", "models/maps/Stone.TGA"}, Case{"./maps//stone.tga", "models/maps/Stone.TGA"},
        Case{"both.png", "models/both.png"}, Case{"SHARED.PNG", "shared/Shared.png"},
        Case{"Maps\\Deep.RGB", "shared/maps/deep.rgb"}}) {
    SCOPED_TRACE(c.name);
    // Letter case counts in this comparison, so the spelling on disk must come back and not the
    // one asked for.
    EXPECT_EQ(fs::path(Find(c.name)), fs::path(Path(c.found)));
  }
}

TEST_F(TextureFiles, AbsoluteNamesParentReferencesAndMissingFilesAreRefusedWithTheirCause) {
  AddTextureFolder(Path("shared"));
  struct Case {
    std::string name;
    const char *cause;
  };
  // Several refused names, such as maps/../../shared/both.png, lead to files that do exist, so the
  // refusal comes from the form of the name and not from a failed search.
  for (const Case &c :
       {Case{Path("models/both.png"), "absolute name"}, Case{"C:\\MAPS\\STONE.TGA", "absolute name"},
        Case{"\\maps\\stone.tga", "absolute name"}, Case{"../models/both.png", "parent folder"},
        Case{"maps/../../shared/both.png", "parent folder"}, Case{"..\\both.png", "parent folder"},
        Case{"missing.png", "Cannot find"}, Case{"folder.png", "Cannot find"}, Case{"/", "absolute name"},
        Case{"./", "names no file"}}) {
    SCOPED_TRACE(c.name);
    try {
      Find(c.name);
      ADD_FAILURE() << "accepted";
    } catch (const ETexture &e) {
      EXPECT_NE(e.Message().find("\"" + c.name + "\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("ship.3ds"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
    }
  }
}

} // namespace
