#pragma once

// Counts the calls of operator new made in this process. Only a program that links the
// AllocationCounter library counts: it replaces the global operator new and delete, so the
// engine's libraries never carry it.

#include <cstddef>
#include <cstdint>

// Calls of every form of operator new (plain, array, nothrow), on any thread, since the
// process began.
std::uint64_t AllocationCount();

// The largest single request seen since the last ResetLargestAllocation.
std::size_t LargestAllocation();
void ResetLargestAllocation();
