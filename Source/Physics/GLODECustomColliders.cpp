#include <driftfield/Physics/GLODECustomColliders.h>

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Internal/FastBodyFollower.h"
#include "Internal/GroundContacts.h"
#include "Internal/TerrainColliderWork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace driftfield {

// Geometry transforms are deprecated by the library, but collision elements ride in them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TGLODETerrainCollider::TGLODETerrainCollider(TComponent *owner)
    : TGLODEStaticObject(owner), work_(std::make_unique<TTerrainColliderWork>()),
      follower_(std::make_unique<TFastBodyFollower>(*this, work_->Heights)) {}

// The geometry leaves the space with the static object's teardown.
TGLODETerrainCollider::~TGLODETerrainCollider() {
  BeginDestruction();
  Finalize();
}

void TGLODETerrainCollider::SetTerrainRenderer(TGLTerrainRenderer *renderer) {
  terrainRenderer_ = renderer;
  warnedWithoutRenderer_ = false;
  work_->Heights.Forget();
}

void TGLODETerrainCollider::Notification(TComponent *component, TOperation operation) {
  terrainRenderer_.Notification(component, operation);
  if (operation == TOperation::opRemove && !terrainRenderer_)
    work_->Heights.Forget();
  TGLODEStaticObject::Notification(component, operation);
}

// The library takes only a handful of user geometry classes per start: every collider shares
// one, made the first time one binds after the library was started.
namespace {

int sharedClassNum = -1;
int sharedClassMadeInStart = 0;

// The shared class's collider for the managers: the boxes of bodies in runs, other shapes
// through the library's dispatch.
class TTerrainClassCollider final : public TODECustomCollider {
public:
  int GeomClass() const override { return TGLODETerrainCollider::MadeGeomClass(); }
  int CollidePair(dGeomID shape, dGeomID geom, int flags, dContactGeom *contacts, int stride) override {
    return TGLODETerrainCollider::CollideElement(shape, geom, flags, contacts, stride);
  }
  bool TakesRuns() const override { return true; }
  void CollideRun(const dGeomID *shapes, int count, dGeomID geom, int room, dContactGeom *contacts,
                  int *counts) override {
    TGLODETerrainCollider::CollideElements(shapes, count, geom, room, contacts, counts);
  }
};
TTerrainClassCollider terrainClassCollider;

} // namespace

int TGLODETerrainCollider::MadeGeomClass() {
  return sharedClassNum >= 0 && sharedClassMadeInStart == ODELibraryStarts() ? sharedClassNum : -1;
}

int TGLODETerrainCollider::SharedGeomClass() {
  if (MadeGeomClass() < 0) {
    static dGeomClass record{};
    record.bytes = 0;
    record.collider = &GetColliderFn;
    record.aabb = &dInfiniteAABB;
    record.aabb_test = nullptr;
    record.dtor = nullptr;
    sharedClassNum = dCreateGeomClass(&record);
    sharedClassMadeInStart = ODELibraryStarts();
  }
  return sharedClassNum;
}

void TGLODETerrainCollider::Initialize() {
  if (!manager_ || geom_)
    return;
  geomClassNum_ = SharedGeomClass();
  geom_ = dCreateGeom(geomClassNum_);
  dGeomSetData(geom_, static_cast<TODEParticipant *>(this));
  dSpaceAdd(manager_->Space(), geom_);
  manager_->RegisterStepListener(this);
  manager_->RegisterStepListener(follower_.get());
  // Shared by every collider of the manager, and stateless: it stays when this one goes.
  manager_->RegisterCustomCollider(&terrainClassCollider);
  initialized_ = true;
}

void TGLODETerrainCollider::Finalize() {
  if (manager_) {
    manager_->UnregisterStepListener(this);
    manager_->UnregisterStepListener(follower_.get());
  }
  follower_->Clear();
  TGLODEStaticObject::Finalize();
}

template <int (TGLODETerrainCollider::*Test)(dGeomID, dGeomID, int, dContactGeom *, int)>
int TGLODETerrainCollider::Guarded(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride) {
  TGLODETerrainCollider *self = OfGeom(o1);
  if (!self || !self->terrainRenderer_)
    return 0;
  try {
    return (self->*Test)(o1, o2, flags, contacts, stride);
  } catch (...) {
    self->CollisionFailed();
    return 0;
  }
}

