/*
 * Ties a scene object to a rigid body of the physics library. Initialize needs a bound manager: it
 * creates the body in the manager's world at the owner's place, sets up the elements, gives the
 * body their summed mass and registers the behaviour; Finalize undoes this. AlignOwnerToBody
 * carries the body's placement back to the owner, while PlaceBodyAtMatrix goes the other way.
 * Reading an archive yields just the manager's name, which Loaded turns into a binding. Sleep
 * settings are kept here, so they outlast the body and are applied again to each new one.
 */
#include <driftfield/Physics/GLODEBehaviours.h>

#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include "Internal/RebindManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace driftfield {

TGLODEBaseBehaviour::TGLODEBaseBehaviour(TArchiveCollection *collection)
    : TBehaviour(collection), TODEParticipant(TKind::pkBehaviour) {}

TGLODEBaseBehaviour::~TGLODEBaseBehaviour() = default;

void TGLODEBaseBehaviour::SetManager(TGLODEManager *manager) { RebindManager(*this, manager_, manager); }

void TGLODEBaseBehaviour::Loaded() {
  TBehaviour::Loaded();
  if (!managerName_.empty()) {
    if (auto *manager = ManagerRegistry().Find<TGLODEManager>(managerName_))
      SetManager(manager);
  }
  // The name only bridges the time between reading and this call, and is dropped whether or not a
  // manager was found.
  managerName_.clear();
}

void TGLODEBaseBehaviour::WriteToArchive(TArchiveWriter &writer) const {
  TBehaviour::WriteToArchive(writer);
  writer.WriteInteger(0);
  // A name read but not yet bound is kept, so that writing back loses nothing.
  writer.WriteString(manager_ ? manager_->Name() : managerName_);
}

void TGLODEBaseBehaviour::ReadFromArchive(TArchiveReader &reader) {
  TBehaviour::ReadFromArchive(reader);
  // Reads in the order WriteToArchive writes: the base record, a zero version, then the name. No
  // manager is looked up yet.
  reader.ReadVersionZero("TGLODEBaseBehaviour");
  managerName_ = reader.ReadString();
}

void TGLODEBaseBehaviour::ManagerDestroyed() {
  // Finalize runs while manager_ is still set, because the dynamic behaviour unregisters itself
  // through that pointer.
  Finalize();
  manager_ = nullptr;
}

TGLODEDynamicBehaviour::TGLODEDynamicBehaviour(TArchiveCollection *collection)
    : TGLODEBaseBehaviour(collection) {
  dMassSetZero(&mass_);
}

// Finalize has to be called at this level: once the base destructor runs, the elements and the
// override are gone.
TGLODEDynamicBehaviour::~TGLODEDynamicBehaviour() { Finalize(); }

void TGLODEDynamicBehaviour::Initialize() {
  // A second call, or one without a manager, changes nothing, so a behaviour never gets two
  // bodies.
  if (!manager_ || body_ || initialized_)
    return;
  body_ = dBodyCreate(manager_->World());
  if (TBaseSceneObject *owner = OwnerBaseSceneObject())
    PlaceBodyAtMatrix(owner->AbsoluteMatrix());
  dMassSetZero(&mass_);
  elements_.Initialize();
  // The mass is summed after the elements are initialised and then handed to the body, which
  // exists by now.
  CalculateMass();
  ApplyMassToBody();
  ApplyAutoDisable();
  // Forgets the placement of any earlier body, so that the next alignment writes to the owner even
  // if the new body sleeps.
  aligned_ = false;
  manager_->RegisterObject(this);
  initialized_ = true;
}

// Geometries or a body left behind would collide and move on behalf of a behaviour that no
// longer follows them, and would die with a manager the behaviour no longer hears of.
void TGLODEDynamicBehaviour::Finalize() {
  // Can be called repeatedly: the body is destroyed once and its pointer cleared, and Initialize
  // may then build a new one.
  elements_.Finalize();
  if (manager_)
    manager_->UnregisterObject(this);
  if (body_)
    dBodyDestroy(body_);
  body_ = nullptr;
  initialized_ = false;
}

