#pragma once

#include <driftfield/Platform/Core/Persistence.h>

#include <string>

namespace driftfield {

class TBaseSceneObject;

/// Times handed to everything that moves with the cadencer.
struct TProgressTimes {
  double deltaTime = 0;
  double newTime = 0;
};

/// A behaviour attached to a scene object: an item of the object's Behaviours collection,
/// stored by class name in the object's BehavioursData.
class TBehaviour : public TArchiveItem {
public:
  explicit TBehaviour(TArchiveCollection *collection);

  /// The scene object whose Behaviours hold this item.
  TBaseSceneObject *OwnerBaseSceneObject() const;

  /// Record: Integer version 0 (the name is not stored).
  void WriteToArchive(TArchiveWriter &writer) const override;
  void ReadFromArchive(TArchiveReader &reader) override;

  /// Called by the scene on every cadencer pass that has a non-zero deltaTime.
  virtual void DoProgress(const TProgressTimes &) {}
};

/// The behaviours of one scene object; it refuses items that are not behaviours.
class TBehaviours : public TArchiveCollection {
public:
  explicit TBehaviours(TBaseSceneObject *owner);
  std::string ClassName() const override { return "TBehaviours"; }

  TBaseSceneObject *OwnerBaseSceneObject() const;
  TBehaviour *Behaviour(int i) const;
  /// The first behaviour of class T, or null.
  template <typename T> T *Find() const {
    for (int i = 0; i < Count(); ++i)
      if (auto *b = dynamic_cast<T *>(Items(i)))
        return b;
    return nullptr;
  }
  void DoProgress(const TProgressTimes &times);

protected:
  bool CanAdd(const TArchiveItem &item) const override;
};

} // namespace driftfield
