#include "kiv/stack_reserve.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>

// Where the C library puts the end of the process's initial stack (the main thread's), below the
// program's arguments and environment.
extern "C" void* __libc_stack_end;

thread_local constinit std::uintptr_t KivStackReserveFloor = ~std::uintptr_t{0};

namespace {

// The calling thread's stack as [low, high), both zero when it is not known, and the lowest frame
// address a parse may reach (a quarter of the stack is kept in reserve). Plain thread-local words
// read without an initialisation guard: the first check of a thread finds them.
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  std::uintptr_t reserve = 0;
  bool known = false;
  // Whether the floor is the provisional one of the main thread (the bounds not looked up yet).
  bool provisional = false;
};

thread_local constinit StackBounds bounds;

[[gnu::noinline]] void findBounds() {
  bounds.known = true;
  bounds.provisional = false;
  KivStackReserveFloor = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr) {
    bounds.low = reinterpret_cast<std::uintptr_t>(address);
    bounds.high = bounds.low + size;
    bounds.reserve = bounds.low + size / 4;
    KivStackReserveFloor = bounds.reserve;
  }
  pthread_attr_destroy(&attr);
}

// The main thread's stack is only known from the process's memory map, which the C library reads
// and parses line by line (a tenth of a millisecond or more): the first check of the main thread
// sets a provisional floor instead, half the stack limit below the initial stack's end, and the
// bounds are looked up only for a frame below it. Above that floor a frame is always out of the
// reserve: the stack reaches at least three quarters of the limit below that end (the kernel gives
// the arguments and environment at most a quarter of a limit of 1 MB or more, and maps nothing else
// within it), so its reserve begins at least 9/16 of the limit below. False (nothing set) off the
// main thread, or for a limit that is infinite or below 1 MB.
bool setProvisionalFloor() {
  if (gettid() != getpid()) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < (rlim_t{1} << 20))
    return false;
  const auto end = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  const auto half = static_cast<std::uintptr_t>(limit.rlim_cur / 2);
  if (end <= half) return false;
  bounds.provisional = true;
  KivStackReserveFloor = end - half;
  return true;
}

}  // namespace

bool KivFrameBelowFloorInStackReserve(std::uintptr_t here) {
  if (!bounds.known) {
    if (!bounds.provisional && setProvisionalFloor() && here >= KivStackReserveFloor) return false;
    findBounds();
  }
  // A frame outside the bounds runs on a stack of its own making: not checked.
  return here > bounds.low && here < bounds.high && here < bounds.reserve;
}

bool KivFrameBelowFloorNearStackEnd(std::uintptr_t here, std::uintptr_t bytes) {
  return KivFrameBelowFloorInStackReserve(here) && here - bounds.low < bytes;
}

bool KivFrameInStackReserve(std::uintptr_t frame) {
  if (!bounds.known) findBounds();
  return frame > bounds.low && frame < bounds.high && frame < bounds.reserve;
}
