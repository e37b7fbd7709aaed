/*
 * Keeps a tree of placed objects and carries changes, drawing and time steps through it. An edited
 * coordinate calls TransformationChanged, which marks the cached matrices of the object and its
 * subtree stale and asks the scene for a redraw; nothing is computed until a matrix is read.
 * Reading an absolute matrix refreshes the ancestors first, and InvalidateAbsolute relies on that
 * order to stop early. Parents hold their children by unique_ptr, so a child's parent_ must be
 * cleared before the child is freed from the parent's side.
 */
#include <driftfield/Platform/Scene/SceneObject.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/GL/MatrixPushGuard.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>
#include <driftfield/Platform/Scene/Scene.h>

#include <cmath>

namespace driftfield {

namespace {

// Any unit vector perpendicular to v (v of unit length).
TAffineVector Perpendicular(const TAffineVector &v) {
  // The helper axis must not be nearly parallel to v, or the cross product shrinks towards zero
  // and cannot be normalised. Below 0.9 the X axis leaves a product longer than 0.43; for v = (1,
  // 0, 0) the Y axis is taken and the result is (0, 0, -1).
  const TAffineVector helper = std::fabs(v.X) < 0.9f ? XVector : YVector;
  return VectorNormalize(VectorCrossProduct(helper, v));
}

} // namespace

TBaseSceneObject::TBaseSceneObject(TComponent *owner) : TComponent(owner) {
  // The callback captures this and calls a virtual method, so a derived class that overrides
  // TransformationChanged also hears of coordinate edits.
  auto changed = [this] { TransformationChanged(); };
  position_.OnNotifyChange = changed;
  direction_.OnNotifyChange = changed;
  up_.OnNotifyChange = changed;
  scale_.OnNotifyChange = changed;
}

TBaseSceneObject::~TBaseSceneObject() {
  BeginDestruction();
  DeleteChildren();
  // Behaviours go while the object still stands in its tree: they may need its scene.
  behaviours_.Clear();
  // A parent still set here means the object is being deleted directly while the parent's
  // unique_ptr holds it. ExtractChild takes it off the list, and release() keeps the returned
  // pointer from deleting it a second time.
  if (parent_)
    parent_->ExtractChild(this).release();
}

// --- placement -------------------------------------------------------------------------

void TBaseSceneObject::RebuildLocalMatrix() const {
  // Direction is kept exactly and Up only chooses the roll, so the two need not be perpendicular.
  // With Direction (0, 0, 1) and Up (0, 1, 1), x becomes (1, 0, 0) and y is rebuilt as (0, 1, 0).
  const TAffineVector z = VectorNormalize(direction_.AsAffineVector());
  TAffineVector x = VectorCrossProduct(up_.AsAffineVector(), z);
  // Up along Direction (for instance while a description sets Direction before Up) leaves
  // the roll undefined; any perpendicular keeps the matrix a rotation.
  x = VectorLength(x) > 1e-6f ? VectorNormalize(x) : Perpendicular(z);
  const TAffineVector y = VectorCrossProduct(z, x);
  const TVector &s = scale_.AsVector();
  localMatrix_[0] = VectorMake(x * s.X);
  localMatrix_[1] = VectorMake(y * s.Y);
  localMatrix_[2] = VectorMake(z * s.Z);
  localMatrix_[3] = PointMake(position_.AsAffineVector());
  localValid_ = true;
}

const TMatrix &TBaseSceneObject::LocalMatrix() const {
  if (!localValid_)
    RebuildLocalMatrix();
  return localMatrix_;
}

const TMatrix &TBaseSceneObject::AbsoluteMatrix() const {
  if (!absoluteValid_) {
    // Vectors are rows, so the local matrix stands on the left. A child at (1, 0, 0) under an
    // unrotated parent at (0, 2, 0) with Scale 2 lands at (2, 2, 0).
    absoluteMatrix_ = parent_ ? MatrixMultiply(LocalMatrix(), parent_->AbsoluteMatrix()) : LocalMatrix();
    absoluteValid_ = true;
  }
  return absoluteMatrix_;
}

const TMatrix &TBaseSceneObject::InvAbsoluteMatrix() const {
  if (!invAbsoluteValid_) {
    // Going through AbsoluteMatrix() means a valid inverse implies a valid absolute matrix, and
    // one walk can mark both stale.
    invAbsoluteMatrix_ = MatrixInvert(AbsoluteMatrix());
    invAbsoluteValid_ = true;
  }
  return invAbsoluteMatrix_;
}

void TBaseSceneObject::SetMatrix(const TMatrix &m) {
  // The four coordinates change together: one announcement, not four.
  auto announce = std::move(position_.OnNotifyChange);
  // All four coordinates got the same callback in the constructor, so the one saved copy restores
  // them all below.
  position_.OnNotifyChange = direction_.OnNotifyChange = up_.OnNotifyChange = scale_.OnNotifyChange = nullptr;
  // The X row gives only its length: its direction is later rebuilt as Up x Direction. The rows of
  // m should therefore be perpendicular and right-handed; shear or mirroring is not kept.
  const TAffineVector x = AffineVectorMake(m[0]), y = AffineVectorMake(m[1]), z = AffineVectorMake(m[2]);
  direction_.SetAsAffineVector(VectorNormalize(z));
  up_.SetAsAffineVector(VectorNormalize(y));
  scale_.SetAsAffineVector({VectorLength(x), VectorLength(y), VectorLength(z)});
  position_.SetAsAffineVector(AffineVectorMake(m[3]));
  position_.OnNotifyChange = direction_.OnNotifyChange = up_.OnNotifyChange = scale_.OnNotifyChange =
      announce;
  TransformationChanged();
}

// Only Up is turned, and its callback announces the change. With Direction (0, 0, 1) and Up (0, 1,
// 0), an angle of 90 gives Up (-1, 0, 0).
void TBaseSceneObject::Roll(float angle) {
  up_.SetAsAffineVector(
      RotateVector(up_.AsAffineVector(), VectorNormalize(direction_.AsAffineVector()), DegToRad(angle)));
}

TVector TBaseSceneObject::AbsolutePosition() const { return AbsoluteMatrix()[3]; }

// The row's length is the accumulated scale, so it is normalised to leave a pure direction.
TVector TBaseSceneObject::AbsoluteDirection() const { return VectorNormalize(AbsoluteMatrix()[2]); }

TVector TBaseSceneObject::AbsoluteUp() const { return VectorNormalize(AbsoluteMatrix()[1]); }

void TBaseSceneObject::InvalidateAbsolute() const {
  // A stale object never has fresh descendants: computing theirs refreshes it first.
  if (!absoluteValid_ && !invAbsoluteValid_)
    return;
  absoluteValid_ = invAbsoluteValid_ = false;
  for (const auto &child : children_)
    child->InvalidateAbsolute();
}

// --- tree ------------------------------------------------------------------------------

TBaseSceneObject *TBaseSceneObject::Children(int i) const {
  Assert(i >= 0 && i < Count());
  return children_[static_cast<std::size_t>(i)].get();
}

int TBaseSceneObject::IndexOfChild(const TBaseSceneObject *child) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child)
      return static_cast<int>(i);
  return -1;
}

