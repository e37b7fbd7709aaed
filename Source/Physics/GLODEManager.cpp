/*
 * Runs an ODE world for the participants, joints, step listeners and custom colliders that
 * register with it. One call of Step sweeps the space for touching pairs and stores their
 * contacts. It then lets the collision handlers judge each contact, turns the accepted ones into
 * contact joints, moves the world, and lets listeners and participants follow. Handlers run only
 * after the sweep, from the stored list, so they may make a participant leave or even free the
 * manager. The pending contacts, the rolling friction list and the contact joint group are working
 * state of a step, while the settings are checked on entry and stay until changed.
 */
#include <driftfield/Physics/GLODEManager.h>

#include <driftfield/Physics/GLODEJoints.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include "Internal/ODEPairSweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace driftfield {

namespace {

// Takes out the first match and keeps the order of the rest. An item that is not in the list is
// ignored, so unregistering twice does no harm.
template <typename T> void RemoveFirst(std::vector<T *> &list, T *item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end())
    list.erase(it);
}

} // namespace

TGLODEManager::TGLODEManager(TComponent *owner)
    : TComponent(owner), pairSweep_(std::make_unique<TODEPairSweep>()) {
  world_ = dWorldCreate();
  space_ = dHashSpaceCreate(nullptr);
  contactGroup_ = dJointGroupCreate(100);
  // A slight constraint softness keeps the solver's equations away from singular when joints or
  // contacts are redundant.
  dWorldSetCFM(world_, 0.00001);
  ManagerRegistry().Register(this);
}

TGLODEManager::~TGLODEManager() {
  // Set when a Step is still running on this manager further up the stack. The flag lives in that
  // Step's frame, so it can still be read after the manager is gone.
  if (destroyedInStep_)
    *destroyedInStep_ = true;
  BeginDestruction();
  // Bound objects may outlive their manager (the form frees it before the scene): tell them
  // that their manager and its bodies are gone, so that they never reach for either again.
  const std::vector<TODEParticipant *> bound = objects_;
  for (TODEParticipant *object : bound)
    object->ManagerDestroyed();
  // A copy is walked because each joint's ManagerDestroyed calls Finalize, which calls
  // UnregisterJoint and erases from joints_ during the loop. The world must still stand here,
  // since Finalize also destroys the library's joint.
  const std::vector<TODEBaseJoint *> boundJoints = joints_;
  for (TODEBaseJoint *joint : boundJoints)
    joint->ManagerDestroyed();
  objects_.clear();
  joints_.clear();
  stepListeners_.clear();
  rollingFrictionList_.clear();
  pendingContacts_.clear();
  // Contact joints belong to the world, so they and their group go before it. The space goes
  // before the world too and takes the geometries still in it along.
  dJointGroupEmpty(contactGroup_);
  dJointGroupDestroy(contactGroup_);
  dSpaceDestroy(space_);
  dWorldDestroy(world_);
  ManagerRegistry().Deregister(this);
}

void TGLODEManager::SetGravity(const TAffineVector &gravity) {
  // Checked before anything is stored, so a refused vector leaves the old gravity in force in both
  // the field and the world.
  if (!std::isfinite(gravity.X) || !std::isfinite(gravity.Y) || !std::isfinite(gravity.Z))
    throw EInvalidArgument(ClassName() + " " + Name() + ": Gravity (" + NumberText(gravity.X) + ", " +
                           NumberText(gravity.Y) + ", " + NumberText(gravity.Z) +
                           ") is not a finite vector: give finite units per second squared");
  if (gravity == gravity_)
    return;
  gravity_ = gravity;
  dWorldSetGravity(world_, gravity_.X, gravity_.Y, gravity_.Z);
}

void TODEAutoDisable::Check() const {
  auto check = [](double value, const char *name) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with negative values. Infinity needs the second test.
    if (!(value >= 0) || !std::isfinite(value))
      throw EInvalidArgument(std::string(name) + ": " + std::to_string(value) +
                             " is not a speed or time (it must be finite and not negative)");
  };
  check(LinearThreshold, "AutoDisableLinearThreshold");
  check(AngularThreshold, "AutoDisableAngularThreshold");
  check(Time, "AutoDisableTime");
  if (Steps < 0)
    throw EInvalidArgument("AutoDisableSteps: " + std::to_string(Steps) + " is not a number of steps");
}

