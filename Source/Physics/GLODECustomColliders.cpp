#include <driftfield/Physics/GLODECustomColliders.h>

#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include <cmath>
#include <utility>

namespace driftfield {

TGLODETerrainCollider::TGLODETerrainCollider(TComponent *owner) : TGLODEStaticObject(owner) {
  cornerList_.reserve(corners_.size());
}

// The geometry leaves the space with the static object's teardown.
TGLODETerrainCollider::~TGLODETerrainCollider() { BeginDestruction(); }

void TGLODETerrainCollider::SetTerrainRenderer(TGLTerrainRenderer *renderer) { terrainRenderer_ = renderer; }

void TGLODETerrainCollider::Notification(TComponent *component, TOperation operation) {
  terrainRenderer_.Notification(component, operation);
  TGLODEStaticObject::Notification(component, operation);
}

// The library takes only a handful of user geometry classes per start: every collider shares
// one, made the first time one binds after the library was started.
int TGLODETerrainCollider::SharedGeomClass() {
  static int classNum = -1;
  static int madeInStart = 0;
  if (classNum < 0 || madeInStart != ODELibraryStarts()) {
    static dGeomClass record{};
    record.bytes = 0;
    record.collider = &GetColliderFn;
    record.aabb = &dInfiniteAABB;
    record.aabb_test = nullptr;
    record.dtor = nullptr;
    classNum = dCreateGeomClass(&record);
    madeInStart = ODELibraryStarts();
  }
  return classNum;
}

void TGLODETerrainCollider::Initialize() {
  if (!manager_ || geom_)
    return;
  geomClassNum_ = SharedGeomClass();
  geom_ = dCreateGeom(geomClassNum_);
  dGeomSetData(geom_, static_cast<TODEParticipant *>(this));
  dSpaceAdd(manager_->Space(), geom_);
  initialized_ = true;
}

TGLODETerrainCollider *TGLODETerrainCollider::OfGeom(dGeomID geom) {
  return dynamic_cast<TGLODETerrainCollider *>(TODEParticipant::OfGeom(geom));
}

dColliderFn *TGLODETerrainCollider::GetColliderFn(int geomClass) {
  if (geomClass == SphereClassNum)
    return &CollideSphere;
  if (geomClass == BoxClassNum)
    return &CollideBox;
  return nullptr;
}

float TGLODETerrainCollider::TerrainHeight(float x, float y) const {
  return terrainRenderer_->HeightAtPoint({x, y, 0, 0});
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y) const {
  const float h1 = TerrainHeight(x, y + NormalProbeStep);
  const float h2 = TerrainHeight(x + NormalProbeStep, y);
  const float h0 = TerrainHeight(x, y);
  return NormalFromHeights(x, y, h0, h1, h2);
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y, float h0) const {
  const float h1 = TerrainHeight(x, y + NormalProbeStep);
  const float h2 = TerrainHeight(x + NormalProbeStep, y);
  return NormalFromHeights(x, y, h0, h1, h2);
}

TAffineVector TGLODETerrainCollider::NormalFromHeights(float x, float y, float h0, float h1, float h2) {
  const TAffineVector p0{x, y, h0}, p1{x, y + NormalProbeStep, h1}, p2{x + NormalProbeStep, y, h2};
  return VectorNormalize(VectorCrossProduct(p2 - p0, p1 - p0));
}

namespace {

// Writes contacts one after the other, stride bytes apart, up to the limit the flags give.
class TContactWriter {
public:
  TContactWriter(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride)
      : o1_(o1), o2_(o2), limit_(flags & 0xFFFF), next_(reinterpret_cast<char *>(contacts)), stride_(stride) {
  }

