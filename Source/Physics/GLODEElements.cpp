/*
 * Gives collision elements their library geometry, their share of a body's mass, their archive
 * records and their debug outlines. Until a geometry exists the size fields hold the sizes; from
 * then on the geometry does, and getters copy its values back into the fields. A setter checks its
 * value, stores it and calls RebuildGeometry, which carries size and pose to the geometry and
 * computes the mass again. Initialize wraps the geometry in a transform that joins the manager's
 * space and rides the owner's body, so it completes only once the owner has both.
 */
#include <driftfield/Physics/GLODEElements.h>

#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace driftfield {

// Geometry transforms are deprecated by the library, but elements ride their bodies in them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TODEBaseElement *TODEElements::Element(int i) const { return static_cast<TODEBaseElement *>(Items(i)); }

// May be called again after elements were added: those already initialized return at once.
void TODEElements::Initialize() {
  for (int i = 0; i < Count(); ++i)
    Element(i)->Initialize();
}

void TODEElements::Finalize() {
  for (int i = 0; i < Count(); ++i)
    Element(i)->Finalize();
}

namespace {

// A size read from a record. The library aborts the program when a geometry is made with a
// negative or NaN size, and an endless one breaks collision, so such a record is refused as
// holding a value of the wrong kind.
float ReadSize(TArchiveReader &reader) {
  const float size = reader.ReadSingle();
  // Both tests are needed: a NaN fails size >= 0 and an infinity passes it. A size of 0 is
  // accepted here, while CheckedSize refuses it unless told otherwise.
  if (!(size >= 0) || !std::isfinite(size))
    throw EReadError(SInvalidPropertyValue);
  return size;
}

// Placement read from a record: a geometry or a mass at a point that is not finite poisons
// the whole simulation, so such a record is refused too.
void RequireFinite(const TCoordinates &coordinates) {
  const TVector &v = coordinates.AsVector();
  if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z) || !std::isfinite(v.W))
    throw EReadError(SInvalidPropertyValue);
}

} // namespace

// Element() casts items without a check, so this test is what keeps that cast valid.
bool TODEElements::CanAdd(const TArchiveItem &item) const {
  return dynamic_cast<const TODEBaseElement *>(&item);
}

TODEBaseElement::TODEBaseElement(TArchiveCollection *collection) : TArchiveItem(collection) {
  dMassSetZero(&mass_);
  // The handlers capture this, so an element has to stay at the address where it was constructed.
  // The matrix comes first in them because RebuildGeometry places the geometry and the mass by it.
  for (TCoordinates *c : {&position_, &direction_, &up_})
    c->OnNotifyChange = [this] {
      RebuildLocalMatrix();
      RebuildGeometry();
    };
  // Only the matrix is built here: RebuildGeometry relies on overrides of the derived class, which
  // cannot be reached while the base is still being constructed.
  RebuildLocalMatrix();
}

// Its owner finalizes it before the manager's space goes, so what it still holds is alive.
TODEBaseElement::~TODEBaseElement() { DestroyGeometry(); }

void TODEBaseElement::DestroyGeometry() {
  // The transform cleans up the geometry it wraps.
  if (geomTransform_)
    dGeomDestroy(geomTransform_);
  else if (geom_)
    dGeomDestroy(geom_);
  // With the handles cleared a second call does nothing, and Initialize can build the geometry
  // anew from the size fields.
  geomTransform_ = geom_ = nullptr;
  initialized_ = false;
}

std::string TODEBaseElement::Label() const {
  std::string label = ClassName() + " \"" + name_ + "\"";
  if (const TODEElementsOwner *owner = Owner(); owner && !owner->ElementsOwnerName().empty())
    label += " of \"" + owner->ElementsOwnerName() + "\"";
  return label;
}

