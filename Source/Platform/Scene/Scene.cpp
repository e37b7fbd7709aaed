/*
 * Owns the tree of scene objects, tells listeners when it changes and draws it in two passes.
 * Changes made inside an update bracket are gathered into one notification when the outermost
 * bracket closes. Render first walks the tree from the root while blended objects can be put off
 * through DeferBlended, then sorts those by distance and draws them one at a time. The listener
 * copy and the two render lists are members so that their storage is reused.
 */
#include <driftfield/Platform/Scene/Scene.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/MatrixPushGuard.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Scene/LightSource.h>

#include <algorithm>

namespace driftfield {

TScene::TScene(TComponent *owner) : TComponent(owner), root_(std::make_unique<TSceneRoot>(nullptr)) {
  root_->SetScene(this);
}

TScene::~TScene() {
  BeginDestruction();
  root_.reset();
}

namespace {
// Depth first: a light comes before the lights beneath it, and those before its next sibling. The
// object passed in is not itself tested.
void AddLights(const TBaseSceneObject &object, std::vector<TGLLightSource *> &lights) {
  for (int i = 0; i < object.Count(); ++i) {
    TBaseSceneObject *child = object.Children(i);
    if (auto *light = dynamic_cast<TGLLightSource *>(child))
      lights.push_back(light);
    AddLights(*child, lights);
  }
}
} // namespace

std::vector<TGLLightSource *> TScene::Lights() const {
  std::vector<TGLLightSource *> lights;
  CollectLights(lights);
  return lights;
}

void TScene::CollectLights(std::vector<TGLLightSource *> &lights) const {
  lights.clear();
  AddLights(*root_, lights);
}

void TScene::EndUpdate() {
  Assert(updateCount_ > 0);
  // With two nested brackets the count goes from 2 to 1 without a call, then from 1 to 0, which
  // announces the change once. A bracket without changes announces nothing.
  if (--updateCount_ == 0 && changedWhileUpdating_) {
    // Cleared before the call, so a listener that opens a bracket of its own starts with a fresh
    // flag.
    changedWhileUpdating_ = false;
    NotifyChange();
  }
}

void TScene::NotifyChange() {
  if (IsDestroying())
    return;
  if (updateCount_ > 0) {
    changedWhileUpdating_ = true;
    return;
  }
  // A copy: a listener may unregister itself. A change announced from within a listener
  // needs a copy of its own.
  if (notifying_) {
    // The outer call is still iterating over notified_, so refilling it here would invalidate that
    // loop.
    const auto listeners = listeners_;
    for (const auto &entry : listeners)
      entry.second();
    return;
  }
  struct TNotifying {
    TScene &Scene;
    explicit TNotifying(TScene &scene) : Scene(scene) {
      Scene.notified_ = Scene.listeners_;
      Scene.notifying_ = true;
    }
    // The destructor also runs when a listener throws, so the next change is not mistaken for a
    // nested one.
    ~TNotifying() {
      Scene.notifying_ = false;
      Scene.notified_.clear();
    }
  } notifying(*this);
  for (const auto &entry : notified_)
    entry.second();
}

void TScene::AddChangeListener(const void *key, std::function<void()> listener) {
  // A key has at most one listener; adding it again replaces the old one and moves it to the end
  // of the calling order.
  RemoveChangeListener(key);
  listeners_.emplace_back(key, std::move(listener));
}

void TScene::RemoveChangeListener(const void *key) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [key](const auto &entry) { return entry.first == key; }),
                   listeners_.end());
}

void TScene::Render(TRenderContextInfo &rci) {
  deferred_.clear();
  rci.DeferBlended = true;
  try {
    root_->DrawObject(rci, false, true);
  } catch (...) {
    // rci belongs to the caller, so the flag is lowered on failure as well.
    rci.DeferBlended = false;
    throw;
  }
  rci.DeferBlended = false;
  if (deferred_.empty())
    return;
  // Squared distances order the same way as distances and need no root: 4, 25 and 9 are drawn as
  // 25, 9, 4.
  sorted_.clear();
  for (TBaseSceneObject *object : deferred_)
    sorted_.emplace_back(
        VectorDistance2(AffineVectorMake(object->AbsolutePosition()), AffineVectorMake(rci.CameraPosition)),
        object);
  // Equal distances keep the tree's order.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[distance, object] : sorted_) {
    // These objects are drawn outside the tree walk, with no parent transforms on the stack, so
    // each needs its full absolute matrix.
    TMatrixPushGuard push(object->AbsoluteMatrix());
    object->DrawObject(rci, true, false);
  }
}

void TScene::Progress(double deltaTime, double newTime) { root_->Progress({deltaTime, newTime}); }

void PublishScene() {
  const std::string s = "TScene";
  RegisterComponentClass<TScene>(s);
  // Objects created from a form description go directly beneath the scene's root; the third
  // argument is not used.
  PublishedClasses().Class(s).CreateChild = [](TComponent &scene, const std::string &className,
                                               const std::string &) -> TComponent * {
    return PublishedAs<TScene>(scene).Objects().AddNewChild(className);
  };
}

} // namespace driftfield
