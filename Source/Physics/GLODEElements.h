#pragma once

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Math/VectorTypes.h>
#include <driftfield/Platform/Scene/Coordinates.h>

#include <ode/ode.h>

#include <string>

namespace driftfield {

/// What an element needs of the object whose collection holds it: the manager, the body, and
/// the participant its geometry reports as owner. A dynamic behaviour and a physics dummy are
/// such owners.
class TODEElementsOwner {
public:
  virtual ~TODEElementsOwner() = default;
  virtual TGLODEManager *ElementsManager() const = 0;
  virtual dBodyID ElementsBody() const = 0;
  virtual TODEParticipant *ElementsParticipant() = 0;
  /// The name the owner goes by in messages about its elements (its scene object's).
  virtual std::string ElementsOwnerName() const = 0;
};

/// The collision elements of one owner, in order; it owns them.
class TODEElements : public TArchiveCollection {
public:
  explicit TODEElements(TODEElementsOwner *owner) : TArchiveCollection(owner), owner_(owner) {}
  std::string ClassName() const override { return "TODEElements"; }
  TODEElementsOwner *ElementsOwner() const { return owner_; }
  class TODEBaseElement *Element(int i) const;
  void Initialize();
  void Finalize();

protected:
  bool CanAdd(const TArchiveItem &item) const override;

private:
  TODEElementsOwner *owner_;
};

/// A shape placed on its owner's body: one geometry wrapped in a geometry transform that rides
/// the body in the manager's space, and a mass turned and shifted to where the element sits.
class TODEBaseElement : public TArchiveItem {
public:
  explicit TODEBaseElement(TArchiveCollection *collection);
  ~TODEBaseElement() override;

  const std::string &Name() const { return name_; }
  void SetName(const std::string &name) { name_ = name; }
  virtual std::string Description() const = 0;
  std::string Category() const { return "Primitives"; }

  float Density() const { return density_; }
  /// EInvalidArgument unless positive and finite: the body's mass is the density times the
  /// volume, and the library refuses a mass that is not.
  void SetDensity(float density);
  /// How messages name the element: its class, its name and its owner's,
  /// 'TODEElementBox "Box" of "crate"'.
  std::string Label() const;
  /// Where the element sits in its owner's body frame, its Z axis and its Y axis. A change of
  /// any of them rebuilds the local matrix and the geometry.
  TCoordinates &Position() { return position_; }
  TCoordinates &Direction() { return direction_; }
  TCoordinates &Up() { return up_; }
  const TCoordinates &Position() const { return position_; }
  const TCoordinates &Direction() const { return direction_; }
  const TCoordinates &Up() const { return up_; }
  const TMatrix &LocalMatrix() const { return localMatrix_; }
  const dMass &Mass() const { return mass_; }
  dGeomID Geom() const { return geom_; }
  dGeomID GeomTransform() const { return geomTransform_; }
  bool Initialized() const { return initialized_; }

  /// Makes the geometry (from the sizes the element keeps) and, when the owner is bound, wraps
  /// it in a transform on the owner's body in the manager's space.
  virtual void Initialize();
  /// Destroys the geometry and its transform: a geometry left in the space would collide for
  /// an owner that no longer follows it. The sizes stay; Initialize makes it anew.
  virtual void Finalize() { DestroyGeometry(); }
  void DestroyGeometry();
  virtual dMass CalculateMass();
  virtual void RebuildGeometry();
  /// Draws the element as lines in its own frame (for physics dummies that show their shape).
  virtual void RenderOutline() const = 0;
  void AlignGeomToMatrix(const TMatrix &m);
  void RebuildLocalMatrix();

  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

protected:
  /// The kind's own geometry, made outside any space.
  virtual dGeomID CreateGeom() = 0;
  virtual void SetMassFromSize(dMass &mass) = 0;
  virtual void PassSizeToGeom() = 0;
  TODEElementsOwner *Owner() const;
  /// size, when it is finite and positive (or 0 where zeroAllowed); EInvalidArgument naming
  /// the element and the property otherwise.
  float CheckedSize(float size, const char *property, bool zeroAllowed = false) const;

  dGeomID geom_ = nullptr;
  dGeomID geomTransform_ = nullptr;

private:
  std::string name_;
  dMass mass_{};
  float density_ = 1;
  TCoordinates position_{NullHmgPoint};
  TCoordinates direction_{ZHmgVector};
  TCoordinates up_{YHmgVector};
  TMatrix localMatrix_;
  bool initialized_ = false;
};

class TODEElementBox : public TODEBaseElement {
public:
  explicit TODEElementBox(TArchiveCollection *collection);
  std::string ClassName() const override { return "TODEElementBox"; }
  std::string DisplayName() const override { return "Box"; }
  std::string Description() const override { return "The ODE box element implementation"; }

  float BoxWidth() const;
  float BoxHeight() const;
  float BoxDepth() const;
  void SetBoxWidth(float v);
  void SetBoxHeight(float v);
  void SetBoxDepth(float v);

  void RenderOutline() const override;
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

protected:
  dGeomID CreateGeom() override;
  void SetMassFromSize(dMass &mass) override;
  void PassSizeToGeom() override;

private:
  void ReadBackSize() const;
  mutable float width_ = 1, height_ = 1, depth_ = 1;
};

class TODEElementSphere : public TODEBaseElement {
public:
  explicit TODEElementSphere(TArchiveCollection *collection);
  std::string ClassName() const override { return "TODEElementSphere"; }
  std::string DisplayName() const override { return "Sphere"; }
  std::string Description() const override { return "The ODE sphere element implementation"; }

  float Radius() const;
  void SetRadius(float v);

  void RenderOutline() const override;
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

protected:
  dGeomID CreateGeom() override;
  void SetMassFromSize(dMass &mass) override;
  void PassSizeToGeom() override;

private:
  mutable float radius_ = 0.5f;
};

class TODEElementCapsule : public TODEBaseElement {
public:
  explicit TODEElementCapsule(TArchiveCollection *collection);
  std::string ClassName() const override { return "TODEElementCapsule"; }
  std::string DisplayName() const override { return "Capsule"; }
  std::string Description() const override { return "The ODE capped cylinder element implementation"; }

  float Radius() const;
  float Length() const;
  void SetRadius(float v);
  void SetLength(float v);

  void RenderOutline() const override;
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

protected:
  dGeomID CreateGeom() override;
  void SetMassFromSize(dMass &mass) override;
  void PassSizeToGeom() override;

private:
  void ReadBackSize() const;
  mutable float radius_ = 0.5f, length_ = 1;
};

/// Enters the element classes in the archive's class registry.
void RegisterODEElementClasses();

} // namespace driftfield
