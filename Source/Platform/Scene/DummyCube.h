#pragma once

#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

/// An invisible object that groups and places its children. It draws the outline of a cube
/// of CubeSize while designing, or at run time when VisibleAtRunTime is set.
class TGLDummyCube : public TBaseSceneObject {
public:
  explicit TGLDummyCube(TComponent *owner) : TBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLDummyCube"; }

  float CubeSize() const { return cubeSize_; }
  void SetCubeSize(float size);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool visible);
  const TColorVector &EdgeColor() const { return edgeColor_; }
  void SetEdgeColor(const TColorVector &color);

  TVector HalfExtents() const override { return {cubeSize_ * 0.5f, cubeSize_ * 0.5f, cubeSize_ * 0.5f, 0}; }

protected:
  void DrawSelf(TRenderContextInfo &rci) override;

private:
  float cubeSize_ = 1;
  bool visibleAtRunTime_ = false;
  TColorVector edgeColor_{0.6f, 0.6f, 0.6f, 1};
};

/// Enters TGLDummyCube in the component registry and publishes its properties to the form
/// description.
void PublishDummyCube();

} // namespace driftfield
