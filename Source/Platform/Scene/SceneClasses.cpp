/*
 * Registers the scene graph's classes through one publishing call per class family, run in a fixed
 * order. The base scene object goes in ahead of the object kinds, and the custom scene object
 * ahead of the shapes, whose entry names TGLCustomSceneObject as its parent.
 */
#include <driftfield/Platform/Scene/SceneClasses.h>

#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/CustomSceneObject.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Platform/Scene/SceneObject.h>
#include <driftfield/Platform/Scene/Shapes.h>
#include <driftfield/Platform/Scene/SkyBox.h>
#include <driftfield/Platform/Scene/SkyDome.h>

namespace driftfield {

void RegisterSceneClasses() {
  RegisterMaterialClasses();
  PublishScene();
  PublishSceneObject();
  PublishCustomSceneObject();
  PublishDummyCube();
  PublishProxyObject();
  PublishCamera();
  PublishLightSource();
  PublishShapes();
  PublishSkyDome();
  PublishSkyBox();
}

} // namespace driftfield
