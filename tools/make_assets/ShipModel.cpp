// nave.3ds: the player's ship. Nose along +Y, +Z up, 10 units from nose to fin tips; the game
// draws it at a tenth of that size, centred on the ship's 1-unit physics box. A rounded
// fuselage with a glowing engine in its tail, a bubble canopy, swept wings with red tips and
// twin canted fins. The chase camera sits behind and above, so the canopy, the fins and the
// fuselage's back are what the player sees most.

#include "Assets.h"
#include "ModelBuilder.h"
#include "OutputFile.h"

#include <cmath>

using namespace driftfield;

namespace {

// Material names are unique across the game's models: both load into one material library,
// where a second material of the same name would be taken for the first.
const TMaterialSpec3DS Hull =
    ColourMaterial("ShipHull", {0.45f, 0.47f, 0.5f}, {0.78f, 0.8f, 0.84f}, {0.9f, 0.9f, 0.9f}, 30, 70);
const TMaterialSpec3DS Glass =
    ColourMaterial("ShipGlass", {0.05f, 0.1f, 0.2f}, {0.12f, 0.25f, 0.45f}, {1, 1, 1}, 20, 80);
const TMaterialSpec3DS Trim =
    ColourMaterial("ShipTrim", {0.5f, 0.1f, 0.08f}, {0.85f, 0.18f, 0.12f}, {0.5f, 0.5f, 0.5f}, 40, 60);
const TMaterialSpec3DS Metal =
    ColourMaterial("ShipMetal", {0.2f, 0.2f, 0.22f}, {0.35f, 0.35f, 0.38f}, {0.6f, 0.6f, 0.6f}, 40, 60);
// Bright ambient: the engine should read as glowing even away from the light.
const TMaterialSpec3DS Engine =
    ColourMaterial("ShipEngine", {1, 0.55f, 0.15f}, {1, 0.6f, 0.15f}, {0, 0, 0}, 0, 0);

// Curved parts each shade smoothly within their own group; flat parts (0) keep every edge hard.
const TFaceStyle HullSkin{Hull.Name, 1};
const TFaceStyle NozzleRim{Metal.Name, 0};
const TFaceStyle NozzleWall{Metal.Name, 2};
const TFaceStyle EngineGlow{Engine.Name, 0};
const TFaceStyle CanopySkin{Glass.Name, 1};
const TFaceStyle WingPanel{Hull.Name, 0};
const TFaceStyle TrimPanel{Trim.Name, 0};

constexpr int AroundFuselage = 16;
constexpr double NoseY = 5.0, TailY = -4.4;
constexpr double FuselageRadius = 1.0;

// The fuselage's radius at t, from 0 at the nose to 1 at the tail: a rounded nose that reaches
// full width at 45 percent of the length, then a slow taper towards the engine.
double FuselageRadiusAt(double t) {
  constexpr double noseEnd = 0.45;
  if (t < noseEnd) {
    const double s = 1 - t / noseEnd;
    return FuselageRadius * std::sqrt(1 - s * s);
  }
  const double s = (t - noseEnd) / (1 - noseEnd);
  return FuselageRadius * (1 - 0.3 * s * s);
}

// A cross-section of the fuselage: a little wider than tall, with a flatter belly.
std::vector<TVec3> FuselageSection(double y, double radius) {
  std::vector<TVec3> points;
  for (int i = 0; i < AroundFuselage; ++i) {
    const TCosSin angle = UnitCircle(double(i) / AroundFuselage);
    const double height = angle.Sin >= 0 ? 0.8 : 0.55;
    points.push_back({1.05 * radius * angle.Cos, y, height * radius * angle.Sin});
  }
  return points;
}

TMeshSpec3DS Fuselage() {
  TMeshBuilder mesh("Fuselage");
  std::vector<TRing> skin{TMeshBuilder::Apex(mesh.Vertex({0, NoseY, 0}, 0.5, 0), AroundFuselage)};
  // Closer stations at the nose, where the profile bends most.
  for (double t : {0.005, 0.03, 0.075, 0.14, 0.21, 0.29, 0.37, 0.46, 0.57, 0.68, 0.79, 0.90, 1.0}) {
    skin.push_back(mesh.Ring(FuselageSection(NoseY + t * (TailY - NoseY), FuselageRadiusAt(t)), t));
  }
  mesh.Loft(skin, HullSkin);

  // The engine: a flat rim inside the tail, a short nozzle wall and the glowing back plate.
  constexpr double nozzleScale = 0.72, nozzleDepth = 0.4;
  const double tailRadius = FuselageRadiusAt(1);
  const TRing nozzleMouth = mesh.Ring(FuselageSection(TailY, nozzleScale * tailRadius), 1);
  const TRing nozzleBottom = mesh.Ring(FuselageSection(TailY + nozzleDepth, nozzleScale * tailRadius), 1);
  mesh.Band(skin.back(), nozzleMouth, NozzleRim);
  mesh.Band(nozzleMouth, nozzleBottom, NozzleWall);
  mesh.Band(nozzleBottom,
            TMeshBuilder::Apex(mesh.Vertex({0, TailY + nozzleDepth, 0}, 0.5, 1), AroundFuselage), EngineGlow);
  mesh.TurnOutward(0);
  return mesh.Spec();
}

// An ellipsoid bubble whose lower half lies inside the fuselage.
TMeshSpec3DS Canopy() {
  constexpr int around = 12, along = 8;
  const TVec3 centre{0, 1.2, 0.4};
  const TVec3 radii{0.5, 1.5, 0.85};
  TMeshBuilder mesh("Canopy");
  std::vector<TRing> rings{TMeshBuilder::Apex(mesh.Vertex(centre + TVec3{0, radii.Y, 0}, 0.5, 0), around)};
  for (int k = 1; k < along; ++k) {
    const TCosSin polar = UnitCircle(0.5 * k / along);
    std::vector<TVec3> points;
    for (int i = 0; i < around; ++i) {
      const TCosSin angle = UnitCircle(double(i) / around);
      points.push_back(centre + TVec3{radii.X * polar.Sin * angle.Cos, radii.Y * polar.Cos,
                                      radii.Z * polar.Sin * angle.Sin});
    }
    rings.push_back(mesh.Ring(points, double(k) / along));
  }
  rings.push_back(TMeshBuilder::Apex(mesh.Vertex(centre - TVec3{0, radii.Y, 0}, 0.5, 1), around));
  mesh.Loft(rings, CanopySkin);
  mesh.TurnOutward(0);
  return mesh.Spec();
}

// A cross-section of a wing or fin: leading and trailing edge, and the thickest line at 40
// percent of the chord, offset by halfThickness to either side.
struct TAerofoil {
  TVec3 Leading, Trailing, HalfThickness;
};

std::vector<TVec3> AerofoilPoints(const TAerofoil &section) {
  const TVec3 thickest = Mix(section.Leading, section.Trailing, 0.4);
  return {section.Leading, thickest + section.HalfThickness, section.Trailing,
          thickest - section.HalfThickness};
}

TAerofoil MixAerofoil(const TAerofoil &a, const TAerofoil &b, double t) {
  return {Mix(a.Leading, b.Leading, t), Mix(a.Trailing, b.Trailing, t),
          Mix(a.HalfThickness, b.HalfThickness, t)};
}

// A closed, flat-faced part through the given sections, capped at both ends; styles[i] draws
// the part between sections i and i + 1, the caps take the style of their neighbour.
void AddAerofoilPart(TMeshBuilder &mesh, const std::vector<TAerofoil> &sections,
                     const std::vector<TFaceStyle> &styles) {
  const std::size_t firstFace = mesh.FaceCount();
  std::vector<TRing> rings;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    rings.push_back(mesh.Ring(AerofoilPoints(sections[i]), double(i) / double(sections.size() - 1)));
  }
  auto cap = [&](const TAerofoil &section, double v) {
    return TMeshBuilder::Apex(mesh.Vertex(Mix(section.Leading, section.Trailing, 0.5), 0.5, v), 4);
  };
  mesh.Band(cap(sections.front(), 0), rings.front(), styles.front());
  for (std::size_t i = 1; i < rings.size(); ++i) {
    mesh.Band(rings[i - 1], rings[i], styles[i - 1]);
  }
  mesh.Band(rings.back(), cap(sections.back(), 1), styles.back());
  mesh.TurnOutward(firstFace);
}

