// terrain_explorer: flies over a picture (BMP, JPEG, PNG, TGA or SGI) whose grey levels are
// taken as an endless height map, drawn with continuous level of detail.
//
//   terrain_explorer [--texture PICTURE] [--frames N] [--dt SECONDS] [--shot FILE.png] HEIGHTMAP
//
// What you see: hills under a pale sky, the picture repeated without end in both directions,
// from a flyer that starts above the highest hill a grey picture can make, looking along +Y
// and down; a panel below the view shows the triangle count of the last frame and the keys.
// w / s fly forward / back, a / d sideways, the arrow keys turn and pitch, and the flyer keeps
// 3 units above the ground; space switches the wireframe on and off, which shows the
// triangles thinning out with distance. --texture lays a picture over the ground, once per
// terrain tile of 16 x 16 samples.
//
// What it uses, in this order:
//   set-up     Application().Initialize (the window system); a TForm holding a TGLViewer, a
//              TTextPanel, a TScene, a TGLCadencer driven by the loop (cmManual) and a
//              TGLMaterialLibrary; a TGLBitmapHDS, the height source, reads the picture; in the
//              scene a terrain renderer of our own (a TGLTerrainRenderer whose EmitGL switches
//              the wireframe: a scene class is a subclass that wraps its base's drawing) on
//              that source, its texture a library material, and a TGLCamera carrying a
//              TGLLightSource. Nothing is read from a form description, so no classes are
//              registered.
//   loop       GLFW's events; space read from KeyboardState(); TGLCadencer::Progress, whose
//              OnProgress moves the flyer (HeightAtPoint keeps it off the ground) and the
//              camera with it; TForm::PaintContents draws the viewer (the renderer fetches
//              the tiles in view from the source and refines them) and the panel, which is
//              then given this frame's count for the next; SwapBuffers shows the frame.
//   tear-down  the triangle count of the last frame is printed; the form goes out of scope and
//              frees what it owns: the viewer and the panel, the scene with its objects, the
//              cadencer, the material library and the height source with its tiles.
//
// --frames stops after N frames, --dt steps time by a fixed amount per frame instead of the
// clock, and --shot writes the last frame to a PNG file (SaveScreenshot). The picture
// beside this file, terrain_explorer.png, is
//   terrain_explorer --frames 30 --dt 0.02 --shot terrain_explorer.png
//                    --texture assets/ground.jpg assets/heightmap.bmp

#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace driftfield;

namespace {

struct TOptions {
  std::string HeightMap, Texture, Shot;
  long Frames = -1; // until the window is closed
  double FixedDeltaTime = 0;
};

const char Usage[] =
    "usage: terrain_explorer [--texture PICTURE] [--frames N] [--dt SECONDS] [--shot FILE.png] HEIGHTMAP\n";

TOptions ParseOptions(int argc, char **argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--texture" && hasValue)
      options.Texture = argv[++i];
    else if (arg == "--frames" && hasValue)
      options.Frames = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--dt" && hasValue)
      options.FixedDeltaTime = std::strtod(argv[++i], nullptr);
    else if (arg == "--shot" && hasValue)
      options.Shot = argv[++i];
    else if (arg.rfind("--", 0) != 0 && options.HeightMap.empty())
      options.HeightMap = arg;
    else
      throw std::runtime_error("unexpected argument " + arg);
  }
  if (options.HeightMap.empty())
    throw std::runtime_error("no height map named");
  return options;
}

// The terrain renderer, drawn as lines while Wireframe is on. A scene class of one's own is a
// subclass whose drawing wraps or replaces the base class's.
class TWireframeTerrain : public TGLTerrainRenderer {
public:
  using TGLTerrainRenderer::TGLTerrainRenderer;
  bool Wireframe = false;

  void EmitGL(TRenderContextInfo &rci) override {
    glPolygonMode(GL_FRONT_AND_BACK, Wireframe ? GL_LINE : GL_FILL);
    TGLTerrainRenderer::EmitGL(rci);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
};

// The flyer: a place and the angles of its view. The terrain's heights run along +Z.
struct TFlyer {
  TAffineVector Position{0, 0, 0};
  float Heading = 90, Pitch = -20; // degrees; heading 0 looks along +X

