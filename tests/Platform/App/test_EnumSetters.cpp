// An enumeration's setter given a number that is none of its members (a cast, a value read from
// elsewhere) refuses it, naming the object, the setting, the value and the members; a member is
// taken as ever.
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Materials/Material.h>
#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/FogEnvironment.h>
#include <driftfield/Platform/Scene/LightSource.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace driftfield;

namespace {

// The cast checks nothing, so the number reaches the setter as it is. It also lets one table of
// plain ints serve setters of different enumeration types.
template <typename E> E Member(int number) { return static_cast<E>(number); }

TEST(PlatformEnumSetters, RefuseANumberThatIsNoMemberAndTakeTheLastMember) {
  // Declared before the material that is given it, and so destroyed after it.
  TComponent owner(nullptr);
  TGLCadencer cadencer(nullptr);
  cadencer.SetName("cadencer");
  TGLViewer viewer(nullptr);
  viewer.SetName("viewer");
  TGLCamera camera(nullptr);
  camera.SetName("camera");
  TGLLightSource light(nullptr);
  light.SetName("light");
  TMaterial material(&owner);
  TTexture texture;
  TGLFogEnvironment fog;
  // Each row holds a setter, the number of its last member and the full message expected for the
  // number after it. LightStyle has three members, 0 to 2, so Last is 2 and the message speaks of
  // 3. A member added at the end of an enumeration needs both Last and the message changed.
  // Components given a name above appear with class and name, the material, texture and fog with
  // their class alone.
  const struct {
    std::function<void(int)> Set;
    int Last;
    std::string Message;
  } cases[] = {
      {[&](int n) { cadencer.SetMode(Member<TCadencerMode>(n)); }, 1,
       "TGLCadencer cadencer: Mode 2 is none of cmASAP, cmManual"},
      {[&](int n) { cadencer.SetTimeReference(Member<TCadencerTimeReference>(n)); }, 1,
       "TGLCadencer cadencer: TimeReference 2 is none of cmPerformanceCounter, cmRTC"},
      {[&](int n) { viewer.SetVSync(Member<TVSyncMode>(n)); }, 1, "TGLViewer viewer: VSync 2 is none of vsmSync, vsmNoSync"},
      {[&](int n) { camera.SetCameraStyle(Member<TCameraStyle>(n)); }, 1,
       "TGLCamera camera: CameraStyle 2 is none of csPerspective, csOrthogonal"},
      {[&](int n) { light.SetLightStyle(Member<TLightStyle>(n)); }, 2,
       "TGLLightSource light: LightStyle 3 is none of lsSpot, lsOmni, lsParallel"},
      {[&](int n) { material.SetBlendingMode(Member<TBlendingMode>(n)); }, 3,
       "TMaterial: BlendingMode 4 is none of bmOpaque, bmTransparency, bmAdditive, bmAlphaTest"},
      {[&](int n) { texture.SetMagFilter(Member<TMagFilter>(n)); }, 1, "TTexture: MagFilter 2 is none of maNearest, maLinear"},
      {[&](int n) { texture.SetMinFilter(Member<TMinFilter>(n)); }, 5,
       "TTexture: MinFilter 6 is none of miNearest, miLinear, miNearestMipmapNearest, miLinearMipmapNearest, "
       "miNearestMipmapLinear, miLinearMipmapLinear"},
      {[&](int n) { texture.SetTextureMode(Member<TTextureMode>(n)); }, 3,
       "TTexture: TextureMode 4 is none of tmDecal, tmModulate, tmBlend, tmReplace"},
      {[&](int n) { texture.SetTextureWrap(Member<TTextureWrap>(n)); }, 3,
       "TTexture: TextureWrap 4 is none of twBoth, twNone, twVertical, twHorizontal"},
      {[&](int n) { fog.SetFogMode(Member<TFogMode>(n)); }, 2,
       "TGLFogEnvironment: FogMode 3 is none of fmLinear, fmExp, fmExp2"},
  };
  for (const auto &c : cases) {
    // The last member is the one a bound set one too low would refuse.
    EXPECT_NO_THROW(c.Set(c.Last)) << c.Message;
    try {
      c.Set(c.Last + 1);
      // Reached only when the setter took the number. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << "taken: " << c.Message;
    } catch (const EInvalidArgument &e) {
      // The whole text is compared, so a renamed member or a changed order in the list fails here
      // too.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

} // namespace
