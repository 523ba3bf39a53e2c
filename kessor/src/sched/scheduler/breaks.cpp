// The breaks of intensity functions, built once per function and kept by the scheduler.
#include <cstdint>
#include <cstring>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/scheduler.h"

namespace {
constexpr std::int64_t breaksLargestTime = 4503599627370494;  // 2^52 - 2

std::int64_t bucketOf(const ZovsStepFunctionI* function, std::int64_t count) {
  const auto address = reinterpret_cast<std::uintptr_t>(function);
  return static_cast<std::int64_t>(((address >> 16) ^ (address & 0xFFFF)) % static_cast<std::uintptr_t>(count));
}
}  // namespace

const ZovsIntervalArrayI* ZovsSchedulerI::getBreaks(const ZovsStepFunctionI* intensity) {
  if (!breaks_) {
    breaks_ = static_cast<BreaksEntry**>(manager_->alloc(sizeof(BreaksEntry*) * BreaksBucketCount));
    std::memset(breaks_, 0, sizeof(BreaksEntry*) * BreaksBucketCount);
    arrays_ = manager_->make<ZovArrayAllocatorSolverHeap>(manager_);
  }
  BreaksEntry*& head = breaks_[bucketOf(intensity, BreaksBucketCount)];
  for (BreaksEntry* e = head; e; e = e->next)
    if (e->function == intensity) return e->breaks;
  // Each zero-valued segment [x[i], x[i + 1]) is a break; the last one runs to the largest time,
  // and a segment ending beyond it ends one earlier.
  std::vector<std::int64_t> pairs;
  const std::int64_t n = intensity->getCount();
  for (std::int64_t i = 0; i < n; ++i) {
    if (intensity->getValue(i) != 0) continue;
    std::int64_t end = breaksLargestTime;
    if (i + 1 < n)
      end =
          intensity->getPoint(i + 1) > breaksLargestTime ? intensity->getPoint(i + 1) - 1 : intensity->getPoint(i + 1);
    pairs.push_back(intensity->getPoint(i));
    pairs.push_back(end);
  }
  auto* breaks = manager_->make<ZovsIntervalArrayI>(arrays_, static_cast<std::int64_t>(pairs.size() / 2), pairs.data());
  auto* entry = static_cast<BreaksEntry*>(manager_->alloc(sizeof(BreaksEntry)));
  *entry = BreaksEntry{intensity, breaks, head};
  head = entry;
  return breaks;
}
