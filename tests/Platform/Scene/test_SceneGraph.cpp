/*
 * Checks the scene tree and what hangs on it: matrices built from position, direction, up and
 * scale, change announcements, parent and scene links, and behaviours stored as bytes. A change to
 * an object travels up to the scene's listeners and down to the cached absolute matrices of its
 * children. Class registries create children and behaviours by name, so classes must be registered
 * before such a call.
 */
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

void ExpectNear(const TVector &actual, const TVector &expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

void ExpectNear(const TMatrix &actual, const TMatrix &expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    ExpectNear(actual[r], expected[r], tolerance);
  }
}

TEST(SceneObjectMatrix, LocalAxesComeFromDirectionUpAndScale) {
  // The ship's start: Direction (0, 1, 0) and Up (0, 0, 1) make its X axis (-1, 0, 0).
  TGLDummyCube ship(nullptr);
  ship.Position().SetPoint(0, 0, -3);
  ship.Direction().SetVector(0, 1, 0);
  ship.Up().SetVector(0, 0, 1);
  ship.Scale().SetVector(2, 3, 4);
  // The X axis is Up x Direction: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), then times the X scale 2.
  // Rows 1 and 2 are Up times 3 and Direction times 4, and row 3 is the position with W = 1.
  ExpectNear(ship.LocalMatrix()[0], {-2, 0, 0, 0});
  ExpectNear(ship.LocalMatrix()[1], {0, 0, 3, 0});
  ExpectNear(ship.LocalMatrix()[2], {0, 4, 0, 0});
  ExpectNear(ship.LocalMatrix()[3], {0, 0, -3, 1});
}

TEST(SceneObjectMatrix, ChildOfScaledTurnedParentComposesBoth) {
  TScene scene(nullptr);
  auto *parent = scene.Objects().AddNewChild<TGLDummyCube>();
  parent->Position().SetPoint(10, 0, 0);
  parent->Direction().SetVector(0, 1, 0); // a quarter turn: Z goes to Y, Y to -Z
  parent->Up().SetVector(0, 0, -1);
  parent->Scale().SetVector(2, 2, 2);
  auto *child = parent->AddNewChild<TGLDummyCube>();
  child->Position().SetPoint(0, 1, 1);

  // (0, 1, 1) in the parent's frame: 2 * (Y axis (0, 0, -1) + Z axis (0, 1, 0)) + (10, 0, 0).
  ExpectNear(child->AbsolutePosition(), {10, 2, -2, 1});
  // The parent's scale of 2 does not show here: absolute directions come back at unit length.
  ExpectNear(child->AbsoluteDirection(), {0, 1, 0, 0});
  ExpectNear(child->AbsoluteUp(), {0, 0, -1, 0});
  ExpectNear(child->AbsoluteToLocal(child->AbsolutePosition()), {0, 0, 0, 1});

  // Moving the parent moves the cached absolute matrix of the child.
  parent->Position().SetX(20);
  ExpectNear(child->AbsolutePosition(), {20, 2, -2, 1});
  parent->Scale().SetVector(1, 1, 1);
  // With scale 1 the offset halves from (0, 2, -2) to (0, 1, -1), while the origin stays at X =
  // 20.
  ExpectNear(child->AbsolutePosition(), {20, 1, -1, 1});
  ExpectNear(MatrixMultiply(child->AbsoluteMatrix(), child->InvAbsoluteMatrix()), IdentityHmgMatrix);
}

TEST(SceneObjectMatrix, SetMatrixRoundTripsAndAnnouncesOnce) {
  TScene scene(nullptr);
  int changes = 0;
  scene.AddChangeListener(&changes, [&changes] { ++changes; });
  auto *object = scene.Objects().AddNewChild<TGLDummyCube>();
  // With the scale applied before the turn, each of the first three rows is a rotation axis times
  // one factor, so SetMatrix can split it into row lengths for Scale and unit rows for Up and
  // Direction.
  TMatrix m = MatrixMultiply(CreateScaleMatrix({0.5f, 2, 3}), CreateRotationMatrix({1, 2, 3}, 0.7f));
  m[3] = {4, -5, 6, 1};
  // Adding the object may already have called the listener, so counting starts here.
  changes = 0;
  object->SetMatrix(m);
  EXPECT_EQ(changes, 1);
  ExpectNear(object->LocalMatrix(), m);
  ExpectNear(object->Direction().AsVector(), VectorNormalize(m[2]));
  ExpectNear(object->Up().AsVector(), VectorNormalize(m[1]));
  ExpectNear(object->Scale().AsVector(), {0.5f, 2, 3, 0});
  ExpectNear(object->Position().AsVector(), {4, -5, 6, 1});
}

