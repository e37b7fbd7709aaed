#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include <functional>
#include <memory>
#include <vector>

namespace driftfield {

class TGLLightSource;

/// The scene's root: an object with no placement of its own whose children are the scene's
/// top-level objects.
class TSceneRoot : public TBaseSceneObject {
public:
  using TBaseSceneObject::TBaseSceneObject;
  std::string ClassName() const override { return "TSceneRoot"; }
};

/// A scene: a tree of scene objects under Objects(), change notification for the viewers
/// that show it, and the time-driven updates the cadencer advances.
class TScene : public TComponent {
public:
  explicit TScene(TComponent *owner);
  ~TScene() override;
  std::string ClassName() const override { return "TScene"; }

  TBaseSceneObject &Objects() { return *root_; }
  const TBaseSceneObject &Objects() const { return *root_; }
  /// The first object of the tree with this name, or null.
  TBaseSceneObject *FindSceneObject(const std::string &name) { return root_->FindChild(name); }
  /// The light sources of the tree, in tree order.
  std::vector<TGLLightSource *> Lights() const;
  /// The same into lights, emptied first: a caller that asks every frame keeps the storage.
  void CollectLights(std::vector<TGLLightSource *> &lights) const;

  /// Update bracket: changes inside it are announced once, when the outermost bracket closes.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool IsUpdating() const { return updateCount_ > 0; }
  /// Tells every listener that the scene must be drawn again.
  void NotifyChange();
  void AddChangeListener(const void *key, std::function<void()> listener);
  void RemoveChangeListener(const void *key);

  /// Draws the tree with the view already loaded: the opaque objects in tree order, then the
  /// objects that draw blended, from the farthest from the camera to the nearest, each in its
  /// absolute frame, so that each blends over everything behind it.
  void Render(TRenderContextInfo &rci);
  /// Puts object's own drawing off to the blended pass of the Render under way.
  void DeferBlended(TBaseSceneObject *object) { deferred_.push_back(object); }

  /// Advances every object's time-driven updates.
  void Progress(double deltaTime, double newTime);
  /// Frees the GL objects of every object (the context is about to go).
  void ReleaseGLResources() { root_->ReleaseGLResources(); }

private:
  std::unique_ptr<TSceneRoot> root_;
  int updateCount_ = 0;
  bool changedWhileUpdating_ = false;
  std::vector<std::pair<const void *, std::function<void()>>> listeners_;
  /// The listeners as they were when the outermost NotifyChange began (a listener may
  /// unregister itself); its storage is kept for the next change.
  std::vector<std::pair<const void *, std::function<void()>>> notified_;
  bool notifying_ = false;
  /// The blended pass of the present Render, with the squared distance of each to the camera;
  /// the storage is kept from frame to frame.
  std::vector<TBaseSceneObject *> deferred_;
  std::vector<std::pair<float, TBaseSceneObject *>> sorted_;
};

/// Enters TScene in the component registry and publishes how it makes its objects to the form
/// description.
void PublishScene();

} // namespace driftfield