TBaseSceneObject *TBaseSceneObject::AddChild(std::unique_ptr<TBaseSceneObject> child) {
  // The child has to arrive detached, since the unique_ptr in children_ becomes its one owner.
  Assert(child && !child->parent_ && !child->Owner() && child.get() != this);
  child->parent_ = this;
  child->SetScene(scene_);
  // Matrices read while the child was a root lack this object's transform, so they are dropped
  // even though the child itself did not move.
  child->InvalidateAbsolute();
  children_.push_back(std::move(child));
  StructureChanged();
  return children_.back().get();
}

TBaseSceneObject *TBaseSceneObject::AddNewChild(const std::string &className) {
  // The unique_ptr holds the new component until the cast has succeeded, so an object of an
  // unsuitable class is freed when the exception leaves. Ownership then passes to AddChild.
  std::unique_ptr<TComponent> created(ComponentClasses().Create(className, nullptr));
  auto *object = dynamic_cast<TBaseSceneObject *>(created.get());
  if (object == nullptr)
    throw EInvalidArgument(className + " is not a scene object class");
  created.release();
  return AddChild(std::unique_ptr<TBaseSceneObject>(object));
}

std::unique_ptr<TBaseSceneObject> TBaseSceneObject::ExtractChild(TBaseSceneObject *child) {
  const int i = IndexOfChild(child);
  if (i < 0)
    return nullptr;
  // The pointer is moved out before its slot is erased, as erasing a filled slot would destroy the
  // child.
  std::unique_ptr<TBaseSceneObject> taken = std::move(children_[static_cast<std::size_t>(i)]);
  children_.erase(children_.begin() + i);
  // Without a parent, the child's destructor will not call back into ExtractChild, and its
  // absolute matrix becomes its local one.
  taken->parent_ = nullptr;
  taken->SetScene(nullptr);
  taken->InvalidateAbsolute();
  StructureChanged();
  return taken;
}