// Only colliders make geometries of the shared class the library calls them for.
TGLODETerrainCollider *TGLODETerrainCollider::OfGeom(dGeomID geom) {
  return static_cast<TGLODETerrainCollider *>(TODEParticipant::OfGeom(geom));
}

dColliderFn *TGLODETerrainCollider::GetColliderFn(int geomClass) {
  if (geomClass == SphereClassNum)
    return &CollideSphere;
  if (geomClass == BoxClassNum)
    return &CollideBox;
  if (geomClass == CCylinderClassNum)
    return &CollideCapsule;
  return nullptr;
}

float TGLODETerrainCollider::TerrainHeight(float x, float y) const {
  work_->Heights.Begin(terrainRenderer_);
  return work_->Heights.Height(x, y);
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y) const {
  work_->Heights.Begin(terrainRenderer_);
  const float h1 = Height(x, y + NormalProbeStep);
  const float h2 = Height(x + NormalProbeStep, y);
  const float h0 = Height(x, y);
  return groundcontacts::NormalFromHeights(x, y, h0, h1, h2);
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y, float h0) const {
  work_->Heights.Begin(terrainRenderer_);
  return Normal(x, y, h0);
}

float TGLODETerrainCollider::Height(float x, float y) const { return work_->Heights.Height(x, y); }

TAffineVector TGLODETerrainCollider::Normal(float x, float y, float h0) const {
  return GroundNormal(work_->Heights, x, y, h0);
}

namespace {

// Writes contacts one after the other, stride bytes apart, up to the limit the flags give.
class TContactWriter {
public:
  // turned: as the library hands a pair asked the other way round, the other geometry first and
  // the normal turned, and the contact written whole.
  TContactWriter(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride, bool turned = false)
      : o1_(o1), o2_(o2), limit_(flags & 0xFFFF), next_(reinterpret_cast<char *>(contacts)), stride_(stride),
        turned_(turned) {}

  bool Full() const { return count_ >= limit_; }
  int Count() const { return count_; }
  void Write(const dReal *position, const TAffineVector &normal, float depth) {
    auto *c = reinterpret_cast<dContactGeom *>(next_);
    c->pos[0] = position[0];
    c->pos[1] = position[1];
    c->pos[2] = position[2];
    c->pos[3] = 1;
    // Pointing from the other geometry into the terrain.
    c->normal[0] = turned_ ? normal.X : -normal.X;
    c->normal[1] = turned_ ? normal.Y : -normal.Y;
    c->normal[2] = turned_ ? normal.Z : -normal.Z;
    c->normal[3] = 0;
    c->depth = depth;
    c->g1 = turned_ ? o2_ : o1_;
    c->g2 = turned_ ? o1_ : o2_;
    if (turned_)
      c->side1 = c->side2 = 0;
    next_ += stride_;
    ++count_;
  }

private:
  dGeomID o1_, o2_;
  int limit_;
  char *next_;
  int stride_;
  bool turned_;
  int count_ = 0;
};

static_assert(groundcontacts::MaxContacts == TGLODEManager::MaxContactsPerPair);
static_assert(groundcontacts::NormalProbeStep == TGLODETerrainCollider::NormalProbeStep);

// The planned contacts, given the heights asked at the plan's places, in the library's form;
// turned as TContactWriter takes it.
int WritePlan(const groundcontacts::TContactPlan &plan, const float *heights, dGeomID o1, dGeomID o2,
              int flags, dContactGeom *contacts, int stride, bool turned = false) {
  groundcontacts::TContact found[groundcontacts::MaxContacts];
  const int count = groundcontacts::PlannedContacts(plan, heights, found);
  TContactWriter out(o1, o2, flags, contacts, stride, turned);
  for (int i = 0; i < count && !out.Full(); ++i) {
    const dReal position[3] = {found[i].Pos[0], found[i].Pos[1], found[i].Pos[2]};
    out.Write(position, found[i].Normal, found[i].Depth);
  }
  return out.Count();
}

} // namespace

int TGLODETerrainCollider::CollideSphere(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                         int stride) {
  return Guarded<&TGLODETerrainCollider::SphereContacts>(o1, o2, flags, contacts, stride);
}

