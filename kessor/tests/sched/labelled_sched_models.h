// Small random scheduling models written in QEL whose constraints are all labelled, with each
// labelled constraint's own meaning over a schedule: optional intervals of fixed sizes in windows,
// precedences with delays, a no-overlap under a transition matrix, cumul functions of pulses and
// steps under capacities and level windows, heights at starts and ends, a state function with
// transition distances (alwaysEqual, alwaysConstant, alwaysNoState), interval expressions in
// arithmetic, decision expressions and forall instances. Which sets of constraints have a schedule
// is answered by enumeration of every presence and start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "placements.h"
#include "state_segments.h"

namespace labelled_sched_models {

using sched_placements::Box;
using sched_placements::Placed;
using sched_placements::Schedule;

constexpr int Horizon = 6;
// The times a level is checked at: windows widened by the checks of variable domains reach past
// the horizon on both sides.
constexpr int Reach = 4;
constexpr int States = 3;

// A requirement on the state function: kind 0 alwaysEqual(value), 1 alwaysConstant, 2
// alwaysNoState, over interval a, or over the window [from, to) when a is -1.
struct StateReq {
  int kind, a, from, to, value;
};

// A labelled constraint: its label as the solver names it, and its meaning over a schedule (the
// state requirements are checked together, through `state`).
struct Labelled {
  std::string label;
  std::function<bool(const Schedule&)> holds;
  int state = -1;             // index of its state requirement
  std::size_t statement = 0;  // its constraint statement (a forall is one for its instances)
};

// Atom kinds of the cumul functions: 0 pulse, 1 stepAtStart, 2 stepAtEnd.
struct Atom {
  int kind, item, height;
};

struct Model {
  std::vector<Box> boxes;
  std::vector<std::vector<Atom>> cumuls;
  std::vector<int> types;                   // of the intervals in the sequence
  std::vector<std::vector<int>> distances;  // between types, and between states
  std::vector<StateReq> stateReqs;
  std::string declarations, constraints;  // QEL text before and inside "subject to"
  std::vector<Labelled> labelled;
  std::size_t statements = 0;
};

// The labelled constraints of the listed statements.
inline std::vector<std::size_t> ofStatements(const Model& m, const std::vector<std::size_t>& statements) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < m.labelled.size(); ++k)
    if (std::find(statements.begin(), statements.end(), m.labelled[k].statement) != statements.end()) out.push_back(k);
  return out;
}

// The level of the cumul function of the atoms at time t.
inline int levelAt(const std::vector<Atom>& atoms, const Schedule& x, int t) {
  int level = 0;
  for (const Atom& a : atoms) {
    const Placed& p = x[static_cast<std::size_t>(a.item)];
    if (!p.present) continue;
    if ((a.kind == 0 && p.start <= t && t < p.end) || (a.kind == 1 && p.start <= t) || (a.kind == 2 && p.end <= t))
      level += a.height;
  }
  return level;
}

// The height the atoms of interval i add to cumul function f at its start (or end); positive sizes.
inline int heightOf(const Model& m, std::size_t f, int i, bool atStart) {
  int h = 0;
  for (const Atom& a : m.cumuls[f])
    if (a.item == i && (atStart ? a.kind != 2 : a.kind != 0)) h += a.height;
  return h;
}

// Whether the state function can take every listed requirement of the schedule: overlapping
// constant requirements share one state, no state meets a no-state window, and between two
// neighbouring segments of states u and v lies at least the distance from u to v (the distances
// keep the triangle inequality, with 0 from a state to itself).
inline bool statesFit(const Model& m, const Schedule& x, const std::vector<int>& reqs) {
  std::vector<sched_state_segments::Segment> segments;
  std::vector<std::pair<int, int>> none;
  for (int k : reqs) {
    const StateReq& r = m.stateReqs[static_cast<std::size_t>(k)];
    int from = r.from, to = r.to;
    if (r.a >= 0) {
      const Placed& p = x[static_cast<std::size_t>(r.a)];
      if (!p.present) continue;
      from = p.start;
      to = p.end;
    }
    if (r.kind == 2)
      none.emplace_back(from, to);
    else
      segments.push_back({from, to, r.kind == 0 ? r.value : 0, r.kind == 0 ? r.value : States - 1});
  }
  return sched_state_segments::fit(segments, none, m.distances);
}

