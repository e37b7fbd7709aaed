/*
 * Reads form descriptions from text and checks the component tree they build, the links between
 * its parts, the order of the load steps, and the line and cause given for bad text. The fixture
 * publishes a test form, a manager and a behaviour, since descriptions can use only registered
 * classes and published names. These log their steps to a shared list, which the main test
 * compares as one sequence. No real files are read: a small function stands in for the form's
 * resources.
 */
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// Written by the form, the manager and the behaviour alike, so its order shows how their steps
// interleave. SetUp clears it.
std::vector<std::string> events;

// A form with fields and methods that descriptions can name.
class TTestForm : public TForm {
public:
  using TForm::TForm;
  // Compared with the class named at the top of a description; a text for TForm1 is refused with
  // both names in the message.
  std::string ClassName() const override { return "TTestForm"; }
  TGLViewer *viewer = nullptr;
  TGLCamera *camera = nullptr;
  TGLDummyCube *ship = nullptr;
  void Created(TComponent *) { events.push_back("created"); }
  void Tick(TComponent *, double deltaTime, double) { events.push_back("tick " + std::to_string(deltaTime)); }
};

// A manager that registers itself in its after-load step.
class TTestManager : public TComponent {
public:
  using TComponent::TComponent;
  // The registry finds this object by name, so it has to be taken out before the object is gone.
  ~TTestManager() override { ManagerRegistry().Deregister(this); }
  std::string ClassName() const override { return "TTestManager"; }
  // Registering only here makes the load order visible: a behaviour that looks for the manager any
  // earlier finds nothing.
  void Loaded() override {
    TComponent::Loaded();
    ManagerRegistry().Register(this);
    events.push_back("manager loaded");
  }
};

// A behaviour that finds its manager by name after loading.
class TTestBinding : public TBehaviour {
public:
  using TBehaviour::TBehaviour;
  std::string ClassName() const override { return "TTestBinding"; }
  // The base part comes first, as in WriteToArchive. In BindingBytes that part is the 02 00
  // between the class name and the string Manager.
  void ReadFromArchive(TArchiveReader &r) override {
    TBehaviour::ReadFromArchive(r);
    managerName = r.ReadString();
  }
  void WriteToArchive(TArchiveWriter &w) const override {
    TBehaviour::WriteToArchive(w);
    w.WriteString(managerName);
  }
  // Find gives null if the manager has not registered yet, and the log then says unbound. The main
  // test expects bound, which fixes the order of loading.
  void Loaded() override {
    manager = ManagerRegistry().Find<TTestManager>(managerName);
    events.push_back(manager ? "bound" : "unbound");
  }
  std::string managerName;
  TTestManager *manager = nullptr;
};

class FormDescription : public ::testing::Test {
protected:
  void SetUp() override {
    events.clear();
    RegisterAppClasses();
    RegisterComponentClass<TTestManager>("TTestManager");
    PublishedClasses().Class("TTestManager");
    RegisterArchiveItemClass<TTestBinding>("TTestBinding");
    // Only the three fields and two methods below are the form's own. Caption, Width, Color and
    // OnCreate, which the descriptions also set, come from the parent class TForm.
    PublishedClasses().Class("TTestForm", "TForm");
    PublishField("TTestForm", "viewer", &TTestForm::viewer);
    PublishField("TTestForm", "camera", &TTestForm::camera);
    PublishField("TTestForm", "ship", &TTestForm::ship);
    // The event type is part of the publication, which is how OnCreate = Tick can be refused as
    // not fitting. The returned closure holds the form by reference and must not be called after
    // the form is freed.
    PublishMethod<TTestForm, TNotifyEvent>("TTestForm", "Created", [](TTestForm &f) -> TNotifyEvent {
      return [&f](TComponent *s) { f.Created(s); };
    });
    PublishMethod<TTestForm, TGLProgressEvent>("TTestForm", "Tick", [](TTestForm &f) -> TGLProgressEvent {
      return [&f](TComponent *s, double d, double n) { f.Tick(s, d, n); };
    });
  }

  // Gives the two ways a file setting can fail: note.txt exists but its two bytes are no image,
  // and any other name throws. The thrown text has to reappear as the cause in the form error.
  static TFormResources Resources() {
    return [](const std::string &name) -> std::vector<std::uint8_t> {
      if (name == "note.txt")
        return {'h', 'i'};
      throw Exception("no file " + name);
    };
  }

  void Read(TComponent &root, const std::string &text) {
    ReadFormDescription(root, text, "test.form", Resources());
  }
};

// The binding behaviour bound to "Manager": count 1, class, versions, name.
const char *const BindingBytes =
    "bytes { 02 01 06 0C 54 54 65 73 74 42 69 6E 64 69 6E 67 02 00 06 07 4D 61 6E 61 67 "
    "65 72 }";

