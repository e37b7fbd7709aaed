// disk.3ds: the prize the ship flies to, a gold ring 4 units across lying in the XY plane. The
// game turns each disk so that the model's +Z is the vertical: the ring floats level and is
// mostly seen from below or along its edge, where a thick tube keeps it readable from afar.

#include "Assets.h"
#include "ModelBuilder.h"
#include "OutputFile.h"

#include <cmath>

using namespace driftfield;

namespace {

// Strong ambient so that the ring stays bright on the side away from the light.
const TMaterialSpec3DS Gold =
    ColourMaterial("DiskGold", {0.75f, 0.55f, 0.05f}, {1, 0.8f, 0.15f}, {1, 0.95f, 0.7f}, 30, 70);

constexpr double OuterRadius = 2.0, TubeRadius = 0.45;
constexpr int AroundRing = 24, AroundTube = 12;

TMeshSpec3DS Ring() {
  TMeshBuilder mesh("Disk");
  std::vector<TRing> rings;
  for (int k = 0; k < AroundRing; ++k) {
    const TCosSin along = UnitCircle(double(k) / AroundRing);
    std::vector<TVec3> points;
    for (int i = 0; i < AroundTube; ++i) {
      const TCosSin around = UnitCircle(double(i) / AroundTube);
      const double distance = OuterRadius - TubeRadius + TubeRadius * around.Cos;
      points.push_back({distance * along.Cos, distance * along.Sin, TubeRadius * around.Sin});
    }
    // Like u around each ring, v runs there and back along the tube: no seam to split.
    rings.push_back(mesh.Ring(points, 1 - std::fabs(1 - 2 * double(k) / AroundRing)));
  }
  rings.push_back(rings.front());
  mesh.Loft(rings, {Gold.Name, 1});
  mesh.TurnOutward(0);
  return mesh.Spec();
}

} // namespace

std::filesystem::path MakeDiskModel(const TAssetTarget &target) {
  const std::filesystem::path fileName = target.OutputDir / "disk.3ds";
  SaveFile(fileName, ModelFile3DS({Gold}, {Ring()}).Bytes());
  return fileName;
}