// Whether every two present intervals of a sequence lie apart by at least the distance of their
// types (the distances keep the triangle inequality: neighbours alone need not be checked).
inline bool transitionGapsHold(const std::vector<int>& types, const std::vector<std::vector<int>>& distances,
                               const Schedule& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (i == j || !x[i].present || !x[j].present || x[i].start > x[j].start) continue;
      if (x[i].start == x[j].start && i > j) continue;
      const int gap = distances[static_cast<std::size_t>(types[i])][static_cast<std::size_t>(types[j])];
      if (x[i].end + gap > x[j].start) return false;
    }
  return true;
}

// Whether the listed labelled constraints have a common schedule.
inline bool feasible(const Model& m, const std::vector<std::size_t>& members) {
  std::vector<int> reqs;
  for (std::size_t k : members)
    if (m.labelled[k].state >= 0) reqs.push_back(m.labelled[k].state);
  return sched_placements::anySchedule(m.boxes, [&](const Schedule& x) {
    for (std::size_t k : members)
      if (m.labelled[k].holds && !m.labelled[k].holds(x)) return false;
    return reqs.empty() || statesFit(m, x, reqs);
  });
}

inline std::string text(const Model& m) {
  return "using CP;\n" + m.declarations + "subject to {\n" + m.constraints + "}\n";
}

namespace detail {

inline std::string array(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + "]";
}

inline std::string t(int i) { return "t[" + std::to_string(i) + "]"; }

// The value of startOf (0), endOf (1), lengthOf (2) or presenceOf (3) of a placement.
inline int exprValue(int kind, const Placed& p, int absent) {
  if (kind == 3) return p.present ? 1 : 0;
  if (!p.present) return absent;
  return kind == 0 ? p.start : kind == 1 ? p.end : p.end - p.start;
}

inline std::string exprText(int kind, int i, int absent) {
  static const char* const names[] = {"startOf", "endOf", "lengthOf", "presenceOf"};
  return std::string(names[kind]) + "(" + t(i) + (kind == 3 ? "" : ", " + std::to_string(absent)) + ")";
}

}  // namespace detail