// A size given in code. The library aborts the program on a negative or NaN size, an endless
// one breaks collision, and one of 0 has no volume, so no mass: the library then complains at
// every step without a word of which element it was.
float TODEBaseElement::CheckedSize(float size, const char *property, bool zeroAllowed) const {
  // The value is checked before the caller stores it, so a refused size never reaches the
  // geometry. For instance 0 passes as a capsule's Length but not as its Radius.
  if (!std::isfinite(size) || !(zeroAllowed ? size >= 0 : size > 0))
    throw EInvalidArgument(Label() + ": " + property + " " + NumberText(size) + " is not a size: give a " +
                           (zeroAllowed ? "finite size of 0 or more" : "positive, finite size"));
  return size;
}

// Only stores the value; it enters the mass at the next CalculateMass.
void TODEBaseElement::SetDensity(float density) {
  if (!std::isfinite(density) || !(density > 0))
    throw EInvalidArgument(Label() + ": Density " + NumberText(density) +
                           " is not a density: give a positive, finite mass per unit of volume");
  density_ = density;
}

// Null when the element is in no collection, or in one that is not a TODEElements; callers have to
// check.
TODEElementsOwner *TODEBaseElement::Owner() const {
  auto *elements = dynamic_cast<TODEElements *>(Collection());
  return elements ? elements->ElementsOwner() : nullptr;
}

// The rows are the element's X, Y and Z axes and its position in the body's frame; glMultMatrixf
// reads them as columns in the outlines. X is up cross direction: up (0, 1, 0) and direction (0,
// 0, 1) give (1, 0, 0), a right-handed frame.
void TODEBaseElement::RebuildLocalMatrix() {
  const TAffineVector direction = direction_.AsAffineVector(), up = up_.AsAffineVector();
  localMatrix_[0] = VectorMake(VectorCrossProduct(up, direction), 0);
  localMatrix_[1] = VectorMake(up, 0);
  localMatrix_[2] = VectorMake(direction, 0);
  localMatrix_[3] = VectorMake(position_.AsAffineVector(), 1);
}

void TODEBaseElement::Initialize() {
  if (initialized_ || geomTransform_)
    return;
  if (!geom_)
    geom_ = CreateGeom();
  TODEElementsOwner *owner = Owner();
  // Without a manager or body the bare geometry stays, in no space, and initialized_ stays false.
  // A later call skips CreateGeom and wraps this same geometry, with any sizes set in between.
  if (!owner || !owner->ElementsManager() || !owner->ElementsBody())
    return;
  geomTransform_ = ODECreateGeomTransform(owner->ElementsManager()->Space());
  dGeomSetBody(geomTransform_, owner->ElementsBody());
  // Hands the wrapped geometry over to the transform, which is why DestroyGeometry destroys just
  // one of the two.
  dGeomTransformSetCleanup(geomTransform_, 1);
  dGeomTransformSetGeom(geomTransform_, geom_);
  // The transform is the geometry that sits in the space, so it is the one to carry the
  // participant.
  dGeomSetData(geomTransform_, owner->ElementsParticipant());
  // The wrapped geometry has no body of its own, so its pose counts as an offset within the
  // transform, that is, in the body's frame.
  AlignGeomToMatrix(localMatrix_);
  initialized_ = true;
}

// The mass starts centred on the origin along the element's own axes, and is then turned and moved
// into the body's frame. The order matters because dMassRotate turns about the origin: an element
// at (1, 0, 0) turned 90 degrees about Z keeps its centre there, but moved first it would end at
// (0, 1, 0).
dMass TODEBaseElement::CalculateMass() {
  TODEMessageScope scope(this, [](const void *element) {
    return static_cast<const TODEBaseElement *>(element)->Label() + ", mass";
  });
  SetMassFromSize(mass_);
  dMatrix3 rotation;
  SceneToODERotation(localMatrix_, rotation);
  dMassRotate(&mass_, rotation);
  dMassTranslate(&mass_, localMatrix_[3].X, localMatrix_[3].Y, localMatrix_[3].Z);
  return mass_;
}

// The size has to reach the geometry before the mass is computed, since SetMassFromSize reads
// sizes back from it. When a width goes from 1 to 2, computing the mass first would read the 1
// back and lose the 2. Without a geometry the first two calls do nothing and the mass comes from
// the fields.
void TODEBaseElement::RebuildGeometry() {
  PassSizeToGeom();
  AlignGeomToMatrix(localMatrix_);
  CalculateMass();
}

