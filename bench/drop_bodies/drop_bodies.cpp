// drop_bodies: the harness of many bodies behind the benchmarks and the tests of physics at
// scale (examples/drop_boxes shows the same engine in a few lines). Boxes, spheres and
// capsules fall into a hilly bowl and come to rest in it, or are thrown at it hard. Each is a
// scene object made a rigid body by a dynamic behaviour and shown by the shapes of its
// elements; the terrain collider lets the bodies meet the ground the terrain renderer draws.
//
//   drop_bodies [--bodies N] [--shape box|sphere|capsule|mix] [--size S] [--speed V] [--ridge]
//               [--ground collider|heightfield] [--no-sleep] [--contacts N] [--frames N]
//               [--dt SECONDS] [--state FILE.json] [--timings] [--hide-bodies] [--shot FILE.png]
//               [--height-file FILE [--scale S] [--offset O] [--clamp] [--raw-side N]]
//
// What you see: from up on the rim, the bottom of a wide bowl with low ripples, checkered in
// two greens; the bodies (sixteen by default: blue boxes, orange spheres and green capsules in
// turn) start still in a square grid 8 to 14 units above the ground, fall, tumble, come to
// rest and fall asleep. Space drops them all again. At the end each body's place is printed,
// how far above the ground it lies, and whether it lies at rest on the ground and sleeps.
//
// For many bodies and fast ones:
//   --bodies N       how many (default 16); the grid grows and the bowl flattens with it, so
//                    that the rim stays as high above the grid's edge as for sixteen
//   --shape          every body a box, a sphere, a capsule, or the three in turn (mix, the
//                    default)
//   --size S         a box's edge, a sphere's diameter, a capsule's length (its radius S/4);
//                    by default boxes of 1.5, spheres of 1.6, capsules of 1.6
//   --speed V        thrown at V units/s towards +X: the grid's column nearest the ridge
//                    nearly level (at the ridge, with --ridge), the others steeply down at the
//                    ground
//   --ridge          a wall one sample wide and 8 units high across the ground at 10 units
//                    beyond the grid's +X edge
//   --ground         our terrain collider (the default), or the physics library's own
//                    heightfield built from the same samples, as a yardstick
//   --no-sleep       bodies never sleep (by default the manager puts still bodies to sleep)
//   --contacts N     contacts asked of each pair (1 to 8, default 1): with 4 a box lying on a
//                    face lies still instead of rocking on one contact, and sleeps
//   --state FILE     each body at the end as JSON: its shape, place, the exact ground height
//                    under it, whether it sleeps and whether it lies beyond the ridge
//   --timings        the median of the physics step, split into the collision pass and the
//                    world step, and of the drawing of a frame (painting and showing it, over
//                    the second half of the frames), on stdout
//   --hide-bodies    the bodies move but are not drawn: the yardstick of the drawing's cost
//
// On a height map of your own instead of the bowl:
//   --height-file F  the ground read from a height file (r16/raw, r32/f32, hgt, png, tif),
//                    one sample a unit (one metre a unit, over cells of the file's own size,
//                    for a file that says where it lies: a GeoTIFF, an hgt tile), each
//                    sample's height sample x S + O units exactly (--scale S, default 1;
//                    --offset O, default 0), north up (the file's first row at the largest Y);
//                    past its edges the map repeats, or with --clamp takes the edge samples;
//                    --raw-side N gives the side of a RAW file. The bodies drop around the
//                    map's south-west corner.
//
// What it uses, in this order:
//   set-up     Application().Initialize (the window system); a TODELibrary, which keeps the
//              physics library started for as long as it lives; RegisterPhysicsClasses (the
//              element classes); a TForm holding a TGLViewer, a TScene, a TGLCadencer driven
//              by the loop (cmManual) and a TGLODEManager, with gravity, with damping set on
//              its ODE world and its sleep settings (SetAutoDisable); a TGLCustomHDS whose
//              OnStartPreparingData computes each tile's heights; in the scene a
//              TGLTerrainRenderer on that source, its texture a picture made in code, with a
//              TGLODETerrainCollider as its child, bound to the renderer and then to the
//              manager (or, with --ground heightfield, the library's heightfield in the
//              manager's space); the bodies, each a TGLDummyCube of our own given a
//              TGLODEDynamicBehaviour with rolling friction and one element of its shape
//              (CreateElement<T>), shown by ShowElementsAsShapes; a TGLCamera carrying a
//              TGLLightSource.
//   loop       GLFW's events; space read from KeyboardState(); TGLCadencer::Progress, whose
//              OnProgress steps the manager in fixed steps of 1/120 s (the behaviours move
//              their objects to their bodies) and notes which bodies keep still;
//              TForm::PaintContents draws the viewer, SwapBuffers shows the frame.
//   tear-down  the bodies' places are printed; the form goes out of scope and frees what it
//              owns, and last the TODELibrary closes the physics library.
//
// --frames stops after N frames, --dt steps time by a fixed amount per frame instead of the
// clock, and --shot writes the last frame to a PNG file (SaveScreenshot).

