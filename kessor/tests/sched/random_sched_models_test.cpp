// Small random scheduling models written in QEL (optional intervals of fixed or variable length,
// precedences with delays, no-overlaps with and without setup matrices, cumul functions of pulses
// under a capacity, alternatives, spans, presence relations, forbidden times; a makespan, a
// weighted sum of ends or no objective) solved under a table of search types, worker counts,
// parallel modes and presolve settings. The answer is compared with an enumeration of every
// presence, start and length over the horizon, and every reported solution is checked against the
// model on its own.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_arrays.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/solution.h"
#include "kivqel/element.h"
#include "random_sched_model.h"
#include "sweep_seeds.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/solver.h"

namespace random_sched_models_test {

constexpr KivInt ParallelModeParameter = 70;

// The rounds of a random sweep: its own, 0 up to its count, drawn one after another from the
// sweep's generator; or, with KIV_SWEEP_SEEDS=first:count, the seeds first up to first + count,
// each round drawn afresh from its seed (which is also the round's number, so that one seed of a
// range is drawn alone by seed:1). The checks on the shape of the draw are of the own rounds.
struct RandomSchedRounds {
  explicit RandomSchedRounds(int own) {
    if (const std::optional<SweepSeeds> named = namedSweepSeeds()) {
      begin = static_cast<int>(named->first);
      end = begin + static_cast<int>(named->count);
      own_ = false;
    } else {
      end = own;
    }
  }
  void start(std::mt19937& rng, int round) const {
    if (!own_) rng.seed(static_cast<std::mt19937::result_type>(round));
  }
  bool own() const { return own_; }
  int begin = 0, end = 0;

private:
  bool own_ = true;
};

// The earliest present placement of interval i of a size in its range (the shortest first).
Slot earliestPlacement(const Model& m, std::size_t i) {
  for (int start = 0; start < Horizon; ++start)
    for (int end = start + 1; end <= Horizon; ++end) {
      const Slot a{true, start, end};
      const int size = sizeOf(m, i, a);
      if (m.itvs[i].lo <= size && size <= m.itvs[i].hi) return a;
    }
  return {true, 0, m.itvs[i].lo};
}

int pick(std::mt19937& rng, int lo, int hi) {
  return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
}

// Up to `count` distinct intervals of the n, all other than `besides`.
std::vector<int> someIntervals(std::mt19937& rng, int n, int count, int besides = -1) {
  std::vector<int> all;
  for (int i = 0; i < n; ++i)
    if (i != besides) all.push_back(i);
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(std::min<std::size_t>(all.size(), static_cast<std::size_t>(count)));
  std::sort(all.begin(), all.end());
  return all;
}

// Distances between k states: random, then closed under the triangle inequality (so that only
// neighbouring segments of the function need to be looked at).
std::vector<std::vector<int>> stateDistances(std::mt19937& rng, int k) {
  std::vector<std::vector<int>> d(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k), 0));
  for (auto& row : d)
    for (int& x : row) x = pick(rng, 0, 3);
  for (std::size_t a = 0; a < d.size(); ++a) d[a][a] = 0;
  for (std::size_t via = 0; via < d.size(); ++via)
    for (std::size_t a = 0; a < d.size(); ++a)
      for (std::size_t b = 0; b < d.size(); ++b) d[a][b] = std::min(d[a][b], d[a][via] + d[via][b]);
  return d;
}

// The wider draw: sequence constraints and neighbour expressions on the no-overlaps' sequences,
// steps, variable heights, windows and height expressions on the cumuls, a state function,
// synchronize and isomorphism.
void addWideParts(std::mt19937& rng, Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  // A no-overlap without setups for the sequence constraints and expressions when there is none.
  auto someSequence = [&] {
    if (m.noOverlaps.empty()) {
      NoOverlap no{someIntervals(rng, n, pick(rng, 2, 3)), {}, false, false, {{0}}};
      for (std::size_t k = 0; k < no.items.size(); ++k) no.types.push_back(pick(rng, 0, 2));
      m.noOverlaps.push_back(no);
    }
    return pick(rng, 0, static_cast<int>(m.noOverlaps.size()) - 1);
  };
  const int parts = pick(rng, 1, 4);
  for (int c = 0; c < parts; ++c) {
    switch (rng() % 6) {
      case 0: {
        const int k = someSequence();
        const std::vector<int>& items = m.noOverlaps[static_cast<std::size_t>(k)].items;
        std::vector<int> ab = items;
        std::shuffle(ab.begin(), ab.end(), rng);
        m.seqOrders.push_back({pick(rng, 0, 3), k, ab[0], ab[1]});
        break;
      }
      case 1: {
        if (!m.objective) break;
        const int k = someSequence();
        const std::vector<int>& items = m.noOverlaps[static_cast<std::size_t>(k)].items;
        const int a = items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(items.size()) - 1))];
        m.neighbours.push_back(
            {pick(rng, 0, 9), k, a, pick(rng, 0, 9), pick(rng, 0, 9), rng() % 3 == 0 ? -1 : pick(rng, 1, 2)});
        break;
      }
      case 2: {
        Cumul cu{someIntervals(rng, n, pick(rng, 2, 3)), {}, pick(rng, 2, 4), {}, {}};
        bool variable = false;
        for (std::size_t q = 0; q < cu.items.size(); ++q) {
          const int kind = pick(rng, 0, 2);
          const int h = pick(rng, 1, 2);
          const bool vary = !variable && kind != 2 && rng() % 2 == 0;
          variable = variable || vary;
          cu.kinds.push_back(kind);
          cu.heights.push_back(h);
          cu.heightsHi.push_back(h + (vary ? 1 : 0));
        }
        m.cumuls.push_back(cu);
        const int ci = static_cast<int>(m.cumuls.size()) - 1;
        if (rng() % 2 == 0) {
          const int from = pick(rng, 0, Horizon - 2);
          const int lo = pick(rng, 0, 1);
          m.cumulWindows.push_back(
              {ci,
               rng() % 2 ? cu.items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(cu.items.size()) - 1))] : -1,
               from, from + pick(rng, 1, 3), lo, lo + pick(rng, 1, 3)});
        }
        if (m.objective)
          for (std::size_t q = 0; q < cu.items.size(); ++q)
            if (cu.kinds[q] != 2 && rng() % 2 == 0)
              m.heightTerms.push_back({ci, static_cast<int>(q), pick(rng, 0, 3), rng() % 2 ? -2 : 1});
        break;
      }
      case 3: {
        if (m.stateMatrix.empty()) m.stateMatrix = stateDistances(rng, pick(rng, 2, 3));
        const int states = static_cast<int>(m.stateMatrix.size());
        const int kind = pick(rng, 0, 3);
        const int lo = pick(rng, 0, states - 1);
        const int hi = std::min(states - 1, lo + pick(rng, 0, 1));
        // Fixed windows only for the equal and no-state forms.
        if ((kind == 0 || kind == 2) && rng() % 3 == 0) {
          const int from = pick(rng, 0, Horizon - 2);
          m.stateReqs.push_back({kind, -1, from, from + pick(rng, 1, 2), lo, hi});
        } else {
          m.stateReqs.push_back({kind, pick(rng, 0, n - 1), 0, 0, lo, hi});
        }
        break;
      }
      case 4: {
        const int master = pick(rng, 0, n - 3);
        std::vector<int> children;
        for (int i = master + 1; i < n; ++i) children.push_back(i);
        std::shuffle(children.begin(), children.end(), rng);
        children.resize(static_cast<std::size_t>(std::min<int>(static_cast<int>(children.size()), pick(rng, 1, 2))));
        std::sort(children.begin(), children.end());
        m.covers.push_back({false, master, children, true});
        break;
      }
      default: {
        std::vector<int> all = someIntervals(rng, n, pick(rng, 2, 4));
        std::shuffle(all.begin(), all.end(), rng);
        Isomorphism iso;
        const std::size_t half = all.size() / 2;
        iso.masters.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(half));
        iso.slaves.assign(all.begin() + static_cast<std::ptrdiff_t>(half), all.end());
        std::sort(iso.masters.begin(), iso.masters.end());
        std::sort(iso.slaves.begin(), iso.slaves.end());
        m.isomorphisms.push_back(iso);
        break;
      }
    }
  }
}

// An intensity on every interval.
void addIntensities(std::mt19937& rng, Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  for (int i = 0; i < n; ++i) {
    // Rates of 0, 50 or 100 (mostly full), never zero throughout.
    static const int rates[] = {100, 100, 50, 0};
    const int p1 = pick(rng, 1, Horizon - 2), p2 = pick(rng, p1 + 1, Horizon - 1);
    std::vector<int> r = {rates[rng() % 4], p1, rates[rng() % 4], p2, rates[rng() % 4]};
    // Enough work over the horizon for the interval's sizes (an interval no constraint uses is not
    // extracted, so it must fit on its own).
    const Interval& v = m.itvs[static_cast<std::size_t>(i)];
    for (const std::size_t k : {std::size_t{4}, std::size_t{2}, std::size_t{0}})
      if (r[1] * r[0] + (r[3] - r[1]) * r[2] + (Horizon - r[3]) * r[4] < 100 * v.hi) r[k] = 100;
    m.intensities.push_back(r);
  }
}

// The expression draw: intensities on the intervals, wider precedence delays, alternatives with a
// cardinality, presence counts and relations, cumuls with subtracted atoms and lower bounds read
// through their heights at starts and ends, and interval expressions with absent values in the
// objective.
void addExpressionParts(std::mt19937& rng, Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  if (rng() % 2 == 0) addIntensities(rng, m);
  if (!m.objective && rng() % 2) m.objective = 2;
  const int parts = pick(rng, 1, 4);
  for (int c = 0; c < parts; ++c) {
    switch (rng() % 5) {
      case 0: {
        const std::vector<int> ab = someIntervals(rng, n, 2);
        const bool swap = rng() % 2;
        m.precedences.push_back({pick(rng, 0, 7), ab[swap ? 1 : 0], ab[swap ? 0 : 1], pick(rng, -3, 3)});
        break;
      }
      case 1: {
        const int master = pick(rng, 0, n - 3);
        std::vector<int> children;
        for (int i = master + 1; i < n; ++i) children.push_back(i);
        std::shuffle(children.begin(), children.end(), rng);
        children.resize(static_cast<std::size_t>(std::min<int>(static_cast<int>(children.size()), pick(rng, 2, 3))));
        std::sort(children.begin(), children.end());
        m.covers.push_back({false, master, children, false, pick(rng, 1, static_cast<int>(children.size()))});
        break;
      }
      case 2: {
        if (rng() % 2) {
          const std::vector<int> ab = someIntervals(rng, n, 2);
          m.presences.push_back({pick(rng, 0, 3), ab[0], ab[1]});
        } else {
          const std::vector<int> items = someIntervals(rng, n, pick(rng, 2, 4));
          m.presenceCounts.push_back({items, pick(rng, 0, 2), pick(rng, 1, static_cast<int>(items.size()) - 1)});
        }
        break;
      }
      case 3: {
        Cumul cu{someIntervals(rng, n, pick(rng, 2, 3)), {}, pick(rng, 1, 3), {}, {}};
        for (std::size_t q = 0; q < cu.items.size(); ++q) {
          cu.kinds.push_back(pick(rng, 0, 2));
          cu.heights.push_back(pick(rng, 1, 2));
          cu.signs.push_back(rng() % 3 == 0 ? -1 : 1);
        }
        cu.form = pick(rng, 0, 2);
        cu.upper = cu.form != 1;
        cu.low = cu.form == 0 ? 0 : -pick(rng, 0, 2);
        m.cumuls.push_back(cu);
        const int ci = static_cast<int>(m.cumuls.size()) - 1;
        if (m.objective)
          for (std::size_t q = 0; q < cu.items.size(); ++q)
            if (rng() % 2 == 0)
              m.heightTerms.push_back({ci, static_cast<int>(q), pick(rng, 0, 3), rng() % 2 ? -2 : 1, rng() % 2 == 0});
        break;
      }
      default: {
        if (!m.objective) break;
        ExprTerm x{
            pick(rng, 0, 10), pick(rng, 0, n - 1), 0, 0, 0, 0, pick(rng, 0, 9), rng() % 3 == 0 ? -1 : pick(rng, 1, 2)};
        if (x.kind == 5) x.b = someIntervals(rng, n, 1, x.a)[0];
        if (x.kind == 6) {
          x.from = pick(rng, 0, Horizon - 2);
          x.to = x.from + pick(rng, 1, 4);
        }
        if (x.kind >= 7) {
          const int p1 = pick(rng, 1, Horizon - 2);
          m.evalSteps.push_back(
              {{pick(rng, -1, 1), p1}, {pick(rng, -1, 1), pick(rng, p1 + 1, Horizon)}, {pick(rng, -1, 1), 0}});
          m.evalAnchors.push_back(pick(rng, -2, 3));
          x.fn = static_cast<int>(m.evalSteps.size()) - 1;
        }
        if (x.kind == 4) x.coefficient *= 3;
        m.exprTerms.push_back(x);
        break;
      }
    }
  }
}

// The sequence draw: two no-overlaps of one size whose orders a same-sequence or a
// same-common-subsequence constraint ties (position by position or through arrays of pairs), cumuls
// whose atoms of variable height are added and subtracted, with windows on their level and their
// heights in the objective, and now and then intensities (the calendars under which the windows,
// forbidden times and sizes are read).
void addSequenceParts(std::mt19937& rng, Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  const int parts = pick(rng, 1, 3);
  for (int c = 0; c < parts; ++c) {
    if (rng() % 3) {
      const int size = pick(rng, 2, 3);
      auto noOverlap = [&] {
        NoOverlap no{someIntervals(rng, n, size), {}, rng() % 3 == 0, rng() % 2 == 0, {}};
        const int types = pick(rng, 1, 2);
        for (std::size_t k = 0; k < no.items.size(); ++k) no.types.push_back(pick(rng, 0, types - 1));
        for (int a = 0; a < types; ++a) {
          no.matrix.emplace_back();
          for (int b = 0; b < types; ++b) no.matrix.back().push_back(a == b ? 0 : pick(rng, 0, 2));
        }
        m.noOverlaps.push_back(no);
        return static_cast<int>(m.noOverlaps.size()) - 1;
      };
      const int first = noOverlap(), second = noOverlap();
      SameSequence same{first, second, rng() % 2 == 0};
      if (rng() % 2) {
        same.map1 = m.noOverlaps[static_cast<std::size_t>(first)].items;
        same.map2 = m.noOverlaps[static_cast<std::size_t>(second)].items;
        std::shuffle(same.map1.begin(), same.map1.end(), rng);
        std::shuffle(same.map2.begin(), same.map2.end(), rng);
        // A common subsequence may pair some of the intervals only.
        const auto pairs = static_cast<std::size_t>(same.strict ? size : pick(rng, 1, size));
        same.map1.resize(pairs);
        same.map2.resize(pairs);
      }
      m.sameSequences.push_back(same);
    } else {
      Cumul cu{someIntervals(rng, n, pick(rng, 2, 3)), {}, pick(rng, 1, 3), {}, {}};
      for (std::size_t q = 0; q < cu.items.size(); ++q) {
        const int h = pick(rng, 1, 2);
        cu.kinds.push_back(pick(rng, 0, 2));
        cu.heights.push_back(h);
        cu.heightsHi.push_back(h + (rng() % 2 ? pick(rng, 1, 2) : 0));
        cu.signs.push_back(rng() % 3 == 0 ? -1 : 1);
      }
      cu.form = pick(rng, 0, 2);
      cu.upper = cu.form != 1;
      cu.low = cu.form == 0 ? 0 : -pick(rng, 0, 2);
      m.cumuls.push_back(cu);
      const int ci = static_cast<int>(m.cumuls.size()) - 1;
      if (rng() % 2) {
        const int from = pick(rng, 0, Horizon - 2);
        const int lo = pick(rng, 0, 1);
        const int a =
            rng() % 2 ? cu.items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(cu.items.size()) - 1))] : -1;
        m.cumulWindows.push_back({ci, a, from, from + pick(rng, 1, 4), lo, lo + pick(rng, 0, 2)});
      }
      if (m.objective)
        for (std::size_t q = 0; q < cu.items.size(); ++q)
          if (rng() % 3 == 0)
            m.heightTerms.push_back({ci, static_cast<int>(q), pick(rng, 0, 3), rng() % 2 ? -2 : 1, rng() % 2 == 0});
    }
  }
  if (m.intensities.empty() && rng() % 3 == 0) addIntensities(rng, m);
}

// Fewer constraints when `few` (or `wide`), for the draws that add parts of their own.
Model randomModel(std::mt19937& rng, bool wide = false, bool few = false) {
  Model m;
  const int n = pick(rng, 3, 6);
  for (int i = 0; i < n; ++i) {
    const int lo = pick(rng, 1, 3);
    m.itvs.push_back({rng() % 3 == 0, lo, lo + (rng() % 3 == 0 ? 1 : 0)});
  }
  const int constraints = wide || few ? pick(rng, 1, 4) : pick(rng, 2, 6);
  for (int c = 0; c < constraints; ++c) {
    switch (rng() % 7) {
      case 0: {
        const std::vector<int> ab = someIntervals(rng, n, 2);
        const bool swap = rng() % 2;
        m.precedences.push_back({pick(rng, 0, 7), ab[swap ? 1 : 0], ab[swap ? 0 : 1], pick(rng, -1, 2)});
        break;
      }
      case 1: {
        NoOverlap no{someIntervals(rng, n, pick(rng, 2, 3)), {}, rng() % 2 == 0, rng() % 2 == 0, {}};
        const int types = pick(rng, 1, 3);
        for (std::size_t k = 0; k < no.items.size(); ++k) no.types.push_back(pick(rng, 0, types - 1));
        for (int a = 0; a < types; ++a) {
          no.matrix.emplace_back();
          for (int b = 0; b < types; ++b) no.matrix.back().push_back(a == b ? 0 : pick(rng, 0, 3));
        }
        m.noOverlaps.push_back(no);
        break;
      }
      case 2: {
        Cumul cu{someIntervals(rng, n, pick(rng, 2, 4)), {}, pick(rng, 1, 3), {}, {}};
        for (std::size_t k = 0; k < cu.items.size(); ++k) cu.heights.push_back(pick(rng, 1, 2));
        m.cumuls.push_back(cu);
        break;
      }
      case 3:
      case 4: {
        // Masters come before their children, so that no interval covers itself.
        const int master = pick(rng, 0, n - 3);
        std::vector<int> children;
        for (int i = master + 1; i < n; ++i) children.push_back(i);
        std::shuffle(children.begin(), children.end(), rng);
        children.resize(static_cast<std::size_t>(std::min<int>(static_cast<int>(children.size()), pick(rng, 1, 2))));
        std::sort(children.begin(), children.end());
        m.covers.push_back({rng() % 2 == 0, master, children});
        break;
      }
      case 5: {
        const std::vector<int> ab = someIntervals(rng, n, 2);
        m.presences.push_back({pick(rng, 0, 1), ab[0], ab[1]});
        break;
      }
      default: {
        const int from = pick(rng, 0, Horizon - 2);
        m.forbids.push_back({pick(rng, 0, 2), pick(rng, 0, n - 1), from, from + pick(rng, 1, 3)});
        break;
      }
    }
  }
  m.objective = pick(rng, 0, 2);
  for (int i = 0; i < n; ++i) m.weights.push_back(pick(rng, 1, 3));
  if (wide) addWideParts(rng, m);
  return m;
}

std::string name(int i) { return "t[" + std::to_string(i) + "]"; }

// An integer array of the model's data.
void intArray(std::ostringstream& os, const std::string& array, const std::vector<int>& values) {
  os << "int " << array << "[0.." << values.size() - 1 << "] = [";
  for (std::size_t k = 0; k < values.size(); ++k) os << (k ? ", " : "") << values[k];
  os << "];\n";
}

// The intervals of a data array of indexes.
std::string intervalList(const std::string& array, const std::vector<int>& items) {
  return "all(q in 0.." + std::to_string(items.size() - 1) + ") t[" + array + "[q]]";
}

