// Intervals with a weekly calendar over a year (hours as time units): size changes propagated
// through the calendars, at three sizes a factor 4 apart. Two calendars: working hours only (the
// breaks form) and working hours with half intensity on Saturdays (the step function form).
// Figures alone: there is no peer for this engine's calendars.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "zovp/kessor.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/functions.h"

namespace {

constexpr std::int64_t Week = 168;
constexpr std::int64_t Year = 52 * Week;

// 100 from 8 to 17 on the five working days, 50 from 8 to 12 on Saturdays when halfSaturday.
void weeklyIntensity(bool halfSaturday, std::vector<std::int64_t>& xs, std::vector<std::int64_t>& vs) {
  xs.push_back(-1);
  vs.push_back(0);
  for (std::int64_t w = 0; w < 52; ++w) {
    for (std::int64_t d = 0; d < 5; ++d) {
      xs.push_back(w * Week + d * 24 + 8);
      vs.push_back(100);
      xs.push_back(w * Week + d * 24 + 17);
      vs.push_back(0);
    }
    if (halfSaturday) {
      xs.push_back(w * Week + 5 * 24 + 8);
      vs.push_back(50);
      xs.push_back(w * Week + 5 * 24 + 12);
      vs.push_back(0);
    }
  }
}

double run(std::int64_t count, bool halfSaturday) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  ZovArrayAllocatorCPP heap;
  std::vector<std::int64_t> xs, vs;
  weeklyIntensity(halfSaturday, xs, vs);
  ZovsStepFunctionI intensity(&heap, static_cast<std::int64_t>(xs.size()), xs.data(), vs.data());
  std::mt19937 rng(142);
  std::vector<ZovsIntervalVarI*> intervals;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t size = std::uniform_int_distribution<std::int64_t>(20, 60)(rng);
    intervals.push_back(
        m.make<ZovsIntervalVarI>(s, 0, Year, size, size + 20, 0, Year, 0, Year, true, true, &intensity, 100));
  }
  s->postInitEvent();
  m.leaveEditMode();
  const int rounds = 20;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    m.pushState();
    for (ZovsIntervalVarI* x : intervals) {
      x->setSizeMin(x->getSizeMin() + 1 + r % 5, 11, 0);
      x->setStartMin(x->getStartMin() + 24 * (r + 1), 4, 0);
    }
    m.getQueue()->propagate();
    m.popState();
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / (rounds * static_cast<double>(count));
}

// The best of three runs: the machine may be shared.
double best(std::int64_t count, bool halfSaturday) {
  double t = run(count, halfSaturday);
  for (int k = 0; k < 2; ++k) t = std::min(t, run(count, halfSaturday));
  return t;
}

}  // namespace

int main() {
  std::printf("calendar propagation of size and start changes, one year of weekly calendar\n");
  std::printf("%10s %24s %24s\n", "intervals", "breaks (us/change)", "step function (us/change)");
  for (std::int64_t count : {250, 1000, 4000})
    std::printf("%10lld %24.2f %24.2f\n", static_cast<long long>(count), best(count, false), best(count, true));
  std::printf("(no peer: figures of this engine alone)\n");
  return 0;
}