  bool Full() const { return count_ >= limit_; }
  int Count() const { return count_; }
  void Write(const dReal *position, const TAffineVector &normal, float depth) {
    auto *c = reinterpret_cast<dContactGeom *>(next_);
    c->pos[0] = position[0];
    c->pos[1] = position[1];
    c->pos[2] = position[2];
    c->pos[3] = 1;
    // Pointing from the other geometry into the terrain.
    c->normal[0] = -normal.X;
    c->normal[1] = -normal.Y;
    c->normal[2] = -normal.Z;
    c->normal[3] = 0;
    c->depth = depth;
    c->g1 = o1_;
    c->g2 = o2_;
    next_ += stride_;
    ++count_;
  }

private:
  dGeomID o1_, o2_;
  int limit_;
  char *next_;
  int stride_;
  int count_ = 0;
};

} // namespace

int TGLODETerrainCollider::CollideSphere(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                         int stride) {
  TGLODETerrainCollider *self = OfGeom(o1);
  if (!self || !self->terrainRenderer_)
    return 0;
  try {
    return self->SphereContacts(o1, o2, flags, contacts, stride);
  } catch (...) {
    self->CollisionFailed();
    return 0;
  }
}

int TGLODETerrainCollider::SphereContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                          int stride) {
  TContactWriter out(o1, o2, flags, contacts, stride);
  const dReal *c = dGeomGetPosition(o2);
  const float r = static_cast<float>(dGeomSphereGetRadius(o2));
  auto addContact = [&](float x, float y, float z) {
    if (out.Full())
      return;
    const float h = TerrainHeight(x, y);
    if (!(z < h))
      return;
    const dReal position[3] = {x, y, h};
    out.Write(position, TerrainNormal(x, y, h), h - z);
  };
  const float cx = static_cast<float>(c[0]), cy = static_cast<float>(c[1]), cz = static_cast<float>(c[2]);
  addContact(cx, cy, cz - r);
  for (int i = 0; i < 6; ++i) {
    const float a = DegToRad(60.0f * i);
    for (float d : {0.4f * r, 0.8f * r}) {
      const float dx = d * std::cos(a), dy = d * std::sin(a);
      const float dz = r - std::sqrt(r * r - dx * dx - dy * dy);
      addContact(cx + dx, cy + dy, cz - r + dz);
    }
  }
  return out.Count();
}

void TGLODETerrainCollider::AddCorner(float x, float y, float z) {
  const float h = TerrainHeight(x, y);
  if (!(z < h))
    return;
  TCorner &corner = corners_[cornerList_.size()];
  corner.Pos[0] = x;
  corner.Pos[1] = y;
  corner.Pos[2] = h;
  corner.Depth = h - z;
  cornerList_.push_back(&corner);
}

int TGLODETerrainCollider::CollideBox(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride) {
  TGLODETerrainCollider *self = OfGeom(o1);
  if (!self || !self->terrainRenderer_)
    return 0;
  try {
    return self->BoxContacts(o1, o2, flags, contacts, stride);
  } catch (...) {
    self->CollisionFailed();
    return 0;
  }
}

void TGLODETerrainCollider::CollisionFailed() {
  // The terrain could not answer (its source failed): no contact, and the step reports it.
  cornerList_.clear();
  if (manager_)
    manager_->RaiseAfterCollision(std::current_exception());
}

int TGLODETerrainCollider::BoxContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                       int stride) {
  cornerList_.clear();
  const dReal *c = dGeomGetPosition(o2);
  dVector3 lengths;
  dGeomBoxGetLengths(o2, lengths);
  dBodyID body = dGeomGetBody(o2);
  const dReal hx = lengths[0] / 2, hy = lengths[1] / 2, hz = lengths[2] / 2;
  const dReal halfDiagonals[4][3] = {{hx, hy, hz}, {hx, hy, -hz}, {hx, -hy, hz}, {-hx, hy, hz}};
  for (const auto &half : halfDiagonals) {
    dVector3 v;
    if (body) {
      dBodyVectorToWorld(body, half[0], half[1], half[2], v);
    } else {
      // A box without a body is turned as its own geometry is.
      dMultiply0_331(v, dGeomGetRotation(o2), half);
    }
    AddCorner(static_cast<float>(c[0] + v[0]), static_cast<float>(c[1] + v[1]),
              static_cast<float>(c[2] + v[2]));
    AddCorner(static_cast<float>(c[0] - v[0]), static_cast<float>(c[1] - v[1]),
              static_cast<float>(c[2] - v[2]));
  }
  // Deepest first, equal depths in the order found. By hand: a stable sort from the library
  // takes a buffer from the heap on every call, and this runs for every box at every step.
  std::vector<TCorner *> &corners = cornerList_;
  for (std::size_t i = 1; i < corners.size(); ++i)
    for (std::size_t j = i; j > 0 && corners[j - 1]->Depth < corners[j]->Depth; --j)
      std::swap(corners[j - 1], corners[j]);
  TContactWriter out(o1, o2, flags, contacts, stride);
  for (const TCorner *corner : cornerList_) {
    if (out.Full())
      break;
    // The corner's own height is already known: only the two probes beside it are asked.
    out.Write(corner->Pos,
              TerrainNormal(static_cast<float>(corner->Pos[0]), static_cast<float>(corner->Pos[1]),
                            static_cast<float>(corner->Pos[2])),
              corner->Depth);
  }
  cornerList_.clear();
  return out.Count();
}

} // namespace driftfield
