// Every schedule of a few intervals of fixed sizes in windows, each optional one also absent: the
// enumeration that small scheduling models are checked against.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace sched_placements {

struct Box {
  bool optional;
  int size, from, to;  // the interval lies in [from, to)
};
struct Placed {
  bool present;
  int start, end;
};
using Schedule = std::vector<Placed>;

// Whether some schedule of the boxes satisfies the test (the walk stops at the first one).
inline bool anySchedule(const std::vector<Box>& boxes, const std::function<bool(const Schedule&)>& holds) {
  Schedule x(boxes.size());
  std::function<bool(std::size_t)> walk = [&](std::size_t i) {
    if (i == boxes.size()) return holds(x);
    const Box& b = boxes[i];
    if (b.optional) {
      x[i] = {false, 0, 0};
      if (walk(i + 1)) return true;
    }
    for (int s = b.from; s + b.size <= b.to; ++s) {
      x[i] = {true, s, s + b.size};
      if (walk(i + 1)) return true;
    }
    return false;
  };
  return walk(0);
}

// Whether some schedule of n optional intervals of any lengths in the window [0, window) satisfies
// the test: each interval absent or [s, e) with 0 <= s <= e <= window.
inline bool anyPlacement(std::size_t n, int window, const std::function<bool(const Schedule&)>& holds) {
  Schedule x(n);
  std::function<bool(std::size_t)> walk = [&](std::size_t i) {
    if (i == n) return holds(x);
    x[i] = {false, 0, 0};
    if (walk(i + 1)) return true;
    for (int s = 0; s <= window; ++s)
      for (int e = s; e <= window; ++e) {
        x[i] = {true, s, e};
        if (walk(i + 1)) return true;
      }
    return false;
  };
  return walk(0);
}

}  // namespace sched_placements