namespace {

// The six directions of the sphere's sample rings, 60 degrees apart, worked out once.
struct TRingDirections {
  float Cos[6], Sin[6];
  TRingDirections() {
    for (int i = 0; i < 6; ++i) {
      const float a = DegToRad(60.0f * i);
      Cos[i] = std::cos(a);
      Sin[i] = std::sin(a);
    }
  }
};
const TRingDirections RingDirections;

} // namespace

int TGLODETerrainCollider::SphereContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                          int stride) {
  BeginTest();
  TContactWriter out(o1, o2, flags, contacts, stride);
  const dReal *c = dGeomGetPosition(o2);
  const float r = static_cast<float>(dGeomSphereGetRadius(o2));
  auto addContact = [&](float x, float y, float z) {
    if (out.Full())
      return;
    const float h = Height(x, y);
    if (!(z < h))
      return;
    const dReal position[3] = {x, y, h};
    out.Write(position, Normal(x, y, h), h - z);
  };
  const float cx = static_cast<float>(c[0]), cy = static_cast<float>(c[1]), cz = static_cast<float>(c[2]);
  addContact(cx, cy, cz - r);
  for (int i = 0; i < 6; ++i) {
    for (float d : {0.4f * r, 0.8f * r}) {
      const float dx = d * RingDirections.Cos[i], dy = d * RingDirections.Sin[i];
      const float dz = r - std::sqrt(r * r - dx * dx - dy * dy);
      addContact(cx + dx, cy + dy, cz - r + dz);
    }
  }
  return out.Count();
}

void TGLODETerrainCollider::AddCorner(float x, float y, float z) { AddCorner(x, y, z, Height(x, y)); }

void TGLODETerrainCollider::AddCorner(float x, float y, float z, float h) {
  groundcontacts::AddSample(work_->Samples.data(), work_->SampleCount, x, y, z, h);
}

int TGLODETerrainCollider::CollideBox(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride) {
  return Guarded<&TGLODETerrainCollider::BoxContacts>(o1, o2, flags, contacts, stride);
}

long TGLODETerrainCollider::BodiesPutBack() const { return follower_->BodiesPutBack(); }

void TGLODETerrainCollider::CollisionStarting() {
  if (terrainRenderer_)
    work_->Heights.Begin(terrainRenderer_);
  else if (!std::exchange(warnedWithoutRenderer_, true))
    ReportWarning(ClassName() + " " + Name() +
                  ": stepped without a TerrainRenderer, so nothing collides with it and bodies fall "
                  "through: set its TerrainRenderer");
  inPass_ = true;
}

void TGLODETerrainCollider::CollisionEnded() { inPass_ = false; }

void TGLODETerrainCollider::BeginTest() {
  if (!inPass_)
    work_->Heights.Begin(terrainRenderer_);
}

void TGLODETerrainCollider::CollisionFailed() {
  // The terrain could not answer (its source failed): no contact, and the step reports it.
  work_->SampleCount = 0;
  if (manager_)
    manager_->RaiseAfterCollision(std::current_exception());
}

int TGLODETerrainCollider::BoxContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                       int stride) {
  return BoxContactsAt(o1, o2, dGeomGetPosition(o2), dGeomGetBody(o2), flags, contacts, stride);
}

dGeomID TGLODETerrainCollider::BoxOfElement(dGeomID element) {
  if (dGeomGetClass(element) != dGeomTransformClass)
    return nullptr;
  dGeomID box = dGeomTransformGetGeom(element);
  return box && dGeomGetBody(element) && dGeomGetClass(box) == dBoxClass ? box : nullptr;
}

void TGLODETerrainCollider::ElementCorners(dGeomID element, dGeomID box, float *x, float *y, float *z) {
  // The transform's pose applied to the box's own offset, in the library's own arithmetic; the
  // box turns with the body.
  const dReal *offset = dGeomGetPosition(box), *at = dGeomGetPosition(element);
  dVector3 centre;
  dMultiply0_331(centre, dGeomGetRotation(element), offset);
  centre[0] += at[0], centre[1] += at[1], centre[2] += at[2];
  BoxCorners(box, centre, dBodyGetRotation(dGeomGetBody(element)), x, y, z);
}

