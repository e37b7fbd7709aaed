#pragma once

#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Scene/Coordinates.h>

#include <ode/ode.h>

#include <string>

namespace driftfield {

class TGLODEManager;

/// A joint item: it makes the library's joint of its kind in its manager's world and passes it
/// its anchor and axes. Attaching bodies is left to whoever uses the joint.
class TODEBaseJoint : public TArchiveItem {
public:
  explicit TODEBaseJoint(TArchiveCollection *collection);
  ~TODEBaseJoint() override;

  const std::string &Name() const { return name_; }
  void SetName(const std::string &name) { name_ = name; }
  TGLODEManager *Manager() const { return manager_; }
  void SetManager(TGLODEManager *manager);
  dJointID JointID() const { return joint_; }
  TCoordinates &Anchor() { return anchor_; }
  TCoordinates &Axis() { return axis_; }
  TCoordinates &Axis2() { return axis2_; }

  void Initialize();
  void Finalize();
  /// Binds to the manager whose name the archive gave.
  void Loaded() override;
  /// The manager is being freed: unbind while its world still stands.
  void ManagerDestroyed();

  /// Record: version 0, name; version 0, manager name, anchor, axis, second axis.
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

protected:
  virtual dJointID CreateJoint(dWorldID world) = 0;
  /// Passes anchor and axes to the joint, as far as its kind has them.
  virtual void PassParameters() = 0;
  dJointID joint_ = nullptr;

private:
  std::string name_;
  std::string managerName_;
  TGLODEManager *manager_ = nullptr;
  TCoordinates anchor_{NullHmgPoint};
  TCoordinates axis_{ZHmgVector};
  TCoordinates axis2_{XHmgVector};
};

#define DRIFTFIELD_ODE_JOINT(ClassNameId)                                                                    \
  class ClassNameId : public TODEBaseJoint {                                                                 \
  public:                                                                                                    \
    using TODEBaseJoint::TODEBaseJoint;                                                                      \
    std::string ClassName() const override { return #ClassNameId; }                                          \
                                                                                                             \
  protected:                                                                                                 \
    dJointID CreateJoint(dWorldID world) override;                                                           \
    void PassParameters() override;                                                                          \
  };

DRIFTFIELD_ODE_JOINT(TODEJointHinge)
DRIFTFIELD_ODE_JOINT(TODEJointBall)
DRIFTFIELD_ODE_JOINT(TODEJointSlider)
DRIFTFIELD_ODE_JOINT(TODEJointFixed)
DRIFTFIELD_ODE_JOINT(TODEJointHinge2)
DRIFTFIELD_ODE_JOINT(TODEJointUniversal)
#undef DRIFTFIELD_ODE_JOINT

void RegisterODEJointClasses();

} // namespace driftfield
