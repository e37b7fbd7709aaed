// A program of engine operations, applied in the order the input gives them to a small pool of
// objects: physics managers, ships (dummy cubes with a dynamic behaviour and its elements),
// physics dummies, joints, terrain colliders, height sources, terrain renderers, material
// libraries and free forms loaded from our own fixture models. Every object may be made,
// bound, unbound, bound elsewhere, changed or freed at any point, managers and sources before
// what uses them; steps take any deltaTime; tiles are requested, trimmed and marked stale;
// materials are deleted under the meshes that use them; renderers and meshes draw in a real
// GL context (scripts/fuzz starts a virtual display).
//
// Each input byte pair is one operation: the first picks it, the second (and those after it
// where an operation needs more) its slot and arguments. The engine's own exceptions are an
// expected outcome of an operation; an abort, a sanitizer report or any other exception is a
// finding.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEJoints.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Images/Picture.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Writer3DS.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

constexpr int Slots = 3;

// The input, read front to back; past its end every read gives 0.
class TProgram {
public:
  TProgram(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Slot() { return Byte() % Slots; }
  // A value for a size or a place: mostly ordinary ones, sometimes one the engine must refuse
  // or survive.
  float Value() {
    static constexpr float values[] = {0,    1,     0.5f,  2,     -1,    16,      100, 1e-6f,
                                       1e6f, 1e30f, -1e6f, 0.25f, 3.75f, -0.001f, 42,  7};
    const std::uint8_t b = Byte();
    switch (b >> 5) {
    case 0:
      return std::numeric_limits<float>::quiet_NaN();
    case 1:
      return b & 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    default:
      return values[b & 15];
    }
  }
  double DeltaTime() {
    static constexpr double times[] = {0.016,
                                       0,
                                       -0.016,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       1e-9,
                                       0.1,
                                       1,
                                       1e6};
    return times[Byte() % std::size(times)];
  }
  int Integer() {
    static constexpr int integers[] = {0,   1,   8,    16, 17,   20,    64,      100,
                                       512, 513, 1024, -5, 1000, 65536, 1 << 20, 1 << 21};
    return integers[Byte() % std::size(integers)];
  }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A height source whose tiles the program decides: filled, empty, left pending, or failing.
class TFuzzHeightSource : public THeightDataSource {
public:
  explicit TFuzzHeightSource(TComponent *owner) : THeightDataSource(owner) {}
  ~TFuzzHeightSource() override { DestroySource(); }
  std::uint8_t Mode = 0;

  void PrepareTile(THeightData *tile) override {
    switch (Mode % 8) {
    case 5:
      tile->SetState(TTileState::tsEmpty);
      return;
    case 6:
      return; // left pending
    case 7:
      throw Exception("no heights here");
    default:
      break;
    }
    tile->SetState(TTileState::tsPreparing);
    const TTileDataType requested = tile->DataType();
    tile->AllocateData(TTileDataType::tdInt16);
    for (int y = 0; y < tile->Size(); ++y)
      for (int x = 0; x < tile->Size(); ++x)
        tile->Int16Rows()[y][x] = static_cast<std::int16_t>(((tile->OriginX() + x) * 37 + y * Mode) % 4000);
    if (requested != TTileDataType::tdAny)
      tile->ConvertData(requested);
    THeightDataSource::PrepareTile(tile);
  }
};

// The models and picture every input may use, read once.
struct TFixtures {
  std::vector<std::vector<std::uint8_t>> Models;
  TPicture HeightMap;
};

TFixtures &Fixtures() {
  static TFixtures fixtures;
  return fixtures;
}

std::vector<std::uint8_t> ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A square of two faces in two material groups, and a second mesh of one face in a third.
std::vector<std::uint8_t> TwoMaterialModel() {
  TMaterialSpec3DS red, blue, green;
  red.Name = "Red";
  red.Diffuse = {1, 0, 0};
  blue.Name = "Blue";
  blue.Diffuse = {0, 0, 1};
  green.Name = "Green";
  TMeshSpec3DS square;
  square.Name = "Square";
  square.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.Faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
  square.SmoothGroups = {1, 1};
  square.Groups = {{"Red", {0}}, {"Blue", {1}}};
  TMeshSpec3DS card;
  card.Name = "Card";
  card.Vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  card.Faces = {{0, 1, 2, 0}, {0, 2, 1, 0}};
  card.SmoothGroups = {1, 1};
  card.Groups = {{"Green", {0, 1}}};
  return ModelFile3DS({red, blue, green}, {square, card}).Bytes();
}

// One input's world. Members are freed in reverse order; the form owns the managers, sources
// and libraries, the scene its objects.
class TWorld {
public:
  TWorld() : scene_(CreateComponent<TScene>(&form_)) {}
  ~TWorld() {
    // What the program did not free goes with the form, the managers first: their objects
    // outlive them, as in the game.
    joints_ = {};
    for (auto *&manager : managers_)
      Free(manager);
    for (auto *&source : sources_)
      Free(source);
  }

  void Run(TProgram &p) {
    for (int steps = 0; !p.AtEnd() && steps < 64; ++steps) {
      const std::uint8_t op = p.Byte();
      try {
        Do(op, p);
      } catch (const Exception &) {
        // The engine refused the operation; the world goes on.
      }
    }
  }

private:
  template <typename T> static void Free(T *&object) {
    delete object;
    object = nullptr;
  }

  TGLODEManager *AnyManager(TProgram &p) {
    const std::uint8_t b = p.Byte();
    return b % 4 == 3 ? nullptr : managers_[b % 2];
  }

  void Do(std::uint8_t op, TProgram &p) {
    switch (op % 24) {
    case 0: { // a manager
      TGLODEManager *&m = managers_[p.Byte() % 2];
      if (m)
        Free(m);
      else
        m = CreateComponent<TGLODEManager>(&form_);
      break;
    }
    case 1: { // a step
      if (TGLODEManager *m = managers_[p.Byte() % 2]) {
        m->SetStepFast(p.Byte() & 1);
        m->Step(p.DeltaTime());
      }
      break;
    }
    case 2: { // a manager's settings and its collision handler
      TGLODEManager *m = managers_[p.Byte() % 2];
      if (!m)
        break;
      const std::uint8_t what = p.Byte();
      if (what % 3 == 0)
        m->SetGravity({p.Value(), p.Value(), p.Value()});
      else if (what % 3 == 1)
        m->SetFastIterations(1 + p.Byte() % 20);
      else
        SetHandler(*m, p.Byte());
      break;
    }
    case 3: { // a ship: a dummy cube with a dynamic behaviour and one element
      TGLDummyCube *&ship = ships_[p.Slot()];
      if (ship) {
        Free(ship);
        break;
      }
      ship = scene_->Objects().AddNewChild<TGLDummyCube>();
      ship->Position().SetPoint(p.Value(), p.Value(), p.Value());
      DynamicBehaviourOf(ship)->Elements().AddNew(ElementClass(p.Byte()));
      break;
    }
    case 4: { // a ship's binding
      if (TGLDummyCube *ship = ships_[p.Slot()])
        DynamicBehaviourOf(ship)->SetManager(AnyManager(p));
      break;
    }
    case 5: { // a ship's forces and state
      TGLDummyCube *ship = ships_[p.Slot()];
      if (!ship)
        break;
      TGLODEDynamicBehaviour *b = DynamicBehaviourOf(ship);
      b->AddForce({p.Value(), p.Value(), p.Value()});
      b->AddForceAtRelPos({p.Value(), 0, 0}, {0, p.Value(), 0});
      b->SetEnabled(p.Byte() & 1);
      b->Surface().SetRollingFrictionEnabled(p.Byte() & 1);
      (void)ship->BehavioursData();
      break;
    }
    case 6: { // an element added to a ship while bound, or one of its elements changed
      TGLDummyCube *ship = ships_[p.Slot()];
      if (!ship)
        break;
      TGLODEDynamicBehaviour *b = DynamicBehaviourOf(ship);
      const std::uint8_t what = p.Byte();
      if (what % 4 == 0)
        b->CreateElement(ElementClass(p.Byte()));
      else
        ChangeElement(b->Elements(), what, p);
      break;
    }
    case 7: { // a physics dummy with one or two elements
      TGLODEDummy *&dummy = dummies_[p.Slot()];
      if (dummy) {
        Free(dummy);
        break;
      }
      dummy = scene_->Objects().AddNewChild<TGLODEDummy>();
      dummy->Position().SetPoint(p.Value(), p.Value(), p.Value());
      const std::uint8_t elements = p.Byte();
      dummy->Elements().AddNew(ElementClass(elements));
      if (elements & 4)
        dummy->Elements().AddNew(ElementClass(elements >> 3));
      break;
    }
    case 8: { // a dummy's binding
      if (TGLODEDummy *dummy = dummies_[p.Slot()])
        dummy->SetManager(AnyManager(p));
      break;
    }
    case 9: { // a dummy's elements and settings
      TGLODEDummy *dummy = dummies_[p.Slot()];
      if (!dummy)
        break;
      const std::uint8_t what = p.Byte();
      if (what % 5 == 0) {
        dummy->SetODEElementsData(dummy->ODEElementsData());
      } else if (what % 5 == 1) {
        dummy->SetVisibleAtRunTime(p.Byte() & 1);
        dummy->Surface().SetRollingFrictionEnabled(p.Byte() & 1);
      } else {
        ChangeElement(dummy->Elements(), what, p);
      }
      break;
    }
    case 10: { // a joint
      std::unique_ptr<TODEBaseJoint> &joint = joints_[p.Slot()];
      const std::uint8_t what = p.Byte();
      if (!joint || what % 4 == 0) {
        joint = MakeJoint(p.Byte());
      } else if (what % 4 == 1) {
        joint.reset();
      } else if (what % 4 == 2) {
        joint->SetManager(AnyManager(p));
      } else {
        joint->Anchor().SetPoint(p.Value(), p.Value(), p.Value());
        joint->Axis().SetVector(p.Value(), p.Value(), p.Value());
      }
      break;
    }
    case 11: { // a terrain collider
      TGLODETerrainCollider *&collider = colliders_[p.Slot()];
      const std::uint8_t what = p.Byte();
      if (!collider) {
        collider = scene_->Objects().AddNewChild<TGLODETerrainCollider>();
      } else if (what % 4 == 0) {
        Free(collider);
      } else if (what % 4 == 1) {
        collider->SetManager(AnyManager(p));
      } else {
        collider->SetTerrainRenderer(what % 4 == 2 ? renderers_[p.Slot()] : nullptr);
      }
      break;
    }
    case 12: { // a height source
      THeightDataSource *&source = sources_[p.Byte() % 2];
      const std::uint8_t what = p.Byte();
      if (source) {
        Free(source);
      } else if (what & 1) {
        auto *bitmap = CreateComponent<TGLBitmapHDS>(&form_);
        bitmap->SetPicture(Fixtures().HeightMap);
        source = bitmap;
      } else {
        auto *own = CreateComponent<TFuzzHeightSource>(&form_);
        own->Mode = what >> 1;
        source = own;
      }
      if (source)
        source->SetRequestTimeout(20);
      break;
    }
    case 13: { // tiles of a source asked for and let go of
      THeightDataSource *source = sources_[p.Byte() % 2];
      if (!source)
        break;
      const std::uint8_t what = p.Byte();
      switch (what % 8) {
      case 0: {
        THeightData *tile = source->RequestTile(16 * (p.Byte() % 8 - 4), 16 * (p.Byte() % 8 - 4),
                                                1 + p.Byte() % 33, static_cast<TTileDataType>(p.Byte() % 4));
        if (p.Byte() & 1)
          tile->AddUse();
        break;
      }
      case 1:
        source->TrimPool();
        break;
      case 2:
        source->MarkAllStale();
        break;
      case 3:
        source->MarkAreaStale(TRect{p.Byte() - 128, p.Byte() - 128, p.Byte() - 128, p.Byte() - 128});
        break;
      case 4:
        source->SetMaxPoolSize(p.Integer());
        break;
      case 5:
        source->ClearPool();
        break;
      case 6:
        if (auto *own = dynamic_cast<TFuzzHeightSource *>(source))
          own->Mode = p.Byte();
        break;
      default:
        (void)source->SampleHeight(p.Value(), p.Value(), p.Integer());
        break;
      }
      break;
    }
    case 14: { // a terrain renderer
      TGLTerrainRenderer *&renderer = renderers_[p.Slot()];
      if (renderer) {
        Free(renderer);
        break;
      }
      renderer = scene_->Objects().AddNewChild<TGLTerrainRenderer>();
      renderer->Scale().SetVector(4, 4, 0.75f);
      break;
    }
    case 15: { // a renderer's settings
      TGLTerrainRenderer *renderer = renderers_[p.Slot()];
      if (!renderer)
        break;
      const std::uint8_t what = p.Byte();
      switch (what % 8) {
      case 0:
        renderer->SetHeightDataSource(p.Byte() % 3 == 2 ? nullptr : sources_[p.Byte() % 2]);
        break;
      case 1:
        renderer->SetTileSize(p.Integer());
        break;
      case 2:
        renderer->SetCLODPrecision(p.Integer());
        break;
      case 3:
        renderer->SetTilesPerTexture(p.Value());
        break;
      case 4:
        renderer->SetQualityDistance(p.Value());
        break;
      case 5:
        renderer->SetMaxCLODTriangles(p.Integer());
        break;
      case 6:
        renderer->Scale().SetVector(p.Value(), p.Value(), p.Value());
        break;
      default:
        renderer->ReleaseGLResources();
        break;
      }
      break;
    }
    case 16: { // a renderer draws, or is asked for a height
      TGLTerrainRenderer *renderer = renderers_[p.Slot()];
      if (!renderer)
        break;
      const TAffineVector eye{p.Value(), p.Value(), p.Value() + 5};
      if (p.Byte() & 1) {
        (void)renderer->HeightAtPoint(PointMake(eye));
        break;
      }
      static constexpr float fars[] = {0, 10, 100, 400, 1500, 1e9f};
      TRenderContextInfo rci = Pass(eye, fars[p.Byte() % std::size(fars)]);
      renderer->DrawTerrain(rci);
      break;
    }
    case 17: { // a material library
      TGLMaterialLibrary *&library = libraries_[p.Byte() % 2];
      if (library)
        Free(library);
      else
        library = CreateComponent<TGLMaterialLibrary>(&form_);
      break;
    }
    case 18: { // a library material deleted, or one added
      TGLMaterialLibrary *library = libraries_[p.Byte() % 2];
      if (!library)
        break;
      const std::uint8_t what = p.Byte();
      if (what & 1 && library->Count() > 0)
        library->DeleteMaterial(what / 2 % library->Count());
      else
        library->AddMaterial(what & 2 ? "Red" : "Green");
      break;
    }
    case 19: { // a free form
      TGLFreeForm *&mesh = meshes_[p.Slot()];
      if (mesh) {
        Free(mesh);
        break;
      }
      mesh = scene_->Objects().AddNewChild<TGLFreeForm>();
      mesh->SetSkipMissingTextures(true);
      break;
    }
    case 20: { // a free form's library and model
      TGLFreeForm *mesh = meshes_[p.Slot()];
      if (!mesh)
        break;
      const std::uint8_t what = p.Byte();
      if (what & 1) {
        mesh->SetMaterialLibrary(what & 2 ? libraries_[what / 4 % 2] : nullptr);
      } else {
        const std::vector<std::uint8_t> &model = Fixtures().Models[what / 2 % Fixtures().Models.size()];
        TMemoryStream stream{std::vector<std::uint8_t>(model)};
        mesh->LoadModelStream("fixture.3ds", stream);
      }
      break;
    }
    case 21: { // a free form drawn
      TGLFreeForm *mesh = meshes_[p.Slot()];
      if (!mesh)
        break;
      TRenderContextInfo rci = Pass({0, -5, 0}, 100);
      rci.PassMaterialLibrary = nullptr;
      mesh->DrawObject(rci, true, false);
      if (p.Byte() & 1)
        mesh->ReleaseGLResources();
      break;
    }
    case 22: { // the scene's objects all go at once
      if (p.Byte() % 8 != 0)
        break;
      ships_ = {};
      dummies_ = {};
      colliders_ = {};
      renderers_ = {};
      meshes_ = {};
      scene_->Objects().DeleteChildren();
      break;
    }
    default: { // a ship or dummy moved by hand between steps
      if (TGLDummyCube *ship = ships_[p.Slot()])
        ship->Position().SetPoint(p.Value(), p.Value(), p.Value());
      break;
    }
    }
  }

  static std::string ElementClass(std::uint8_t b) {
    static const char *classes[] = {"TODEElementBox", "TODEElementSphere", "TODEElementCapsule"};
    return classes[b % 3];
  }

  static void ChangeElement(TODEElements &elements, std::uint8_t what, TProgram &p) {
    if (elements.Count() == 0)
      return;
    TODEBaseElement *element = elements.Element(p.Byte() % elements.Count());
    switch (what / 4 % 6) {
    case 0:
      element->Finalize();
      break;
    case 1:
      element->Initialize();
      break;
    case 2:
      element->Position().SetPoint(p.Value(), p.Value(), p.Value());
      break;
    case 3:
      if (auto *box = dynamic_cast<TODEElementBox *>(element))
        box->SetBoxWidth(p.Value());
      else if (auto *sphere = dynamic_cast<TODEElementSphere *>(element))
        sphere->SetRadius(p.Value());
      else if (auto *capsule = dynamic_cast<TODEElementCapsule *>(element))
        capsule->SetLength(p.Value());
      break;
    case 4:
      (void)element->CalculateMass();
      break;
    default:
      elements.Delete(p.Byte() % elements.Count());
      break;
    }
  }

  static std::unique_ptr<TODEBaseJoint> MakeJoint(std::uint8_t b) {
    switch (b % 6) {
    case 0:
      return std::make_unique<TODEJointHinge>(nullptr);
    case 1:
      return std::make_unique<TODEJointBall>(nullptr);
    case 2:
      return std::make_unique<TODEJointSlider>(nullptr);
    case 3:
      return std::make_unique<TODEJointFixed>(nullptr);
    case 4:
      return std::make_unique<TODEJointHinge2>(nullptr);
    default:
      return std::make_unique<TODEJointUniversal>(nullptr);
    }
  }

  // A handler that drops contacts, unbinds or frees the first participant of a contact.
  void SetHandler(TGLODEManager &manager, std::uint8_t mode) {
    if (mode % 4 == 0) {
      manager.OnCollision = nullptr;
      return;
    }
    manager.OnCollision = [this, mode](TGLODEManager *, TODEParticipant *object1, TODEParticipant *,
                                       dContact &contact, bool &handle) {
      contact.surface.mu = 10;
      handle = mode & 4;
      if (mode % 4 == 1)
        return;
      const bool freeIt = mode % 4 == 3;
      for (TGLDummyCube *&ship : ships_)
        if (ship && DynamicBehaviourOf(ship) == object1) {
          if (freeIt)
            Free(ship);
          else
            DynamicBehaviourOf(ship)->SetManager(nullptr);
          return;
        }
      for (TGLODEDummy *&dummy : dummies_)
        if (dummy && static_cast<TODEParticipant *>(dummy) == object1) {
          if (freeIt)
            Free(dummy);
          else
            dummy->SetManager(nullptr);
          return;
        }
      for (TGLODETerrainCollider *&collider : colliders_)
        if (collider && static_cast<TODEParticipant *>(collider) == object1) {
          if (freeIt)
            Free(collider);
          else
            collider->SetManager(nullptr);
          return;
        }
    };
  }

  // A pass as the viewer starts one, looking down from eye onto the terrain.
  TRenderContextInfo Pass(const TAffineVector &eye, float far) {
    states_ = TStateCache{};
    routing_ = TTexCoordRouting{};
    TRenderContextInfo rci;
    rci.GLStates = &states_;
    rci.TexCoordRouting = &routing_;
    rci.CameraPosition = PointMake(eye);
    rci.CameraDirection = {0, 0.6f, -0.8f, 0};
    rci.CameraUp = {0, 0.8f, 0.6f, 0};
    rci.RcClippingInfo = TRenderContextClippingInfo::Perspective(rci.CameraPosition, rci.CameraDirection,
                                                                 rci.CameraUp, 0.64f, 0.45f, 0.05f, far);
    return rci;
  }

  TComponent form_{nullptr};
  TScene *scene_;
  std::array<TGLODEManager *, 2> managers_{};
  std::array<THeightDataSource *, 2> sources_{};
  std::array<TGLMaterialLibrary *, 2> libraries_{};
  std::array<TGLDummyCube *, Slots> ships_{};
  std::array<TGLODEDummy *, Slots> dummies_{};
  std::array<TGLODETerrainCollider *, Slots> colliders_{};
  std::array<TGLTerrainRenderer *, Slots> renderers_{};
  std::array<TGLFreeForm *, Slots> meshes_{};
  std::array<std::unique_ptr<TODEBaseJoint>, Slots> joints_{};
  TStateCache states_;
  TTexCoordRouting routing_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static TODELibrary library;
  RegisterPhysicsClasses();
  RegisterGLFile3DSClasses();
  Application().Initialize();
  // The context every input draws in; it lives as long as the process.
  static TForm window(nullptr);
  window.SetWidth(64);
  window.SetHeight(64);
  window.SetCaption("fuzz");
  window.Show();
  window.MakeCurrent();

  const std::string assets = DRIFTFIELD_ASSETS_DIR;
  TFixtures &fixtures = Fixtures();
  for (const char *name : {"/disk.3ds", "/nave.3ds"}) {
    std::vector<std::uint8_t> model = ReadFile(assets + name);
    if (!model.empty())
      fixtures.Models.push_back(std::move(model));
  }
  fixtures.Models.push_back(TwoMaterialModel());
  fixtures.HeightMap.LoadFromFile(assets + "/heightmap.bmp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TProgram program(data, size);
  TWorld world;
  world.Run(program);
  return 0;
}
