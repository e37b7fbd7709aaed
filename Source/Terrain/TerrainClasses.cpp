/*
 * Runs the registration steps in a fixed order: the scene classes first, then the general height
 * data source, the bitmap, custom, terrain-base and height-file sources, and last the terrain
 * renderer.
 */
#include <driftfield/Terrain/TerrainClasses.h>

#include <driftfield/Platform/Scene/SceneClasses.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLCustomHDS.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLHeightFileHDS.h>
#include <driftfield/Terrain/GLTerrainBaseHDS.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

namespace driftfield {

void RegisterTerrainClasses() {
  RegisterSceneClasses();
  PublishHeightDataSource();
  PublishBitmapHDS();
  PublishCustomHDS();
  PublishTerrainBaseHDS();
  PublishHeightFileHDS();
  PublishTerrainRenderer();
}

} // namespace driftfield
