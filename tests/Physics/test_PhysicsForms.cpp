/*
 * Reads form descriptions written as text into a bare root component and checks the physics and
 * terrain components that come out. The fixture registers the classes and teaches the root to
 * create children by class name. A test then passes a description to the reader and looks the
 * results up by name, in the root or, for scene objects, in the scene. Accepted values are checked
 * through the components' getters and in the ODE world and body behind them. Refused values are
 * checked by the text of the EFormError, which carries file name, line and property.
 */
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "ArchiveBytes.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace driftfield;

namespace {

// A root that holds whatever a description names, as a form does; the physics library stands
// here on its own, without the application's form.
class TPhysicsTestRoot : public TComponent {
public:
  using TComponent::TComponent;
  // The same name is used by SetUp's registration and by the "Form :" line of each description, so
  // the three have to change together.
  std::string ClassName() const override { return "TPhysicsTestRoot"; }
};

// One box element, 2 x 1 x 1 of density 1, at the element defaults.
const TArchiveBytes CrateElements =
    ConcatBytes({{2, 1},
                 ArchiveString("TODEElementBox"),
                 {2, 0},
                 ArchiveString("Box"),
                 {2, 0, 2, 0, 8, 2, 0, 8, 2, 0, 8, 15, 0, 0, 0x80, 0x3F},
                 {2, 0, 15, 0, 0, 0, 0x40, 15, 0, 0, 0x80, 0x3F, 15, 0, 0, 0x80, 0x3F}});

// Gives the bytes as text for a "bytes { }" value, each followed by a space; no bytes give an
// empty string.
std::string Hex(const TArchiveBytes &bytes) {
  std::string text;
  // Two hex digits, the space and the terminating zero fill the four characters exactly: 15
  // becomes "0F ". A longer format would be cut off by snprintf.
  char digits[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  return text;
}

class PhysicsForms : public ::testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before every test, so these registrations are repeated when several tests run in
    // one process.
    RegisterPhysicsClasses();
    RegisterComponentClass<TPhysicsTestRoot>("TPhysicsTestRoot");
    // Children are looked up among the registered component classes by the class name in the
    // description, and the root becomes their owner. The child's own name is not used here.
    PublishedClasses().Class("TPhysicsTestRoot").CreateChild =
        [](TComponent &root, const std::string &className, const std::string &) {
          return ComponentClasses().Create(className, &root);
        };
  }

  void Read(const std::string &text) {
    // The last argument loads files a description refers to; it throws, so a description read this
    // way has to carry its data inline.
    ReadFormDescription(root, text, "physics.form", [](const std::string &name) -> std::vector<std::uint8_t> {
      throw Exception("no file " + name);
    });
  }

  template <typename T> T &Component(const std::string &name) {
    // The cast gives null both for a missing component and for one of another type, so either ends
    // in the same "no ..." exception instead of a null reference.
    auto *found = dynamic_cast<T *>(root.FindComponent(name));
    if (!found)
      throw Exception("no " + name);
    return *found;
  }
  // The crate, a scene object, belongs to the scene rather than to the root.
  TGLODEDummy &Crate() {
    auto *crate = dynamic_cast<TGLODEDummy *>(Component<TScene>("Scene1").Objects().FindChild("crate"));
    if (!crate)
      throw Exception("no crate");
    return *crate;
  }

  // Declared before the root so that it is built first and destroyed last: the manager and the
  // bodies owned through the root go while the library is still alive.
  TODELibrary library;
  TPhysicsTestRoot root{nullptr};
};