void TGLODEDynamicBehaviour::PlaceBodyAtMatrix(const TMatrix &m) {
  if (!body_)
    return;
  // A sleeping body would otherwise stay asleep at its new place, even with nothing there to hold
  // it up.
  Wake();
  // The fourth row of the scene matrix is the translation; the rotation is converted separately,
  // as the library stores it in its own layout.
  dBodySetPosition(body_, m[3].X, m[3].Y, m[3].Z);
  dMatrix3 rotation;
  SceneToODERotation(m, rotation);
  dBodySetRotation(body_, rotation);
}

void TGLODEDynamicBehaviour::AlignOwnerToBody() {
  if (!body_)
    return;
  const dReal *rotation = dBodyGetRotation(body_), *position = dBodyGetPosition(body_);
  // A sleeping body keeps still: setting its object to where it already stands is most of the
  // cost of a step of many sleeping bodies.
  dReal placement[15];
  // A dMatrix3 is three rows of four numbers, so 12 for the rotation and 3 for the position fill
  // the 15.
  std::memcpy(placement, rotation, 12 * sizeof(dReal));
  std::memcpy(placement + 12, position, 3 * sizeof(dReal));
  // The write is skipped only if the owner was aligned before, the body sleeps and its placement
  // is the same bit for bit. A body that is awake is always written.
  if (aligned_ && Sleeping() && std::memcmp(placement, alignedPlacement_, sizeof placement) == 0)
    return;
  std::memcpy(alignedPlacement_, placement, sizeof placement);
  aligned_ = true;
  if (TBaseSceneObject *owner = OwnerBaseSceneObject())
    owner->SetMatrix(ODEToSceneMatrix(rotation, position));
}

void TGLODEDynamicBehaviour::CalculateMass() {
  dMassSetZero(&mass_);
  for (int i = 0; i < elements_.Count(); ++i) {
    dMass element = elements_.Element(i)->CalculateMass();
    // dMassAdd also combines the centres of gravity and the inertia: elements of mass 2 and 3 give
    // 5, with the centre nearer the heavier one. Without elements the mass stays zero.
    dMassAdd(&mass_, &element);
  }
}

void TGLODEDynamicBehaviour::ApplyMassToBody() {
  if (!body_)
    return;
  TODEMessageScope scope(this, [](const void *behaviour) {
    return "TGLODEDynamicBehaviour of \"" +
           static_cast<const TGLODEDynamicBehaviour *>(behaviour)->ElementsOwnerName() + "\", mass";
  });
  ODESetBodyMass(body_, mass_);
}

std::string TGLODEDynamicBehaviour::ElementsOwnerName() const {
  const TBaseSceneObject *object = OwnerBaseSceneObject();
  return object ? object->Name() : std::string();
}

void TGLODEDynamicBehaviour::RequireFiniteForce(const char *operation, const TAffineVector &force,
                                                const TAffineVector &position) const {
  for (float v : {force.X, force.Y, force.Z, position.X, position.Y, position.Z})
    if (!std::isfinite(v)) {
      // Six numbers of at most 12 characters each and 16 of punctuation make 88, well within the
      // buffer.
      char text[160];
      std::snprintf(text, sizeof text, "(%g, %g, %g) at (%g, %g, %g)", force.X, force.Y, force.Z, position.X,
                    position.Y, position.Z);
      throw EInvalidArgument("TGLODEDynamicBehaviour of \"" + ElementsOwnerName() + "\": " + operation + " " +
                             text + " is not finite: give a finite force and place");
    }
}

void TGLODEDynamicBehaviour::AddForce(const TAffineVector &force) {
  // Checked before the body is looked at, so a bad force raises an error even on an unbound
  // behaviour.
  RequireFiniteForce("AddForce", force, {0, 0, 0});
  if (!body_)
    return;
  Wake();
  dBodyAddForce(body_, force.X, force.Y, force.Z);
}

