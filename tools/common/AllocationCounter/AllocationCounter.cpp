#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pairs malloc with free on purpose; the compiler cannot see that once it
// inlines these into the standard library's callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::size_t> largestAllocation{0};

void *CountedAllocation(std::size_t size) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
  while (size > largest && !largestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
  return std::malloc(size ? size : 1);
}

} // namespace

std::uint64_t AllocationCount() { return allocationCount.load(std::memory_order_relaxed); }

std::size_t LargestAllocation() { return largestAllocation.load(std::memory_order_relaxed); }

void ResetLargestAllocation() { largestAllocation.store(0, std::memory_order_relaxed); }

// Every form of new and delete is replaced, so that code which news with one form and deletes
// with another (the GL driver does) stays on malloc and free throughout.
void *operator new(std::size_t size) {
  if (void *p = CountedAllocation(size))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return CountedAllocation(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return CountedAllocation(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
