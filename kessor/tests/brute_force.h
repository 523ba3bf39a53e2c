// Checks of constraints against enumeration: small random domains, the engine's search against all
// assignments, and the domains that the first propagation leaves against the supported values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_sizes.h"
#include "test_support.h"
#include "zovp/constraints/arith/comparisons.h"

namespace brute {

using Domain = std::vector<std::int64_t>;
using Assignment = std::vector<std::int64_t>;
using SolutionSet = std::set<Assignment>;
using Vars = std::vector<ZovKSRIntVarI*>;

// What the first propagation must reach on the listed variables.
enum class Level { None, Bounds, Domain };

// lo <= e <= hi straight through the expression's own narrowing (no variable made for it).
class ExprRangeI : public ZovKSRConstraintI {
public:
  ExprRangeI(ZovKSRIntExpI* e, std::int64_t lo, std::int64_t hi)
      : ZovKSRConstraintI(e->getManager()), e_(e), lo_(lo), hi_(hi) {}
  void post() override { e_->whenEvent(this); }
  void propagate() override { e_->setRange(lo_, hi_); }

private:
  ZovKSRIntExpI* e_;
  std::int64_t lo_, hi_;
};

inline ZovKSRConstraintI* exprRange(ZovKSRIntExpI* e, std::int64_t lo, std::int64_t hi) {
  return e->getManager()->make<ExprRangeI>(e, lo, hi);
}

struct Instance {
  std::vector<Domain> domains;
  std::vector<std::int64_t> constants;
};

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// One domain per range of 1 to maxSize distinct values in the range (holes allowed), and three
// constants in [lo - 1, hi + 1].
inline Instance randomInstance(std::mt19937_64& rng, const Ranges& ranges, int maxSize, std::int64_t lo,
                               std::int64_t hi) {
  Instance inst;
  // The values of the range, shuffled again from their last order while the range stays the same.
  std::vector<std::int64_t> all;
  std::pair<std::int64_t, std::int64_t> current{1, 0};
  for (auto range : ranges) {
    if (range != current) {
      current = range;
      all.clear();
      for (std::int64_t v = range.first; v <= range.second; ++v) all.push_back(v);
    }
    std::shuffle(all.begin(), all.end(), rng);
    int size =
        1 + static_cast<int>(rng() % static_cast<std::uint64_t>(std::min<int>(maxSize, static_cast<int>(all.size()))));
    Domain d(all.begin(), all.begin() + size);
    std::sort(d.begin(), d.end());
    inst.domains.push_back(d);
  }
  for (int i = 0; i < 3; ++i)
    inst.constants.push_back(lo - 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 3)));
  return inst;
}

// n domains in [lo, hi].
inline Instance randomInstance(std::mt19937_64& rng, int n, int maxSize, std::int64_t lo, std::int64_t hi) {
  return randomInstance(rng, Ranges(static_cast<std::size_t>(n), {lo, hi}), maxSize, lo, hi);
}

// A variable with exactly this domain: {0, 1} gives a 0-1 variable.
inline ZovKSRIntVarI* makeVar(ZovManagerI& m, const Domain& d) {
  if (d == Domain{0, 1}) return ZovKSRIntVar(&m, 0, 1).getImpl();
  return ZovKSRIntVar(&m, ZovIntValues{d.data(), static_cast<std::int64_t>(d.size())}).getImpl();
}

inline Domain domainOf(ZovKSRIntVarI* v) {
  Domain d;
  for (ZovKSRIntExpIterator it(v); it.ok(); ++it) d.push_back(*it);
  return d;
}

inline SolutionSet enumerate(const std::vector<Domain>& domains, const std::function<bool(const Assignment&)>& holds) {
  SolutionSet out;
  Assignment a(domains.size());
  std::function<void(std::size_t)> walk = [&](std::size_t i) {
    if (i == domains.size()) {
      if (holds(a)) out.insert(a);
      return;
    }
    for (std::int64_t v : domains[i]) {
      a[i] = v;
      walk(i + 1);
    }
  };
  walk(0);
  return out;
}

