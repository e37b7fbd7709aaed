#pragma once

#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

/// A sky around the camera: a dome shaded from ZenithColor overhead to HorizonColor at the
/// horizon and on down to GroundColor at the nadir, overhead along the dome's Up (its local
/// Y). It turns with the camera's direction and never comes nearer as the camera moves; it
/// lies behind everything else, wherever it stands in the tree, and takes no light and no fog.
class TGLSkyDome : public TBaseSceneObject {
public:
  explicit TGLSkyDome(TComponent *owner) : TBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLSkyDome"; }

  const TColorVector &ZenithColor() const { return zenith_; }
  void SetZenithColor(const TColorVector &color);
  const TColorVector &HorizonColor() const { return horizon_; }
  void SetHorizonColor(const TColorVector &color);
  const TColorVector &GroundColor() const { return ground_; }
  void SetGroundColor(const TColorVector &color);
  /// Divisions around the dome (3 to 256) and from the zenith to the nadir (2 to 256).
  int Slices() const { return slices_; }
  void SetSlices(int slices);
  int Stacks() const { return stacks_; }
  void SetStacks(int stacks);

protected:
  void DrawSelf(TRenderContextInfo &rci) override;

private:
  TColorVector zenith_{0.15f, 0.35f, 0.8f, 1};
  TColorVector horizon_{0.75f, 0.85f, 0.95f, 1};
  TColorVector ground_{0.35f, 0.35f, 0.3f, 1};
  int slices_ = 24, stacks_ = 12;
};

/// Enters TGLSkyDome in the component registry and publishes its properties to the form
/// description.
void PublishSkyDome();

} // namespace driftfield
