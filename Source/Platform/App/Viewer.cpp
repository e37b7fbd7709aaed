/*
 * Shows a scene, seen through a camera, inside one control's rectangle of the form's window. The
 * scene is not set directly but reached through the camera, and the viewer listens to it so that a
 * change asks for a repaint. Render builds the GL state afresh for a frame: clear, camera, lights,
 * fog, then the scene. The setters only store a value and invalidate, except VSync, which acts on
 * the window.
 */
#include <driftfield/Platform/App/Viewer.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <utility>

namespace driftfield {

TGLViewer::TGLViewer(TComponent *owner) : TControl(owner) {
  // The fog can be changed through FogEnvironment() without passing a setter of the viewer, so it
  // reports its changes itself.
  fog_.OnChange = [this] { Invalidate(); };
}

TGLViewer::~TGLViewer() {
  BeginDestruction();
  // The listener holds this; left in place, the scene would call a viewer that no longer exists.
  ListenTo(nullptr);
}

TScene *TGLViewer::Scene() const { return camera_ ? camera_->Scene() : nullptr; }

void TGLViewer::SetCamera(TGLCamera *camera) {
  if (camera_ == camera)
    return;
  camera_ = camera;
  warnedWithoutCamera_ = false;
  // Must follow the assignment, because Scene() looks through camera_.
  ListenTo(Scene());
  Invalidate();
}

void TGLViewer::ListenTo(TScene *scene) {
  if (listenedScene_ == scene)
    return;
  if (listenedScene_)
    listenedScene_->RemoveChangeListener(this);
  listenedScene_ = scene;
  if (listenedScene_)
    listenedScene_->AddChangeListener(this, [this] { Invalidate(); });
}

void TGLViewer::Notification(TComponent *component, TOperation operation) {
  camera_.Notification(component, operation);
  listenedScene_.Notification(component, operation);
  TControl::Notification(component, operation);
}

void TGLViewer::SetVSync(TVSyncMode mode) {
  RequireEnumMember(ClassName() + " " + Name(), "VSync", mode, {"vsmSync", "vsmNoSync"});
  vSync_ = mode;
  // The swap interval belongs to the current context, hence MakeCurrent. Without a window the mode
  // is only stored.
  if (TForm *form = Form(); form && form->Showing()) {
    form->MakeCurrent();
    glfwSwapInterval(mode == TVSyncMode::vsmSync ? 1 : 0);
  }
}

void TGLViewer::SetFaceCulling(bool culling) {
  faceCulling_ = culling;
  Invalidate();
}

void TGLViewer::SetLighting(bool lighting) {
  lighting_ = lighting;
  Invalidate();
}

void TGLViewer::SetBackgroundColor(TColor color) {
  backgroundColor_ = color;
  Invalidate();
}

void TGLViewer::SetAmbientColor(const TColorVector &color) {
  ambientColor_ = color;
  Invalidate();
}

void TGLViewer::SetFogEnable(bool enable) {
  fogEnable_ = enable;
  Invalidate();
}

void TGLViewer::WindowClosing() {
  if (TScene *scene = Scene())
    scene->ReleaseGLResources();
}

void TGLViewer::SetUpLights(TScene &scene) {
  const GLfloat black[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lighting_ ? ambientColor_.Data() : black);
  // OpenGL guarantees at least 8 lights.
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  int used = 0;
  scene.CollectLights(lights_);
  for (TGLLightSource *light : lights_) {
    if (used == maxLights)
      break;
    if (!light->Shining() || !light->Visible())
      continue;
    // Numbers are given only to lights in use: with the first and third of three shining they get
    // GL_LIGHT0 and GL_LIGHT1, and the loop below turns off the rest.
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(used++);
    light->ApplyTo(id);
    states_.Enable(id);
  }
  for (int i = used; i < maxLights; ++i)
    states_.Disable(GL_LIGHT0 + static_cast<GLenum>(i));
  // With no light in use lighting is off even if lighting_ is set, so the ambient colour alone
  // does not light a scene.
  states_.SetEnabled(GL_LIGHTING, lighting_ && used > 0);
}

void TGLViewer::Render() {
  TFramebufferRect rect;
  if (!FramebufferRect(rect))
    return;
  Form()->MakeCurrent();
  const int x = rect.X, y = rect.Y, w = rect.Width, h = rect.Height;
  glViewport(x, y, w, h);
  // glClear ignores the viewport but obeys the scissor; without it the clear would wipe the
  // controls beside this one.
  glScissor(x, y, w, h);
  glEnable(GL_SCISSOR_TEST);
  const TColorVector background = ColorToGL(backgroundColor_);
  glClearColor(background.R, background.G, background.B, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The state of the context is ours again for this frame; nothing is assumed from the last.
  states_.Invalidate();
  states_.ResetFrontFace();
  routing_ = TTexCoordRouting{};
  rci_ = TRenderContextInfo{};
  rci_.GLStates = &states_;
  rci_.TexCoordRouting = &routing_;
  rci_.FaceCulling = faceCulling_;
  rci_.ViewportWidth = w;
  rci_.ViewportHeight = h;

  TScene *scene = Scene();
  // The exchange sets the mark as it tests it, so the warning comes once, not every frame;
  // SetCamera resets it when the camera changes.
  if (!camera_ && !std::exchange(warnedWithoutCamera_, true))
    ReportWarning(ClassName() + " " + Name() +
                  ": drawn without a Camera, so it shows only its background colour: set its Camera "
                  "(a TGLCamera in the scene to show)");
  if (scene && camera_) {
    // Comes before the lights, as OpenGL transforms a light's position by the modelview matrix
    // current when it is set.
    camera_->Apply(rci_, w, h);
    states_.Enable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Scaled objects would otherwise have normals of the wrong length and be lit wrongly.
    states_.Enable(GL_NORMALIZE);
    states_.SetEnabled(GL_CULL_FACE, faceCulling_);
    glCullFace(GL_BACK);
    SetUpLights(*scene);
    if (fogEnable_)
      fog_.Apply(states_);
    scene->Render(rci_);
    // What the form draws after the viewer (panels, text) stays clear of the fog.
    if (fogEnable_)
      states_.Disable(GL_FOG);
  }
  glDisable(GL_SCISSOR_TEST);
  // Counts frames without a camera too, but not calls that returned early for lack of a rectangle.
  ++framesRendered_;
}

void PublishViewer() {
  const std::string v = "TGLViewer";
  PublishedClasses().Class(v, "TControl");
  RegisterComponentClass<TGLViewer>(v);
  PublishReference(v, "Camera", &TGLViewer::SetCamera);
  PublishEnum(v, "VSync", &TGLViewer::SetVSync,
              {{"vsmSync", TVSyncMode::vsmSync}, {"vsmNoSync", TVSyncMode::vsmNoSync}});
  PublishSetter(v, "FaceCulling", &TGLViewer::SetFaceCulling);
  PublishSetter(v, "Lighting", &TGLViewer::SetLighting);
  PublishSetter(v, "BackgroundColor", &TGLViewer::SetBackgroundColor);
  PublishSetter(v, "AmbientColor", &TGLViewer::SetAmbientColor);
  PublishSetter(v, "FogEnable", &TGLViewer::SetFogEnable);
  // Returns a reference, so the published fog properties change the viewer's own fog.
  PublishFogEnvironment(v, "FogEnvironment", [](TComponent &o) -> TGLFogEnvironment & {
    return PublishedAs<TGLViewer>(o).FogEnvironment();
  });
}

} // namespace driftfield
