#include "StateReport.h"

#include "GLObjects.h"
#include "Json.h"
#include "Unit1.h"

std::string GameStateJson(const TForm1 &form, long frames, const std::vector<std::string> &errors) {
  std::string json = "{\"frame\": " + std::to_string(frames) + ", \"ship\": ";
  if (const TGLDummyCube *ship = form.dummyNave) {
    // Velocities come from the ship's body and ground from the terrain, once they exist.
    json += "{\"position\": " + JsonVector(ship->AbsolutePosition()) +
            ", \"direction\": " + JsonVector(ship->AbsoluteDirection()) +
            ", \"up\": " + JsonVector(ship->AbsoluteUp()) +
            ", \"linear_velocity\": null, \"angular_velocity\": null, \"ground\": null}";
  } else {
    json += "null";
  }
  json += ", \"disks\": [";
  if (const TGLDummyCube *disks = form.dummyDisks)
    for (int i = 0; i < disks->Count(); ++i) {
      const TGLBaseSceneObject *disk = disks->Children(i);
      json += std::string(i ? ", " : "") + "{\"position\": " + JsonVector(disk->AbsolutePosition()) +
              ", \"up\": " + JsonVector(disk->AbsoluteUp()) + ", \"ground\": null}";
    }
  json += "], \"disks_reached\": " + std::to_string(form.DisksReached()) + ", \"errors\": [";
  for (std::size_t i = 0; i < errors.size(); ++i)
    json += std::string(i ? ", " : "") + JsonString(errors[i]);
  return json + "]}";
}
