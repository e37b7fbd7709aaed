/*
 * Links behaviours to their scene object through the collection that holds them: progress passes
 * from the collection to its items in index order, and an item finds its object by asking its
 * collection. CanAdd admits only TBehaviour items, which the unchecked cast in Behaviour depends
 * on.
 */
#include <driftfield/Platform/Scene/Behaviours.h>

#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

TBehaviour::TBehaviour(TArchiveCollection *collection) : TArchiveItem(collection) {}

TBaseSceneObject *TBehaviour::OwnerBaseSceneObject() const {
  // Gives null when the item has no collection or sits in one of another kind.
  auto *behaviours = dynamic_cast<TBehaviours *>(Collection());
  return behaviours ? behaviours->OwnerBaseSceneObject() : nullptr;
}

void TBehaviour::WriteToArchive(TArchiveWriter &writer) const { writer.WriteInteger(0); }

void TBehaviour::ReadFromArchive(TArchiveReader &reader) { reader.ReadVersionZero("TBehaviour"); }

TBehaviours::TBehaviours(TBaseSceneObject *owner) : TArchiveCollection(owner) {}

TBaseSceneObject *TBehaviours::OwnerBaseSceneObject() const {
  // The cast relies on the constructor, which accepts only a TBaseSceneObject as owner.
  return static_cast<TBaseSceneObject *>(Owner());
}

TBehaviour *TBehaviours::Behaviour(int i) const { return static_cast<TBehaviour *>(Items(i)); }

void TBehaviours::DoProgress(const TProgressTimes &times) {
  // Count is read on each turn, so a behaviour appended during the loop runs in the same pass.
  for (int i = 0; i < Count(); ++i)
    Behaviour(i)->DoProgress(times);
}

bool TBehaviours::CanAdd(const TArchiveItem &item) const { return dynamic_cast<const TBehaviour *>(&item); }

} // namespace driftfield
