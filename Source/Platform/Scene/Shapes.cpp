/*
 * Builds the triangle meshes of simple solids and a plane and draws them from OpenGL client
 * arrays. A size setter checks its value, stores it and calls ShapeChanged, which lets go of the
 * old arrays. The next EmitGL asks VertexData for new ones, which come from a shared cache or from
 * the class's BuildVertexData. The round shapes only describe an outline there, and Lathe turns it
 * into a mesh. Whatever influences the arrays must also appear in GeometryKey, or shapes that
 * differ would share one mesh. The cache takes no lock, so shapes must be used from one thread at
 * a time.
 */
#include <driftfield/Platform/Scene/Shapes.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>

namespace driftfield {

namespace {

// One point of a profile turned about the Z axis: its distance from the axis, its height, its
// normal in the plane of the axis (radial and axial parts), its t texture coordinate, and
// whether it joins the next point with a band of triangles (not where the normal breaks).
struct TProfilePoint {
  // The two normal parts are copied to the vertices as given, so together they should have unit
  // length. An R of 0 marks a point on the axis, where the ring shrinks to a single spot.
  float R, Z, NormalR, NormalZ, T;
  bool JoinsNext = true;
};

// Turns the profile, from its top down, about Z in slices; the seam's vertices are doubled so
// that the texture wraps once. Triangles that would close at a point on the axis are left out.
void Lathe(const std::vector<TProfilePoint> &profile, int slices, TShapeVertexData &data) {
  // With 4 slices a ring has 5 vertices: numbers 0 and 4 share a position but carry s = 0 and s =
  // 1. Indices count from 0 and not from the vertices already in data, so data must come in empty.
  const unsigned ring = static_cast<unsigned>(slices) + 1;
  for (const TProfilePoint &p : profile)
    for (int i = 0; i <= slices; ++i) {
      const float phi = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(slices);
      const float c = std::cos(phi), s = std::sin(phi);
      data.Positions.insert(data.Positions.end(), {p.R * c, p.R * s, p.Z});
      data.Normals.insert(data.Normals.end(), {p.NormalR * c, p.NormalR * s, p.NormalZ});
      data.TexCoords.insert(data.TexCoords.end(), {static_cast<float>(i) / static_cast<float>(slices), p.T});
    }
  // Writing k + 1 < size, rather than subtracting 1 from the size, keeps an empty profile from
  // wrapping the unsigned count.
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    if (!profile[k].JoinsNext)
      continue;
    // Each profile point owns one ring. With 4 slices and k = 1, top is 5 and bottom is 10.
    const unsigned top = static_cast<unsigned>(k) * ring, bottom = top + ring;
    for (unsigned i = 0; i < static_cast<unsigned>(slices); ++i) {
      // Each slice of a band is a quad cut into two triangles, counter-clockwise from outside as
      // long as the profile runs downwards; an upward profile would turn them inside out. The test
      // is > 0 because at a sphere's lower pole the sine of the float pi is about -8.7e-8, not 0.
      if (profile[k + 1].R > 0)
        data.Indices.insert(data.Indices.end(), {top + i, bottom + i, bottom + i + 1});
      if (profile[k].R > 0)
        data.Indices.insert(data.Indices.end(), {top + i, bottom + i + 1, top + i + 1});
    }
  }
}

// Points of a half sphere's outline from angle `from` to `to` (radians from the +Z pole), its
// centre at height z; t runs from tFrom to tTo.
void AddArc(std::vector<TProfilePoint> &profile, float radius, float z, float from, float to, int steps,
            float tFrom, float tTo, bool withFirst) {
  // There are steps + 1 points, or steps without the first. A half circle in 2 steps gives angles
  // 0, pi/2 and pi, heights radius, 0 and -radius, and t 1, 0.5 and 0 when t runs from 1 to 0. A
  // steps value of 0 would divide by zero; the setters' lower limits prevent it.
  for (int j = withFirst ? 0 : 1; j <= steps; ++j) {
    const float f = static_cast<float>(j) / static_cast<float>(steps);
    const float theta = from + (to - from) * f;
    const float nr = std::sin(theta), nz = std::cos(theta);
    profile.push_back({radius * nr, z + radius * nz, nr, nz, tFrom + (tTo - tFrom) * f});
  }
}

// Every shape of one kind and sizes draws from the same arrays while any of them lives.
std::shared_ptr<const TShapeVertexData>
SharedVertexData(const std::string &key, const std::function<void(TShapeVertexData &)> &build) {
  // Weak pointers let the arrays go with the last shape that uses them; the map by itself keeps
  // nothing alive but the key.
  static std::map<std::string, std::weak_ptr<const TShapeVertexData>> cache;
  if (auto found = cache.find(key); found != cache.end())
    if (auto data = found->second.lock())
      return data;
  // Only dead entries are removed, so the map can grow past 64 while that many meshes are in use.
  if (cache.size() >= 64)
    std::erase_if(cache, [](const auto &entry) { return entry.second.expired(); });
  auto data = std::make_shared<TShapeVertexData>();
  build(*data);
  // The entry is stored after the build, so a build that throws leaves no half-filled mesh behind.
  // An expired entry under the same key is simply replaced.
  cache[key] = data;
  return data;
}

std::string Number(float value) {
  char text[32];
  // Nine significant digits tell any two different floats apart, so unequal sizes never meet in
  // one key: 0.1f becomes 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

const TTexCoordRouting &Routing(const TRenderContextInfo &rci) {
  // The fallback is static because a reference to it is returned.
  static const TTexCoordRouting plain;
  return rci.TexCoordRouting ? *rci.TexCoordRouting : plain;
}

} // namespace

// --- the shape -----------------------------------------------------------------------------

const TShapeVertexData &TGLShape::VertexData() const {
  // The class name keeps equal size texts apart: a sphere of radius 1 with 16 slices and 16 stacks
  // and a cylinder of radius 1, height 16 and 16 slices both give "1 16 16".
  if (!data_)
    data_ = SharedVertexData(ClassName() + " " + GeometryKey(),
                             [this](TShapeVertexData &d) { BuildVertexData(d); });
  return *data_;
}

void TGLShape::EmitGL(TRenderContextInfo &rci) {
  const TShapeVertexData &d = VertexData();
  // Within a display list the arrays are read while it is compiled: the list keeps the data.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, d.Positions.data());
  // A pass without materials needs positions alone, so normals and texture coordinates are neither
  // enabled nor, below, disabled.
  if (!rci.WithoutMaterials) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, d.Normals.data());
    Routing(rci).EnableClientState();
    Routing(rci).TexCoordPointer(2, GL_FLOAT, 0, d.TexCoords.data());
  }
  // Indices are 32 bits wide because a sphere of 256 slices and 256 stacks has 257 x 257 = 66049
  // vertices, more than 16 bits can number.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.Indices.size()), GL_UNSIGNED_INT, d.Indices.data());
  // The arrays are switched off again so that later drawing does not read through pointers into
  // this mesh, which may be freed by then.
  glDisableClientState(GL_VERTEX_ARRAY);
  if (!rci.WithoutMaterials) {
    glDisableClientState(GL_NORMAL_ARRAY);
    Routing(rci).DisableClientState();
  }
}

