// The list of scheduling no-goods received from other workers of a parallel search.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"

namespace {
// Five header words take 40 bytes and each item three words, 24 bytes: n = 2 gives 88.
std::size_t schedMessageBytes(std::int64_t n) { return static_cast<std::size_t>(24 * n + 40); }
}  // namespace

void ZovsSchedulerI::receiveNoGoodMessage(const std::int64_t* shared) {
  const std::int64_t n = shared[4] > 0 ? shared[4] : 0;
  auto* node = static_cast<std::int64_t*>(std::malloc(schedMessageBytes(n)));
  if (!node) throw std::bad_alloc();
  node[0] = 0;
  node[2] = shared[2];
  node[3] = shared[3];
  node[4] = n;
  if (n > 0) std::memcpy(node + 5, shared + 5, static_cast<std::size_t>(24 * n));
  // A failed exchange reloads head, so the link in node[1] is rewritten on each try. The release
  // order makes the filled node visible to a thread that acquires the list.
  std::int64_t* head = noGoodMessages_.load(std::memory_order_relaxed);
  do node[1] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(head));
  while (!noGoodMessages_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
}

void ZovsSchedulerI::freeNoGoodMessage(std::int64_t* node) { std::free(node); }

void ZovsSchedulerI::freeNoGoodMessages() {
  for (std::int64_t* node = takeNoGoodMessages(); node;) {
    // The link lies inside the node, so it must be read before the node is freed.
    std::int64_t* next = nextNoGoodMessage(node);
    freeNoGoodMessage(node);
    node = next;
  }
}
