#pragma once

#include <driftfield/Physics/GLODEParticipant.h>
#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Math/VectorTypes.h>

#include <ode/ode.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace driftfield {

class TODEBaseJoint;
class TODEPairSweep;

/// Told by the manager after every world step, before the objects follow their bodies: the
/// terrain collider checks there that no fast body went through the ground.
class TODEStepListener {
public:
  virtual ~TODEStepListener() = default;
  /// The pairs of geometries are about to be tested, and (Ended) have been, also when the
  /// pass failed. Nothing else runs in between: what a listener reads of the scene for its
  /// tests holds for the whole pass.
  virtual void CollisionStarting() {}
  virtual void CollisionEnded() {}
  /// The contacts are made and the world is about to be stepped by deltaTime seconds.
  virtual void WorldStepping(double deltaTime) = 0;
  /// The world has just been stepped by deltaTime seconds.
  virtual void WorldStepped(double deltaTime) = 0;
};

/// The contacts of geometries of a class of one's own (made with dCreateGeomClass) with the
/// bodies' shapes, answered for the manager instead of the library's dispatch. Register one
/// with a manager for its class; the manager asks it for every pair with a geometry of that
/// class, the shape first.
class TODECustomCollider {
public:
  virtual ~TODECustomCollider() = default;
  /// The geometry class it answers for; -1 for none (now).
  virtual int GeomClass() const = 0;
  /// The contacts of shape with geom (of GeomClass), as dCollide(shape, geom, flags, contacts,
  /// stride) writes them: at most the low 16 bits of flags, stride bytes apart, the normal
  /// pointing into shape. -1 leaves the pair to the library.
  virtual int CollidePair(dGeomID shape, dGeomID geom, int flags, dContactGeom *contacts, int stride) = 0;
  /// Whether it takes runs of pairs (CollideRun): then its geometries have no body and take
  /// the shapes of any box, so that the manager hands it every shape whose box meets its own,
  /// in runs, without the library's pair test.
  virtual bool TakesRuns() const { return false; }
  /// The pairs of count shapes with geom at once: counts[k] contacts of shapes[k] at contacts +
  /// k * room, as CollidePair with room for room, or -1 for a pair left to CollidePair.
  virtual void CollideRun(const dGeomID *shapes, int count, dGeomID geom, int room, dContactGeom *contacts,
                          int *counts) {
    for (int k = 0; k < count; ++k)
      counts[k] = -1;
    (void)shapes, (void)geom, (void)room, (void)contacts;
  }
};

/// ODE's auto-disable (sleep) settings: a body whose linear and angular speeds stay below
/// their thresholds for Steps steps and Time seconds is disabled; it takes no part in the
/// world step, and the manager does not collide it with the static world or other sleeping
/// bodies. A contact with a moving body wakes it, as do the behaviours' force operations.
struct TODEAutoDisable {
  bool Enabled = false;            ///< Off by default: bodies never sleep.
  double LinearThreshold = 0.01;   ///< Linear speed, units per second.
  double AngularThreshold = 0.01;  ///< Angular speed, radians per second.
  int Steps = 10;                  ///< Steps the body must have kept below both thresholds.
  double Time = 0;                 ///< Seconds it must have kept below both thresholds.
  bool operator==(const TODEAutoDisable &) const = default;
  /// Refuses negative or not finite values, naming the one given (EInvalidArgument).
  void Check() const;
};

/// How long the parts of the last Step took, in seconds.
struct TODEStepTimes {
  double Collision = 0; ///< The collision pass: pairs found, colliders run, contact joints made.
  double World = 0;     ///< The world step (dWorldStep or dWorldQuickStep).
  double Total = 0;     ///< The whole Step.
};

/// Sees every contact before its joint is made; may change it, or clear handleCollision to drop it.
using TODECollisionEvent =
    std::function<void(TGLODEManager *sender, TODEParticipant *object1, TODEParticipant *object2,
                       dContact &contact, bool &handleCollision)>;

/// Owns one simulation: the world, a hash space and the group of contact joints of a step.
class TGLODEManager : public TComponent {
public:
  /// The most contacts SetContactsPerPair takes for one pair of geometries.
  static constexpr int MaxContactsPerPair = 8;
  /// How far from the origin, on each axis, a geometry may lie when the space collides. The
  /// library's hash space aborts the program on one beyond the reach of its integer cells, and
  /// no pass can order one placed at NaN: Step refuses such a step with an error instead.
  static constexpr double CollisionReach = 1e8;
  /// The shortest step Step takes, in seconds: the library divides by the step size, and a
  /// far shorter one makes it abort the program on contacts.
  static constexpr double MinStepSize = 1e-9;
  /// The contacts a step makes at most unless SetMaxContactsPerStep says otherwise: bodies
  /// heaped at one place make a contact for every pair of them, and the world step's memory
  /// and time grow with the square and cube of that number.
  static constexpr int DefaultMaxContactsPerStep = 20000;