void TODEBaseElement::AlignGeomToMatrix(const TMatrix &m) {
  if (!geom_)
    return;
  dGeomSetPosition(geom_, m[3].X, m[3].Y, m[3].Z);
  dMatrix3 rotation;
  SceneToODERotation(m, rotation);
  dGeomSetRotation(geom_, rotation);
}

// The order of the writes is the record's format. Each 0 is a version that ReadFromArchive checks
// at the same place, and derived classes append their own version and sizes after this part.
void TODEBaseElement::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(0);
  writer.WriteString(name_);
  writer.WriteInteger(0);
  position_.WriteToArchive(writer);
  direction_.WriteToArchive(writer);
  up_.WriteToArchive(writer);
  writer.WriteSingle(density_);
}

void TODEBaseElement::ReadFromArchive(TArchiveReader &reader) {
  reader.ReadVersionZero("TODEBaseElement");
  name_ = reader.ReadString();
  reader.ReadVersionZero("TODEBaseElement");
  position_.ReadFromArchive(reader);
  direction_.ReadFromArchive(reader);
  up_.ReadFromArchive(reader);
  for (const TCoordinates *c : {&position_, &direction_, &up_})
    RequireFinite(*c);
  density_ = reader.ReadSingle();
  // Records written before densities were checked may hold 0; one that is not a number or is
  // negative poisons every body it is part of.
  if (!std::isfinite(density_) || density_ < 0)
    throw EReadError(SInvalidPropertyValue);
  RebuildLocalMatrix();
}

// Box.

TODEElementBox::TODEElementBox(TArchiveCollection *collection) : TODEBaseElement(collection) {
  SetName(DisplayName());
}

void TODEElementBox::ReadBackSize() const {
  if (!geom_)
    return;
  dVector3 lengths;
  dGeomBoxGetLengths(geom_, lengths);
  width_ = static_cast<float>(lengths[0]);
  height_ = static_cast<float>(lengths[1]);
  depth_ = static_cast<float>(lengths[2]);
}

float TODEElementBox::BoxWidth() const {
  ReadBackSize();
  return width_;
}
float TODEElementBox::BoxHeight() const {
  ReadBackSize();
  return height_;
}
float TODEElementBox::BoxDepth() const {
  ReadBackSize();
  return depth_;
}

void TODEElementBox::SetBoxWidth(float v) {
  // The library takes all three lengths at once, so the other two are refreshed from the geometry
  // before they are passed back with the new one.
  ReadBackSize();
  width_ = CheckedSize(v, "BoxWidth");
  RebuildGeometry();
}
void TODEElementBox::SetBoxHeight(float v) {
  ReadBackSize();
  height_ = CheckedSize(v, "BoxHeight");
  RebuildGeometry();
}
void TODEElementBox::SetBoxDepth(float v) {
  ReadBackSize();
  depth_ = CheckedSize(v, "BoxDepth");
  RebuildGeometry();
}

dGeomID TODEElementBox::CreateGeom() { return ODECreateBox(nullptr, width_, height_, depth_); }

void TODEElementBox::SetMassFromSize(dMass &mass) {
  ReadBackSize();
  dMassSetBox(&mass, Density(), width_, height_, depth_);
}

void TODEElementBox::PassSizeToGeom() {
  if (geom_)
    dGeomBoxSetLengths(geom_, width_, height_, depth_);
}

void TODEElementBox::WriteToArchive(TArchiveWriter &writer) const {
  TODEBaseElement::WriteToArchive(writer);
  writer.WriteInteger(0);
  writer.WriteSingle(BoxWidth());
  writer.WriteSingle(BoxHeight());
  writer.WriteSingle(BoxDepth());
}

void TODEElementBox::ReadFromArchive(TArchiveReader &reader) {
  TODEBaseElement::ReadFromArchive(reader);
  reader.ReadVersionZero("TODEElementBox");
  width_ = ReadSize(reader);
  height_ = ReadSize(reader);
  depth_ = ReadSize(reader);
}

