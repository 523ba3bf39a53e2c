// The enumeration the small random scheduling models are checked against: every presence, start
// and length of every interval over the horizon, the constraints of the model checked as each
// interval is placed. Compiled optimised, apart from the tests: it is the larger part of their time.
#include "random_sched_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "state_segments.h"

namespace random_sched_models_test {

// The rate of interval i's intensity at time t (100 without intensities).
int rate(const Model& m, std::size_t i, int t) {
  if (m.intensities.empty()) return 100;
  const std::vector<int>& r = m.intensities[i];
  return t < r[1] ? r[0] : t < r[3] ? r[2] : r[4];
}

// The size of a present placement: its length, or its work over 100 under intensities.
int sizeOf(const Model& m, std::size_t i, const Slot& a) {
  if (m.intensities.empty()) return a.end - a.start;
  int work = 0;
  for (int t = a.start; t < a.end; ++t) work += rate(m, i, t);
  return work / 100;
}

// The value at x (at least 0) of the piecewise-linear function with the segments and value at 0.
int evalAt(const std::vector<std::pair<int, int>>& steps, int anchor, int x) {
  int value = anchor, from = 0;
  for (std::size_t q = 0; q < steps.size() && from < x; ++q) {
    const int to = q + 1 < steps.size() ? std::min(x, steps[q].second) : x;
    if (to > from) value += steps[q].first * (to - from);
    from = std::max(from, to);
  }
  return value;
}

// The present intervals of a no-overlap in the order of their starts (lengths are positive: in a
// schedule that keeps the no-overlap, that is the order of its sequence).
std::vector<int> sequenceOrder(const NoOverlap& no, const std::vector<Slot>& s) {
  std::vector<int> order;
  for (int i : no.items)
    if (s[static_cast<std::size_t>(i)].present) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](int x, int y) { return s[static_cast<std::size_t>(x)].start < s[static_cast<std::size_t>(y)].start; });
  return order;
}

int typeIn(const NoOverlap& no, int interval) {
  const auto at = std::find(no.items.begin(), no.items.end(), interval) - no.items.begin();
  return no.types[static_cast<std::size_t>(at)];
}

// The level of the cumul at time t.
long cumulLevel(const Cumul& cu, std::size_t k, const std::vector<Slot>& s, const Heights& h, int t) {
  long level = 0;
  for (std::size_t q = 0; q < cu.items.size(); ++q) {
    const Slot& a = s[static_cast<std::size_t>(cu.items[q])];
    if (!a.present) continue;
    const int height = cu.sign(q) * (h.empty() ? cu.heights[q] : h[k][q]);
    const int kind = cu.kind(q);
    if ((kind == 0 && a.start <= t && t < a.end) || (kind == 1 && a.start <= t) || (kind == 2 && a.end <= t))
      level += height;
  }
  return level;
}

// Whether a state function can take, under the distances d, every requirement of the present
// intervals and windows: overlapping constant requirements share one state (their segment), no
// segment meets a no-state window, and between two neighbouring segments of different states lies
// at least their distance.
bool statesFit(const Model& m, const std::vector<Slot>& s) {
  std::vector<sched_state_segments::Segment> segments;
  std::vector<std::pair<int, int>> none;
  const int states = static_cast<int>(m.stateMatrix.size());
  for (const StateReq& r : m.stateReqs) {
    const std::optional<std::pair<int, int>> window = stateWindow(r, s);
    if (!window) continue;
    const auto [from, to] = *window;
    if (r.kind == 2)
      none.emplace_back(from, to);
    else if (r.kind == 1)
      segments.push_back({from, to, 0, states - 1});
    else
      segments.push_back({from, to, r.lo, r.kind == 0 ? r.lo : r.hi});
  }
  return sched_state_segments::fit(segments, none, m.stateMatrix);
}

