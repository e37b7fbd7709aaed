#pragma once

#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Platform/Core/ComponentRef.h>

#include <ode/ode.h>

#include <memory>
#include <vector>

namespace driftfield {

class TGLTerrainRenderer;
class TFastBodyFollower;
struct TTerrainColliderWork;

/// Puts a height-map terrain into a manager's collision space: a geometry of its own class, of
/// unbounded extent, whose colliders ask the terrain for heights. A sphere is sampled at
/// thirteen points of its lower half, a box at its eight corners, a capsule as three spheres
/// along its axis; each sample below the surface becomes a contact pushing it up along the
/// terrain's normal. A box or capsule with more samples under the ground than contacts asked
/// (the manager asks one) gets its deepest ones as they are and, in the last contact, the rest
/// at their depth-weighted middle, as deep as the deepest of them: a box lying on its face rests
/// on the face's middle instead of rocking from corner to corner.
///
/// Fast bodies: contacts are found where bodies stand when a step starts, so a body that moves
/// further than its own size in one step could end it under the ground, or beyond a ridge it
/// went through. After every world step the collider follows the path of the centre of each
/// body of its manager that moved: where the path went under the surface, the body is put back
/// where it met the surface, lifted along the terrain's normal by its own reach, and meets the
/// ground as a contact would: it loses the part of its velocity that went into the ground, and
/// friction (the mean mu of the two surfaces) takes off what it can of the rest.
class TGLODETerrainCollider : public TGLODEStaticObject, private TODEStepListener {
public:
  /// Distance between the samples of the terrain's normal.
  static constexpr float NormalProbeStep = 0.2f;

  explicit TGLODETerrainCollider(TComponent *owner);
  ~TGLODETerrainCollider() override;
  std::string ClassName() const override { return "TGLODETerrainCollider"; }

  TGLTerrainRenderer *TerrainRenderer() const { return terrainRenderer_; }
  void SetTerrainRenderer(TGLTerrainRenderer *renderer);

  /// Puts the collider's geometry into the manager's space; unbinding (Finalize) takes it out.
  void Initialize() override;
  void Finalize() override;
  int GeomClassNum() const { return geomClassNum_; }
  /// The geometry class all colliders share: size 0, the lookup GetColliderFn, an unbounded
  /// extent, no test and no destructor.
  static int SharedGeomClass();
  /// The shared class if a collider made it since the library was last started, else -1.
  static int MadeGeomClass();

  /// The terrain's height under (x, y) and its unit upward normal there.
  float TerrainHeight(float x, float y) const;
  TAffineVector TerrainNormal(float x, float y) const;
  /// The same normal where the height h0 under (x, y) is known already.
  TAffineVector TerrainNormal(float x, float y, float h0) const;

  /// The library's collider contract: o1 is the terrain's geometry, o2 the other one; at most
  /// the low 16 bits of flags contacts are written, stride bytes apart.
  static int CollideSphere(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  static int CollideBox(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  static int CollideCapsule(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);

  /// A body's box element (a geometry transform holding a box) against the terrain's geometry,
  /// without the library's dispatch: the contacts dCollide(element, terrain, ...) gives, the
  /// same to the bit. -1 when the pair is not of that kind (the caller asks the library).
  static int CollideElement(dGeomID element, dGeomID terrain, int flags, dContactGeom *contacts, int stride);
  /// CollideElement of count elements with the terrain's geometry, room contacts each: counts[k]
  /// contacts of elements[k] at contacts + k * room, or -1. Answered together, a few at a time
  /// in stages, so that the tests of different boxes overlap.
  static void CollideElements(const dGeomID *elements, int count, dGeomID terrain, int room,
                              dContactGeom *contacts, int *counts);

  /// Bodies put back above the ground after a step in which they went under it or through it,
  /// since the collider was made.
  long BodiesPutBack() const;

protected:
  void Notification(TComponent *component, TOperation operation) override;

private:
  static dColliderFn *GetColliderFn(int geomClass);
  /// o1's collider runs Test, guarded: a failure gives no contact (see below).
  template <int (TGLODETerrainCollider::*Test)(dGeomID, dGeomID, int, dContactGeom *, int)>
  static int Guarded(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  /// The colliders' work. They run inside the library's collision pass, which no exception may
  /// cross: CollisionFailed hands the one being handled to the manager, to be raised after it.
  int SphereContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  int BoxContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  /// The box o2 with its centre at c, turned as body is (as its own geometry when there is none).
  int BoxContactsAt(dGeomID o1, dGeomID o2, const dReal *c, dBodyID body, int flags, dContactGeom *contacts,
                    int stride);
  /// The box of a body's box element, or null for an element of another kind.
  static dGeomID BoxOfElement(dGeomID element);
  /// The box's corners, its centre at c and turned by rotation, as the library places them.
  static void BoxCorners(dGeomID box, const dReal *c, const dReal *rotation, float *x, float *y, float *z);
  /// The element's box where the library puts it for the test (the transform's pose applied to
  /// the box's own offset), and its corners.
  static void ElementCorners(dGeomID element, dGeomID box, float *x, float *y, float *z);
  void ElementsTogether(const dGeomID *elements, int count, dGeomID terrain, int room, dContactGeom *contacts,
                        int *counts);
  int CapsuleContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  void CollisionFailed();
  static TGLODETerrainCollider *OfGeom(dGeomID geom);
  void AddCorner(float x, float y, float z);
  /// The same where the height h under (x, y) is known already.
  void AddCorner(float x, float y, float z, float h);
  int WriteDeepestCorners(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  /// The height and normal inside a test, once the heights were told of the renderer.
  float Height(float x, float y) const;
  TAffineVector Normal(float x, float y, float h0) const;

  void CollisionStarting() override;
  void CollisionEnded() override;
  // The world's step is the fast-body follower's, a listener of its own.
  void WorldStepping(double) override {}
  void WorldStepped(double) override {}
  /// Tells the heights of the renderer before a test: once for a whole collision pass.
  void BeginTest();
  TComponentRef<TGLTerrainRenderer> terrainRenderer_{this};
  /// Stepped without a renderer, and said so (once, until a renderer is set).
  bool warnedWithoutRenderer_ = false;
  int geomClassNum_ = -1;
  // Inside the manager's collision pass: the heights were told of the renderer at its start.
  bool inPass_ = false;
  std::unique_ptr<TTerrainColliderWork> work_;
  std::unique_ptr<TFastBodyFollower> follower_;
};

} // namespace driftfield
