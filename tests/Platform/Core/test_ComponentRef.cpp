#include <driftfield/Platform/Core/ComponentRef.h>

#include <gtest/gtest.h>

#include <vector>

using namespace driftfield;

namespace {

// A component that keeps one reference and notes which target the reference still pointed at
// each time it heard that target go.
class THolder : public TComponent {
public:
  explicit THolder(TComponent *owner = nullptr) : TComponent(owner) {}
  TComponentRef<TComponent> target{this, [this] { freed.push_back(target.Get()); }};
  std::vector<TComponent *> freed;

protected:
  void Notification(TComponent *component, TOperation operation) override {
    target.Notification(component, operation);
    TComponent::Notification(component, operation);
  }
};

// A component that passes what it hears to a reference kept elsewhere, and notes it.
class TListener : public TComponent {
public:
  TListener() : TComponent(nullptr) {}
  TComponentRef<TComponent> *kept = nullptr;
  std::vector<TComponent *> heard;

protected:
  void Notification(TComponent *component, TOperation operation) override {
    heard.push_back(component);
    if (kept)
      kept->Notification(component, operation);
    TComponent::Notification(component, operation);
  }
};

// Frees the holder's only target: the holder hears it once, while still referring to it, and
// the reference is empty afterwards.
void FreeTheTarget(THolder &holder, TComponent *target) {
  delete target;
  EXPECT_EQ(holder.freed, std::vector<TComponent *>{target});
  EXPECT_EQ(holder.target.Get(), nullptr);
}

TEST(ComponentRef, ATargetThatGoesIsHeardWhileStillReferredToThenCleared) {
  THolder holder;
  auto *target = new TComponent(nullptr);
  holder.target = target;
  EXPECT_EQ(holder.target.Get(), target);
  EXPECT_EQ(holder.target->Owner(), nullptr);
  FreeTheTarget(holder, target);
}

TEST(ComponentRef, ReassigningLeavesTheOldTargetsNotificationList) {
  THolder holder;
  auto *first = new TComponent(nullptr);
  auto *second = new TComponent(nullptr);
  holder.target = first;
  holder.target = second;
  delete first;
  EXPECT_TRUE(holder.freed.empty()) << "the first target still told the holder";
  EXPECT_EQ(holder.target.Get(), second);
  FreeTheTarget(holder, second);
}

TEST(ComponentRef, TheSameTargetTwiceIsOneReference) {
  THolder holder;
  auto *target = new TComponent(nullptr);
  holder.target = target;
  holder.target = target;
  FreeTheTarget(holder, target);
}

TEST(ComponentRef, NullReferencesNothingAndHearsNothing) {
  THolder holder;
  EXPECT_FALSE(holder.target);
  auto *target = new TComponent(nullptr);
  holder.target = target;
  holder.target = nullptr;
  EXPECT_EQ(holder.target.Get(), nullptr);
  delete target;
  EXPECT_TRUE(holder.freed.empty());

  // Without a holder nobody is told: the reference is a plain pointer.
  TComponent plain(nullptr);
  TComponentRef<TComponent> unheld(nullptr);
  unheld = &plain;
  EXPECT_EQ(unheld.Get(), &plain);
}

TEST(ComponentRef, OnlyTheRemovalOfItsOwnTargetClearsIt) {
  THolder holder;
  TComponent target(nullptr);
  TComponent other(nullptr);
  holder.target = &target;
  holder.target.Notification(&target, TOperation::opInsert);
  holder.target.Notification(&other, TOperation::opRemove);
  EXPECT_EQ(holder.target.Get(), &target);
  EXPECT_TRUE(holder.freed.empty());
}

TEST(ComponentRef, AHolderFreedFirstLeavesNothingBehindInTheTarget) {
  auto *target = new TComponent(nullptr);
  auto *holder = new THolder;
  holder->target = target;
  delete holder;
  // The target must not reach for the holder that is gone (the sanitizer rounds see it if it did).
  delete target;

  // A reference kept outside its holder takes the holder off the target's list when it goes.
  TListener listener;
  auto *watched = new TComponent(nullptr);
  {
    TComponentRef<TComponent> kept(&listener);
    kept = watched;
  }
  delete watched;
  EXPECT_TRUE(listener.heard.empty());
}

TEST(ComponentRef, AReferenceKeptOutsideItsHolderIsClearedThroughTheHolder) {
  TListener listener;
  TComponentRef<TComponent> kept(&listener);
  listener.kept = &kept;
  auto *target = new TComponent(nullptr);
  kept = target;
  delete target;
  EXPECT_EQ(listener.heard, std::vector<TComponent *>{target});
  EXPECT_EQ(kept.Get(), nullptr);
}

TEST(ComponentRef, TheHolderMayPointElsewhereWhenItHearsItsTargetGo) {
  TComponent replacement(nullptr);
  TListener listener;
  TComponentRef<TComponent> kept(&listener, [&] { kept = &replacement; });
  listener.kept = &kept;
  auto *target = new TComponent(nullptr);
  kept = target;
  delete target;
  EXPECT_EQ(kept.Get(), &replacement);
}

// Two references between the same pair, each way or both of one holder, keep their own links:
// letting go of one does not deafen the other.
TEST(ComponentRef, ReferencesBetweenOnePairEachKeepTheirOwnLink) {
  // Each refers to the other; the one freed first lets go of its own reference as it goes,
  // and the survivor still hears it (a proxy showing a proxy that shows it).
  auto *first = new THolder;
  auto *second = new THolder;
  first->target = second;
  second->target = first;
  const std::vector<TComponent *> secondGone{second};
  delete second;
  EXPECT_EQ(first->freed, secondGone);
  EXPECT_EQ(first->target.Get(), nullptr);
  delete first;

  // One holder, two references to one target (a mesh whose material and lightmap library are
  // the same library): the one re-pointed leaves the other still listening.
  TListener listener;
  TComponentRef<TComponent> material(&listener), lightmap(&listener);
  listener.kept = &lightmap;
  auto *library = new TComponent(nullptr);
  material = library;
  lightmap = library;
  material = nullptr;
  const std::vector<TComponent *> libraryGone{library};
  delete library;
  EXPECT_EQ(listener.heard, libraryGone);
  EXPECT_EQ(lightmap.Get(), nullptr);
}

} // namespace
