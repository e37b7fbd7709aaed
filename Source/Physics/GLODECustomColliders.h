#pragma once

#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Platform/Core/ComponentRef.h>

#include <ode/ode.h>

#include <array>
#include <vector>

namespace driftfield {

class TGLTerrainRenderer;

/// Puts a height-map terrain into a manager's collision space: a geometry of its own class, of
/// unbounded extent, whose colliders ask the terrain for heights. A sphere is sampled at
/// thirteen points of its lower half, a box at its eight corners; each sample below the
/// surface becomes a contact pushing it up along the terrain's normal.
class TGLODETerrainCollider : public TGLODEStaticObject {
public:
  /// Distance between the samples of the terrain's normal.
  static constexpr float NormalProbeStep = 0.2f;

  struct TCorner {
    dVector4 Pos{};
    float Depth = 0;
  };

  explicit TGLODETerrainCollider(TComponent *owner);
  ~TGLODETerrainCollider() override;
  std::string ClassName() const override { return "TGLODETerrainCollider"; }

  TGLTerrainRenderer *TerrainRenderer() const { return terrainRenderer_; }
  void SetTerrainRenderer(TGLTerrainRenderer *renderer);

  /// Puts the collider's geometry into the manager's space; unbinding (Finalize) takes it out.
  void Initialize() override;
  int GeomClassNum() const { return geomClassNum_; }
  /// The geometry class all colliders share: size 0, the lookup GetColliderFn, an unbounded
  /// extent, no test and no destructor.
  static int SharedGeomClass();

  /// The terrain's height under (x, y) and its unit upward normal there.
  float TerrainHeight(float x, float y) const;
  TAffineVector TerrainNormal(float x, float y) const;
  /// The same normal where the height h0 under (x, y) is known already.
  TAffineVector TerrainNormal(float x, float y, float h0) const;

  /// The library's collider contract: o1 is the terrain's geometry, o2 the other one; at most
  /// the low 16 bits of flags contacts are written, stride bytes apart.
  static int CollideSphere(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  static int CollideBox(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);

protected:
  void Notification(TComponent *component, TOperation operation) override;

private:
  static dColliderFn *GetColliderFn(int geomClass);
  /// The colliders' work. They run inside the library's collision pass, which no exception may
  /// cross: CollisionFailed hands the one being handled to the manager, to be raised after it.
  int SphereContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  int BoxContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride);
  void CollisionFailed();
  static TGLODETerrainCollider *OfGeom(dGeomID geom);
  static TAffineVector NormalFromHeights(float x, float y, float h0, float h1, float h2);
  void AddCorner(float x, float y, float z);

  TComponentRef<TGLTerrainRenderer> terrainRenderer_{this};
  int geomClassNum_ = -1;
  /// The corners found below the terrain in one box test, and the records they use: made once,
  /// so that colliding allocates nothing.
  std::vector<TCorner *> cornerList_;
  std::array<TCorner, 8> corners_{};
};

} // namespace driftfield
