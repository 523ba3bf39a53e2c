#include "stack_reserve.h"

#include <pthread.h>

#include <cstddef>

#include "kiv/sorvo.h"

thread_local constinit std::uintptr_t KivExtractionStackFloor = ~std::uintptr_t{0};

namespace {

// The calling thread's stack as [low, high), both zero when it is not known, and the lowest frame
// address a parse may reach (a quarter of the stack is kept in reserve). Plain thread-local words
// read without an initialisation guard: the first check of a thread finds them.
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  std::uintptr_t reserve = 0;
  bool known = false;
};

thread_local constinit StackBounds bounds;

[[gnu::noinline]] void findBounds() {
  bounds.known = true;
  KivExtractionStackFloor = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr) {
    bounds.low = reinterpret_cast<std::uintptr_t>(address);
    bounds.high = bounds.low + size;
    bounds.reserve = bounds.low + size / 4;
    KivExtractionStackFloor = bounds.reserve;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

void KivCheckExtractionFrame(std::uintptr_t here) {
  if (!bounds.known) findBounds();
  // A frame outside the bounds runs on a stack of its own making: not checked.
  if (here <= bounds.low || here >= bounds.high) return;
  if (here < bounds.reserve) throw KivSorvo::Exception("Expression nested too deeply to extract", -1);
}