void TGLODEManager::SetAutoDisable(const TODEAutoDisable &settings) {
  // Throws before any field or world setting changes, so the settings are taken as a whole or not
  // at all.
  settings.Check();
  if (settings == autoDisable_)
    return;
  autoDisable_ = settings;
  dWorldSetAutoDisableFlag(world_, settings.Enabled ? 1 : 0);
  dWorldSetAutoDisableLinearThreshold(world_, settings.LinearThreshold);
  dWorldSetAutoDisableAngularThreshold(world_, settings.AngularThreshold);
  dWorldSetAutoDisableSteps(world_, settings.Steps);
  dWorldSetAutoDisableTime(world_, settings.Time);
  // The library copies the world's defaults into a body when the body is made, so later changes do
  // not reach existing bodies by themselves. The participants are told so that they can follow.
  for (TODEParticipant *object : objects_)
    object->AutoDisableDefaultsChanged();
}

void TGLODEManager::SetAutoDisableFlag(bool enabled) { SetAutoDisableMember(&TODEAutoDisable::Enabled, enabled); }
void TGLODEManager::SetAutoDisableLinearThreshold(double threshold) {
  SetAutoDisableMember(&TODEAutoDisable::LinearThreshold, threshold);
}
void TGLODEManager::SetAutoDisableAngularThreshold(double threshold) {
  SetAutoDisableMember(&TODEAutoDisable::AngularThreshold, threshold);
}
void TGLODEManager::SetAutoDisableSteps(int steps) { SetAutoDisableMember(&TODEAutoDisable::Steps, steps); }
void TGLODEManager::SetAutoDisableTime(double seconds) { SetAutoDisableMember(&TODEAutoDisable::Time, seconds); }

void TGLODEManager::SetFastIterations(int value) {
  if (value < 1)
    throw EInvalidArgument(ClassName() + " " + Name() + ": FastIterations " + std::to_string(value) +
                           " is not a number of iterations: give at least 1");
  // Only kept here; StepWorld hands it to the world before each fast step, so a change counts from
  // the next one.
  fastIterations_ = value;
}

void TGLODEManager::SetMaxContactsPerStep(int count) {
  if (count < 1)
    throw EInvalidArgument(ClassName() + " " + Name() + ": MaxContactsPerStep " + std::to_string(count) +
                           " is not a number of contacts: give at least 1");
  maxContactsPerStep_ = count;
}

void TGLODEManager::SetContactsPerPair(int count) {
  // The upper bound is the size of the contact array on Collide's stack, and the lower one is
  // there because dCollide must be asked for at least one contact.
  if (count < 1 || count > MaxContactsPerPair)
    throw EInvalidArgument(ClassName() + " " + Name() + ": ContactsPerPair " + std::to_string(count) +
                           " is not between 1 and " + std::to_string(MaxContactsPerPair));
  contactsPerPair_ = count;
}

void TGLODEManager::RegisterStepListener(TODEStepListener *listener) {
  // A listener registered twice is kept once, or it would hear each phase of a step twice.
  if (std::find(stepListeners_.begin(), stepListeners_.end(), listener) == stepListeners_.end())
    stepListeners_.push_back(listener);
}

void TGLODEManager::UnregisterStepListener(TODEStepListener *listener) { std::erase(stepListeners_, listener); }

void TGLODEManager::RegisterCustomCollider(TODECustomCollider *collider) {
  const int geomClass = collider->GeomClass();
  // A newcomer replaces an earlier collider of the same geometry class, and registering the same
  // one again moves it to the end. A negative class counts as none yet, so such colliders do not
  // displace one another.
  std::erase_if(customColliders_, [collider, geomClass](TODECustomCollider *c) {
    return c == collider || (geomClass >= 0 && c->GeomClass() == geomClass);
  });
  customColliders_.push_back(collider);
}

void TGLODEManager::UnregisterCustomCollider(TODECustomCollider *collider) {
  std::erase(customColliders_, collider);
}