void TGLShape::ShapeChanged() {
  // Only this shape's share is dropped; others of the old size keep drawing from the same arrays.
  // StructureChanged then marks the compiled commands stale.
  data_.reset();
  StructureChanged();
}

void TGLShape::CheckSize(const char *property, float value) const {
  // The test is written positively so that NaN, which fails every comparison, is refused along
  // with infinity, 0 and negative sizes. The throw comes before the setter stores anything, so the
  // old size stays.
  if (!(std::isfinite(value) && value > 0))
    throw EInvalidArgument(ClassName() + " \"" + Name() + "\": " + property +
                           " must be a finite number above 0, not " + Number(value));
}

void TGLShape::CheckCount(const char *property, int value, int least) const {
  // Both limits are themselves allowed. The upper one also bounds the mesh, since vertices grow
  // with slices times stacks.
  if (value < least || value > 256)
    throw EInvalidArgument(ClassName() + " \"" + Name() + "\": " + property + " lies from " +
                           std::to_string(least) + " to 256, not " + std::to_string(value));
}

// A setter of one size: checked, then the shape made anew when it changed.
#define DRIFTFIELD_SHAPE_SIZE(Class, Setter, Property, field)                                                \
  void Class::Setter(float value) {                                                                          \
    CheckSize(Property, value);                                                                              \
    if (field == value)                                                                                      \
      return;                                                                                                \
    field = value;                                                                                           \
    ShapeChanged();                                                                                          \
  }
