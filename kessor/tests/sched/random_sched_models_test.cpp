// Small random scheduling models written in QEL (optional intervals of fixed or variable length,
// precedences with delays, no-overlaps with and without setup matrices, cumul functions of pulses
// under a capacity, alternatives, spans, presence relations, forbidden times; a makespan, a
// weighted sum of ends or no objective) solved under a table of search types, worker counts,
// parallel modes and presolve settings. The answer is compared with an enumeration of every
// presence, start and length over the horizon, and every reported solution is checked against the
// model on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/element.h"
#include "zovp/kernel/parameter_ids.h"

namespace random_sched_models_test {

constexpr int Horizon = 8;
constexpr KivInt ParallelModeParameter = 70;

struct Interval {
  bool optional;
  int lo, hi;  // length range
};

// One precedence between the times of a and b (a's time plus the delay): kinds 0 to 3 at most
// b's time (endBeforeStart, startBeforeStart, endBeforeEnd, startBeforeEnd), kinds 4 to 7 equal
// to it (endAtStart, startAtStart, endAtEnd, startAtEnd).
struct Precedence {
  int kind, a, b, delay;
};
// The setups between types, a row per type (0 between two intervals of one type), kept between
// neighbours in the sequence only when `direct`, else between every two of its intervals.
struct NoOverlap {
  std::vector<int> items, types;
  bool setups, direct;
  std::vector<std::vector<int>> matrix;
  int setup(int from, int to) const {
    return setups ? matrix[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] : 0;
  }
};
struct Cumul {
  std::vector<int> items, heights;
  int capacity;
};
// A master over its children: an alternative or a span.
struct Cover {
  bool span;
  int master;
  std::vector<int> children;
};
// kind 0: presence of a implies presence of b; 1: exactly one of the two is present.
struct Presence {
  int kind, a, b;
};
// kind 0 start, 1 end, 2 extent; the window [from, to) is forbidden.
struct Forbid {
  int kind, a, from, to;
};

struct Model {
  std::vector<Interval> itvs;
  std::vector<Precedence> precedences;
  std::vector<NoOverlap> noOverlaps;
  std::vector<Cumul> cumuls;
  std::vector<Cover> covers;
  std::vector<Presence> presences;
  std::vector<Forbid> forbids;
  int objective = 0;  // 0 none, 1 makespan, 2 weighted sum of ends
  std::vector<int> weights;
};

// A schedule: presence, start and end of each interval.
struct Slot {
  bool present;
  int start, end;
};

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

Model randomModel(std::mt19937& rng) {
  Model m;
  const int n = pick(rng, 3, 6);
  for (int i = 0; i < n; ++i) {
    const int lo = pick(rng, 1, 3);
    m.itvs.push_back({rng() % 3 == 0, lo, lo + (rng() % 3 == 0 ? 1 : 0)});
  }
  const int constraints = pick(rng, 2, 6);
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
        Cumul cu{someIntervals(rng, n, pick(rng, 2, 4)), {}, pick(rng, 1, 3)};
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
  os << "dvar interval t[i in 0.." << m.itvs.size() - 1 << "] optional(Opt[i] == 1) in 0.." << Horizon
     << " size Lo[i]..Hi[i];\n";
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
    os << "cumulFunction f" << k << " = ";
    for (std::size_t q = 0; q < m.cumuls[k].items.size(); ++q)
      os << (q ? " + " : "") << "pulse(" << name(m.cumuls[k].items[q]) << ", " << m.cumuls[k].heights[q] << ")";
    os << ";\n";
  }
  if (m.objective == 1) os << "minimize max(i in 0.." << m.itvs.size() - 1 << ") endOf(t[i]);\n";
  if (m.objective == 2) os << "minimize sum(i in 0.." << m.itvs.size() - 1 << ") W[i] * endOf(t[i]);\n";
  os << "subject to {\n";
  static const char* const precedenceNames[] = {"endBeforeStart", "startBeforeStart", "endBeforeEnd", "startBeforeEnd",
                                                "endAtStart",     "startAtStart",     "endAtEnd",     "startAtEnd"};
  for (const Precedence& p : m.precedences)
    os << "  " << precedenceNames[p.kind] << "(" << name(p.a) << ", " << name(p.b) << ", " << p.delay << ");\n";
  for (std::size_t k = 0; k < m.noOverlaps.size(); ++k)
    os << "  noOverlap(s" << k << (m.noOverlaps[k].setups ? ", M" + std::to_string(k) : "")
       << (m.noOverlaps[k].setups && m.noOverlaps[k].direct ? ", 1" : "") << ");\n";
  for (std::size_t k = 0; k < m.cumuls.size(); ++k) os << "  f" << k << " <= " << m.cumuls[k].capacity << ";\n";
  for (std::size_t k = 0; k < m.covers.size(); ++k) {
    const Cover& c = m.covers[k];
    os << "  " << (c.span ? "span" : "alternative") << "(" << name(c.master) << ", "
       << intervalList("C" + std::to_string(k), c.children) << ");\n";
  }
  for (const Presence& p : m.presences)
    os << "  presenceOf(" << name(p.a) << (p.kind == 0 ? ") => presenceOf(" : ") != presenceOf(") << name(p.b)
       << ");\n";
  static const char* const forbidNames[] = {"forbidStart", "forbidEnd", "forbidExtent"};
  for (std::size_t k = 0; k < m.forbids.size(); ++k)
    os << "  " << forbidNames[m.forbids[k].kind] << "(" << name(m.forbids[k].a) << ", F" << k << ");\n";
  os << "}\n";
  return os.str();
}

