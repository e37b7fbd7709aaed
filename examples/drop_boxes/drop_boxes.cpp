// drop_boxes: sixteen boxes, spheres and capsules fall into a hilly bowl, tumble and come to
// rest, under a sky, in a light haze, beside a pane of tinted glass. Each is a scene object
// made a rigid body by a dynamic behaviour and drawn by the shape of its element; the terrain
// collider lets the bodies meet the ground the terrain renderer draws.
//
//   drop_boxes [--frames N] [--dt SECONDS] [--shot FILE.png]
//
// Drag with the left mouse button to turn around the bowl, turn the wheel to come nearer,
// press space to drop the bodies again. At the end it prints how many bodies lie at rest on
// the ground. --frames stops after N frames, --dt steps time by a fixed amount per frame instead
// of the clock, --shot writes the last frame to a PNG file. The picture beside this file is
// ten seconds in: drop_boxes --frames 500 --dt 0.02 --shot drop_boxes.png
//
// Many bodies, thrown bodies, height files and timings: bench/drop_bodies.

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElementShapes.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Mouse.h>
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Platform/Scene/Shapes.h>
#include <driftfield/Platform/Scene/SkyDome.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// The ground: a bowl with low ripples (a height sample is 1/128 of a unit) in a plain that
// runs to the horizon.
float Ground(float x, float y) {
  return std::min(0.02f * (x * x + y * y), 5.0f) + 0.4f * std::sin(x * 0.5f) * std::cos(y * 0.4f);
}

// Two greens in 8 x 8 squares over each terrain tile, so that the slopes show.
TPicture Checkerboard() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool light = (x / 8 + y / 8) % 2 == 0;
      rgba.insert(rgba.end(), {std::uint8_t(light ? 110 : 70), std::uint8_t(light ? 160 : 120), 60, 255});
    }
  TPicture picture;
  picture.SetPixels(64, 64, std::move(rgba));
  return picture;
}

// Body i back up in the air above its place on a 4 x 4 grid, still.
void Drop(TBaseSceneObject &body, int i) {
  const float x = static_cast<float>(i % 4) * 2.5f - 3.75f, y = static_cast<float>(i / 4) * 2.5f - 3.75f;
  body.Position().SetPoint(x, y, Ground(x, y) + 8 + static_cast<float>(i % 5) * 1.5f);
  body.Direction().SetVector(0, 0, 1);
  body.Up().SetVector(0, 1, 0);
  body.Roll(static_cast<float>(i * 37 % 90));
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(&body);
  behaviour->PlaceBodyAtMatrix(body.AbsoluteMatrix());
  dBodySetLinearVel(behaviour->Body(), 0, 0, 0);
  dBodySetAngularVel(behaviour->Body(), 0, 0, 0);
}