// The lower limit is given per shape. Three slices make the smallest closed ring. A sphere needs 2
// stacks, because with 1 both its rings lie on the axis and no triangle is left; a capsule manages
// with 1, as each half still has a pole and an equator.
#define DRIFTFIELD_SHAPE_COUNT(Class, Setter, Property, field, least)                                        \
  void Class::Setter(int value) {                                                                            \
    CheckCount(Property, value, least);                                                                      \
    if (field == value)                                                                                      \
      return;                                                                                                \
    field = value;                                                                                           \
    ShapeChanged();                                                                                          \
  }

// --- cube ----------------------------------------------------------------------------------

DRIFTFIELD_SHAPE_SIZE(TGLCube, SetCubeWidth, "CubeWidth", width_)
DRIFTFIELD_SHAPE_SIZE(TGLCube, SetCubeHeight, "CubeHeight", height_)
DRIFTFIELD_SHAPE_SIZE(TGLCube, SetCubeDepth, "CubeDepth", depth_)

std::string TGLCube::GeometryKey() const {
  // The spaces keep neighbouring numbers from running together, as 1 and 11 would with 11 and 1.
  return Number(width_) + " " + Number(height_) + " " + Number(depth_);
}

void TGLCube::BuildVertexData(TShapeVertexData &data) const {
  // Each face: its normal and two axes along it with u x v = normal, so that corners in the
  // order (0,0) (1,0) (1,1) (0,1) of (u, v) run counter-clockwise seen from outside.
  static const float faces[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Width runs along X, height along Y and depth along Z, with the cube centred on its origin.
  const float half[3] = {width_ / 2, height_ / 2, depth_ / 2};
  for (const auto &face : faces) {
    // Corners are not shared between faces, since each face needs its own normal: 24 vertices in
    // all. Numbering starts from the vertices already present.
    const unsigned first = static_cast<unsigned>(data.VertexCount());
    for (const auto &corner : corners) {
      // Corner values 0 and 1 become -1 and 1 along the face's axes. For a 2 x 4 x 6 cube, corner
      // (1, 0) of the +X face gives (1, 1, -1), scaled by the half sizes to (1, 2, -3).
      for (int a = 0; a < 3; ++a)
        data.Positions.push_back(
            (face[0][a] + face[1][a] * (2 * corner[0] - 1) + face[2][a] * (2 * corner[1] - 1)) * half[a]);
      data.Normals.insert(data.Normals.end(), face[0], face[0] + 3);
      data.TexCoords.insert(data.TexCoords.end(), corner, corner + 2);
    }
    data.Indices.insert(data.Indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
}

// --- sphere --------------------------------------------------------------------------------

DRIFTFIELD_SHAPE_SIZE(TGLSphere, SetRadius, "Radius", radius_)
DRIFTFIELD_SHAPE_COUNT(TGLSphere, SetSlices, "Slices", slices_, 3)
DRIFTFIELD_SHAPE_COUNT(TGLSphere, SetStacks, "Stacks", stacks_, 2)

std::string TGLSphere::GeometryKey() const {
  return Number(radius_) + " " + std::to_string(slices_) + " " + std::to_string(stacks_);
}

void TGLSphere::BuildVertexData(TShapeVertexData &data) const {
  std::vector<TProfilePoint> profile;
  // The arc runs from the +Z pole to the -Z pole with t falling from 1 to 0. At the least setting,
  // 3 slices and 2 stacks, the bands keep one triangle per slice each, 6 in all.
  AddArc(profile, radius_, 0, 0, std::numbers::pi_v<float>, stacks_, 1, 0, true);
  Lathe(profile, slices_, data);
}

// --- cylinder ------------------------------------------------------------------------------

DRIFTFIELD_SHAPE_SIZE(TGLCylinder, SetRadius, "Radius", radius_)
DRIFTFIELD_SHAPE_SIZE(TGLCylinder, SetHeight, "Height", height_)
DRIFTFIELD_SHAPE_COUNT(TGLCylinder, SetSlices, "Slices", slices_, 3)

std::string TGLCylinder::GeometryKey() const {
  return Number(radius_) + " " + Number(height_) + " " + std::to_string(slices_);
}

void TGLCylinder::BuildVertexData(TShapeVertexData &data) const {
  // The six points give three bands: top cap, side and bottom cap. The false flags stop Lathe from
  // joining the doubled rim points, which share a position but differ in normal, so the edges stay
  // sharp. Each cap has a single t, 1 above and 0 below.
  const float r = radius_, h = height_ / 2;
  // The caps and the side meet at an edge: their rims are points of their own.
  const std::vector<TProfilePoint> profile = {{0, h, 0, 1, 1},   {r, h, 0, 1, 1, false},
                                              {r, h, 1, 0, 1},   {r, -h, 1, 0, 0, false},
                                              {r, -h, 0, -1, 0}, {0, -h, 0, -1, 0}};
  Lathe(profile, slices_, data);
}

// --- capsule -------------------------------------------------------------------------------

DRIFTFIELD_SHAPE_SIZE(TGLCapsule, SetRadius, "Radius", radius_)
DRIFTFIELD_SHAPE_SIZE(TGLCapsule, SetLength, "Length", length_)
DRIFTFIELD_SHAPE_COUNT(TGLCapsule, SetSlices, "Slices", slices_, 3)
DRIFTFIELD_SHAPE_COUNT(TGLCapsule, SetStacks, "Stacks", stacks_, 1)

std::string TGLCapsule::GeometryKey() const {
  return Number(radius_) + " " + Number(length_) + " " + std::to_string(slices_) + " " +
         std::to_string(stacks_);
}

void TGLCapsule::BuildVertexData(TShapeVertexData &data) const {
  // Length is the straight part alone; the caps add a radius at each end. With Radius 0.5 and
  // Length 1, whole is 2 and tMiddle 0.25, so t runs 1 to 0.75 over the top, to 0.25 along the
  // side and to 0 at the bottom.
  const float half = length_ / 2, whole = length_ + 2 * radius_;
  const float tMiddle = radius_ / whole;
  std::vector<TProfilePoint> profile;
  const float quarter = std::numbers::pi_v<float> / 2;
  // The arc ends with its normal pointing straight outwards, as the side's does, so the cap runs
  // into the cylinder without a doubled rim.
  AddArc(profile, radius_, half, 0, quarter, stacks_, 1, 1 - tMiddle, true);
  // The top's equator joins the bottom's: that band is the cylinder.
  AddArc(profile, radius_, -half, quarter, 2 * quarter, stacks_, tMiddle, 0, true);
  Lathe(profile, slices_, data);
}

// --- plane ---------------------------------------------------------------------------------

DRIFTFIELD_SHAPE_SIZE(TGLPlane, SetWidth, "Width", width_)
DRIFTFIELD_SHAPE_SIZE(TGLPlane, SetHeight, "Height", height_)
DRIFTFIELD_SHAPE_SIZE(TGLPlane, SetXTiles, "XTiles", xTiles_)
DRIFTFIELD_SHAPE_SIZE(TGLPlane, SetYTiles, "YTiles", yTiles_)

std::string TGLPlane::GeometryKey() const {
  // The tile counts leave the outline alone but are written into the texture coordinates, so they
  // belong in the key.
  return Number(width_) + " " + Number(height_) + " " + Number(xTiles_) + " " + Number(yTiles_);
}

void TGLPlane::BuildVertexData(TShapeVertexData &data) const {
  const float w = width_ / 2, h = height_ / 2;
  // The plane lies in XY around its origin and faces +Z, with its corners counter-clockwise seen
  // from there.
  data.Positions = {-w, -h, 0, w, -h, 0, w, h, 0, -w, h, 0};
  data.Normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  // The tile counts are the far texture coordinates: XTiles 3 makes s run from 0 to 3, which shows
  // three copies when the texture is set to repeat. Fractions are allowed.
  data.TexCoords = {0, 0, xTiles_, 0, xTiles_, yTiles_, 0, yTiles_};
  data.Indices = {0, 1, 2, 0, 2, 3};
}

#undef DRIFTFIELD_SHAPE_SIZE
#undef DRIFTFIELD_SHAPE_COUNT

void PublishShapes() {
  // TGLShape is entered only as a parent for the classes below; it is not itself registered for
  // creation here.
  PublishedClasses().Class("TGLShape", "TGLCustomSceneObject");
  const std::string cube = "TGLCube", sphere = "TGLSphere", cylinder = "TGLCylinder", capsule = "TGLCapsule",
                    plane = "TGLPlane";
  for (const std::string &c : {cube, sphere, cylinder, capsule, plane})
    PublishedClasses().Class(c, "TGLShape");
  RegisterComponentClass<TGLCube>(cube);
  // Properties are published through the setters, so a value from a form description meets the
  // same checks as one set in code, and a bad one raises EInvalidArgument.
  PublishSetter(cube, "CubeWidth", &TGLCube::SetCubeWidth);
  PublishSetter(cube, "CubeHeight", &TGLCube::SetCubeHeight);
  PublishSetter(cube, "CubeDepth", &TGLCube::SetCubeDepth);
  RegisterComponentClass<TGLSphere>(sphere);
  PublishSetter(sphere, "Radius", &TGLSphere::SetRadius);
  PublishSetter(sphere, "Slices", &TGLSphere::SetSlices);
  PublishSetter(sphere, "Stacks", &TGLSphere::SetStacks);
  RegisterComponentClass<TGLCylinder>(cylinder);
  PublishSetter(cylinder, "Radius", &TGLCylinder::SetRadius);
  PublishSetter(cylinder, "Height", &TGLCylinder::SetHeight);
  PublishSetter(cylinder, "Slices", &TGLCylinder::SetSlices);
  RegisterComponentClass<TGLCapsule>(capsule);
  PublishSetter(capsule, "Radius", &TGLCapsule::SetRadius);
  PublishSetter(capsule, "Length", &TGLCapsule::SetLength);
  PublishSetter(capsule, "Slices", &TGLCapsule::SetSlices);
  PublishSetter(capsule, "Stacks", &TGLCapsule::SetStacks);
  // Each shape is both registered as a component class and given its properties; a new shape needs
  // both, as well as its name in the parent list above.
  RegisterComponentClass<TGLPlane>(plane);
  PublishSetter(plane, "Width", &TGLPlane::SetWidth);
  PublishSetter(plane, "Height", &TGLPlane::SetHeight);
  PublishSetter(plane, "XTiles", &TGLPlane::SetXTiles);
  PublishSetter(plane, "YTiles", &TGLPlane::SetYTiles);
}

} // namespace driftfield
