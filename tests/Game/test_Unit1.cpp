/*
 * Builds the game's main form as the program does and checks its start, its failures at start, and
 * what a frame does to ship, disks and status panel. Most tests use a fixture that creates the
 * form in the assets directory and then drive frames by calling the cadencer's progress handler
 * directly, with times of their own choosing. The tests of a failing start create the form
 * themselves, from an empty directory or a spoiled description. The exception handler, the random
 * seed, the registered description and the current directory are all shared by the process, so
 * they are set before CreateForm1 and put back afterwards where later tests depend on them.
 */
#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/EmbeddedResources.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GameRandom.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Runs in a directory for the time of a test: the game reads its models from the current one.
class TWorkingDirectory {
public:
  // The old directory is stored before the change, since members are initialised ahead of the
  // constructor's body.
  explicit TWorkingDirectory(const fs::path &dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  // Restoring it in the destructor also covers a failed assertion or an exception that leaves the
  // scope early.
  ~TWorkingDirectory() { fs::current_path(previous_); }

private:
  fs::path previous_;
};

// The main form as the program makes it, started where the models are, with the generator at
// its start and the errors that the application would show collected.
class GameForm : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler is in place before the form is made, so errors raised during creation are
    // collected too.
    Application().OnException = [this](const std::string &message) { shown.push_back(message); };
    RegisterGameClasses();
    // Creating the form draws the disks' places from this generator, so the seed must be set
    // before CreateForm1 for the places to repeat.
    RandSeed() = 0;
    // The change of directory lasts until SetUp returns; the models are loaded by then and the
    // test bodies run in the original directory.
    TWorkingDirectory assets(fs::path(DRIFTFIELD_SOURCE_DIR) / "assets");
    form = CreateForm1();
  }
  // The handler holds a pointer to this fixture, so it must go before the fixture does.
  void TearDown() override { Application().OnException = nullptr; }

  TBaseSceneObject *Disk(int i) const { return form->dummyDisks->Children(i); }
  float GroundUnder(float x, float y) const { return form->terrainRenderer->HeightAtPoint({x, y, 0, 1}); }
  // One frame of 0.01 s without a timer or a window loop. The time passed is 1 at every call, so a
  // test of the frame rate has to call the handler with advancing times instead.
  void Frame() { form->GLCadencer1Progress(form->GLCadencer1, 0.01, 1); }

  std::vector<std::string> shown;
  std::unique_ptr<TForm1> form;
};

// The angle of a disk's roll: its Up starts as (0, 1, 0) and turns about Z.
double RollDegrees(const TBaseSceneObject &disk) {
  const TVector up = disk.Up().AsVector();
  // A roll by t turns Up to (-sin t, cos t), so atan2(-X, Y) gives t back: Up = (-1, 0, 0) reads
  // as 90.
  double degrees = std::atan2(-up.X, up.Y) * 180 / 3.14159265358979323846;
  // Negative angles move up by a full turn, so -90 becomes 270. The margin of half a degree keeps
  // a roll of 0 that comes out as a tiny negative number near 0 instead of 360.
  return degrees < -0.5 ? degrees + 360 : degrees;
}

TEST_F(GameForm, TheTenDisksTakeTheSamePlacesAtEveryRun) {
  struct Place {
    float x, y;
    double roll;
  };
  // The table depends on the generator and on the order of the draws: one more draw, or x and y
  // swapped, shifts the values that follow.
  const Place places[DiskCount] = {{0, -430, 98},    {-335, -80, 170}, {35, -29, 330},  {183, 163, 303},
                                   {-358, -81, 167}, {123, -139, 314}, {143, 488, 297}, {-10, -71, 213},
                                   {4, 325, 254},    {-278, 340, 231}};
  ASSERT_EQ(form->dummyDisks->Count(), DiskCount);
  for (int i = 0; i < DiskCount; ++i) {
    SCOPED_TRACE("disk " + std::to_string(i));
    const TVector p = Disk(i)->Position().AsVector();
    // The places are whole numbers, which a float holds exactly at this size, so exact comparison
    // is right; the roll goes through trigonometry and needs a tolerance.
    EXPECT_EQ(p.X, places[i].x);
    EXPECT_EQ(p.Y, places[i].y);
    EXPECT_EQ(p.Z, GroundUnder(p.X, p.Y) + DiskHoverHeight);
    EXPECT_NEAR(RollDegrees(*Disk(i)), places[i].roll, 1e-3);
    EXPECT_EQ(Disk(i)->Direction().AsVector(), (TVector{0, 0, 1, 0}));
  }
}