TEST(SceneObjectMatrix, RollTurnsUpAboutDirectionAndAddsUp) {
  TGLProxyObject disk(nullptr);
  disk.Roll(90);
  // Up starts at (0, 1, 0), and a positive roll about +Z takes it towards -X. The next 45 degrees
  // add up to 135, giving (-sin 135, cos 135) = (-h, -h).
  ExpectNear(disk.Up().AsVector(), {-1, 0, 0, 0});
  ExpectNear(disk.Direction().AsVector(), {0, 0, 1, 0});
  disk.Roll(45);
  const float h = std::sqrt(0.5f);
  ExpectNear(disk.Up().AsVector(), {-h, -h, 0, 0});
  // About a turned Direction: Up stays perpendicular to it and the angle is measured about it.
  TGLDummyCube tilted(nullptr);
  tilted.Direction().SetVector(1, 0, 0);
  tilted.Up().SetVector(0, 0, 1);
  tilted.Roll(90);
  ExpectNear(tilted.Up().AsVector(), {0, -1, 0, 0});
}

TEST(SceneObjectMatrix, EachCoordinateWriteIsAnnounced) {
  TScene scene(nullptr);
  auto *object = scene.Objects().AddNewChild<TGLDummyCube>();
  int changes = 0;
  scene.AddChangeListener(&changes, [&changes] { ++changes; });
  object->Position().SetX(1);
  object->Position().SetY(2);
  object->Position().SetZ(2);
  object->Position().SetZ(2); // the same value again: no change
  EXPECT_EQ(changes, 3);
  scene.BeginUpdate();
  object->Position().SetX(5);
  object->Up().SetVector(1, 0, 0);
  EXPECT_EQ(changes, 3);
  scene.EndUpdate();
  EXPECT_EQ(changes, 4) << "an update bracket announces once when it closes";
}

TEST(SceneTree, ChildrenKeepOrderAndBelongToTheScene) {
  TScene scene(nullptr);
  TBaseSceneObject &root = scene.Objects();
  auto *a = root.AddNewChild<TGLDummyCube>();
  auto *b = root.AddNewChild<TGLDummyCube>();
  a->SetName("a");
  b->SetName("b");
  auto *camera = a->AddNewChild<TGLCamera>();
  camera->SetName("camera");
  auto *light = camera->AddNewChild<TGLLightSource>();

  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Children(0), a);
  EXPECT_EQ(root.Children(1), b);
  EXPECT_EQ(camera->Parent(), a);
  EXPECT_EQ(light->Scene(), &scene);
  EXPECT_EQ(scene.FindSceneObject("camera"), camera);
  // The light sits three levels below the root, so collecting lights has to descend the whole
  // tree.
  EXPECT_EQ(scene.Lights(), std::vector<TGLLightSource *>{light});
  EXPECT_THROW(root.Children(2), EAssertionFailed);

  auto taken = root.ExtractChild(a);
  EXPECT_EQ(root.Count(), 1);
  // camera is a grandchild of the root, so losing its scene shows that extraction reaches the
  // descendants of a and not just a itself.
  EXPECT_EQ(camera->Scene(), nullptr);
  EXPECT_EQ(taken->Parent(), nullptr);
  // Otherwise root would keep a dangling pointer and free it again with the scene.
  delete b; // a child freed on its own leaves its parent
  EXPECT_EQ(root.Count(), 0);
}