TEST_F(FormDescription, MakesEveryComponentWithItsSettingsAndLinks) {
  // The viewer names camera, and the cadencer names scene, before either is declared. Such links
  // can be settled only after the components they name have been made.
  const std::string text = std::string(R"(# a test form
Form : TTestForm {
  Caption = "A \"test\" form"
  Width = 320
  Color = 0x102030
  OnCreate = Created
  viewer : TGLViewer {
    Left = 16
    Camera = camera          # made further down
    VSync = vsmSync
  }
  cadencer : TGLCadencer { Scene = scene; OnProgress = Tick; Mode = cmManual }
  scene : TScene {
    ship : TGLDummyCube {
      Position = (0, 0, -3)
      Direction = (0, 1, 0)
      Up = (0, 0, 1)
      BehavioursData = )") +
                           BindingBytes + R"(
      camera : TGLCamera {
        DepthOfView = 1500
        Position = (0, 0.5, -1)
        light : TGLLightSource { SpotCutOff = 180 }
      }
    }
    copy : TGLProxyObject { MasterObject = ship }
  }
  Manager : TTestManager { }
  library : TGLMaterialLibrary {
    LibMaterial : TGLLibMaterial {
      Tag = 7
      Material.FrontProperties.Diffuse = (1, 0.5, 0)
      Material.Texture.Disabled = false
      Material.Texture.TextureMode = tmModulate
    }
  }
}
)";
  TTestForm form(nullptr);
  Read(form, text);

  EXPECT_EQ(form.Name(), "Form");
  EXPECT_EQ(form.Caption(), "A \"test\" form");
  EXPECT_EQ(form.Width(), 320);
  EXPECT_EQ(form.Color(), 0x102030u);
  // The published pointers are filled because components in the text have the same names as the
  // fields, at whatever depth they are nested.
  ASSERT_NE(form.viewer, nullptr);
  ASSERT_NE(form.camera, nullptr);
  ASSERT_NE(form.ship, nullptr);
  EXPECT_EQ(form.viewer->Camera(), form.camera);
  EXPECT_EQ(form.viewer->Left(), 16);
  EXPECT_EQ(form.viewer->VSync(), TVSyncMode::vsmSync);
  EXPECT_FLOAT_EQ(form.camera->DepthOfView(), 1500);
  EXPECT_EQ(form.camera->Parent(), form.ship);
  // The text gives three numbers; the fourth is 1 for a position and 0 for a direction.
  EXPECT_EQ(form.ship->Position().AsVector(), (TVector{0, 0, -3, 1}));
  EXPECT_EQ(form.camera->Position().AsVector(), (TVector{0, 0.5f, -1, 1}));
  EXPECT_EQ(form.ship->Direction().AsVector(), (TVector{0, 1, 0, 0}));

  auto *scene = dynamic_cast<TScene *>(form.FindComponent("scene"));
  ASSERT_NE(scene, nullptr);
  // The ship and its copy are the direct children. The camera and the light are nested below the
  // ship and do not count here.
  ASSERT_EQ(scene->Objects().Count(), 2);
  EXPECT_EQ(scene->Objects().Children(0), form.ship);
  auto *copy = dynamic_cast<TGLProxyObject *>(scene->Objects().Children(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->MasterObject(), form.ship);
  // The light sits two levels below the ship, under the camera, and must still be known to the
  // scene.
  EXPECT_EQ(scene->Lights().size(), 1u);

  auto *cadencer = dynamic_cast<TGLCadencer *>(form.FindComponent("cadencer"));
  ASSERT_NE(cadencer, nullptr);
  EXPECT_EQ(cadencer->Scene(), scene);
  EXPECT_EQ(cadencer->Mode(), TCadencerMode::cmManual);
  // With the clock fixed at 0.5 the first Progress call reports a step of 0.5, which
  // std::to_string logs as 0.500000. The manual mode leaves the call to the test.
  cadencer->SetClock([] { return 0.5; });
  cadencer->Progress();
  // Loading only connects the handler. DoCreate runs it, which is why created is the last entry in
  // the log.
  ASSERT_TRUE(form.OnCreate);
  form.DoCreate();

  auto *library = dynamic_cast<TGLMaterialLibrary *>(form.FindComponent("library"));
  ASSERT_NE(library, nullptr);
  TGLLibMaterial *material = library->LibMaterialByName("LibMaterial");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->Tag(), 7);
  // The description gives three colour components, and the fourth is filled in as 1.
  EXPECT_EQ(material->Material().FrontProperties().Diffuse, (TColorVector{1, 0.5f, 0, 1}));
  EXPECT_FALSE(material->Material().Texture().Disabled());
  EXPECT_EQ(material->Material().Texture().TextureMode(), TTextureMode::tmModulate);

  // Components load first, then the scene objects' behaviours: the manager is found.
  auto *binding = form.ship->Behaviours().Find<TTestBinding>();
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->manager, form.FindComponent("Manager"));
  // The manager loads before the behaviour looks it up, although the text declares the scene
  // first. The last two entries come from Progress and DoCreate above.
  EXPECT_EQ(events, (std::vector<std::string>{"manager loaded", "bound", "tick 0.500000", "created"}));
  EXPECT_FALSE(form.IsLoading());
  EXPECT_FALSE(form.ship->IsLoading());
}