void TODEElementBox::RenderOutline() const {
  glPushMatrix();
  glMultMatrixf(LocalMatrix().Data());
  const float x = BoxWidth() / 2, y = BoxHeight() / 2, z = BoxDepth() / 2;
  glBegin(GL_LINES);
  // Three axes times four sign pairs give the twelve edges. For a box of 2 by 4 by 6, axis 0 with
  // a = -1 and b = 1 draws the edge from (-1, -2, 3) to (1, -2, 3).
  for (int axis = 0; axis < 3; ++axis)
    for (float a : {-1.f, 1.f})
      for (float b : {-1.f, 1.f}) {
        float from[3], to[3];
        from[axis] = -1;
        to[axis] = 1;
        from[(axis + 1) % 3] = to[(axis + 1) % 3] = a;
        from[(axis + 2) % 3] = to[(axis + 2) % 3] = b;
        glVertex3f(from[0] * x, from[1] * y, from[2] * z);
        glVertex3f(to[0] * x, to[1] * y, to[2] * z);
      }
  glEnd();
  glPopMatrix();
}

// Sphere.

TODEElementSphere::TODEElementSphere(TArchiveCollection *collection) : TODEBaseElement(collection) {
  SetName(DisplayName());
}

float TODEElementSphere::Radius() const {
  if (geom_)
    radius_ = static_cast<float>(dGeomSphereGetRadius(geom_));
  return radius_;
}

void TODEElementSphere::SetRadius(float v) {
  radius_ = CheckedSize(v, "Radius");
  RebuildGeometry();
}

dGeomID TODEElementSphere::CreateGeom() { return ODECreateSphere(nullptr, radius_); }
void TODEElementSphere::SetMassFromSize(dMass &mass) { dMassSetSphere(&mass, Density(), Radius()); }
void TODEElementSphere::PassSizeToGeom() {
  if (geom_)
    dGeomSphereSetRadius(geom_, radius_);
}

void TODEElementSphere::WriteToArchive(TArchiveWriter &writer) const {
  TODEBaseElement::WriteToArchive(writer);
  writer.WriteInteger(0);
  writer.WriteSingle(Radius());
}

void TODEElementSphere::ReadFromArchive(TArchiveReader &reader) {
  TODEBaseElement::ReadFromArchive(reader);
  reader.ReadVersionZero("TODEElementSphere");
  radius_ = ReadSize(reader);
}

namespace {

// A circle of the given radius in the plane spanned by axes a and b, centred at offset along c.
void DrawLoop(float radius, int a, int b, int c, float offset, float fromAngle = 0,
              float toAngle = 2 * M_PI) {
  constexpr int segments = 16;
  glBegin(GL_LINE_STRIP);
  // Seventeen points bound sixteen segments; the last lies at toAngle, which closes a full circle.
  for (int i = 0; i <= segments; ++i) {
    const float angle = fromAngle + (toAngle - fromAngle) * i / segments;
    float p[3] = {0, 0, 0};
    p[a] = radius * std::cos(angle);
    p[b] = radius * std::sin(angle);
    p[c] = offset;
    glVertex3fv(p);
  }
  glEnd();
}

} // namespace

void TODEElementSphere::RenderOutline() const {
  glPushMatrix();
  glMultMatrixf(LocalMatrix().Data());
  const float r = Radius();
  // Circles of latitude without the poles, i = 0 and 16, where the radius would shrink to 0. At i
  // = 8 the latitude is 0 and the circle has the full radius.
  for (int i = 1; i < 16; ++i) {
    const float latitude = static_cast<float>(M_PI) * i / 16 - static_cast<float>(M_PI) / 2;
    DrawLoop(r * std::cos(latitude), 0, 1, 2, r * std::sin(latitude));
  }
  // Each loop is a full circle through both poles, so half a turn in steps of 11.25 degrees covers
  // the sphere.
  for (int i = 0; i < 16; ++i) {
    glPushMatrix();
    glRotatef(180.0f * i / 16, 0, 0, 1);
    DrawLoop(r, 0, 2, 1, 0);
    glPopMatrix();
  }
  glPopMatrix();
}

