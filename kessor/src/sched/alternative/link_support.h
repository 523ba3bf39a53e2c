// Shared pieces of the objects that tie intervals to intervals (alternatives, span groups, choices):
// the table of the six bounds and the tightenings that skip absent intervals and bounds that do
// not move.
#pragma once

#include <cstdint>

#include "zovp/sched/containers.h"
#include "zovp/sched/interval_var.h"

namespace ZovsLinks {

struct BoundRow {
  std::int64_t (ZovsIntervalVarI::*get)() const;
  std::int64_t ZovsIntervalWindow::*before;
  void (ZovsIntervalVarI::*set)(std::int64_t, std::int32_t, std::int32_t);
  bool smallest;  // the extreme followed is the smallest value (a minimum is raised to it)
  std::int32_t cause;
  bool time;  // a start or end bound (not a length)
};

// Start min, start max, length min, length max, end min, end max.
inline constexpr BoundRow Bounds[6] = {
    {&ZovsIntervalVarI::getStartMin, &ZovsIntervalWindow::startMin, &ZovsIntervalVarI::setStartMin, true, 4, true},
    {&ZovsIntervalVarI::getStartMax, &ZovsIntervalWindow::startMax, &ZovsIntervalVarI::setStartMax, false, 5, true},
    {&ZovsIntervalVarI::getLengthMin, &ZovsIntervalWindow::lengthMin, &ZovsIntervalVarI::setLengthMin, true, 8, false},
    {&ZovsIntervalVarI::getLengthMax, &ZovsIntervalWindow::lengthMax, &ZovsIntervalVarI::setLengthMax, false, 9, false},
    {&ZovsIntervalVarI::getEndMin, &ZovsIntervalWindow::endMin, &ZovsIntervalVarI::setEndMin, true, 6, true},
    {&ZovsIntervalVarI::getEndMax, &ZovsIntervalWindow::endMax, &ZovsIntervalVarI::setEndMax, false, 7, true},
};

inline std::int64_t value(const ZovsIntervalVarI* x, int k) { return (x->*Bounds[k].get)(); }
inline std::int64_t before(const ZovsIntervalVarI* x, int k) { return x->getPreviousWindow().*Bounds[k].before; }
// a is strictly beyond b in the direction of the bound's extreme.
inline bool beyond(int k, std::int64_t a, std::int64_t b) { return Bounds[k].smallest ? a < b : a > b; }
// The start value of a search for the bound's extreme over no interval.
inline std::int64_t none(int k) { return Bounds[k].smallest ? ZovsTimeMax : ZovsTimeMin; }
// The bound moved since the interval's previous processing.
inline bool moved(const ZovsIntervalVarI* x, int k) { return beyond(k, before(x, k), value(x, k)); }

// Tightens bound k of x to v (raise a minimum, lower a maximum), unless x is absent or v does not
// tighten.
inline void tighten(ZovsIntervalVarI* x, int k, std::int64_t v, std::int32_t origin) {
  if (x->isAbsent()) return;
  const BoundRow row = Bounds[k];
  if (row.smallest ? (x->*row.get)() < v : (x->*row.get)() > v) (x->*row.set)(v, row.cause, origin);
}
inline void makePresent(ZovsIntervalVarI* x, std::int32_t origin) {
  if (!x->isPresent()) x->setPresence(true, 10, origin);
}
inline void makeAbsent(ZovsIntervalVarI* x, std::int32_t origin) {
  if (!x->isAbsent()) x->setPresence(false, 10, origin);
}
// from's presence implies to's: decided at once when a status allows, else a logical implication.
inline void implyPresence(ZovsIntervalVarI* from, ZovsIntervalVarI* to, std::int32_t origin) {
  if (from == to) return;
  from->postPresenceImplication(to, origin);
}

// Before search: from's presence implies to's, by the plain presence setter when a status decides,
// else by an implication of the logical network.
inline void initialImplication(ZovsIntervalVarI* from, ZovsIntervalVarI* to) {
  if (from->isPresent()) {
    to->setInitialPresence(true);
  } else if (to->isAbsent()) {
    from->setInitialPresence(false);
  } else if (!from->isStatusFixed() && !to->isStatusFixed()) {
    from->addPresenceImplication(to);
  }
}

}  // namespace ZovsLinks
