// drop_boxes: boxes and spheres fall into a hilly bowl and come to rest in it. Each is a
// scene object made a rigid body by a dynamic behaviour; the terrain collider lets the bodies
// meet the ground the terrain renderer draws.
//
//   drop_boxes [--frames N] [--dt SECONDS] [--shot FILE.png]
//
// What you see: from up on the rim, the bottom of a wide bowl with low ripples, checkered in
// two greens; sixteen bodies, blue boxes and orange spheres in turn, start still in a 4 x 4
// grid 8 to 14 units above the ground, fall, tumble and come to rest. Space drops them all
// again. At the end each body's place is printed, how far above the ground it lies and for
// how long it has kept still, and whether it lies at rest on the ground.
//
// What it uses, in this order:
//   set-up     Application().Initialize (the window system); a TODELibrary, which keeps the
//              physics library started for as long as it lives; RegisterPhysicsClasses (the
//              element classes CreateElement names); a TForm holding a TGLViewer, a TScene, a
//              TGLCadencer driven by the loop (cmManual) and a TGLODEManager, with gravity and
//              with damping and sleep set on its ODE world; a TGLCustomHDS whose
//              OnStartPreparingData computes each tile's heights; in the scene a
//              TGLTerrainRenderer on that source, its texture a picture made in code, with a
//              TGLODETerrainCollider as its child, bound to the renderer and then to the
//              manager; the bodies, each a scene class of our own (a TGLCustomSceneObject
//              whose EmitGL draws a box or a sphere) given a TGLODEDynamicBehaviour with
//              rolling friction, one element of its shape and the mass of it; a TGLCamera
//              carrying a TGLLightSource.
//   loop       GLFW's events; space read from KeyboardState(); TGLCadencer::Progress, whose
//              OnProgress steps the manager in fixed steps of 1/120 s (the behaviours move
//              their objects to their bodies) and notes which bodies keep still;
//              TForm::PaintContents draws the viewer, SwapBuffers shows the frame.
//   tear-down  the bodies' places are printed; the form goes out of scope and frees what it
//              owns, and last the TODELibrary closes the physics library.
//
// --frames stops after N frames, --dt steps time by a fixed amount per frame instead of the
// clock, and --shot writes the last frame to a PNG file (SaveScreenshot). The picture
// beside this file, drop_boxes.png, is ten seconds in:
//   drop_boxes --frames 500 --dt 0.02 --shot drop_boxes.png

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/CustomSceneObject.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <GL/glu.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

struct TOptions {
  std::string Shot;
  long Frames = -1; // until the window is closed
  double FixedDeltaTime = 0;
};

const char Usage[] = "usage: drop_boxes [--frames N] [--dt SECONDS] [--shot FILE.png]\n";

TOptions ParseOptions(int argc, char **argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--frames" && hasValue)
      options.Frames = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--dt" && hasValue)
      options.FixedDeltaTime = std::strtod(argv[++i], nullptr);
    else if (arg == "--shot" && hasValue)
      options.Shot = argv[++i];
    else
      throw std::runtime_error("unexpected argument " + arg);
  }
  return options;
}

// The ground: a wide bowl with low ripples in it, in scene units (the renderer's Scale is 1,
// and a height sample is 128 per unit). The bodies are dropped over its bottom.
float GroundHeight(float x, float y) {
  return 0.02f * (x * x + y * y) + 0.4f * std::sin(x * 0.5f) * std::cos(y * 0.4f);
}

// A checkerboard of two greens, 8 x 8 squares over one terrain tile, so that the slopes show.
TPicture Checkerboard() {
  constexpr int Side = 64;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      const bool light = (x / 8 + y / 8) % 2 == 0;
      rgba.insert(rgba.end(), {std::uint8_t(light ? 110 : 70), std::uint8_t(light ? 160 : 120), 60, 255});
    }
  TPicture picture;
  picture.SetPixels(Side, Side, std::move(rgba));
  return picture;
}

// A box or a sphere drawn in its own frame; the dynamic behaviour moves the frame.
class TSolid : public TGLCustomSceneObject {
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  bool IsSphere = false;
  float Size = 1; // a box's edge, a sphere's radius
  // Where it has stayed (within a small distance) since when: a body at rest stays put, though
  // it may tremble on its contacts.
  TAffineVector StayedAt{0, 0, 0};
  double StayedSince = 0;

