// Whether a state function can take a set of requirements: the enumeration that small scheduling
// models with state functions are checked against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sched_state_segments {

// A stretch [from, to) over which the function keeps one state among lo..hi.
struct Segment {
  int from, to, lo, hi;
};

// Whether a state function of distances.size() states can take every segment: overlapping segments
// (sharing a time unit) share one state, no segment meets a no-state window [from, to), and between
// two neighbouring segments lies at least the distance from the first one's state to the second
// one's (the distances are taken to keep the triangle inequality, so that only neighbours count).
inline bool fit(std::vector<Segment> segments, const std::vector<std::pair<int, int>>& none,
                const std::vector<std::vector<int>>& distances) {
  const int states = static_cast<int>(distances.size());
  std::sort(segments.begin(), segments.end(), [](const Segment& x, const Segment& y) { return x.from < y.from; });
  std::vector<Segment> merged;
  for (const Segment& g : segments) {
    if (!merged.empty() && g.from < merged.back().to) {
      Segment& b = merged.back();
      b.to = std::max(b.to, g.to);
      b.lo = std::max(b.lo, g.lo);
      b.hi = std::min(b.hi, g.hi);
    } else {
      merged.push_back(g);
    }
  }
  for (const Segment& g : merged) {
    if (g.lo > g.hi) return false;
    for (const auto& [from, to] : none)
      if (from < g.to && g.from < to) return false;
  }
  // The states of the segments in time order: a walk over the possible states of each.
  std::vector<bool> reach(static_cast<std::size_t>(states), true);
  for (std::size_t k = 0; k < merged.size(); ++k) {
    std::vector<bool> next(static_cast<std::size_t>(states), false);
    for (int v = merged[k].lo; v <= merged[k].hi; ++v)
      for (int u = 0; u < states; ++u)
        if (reach[static_cast<std::size_t>(u)] &&
            (k == 0 ||
             merged[k].from - merged[k - 1].to >= distances[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)]))
          next[static_cast<std::size_t>(v)] = true;
    reach = next;
  }
  return std::find(reach.begin(), reach.end(), true) != reach.end();
}

}  // namespace sched_state_segments