// Returns null when no collider serves the geometry's class, and the pair then goes to the
// library's own dCollide.
TODECustomCollider *TGLODEManager::CustomColliderOf(dGeomID geom) const {
  const int geomClass = dGeomGetClass(geom);
  for (TODECustomCollider *collider : customColliders_)
    if (collider->GeomClass() == geomClass)
      return collider;
  return nullptr;
}

void TGLODEManager::UnregisterObject(TODEParticipant *object) {
  RemoveFirst(objects_, object);
  ForgetParticipant(object);
}

void TGLODEManager::ForgetParticipant(TODEParticipant *participant) {
  // A participant is listed once per contact, so every entry has to go; ApplyRollingFriction would
  // otherwise ask a departed participant for its body.
  std::erase(rollingFrictionList_, participant);
  // Left in place, so that the handling loop keeps its place.
  for (TPendingContact &pending : pendingContacts_)
    if (pending.Object1 == participant || pending.Object2 == participant)
      pending.Dropped = true;
}
void TGLODEManager::UnregisterJoint(TODEBaseJoint *joint) { RemoveFirst(joints_, joint); }

void TGLODEManager::Step(double deltaTime) {
  // Zero means paused: no listener is called, nothing moves, and the times of the last real step
  // stay.
  if (deltaTime == 0)
    return;
  // The negated comparison refuses NaN as well as negative times.
  if (!(deltaTime > 0) || !std::isfinite(deltaTime))
    throw EInvalidArgument(ClassName() + " " + Name() + ": Step(" + NumberText(deltaTime) +
                           ") is not a step: give a positive, finite time in seconds (0 pauses)");
  if (deltaTime < MinStepSize)
    throw EInvalidArgument(ClassName() + " " + Name() + ": Step(" + NumberText(deltaTime) +
                           ") is shorter than the shortest step the library takes, " +
                           NumberText(MinStepSize) + " s: give a longer step, or 0 to pause");
  // Without it the library's stepper dies on its first use, with no word of why.
  if (!ODELibraryStarted())
    throw EInvalidOperation(ClassName() + " " + Name() +
                            ": Step needs the physics library set up, and no TODELibrary is alive: "
                            "create a TODELibrary before the first manager and keep it until the "
                            "last one is freed");
  using TClock = std::chrono::steady_clock;
  const TClock::time_point started = TClock::now();
  // The pairs of a collider that takes runs go straight to it: its geometries have no body and
  // take any box.
  runCollider_ = nullptr;
  for (TODECustomCollider *collider : customColliders_)
    if (collider->TakesRuns() && collider->GeomClass() >= 0) {
      // The first registered collider that takes runs gets them; the pairs of the others go
      // through Collide one at a time.
      runCollider_ = collider;
      break;
    }
  // Collects the geometries' boxes first, so that the reach check can refuse a stray geometry
  // before any listener or handler has heard of this step.
  pairSweep_->Gather(space_, runCollider_);
  RequireGeometriesWithinReach();
  numContactJoints_ = 0;
  // Also cleared here because an error thrown by a handler leaves the former step's list behind.
  pendingContacts_.clear();
  contactsCapped_ = false;
  {
    // By index, as below: a listener keeps its place if it removes itself.
    for (std::size_t i = 0; i < stepListeners_.size(); ++i)
      stepListeners_[i]->CollisionStarting();
    // Tells the listeners from a destructor, so that they hear the end of collision even when the
    // sweep throws. An exception that leaves CollisionEnded would therefore end the program.
    struct TEnded {
      std::vector<TODEStepListener *> &Listeners;
      ~TEnded() {
        for (std::size_t i = 0; i < Listeners.size(); ++i)
          Listeners[i]->CollisionEnded();
      }
    } ended{stepListeners_};
    // Contacts are only gathered here, in pendingContacts_; no contact joint is made and no
    // collision handler runs until the sweep is over.
    pairSweep_->Collide(this, &NearCallback, &NearRun);
  }
  // An error handed to RaiseAfterCollision during the sweep comes out here, after the listeners
  // heard the end. The exchange empties the slot, or the next step would throw the same error
  // again.
  if (collisionError_) {
    pendingContacts_.clear();
    std::rethrow_exception(std::exchange(collisionError_, nullptr));
  }
  if (contactsCapped_)
    ReportWarning(ClassName() + " " + Name() + ": more contacts in one step than MaxContactsPerStep, " +
                  std::to_string(maxContactsPerStep_) +
                  ": the rest were dropped (bodies heaped at one place?); spread the bodies or raise "
                  "MaxContactsPerStep");
  {
    // A handler may free the manager: the flag on the stack outlives it and ends the step.
    // Put back on every way out, an error of a handler's included, but never into a manager
    // that is gone.
    struct TDestroyedFlag {
      // A reference to the manager's destroyedInStep_, which must not be touched once the manager
      // is gone. Outer keeps the value found there, the flag of an enclosing Step or null.
      bool *&Slot;
      bool *const Outer;
      bool Destroyed = false;
      explicit TDestroyedFlag(bool *&slot) : Slot(slot), Outer(slot) { Slot = &Destroyed; }
      ~TDestroyedFlag() {
        // With the manager alive the slot gets its former value back. With it gone only the outer
        // flag is written, which lies on the stack, so that an enclosing Step ends as well.
        if (!Destroyed)
          Slot = Outer;
        else if (Outer)
          *Outer = true;
      }
    } flag(destroyedInStep_);
    // By index: a handler may forget participants (which blanks their entries) but never
    // collides, so the list does not grow meanwhile.
    for (std::size_t i = 0; i < pendingContacts_.size(); ++i) {
      HandleContact(pendingContacts_[i], flag.Destroyed);
      // Nothing of the manager may be used from here on, pendingContacts_ included, so the step
      // ends without clearing or timing anything.
      if (flag.Destroyed)
        return;
    }
  }
  pendingContacts_.clear();
  const TClock::time_point collided = TClock::now();
  // The contact joints exist by now and the bodies have not moved yet, so forces a listener adds
  // here act in this very step.
  for (std::size_t i = 0; i < stepListeners_.size(); ++i)
    stepListeners_[i]->WorldStepping(deltaTime);
  StepWorld(deltaTime);
  const TClock::time_point stepped = TClock::now();
  // Contacts hold for one step only. Left in the group, they would go on pushing at places where
  // the bodies no longer touch.
  dJointGroupEmpty(contactGroup_);
  // By index: a listener may not add listeners, but keeps its place if it removes itself.
  for (std::size_t i = 0; i < stepListeners_.size(); ++i)
    stepListeners_[i]->WorldStepped(deltaTime);
  // Walks objects_ itself, unlike the loops by index above, so AlignAfterStep must not register or
  // unregister participants.
  for (TODEParticipant *object : objects_)
    object->AlignAfterStep();
  // Comes after the world step, so the slowed spin is what the next step starts from.
  ApplyRollingFriction();
  // The collision time includes the contact handlers, and the world time includes the
  // WorldStepping listeners. The total also covers the work after the world step, so it is more
  // than the two together.
  const std::chrono::duration<double> collision = collided - started, world = stepped - collided,
                                      total = TClock::now() - started;
  stepTimes_ = {collision.count(), world.count(), total.count()};
}

