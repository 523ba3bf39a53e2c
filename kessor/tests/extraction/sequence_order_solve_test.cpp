// Small sequencing models built with the modelling layer's classes (optional intervals on one or
// two sequences without overlap; before, next, first, last and same-sequence constraints; the
// neighbour expressions in the objective), extracted into a plain CP solver and solved: the optima
// against an enumeration of every presence and order, the solutions checked on their own, and the
// cases that have no La form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extraction_report.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/operators.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/cp.h"

namespace sequence_order_solve_test {

constexpr int None = -1;

struct Item {
  int sequence;
  int release, size, deadline;
  int type;
  int absentCost;  // the end's value when the interval is absent
};
// kind 0: before(first, second); 1: next(first, second), either may be None.
struct Order {
  int kind;
  int first, second;
};
// coefficient x the neighbour expression of the kind on the interval.
struct Term {
  int kind;
  int interval;
  int last, absent;
  int coefficient;
};
// Between sequences 0 and 1: pairs of intervals (positions of the sequences without arrays).
struct Same {
  int same;
  bool arrays;
  std::vector<std::pair<int, int>> pairs;
};
struct Instance {
  int sequences;
  std::vector<Item> items;
  std::vector<Order> orders;
  std::vector<Term> terms;
  std::vector<Same> sames;
};

// The intervals of a sequence in their order of declaration.
std::vector<int> membersOf(const Instance& p, int s) {
  std::vector<int> members;
  for (int i = 0; i < static_cast<int>(p.items.size()); ++i)
    if (p.items[i].sequence == s) members.push_back(i);
  return members;
}

// ---- the reference: every presence and order ----------------------------------------------------

struct Schedule {
  std::vector<std::vector<int>> orders;  // per sequence, the present intervals in order
  std::vector<int> position;             // None when absent
  std::vector<int> start;
};

// The value of the neighbour expression on a schedule.
int termValue(const Instance& p, const Schedule& x, const Term& t) {
  if (x.position[t.interval] == None) return t.absent;
  const std::vector<int>& order = x.orders[p.items[t.interval].sequence];
  const int at = x.position[t.interval] + (t.kind < 5 ? 1 : -1);
  if (at < 0 || at >= static_cast<int>(order.size())) return t.last;
  const int n = order[at];
  switch (t.kind % 5) {
    case 0:
      return p.items[n].type;
    case 1:
      return x.start[n];
    case 2:
      return x.start[n] + p.items[n].size;
    default:
      return p.items[n].size;  // size and length alike
  }
}

bool ordersHold(const Instance& p, const Schedule& x) {
  for (const Order& o : p.orders) {
    const int a = o.first == None ? None : x.position[o.first];
    const int b = o.second == None ? None : x.position[o.second];
    if ((o.first != None && a == None) || (o.second != None && b == None)) continue;
    if (o.kind == 0 && a >= b) return false;
    if (o.kind == 1 && o.first == None && b != 0) return false;
    if (o.kind == 1 && o.second == None && a != static_cast<int>(x.orders[p.items[o.first].sequence].size()) - 1)
      return false;
    if (o.kind == 1 && o.first != None && o.second != None && b != a + 1) return false;
  }
  for (const Same& s : p.sames) {
    for (std::size_t i = 0; i < s.pairs.size(); ++i) {
      const auto [u, v] = s.pairs[i];
      const bool bothU = x.position[u] != None, bothV = x.position[v] != None;
      if (s.same && bothU != bothV) return false;
      if (!bothU || !bothV) continue;
      for (std::size_t j = 0; j < s.pairs.size(); ++j) {
        const auto [w, z] = s.pairs[j];
        if (x.position[w] == None || x.position[z] == None) continue;
        if ((x.position[u] < x.position[w]) != (x.position[v] < x.position[z])) return false;
      }
    }
  }
  return true;
}

// Each interval as early as its release and its predecessor allow; false past a deadline.
bool placeEarliest(const Instance& p, Schedule& x) {
  for (const std::vector<int>& order : x.orders) {
    int time = 0;
    for (int i : order) {
      x.start[i] = std::max(time, p.items[i].release);
      time = x.start[i] + p.items[i].size;
      if (time > p.items[i].deadline) return false;
    }
  }
  return true;
}

// Every end (the absent cost for an absent interval) plus the weighted neighbour expressions.
long objectiveOf(const Instance& p, const Schedule& x) {
  long value = 0;
  for (std::size_t i = 0; i < p.items.size(); ++i)
    value += x.position[i] == None ? p.items[i].absentCost : x.start[i] + p.items[i].size;
  for (const Term& t : p.terms) value += static_cast<long>(t.coefficient) * termValue(p, x, t);
  return value;
}

// The orders of every subset of the members.
std::vector<std::vector<int>> ordersOf(const std::vector<int>& members) {
  std::vector<std::vector<int>> out;
  for (unsigned mask = 0; mask < (1u << members.size()); ++mask) {
    std::vector<int> chosen;
    for (std::size_t k = 0; k < members.size(); ++k)
      if (mask & (1u << k)) chosen.push_back(members[k]);
    do out.push_back(chosen);
    while (std::next_permutation(chosen.begin(), chosen.end()));
  }
  return out;
}

// The least objective: the objective grows with every time, so that the earliest placement of
// each order is the best one for that order.
std::string describe(const Schedule& x) {
  std::ostringstream os;
  for (const std::vector<int>& order : x.orders) {
    os << "{";
    for (int i : order) os << " x" << i << "@" << x.start[i];
    os << " }";
  }
  return os.str();
}

long leastObjective(const Instance& p, std::string* bestSchedule = nullptr) {
  std::vector<std::vector<std::vector<int>>> choices;
  for (int s = 0; s < p.sequences; ++s) choices.push_back(ordersOf(membersOf(p, s)));
  long best = std::numeric_limits<long>::max();
  std::vector<std::size_t> pick(static_cast<std::size_t>(p.sequences), 0);
  for (;;) {
    Schedule x{{}, std::vector<int>(p.items.size(), None), std::vector<int>(p.items.size(), 0)};
    for (int s = 0; s < p.sequences; ++s) {
      x.orders.push_back(choices[s][pick[s]]);
      for (std::size_t k = 0; k < x.orders.back().size(); ++k) x.position[x.orders.back()[k]] = static_cast<int>(k);
    }
    if (ordersHold(p, x) && placeEarliest(p, x) && objectiveOf(p, x) < best) {
      best = objectiveOf(p, x);
      if (bestSchedule) *bestSchedule = describe(x);
    }
    int s = 0;
    while (s < p.sequences && ++pick[s] == choices[s].size()) pick[s++] = 0;
    if (s == p.sequences) break;
  }
  return best;
}

// ---- random instances ----------------------------------------------------------------------------

Instance randomInstance(std::mt19937& rng, int sequences, int perSequence, bool withSame) {
  auto draw = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  Instance p{sequences, {}, {}, {}, {}};
  for (int s = 0; s < sequences; ++s)
    for (int k = 0; k < perSequence; ++k) {
      Item item{s, draw(0, 3), draw(1, 4), 0, draw(0, 2), draw(8, 16)};
      item.deadline = draw(0, 2) == 0 ? 1000 : item.release + item.size + draw(0, 6);
      p.items.push_back(item);
    }
  const int n = static_cast<int>(p.items.size());
  for (int k = draw(1, 3); k > 0; --k) {
    const int s = draw(0, sequences - 1);
    const std::vector<int> members = membersOf(p, s);
    const int a = members[static_cast<std::size_t>(draw(0, perSequence - 1))];
    int b = members[static_cast<std::size_t>(draw(0, perSequence - 1))];
    if (b == a) b = members[(std::find(members.begin(), members.end(), a) - members.begin() + 1) % members.size()];
    switch (draw(0, 3)) {
      case 0:
        p.orders.push_back({0, a, b});
        break;
      case 1:
        p.orders.push_back({1, a, b});
        break;
      case 2:
        p.orders.push_back({1, None, a});  // a is first
        break;
      default:
        p.orders.push_back({1, a, None});  // a is last
        break;
    }
  }
  for (int k = 0; k < 3; ++k) {
    const int kind = draw(0, 9);
    const int coefficient = kind % 5 == 0 ? draw(-2, 2) : draw(1, 2);
    p.terms.push_back({kind, draw(0, n - 1), draw(-3, 5), draw(-3, 5), coefficient});
  }
  if (withSame) {
    const std::vector<int> first = membersOf(p, 0), second = membersOf(p, 1);
    Same s{draw(0, 1), draw(0, 1) == 1, {}};
    std::vector<int> mapped = second;
    if (s.arrays) std::shuffle(mapped.begin(), mapped.end(), rng);
    // A common subsequence over arrays may pair only some of the intervals.
    const std::size_t count = s.arrays && !s.same ? first.size() - 1 : first.size();
    for (std::size_t k = 0; k < count; ++k) s.pairs.emplace_back(first[k], mapped[k]);
    p.sames.push_back(s);
  }
  return p;
}

std::string describe(const Instance& p) {
  std::ostringstream os;
  for (const Item& i : p.items)
    os << "[s" << i.sequence << " r" << i.release << " p" << i.size << " d" << i.deadline << " t" << i.type << " a"
       << i.absentCost << "]";
  for (const Order& o : p.orders) os << " order(" << o.kind << "," << o.first << "," << o.second << ")";
  for (const Term& t : p.terms)
    os << " term(" << t.kind << "," << t.interval << "," << t.last << "," << t.absent << "," << t.coefficient << ")";
  for (const Same& s : p.sames) os << " same(" << s.same << "," << s.arrays << "," << s.pairs.size() << ")";
  return os.str();
}

// ---- the model -----------------------------------------------------------------------------------

struct Built {
  KivModel model;
  std::vector<KivIntervalVar> intervals;
  std::vector<KivIntervalSequenceVar> sequences;
  std::vector<KivSequenceExprI*> terms;
};

Built build(KivEnv& env, const Instance& p) {
  KivEnvI* e = env.getImpl();
  Built b{KivModel(env), {}, {}, {}};
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    const std::string name = "x" + std::to_string(i);
    KivIntervalVar v(env, name.c_str());
    v.getImpl()->setOptional();
    v.getImpl()->setStartEndRange(p.items[i].release, p.items[i].deadline);
    v.getImpl()->setSizeRange(p.items[i].size, p.items[i].size);
    b.intervals.push_back(v);
  }
  for (int s = 0; s < p.sequences; ++s) {
    KivExtractableArray members(env, 0);
    KivIntArray types(env, 0);
    for (int i : membersOf(p, s)) {
      members.add(b.intervals[i]);
      types.add(p.items[i].type);
    }
    b.sequences.emplace_back(env, members, types);
    members.end();
    types.end();
    b.model.add(new (e) KivNoOverlapI(e, b.sequences.back().getImpl()));
  }
  auto interval = [&](int i) { return i == None ? nullptr : b.intervals[i].getImpl(); };
  auto sequenceOf = [&](int i) { return b.sequences[p.items[i].sequence].getImpl(); };
  for (const Order& o : p.orders) {
    KivIntervalSequenceVarI* s = sequenceOf(o.first != None ? o.first : o.second);
    if (o.kind == 0)
      b.model.add(new (e) KivSequenceBeforeConstraintI(e, s, interval(o.first), interval(o.second)));
    else
      b.model.add(new (e) KivSequenceNextConstraintI(e, s, interval(o.first), interval(o.second)));
  }
  for (const Same& same : p.sames) {
    if (!same.arrays) {
      b.model.add(new (e) KivSameSequenceI(e, b.sequences[0].getImpl(), b.sequences[1].getImpl(), same.same));
      continue;
    }
    KivExtractableArray first(env, 0), second(env, 0);
    for (const auto& [u, v] : same.pairs) {
      first.add(b.intervals[u]);
      second.add(b.intervals[v]);
    }
    b.model.add(new (e)
                    KivSameSequenceI(e, b.sequences[0].getImpl(), b.sequences[1].getImpl(), first, second, same.same));
    first.end();
    second.end();
  }
  KivIntExprArg objective(new (e) KivIntervalVarExprI(e, interval(0), KivEndTime, KivInt(p.items[0].absentCost)));
  for (std::size_t i = 1; i < p.items.size(); ++i)
    objective = objective + KivIntExprArg(new (e) KivIntervalVarExprI(e, interval(static_cast<int>(i)), KivEndTime,
                                                                      KivInt(p.items[i].absentCost)));
  for (const Term& t : p.terms) {
    auto* term = new (e) KivSequenceExprI(e, t.kind, sequenceOf(t.interval), interval(t.interval), t.last, t.absent);
    b.terms.push_back(term);
    objective = objective + t.coefficient * KivIntExprArg(term);
  }
  b.model.add(KivMinimize(env, objective));
  return b;
}