std::string text(const Model& m) {
  std::ostringstream os;
  os << "using CP;\n";
  std::vector<int> optional, lo, hi;
  for (const Interval& v : m.itvs) {
    optional.push_back(v.optional);
    lo.push_back(v.lo);
    hi.push_back(v.hi);
  }
  intArray(os, "Opt", optional);
  intArray(os, "Lo", lo);
  intArray(os, "Hi", hi);
  intArray(os, "W", m.weights);
  if (!m.intensities.empty()) {
    for (std::size_t k = 0; k < 5; ++k) {
      std::vector<int> column;
      for (const std::vector<int>& r : m.intensities) column.push_back(r[k]);
      intArray(os, "R" + std::to_string(k), column);
    }
    // Zero past the horizon, so that the integral stays bounded.
    os << "stepFunction R[i in 0.." << m.itvs.size() - 1
       << "] = stepwise{ 0 -> 0; R0[i] -> R1[i]; R2[i] -> R3[i]; R4[i] -> " << Horizon << "; 0 };\n";
  }
  os << "dvar interval t[i in 0.." << m.itvs.size() - 1 << "] optional(Opt[i] == 1) in 0.." << Horizon
     << " size Lo[i]..Hi[i]" << (m.intensities.empty() ? "" : " intensity R[i]") << ";\n";
  for (std::size_t k = 0; k < m.evalSteps.size(); ++k) {
    os << "pwlFunction E" << k << " = piecewise{ ";
    const auto& steps = m.evalSteps[k];
    for (std::size_t q = 0; q + 1 < steps.size(); ++q) os << steps[q].first << " -> " << steps[q].second << "; ";
    os << steps.back().first << " } (0, " << m.evalAnchors[k] << ");\n";
  }
  os << "tuple Setup { int f; int t; int d; };\n";
  for (std::size_t k = 0; k < m.noOverlaps.size(); ++k) {
    const NoOverlap& no = m.noOverlaps[k];
    const std::string K = std::to_string(k);
    intArray(os, "S" + K, no.items);
    intArray(os, "Ty" + K, no.types);
    os << "dvar sequence s" << k << " in " << intervalList("S" + K, no.items) << " types Ty" << k << ";\n";
    if (no.setups) {
      os << "{Setup} M" << k << " = {";
      bool first = true;
      for (int a = 0; a < static_cast<int>(no.matrix.size()); ++a)
        for (int b = 0; b < static_cast<int>(no.matrix.size()); ++b) {
          os << (first ? "" : ", ") << "<" << a << "," << b << "," << no.setup(a, b) << ">";
          first = false;
        }
      os << "};\n";
    }
  }
  for (std::size_t k = 0; k < m.covers.size(); ++k) intArray(os, "C" + std::to_string(k), m.covers[k].children);
  for (std::size_t k = 0; k < m.forbids.size(); ++k)
    os << "stepFunction F" << k << " = stepwise{ 100 -> " << m.forbids[k].from << "; 0 -> " << m.forbids[k].to
       << "; 100 };\n";
  for (std::size_t k = 0; k < m.cumuls.size(); ++k) {
    const Cumul& cu = m.cumuls[k];
    static const char* const atomNames[] = {"pulse", "stepAtStart", "stepAtEnd"};
    os << "cumulFunction f" << k << " = ";
    for (std::size_t q = 0; q < cu.items.size(); ++q) {
      os << (cu.sign(q) < 0 ? " - "
             : q            ? " + "
                            : "")
         << atomNames[cu.kind(q)] << "(" << name(cu.items[q]) << ", " << cu.heights[q];
      if (cu.heightHi(q) != cu.heights[q]) os << ", " << cu.heightHi(q);
      os << ")";
    }
    os << ";\n";
  }
  if (!m.stateMatrix.empty()) {
    os << "{Setup} SM = {";
    for (std::size_t a = 0; a < m.stateMatrix.size(); ++a)
      for (std::size_t b = 0; b < m.stateMatrix.size(); ++b)
        os << (a + b ? ", " : "") << "<" << a << "," << b << "," << m.stateMatrix[a][b] << ">";
    os << "};\nstateFunction sf with SM;\n";
  }
  for (std::size_t k = 0; k < m.isomorphisms.size(); ++k) {
    intArray(os, "IM" + std::to_string(k), m.isomorphisms[k].masters);
    intArray(os, "IS" + std::to_string(k), m.isomorphisms[k].slaves);
  }
  for (std::size_t k = 0; k < m.sameSequences.size(); ++k)
    if (!m.sameSequences[k].map1.empty()) {
      intArray(os, "SA" + std::to_string(k), m.sameSequences[k].map1);
      intArray(os, "SB" + std::to_string(k), m.sameSequences[k].map2);
    }
  if (m.objective) {
    const std::string at = "endOf(" + name(m.floatOf) + ")";
    static const char* const floatOpen[] = {"",          "exp((",          "0.1 * (",          "(",
                                            "1e299 * (", "staticLex(exp(", "staticLex(0.1 * ("};
    static const char* const floatClose[] = {"", ") / 4)", ") + 0.3", ") / 3", ")", "", ""};
    os << "minimize " << floatOpen[m.floatObjective];
    if (m.floatObjective == 5) os << at << " / 4), ";
    if (m.floatObjective == 6) os << at << "), ";
    if (m.objective == 1) os << "(max(i in 0.." << m.itvs.size() - 1 << ") endOf(t[i]))";
    if (m.objective == 2) os << "(sum(i in 0.." << m.itvs.size() - 1 << ") W[i] * endOf(t[i]))";
    static const char* const neighbourNames[] = {"typeOfNext",   "startOfNext", "endOfNext",   "sizeOfNext",
                                                 "lengthOfNext", "typeOfPrev",  "startOfPrev", "endOfPrev",
                                                 "sizeOfPrev",   "lengthOfPrev"};
    for (const Neighbour& x : m.neighbours)
      os << " + (" << x.coefficient << ") * " << neighbourNames[x.kind] << "(s" << x.seq << ", " << name(x.a) << ", "
         << x.last << ", " << x.absent << ")";
    for (const HeightTerm& x : m.heightTerms)
      os << " + (" << x.coefficient << ") * " << (x.atEnd ? "heightAtEnd(" : "heightAtStart(")
         << name(m.cumuls[static_cast<std::size_t>(x.cumul)].items[static_cast<std::size_t>(x.q)]) << ", f" << x.cumul
         << ", " << x.absent << ")";
    static const char* const exprNames[] = {"startOf",    "endOf",         "lengthOf",      "sizeOf",
                                            "presenceOf", "overlapLength", "overlapLength", "startEval",
                                            "endEval",    "lengthEval",    "sizeEval"};
    for (const ExprTerm& x : m.exprTerms) {
      os << " + (" << x.coefficient << ") * " << exprNames[x.kind] << "(" << name(x.a);
      if (x.kind == 5) os << ", " << name(x.b);
      if (x.kind == 6) os << ", " << x.from << ", " << x.to;
      if (x.kind >= 7) os << ", E" << x.fn;
      if (x.kind != 4) os << ", " << x.absent;
      os << ")";
    }
    os << floatClose[m.floatObjective] << (m.floatObjective >= 5 ? ")" : "") << ";\n";
  }
  os << "subject to {\n";
  static const char* const precedenceNames[] = {"endBeforeStart", "startBeforeStart", "endBeforeEnd", "startBeforeEnd",
                                                "endAtStart",     "startAtStart",     "endAtEnd",     "startAtEnd"};
  for (const Precedence& p : m.precedences)
    os << "  " << precedenceNames[p.kind] << "(" << name(p.a) << ", " << name(p.b) << ", " << p.delay << ");\n";
  for (std::size_t k = 0; k < m.noOverlaps.size(); ++k)
    os << "  noOverlap(s" << k << (m.noOverlaps[k].setups ? ", M" + std::to_string(k) : "")
       << (m.noOverlaps[k].setups && m.noOverlaps[k].direct ? ", 1" : "") << ");\n";
  for (std::size_t k = 0; k < m.cumuls.size(); ++k) {
    const Cumul& cu = m.cumuls[k];
    if (cu.form == 0) os << "  f" << k << " <= " << cu.capacity << ";\n";
    if (cu.form == 1) os << "  f" << k << " >= " << cu.low << ";\n";
    if (cu.form == 2) os << "  " << cu.low << " <= f" << k << " <= " << cu.capacity << ";\n";
  }
  for (std::size_t k = 0; k < m.covers.size(); ++k) {
    const Cover& c = m.covers[k];
    os << "  "
       << (c.synchronize ? "synchronize"
           : c.span      ? "span"
                         : "alternative")
       << "(" << name(c.master) << ", " << intervalList("C" + std::to_string(k), c.children)
       << (c.cardinality ? ", " + std::to_string(c.cardinality) : "") << ");\n";
  }
  static const char* const presenceOps[] = {") => presenceOf(", ") != presenceOf(", ") == presenceOf(",
                                            ") => !presenceOf("};
  for (const Presence& p : m.presences)
    os << "  presenceOf(" << name(p.a) << presenceOps[p.kind] << name(p.b) << ");\n";
  static const char* const countOps[] = {" <= ", " == ", " >= "};
  for (const PresenceCount& c : m.presenceCounts) {
    os << "  ";
    for (std::size_t q = 0; q < c.items.size(); ++q) os << (q ? " + " : "") << "presenceOf(" << name(c.items[q]) << ")";
    os << countOps[c.kind] << c.bound << ";\n";
  }
  static const char* const forbidNames[] = {"forbidStart", "forbidEnd", "forbidExtent"};
  for (std::size_t k = 0; k < m.forbids.size(); ++k)
    os << "  " << forbidNames[m.forbids[k].kind] << "(" << name(m.forbids[k].a) << ", F" << k << ");\n";
  for (const CumulWindow& w : m.cumulWindows) {
    os << "  alwaysIn(f" << w.cumul << ", ";
    if (w.a >= 0)
      os << name(w.a);
    else
      os << w.from << ", " << w.to;
    os << ", " << w.lo << ", " << w.hi << ");\n";
  }
  static const char* const orderNames[] = {"first", "last", "before", "prev"};
  for (const SeqOrder& o : m.seqOrders) {
    os << "  " << orderNames[o.kind] << "(s" << o.seq << ", " << name(o.a);
    if (o.kind >= 2) os << ", " << name(o.b);
    os << ");\n";
  }
  for (const StateReq& r : m.stateReqs) {
    const std::string over = r.a >= 0 ? name(r.a) : std::to_string(r.from) + ", " + std::to_string(r.to);
    switch (r.kind) {
      case 0:
        os << "  alwaysEqual(sf, " << over << ", " << r.lo << ");\n";
        break;
      case 1:
        os << "  alwaysConstant(sf, " << over << ");\n";
        break;
      case 2:
        os << "  alwaysNoState(sf, " << over << ");\n";
        break;
      default:
        os << "  alwaysIn(sf, " << over << ", " << r.lo << ", " << r.hi << ");\n";
        os << "  alwaysConstant(sf, " << over << ");\n";
        break;
    }
  }
  for (std::size_t k = 0; k < m.isomorphisms.size(); ++k) {
    const std::string K = std::to_string(k);
    os << "  isomorphism(" << intervalList("IM" + K, m.isomorphisms[k].masters) << ", "
       << intervalList("IS" + K, m.isomorphisms[k].slaves) << ");\n";
  }
  for (std::size_t k = 0; k < m.sameSequences.size(); ++k) {
    const SameSequence& c = m.sameSequences[k];
    const std::string K = std::to_string(k);
    os << "  " << (c.strict ? "sameSequence" : "sameCommonSubsequence") << "(s" << c.first << ", s" << c.second;
    if (!c.map1.empty()) os << ", " << intervalList("SA" + K, c.map1) << ", " << intervalList("SB" + K, c.map2);
    os << ");\n";
  }
  os << "}\n";
  return os.str();
}

struct Setting {
  KivInt searchType, workers, mode;
  bool presolve;
  std::vector<std::pair<KivInt, KivInt>> levels = {};  // inference level parameters and their values
  // Under a fail limit (a multi-point search proves nothing on a model whose infeasibility or
  // optimum needs a search): a status short of Optimal or Infeasible is then no fault.
  bool limited = false;
  // The search phases given to the search: 0 none, 1 the intervals, 2 the sequences, 3 the
  // intervals then the sequences, 4 the sequences then the intervals, 5 the first half of the
  // intervals alone.
  int phases = 0;
  // Parameters of floating-point value and their values.
  std::vector<std::pair<KivInt, double>> reals = {};
};

// Whether the state function's values over the horizon (-1 for no state) keep the requirements of
// the schedule and the distances between neighbouring segments of different states.
bool stateValuesHold(const Model& m, const std::vector<Slot>& s, const std::vector<long>& f) {
  const long states = static_cast<long>(m.stateMatrix.size());
  for (long v : f)
    if (v < -1 || v >= states) return false;
  for (const StateReq& r : m.stateReqs) {
    const std::optional<std::pair<int, int>> window = stateWindow(r, s);
    if (!window) continue;
    const auto [from, to] = *window;
    for (int t = from; t < to; ++t) {
      const long v = f[static_cast<std::size_t>(t)];
      if (r.kind == 2 ? v != -1 : (v == -1 || v != f[static_cast<std::size_t>(from)])) return false;
      if ((r.kind == 0 && v != r.lo) || (r.kind == 3 && (v < r.lo || v > r.hi))) return false;
    }
  }
  // Runs of one state and the gaps between them.
  long lastState = -1;
  int lastEnd = 0;
  for (int t = 0; t < Horizon; ++t) {
    const long v = f[static_cast<std::size_t>(t)];
    if (v == -1) continue;
    if (lastState != -1 && v != lastState &&
        t - lastEnd < m.stateMatrix[static_cast<std::size_t>(lastState)][static_cast<std::size_t>(v)])
      return false;
    lastState = v;
    lastEnd = t + 1;
  }
  return true;
}

// The inference level parameters of the scheduling engine and the default one.
const KivInt LevelParameters[] = {ZovParamDefaultInferenceLevel,          ZovParamPrecedenceInferenceLevel,
                                  ZovParamIntervalSequenceInferenceLevel, ZovParamNoOverlapInferenceLevel,
                                  ZovParamCumulFunctionInferenceLevel,    ZovParamStateFunctionInferenceLevel};

// Random inference levels: each parameter Basic, Medium, Extended or left at its default.
std::vector<std::pair<KivInt, KivInt>> randomLevels(std::mt19937& rng) {
  std::vector<std::pair<KivInt, KivInt>> out;
  for (KivInt p : LevelParameters) {
    const int choice = pick(rng, 0, 3);
    if (choice) out.emplace_back(p, static_cast<KivInt>(ZovValueBasic + choice - 1));
  }
  return out;
}

// Every search type on one worker, and on two and four workers in both parallel modes; presolve
// on and off.
std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivInt type :
       {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)})
    for (bool presolve : {true, false}) {
      out.push_back({type, 1, 0, presolve});
      for (KivInt workers : {2, 4})
        for (KivInt mode : {0, 1}) out.push_back({type, workers, mode, presolve});
    }
  return out;
}

std::string shown(const Setting& st);

class RandomSchedModels : public QelModelTest {
protected:
  // The model under each search type on one worker, presolve on and off, with the parameters.
  void expectUnderSearches(const Model& m, const std::optional<long>& best, const std::string& what,
                           const std::vector<std::pair<KivInt, KivInt>>& parameters = {},
                           const std::vector<KivInt>& types = {ZovDepthFirst, ZovRestart}, KivInt seed = 1) {
    for (KivInt type : types)
      for (bool presolve : {true, false}) {
        const Setting st{type, 1, 0, presolve, parameters};
        SCOPED_TRACE(what + " " + shown(st));
        expectAnswerOrRaised(m, best, st, seed);
      }
  }