TEST_F(GameForm, RandomSignAndRandomFollowTheGenerator) {
  RandSeed() = 0;
  EXPECT_EQ(Random(500), 0);
  // The state moves on even when the number drawn is 0, so the next draw starts from 1.
  EXPECT_EQ(RandSeed(), 1u);
  EXPECT_EQ(RandomSign(), -1);
  int counts[3] = {0, 0, 0};
  // The sign shifted by one is the index: -1 counts in 0 and 1 in 2, so the middle slot would
  // catch a sign of 0, which must not occur.
  for (int i = 0; i < 10000; ++i)
    ++counts[RandomSign() + 1];
  EXPECT_EQ(counts[1], 0);
  // For a fair sign the spread over 10000 draws is 50, so 300 leaves six times that.
  EXPECT_NEAR(counts[0], 5000, 300);
  for (int i = 0; i < 1000; ++i) {
    const int r = Random(360);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 360);
  }
}

TEST_F(GameForm, TheSceneAfterStart) {
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(shown.empty()) << shown.front();
  ASSERT_NE(form->Scene1, nullptr);
  const TBaseSceneObject &root = form->Scene1->Objects();
  // The children are compared by index, so adding or moving an object at the root of the form's
  // description changes the checks below.
  ASSERT_EQ(root.Count(), 4);
  EXPECT_EQ(root.Children(0), form->dummyNave);
  EXPECT_EQ(root.Children(1), form->dummyDisks);
  EXPECT_EQ(root.Children(2), form->disk);
  EXPECT_EQ(root.Children(3), form->terrainRenderer);
  ASSERT_EQ(form->terrainRenderer->Count(), 1);
  auto *collider = dynamic_cast<TGLODETerrainCollider *>(form->terrainRenderer->Children(0));
  ASSERT_NE(collider, nullptr);
  EXPECT_EQ(collider->TerrainRenderer(), form->terrainRenderer);
  EXPECT_EQ(collider->Manager(), form->OdeMan);
  EXPECT_EQ(form->terrainRenderer->HeightDataSource(), form->GLBitmapHDS1);
  // The exact comparisons include the fourth component, which is 0 for a scale and 1 for a
  // position.
  EXPECT_EQ(form->terrainRenderer->Scale().AsVector(), (TVector{4, 4, 0.75f, 0}));
  EXPECT_EQ(form->dummyNave->Name(), "dummyNave");
  EXPECT_EQ(form->dummyNave->Position().AsVector(), (TVector{0, 0, -3, 1}));
  EXPECT_EQ(form->camera->Parent(), form->dummyNave);
  EXPECT_EQ(form->GLLightSource1->Parent(), form->camera);
  EXPECT_FLOAT_EQ(form->camera->DepthOfView(), 1500);
  for (int i = 0; i < form->dummyDisks->Count(); ++i) {
    // The disks are proxies of one master, so the model is loaded once, into form->disk.
    auto *proxy = dynamic_cast<TGLProxyObject *>(Disk(i));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->MasterObject(), form->disk);
  }

  // Both models are loaded, the ship's at a tenth of its size inside the ship's frame.
  EXPECT_GT(form->disk->MeshList().Count(), 0);
  EXPECT_GT(form->ffNave->MeshList().Count(), 0);
  EXPECT_EQ(form->ffNave->Parent(), form->dummyNave);
  EXPECT_EQ(form->ffNave->Scale().AsVector(), (TVector{0.1f, 0.1f, 0.1f, 0}));
  EXPECT_EQ(form->disk->MaterialLibrary(), form->matLib);
  EXPECT_EQ(form->GLBitmapHDS1->Picture().Width(), 256);
  EXPECT_EQ(form->GLBitmapHDS1->MaxPoolSize(), 0);

  // The camera rides 1 behind the ship and 0.5 above it, looking along the ship.
  const TVector eye = form->camera->AbsolutePosition();
  // With the ship at (0, 0, -3) and its nose along +Y, 1 behind is y = -1 and 0.5 above is z =
  // -2.5.
  EXPECT_NEAR(eye.Y, -1, 1e-6);
  EXPECT_NEAR(eye.Z, -2.5, 1e-6);
  EXPECT_NEAR(form->camera->AbsoluteDirection().Y, 1, 1e-6);
  EXPECT_NEAR(form->camera->AbsoluteUp().Z, 1, 1e-6);

  EXPECT_EQ(form->viewer->Camera(), form->camera);
  EXPECT_EQ(form->viewer->Width(), 545);
  EXPECT_EQ(form->GLCadencer1->Scene(), form->Scene1);
  EXPECT_TRUE(form->GLCadencer1->OnProgress);
  EXPECT_EQ(form->GLCadencer1->Mode(), TCadencerMode::cmASAP);
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->Width(), 696);

  TGLLibMaterial *ground = form->matLib->LibMaterialByName("LibMaterial");
  ASSERT_NE(ground, nullptr);
  const TTexture &texture = ground->Material().Texture();
  EXPECT_FALSE(texture.Disabled());
  EXPECT_EQ(texture.Image().Width(), 512);
  EXPECT_EQ(texture.Image().Height(), 512);
  EXPECT_EQ(texture.TextureMode(), TTextureMode::tmDecal);
  EXPECT_EQ(texture.MinFilter(), TMinFilter::miLinearMipmapLinear);
}