using Poster = std::function<std::vector<ZovKSRConstraintI*>(ZovManagerI&, const Vars&, const Instance&)>;

struct EngineRun {
  SolutionSet solutions;
  bool rootFailed = true;
  std::vector<Domain> rootDomains;
};

// Posts in a first goal (in edit mode when asked), records the domains after the first
// propagation, then labels the variables in the given order.
inline EngineRun solve(const Instance& inst, const Poster& post, const std::vector<int>& order, bool editMode) {
  ZovManagerI m;
  m.leaveEditMode();
  Vars vars;
  for (const Domain& d : inst.domains) vars.push_back(makeVar(m, d));
  EngineRun run;
  struct Context {
    const Instance* inst;
    const Poster* post;
    Vars* vars;
    EngineRun* run;
    bool editMode;
    // Held here: a failing add leaves the goal without unwinding its frame.
    std::vector<ZovKSRConstraintI*> constraints;
  } context{&inst, &post, &vars, &run, editMode, {}};
  auto postGoal = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto* c = static_cast<Context*>(data);
    if (c->editMode) mm->enterEditMode();
    c->constraints = (*c->post)(*mm, *c->vars, *c->inst);
    for (ZovKSRConstraintI* k : c->constraints) mm->add(k);
    if (c->editMode) mm->leaveEditMode();
    return nullptr;
  };
  auto snapshotGoal = [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
    auto* c = static_cast<Context*>(data);
    c->run->rootFailed = false;
    for (ZovKSRIntVarI* v : *c->vars) c->run->rootDomains.push_back(domainOf(v));
    return nullptr;
  };
  Vars labelled;
  for (int i : order) labelled.push_back(vars[static_cast<std::size_t>(i)]);
  ZovKSRGoalI* goal =
      ZovAnd3(makeGoal(&m, postGoal, &context), makeGoal(&m, snapshotGoal, &context),
              ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(labelled.size()), labelled.data())));
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next()) {
    Assignment a;
    for (ZovKSRIntVarI* v : vars) {
      EXPECT_TRUE(v->isFixed());
      a.push_back(v->getMin());
    }
    run.solutions.insert(a);
  }
  s->end();
  return run;
}

// Labelling strategies and posting modes of the property checks.
enum class Strategy { InputOrderMin, RandomVarValue, RandomBisection, Mix };
enum class Posting { Root, EditMode, InSearch };
inline const char* nameOf(Strategy s) {
  static const char* const names[] = {"input order, smallest value", "random variable and value",
                                      "bisection in random order", "mix"};
  return names[static_cast<int>(s)];
}
inline const char* nameOf(Posting p) {
  static const char* const names[] = {"at the root", "in edit mode", "inside a running search"};
  return names[static_cast<int>(p)];
}
constexpr Strategy allStrategies[] = {Strategy::InputOrderMin, Strategy::RandomVarValue, Strategy::RandomBisection,
                                      Strategy::Mix};
constexpr Posting allPostings[] = {Posting::Root, Posting::EditMode, Posting::InSearch};

