// An archive record of any content, read the way a form description's binary properties
// are: the first byte picks the record, the rest is its bytes.
//   even: a scene object's behaviours (BehavioursData), with the physics classes registered;
//   odd:  the collision elements of a physics dummy (ODEElementsData).
// A record that loads is then bound to the physics manager, as after loading a form, so that
// whatever it holds also reaches the physics library.

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace driftfield;

namespace {

// Bodies and geometries live until their world goes, so each input gets a world of its own.
struct TPhysicsWorld {
  TPhysicsWorld() {
    manager = CreateComponent<TGLODEManager>(&form);
    manager->SetName("OdeMan");
    scene = CreateComponent<TScene>(&form);
  }
  TComponent form{nullptr};
  TGLODEManager *manager = nullptr;
  TScene *scene = nullptr;
};

void LoadBehaviours(const std::vector<std::uint8_t> &record) {
  TPhysicsWorld world;
  TBaseSceneObject *object = world.scene->Objects().AddNewChild<TGLDummyCube>();
  try {
    object->SetBehavioursData(record);
    object->Loaded();
  } catch (const Exception &) {
  }
}

void LoadElements(const std::vector<std::uint8_t> &record) {
  TPhysicsWorld world;
  auto *dummy = world.scene->Objects().AddNewChild<TGLODEDummy>();
  try {
    dummy->SetODEElementsData(record);
    dummy->SetManager(world.manager);
  } catch (const Exception &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static TODELibrary library;
  RegisterPhysicsClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::vector<std::uint8_t> record(data + 1, data + size);
  if (data[0] % 2 == 0)
    LoadBehaviours(record);
  else
    LoadElements(record);
  return 0;
}