// The solution read through the solver: presences and starts, and the orders by start time.
Schedule solutionOf(KivCP& cp, const Instance& p, const Built& b) {
  Schedule x{std::vector<std::vector<int>>(static_cast<std::size_t>(p.sequences)),
             std::vector<int>(p.items.size(), None), std::vector<int>(p.items.size(), 0)};
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    if (cp._isAbsent(b.intervals[i])) continue;
    x.start[i] = static_cast<int>(cp._getStart(b.intervals[i]));
    x.orders[p.items[i].sequence].push_back(static_cast<int>(i));
  }
  for (std::vector<int>& order : x.orders) {
    std::sort(order.begin(), order.end(), [&](int u, int v) { return x.start[u] < x.start[v]; });
    for (std::size_t k = 0; k < order.size(); ++k) x.position[order[k]] = static_cast<int>(k);
  }
  return x;
}

void solveAndCheck(const Instance& p, KivInt workers, std::vector<std::pair<KivInt, KivInt>> parameters = {}) {
  SCOPED_TRACE(describe(p) + " workers " + std::to_string(workers));
  std::string bestSchedule;
  const long best = leastObjective(p, &bestSchedule);
  KivEnv env;
  try {
    Built b = build(env, p);
    KivCP cp(env);
    cp.getImpl()->extract(b.model.getImpl());
    cp.setParameterValue(ZovParamWorkers, workers);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    for (const auto& [id, value] : parameters) cp.setParameterValue(id, value);
    ASSERT_TRUE(cp.solve());
    const Schedule x = solutionOf(cp, p, b);
    EXPECT_EQ(cp.getObjValue(), static_cast<double>(best)) << describe(x) << " against " << bestSchedule;
    EXPECT_TRUE(ordersHold(p, x));
    for (std::size_t i = 0; i < p.items.size(); ++i) {
      if (x.position[i] != None) {
        EXPECT_LE(x.start[i] + p.items[i].size, p.items[i].deadline) << i;
      }
    }
    for (const std::vector<int>& order : x.orders)
      for (std::size_t k = 1; k < order.size(); ++k)
        EXPECT_LE(x.start[order[k - 1]] + p.items[order[k - 1]].size, x.start[order[k]]);
    // The order the solver reports for each sequence, from its first interval: the order by start.
    for (int s = 0; s < p.sequences; ++s) {
      std::vector<int> reported;
      for (KivIntervalVar v = cp._getFirst(b.sequences[s]); v.getImpl() && reported.size() <= p.items.size();
           v = cp._getNext(b.sequences[s], v))
        for (std::size_t i = 0; i < p.items.size(); ++i)
          if (b.intervals[i].getImpl() == v.getImpl()) reported.push_back(static_cast<int>(i));
      EXPECT_EQ(reported, x.orders[s]) << "the reported order of sequence " << s;
    }
    // The neighbour expressions on the solution: the extracted ones and fresh copies that the
    // solver evaluates from its sequences.
    for (std::size_t k = 0; k < p.terms.size(); ++k) {
      const Term& t = p.terms[k];
      const int expected = termValue(p, x, t);
      auto* fresh = new (env.getImpl()) KivSequenceExprI(env.getImpl(), t.kind, b.terms[k]->getSequence(),
                                                         b.terms[k]->getInterval(), t.last, t.absent);
      EXPECT_EQ(fresh->eval(cp.getImpl()), expected) << "fresh term " << k;
      fresh->end();
    }
    // The exact objective value, recomputed on the solution.
    EXPECT_EQ(objectiveOf(p, x), best);
    cp.end();
  } catch (const KivException& ex) {
    ADD_FAILURE() << ex.getMessage();
  }
  env.end();
}

