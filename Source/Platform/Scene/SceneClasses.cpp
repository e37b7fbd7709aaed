#include "SceneClasses.h"

#include "Camera.h"
#include "CustomSceneObject.h"
#include "DummyCube.h"
#include "LightSource.h"
#include "MaterialLibrary.h"
#include "ProxyObject.h"
#include "Scene.h"
#include "SceneObject.h"

void RegisterSceneClasses() {
  RegisterMaterialClasses();
  PublishScene();
  PublishSceneObject();
  PublishCustomSceneObject();
  PublishDummyCube();
  PublishProxyObject();
  PublishCamera();
  PublishLightSource();
}
