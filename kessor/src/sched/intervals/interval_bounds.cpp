/*
 * Keeps, for eight bounds over a set of intervals, the best value, the second best and the holder
 * of the best. reset() comes first, then add() for each interval.
 */
#include "zovp/sched/interval_bounds.h"

#include "zovp/sched/interval_var.h"

namespace {
constexpr std::int64_t Outside = 4503599627370495LL;  // one step beyond the horizon
}  // namespace

ZovsIntervalBoundsI::~ZovsIntervalBoundsI() = default;

void ZovsIntervalBoundsI::reset() {
  // Even positions track a minimum and odd ones a maximum, so each starts at a value that real
  // bounds improve on.
  const std::int64_t initial[Count] = {Outside, -Outside, Outside, -Outside, Outside, -1, Outside, -1};
  for (int i = 0; i < Count; ++i) groups_[i] = Group{initial[i], initial[i], nullptr};
}

void ZovsIntervalBoundsI::add(const ZovsIntervalVarI* x, void* holder) {
  if (x->isAbsent()) return;
  const std::int64_t v[Count] = {x->getStartMin(), x->getStartMax(), x->getEndMin(),    x->getEndMax(),
                                 x->getSizeMin(),  x->getSizeMax(),  x->getLengthMin(), x->getLengthMax()};
  for (int i = 0; i < Count; ++i) {
    Group& g = groups_[i];
    bool smallest = i % 2 == 0;
    // Start minima 3 and then 5 give best 3 and second 5; on a tie the first holder stays.
    bool better = smallest ? v[i] < g.best : v[i] > g.best;
    if (better) {
      g.second = g.best;
      g.best = v[i];
      g.holder = holder;
    } else if (smallest ? v[i] < g.second : v[i] > g.second) {
      g.second = v[i];
    }
  }
}

void ZovsIntervalBoundsI::raiseEndMin(std::int64_t v) {
  Group& g = groups_[EndMin];
  if (v <= g.best) return;
  g.best = v;
  if (v < g.second) g.second = v;
}

void ZovsIntervalBoundsI::lowerStartMax(std::int64_t v) {
  Group& g = groups_[StartMax];
  if (v >= g.best) return;
  g.best = v;
  // Keeps second from exceeding the lowered maximum: from 10 and 8, v = 6 makes both 6.
  if (v < g.second) g.second = v;
}
