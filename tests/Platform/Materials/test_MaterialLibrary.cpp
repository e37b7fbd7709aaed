/*
 * Checks how materials in a library get unique names and are found by them, and how a material
 * that refers to a library entry by name follows changes in that library. The tests change the
 * library and then ask the material again, so an outdated cached answer would show. The texture
 * tests cover failed image loads and when the change callback fires.
 */
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

TEST(MaterialLibrary, RepeatedNamesGetTheFirstFreeNumber) {
  TGLMaterialLibrary library(nullptr);
  // A taken name gets the lowest free number from 1 appended to the name as asked for. The second
  // R becomes R1, so the later request for R1 finds it taken and turns into R11, not R3.
  const std::vector<std::string> asked = {"R", "R", "R", "bump_B", "bump_B", "R1", "LibMaterial"};
  std::vector<std::string> given;
  for (const std::string &name : asked)
    given.push_back(library.AddMaterial(name)->Name());
  // "R1" was taken by the second "R" when it was asked for.
  EXPECT_EQ(given, (std::vector<std::string>{"R", "R1", "R2", "bump_B", "bump_B1", "R11", "LibMaterial"}));
  // Without an argument the name starts from LibMaterial, which the loop has already used.
  EXPECT_EQ(library.AddMaterial()->Name(), "LibMaterial1");

  // Renaming follows the same rule, and a material keeps its own name.
  TGLLibMaterial *bump = library.LibMaterialByName("bump_B1");
  // R, R1 and R2 are in use by now, so 3 is the first free number.
  bump->SetName("R");
  EXPECT_EQ(bump->Name(), "R3");
  TGLLibMaterial *r2 = library.LibMaterialByName("R2");
  r2->SetName("R");
  EXPECT_EQ(r2->Name(), "R2") << "its own name does not count as taken";
}

TEST(MaterialLibrary, FindsByExactName) {
  TGLMaterialLibrary library(nullptr);
  TGLLibMaterial *ground = library.AddMaterial("Ground");
  EXPECT_EQ(library.LibMaterialByName("Ground"), ground);
  EXPECT_EQ(library.LibMaterialByName("ground"), nullptr);
  EXPECT_EQ(library.LibMaterialByName(""), nullptr);
  EXPECT_EQ(library.IndexOf(ground), 0);
  library.DeleteMaterial(0);
  EXPECT_EQ(library.LibMaterialByName("Ground"), nullptr);
}

TEST(MaterialLibrary, MaterialForgetsALibraryThatGoes) {
  TComponent user(nullptr);
  TMaterial material(&user);
  {
    // The library lives in the inner block, so the material outlives it; the material is detached
    // while the library still exists.
    TGLMaterialLibrary library(nullptr);
    library.AddMaterial("LibMaterial");
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("LibMaterial");
    EXPECT_NE(material.LibMaterial(), nullptr);
    material.SetMaterialLibrary(nullptr);
    EXPECT_EQ(material.LibMaterial(), nullptr);
  }
}

// The name is resolved once and the answer kept; whatever could make the name find another
// material, or none, is seen at the next use.
TEST(MaterialLibrary, AResolvedNameFollowsDeletionsRenamesAndAdditions) {
  TComponent user(nullptr);
  TMaterial material(&user);
  TGLMaterialLibrary library(nullptr);
  library.AddMaterial("Other");
  TGLLibMaterial *hull = library.AddMaterial("Hull");
  material.SetMaterialLibrary(&library);
  material.SetLibMaterialName("Hull");
  EXPECT_EQ(material.LibMaterial(), hull);

  hull->SetName("Deck");
  EXPECT_EQ(material.LibMaterial(), nullptr) << "renamed away";
  hull->SetName("Hull");
  EXPECT_EQ(material.LibMaterial(), hull) << "renamed back";

  library.DeleteMaterial(library.IndexOf(hull));
  EXPECT_EQ(material.LibMaterial(), nullptr) << "deleted";
  // The new material may get the address of the deleted one, so the null check before this line is
  // what proves that the name is resolved afresh.
  TGLLibMaterial *again = library.AddMaterial("Hull");
  EXPECT_EQ(material.LibMaterial(), again) << "added under the name";

  TGLMaterialLibrary second(nullptr);
  TGLLibMaterial *secondHull = second.AddMaterial("Hull");
  material.SetMaterialLibrary(&second);
  EXPECT_EQ(material.LibMaterial(), secondHull) << "another library";
  // second is declared after material and so destroyed before it; detaching first leaves the
  // material no pointer to it.
  material.SetMaterialLibrary(nullptr);
}

TEST(Texture, AnImageThatCannotBeLoadedRaisesETextureAndKeepsThePicture) {
  TTexture texture;
  TPicture picture;
  picture.SetPixels(1, 1, {255, 255, 255, 255});
  texture.SetImage(picture);

  try {
    texture.LoadImageFromFile("no such picture.jpg");
    FAIL() << "no error";
  } catch (const ETexture &e) {
    EXPECT_NE(std::string(e.what()).find("no such picture.jpg"), std::string::npos) << e.what();
  }
  EXPECT_THROW(texture.LoadImageFromBytes({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, "stored picture"),
               ETexture);
  // Both failed loads must leave the earlier white pixel in place.
  EXPECT_EQ(texture.Image().Width(), 1);
  EXPECT_EQ(texture.Image().Pixels()[0], 255);
}

TEST(Texture, DefaultsAndChangeNotification) {
  TTexture texture;
  EXPECT_TRUE(texture.Disabled());
  EXPECT_EQ(texture.MagFilter(), TMagFilter::maLinear);
  EXPECT_EQ(texture.MinFilter(), TMinFilter::miLinearMipmapLinear);
  EXPECT_EQ(texture.TextureMode(), TTextureMode::tmDecal);
  EXPECT_EQ(texture.TextureWrap(), TTextureWrap::twBoth);
  int changes = 0;
  texture.OnChange = [&changes] { ++changes; };
  texture.SetDisabled(false);
  texture.SetDisabled(false);
  texture.SetTextureMode(TTextureMode::tmModulate);
  // Enabling counts once, repeating the same value counts nothing, and going from tmDecal to
  // tmModulate counts again.
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(texture.IsActive()) << "no picture yet";
}

} // namespace