int TGLODETerrainCollider::CollideElement(dGeomID element, dGeomID terrain, int flags, dContactGeom *contacts,
                                          int stride) {
  // A run of one. A box has at most eight corners to write, whatever the room.
  dContactGeom found[groundcontacts::MaxContacts];
  int count = 0;
  CollideElements(&element, 1, terrain, std::min(flags & 0xFFFF, groundcontacts::MaxContacts), found, &count);
  for (int i = 0; i < count; ++i)
    std::memcpy(reinterpret_cast<char *>(contacts) + i * stride, &found[i], sizeof found[i]);
  return count;
}

void TGLODETerrainCollider::CollideElements(const dGeomID *elements, int count, dGeomID terrain, int room,
                                            dContactGeom *contacts, int *counts) {
  auto *self = dGeomGetClass(terrain) == SharedGeomClass()
                   ? static_cast<TGLODETerrainCollider *>(TODEParticipant::OfGeom(terrain))
                   : nullptr;
  for (int first = 0; first < count; first += TTerrainColliderWork::BatchSize) {
    const int n = std::min(TTerrainColliderWork::BatchSize, count - first);
    if (self && self->terrainRenderer_ && room >= 1) {
      self->ElementsTogether(elements + first, n, terrain, room, contacts + first * room, counts + first);
    } else {
      for (int k = 0; k < n; ++k)
        counts[first + k] = self && room >= 1 && BoxOfElement(elements[first + k]) ? 0 : -1;
    }
  }
}

void TGLODETerrainCollider::ElementsTogether(const dGeomID *elements, int count, dGeomID terrain, int room,
                                             dContactGeom *contacts, int *counts) {
  // In stages, each over all the boxes, so that the processor works on several boxes' tests at
  // once: each stage of one box waits for the last, but not for the other boxes.
  BeginTest();
  int boxes = 0;
  for (int k = 0; k < count; ++k) {
    dGeomID box = BoxOfElement(elements[k]);
    counts[k] = box ? 0 : -1;
    if (!box)
      continue;
    TTerrainColliderWork::TBoxTest &test = work_->Batch[static_cast<std::size_t>(boxes++)];
    test.Element = k, test.Box = box, test.Failed = false;
    ElementCorners(elements[k], box, test.X, test.Y, test.Z);
  }
  // The terrain may fail to answer: that box gets no contact, and the step reports it.
  auto guarded = [this](TTerrainColliderWork::TBoxTest &test, auto &&work) {
    if (test.Failed)
      return;
    try {
      work();
    } catch (...) {
      test.Failed = true;
      CollisionFailed();
    }
  };
  for (int b = 0; b < boxes; ++b) {
    TTerrainColliderWork::TBoxTest &test = work_->Batch[static_cast<std::size_t>(b)];
    guarded(test, [&] {
      work_->Heights.Heights(test.X, test.Y, test.H, 8);
      work_->Heights.Keep(b);
    });
  }
  for (int b = 0; b < boxes; ++b) {
    TTerrainColliderWork::TBoxTest &test = work_->Batch[static_cast<std::size_t>(b)];
    groundcontacts::TSample corners[8];
    int under = 0;
    for (int k = 0; k < 8; ++k)
      groundcontacts::AddSample(corners, under, test.X[k], test.Y[k], test.Z[k], test.H[k]);
    groundcontacts::PlanContacts(corners, under, room, test.Plan);
  }
  for (int b = 0; b < boxes; ++b) {
    TTerrainColliderWork::TBoxTest &test = work_->Batch[static_cast<std::size_t>(b)];
    guarded(test, [&] {
      // Mostly on the tile of the corners.
      work_->Heights.Resume(b);
      work_->Heights.Heights(test.Plan.X, test.Plan.Y, test.Asked, test.Plan.Asked);
    });
  }
  for (int b = 0; b < boxes; ++b) {
    const TTerrainColliderWork::TBoxTest &test = work_->Batch[static_cast<std::size_t>(b)];
    if (test.Failed)
      continue;
    counts[test.Element] = WritePlan(test.Plan, test.Asked, terrain, test.Box, room,
                                     contacts + test.Element * room, sizeof(dContactGeom), true);
  }
}