TEST(SceneTree, AddNewChildByClassName) {
  ComponentClasses().Register("TGLProxyObject",
                              [](TComponent *owner) -> TComponent * { return new TGLProxyObject(owner); });
  // TScene is a registered component but no scene object, so it gets past the class lookup and is
  // refused with a different exception from that for an unknown name.
  ComponentClasses().Register("TScene", [](TComponent *owner) -> TComponent * { return new TScene(owner); });
  TScene scene(nullptr);
  TBaseSceneObject *proxy = scene.Objects().AddNewChild("TGLProxyObject");
  EXPECT_NE(dynamic_cast<TGLProxyObject *>(proxy), nullptr);
  EXPECT_EQ(proxy->Parent(), &scene.Objects());
  EXPECT_THROW(scene.Objects().AddNewChild("TNoSuchClass"), EFilerError);
  EXPECT_THROW(scene.Objects().AddNewChild("TScene"), EInvalidArgument);
  EXPECT_EQ(scene.Objects().Count(), 1);
}

TEST(SceneValues, AValueASetterCannotTakeIsTheCallersAndLeavesTheObjectAsItWas) {
  // Values come from form descriptions and callers: a refusal is an EInvalidArgument naming
  // the property, never an assertion of the engine's own invariants.
  TScene scene(nullptr);
  auto *camera = scene.Objects().AddNewChild<TGLCamera>();
  auto *light = scene.Objects().AddNewChild<TGLLightSource>();
  struct Case {
    std::function<void()> set;
    const char *message;
  };
  // NAN compares false with 0 in every order, so a check written as value <= 0 would let it
  // through. 91 lies above the range without being the permitted 180.
  const Case cases[] = {
      {[&] { camera->SetDepthOfView(0); }, "DepthOfView must be positive"},
      {[&] { camera->SetFocalLength(-50); }, "FocalLength must be positive"},
      {[&] { camera->SetNearPlane(NAN); }, "NearPlane must be positive"},
      {[&] { camera->SetSceneScale(-1); }, "SceneScale must be positive"},
      {[&] { light->SetSpotCutOff(91); }, "SpotCutOff must lie from 0 to 90, or be 180"},
  };
  for (const Case &c : cases) {
    try {
      c.set();
      ADD_FAILURE() << c.message << ": the value was taken";
    } catch (const EInvalidArgument &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(camera->DepthOfView(), TGLCamera(nullptr).DepthOfView());
  EXPECT_EQ(camera->NearPlane(), TGLCamera(nullptr).NearPlane());
  EXPECT_EQ(light->SpotCutOff(), TGLLightSource(nullptr).SpotCutOff());
}

TEST(SceneTree, ProxyForgetsAFreedMaster) {
  TScene scene(nullptr);
  auto *master = scene.Objects().AddNewChild<TGLDummyCube>();
  auto *proxy = scene.Objects().AddNewChild<TGLProxyObject>();
  proxy->SetMasterObject(master);
  master->SetCubeSize(3);
  // The proxy takes its size from the master, even when that changes after linking: an edge of 3
  // reaches 1.5 to each side.
  EXPECT_FLOAT_EQ(proxy->HalfExtents().X, 1.5f);
  delete master;
  EXPECT_EQ(proxy->MasterObject(), nullptr);
}

// A behaviour that stores a word and records its after-load step.
class TTestBehaviour : public TBehaviour {
public:
  using TBehaviour::TBehaviour;
  // Stored ahead of the behaviour's data and used to find the class on reading, so it must equal
  // the name registered in SetUp.
  std::string ClassName() const override { return "TTestBehaviour"; }
  bool UniqueItem() const override { return true; }
  // Base data goes first and the word after it; ReadFromArchive has to take them in the same
  // order.
  void WriteToArchive(TArchiveWriter &w) const override {
    TBehaviour::WriteToArchive(w);
    w.WriteString(word);
  }
  void ReadFromArchive(TArchiveReader &r) override {
    TBehaviour::ReadFromArchive(r);
    word = r.ReadString();
  }
  void Loaded() override { loadedOwner = OwnerBaseSceneObject(); }
  std::string word;
  // Stays null until Loaded runs, which lets a test tell reading from the after-load step.
  TBaseSceneObject *loadedOwner = nullptr;
};

class Behaviours : public ::testing::Test {
protected:
  // AddNew and SetBehavioursData both create the behaviour by name, so the class must be
  // registered before a test body runs.
  void SetUp() override { RegisterArchiveItemClass<TTestBehaviour>("TTestBehaviour"); }
};

TEST_F(Behaviours, DataRoundTripsAndLoadedRunsEachBehaviour) {
  TGLDummyCube source(nullptr);
  auto *b = static_cast<TTestBehaviour *>(source.Behaviours().AddNew("TTestBehaviour"));
  b->word = "OdeMan";
  const std::vector<std::uint8_t> data = source.BehavioursData();
  // The exact bytes are fixed here because a writer and reader changed together would still pass
  // the round trip below, while data stored earlier became unreadable.
  const std::vector<std::uint8_t> expected = {2,   1,   6,   14,  'T', 'T', 'e', 's', 't', 'B',
                                              'e', 'h', 'a', 'v', 'i', 'o', 'u', 'r', 2,   0,
                                              6,   6,   'O', 'd', 'e', 'M', 'a', 'n'};
  EXPECT_EQ(data, expected);

  TGLDummyCube target(nullptr);
  target.SetBehavioursData(data);
  ASSERT_EQ(target.Behaviours().Count(), 1);
  auto *read = target.Behaviours().Find<TTestBehaviour>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->word, "OdeMan");
  EXPECT_EQ(read->OwnerBaseSceneObject(), &target);
  EXPECT_EQ(read->loadedOwner, nullptr);
  // Reading the data sets the owner but does not run the after-load step; the object passes that
  // on when its own Loaded is called.
  target.Loaded();
  EXPECT_EQ(read->loadedOwner, &target);
}

TEST_F(Behaviours, UnreadableDataLeavesTheBehavioursAsTheyWere) {
  TGLDummyCube object(nullptr);
  static_cast<TTestBehaviour *>(object.Behaviours().AddNew("TTestBehaviour"))->word = "kept";
  const std::vector<std::vector<std::uint8_t>> bad = {
      {2, 1, 6, 3, 'T', 'N', 'o'},            // unknown class
      {2, 1, 6, 14, 'T', 'T', 'e', 's', 't'}, // cut short
      {2,   2,   6,   14,  'T', 'T', 'e', 's', 't', 'B', 'e', 'h', 'a',
       'v', 'i', 'o', 'u', 'r', 2,   0,   6,   1,   'a', 2,   0},
  };
  // One object goes through all cases, so a failed read that dropped or altered the old behaviour
  // would show at once.
  for (const auto &bytes : bad) {
    EXPECT_ANY_THROW(object.SetBehavioursData(bytes));
    ASSERT_EQ(object.Behaviours().Count(), 1);
    EXPECT_EQ(object.Behaviours().Find<TTestBehaviour>()->word, "kept");
  }
  EXPECT_THROW(object.Behaviours().AddNew("TTestBehaviour"), EFilerError) << "unique behaviour";
}

class TTestManager : public TComponent {
public:
  using TComponent::TComponent;
};

TEST(ManagerRegistryTest, FindsByClassAndExactName) {
  TTestManager manager(nullptr);
  manager.SetName("OdeMan");
  TComponent other(nullptr);
  other.SetName("OdeMan");
  // It has the same name but another class and is registered first, so a lookup by name alone
  // would stop at it.
  ManagerRegistry().Register(&other);
  EXPECT_EQ(ManagerRegistry().Find<TTestManager>("OdeMan"), nullptr);
  ManagerRegistry().Register(&manager);
  EXPECT_EQ(ManagerRegistry().Find<TTestManager>("OdeMan"), &manager);
  EXPECT_EQ(ManagerRegistry().Find<TTestManager>("odeman"), nullptr);
  // The registry outlives this test while both components are locals, so they are taken out before
  // they are destroyed.
  ManagerRegistry().Deregister(&manager);
  ManagerRegistry().Deregister(&other);
  EXPECT_EQ(ManagerRegistry().Find<TTestManager>("OdeMan"), nullptr);
}

} // namespace