int Run(long frames, double fixedDeltaTime, const std::string &shot) {
  Application().Initialize();
  TODELibrary physicsLibrary; // the physics library, started for as long as it lives
  RegisterPhysicsClasses();

  TForm form(nullptr);
  form.SetCaption("drop boxes");
  form.SetWidth(800);
  form.SetHeight(600);
  auto *viewer = CreateComponent<TGLViewer>(&form);
  viewer->SetBounds(0, 0, 800, 600);
  viewer->SetVSync(fixedDeltaTime > 0 ? TVSyncMode::vsmNoSync : TVSyncMode::vsmSync);
  // A haze that swallows the far rim into the sky's horizon.
  viewer->SetFogEnable(true);
  viewer->FogEnvironment().SetFogColor({0.75f, 0.85f, 0.95f, 1});
  viewer->FogEnvironment().SetFogStart(20);
  viewer->FogEnvironment().SetFogEnd(150);
  auto *scene = CreateComponent<TScene>(&form);
  auto *cadencer = CreateComponent<TGLCadencer>(&form);
  cadencer->SetScene(scene);
  cadencer->SetMode(TCadencerMode::cmManual);
  auto *manager = CreateComponent<TGLODEManager>(&form);
  manager->SetGravity({0, 0, -9.81f});
  dWorldSetLinearDamping(manager->World(), 0.005); // calms tumbling and rolling bodies
  dWorldSetAngularDamping(manager->World(), 0.05);
  manager->SetAutoDisable({true, 0.1, 0.1, 60, 0}); // still bodies sleep
  manager->SetContactsPerPair(4);                   // a box lies still on a face

  // The sky, with +Z up as the rest of the scene.
  auto *sky = scene->Objects().AddNewChild<TGLSkyDome>();
  sky->Up().SetVector(0, 0, 1);
  sky->Direction().SetVector(1, 0, 0);

  auto *heights = CreateComponent<TGLCustomHDS>(&form);
  heights->OnStartPreparingData = [](THeightData *tile) {
    tile->AllocateData(TTileDataType::tdInt16);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->Int16Rows()[y][x] = static_cast<std::int16_t>(std::clamp(
            Ground(static_cast<float>(tile->OriginX() + x), static_cast<float>(tile->OriginY() + y)) * 128,
            -32768.0f, 32767.0f));
  };
  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain->SetHeightDataSource(heights);
  terrain->Material().Texture().SetImage(Checkerboard());
  terrain->Material().Texture().SetDisabled(false);
  auto *collider = terrain->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrain);
  collider->SetManager(manager);

  // A pane of tinted glass standing on the far side of the bowl.
  auto *glass = scene->Objects().AddNewChild<TGLPlane>();
  glass->SetWidth(12), glass->SetHeight(6);
  glass->Position().SetPoint(0, 8, Ground(0, 8) + 2.5f);
  glass->Direction().SetVector(0, -1, 0);
  glass->Up().SetVector(0, 0, 1);
  TFaceProperties tint = glass->Material().FrontProperties();
  tint.Diffuse = {0.3f, 0.8f, 0.9f, 0.35f};
  glass->Material().SetFrontProperties(tint);
  glass->Material().SetBlendingMode(TBlendingMode::bmTransparency);

  // Blue boxes, orange spheres and green capsules in turn, each shown by its element's shape.
  const TColorVector colours[3] = {{0.25f, 0.4f, 0.85f, 1}, {0.9f, 0.45f, 0.1f, 1}, {0.3f, 0.7f, 0.3f, 1}};
  std::vector<TBaseSceneObject *> bodies;
  for (int i = 0; i < 16; ++i) {
    auto *body = scene->Objects().AddNewChild<TGLDummyCube>();
    TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(body);
    behaviour->SetManager(manager);
    behaviour->Surface().SetRollingFrictionEnabled(true); // a rolling sphere slows down
    behaviour->Surface().SetRollingFrictionCoeff(0.02f);
    if (i % 3 == 0) {
      auto *box = behaviour->CreateElement<TODEElementBox>();
      box->SetBoxWidth(1.5f), box->SetBoxHeight(1.5f), box->SetBoxDepth(1.5f);
    } else if (i % 3 == 1) {
      behaviour->CreateElement<TODEElementSphere>()->SetRadius(0.8f);
    } else {
      auto *capsule = behaviour->CreateElement<TODEElementCapsule>();
      capsule->SetRadius(0.4f), capsule->SetLength(1.6f);
    }
    for (TGLShape *shape : ShowElementsAsShapes(*body)) {
      TFaceProperties paint = shape->Material().FrontProperties();
      paint.Diffuse = colours[i % 3];
      shape->Material().SetFrontProperties(paint);
    }
    behaviour->CalculateMass();
    behaviour->ApplyMassToBody();
    Drop(*body, i);
    bodies.push_back(body);
  }

  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  camera->SetDepthOfView(500);
  auto *light = camera->AddNewChild<TGLLightSource>();
  light->SetConstAttenuation(1);
  light->SetSpotCutOff(180);
  viewer->SetCamera(camera);
  Application().SetMainForm(&form);
  float yaw = -90, pitch = 25, distance = 20; // up on the rim, looking down into the bowl

  long frame = 0;
  if (fixedDeltaTime > 0)
    cadencer->SetClock([&frame, fixedDeltaTime] { return static_cast<double>(frame + 1) * fixedDeltaTime; });
  double unstepped = 0;
  cadencer->OnProgress = [&](TComponent *, double deltaTime, double) {
    for (unstepped += deltaTime; unstepped >= 1.0 / 120; unstepped -= 1.0 / 120)
      manager->Step(1.0 / 120); // fixed steps keep stacks of contacts steady
  };

  form.Show();
  for (; frame != frames && !form.CloseRequested(); ++frame) {
    glfwPollEvents();
    if (KeyboardState().QueryDownOrPressed(VK_SPACE))
      for (int i = 0; i < 16; ++i)
        Drop(*bodies[static_cast<std::size_t>(i)], i);
    const TMouseMove drag = MouseState().QueryDrag(TMouseButton::mbLeft);
    yaw -= static_cast<float>(drag.DX) * 0.4f;
    pitch = std::clamp(pitch + static_cast<float>(drag.DY) * 0.4f, 5.0f, 85.0f);
    distance =
        std::clamp(distance * static_cast<float>(std::pow(0.9, MouseState().QueryWheel())), 4.0f, 80.0f);
    const float y = yaw * 3.14159265f / 180, p = pitch * 3.14159265f / 180;
    const TAffineVector out{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), std::sin(p)};
    camera->Position().SetAsAffineVector(out * distance + TAffineVector{0, 0, Ground(0, 0)});
    camera->Direction().SetAsAffineVector(-out);
    camera->Up().SetAsAffineVector(
        VectorNormalize(VectorCrossProduct(VectorCrossProduct(out, ZVector), out)));
    cadencer->Progress();

    form.PaintContents();
    if (!shot.empty() && frame + 1 == frames)
      SaveScreenshot(form, shot);
    form.SwapBuffers();
  }

  // At rest: asleep, or still but for a tremble on its contacts, and above the ground.
  int resting = 0;
  for (TBaseSceneObject *body : bodies) {
    const dReal *v = dBodyGetLinearVel(DynamicBehaviourOf(body)->Body());
    resting += (DynamicBehaviourOf(body)->Sleeping() || v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 0.01) &&
               body->Position().Z() > terrain->HeightAtPoint(body->Position().AsVector());
  }
  std::printf("%d of 16 bodies at rest on the ground\n", resting);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  long frames = -1; // until the window is closed
  double dt = 0;
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc)
      frames = std::atol(argv[++i]);
    else if (arg == "--dt" && i + 1 < argc)
      dt = std::atof(argv[++i]);
    else if (arg == "--shot" && i + 1 < argc)
      shot = argv[++i];
    else {
      std::fprintf(stderr, "usage: drop_boxes [--frames N] [--dt SECONDS] [--shot FILE.png]\n");
      return 2;
    }
  }
  try {
    return Run(frames, dt, shot);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "drop_boxes: %s\n", e.what());
    return 1;
  }
}
