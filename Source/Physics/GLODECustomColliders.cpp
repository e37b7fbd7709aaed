#include <driftfield/Physics/GLODECustomColliders.h>

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Internal/TerrainHeights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace driftfield {

// Geometry transforms are deprecated by the library, but collision elements ride in them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TGLODETerrainCollider::TGLODETerrainCollider(TComponent *owner)
    : TGLODEStaticObject(owner), heights_(std::make_unique<TTerrainHeights>()) {}

// The geometry leaves the space with the static object's teardown.
TGLODETerrainCollider::~TGLODETerrainCollider() {
  BeginDestruction();
  Finalize();
}

void TGLODETerrainCollider::SetTerrainRenderer(TGLTerrainRenderer *renderer) {
  terrainRenderer_ = renderer;
  warnedWithoutRenderer_ = false;
  heights_->Forget();
}

void TGLODETerrainCollider::Notification(TComponent *component, TOperation operation) {
  terrainRenderer_.Notification(component, operation);
  if (operation == TOperation::opRemove && !terrainRenderer_)
    heights_->Forget();
  TGLODEStaticObject::Notification(component, operation);
}

// The library takes only a handful of user geometry classes per start: every collider shares
// one, made the first time one binds after the library was started.
namespace {

int sharedClassNum = -1;
int sharedClassMadeInStart = 0;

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
  initialized_ = true;
}

void TGLODETerrainCollider::Finalize() {
  if (manager_)
    manager_->UnregisterStepListener(this);
  tracked_.clear();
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
  heights_->Begin(terrainRenderer_);
  return heights_->Height(x, y);
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y) const {
  heights_->Begin(terrainRenderer_);
  const float h1 = Height(x, y + NormalProbeStep);
  const float h2 = Height(x + NormalProbeStep, y);
  const float h0 = Height(x, y);
  return NormalFromHeights(x, y, h0, h1, h2);
}

TAffineVector TGLODETerrainCollider::TerrainNormal(float x, float y, float h0) const {
  heights_->Begin(terrainRenderer_);
  return Normal(x, y, h0);
}

float TGLODETerrainCollider::Height(float x, float y) const { return heights_->Height(x, y); }

TAffineVector TGLODETerrainCollider::Normal(float x, float y, float h0) const {
  const float px[2] = {x, x + NormalProbeStep}, py[2] = {y + NormalProbeStep, y};
  float h[2];
  heights_->Heights(px, py, h, 2);
  return NormalFromHeights(x, y, h0, h[0], h[1]);
}

TAffineVector TGLODETerrainCollider::NormalFromHeights(float x, float y, float h0, float h1, float h2) {
  // VectorNormalize(VectorCrossProduct(p2 - p0, p1 - p0)) for p0 (x, y, h0), p1 (x, y + step,
  // h1) and p2 (x + step, y, h2), written out with the same arithmetic: it runs for every
  // contact with the ground.
  const TAffineVector a{(x + NormalProbeStep) - x, y - y, h2 - h0},
      b{x - x, (y + NormalProbeStep) - y, h1 - h0};
  const TAffineVector n{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  const float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
  if (length == 0)
    return n;
  const float inverse = 1.0f / length;
  return {n.X * inverse, n.Y * inverse, n.Z * inverse};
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
  AddSample(corners_.data(), cornerCount_, x, y, z, h);
}

void TGLODETerrainCollider::AddSample(TCorner *samples, int &count, float x, float y, float z, float h) {
  // Written in the next place whether it is under the ground or not, and kept by counting it
  // only when it is: whether a corner is under is a guess a branch would often get wrong.
  TCorner &sample = samples[count];
  sample.Pos[0] = x;
  sample.Pos[1] = y;
  sample.Pos[2] = h;
  sample.Depth = h - z;
  count += z < h;
}

int TGLODETerrainCollider::CollideBox(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts, int stride) {
  return Guarded<&TGLODETerrainCollider::BoxContacts>(o1, o2, flags, contacts, stride);
}

// --- fast bodies ----------------------------------------------------------------------------

namespace {

// How far the body's shape reaches from its centre towards the ground when it lies on it: a
// sphere's radius, a box's shortest half side, a capsule's radius, and an element's offset
// from the body's centre added; the most of its elements.
dReal BodyReach(dBodyID body) {
  dReal reach = 0;
  for (dGeomID g = dBodyGetFirstGeom(body); g; g = dBodyGetNextGeom(g)) {
    dGeomID shape = g;
    dReal offset = 0;
    if (dGeomGetClass(g) == dGeomTransformClass) {
      shape = dGeomTransformGetGeom(g);
      if (!shape)
        continue;
      const dReal *p = dGeomGetPosition(shape);
      offset = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    dReal own = 0;
    switch (dGeomGetClass(shape)) {
    case dSphereClass:
      own = dGeomSphereGetRadius(shape);
      break;
    case dBoxClass: {
      dVector3 sides;
      dGeomBoxGetLengths(shape, sides);
      own = std::min({sides[0], sides[1], sides[2]}) / 2;
      break;
    }
    case dCapsuleClass: {
      dReal radius, length;
      dGeomCapsuleGetParams(shape, &radius, &length);
      own = radius;
      break;
    }
    default:
      continue;
    }
    reach = std::max(reach, own + offset);
  }
  return reach;
}

// A body that moved less than this in a step is not followed: contacts hold it.
constexpr dReal ShortestFollowedMove = 0.05;
// Less than this is a body at rest on its contacts.
constexpr dReal RestingMove = 1e-3;
// At most this many places along one path are asked for the height: a path longer than that
// is a body thrown off by the simulation, not one to save.
constexpr int MostPathPlaces = 4096;

} // namespace

void TGLODETerrainCollider::CollisionStarting() {
  if (terrainRenderer_)
    heights_->Begin(terrainRenderer_);
  else if (!std::exchange(warnedWithoutRenderer_, true))
    ReportWarning(ClassName() + " " + Name() +
                  ": stepped without a TerrainRenderer, so nothing collides with it and bodies fall "
                  "through: set its TerrainRenderer");
  inPass_ = true;
}

void TGLODETerrainCollider::CollisionEnded() { inPass_ = false; }

void TGLODETerrainCollider::BeginTest() {
  if (!inPass_)
    heights_->Begin(terrainRenderer_);
}

void TGLODETerrainCollider::WorldStepping(double) {
  tracked_.clear();
  if (!manager_ || !terrainRenderer_)
    return;
  for (TODEParticipant *object : manager_->Objects()) {
    // Sleeping bodies too: a moving one that hits one wakes it inside the step.
    dBodyID body = object->ParticipantBody();
    if (!body)
      continue;
    TTracked &t = tracked_.emplace_back();
    t.Object = object;
    t.Body = body;
    const dReal *p = dBodyGetPosition(body);
    t.Start[0] = p[0], t.Start[1] = p[1], t.Start[2] = p[2], t.Start[3] = 0;
  }
}

void TGLODETerrainCollider::WorldStepped(double) {
  if (tracked_.empty() || !terrainRenderer_)
    return;
  try {
    heights_->Begin(terrainRenderer_);
    for (const TTracked &t : tracked_) {
      const dReal *end = dBodyGetPosition(t.Body);
      const dReal dx = end[0] - t.Start[0], dy = end[1] - t.Start[1], dz = end[2] - t.Start[2];
      // A body at rest trembles in place; a short move that ends above the ground went through
      // nothing.
      const dReal moved = dx * dx + dy * dy + dz * dz;
      if (!(moved > RestingMove * RestingMove))
        continue;
      if (!(moved > ShortestFollowedMove * ShortestFollowedMove) &&
          !(end[2] < Height(static_cast<float>(end[0]), static_cast<float>(end[1]))))
        continue;
      double fraction = 1;
      const TPath path = FollowPath(t.Start, end, fraction);
      if (path == TPath::pfAbove)
        continue;
      // Where it went under; a body that was under all along comes up where it started, so
      // that it does not work its way through a ridge from inside it.
      if (path == TPath::pfStayedUnder)
        fraction = 0;
      const auto x = static_cast<float>(t.Start[0] + dx * fraction),
                 y = static_cast<float>(t.Start[1] + dy * fraction);
      const float h = Height(x, y);
      const TAffineVector n = Normal(x, y, h);
      const dReal reach = BodyReach(t.Body);
      dReal back[3] = {x + n.X * reach, y + n.Y * reach, h + n.Z * reach};
      // Beside a ridge narrower than the normal's probes the normal may point into it: the
      // centre ends at least its reach above the ground under it.
      const float under = Height(static_cast<float>(back[0]), static_cast<float>(back[1]));
      if (back[2] < under + reach)
        back[2] = under + reach;
      dBodySetPosition(t.Body, back[0], back[1], back[2]);
      // The impact the contact would have made: no bounce, the velocity into the ground gone,
      // and friction of the two surfaces' mean mu taking off as much along the ground as the
      // blow allows (all of it, with the default mu of 1000).
      const dReal *v = dBodyGetLinearVel(t.Body);
      const dReal into = v[0] * n.X + v[1] * n.Y + v[2] * n.Z;
      if (into < 0) {
        const dReal along[3] = {v[0] - into * n.X, v[1] - into * n.Y, v[2] - into * n.Z};
        const dReal speedAlong = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
        const dReal mu = (Surface().Mu() + t.Object->Surface().Mu()) * 0.5;
        const dReal kept = speedAlong > 0 ? std::max<dReal>(0, 1 + mu * into / speedAlong) : 0;
        dBodySetLinearVel(t.Body, along[0] * kept, along[1] * kept, along[2] * kept);
      }
      ++bodiesPutBack_;
    }
  } catch (...) {
    // The terrain could not answer: the bodies stay where the step left them.
    tracked_.clear();
    throw;
  }
  tracked_.clear();
}

// The terrain is flat inside each triangle of its grid, so along the segment the height under
// it less the segment's own height changes linearly between the places where the segment
// crosses a grid line or a cell's diagonal; checking at those places (and the ends) finds the
// first one under the surface, and the crossing lies between it and the one before. A segment
// that starts under the surface (a body pushed in there) is followed until it comes out, and
// only going in again counts; one that never comes out ends under the surface.
TGLODETerrainCollider::TPath TGLODETerrainCollider::FollowPath(const dReal *a, const dReal *b,
                                                               double &fraction) const {
  auto below = [this, a, b](double t) {
    const double x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t, z = a[2] + (b[2] - a[2]) * t;
    return z - Height(static_cast<float>(x), static_cast<float>(y));
  };
  // The grid in scene units: samples are Scale apart along the renderer's X and Y.
  const TVector scale = terrainRenderer_->Scale().AsVector();
  const double sx = std::fabs(scale.X) > 0 ? std::fabs(scale.X) : 1,
               sy = std::fabs(scale.Y) > 0 ? std::fabs(scale.Y) : 1;
  const double ax = a[0] / sx, ay = a[1] / sy, bx = b[0] / sx, by = b[1] / sy;
  const double places = std::fabs(bx - ax) + std::fabs(by - ay) + std::fabs((bx - by) - (ax - ay));
  if (!(places < MostPathPlaces))
    return TPath::pfAbove; // thrown off by the simulation, or not a place at all
  // The crossings of each family of lines, walked in order of t.
  struct TLines {
    double From, Delta, Next;
    int Step;
  };
  auto lines = [](double from, double to) {
    TLines l{from, to - from, 0, to > from ? 1 : -1};
    l.Next = to > from ? std::floor(from) + 1 : std::ceil(from) - 1;
    return l;
  };
  TLines families[3] = {lines(ax, bx), lines(ay, by), lines(ax - ay, bx - by)};
  auto nextT = [](const TLines &l) { return l.Delta == 0 ? 2.0 : (l.Next - l.From) / l.Delta; };
  double previousT = 0, previous = below(0);
  bool wasAbove = previous >= 0;
  for (int guard = 0; guard < 4 * MostPathPlaces; ++guard) {
    TLines *first = &families[0];
    for (TLines &l : families)
      if (nextT(l) < nextT(*first))
        first = &l;
    const double t = std::min(1.0, nextT(*first));
    const double here = below(t);
    if (here < 0 && previous >= 0) {
      fraction = previousT + (t - previousT) * previous / (previous - here);
      return TPath::pfWentUnder;
    }
    wasAbove = wasAbove || here >= 0;
    if (t >= 1)
      return here < 0 && !wasAbove ? TPath::pfStayedUnder : TPath::pfAbove;
    previousT = t, previous = here;
    first->Next += first->Step;
  }
  return TPath::pfAbove;
}

void TGLODETerrainCollider::CollisionFailed() {
  // The terrain could not answer (its source failed): no contact, and the step reports it.
  cornerCount_ = 0;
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
  dContactGeom found[MaxContacts];
  int count = 0;
  CollideElements(&element, 1, terrain, std::min(flags & 0xFFFF, MaxContacts), found, &count);
  for (int i = 0; i < count; ++i)
    std::memcpy(reinterpret_cast<char *>(contacts) + i * stride, &found[i], sizeof found[i]);
  return count;
}

void TGLODETerrainCollider::CollideElements(const dGeomID *elements, int count, dGeomID terrain, int room,
                                            dContactGeom *contacts, int *counts) {
  auto *self = dGeomGetClass(terrain) == SharedGeomClass()
                   ? static_cast<TGLODETerrainCollider *>(TODEParticipant::OfGeom(terrain))
                   : nullptr;
  for (int first = 0; first < count; first += BatchSize) {
    const int n = std::min(BatchSize, count - first);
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
  static_assert(BatchSize <= TTerrainHeights::Places);
  BeginTest();
  int boxes = 0;
  for (int k = 0; k < count; ++k) {
    dGeomID box = BoxOfElement(elements[k]);
    counts[k] = box ? 0 : -1;
    if (!box)
      continue;
    TBoxTest &test = batch_[static_cast<std::size_t>(boxes++)];
    test.Element = k, test.Box = box, test.Failed = false;
    ElementCorners(elements[k], box, test.X, test.Y, test.Z);
  }
  // The terrain may fail to answer: that box gets no contact, and the step reports it.
  auto guarded = [this](TBoxTest &test, auto &&work) {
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
    TBoxTest &test = batch_[static_cast<std::size_t>(b)];
    guarded(test, [&] {
      heights_->Heights(test.X, test.Y, test.H, 8);
      heights_->Keep(b);
    });
  }
  for (int b = 0; b < boxes; ++b) {
    TBoxTest &test = batch_[static_cast<std::size_t>(b)];
    TCorner corners[8];
    int under = 0;
    for (int k = 0; k < 8; ++k)
      AddSample(corners, under, test.X[k], test.Y[k], test.Z[k], test.H[k]);
    PlanContacts(corners, under, room, test.Plan);
  }
  for (int b = 0; b < boxes; ++b) {
    TBoxTest &test = batch_[static_cast<std::size_t>(b)];
    guarded(test, [&] {
      // Mostly on the tile of the corners.
      heights_->Resume(b);
      heights_->Heights(test.Plan.X, test.Plan.Y, test.Asked, test.Plan.Asked);
    });
  }
  for (int b = 0; b < boxes; ++b) {
    const TBoxTest &test = batch_[static_cast<std::size_t>(b)];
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
  heights_->Heights(x, y, h, 8);
  cornerCount_ = 0;
  for (int k = 0; k < 8; ++k)
    AddCorner(x[k], y[k], z[k], h[k]);
  return WriteDeepestCorners(o1, o2, flags, contacts, stride);
}

int TGLODETerrainCollider::WriteDeepestCorners(dGeomID o1, dGeomID o2, int flags, dContactGeom *contacts,
                                               int stride) {
  TContactPlan plan;
  PlanContacts(corners_.data(), cornerCount_, flags & 0xFFFF, plan);
  cornerCount_ = 0;
  float heights[std::size(plan.X)];
  heights_->Heights(plan.X, plan.Y, heights, plan.Asked);
  return WritePlan(plan, heights, o1, o2, flags, contacts, stride);
}

void TGLODETerrainCollider::PlanContacts(const TCorner *samples, int count, int room, TContactPlan &plan) {
  static_assert(MaxContacts == TGLODEManager::MaxContactsPerPair);
  // Deepest first, equal depths in the order found: each sample goes to its rank, counted
  // without a branch (a stable sort from the library takes a buffer from the heap on every
  // call, and this runs for every box at every step). Of two samples, the one found first
  // comes first unless the other is deeper; each pair is compared once.
  std::array<std::uint8_t, std::tuple_size_v<decltype(corners_)>> ranks{};
  for (int k = 1; k < count; ++k)
    for (int j = 0; j < k; ++j) {
      const bool earlierFirst = samples[j].Depth >= samples[k].Depth;
      ranks[static_cast<std::size_t>(k)] += earlierFirst;
      ranks[static_cast<std::size_t>(j)] += !earlierFirst;
    }
  std::array<const TCorner *, std::tuple_size_v<decltype(corners_)>> sorted;
  for (int k = 0; k < count; ++k)
    sorted[ranks[static_cast<std::size_t>(k)]] = &samples[k];
  plan.Direct = 0, plan.Merged = false, plan.Asked = 0;
  auto ask = [&plan](float x, float y) {
    plan.X[plan.Asked] = x, plan.Y[plan.Asked] = y;
    ++plan.Asked;
  };
  // With room for them all (or all but the last), the deepest samples as they are; a sample's
  // own height is already known: only the two probes of its normal are asked.
  int i = 0;
  for (; i < count && (count <= room || i + 1 < room); ++i) {
    const TCorner &corner = *sorted[static_cast<std::size_t>(i)];
    plan.Contacts[plan.Direct++] = corner;
    ask(corner.Pos[0], corner.Pos[1] + NormalProbeStep);
    ask(corner.Pos[0] + NormalProbeStep, corner.Pos[1]);
  }
  // The rest in one contact, as deep as the deepest of them, where they press on average
  // (weighted by their depths). A box lying on its face then rests on the middle of it: a
  // contact at one corner of the four would tip it onto the next at every step, and it would
  // rock for ever.
  if (i < count && i < room) {
    double weight = 0, x = 0, y = 0;
    for (int k = i; k < count; ++k) {
      const double w = sorted[static_cast<std::size_t>(k)]->Depth;
      weight += w;
      x += w * static_cast<double>(sorted[static_cast<std::size_t>(k)]->Pos[0]);
      y += w * static_cast<double>(sorted[static_cast<std::size_t>(k)]->Pos[1]);
    }
    plan.Merged = true;
    plan.Contacts[plan.Direct].Depth = sorted[static_cast<std::size_t>(i)]->Depth;
    // Its place, its height and the normal's two probes asked together. The place is read back
    // from where it is asked: GCC 12 at -O2 otherwise keeps the two quotients in double, before
    // their rounding to float, and the contact lies off its sample.
    const auto px = static_cast<float>(x / weight), py = static_cast<float>(y / weight);
    ask(px, py);
    ask(px, py + NormalProbeStep);
    ask(px + NormalProbeStep, py);
  }
}

int TGLODETerrainCollider::WritePlan(const TContactPlan &plan, const float *heights, dGeomID o1, dGeomID o2,
                                     int flags, dContactGeom *contacts, int stride, bool turned) {
  TContactWriter out(o1, o2, flags, contacts, stride, turned);
  for (int i = 0; i < plan.Direct; ++i) {
    const TCorner &corner = plan.Contacts[i];
    const dReal position[3] = {corner.Pos[0], corner.Pos[1], corner.Pos[2]};
    out.Write(
        position,
        NormalFromHeights(corner.Pos[0], corner.Pos[1], corner.Pos[2], heights[2 * i], heights[2 * i + 1]),
        corner.Depth);
  }
  if (plan.Merged) {
    const int at = 2 * plan.Direct;
    const float px = plan.X[at], py = plan.Y[at];
    const dReal position[3] = {px, py, heights[at]};
    out.Write(position, NormalFromHeights(px, py, heights[at], heights[at + 1], heights[at + 2]),
              plan.Contacts[plan.Direct].Depth);
  }
  return out.Count();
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
  cornerCount_ = 0;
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