// The constraints of the model whose intervals are all among the first `upTo` of the schedule hold
// (every constraint when upTo is the interval count); only those whose last interval is upTo-1 are
// checked when `onlyLast`. The cumul atoms have the heights h (their least heights when h is empty).
bool holds(const Model& m, const std::vector<Slot>& s, int upTo, bool onlyLast, const Heights& h) {
  auto inScope = [&](const std::vector<int>& items) {
    const int last = *std::max_element(items.begin(), items.end());
    return onlyLast ? last == upTo - 1 : last < upTo;
  };
  for (int i = 0; i < upTo; ++i)
    if ((!onlyLast || i == upTo - 1) && s[i].present) {
      const Interval& v = m.itvs[static_cast<std::size_t>(i)];
      const int size = sizeOf(m, static_cast<std::size_t>(i), s[i]);
      if (s[i].start < 0 || s[i].end > Horizon || size < v.lo || size > v.hi) return false;
    }
  for (int i = 0; i < upTo; ++i)
    if ((!onlyLast || i == upTo - 1) && !s[i].present && !m.itvs[static_cast<std::size_t>(i)].optional) return false;
  for (const Precedence& p : m.precedences) {
    if (!inScope({p.a, p.b}) || !s[p.a].present || !s[p.b].present) continue;
    const int kind = p.kind % 4;
    const int from = (kind == 0 || kind == 2) ? s[p.a].end : s[p.a].start;
    const int to = (kind == 0 || kind == 1) ? s[p.b].start : s[p.b].end;
    if (p.kind < 4 ? from + p.delay > to : from + p.delay != to) return false;
  }
  for (const NoOverlap& no : m.noOverlaps) {
    if (!inScope(no.items)) continue;
    // The present intervals in start order (lengths are positive: no two start together).
    std::vector<std::size_t> order;
    for (std::size_t x = 0; x < no.items.size(); ++x)
      if (s[no.items[x]].present) order.push_back(x);
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return s[no.items[x]].start < s[no.items[y]].start; });
    for (std::size_t p = 0; p < order.size(); ++p)
      for (std::size_t q = p + 1; q < order.size(); ++q) {
        const std::size_t x = order[p], y = order[q];
        const int gap = (no.direct && q > p + 1) ? 0 : no.setup(no.types[x], no.types[y]);
        if (s[no.items[x]].end + gap > s[no.items[y]].start) return false;
      }
  }
  for (std::size_t k = 0; k < m.cumuls.size(); ++k) {
    const Cumul& cu = m.cumuls[k];
    if (!inScope(cu.items)) continue;
    // Steps hold on past the horizon: the level at the horizon is the one after it.
    for (int t = 0; t <= Horizon; ++t) {
      const long level = cumulLevel(cu, k, s, h, t);
      if (level < std::max(cu.low, 0) || (cu.upper && level > cu.capacity)) return false;
    }
  }
  for (const CumulWindow& w : m.cumulWindows) {
    const Cumul& cu = m.cumuls[static_cast<std::size_t>(w.cumul)];
    std::vector<int> items = cu.items;
    if (w.a >= 0) items.push_back(w.a);
    if (!inScope(items)) continue;
    int from = w.from, to = w.to;
    if (w.a >= 0) {
      if (!s[static_cast<std::size_t>(w.a)].present) continue;
      from = s[static_cast<std::size_t>(w.a)].start;
      to = s[static_cast<std::size_t>(w.a)].end;
    }
    for (int t = from; t < to; ++t) {
      const long level = cumulLevel(cu, static_cast<std::size_t>(w.cumul), s, h, t);
      if (level < w.lo || level > w.hi) return false;
    }
  }
  for (const SeqOrder& o : m.seqOrders) {
    const NoOverlap& no = m.noOverlaps[static_cast<std::size_t>(o.seq)];
    if (!inScope(no.items)) continue;
    const std::vector<int> order = sequenceOrder(no, s);
    const auto at = [&](int i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
    const auto a = at(o.a), b = at(o.b), size = static_cast<std::ptrdiff_t>(order.size());
    if (a == size || (o.kind >= 2 && b == size)) continue;
    if ((o.kind == 0 && a != 0) || (o.kind == 1 && a != size - 1) || (o.kind == 2 && a >= b) ||
        (o.kind == 3 && b != a + 1))
      return false;
  }
  for (const SameSequence& c : m.sameSequences) {
    const NoOverlap& a = m.noOverlaps[static_cast<std::size_t>(c.first)];
    const NoOverlap& b = m.noOverlaps[static_cast<std::size_t>(c.second)];
    std::vector<int> items = a.items;
    items.insert(items.end(), b.items.begin(), b.items.end());
    if (!inScope(items)) continue;
    const std::vector<int>& map1 = c.map1.empty() ? a.items : c.map1;
    const std::vector<int>& map2 = c.map1.empty() ? b.items : c.map2;
    // The pairs of present intervals, in the order of the first sequence and in that of the second.
    const std::vector<int> order1 = sequenceOrder(a, s), order2 = sequenceOrder(b, s);
    auto placeIn = [](const std::vector<int>& order, int i) {
      return std::find(order.begin(), order.end(), i) - order.begin();
    };
    std::vector<std::size_t> byFirst, bySecond;
    for (std::size_t k = 0; k < map1.size(); ++k) {
      const bool p1 = s[static_cast<std::size_t>(map1[k])].present, p2 = s[static_cast<std::size_t>(map2[k])].present;
      if (c.strict && p1 != p2) return false;
      if (p1 && p2) byFirst.push_back(k);
    }
    bySecond = byFirst;
    std::sort(byFirst.begin(), byFirst.end(),
              [&](std::size_t x, std::size_t y) { return placeIn(order1, map1[x]) < placeIn(order1, map1[y]); });
    std::sort(bySecond.begin(), bySecond.end(),
              [&](std::size_t x, std::size_t y) { return placeIn(order2, map2[x]) < placeIn(order2, map2[y]); });
    if (byFirst != bySecond) return false;
  }
  for (const Isomorphism& iso : m.isomorphisms) {
    std::vector<int> items = iso.masters;
    items.insert(items.end(), iso.slaves.begin(), iso.slaves.end());
    if (!inScope(items)) continue;
    auto placed = [&](const std::vector<int>& side) {
      std::vector<std::pair<int, int>> out;
      for (int i : side)
        if (s[static_cast<std::size_t>(i)].present)
          out.emplace_back(s[static_cast<std::size_t>(i)].start, s[static_cast<std::size_t>(i)].end);
      std::sort(out.begin(), out.end());
      return out;
    };
    if (placed(iso.masters) != placed(iso.slaves)) return false;
  }
  if (!m.stateReqs.empty()) {
    std::vector<int> items;
    for (const StateReq& r : m.stateReqs)
      if (r.a >= 0) items.push_back(r.a);
    if (items.empty() ? (!onlyLast || upTo == static_cast<int>(m.itvs.size())) : inScope(items))
      if (!statesFit(m, s)) return false;
  }
  for (const Cover& c : m.covers) {
    std::vector<int> items = c.children;
    items.push_back(c.master);
    if (!inScope(items)) continue;
    const Slot& a = s[c.master];
    int present = 0, first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
    bool same = true;
    for (int child : c.children)
      if (s[child].present) {
        ++present;
        first = std::min(first, s[child].start);
        last = std::max(last, s[child].end);
        same = same && s[child].start == a.start && s[child].end == a.end;
      }
    if (c.synchronize) {
      if (a.present && !same) return false;
    } else if (!a.present) {
      if (present) return false;
    } else if (c.span) {
      if (present == 0 || first != a.start || last != a.end) return false;
    } else if (present != std::max(1, c.cardinality) || !same) {
      return false;
    }
  }
  for (const Presence& p : m.presences) {
    if (!inScope({p.a, p.b})) continue;
    const bool a = s[p.a].present, b = s[p.b].present;
    if ((p.kind == 0 && a && !b) || (p.kind == 1 && a == b) || (p.kind == 2 && a != b) || (p.kind == 3 && a && b))
      return false;
  }
  for (const PresenceCount& c : m.presenceCounts) {
    if (!inScope(c.items)) continue;
    int present = 0;
    for (int i : c.items) present += s[static_cast<std::size_t>(i)].present;
    if ((c.kind == 0 && present > c.bound) || (c.kind == 1 && present != c.bound) || (c.kind == 2 && present < c.bound))
      return false;
  }
  for (const Forbid& f : m.forbids) {
    if (!inScope({f.a}) || !s[f.a].present) continue;
    auto forbidden = [&](int t) { return f.from <= t && t < f.to; };
    const Slot& a = s[f.a];
    if (f.kind == 0 && forbidden(a.start)) return false;
    if (f.kind == 1 && forbidden(a.end - 1)) return false;
    if (f.kind == 2)
      for (int t = a.start; t < a.end; ++t)
        if (forbidden(t)) return false;
  }
  return true;
}

