#include <driftfield/Physics/GLODEBehaviours.h>

#include <driftfield/Physics/ODEGL.h>
#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Scene/SceneObject.h>

#include "Internal/RebindManager.h"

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
  reader.ReadVersionZero("TGLODEBaseBehaviour");
  managerName_ = reader.ReadString();
}

void TGLODEBaseBehaviour::ManagerDestroyed() {
  Finalize();
  manager_ = nullptr;
}

TGLODEDynamicBehaviour::TGLODEDynamicBehaviour(TArchiveCollection *collection)
    : TGLODEBaseBehaviour(collection) {
  dMassSetZero(&mass_);
}

TGLODEDynamicBehaviour::~TGLODEDynamicBehaviour() { Finalize(); }

void TGLODEDynamicBehaviour::Initialize() {
  if (!manager_ || body_ || initialized_)
    return;
  body_ = dBodyCreate(manager_->World());
  if (TBaseSceneObject *owner = OwnerBaseSceneObject())
    PlaceBodyAtMatrix(owner->AbsoluteMatrix());
  dMassSetZero(&mass_);
  elements_.Initialize();
  CalculateMass();
  ApplyMassToBody();
  manager_->RegisterObject(this);
  initialized_ = true;
}

// Geometries or a body left behind would collide and move on behalf of a behaviour that no
// longer follows them, and would die with a manager the behaviour no longer hears of.
void TGLODEDynamicBehaviour::Finalize() {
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
  dBodySetPosition(body_, m[3].X, m[3].Y, m[3].Z);
  dMatrix3 rotation;
  SceneToODERotation(m, rotation);
  dBodySetRotation(body_, rotation);
}

void TGLODEDynamicBehaviour::AlignOwnerToBody() {
  if (!body_)
    return;
  if (TBaseSceneObject *owner = OwnerBaseSceneObject())
    owner->SetMatrix(ODEToSceneMatrix(dBodyGetRotation(body_), dBodyGetPosition(body_)));
}

void TGLODEDynamicBehaviour::CalculateMass() {
  dMassSetZero(&mass_);
  for (int i = 0; i < elements_.Count(); ++i) {
    dMass element = elements_.Element(i)->CalculateMass();
    dMassAdd(&mass_, &element);
  }
}

void TGLODEDynamicBehaviour::ApplyMassToBody() {
  if (body_)
    ODESetBodyMass(body_, mass_);
}

void TGLODEDynamicBehaviour::AddForce(const TAffineVector &force) {
  if (body_)
    dBodyAddForce(body_, force.X, force.Y, force.Z);
}

void TGLODEDynamicBehaviour::AddForceAtRelPos(const TAffineVector &force, const TAffineVector &position) {
  if (body_)
    dBodyAddForceAtRelPos(body_, force.X, force.Y, force.Z, position.X, position.Y, position.Z);
}

TODEBaseElement *TGLODEDynamicBehaviour::CreateElement(const std::string &className) {
  if (!manager_)
    return nullptr;
  auto *element = static_cast<TODEBaseElement *>(elements_.AddNew(className));
  element->Initialize();
  CalculateMass();
  ApplyMassToBody();
  return element;
}

bool TGLODEDynamicBehaviour::Enabled() const { return !body_ || dBodyIsEnabled(body_) == 1; }

void TGLODEDynamicBehaviour::SetEnabled(bool enabled) {
  if (!body_ || enabled == Enabled())
    return;
  if (enabled)
    dBodyEnable(body_);
  else
    dBodyDisable(body_);
}

void TGLODEDynamicBehaviour::WriteToArchive(TArchiveWriter &writer) const {
  TGLODEBaseBehaviour::WriteToArchive(writer);
  writer.WriteInteger(0);
  elements_.WriteToArchive(writer);
}

void TGLODEDynamicBehaviour::ReadFromArchive(TArchiveReader &reader) {
  TGLODEBaseBehaviour::ReadFromArchive(reader);
  reader.ReadVersionZero("TGLODEDynamicBehaviour");
  elements_.ReadFromArchive(reader);
}

TGLODEDynamicBehaviour *DynamicBehaviourOf(TBaseSceneObject *object) {
  if (auto *behaviour = object->Behaviours().Find<TGLODEDynamicBehaviour>())
    return behaviour;
  return static_cast<TGLODEDynamicBehaviour *>(object->Behaviours().AddNew("TGLODEDynamicBehaviour"));
}

void RegisterODEBehaviourClasses() {
  RegisterArchiveItemClass<TGLODEDynamicBehaviour>("TGLODEDynamicBehaviour");
}

} // namespace driftfield
