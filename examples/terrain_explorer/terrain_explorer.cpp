// terrain_explorer: flies over a height map, drawn endlessly with continuous level of detail:
// a height file (r16, raw, r32, f32, hgt, png, tif, tiff: 16-bit and float samples at full
// precision, streamed from disk tile by tile) or a picture (BMP, JPEG, TGA, SGI) whose grey
// levels are the heights.
//
//   terrain_explorer [--scale S] [--offset O] [--clamp] [--raw-side N] [--texture PICTURE]
//                    [--frames N] [--dt SECONDS] [--shot FILE.png] HEIGHTMAP
//
// A height file's sample s stands at the height s x S + O. Without --scale, a file that says
// where it lies (a GeoTIFF, an hgt tile) is drawn true to scale, its heights taken as metres
// over cells of its own size; any other has the range of its valid samples span 192 units
// around 0, as a picture's 256 grey levels do. The range is that of every sample of a map of up
// to 4097 x 4097, of evenly spaced rows of a larger one; voids are filled from their
// neighbours. The map lies north up: the file's first row at the largest Y. --clamp holds every
// place past the file's edges at the nearest edge sample instead of repeating the map;
// --raw-side gives the side of a raw file (checked against its size). A picture past 4096
// pixels a side is refused with an error (exit status 1), and so are heights past the range
// a float holds well (naming the file, its range and the scale).
//
// What you see: hills under a pale sky, the map repeated without end in both directions (or
// held at its edges), from a flyer that starts looking along +Y (north) and down: above the
// highest hill a grey picture can make, or above the middle of a height file, just over the
// ground there; a panel below the view shows the triangle count of the last frame and the keys.
// w / s fly forward / back, a / d sideways, the arrow keys turn and pitch, and the flyer keeps
// 3 units above the ground; space switches the wireframe on and off, which shows the
// triangles thinning out with distance. --texture lays a picture over the ground, once per
// terrain tile of 16 x 16 samples.
//
// What it uses, in this order:
//   set-up     Application().Initialize (the window system); a TForm holding a TGLViewer, a
//              TTextPanel, a TScene, a TGLCadencer driven by the loop (cmManual) and a
//              TGLMaterialLibrary; the height source, a TGLHeightFileHDS opened with one call
//              (OpenHeightFile) or a TGLBitmapHDS given the picture (SetPicture); in the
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
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace driftfield;

namespace {

struct TOptions {
  std::string HeightMap, Texture, Shot;
  long Frames = -1; // until the window is closed
  double FixedDeltaTime = 0;
  bool ScaleGiven = false, Clamp = false;
  float Scale = 1, Offset = 0;
  int RawSide = 0;
};

const char Usage[] =
    "usage: terrain_explorer [--scale S] [--offset O] [--clamp] [--raw-side N] [--texture PICTURE]\n"
    "                        [--frames N] [--dt SECONDS] [--shot FILE.png] HEIGHTMAP\n";

float Number(const std::string &text) {
  char *end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    throw std::runtime_error("not a number: " + text);
  return value;
}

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
    else if (arg == "--scale" && hasValue)
      options.Scale = Number(argv[++i]), options.ScaleGiven = true;
    else if (arg == "--offset" && hasValue)
      options.Offset = Number(argv[++i]);
    else if (arg == "--clamp")
      options.Clamp = true;
    else if (arg == "--raw-side" && hasValue) {
      const std::string text = argv[++i];
      char *end = nullptr;
      errno = 0;
      const long side = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || errno == ERANGE || side < 0 || side > THeightFile::MaxSide)
        throw std::runtime_error("--raw-side " + text + " is not a side of 0 .. " +
                                 std::to_string(THeightFile::MaxSide) + " samples (0: from the file's size)");
      options.RawSide = static_cast<int>(side);
    } else if (arg.rfind("--", 0) != 0 && options.HeightMap.empty())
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

bool IsHeightFile(const std::string &path) {
  try {
    HeightFileFormatOf(path);
    return true;
  } catch (const EHeightFileError &) {
    return false;
  }
}

struct TTerrainHeights {
  TGLHeightFileHDS *Source;
  float ScaleXY, ScaleZ;
  TAffineVector Start; // the flyer's first place
};