  TAffineVector Forward() const {
    const float h = Heading * 3.14159265f / 180, p = Pitch * 3.14159265f / 180;
    return {std::cos(p) * std::cos(h), std::cos(p) * std::sin(h), std::sin(p)};
  }
};

constexpr float Speed = 60;     // units a second
constexpr float TurnSpeed = 70; // degrees a second
constexpr float Clearance = 3;  // kept above the ground

void Fly(TFlyer &flyer, TGLTerrainRenderer &terrain, float deltaTime) {
  TKeyboardState &keys = KeyboardState();
  const float turn = TurnSpeed * deltaTime;
  flyer.Heading += (keys.IsDown(VK_LEFT) - keys.IsDown(VK_RIGHT)) * turn;
  flyer.Pitch = std::clamp(flyer.Pitch + (keys.IsDown(VK_UP) - keys.IsDown(VK_DOWN)) * turn, -80.0f, 80.0f);
  const TAffineVector forward = flyer.Forward();
  const TAffineVector right = VectorNormalize(VectorCrossProduct(forward, ZVector));
  const float step = Speed * deltaTime;
  flyer.Position += forward * (step * (keys.IsDown('W') - keys.IsDown('S')));
  flyer.Position += right * (step * (keys.IsDown('D') - keys.IsDown('A')));
  const float ground = terrain.HeightAtPoint(PointMake(flyer.Position));
  flyer.Position.Z = std::max(flyer.Position.Z, ground + Clearance);
}

void PlaceCamera(TGLCamera &camera, const TFlyer &flyer) {
  const TAffineVector forward = flyer.Forward();
  camera.Position().SetAsAffineVector(flyer.Position);
  camera.Direction().SetAsAffineVector(forward);
  camera.Up().SetAsAffineVector(
      VectorNormalize(VectorCrossProduct(VectorCrossProduct(forward, ZVector), forward)));
}

int Run(const TOptions &options) {
  Application().Initialize();

  constexpr int Width = 800, Height = 600, PanelHeight = 44;
  TForm form(nullptr);
  form.SetCaption("terrain explorer");
  form.SetWidth(Width);
  form.SetHeight(Height);
  auto *viewer = CreateComponent<TGLViewer>(&form);
  viewer->SetBounds(0, 0, Width, Height - PanelHeight);
  viewer->SetBackgroundColor(TColor(0xE0C8A0)); // a pale sky
  viewer->SetVSync(TVSyncMode::vsmSync);
  auto *panel = CreateComponent<TTextPanel>(&form);
  panel->SetBounds(0, Height - PanelHeight, Width, PanelHeight);
  panel->SetColor(TColor(0x403428));
  panel->SetFontColor(clWhite);
  auto *scene = CreateComponent<TScene>(&form);
  auto *cadencer = CreateComponent<TGLCadencer>(&form);
  cadencer->SetScene(scene);
  // Frames are driven by the loop below, one Progress each.
  cadencer->SetMode(TCadencerMode::cmManual);
  auto *materials = CreateComponent<TGLMaterialLibrary>(&form);
  auto *heights = CreateComponent<TGLBitmapHDS>(&form);
  heights->Picture().LoadFromFile(options.HeightMap);

  auto *terrain = scene->Objects().AddNewChild<TWireframeTerrain>();
  terrain->Scale().SetVector(4, 4, 0.75f);
  terrain->SetHeightDataSource(heights);
  if (!options.Texture.empty()) {
    TMaterial &ground = materials->AddMaterial("ground")->Material();
    ground.Texture().LoadImageFromFile(options.Texture);
    ground.Texture().SetDisabled(false);
    terrain->Material().SetMaterialLibrary(materials);
    terrain->Material().SetLibMaterialName("ground");
    terrain->SetTilesPerTexture(1);
  }
  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  camera->SetDepthOfView(1500);
  auto *light = camera->AddNewChild<TGLLightSource>();
  light->SetConstAttenuation(1);
  light->SetSpotCutOff(180);
  viewer->SetCamera(camera);
  Application().SetMainForm(&form);

  TFlyer flyer;
  // Start above the highest hill a grey picture can make (255 levels at this Scale).
  flyer.Position.Z = 255 * 0.75f + 20;
  long frame = 0;
  if (options.FixedDeltaTime > 0)
    cadencer->SetClock(
        [&frame, &options] { return static_cast<double>(frame + 1) * options.FixedDeltaTime; });
  cadencer->OnProgress = [&](TComponent *, double deltaTime, double) {
    Fly(flyer, *terrain, static_cast<float>(deltaTime));
    PlaceCamera(*camera, flyer);
  };

  form.Show();
  for (; frame != options.Frames && !form.CloseRequested(); ++frame) {
    glfwPollEvents();
    if (KeyboardState().QueryDownOrPressed(VK_SPACE))
      terrain->Wireframe = !terrain->Wireframe;
    cadencer->Progress();

    form.PaintContents();
    // The count is known once the terrain is drawn; the panel shows it in the next frame.
    panel->SetLines({"triangles: " + std::to_string(terrain->TrianglesRendered()) +
                         (terrain->Wireframe ? "   (wireframe)" : ""),
                     "w/s forward/back   a/d sideways   arrows turn and pitch   space wireframe"});
    if (!options.Shot.empty() && frame + 1 == options.Frames)
      SaveScreenshot(form, options.Shot);
    form.SwapBuffers();
  }
  std::printf("triangles in the last frame: %d\n", terrain->TrianglesRendered());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "terrain_explorer: %s\n%s", e.what(), Usage);
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "terrain_explorer: %s\n", e.what());
    return 1;
  }
}