long objectiveOf(const Model& m, const std::vector<Slot>& s, const Heights& h) {
  long value = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const long end = s[i].present ? s[i].end : 0;
    value = m.objective == 1 ? std::max(value, end) : value + m.weights[i] * end;
  }
  for (const Neighbour& x : m.neighbours) {
    const NoOverlap& no = m.noOverlaps[static_cast<std::size_t>(x.seq)];
    long term = x.absent;
    if (s[static_cast<std::size_t>(x.a)].present) {
      const std::vector<int> order = sequenceOrder(no, s);
      const auto at = (std::find(order.begin(), order.end(), x.a) - order.begin()) + (x.kind < 5 ? 1 : -1);
      if (at < 0 || at >= static_cast<std::ptrdiff_t>(order.size())) {
        term = x.last;
      } else {
        const int other = order[static_cast<std::size_t>(at)];
        const Slot& b = s[static_cast<std::size_t>(other)];
        static constexpr int Type = 0, Start = 1, End = 2, Size = 3;
        const int kind = x.kind % 5;
        term = kind == Type    ? typeIn(no, other)
               : kind == Start ? b.start
               : kind == End   ? b.end
               : kind == Size  ? sizeOf(m, static_cast<std::size_t>(other), b)
                               : b.end - b.start;
      }
    }
    value += x.coefficient * term;
  }
  for (const HeightTerm& x : m.heightTerms) {
    const Cumul& cu = m.cumuls[static_cast<std::size_t>(x.cumul)];
    const auto q = static_cast<std::size_t>(x.q);
    // Lengths are positive: a pulse and a step at the start add their height at the start, the
    // steps at the end.
    const int kind = cu.kind(q);
    const bool counts = x.atEnd ? kind != 0 : kind != 2;
    const long height = h.empty() ? cu.heights[q] : h[static_cast<std::size_t>(x.cumul)][q];
    const long term = !s[static_cast<std::size_t>(cu.items[q])].present ? x.absent : counts ? cu.sign(q) * height : 0;
    value += x.coefficient * term;
  }
  for (const ExprTerm& x : m.exprTerms) {
    const Slot& a = s[static_cast<std::size_t>(x.a)];
    const int size = a.present ? sizeOf(m, static_cast<std::size_t>(x.a), a) : 0;
    long term = x.absent;
    if (x.kind == 4) {
      term = a.present;
    } else if (x.kind == 5) {
      const Slot& b = s[static_cast<std::size_t>(x.b)];
      if (a.present && b.present) term = std::max(0, std::min(a.end, b.end) - std::max(a.start, b.start));
    } else if (a.present) {
      const int at[] = {a.start, a.end, a.end - a.start, size};
      if (x.kind < 4) term = at[x.kind];
      if (x.kind == 6) term = std::max(0, std::min(a.end, x.to) - std::max(a.start, x.from));
      if (x.kind >= 7)
        term = evalAt(m.evalSteps[static_cast<std::size_t>(x.fn)], m.evalAnchors[static_cast<std::size_t>(x.fn)],
                      at[x.kind - 7]);
    }
    value += x.coefficient * term;
  }
  return value;
}