TEST_F(PhysicsForms, TheEngineAloneReadsTheManagerTheSourceAndADummyWithItsSurface) {
  // The raw string is split in two to splice in the element bytes as hex, so the dummy gets its
  // box from the same archive bytes that CrateElements holds.
  Read(R"(
Form : TPhysicsTestRoot {
  OdeMan : TGLODEManager { StepFast = true; FastIterations = 12; Gravity = (0, 0, -9.5) }
  heights : TGLBitmapHDS { MaxPoolSize = 4096; InfiniteWrap = false }
  Scene1 : TScene {
    crate : TGLODEDummy {
      Position = (1, 2, 3)
      Manager = OdeMan
      ODEElementsData = bytes { )" +
       Hex(CrateElements) + R"( }
      Surface.Mu = 12.5
      Surface.Mu2 = 3
      Surface.Bounce = 0.25
      Surface.Bounce_Vel = 0.5
      Surface.SoftERP = 0.125
      Surface.SoftCFM = 0.0625
      Surface.Motion1 = 1
      Surface.Motion2 = 2
      Surface.Slip1 = 0.01
      Surface.Slip2 = 0.02
      Surface.RollingFrictionCoeff = 0.5
      Surface.RollingFrictionEnabled = true
      Surface.SurfaceMode = [csmMu2, csmBounce, csmSlip2]
    }
  }
}
)");
  auto &manager = Component<TGLODEManager>("OdeMan");
  EXPECT_TRUE(manager.StepFast());
  EXPECT_EQ(manager.FastIterations(), 12);
  dVector3 gravity;
  dWorldGetGravity(manager.World(), gravity);
  EXPECT_FLOAT_EQ(static_cast<float>(gravity[2]), -9.5f);

  auto &heights = Component<TGLBitmapHDS>("heights");
  EXPECT_EQ(heights.MaxPoolSize(), 4096);
  EXPECT_FALSE(heights.InfiniteWrap());

  // Bound, with the body where the dummy stands and the mass of its one 2 x 1 x 1 box.
  TGLODEDummy &crate = Crate();
  EXPECT_EQ(crate.Manager(), &manager);
  // An ASSERT, since the lines below read through this body; the element count and the manager's
  // object list are guarded in the same way.
  ASSERT_NE(crate.Body(), nullptr);
  const dReal *at = dBodyGetPosition(crate.Body());
  EXPECT_DOUBLE_EQ(at[0], 1);
  EXPECT_DOUBLE_EQ(at[2], 3);
  ASSERT_EQ(crate.Elements().Count(), 1);
  dMass mass;
  dBodyGetMass(crate.Body(), &mass);
  EXPECT_NEAR(mass.mass, 2, 1e-6);
  // The binding is checked from both ends: the dummy names its manager, and the manager lists the
  // dummy as its one object.
  ASSERT_EQ(manager.Objects().size(), 1u);
  EXPECT_EQ(manager.Objects()[0], &crate);

  const TODECollisionSurface &surface = crate.Surface();
  // The set is bits 0, 2 and 8; the mode word holds the library's flags for them.
  EXPECT_EQ(surface.SurfaceMode(), 261);
  EXPECT_EQ(surface.SurfaceParams.mode, dContactMu2 | dContactBounce | dContactSlip2);
  // In the same order as the written values below, which are compared by index.
  const double values[] = {surface.Mu(),      surface.Mu2(),     surface.Bounce(),  surface.Bounce_Vel(),
                           surface.SoftERP(), surface.SoftCFM(), surface.Motion1(), surface.Motion2(),
                           surface.Slip1(),   surface.Slip2()};
  const double written[] = {12.5, 3, 0.25, 0.5, 0.125, 0.0625, 1, 2, 0.01, 0.02};
  for (int i = 0; i < 10; ++i)
    EXPECT_DOUBLE_EQ(values[i], written[i]) << "value " << i;
  EXPECT_FLOAT_EQ(surface.RollingFrictionCoeff(), 0.5f);
  EXPECT_TRUE(surface.RollingFrictionEnabled());
}

TEST_F(PhysicsForms, AnEmptyModeSetClearsTheModeWord) {
  // An empty set is still a set and is accepted, unlike the bare csmMu2 without brackets that the
  // next test expects to be refused.
  Read(R"(Form : TPhysicsTestRoot { Scene1 : TScene { crate : TGLODEDummy { Surface.SurfaceMode = [] } } })");
  EXPECT_EQ(Crate().Surface().SurfaceParams.mode, 0);
}

