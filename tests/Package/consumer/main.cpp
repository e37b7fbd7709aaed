// The smallest program of the README, as a user builds it against the installed engine: reads
// a model into a scene and drops a ball in a physics world, without a window.
//   uses_driftfield MODEL
#include <driftfield/Engine.h>

#include <cstdio>
#include <exception>

using namespace driftfield;

// Reads a model into a scene and drops a ball in a physics world, without a window.
int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  try {
    TODELibrary physics;
    RegisterEngineClasses();
    TComponent owner(nullptr);
    auto *scene = CreateComponent<TScene>(&owner);
    auto *model = scene->Objects().AddNewChild<TGLFreeForm>();
    model->LoadModelFile(argv[1]);
    std::printf("%s: %d mesh objects\n", argv[1], model->MeshList().Count());

    auto *manager = CreateComponent<TGLODEManager>(&owner);
    manager->SetGravity({0, 0, -10});
    auto *ball = scene->Objects().AddNewChild<TGLDummyCube>();
    DynamicBehaviourOf(ball)->SetManager(manager);
    DynamicBehaviourOf(ball)->CreateElement<TODEElementSphere>();
    for (int i = 0; i < 100; ++i)
      manager->Step(0.01);
    std::printf("ball: fell %.1f units in one second\n", -ball->Position().Z());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", ErrorReport(e).c_str());
    return 1;
  }
  return 0;
}
