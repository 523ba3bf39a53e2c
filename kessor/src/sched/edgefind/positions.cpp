// Positions on a unary resource: for every k, a lower bound on the time by which k regular tasks can
// have completed (a preemptive shortest-remaining-duration schedule on the release dates) and an
// upper bound on the time after which k of them can still start (the same backwards). A task that
// cannot have enough tasks before it (after it) is pushed past the completion (before the start)
// of those that must be on the other side. One pass, both bounds, no mirroring.
#include <algorithm>
#include <utility>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"

namespace {

constexpr std::int64_t kPositionsMinus = ZovsEFTaskTableI::kMinusInfinity;
constexpr std::int64_t kPositionsPlus = ZovsEFTaskTableI::kPlusInfinity;

// A binary min-heap of remaining durations, one-based, in caller storage.
struct PositionsHeap {
  std::int64_t* a;
  std::int64_t size = 0;
  void push(std::int64_t v) {
    std::int64_t k = ++size;
    a[k] = v;
    for (; k > 1 && a[k / 2] > a[k]; k /= 2) std::swap(a[k / 2], a[k]);
  }
  std::int64_t top() const { return a[1]; }
  void setTop(std::int64_t v) {
    a[1] = v;
    siftDown();
  }
  void pop() {
    a[1] = a[size--];
    siftDown();
  }
  void siftDown() {
    for (std::int64_t k = 1;;) {
      std::int64_t m = k;
      if (2 * k <= size && a[2 * k] < a[m]) m = 2 * k;
      if (2 * k + 1 <= size && a[2 * k + 1] < a[m]) m = 2 * k + 1;
      if (m == k) return;
      std::swap(a[k], a[m]);
      k = m;
    }
  }
};

}  // namespace

void ZovsEFTaskTableI::runUnaryPositions() {
  sortByCompletionAndLatestStart();
  unaryPositions();
}

void ZovsEFTaskTableI::unaryPositions() {
  WorkMeter meter(this, 30, 3);
  std::int64_t n = taskCount_;
  PositionsHeap heap{scratch_};
  std::int64_t* F = scratch_ + n + 2;
  std::int64_t* B = F + n;
  // Forward: the regular tasks in est order.
  std::int64_t m = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    if (!isRegular(i)) continue;
    meter.count();
    heap.push(duration_[i]);
    std::int64_t next = k + 1;
    while (next < n && !isRegular(estOrder_[next])) ++next;
    std::int64_t t = est_[i];
    std::int64_t h = next < n ? est_[estOrder_[next]] : kPositionsPlus;
    while (heap.size > 0 && t < h) {
      std::int64_t q = heap.top();
      if (h != kPositionsPlus && t + q > h) {
        heap.setTop(q - (h - t));
        break;
      }
      F[m++] = t + q;
      heap.pop();
      t += q;
    }
  }
  if (m == 0) return;
  // Backward: the regular tasks in descending lct order.
  std::int64_t b = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = lctOrder_[k];
    if (!isRegular(i)) continue;
    meter.count();
    heap.push(duration_[i]);
    std::int64_t next = k + 1;
    while (next < n && !isRegular(lctOrder_[next])) ++next;
    std::int64_t t = lct(i);
    std::int64_t h = next < n ? lct(lctOrder_[next]) : kPositionsMinus;
    while (heap.size > 0 && h < t) {
      std::int64_t q = heap.top();
      if (h != kPositionsMinus && t - q < h) {
        heap.setTop(q - (t - h));
        break;
      }
      B[b++] = t - q;
      heap.pop();
      t -= q;
    }
  }
  // End maxes: at most l tasks can have completed by lst_i, so the others come after i.
  std::int64_t l = 0;
  for (std::int64_t k = n - 1; k >= 0; --k) {
    std::int64_t i = lstOrder_[k];
    if (isNoPushOther(i)) continue;
    meter.count();
    while (l < m && lst(i) >= F[l]) ++l;
    std::int64_t s = (isRegular(i) ? m - 1 : m) - l;
    if (s >= 2 && B[s - 1] < lct(i)) lowerLct(i, B[s - 1]);
  }
  // Start mins: at most l tasks can still start once i has completed.
  l = 0;
  for (std::int64_t k = n - 1; k >= 0; --k) {
    std::int64_t i = ectOrder_[k];
    if (isNoPush(i)) continue;
    meter.count();
    while (l < m && B[l] >= ect(i)) ++l;
    std::int64_t s = (isRegular(i) ? m - 1 : m) - l;
    if (s >= 2 && F[s - 1] > est_[i]) raiseEst(i, F[s - 1]);
  }
}