TEST(SequenceOrderSolve, OneSequenceAgainstEnumeration) {
  std::mt19937 rng(5);
  for (int round = 0; round < 8; ++round) {
    const Instance p = randomInstance(rng, 1, 4, false);
    for (KivInt workers : {1, 2}) solveAndCheck(p, workers);
  }
}

TEST(SequenceOrderSolve, TwoSequencesWithSameSequenceAgainstEnumeration) {
  std::mt19937 rng(11);
  for (int round = 0; round < 10; ++round) {
    const Instance p = randomInstance(rng, 2, 3, true);
    for (KivInt workers : {1, 2}) solveAndCheck(p, workers);
  }
}

// Fixed cases of the order constraints that the random ones may miss: an absent first or second
// interval of next makes a first or last constraint; each is checked against the enumeration.
TEST(SequenceOrderSolve, FirstLastAndPairsOfNext) {
  const std::vector<Item> items = {{0, 0, 2, 1000, 0, 30}, {0, 0, 3, 1000, 1, 30}, {0, 1, 1, 1000, 2, 30}};
  const Order cases[] = {{1, None, 2}, {1, 0, None}, {1, 2, 0}, {0, 2, 1}, {1, None, 1}, {1, 1, None}};
  for (const Order& o : cases) {
    // startOfNext(x0) and endOfPrev(x2) weigh on the order.
    const Instance p{1, items, {o}, {{1, 0, 0, 0, 2}, {7, 2, 0, 0, 1}}, {}};
    for (KivInt workers : {1, 2}) solveAndCheck(p, workers);
  }
}