void TGLODEManager::StepWorld(double deltaTime) {
  TODEMessageScope scope(this, [](const void *manager) {
    const auto *self = static_cast<const TGLODEManager *>(manager);
    return self->ClassName() + " " + self->Name() + ", world step";
  });
  int stepped;
  // The quick stepper approximates by iterating, which costs accuracy but takes far less time and
  // memory than dWorldStep when there are many contacts.
  if (stepFast_) {
    dWorldSetQuickStepNumIterations(world_, fastIterations_);
    stepped = dWorldQuickStep(world_, deltaTime);
  } else {
    stepped = dWorldStep(world_, deltaTime);
  }
  if (!stepped) {
    // The exception skips the emptying in Step, so the contact joints are removed here, or they
    // would still act in the next step.
    dJointGroupEmpty(contactGroup_);
    throw Exception(
        ClassName() + " " + Name() + ": the world step failed (the library could not take the memory " +
        "for " + std::to_string(objects_.size()) + " objects and " + std::to_string(numContactJoints_) +
        " contacts); nothing moved: lower MaxContactsPerStep, use StepFast, or spread the bodies");
  }
}

// Asked before a pair or a run, not for each contact, so the list may pass the limit. With a limit
// of 100, 99 pending contacts and 4 per pair, one more pair may bring it to 103; the next pair is
// refused and sets the flag for the warning.
bool TGLODEManager::ContactCapReached() {
  if (pendingContacts_.size() < static_cast<std::size_t>(maxContactsPerStep_))
    return false;
  contactsCapped_ = true;
  return true;
}