// One decision over the variables from position `from` on (all of them when `upto` is negative, else
// the first `upto`), then itself again in both branches, until every labelled variable is fixed.
class LabelGoal : public ZovKSRGoalI {
public:
  struct Bound : ZovKSRGoalI {
    Bound(ZovManagerI* m, ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi) : ZovKSRGoalI(m), x(x), lo(lo), hi(hi) {}
    ZovKSRGoalI* execute() override {
      x->setRange(lo, hi);
      return nullptr;
    }
    ZovKSRIntVarI* x;
    std::int64_t lo, hi;
  };
  LabelGoal(ZovManagerI* m, const Vars* vars, std::size_t count, Strategy strategy, std::mt19937_64* rng)
      : ZovKSRGoalI(m), vars_(vars), count_(count), strategy_(strategy), rng_(rng) {}
  ZovKSRGoalI* execute() override {
    std::vector<ZovKSRIntVarI*> open;
    for (std::size_t i = 0; i < count_; ++i)
      if (!(*vars_)[i]->isFixed()) open.push_back((*vars_)[i]);
    if (open.empty()) return nullptr;
    Strategy s = strategy_;
    if (s == Strategy::Mix) s = allStrategies[(*rng_)() % 3];
    ZovKSRIntVarI* x = s == Strategy::InputOrderMin ? open.front() : open[(*rng_)() % open.size()];
    ZovKSRGoalI* again = this;
    if (s == Strategy::RandomBisection) {
      std::int64_t lo = x->getMin(), hi = x->getMax(), mid = lo + (hi - lo) / 2;
      ZovKSRGoalI* left = manager_->make<Bound>(manager_, x, lo, mid);
      ZovKSRGoalI* right = manager_->make<Bound>(manager_, x, mid + 1, hi);
      if ((*rng_)() % 2) std::swap(left, right);
      return ZovOr(ZovAnd(left, again), ZovAnd(right, again));
    }
    std::int64_t v = x->getMin();
    if (s == Strategy::RandomVarValue) {
      Domain d = domainOf(x);
      v = d[(*rng_)() % d.size()];
    }
    return ZovOr(ZovAnd(ZovKSRSetValue(x, v), again), ZovAnd(ZovKSRRemoveValue(x, v), again));
  }

private:
  const Vars* vars_;
  std::size_t count_;
  Strategy strategy_;
  std::mt19937_64* rng_;
};

// Every solution under one labelling strategy and one posting mode. At the root and in edit mode the
// constraints are added before the search (a failure there leaves no solution) and the domains that
// the first propagation leaves are recorded; inside a running search they are added by a goal after
// the first half of the variables has been labelled.
inline EngineRun solveWith(const Instance& inst, const Poster& post, Strategy strategy, Posting posting,
                           std::uint64_t seed) {
  ZovManagerI m;
  m.leaveEditMode();
  Vars vars;
  for (const Domain& d : inst.domains) vars.push_back(makeVar(m, d));
  std::mt19937_64 rng(seed);
  EngineRun run;
  std::vector<ZovKSRConstraintI*> constraints;
  if (posting != Posting::InSearch) {
    try {
      if (posting == Posting::EditMode) m.enterEditMode();
      constraints = post(m, vars, inst);
      for (ZovKSRConstraintI* k : constraints) m.add(k);
      if (posting == Posting::EditMode) m.leaveEditMode();
    } catch (ZovKSRFailException&) {
      return run;
    }
    run.rootFailed = false;
    for (ZovKSRIntVarI* v : vars) run.rootDomains.push_back(domainOf(v));
  }
  struct Context {
    const Instance* inst;
    const Poster* post;
    Vars* vars;
    std::vector<ZovKSRConstraintI*>* constraints;
  } context{&inst, &post, &vars, &constraints};
  auto postGoal = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto* c = static_cast<Context*>(data);
    *c->constraints = (*c->post)(*mm, *c->vars, *c->inst);
    for (ZovKSRConstraintI* k : *c->constraints) mm->add(k);
    return nullptr;
  };
  ZovKSRGoalI* all = m.make<LabelGoal>(&m, &vars, vars.size(), strategy, &rng);
  ZovKSRGoalI* goal = all;
  if (posting == Posting::InSearch)
    goal = ZovAnd3(m.make<LabelGoal>(&m, &vars, (vars.size() + 1) / 2, strategy, &rng),
                   makeGoal(&m, postGoal, &context), all);
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next()) {
    Assignment a;
    for (ZovKSRIntVarI* v : vars) a.push_back(v->getMin());
    run.solutions.insert(a);
  }
  s->end();
  return run;
}

