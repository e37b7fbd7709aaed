/*
 * Connects textual property names in a form description to the setters of a TMaterial held inside
 * some component. The caller supplies a class name, a prefix and a function that reaches the
 * material from the object; the helpers wrap that function in handlers that run later, when a
 * value is read. Because values go through the setters of TMaterial and TTexture, their checks and
 * change notifications apply here as well. Front face values take a longer way, since TMaterial
 * accepts them only as a whole structure.
 */
#include <driftfield/Platform/Materials/MaterialProperties.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

namespace driftfield {

namespace {

using TMaterialOf = TMaterial &(*)(TComponent &object);

// The front face's properties are set as a whole, so each one is read, changed and set back.
void PublishFrontColour(const std::string &className, const std::string &property, TMaterialOf material,
                        TColorVector TFaceProperties::*colour) {
  // The function pointer and the member pointer are captured by value, as the handler outlives
  // this call. The member pointer lets one body serve the four colours.
  PublishProperty<TComponent>(className, property, [material, colour](TComponent &o, const TFormValue &v) {
    TFaceProperties front = material(o).FrontProperties();
    front.*colour = v.AsColor();
    material(o).SetFrontProperties(front);
  });
}

// The prefix Material gives names such as Material.FrontProperties.Shininess; the dots are part of
// the property name.
void PublishFrontProperties(const std::string &className, const std::string &prefix, TMaterialOf material) {
  const std::string f = prefix + ".FrontProperties.";
  PublishFrontColour(className, f + "Ambient", material, &TFaceProperties::Ambient);
  PublishFrontColour(className, f + "Diffuse", material, &TFaceProperties::Diffuse);
  PublishFrontColour(className, f + "Specular", material, &TFaceProperties::Specular);
  PublishFrontColour(className, f + "Emission", material, &TFaceProperties::Emission);
  PublishProperty<TComponent>(className, f + "Shininess", [material](TComponent &o, const TFormValue &v) {
    const int shininess = v.AsInteger();
    // Tested before the material is touched, so a refused value changes nothing. 0 and 128 pass,
    // -1 and 129 throw; fixed-function GL accepts the same range for its specular exponent.
    if (shininess < 0 || shininess > 128)
      throw EFormValueError("Shininess lies from 0 to 128");
    // Starting from a copy of the current values keeps the four colours as they were, whichever
    // order the properties arrive in.
    TFaceProperties front = material(o).FrontProperties();
    front.Shininess = shininess;
    material(o).SetFrontProperties(front);
  });
}

void PublishTexture(const std::string &className, const std::string &prefix, TMaterialOf material) {
  const std::string t = prefix + ".Texture.";
  // Goes from the component to its material and on to the texture, so that setters of TTexture can
  // be published for a class that is itself only a TComponent.
  auto texture = [material](TComponent &o) -> TTexture & { return material(o).Texture(); };
  PublishSetter<TComponent>(className, t + "Disabled", &TTexture::SetDisabled, texture);
  // The source name is passed along for the error message. Loading a picture does not show it by
  // itself: a texture starts out disabled, so a form must also set Disabled to false, before or
  // after the image.
  PublishProperty<TComponent>(className, t + "Image", [texture](TComponent &o, const TFormValue &v) {
    texture(o).LoadImageFromBytes(v.AsBytes(), v.BytesSource());
  });
  // The strings are what a form may write for the value. A new enumerator needs an entry here, in
  // the setter's own list of names and in the switch that translates it for GL.
  PublishEnum<TComponent>(className, t + "MagFilter", &TTexture::SetMagFilter,
                          {{"maNearest", TMagFilter::maNearest}, {"maLinear", TMagFilter::maLinear}},
                          texture);
  // Choosing one of the four names with Mipmap in them also decides how the picture is uploaded,
  // not just how it is sampled.
  PublishEnum<TComponent>(className, t + "MinFilter", &TTexture::SetMinFilter,
                          {{"miNearest", TMinFilter::miNearest},
                           {"miLinear", TMinFilter::miLinear},
                           {"miNearestMipmapNearest", TMinFilter::miNearestMipmapNearest},
                           {"miLinearMipmapNearest", TMinFilter::miLinearMipmapNearest},
                           {"miNearestMipmapLinear", TMinFilter::miNearestMipmapLinear},
                           {"miLinearMipmapLinear", TMinFilter::miLinearMipmapLinear}},
                          texture);
  PublishEnum<TComponent>(className, t + "TextureMode", &TTexture::SetTextureMode,
                          {{"tmDecal", TTextureMode::tmDecal},
                           {"tmModulate", TTextureMode::tmModulate},
                           {"tmBlend", TTextureMode::tmBlend},
                           {"tmReplace", TTextureMode::tmReplace}},
                          texture);
  // The names tell the direction that repeats: twVertical repeats along T and clamps S,
  // twHorizontal the reverse.
  PublishEnum<TComponent>(className, t + "TextureWrap", &TTexture::SetTextureWrap,
                          {{"twBoth", TTextureWrap::twBoth},
                           {"twNone", TTextureWrap::twNone},
                           {"twVertical", TTextureWrap::twVertical},
                           {"twHorizontal", TTextureWrap::twHorizontal}},
                          texture);
}

} // namespace

// The material function is called anew whenever a value is set, so it must give the material of
// the object passed in and not one fixed beforehand.
void PublishMaterialProperties(const std::string &className, const std::string &prefix,
                               TMaterialOf material) {
  PublishFrontProperties(className, prefix, material);
  auto reach = [material](TComponent &o) -> TMaterial & { return material(o); };
  // Published as a reference to another component, unlike the plain values around it. It works
  // together with LibMaterialName, which picks the material inside that library.
  PublishReference<TComponent>(className, prefix + ".MaterialLibrary", &TMaterial::SetMaterialLibrary, reach);
  PublishSetter<TComponent>(className, prefix + ".LibMaterialName", &TMaterial::SetLibMaterialName, reach);
  PublishTexture(className, prefix, material);
  PublishEnum<TComponent>(className, prefix + ".BlendingMode", &TMaterial::SetBlendingMode,
                          {{"bmOpaque", TBlendingMode::bmOpaque},
                           {"bmTransparency", TBlendingMode::bmTransparency},
                           {"bmAdditive", TBlendingMode::bmAdditive},
                           {"bmAlphaTest", TBlendingMode::bmAlphaTest}},
                          reach);
  PublishSetter<TComponent>(className, prefix + ".AlphaCutoff", &TMaterial::SetAlphaCutoff, reach);
}

} // namespace driftfield