// The stronger propagation of sequences (the full precedence graph): Medium and Extended of the
// sequences' inference level and of the default one.
std::vector<std::vector<std::pair<KivInt, KivInt>>> strongerLevels() {
  return {{{ZovParamIntervalSequenceInferenceLevel, ZovValueMedium}},
          {{ZovParamIntervalSequenceInferenceLevel, ZovValueExtended}},
          {{ZovParamDefaultInferenceLevel, ZovValueMedium}},
          {{ZovParamDefaultInferenceLevel, ZovValueExtended}}};
}

// The order constraints on an optional interval under the stronger propagation (the full
// precedence graph), where leaving that interval out may be the best or the only schedule: x2 is
// released late, so that first(x2) delays the others; x0's deadline leaves it no room behind x1, so
// that last(x0) or before(x1, x0) keeps out one of the two; x2 is cheap or dear to leave out. A link
// of the order to an optional interval holds only once that interval is present. Against the
// enumeration.
TEST(SequenceOrderSolve, OrdersOnOptionalIntervalsUnderStrongerInference) {
  const Order cases[] = {{1, None, 2}, {1, 2, None}, {1, None, 0}, {1, 0, None}, {1, 2, 0},
                         {1, 0, 2},    {0, 2, 1},    {0, 1, 0},    {1, 1, 0}};
  for (int absentCost : {3, 30}) {
    const std::vector<Item> items = {{0, 0, 2, 4, 0, 30}, {0, 0, 3, 1000, 1, 30}, {0, 4, 1, 1000, 2, absentCost}};
    for (const Order& o : cases)
      for (const auto& level : strongerLevels()) {
        const Instance p{1, items, {o}, {}, {}};
        solveAndCheck(p, 1, level);
      }
  }
}