  std::vector<Slot> reported(const Model& m) {
    model_->clearCaches(false);
    std::vector<Slot> out;
    auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    EXPECT_EQ(row->getSize(), static_cast<KivInt>(m.itvs.size()));
    for (KivInt k = 0; k < row->getSize(); ++k) {
      KivIntervalVar x(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(k).getPointer()));
      // An interval no constraint and no objective uses is not extracted (the generated model
      // holds only what its constraints and objective reach): any schedule of it fits, the
      // earliest is taken.
      if (!solver().getImpl()->isExtracted(x.getImpl())) {
        const Interval& v = m.itvs[static_cast<std::size_t>(k)];
        out.push_back(v.optional ? Slot{false, 0, 0} : earliestPlacement(m, static_cast<std::size_t>(k)));
        continue;
      }
      if (!solver()._isPresent(x)) {
        out.push_back({false, 0, 0});
        continue;
      }
      out.push_back({true, static_cast<int>(solver()._getStart(x)), static_cast<int>(solver()._getEnd(x))});
      EXPECT_EQ(solver()._getSize(x), sizeOf(m, static_cast<std::size_t>(k), out.back()))
          << "the size of " << name(static_cast<int>(k));
    }
    return out;
  }

  // The order of each no-overlap's sequence in the solution is the order of its intervals' starts.
  void expectSequences(const Model& m, const std::vector<Slot>& s) {
    auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    for (std::size_t k = 0; k < m.noOverlaps.size(); ++k) {
      const std::string name = "s" + std::to_string(k);
      KivIntervalSequenceVar seq(static_cast<KivIntervalSequenceVarI*>(model_->getElement(name.c_str())->asSequence()));
      std::vector<int> order;
      for (KivIntervalVar x = solver()._getFirst(seq); x.getImpl() && order.size() <= m.itvs.size();
           x = solver()._getNext(seq, x)) {
        int index = -1;
        for (KivInt j = 0; j < row->getSize(); ++j)
          if (row->getAtAbsoluteIndex(j).getPointer() == x.getImpl()) index = static_cast<int>(j);
        order.push_back(index);
      }
      // Intervals of length 0 at one time (and one of length 0 at the start of another) may come
      // in either order: the order holds the present members, each ending by the start of the next.
      std::vector<int> sorted = order, members = sequenceOrder(m.noOverlaps[k], s);
      std::sort(sorted.begin(), sorted.end());
      std::sort(members.begin(), members.end());
      EXPECT_EQ(sorted, members) << "the members of " << name;
      for (std::size_t q = 1; q < order.size() && sorted == members; ++q) {
        EXPECT_LE(s[static_cast<std::size_t>(order[q - 1])].end, s[static_cast<std::size_t>(order[q])].start)
            << "the order of " << name << " at " << q;
      }
    }
  }

  // Every choice of the variable heights under which the cumul functions are the reported ones.
  std::vector<Heights> reportedHeights(const Model& m, const std::vector<Slot>& s) {
    std::vector<std::vector<long>> levels;
    for (std::size_t k = 0; k < m.cumuls.size(); ++k) {
      const std::string name = "f" + std::to_string(k);
      KivCumulFunctionExpr f(static_cast<KivCumulFunctionExprI*>(model_->getElement(name.c_str())->asCumulFunction()));
      levels.emplace_back();
      for (int t = 0; t <= Horizon; ++t) levels.back().push_back(static_cast<long>(solver()._getValue(f, t)));
    }
    std::vector<std::pair<std::size_t, std::size_t>> atoms;
    for (const auto& some : variableAtoms(m)) atoms.insert(atoms.end(), some.begin(), some.end());
    Heights h = leastHeights(m);
    std::vector<Heights> out;
    everyHeight(m, atoms, h, [&] {
      for (std::size_t k = 0; k < m.cumuls.size(); ++k)
        for (int t = 0; t <= Horizon; ++t)
          if (cumulLevel(m.cumuls[k], k, s, h, t) != levels[k][static_cast<std::size_t>(t)]) return;
      out.push_back(h);
    });
    EXPECT_FALSE(out.empty()) << "the reported cumul functions are not those of the reported schedule";
    return out;
  }

  // The state function's values over the horizon, -1 for no state.
  std::vector<long> reportedStates() {
    auto* f = static_cast<const KivStateFunctionExprI*>(model_->getElement("sf")->asStateFunction());
    std::vector<long> out;
    for (int t = 0; t < Horizon; ++t) out.push_back(static_cast<long>(solver()._getValue(f, t)));
    return out;
  }

  // The model drawn from the seed, feasible, answered under every setting.
  void expectSeededUnderEverySetting(KivInt seed) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    const Model m = randomModel(rng);
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best.has_value());
    expectUnderEverySetting(m, best, "seed " + std::to_string(seed), seed);
  }

  // The model under every setting against the enumeration's least objective.
  void expectUnderEverySetting(const Model& m, const std::optional<long>& best, const std::string& what,
                               KivInt seed = 1) {
    for (const Setting& st : settings()) {
      SCOPED_TRACE(what + " " + shown(st) + "\n" + text(m));
      expectAnswerOrRaised(m, best, st, seed);
    }
  }

  // expectAnswer, with what it raises reported as a failure.
  void expectAnswerOrRaised(const Model& m, const std::optional<long>& best, const Setting& st, KivInt seed) {
    try {
      expectAnswer(m, best, st, seed);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << os.str();
    }
  }

  // Solves the model under the setting: every reported solution satisfies it (and carries its
  // objective, each better than the one before); the last one is the enumerated optimum, reached
  // with the status Optimal, or the search reports none and Infeasible when nothing is feasible.
  void expectAnswer(const Model& m, const std::optional<long>& best, const Setting& st, KivInt seed) {
    restart();
    configure(st, seed);
    // A fatal failure of an earlier setting stays on the test: only this extraction's counts.
    const int fatalBefore = fatalFailures();
    extract(text(m));
    if (fatalFailures() != fatalBefore) return;
    expectSearched(m, best, st.limited);
  }

  static int fatalFailures() {
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    return n;
  }

  void configure(const Setting& st, KivInt seed) {
    solver().setParameterValue(ZovParamSearchType, st.searchType);
    solver().setParameterValue(ZovParamWorkers, st.workers);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamPresolve, st.presolve ? ZovValueOn : ZovValueOff);
    solver().getImpl()->restoreParameterValue(ParallelModeParameter, static_cast<double>(st.mode));
    for (const auto& [parameter, value] : st.levels) solver().setParameterValue(parameter, value);
    // The internal parameters (from 1019 on) are set as the engine restores them.
    for (const auto& [parameter, value] : st.reals)
      if (parameter < 1019)
        solver().setParameterValue(parameter, value);
      else
        solver().getImpl()->restoreParameterValue(parameter, value);
    phaseKind_ = st.phases;
  }

  // The search phases of the kind (see Setting) over the extracted intervals and sequences of the
  // model; a phase over nothing is left out.
  KivSearchPhaseArray phasesOf(const Model& m, int kind) {
    const KivEnv env(env_.getImpl());
    auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    KivIntervalVarArray intervals(env, 0);
    const KivInt upTo = kind == 5 ? (row->getSize() + 1) / 2 : row->getSize();
    for (KivInt k = 0; k < upTo; ++k) {
      auto* x = static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(k).getPointer());
      if (solver().getImpl()->isExtracted(x)) intervals.add(KivIntervalVar(x));
    }
    KivIntervalSequenceVarArray sequences(env, 0);
    for (std::size_t k = 0; k < m.noOverlaps.size(); ++k) {
      const std::string name = "s" + std::to_string(k);
      auto* q = static_cast<KivIntervalSequenceVarI*>(model_->getElement(name.c_str())->asSequence());
      if (solver().getImpl()->isExtracted(q)) sequences.add(KivIntervalSequenceVar(q));
    }
    KivSearchPhaseArray phases(env, 0);
    auto addIntervals = [&] {
      if (intervals.getSize()) phases.add(KivSearchPhase(env, intervals));
    };
    auto addSequences = [&] {
      if (sequences.getSize()) phases.add(KivSearchPhase(env, sequences));
    };
    if (kind == 1 || kind == 3 || kind == 5) addIntervals();
    if (kind >= 2 && kind <= 4) addSequences();
    if (kind == 4) addIntervals();
    return phases;
  }

  int phaseKind_ = 0;
  // When set, the search phases given to the search (in place of those of phaseKind_), and a check
  // of each reported solution beside the model's.
  std::function<KivSearchPhaseArray(const Model&)> phaseMaker_;
  std::function<void(const std::vector<Slot>&)> onSolution_;
  // The solutions the last stepped search reported.
  int solutionsSeen_ = 0;

  // The search of the model extracted, stepped solution by solution, against the least objective;
  // a limited search may also end at its limit.
  void expectSearched(const Model& m, const std::optional<long>& best, bool limited = false) {
    if (phaseMaker_)
      solver().startNewSearch(phaseMaker_(m));
    else if (phaseKind_)
      solver().startNewSearch(phasesOf(m, phaseKind_));
    else
      solver().startNewSearch();
    std::optional<double> last;
    // The float criteria of the last reported solution, as the test computes them.
    std::vector<double> criteria, lastCriteria;
    solutionsSeen_ = 0;
    while (solver().next()) {
      ++solutionsSeen_;
      const std::vector<Slot> s = reported(m);
      if (onSolution_) onSolution_(s);
      const auto shown = [&] {
        std::ostringstream os;
        for (const Slot& a : s) os << (a.present ? "" : "absent ") << "[" << a.start << "," << a.end << ") ";
        return os.str();
      };
      expectSequences(m, s);
      // The heights that give the reported cumul functions; the solution holds with one of them
      // and has its objective.
      const std::vector<Heights> heights = reportedHeights(m, s);
      const bool stateOk = m.stateReqs.empty() || stateValuesHold(m, s, reportedStates());
      EXPECT_TRUE(stateOk) << "the reported state function breaks the model: " << shown();
      bool fits = false, valued = false;
      for (const Heights& h : heights)
        if (holds(m, s, static_cast<int>(s.size()), false, h)) {
          fits = true;
          valued = valued || !m.objective || reportsObjectiveOf(m, s, h);
          if (m.floatObjective) criteria = floatCriteria(m, s, h);
        }
      EXPECT_TRUE(fits) << "a reported solution breaks the model: " << shown();
      if (!m.objective) {
        last = 0;
        break;
      }
      EXPECT_TRUE(!fits || valued) << "the objective " << solver().getObjValue()
                                   << " is not the solution's: " << shown();
      if (m.floatObjective) {
        if (!lastCriteria.empty()) {
          EXPECT_LT(criteria, lastCriteria) << "a solution no better than the one before: " << shown();
        }
        lastCriteria = criteria;
      } else if (last) {
        EXPECT_LT(solver().getObjValue(), *last);
      }
      last = solver().getObjValue();
    }
    const KivInt status = solver().getStatus();
    solver().endSearch();
    if (limited && status != KivAlgorithm::Optimal && status != KivAlgorithm::Infeasible) {
      // Stopped by its limit: every reported solution held, the last is no better than the optimum.
      EXPECT_TRUE(best || !last) << "a solution of an infeasible model";
      if (best && last && m.objective && !m.floatObjective) {
        EXPECT_GE(*last, static_cast<double>(*best));
      }
      if (best && last && m.floatObjective && floatBest_) {
        EXPECT_GE(lastCriteria, *floatBest_);
      }
      return;
    }
    if (!best) {
      EXPECT_FALSE(last) << "a solution of an infeasible model";
      EXPECT_EQ(status, KivAlgorithm::Infeasible);
      return;
    }
    ASSERT_TRUE(last) << "no solution, the least objective is " << *best;
    if (m.floatObjective) {
      ASSERT_TRUE(floatBest_) << "no enumerated float optimum";
      EXPECT_EQ(lastCriteria, *floatBest_) << "the last solution is not optimal";
    } else if (m.objective) {
      EXPECT_EQ(*last, static_cast<double>(*best));
    }
    if (m.objective) {
      EXPECT_EQ(status, KivAlgorithm::Optimal);
    }
  }

  // The enumerated float criteria of the model solved, for a model with a float objective.
  std::optional<std::vector<double>> floatBest_;

  // Whether the solver reports the objective of the schedule: exactly for an integer objective,
  // each criterion within a few units of the last place for a float one.
  bool reportsObjectiveOf(const Model& m, const std::vector<Slot>& s, const Heights& h) {
    if (!m.floatObjective) return solver().getObjValue() == static_cast<double>(objectiveOf(m, s, h));
    const std::vector<double> c = floatCriteria(m, s, h);
    for (std::size_t k = 0; k < c.size(); ++k) {
      const double v = c.size() == 1 ? solver().getObjValue() : solver().getObjValue(static_cast<KivInt>(k));
      if (std::abs(v - c[k]) > 1e-12 * std::max(1.0, std::abs(c[k]))) return false;
    }
    return true;
  }
};

// The searches the other sweeps leave out: multi-point, failure-directed search on and off, on one
// and two workers.
std::vector<Setting> moreSearches() {
  std::vector<Setting> out;
  for (bool presolve : {true, false}) {
    const std::vector<std::pair<KivInt, KivInt>> limit = {{ZovParamFailLimit, 1000}};
    out.push_back({ZovMultiPoint, 1, 0, presolve, limit, true});
    out.push_back({ZovMultiPoint, 2, presolve ? 0 : 1, presolve, limit, true});
    for (KivInt fds : {0, 1}) {
      out.push_back({ZovRestart, 1, 0, presolve, {{ZovParamFailureDirectedSearch, fds}}});
      out.push_back({ZovValueAuto, presolve ? 1 : 2, 0, presolve, {{ZovParamFailureDirectedSearch, fds}}});
    }
    out.push_back({ZovDepthFirst, 1, 0, presolve});
  }
  return out;
}

TEST_F(RandomSchedModels, AgainstEnumerationUnderEverySetting) {
  constexpr int Rounds = 60;
  const std::vector<Setting> table = settings();
  std::mt19937 rng(2027);
  std::size_t next = 0;
  int feasible = 0, optimized = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    const Model m = randomModel(rng);
    const std::optional<long> best = leastObjective(m);
    feasible += best.has_value();
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 4; ++k, ++next) {
      const Setting& st = table[next % table.size()];
      SCOPED_TRACE(testing::Message() << "round " << round << " search type " << st.searchType << " workers "
                                      << st.workers << " mode " << st.mode << " presolve " << st.presolve << "\n"
                                      << text(m));
      try {
        expectAnswer(m, best, st, round);
      } catch (const KivQuietException& e) {
        std::ostringstream os;
        e.print(os);
        FAIL() << "raised " << os.str();
      }
      if (HasFatalFailure()) return;
    }
  }
  // The draw gives both feasible models with an objective and infeasible ones.
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 5);
    EXPECT_LT(feasible, Rounds);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Presence relations over an interval declared present, without presolve: the presence of the
// present interval is a true Boolean, so the relation decides the other one (the weighted ends
// would rather have every optional interval absent).
TEST_F(RandomSchedModels, PresenceRelationsOverAPresentIntervalWithoutPresolve) {
  struct Fixture {
    const char* what;
    Presence relation;
  };
  const Fixture fixtures[] = {
      {"present implies optional", {0, 0, 1}},
      {"present differs from optional", {1, 0, 1}},
      {"optional differs from present", {1, 1, 0}},
  };
  for (const Fixture& f : fixtures) {
    Model m;
    m.itvs = {{false, 1, 1}, {true, 2, 2}};
    m.weights = {1, 1};
    m.objective = 2;
    m.presences = {f.relation};
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best, f.relation.kind == 0 ? std::optional<long>(3) : std::optional<long>(1)) << f.what;
    for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)}) {
      SCOPED_TRACE(testing::Message() << f.what << " search type " << type);
      expectAnswer(m, best, {type, 1, 0, false}, 1);
    }
  }
  // Both present and told to differ: nothing is feasible.
  Model never;
  never.itvs = {{false, 1, 1}, {false, 2, 2}};
  never.weights = {1, 1};
  never.presences = {{1, 0, 1}};
  ASSERT_FALSE(leastObjective(never));
  expectAnswer(never, std::nullopt, {ZovDepthFirst, 1, 0, false}, 1);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The wider models (sequence constraints and neighbour expressions, steps and variable heights with
// windows and height expressions, a state function with distances, synchronize, isomorphism) under
// every search setting and random inference levels of the scheduling engine.
TEST_F(RandomSchedModels, WideModelsUnderInferenceLevels) {
  constexpr int Rounds = 60;
  const std::vector<Setting> table = settings();
  std::mt19937 rng(3011);
  std::size_t next = 0;
  int feasible = 0, optimized = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    const Model m = randomModel(rng, true);
    const std::optional<long> best = leastObjective(m);
    feasible += best.has_value();
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 3; ++k, ++next) {
      Setting st = table[next % table.size()];
      st.levels = randomLevels(rng);
      SCOPED_TRACE(testing::Message() << "round " << round << " search type " << st.searchType << " workers "
                                      << st.workers << " mode " << st.mode << " presolve " << st.presolve << " levels "
                                      <<
                   [&] {
                     std::ostringstream os;
                     for (const auto& [p, v] : st.levels) os << p << "=" << v << " ";
                     return os.str();
                   }() << "\n" << text(m));
      expectAnswerOrRaised(m, best, st, round);
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 5);
    EXPECT_LT(feasible, Rounds);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A pulse of variable height on parallel workers: the solution the master takes from a worker
// carries the height the worker fixed, so that the cumul function of the reported solution is
// fixed (it was left at its range, and reading it raised).
TEST_F(RandomSchedModels, VariableHeightOfAWorkersSolution) {
  Model m;
  m.itvs = {{false, 1, 1}};
  m.weights = {1};
  m.objective = 2;
  m.cumuls = {{{0}, {2}, 4, {0}, {3}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(1));
  for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
    for (KivInt workers : {1, 2, 4})
      for (bool presolve : {true, false}) {
        SCOPED_TRACE(testing::Message() << "search type " << type << " workers " << workers << " presolve "
                                        << presolve);
        expectAnswerOrRaised(m, best, {type, workers, 0, presolve}, 1);
      }
}

// A step of variable height whose height the objective rewards: the optimum (32, the step at its
// least height) is found and replayed, and reported as optimal by every search, twice on one
// extraction. A narrowing of the step's height deferred in a propagation that failed was kept and
// applied at a later one (the replay then failed with "cannot replay solution", and the searches
// reported 36 as optimal).
TEST_F(RandomSchedModels, VariableStepHeightRewardedByTheObjective) {
  Model m;
  m.itvs = {{false, 2, 3}, {false, 1, 1}, {false, 2, 2}, {true, 3, 4}, {true, 3, 4}};
  m.weights = {3, 2, 1, 1, 3};
  m.objective = 2;
  m.precedences = {{7, 4, 3, 0}};
  m.cumuls = {{{1, 3, 4}, {2, 2, 1}, 4, {1, 0, 0}, {3, 2, 1}}};
  m.presences = {{0, 2, 4}};
  m.cumulWindows = {{0, 3, 0, 0, 1, 4}};
  m.heightTerms = {{0, 0, 0, -2}, {0, 1, 2, 1}};
  m.isomorphisms = {{{3}, {0}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(32));
  for (KivInt type :
       {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)}) {
    SCOPED_TRACE(testing::Message() << "search type " << type);
    expectAnswerOrRaised(m, best, {type, 1, 0, true}, 1);
  }
  // Twice on one extraction, without replay: the same optimum.
  restart();
  solver().setParameterValue(ZovParamAutomaticReplay, 0);
  extract(text(m));
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(solver().solve()) << run;
    EXPECT_EQ(solver().getObjValue(), 32.0) << run;
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Three optional intervals on one no-overlap, the last of its sequence fixed and one of them
// spanning the other two: only the schedule with every interval absent is feasible (the span
// overlaps what it covers). At Medium or Extended interval-sequence inference (or that default
// inference level) the full precedence graph once took the link of the last interval to the
// sequence's end for a fact while that interval was optional, and no solution was reported.
TEST_F(RandomSchedModels, LastOfASequenceWithASpanOverItsMembers) {
  Model m;
  m.itvs = {{true, 3, 3}, {true, 1, 2}, {true, 3, 3}};
  m.weights = {1, 1, 1};
  m.noOverlaps = {{{0, 1, 2}, {0, 0, 0}, false, false, {{0}}}};
  m.covers = {{true, 0, {1, 2}}};
  m.seqOrders = {{1, 0, 1, 1}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(0));
  for (const KivInt parameter : {ZovParamIntervalSequenceInferenceLevel, ZovParamDefaultInferenceLevel})
    for (const KivInt level : {ZovValueMedium, ZovValueExtended})
      for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
        for (bool presolve : {true, false}) {
          SCOPED_TRACE(testing::Message() << "parameter " << parameter << " level " << level << " search type " << type
                                          << " presolve " << presolve);
          expectAnswer(m, best, {type, 1, 0, presolve, {{parameter, level}}}, 1);
        }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// first(s0, t[5]) on an optional interval of a no-overlap at Extended interval-sequence inference:
// the optimum is 10, t[5] absent and t[2], t[3] sequenced. While the full precedence graph set the
// start's next to the optional t[5], 14 was reported as optimal and the sequence read back from
// some solution was t[5] alone while t[2] and t[3] were present.
TEST_F(RandomSchedModels, FirstOfASequenceOnAnOptionalIntervalUnderExtendedInference) {
  Model m;
  m.itvs = {{true, 2, 3}, {false, 3, 3}, {true, 2, 3}, {false, 1, 2}, {false, 3, 3}, {true, 2, 2}};
  m.weights = {3, 1, 3, 1, 2, 1};
  m.objective = 2;
  m.precedences = {{6, 2, 0, -1}, {2, 4, 1, 0}};
  m.noOverlaps = {{{2, 3, 5}, {2, 1, 0}, false, false, {{0}}}};
  m.presences = {{0, 2, 4}};
  m.seqOrders = {{0, 0, 5, 5}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(10));
  for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
    for (bool presolve : {true, false}) {
      SCOPED_TRACE(testing::Message() << "search type " << type << " presolve " << presolve);
      expectAnswer(m, best, {type, 1, 0, presolve, {{ZovParamIntervalSequenceInferenceLevel, ZovValueExtended}}}, 1);
    }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A state function held constant over an interval, on four workers: the solution the master takes
// from a worker carries the states the worker's search chose, so that the reported state function
// has its state over the interval (it had none: the constant's value was left open).
TEST_F(RandomSchedModels, StateFunctionOfAWorkersSolution) {
  Model m;
  m.itvs = {{false, 1, 1}, {false, 1, 2}, {false, 1, 2}, {true, 2, 3}, {false, 1, 1}, {false, 1, 1}};
  m.weights = {2, 2, 2, 3, 1, 2};
  m.objective = 1;
  m.noOverlaps = {{{0, 1, 5}, {1, 0, 1}, false, false, {{0}}}};
  m.cumuls = {{{1, 2, 3}, {2, 1, 1}, 2, {2, 0, 0}, {2, 1, 2}}};
  m.presences = {{1, 2, 3}};
  m.forbids = {{0, 2, 6, 8}};
  m.neighbours = {{1, 0, 0, 7, 6, 1}};
  m.stateMatrix = {{0, 2, 2}, {2, 0, 3}, {3, 3, 0}};
  m.stateReqs = {{1, 5, 0, 0, 0, 0}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  for (KivInt seed = 0; seed < 4; ++seed)
    for (KivInt mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode);
      expectAnswerOrRaised(m, best, {ZovRestart, 4, mode, false}, seed);
    }
}

// A step of variable height at the start of an interval that has an alternative and a synchronized
// interval, on two and four workers under the automatic search: a worker's large-neighbourhood
// search keeps the step's height with its solutions, so that the cumul function the master reports
// is fixed (the workers' demands had no link to their atoms, and reading it raised "Cumul function
// is not instantiated").
TEST_F(RandomSchedModels, VariableStepHeightOfAWorkersSolution) {
  Model m;
  m.itvs = {{false, 2, 2}, {false, 2, 3}, {true, 2, 2}};
  m.weights = {1, 1, 1};
  m.objective = 2;
  m.noOverlaps = {{{1, 2}, {2, 0}, true, false, {{0, 3, 1}, {3, 0, 0}, {1, 2, 0}}}};
  m.covers = {{false, 0, {2}}, {false, 0, {2}, true}};
  m.cumuls = {{{0, 2}, {2, 1}, 4, {1, 0}, {3, 1}}};
  m.heightTerms = {{0, 1, 2, 1}};
  m.presences = {{0, 0, 2}};
  m.forbids = {{2, 1, 6, 7}};
  m.seqOrders = {{1, 0, 1, 1}};
  m.stateMatrix = {{0, 2, 1}, {3, 0, 2}, {2, 1, 0}};
  m.stateReqs = {{1, 0, 0, 0, 0, 0}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  for (KivInt seed = 0; seed < 4; ++seed)
    for (KivInt workers : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " workers " << workers);
      expectAnswerOrRaised(m, best, {ZovValueAuto, workers, workers == 4 ? 1 : 0, workers == 4}, seed);
    }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Random models driven through sequences of calls on one solver: searches left half way, a
// propagation before the search, the schedule stored and restored, exports with a search open,
// aborts from another thread during a search of several workers, and the solver ended with its
// search open; after each call the search agrees with the enumeration.
TEST_F(RandomSchedModels, DrivenThroughSequencesOfCalls) {
  const std::vector<Setting> table = settings();
  std::mt19937 rng(4099);
  const RandomSchedRounds sweepRounds(24);
  for (int round = sweepRounds.begin; round < sweepRounds.end && !HasFailure(); ++round) {
    sweepRounds.start(rng, round);
    const Model m = randomModel(rng);
    const std::optional<long> best = leastObjective(m);
    restart();
    configure(table[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(table.size()) - 1))], round);
    extract(text(m));
    if (HasFatalFailure()) return;
    std::string calls;
    SCOPED_TRACE(testing::Message() << "round " << round << "\n" << text(m));
    try {
      for (int k = 0; k < 4 && !HasFailure(); ++k) {
        const Setting& st = table[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(table.size()) - 1))];
        configure(st, round * 4 + k);
        const int call = pick(rng, 0, 4);
        calls += std::to_string(call) + " (workers " + std::to_string(st.workers) + ", type " +
                 std::to_string(st.searchType) + ") ";
        SCOPED_TRACE("calls " + calls);
        if (call == 0) {
          // Half way: a solution or two, then the full search (which ends this one first).
          solver().startNewSearch();
          for (int n = pick(rng, 0, 2); n > 0 && solver().next(); --n) {
          }
          if (pick(rng, 0, 1)) solver().endSearch();
        } else if (call == 1) {
          if (!solver().getImpl()->propagate()) {
            EXPECT_FALSE(best) << "the propagation of a feasible model failed";
          }
        } else if (call == 2) {
          // The schedule of a solution stored, another search run, the schedule restored.
          if (!solver().solve()) {
            EXPECT_FALSE(best) << "a feasible model reported infeasible";
          } else {
            const std::vector<Slot> stored = reported(m);
            KivSolution solution(env_);
            auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
            for (KivInt i = 0; i < row->getSize(); ++i) {
              KivIntervalVar x(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(i).getPointer()));
              if (solver().getImpl()->isExtracted(x.getImpl())) solution.addIntervalVar(x, KivSavedIntervalI::AllParts);
            }
            solution.store(solver().getImpl());
            expectSearched(m, best);
            EXPECT_TRUE(solver().getImpl()->restore(solution)) << "the stored schedule does not restore";
            const std::vector<Slot> restored = reported(m);
            for (std::size_t i = 0; i < stored.size(); ++i) {
              EXPECT_EQ(restored[i].present, stored[i].present) << "interval " << i;
              if (stored[i].present) {
                EXPECT_EQ(restored[i].start, stored[i].start) << "interval " << i;
                EXPECT_EQ(restored[i].end, stored[i].end) << "interval " << i;
              }
            }
            solution.end();
          }
        } else if (call == 3) {
          const bool open = pick(rng, 0, 1) == 1;
          if (open) {
            solver().startNewSearch();
            solver().next();
          }
          const std::string name =
              testing::TempDir() + "sched_driven_" + std::to_string(::getpid()) + "_" + std::to_string(round) + ".ksr";
          solver().exportModel(name.c_str());
          std::ifstream in(name);
          EXPECT_TRUE(in.good()) << "nothing written to " << name;
          in.close();
          std::remove(name.c_str());
          if (open) solver().endSearch();
        } else {
          // An abort from another thread; the model extracted again searches anew.
          const auto delay = std::chrono::microseconds(pick(rng, 0, 300));
          KivCP cp = solver();
          std::thread aborting([cp, delay] {
            std::this_thread::sleep_for(delay);
            cp.abortSearch();
          });
          bool found = false;
          try {
            found = solver().solve();
          } catch (...) {
            aborting.join();
            throw;
          }
          aborting.join();
          if (!found && solver().getStatus() == KivAlgorithm::Infeasible) {
            EXPECT_FALSE(best) << "an aborted search reported a feasible model infeasible";
          }
          solver().getImpl()->extract(model_->getGeneratedModel());
        }
        expectSearched(m, best);
      }
      // Now and then the solver ends with a search open.
      if (pick(rng, 0, 1)) {
        solver().startNewSearch();
        solver().next();
      }
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "calls " << calls << " raised " << os.str();
    }
  }
}

// Models with intensities, interval expressions with absent values, presence counts, alternatives
// with a cardinality and cumuls with subtracted atoms, under the searches of both tables.
TEST_F(RandomSchedModels, ExpressionModelsUnderEverySearch) {
  constexpr int Rounds = 30;
  std::vector<Setting> table = settings();
  const std::vector<Setting> more = moreSearches();
  table.insert(table.begin(), more.begin(), more.end());
  std::mt19937 rng(4099);
  std::size_t next = 0;
  int feasible = 0, optimized = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    Model m = randomModel(rng, false, true);
    addExpressionParts(rng, m);
    const std::optional<long> best = leastObjective(m);
    feasible += best.has_value();
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 3; ++k, ++next) {
      const Setting& st = table[next % table.size()];
      SCOPED_TRACE(testing::Message() << "round " << round << " search type " << st.searchType << " workers "
                                      << st.workers << " mode " << st.mode << " presolve " << st.presolve << " fds "
                                      << (st.levels.empty() ? -1 : st.levels[0].second) << "\n"
                                      << text(m));
      expectAnswerOrRaised(m, best, st, round);
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 4);
    EXPECT_LT(feasible, Rounds);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A span over two optional intervals whose cumul subtracts a step at the end of one of them, with
// the size of the other evaluated through a piecewise-linear function, depth first without
// presolve.
TEST_F(RandomSchedModels, SizeEvalOfASpannedIntervalDepthFirst) {
  Model m;
  m.itvs = {{true, 1, 2}, {true, 3, 3}, {true, 3, 3}};
  m.weights = {2, 1, 3};
  m.objective = 2;
  m.evalSteps = {{{-1, 1}, {0, 7}, {-1, 0}}};
  m.evalAnchors = {1};
  m.exprTerms = {{10, 1, 0, 0, 0, 0, 6, -1}};
  m.covers = {{true, 0, {1, 2}}};
  m.cumuls = {{{0, 1, 2}, {1, 2, 2}, 1, {2, 0, 2}, {}, {1, 1, -1}}};
  m.presences = {{0, 1, 2}};
  m.forbids = {{2, 0, 0, 1}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  for (bool presolve : {true, false}) {
    SCOPED_TRACE(testing::Message() << "presolve " << presolve);
    expectAnswerOrRaised(m, best, {ZovDepthFirst, 1, 0, presolve}, 19);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A pulse higher than the capacity beside a subtracted atom on one cumul function: the pulse's
// interval must be absent (its height narrowed to nothing), which the timetable withdrew twice from
// its slack and then failed, so that the search reported no solution (or could not replay one).
// With a present subtracted step the level goes below 0, which no level range allows.
TEST_F(RandomSchedModels, PulseAboveTheCapacityBesideASubtractedAtom) {
  struct Fixture {
    const char* what;
    bool optional;  // whether the second interval is optional
    Cumul cumul;
  };
  const Fixture fixtures[] = {
      {"both optional, f <= 1", true, {{0, 1}, {2, 2}, 1, {0, 2}, {}, {1, -1}}},
      {"both optional, -3 <= f <= 1", true, {{0, 1}, {2, 2}, 1, {0, 2}, {}, {1, -1}, -3, true, 2}},
      {"a present step, -3 <= f <= 1", false, {{0, 1}, {2, 2}, 1, {0, 2}, {}, {1, -1}, -3, true, 2}},
      {"a present step at the start, f >= -2", false, {{0, 1}, {3, 2}, 0, {0, 1}, {}, {1, -1}, -2, false, 1}},
  };
  for (const Fixture& f : fixtures)
    for (int objective : {0, 2}) {
      Model m;
      m.itvs = {{true, 3, 3}, {f.optional, 3, 3}};
      m.weights = {1, 3};
      m.objective = objective;
      m.cumuls = {f.cumul};
      const std::optional<long> best = leastObjective(m);
      for (KivInt type : {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart)})
        for (bool presolve : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << f.what << " objective " << objective << " search type " << type << " presolve " << presolve);
          expectAnswerOrRaised(m, best, {type, 1, 0, presolve}, 1);
        }
    }
}

}  // namespace random_sched_models_test
namespace random_sched_models_test {
// A restart search without presolve, run after a propagation or after a solve whose solution was
// replayed, kept the alternative's master and its only member apart in presence: the earlier search
// had started the logical network and consumed the implications requested at extraction, and the
// backtrack over that start deferred the network again with nothing left to replay.
TEST_F(RandomSchedModels, ARestartSearchAfterAPropagationKeepsTheAlternative) {
  const char* model = R"(using CP;
dvar interval t[i in 0..4] optional in 0..8 size 2;
subject to {
  alternative(t[0], all(q in 1..1) t[q]);
}
)";
  for (bool propagate : {true, false}) {
    SCOPED_TRACE(propagate ? "after a propagation" : "after a solve and its replay");
    restart();
    configure({ZovRestart, 1, 0, false}, 1081);
    extract(model);
    if (propagate)
      solver().getImpl()->propagate();
    else
      solver().solve();
    solver().startNewSearch();
    auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    const KivIntervalVar master(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(0).getPointer()));
    const KivIntervalVar member(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(1).getPointer()));
    for (int n = 0; n < 100 && solver().next(); ++n)
      EXPECT_EQ(solver()._isPresent(master), solver()._isPresent(member));
    solver().endSearch();
  }
}

