#include "PhysicsClasses.h"

#include "GLODEBehaviours.h"
#include "GLODEElements.h"
#include "GLODEJoints.h"
#include "GLODEManager.h"
#include "GLODEObjects.h"
#include "TerrainClasses.h"

void RegisterPhysicsClasses() {
  RegisterTerrainClasses();
  PublishODEManager();
  PublishODEObjects();
  RegisterODEBehaviourClasses();
  RegisterODEElementClasses();
  RegisterODEJointClasses();
}
