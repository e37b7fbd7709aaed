// A program of its own that uses the installed engine: reads a 3DS model into a free form and
// drops a ball in a physics world, without a window.
//   uses_driftfield MODEL.3ds
#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <cstdio>
#include <exception>

using namespace driftfield;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uses_driftfield MODEL.3ds\n");
    return 2;
  }
  try {
    TODELibrary physicsLibrary;
    RegisterMeshesClasses();
    RegisterPhysicsClasses();
    TComponent owner(nullptr);
    auto *scene = CreateComponent<TScene>(&owner);
    auto *manager = CreateComponent<TGLODEManager>(&owner);
    manager->SetGravity({0, 0, -10});

    auto *model = scene->Objects().AddNewChild<TGLFreeForm>();
    model->LoadModelFile(argv[1]);
    TAffineVector min, max;
    model->ComputeModelBounds(min, max);
    std::printf("model: %d mesh objects, %g units long\n", model->MeshList().Count(), max.Y - min.Y);

    auto *ball = scene->Objects().AddNewChild<TGLDummyCube>();
    TGLODEDynamicBehaviour *body = DynamicBehaviourOf(ball);
    body->SetManager(manager);
    body->CreateElement("TODEElementSphere");
    for (int i = 0; i < 100; ++i)
      manager->Step(0.01);
    std::printf("ball: fell %.1f units in one second\n", -ball->Position().Z());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "uses_driftfield: %s\n", e.what());
    return 1;
  }
  return 0;
}