void TGLODEDynamicBehaviour::AddForceAtRelPos(const TAffineVector &force, const TAffineVector &position) {
  RequireFiniteForce("AddForceAtRelPos", force, position);
  if (!body_)
    return;
  Wake();
  // The position is relative to the body and turns with it, while the force is given in world
  // directions.
  dBodyAddForceAtRelPos(body_, force.X, force.Y, force.Z, position.X, position.Y, position.Z);
}

void TGLODEDynamicBehaviour::RequireManagerFor(const char *operation) const {
  if (!manager_)
    throw EInvalidOperation(std::string("TGLODEDynamicBehaviour.") + operation +
                            ": the behaviour is not bound to a manager, so it has no body to put the "
                            "element on; call SetManager first (or add the element unbound with "
                            "Elements().AddNew: binding makes its geometry)");
}

void TGLODEDynamicBehaviour::BindNewElement(TODEBaseElement *element) {
  element->Initialize();
  // The total is built anew from all the elements rather than added to, so calling this again
  // cannot count an element twice.
  CalculateMass();
  ApplyMassToBody();
}

TODEBaseElement *TGLODEDynamicBehaviour::CreateElement(const std::string &className) {
  RequireManagerFor("CreateElement");
  // The class is looked up first: an unknown name fails without touching the elements.
  std::unique_ptr<TArchiveItem> item(ArchiveItemClasses().Create(className, &elements_));
  auto *element = dynamic_cast<TODEBaseElement *>(item.get());
  if (!element)
    throw EInvalidArgument("TGLODEDynamicBehaviour.CreateElement: " + className +
                           " is not a collision element class");
  // Until here item frees the object if the type check throws. Moving it passes on ownership
  // without moving the object, so element stays valid.
  elements_.Add(std::move(item));
  BindNewElement(element);
  return element;
}

void TGLODEDynamicBehaviour::SetAutoDisableFollowsManager(bool follows) {
  autoDisableFollowsManager_ = follows;
  ApplyAutoDisable();
}

void TGLODEDynamicBehaviour::SetAutoDisable(const TODEAutoDisable &settings) {
  // Checked before anything is stored, so refused settings leave the old ones in force. Accepted
  // ones also end following the manager.
  settings.Check();
  autoDisable_ = settings;
  autoDisableFollowsManager_ = false;
  ApplyAutoDisable();
}

TODEAutoDisable TGLODEDynamicBehaviour::AutoDisable() const {
  // While following without a manager, this reports the default settings and not the behaviour's
  // own, which are kept but not used.
  if (autoDisableFollowsManager_)
    return manager_ ? manager_->AutoDisable() : TODEAutoDisable{};
  return autoDisable_;
}

bool TGLODEDynamicBehaviour::Sleeping() const {
  // The library puts a body to sleep by disabling it, so the auto-disable flag has to be on as
  // well; a disabled body with the flag off does not count as sleeping.
  return body_ && !dBodyIsEnabled(body_) && dBodyGetAutoDisableFlag(body_);
}

void TGLODEDynamicBehaviour::ApplyAutoDisable() {
  if (!body_)
    return;
  // Read before the flag is overwritten: with the flag off, Sleeping() is false and could no
  // longer tell that the body had been asleep.
  const bool wasOn = dBodyGetAutoDisableFlag(body_) != 0;
  const TODEAutoDisable settings = AutoDisable();
  dBodySetAutoDisableFlag(body_, settings.Enabled ? 1 : 0);
  dBodySetAutoDisableLinearThreshold(body_, settings.LinearThreshold);
  dBodySetAutoDisableAngularThreshold(body_, settings.AngularThreshold);
  dBodySetAutoDisableSteps(body_, settings.Steps);
  dBodySetAutoDisableTime(body_, settings.Time);
  // Asleep with nothing left to wake it on its own.
  if (wasOn && !settings.Enabled && !dBodyIsEnabled(body_))
    dBodyEnable(body_);
}