inline std::string describe(const Instance& inst) {
  std::ostringstream os;
  for (const Domain& d : inst.domains) {
    os << "{";
    for (std::int64_t v : d) os << " " << v;
    os << " } ";
  }
  os << "constants";
  for (std::int64_t c : inst.constants) os << " " << c;
  return os.str();
}

struct Family {
  const char* name;
  int vars;
  std::int64_t lo, hi;
  Poster post;
  std::function<bool(const Assignment&, const Instance&)> holds;
  Level level;
  // Variables whose first-propagation domains are checked (all when empty).
  std::vector<int> checked;
  // The range of each variable's domain ([lo, hi] for all when empty).
  Ranges ranges = {};
};

// The family with variable i replaced, in the constraints posted, by a copy over the whole integer
// range, tied to it by an equality posted after them: the constraints meet the widest domain first,
// and the solutions over the small domains stay the enumeration's.
inline Family widened(Family f, std::size_t i) {
  Poster inner = f.post;
  f.post = [inner, i](ZovManagerI& m, const Vars& v, const Instance& inst) {
    Vars w = v;
    w[i] = ZovKSRIntVar(&m, -ZovIntMax, ZovIntMax).getImpl();
    std::vector<ZovKSRConstraintI*> cs = inner(m, w, inst);
    cs.push_back(ZovKSREq(w[i], v[i]));
    return cs;
  };
  f.level = Level::None;
  return f;
}

// Removes domain values one at a time while the instance still shows the fault.
inline Instance minimise(Instance inst, const std::function<bool(const Instance&)>& faulty) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < inst.domains.size(); ++i)
      for (std::size_t k = 0; inst.domains[i].size() > 1 && k < inst.domains[i].size();) {
        Instance smaller = inst;
        smaller.domains[i].erase(smaller.domains[i].begin() + static_cast<std::ptrdiff_t>(k));
        if (faulty(smaller)) {
          inst = smaller;
          changed = true;
        } else {
          ++k;
        }
      }
  }
  return inst;
}

inline std::string describe(const SolutionSet& solutions) {
  std::ostringstream os;
  os << solutions.size() << " solutions:";
  std::size_t shown = 0;
  for (const Assignment& a : solutions) {
    if (++shown > 12) {
      os << " ...";
      break;
    }
    os << " (";
    for (std::size_t i = 0; i < a.size(); ++i) os << (i ? " " : "") << a[i];
    os << ")";
  }
  return os.str();
}

// The instance of a property check drawn from its own seed, so that a printed seed gives it back.
inline Instance instanceOf(const Family& f, std::uint64_t seed, int maxSize = 6) {
  std::mt19937_64 rng(seed);
  if (f.ranges.empty()) return randomInstance(rng, f.vars, maxSize, f.lo, f.hi);
  return randomInstance(rng, f.ranges, maxSize, f.lo, f.hi);
}

// The instance's solutions by enumeration.
inline SolutionSet expectedOf(const Family& f, const Instance& inst) {
  return enumerate(inst.domains, [&](const Assignment& a) { return f.holds(a, inst); });
}

// One instance under one strategy and one posting, against its solutions by enumeration (expected):
// on a difference, the instance is minimised and reported with its seed; the first propagation of a
// root posting reaches the family's level. Returns whether the run agreed.