void TGLODEManager::RequireGeometriesWithinReach() const {
  for (const TODEPairSweep::TBox &box : pairSweep_->Boxes()) {
    const dReal *bounds = box.Bounds;
    // A geometry of unbounded extent (the terrain collider's) the space handles apart.
    const bool endless = std::all_of(bounds, bounds + 6, [](dReal v) { return std::isinf(v); }) &&
                         bounds[0] < 0 && bounds[1] > 0 && bounds[2] < 0 && bounds[3] > 0 && bounds[4] < 0 &&
                         bounds[5] > 0;
    // Only a box that is infinite in all six directions is passed over. One that runs from minus
    // to plus infinity in X and Y but from 0 to 5 in Z is refused below at its first bound.
    if (endless)
      continue;
    // The bounds come as minimum and maximum for each axis in turn. The negated comparison catches
    // NaN, which a plain "greater than" would let through.
    for (int k = 0; k < 6; ++k)
      if (!(std::fabs(bounds[k]) < CollisionReach)) {
        char text[160];
        std::snprintf(text, sizeof text, "(%g .. %g, %g .. %g, %g .. %g)", bounds[0], bounds[1], bounds[2],
                      bounds[3], bounds[4], bounds[5]);
        throw Exception(ClassName() + " " + Name() + ": a geometry at " + text +
                        " lies beyond the reach of collision, " +
                        std::to_string(static_cast<long>(CollisionReach)) + " units from the origin");
      }
  }
}

// The first error is kept and later ones are dropped; the sweep itself goes on, and Step throws
// the error afterwards.
void TGLODEManager::RaiseAfterCollision(std::exception_ptr error) {
  if (!collisionError_)
    collisionError_ = std::move(error);
}

void TGLODEManager::NearCallback(void *data, dGeomID o1, dGeomID o2) {
  static_cast<TGLODEManager *>(data)->Collide(o1, o2);
}

void TGLODEManager::Collide(dGeomID o1, dGeomID o2) {
  if (ContactCapReached())
    return;
  dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
  // Bodies held together by a joint do not collide, since parts that meet at a hinge would
  // otherwise push each other apart. This step's contact joints are not made yet, so they play no
  // part in the test.
  if (b1 && b2 && dAreConnected(b1, b2))
    return;

  dContact contacts[MaxContactsPerPair];
  // Only the entries that can be filled are cleared. The colliders write the geometry part of each
  // entry and use the size of a whole dContact as the stride.
  std::memset(contacts, 0, contactsPerPair_ * sizeof(dContact));
  // A geometry of a custom class comes second, as the library hands an endless one; a bounded
  // one may come first, and the pair is turned.
  int n = -1;
  if (!customColliders_.empty()) {
    TODECustomCollider *collider = CustomColliderOf(o2);
    if (!collider && (collider = CustomColliderOf(o1))) {
      // The bodies turn with the geometries: a contact's normal is given relative to the first
      // geometry, and the joint is later attached in the same order.
      std::swap(o1, o2);
      std::swap(b1, b2);
    }
    if (collider)
      n = collider->CollidePair(o1, o2, contactsPerPair_, &contacts[0].geom, sizeof(dContact));
  }
  // A negative count means that no custom collider took the pair. Zero is a real answer, no
  // contact, and must not lead to a second test.
  if (n < 0)
    n = dCollide(o1, o2, contactsPerPair_, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i)
    pendingContacts_.emplace_back(TODEParticipant::OfGeom(o1), TODEParticipant::OfGeom(o2), b1, b2,
                                  contacts[i].geom);
}

