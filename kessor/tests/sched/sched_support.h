// A manager with its scheduler, and a maker of intervals, for the tests of the scheduling engine.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <ostream>

#include "zovp/kessor.h"

struct SchedFixture {
  ZovManagerI m;
  ZovsSchedulerI* s;
  SchedFixture() { s = m.make<ZovsSchedulerI>(&m); }
  // An interval of start [a, b], length [lmin, lmax], end [c, d].
  ZovsIntervalVarI* interval(std::int64_t a, std::int64_t b, std::int64_t lmin, std::int64_t lmax, std::int64_t c,
                             std::int64_t d, bool present = true, bool possible = true) {
    return m.make<ZovsIntervalVarI>(s, a, b, 0, ZovsHorizon, lmin, lmax, c, d, present, possible);
  }
  ZovsIntervalVarI* optional(std::int64_t a, std::int64_t b, std::int64_t lmin, std::int64_t lmax, std::int64_t c,
                             std::int64_t d) {
    return interval(a, b, lmin, lmax, c, d, false, true);
  }
  // Posts the initialisation and leaves edit mode: the first propagation runs.
  void start() {
    s->postInitEvent();
    m.leaveEditMode();
  }
  // Propagates what the queue holds.
  void propagate() { m.getQueue()->propagate(); }
  // A demon running a function; the fixture keeps the function (heap objects are never destroyed).
  ZovKSRDemonI* demon(std::function<void()> f) {
    functions.push_back(std::move(f));
    return m.make<FunctionDemon>(&m, &functions.back());
  }
  struct FunctionDemon : ZovKSRDemonI {
    FunctionDemon(ZovManagerI* manager, const std::function<void()>* f) : ZovKSRDemonI(manager), f(f) {}
    void propagate() override { (*f)(); }
    const std::function<void()>* f;
  };
  std::list<std::function<void()>> functions;
};

// The six bounds of an interval, for comparisons.
struct Window {
  std::int64_t sMin, sMax, eMin, eMax, lMin, lMax;
  bool operator==(const Window& o) const {
    return sMin == o.sMin && sMax == o.sMax && eMin == o.eMin && eMax == o.eMax && lMin == o.lMin && lMax == o.lMax;
  }
};
inline Window windowOf(const ZovsIntervalVarI* x) {
  return Window{x->getStartMin(), x->getStartMax(),  x->getEndMin(),
                x->getEndMax(),   x->getLengthMin(), x->getLengthMax()};
}
inline std::ostream& operator<<(std::ostream& os, const Window& w) {
  return os << "start [" << w.sMin << "," << w.sMax << "] end [" << w.eMin << "," << w.eMax << "] length [" << w.lMin
            << "," << w.lMax << "]";
}