inline bool checkOne(const Family& f, const Instance& inst, const SolutionSet& expected, std::uint64_t seed,
                     Strategy strategy, Posting posting) {
  auto expectedOf = [&f](const Instance& i) { return brute::expectedOf(f, i); };
  EngineRun run = solveWith(inst, f.post, strategy, posting, seed);
  if (run.solutions != expected) {
    Instance small = minimise(inst, [&](const Instance& i) {
      return solveWith(i, f.post, strategy, posting, seed).solutions != expectedOf(i);
    });
    ADD_FAILURE() << f.name << ": seed " << seed << ", " << nameOf(strategy) << ", posted " << nameOf(posting)
                  << "\n  instance " << describe(inst) << "\n  minimised " << describe(small) << "\n  expected "
                  << describe(expectedOf(small)) << "\n  found    "
                  << describe(solveWith(small, f.post, strategy, posting, seed).solutions);
    return false;
  }
  if (posting == Posting::InSearch || f.level == Level::None || run.rootFailed || expected.empty()) {
    if (f.level == Level::Domain && expected.empty() && posting != Posting::InSearch && !run.rootFailed) {
      ADD_FAILURE() << f.name << ": seed " << seed << " keeps values without support on " << describe(inst);
      return false;
    }
    return true;
  }
  std::vector<int> checked = f.checked;
  if (checked.empty())
    for (int i = 0; i < f.vars; ++i) checked.push_back(i);
  for (int i : checked) {
    std::set<std::int64_t> supported;
    for (const Assignment& a : expected) supported.insert(a[static_cast<std::size_t>(i)]);
    const Domain& got = run.rootDomains[static_cast<std::size_t>(i)];
    bool ok = f.level == Level::Domain ? std::set<std::int64_t>(got.begin(), got.end()) == supported
                                       : got.front() == *supported.begin() && got.back() == *supported.rbegin();
    if (!ok) {
      ADD_FAILURE() << f.name << ": seed " << seed << ", posted " << nameOf(posting) << ", variable " << i
                    << " after the first propagation on " << describe(inst);
      return false;
    }
  }
  return true;
}

// Random instances, each under every labelling strategy and every posting mode; stops at the first
// instance that disagrees (reported minimised with its seed).
inline void checkEveryWay(const Family& f, int instances, std::uint64_t seed, int maxSize = 6) {
  for (int k = 0; k < instances; ++k) {
    std::uint64_t instanceSeed = seed * 1000003 + static_cast<std::uint64_t>(k);
    Instance inst = instanceOf(f, instanceSeed, maxSize);
    SolutionSet expected = expectedOf(f, inst);
    for (Strategy s : allStrategies)
      for (Posting p : allPostings)
        if (!checkOne(f, inst, expected, instanceSeed, s, p)) return;
  }
}