// Only sleep is undone: a body disabled by hand (Enabled False) stays so.
void TGLODEDynamicBehaviour::Wake() {
  if (Sleeping())
    dBodyEnable(body_);
}

// Without a body the answer is true, and SetEnabled has no effect then, so a value set before
// binding is not remembered.
bool TGLODEDynamicBehaviour::Enabled() const { return !body_ || dBodyIsEnabled(body_) == 1; }

void TGLODEDynamicBehaviour::SetEnabled(bool enabled) {
  if (!body_ || enabled == Enabled())
    return;
  if (enabled)
    dBodyEnable(body_);
  else
    dBodyDisable(body_);
}

// Version 0 holds the elements; version 1 adds the sleep settings after them. A behaviour
// with the default settings writes version 0, as before they existed.
void TGLODEDynamicBehaviour::WriteToArchive(TArchiveWriter &writer) const {
  TGLODEBaseBehaviour::WriteToArchive(writer);
  // Settings equal to the defaults but set explicitly still need version 1, because version 0
  // reads back as following the manager.
  const bool defaults = autoDisableFollowsManager_ && autoDisable_ == TODEAutoDisable{};
  writer.WriteInteger(defaults ? 0 : 1);
  elements_.WriteToArchive(writer);
  if (defaults)
    return;
  writer.WriteBoolean(autoDisableFollowsManager_);
  writer.WriteBoolean(autoDisable_.Enabled);
  writer.WriteSingle(static_cast<float>(autoDisable_.LinearThreshold));
  writer.WriteSingle(static_cast<float>(autoDisable_.AngularThreshold));
  writer.WriteInteger(autoDisable_.Steps);
  writer.WriteSingle(static_cast<float>(autoDisable_.Time));
}

void TGLODEDynamicBehaviour::ReadFromArchive(TArchiveReader &reader) {
  TGLODEBaseBehaviour::ReadFromArchive(reader);
  const std::int32_t version = reader.ReadInteger();
  if (version != 0 && version != 1)
    RaiseUnknownArchiveVersion("TGLODEDynamicBehaviour", version);
  elements_.ReadFromArchive(reader);
  // These starting values are what a version 0 record means: follow the manager, with default
  // settings of its own.
  bool follows = true;
  TODEAutoDisable settings;
  if (version == 1) {
    follows = reader.ReadBoolean();
    settings.Enabled = reader.ReadBoolean();
    settings.LinearThreshold = reader.ReadSingle();
    settings.AngularThreshold = reader.ReadSingle();
    settings.Steps = reader.ReadInteger();
    settings.Time = reader.ReadSingle();
    try {
      settings.Check();
    } catch (const EInvalidArgument &) {
      // Bad values in a stream are reported as a read error, and the sleep settings held so far
      // stay unchanged.
      throw EReadError(SInvalidPropertyValue);
    }
  }
  autoDisableFollowsManager_ = follows;
  autoDisable_ = settings;
  ApplyAutoDisable();
}

TGLODEDynamicBehaviour *DynamicBehaviourOf(TBaseSceneObject *object) {
  if (auto *behaviour = object->Behaviours().Find<TGLODEDynamicBehaviour>())
    return behaviour;
  // Tested beforehand so that the error can name the call that is needed.
  if (!ArchiveItemClasses().Contains("TGLODEDynamicBehaviour"))
    throw EInvalidOperation("DynamicBehaviourOf(\"" + object->Name() +
                            "\"): the physics classes are not registered: call RegisterPhysicsClasses() "
                            "once at start, before making physics objects or reading a form that has them");
  // The cast relies on RegisterODEBehaviourClasses having entered this very class under this name.
  return static_cast<TGLODEDynamicBehaviour *>(object->Behaviours().AddNew("TGLODEDynamicBehaviour"));
}

void RegisterODEBehaviourClasses() {
  RegisterArchiveItemClass<TGLODEDynamicBehaviour>("TGLODEDynamicBehaviour");
}

} // namespace driftfield