TEST(GameStart, AMissingDiskModelIsShownOnceAndStopsTheRestOfFormCreate) {
  std::vector<std::string> shown;
  Application().OnException = [&shown](const std::string &message) { shown.push_back(message); };
  RegisterGameClasses();
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  const fs::path empty = fs::temp_directory_path() / ("no-models-" + std::to_string(getpid()));
  fs::create_directories(empty);
  std::unique_ptr<TForm1> form;
  {
    // The inner block puts the old directory back before remove_all, so the process is not
    // standing in the directory it deletes; the form is declared outside to outlive the block.
    TWorkingDirectory here(empty);
    form = CreateForm1();
  }
  fs::remove_all(empty);
  Application().OnException = nullptr;
  // One message only: the first failure ends FormCreate, so the ship's model, which is missing as
  // well, is not reported.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("disk.3ds"), std::string::npos) << shown[0];
  EXPECT_EQ(form->dummyDisks->Count(), 0);
  EXPECT_EQ(form->ffNave->MeshList().Count(), 0) << "the ship's model comes after the disk's";
  EXPECT_EQ(form->terrainRenderer->Count(), 0) << "no terrain collider either";
  // The form itself is whole: frames run.
  form->GLCadencer1Progress(form->GLCadencer1, 0.01, 1);
  EXPECT_TRUE(form->Invalidated());
}

// The player sees a start-up error in the window (title and band), not only on stderr: the
// form is the program's main form while FormCreate runs.
TEST(GameStart, AnErrorWhileTheFormIsCreatedReachesItsWindow) {
  // No OnException handler is set here, unlike in the test above, so the error takes the
  // application's own way to the main form.
  RegisterGameClasses();
  const fs::path empty = fs::temp_directory_path() / ("no-models-shown-" + std::to_string(getpid()));
  fs::create_directories(empty);
  std::unique_ptr<TForm1> form;
  {
    TWorkingDirectory here(empty);
    form = CreateForm1();
  }
  fs::remove_all(empty);
  EXPECT_EQ(Application().MainForm(), form.get());
  EXPECT_NE(form->MessageText().find("disk.3ds"), std::string::npos) << form->MessageText();
  // Destroying the form must also clear the application's pointer to it, or MainForm() would be
  // left dangling.
  form.reset();
  EXPECT_EQ(Application().MainForm(), nullptr);
}