void TBaseSceneObject::DeleteChildren() {
  while (!children_.empty()) {
    // Each child leaves the list before it is destroyed, so its destructor never meets a half-dead
    // entry here. Its scene_ stays set, which lets its behaviours still reach the scene while they
    // are cleared.
    std::unique_ptr<TBaseSceneObject> last = std::move(children_.back());
    children_.pop_back();
    last->parent_ = nullptr;
    last.reset();
  }
}

TBaseSceneObject *TBaseSceneObject::FindChild(const std::string &name) {
  // The search goes depth first, parents before their children. Unnamed objects are passed over,
  // so an empty name finds nothing.
  if (!name.empty() && Name() == name)
    return this;
  for (const auto &child : children_)
    if (TBaseSceneObject *found = child->FindChild(name))
      return found;
  return nullptr;
}

void TBaseSceneObject::SetScene(TScene *scene) {
  // The whole subtree shares one scene pointer, so attaching or detaching a branch has to reach
  // every descendant.
  scene_ = scene;
  for (const auto &child : children_)
    child->SetScene(scene);
}

// --- behaviours ------------------------------------------------------------------------

void TBaseSceneObject::SetBehavioursData(const std::vector<std::uint8_t> &bytes) {
  // The snapshot is taken before loading because a failed load may already have replaced some of
  // the behaviours.
  const std::vector<std::uint8_t> previous = behaviours_.SaveToBytes();
  try {
    behaviours_.LoadFromBytes(bytes);
  } catch (...) {
    behaviours_.LoadFromBytes(previous);
    throw;
  }
}

void TBaseSceneObject::Loaded() {
  TComponent::Loaded();
  behaviours_.Loaded();
}

// --- state -----------------------------------------------------------------------------

void TBaseSceneObject::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  visible_ = visible;
  // A redraw is enough here: Render tests visible_ on each pass, so the object's compiled commands
  // stay usable.
  NotifyChange();
}

void TBaseSceneObject::Assign(const TBaseSceneObject &source) {
  // Copying goes through the setters, so this object's own callbacks stay in place and the change
  // is announced. The name is not copied.
  position_.SetAsVector(source.position_.AsVector());
  direction_.SetAsVector(source.direction_.AsVector());
  up_.SetAsVector(source.up_.AsVector());
  scale_.SetAsVector(source.scale_.AsVector());
  SetVisible(source.visible_);
  tag_ = source.tag_;
  SetBehavioursData(source.BehavioursData());
}

float TBaseSceneObject::BoundingSphereRadius() const {
  // This is the length of the scaled half diagonal. Half extents of 0.5 with Scale (2, 2, 1) give
  // (1, 1, 0.5) and a radius of 1.5; the sign of a scale does not matter.
  const TVector h = HalfExtents();
  const TVector &s = scale_.AsVector();
  return VectorLength(TAffineVector{h.X * s.X, h.Y * s.Y, h.Z * s.Z});
}

bool TBaseSceneObject::IntersectRay(const TVector &, const TVector &, TVector *, TVector *) { return false; }

// --- change handling -------------------------------------------------------------------

void TBaseSceneObject::TransformationChanged() {
  // The local matrix depends on this object's coordinates alone, so descendants keep theirs and
  // lose only their absolute matrices.
  localValid_ = false;
  InvalidateAbsolute();
  // The matrices may never have been asked for; the flags above must still say stale.
  absoluteValid_ = invAbsoluteValid_ = false;
  NotifyChange();
}