// Solutions equal to the enumeration for many random instances (fixed seed), in random labelling
// orders, optionally in edit mode; the first propagation reaches the family's level.
inline void check(const Family& f, int instances, std::uint64_t seed, bool editMode = false) {
  std::mt19937_64 rng(seed);
  for (int k = 0; k < instances; ++k) {
    Instance inst = randomInstance(rng, f.vars, 6, f.lo, f.hi);
    std::vector<int> order(static_cast<std::size_t>(f.vars));
    for (int i = 0; i < f.vars; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    SolutionSet expected = enumerate(inst.domains, [&](const Assignment& a) { return f.holds(a, inst); });
    EngineRun run = solve(inst, f.post, order, editMode);
    ASSERT_EQ(run.solutions, expected) << f.name << " on " << describe(inst);
    if (f.level == Level::Domain && expected.empty()) {
      EXPECT_TRUE(run.rootFailed) << f.name << " keeps values without support on " << describe(inst);
    }
    if (f.level == Level::None || run.rootFailed) continue;
    std::vector<int> checked = f.checked;
    if (checked.empty())
      for (int i = 0; i < f.vars; ++i) checked.push_back(i);
    for (int i : checked) {
      std::set<std::int64_t> supported;
      for (const Assignment& a : expected) supported.insert(a[static_cast<std::size_t>(i)]);
      const Domain& got = run.rootDomains[static_cast<std::size_t>(i)];
      if (expected.empty()) continue;
      if (f.level == Level::Domain) {
        EXPECT_EQ(std::set<std::int64_t>(got.begin(), got.end()), supported)
            << f.name << " variable " << i << " on " << describe(inst);
      } else {
        EXPECT_EQ(got.front(), *supported.begin()) << f.name << " min of " << i << " on " << describe(inst);
        EXPECT_EQ(got.back(), *supported.rbegin()) << f.name << " max of " << i << " on " << describe(inst);
      }
    }
  }
}

// One expression per row, checked as e == z through a variable and as c0 <= e <= c1 through its
// own narrowing.
struct ExprCase {
  const char* name;
  int operands;
  std::int64_t lo, hi;
  ZovKSRIntExpI* (*make)(const Vars&, const Instance&);
  std::int64_t (*value)(const Assignment&, const Instance&);
  // Assignments outside the expression's domain (a zero divisor), excluded from the solutions.
  bool (*defined)(const Assignment&, const Instance&) = nullptr;
};

// The two families of an expression row: e == z through a variable, c0 <= e <= c1 through the
// expression's own narrowing.
inline std::pair<Family, Family> expressionFamilies(const ExprCase& c) {
  const ExprCase* cp = &c;
  auto defined = [cp](const Assignment& a, const Instance& i) { return !cp->defined || cp->defined(a, i); };
  using Cs = std::vector<ZovKSRConstraintI*>;
  Family asEquality{c.name,
                    c.operands + 1,
                    c.lo,
                    c.hi,
                    [cp](ZovManagerI&, const Vars& v, const Instance& i) {
                      return Cs{ZovKSREq(cp->make(v, i), v[static_cast<std::size_t>(cp->operands)])};
                    },
                    [cp, defined](const Assignment& a, const Instance& i) {
                      return defined(a, i) && cp->value(a, i) == a[static_cast<std::size_t>(cp->operands)];
                    },
                    Level::None,
                    {}};
  Family asRange{c.name,
                 c.operands,
                 c.lo,
                 c.hi,
                 [cp](ZovManagerI&, const Vars& v, const Instance& i) {
                   return Cs{exprRange(cp->make(v, i), i.constants[0], i.constants[1])};
                 },
                 [cp, defined](const Assignment& a, const Instance& i) {
                   if (!defined(a, i)) return false;
                   std::int64_t e = cp->value(a, i);
                   return i.constants[0] <= e && e <= i.constants[1];
                 },
                 Level::None,
                 {}};
  return {asEquality, asRange};
}

// Both families of the row under every labelling strategy and posting mode.
inline void checkExpressionEveryWay(const ExprCase& c, int instances, std::uint64_t seed) {
  auto [asEquality, asRange] = expressionFamilies(c);
  checkEveryWay(asEquality, instances, seed);
  checkEveryWay(asRange, instances, seed + 1);
}

inline void checkExpression(const ExprCase& c, int instances, std::uint64_t seed) {
  const ExprCase* cp = &c;
  auto defined = [cp](const Assignment& a, const Instance& i) { return !cp->defined || cp->defined(a, i); };
  using Cs = std::vector<ZovKSRConstraintI*>;
  // e == z: the result variable z narrows the operands, the operands narrow z.
  Family asEquality{c.name,
                    c.operands + 1,
                    c.lo,
                    c.hi,
                    [cp](ZovManagerI&, const Vars& v, const Instance& i) {
                      return Cs{ZovKSREq(cp->make(v, i), v[static_cast<std::size_t>(cp->operands)])};
                    },
                    [cp, defined](const Assignment& a, const Instance& i) {
                      return defined(a, i) && cp->value(a, i) == a[static_cast<std::size_t>(cp->operands)];
                    },
                    Level::None,
                    {}};
  check(asEquality, instances, seed);
  // c0 <= e <= c1 through setRange and the bounds of the expression.
  Family asRange{c.name,
                 c.operands,
                 c.lo,
                 c.hi,
                 [cp](ZovManagerI&, const Vars& v, const Instance& i) {
                   return Cs{exprRange(cp->make(v, i), i.constants[0], i.constants[1])};
                 },
                 [cp, defined](const Assignment& a, const Instance& i) {
                   if (!defined(a, i)) return false;
                   std::int64_t e = cp->value(a, i);
                   return i.constants[0] <= e && e <= i.constants[1];
                 },
                 Level::None,
                 {}};
  check(asRange, instances, seed + 1);
}

}  // namespace brute