TEST_F(GameForm, TheShipIsABodyAtRestWhereTheFormPutsIt) {
  TGLODEDynamicBehaviour *behaviour = form->dummyNave->Behaviours().Find<TGLODEDynamicBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->Manager(), form->OdeMan);
  ASSERT_NE(behaviour->Body(), nullptr);
  const dReal *p = dBodyGetPosition(behaviour->Body());
  EXPECT_DOUBLE_EQ(p[2], -3);
  // No gravity, no push, no contact (the ground lies well below): it stays.
  for (int i = 0; i < 20; ++i)
    Frame();
  const TVector ship = form->dummyNave->AbsolutePosition();
  EXPECT_NEAR(ship.X, 0, 1e-6);
  EXPECT_NEAR(ship.Y, 0, 1e-6);
  EXPECT_NEAR(ship.Z, -3, 1e-6);
  EXPECT_NEAR(form->dummyNave->Direction().Y(), 1, 1e-6);
  EXPECT_NEAR(form->dummyNave->Up().Z(), 1, 1e-6);
  // This backs the claim of no contact: the ship's box is 1 high and centred at -3, so its
  // underside is at -3.5.
  EXPECT_LT(GroundUnder(0, 0), -3.5f);
}

TEST(GameStart, ADescriptionThatCannotBeReadIsShownAndRunsNothing) {
  std::vector<std::string> shown;
  Application().OnException = [&shown](const std::string &message) { shown.push_back(message); };
  RegisterGameClasses();
  const std::vector<std::uint8_t> &carried = *FindEmbeddedResource("Unit1.form");
  // The description is copied into a string so that the edit does not touch the registered bytes.
  std::string text(carried.begin(), carried.end());
  // Fails late, after the cadencer's OnProgress has been bound.
  const std::size_t at = text.find("HeightDataSource = GLBitmapHDS1");
  ASSERT_NE(at, std::string::npos);
  // 31 is the length of the text searched for, and the two have to change together; the
  // replacement is one character shorter.
  text.replace(at, 31, "HeightDataSource = nothingHere");
  // Registering under the same name puts the spoiled text in place of the carried one, so
  // CreateForm1 reads it.
  RegisterEmbeddedResource("Unit1.form", reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
  std::unique_ptr<TForm1> form = CreateForm1();
  RegisterGameClasses(); // the carried description again, for the tests that follow
  Application().OnException = nullptr;

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("no component named nothingHere"), std::string::npos) << shown[0];
  // rfind from position 0 can match only at the start, so this checks that the message begins with
  // the description's name.
  EXPECT_EQ(shown[0].rfind("Unit1.form:", 0), 0u) << shown[0];
  auto *cadencer = dynamic_cast<TGLCadencer *>(form->FindComponent("GLCadencer1"));
  ASSERT_NE(cadencer, nullptr);
  // OnProgress was already bound when reading failed, so the cadencer must be off, or it would run
  // frames on a half-read form.
  EXPECT_FALSE(cadencer->Enabled());
  cadencer->Progress(); // nothing runs, nothing breaks
}

TEST_F(GameForm, ADiskCloserThanThePickupDistanceMoves) {
  const TVector ship = form->dummyNave->AbsolutePosition();
  // The first two disks sit 0.01 either side of 4.4 along one axis. The third is off on all three,
  // the root of 9 + 4 + 6.25, so the distance has to be measured in space.
  Disk(0)->Position().SetPoint(ship.X + 4.39f, ship.Y, ship.Z);
  Disk(1)->Position().SetPoint(ship.X, ship.Y - 4.41f, ship.Z);
  Disk(2)->Position().SetPoint(ship.X + 3, ship.Y + 2, ship.Z + 2.5f); // about 4.387 away
  Frame();
  EXPECT_NE(Disk(0)->Position().X(), ship.X + 4.39f);
  EXPECT_EQ(Disk(1)->Position().Y(), ship.Y - 4.41f) << "4.41 is out of reach";
  EXPECT_NE(Disk(2)->Position().X(), ship.X + 3);
  EXPECT_EQ(form->DisksReached(), 2);
  ASSERT_NE(form->statusPanel, nullptr);
  EXPECT_EQ(form->statusPanel->Lines().at(1), "Disks reached  2");
  const TVector moved = Disk(0)->Position().AsVector();
  // Random(500) gives 0 to 499 and a sign is put on it, so 499 is the furthest a coordinate can
  // be.
  EXPECT_LE(std::fabs(moved.X), 499);
  EXPECT_EQ(moved.Z, GroundUnder(moved.X, moved.Y) + DiskHoverHeight);
}