// Capsule: its axis is the element's Z.

TODEElementCapsule::TODEElementCapsule(TArchiveCollection *collection) : TODEBaseElement(collection) {
  SetName(DisplayName());
}

void TODEElementCapsule::ReadBackSize() const {
  if (!geom_)
    return;
  // The library writes dReal, which need not be float, so the values pass through locals.
  dReal radius, length;
  dGeomCCylinderGetParams(geom_, &radius, &length);
  radius_ = static_cast<float>(radius);
  length_ = static_cast<float>(length);
}

float TODEElementCapsule::Radius() const {
  ReadBackSize();
  return radius_;
}
float TODEElementCapsule::Length() const {
  ReadBackSize();
  return length_;
}
void TODEElementCapsule::SetRadius(float v) {
  ReadBackSize();
  radius_ = CheckedSize(v, "Radius");
  RebuildGeometry();
}
void TODEElementCapsule::SetLength(float v) {
  ReadBackSize();
  // A capsule of length 0 is a sphere.
  length_ = CheckedSize(v, "Length", true);
  RebuildGeometry();
}

dGeomID TODEElementCapsule::CreateGeom() { return ODECreateCCylinder(nullptr, radius_, length_); }

void TODEElementCapsule::SetMassFromSize(dMass &mass) {
  ReadBackSize();
  // The 3 names Z as the capsule's long axis, matching the outline.
  dMassSetCapsule(&mass, Density(), 3, radius_, length_);
}

void TODEElementCapsule::PassSizeToGeom() {
  if (geom_)
    dGeomCCylinderSetParams(geom_, radius_, length_);
}

void TODEElementCapsule::WriteToArchive(TArchiveWriter &writer) const {
  TODEBaseElement::WriteToArchive(writer);
  writer.WriteInteger(0);
  writer.WriteSingle(Radius());
  writer.WriteSingle(Length());
}

void TODEElementCapsule::ReadFromArchive(TArchiveReader &reader) {
  TODEBaseElement::ReadFromArchive(reader);
  reader.ReadVersionZero("TODEElementCapsule");
  radius_ = ReadSize(reader);
  length_ = ReadSize(reader);
}

void TODEElementCapsule::RenderOutline() const {
  glPushMatrix();
  glMultMatrixf(LocalMatrix().Data());
  // Length is the distance between the centres of the caps and leaves out the caps themselves:
  // with radius 1 and length 4 the capsule reaches from -3 to 3 along Z.
  const float r = Radius(), half = Length() / 2;
  for (float z : {-half, 0.f, half})
    DrawLoop(r, 0, 1, 2, z);
  glBegin(GL_LINES);
  for (int i = 0; i < 4; ++i) {
    const float angle = static_cast<float>(M_PI) * i / 2;
    glVertex3f(r * std::cos(angle), r * std::sin(angle), -half);
    glVertex3f(r * std::cos(angle), r * std::sin(angle), half);
  }
  glEnd();
  for (float sign : {-1.f, 1.f}) {
    glPushMatrix();
    glTranslatef(0, 0, sign * half);
    // DrawLoop puts the sine on Z, so angles from 0 to pi bulge upwards for the top cap, and pi to
    // 2 pi downwards for the bottom one.
    const float from = sign > 0 ? 0 : static_cast<float>(M_PI);
    DrawLoop(r, 0, 2, 1, 0, from, from + static_cast<float>(M_PI));
    DrawLoop(r, 1, 2, 0, 0, from, from + static_cast<float>(M_PI));
    glPopMatrix();
  }
  glPopMatrix();
}

void RegisterODEElementClasses() {
  RegisterArchiveItemClass<TODEElementBox>("TODEElementBox");
  RegisterArchiveItemClass<TODEElementSphere>("TODEElementSphere");
  RegisterArchiveItemClass<TODEElementCapsule>("TODEElementCapsule");
}

} // namespace driftfield
