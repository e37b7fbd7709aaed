/*
 * Builds a scene under one form: the viewer looks through a camera carried by the ship, and the
 * terrain takes its heights from the bitmap source and its material from the library. The pointers
 * kept here last no longer than form_. The form is shown once the scene is complete, and Render
 * then paints it on demand.
 */
#include "GameTerrainScene.h"

#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

using namespace driftfield;

TGameTerrainScene::TGameTerrainScene(const std::string &assetsDir, int width, int height) {
  form_.SetCaption("terrain");
  form_.SetWidth(width);
  form_.SetHeight(height);
  // Made in the form's order, so that they are freed in the game's order too.
  viewer_ = CreateComponent<TGLViewer>(&form_);
  viewer_->SetBounds(0, 0, width, height);
  scene_ = CreateComponent<TScene>(&form_);
  materials_ = CreateComponent<TGLMaterialLibrary>(&form_);
  heights_ = CreateComponent<TGLBitmapHDS>(&form_);

  ship_ = scene_->Objects().AddNewChild<TGLDummyCube>();
  ship_->Position().SetPoint(0, 0, -3);
  ship_->Direction().SetVector(0, 1, 0);
  ship_->Up().SetVector(0, 0, 1);
  // Placed in the ship's axes, where Z runs forward and Y up: 1 behind and 0.5 above the ship at
  // (0, 0, -3) gives (0, -1, -2.5).
  camera_ = ship_->AddNewChild<TGLCamera>();
  camera_->SetDepthOfView(1500);
  camera_->SetFocalLength(50);
  camera_->Position().SetPoint(0, 0.5f, -1);
  camera_->Direction().SetVector(0, 0, 1);
  camera_->Up().SetVector(0, 1, 0);
  // As a child of the camera the light moves with it; a cutoff of 180 is GL's value for a light
  // without a cone.
  auto *light = camera_->AddNewChild<TGLLightSource>();
  light->SetConstAttenuation(1);
  light->SetSpotCutOff(180);
  viewer_->SetCamera(camera_);

  TMaterial &ground = materials_->AddMaterial("LibMaterial")->Material();
  ground.Texture().LoadImageFromFile(assetsDir + "/ground.jpg");
  ground.Texture().SetDisabled(false);
  heights_->Picture().LoadFromFile(assetsDir + "/heightmap.bmp");
  heights_->SetMaxPoolSize(0);

  terrain_ = scene_->Objects().AddNewChild<TGLTerrainRenderer>();
  terrain_->Scale().SetVector(4, 4, 0.75f);
  terrain_->Material().SetMaterialLibrary(materials_);
  terrain_->Material().SetLibMaterialName("LibMaterial");
  terrain_->SetHeightDataSource(heights_);
  terrain_->SetTilesPerTexture(1);

  form_.Show();
  form_.MakeCurrent();
}

void TGameTerrainScene::Render() { form_.PaintContents(); }
