/*
 * Checks the ownership and notification rules of TComponent, the creation of components by class
 * name, and the start and stop of TThread with its locked list. The component tests use TProbe,
 * which logs its name in a shared list as it dies and drops its pointer when the component it
 * watches goes.
 */
#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Core/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace driftfield;

namespace {

// Shared by all probes and never reset by them, so a test that compares it has to clear it first.
std::vector<std::string> destroyed;

class TProbe : public TComponent {
public:
  using TComponent::TComponent;
  // BeginDestruction runs while the object is still a TProbe; once the base destructor runs,
  // virtual calls no longer reach this class. The name is read afterwards and must still be intact
  // then.
  ~TProbe() override {
    BeginDestruction();
    destroyed.push_back(Name());
  }
  TProbe *watched = nullptr;
  void Watch(TProbe *other) {
    watched = other;
    other->FreeNotification(this);
  }

protected:
  void Notification(TComponent *c, TOperation op) override {
    if (op == TOperation::opRemove && c == watched)
      watched = nullptr;
    TComponent::Notification(c, op);
  }
};

TEST(Components, OwnerFreesItsComponentsNewestFirst) {
  destroyed.clear();
  {
    TComponent owner(nullptr);
    for (const char *name : {"a", "b", "c"})
      CreateComponent<TProbe>(&owner)->SetName(name);
    EXPECT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.FindComponent("b")->Name(), "b");
    delete owner.FindComponent("b");
    EXPECT_EQ(owner.ComponentCount(), 2) << "a component freed on its own leaves its owner";
  }
  // b was deleted by hand and comes first. The owner then frees what is left from the newest back,
  // c before a.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "c", "a"}));
}

TEST(Components, FreeNotificationReachesTheReferrerBeforeTheReferenceDies) {
  TComponent owner(nullptr);
  auto *source = CreateComponent<TProbe>(&owner);
  auto *user = CreateComponent<TProbe>(nullptr);
  user->Watch(source);
  delete source;
  EXPECT_EQ(user->watched, nullptr);
  // The link is gone in both directions: freeing the user later must not touch the source.
  auto *other = CreateComponent<TProbe>(&owner);
  user->Watch(other);
  delete user;
  delete other;
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Components, RegistryCreatesByNameAndNamesTheUnknownClass) {
  RegisterComponentClass<TProbe>("TProbe");
  TComponent owner(nullptr);
  TComponent *made = ComponentClasses().Create("TProbe", &owner);
  EXPECT_EQ(made->Owner(), &owner);
  try {
    ComponentClasses().Create("TNoSuchThing", &owner);
    ADD_FAILURE();
  } catch (const EFilerError &e) {
    EXPECT_EQ(std::string(e.what()), "Class TNoSuchThing not found");
  }
}

class TCountingThread : public TThread {
public:
  // The thread must have ended before passes is destroyed, and members go before the base
  // destructor runs, so the wait belongs here. The test has already stopped the thread by then, so
  // both calls must bear repeating.
  ~TCountingThread() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> passes{0};

protected:
  void Execute() override {
    while (!Terminated()) {
      ++passes;
      Sleep(1);
    }
  }
};

TEST(Threads, ThreadRunsFromStartUntilTerminatedAndTheListLockIsReentrant) {
  TCountingThread thread;
  EXPECT_EQ(thread.passes, 0) << "created suspended";
  thread.Start();
  while (thread.passes < 3)
    TThread::Sleep(1);
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());

  TThreadList<int> list;
  {
    TListLock<int> outer(list);
    TListLock<int> inner(list); // the holder may lock again
    inner.Items().push_back(1);
  }
  // LockList keeps the lock until UnlockList, unlike TListLock, which lets go at the end of its
  // scope.
  EXPECT_EQ(list.LockList().size(), 1u);
  list.UnlockList();
}

} // namespace
