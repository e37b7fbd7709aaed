/*
 * Builds the JSON text piece by piece from the form's current objects, without changing them.
 * GameStateJson writes the outer object and calls Ground and Velocities for the parts that depend
 * on a terrain or a physics body. Parts that can be missing become null, so a reader finds the
 * same top-level members in each report.
 */
#include "StateReport.h"

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Json.h"
#include "Unit1.h"

using namespace driftfield;

namespace {

// Expects an absolute position, as both callers pass; the result is a bare JSON value.
std::string Ground(const TForm1 &form, const TVector &p) {
  return form.terrainRenderer ? JsonNumber(form.terrainRenderer->HeightAtPoint(p)) : "null";
}

// Returns two members without braces, to be set inside the ship's object. Both are null when the
// ship has no dynamic behaviour or its behaviour has no body.
std::string Velocities(const TBaseSceneObject &ship) {
  const TGLODEDynamicBehaviour *behaviour = ship.Behaviours().Find<TGLODEDynamicBehaviour>();
  if (!behaviour || !behaviour->Body())
    return "\"linear_velocity\": null, \"angular_velocity\": null";
  // ODE returns pointers into the body's own data: they are read at once and not freed.
  const dReal *v = dBodyGetLinearVel(behaviour->Body());
  const dReal *w = dBodyGetAngularVel(behaviour->Body());
  auto triple = [](const dReal *x) {
    return "[" + JsonNumber(x[0]) + ", " + JsonNumber(x[1]) + ", " + JsonNumber(x[2]) + "]";
  };
  return "\"linear_velocity\": " + triple(v) + ", \"angular_velocity\": " + triple(w);
}

} // namespace

std::string GameStateJson(const TForm1 &form, long frames, const std::vector<std::string> &errors,
                          const std::string &more) {
  std::string json = "{\"frame\": " + std::to_string(frames) + ", \"ship\": ";
  if (const TGLDummyCube *ship = form.dummyNave) {
    json += "{\"position\": " + JsonVector(ship->AbsolutePosition()) +
            ", \"direction\": " + JsonVector(ship->AbsoluteDirection()) +
            ", \"up\": " + JsonVector(ship->AbsoluteUp()) + ", " + Velocities(*ship) +
            ", \"ground\": " + Ground(form, ship->AbsolutePosition()) + "}";
  } else {
    json += "null";
  }
  // Without dummyDisks the list is written empty, not as null.
  json += ", \"disks\": [";
  if (const TGLDummyCube *disks = form.dummyDisks)
    for (int i = 0; i < disks->Count(); ++i) {
      const TBaseSceneObject *disk = disks->Children(i);
      json += std::string(i ? ", " : "") + "{\"position\": " + JsonVector(disk->AbsolutePosition()) +
              ", \"up\": " + JsonVector(disk->AbsoluteUp()) +
              ", \"ground\": " + Ground(form, disk->AbsolutePosition()) + "}";
    }
  // A negative distance means there is none to report and becomes null.
  json += "], \"disks_reached\": " + std::to_string(form.DisksReached()) + ", \"nearest_disk_distance\": " +
          (form.NearestDiskDistance() >= 0 ? JsonNumber(form.NearestDiskDistance()) : std::string("null")) +
          ", \"status_panel\": ";
  // A panel without lines gives [], which differs from the null of a missing panel.
  if (const TTextPanel *panel = form.statusPanel) {
    json += "[";
    for (std::size_t i = 0; i < panel->Lines().size(); ++i)
      json += std::string(i ? ", " : "") + JsonString(panel->Lines()[i]);
    json += "]";
  } else {
    json += "null";
  }
  json += ", \"errors\": [";
  for (std::size_t i = 0; i < errors.size(); ++i)
    json += std::string(i ? ", " : "") + JsonString(errors[i]);
  // The text in more is inserted as it stands, so it must be valid members without a leading
  // comma, such as "a": 1.
  return json + "]" + (more.empty() ? "" : ", " + more) + "}";
}
