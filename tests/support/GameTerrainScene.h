#pragma once

// The game's terrain as its form sets it up, built in code: the chase camera at the ship's
// start, the renderer with the game's Scale and material, the bitmap height source with the
// committed height map and the ground texture.

#include "Form.h"

#include <string>

class TGLBitmapHDS;
class TGLCamera;
class TGLDummyCube;
class TGLMaterialLibrary;
class TGLTerrainRenderer;
class TGLViewer;
class TScene;

class TGameTerrainScene {
public:
  // assetsDir holds heightmap.bmp and ground.jpg. The form is shown: its context is current.
  explicit TGameTerrainScene(const std::string &assetsDir, int width = 545, int height = 385);

  TForm &Form() { return form_; }
  TGLViewer &Viewer() { return *viewer_; }
  TScene &Scene() { return *scene_; }
  TGLDummyCube &Ship() { return *ship_; }
  TGLCamera &Camera() { return *camera_; }
  TGLTerrainRenderer &Terrain() { return *terrain_; }
  TGLBitmapHDS &Heights() { return *heights_; }
  TGLMaterialLibrary &Materials() { return *materials_; }

  // Draws one frame into the back buffer.
  void Render();

private:
  TForm form_{nullptr};
  TGLViewer *viewer_;
  TScene *scene_;
  TGLMaterialLibrary *materials_;
  TGLBitmapHDS *heights_;
  TGLDummyCube *ship_;
  TGLCamera *camera_;
  TGLTerrainRenderer *terrain_;
};