  void WatchRest(double time) {
    const TAffineVector p = AffineVectorMake(AbsolutePosition());
    if (VectorDistance2(p, StayedAt) > 0.02f * 0.02f) {
      StayedAt = p;
      StayedSince = time;
    }
  }

  void EmitGL(TRenderContextInfo &) override {
    if (IsSphere) {
      std::unique_ptr<GLUquadric, void (*)(GLUquadric *)> quadric(gluNewQuadric(), gluDeleteQuadric);
      gluSphere(quadric.get(), Size, 24, 16);
      return;
    }
    // Each face: its normal, then its corners counter-clockwise seen from outside, on a unit cube.
    static const float faces[6][5][3] = {{{1, 0, 0}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
                                         {{-1, 0, 0}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                         {{0, 1, 0}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
                                         {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
                                         {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                         {{0, 0, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}};
    const float h = Size / 2;
    glBegin(GL_QUADS);
    for (const auto &face : faces) {
      glNormal3fv(face[0]);
      for (int corner = 1; corner <= 4; ++corner)
        glVertex3f(face[corner][0] * h, face[corner][1] * h, face[corner][2] * h);
    }
    glEnd();
  }
};

constexpr int BodyCount = 16;
// Fixed physics steps keep the stack of contacts steady whatever the frame rate.
constexpr double PhysicsStep = 1.0 / 120;

// Puts body i back up in the air above the middle of the bowl, still.
void Drop(TSolid &solid, int i) {
  const float x = static_cast<float>(i % 4) * 2.5f - 3.75f, y = static_cast<float>(i / 4) * 2.5f - 3.75f;
  solid.Position().SetPoint(x, y, GroundHeight(x, y) + 8 + static_cast<float>(i % 5) * 1.5f);
  solid.Direction().SetVector(0, 0, 1);
  solid.Up().SetVector(0, 1, 0);
  solid.Roll(static_cast<float>(i * 37 % 90));
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(&solid);
  behaviour->PlaceBodyAtMatrix(solid.AbsoluteMatrix());
  dBodySetLinearVel(behaviour->Body(), 0, 0, 0);
  dBodySetAngularVel(behaviour->Body(), 0, 0, 0);
  // The world may have put it to sleep where it lay.
  dBodyEnable(behaviour->Body());
}

int Run(const TOptions &options) {
  Application().Initialize();
  // Starts the physics library for as long as it lives.
  TODELibrary physicsLibrary;
  RegisterPhysicsClasses();

  constexpr int Width = 800, Height = 600;
  TForm form(nullptr);
  form.SetCaption("drop boxes");
  form.SetWidth(Width);
  form.SetHeight(Height);
  auto *viewer = CreateComponent<TGLViewer>(&form);
  viewer->SetBounds(0, 0, Width, Height);
  viewer->SetBackgroundColor(TColor(0xD8B890));
  viewer->SetVSync(TVSyncMode::vsmSync);
  auto *scene = CreateComponent<TScene>(&form);
  auto *cadencer = CreateComponent<TGLCadencer>(&form);
  cadencer->SetScene(scene);
  cadencer->SetMode(TCadencerMode::cmManual);
  auto *manager = CreateComponent<TGLODEManager>(&form);
  manager->SetGravity({0, 0, -9.81f});
  // The binding's contacts hold one point per pair, so a box rocks on its corners: a little
  // damping calms it, and the world puts a body that has kept still to sleep.
  dWorldSetLinearDamping(manager->World(), 0.005);
  dWorldSetAngularDamping(manager->World(), 0.05);
  dWorldSetAutoDisableFlag(manager->World(), 1);
  dWorldSetAutoDisableLinearThreshold(manager->World(), 0.1);
  dWorldSetAutoDisableAngularThreshold(manager->World(), 0.1);
  dWorldSetAutoDisableSteps(manager->World(), 60);

  // Heights are made in code: each tile asks for its samples when it is first needed.
  auto *heights = CreateComponent<TGLCustomHDS>(&form);
  heights->OnStartPreparingData = [](THeightData *tile) {
    tile->AllocateData(TTileDataType::tdInt16);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        // The bowl rises without end: far tiles keep the highest height a sample can hold.
        tile->Int16Rows()[y][x] = static_cast<std::int16_t>(std::clamp(
            GroundHeight(static_cast<float>(tile->OriginX() + x), static_cast<float>(tile->OriginY() + y)) *
                128,
            -32768.0f, 32767.0f));
  };
  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->SetHeightDataSource(heights);
  // The texture's colours stand as they are (the terrain carries no normals to light).
  terrain->Material().Texture().SetImage(Checkerboard());
  terrain->Material().Texture().SetDisabled(false);
  // The renderer before the manager: the collider's geometry asks the renderer for heights.
  auto *collider = terrain->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrain);
  collider->SetManager(manager);

  std::vector<TSolid *> solids;
  for (int i = 0; i < BodyCount; ++i) {
    auto *solid = scene->Objects().AddNewChild<TSolid>();
    solid->IsSphere = i % 2 == 1;
    solid->Size = solid->IsSphere ? 0.8f : 1.5f;
    TFaceProperties paint = solid->Material().FrontProperties();
    paint.Diffuse =
        solid->IsSphere ? TColorVector{0.9f, 0.45f, 0.1f, 1} : TColorVector{0.25f, 0.4f, 0.85f, 1};
    solid->Material().SetFrontProperties(paint);

    TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(solid);
    behaviour->SetManager(manager);
    // Rolling friction slows a spinning sphere down until it rests.
    behaviour->Surface().SetRollingFrictionEnabled(true);
    behaviour->Surface().SetRollingFrictionCoeff(0.02f);
    if (solid->IsSphere) {
      static_cast<TODEElementSphere *>(behaviour->CreateElement("TODEElementSphere"))->SetRadius(solid->Size);
    } else {
      auto *box = static_cast<TODEElementBox *>(behaviour->CreateElement("TODEElementBox"));
      box->SetBoxWidth(solid->Size);
      box->SetBoxHeight(solid->Size);
      box->SetBoxDepth(solid->Size);
    }
    behaviour->CalculateMass();
    behaviour->ApplyMassToBody();
    Drop(*solid, i);
    solids.push_back(solid);
  }

  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  // Up on the rim, looking down at the bottom of the bowl.
  camera->Position().SetPoint(0, -13, 10);
  camera->Direction().SetAsAffineVector(VectorNormalize(TAffineVector{0, 13, -9}));
  camera->Up().SetAsAffineVector(VectorNormalize(TAffineVector{0, 9, 13}));
  camera->SetDepthOfView(500);
  auto *light = camera->AddNewChild<TGLLightSource>();
  light->SetConstAttenuation(1);
  light->SetSpotCutOff(180);
  viewer->SetCamera(camera);
  Application().SetMainForm(&form);

  long frame = 0;
  if (options.FixedDeltaTime > 0)
    cadencer->SetClock(
        [&frame, &options] { return static_cast<double>(frame + 1) * options.FixedDeltaTime; });
  double unstepped = 0;
  double now = 0;
  cadencer->OnProgress = [&](TComponent *, double deltaTime, double newTime) {
    for (unstepped += deltaTime; unstepped >= PhysicsStep; unstepped -= PhysicsStep)
      manager->Step(PhysicsStep);
    now = newTime;
    for (TSolid *solid : solids)
      solid->WatchRest(now);
  };

  form.Show();
  for (; frame != options.Frames && !form.CloseRequested(); ++frame) {
    glfwPollEvents();
    if (KeyboardState().QueryDownOrPressed(VK_SPACE))
      for (int i = 0; i < BodyCount; ++i)
        Drop(*solids[i], i);
    cadencer->Progress();

    form.PaintContents();
    if (!options.Shot.empty() && frame + 1 == options.Frames)
      SaveScreenshot(form, options.Shot);
    form.SwapBuffers();
  }

  // A body lies at rest on the ground when it has stayed put for a second and its centre is
  // above the ground by no more than its own reach (a sphere's radius, half a box's diagonal)
  // and a little slope.
  int resting = 0;
  for (TSolid *solid : solids) {
    const TVector p = solid->AbsolutePosition();
    const float above = p.Z - terrain->HeightAtPoint(p);
    const float reach = solid->IsSphere ? solid->Size : solid->Size * 0.87f;
    const double still = now - solid->StayedSince;
    const bool atRest = still >= 1 && above > 0 && above < reach + 0.3f;
    resting += atRest;
    std::printf("%s at (%.2f, %.2f, %.2f), %.2f above the ground, still for %.1f s%s\n",
                solid->IsSphere ? "sphere" : "box", p.X, p.Y, p.Z, above, still, atRest ? ", at rest" : "");
  }
  std::printf("%d of %d bodies at rest on the ground\n", resting, BodyCount);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "drop_boxes: %s\n%s", e.what(), Usage);
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "drop_boxes: %s\n", e.what());
    return 1;
  }
}
