#pragma once

// The game's terrain as its form sets it up, built in code: the chase camera at the ship's
// start, the renderer with the game's Scale and material, the bitmap height source with the
// committed height map and the ground texture.

#include <driftfield/Platform/App/Form.h>

#include <string>

namespace driftfield {
class TGLBitmapHDS;
class TGLCamera;
class TGLDummyCube;
class TGLMaterialLibrary;
class TGLTerrainRenderer;
class TGLViewer;
class TScene;
} // namespace driftfield

class TGameTerrainScene {
public:
  // assetsDir holds heightmap.bmp and ground.jpg. The form is shown: its context is current.
  explicit TGameTerrainScene(const std::string &assetsDir, int width = 545, int height = 385);

  driftfield::TForm &Form() { return form_; }
  driftfield::TGLViewer &Viewer() { return *viewer_; }
  driftfield::TScene &Scene() { return *scene_; }
  driftfield::TGLDummyCube &Ship() { return *ship_; }
  driftfield::TGLCamera &Camera() { return *camera_; }
  driftfield::TGLTerrainRenderer &Terrain() { return *terrain_; }
  driftfield::TGLBitmapHDS &Heights() { return *heights_; }
  driftfield::TGLMaterialLibrary &Materials() { return *materials_; }

  // Draws one frame into the back buffer.
  void Render();

private:
  driftfield::TForm form_{nullptr};
  driftfield::TGLViewer *viewer_;
  driftfield::TScene *scene_;
  driftfield::TGLMaterialLibrary *materials_;
  driftfield::TGLBitmapHDS *heights_;
  driftfield::TGLDummyCube *ship_;
  driftfield::TGLCamera *camera_;
  driftfield::TGLTerrainRenderer *terrain_;
};