// The lowest and highest valid samples: of every row of a map of up to MaxWholeSamples, of
// evenly spaced rows past that, so that the first frame does not wait on a huge file.
std::pair<double, double> ValidRange(const THeightFile &file) {
  const std::int64_t rowsRead = std::min<std::int64_t>(
      file.Height(), std::max<std::int64_t>(2, THeightFile::MaxWholeSamples / file.Width()));
  std::vector<float> row(static_cast<std::size_t>(file.Width()));
  double low = INFINITY, high = -INFINITY;
  for (std::int64_t k = 0; k < rowsRead; ++k) {
    const std::int64_t y = rowsRead > 1 ? k * (file.Height() - 1) / (rowsRead - 1) : 0;
    file.ReadRawBlock(0, static_cast<int>(y), file.Width(), 1, row.data());
    for (float v : row)
      if (!std::isnan(v))
        low = std::min(low, static_cast<double>(v)), high = std::max(high, static_cast<double>(v));
  }
  if (!(low <= high))
    throw std::runtime_error(file.Name() + ": every sample read is a void");
  return {low, high};
}

// The renderer draws 16-bit heights. The heights s x scale + offset are handed to it multiplied
// by the largest power of two k that keeps them within 16 bits, and its Scale.Z of 128 / k
// brings them back: multiplying by a power of two is exact, so HeightAtPoint still answers
// s x scale + offset exactly, and the drawing keeps as many of the levels as 16 bits hold.
TTerrainHeights OpenHeights(TForm &form, const TOptions &options) {
  TGLHeightFileHDS *source =
      OpenHeightFile(&form, options.HeightMap, 1, 0,
                     options.Clamp ? THeightEdgeMode::emClamp : THeightEdgeMode::emWrap, options.RawSide);
  const THeightFile &file = *source->File();
  const auto [low, high] = ValidRange(file);
  const THeightGeoreference &place = file.Georeference();
  // A cell is 4 units across, as a picture's pixel is.
  constexpr double cellUnits = 4;
  double scale = options.Scale, offset = options.Offset;
  if (!options.ScaleGiven && place.Known) {
    scale = cellUnits / std::sqrt(place.CellMetresX(file.Height()) * place.CellMetresY());
    offset = 0;
  } else if (!options.ScaleGiven) {
    scale = 192 / std::max(high - low, 1.0);
    offset = -96 - low * scale;
  }
  const double extreme = std::max(std::fabs(low * scale + offset), std::fabs(high * scale + offset));
  if (!(extreme <= 1e9))
    throw std::runtime_error(file.Name() + ": its samples span " + std::to_string(low) + " .. " +
                             std::to_string(high) + ", which at scale " + std::to_string(scale) +
                             " and offset " + std::to_string(offset) +
                             " make heights past 1e9 units (give a smaller --scale)");
  double k = 1;
  while (k < 65536 && extreme * k * 2 <= 32767)
    k *= 2;
  while (k > 1.0 / 65536 && extreme * k > 32767)
    k /= 2;
  source->SetHeightScale(static_cast<float>(scale * k));
  source->SetHeightOffset(static_cast<float>(offset * k));
  const auto middleX = static_cast<float>(file.Width() / 2 * cellUnits),
             middleY = static_cast<float>(file.Height() / 2 * cellUnits);
  return {source, static_cast<float>(cellUnits), static_cast<float>(128 / k), {middleX, middleY, 0}};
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
  THeightDataSource *heights = nullptr;
  TFlyer flyer;
  // Above the highest hill a grey picture makes at its Scale.
  flyer.Position.Z = 255 * 0.75f + 20;
  bool startOnGround = false;
  auto *terrain = scene->Objects().AddNewChild<TWireframeTerrain>();
  if (IsHeightFile(options.HeightMap)) {
    const TTerrainHeights fit = OpenHeights(form, options);
    heights = fit.Source;
    terrain->Scale().SetVector(fit.ScaleXY, fit.ScaleXY, fit.ScaleZ);
    flyer.Position = fit.Start;
    startOnGround = true;
  } else {
    // SetPicture refuses a picture past the side limit with an error naming its size.
    TPicture picture;
    picture.LoadFromFile(options.HeightMap);
    auto *bitmap = CreateComponent<TGLBitmapHDS>(&form);
    bitmap->SetPicture(picture);
    heights = bitmap;
    terrain->Scale().SetVector(4, 4, 0.75f);
  }
  terrain->SetHeightDataSource(heights);
  terrain->SetLighting(true); // shaded by the light the camera carries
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

  if (startOnGround)
    flyer.Position.Z = terrain->HeightAtPoint(PointMake(flyer.Position)) + 20;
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
