/*
 * Enters three height source classes in the component registry, each under its class name as text.
 */
#include "GLBitmapHDS.h"
#include "GLCustomHDS.h"
#include "GLHeightData.h"
#include "GLTerrainBaseHDS.h"

void RegisterHeightDataClasses() {
  RegisterComponentClass<TGLBitmapHDS>("TGLBitmapHDS");
  RegisterComponentClass<TGLCustomHDS>("TGLCustomHDS");
  RegisterComponentClass<TGLTerrainBaseHDS>("TGLTerrainBaseHDS");
}