void TBaseSceneObject::StructureChanged() {
  structureStale_ = true;
  NotifyChange();
}

void TBaseSceneObject::NotifyChange() {
  // A detached tree has no scene to tell, and the request is dropped.
  if (scene_)
    scene_->NotifyChange();
}

// --- drawing ---------------------------------------------------------------------------

void TBaseSceneObject::Render(TRenderContextInfo &rci) {
  // Children are drawn from here too, so hiding an object hides its whole subtree.
  if (!visible_)
    return;
  TMatrixPushGuard push(LocalMatrix());
  // Only the object's own drawing is put off. Its children are still visited now, inside the
  // pushed transform, and each decides for itself whether to defer.
  const bool later = rci.DeferBlended && scene_ && DrawsBlended();
  if (later)
    scene_->DeferBlended(this);
  DrawObject(rci, !later, true);
}

void TBaseSceneObject::DrawObject(TRenderContextInfo &rci, bool drawSelf, bool drawChildren) {
  if (drawSelf) {
    DrawSelf(rci);
    // The reset comes before the children are drawn, so they start from the default material state
    // and not from their parent's.
    if ((objectStyle_ & osResetsMaterialState) && rci.GLStates)
      rci.GLStates->ResetMaterialState();
  }
  if (drawChildren)
    RenderChildren(rci);
}

void TBaseSceneObject::RenderChildren(TRenderContextInfo &rci) {
  for (std::size_t i = 0; i < children_.size(); ++i)
    children_[i]->Render(rci);
}

void TBaseSceneObject::ReleaseGLResources() {
  // The base object only passes the call down, so an override must call this version too or its
  // descendants keep their GL objects.
  for (const auto &child : children_)
    child->ReleaseGLResources();
}

void TBaseSceneObject::Progress(const TProgressTimes &times) {
  // A child added during this step is appended and progressed in the same step, because the loop
  // below reads the list's size again on each round.
  behaviours_.DoProgress(times);
  DoProgress(times);
  // By index: a progress step may add children.
  for (std::size_t i = 0; i < children_.size(); ++i)
    children_[i]->Progress(times);
}

void PublishSceneObject() {
  const std::string b = "TBaseSceneObject";
  // This lets a form description build nested objects by class name; each new child is owned by
  // the parent it is described under.
  PublishedClasses().Class(b).CreateChild = [](TComponent &parent, const std::string &className,
                                               const std::string &) -> TComponent * {
    return PublishedAs<TBaseSceneObject>(parent).AddNewChild(className);
  };
  PublishCoordinates(b, "Position", &TBaseSceneObject::Position, 1);
  PublishCoordinates(b, "Direction", &TBaseSceneObject::Direction, 0);
  PublishCoordinates(b, "Up", &TBaseSceneObject::Up, 0);
  PublishCoordinates(b, "Scale", &TBaseSceneObject::Scale, 0);
  PublishSetter(b, "Visible", &TBaseSceneObject::SetVisible);
  PublishSetter(b, "Tag", &TBaseSceneObject::SetTag);
  PublishSetter(b, "BehavioursData", &TBaseSceneObject::SetBehavioursData);
}

void TBaseSceneObject::WarnIfScaledFlat(const char *what) {
  const TVector &scale = Scale().AsVector();
  // Only an exact 0 in the object's own scale counts; a tiny scale, or a 0 further up the tree,
  // gives no warning.
  const bool flat = scale.X == 0 || scale.Y == 0 || scale.Z == 0;
  if (flat && !warnedScaledFlat_)
    ReportWarning(ClassName() + " " + Name() + ": Scale (" + NumberText(scale.X) + ", " + NumberText(scale.Y) +
                  ", " + NumberText(scale.Z) + ") is 0 on an axis, so " + what +
                  " is drawn flat or not at all: give every axis a scale other than 0 (1 keeps its size)");
  // Storing the present state both silences and rearms the warning: Scale (1, 0, 1) warns on the
  // first draw and then stays quiet, and a later non-zero scale clears the flag, so another 0
  // warns again.
  warnedScaledFlat_ = flat;
}

} // namespace driftfield