// A strict same sequence of three pairs with a next constraint and a typeOfPrev term, both on the
// first sequence or both on the second.
std::vector<Instance> strictGroupsWithNext() {
  const std::vector<Item> items = {{0, 1, 4, 1000, 0, 16}, {0, 1, 1, 1000, 1, 13}, {0, 1, 1, 1000, 0, 11},
                                   {1, 0, 2, 1000, 0, 12}, {1, 2, 2, 1000, 1, 12}, {1, 3, 1, 1000, 0, 12}};
  const Same pairs{1, false, {{0, 3}, {1, 4}, {2, 5}}};
  return {{2, items, {{1, 0, 2}}, {{5, 2, 4, -3, -1}}, {pairs}}, {2, items, {{1, 3, 5}}, {{5, 5, 4, -3, -1}}, {pairs}}};
}

// On two workers, each search type: the presences of the pairs are linked when the workers'
// schedulers set up, while each worker also registers its no-good receiver as a reversible goal in
// that propagation. A fail limit keeps a search that loses its way from running on (the optimum
// takes a few fails).
TEST(SequenceOrderSolve, StrictSameSequenceWithOrderAndNeighbourOnTwoWorkers) {
  for (const Instance& p : strictGroupsWithNext())
    for (KivInt type : {ZovDepthFirst, ZovRestart, ZovMultiPoint})
      solveAndCheck(p, 2, {{ZovParamSearchType, type}, {ZovParamFailLimit, 20000}});
}

// One multi-point worker: the ranking of a declared next (or previous) interval that cannot take the
// next place at its end of the sequence only makes it absent, and the precedence graph's recompute
// must not take that for a ranking and meet the interval again.
TEST(SequenceOrderSolve, StrictSameSequenceWithOrderAndNeighbourUnderMultiPointSearch) {
  for (const Instance& p : strictGroupsWithNext())
    solveAndCheck(p, 1, {{ZovParamSearchType, ZovMultiPoint}, {ZovParamFailLimit, 20000}});
}

// The stronger propagation of sequences (interval-sequence inference Medium) on the same instance,
// with each of the next constraint and the strict same sequence left out.
TEST(SequenceOrderSolve, MediumSequenceInferenceAgainstEnumeration) {
  const std::vector<Item> items = {{0, 1, 4, 1000, 0, 16}, {0, 1, 1, 1000, 1, 13}, {0, 1, 1, 1000, 0, 11},
                                   {1, 0, 2, 1000, 0, 12}, {1, 2, 2, 1000, 1, 12}, {1, 3, 1, 1000, 0, 12}};
  const std::vector<std::pair<KivInt, KivInt>> medium = {{ZovParamIntervalSequenceInferenceLevel, ZovValueMedium}};
  const Instance noNext{2, items, {}, {{5, 2, 4, -3, -1}}, {{1, false, {{0, 3}, {1, 4}, {2, 5}}}}};
  const Instance noSame{2, items, {{1, 0, 2}}, {{5, 2, 4, -3, -1}}, {}};
  const Instance onlySame{2, items, {}, {}, {{1, false, {{0, 3}, {1, 4}, {2, 5}}}}};
  for (const Instance& p : {noNext, noSame, onlySame}) solveAndCheck(p, 1, medium);
}

// An order constraint on a sequence of a strict same-sequence group under the stronger propagation
// (the full precedence graphs): a next on either sequence, whose mirror in the other sequence is
// kept in order with a gap in time; before, first and last; the first intervals released at 1 or
// at 0; with and without a neighbour expression; the inference levels Medium and Extended of the
// sequences and of the default level; one and two workers; against the enumeration. Once an optional interval linked
// to a ranked one left the order, or a link was asked after its chain was ranked, the graph put
// ranked intervals in a wrong order and lost the optimum ({ x0@1 x2@5 x1@6 }{ x3@0 x5@3 x4@4 }).
TEST(SequenceOrderSolve, OrderInAStrictSameSequenceGroupUnderStrongerInference) {
  const std::vector<Item> items = {{0, 1, 4, 1000, 0, 16}, {0, 1, 1, 1000, 1, 13}, {0, 1, 1, 1000, 0, 11},
                                   {1, 0, 2, 1000, 0, 12}, {1, 2, 2, 1000, 1, 12}, {1, 3, 1, 1000, 0, 12}};
  const Same same{1, false, {{0, 3}, {1, 4}, {2, 5}}};
  const Order orders[] = {{1, 0, 2}, {1, 3, 5}, {1, 2, 1}, {0, 0, 2}, {0, 5, 4}, {1, None, 1}, {1, 2, None}};
  for (int firstRelease : {1, 0}) {
    std::vector<Item> released = items;
    released[0].release = firstRelease;
    for (const Order& o : orders)
      for (bool withTerm : {true, false}) {
        const Instance p{
            2, released, {o}, withTerm ? std::vector<Term>{{5, 2, 4, -3, -1}} : std::vector<Term>{}, {same}};
        for (const auto& level : strongerLevels())
          for (KivInt workers : {1, 2}) solveAndCheck(p, workers, level);
      }
  }
}

