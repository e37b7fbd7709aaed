#include "TerrainClasses.h"

#include "GLBitmapHDS.h"
#include "GLCustomHDS.h"
#include "GLHeightData.h"
#include "GLTerrainBaseHDS.h"
#include "GLTerrainRenderer.h"
#include "SceneClasses.h"

void RegisterTerrainClasses() {
  RegisterSceneClasses();
  PublishHeightDataSource();
  PublishBitmapHDS();
  PublishCustomHDS();
  PublishTerrainBaseHDS();
  PublishTerrainRenderer();
}
