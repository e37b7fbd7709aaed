#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Scene/Behaviours.h>
#include <driftfield/Platform/Scene/Coordinates.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

class TScene;
struct TRenderContextInfo;

/// How the scene graph treats an object when drawing it (a bit mask).
enum TGLObjectStyle : std::uint8_t {
  /// Emit the object's commands every time it is drawn; never compile them into a display list.
  osDirectDraw = 1,
  /// The object changes material colours, bound textures or the front face while it draws;
  /// the scene graph puts them back to the defaults after the object has drawn itself.
  osResetsMaterialState = 2,
};

/// A node of the scene tree. Its local frame has the axes X = Up x Direction, Y = Up and
/// Z = Direction, scaled by Scale and placed at Position in its parent's frame.
///
/// Children are owned by their parent; a scene object therefore has no component owner.
/// The local and absolute matrices are cached and rebuilt on the first use after a change.
class TBaseSceneObject : public TComponent {
public:
  explicit TBaseSceneObject(TComponent *owner);
  ~TBaseSceneObject() override;
  std::string ClassName() const override { return "TBaseSceneObject"; }

  // --- placement -----------------------------------------------------------------------
  TCoordinates &Position() { return position_; }
  TCoordinates &Direction() { return direction_; }
  TCoordinates &Up() { return up_; }
  TCoordinates &Scale() { return scale_; }
  const TCoordinates &Position() const { return position_; }
  const TCoordinates &Direction() const { return direction_; }
  const TCoordinates &Up() const { return up_; }
  const TCoordinates &Scale() const { return scale_; }

  const TMatrix &LocalMatrix() const;
  const TMatrix &AbsoluteMatrix() const;
  const TMatrix &InvAbsoluteMatrix() const;
  /// Makes m the local matrix: Direction := normalised Z row, Up := normalised Y row,
  /// Scale := lengths of the X, Y and Z rows, Position := the translation row. One change
  /// is announced for all of it.
  void SetMatrix(const TMatrix &m);
  /// Turns Up about Direction by angle degrees (counter-clockwise seen from Direction's tip),
  /// on top of the present orientation.
  void Roll(float angle);

  /// The translation row of the absolute matrix (W 1).
  TVector AbsolutePosition() const;
  /// The absolute Z and Y axes, unit length (W 0).
  TVector AbsoluteDirection() const;
  TVector AbsoluteUp() const;
  TVector LocalToAbsolute(const TVector &v) const { return VectorTransform(v, AbsoluteMatrix()); }
  TVector AbsoluteToLocal(const TVector &v) const { return VectorTransform(v, InvAbsoluteMatrix()); }