#include "ToolMain.h"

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
#include <driftfield/Platform/App/Screenshot.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>
#include <driftfield/Terrain/HeightFile.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

enum class TShape : std::uint8_t { shBox, shSphere, shCapsule, shMix };
enum class TGround : std::uint8_t { grCollider, grHeightfield };

struct TOptions {
  std::string Shot, State;
  long Frames = -1; // until the window is closed
  double FixedDeltaTime = 0;
  int Bodies = 16;
  TShape Shape = TShape::shMix;
  float Size = 0; // 0: each shape's own default
  double Speed = 0;
  bool Ridge = false;
  TGround Ground = TGround::grCollider;
  bool Sleep = true;
  int Contacts = 1;
  bool Timings = false;
  bool HideBodies = false;
  std::string HeightFile;
  double HeightScale = 1, HeightOffset = 0;
  bool Clamp = false;
  int RawSide = 0;
};

const char Usage[] =
    "usage: drop_bodies [--bodies N] [--shape box|sphere|capsule|mix] [--size S] [--speed V] [--ridge]\n"
    "                   [--ground collider|heightfield] [--no-sleep] [--contacts N] [--frames N]\n"
    "                   [--dt SECONDS] [--state FILE.json] [--timings] [--hide-bodies] [--shot FILE.png]\n"
    "                   [--height-file FILE [--scale S] [--offset O] [--clamp] [--raw-side N]]\n";

double Number(const std::string &option, const char *text, double least, double most) {
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end || !(value >= least && value <= most))
    throw std::runtime_error(option + " takes a number from " + std::to_string(least) + " to " +
                             std::to_string(most) + ", not " + text);
  return value;
}