// The constraints of the model whose intervals are all among the first `upTo` of the schedule hold
// (every constraint when upTo is the interval count); only those whose last interval is upTo-1 are
// checked when `onlyLast`.
bool holds(const Model& m, const std::vector<Slot>& s, int upTo, bool onlyLast) {
  auto inScope = [&](const std::vector<int>& items) {
    const int last = *std::max_element(items.begin(), items.end());
    return onlyLast ? last == upTo - 1 : last < upTo;
  };
  for (int i = 0; i < upTo; ++i)
    if ((!onlyLast || i == upTo - 1) && s[i].present) {
      const Interval& v = m.itvs[static_cast<std::size_t>(i)];
      const int length = s[i].end - s[i].start;
      if (s[i].start < 0 || s[i].end > Horizon || length < v.lo || length > v.hi) return false;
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
  for (const Cumul& cu : m.cumuls) {
    if (!inScope(cu.items)) continue;
    for (int t = 0; t < Horizon; ++t) {
      int level = 0;
      for (std::size_t q = 0; q < cu.items.size(); ++q) {
        const Slot& a = s[cu.items[q]];
        if (a.present && a.start <= t && t < a.end) level += cu.heights[q];
      }
      if (level > cu.capacity) return false;
    }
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
    if (!a.present) {
      if (present) return false;
    } else if (c.span) {
      if (present == 0 || first != a.start || last != a.end) return false;
    } else if (present != 1 || !same) {
      return false;
    }
  }
  for (const Presence& p : m.presences) {
    if (!inScope({p.a, p.b})) continue;
    if (p.kind == 0 ? (s[p.a].present && !s[p.b].present) : (s[p.a].present == s[p.b].present)) return false;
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

long objectiveOf(const Model& m, const std::vector<Slot>& s) {
  long value = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const long end = s[i].present ? s[i].end : 0;
    value = m.objective == 1 ? std::max(value, end) : value + m.weights[i] * end;
  }
  return value;
}

// The least objective over every schedule (0 for a feasible model without objective); none when
// the model has no schedule.
std::optional<long> leastObjective(const Model& m) {
  const int n = static_cast<int>(m.itvs.size());
  std::vector<Slot> s(static_cast<std::size_t>(n));
  std::optional<long> best;
  std::function<void(int)> walk = [&](int i) {
    if (i == n) {
      const long value = m.objective ? objectiveOf(m, s) : 0;
      if (!best || value < *best) best = value;
      return;
    }
    const Interval& v = m.itvs[static_cast<std::size_t>(i)];
    if (v.optional) {
      s[i] = {false, 0, 0};
      if (holds(m, s, i + 1, true)) walk(i + 1);
    }
    for (int length = v.lo; length <= v.hi; ++length)
      for (int start = 0; start + length <= Horizon; ++start) {
        s[i] = {true, start, start + length};
        if (holds(m, s, i + 1, true)) walk(i + 1);
      }
  };
  walk(0);
  return best;
}

struct Setting {
  KivInt searchType, workers, mode;
  bool presolve;
};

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

class RandomSchedModels : public QelModelTest {
protected:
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
        out.push_back({!v.optional, 0, v.optional ? 0 : v.lo});
        continue;
      }
      if (!solver()._isPresent(x)) {
        out.push_back({false, 0, 0});
        continue;
      }
      out.push_back({true, static_cast<int>(solver()._getStart(x)), static_cast<int>(solver()._getEnd(x))});
    }
    return out;
  }

  // Solves the model under the setting: every reported solution satisfies it (and carries its
  // objective, each better than the one before); the last one is the enumerated optimum, reached
  // with the status Optimal, or the search reports none and Infeasible when nothing is feasible.
  void expectAnswer(const Model& m, const std::optional<long>& best, const Setting& st, KivInt seed) {
    restart();
    solver().setParameterValue(ZovParamSearchType, st.searchType);
    solver().setParameterValue(ZovParamWorkers, st.workers);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamPresolve, st.presolve ? ZovValueOn : ZovValueOff);
    solver().getImpl()->restoreParameterValue(ParallelModeParameter, static_cast<double>(st.mode));
    extract(text(m));
    if (HasFatalFailure()) return;
    solver().startNewSearch();
    std::optional<double> last;
    while (solver().next()) {
      const std::vector<Slot> s = reported(m);
      EXPECT_TRUE(holds(m, s, static_cast<int>(s.size()), false)) << "a reported solution breaks the model: " << [&] {
        std::ostringstream os;
        for (const Slot& a : s) os << (a.present ? "" : "absent ") << "[" << a.start << "," << a.end << ") ";
        return os.str();
      }();
      if (!m.objective) {
        last = 0;
        break;
      }
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(objectiveOf(m, s)));
      if (last) {
        EXPECT_LT(solver().getObjValue(), *last);
      }
      last = solver().getObjValue();
    }
    const KivInt status = solver().getStatus();
    solver().endSearch();
    if (!best) {
      EXPECT_FALSE(last) << "a solution of an infeasible model";
      EXPECT_EQ(status, KivAlgorithm::Infeasible);
      return;
    }
    ASSERT_TRUE(last) << "no solution, the least objective is " << *best;
    if (m.objective) {
      EXPECT_EQ(*last, static_cast<double>(*best));
      EXPECT_EQ(status, KivAlgorithm::Optimal);
    }
  }
};

TEST_F(RandomSchedModels, AgainstEnumerationUnderEverySetting) {
  constexpr int Rounds = 60;
  const std::vector<Setting> table = settings();
  std::mt19937 rng(2027);
  std::size_t next = 0;
  int feasible = 0, optimized = 0;
  for (int round = 0; round < Rounds; ++round) {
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
  EXPECT_GT(optimized, 5);
  EXPECT_LT(feasible, Rounds);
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