// A next whose intervals are cheaper left out (the absence costs of x2 and x5), in a strict and in a
// common-subsequence group, on either sequence and between the two last intervals, at the default
// level and the stronger ones, against the enumeration: a link to an interval that leaves must not
// keep its other interval from taking another neighbour.
TEST(SequenceOrderSolve, NextWithAnIntervalLeftOutUnderStrongerInference) {
  const std::vector<std::vector<std::pair<KivInt, KivInt>>> levels = {
      {},
      {{ZovParamIntervalSequenceInferenceLevel, ZovValueMedium}},
      {{ZovParamIntervalSequenceInferenceLevel, ZovValueExtended}}};
  for (auto [cost2, cost5] : {std::pair<int, int>{0, 0}, {0, 6}, {6, 0}}) {
    const std::vector<Item> items = {{0, 1, 4, 1000, 0, 16}, {0, 1, 1, 1000, 1, 13}, {0, 1, 1, 1000, 0, cost2},
                                     {1, 0, 2, 1000, 0, 12}, {1, 2, 2, 1000, 1, 12}, {1, 3, 1, 1000, 0, cost5}};
    for (const Order& o : {Order{1, 0, 2}, Order{1, 3, 5}, Order{1, 2, 1}})
      for (int same : {1, 0}) {
        const Instance p{2, items, {o}, {}, {{same, false, {{0, 3}, {1, 4}, {2, 5}}}}};
        for (const auto& level : levels) solveAndCheck(p, 1, level);
      }
  }
}

// ---- neighbour types over intervals of length 0 at one time ------------------------------------

// Three intervals of length 0 at time 0 in a sequence of types 0, 1, 0 (one of them optional, all
// orders allowed), and the objective typeOf{Next,Prev}(s, x_k, last, absent) + lengthOf(x_j, 9) +
// sizeOf(x_j) over a present x_j: three 0-1 terms, so a count of 0-1 terms. The type variable of
// the neighbour loses values one by one while the view the expression reads may stay open (the
// type 0 and the absent value show as one); a count that took each change for a fixing ended at 0
// for an order whose value is 1. Each case against the enumeration of presences and orders, under
// depth first on one and two workers and the restart search (the solution replayed at the end).
struct ZeroLengthTypeCase {
  bool next;
  int member, last, absent, optional;
  bool maximize;
};

int zeroLengthTypeTerm(const ZeroLengthTypeCase& c, const std::vector<int>& order) {
  static const int types[] = {0, 1, 0};
  const auto at = std::find(order.begin(), order.end(), c.member);
  if (at == order.end()) return c.absent;
  const std::ptrdiff_t k = (at - order.begin()) + (c.next ? 1 : -1);
  if (k < 0 || k >= static_cast<std::ptrdiff_t>(order.size())) return c.last;
  return types[order[static_cast<std::size_t>(k)]];
}

