#pragma once

namespace driftfield {

// Moving what takes part in a manager's simulation from one manager to another.

class TGLODEManager;

// Unbinds participant (a physics object, behaviour or joint) from its present manager and
// binds it to next (none unbinds): it finalizes while the old manager is still its own and
// initializes once the new one is. manager is the participant's own reference to its manager.
template <typename Participant, typename ManagerReference>
void RebindManager(Participant &participant, ManagerReference &manager, TGLODEManager *next) {
  if (next == manager)
    return;
  if (manager)
    participant.Finalize();
  manager = next;
  if (manager)
    participant.Initialize();
}

} // namespace driftfield