void TGLODETerrainCollider::BoxCorners(dGeomID box, const dReal *c, const dReal *rotation, float *x, float *y,
                                       float *z) {
  dVector3 lengths;
  dGeomBoxGetLengths(box, lengths);
  const dReal hx = lengths[0] / 2, hy = lengths[1] / 2, hz = lengths[2] / 2;
  // The four half diagonals (hx, hy, hz), (hx, hy, -hz), (hx, -hy, hz) and (-hx, hy, hz) turned
  // as the library's dMultiply0_331 turns them, (r0 * d0 + r1 * d1) + r2 * d2 on each row, from
  // three products a row: a side's sign flips its product exactly, so the sums are the same.
  auto corners = [&](int row, float *out) {
    const dReal *r = rotation + 4 * row;
    const dReal p0 = r[0] * hx, p1 = r[1] * hy, p2 = r[2] * hz, at = c[row];
    // Named, not in an array: the compiler would write them one by one and read them back in
    // pairs, and the read waits for the writes.
    const dReal t0 = (p0 + p1) + p2, t1 = (p0 + p1) - p2, t2 = (p0 - p1) + p2, t3 = (p1 - p0) + p2;
    out[0] = static_cast<float>(at + t0), out[1] = static_cast<float>(at - t0);
    out[2] = static_cast<float>(at + t1), out[3] = static_cast<float>(at - t1);
    out[4] = static_cast<float>(at + t2), out[5] = static_cast<float>(at - t2);
    out[6] = static_cast<float>(at + t3), out[7] = static_cast<float>(at - t3);
  };
  corners(0, x), corners(1, y), corners(2, z);
}

int TGLODETerrainCollider::BoxContactsAt(dGeomID o1, dGeomID o2, const dReal *c, dBodyID body, int flags,
                                         dContactGeom *contacts, int stride) {
  BeginTest();
  float x[8], y[8], z[8];
  // The box turns with its body; one without a body as its own geometry is.
  BoxCorners(o2, c, body ? dBodyGetRotation(body) : dGeomGetRotation(o2), x, y, z);
  // The eight heights together: a box is mostly smaller than a cell, and its corners share it.
  float h[8];
  work_->Heights.Heights(x, y, h, 8);
  work_->SampleCount = 0;
  for (int k = 0; k < 8; ++k)
    AddCorner(x[k], y[k], z[k], h[k]);
  return WriteDeepestCorners(o1, o2, flags, contacts, stride);
}

int TGLODETerrainCollider::WriteDeepestCorners(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                               int stride) {
  groundcontacts::TContactPlan plan;
  groundcontacts::PlanContacts(work_->Samples.data(), work_->SampleCount, flags & 0xFFFF, plan);
  work_->SampleCount = 0;
  float heights[std::size(plan.X)];
  work_->Heights.Heights(plan.X, plan.Y, heights, plan.Asked);
  return WritePlan(plan, heights, o1, o2, flags, contacts, stride);
}

int TGLODETerrainCollider::CollideCapsule(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                          int stride) {
  return Guarded<&TGLODETerrainCollider::CapsuleContacts>(o1, o2, flags, contacts, stride);
}

// A capsule is sampled as three spheres along its axis, its two ends and its middle: each
// sphere's lowest point and its outer ring of six. The deepest samples become the contacts.
int TGLODETerrainCollider::CapsuleContacts(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                           int stride) {
  BeginTest();
  work_->SampleCount = 0;
  dReal radius, length;
  dGeomCapsuleGetParams(o2, &radius, &length);
  const dReal *c = dGeomGetPosition(o2), *rotation = dGeomGetRotation(o2);
  const float r = static_cast<float>(radius);
  for (const dReal along : {-length / 2, dReal(0), length / 2}) {
    // The capsule's axis is its own Z: the third column of its rotation.
    const float x = static_cast<float>(c[0] + rotation[2] * along),
                y = static_cast<float>(c[1] + rotation[6] * along),
                z = static_cast<float>(c[2] + rotation[10] * along);
    AddCorner(x, y, z - r);
    const float d = 0.8f * r, dz = r - std::sqrt(r * r - d * d);
    for (int i = 0; i < 6; ++i)
      AddCorner(x + d * RingDirections.Cos[i], y + d * RingDirections.Sin[i], z - r + dz);
  }
  return WriteDeepestCorners(o1, o2, flags, contacts, stride);
}

} // namespace driftfield