int zeroLengthTypeBest(const ZeroLengthTypeCase& c) {
  int best = c.maximize ? -1 : 2;
  for (bool in : {true, false}) {
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
      if (in || i != c.optional) order.push_back(i);
    do {
      const int v = zeroLengthTypeTerm(c, order);
      best = c.maximize ? std::max(best, v) : std::min(best, v);
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return best;
}

TEST(SequenceOrderSolve, NeighbourTypeOfZeroLengthIntervalsInACountOfZeroOneTerms) {
  std::vector<ZeroLengthTypeCase> cases;
  for (bool next : {false, true})
    for (int member = 0; member < 3; ++member)
      for (int last : {0, 1})
        for (int absent : {0, 1})
          for (bool maximize : {true, false}) cases.push_back({next, member, last, absent, 1, maximize});
  // The optional interval another one than the member.
  cases.push_back({false, 2, 1, 0, 0, true});
  cases.push_back({true, 0, 1, 1, 2, false});
  const std::vector<std::pair<KivInt, KivInt>> settings = {{ZovDepthFirst, 1}, {ZovDepthFirst, 2}, {ZovRestart, 1}};
  for (const ZeroLengthTypeCase& c : cases)
    for (const auto& [type, workers] : settings) {
      SCOPED_TRACE(std::string(c.next ? "typeOfNext" : "typeOfPrev") + " x" + std::to_string(c.member) + " last " +
                   std::to_string(c.last) + " absent " + std::to_string(c.absent) + " optional x" +
                   std::to_string(c.optional) + (c.maximize ? " max" : " min") + " search " + std::to_string(type) +
                   " workers " + std::to_string(workers));
      KivEnv env;
      try {
        KivEnvI* e = env.getImpl();
        KivModel model(env);
        std::vector<KivIntervalVar> xs;
        KivExtractableArray members(env, 0);
        KivIntArray types(env, 0);
        for (int i = 0; i < 3; ++i) {
          const std::string name = "x" + std::to_string(i);
          KivIntervalVar x(env, name.c_str());
          if (i == c.optional) x.getImpl()->setOptional();
          x.getImpl()->setStartEndRange(0, 0);
          x.getImpl()->setSizeRange(0, 2);
          xs.push_back(x);
          members.add(x);
          types.add(i == 1 ? 1 : 0);
        }
        KivIntervalSequenceVar s(env, members, types);
        members.end();
        types.end();
        model.add(new (e) KivNoOverlapI(e, s.getImpl()));
        KivIntervalVarI* other = xs[c.optional == 0 ? 1u : 0u].getImpl();
        KivIntExprArg objective(new (e) KivSequenceExprI(
            e, c.next ? 0 : 5, s.getImpl(), xs[static_cast<std::size_t>(c.member)].getImpl(), c.last, c.absent));
        objective = objective + KivIntExprArg(new (e) KivIntervalVarExprI(e, other, KivLengthTime, KivInt(9))) +
                    KivIntExprArg(new (e) KivIntervalVarExprI(e, other, KivSizeTime, KivInt(0)));
        model.add(c.maximize ? KivMaximize(env, objective) : KivMinimize(env, objective));
        KivCP cp(env);
        cp.getImpl()->extract(model.getImpl());
        cp.setParameterValue(ZovParamWorkers, workers);
        cp.setParameterValue(ZovParamSearchType, type);
        cp.setParameterValue(ZovParamPresolve, ZovValueOff);
        cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
        const bool solved = cp.solve();
        EXPECT_TRUE(solved);
        if (solved) {
          EXPECT_EQ(cp.getObjValue(), static_cast<double>(zeroLengthTypeBest(c)));
          // The reported order gives the reported value.
          std::vector<int> order;
          for (KivIntervalVar x = cp._getFirst(s); x.getImpl(); x = cp._getNext(s, x))
            for (int i = 0; i < 3; ++i)
              if (xs[static_cast<std::size_t>(i)].getImpl() == x.getImpl()) order.push_back(i);
          EXPECT_EQ(static_cast<double>(zeroLengthTypeTerm(c, order)), cp.getObjValue());
        }
        cp.end();
      } catch (const KivException& ex) {
        ADD_FAILURE() << ex.getMessage();
      }
      env.end();
    }
}

// ---- a neighbour type that rules out a time ------------------------------------------------------

// x0 of length 1 in [0, 1] and type 0, three intervals of length 0 in [0, 1] and type 1, x0 first
// or last in the sequence's array, and typeOfPrev(s, x_member, 1, 1) == 0: x_member is present
// and comes right after x0, so at 1, while the no-overlap alone lets it stand at 0 before x0.
// Nothing pushes x_member from 0 to 1: the set-times search, which put it off at 0 to wait for a
// push, found no schedule. Each case against the enumeration of presences, times and orders,
// under every search type, presolve on and off, one worker and two and four in both parallel
// modes.
struct PrevTypeCase {
  int member;
  bool x0Last;  // x0 is the last of the sequence's array instead of the first
  std::vector<int> optional;
};

// Whether a schedule exists: every presence of the optional intervals, every start and every order
// of the present ones that the no-overlap allows.
bool prevTypeFeasible(const PrevTypeCase& c) {
  for (unsigned mask = 0; mask < 16; ++mask) {
    bool allowed = true;
    std::vector<int> present;
    for (int i = 0; i < 4; ++i) {
      const bool in = (mask >> i) & 1;
      if (!in && std::find(c.optional.begin(), c.optional.end(), i) == c.optional.end()) allowed = false;
      if (in) present.push_back(i);
    }
    if (!allowed) continue;
    for (unsigned starts = 0; starts < 16; ++starts) {
      if (starts & 1) continue;  // x0 fills [0, 1)
      std::vector<int> order = present;
      do {
        bool fits = true;
        for (std::size_t k = 1; k < order.size(); ++k) {
          const int a = order[k - 1], b = order[k];
          fits = fits && ((starts >> a) & 1) + (a == 0 ? 1 : 0) <= static_cast<int>((starts >> b) & 1);
        }
        const auto at = std::find(order.begin(), order.end(), c.member);
        const int value = at == order.end() ? 1 : at == order.begin() ? 1 : (*(at - 1) == 0 ? 0 : 1);
        if (fits && value == 0) return true;
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
  return false;
}

TEST(SequenceOrderSolve, NeighbourTypeThatRulesOutATimeOfAZeroLengthInterval) {
  const std::vector<PrevTypeCase> cases = {
      {2, false, {}}, {2, true, {}}, {1, false, {}}, {3, true, {}}, {2, false, {2}}};
  struct Setting {
    KivInt type, workers, mode;
    bool presolve;
  };
  std::vector<Setting> settings;
  for (KivInt type :
       {static_cast<KivInt>(ZovDepthFirst), static_cast<KivInt>(ZovRestart), static_cast<KivInt>(ZovValueAuto)})
    for (bool presolve : {true, false}) {
      settings.push_back({type, 1, 0, presolve});
      for (KivInt workers : {2, 4})
        for (KivInt mode : {0, 1}) settings.push_back({type, workers, mode, presolve});
    }
  for (const PrevTypeCase& c : cases) {
    const bool feasible = prevTypeFeasible(c);
    EXPECT_TRUE(feasible);
    for (const Setting& st : settings) {
      std::string optional;
      for (int i : c.optional) optional += " x" + std::to_string(i) + " optional";
      SCOPED_TRACE("member x" + std::to_string(c.member) + (c.x0Last ? " x0 last" : "") + optional + " search " +
                   std::to_string(st.type) + " workers " + std::to_string(st.workers) + " mode " +
                   std::to_string(st.mode) + (st.presolve ? "" : " presolve off"));
      KivEnv env;
      try {
        KivEnvI* e = env.getImpl();
        KivModel model(env);
        std::vector<KivIntervalVar> xs;
        for (int i = 0; i < 4; ++i) {
          const std::string name = "x" + std::to_string(i);
          KivIntervalVar x(env, name.c_str());
          if (std::find(c.optional.begin(), c.optional.end(), i) != c.optional.end()) x.getImpl()->setOptional();
          x.getImpl()->setStartEndRange(0, 1);
          x.getImpl()->setSizeRange(i == 0 ? 1 : 0, i == 0 ? 1 : 0);
          xs.push_back(x);
        }
        KivExtractableArray members(env, 0);
        KivIntArray types(env, 0);
        for (int k = 0; k < 4; ++k) {
          const int i = c.x0Last ? (k + 1) % 4 : k;
          members.add(xs[static_cast<std::size_t>(i)]);
          types.add(i == 0 ? 0 : 1);
        }
        KivIntervalSequenceVar s(env, members, types);
        members.end();
        types.end();
        model.add(new (e) KivNoOverlapI(e, s.getImpl()));
        constexpr KivInt TypeOfPrev = 5;
        KivIntExprArg prevType(new (e) KivSequenceExprI(e, TypeOfPrev, s.getImpl(),
                                                        xs[static_cast<std::size_t>(c.member)].getImpl(), 1, 1));
        model.add(prevType == 0);
        KivCP cp(env);
        cp.getImpl()->extract(model.getImpl());
        cp.setParameterValue(ZovParamWorkers, st.workers);
        cp.setParameterValue(ZovParamSearchType, st.type);
        cp.setParameterValue(ZovParamPresolve, st.presolve ? ZovValueOn : ZovValueOff);
        cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(st.mode));
        cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
        const bool solved = cp.solve();
        EXPECT_EQ(solved, feasible);
        if (solved) {
          // The reported order holds every present interval, keeps the no-overlap and puts x0 right
          // before the member.
          std::vector<int> order;
          for (KivIntervalVar x = cp._getFirst(s); x.getImpl() && order.size() <= 4; x = cp._getNext(s, x))
            for (int i = 0; i < 4; ++i)
              if (xs[static_cast<std::size_t>(i)].getImpl() == x.getImpl()) order.push_back(i);
          std::size_t present = 0;
          for (const KivIntervalVar& x : xs) present += cp._isAbsent(x) ? 0 : 1;
          EXPECT_EQ(order.size(), present);
          for (std::size_t k = 1; k < order.size(); ++k)
            EXPECT_LE(cp._getEnd(xs[static_cast<std::size_t>(order[k - 1])]),
                      cp._getStart(xs[static_cast<std::size_t>(order[k])]));
          const auto at = std::find(order.begin(), order.end(), c.member);
          EXPECT_TRUE(at != order.end() && at != order.begin() && *(at - 1) == 0);
        }
        cp.end();
      } catch (const KivException& ex) {
        ADD_FAILURE() << ex.getMessage();
      }
      env.end();
    }
  }
}

// ---- what has no La form -------------------------------------------------------------------------

using extraction_report::extractionReport;

TEST(SequenceOrderSolve, MissingIntervalsAndUnknownKindsAreNotExtracted) {
  KivEnv env;
  {
    KivEnvI* e = env.getImpl();
    KivIntervalVar a(env, "a"), b(env, "b");
    KivExtractableArray members(env, 0);
    members.add(a);
    members.add(b);
    KivIntervalSequenceVar s(env, members, KivIntArray(), "s");
    members.end();
    std::vector<KivExtractableI*> refused = {
        new (e) KivSequenceBeforeConstraintI(e, s.getImpl(), a.getImpl(), nullptr),
        new (e) KivSequenceBeforeConstraintI(e, s.getImpl(), nullptr, b.getImpl()),
        new (e) KivSequenceNextConstraintI(e, s.getImpl(), nullptr, nullptr),
        KivMinimize(env, KivIntExprArg(new (e) KivSequenceExprI(e, 10, s.getImpl(), a.getImpl()))).getImpl(),
        KivMinimize(env, KivIntExprArg(new (e) KivSequenceExprI(e, -1, s.getImpl(), a.getImpl()))).getImpl(),
    };
    for (KivExtractableI* x : refused) {
      const std::string printed = extractionReport(env, x);
      EXPECT_EQ(printed.rfind("KivAlgorithm cannot extract", 0), 0u) << x->getClassName() << ": " << printed;
    }
  }
  env.end();
}

}  // namespace sequence_order_solve_test
