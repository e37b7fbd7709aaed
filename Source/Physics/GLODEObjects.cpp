/*
 * Ties scene objects to the manager's ODE world. For a dynamic object, Initialize builds a body
 * from the object's matrix and its elements, and Finalize undoes that; while bound, the body leads
 * and AlignObjectToBody copies its pose back after each step. A static object holds just a
 * geometry, which Finalize destroys. Both Finalize methods test each handle and null it, so they
 * can run again, as when an object is unbound first and destroyed later.
 */
#include <driftfield/Physics/GLODEObjects.h>

#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODEJoints.h>
#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include "Internal/RebindManager.h"

#include <GL/gl.h>

namespace driftfield {

TGLODEBaseObject::TGLODEBaseObject(TComponent *owner)
    : TBaseSceneObject(owner), TODEParticipant(TKind::pkObject) {}

void TGLODEBaseObject::SetManager(TGLODEManager *manager) { RebindManager(*this, manager_, manager); }

void TGLODEBaseObject::SetVisibleAtRunTime(bool visible) {
  if (visible == visibleAtRunTime_)
    return;
  visibleAtRunTime_ = visible;
  StructureChanged();
}

void TGLODEBaseObject::Notification(TComponent *component, TOperation operation) {
  // Goes first so that a manager being freed is let go through ManagerDestroyed, and so Finalize,
  // while its world still stands.
  manager_.Notification(component, operation);
  TBaseSceneObject::Notification(component, operation);
}

TGLODEStaticObject::~TGLODEStaticObject() {
  BeginDestruction();
  Finalize();
}

// The geometry leaves the space: left there it would collide on behalf of an object that is
// unbound or gone.
void TGLODEStaticObject::Finalize() {
  if (geom_)
    dGeomDestroy(geom_);
  geom_ = nullptr;
  // Contacts found earlier in a running step may still point to this object.
  if (manager_)
    manager_->ForgetParticipant(this);
  TGLODEBaseObject::Finalize();
}

TGLODEDynamicObject::TGLODEDynamicObject(TComponent *owner) : TGLODEBaseObject(owner) {}

// A virtual call in a destructor stops at this class, so this Finalize runs while elements_ and
// body_ still exist.
TGLODEDynamicObject::~TGLODEDynamicObject() { Finalize(); }

void TGLODEDynamicObject::Initialize() {
  if (!manager_ || body_ || initialized_)
    return;
  body_ = dBodyCreate(manager_->World());
  const TMatrix &m = AbsoluteMatrix();
  dBodySetPosition(body_, m[3].X, m[3].Y, m[3].Z);
  dMatrix3 rotation;
  SceneToODERotation(m, rotation);
  dBodySetRotation(body_, rotation);
  // Needs body_ set, since the elements reach it through ElementsBody.
  elements_.Initialize();
  dMass mass;
  dMassSetZero(&mass);
  // Masses add up and the centre is weighted by them: elements of 2 and 3 give 5, with the centre
  // nearer the second.
  for (int i = 0; i < elements_.Count(); ++i) {
    dMass element = elements_.Element(i)->CalculateMass();
    dMassAdd(&mass, &element);
  }
  {
    TODEMessageScope scope(this, [](const void *object) {
      const auto *self = static_cast<const TGLODEDynamicObject *>(object);
      return self->ClassName() + " " + self->Name() + ", mass";
    });
    ODESetBodyMass(body_, mass);
  }
  manager_->RegisterObject(this);
  initialized_ = true;
}

// As for a dynamic behaviour, the body and the geometries exist only while bound.
void TGLODEDynamicObject::Finalize() {
  // The elements go before the body they belong to.
  elements_.Finalize();
  if (manager_)
    manager_->UnregisterObject(this);
  if (body_)
    dBodyDestroy(body_);
  body_ = nullptr;
  TGLODEBaseObject::Finalize();
}

void TGLODEDynamicObject::AlignObjectToBody() {
  if (body_)
    SetMatrix(ODEToSceneMatrix(dBodyGetRotation(body_), dBodyGetPosition(body_)));
}

void TGLODEDynamicObject::DrawSelf(TRenderContextInfo &) {
  if (!VisibleAtRunTime() && !IsDesigning())
    return;
  // Saves the enable flags and the colour, which are what the lines below change.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(0.2f, 1, 0.2f);
  for (int i = 0; i < elements_.Count(); ++i)
    elements_.Element(i)->RenderOutline();
  glPopAttrib();
}

void PublishODEObjects() {
  const std::string base = "TGLODEBaseObject";
  PublishedClasses().Class(base, "TBaseSceneObject");
  PublishReference(base, "Manager", &TGLODEBaseObject::SetManager);
  PublishCollisionSurface(base, [](TComponent &o) -> TODECollisionSurface & {
    return PublishedAs<TGLODEBaseObject>(o).Surface();
  });
  // Not registered for creation, as Initialize is still pure here.
  PublishedClasses().Class("TGLODEStaticObject", base);

  const std::string dynamic = "TGLODEDynamicObject";
  PublishedClasses().Class(dynamic, base);
  RegisterComponentClass<TGLODEDynamicObject>(dynamic);
  PublishSetter(dynamic, "ODEElementsData", &TGLODEDynamicObject::SetODEElementsData);

  PublishedClasses().Class("TGLODEDummy", dynamic);
  RegisterComponentClass<TGLODEDummy>("TGLODEDummy");
}

} // namespace driftfield