TEST_F(FormDescription, ErrorsNameTheLineAndTheCause) {
  struct Case {
    const char *text;
    int line;
    const char *cause;
  };
  const Case cases[] = {
      {"Form : TTestForm {\n  Colour = clBtnFace\n}", 2, "TTestForm has no property Colour"},
      {"Form : TTestForm {\n\n  x : TNoSuchClass { }\n}", 3, "class TNoSuchClass is not known"},
      {"Form : TTestForm {\n  Left = \"wide\"\n}", 2, "Left: expected a whole number, found a string"},
      {"Form : TTestForm {\n  Left = 1.5\n}", 2, "expected a whole number"},
      {"Form : TTestForm {\n  v : TGLViewer {\n    Camera = nobody\n  }\n}", 3, "no component named nobody"},
      {"Form : TTestForm {\n  s : TScene { }\n  v : TGLViewer { Camera = s }\n}", 3, "s is a TScene"},
      {"Form : TTestForm {\n  s : TScene { }\n  s : TScene { }\n}", 3, "a second component named s"},
      {"Form : TTestForm {\n  OnCreate = Vanish\n}", 2, "TTestForm has no method Vanish"},
      {"Form : TTestForm {\n  OnCreate = Tick\n}", 2, "does not fit the event"},
      {"Form : TForm1 {\n}", 1, "the description is for a TForm1, not a TTestForm"},
      {"Form : TTestForm {\n  Caption = \"open\n}", 2, "string not closed"},
      {"Form : TTestForm {\n  s : TScene {\n    c : TGLDummyCube {\n", 4, "(line 3) is not closed"},
      {"Form : TTestForm {\n  s : TScene {\n    c : TGLDummyCube { BehavioursData = bytes { 02 0G } }\n", 3,
       "'G' is not a hexadecimal digit"},
      {"Form : TTestForm {\n  s : TScene {\n    c : TGLDummyCube {\n      BehavioursData = bytes { 02 01 06 "
       "03 41 42 "
       "43 }\n    }\n  }\n}",
       4, "Class ABC not found"},
      {"Form : TTestForm {\n  m : TGLMaterialLibrary {\n    x : TGLDummyCube { }\n  }\n}", 3,
       "holds TGLLibMaterial items"},
      {"Form : TTestForm {\n  m : TGLMaterialLibrary {\n    x : TGLLibMaterial {\n      "
       "Material.Texture.Image = "
       "file \"gone.jpg\"\n",
       4, "no file gone.jpg"},
      {"Form : TTestForm {\n  m : TGLMaterialLibrary {\n    x : TGLLibMaterial {\n      "
       "Material.Texture.Image = "
       "file \"note.txt\"\n    }\n  }\n}",
       4, "Cannot load texture note.txt"},
      {"Form : TTestForm {\n  s : TScene {\n    c : TGLCamera { FocalLength = 0 }\n  }\n}", 3,
       "FocalLength must be positive"},
      {"Form : TTestForm {\n  s : TScene {\n    c : TGLLightSource { Diffuse = (1, 2, 0) }\n  }\n}", 3,
       "colour components lie from 0 to 1"},
      {"Form : TTestForm {\n  Left = 1e999\n}", 2, "bad number 1e999"},
      {"Form : TTestForm {\n  c : TGLCadencer {\n    x : TGLCadencer { }\n  }\n}", 3,
       "TGLCadencer takes no nested components"},
      {"Form : TTestForm {\n}\nmore", 3, "text after the end of the form"},
      {"Form : TTestForm {\n  @\n}", 2, "unexpected character '@'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A new form for each case, because a failed read may leave components behind whose names
    // would clash with the next text.
    TTestForm form(nullptr);
    // Only EFormError is caught, so errors raised deeper down, such as the unknown class ABC in
    // the behaviour bytes or a FocalLength of 0, must arrive converted and with a line.
    try {
      Read(form, c.text);
      ADD_FAILURE() << "no error";
    } catch (const EFormError &e) {
      EXPECT_EQ(e.Line(), c.line);
      const std::string message = e.what();
      // Each message has to begin with the source name and line, as in test.form:2: and a space.
      EXPECT_EQ(message.rfind("test.form:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
  }
}

// The 10000 cubes are each opened inside the one before and never closed. The depth limit must act
// before the end of the text, or the message would be about a missing brace instead.
TEST_F(FormDescription, HostileNestingIsRefusedNotFollowed) {
  std::string text = "Form : TTestForm {\n s : TScene {\n";
  for (int i = 0; i < 10000; ++i)
    text += "c" + std::to_string(i) + " : TGLDummyCube {\n";
  TTestForm form(nullptr);
  try {
    Read(form, text);
    FAIL() << "no error";
  } catch (const EFormError &e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
}

} // namespace