// A model of 3 or 4 intervals and 4 to 7 labelled constraints (`forall` ones give one labelled
// constraint per instance); with `noStates`, no state requirement is drawn.
inline Model randomModel(std::mt19937_64& rng, bool noStates = false) {
  using detail::t;
  auto in = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1)); };
  Model m;
  const int n = in(3, 4);
  std::vector<int> optional, from, to, size;
  for (int i = 0; i < n; ++i) {
    Box b{in(0, 1) == 1, in(1, 3), in(0, 2), 0};
    b.to = std::max(b.from + b.size, in(Horizon - 2, Horizon));
    m.boxes.push_back(b);
    optional.push_back(b.optional);
    from.push_back(b.from);
    to.push_back(b.to);
    size.push_back(b.size);
    m.types.push_back(in(0, 1));
  }
  // Distances from 0 to 2, closed under the triangle inequality, 0 on the diagonal: between the two
  // interval types and the three states alike.
  m.distances.assign(States, std::vector<int>(States, 0));
  for (int a = 0; a < States; ++a)
    for (int b = 0; b < States; ++b)
      if (a != b) m.distances[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = in(0, 2);
  for (int k = 0; k < States; ++k)
    for (auto& row : m.distances)
      for (int b = 0; b < States; ++b)
        row[static_cast<std::size_t>(b)] = std::min(
            row[static_cast<std::size_t>(b)],
            row[static_cast<std::size_t>(k)] + m.distances[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)]);
  std::ostringstream d;
  const std::string last = std::to_string(n - 1);
  d << "int Opt[0.." << last << "] = " << detail::array(optional) << ";\n"
    << "int From[0.." << last << "] = " << detail::array(from) << ";\n"
    << "int To[0.." << last << "] = " << detail::array(to) << ";\n"
    << "int Size[0.." << last << "] = " << detail::array(size) << ";\n"
    << "int Ty[0.." << last << "] = " << detail::array(m.types) << ";\n"
    << "dvar interval t[i in 0.." << last << "] optional(Opt[i] == 1) in From[i]..To[i] size Size[i];\n"
    << "dvar sequence s in all(i in 0.." << last << ") t[i] types Ty;\n"
    << "tuple Triple { int f; int t; int d; };\n{Triple} M = {";
  for (int a = 0; a < States; ++a)
    for (int b = 0; b < States; ++b)
      d << (a + b ? ", " : "") << "<" << a << "," << b << ","
        << m.distances[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] << ">";
  d << "};\nstateFunction sf with M;\n";
  static const char* const atomNames[] = {"pulse", "stepAtStart", "stepAtEnd"};
  for (int f = 0; f < 2; ++f) {
    std::vector<Atom> atoms;
    d << "cumulFunction f" << f << " = ";
    for (int q = in(2, 3); q > 0; --q) {
      atoms.push_back({in(0, 2), in(0, n - 1), in(1, 2)});
      d << (atoms.size() > 1 ? " + " : "") << atomNames[atoms.back().kind] << "(" << t(atoms.back().item) << ", "
        << atoms.back().height << ")";
    }
    d << ";\n";
    m.cumuls.push_back(atoms);
  }
  std::ostringstream c;
  const int count = in(4, 7);
  int dexprs = 0;
  std::size_t statements = 0;
  for (int k = 0; static_cast<int>(m.labelled.size()) < count; ++k) {
    statements = m.labelled.empty() ? 0 : m.labelled.back().statement + 1;
    const std::string label = "c" + std::to_string(k);
    const int a = in(0, n - 1);
    int b = in(0, n - 2);
    if (b >= a) ++b;
    auto add = [&](std::function<bool(const Schedule&)> holds, const std::string& body, int state = -1) {
      m.labelled.push_back({label, std::move(holds), state, statements});
      c << "  " << label << ": " << body << ";\n";
    };
    switch (in(0, 9)) {
      case 0: {
        static const char* const names[] = {"endBeforeStart", "startBeforeStart", "endBeforeEnd", "startAtEnd"};
        const int kind = in(0, 3), delay = in(-1, 2);
        add(
            [=](const Schedule& x) {
              const Placed &p = x[static_cast<std::size_t>(a)], &q = x[static_cast<std::size_t>(b)];
              if (!p.present || !q.present) return true;
              const int from = (kind == 1 || kind == 3 ? p.start : p.end) + delay;
              const int at = kind == 2 ? q.end : kind == 3 ? q.end : q.start;
              return kind == 3 ? from == at : from <= at;
            },
            std::string(names[kind]) + "(" + t(a) + ", " + t(b) + ", " + std::to_string(delay) + ")");
        break;
      }
      case 1: {
        const std::vector<int> types = m.types;
        const std::vector<std::vector<int>> dist = m.distances;
        add([=](const Schedule& x) { return transitionGapsHold(types, dist, x); }, "noOverlap(s, M)");
        break;
      }
      case 2: {
        const std::size_t f = static_cast<std::size_t>(in(0, 1));
        const int cap = in(1, 3);
        const std::vector<Atom> atoms = m.cumuls[f];
        add(
            [=](const Schedule& x) {
              for (int time = -Reach; time <= Horizon + Reach; ++time)
                if (levelAt(atoms, x, time) > cap) return false;
              return true;
            },
            "f" + std::to_string(f) + " <= " + std::to_string(cap));
        break;
      }
      case 3: {
        // The level within [lo, hi] over interval a, or over a fixed window.
        const std::size_t f = static_cast<std::size_t>(in(0, 1));
        const int lo = in(0, 2), hi = lo + in(0, 2);
        const bool fixed = in(0, 2) == 0;
        const int wFrom = in(0, Horizon - 2), wTo = wFrom + in(1, 2);
        const std::vector<Atom> atoms = m.cumuls[f];
        add(
            [=](const Schedule& x) {
              const Placed& p = x[static_cast<std::size_t>(a)];
              if (!fixed && !p.present) return true;
              for (int time = fixed ? wFrom : p.start; time < (fixed ? wTo : p.end); ++time) {
                const int level = levelAt(atoms, x, time);
                if (level < lo || level > hi) return false;
              }
              return true;
            },
            "alwaysIn(f" + std::to_string(f) + ", " +
                (fixed ? std::to_string(wFrom) + ", " + std::to_string(wTo) : t(a)) + ", " + std::to_string(lo) + ", " +
                std::to_string(hi) + ")");
        break;
      }
      case 4: {
        // heightAtStart(a) + heightAtEnd(b) within a bound, with absent values.
        const std::size_t f = static_cast<std::size_t>(in(0, 1));
        const int absA = in(0, 2), absB = in(0, 2), bound = in(0, 4);
        const int ha = heightOf(m, f, a, true), hb = heightOf(m, f, b, false);
        const bool atLeast = in(0, 1) == 1;
        add(
            [=](const Schedule& x) {
              const int v = (x[static_cast<std::size_t>(a)].present ? ha : absA) +
                            (x[static_cast<std::size_t>(b)].present ? hb : absB);
              return atLeast ? v >= bound : v <= bound;
            },
            "heightAtStart(" + t(a) + ", f" + std::to_string(f) + ", " + std::to_string(absA) + ") + heightAtEnd(" +
                t(b) + ", f" + std::to_string(f) + ", " + std::to_string(absB) + ")" + (atLeast ? " >= " : " <= ") +
                std::to_string(bound));
        break;
      }
      case 5: {
        if (noStates) break;
        StateReq r{in(0, 2), a, 0, 0, in(0, States - 1)};
        if (r.kind == 0 && in(0, 2) == 0) {
          r.a = -1;
          r.from = in(0, Horizon - 2);
          r.to = r.from + in(1, 2);
        }
        const std::string over = r.a >= 0 ? t(a) : std::to_string(r.from) + ", " + std::to_string(r.to);
        const std::string body = r.kind == 0   ? "alwaysEqual(sf, " + over + ", " + std::to_string(r.value) + ")"
                                 : r.kind == 1 ? "alwaysConstant(sf, " + over + ")"
                                               : "alwaysNoState(sf, " + over + ")";
        m.stateReqs.push_back(r);
        add({}, body, static_cast<int>(m.stateReqs.size()) - 1);
        break;
      }
      case 6:
      case 7: {
        // A linear form of interval expressions (coefficients -1 to 2), directly or through a
        // decision expression.
        const int ka = in(0, 3), kb = in(0, 3), absA = in(0, Horizon), absB = in(0, Horizon);
        const int ca = in(-1, 2) | 1, cb = in(-1, 2), bound = in(-2, 6);
        const bool atLeast = in(0, 1) == 1;
        const std::string sum = std::to_string(ca) + " * " + detail::exprText(ka, a, absA) + " + " +
                                std::to_string(cb) + " * " + detail::exprText(kb, b, absB);
        std::string left = sum;
        if (in(0, 1)) {
          left = "e" + std::to_string(dexprs++);
          d << "dexpr int " << left << " = " << sum << ";\n";
        }
        add(
            [=](const Schedule& x) {
              const int v = ca * detail::exprValue(ka, x[static_cast<std::size_t>(a)], absA) +
                            cb * detail::exprValue(kb, x[static_cast<std::size_t>(b)], absB);
              return atLeast ? v >= bound : v <= bound;
            },
            left + (atLeast ? " >= " : " <= ") + std::to_string(bound));
        break;
      }
      case 8: {
        // Presence: a implies b, or a present.
        const bool implies = in(0, 1) == 1;
        add(
            [=](const Schedule& x) {
              return implies ? !x[static_cast<std::size_t>(a)].present || x[static_cast<std::size_t>(b)].present
                             : x[static_cast<std::size_t>(a)].present;
            },
            implies ? "presenceOf(" + t(a) + ") => presenceOf(" + t(b) + ")" : "presenceOf(" + t(a) + ")");
        break;
      }
      default: {
        // forall instances: an end of each of two intervals within a bound of its own.
        std::vector<int> items = {a, b}, bounds = {in(1, Horizon), in(1, Horizon)};
        const std::string K = std::to_string(k);
        d << "int FI" << K << "[0..1] = " << detail::array(items) << ";\nint FB" << K
          << "[0..1] = " << detail::array(bounds) << ";\n";
        c << "  forall(i in 0..1) " << label << ": endOf(t[FI" << K << "[i]]) <= FB" << K << "[i];\n";
        for (std::size_t q = 0; q < 2; ++q) {
          const int i = items[q], bound = bounds[q];
          m.labelled.push_back({label + "[" + std::to_string(q) + "]",
                                [=](const Schedule& x) {
                                  const Placed& p = x[static_cast<std::size_t>(i)];
                                  return !p.present || p.end <= bound;
                                },
                                -1, statements});
        }
      }
    }
  }
  m.statements = m.labelled.back().statement + 1;
  m.declarations = d.str();
  m.constraints = c.str();
  return m;
}

}  // namespace labelled_sched_models