  explicit TGLODEManager(TComponent *owner);
  ~TGLODEManager() override;
  std::string ClassName() const override { return "TGLODEManager"; }

  dWorldID World() const { return world_; }
  dSpaceID Space() const { return space_; }
  dJointGroupID ContactGroup() const { return contactGroup_; }

  const TAffineVector &Gravity() const { return gravity_; }
  /// Any change is passed on to the world; a component that is not finite is refused
  /// (EInvalidArgument), since it would make every body NaN at the next step.
  void SetGravity(const TAffineVector &gravity);

  bool StepFast() const { return stepFast_; }
  void SetStepFast(bool value) { stepFast_ = value; }
  int FastIterations() const { return fastIterations_; }
  /// The fast stepper's iterations: at least 1 (EInvalidArgument otherwise).
  void SetFastIterations(int value);
  int NumContactJoints() const { return numContactJoints_; }

  /// The world's auto-disable settings, which bodies take when they are made and behaviours
  /// that follow the manager's settings keep taking (see TGLODEDynamicBehaviour). Off by
  /// default.
  const TODEAutoDisable &AutoDisable() const { return autoDisable_; }
  /// Passes the settings to the world and to the bodies that follow it; turning sleep off
  /// wakes those bodies.
  void SetAutoDisable(const TODEAutoDisable &settings);
  void SetAutoDisableFlag(bool enabled);
  void SetAutoDisableLinearThreshold(double threshold);
  void SetAutoDisableAngularThreshold(double threshold);
  void SetAutoDisableSteps(int steps);
  void SetAutoDisableTime(double seconds);

  /// Contacts asked of each pair of geometries that meet: 1 by default. A box resting on its
  /// face on one contact rocks from corner to corner; with 4 it lies still, and can sleep.
  int ContactsPerPair() const { return contactsPerPair_; }
  /// EInvalidArgument outside 1 .. MaxContactsPerPair.
  void SetContactsPerPair(int count);

  /// The most contacts one step makes; those found past it are dropped, with a warning
  /// (ReportWarning) naming the manager and the count, once per step.
  int MaxContactsPerStep() const { return maxContactsPerStep_; }
  /// EInvalidArgument below 1.
  void SetMaxContactsPerStep(int count);
  /// Whether the last step found more contacts than MaxContactsPerStep.
  bool ContactsCapped() const { return contactsCapped_; }

  /// How long the parts of the last Step took.
  const TODEStepTimes &LastStepTimes() const { return stepTimes_; }

  TODECollisionEvent OnCollision;

  /// One simulation step of deltaTime seconds. A step of 0 (a paused cadencer, a time
  /// multiplier of 0) does nothing at all; a negative one, one that is not finite or one
  /// shorter than MinStepSize is refused (EInvalidArgument) before anything moves. A geometry
  /// beyond CollisionReach fails the step before anything moves, and so does a step taken
  /// while no TODELibrary is alive (EInvalidOperation: the library is not set up). A world
  /// step the library could not make (out of memory) is an error naming the manager, its
  /// bodies and contacts. A handler of OnCollision (or of a participant's) may free the
  /// manager: the step ends as that handler returns, and nothing more of it runs.
  void Step(double deltaTime);

  /// Listeners told after every world step (WorldStepped); a listener that goes away
  /// unregisters itself.
  void RegisterStepListener(TODEStepListener *listener);
  void UnregisterStepListener(TODEStepListener *listener);

  /// Colliders of geometry classes of one's own, one a class (a second for a class replaces
  /// the first); one that goes away unregisters itself.
  void RegisterCustomCollider(TODECustomCollider *collider);
  void UnregisterCustomCollider(TODECustomCollider *collider);

  void RegisterObject(TODEParticipant *object) { objects_.push_back(object); }
  /// Takes the object out of Objects and forgets it everywhere else (ForgetParticipant).
  void UnregisterObject(TODEParticipant *object);
  /// Drops every reference the manager holds to participant outside Objects: its rolling
  /// friction entries and the contacts of the current step not yet handled. A participant
  /// that leaves (unbinds or is freed, also from inside a collision handler) calls it.
  void ForgetParticipant(TODEParticipant *participant);
  void RegisterJoint(TODEBaseJoint *joint) { joints_.push_back(joint); }
  void UnregisterJoint(TODEBaseJoint *joint);
  const std::vector<TODEParticipant *> &Objects() const { return objects_; }
  const std::vector<TODEBaseJoint *> &Joints() const { return joints_; }
  const std::vector<TODEParticipant *> &RollingFrictionList() const { return rollingFrictionList_; }