// Every atom height at its least value.
Heights leastHeights(const Model& m) {
  Heights h;
  for (const Cumul& cu : m.cumuls) h.push_back(cu.heights);
  return h;
}

// The atoms of variable height, as (cumul, atom) pairs, of each interval.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> variableAtoms(const Model& m) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> out(m.itvs.size());
  for (std::size_t k = 0; k < m.cumuls.size(); ++k)
    for (std::size_t q = 0; q < m.cumuls[k].items.size(); ++q)
      if (m.cumuls[k].heightHi(q) != m.cumuls[k].heights[q])
        out[static_cast<std::size_t>(m.cumuls[k].items[q])].emplace_back(k, q);
  return out;
}

// Calls `each` on every choice of heights of the atoms (from their least to their greatest).
void everyHeight(const Model& m, const std::vector<std::pair<std::size_t, std::size_t>>& atoms, Heights& h,
                 const std::function<void()>& each, std::size_t next) {
  if (next == atoms.size()) {
    each();
    return;
  }
  const auto [k, q] = atoms[next];
  for (int v = m.cumuls[k].heights[q]; v <= m.cumuls[k].heightHi(q); ++v) {
    h[k][q] = v;
    everyHeight(m, atoms, h, each, next + 1);
  }
  h[k][q] = m.cumuls[k].heights[q];
}

