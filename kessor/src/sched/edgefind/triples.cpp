// Triples on a discrete resource: a task c without compulsory part, the tasks f that overlap c in
// every placement, and a third task x that overlaps all of them when it starts before ect_c.
// Intervals that intersect pairwise share a time point, so when their demands together exceed the
// capacity, x cannot start before ect_c.
#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"

void ZovsEFTaskTableI::runDiscreteTriples() {
  sortByCompletionAndLatestStart();
  discreteTriples();
  mirror();
  discreteTriples();
}

void ZovsEFTaskTableI::discreteTriples() {
  WorkMeter meter(this, 20, 1);
  std::int64_t C = capacity_;
  for (std::int64_t a = 0; a + 1 < taskCount_; ++a) {
    std::int64_t c = ectOrder_[a];
    if (!isRegular(c) || lst(c) < ect(c)) continue;
    std::int64_t ectC = ect(c);
    std::int64_t lstC = lst(c);
    std::int64_t D = 0;
    for (std::int64_t b = a + 1; b < taskCount_; ++b) {
      std::int64_t f = ectOrder_[b];
      meter.count();
      if (isRegular(f) && lst(f) <= ectC - 1 && ect(f) >= lstC + 1) D += height(f);
    }
    if (D == 0) continue;
    for (std::int64_t b = a + 1; b < taskCount_; ++b) {
      std::int64_t x = ectOrder_[b];
      meter.count();
      if (est_[x] < ectC && ect(x) >= lstC + 1 && C - height(c) - D < height(x) && lst(x) >= ect(x) && !isNoPush(x))
        raiseEst(x, ectC);
    }
  }
}
