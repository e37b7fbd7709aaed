/*
 * Runs the terrain registration first, then those of the manager, objects, behaviours, elements
 * and joints; it keeps no state, so a repeated call runs each again.
 */
#include <driftfield/Physics/PhysicsClasses.h>

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEElements.h>
#include <driftfield/Physics/GLODEJoints.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Terrain/TerrainClasses.h>

namespace driftfield {

void RegisterPhysicsClasses() {
  RegisterTerrainClasses();
  PublishODEManager();
  PublishODEObjects();
  RegisterODEBehaviourClasses();
  RegisterODEElementClasses();
  RegisterODEJointClasses();
}

} // namespace driftfield