  /// For colliders, which the library calls from inside the collision pass where no exception
  /// may pass: the error is kept and raised by Step once the pass is over, and the step is
  /// abandoned (no contact joints, no world step).
  void RaiseAfterCollision(std::exception_ptr error);

  /// Fills the contact's surface from the two owners' surfaces.
  void CombineSurfaces(TODEParticipant *object1, TODEParticipant *object2, dContact &contact);

private:
  // One of the sleep settings changed, the others kept.
  template <typename T> void SetAutoDisableMember(T TODEAutoDisable::*member, T value) {
    TODEAutoDisable settings = autoDisable_;
    settings.*member = value;
    SetAutoDisable(settings);
  }
  /// A contact found by the collision pass, waiting for its handlers and its joint. The
  /// handlers run once the pass is over: one that unbinds or frees a participant must not do
  /// so while the library walks the space.
  struct TPendingContact {
    /// The contact found, its surface and first friction direction empty. Made in its place in
    /// the list: a contact is a few hundred bytes, and one made aside and copied in took longer
    /// than finding it.
    TPendingContact(TODEParticipant *object1, TODEParticipant *object2, dBodyID body1, dBodyID body2,
                    const dContactGeom &geom)
        : Object1(object1), Object2(object2), Body1(body1), Body2(body2) {
      Contact.surface = {};
      Contact.geom = geom;
      Contact.fdir1[0] = Contact.fdir1[1] = Contact.fdir1[2] = Contact.fdir1[3] = 0;
    }
    TODEParticipant *Object1, *Object2;
    dBodyID Body1, Body2;
    dContact Contact;
    /// One of its participants left before the contact was handled.
    bool Dropped = false;
  };

  static void NearCallback(void *data, dGeomID o1, dGeomID o2);
  void Collide(dGeomID o1, dGeomID o2);
  /// The run collider's pairs with count shapes, in their order, as Collide(shapes[k], geom)
  /// each.
  static void NearRun(void *data, dGeomID terrain, const dGeomID *shapes, int count);
  void CollideRun(dGeomID terrain, const dGeomID *shapes, int count);
  /// destroyed: the running Step's flag; once a handler raised it, nothing more is touched.
  void HandleContact(TPendingContact &pending, const bool &destroyed);
  /// The custom collider of geom's class, or null.
  TODECustomCollider *CustomColliderOf(dGeomID geom) const;
  /// Over the boxes the sweep has just gathered.
  void RequireGeometriesWithinReach() const;
  void ApplyRollingFriction();
  /// Whether the contact cap is reached, noting it for the warning at the end of the pass.
  bool ContactCapReached();
  /// The world step, its failure raised as an error naming the manager.
  void StepWorld(double deltaTime);

  dWorldID world_ = nullptr;
  dSpaceID space_ = nullptr;
  dJointGroupID contactGroup_ = nullptr;
  TAffineVector gravity_;
  int numContactJoints_ = 0;
  std::vector<TODEParticipant *> objects_;
  std::vector<TODEBaseJoint *> joints_;
  std::vector<TODEParticipant *> rollingFrictionList_;
  std::vector<TPendingContact> pendingContacts_;
  /// What the run collider answered a run of pairs: each pair's count and its contacts.
  std::vector<int> runCounts_;
  std::vector<dContactGeom> runContacts_;
  std::unique_ptr<TODEPairSweep> pairSweep_;
  std::exception_ptr collisionError_;
  std::vector<TODEStepListener *> stepListeners_;
  std::vector<TODECustomCollider *> customColliders_;
  /// The one whose pairs go in runs in this step, or null.
  TODECustomCollider *runCollider_ = nullptr;
  TODEAutoDisable autoDisable_;
  int contactsPerPair_ = 1;
  TODEStepTimes stepTimes_;
  bool stepFast_ = false;
  int fastIterations_ = 5;
  int maxContactsPerStep_ = DefaultMaxContactsPerStep;
  bool contactsCapped_ = false;
  /// Set to a flag of the running Step, which the destructor raises: a handler that frees the
  /// manager ends the step.
  bool *destroyedInStep_ = nullptr;
};

/// Enters TGLODEManager in the component registry and publishes its properties (StepFast,
/// FastIterations, MaxContactsPerStep, Gravity, AutoDisable, AutoDisableLinearThreshold,
/// AutoDisableAngularThreshold, AutoDisableSteps, AutoDisableTime) to the form description.
void PublishODEManager();

} // namespace driftfield
