#pragma once

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Core/ComponentRef.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Scene/FogEnvironment.h>

#include <vector>

namespace driftfield {

class TGLCamera;
class TGLLightSource;
class TScene;

enum class TVSyncMode : std::uint8_t { vsmSync, vsmNoSync };

/// The control that shows a scene through its Camera: it draws the camera's scene into its
/// rectangle of the form whenever the form paints. Changes of the scene ask the form to paint
/// again.
class TGLViewer : public TControl {
public:
  explicit TGLViewer(TComponent *owner);
  ~TGLViewer() override;
  std::string ClassName() const override { return "TGLViewer"; }

  TGLCamera *Camera() const { return camera_; }
  /// Without a camera the viewer shows only its background colour, and says so once
  /// (ReportWarning) until it is given one.
  void SetCamera(TGLCamera *camera);
  /// The scene of the camera, or null.
  TScene *Scene() const;

  TVSyncMode VSync() const { return vSync_; }
  void SetVSync(TVSyncMode mode);
  /// Back faces are culled unless this is off.
  bool FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(bool culling);
  bool Lighting() const { return lighting_; }
  void SetLighting(bool lighting);
  /// The colour the viewer's rectangle is cleared with: 0x00BBGGRR (see TColor; RGBToColor
  /// writes one from red, green and blue).
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor color);
  /// The colour of the ambient light of the whole scene.
  TColorVector AmbientColor() const { return ambientColor_; }
  void SetAmbientColor(const TColorVector &color);

  /// Whether the scene is drawn in the fog of FogEnvironment (off by default).
  bool FogEnable() const { return fogEnable_; }
  void SetFogEnable(bool enable);
  TGLFogEnvironment &FogEnvironment() { return fog_; }
  const TGLFogEnvironment &FogEnvironment() const { return fog_; }

  /// Draws the scene now into the viewer's rectangle (the form's context is current).
  void Render();
  void Paint() override { Render(); }
  void WindowClosing() override;

  /// The render context of the last Render.
  const TRenderContextInfo &RenderContextInfo() const { return rci_; }
  TStateCache &GLStates() { return states_; }
  int FramesRendered() const { return framesRendered_; }

protected:
  void Notification(TComponent *component, TOperation operation) override;

private:
  void ListenTo(TScene *scene);
  void SetUpLights(TScene &scene);

  /// Without a camera there is no scene to listen to.
  TComponentRef<TGLCamera> camera_{this, [this] { ListenTo(nullptr); }};
  TComponentRef<TScene> listenedScene_{this};
  TVSyncMode vSync_ = TVSyncMode::vsmNoSync;
  bool faceCulling_ = true;
  bool lighting_ = true;
  TColor backgroundColor_ = clBtnFace;
  TColorVector ambientColor_{0.2f, 0.2f, 0.2f, 1};
  bool fogEnable_ = false;
  TGLFogEnvironment fog_;

  TRenderContextInfo rci_;
  TStateCache states_;
  TTexCoordRouting routing_;
  /// The scene's lights, gathered anew each frame into storage kept from the last.
  std::vector<TGLLightSource *> lights_;
  int framesRendered_ = 0;
  bool warnedWithoutCamera_ = false;
};

/// Enters TGLViewer in the component registry and publishes its properties to the form
/// description.
void PublishViewer();

} // namespace driftfield