// One wing from tip to tip through the fuselage, swept back, with dihedral and red tips.
TMeshSpec3DS Wings() {
  const TAerofoil root{{0, 0.8, -0.25}, {0, -3.3, -0.25}, {0, 0, 0.16}};
  const TAerofoil tip{{4.7, -2.3, 0.3}, {4.7, -3.6, 0.3}, {0, 0, 0.05}};
  constexpr double trimStart = 3.9 / 4.7;
  auto mirrored = [](TAerofoil section) {
    section.Leading.X = -section.Leading.X;
    section.Trailing.X = -section.Trailing.X;
    return section;
  };
  const TAerofoil trim = MixAerofoil(root, tip, trimStart);
  TMeshBuilder mesh("Wings");
  AddAerofoilPart(mesh, {mirrored(tip), mirrored(trim), root, trim, tip},
                  {TrimPanel, WingPanel, WingPanel, TrimPanel});
  return mesh.Spec();
}

// Two fins on the fuselage's back, canted outward, their roots inside the skin.
TMeshSpec3DS Fins() {
  TMeshBuilder mesh("Fins");
  for (double side : {-1.0, 1.0}) {
    const TVec3 rootLeading{side * 0.45, -1.6, 0.35}, rootTrailing{side * 0.45, -4.3, 0.35};
    const TVec3 tipLeading{side * 1.15, -3.9, 2.3}, tipTrailing{side * 1.15, -5.0, 2.3};
    const TVec3 across = Normalised(Cross({0, 1, 0}, tipLeading - rootLeading));
    AddAerofoilPart(mesh,
                    {{rootLeading, rootTrailing, 0.09 * across}, {tipLeading, tipTrailing, 0.03 * across}},
                    {TrimPanel});
  }
  return mesh.Spec();
}

} // namespace

std::filesystem::path MakeShipModel(const TAssetTarget &target) {
  const std::filesystem::path fileName = target.OutputDir / "nave.3ds";
  SaveFile(fileName,
           ModelFile3DS({Hull, Glass, Trim, Metal, Engine}, {Fuselage(), Canopy(), Wings(), Fins()}).Bytes());
  return fileName;
}
