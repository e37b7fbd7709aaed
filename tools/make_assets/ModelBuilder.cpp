/*
 * Gathers vertices and faces into closed shells and turns them into the mesh description that the
 * 3DS writer takes. A part grows from Vertex through Ring or Apex to Band or Loft, and all its
 * faces pass through Triangle, which drops degenerate ones. The caller notes FaceCount before a
 * part and hands it to TurnOutward once the part is closed. Spec then copies out the accumulated
 * arrays, which stay in the builder.
 */
#include "ModelBuilder.h"

#include <cmath>
#include <stdexcept>

using namespace driftfield;

TVec3 operator+(const TVec3 &a, const TVec3 &b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec3 operator-(const TVec3 &a, const TVec3 &b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec3 operator*(double factor, const TVec3 &a) { return {factor * a.X, factor * a.Y, factor * a.Z}; }

TVec3 Cross(const TVec3 &a, const TVec3 &b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

double Dot(const TVec3 &a, const TVec3 &b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// The vector must have a non-zero length, since the result divides by it.
TVec3 Normalised(const TVec3 &a) { return (1 / std::sqrt(Dot(a, a))) * a; }

TVec3 Mix(const TVec3 &a, const TVec3 &b, double t) { return a + t * (b - a); }

// For turns = 0.3, quarters is 1 and the remainder 0.05 of a turn, or x = 0.314; the series give
// sine 0.309 and cosine 0.951, and case 1 rotates them to (-0.309, 0.951).
TCosSin UnitCircle(double turns) {
  // The nearest quarter turn is taken out exactly; the rest, within an eighth of a turn, goes
  // to Taylor series that are accurate to the last bit there.
  const double quarters = std::floor(turns * 4 + 0.5);
  const double x = (turns - quarters / 4) * 6.283185307179586;
  const double x2 = x * x;
  double sine = 0, cosine = 0;
  double sineTerm = x, cosineTerm = 1;
  for (int n = 1; n <= 19; n += 2) {
    sine += sineTerm;
    cosine += cosineTerm;
    // Each series term follows from the one before, so no factorial or power is computed
    // separately: with n = 1 the sine term x becomes -x^3/6 and the cosine term 1 becomes -x^2/2.
    sineTerm *= -x2 / ((n + 1) * (n + 2));
    cosineTerm *= -x2 / (n * (n + 1));
  }
  // Subtracting the floored multiple of four keeps the case in 0..3 for negative turns too:
  // quarters = -1 gives 3, where the % operator would give -1.
  switch (static_cast<int>(quarters - 4 * std::floor(quarters / 4))) {
  case 0:
    return {cosine, sine};
  case 1:
    return {-sine, cosine};
  case 2:
    return {-cosine, -sine};
  default:
    return {sine, -cosine};
  }
}

TMaterialSpec3DS ColourMaterial(const std::string &name, const TRGB3DS &ambient, const TRGB3DS &diffuse,
                                const TRGB3DS &specular, int shininessPercent, int shinStrengthPercent) {
  TMaterialSpec3DS material;
  material.Name = name;
  material.Ambient = ambient;
  material.Diffuse = diffuse;
  material.Specular = specular;
  material.ShininessPercent = shininessPercent;
  material.ShinStrengthPercent = shinStrengthPercent;
  return material;
}

// Returns the new vertex's index, which later faces use. The limit of 65535 vertices makes 65534
// the highest index, so the narrowing cast loses nothing.
std::uint16_t TMeshBuilder::Vertex(const TVec3 &position, double u, double v) {
  if (positions_.size() == 0xFFFF) {
    throw std::runtime_error(name_ + ": more vertices than a 3DS mesh can hold");
  }
  positions_.push_back({float(position.X), float(position.Y), float(position.Z)});
  texCoords_.push_back({float(u), float(v)});
  return std::uint16_t(positions_.size() - 1);
}

TRing TMeshBuilder::Ring(const std::vector<TVec3> &points, double v) {
  TRing ring;
  const double count = double(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // In a ring of 8 points, u is 0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, so the last point leads
    // back to the first without a jump.
    ring.push_back(Vertex(points[i], 1 - std::fabs(1 - 2 * double(i) / count), v));
  }
  return ring;
}

TRing TMeshBuilder::Apex(std::uint16_t vertex, std::size_t count) { return TRing(count, vertex); }

void TMeshBuilder::Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, const TFaceStyle &style) {
  if (a == b || b == c || c == a) {
    return;
  }
  if (faces_.size() == 0xFFFF) {
    throw std::runtime_error(name_ + ": more faces than a 3DS mesh can hold");
  }
  faces_.push_back({a, b, c, style.Material, style.Smoothing});
}

// Each quad is split along the diagonal from from[i] to to[next], and the modulo closes the last
// quad onto the first. If one ring is an Apex, one triangle of each pair has two equal corners and
// Triangle discards it, leaving a fan.
void TMeshBuilder::Band(const TRing &from, const TRing &to, const TFaceStyle &style) {
  if (from.size() != to.size()) {
    throw std::logic_error(name_ + ": a band joins rings of different sizes");
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    const std::size_t next = (i + 1) % from.size();
    Triangle(from[i], from[next], to[next], style);
    Triangle(from[i], to[next], to[i], style);
  }
}

void TMeshBuilder::Loft(const std::vector<TRing> &rings, const TFaceStyle &style) {
  for (std::size_t i = 1; i < rings.size(); ++i) {
    Band(rings[i - 1], rings[i], style);
  }
}

TVec3 TMeshBuilder::Position(std::uint16_t vertex) const {
  const TTriple3DS &p = positions_[vertex];
  return {p.X, p.Y, p.Z};
}

// Sums the triple product of each face's corners, which is six times the signed volume of its
// tetrahedron with the origin. For a closed shell the sum doesn't depend on where the origin lies.
// The faces are flipped all together or not at all, so they must already agree in winding among
// themselves.
void TMeshBuilder::TurnOutward(std::size_t firstFace) {
  double volume = 0;
  for (std::size_t i = firstFace; i < faces_.size(); ++i) {
    const TFace &f = faces_[i];
    volume += Dot(Position(f.A), Cross(Position(f.B), Position(f.C)));
  }
  if (volume < 0) {
    for (std::size_t i = firstFace; i < faces_.size(); ++i) {
      std::swap(faces_[i].B, faces_[i].C);
    }
  }
}

TMeshSpec3DS TMeshBuilder::Spec() const {
  TMeshSpec3DS mesh;
  mesh.Name = name_;
  mesh.Vertices = positions_;
  mesh.TexVertices = texCoords_;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const TFace &face = faces_[i];
    mesh.Faces.push_back({face.A, face.B, face.C, 0});
    mesh.SmoothGroups.push_back(face.Smoothing);
    // Material groups in the order the materials are first used.
    TMaterialGroupSpec3DS *group = nullptr;
    for (TMaterialGroupSpec3DS &existing : mesh.Groups) {
      if (existing.Material == face.Material) {
        group = &existing;
      }
    }
    if (!group) {
      group = &mesh.Groups.emplace_back(TMaterialGroupSpec3DS{face.Material, {}});
    }
    // The face index fits 16 bits because Triangle caps the count at 65535.
    group->Faces.push_back(std::uint16_t(i));
  }
  return mesh;
}