void TGLODEManager::NearRun(void *data, dGeomID terrain, const dGeomID *shapes, int count) {
  static_cast<TGLODEManager *>(data)->CollideRun(terrain, shapes, count);
}

void TGLODEManager::CollideRun(dGeomID terrain, const dGeomID *shapes, int count) {
  // Asked once for the whole run, so a long run may pass the limit by more than one pair's
  // contacts.
  if (ContactCapReached())
    return;
  // The boxes of bodies on the terrain, the most common pairs of a world with many bodies, go
  // to its collider together; the others one by one, in their places.
  runCounts_.resize(static_cast<std::size_t>(count));
  // One flat array with a fixed share for each shape: 3 shapes at 4 contacts each need 12 places,
  // and those of shape 2 start at 8. Shares that are not filled are left unread, as the counts
  // tell.
  runContacts_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(contactsPerPair_));
  runCollider_->CollideRun(shapes, count, terrain, contactsPerPair_, runContacts_.data(), runCounts_.data());
  TODEParticipant *terrainObject = TODEParticipant::OfGeom(terrain);
  for (int k = 0; k < count; ++k) {
    const int n = runCounts_[static_cast<std::size_t>(k)];
    // A negative count hands the shape back to the pairwise path, which asks for the limit again
    // and adds its own contacts, so the order of the shapes is kept.
    if (n < 0) {
      Collide(shapes[k], terrain);
      continue;
    }
    TODEParticipant *object = TODEParticipant::OfGeom(shapes[k]);
    dBodyID body = dGeomGetBody(shapes[k]);
    const dContactGeom *found =
        &runContacts_[static_cast<std::size_t>(k) * static_cast<std::size_t>(contactsPerPair_)];
    // The terrain side gets a null body, so there is no connection between bodies to test here as
    // there is in Collide.
    for (int i = 0; i < n; ++i)
      pendingContacts_.emplace_back(object, terrainObject, body, nullptr, found[i]);
  }
}

// Lets the handlers see one stored contact and makes its joint unless it was refused. The flag is
// a reference into Step's frame: once a handler has freed the manager, pending is gone too, so
// each call is followed by a test of the flag before anything else is read.
void TGLODEManager::HandleContact(TPendingContact &pending, const bool &destroyed) {
  if (pending.Dropped)
    return;
  TODEParticipant *object1 = pending.Object1, *object2 = pending.Object2;
  dContact &contact = pending.Contact;
  bool handleCollision = true;
  if (object1 && object2) {
    // Done before the handlers run, so that they find the combined surface and can change it for
    // this contact.
    CombineSurfaces(object1, object2, contact);
    if (OnCollision) {
      OnCollision(this, object1, object2, contact, handleCollision);
      if (destroyed)
        return;
    }
    // Object handlers see the contact even when the manager's handler dropped it; objects
    // before behaviours. Once a handler made either participant leave, neither hears more.
    for (auto kind : {TODEParticipant::TKind::pkObject, TODEParticipant::TKind::pkBehaviour}) {
      // The outer loop sets the order by kind: if object1 is a behaviour and object2 an object,
      // object2 hears first. Dropped is read anew before each call, since the handler before may
      // have made either one leave.
      if (!pending.Dropped && object1->Kind() == kind && object1->OnCollision) {
        object1->OnCollision(this, object2, contact);
        if (destroyed)
          return;
      }
      if (!pending.Dropped && object2->Kind() == kind && object2->OnCollision) {
        object2->OnCollision(this, object1, contact);
        if (destroyed)
          return;
      }
    }
    // Its body may have gone with it.
    if (pending.Dropped)
      return;
  } else {
    // With a geometry that has no participant there is no surface to combine and nobody to ask.
    // Mode 0 switches the optional surface effects off, so mu alone counts.
    contact.surface.mode = 0;
    contact.surface.mu = 1000;
  }
  if (handleCollision) {
    // Made in the contact group so that one call removes all of them after the step. A null body
    // in the attachment stands for the fixed world.
    dJointID joint = dJointCreateContact(world_, contactGroup_, &contact);
    dJointAttach(joint, pending.Body1, pending.Body2);
    ++numContactJoints_;
  }
}

