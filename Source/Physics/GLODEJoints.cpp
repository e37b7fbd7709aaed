#include <driftfield/Physics/GLODEJoints.h>

#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Platform/Core/ManagerRegistry.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Internal/RebindManager.h"

#include <cmath>
#include <string>

namespace driftfield {

TODEBaseJoint::TODEBaseJoint(TArchiveCollection *collection) : TArchiveItem(collection) {
  for (TCoordinates *c : {&anchor_, &axis_, &axis2_})
    c->OnNotifyChange = [this] {
      if (joint_)
        PassParameters();
    };
}

TODEBaseJoint::~TODEBaseJoint() { Finalize(); }

void TODEBaseJoint::SetManager(TGLODEManager *manager) { RebindManager(*this, manager_, manager); }

void TODEBaseJoint::Initialize() {
  if (!manager_ || joint_)
    return;
  joint_ = CreateJoint(manager_->World());
  // Registered first: parameters the library cannot take are refused, and the joint stays
  // bound with what it had, heard of when its manager goes.
  manager_->RegisterJoint(this);
  PassParameters();
}

// The joint lives in its manager's world only while bound: one left behind would die with a
// world the item no longer hears of, and binding elsewhere makes one in the new world.
void TODEBaseJoint::Finalize() {
  if (manager_)
    manager_->UnregisterJoint(this);
  if (joint_)
    dJointDestroy(joint_);
  joint_ = nullptr;
}

void TODEBaseJoint::Loaded() {
  if (!managerName_.empty())
    if (auto *manager = ManagerRegistry().Find<TGLODEManager>(managerName_))
      SetManager(manager);
  managerName_.clear();
}

void TODEBaseJoint::ManagerDestroyed() {
  Finalize();
  manager_ = nullptr;
}

void TODEBaseJoint::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(0);
  writer.WriteString(name_);
  writer.WriteInteger(0);
  writer.WriteString(manager_ ? manager_->Name() : managerName_);
  anchor_.WriteToArchive(writer);
  axis_.WriteToArchive(writer);
  axis2_.WriteToArchive(writer);
}

void TODEBaseJoint::ReadFromArchive(TArchiveReader &reader) {
  reader.ReadVersionZero("TODEBaseJoint");
  name_ = reader.ReadString();
  reader.ReadVersionZero("TODEBaseJoint");
  managerName_ = reader.ReadString();
  anchor_.ReadFromArchive(reader);
  axis_.ReadFromArchive(reader);
  axis2_.ReadFromArchive(reader);
}

namespace {

// The library aborts the program on an axis it cannot normalise (zero, or not finite) and on
// parallel axes of a two-axis joint, and a point that is not finite poisons the simulation:
// such values are refused here, and the joint keeps what it had.
void RequireFinite(const TCoordinates &c, const char *name) {
  if (!std::isfinite(c.X()) || !std::isfinite(c.Y()) || !std::isfinite(c.Z()))
    throw EInvalidArgument(std::string(name) + " (" + std::to_string(c.X()) + ", " + std::to_string(c.Y()) + ", " +
                    std::to_string(c.Z()) + ") is not a place the joint can take");
}

const TCoordinates &Direction(const TCoordinates &c, const char *name) {
  RequireFinite(c, name);
  if (VectorLength(c.AsAffineVector()) < 1e-6f)
    throw EInvalidArgument(std::string(name) + " (" + std::to_string(c.X()) + ", " + std::to_string(c.Y()) + ", " +
                    std::to_string(c.Z()) + ") is not a direction the joint can take");
  return c;
}

void RequireNotParallel(const TCoordinates &a, const TCoordinates &b) {
  const TAffineVector u = VectorNormalize(a.AsAffineVector()), v = VectorNormalize(b.AsAffineVector());
  if (VectorLength(VectorCrossProduct(u, v)) < 1e-3f)
    throw EInvalidArgument("Axis and Axis2 are parallel: the joint needs two directions");
}

} // namespace

dJointID TODEJointHinge::CreateJoint(dWorldID world) { return dJointCreateHinge(world, nullptr); }
void TODEJointHinge::PassParameters() {
  RequireFinite(Anchor(), "Anchor");
  Direction(Axis(), "Axis");
  dJointSetHingeAnchor(joint_, Anchor().X(), Anchor().Y(), Anchor().Z());
  dJointSetHingeAxis(joint_, Axis().X(), Axis().Y(), Axis().Z());
}

dJointID TODEJointBall::CreateJoint(dWorldID world) { return dJointCreateBall(world, nullptr); }
void TODEJointBall::PassParameters() {
  RequireFinite(Anchor(), "Anchor");
  dJointSetBallAnchor(joint_, Anchor().X(), Anchor().Y(), Anchor().Z());
}

dJointID TODEJointSlider::CreateJoint(dWorldID world) { return dJointCreateSlider(world, nullptr); }
void TODEJointSlider::PassParameters() {
  Direction(Axis(), "Axis");
  dJointSetSliderAxis(joint_, Axis().X(), Axis().Y(), Axis().Z());
}

dJointID TODEJointFixed::CreateJoint(dWorldID world) { return dJointCreateFixed(world, nullptr); }
void TODEJointFixed::PassParameters() {}

dJointID TODEJointHinge2::CreateJoint(dWorldID world) { return dJointCreateHinge2(world, nullptr); }
void TODEJointHinge2::PassParameters() {
  RequireFinite(Anchor(), "Anchor");
  RequireNotParallel(Direction(Axis(), "Axis"), Direction(Axis2(), "Axis2"));
  dJointSetHinge2Anchor(joint_, Anchor().X(), Anchor().Y(), Anchor().Z());
  // The library takes a hinge-2's axes only once it joins two bodies (it aborts the program
  // otherwise); once bodies are attached, any change of Axis or Axis2 passes both.
  if (!dJointGetBody(joint_, 0) || !dJointGetBody(joint_, 1))
    return;
  const dReal axis1[3] = {Axis().X(), Axis().Y(), Axis().Z()};
  const dReal axis2[3] = {Axis2().X(), Axis2().Y(), Axis2().Z()};
  dJointSetHinge2Axes(joint_, axis1, axis2);
}

dJointID TODEJointUniversal::CreateJoint(dWorldID world) { return dJointCreateUniversal(world, nullptr); }
void TODEJointUniversal::PassParameters() {
  RequireFinite(Anchor(), "Anchor");
  RequireNotParallel(Direction(Axis(), "Axis"), Direction(Axis2(), "Axis2"));
  dJointSetUniversalAnchor(joint_, Anchor().X(), Anchor().Y(), Anchor().Z());
  dJointSetUniversalAxis1(joint_, Axis().X(), Axis().Y(), Axis().Z());
  dJointSetUniversalAxis2(joint_, Axis2().X(), Axis2().Y(), Axis2().Z());
}

void RegisterODEJointClasses() {
  RegisterArchiveItemClass<TODEJointHinge>("TODEJointHinge");
  RegisterArchiveItemClass<TODEJointBall>("TODEJointBall");
  RegisterArchiveItemClass<TODEJointSlider>("TODEJointSlider");
  RegisterArchiveItemClass<TODEJointFixed>("TODEJointFixed");
  RegisterArchiveItemClass<TODEJointHinge2>("TODEJointHinge2");
  RegisterArchiveItemClass<TODEJointUniversal>("TODEJointUniversal");
}

} // namespace driftfield