  // --- tree ----------------------------------------------------------------------------
  TBaseSceneObject *Parent() const { return parent_; }
  TScene *Scene() const { return scene_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TBaseSceneObject *Children(int i) const;
  int IndexOfChild(const TBaseSceneObject *child) const;
  /// Takes ownership of child (which must not have a parent or a component owner) and
  /// appends it to the children; returns it.
  TBaseSceneObject *AddChild(std::unique_ptr<TBaseSceneObject> child);
  /// Creates a child of class T, appends it and returns it.
  template <typename T> T *AddNewChild() { return static_cast<T *>(AddChild(std::make_unique<T>(nullptr))); }
  /// The same for a class registered by name in ComponentClasses(); EFilerError when the name
  /// is unknown, EAssertionFailed when the class is not a scene object.
  TBaseSceneObject *AddNewChild(const std::string &className);
  /// Takes the child out of the tree and hands it to the caller.
  std::unique_ptr<TBaseSceneObject> ExtractChild(TBaseSceneObject *child);
  /// Frees every child, newest first.
  void DeleteChildren();
  /// The first object named name in this subtree (this object included), or null.
  TBaseSceneObject *FindChild(const std::string &name);

  // --- behaviours ----------------------------------------------------------------------
  TBehaviours &Behaviours() { return behaviours_; }
  const TBehaviours &Behaviours() const { return behaviours_; }
  /// The behaviours' archive record.
  std::vector<std::uint8_t> BehavioursData() const { return behaviours_.SaveToBytes(); }
  /// Replaces the behaviours by those of the record; a record that cannot be read leaves the
  /// behaviours as they were and raises the reading error.
  void SetBehavioursData(const std::vector<std::uint8_t> &bytes);
  /// After-load step: the component's own, then each behaviour's.
  void Loaded() override;
  bool LoadsAfterRoot() const override { return true; }

  // --- state ---------------------------------------------------------------------------
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  std::uint8_t ObjectStyle() const { return objectStyle_; }
  void SetObjectStyle(std::uint8_t style) { objectStyle_ = style; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  /// Copies placement, visibility, tag and behaviours (not the children).
  virtual void Assign(const TBaseSceneObject &source);

  /// Half the object's unscaled size along its local axes (W 0).
  virtual TVector HalfExtents() const { return {0.5f, 0.5f, 0.5f, 0}; }
  /// Radius of a sphere around the object's origin that holds it, in its parent's units.
  float BoundingSphereRadius() const;
  /// Intersection of a ray (absolute coordinates) with the object. The base object has no
  /// surface.
  virtual bool IntersectRay(const TVector &rayStart, const TVector &rayVector, TVector *point = nullptr,
                            TVector *normal = nullptr);

  // --- change handling -----------------------------------------------------------------
  /// The object's placement changed: matrices of it and its subtree are stale.
  virtual void TransformationChanged();
  /// Something the object draws changed: its compiled commands are stale.
  virtual void StructureChanged();
  bool StructureIsStale() const { return structureStale_; }
  /// Asks the scene to be drawn again.
  void NotifyChange();

  // --- drawing -------------------------------------------------------------------------
  /// Whether the object's own drawing blends with what lies behind it: the scene draws it
  /// after the opaque objects, far to near.
  virtual bool DrawsBlended() { return false; }
  /// Draws the object in its parent's frame: its transform, then DrawObject (the object itself
  /// put off to the scene's blended pass when it draws blended and the pass asks for that).
  void Render(TRenderContextInfo &rci);
  /// Draws the object in its own frame: DrawSelf when drawSelf (then resets the material state
  /// when the object style says so), the children when drawChildren.
  virtual void DrawObject(TRenderContextInfo &rci, bool drawSelf, bool drawChildren);
  void RenderChildren(TRenderContextInfo &rci);
  /// Frees the GL objects of this object and its subtree (the context is about to go).
  virtual void ReleaseGLResources();

  /// Time-driven updates: the behaviours, then DoProgress, then the children.
  void Progress(const TProgressTimes &times);
  virtual void DoProgress(const TProgressTimes &) {}

protected:
  /// The object's own drawing; the base object draws nothing.
  virtual void DrawSelf(TRenderContextInfo &) {}
  void ClearStructureStale() { structureStale_ = false; }
  /// Warns, once until the scale is mended, when the object is scaled to nothing on an axis:
  /// "<class> <name>: Scale (1, 0, 1) is 0 on an axis, so <what> is drawn flat or not at all".
  /// For the objects that draw geometry, as they draw.
  void WarnIfScaledFlat(const char *what);

private:
  friend class TScene;
  void SetScene(TScene *scene);
  void InvalidateAbsolute() const;
  void RebuildLocalMatrix() const;

  TCoordinates position_{NullHmgPoint};
  TCoordinates direction_{ZHmgVector};
  TCoordinates up_{YHmgVector};
  TCoordinates scale_{{1, 1, 1, 0}};
  TBehaviours behaviours_{this};

  TBaseSceneObject *parent_ = nullptr;
  TScene *scene_ = nullptr;
  std::vector<std::unique_ptr<TBaseSceneObject>> children_;

  bool visible_ = true;
  std::uint8_t objectStyle_ = 0;
  int tag_ = 0;
  bool structureStale_ = true;
  bool warnedScaledFlat_ = false;

  mutable TMatrix localMatrix_ = IdentityHmgMatrix;
  mutable TMatrix absoluteMatrix_ = IdentityHmgMatrix;
  mutable TMatrix invAbsoluteMatrix_ = IdentityHmgMatrix;
  mutable bool localValid_ = false;
  mutable bool absoluteValid_ = false;
  mutable bool invAbsoluteValid_ = false;
};

/// Publishes the properties every scene object has, and how it makes its children, to the form
/// description.
void PublishSceneObject();

} // namespace driftfield
