#pragma once

// Models built in code for the 3DS writer: closed shells of triangles, each face with its
// material and smoothing groups, every vertex with texture coordinates.

#include "Writer3DS.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TVec3 {
  double X = 0, Y = 0, Z = 0;
};

TVec3 operator+(const TVec3 &a, const TVec3 &b);
TVec3 operator-(const TVec3 &a, const TVec3 &b);
TVec3 operator*(double factor, const TVec3 &a);
TVec3 Cross(const TVec3 &a, const TVec3 &b);
double Dot(const TVec3 &a, const TVec3 &b);
TVec3 Normalised(const TVec3 &a);
TVec3 Mix(const TVec3 &a, const TVec3 &b, double t);

// The point of the unit circle a fraction of a whole turn from (1, 0), as (cos, sin). Computed
// with + - * / alone, so that a model is the same bytes on every conforming machine.
struct TCosSin {
  double Cos, Sin;
};
TCosSin UnitCircle(double turns);

// A material of colours alone: the game loads the models with missing textures as errors, so
// none of ours names a texture file.
TMaterialSpec3DS ColourMaterial(const std::string &name, const driftfield::TRGB3DS &ambient,
                                const driftfield::TRGB3DS &diffuse, const driftfield::TRGB3DS &specular,
                                int shininessPercent, int shinStrengthPercent);

// How a face is drawn: its material's name and its smoothing groups (0 shades it flat).
struct TFaceStyle {
  std::string Material;
  std::uint32_t Smoothing = 0;
};

// Vertex indexes around a cross-section of a part, in one sense of rotation throughout a loft.
using TRing = std::vector<std::uint16_t>;

class TMeshBuilder {
public:
  explicit TMeshBuilder(std::string name) : name_(std::move(name)) {}

  std::uint16_t Vertex(const TVec3 &position, double u, double v);
  // One new vertex per point. The game smooths normals across shared vertex indexes only, so a
  // ring must not be split at a texture seam: u runs from 0 to 1 and back around the ring.
  TRing Ring(const std::vector<TVec3> &points, double v);
  // One vertex repeated count times: a ring that has shrunk to the tip of a part.
  static TRing Apex(std::uint16_t vertex, std::size_t count);

  // Corners counter-clockwise seen from outside. A face with two equal corners (where a band
  // meets an apex) is left out.
  void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, const TFaceStyle &style);
  // Joins two closed rings of the same size quad by quad.
  void Band(const TRing &from, const TRing &to, const TFaceStyle &style);
  void Loft(const std::vector<TRing> &rings, const TFaceStyle &style);

  std::size_t FaceCount() const { return faces_.size(); }
  // Each part is built closed, then its faces from firstFace on are turned to wind outward, as
  // the game's back-face culling needs: the sign of the enclosed volume tells the winding,
  // whichever way the part's rings and sections were laid out.
  void TurnOutward(std::size_t firstFace);

  TMeshSpec3DS Spec() const;

private:
  struct TFace {
    std::uint16_t A, B, C;
    std::string Material;
    std::uint32_t Smoothing;
  };

  TVec3 Position(std::uint16_t vertex) const;

  std::string name_;
  std::vector<driftfield::TTriple3DS> positions_; // as the file stores them
  std::vector<driftfield::TUV3DS> texCoords_;
  std::vector<TFace> faces_;
};