TEST_F(GameForm, DisksReachedInOneFrameMoveInChildOrder) {
  const TVector ship = form->dummyNave->AbsolutePosition();
  // Disk 5 is put in reach before disk 2, so the outcome shows the order of the children and not
  // that of these calls.
  Disk(5)->Position().SetPoint(ship.X, ship.Y, ship.Z);
  Disk(2)->Position().SetPoint(ship.X, ship.Y, ship.Z);
  const double rollBefore = RollDegrees(*Disk(2));
  // The seed is read after the form has drawn its own places and right before the frame, so the
  // replay starts from the same state.
  const std::uint32_t seed = RandSeed();
  Frame();
  // Replaying the generator: the first draws went to disk 2, the next to disk 5.
  RandSeed() = seed;
  // Fresh proxies have not been rolled yet, so the roll read from them is just the angle drawn.
  TGLProxyObject first(nullptr), second(nullptr);
  form->PlaceDisk(&first);
  form->PlaceDisk(&second);
  EXPECT_EQ(Disk(2)->Position().AsVector(), first.Position().AsVector());
  EXPECT_EQ(Disk(5)->Position().AsVector(), second.Position().AsVector());
  // The new roll turns the disk further from where it stood.
  const double turned = std::fmod(RollDegrees(*Disk(2)) - rollBefore + 720, 360);
  EXPECT_NEAR(turned, RollDegrees(first), 1e-3);
}

TEST_F(GameForm, AFrameAsksForAPaintAndLeavesFarDisksAlone) {
  std::vector<TVector> before;
  for (int i = 0; i < DiskCount; ++i)
    before.push_back(Disk(i)->Position().AsVector());
  // In manual mode a frame runs when Progress is called. Unlike Frame(), this goes through the
  // cadencer and so also tests the binding of its handler.
  form->GLCadencer1->SetMode(TCadencerMode::cmManual);
  form->GLCadencer1->Progress();
  EXPECT_TRUE(form->Invalidated());
  for (int i = 0; i < DiskCount; ++i)
    EXPECT_EQ(Disk(i)->Position().AsVector(), before[static_cast<std::size_t>(i)]);
  EXPECT_EQ(form->DisksReached(), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(GameForm, TheStatusPanelShowsTheFrameRateOverTheLastHalfSecond) {
  ASSERT_NE(form->statusPanel, nullptr);
  EXPECT_EQ(form->statusPanel->Left(), 568);
  EXPECT_EQ(form->statusPanel->Lines().at(0), "FPS  --") << "no frame has run";
  EXPECT_EQ(form->statusPanel->Lines().at(1), "Disks reached  0");
  double now = 2.5; // the first frame comes after the loading
  // Forty frames of 0.02 s last 0.8 s, more than the half second measured, so the window holds
  // only these frames: 25 in 0.5 s is 50.0.
  for (int i = 0; i < 40; ++i, now += 0.02)
    form->GLCadencer1Progress(form->GLCadencer1, 0.02, now);
  EXPECT_EQ(form->statusPanel->Lines().at(0), "FPS  50.0");
  for (int i = 0; i < 40; ++i, now += 0.04)
    form->GLCadencer1Progress(form->GLCadencer1, 0.04, now);
  // These forty frames last 1.6 s, long enough for the faster ones to have dropped out of the
  // window; a mean over the whole run would lie above 25.
  EXPECT_EQ(form->statusPanel->Lines().at(0), "FPS  25.0");
}

} // namespace
