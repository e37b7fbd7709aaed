#pragma once

#include <driftfield/Platform/Scene/CustomSceneObject.h>

#include <memory>
#include <string>
#include <vector>

namespace driftfield {

/// The triangles of a shape in its own frame: per vertex a position, a unit normal pointing
/// out of the shape and texture coordinates; three indices a triangle, counter-clockwise seen
/// from outside.
struct TShapeVertexData {
  std::vector<float> Positions; // x, y, z
  std::vector<float> Normals;   // x, y, z
  std::vector<float> TexCoords; // s, t
  std::vector<unsigned> Indices;
  int VertexCount() const { return static_cast<int>(Positions.size() / 3); }
};

/// A primitive shape drawn with its material: its vertex data is made once for its sizes and
/// shared by every shape of the same kind and sizes, and its display list is compiled from
/// those arrays, so that many copies cost one draw each. Axial shapes (cylinder, capsule) lie
/// along the local Z axis (the object's Direction), as the physics elements do.
class TGLShape : public TGLCustomSceneObject {
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  std::string ClassName() const override { return "TGLShape"; }

  /// The shape's triangles for its present sizes.
  const TShapeVertexData &VertexData() const;
  void EmitGL(TRenderContextInfo &rci) override;

protected:
  /// The kind and sizes in a string: shapes with equal keys share their vertex data.
  virtual std::string GeometryKey() const = 0;
  virtual void BuildVertexData(TShapeVertexData &data) const = 0;
  /// A size changed: the vertex data and the compiled list are stale.
  void ShapeChanged();
  /// Throws EInvalidArgument naming the shape and the property unless value is finite and > 0.
  void CheckSize(const char *property, float value) const;
  /// Throws EInvalidArgument unless least <= value <= 256.
  void CheckCount(const char *property, int value, int least) const;

private:
  mutable std::shared_ptr<const TShapeVertexData> data_;
};

/// A box of CubeWidth (X) x CubeHeight (Y) x CubeDepth (Z) around its origin; each face
/// carries the whole texture.
class TGLCube : public TGLShape {
public:
  using TGLShape::TGLShape;
  std::string ClassName() const override { return "TGLCube"; }
  float CubeWidth() const { return width_; }
  float CubeHeight() const { return height_; }
  float CubeDepth() const { return depth_; }
  void SetCubeWidth(float width);
  void SetCubeHeight(float height);
  void SetCubeDepth(float depth);
  TVector HalfExtents() const override { return {width_ / 2, height_ / 2, depth_ / 2, 0}; }

protected:
  std::string GeometryKey() const override;
  void BuildVertexData(TShapeVertexData &data) const override;

private:
  float width_ = 1, height_ = 1, depth_ = 1;
};

/// A sphere of Radius around its origin, its poles on the Z axis, in Slices around and Stacks
/// from pole to pole; the texture wraps once around it.
class TGLSphere : public TGLShape {
public:
  using TGLShape::TGLShape;
  std::string ClassName() const override { return "TGLSphere"; }
  float Radius() const { return radius_; }
  void SetRadius(float radius);
  int Slices() const { return slices_; }
  void SetSlices(int slices);
  int Stacks() const { return stacks_; }
  void SetStacks(int stacks);
  TVector HalfExtents() const override { return {radius_, radius_, radius_, 0}; }

protected:
  std::string GeometryKey() const override;
  void BuildVertexData(TShapeVertexData &data) const override;

private:
  float radius_ = 0.5f;
  int slices_ = 16, stacks_ = 8;
};

/// A closed cylinder of Radius and Height along Z, centred on its origin.
class TGLCylinder : public TGLShape {
public:
  using TGLShape::TGLShape;
  std::string ClassName() const override { return "TGLCylinder"; }
  float Radius() const { return radius_; }
  void SetRadius(float radius);
  float Height() const { return height_; }
  void SetHeight(float height);
  int Slices() const { return slices_; }
  void SetSlices(int slices);
  TVector HalfExtents() const override { return {radius_, radius_, height_ / 2, 0}; }

protected:
  std::string GeometryKey() const override;
  void BuildVertexData(TShapeVertexData &data) const override;

private:
  float radius_ = 0.5f, height_ = 1;
  int slices_ = 16;
};

/// A cylinder of Radius and Length along Z with a half sphere on each end, centred on its
/// origin (its whole length is Length + 2 Radius, as a capsule element's).
class TGLCapsule : public TGLShape {
public:
  using TGLShape::TGLShape;
  std::string ClassName() const override { return "TGLCapsule"; }
  float Radius() const { return radius_; }
  void SetRadius(float radius);
  float Length() const { return length_; }
  void SetLength(float length);
  int Slices() const { return slices_; }
  void SetSlices(int slices);
  /// Stacks of each half sphere.
  int Stacks() const { return stacks_; }
  void SetStacks(int stacks);
  TVector HalfExtents() const override { return {radius_, radius_, length_ / 2 + radius_, 0}; }

protected:
  std::string GeometryKey() const override;
  void BuildVertexData(TShapeVertexData &data) const override;

private:
  float radius_ = 0.5f, length_ = 1;
  int slices_ = 16, stacks_ = 4;
};

/// A rectangle of Width (X) x Height (Y) in the XY plane around its origin, facing +Z; the
/// texture repeats XTiles x YTiles times over it.
class TGLPlane : public TGLShape {
public:
  using TGLShape::TGLShape;
  std::string ClassName() const override { return "TGLPlane"; }
  float Width() const { return width_; }
  void SetWidth(float width);
  float Height() const { return height_; }
  void SetHeight(float height);
  float XTiles() const { return xTiles_; }
  void SetXTiles(float tiles);
  float YTiles() const { return yTiles_; }
  void SetYTiles(float tiles);
  TVector HalfExtents() const override { return {width_ / 2, height_ / 2, 0, 0}; }

protected:
  std::string GeometryKey() const override;
  void BuildVertexData(TShapeVertexData &data) const override;

private:
  float width_ = 1, height_ = 1, xTiles_ = 1, yTiles_ = 1;
};

/// Enters the shapes in the component registry and publishes their properties to the form
/// description.
void PublishShapes();

} // namespace driftfield
