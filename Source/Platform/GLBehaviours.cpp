/*
 * Links behaviours to the scene object that owns their collection and passes progress on to them
 * in index order. Items are cast statically, which relies on the type test in CanAdd to keep other
 * kinds out.
 */
#include "GLBehaviours.h"

#include "GLSceneObject.h"

TGLBehaviour::TGLBehaviour(TArchiveCollection *collection) : TArchiveItem(collection) {}

TGLBaseSceneObject *TGLBehaviour::OwnerBaseSceneObject() const {
  // Gives null for a behaviour without a collection as well as for one in another kind of
  // collection.
  auto *behaviours = dynamic_cast<TGLBehaviours *>(Collection());
  return behaviours ? behaviours->OwnerBaseSceneObject() : nullptr;
}

// The zero is the version that ReadFromArchive expects.
void TGLBehaviour::WriteToArchive(TArchiveWriter &writer) const { writer.WriteInteger(0); }

void TGLBehaviour::ReadFromArchive(TArchiveReader &reader) { reader.ReadVersionZero(); }

TGLBehaviours::TGLBehaviours(TGLBaseSceneObject *owner) : TArchiveCollection(owner) {}

TGLBaseSceneObject *TGLBehaviours::OwnerBaseSceneObject() const {
  return static_cast<TGLBaseSceneObject *>(Owner());
}

TGLBehaviour *TGLBehaviours::Behaviour(int i) const { return static_cast<TGLBehaviour *>(Items(i)); }

void TGLBehaviours::DoProgress(const TProgressTimes &times) {
  for (int i = 0; i < Count(); ++i)
    Behaviour(i)->DoProgress(times);
}

bool TGLBehaviours::CanAdd(const TArchiveItem &item) const {
  return dynamic_cast<const TGLBehaviour *>(&item);
}