// The criteria of the float objective of the schedule, as the test computes them.
std::vector<double> floatCriteria(const Model& m, const std::vector<Slot>& s, const Heights& h) {
  const auto e = static_cast<double>(objectiveOf(m, s, h));
  const Slot& a = s[static_cast<std::size_t>(m.floatOf)];
  const double at = a.present ? a.end : 0;
  switch (m.floatObjective) {
    case 1:
      return {std::exp(e / 4)};
    case 2:
      return {0.1 * e + 0.3};
    case 3:
      return {e / 3};
    case 4:
      return {1e299 * e};
    case 5:
      return {std::exp(at / 4), e};
    default:
      return {0.1 * at, e};
  }
}

// Calls `each` on every schedule of the model with every choice of its atoms' heights. Under a
// budget, each partial schedule tried spends one of it, and none is tried once it is spent (it is
// then below 0): `each` has seen only some of the schedules.
void everySchedule(const Model& m, const std::function<void(const std::vector<Slot>&, const Heights&)>& each,
                   std::int64_t* budget) {
  const int n = static_cast<int>(m.itvs.size());
  std::vector<Slot> s(static_cast<std::size_t>(n));
  Heights h = leastHeights(m);
  const auto atoms = variableAtoms(m);
  const auto fits = [&](int upTo) { return (!budget || --*budget >= 0) && holds(m, s, upTo, true, h); };
  std::function<void(int)> walk = [&](int i) {
    if (i == n) {
      each(s, h);
      return;
    }
    const Interval& v = m.itvs[static_cast<std::size_t>(i)];
    if (v.optional) {
      s[i] = {false, 0, 0};
      if (fits(i + 1)) walk(i + 1);
    }
    // Under intensities every positive length (the size decides).
    const int shortest = m.intensities.empty() ? v.lo : 1, longest = m.intensities.empty() ? v.hi : Horizon;
    for (int length = shortest; length <= longest; ++length)
      for (int start = 0; start + length <= Horizon; ++start) {
        s[i] = {true, start, start + length};
        everyHeight(m, atoms[static_cast<std::size_t>(i)], h, [&] {
          if (fits(i + 1)) walk(i + 1);
        });
      }
  };
  walk(0);
}

// The least objective over every schedule (0 for a feasible model without objective); none when
// the model has no schedule. Under a budget (see everySchedule) the enumeration may stop short:
// `complete` then says whether it went through.
std::optional<long> leastObjective(const Model& m, std::optional<std::int64_t> budget, bool* complete) {
  std::optional<long> best;
  everySchedule(
      m,
      [&](const std::vector<Slot>& s, const Heights& h) {
        const long value = m.objective ? objectiveOf(m, s, h) : 0;
        if (!best || value < *best) best = value;
      },
      budget ? &*budget : nullptr);
  if (complete) *complete = !budget || *budget >= 0;
  return best;
}

// The lexicographically least criteria of the float objective over every schedule.
std::optional<std::vector<double>> leastFloatCriteria(const Model& m) {
  std::optional<std::vector<double>> best;
  everySchedule(m, [&](const std::vector<Slot>& s, const Heights& h) {
    const std::vector<double> value = floatCriteria(m, s, h);
    if (!best || value < *best) best = value;
  });
  return best;
}

}  // namespace random_sched_models_test