TEST_F(PhysicsForms, AWrongValueNamesItsProperty) {
  // Components goes inside the form's braces; Message is what must follow the file and line in the
  // error, starting with the property's name.
  struct TCase {
    const char *Components;
    const char *Message;
  };
  const TCase cases[] = {
      {"OdeMan : TGLODEManager { FastIterations = 0 }",
       "FastIterations: TGLODEManager OdeMan: FastIterations 0 is not a number of iterations: give at least "
       "1"},
      {"heights : TGLBitmapHDS { MaxPoolSize = -1 }", "MaxPoolSize: MaxPoolSize cannot be negative"},
      {"Scene1 : TScene { crate : TGLODEDummy { Surface.SurfaceMode = [csmMu2, csmSlip3] } }",
       "Surface.SurfaceMode: unknown value csmSlip3"},
      {"Scene1 : TScene { crate : TGLODEDummy { Surface.SurfaceMode = csmMu2 } }",
       "Surface.SurfaceMode: expected a set"},
      {"Scene1 : TScene { crate : TGLODEDummy { Surface.Mu = true } }", "Surface.Mu: expected a number"},
      {"heights : TGLBitmapHDS { } Scene1 : TScene { crate : TGLODEDummy { Manager = heights } }",
       "Manager: heights is a TGLBitmapHDS"},
      {"Scene1 : TScene { crate : TGLODEDummy { ODEElementsData = bytes { 02 01 06 03 42 6F 78 } } }",
       "ODEElementsData: Class Box not found"},
      {"Scene1 : TScene { ground : TGLTerrainRenderer { TileSize = 1024 } }",
       "TileSize: TileSize 1024 is past the limit of 512"},
      {"Scene1 : TScene { ground : TGLTerrainRenderer { MaxCLODTriangles = 2000000 } }",
       "MaxCLODTriangles: MaxCLODTriangles 2000000 is past the limit of 1048576"},
  };
  for (const TCase &c : cases) {
    // A new root for each case, because names such as heights and Scene1 recur and a refused
    // description may leave components behind.
    TPhysicsTestRoot fresh(nullptr);
    const std::string text = std::string("Form : TPhysicsTestRoot { ") + c.Components + " }";
    try {
      ReadFormDescription(fresh, text, "physics.form", nullptr);
      ADD_FAILURE() << c.Components << " was read";
    } catch (const EFormError &e) {
      // Searched for as a part of the whole text, so the error may say more before or after it. An
      // exception of another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(std::string("physics.form:1: ") + c.Message), std::string::npos)
          << e.what();
    }
  }
}

TEST_F(PhysicsForms, SizesUpToTheirLimitsAreTakenAndAPictureBeyondIsRefused) {
  // A one-row, 8-bit grey BMP of the given width, written inline as hex. The grey level is x cut
  // to a byte, so it starts again at 0 when x reaches 256.
  auto pictureOf = [](int width) {
    return "heights : TGLBitmapHDS { Picture = bytes { " +
           Hex(EncodeBMP(GreyImage(width, 1, [](int x, int) { return static_cast<std::uint8_t>(x); }), 8)) +
           "} }";
  };
  // All three values sit exactly on their limits, which shows that the limits are inclusive; the
  // cases above refuse 1024 and 2000000 for the same two terrain properties.
  Read("Form : TPhysicsTestRoot { " + pictureOf(TGLBitmapHDS::MaxPictureSide) +
       " Scene1 : TScene { ground : TGLTerrainRenderer { TileSize = 512 MaxCLODTriangles = 1048576 } } }");
  EXPECT_EQ(Component<TGLBitmapHDS>("heights").Picture().Width(), 4096);

  // The fixture's root already holds a component called heights, so the refused picture is read
  // into a root of its own.
  TPhysicsTestRoot fresh(nullptr);
  try {
    ReadFormDescription(fresh, "Form : TPhysicsTestRoot { " + pictureOf(16384) + " }", "physics.form",
                        nullptr);
    ADD_FAILURE() << "a picture of 16384 x 1 was taken";
  } catch (const EFormError &e) {
    EXPECT_NE(
        std::string(e.what()).find("Picture: Picture 16384 x 1 is past the limit of 4096 pixels a side"),
        std::string::npos)
        << e.what();
  }
}

} // namespace