TOptions ParseOptions(int argc, char **argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--frames" && hasValue)
      options.Frames = static_cast<long>(Number(arg, argv[++i], 0, 1e9));
    else if (arg == "--dt" && hasValue)
      options.FixedDeltaTime = Number(arg, argv[++i], 0, 10);
    else if (arg == "--shot" && hasValue)
      options.Shot = argv[++i];
    else if (arg == "--state" && hasValue)
      options.State = argv[++i];
    else if (arg == "--bodies" && hasValue)
      options.Bodies = static_cast<int>(Number(arg, argv[++i], 1, 100000));
    else if (arg == "--size" && hasValue)
      options.Size = static_cast<float>(Number(arg, argv[++i], 0.01, 100));
    else if (arg == "--speed" && hasValue)
      options.Speed = Number(arg, argv[++i], 0, 10000);
    else if (arg == "--shape" && hasValue) {
      const std::string shape = argv[++i];
      if (shape == "box")
        options.Shape = TShape::shBox;
      else if (shape == "sphere")
        options.Shape = TShape::shSphere;
      else if (shape == "capsule")
        options.Shape = TShape::shCapsule;
      else if (shape == "mix")
        options.Shape = TShape::shMix;
      else
        throw std::runtime_error("--shape takes box, sphere, capsule or mix, not " + shape);
    } else if (arg == "--ground" && hasValue) {
      const std::string ground = argv[++i];
      if (ground == "collider")
        options.Ground = TGround::grCollider;
      else if (ground == "heightfield")
        options.Ground = TGround::grHeightfield;
      else
        throw std::runtime_error("--ground takes collider or heightfield, not " + ground);
    } else if (arg == "--ridge")
      options.Ridge = true;
    else if (arg == "--contacts" && hasValue)
      options.Contacts = static_cast<int>(Number(arg, argv[++i], 1, TGLODEManager::MaxContactsPerPair));
    else if (arg == "--no-sleep")
      options.Sleep = false;
    else if (arg == "--timings")
      options.Timings = true;
    else if (arg == "--hide-bodies")
      options.HideBodies = true;
    else if (arg == "--height-file" && hasValue)
      options.HeightFile = argv[++i];
    else if (arg == "--scale" && hasValue)
      options.HeightScale = Number(arg, argv[++i], -1e6, 1e6);
    else if (arg == "--offset" && hasValue)
      options.HeightOffset = Number(arg, argv[++i], -1e6, 1e6);
    else if (arg == "--clamp")
      options.Clamp = true;
    else if (arg == "--raw-side" && hasValue)
      options.RawSide = static_cast<int>(Number(arg, argv[++i], 1, 1 << 20));
    else
      throw std::runtime_error("unexpected argument " + arg);
  }
  // The yardstick's heightfield and the ridge are made from the bowl's own samples.
  if (!options.HeightFile.empty() && (options.Ground == TGround::grHeightfield || options.Ridge))
    throw std::runtime_error("--height-file goes with our collider only, without --ridge");
  return options;
}

// The bodies stand on a square grid this far apart, around the origin.
constexpr float GridSpacing = 2.5f;
constexpr float RidgeHeight = 8;

// The ground: a wide bowl with low ripples in it, in scene units (the renderer's Scale is 1,
// and a height sample is 128 per unit), and with --ridge a wall one sample wide along
// x = RidgeX. The bowl's curvature is set for the grid: as high at its edge as the bowl of
// sixteen bodies is at theirs.
float BowlCurvature = 0.02f;
int RidgeX = 1 << 30;

float BowlHeight(float x, float y) {
  return BowlCurvature * (x * x + y * y) + 0.4f * std::sin(x * 0.5f) * std::cos(y * 0.4f);
}

// The ground's height at a place: the bowl's, or with --height-file the terrain's.
std::function<float(float, float)> GroundHeight = BowlHeight;