void TGLODEManager::CombineSurfaces(TODEParticipant *object1, TODEParticipant *object2, dContact &contact) {
  if (!object1 || !object2)
    return;
  const dSurfaceParameters &s1 = object1->Surface().SurfaceParams;
  const dSurfaceParameters &s2 = object2->Surface().SurfaceParams;
  dSurfaceParameters &s = contact.surface;
  // An effect switched on by either side holds for the contact, but its strength is still the mean
  // of both: a bounce of 0.8 against 0 gives 0.4.
  s.mode = s1.mode | s2.mode;
  s.mu = (s1.mu + s2.mu) * 0.5;
  s.mu2 = (s1.mu2 + s2.mu2) * 0.5;
  s.bounce = (s1.bounce + s2.bounce) * 0.5;
  s.bounce_vel = (s1.bounce_vel + s2.bounce_vel) * 0.5;
  s.soft_erp = (s1.soft_erp + s2.soft_erp) * 0.5;
  s.soft_cfm = (s1.soft_cfm + s2.soft_cfm) * 0.5;
  s.motion1 = (s1.motion1 + s2.motion1) * 0.5;
  s.motion2 = (s1.motion2 + s2.motion2) * 0.5;
  s.slip1 = (s1.slip1 + s2.slip1) * 0.5;
  s.slip2 = (s1.slip2 + s2.slip2) * 0.5;
  // A participant without a body has no spin to slow. The entry is made before the handlers are
  // asked, so a contact they refuse still counts for rolling friction.
  if (object1->Surface().RollingFrictionEnabled() && object1->ParticipantBody())
    rollingFrictionList_.push_back(object1);
  if (object2->Surface().RollingFrictionEnabled() && object2->ParticipantBody())
    rollingFrictionList_.push_back(object2);
}

// Scales each listed body's spin by 1 - coefficient / mass. With mass 10 and coefficient 1, two
// contacts leave 0.9 * 0.9 = 0.81 of the spin; a coefficient of 12 would give -0.2, which is
// raised to 0.
void TGLODEManager::ApplyRollingFriction() {
  // Once per contact the object took part in.
  for (TODEParticipant *object : rollingFrictionList_) {
    dBodyID body = object->ParticipantBody();
    dMass mass;
    dBodyGetMass(body, &mass);
    // A coefficient past the body's mass stops the spin; it never turns it round.
    const float factor = static_cast<float>(
        std::max(0.0L, 1.0L - static_cast<long double>(object->Surface().RollingFrictionCoeff()) /
                                  static_cast<long double>(mass.mass)));
    const dReal *w = dBodyGetAngularVel(body);
    dBodySetAngularVel(body, w[0] * factor, w[1] * factor, w[2] * factor);
  }
  rollingFrictionList_.clear();
}

// Ties the published names to the manager's setters, so that values given by name meet the same
// checks as those set from code. The name AutoDisable stands for the on/off flag alone;
// thresholds, steps and time have names of their own.
void PublishODEManager() {
  const std::string c = "TGLODEManager";
  PublishedClasses().Class(c);
  RegisterComponentClass<TGLODEManager>(c);
  PublishSetter(c, "StepFast", &TGLODEManager::SetStepFast);
  PublishSetter(c, "FastIterations", &TGLODEManager::SetFastIterations);
  PublishSetter(c, "MaxContactsPerStep", &TGLODEManager::SetMaxContactsPerStep);
  PublishSetter(c, "Gravity", &TGLODEManager::SetGravity);
  PublishSetter(c, "AutoDisable", &TGLODEManager::SetAutoDisableFlag);
  PublishSetter(c, "AutoDisableLinearThreshold", &TGLODEManager::SetAutoDisableLinearThreshold);
  PublishSetter(c, "AutoDisableAngularThreshold", &TGLODEManager::SetAutoDisableAngularThreshold);
  PublishSetter(c, "AutoDisableSteps", &TGLODEManager::SetAutoDisableSteps);
  PublishSetter(c, "AutoDisableTime", &TGLODEManager::SetAutoDisableTime);
}

} // namespace driftfield