// An infeasible model (the span's only fitting child cannot make its length, the count needs it)
// under the multi-point search: a genome's completion fails while literal links of the logical
// network wait in its queue, and emptying the queue later wrote into those freed with the branch.
// The multi-point search cannot prove the model infeasible: a fail limit ends it, high enough for
// the many completions that met the fault.
TEST_F(RandomSchedModels, MultiPointOnAnInfeasibleSpanModel) {
  Model m;
  m.itvs = {{false, 1, 2}, {false, 3, 3}, {true, 3, 3}, {true, 2, 2}, {true, 3, 4}, {true, 1, 1}};
  m.weights = {1, 2, 1, 2, 3, 3};
  m.objective = 2;
  m.precedences = {{4, 1, 3, 1}};
  m.covers = {{true, 3, {4, 5}}};
  m.presenceCounts = {{{0, 4, 5}, 2, 2}};
  ASSERT_FALSE(leastObjective(m));
  expectAnswerOrRaised(m, std::nullopt, {ZovMultiPoint, 1, 0, true, {{ZovParamFailLimit, 300000}}, true}, 0);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A span and an alternative of cardinality 1 over the same two optional intervals under
// intensities, minimising the makespan (8 at best).
Model spanAndAlternativeOverOnePair() {
  Model m;
  m.itvs = {{false, 2, 3}, {false, 1, 1}, {false, 3, 3}, {true, 3, 3}, {true, 2, 3}, {true, 1, 1}};
  m.weights = {2, 1, 1, 2, 1, 1};
  m.objective = 1;
  m.intensities = {{50, 4, 50, 6, 100},  {50, 2, 100, 5, 100}, {100, 2, 50, 6, 100},
                   {50, 6, 100, 7, 100}, {50, 1, 50, 4, 100},  {100, 5, 0, 6, 0}};
  m.covers = {{true, 3, {4, 5}}, {false, 2, {4, 5}, false, 1}};
  return m;
}

// The multi-point search on two workers reported no solution and Infeasible.
TEST_F(RandomSchedModels, SpanAndAlternativeOverOnePairUnderEverySearch) {
  const Model m = spanAndAlternativeOverOnePair();
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  EXPECT_EQ(*best, 8);
  for (const Setting& st : moreSearches()) {
    SCOPED_TRACE(testing::Message() << "search type " << st.searchType << " workers " << st.workers << " mode "
                                    << st.mode << " presolve " << st.presolve);
    expectAnswerOrRaised(m, best, st, 694);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A random scheduling search: depth first, restart or automatic on one or two workers, with or
// without phases over intervals and sequences, the timetable kind of the cumuls (0 the sequence
// timetable for the sequences' resources, 1 the unsigned one, 2 the signed one), and now and then a
// short restart fail limit, the failure-directed search, the temporal relaxation, probing and
// random inference levels.
Setting schedulingSearch(std::mt19937& rng) {
  static const KivInt types[] = {ZovDepthFirst, ZovRestart, ZovValueAuto};
  const KivInt workers = rng() % 4 == 0 ? 2 : 1;
  Setting st{types[rng() % 3], workers, pick(rng, 0, 1), rng() % 2 == 0};
  st.phases = pick(rng, 0, 5);
  st.levels.emplace_back(ZovParamTimetablingAlgorithm, pick(rng, 0, 2));
  if (rng() % 2) st.levels.emplace_back(ZovParamRestartFailLimit, pick(rng, 1, 30));
  if (rng() % 3 == 0) st.levels.emplace_back(ZovParamFailureDirectedSearch, pick(rng, 0, 1));
  if (rng() % 3 == 0) st.levels.emplace_back(ZovParamTemporalRelaxation, pick(rng, 0, 1));
  if (rng() % 4 == 0) st.levels.emplace_back(ZovParamDynamicProbing, ZovValueOn);
  if (rng() % 3 == 0) {
    const std::vector<std::pair<KivInt, KivInt>> levels = randomLevels(rng);
    st.levels.insert(st.levels.end(), levels.begin(), levels.end());
  }
  return st;
}

std::string shown(const Setting& st) {
  std::ostringstream os;
  os << "search type " << st.searchType << " workers " << st.workers << " mode " << st.mode << " presolve "
     << st.presolve << " phases " << st.phases << " parameters ";
  for (const auto& [p, v] : st.levels) os << p << "=" << v << " ";
  if (!st.reals.empty()) os << "reals ";
  for (const auto& [p, v] : st.reals) os << p << "=" << v << " ";
  return os.str();
}

// Models with same-sequence constraints, signed cumuls of variable heights and windows, under the
// scheduling searches and their settings.
TEST_F(RandomSchedModels, SequenceModelsUnderSchedulingSearches) {
  constexpr int Rounds = 40;
  std::mt19937 rng(5077);
  int feasible = 0, optimized = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    const bool wide = rng() % 2 == 0;
    Model m = randomModel(rng, wide, true);
    addSequenceParts(rng, m);
    const std::optional<long> best = leastObjective(m);
    feasible += best.has_value();
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 3; ++k) {
      const Setting st = schedulingSearch(rng);
      SCOPED_TRACE(testing::Message() << "round " << round << " " << shown(st) << "\n" << text(m));
      expectAnswerOrRaised(m, best, st, round);
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 4);
    EXPECT_LT(feasible, Rounds);
  }
}

// Pulses of variable height on an unsigned cumul (every atom added, the level under a capacity):
// the optional interval whose least height is above the capacity must be absent (its height
// narrowed to nothing), and one whose height range straddles the capacity takes a fitting height.
TEST_F(RandomSchedModels, VariablePulseHeightsAboveTheCapacity) {
  struct Fixture {
    const char* what;
    bool optional;  // whether the second interval is optional
    Cumul cumul;
  };
  const Fixture fixtures[] = {
      {"one pulse 2..3 over 1", true, {{0, 1}, {2, 1}, 1, {0, 0}, {3, 1}}},
      {"a pulse 2..3 over 1 beside a present one", false, {{0, 1}, {2, 1}, 1, {0, 0}, {3, 1}}},
      {"pulses 1..3 and 2..2 over 2", false, {{0, 1}, {1, 2}, 2, {0, 0}, {3, 2}}},
      {"a pulse 3..4 and a step 1..2 over 2", true, {{0, 1}, {3, 1}, 2, {0, 1}, {4, 2}}},
  };
  for (const Fixture& f : fixtures)
    for (int objective : {0, 2}) {
      Model m;
      m.itvs = {{true, 3, 3}, {f.optional, 3, 3}};
      m.weights = {1, 3};
      m.objective = objective;
      m.cumuls = {f.cumul};
      const std::optional<long> best = leastObjective(m);
      for (KivInt timetable : {0, 1, 2})
        expectUnderSearches(m, best, std::string(f.what) + " objective " + std::to_string(objective),
                            {{ZovParamTimetablingAlgorithm, timetable}});
    }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Two sequences tied by a same sequence through arrays that pair their intervals in another
// order than their definitions.
Model sameSequenceThroughArrays() {
  Model m;
  m.itvs = {{false, 1, 1}, {false, 2, 2}, {false, 3, 3}, {false, 1, 1}};
  m.weights = {1, 1, 1, 1};
  m.objective = 2;
  m.noOverlaps = {{{2, 3}, {0, 0}, false, false, {{0}}}, {{0, 1}, {0, 0}, false, false, {{0}}}};
  m.sameSequences = {{0, 1, true, {3, 2}, {0, 1}}};
  return m;
}

// sameSequence through arrays that pair the two sequences' intervals in another order than their
// definitions: the engine sequence of the second is reordered to the first's positions, and the
// order read back through the solution (and stored with it) named the modelling intervals at the
// engine positions, t[1] alone for the second sequence where t[0] then t[1] are scheduled.
TEST_F(RandomSchedModels, SameSequenceThroughArraysReadsBackItsOrder) {
  const Model m = sameSequenceThroughArrays();
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(9));
  expectUnderSearches(m, best, "searched");
  // The order stored with a solution is the one read back.
  restart();
  extract(text(m));
  ASSERT_TRUE(solver().solve());
  KivIntervalSequenceVar seq(static_cast<KivIntervalSequenceVarI*>(model_->getElement("s1")->asSequence()));
  KivSolution solution(env_);
  KivSavedSequenceI* saved = solution.addSequenceVar(seq, KivSavedIntervalI::AllParts);
  solution.store(solver().getImpl());
  auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
  const auto* t0 = static_cast<const void*>(row->getAtAbsoluteIndex(0).getPointer());
  const auto* t1 = static_cast<const void*>(row->getAtAbsoluteIndex(1).getPointer());
  EXPECT_EQ(static_cast<const void*>(solver()._getFirst(seq).getImpl()), t0);
  EXPECT_EQ(static_cast<const void*>(saved->getFirst()), t0);
  EXPECT_EQ(static_cast<const void*>(saved->getLast()), t1);
  solution.end();
}

// The same model under the multi-point search: its encoding pairs each engine interval of the
// sequences with the modelling interval it became (the reordered sequence's engine positions name
// other intervals than the modelling positions), so that every solution it reports holds each
// interval's own placement.
TEST_F(RandomSchedModels, SameSequenceThroughArraysUnderTheMultiPointSearch) {
  const Model m = sameSequenceThroughArrays();
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(9));
  for (const Setting& st : moreSearches()) {
    if (st.searchType != ZovMultiPoint) continue;
    SCOPED_TRACE(shown(st));
    expectAnswerOrRaised(m, best, st, 3);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {
// A level that must stay at least 1 over an interval whose start subtracts a step: the interval has
// to start at or after the two steps that raise the level, which no propagation infers while their
// times are open. Plain set-times search postponed the interval after its earliest start failed and
// never placed it later, so that the search reported the model infeasible.
TEST_F(RandomSchedModels, LevelRangeOverAnIntervalThatLowersIt) {
  for (int objective : {0, 2})
    for (int capacity : {0, 3}) {
      Model m;
      m.itvs = {{false, 1, 1}, {false, 2, 2}, {true, 3, 3}};
      m.weights = {1, 1, 1};
      m.objective = objective;
      Cumul cu{{0, 1, 2}, {1, 1, 1}, capacity, {1, 2, 1}, {}, {-1, 1, 1}};
      // Without a capacity the level is only bounded below (f >= 0).
      cu.form = capacity ? 0 : 1;
      cu.upper = capacity != 0;
      m.cumuls = {cu};
      m.cumulWindows = {{0, 0, 0, 0, 1, 8}};
      const std::optional<long> best = leastObjective(m);
      ASSERT_TRUE(best);
      expectUnderSearches(m, best, "objective " + std::to_string(objective) + " capacity " + std::to_string(capacity),
                          {}, {ZovDepthFirst, ZovRestart, ZovValueAuto});
    }
}
}  // namespace random_sched_models_test
namespace random_sched_models_test {
// Subtracted pulses under -1 <= f <= 1 at Extended inference: the level's upper bound of 1 took
// the resource for tight, whose algorithms include unary edge finding, while its capacity (2, from
// the subtracted heights) keeps its edge-finding table cumulative; the extraction raised "Cannot
// use unary Edge Finder algorithm on non-unary resource.".
TEST_F(RandomSchedModels, SubtractedPulsesUnderALevelRangeAtExtendedInference) {
  // (A present subtracted pulse takes the level below 0, which no level range allows.)
  const std::vector<int> highs[] = {{1, 1}, {3, 2}};
  for (const std::vector<int>& hi : highs)
    for (bool optional : {true, false})
      for (const KivInt parameter : {ZovParamCumulFunctionInferenceLevel, ZovParamDefaultInferenceLevel}) {
        Model m;
        m.itvs = {{true, 2, 2}, {false, 1, 1}, {optional, 2, 2}};
        m.weights = {1, 1, 1};
        m.objective = 2;
        m.cumuls = {{{0, 2}, {1, 1}, 1, {0, 0}, hi, {-1, -1}, -1, true, 2}};
        const std::optional<long> best = leastObjective(m);
        ASSERT_EQ(best.has_value(), optional);
        expectUnderSearches(m, best,
                            "heights up to " + std::to_string(hi[0]) + ", " + std::to_string(hi[1]) + " optional " +
                                std::to_string(optional),
                            {{parameter, ZovValueExtended}});
      }
}
}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A no-overlap with setups between neighbours under the sequence timetable (timetabling algorithm
// 0): its push of the undecided intervals walks a copy of their list, which leaked when a push
// failed (failures leave by a long jump past the copy's destructor; the leak checker of the
// sanitizer build reports it at exit).
TEST_F(RandomSchedModels, SequenceTimetableWithSetupsBetweenNeighbours) {
  Model m;
  m.itvs = {{false, 1, 1}, {false, 2, 2}, {false, 1, 1}, {true, 3, 3}};
  m.weights = {1, 3, 3, 2};
  m.objective = 1;
  m.noOverlaps = {{{0, 1, 2}, {1, 1, 0}, true, true, {{0, 2}, {1, 0}}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  expectUnderSearches(m, best, "", {{ZovParamTimetablingAlgorithm, 0}}, {ZovRestart, ZovDepthFirst}, 4);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Under the sequence timetable (timetabling algorithm 0) this model of intensities, four
// no-overlaps and a same-common-subsequence through arrays was reported infeasible by every
// search (its optimum is 37): an undecided interval whose new occupied window touched the high end
// of the zone left by a ranked-last interval was checked against the whole zone.
TEST_F(RandomSchedModels, SequenceTimetableUnderIntensities) {
  Model m;
  m.itvs = {{false, 2, 3}, {false, 1, 2}, {false, 3, 4}, {true, 3, 4}, {false, 3, 3}, {false, 2, 3}};
  m.weights = {1, 1, 2, 2, 3, 1};
  m.objective = 2;
  m.intensities = {{100, 5, 0, 6, 100},   {0, 2, 100, 7, 100}, {50, 3, 50, 4, 100},
                   {100, 3, 100, 4, 100}, {100, 5, 0, 7, 0},   {100, 4, 100, 7, 100}};
  m.noOverlaps = {{{3, 4, 5}, {0, 0, 0}, false, false, {{0}}},
                  {{0, 1, 3}, {0, 0, 0}, true, true, {{0}}},
                  {{0, 4, 5}, {0, 0, 0}, false, false, {{0}}},
                  {{0, 3, 4}, {0, 1, 1}, true, false, {{0, 2}, {1, 0}}}};
  m.cumuls = {{{1, 5}, {2, 2}, 3, {2, 0}, {}}, {{0, 2, 3}, {1, 1, 1}, 3, {2, 2, 2}, {}}};
  m.sameSequences = {{0, 1, false, {4, 3, 5}, {1, 3, 0}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(37));
  for (KivInt timetable : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "timetabling algorithm " << timetable);
    expectAnswerOrRaised(m, best, {ZovDepthFirst, 1, 0, true, {{ZovParamTimetablingAlgorithm, timetable}}}, 45);
  }
}

// Counts the solutions the workers of a parallel search find, those found while the worker's
// evolutionary solver is current (the worker runs the multi-point search over its own encoding),
// and those whose evolutionary solver keeps the objective and every variable of the model in its
// solutions.
struct EvolvingWorkers final : ZovWorkerFaultsI {
  explicit EvolvingWorkers(KivInt variables) : variables(variables) {}
  const KivInt variables;
  std::atomic<int> solutions{0}, evolved{0}, complete{0};
  void afterSolution(ZovWorkerThread& w) override {
    ++solutions;
    const KivKSREASolverI* ea = w.getSolver()->getCurrentEASolver();
    if (!ea) return;
    ++evolved;
    if (ea->partialTemplate->getObjective() && ea->completeTemplate->getObjective() &&
        ea->completeTemplate->getSize() >= variables)
      ++complete;
  }
};

// Installed for the searches of one case, removed on every way out.
struct EvolvingWorkersInstalled {
  explicit EvolvingWorkersInstalled(ZovWorkerFaultsI* watch) { ZovSetWorkerFaults(watch); }
  ~EvolvingWorkersInstalled() { ZovSetWorkerFaults(nullptr); }
};

// The model above on two and four multi-point workers, in both parallel modes: every worker
// builds its encoding and evolves (a worker used to find none of the model's variables and fell
// back to the completion goal), its solutions hold the objective and every interval (a worker's
// held none of them), and the answer is still the enumerated one.
TEST_F(RandomSchedModels, SpanAndAlternativeOverOnePairEvolvedOnEveryWorker) {
  const Model m = spanAndAlternativeOverOnePair();
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  for (KivInt workers : {2, 4})
    for (KivInt mode : {0, 1})
      for (bool presolve : {true, false}) {
        SCOPED_TRACE(testing::Message() << "workers " << workers << " mode " << mode << " presolve " << presolve);
        EvolvingWorkers watch(static_cast<KivInt>(m.itvs.size()));
        const EvolvingWorkersInstalled installed(&watch);
        expectAnswerOrRaised(m, best, {ZovMultiPoint, workers, mode, presolve, {{ZovParamFailLimit, 1000}}, true}, 694);
        EXPECT_GT(watch.solutions.load(), 0);
        EXPECT_EQ(watch.evolved.load(), watch.solutions.load());
        EXPECT_EQ(watch.complete.load(), watch.solutions.load());
      }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The least such model: interval 0 ranked last on the no-overlap without setups leaves a zone that
// ends where interval 2's occupied window is; the window alone is checked, not the zone before it
// (where interval 1 sits).
TEST_F(RandomSchedModels, SequenceTimetableWindowAtTheEndOfItsZone) {
  Model m;
  m.itvs = {{false, 2, 3}, {false, 3, 3}, {false, 2, 3}};
  m.weights = {1, 3, 1};
  m.objective = 2;
  m.intensities = {{100, 5, 0, 6, 100}, {100, 5, 0, 7, 0}, {100, 8, 100, 8, 100}};
  m.noOverlaps = {{{0, 1, 2}, {0, 0, 0}, false, false, {{0}}}, {{0, 1}, {0, 1}, true, false, {{0, 2}, {1, 0}}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(22));
  expectUnderSearches(m, best, "", {{ZovParamTimetablingAlgorithm, 0}});
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Depth first with one search phase over the first half of the intervals (t[0] to t[2]; t[3] and
// t[4] are left to the default phases) ended with the status Optimal at 16 (t[1] first), while 15
// (t[3], t[1], t[4]) is the optimum: the phase's set-times search dropped t[1] once postponed, as
// nothing of its own phase could push it.
TEST_F(RandomSchedModels, PhaseOverHalfTheIntervalsMissesTheOptimum) {
  Model m;
  m.itvs = {{true, 2, 2}, {false, 2, 2}, {true, 3, 3}, {false, 1, 1}, {false, 1, 1}};
  m.weights = {3, 3, 3, 2, 1};
  m.objective = 2;
  m.noOverlaps = {{{1, 3, 4}, {0, 0, 0}, false, false, {{0}}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(15));
  for (int phases : {0, 5}) {
    SCOPED_TRACE(testing::Message() << "phases " << phases);
    expectAnswerOrRaised(m, best, {ZovDepthFirst, 1, 0, false, {}, false, phases}, 91);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A same sequence over {t[0], t[2]} and {t[1], t[2]} (t[2] in both, in the same place) with t[2]
// ending after t[0]: t[0] first makes t[1] first in the other sequence and t[2] last in both; the
// other graph, complete once t[1] is ranked, holds t[2] as the end of its ranked-first chain when
// the queued ranking of t[2] last comes (it used to fail there). t[0] [0,3), t[1] [0,1), t[2]
// [4,5) is a solution. Under every search type, and the full-graph inference level too.
TEST_F(RandomSchedModels, SameSequenceThroughASharedInterval) {
  Model m;
  m.itvs = {{false, 3, 3}, {false, 1, 1}, {false, 1, 2}};
  m.precedences = {{2, 0, 2, 1}};
  m.noOverlaps = {{{0, 2}, {0, 0}, false, false, {{0}}}, {{1, 2}, {0, 0}, false, false, {{0}}}};
  m.sameSequences = {{0, 1, true}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_TRUE(best);
  expectUnderSearches(m, best, "", {}, {ZovDepthFirst, ZovRestart, ZovValueAuto});
  expectUnderSearches(m, best, "extended", {{ZovParamNoOverlapInferenceLevel, ZovValueExtended}});
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Interval phases over part of the intervals, the rest left to the default phase, beside phases over
// the sequences: an interval of the first phase waits for intervals of the later one on a
// no-overlap (or two), and the answer is the enumerated one under every kind of phases.
TEST_F(RandomSchedModels, IntervalsSharedOutOverPhasesKeepTheOptimum) {
  struct Fixture {
    const char* what;
    std::vector<Interval> itvs;
    std::vector<int> weights;
    std::vector<NoOverlap> noOverlaps;
    long best;
  };
  const NoOverlap t134{{1, 3, 4}, {0, 0, 0}, false, false, {{0}}};
  const NoOverlap t13{{1, 3}, {0, 0}, false, false, {{0}}};
  const NoOverlap t24{{2, 4}, {0, 0}, false, false, {{0}}};
  const Fixture fixtures[] = {
      {"t[1] between t[3] and t[4]",
       {{true, 2, 2}, {false, 2, 2}, {true, 3, 3}, {false, 1, 1}, {false, 1, 1}},
       {3, 3, 3, 2, 1},
       {t134},
       15},
      {"t[1] after t[3] and t[4]",
       {{true, 2, 2}, {false, 2, 2}, {true, 3, 3}, {false, 1, 1}, {false, 1, 1}},
       {1, 1, 1, 3, 3},
       {t134},
       13},
      {"t[1] after t[3], t[2] after t[4]",
       {{true, 2, 2}, {false, 2, 2}, {false, 3, 3}, {false, 1, 1}, {false, 1, 1}},
       {1, 1, 1, 4, 4},
       {t13, t24},
       15},
  };
  for (const Fixture& f : fixtures) {
    Model m;
    m.itvs = f.itvs;
    m.weights = f.weights;
    m.objective = 2;
    m.noOverlaps = f.noOverlaps;
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best, std::optional<long>(f.best)) << f.what;
    for (KivInt type : {ZovDepthFirst, ZovRestart})
      for (int phases = 0; phases <= 5; ++phases)
        for (bool presolve : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << f.what << " search type " << type << " phases " << phases << " presolve " << presolve);
          expectAnswerOrRaised(m, best, {type, 1, 0, presolve, {}, false, phases}, 91);
        }
  }
}

// Random models searched depth first with a phase over the first half of the intervals, and with
// the sequences' phase before the intervals' default one, against the enumeration.
TEST_F(RandomSchedModels, RandomModelsUnderPhasesOverPartOfTheIntervals) {
  constexpr int Rounds = 60;
  std::mt19937 rng(4127);
  int optimized = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    Model m = randomModel(rng, rng() % 2 == 0, true);
    const std::optional<long> best = leastObjective(m);
    optimized += best.has_value() && m.objective;
    for (int phases : {2, 5}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " phases " << phases << "\n" << text(m));
      expectAnswerOrRaised(m, best, {ZovDepthFirst, 1, 0, rng() % 2 == 0, {}, false, phases}, round);
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 4);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// One search phase of a plan: kind 0 over the integer variables sx[q] (each the start of an
// interval, -1 when absent), 1 over the intervals t[q], 3 over the sequences s[q].
struct PhaseSpec {
  int kind;
  std::vector<int> items;
};
// The phases in order, and the intervals whose starts the integer variables read.
struct PhasePlan {
  std::vector<PhaseSpec> phases;
  std::vector<int> starts;
};

std::string shown(const PhasePlan& plan) {
  std::ostringstream os;
  os << "phases";
  for (const PhaseSpec& p : plan.phases) {
    os << " " << (p.kind == 0 ? "sx" : p.kind == 1 ? "t" : "s") << "{";
    for (std::size_t q = 0; q < p.items.size(); ++q) os << (q ? "," : "") << p.items[q];
    os << "}";
  }
  os << " starts {";
  for (std::size_t q = 0; q < plan.starts.size(); ++q) os << (q ? "," : "") << plan.starts[q];
  os << "}";
  return os.str();
}

// The model's text with the integer variables sx[k] == startOf(t[starts[k]], -1).
std::string withStarts(const Model& m, const std::vector<int>& starts) {
  std::string out = text(m);
  if (starts.empty()) return out;
  const std::string head = "using CP;\n";
  out.insert(head.size(), "dvar int sx[k in 0.." + std::to_string(starts.size() - 1) + "] in -1.." +
                              std::to_string(Horizon) + ";\n");
  std::string links;
  for (std::size_t k = 0; k < starts.size(); ++k)
    links += "  sx[" + std::to_string(k) + "] == startOf(" + name(starts[k]) + ", -1);\n";
  out.insert(out.size() - 2, links);
  return out;
}

// A random plan over the model: one to four phases over some intervals (any of them: absent,
// optional or in no constraint), some sequences and some of one or two integer variables that read
// starts; a variable may be named by two phases.
PhasePlan randomPlan(std::mt19937& rng, const Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  const int sequences = static_cast<int>(m.noOverlaps.size());
  PhasePlan plan;
  if (rng() % 3 == 0) plan.starts = someIntervals(rng, n, pick(rng, 1, 2));
  const int count = pick(rng, 1, 4);
  for (int c = 0; c < count; ++c) {
    const int draw = pick(rng, 0, 2);
    if (draw == 2 && sequences) {
      std::vector<int> all;
      for (int k = 0; k < sequences; ++k) all.push_back(k);
      std::shuffle(all.begin(), all.end(), rng);
      all.resize(static_cast<std::size_t>(pick(rng, 1, sequences)));
      plan.phases.push_back({3, all});
    } else if (draw == 1 && !plan.starts.empty()) {
      std::vector<int> all;
      for (int k = 0; k < static_cast<int>(plan.starts.size()); ++k) all.push_back(k);
      if (all.size() > 1 && rng() % 2) all.erase(all.begin() + static_cast<std::ptrdiff_t>(rng() % 2));
      plan.phases.push_back({0, all});
    } else {
      std::vector<int> some = someIntervals(rng, n, pick(rng, 1, n));
      std::shuffle(some.begin(), some.end(), rng);
      plan.phases.push_back({1, some});
    }
  }
  return plan;
}

Setting settingOfSearches(std::mt19937& rng, int c, KivInt& solutionLimit);

// The searches that the phase sweep runs: depth first, restart and automatic, mostly on one worker.
Setting phaseSearch(std::mt19937& rng) {
  static const KivInt types[] = {ZovDepthFirst, ZovRestart, ZovValueAuto};
  static const KivInt workers[] = {1, 1, 1, 2, 4};
  return {types[rng() % 3], workers[rng() % 5], pick(rng, 0, 1), rng() % 2 == 0};
}

class RandomSchedPhases : public RandomSchedModels {
protected:
  // The phases of the plan over the model's intervals, sequences and integer variables.
  KivSearchPhaseArray phasesOfPlan(const PhasePlan& plan) {
    const KivEnv env(env_.getImpl());
    auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
    KivSearchPhaseArray phases(env, 0);
    for (const PhaseSpec& p : plan.phases) {
      if (p.kind == 1) {
        KivIntervalVarArray x(env, 0);
        for (int i : p.items)
          x.add(KivIntervalVar(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(i).getPointer())));
        phases.add(KivSearchPhase(env, x));
      } else if (p.kind == 3) {
        KivIntervalSequenceVarArray x(env, 0);
        for (int k : p.items) {
          const std::string name = "s" + std::to_string(k);
          x.add(KivIntervalSequenceVar(
              static_cast<KivIntervalSequenceVarI*>(model_->getElement(name.c_str())->asSequence())));
        }
        phases.add(KivSearchPhase(env, x));
      } else {
        const std::vector<KivNumVar> sx = vars("sx");
        KivIntVarArray x(env, 0);
        for (int k : p.items) x.add(KivIntVar(sx[static_cast<std::size_t>(k)].getImpl()));
        phases.add(KivSearchPhase(env, x));
      }
    }
    return phases;
  }

  // The model with the plan's integer variables, searched with the plan's phases under the setting:
  // the answer of expectSearched, and each integer variable at the start it reads.
  void expectPlanned(const Model& m, const std::optional<long>& best, const Setting& st, KivInt seed,
                     const PhasePlan& plan) {
    restart();
    configure(st, seed);
    const int fatalBefore = fatalFailures();
    extract(withStarts(m, plan.starts));
    if (fatalFailures() != fatalBefore) return;
    phaseMaker_ = [&](const Model&) { return phasesOfPlan(plan); };
    onSolution_ = [&](const std::vector<Slot>& s) {
      if (plan.starts.empty()) return;
      const std::vector<KivNumVar> sx = vars("sx");
      for (std::size_t k = 0; k < plan.starts.size(); ++k) {
        const Slot& a = s[static_cast<std::size_t>(plan.starts[k])];
        EXPECT_EQ(solver().getValue(sx[k]), a.present ? a.start : -1) << "sx[" << k << "]";
      }
    };
    try {
      expectSearched(m, best, st.limited);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << os.str();
    }
    phaseMaker_ = nullptr;
    onSolution_ = nullptr;
  }
};

// Random models (with sequences now and then, and an optional interval made absent) searched with
// random plans of phases, half of them under the scheduling searches' settings and limits: phases over part of the
// sequences, intervals and sequences mixed, one variable in two phases, absent, optional and unconstrained intervals
// named, integer phases over starts beside interval phases; against the enumeration.
TEST_F(RandomSchedPhases, RandomPlansOfPhases) {
  constexpr int Rounds = 24;
  // Partial schedules the reference enumeration of a draw may try: 2^25, about twice as many as
  // the largest enumeration seen over 650 draws.
  constexpr std::int64_t EnumerationBudget = std::int64_t{1} << 25;
  std::mt19937 rng(6151);
  int optimized = 0, skipped = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    // Mostly feasible models: up to four draws, the first feasible one kept (every fourth round
    // takes the first draw). A draw whose enumeration would try more partial schedules than the
    // budget has no reference: the round is skipped (counted).
    Model m;
    std::optional<long> best;
    bool enumerated = true;
    for (int draw = 0; draw < (round % 4 ? 4 : 1) && (!draw || !best) && enumerated; ++draw) {
      m = randomModel(rng, rng() % 2 == 0, true);
      if (rng() % 2) addSequenceParts(rng, m);
      // An optional interval made absent.
      if (rng() % 4 == 0)
        for (int i = 0; i < static_cast<int>(m.itvs.size()); ++i)
          if (m.itvs[static_cast<std::size_t>(i)].optional) {
            m.presenceCounts.push_back({{i}, 0, 0});
            break;
          }
      best = leastObjective(m, EnumerationBudget, &enumerated);
    }
    if (!enumerated) {
      ++skipped;
      continue;
    }
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 2; ++k) {
      const PhasePlan plan = randomPlan(rng, m);
      KivInt solutionLimit = 0;
      const Setting st = rng() % 2 ? phaseSearch(rng) : settingOfSearches(rng, pick(rng, 0, 19), solutionLimit);
      SCOPED_TRACE(testing::Message() << "round " << round << " " << shown(st) << " " << shown(plan) << "\n"
                                      << withStarts(m, plan.starts));
      expectPlanned(m, best, st, round, plan);
      if (solutionLimit) {
        EXPECT_LE(solutionsSeen_, solutionLimit);
      }
      if (HasFatalFailure()) return;
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 8);
    EXPECT_EQ(skipped, 0);
  }
  // A few rounds in a hundred at most are left without reference.
  EXPECT_LE(skipped * 50, std::max(50, sweepRounds.end - sweepRounds.begin)) << skipped << " rounds skipped";
  if (skipped) std::printf("%d rounds skipped: their enumeration is beyond the budget\n", skipped);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The fail limit of a restarting search whose restart fail limit does not grow.
constexpr KivInt ConstantRestartsFailLimit = 5000;

// The scheduling searches' settings: combination c of a search type (depth first, restart,
// automatic, multi-point) with one worker, or two or four in either parallel mode, and random
// settings of the large-neighbourhood search, the failure-directed search and the restart search;
// now and then a fail limit or a solution limit (a multi-point search always under a fail limit).
// `solutionLimit` gets the solution limit set, 0 for none.
Setting settingOfSearches(std::mt19937& rng, int c, KivInt& solutionLimit) {
  static const KivInt types[] = {ZovDepthFirst, ZovRestart, ZovValueAuto, ZovMultiPoint};
  static const KivInt workers[] = {1, 2, 2, 4, 4};
  static const KivInt modes[] = {0, 0, 1, 0, 1};
  const KivInt type = types[(c / 5) % 4];
  Setting st{type, workers[c % 5], modes[c % 5], rng() % 2 == 0};
  auto maybe = [&](KivInt parameter, std::initializer_list<KivInt> values) {
    if (rng() % 3 == 0) st.levels.emplace_back(parameter, *(values.begin() + rng() % values.size()));
  };
  auto maybeReal = [&](KivInt parameter, std::initializer_list<double> values) {
    if (rng() % 3 == 0) st.reals.emplace_back(parameter, *(values.begin() + rng() % values.size()));
  };
  maybe(ZovParamFailureDirectedSearch, {ZovValueOff, ZovValueOn});
  maybeReal(ZovParamFailureDirectedSearchEmphasis, {-1.0, 0.0, 0.5, 1.5, 4.0});
  maybe(ZovParamIntervalSolutionPoolCapacity, {1, 2, 5});
  maybe(ZovParamSearchConfiguration, {0x10, 0x40, 0x200, 0x1000, 0x8000, 0x1200});
  maybeReal(ZovParamSchedulingInterleavedDepthFirst, {0, 1});
  maybe(ZovParamRestartFailLimit, {1, 5, 30});
  maybe(ZovParamTemporalRelaxation, {0, 1});
  maybeReal(ZovParamRestartGrowthFactor, {1.0, 1.15, 2.0});
  maybeReal(ZovParamRestartProofEmphasis, {0.0, 0.5, 1.0});
  maybeReal(ZovParamRestartPropagationLimitFactor, {0.0, 1.0, 5.0});
  maybeReal(ZovParamSlimLNSProb, {0.0, 0.5, 1.0});
  solutionLimit = 0;
  if (type == ZovMultiPoint) {
    st.levels.emplace_back(ZovParamFailLimit, 1000);
    st.limited = true;
  } else if (rng() % 4 == 0) {
    st.levels.emplace_back(ZovParamFailLimit, pick(rng, 0, 60));
    st.limited = true;
  } else if (rng() % 3 == 0) {
    solutionLimit = pick(rng, 1, 3);
    st.levels.emplace_back(ZovParamSolutionLimit, solutionLimit);
    st.limited = true;
  }
  // A growth factor of 1 keeps the restart fail limit where it starts, and a restarting search
  // then need not end on a model it cannot decide within that limit: it runs under a fail limit.
  const auto constantRestarts = [&] {
    for (const auto& [parameter, value] : st.reals)
      if (parameter == ZovParamRestartGrowthFactor && value == 1.0) return type != ZovDepthFirst;
    return false;
  };
  const auto failLimited = [&] {
    for (const auto& [parameter, value] : st.levels)
      if (parameter == ZovParamFailLimit) return true;
    return false;
  };
  if (constantRestarts() && !failLimited()) {
    st.levels.emplace_back(ZovParamFailLimit, ConstantRestartsFailLimit);
    st.limited = true;
  }
  return st;
}

// Random models under every combination of search type, workers and parallel mode, each with random
// settings of the scheduling searches and now and then a limit: every reported solution holds, an
// unlimited search ends at the enumerated optimum or proves the model infeasible, a limited one
// claims Optimal or Infeasible only when true and stops at its solution limit.
TEST_F(RandomSchedModels, SchedulingSearchSettingsInEveryCombination) {
  constexpr int Rounds = 24;
  std::mt19937 rng(6163);
  int optimized = 0, c = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    // Mostly feasible models, as in the phase sweep.
    Model m;
    std::optional<long> best;
    for (int draw = 0; draw < (round % 4 ? 4 : 1) && (!draw || !best); ++draw) {
      m = randomModel(rng, rng() % 2 == 0, true);
      if (rng() % 3 == 0) addSequenceParts(rng, m);
      if (!m.objective && rng() % 2) m.objective = 2;
      best = leastObjective(m);
    }
    optimized += best.has_value() && m.objective;
    for (int k = 0; k < 2; ++k, ++c) {
      KivInt solutionLimit = 0;
      const Setting st = settingOfSearches(rng, c, solutionLimit);
      SCOPED_TRACE(testing::Message() << "round " << round << " " << shown(st) << " reals " << [&] {
        std::ostringstream os;
        for (const auto& [p, v] : st.reals) os << p << "=" << v << " ";
        return os.str();
      }() << "\n" << text(m));
      expectAnswerOrRaised(m, best, st, round);
      if (solutionLimit) {
        EXPECT_LE(solutionsSeen_, solutionLimit);
      }
      if (HasFatalFailure()) return;
    }
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, 4);
  }
}

class RandomSchedChanges : public RandomSchedModels {
protected:
  // The model solved under the setting, changed (the precedence added to the extracted model) and
  // solved again on the same solver, then changed back (the precedence removed) and solved a third
  // time, each solve followed by a search stepped solution by solution: each answer is the
  // enumerated one of the model as it then is.
  void expectAroundAChange(const Model& m, const Precedence& added, const Setting& st, KivInt seed) {
    Model after = m;
    after.precedences.push_back(added);
    const std::optional<long> best = leastObjective(m), bestAfter = leastObjective(after);
    restart();
    configure(st, seed);
    const int fatalBefore = fatalFailures();
    extract(text(m));
    if (fatalFailures() != fatalBefore) return;
    try {
      KivPrecedenceI* precedence = nullptr;
      for (int run = 0; run < 3; ++run) {
        const Model& now = run == 1 ? after : m;
        const std::optional<long>& least = run == 1 ? bestAfter : best;
        SCOPED_TRACE(run == 0 ? "before the change" : run == 1 ? "after the change" : "after its removal");
        if (run == 1) {
          auto* row = static_cast<KivMapI*>(model_->getElement("t")->asIntervalMap().getImpl());
          auto* a = static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(added.a).getPointer());
          auto* b = static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(added.b).getPointer());
          precedence =
              new (env_.getImpl()) KivPrecedenceI(env_.getImpl(), a, KivEndBeforeStart, b, KivInt{added.delay});
          KivModel(model_->getGeneratedModel()).add(precedence);
        }
        if (run == 2) KivModel(model_->getGeneratedModel()).remove(precedence);
        const bool found = solver().solve();
        EXPECT_EQ(found, least.has_value());
        if (found && least) {
          const std::vector<Slot> s = reported(now);
          bool fits = false;
          for (const Heights& h : reportedHeights(now, s))
            fits = fits || holds(now, s, static_cast<int>(s.size()), false, h);
          EXPECT_TRUE(fits) << "the solution breaks the model";
          if (now.objective) {
            EXPECT_EQ(solver().getObjValue(), static_cast<double>(*least));
            EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
          }
        } else if (!found) {
          EXPECT_EQ(solver().getStatus(), KivAlgorithm::Infeasible);
        }
        expectSearched(now, least);
      }
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << os.str();
    }
  }
};

// Random models around a random change (a precedence t[a] before t[b] with a delay) under random
// searches.
TEST_F(RandomSchedChanges, SolvedAroundAModelChange) {
  constexpr int Rounds = 16;
  std::mt19937 rng(6173);
  int changed = 0;
  const RandomSchedRounds sweepRounds(Rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    const Model m = randomModel(rng, false, true);
    KivInt solutionLimit = 0;
    Setting st = settingOfSearches(rng, pick(rng, 0, 14), solutionLimit);
    // Unlimited searches only: their answers are proofs.
    st.levels.clear();
    st.limited = false;
    const std::vector<int> ab = someIntervals(rng, static_cast<int>(m.itvs.size()), 2);
    const bool swap = rng() % 2;
    const Precedence added{0, ab[swap ? 1 : 0], ab[swap ? 0 : 1], pick(rng, 0, 2)};
    Model after = m;
    after.precedences.push_back(added);
    changed += leastObjective(m) != leastObjective(after);
    SCOPED_TRACE(testing::Message() << "round " << round << " " << shown(st) << " then endBeforeStart(" << name(added.a)
                                    << ", " << name(added.b) << ", " << added.delay << ")\n"
                                    << text(m));
    expectAroundAChange(m, added, st, round);
    if (HasFatalFailure()) return;
  }
  if (sweepRounds.own()) {
    EXPECT_GT(changed, 2);
  }
}

// A precedence removed from the extracted model without presolve: its arc stands in the temporal
// network and its engine constraint is the scheduler's shared default one, which the removal took
// out of the engine while the arc stayed. With the span of an optional t[1] over a present t[2],
// endBeforeStart(t[1], t[2], 1) leaves nothing feasible; once it was removed every search still
// reported no solution (and Infeasible). The removal now extracts the model again. Beside it, two
// free intervals whose weighted ends the precedence raises from 2 to 5 and its removal brings back.
TEST_F(RandomSchedChanges, ARemovedPrecedenceLeavesTheTemporalNetwork) {
  struct Fixture {
    const char* what;
    Model m;
    Precedence added;
  };
  Model span;
  span.itvs = {{false, 1, 1}, {true, 2, 2}, {false, 2, 2}};
  span.weights = {1, 1, 1};
  span.covers = {{true, 1, {2}}};
  Model free;
  free.itvs = {{false, 1, 1}, {false, 1, 1}};
  free.weights = {1, 1};
  free.objective = 2;
  const Fixture fixtures[] = {{"the span over a present interval", span, {0, 1, 2, 1}},
                              {"two free intervals", free, {0, 0, 1, 2}}};
  for (const Fixture& f : fixtures)
    for (KivInt type :
         {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)})
      for (KivInt workers : {1, 2, 4})
        for (KivInt mode : {0, 1})
          for (bool presolve : {false, true}) {
            const Setting st{type, workers, mode, presolve};
            SCOPED_TRACE(testing::Message() << f.what << " " << shown(st));
            expectAroundAChange(f.m, f.added, st, 192);
          }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Two no-overlaps over five intervals (t[4] optional and made absent) minimising the weighted ends,
// and a model without objective where t[3] and t[4] are in no constraint, each under a table of
// plans: a phase over one sequence of two, sequences and intervals mixed, one interval or sequence
// in two phases, the absent, optional and unconstrained intervals named, integer phases over starts
// before and after interval phases.
TEST_F(RandomSchedPhases, PlansOfPhasesOverTwoSequences) {
  Model sequenced;
  sequenced.itvs = {{false, 2, 2}, {true, 1, 2}, {false, 1, 1}, {false, 3, 3}, {true, 1, 1}};
  sequenced.weights = {1, 3, 2, 1, 1};
  sequenced.objective = 2;
  sequenced.noOverlaps = {{{0, 1, 3}, {0, 0, 0}, false, false, {{0}}},
                          {{1, 2, 4}, {0, 1, 0}, true, false, {{0, 1}, {2, 0}}}};
  sequenced.precedences = {{0, 2, 0, 0}};
  sequenced.presenceCounts = {{{4}, 0, 0}};
  Model loose;
  loose.itvs = {{false, 2, 2}, {false, 3, 3}, {true, 1, 1}, {false, 2, 2}, {true, 1, 2}};
  loose.weights = {1, 1, 1, 1, 1};
  loose.noOverlaps = {{{0, 1, 2}, {0, 0, 0}, false, false, {{0}}}};
  loose.precedences = {{2, 1, 0, 1}};
  struct Fixture {
    const char* what;
    PhasePlan plan;
  };
  const Fixture fixtures[] = {
      {"the second sequence alone", {{{3, {1}}}, {}}},
      {"the first sequence alone", {{{3, {0}}}, {}}},
      {"the second sequence, two intervals, the first sequence", {{{3, {1}}, {1, {3, 2}}, {3, {0}}}, {}}},
      {"one interval in two phases", {{{1, {0, 1}}, {1, {1, 2}}}, {}}},
      {"one sequence in two phases", {{{3, {0}}, {3, {1, 0}}}, {}}},
      {"the absent and the optional intervals", {{{1, {4, 1}}}, {}}},
      {"the unconstrained intervals", {{{1, {3}}, {1, {4}}}, {}}},
      {"starts before intervals", {{{0, {0, 1}}, {1, {2}}}, {1, 3}}},
      {"intervals before starts", {{{1, {2, 0}}, {0, {1}}}, {4, 1}}},
      {"a start, a sequence, the same start", {{{0, {0}}, {3, {0}}, {0, {0}}}, {2}}},
  };
  const KivInt types[] = {ZovDepthFirst, ZovRestart, ZovValueAuto};
  for (const Model* m : {&sequenced, &loose}) {
    const std::optional<long> best = leastObjective(*m);
    ASSERT_TRUE(best);
    for (const Fixture& f : fixtures) {
      bool fits = true;
      for (const PhaseSpec& p : f.plan.phases)
        for (int k : p.items) fits = fits && (p.kind != 3 || k < static_cast<int>(m->noOverlaps.size()));
      if (!fits) continue;
      for (KivInt type : types)
        for (bool presolve : {false, true}) {
          const Setting st{type, 1, 0, presolve};
          SCOPED_TRACE(testing::Message() << f.what << " " << shown(st) << "\n" << withStarts(*m, f.plan.starts));
          expectPlanned(*m, best, st, 7, f.plan);
        }
    }
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The multi-point search reports its best solution by restoring it: the solution held the intervals,
// sequences and variables but neither the state functions' segments nor the heights of atoms of
// variable height, so that a constant state over an interval was reported with no state (on one
// worker or more) and reading a pulse of height 2..3 raised "Atom is not instantiated" (one worker)
// or "Cumul function is not instantiated" (a worker's solution on two).
TEST_F(RandomSchedModels, MultiPointSolutionsSettleStatesAndHeights) {
  struct Fixture {
    const char* what;
    Model m;
  };
  Model state;
  state.itvs = {{false, 1, 1}, {false, 2, 2}};
  state.weights = {1, 1};
  state.objective = 1;
  state.stateMatrix = {{0, 1}, {1, 0}};
  state.stateReqs = {{1, 0, 0, 0, 0, 0}};
  Model height;
  height.itvs = {{false, 1, 1}};
  height.weights = {1};
  height.objective = 2;
  height.cumuls = {{{0}, {2}, 4, {0}, {3}}};
  const Fixture fixtures[] = {{"a constant state over an interval", state}, {"a pulse of height 2..3", height}};
  for (const Fixture& f : fixtures) {
    const std::optional<long> best = leastObjective(f.m);
    ASSERT_TRUE(best) << f.what;
    for (KivInt workers : {1, 2, 4})
      for (bool presolve : {true, false}) {
        SCOPED_TRACE(testing::Message() << f.what << " workers " << workers << " presolve " << presolve);
        expectAnswerOrRaised(
            f.m, best, {ZovMultiPoint, workers, workers == 4 ? 1 : 0, presolve, {{ZovParamFailLimit, 1000}}, true}, 3);
      }
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {
// An alternative whose master and member both add a pulse to one cumul, beside a longer pulse that
// blocks the two together but neither alone, minimising the makespan: depth first reported 8 as
// optimal where 7 is (t[3] after t[0]), and after the precedence was added to the second model no
// solution at all (8 is its optimum). Plain set-times search postponed t[3] at 0 and nothing pushed
// it later, as the level sees each pulse alone; such resources now make set-times search complete.
TEST_F(RandomSchedModels, AlternativeMasterAndMemberOnOneCumul) {
  struct Fixture {
    const char* what;
    Model m;
    long best;
  };
  Model least;
  least.itvs = {{false, 3, 3}, {false, 2, 2}, {false, 1, 1}, {false, 1, 1}, {true, 1, 1}, {true, 2, 2}};
  least.weights = {1, 1, 1, 1, 1, 1};
  least.objective = 1;
  least.precedences = {{0, 0, 1, 2}};
  least.cumuls = {{{0, 3, 4}, {2, 1, 1}, 3, {}, {}}};
  least.covers = {{false, 3, {4}}, {false, 1, {5}}};
  Model found;
  found.itvs = {{false, 3, 3}, {false, 2, 2}, {false, 2, 2}, {false, 1, 1}, {true, 1, 1}, {true, 2, 3}};
  found.weights = {1, 2, 1, 1, 2, 2};
  found.objective = 1;
  found.precedences = {{7, 2, 5, 1}, {0, 0, 1, 2}};
  found.cumuls = {{{0, 3, 4, 5}, {2, 1, 1, 1}, 3, {}, {}}};
  found.covers = {{false, 3, {4}}, {false, 1, {5}}};
  const Fixture fixtures[] = {{"the least model", least, 7}, {"the model changed", found, 8}};
  for (const Fixture& f : fixtures) {
    const std::optional<long> best = leastObjective(f.m);
    ASSERT_EQ(best, std::optional<long>(f.best)) << f.what;
    expectUnderSearches(f.m, best, f.what, {}, {ZovDepthFirst, ZovRestart, ZovValueAuto});
  }
}
}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Automatic search on one worker with presolve, the failure-directed search off and a restart fail
// limit of 5, under a sequence phase over s0 then interval phases over {t[2]}, {t[2], t[0]} and
// {t[0]}: the search ran on without end although a complete search over this space takes a few
// hundred fails (10 is the optimum). A fail limit far above that makes the loop show as a fault.
TEST_F(RandomSchedPhases, AutomaticSearchUnderPhasesAndASmallRestartFailLimitEnds) {
  Model m;
  m.itvs = {{true, 3, 3}, {true, 3, 4}, {true, 2, 2}};
  m.weights = {2, 2, 1};
  m.objective = 2;
  m.precedences = {{3, 1, 0, 0}};
  m.noOverlaps = {{{0, 1, 2}, {0, 1, 1}, true, false, {{0, 1}, {1, 0}}}};
  Cumul f0{{0, 1, 2}, {2, 1, 2}, 0, {2, 0, 2}, {2, 2, 2}};
  f0.low = -2;
  f0.upper = false;
  f0.form = 1;
  m.cumuls = {f0};
  m.heightTerms = {{0, 1, 2, 1}, {0, 2, 3, 1}};
  m.presences = {{1, 0, 1}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(10));
  const PhasePlan plan{{{3, {0}}, {1, {2}}, {1, {2, 0}}, {1, {0}}}, {}};
  // The failure-directed search turned off, or given no share of the time; restart fail limits of 5
  // and 1; one worker and the first of two.
  struct Case {
    KivInt workers, restartFailLimit;
    bool emphasisZero;
  };
  const Case cases[] = {{1, 5, false}, {1, 1, false}, {1, 5, true}, {2, 5, false}};
  for (const Case& c : cases) {
    Setting st{
        ZovValueAuto, c.workers, 0, true, {{ZovParamRestartFailLimit, c.restartFailLimit}, {ZovParamFailLimit, 20000}}};
    if (c.emphasisZero)
      st.reals.emplace_back(ZovParamFailureDirectedSearchEmphasis, 0.0);
    else
      st.levels.emplace_back(ZovParamFailureDirectedSearch, ZovValueOff);
    SCOPED_TRACE(testing::Message() << shown(st) << " restart fail limit " << c.restartFailLimit
                                    << (c.emphasisZero ? " emphasis 0" : " off") << "\n"
                                    << withStarts(m, plan.starts));
    expectPlanned(m, best, st, 63, plan);
  }
}

// Restart search with a restart fail limit of 1 and a solution limit of 1, under phases over the
// integer starts and intervals, of a model without solution (t3 is present, so the alternative
// makes t0 equal to it, and the isomorphism t5: their pulses on f1 reach 5 over a capacity of 3).
// A growing restart limit proves it; a growth factor of 1 keeps the limit at 1 for good, and the
// interval decisions leave no no-goods, so that search ends only at a fail limit of its own.
TEST_F(RandomSchedPhases, RestartSearchOfAnInfeasibleModelUnderPhasesEnds) {
  Model m;
  m.itvs = {{false, 1, 1}, {true, 3, 3}, {false, 2, 2}, {false, 1, 2}, {false, 2, 3}, {false, 1, 1}};
  m.weights = {1, 2, 3, 3, 1, 1};
  m.noOverlaps = {{{0, 1, 4}, {1, 0, 1}, true, false, {{0, 2, 2}, {1, 0, 0}, {3, 0, 0}}}};
  Cumul f3{{1, 3}, {2, 1}, 1, {0, 2}, {2, 2}};
  f3.low = -2;
  f3.form = 2;
  m.cumuls = {
      {{2, 3, 4}, {2, 1, 1}, 2, {}, {}}, {{0, 1, 3, 5}, {1, 2, 2, 2}, 3, {}, {}}, {{2, 4}, {2, 2}, 3, {}, {}}, f3};
  m.covers = {{false, 0, {1, 3}}};
  m.cumulWindows = {{2, 4, 0, 0, 1, 2}};
  m.isomorphisms = {{{5}, {3}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_FALSE(best);
  const PhasePlan plan{{{0, {0, 1}}, {1, {2, 5, 0, 3}}, {0, {1}}, {0, {0}}}, {1, 4}};
  struct Case {
    double growth;
    KivInt workers, mode;
  };
  const Case cases[] = {{1.15, 1, 0}, {1.15, 2, 0}, {1.15, 2, 1}, {1.15, 4, 0}, {1.15, 4, 1},
                        {2.0, 1, 0},  {2.0, 4, 1},  {1.0, 1, 0},  {1.0, 4, 1}};
  for (const Case& c : cases) {
    Setting st{ZovRestart,
               c.workers,
               c.mode,
               false,
               {{ZovParamSearchConfiguration, 512},
                {ZovParamRestartFailLimit, 1},
                {ZovParamTemporalRelaxation, 1},
                {ZovParamSolutionLimit, 1}}};
    st.reals = {{ZovParamSchedulingInterleavedDepthFirst, 1},
                {ZovParamRestartGrowthFactor, c.growth},
                {ZovParamRestartPropagationLimitFactor, 0}};
    if (c.growth == 1.0) {
      st.levels.emplace_back(ZovParamFailLimit, 2000);
      st.limited = true;
    }
    SCOPED_TRACE(testing::Message() << shown(st) << " " << shown(plan));
    expectPlanned(m, best, st, 116356, plan);
  }
}

// The scheduling searches' settings whose restart fail limit does not grow (a growth factor of 1)
// run under a fail limit: such a search need not end otherwise.
TEST_F(RandomSchedPhases, SettingsWhoseRestartLimitDoesNotGrowRunUnderAFailLimit) {
  std::mt19937 rng(116356);
  int constant = 0;
  for (int draw = 0; draw < 2000; ++draw) {
    KivInt solutionLimit = 0;
    const Setting st = settingOfSearches(rng, draw % 20, solutionLimit);
    bool grows = true, failLimited = false;
    for (const auto& [parameter, value] : st.reals)
      grows = grows && !(parameter == ZovParamRestartGrowthFactor && value == 1.0);
    for (const auto& [parameter, value] : st.levels) failLimited = failLimited || parameter == ZovParamFailLimit;
    if (grows || st.searchType == ZovDepthFirst) continue;
    ++constant;
    EXPECT_TRUE(failLimited && st.limited) << shown(st);
  }
  EXPECT_GT(constant, 20);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The restart and automatic searches (the large-neighbourhood search of a scheduling model) on one,
// two and four workers in both parallel modes, presolve on and off, beside depth first and the
// multi-point search (under a fail limit) on one and two workers.
std::vector<Setting> floatObjectiveSearches() {
  std::vector<Setting> out;
  for (KivInt type : {static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)})
    for (bool presolve : {true, false}) {
      out.push_back({type, 1, 0, presolve});
      for (KivInt workers : {2, 4})
        for (KivInt mode : {0, 1}) out.push_back({type, workers, mode, presolve});
    }
  const std::vector<std::pair<KivInt, KivInt>> limit = {{ZovParamFailLimit, 1000}};
  out.push_back({ZovMultiPoint, 1, 0, true, limit, true});
  out.push_back({ZovMultiPoint, 2, 1, false, limit, true});
  out.push_back({ZovDepthFirst, 1, 0, true});
  return out;
}

// The model and its float objective under each setting of the table, against the enumeration.
class RandomSchedFloatObjectives : public RandomSchedModels {
protected:
  void expectUnderTable(const Model& m, const std::vector<Setting>& table, std::size_t from, std::size_t count,
                        KivInt seed) {
    const std::optional<long> best = leastObjective(m);
    floatBest_ = leastFloatCriteria(m);
    for (std::size_t k = 0; k < count; ++k) {
      const Setting& st = table[(from + k) % table.size()];
      SCOPED_TRACE(testing::Message() << shown(st) << "\n" << text(m));
      expectAnswerOrRaised(m, best, st, seed);
    }
  }
};

// Weighted ends near 1e300 over a cumul and forbidden times (the least weighted sum is 13), the
// temporal relaxation at its default (its LP does without an objective beyond its finite range).
TEST_F(RandomSchedFloatObjectives, WeightedEndsNearTheLargestDouble) {
  Model m;
  m.itvs = {{true, 1, 2}, {false, 2, 2}, {false, 3, 3}, {false, 1, 2}};
  m.weights = {2, 2, 2, 3};
  m.cumuls.push_back({{0, 1, 3}, {2, 1, 2}, 3, {}, {}});
  m.forbids = {{0, 2, 6, 7}, {2, 1, 2, 3}, {2, 0, 0, 2}};
  m.objective = 2;
  m.floatObjective = 4;
  const std::vector<Setting> table = floatObjectiveSearches();
  expectUnderTable(m, table, 0, table.size(), 1);
}

// A lexicographic objective led by the exponential of an optional interval's end, absent at the
// optimum, over a sequence with setups: each solution the multi-point search reports improves on
// the one before (the optimum, proved, was reported again at the end), and the last is the
// enumerated optimum, reported optimal.
TEST_F(RandomSchedFloatObjectives, MultiPointReportsEachSolutionBetterThanTheLast) {
  Model m;
  m.itvs = {{false, 3, 3}, {false, 2, 2}, {true, 2, 2}, {true, 3, 3}};
  m.weights = {2, 3, 2, 1};
  m.noOverlaps = {{{1, 2, 3}, {1, 0, 1}, true, true, {{0, 0}, {2, 0}}}};
  m.objective = 1;
  m.floatObjective = 5;
  m.floatOf = 2;
  const std::optional<long> best = leastObjective(m);
  floatBest_ = leastFloatCriteria(m);
  const std::vector<Setting> table = floatObjectiveSearches();
  for (Setting st : table)
    if (st.searchType == ZovMultiPoint) {
      // The model is small enough for the search to prove its optimum within the limit.
      st.limited = false;
      SCOPED_TRACE(testing::Message() << shown(st) << "\n" << text(m));
      expectAnswerOrRaised(m, best, st, 110011);
    }
}

// 0.1 times the weighted sum of ends plus 0.3, over a sequence and a span: the multi-point search
// took a solution valued 4.1 again, whose criterion's range ended a rounding step lower than the
// first one's, for a better one and reported it a second time. Under a fail limit, on one worker and
// on two in both parallel modes, presolve on and off; each reported solution improves on the one
// before, the last is no better than the enumerated optimum (the optimum when proved).
TEST_F(RandomSchedFloatObjectives, MultiPointTakesNoEqualFloatValueForAnImprovement) {
  Model m;
  m.itvs = {{true, 3, 3}, {false, 2, 3}, {false, 1, 1}, {false, 1, 2}};
  m.weights = {3, 2, 3, 2};
  m.precedences = {{2, 0, 3, 0}};
  m.noOverlaps = {{{1, 2}, {1, 1}, false, false, {}}};
  m.covers = {{true, 0, {2, 3}}};
  m.objective = 2;
  m.floatObjective = 2;
  const std::optional<long> best = leastObjective(m);
  floatBest_ = leastFloatCriteria(m);
  ASSERT_TRUE(floatBest_);
  const std::vector<std::pair<KivInt, KivInt>> limit = {{ZovParamFailLimit, 1000}};
  struct Case {
    KivInt workers, mode;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {2, 1}};
  for (const Case& c : cases)
    for (bool presolve : {true, false})
      for (KivInt seed : {110121, 1}) {
        const Setting st{ZovMultiPoint, c.workers, c.mode, presolve, limit, true};
        SCOPED_TRACE(testing::Message() << shown(st) << " seed " << seed << "\n" << text(m));
        expectAnswerOrRaised(m, best, st, seed);
      }
}

// Random models whose objective is a float function of their makespan or weighted ends: an
// exponential, a product by 0.1, a quotient, a product near 1e300, and staticLex with a float first
// criterion of an interval's end; a reported optimum is the enumerated one under every search.
TEST_F(RandomSchedFloatObjectives, AgainstEnumerationUnderTheSearches) {
  const bool large = std::getenv("KIV_LARGE_TESTS") != nullptr;
  const int rounds = large ? 96 : 24;
  const std::vector<Setting> table = floatObjectiveSearches();
  std::mt19937 rng(1717);
  std::size_t next = 0;
  int optimized = 0;
  const RandomSchedRounds sweepRounds(rounds);
  for (int round = sweepRounds.begin; round < sweepRounds.end; ++round) {
    sweepRounds.start(rng, round);
    Model m = randomModel(rng, false, true);
    m.objective = pick(rng, 1, 2);
    m.floatObjective = pick(rng, 1, 6);
    m.floatOf = pick(rng, 0, static_cast<int>(m.itvs.size()) - 1);
    optimized += leastObjective(m).has_value();
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::size_t count = large ? table.size() : 4;
    expectUnderTable(m, table, next, count, round);
    next += count;
    if (HasFatalFailure()) return;
  }
  if (sweepRounds.own()) {
    EXPECT_GT(optimized, rounds / 3);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// The type of the neighbour of an interval in a sequence whose member of the least type the
// presolve makes absent (exactly one of it and a present interval is present): the values for no
// neighbour and for absence sit below the least type of every member, the absent one too, while the
// domain of the neighbour's type held them below the least type of the members left, so that with
// the absent member first no solution was reported. With it last the presolve decides the type.
TEST_F(RandomSchedModels, NeighbourTypeBesideAnAbsentMemberOfTheLeastType) {
  struct Fixture {
    const char* what;
    std::vector<int> items, types;
    int kind;
  };
  const Fixture fixtures[] = {
      {"typeOfPrev, the absent one first", {0, 1}, {0, 2}, 5},
      {"typeOfPrev, the absent one last", {1, 0}, {2, 0}, 5},
      {"typeOfNext, the absent one first", {0, 1}, {0, 2}, 0},
      {"typeOfNext, the absent one last", {1, 0}, {2, 0}, 0},
  };
  for (const Fixture& f : fixtures) {
    Model m;
    m.itvs = {{true, 3, 3}, {false, 1, 1}};
    m.objective = 1;
    m.noOverlaps = {{f.items, f.types, false, false, {{0}}}};
    m.presences = {{1, 1, 0}};
    m.neighbours = {{f.kind, 0, 1, 8, 1, -1}};
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best, std::optional<long>(-7)) << f.what;
    for (bool presolve : {true, false}) {
      SCOPED_TRACE(testing::Message() << f.what << " presolve " << presolve);
      expectAnswerOrRaised(m, best, {ZovDepthFirst, 1, 0, presolve}, 1);
    }
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A sequence whose order the search closes from its last interval (last(s, c)), the others
// chained before it by their times and ties (b ends where a starts, c starts where a ends), its
// first never declared: the order was reported empty, from the first interval the search never set.
TEST_F(RandomSchedModels, AnOrderClosedFromItsLastIntervalIsReportedWhole) {
  Model m;
  m.itvs = {{false, 1, 1}, {false, 1, 2}, {false, 3, 3}};
  m.objective = 1;
  m.precedences = {{6, 1, 0, 1}};
  m.noOverlaps = {{{0, 1, 2}, {1, 0, 2}, false, false, {}}};
  m.seqOrders = {{1, 0, 2, 0}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(5));
  const std::vector<std::pair<KivInt, KivInt>> extended = {{ZovParamIntervalSequenceInferenceLevel, ZovValueExtended},
                                                           {ZovParamNoOverlapInferenceLevel, ZovValueExtended}};
  for (KivInt type : {ZovDepthFirst, ZovRestart, ZovMultiPoint})
    for (KivInt workers : {1, 2})
      for (bool presolve : {true, false}) {
        SCOPED_TRACE(testing::Message() << "search type " << type << " workers " << workers << " presolve "
                                        << presolve);
        expectAnswerOrRaised(m, best, {type, workers, 0, presolve, extended}, 1);
      }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Optional intervals with variable pulse and step heights that no phase names, the objective
// reading two of them through heightAtStart, under plans of phases over the sequence or part of the
// intervals (the optimum: t0 and t1 absent, t2 [0,2), t3 [0,1), t4 [2,5)). With presolve on, the
// objective's heightAtStart watches t1's pulse height on f1; when t1's processing narrowed that
// height to [1,1], the watcher made the demand null before the height was committed, and f1's
// timetable withdrew the heights [1,3] it no longer held: placing t2 failed on f1's alwaysIn and
// the search ended on 5 as optimal.
TEST_F(RandomSchedPhases, UnnamedVariableHeightsUnderPhasesKeepTheOptimum) {
  Model m;
  m.itvs = {{true, 1, 1}, {true, 3, 4}, {true, 2, 3}, {false, 1, 1}, {false, 3, 4}};
  m.objective = 2;
  m.weights = {1, 1, 2, 3, 1};
  m.noOverlaps = {{{1, 2, 4}, {0, 0, 0}, false, false, {}}};
  m.seqOrders = {{1, 0, 1, 0}};
  m.cumuls = {{{0, 3}, {1, 2}, 3, {2, 1}, {1, 2}},
              {{0, 1, 2}, {2, 1, 2}, 3, {0, 0, 2}, {3, 3, 2}},
              {{0, 1, 2}, {1, 1, 2}, 0, {0, 1, 2}, {3, 1, 4}, {}, -2, false, 1}};
  m.cumulWindows = {{1, -1, 4, 7, 1, 3}};
  m.heightTerms = {{1, 1, 2, -2}, {2, 1, 2, -2}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(4));
  const PhasePlan plans[] = {{{}, {}}, {{{3, {0}}}, {}}, {{{1, {4, 2}}}, {}}, {{{1, {2}}}, {}}};
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1})
        for (bool presolve : {true, false})
          for (const PhasePlan& plan : plans) {
            if (workers == 1 && mode == 1) continue;
            SCOPED_TRACE(testing::Message() << "search type " << type << " workers " << workers << " mode " << mode
                                            << " presolve " << presolve << " " << shown(plan));
            expectPlanned(m, best, {type, workers, mode, presolve}, 112539, plan);
          }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A timetable push that takes a demand out of the active list (here the optional t[1] set absent)
// must still push the demand moved into its place: t[2] fixed at [1,2) by the objective's bound
// leaves no room for t[3] at 0, and t[3] (put off at 0 by set-times) is pushed to 2. When the walk
// passed t[3] over, t[3] kept its least start 0, no later choice could push it, set-times gave it
// up, and the search ended on 6 as optimal (optimum 5: t[1] absent, t[2] [1,2), t[3] [2,4), t[4]
// [2,5)). Under the unsigned timetable of the default algorithms and the signed one.
TEST_F(RandomSchedModels, TimetablePushThatDropsADemandStillPushesTheNextOne) {
  Model m;
  m.itvs = {{false, 1, 2}, {true, 2, 2}, {false, 1, 1}, {false, 2, 3}, {false, 3, 3}};
  m.weights = {1, 1, 1, 1, 1};
  m.objective = 1;
  m.precedences = {{1, 4, 2, -1}};
  m.cumuls = {{{1, 2, 3, 4}, {2, 2, 1, 1}, 2, {}, {}}};
  m.forbids = {{1, 4, 1, 4}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(5));
  for (const KivInt algorithm : {KivInt{-1}, KivInt{2}})
    for (Setting st : settings()) {
      if (algorithm >= 0) {
        if (st.searchType != ZovDepthFirst || st.workers != 1) continue;
        st.levels.emplace_back(ZovParamTimetablingAlgorithm, algorithm);
      }
      SCOPED_TRACE(shown(st));
      expectAnswerOrRaised(m, best, st, 1);
    }
}

// Intervals that may have length 0 beside a fixed interval [0, 3) on one no-overlap: such an
// interval overlaps it at 1 and 2, not at 0 or 3. Under the low inference levels (and the extended
// one with two of them) nothing kept the earliest start of one out of the fixed interval, so
// set-times placed it there, failed and, its earliest start never moving, reported a feasible model
// infeasible. Each case under every no-overlap inference level and every search, worker count,
// parallel mode and presolve setting.
TEST_F(RandomSchedModels, LengthZeroBesideAFixedIntervalUnderEveryNoOverlapLevel) {
  struct Case {
    const char* what;
    std::vector<Interval> itvs;
    std::vector<Precedence> precedences;
    std::vector<int> onMachine;
    std::vector<Forbid> forbids;
  };
  // t[0] of length 0, t[1] and t[2] of length 0 to 2, t[3] fixed at [0, 3) by its forbidden starts;
  // start(t[2]) - 1 <= end(t[0]) and start(t[1]) == start(t[2]) + 1.
  const std::vector<Precedence> tied = {{3, 2, 0, -1}, {5, 2, 1, 1}};
  const std::vector<Forbid> fixedFirst = {{0, 3, 1, Horizon}};
  const std::vector<Case> cases = {
      {"lengths 0 and 0..2", {{false, 0, 0}, {false, 0, 2}, {false, 0, 2}, {false, 3, 3}}, tied, {0, 1, 3}, fixedFirst},
      {"both of length 0", {{false, 0, 0}, {false, 0, 0}, {false, 0, 2}, {false, 3, 3}}, tied, {0, 1, 3}, fixedFirst},
      // t[1] of length 0 may end the fixed interval and t[0] start t[4] at [3, 6): the times at its
      // edges stay open.
      {"between two fixed intervals",
       {{false, 0, 0}, {false, 0, 0}, {false, 0, 2}, {false, 3, 3}, {false, 3, 3}},
       tied,
       {0, 1, 3, 4},
       {{0, 3, 1, Horizon}, {0, 4, 0, 3}, {0, 4, 4, Horizon}}},
      // The mirror: t[3] fixed at [5, 8), end(t[1]) == end(t[2]) - 1 and start(t[0]) - 1 <= end(t[2]).
      {"mirrored",
       {{false, 0, 0}, {false, 0, 0}, {false, 0, 2}, {false, 3, 3}},
       {{3, 0, 2, -1}, {6, 1, 2, 1}},
       {0, 1, 3},
       {{0, 3, 0, 5}}},
  };
  const KivInt levels[] = {ZovValueLow, ZovValueBasic, ZovValueMedium, ZovValueExtended};
  for (const Case& c : cases) {
    Model m;
    m.itvs = c.itvs;
    m.precedences = c.precedences;
    m.weights.assign(c.itvs.size(), 1);
    m.noOverlaps = {{c.onMachine, std::vector<int>(c.onMachine.size(), 0), false, false, {{0}}}};
    m.forbids = c.forbids;
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best.has_value()) << c.what;
    for (KivInt level : levels)
      for (Setting st : settings()) {
        st.levels = {{ZovParamNoOverlapInferenceLevel, level}};
        SCOPED_TRACE(std::string(c.what) + " " + shown(st) + "\n" + text(m));
        expectAnswerOrRaised(m, best, st, 1);
      }
  }
}

// Two intervals tied at a fixed delay on one cumul beside an interval fixed at [0, 2) of height 2
// (capacity 3): each alone fits at 0, the two together do not, and placing either places the
// other. Set-times put the first off at 0, then its twin, and with nothing left to push them gave
// both up: feasible models answered "no solution" by every search. Each case under every search,
// worker count, parallel mode and presolve setting, against enumeration.
TEST_F(RandomSchedModels, TiedIntervalsOverloadingACumulTogetherAreNotGivenUp) {
  struct Case {
    const char* what;
    std::vector<Interval> itvs;
    std::vector<Precedence> precedences;
    std::vector<Presence> presences;
    int objective;
  };
  const std::vector<Interval> three = {{false, 1, 1}, {false, 2, 2}, {false, 1, 1}};
  const std::vector<Case> cases = {
      {"startAtStart", three, {{5, 0, 2, 0}}, {}, 0},
      {"endAtEnd, the makespan", three, {{6, 0, 2, 0}}, {}, 1},
      {"endAtStart with delay -1", three, {{4, 0, 2, -1}}, {}, 0},
      {"tied through an interval off the cumul",
       {{false, 1, 1}, {false, 2, 2}, {false, 1, 1}, {false, 1, 1}},
       {{5, 0, 3, 0}, {5, 3, 2, 0}},
       {},
       1},
      // The sweep's model: t[2] optional, present by two implications, t[1] not fixed.
      {"optional twin",
       {{false, 1, 1}, {false, 2, 2}, {true, 1, 1}},
       {{3, 1, 0, 1}, {4, 0, 2, -1}},
       {{0, 0, 1}, {0, 1, 2}},
       0},
  };
  for (const Case& c : cases) {
    Model m;
    m.itvs = c.itvs;
    m.precedences = c.precedences;
    m.presences = c.presences;
    m.weights.assign(c.itvs.size(), 1);
    m.objective = c.objective;
    m.cumuls = {{{0, 1, 2}, {1, 2, 1}, 3, {}, {}}};
    // t[1] at [0, 2) but in the sweep's model.
    if (c.presences.empty()) m.forbids = {{0, 1, 1, Horizon}};
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best.has_value()) << c.what;
    expectUnderEverySetting(m, best, c.what);
  }
}

// Set-times puts t[3] off at 0 beside t[0] (t[3] there leaves t[1] and t[2] at 1 together, over the
// cumul). Nothing else may start before t[3] ends, but t[2], which may not start before t[1] ends,
// starts at 2 at the earliest in any schedule and through its arc (a negative delay) pushes t[3]
// to 1: t[3] was put off for good and the branch must not be given up. It was: "no solution".
TEST_F(RandomSchedModels, APutOffIntervalWaitsForAPredecessorThatAnArcWithANegativeDelayLeavesBehind) {
  struct Case {
    const char* what;
    std::vector<Precedence> precedences;
    std::vector<Forbid> forbids;
  };
  const std::vector<Case> cases = {
      {"start to start, delay -1", {{1, 1, 2, 0}, {1, 2, 3, -1}}, {{0, 1, 0, 1}}},
      {"start to start, t[1] from 2", {{1, 1, 2, 0}, {1, 2, 3, -1}}, {{0, 1, 0, 2}}},
      {"end to start, delay -2", {{1, 1, 2, 0}, {0, 2, 3, -2}}, {{0, 1, 0, 1}}},
      {"end to end, delay -1", {{1, 1, 2, 0}, {2, 2, 3, -1}}, {{0, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    Model m;
    m.itvs.assign(4, {false, 1, 1});
    m.precedences = c.precedences;
    m.forbids = c.forbids;
    m.weights.assign(4, 1);
    m.objective = 1;
    m.cumuls = {{{0, 1, 2, 3}, {1, 2, 2, 1}, 2, {}, {}}};
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best.has_value()) << c.what;
    expectUnderEverySetting(m, best, c.what);
  }
  // The sweep's model, with an alternative and forbidden extents beside.
  expectSeededUnderEverySetting(262758);
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// A sequence of t[0] of length 0, the optional t[1] of length 0 or 1 and t[2] of length 1, types
// 0, 0 and 1, with setup 2 between the two types on a no-overlap, t[1] directly after t[2] (prev)
// and t[0] tied to t[2]'s end. Ranking t[2] first ranked its direct successor t[1] and then t[0],
// the only possible first left, in one step; the ranked chain passed t[2]'s end on through t[1]
// alone, which bounds nothing while it is optional, so once t[1] left, t[0] kept no setup after
// t[2]: t[2] [0, 1), t[0] [1, 1) was reported for an infeasible model. With t[0] 3 after t[2]'s end
// the model is feasible. Each case under every search, worker count, parallel mode and presolve
// setting, against enumeration.
TEST_F(RandomSchedModels, OptionalIntervalRankedInOneStepBetweenTwoKeepsTheirSetup) {
  struct Case {
    const char* what;
    int length;  // of t[1]
    Precedence tie;
    std::vector<Forbid> forbids;
    bool feasible;
  };
  const std::vector<Case> cases = {
      {"t[0] ends with t[2], t[1] of length 0", 0, {6, 0, 2, 0}, {}, false},
      {"t[0] ends with t[2], t[1] of length 1", 1, {6, 0, 2, 0}, {}, false},
      // t[1] kept off t[0]'s time, so that no two intervals of length 0 meet.
      {"t[0] ends 3 after t[2]", 0, {6, 2, 0, 3}, {{0, 1, 4, Horizon}}, true},
  };
  for (const Case& c : cases) {
    Model m;
    m.itvs = {{false, 0, 0}, {true, c.length, c.length}, {false, 1, 1}};
    m.weights = {1, 1, 1};
    m.noOverlaps = {{{0, 1, 2}, {0, 0, 1}, true, false, {{0, 2}, {2, 0}}}};
    m.seqOrders = {{3, 0, 2, 1}};
    m.precedences = {c.tie};
    m.forbids = c.forbids;
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best.has_value(), c.feasible) << c.what;
    expectUnderEverySetting(m, best, c.what);
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Intervals put off that wait for one another: t[2] must end within 1 of t[0]'s start, t[0] and t[1]
// are tied at their ends, and t[0] and t[2] share a no-overlap. The only schedules, t[2] at 2 or 3
// before t[0] at 4 (kept off [2, 4)) and t[1] at 7, place none at the earliest time it has before the
// others are placed: the depth-first search put all three off and answered no solution.
TEST_F(RandomSchedModels, IntervalsPutOffWaitingForOneAnotherAreNotGivenUp) { expectSeededUnderEverySetting(462782); }

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// t[1] (length 3) starts 1 before t[0] ends and ends 2 after it: each is tied to the other at both
// ends, and t[0]'s length is open. t[0]'s end follows t[1]'s end and t[1]'s start follows t[0]'s
// end, so neither end was left to decide: the search reported a schedule with t[0]'s length and
// t[1]'s times not fixed (reading it raised "Interval is not instantiated").
TEST_F(RandomSchedModels, IntervalsTiedAtBothEndsKeepADecisionOnOneSide) {
  for (int objective : {0, 2}) {
    Model m;
    m.itvs = {{false, 1, 3}, {false, 3, 3}};
    m.precedences = {{4, 0, 1, -1}, {6, 1, 0, -2}};
    m.objective = objective;
    m.weights = {1, 2};
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best);
    expectUnderEverySetting(m, best, "objective " + std::to_string(objective), 7);
  }
}

// t[0] (optional, length 1) ends at t[2]'s start and 2 after it, so it is absent; t[1] (length 3 to
// 5) ends at t[2]'s start. Fixing t[2]'s start empties t[0]'s end while the time network walks the
// arcs into t[2]'s start, and both arcs from t[0] leave that list at once: the arc from t[1]'s end
// took a slot the walk had passed and t[1]'s end kept its range. The search reported t[1] with its
// length open (reading it raised "Interval is not instantiated").
TEST_F(RandomSchedModels, AnIntervalEmptiedWhileItsTimeIsPushedLeavesNoArcOfTheOthersUnwalked) {
  for (int objective : {0, 2}) {
    Model m;
    m.itvs = {{true, 1, 1}, {false, 3, 5}, {false, 1, 1}};
    m.precedences = {{4, 0, 2, -2}, {4, 0, 2, 0}, {4, 1, 2, 0}};
    m.objective = objective;
    m.weights = {1, 2, 1};
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best);
    expectUnderEverySetting(m, best, "objective " + std::to_string(objective));
  }
}

// t[1] (length 1 to 3) must end at least at t[0]'s start less 2, t[0] starts as t[4] ends and t[4]
// starts no earlier than t[3], whose end is kept off [2, 4); t[0] to t[3] share a no-overlap. With
// t[2] at [0, 1), t[1] put off at 1 ends at 2 at the earliest, before any other interval can start:
// the dominance rule gave it up. But t[0], placed later at 5 or 6, holds t[1]'s end to 3 or 4, and
// the longer t[1] meets t[3] (at [2, 5) in every schedule) on the no-overlap, which pushes it past 1:
// the schedules place t[1] at 5 or 7, and the search answered no solution.
TEST_F(RandomSchedModels, AnIntervalPutOffWhoseEndAnotherMayHoldLaterIsNotGivenUp) {
  for (int objective : {0, 1}) {
    Model m;
    m.itvs = {{false, 2, 2}, {false, 1, 3}, {false, 1, 1}, {false, 3, 3}, {false, 1, 1}};
    m.precedences = {{1, 3, 4, 0}, {4, 4, 0, 0}, {3, 0, 1, -2}};
    m.noOverlaps = {{{0, 1, 2, 3}, {0, 0, 0, 0}, false, false, {{0}}}};
    m.forbids = {{1, 3, 2, 4}};
    m.objective = objective;
    m.weights.assign(m.itvs.size(), 1);
    const std::optional<long> best = leastObjective(m);
    ASSERT_TRUE(best);
    expectUnderEverySetting(m, best, "objective " + std::to_string(objective));
  }
}

// Three optional intervals of length 1 on one sequence; t[1] starts before t[2] ends (delay 1), and
// t[0] and t[2] are present one at a time with t[0] implying t[2]: t[0] is absent and t[2] present,
// though neither constraint alone says so. The optimum is t[2] alone at [0, 1), objective 1. The
// depth-first search with a phase over the sequence and presolve off reported t[1] [0, 1), t[2]
// [1, 2) (3), then t[1] absent and t[2] still at [1, 2) (2), and ended with 2 as the optimum (on
// one worker with seeds 4 and 6, on two or four workers now and then). The rank search tried t[2]
// present and first: the trial set t[0] absent and ranked t[1], of open presence and the only
// interval left that could come first, at the position t[2] was to take (t[2] last), and the branch
// failed, though t[2] still comes first with t[1] absent; the other branch ranks t[2] not first.
TEST_F(RandomSchedModels, AnIntervalLeftAloneOnARankedSequenceMayStillTakeItsEarliestTime) {
  Model m;
  m.itvs.assign(3, {true, 1, 1});
  m.weights = {1, 1, 1};
  m.objective = 2;
  m.precedences = {{3, 1, 2, 1}};
  m.noOverlaps = {{{0, 1, 2}, {0, 0, 0}, false, false, {{0}}}};
  m.presences = {{1, 0, 2}, {0, 0, 2}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, 1);
  for (KivInt seed : {1, 4, 6})
    for (Setting st : settings()) {
      st.phases = 2;
      SCOPED_TRACE("seed " + std::to_string(seed) + " " + shown(st) + "\n" + text(m));
      expectAnswerOrRaised(m, best, st, seed);
    }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Two intervals of length 3 on a state function: t[0] in state 0 or 1 (kept constant), t[1] in
// state 2, with the distances 2 from either of 0 and 1 into 2 and 0 back. The optimum of the
// weighted ends, 14, places t[0] at [0, 3) and t[1] at [5, 8); the depth-first search answered 15
// (t[1] at [0, 3), t[0] at [3, 6)), and no solution once t[0] was held at 0 or t[1] started at 3 or
// later, under every worker count, parallel mode and presolve setting. While t[0]'s state is open,
// t[1]'s start is bounded by the least distance into 2 from any state (0, from 2 itself): the time
// search put t[1] off at 3, where it failed, and waited for a push that only fixing t[0]'s state,
// after the times, would give. A state range left open makes the times of the function's intervals
// read. The same with the states 0 or 1 required over the fixed window [0, 3) instead of over t[0].
TEST_F(RandomSchedModels, IntervalAfterASegmentOfOpenStateIsPushedByTheTransition) {
  struct Case {
    const char* what;
    std::vector<StateReq> stateReqs;
    std::vector<Forbid> forbids;
  };
  const StateReq inTwo = {0, 1, 0, 0, 2, 2};
  const std::vector<Case> cases = {
      {"free", {{3, 0, 0, 0, 0, 1}, inTwo}, {}},
      {"t[0] at 0", {{3, 0, 0, 0, 0, 1}, inTwo}, {{0, 0, 1, Horizon}}},
      {"t[1] from 3", {{3, 0, 0, 0, 0, 1}, inTwo}, {{0, 1, 0, 3}}},
      {"window", {{3, -1, 0, 3, 0, 1}, inTwo}, {}},
  };
  for (const Case& c : cases) {
    Model m;
    m.itvs = {{false, 3, 3}, {false, 3, 3}};
    m.weights = {2, 1};
    m.objective = 2;
    m.stateMatrix = {{0, 3, 2}, {2, 0, 2}, {0, 1, 0}};
    m.stateReqs = c.stateReqs;
    m.forbids = c.forbids;
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best, std::optional<long>(14)) << c.what;
    expectUnderEverySetting(m, best, c.what);
  }
}

// Two intervals of length 2 in the states 0 and 1, whose distance 3 exceeds the path through state
// 2 by 1: no warning, and no segment in state 2 between the two brings them closer (it lasts a unit
// at least), so the least weighted ends, 11, place t[0] at [0, 2) and t[1] at [5, 7). Distances
// that break the triangle inequality bound no interval from its neighbours: t[1] at 2 fails without
// a push, and the depth-first search, which put it off there, answered no solution under every
// worker count, parallel mode and presolve setting. The times of the function's intervals are read.
TEST_F(RandomSchedModels, IntervalsOfFixedStatesUnderABrokenTriangleAreNotGivenUp) {
  for (const std::vector<Forbid>& forbids : {std::vector<Forbid>{}, std::vector<Forbid>{{0, 0, 1, Horizon}}}) {
    Model m;
    m.itvs = {{false, 2, 2}, {false, 2, 2}};
    m.weights = {2, 1};
    m.objective = 2;
    m.stateMatrix = {{0, 3, 1}, {3, 0, 1}, {1, 1, 0}};
    m.stateReqs = {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 1, 1}};
    m.forbids = forbids;
    const std::optional<long> best = leastObjective(m);
    ASSERT_EQ(best, std::optional<long>(11));
    expectUnderEverySetting(m, best, forbids.empty() ? "free" : "t[0] at 0");
  }
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Isomorphic intervals on a sequence: the slaves t[0] (optional, length 1 or 2) and t[1] (length 1,
// ending at 2 or later) each equal one of the masters t[2] and t[3] (length 1 or 2), and t[2]
// directly follows t[1] on a no-overlap of the two. A schedule exists (t[1] and t[3] at [1, 2), t[0]
// and t[2] at [2, 3)); every search answers no solution, under every worker count, parallel mode
// and presolve setting: the dominance rule of the time search put off an interval whose time the
// isomorphism ruled out without pushing it on (a time of a slave that no candidate master can take).
// The times of an isomorphism's intervals are read now, as for the other constraints that rule out
// times without a push.
TEST_F(RandomSchedModels, IsomorphicIntervalsPutOffOnASequenceAreNotGivenUp) {
  Model m;
  m.itvs = {{true, 1, 2}, {false, 1, 1}, {false, 1, 2}, {false, 1, 2}};
  m.weights = {1, 1, 1, 1};
  m.noOverlaps = {{{1, 2}, {2, 1}, false, false, {{0}}}};
  m.forbids = {{1, 1, 0, 2}};
  m.seqOrders = {{3, 0, 1, 2}};
  m.isomorphisms = {{{2, 3}, {0, 1}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(0));
  expectUnderEverySetting(m, best, "");
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// t[1] (length 1) ends by the end of the optional t[2] (length 2 or 3), the isomorphism of the master
// t[2] and the slave t[0] (length 3 or 4) makes t[2] present and equal to t[0], and pulses of 2, 2
// and 1 of t[0], t[1] and t[2] keep within 4: t[1] lies before the two, as at [0, 1) with t[0] and
// t[2] at [1, 4). With presolve off every search answers no solution, under every worker count and
// parallel mode (and with the dominance rule off too on the sweep's model, tried by hand); with
// presolve on it is found: the same cause.
TEST_F(RandomSchedModels, IntervalBeforeAMasterMadePresentByItsSlaveIsPlacedWithoutPresolve) {
  Model m;
  m.itvs = {{false, 3, 4}, {false, 1, 1}, {true, 2, 3}};
  m.weights = {1, 1, 1};
  m.precedences = {{2, 1, 2, 0}};
  m.cumuls = {{{0, 1, 2}, {2, 2, 1}, 4, {}, {}}};
  m.isomorphisms = {{{2}, {0}}};
  const std::optional<long> best = leastObjective(m);
  ASSERT_EQ(best, std::optional<long>(0));
  expectUnderEverySetting(m, best, "");
}

}  // namespace random_sched_models_test

namespace random_sched_models_test {

// Two same-sequence constraints over sequences that share intervals, each of fixed length and
// present. In the first model t[2] at 0 comes before t[4] in s0, and so t[0] before t[2] in s1, which
// no time of t[0] allows: the time is ruled out though nothing pushes t[2] past it. The depth-first
// search put t[2] off waiting for a push that never came and answered no solution (the second model,
// under a makespan and set-up times, alike); t[2] at 2 gives the optimum 22. Each model under every
// search, worker count, parallel mode and presolve setting, against enumeration.
TEST_F(RandomSchedModels, AnIntervalWhoseTimeASameSequenceRulesOutIsNotPutOffForGood) {
  struct Case {
    const char* what;
    Model m;
    long best;
  };
  std::vector<Case> cases(2);
  {
    Model& m = cases[0].m;
    cases[0].what = "weighted ends";
    m.itvs = {{false, 3, 3}, {false, 2, 2}, {false, 1, 1}, {false, 3, 3}, {false, 1, 1}, {false, 1, 1}};
    m.weights.assign(6, 1);
    m.objective = 2;
    m.precedences = {{2, 3, 0, 1}, {4, 4, 3, -1}};
    m.noOverlaps = {{{2, 4}, {0, 0}, false, false, {{0}}},
                    {{0, 2}, {0, 1}, false, false, {{0}}},
                    {{3, 5}, {0, 0}, false, false, {{0}}},
                    {{1, 3}, {1, 1}, false, false, {{0}}}};
    m.sameSequences = {{0, 1, true, {4, 2}, {2, 0}}, {2, 3, true}};
    cases[0].best = 22;
  }
  {
    Model& m = cases[1].m;
    cases[1].what = "makespan with set-up times";
    m.itvs = {{false, 2, 2}, {false, 2, 2}, {false, 1, 1}, {false, 1, 1}, {false, 2, 2}, {false, 1, 1}};
    m.weights.assign(6, 1);
    m.objective = 1;
    m.precedences = {{2, 5, 2, 1}};
    m.noOverlaps = {{{0, 2}, {0, 1}, true, false, {{0, 1}, {1, 0}}},
                    {{1, 4}, {0, 0}, true, true, {{0, 2}, {0, 0}}},
                    {{1, 3}, {0, 0}, false, false, {{0}}},
                    {{0, 2, 4}, {0, 0, 0}, false, false, {{0}}},
                    {{2, 4, 5}, {0, 0, 0}, false, false, {{0}}}};
    m.sameSequences = {{1, 2, true, {1, 4}, {3, 1}}, {3, 4, true}};
    cases[1].best = 7;
  }
  for (const Case& c : cases) {
    const std::optional<long> best = leastObjective(c.m);
    ASSERT_EQ(best, std::optional<long>(c.best)) << c.what;
    expectUnderEverySetting(c.m, best, c.what);
  }
}

}  // namespace random_sched_models_test