// The height sample at an integer place, as the terrain's tiles and the heightfield hold it.
std::int16_t Sample(int x, int y) {
  if (x == RidgeX)
    return static_cast<std::int16_t>(std::clamp(
        (BowlHeight(static_cast<float>(x), static_cast<float>(y)) + RidgeHeight) * 128, -32768.0f, 32767.0f));
  // The bowl rises without end: far tiles keep the highest height a sample can hold.
  return static_cast<std::int16_t>(
      std::clamp(BowlHeight(static_cast<float>(x), static_cast<float>(y)) * 128, -32768.0f, 32767.0f));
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

// The physics library's heightfield over the samples of a square of the ground, for
// --ground heightfield. Its own frame has Y up: turned about X, its up is the scene's Z and
// its Z runs along -Y, so that it splits every grid cell along the same diagonal as the
// terrain (from a sample to the one at +X +Y).
class THeightfield {
public:
  THeightfield(int fromX, int fromY, int side)
      : heights_(static_cast<std::size_t>(side) * side) {
    for (int z = 0; z < side; ++z)
      for (int x = 0; x < side; ++x)
        heights_[static_cast<std::size_t>(z * side + x)] = Sample(fromX + x, fromY + side - 1 - z) / 128.0;
    data_ = dGeomHeightfieldDataCreate();
    const double extent = side - 1;
    dGeomHeightfieldDataBuildDouble(data_, heights_.data(), 0, extent, extent, side, side, 1, 0, 10, 0);
    centre_[0] = fromX + extent / 2, centre_[1] = fromY + extent / 2;
  }
  ~THeightfield() { dGeomHeightfieldDataDestroy(data_); }
  THeightfield(const THeightfield &) = delete;
  THeightfield &operator=(const THeightfield &) = delete;

  dGeomID CreateGeom(dSpaceID space) const {
    dGeomID geom = dCreateHeightfield(space, data_, 1);
    const dMatrix3 r = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    dGeomSetRotation(geom, r);
    dGeomSetPosition(geom, centre_[0], centre_[1], 0);
    return geom;
  }

private:
  std::vector<double> heights_;
  dHeightfieldDataID data_;
  double centre_[2];
};

// What the manager needs of the heightfield's geometry: a default surface, as the collider has.
struct THeightfieldParticipant : TODEParticipant {
  THeightfieldParticipant() : TODEParticipant(TKind::pkObject) {}
};

const char *ShapeName(TShape shape) {
  return shape == TShape::shBox ? "box" : shape == TShape::shSphere ? "sphere" : "capsule";
}

// A box, a sphere or a capsule: the dynamic behaviour moves the frame, the shape of its element
// (a child) draws it.
class TSolid : public TGLDummyCube {
public:
  using TGLDummyCube::TGLDummyCube;
  TShape Shape = TShape::shBox;
  float Size = 1; // a box's edge, a sphere's diameter, a capsule's length (radius Size / 4)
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
  // How far its centre lies above the ground when it rests.
  float Reach() const {
    return Shape == TShape::shBox ? Size * 0.87f : Shape == TShape::shSphere ? Size / 2 : Size * 0.75f;
  }
};

// Fixed physics steps keep the stack of contacts steady whatever the frame rate.
constexpr double PhysicsStep = 1.0 / 120;

struct TLayout {
  int Side = 4;        // bodies along each side of the grid
  float HalfWidth = 0; // from the grid's middle to its edge
};

// Puts body i back up in the air above its place on the grid, still, or thrown at the speed
// asked.
void Drop(TSolid &solid, int i, const TLayout &layout, double speed) {
  const float x = static_cast<float>(i % layout.Side) * GridSpacing - layout.HalfWidth,
              y = static_cast<float>(i / layout.Side) * GridSpacing - layout.HalfWidth;
  // Thrown bodies start low (2 to 4 units up), under the ridge's top.
  const int row = i / layout.Side, column = i % layout.Side;
  const float above =
      speed > 0 ? 2 + static_cast<float>(row % 5) * 0.5f : 8 + static_cast<float>(i % 5) * 1.5f;
  solid.Position().SetPoint(x, y, GroundHeight(x, y) + above);
  solid.Direction().SetVector(0, 0, 1);
  solid.Up().SetVector(0, 1, 0);
  solid.Roll(static_cast<float>(i * 37 % 90));
  TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(&solid);
  // Placing the body wakes it, if the world had put it to sleep where it lay.
  behaviour->PlaceBodyAtMatrix(solid.AbsoluteMatrix());
  // The column nearest the ridge nearly level along +X, at the ridge (with --ridge), each body
  // along its own row, so that none runs into another; the others steeply down at the ground,
  // a little to either side.
  const bool level = column == layout.Side - 1;
  const double down = level ? 0.05 + 0.02 * (row % 5) : 1.3, aside = level ? 0 : 0.3 * std::sin(i * 1.7);
  dBodySetLinearVel(behaviour->Body(), speed * std::cos(down) * std::cos(aside),
                    speed * std::cos(down) * std::sin(aside), -speed * std::sin(down));
  dBodySetAngularVel(behaviour->Body(), 0, 0, 0);
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

int Run(const TOptions &options) {
  Application().Initialize();
  // Starts the physics library for as long as it lives.
  TODELibrary physicsLibrary;
  RegisterPhysicsClasses();

  TLayout layout;
  layout.Side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(options.Bodies))));
  layout.HalfWidth = (layout.Side - 1) * GridSpacing / 2;
  // The bowl of sixteen bodies, flattened for a wider grid.
  constexpr float SixteenHalfWidth = 1.5f * GridSpacing;
  BowlCurvature =
      0.02f * std::min(1.0f, (SixteenHalfWidth / layout.HalfWidth) * (SixteenHalfWidth / layout.HalfWidth));
  if (options.Ridge)
    RidgeX = static_cast<int>(std::ceil(layout.HalfWidth)) + 10;

  constexpr int Width = 800, Height = 600;
  TForm form(nullptr);
  form.SetCaption("drop boxes");
  form.SetWidth(Width);
  form.SetHeight(Height);
  auto *viewer = CreateComponent<TGLViewer>(&form);
  viewer->SetBounds(0, 0, Width, Height);
  viewer->SetBackgroundColor(TColor(0xD8B890));
  viewer->SetVSync(options.FixedDeltaTime > 0 ? TVSyncMode::vsmNoSync : TVSyncMode::vsmSync);
  auto *scene = CreateComponent<TScene>(&form);
  auto *cadencer = CreateComponent<TGLCadencer>(&form);
  cadencer->SetScene(scene);
  cadencer->SetMode(TCadencerMode::cmManual);
  auto *manager = CreateComponent<TGLODEManager>(&form);
  manager->SetGravity({0, 0, -9.81f});
  // A little damping calms a body that tumbles and rolls; bodies made afterwards take it.
  dWorldSetLinearDamping(manager->World(), 0.005);
  dWorldSetAngularDamping(manager->World(), 0.05);
  // A body that has kept still for half a second sleeps until something touches it.
  manager->SetAutoDisable({options.Sleep, 0.1, 0.1, 60, 0});
  manager->SetContactsPerPair(options.Contacts);

  auto *terrain = scene->Objects().AddNewChild<TGLTerrainRenderer>();
  if (options.HeightFile.empty()) {
    // Heights are made in code: each tile asks for its samples when it is first needed.
    auto *heights = CreateComponent<TGLCustomHDS>(&form);
    heights->OnStartPreparingData = [](THeightData *tile) {
      tile->AllocateData(TTileDataType::tdInt16);
      for (int y = 0; y < tile->Size(); ++y)
        for (int x = 0; x < tile->Size(); ++x)
          tile->Int16Rows()[y][x] = Sample(tile->OriginX() + x, tile->OriginY() + y);
    };
    terrain->SetHeightDataSource(heights);
  } else {
    // The source holds each height times 128 (exact: a power of two), and the renderer's
    // height scale of 1 divides it back, so that the drawn tiles keep 1/128 of a unit while
    // HeightAtPoint, and the collider with it, answers sample x S + O exactly.
    TGLHeightFileHDS *heights =
        OpenHeightFile(&form, options.HeightFile, static_cast<float>(options.HeightScale * 128),
                       static_cast<float>(options.HeightOffset * 128),
                       options.Clamp ? THeightEdgeMode::emClamp : THeightEdgeMode::emWrap, options.RawSide);
    const THeightGeoreference &place = heights->File()->Georeference();
    if (place.Known)
      terrain->Scale().SetVector(static_cast<float>(place.CellMetresX(heights->File()->Height())),
                                 static_cast<float>(place.CellMetresY()), 1);
    terrain->SetHeightDataSource(heights);
    GroundHeight = [terrain](float x, float y) { return terrain->HeightAtPoint(TVector{x, y, 0, 1}); };
  }
  // The texture's colours stand as they are (the terrain carries no normals to light).
  terrain->Material().Texture().SetImage(Checkerboard());
  terrain->Material().Texture().SetDisabled(false);
  TGLODETerrainCollider *collider = nullptr;
  std::unique_ptr<THeightfield> field;
  THeightfieldParticipant fieldParticipant;
  if (options.Ground == TGround::grCollider) {
    collider = terrain->AddNewChild<TGLODETerrainCollider>();
    collider->SetTerrainRenderer(terrain);
    collider->SetManager(manager);
  } else {
    // Over the grid, the ridge and 30 units more on every side.
    const int from = -static_cast<int>(std::ceil(layout.HalfWidth)) - 30;
    field = std::make_unique<THeightfield>(from, from,
                                           2 * (30 + static_cast<int>(std::ceil(layout.HalfWidth))) + 21);
    dGeomSetData(field->CreateGeom(manager->Space()), static_cast<TODEParticipant *>(&fieldParticipant));
  }

  const TColorVector colours[3] = {{0.25f, 0.4f, 0.85f, 1}, {0.9f, 0.45f, 0.1f, 1}, {0.3f, 0.7f, 0.3f, 1}};
  std::vector<TSolid *> solids;
  for (int i = 0; i < options.Bodies; ++i) {
    auto *solid = scene->Objects().AddNewChild<TSolid>();
    solid->Shape = options.Shape == TShape::shMix ? static_cast<TShape>(i % 3) : options.Shape;
    solid->Size = options.Size > 0 ? options.Size : solid->Shape == TShape::shBox ? 1.5f : 1.6f;
    TGLODEDynamicBehaviour *behaviour = DynamicBehaviourOf(solid);
    behaviour->SetManager(manager);
    // Rolling friction slows a spinning sphere down until it rests.
    behaviour->Surface().SetRollingFrictionEnabled(true);
    behaviour->Surface().SetRollingFrictionCoeff(0.02f);
    switch (solid->Shape) {
    case TShape::shSphere:
      behaviour->CreateElement<TODEElementSphere>()->SetRadius(solid->Size / 2);
      break;
    case TShape::shCapsule: {
      auto *capsule = behaviour->CreateElement<TODEElementCapsule>();
      capsule->SetRadius(solid->Size / 4);
      capsule->SetLength(solid->Size);
      break;
    }
    default: {
      auto *box = behaviour->CreateElement<TODEElementBox>();
      box->SetBoxWidth(solid->Size);
      box->SetBoxHeight(solid->Size);
      box->SetBoxDepth(solid->Size);
    }
    }
    for (TGLShape *shape : ShowElementsAsShapes(*solid)) {
      TFaceProperties paint = shape->Material().FrontProperties();
      paint.Diffuse = colours[static_cast<int>(solid->Shape)];
      shape->Material().SetFrontProperties(paint);
    }
    solid->SetVisible(!options.HideBodies);
    behaviour->CalculateMass();
    behaviour->ApplyMassToBody();
    Drop(*solid, i, layout, options.Speed);
    solids.push_back(solid);
  }

  auto *camera = scene->Objects().AddNewChild<TGLCamera>();
  // Up on the rim, looking down at the bottom of the bowl; further out for a wider grid.
  const float away = std::max(1.0f, layout.HalfWidth / SixteenHalfWidth);
  camera->Position().SetPoint(0, -13 * away, GroundHeight(0, 0) + 10 * away);
  camera->Direction().SetAsAffineVector(VectorNormalize(TAffineVector{0, 13, -9}));
  camera->Up().SetAsAffineVector(VectorNormalize(TAffineVector{0, 9, 13}));
  camera->SetDepthOfView(500 * away);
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
  std::vector<double> collisionTimes, worldTimes, stepTimes, drawTimes;
  cadencer->OnProgress = [&](TComponent *, double deltaTime, double newTime) {
    for (unstepped += deltaTime; unstepped >= PhysicsStep; unstepped -= PhysicsStep) {
      manager->Step(PhysicsStep);
      const TODEStepTimes &t = manager->LastStepTimes();
      collisionTimes.push_back(t.Collision);
      worldTimes.push_back(t.World);
      stepTimes.push_back(t.Total);
    }
    now = newTime;
    for (TSolid *solid : solids)
      solid->WatchRest(now);
  };

  form.Show();
  for (; frame != options.Frames && !form.CloseRequested(); ++frame) {
    glfwPollEvents();
    if (KeyboardState().QueryDownOrPressed(VK_SPACE))
      for (int i = 0; i < options.Bodies; ++i)
        Drop(*solids[static_cast<std::size_t>(i)], i, layout, options.Speed);
    cadencer->Progress();

    const auto drawn = std::chrono::steady_clock::now();
    form.PaintContents();
    if (!options.Shot.empty() && frame + 1 == options.Frames)
      SaveScreenshot(form, options.Shot);
    form.SwapBuffers();
    // Once the bodies have settled.
    if (frame >= options.Frames / 2)
      drawTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count());
  }

  // A body lies at rest on the ground when it has stayed put for a second and its centre is
  // above the ground by no more than its own reach and a little slope.
  int resting = 0, asleep = 0, under = 0, beyond = 0;
  std::FILE *state = options.State.empty() ? nullptr : std::fopen(options.State.c_str(), "w");
  if (!options.State.empty() && !state)
    throw std::runtime_error("cannot write " + options.State);
  if (state)
    std::fprintf(state, "{\"bodies\": [\n");
  const bool quiet = options.Bodies > 100;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    TSolid *solid = solids[i];
    const TVector p = solid->AbsolutePosition();
    const float ground = terrain->HeightAtPoint(p);
    const float above = p.Z - ground;
    const double still = now - solid->StayedSince;
    const bool atRest = still >= 1 && above > 0 && above < solid->Reach() + 0.3f;
    const bool sleeping = DynamicBehaviourOf(solid)->Sleeping();
    const bool past = options.Ridge && p.X > static_cast<float>(RidgeX);
    resting += atRest, asleep += sleeping, under += above < 0, beyond += past;
    if (!quiet)
      std::printf("%s at (%.2f, %.2f, %.2f), %.2f above the ground, still for %.1f s%s%s\n",
                  ShapeName(solid->Shape), p.X, p.Y, p.Z, above, still, atRest ? ", at rest" : "",
                  sleeping ? ", asleep" : "");
    if (state)
      std::fprintf(
          state,
          "  {\"shape\": \"%s\", \"position\": [%.9g, %.9g, %.9g], \"ground\": %.9g, \"above\": %.9g, "
          "\"asleep\": %s, \"beyond_ridge\": %s}%s\n",
          ShapeName(solid->Shape), p.X, p.Y, p.Z, ground, above, sleeping ? "true" : "false",
          past ? "true" : "false", i + 1 < solids.size() ? "," : "");
  }
  std::printf("%d of %d bodies at rest on the ground, %d asleep, %d under the ground%s\n", resting,
              options.Bodies, asleep, under,
              options.Ridge ? (", " + std::to_string(beyond) + " beyond the ridge").c_str() : "");
  if (collider)
    std::printf("%ld times a fast body was put back on the ground\n", collider->BodiesPutBack());
  if (state) {
    std::fprintf(state,
                 "], \"bodies_count\": %d, \"resting\": %d, \"asleep\": %d, \"under_ground\": %d, "
                 "\"beyond_ridge\": %d, \"ridge_x\": %s, \"ground\": \"%s\", \"physics_steps\": %zu}\n",
                 options.Bodies, resting, asleep, under, beyond,
                 options.Ridge ? std::to_string(RidgeX).c_str() : "null",
                 options.Ground == TGround::grCollider ? "collider" : "heightfield", stepTimes.size());
    std::fclose(state);
  }
  if (options.Timings)
    std::printf("{\"steps\": %zu, \"step_median_ms\": %.4f, \"collision_median_ms\": %.4f, "
                "\"world_step_median_ms\": %.4f, \"draw_frames\": %zu, \"draw_median_ms\": %.4f}\n",
                stepTimes.size(), Median(stepTimes) * 1e3, Median(collisionTimes) * 1e3,
                Median(worldTimes) * 1e3, drawTimes.size(), Median(drawTimes) * 1e3);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  return ToolMain("drop_bodies", Usage, [&] { return ParseOptions(argc, argv); }, Run);
}
