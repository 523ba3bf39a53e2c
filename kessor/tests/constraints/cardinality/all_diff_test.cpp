#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include <sstream>
#include <string>

#include "cardinality_checks.h"
#include "queens_model.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/constraints/cardinality/cardinality_flow.h"
#include "zovp/vars/int_views.h"

namespace {

using brute::Assignment;
using brute::Domain;
using brute::Instance;
using brute::Vars;
using cardinality::Promise;
using Cs = std::vector<ZovKSRConstraintI*>;

bool allDifferent(const Assignment& a) {
  std::set<std::int64_t> s(a.begin(), a.end());
  return s.size() == a.size();
}

brute::Poster allDiffAt(std::int32_t level) {
  return [level](ZovManagerI& m, const Vars& v, const Instance&) {
    ZovKSRIntVarArray array(&m, static_cast<std::int64_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) array[static_cast<std::int64_t>(i)] = v[i];
    return Cs{ZovKSRMakeAllDiffWithLevel(array, level)};
  };
}

// Each level against enumeration on random small instances, with what it promises after the first
// propagation: the values of fixed variables (0, 1), bounds (2, on interval domains, whose only
// holes are then values of fixed variables), every value supported (3).
TEST(AllDiffTest, LevelsAgainstEnumeration) {
  struct Case {
    std::int32_t level;
    bool intervals;
    Promise promise;
  };
  const Case cases[] = {{0, false, Promise::Values}, {1, false, Promise::Values}, {2, true, Promise::Bounds},
                        {2, false, Promise::Values}, {3, false, Promise::Domain}, {3, true, Promise::Domain}};
  std::mt19937_64 rng(20261215);
  for (const Case& c : cases) {
    for (int k = 0; k < 300; ++k) {
      int n = 2 + static_cast<int>(rng() % 4);
      std::int64_t hi = n + static_cast<std::int64_t>(rng() % 3) - 1;
      Instance inst;
      for (int i = 0; i < n; ++i)
        inst.domains.push_back(c.intervals ? cardinality::randomInterval(rng, 0, hi)
                                           : cardinality::randomSubset(rng, 0, hi));
      std::string name = "all-different level " + std::to_string(c.level);
      cardinality::checkInstance(inst, allDiffAt(c.level), allDifferent,
                                 std::vector<Promise>(static_cast<std::size_t>(n), c.promise), rng, name.c_str());
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Domain consistency on a table of small cases against enumeration: as many values as variables
// (every value taken by the matching, so no value reaches the sink), with holes, with a Hall set
// among them, without any solution, and with spare values beside a Hall set.
TEST(AllDiffTest, DomainLevelOnSmallCasesAgainstEnumeration) {
  struct Case {
    const char* name;
    std::vector<Domain> domains;
  };
  const Case cases[] = {
      {"four over 0..3", {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}},
      {"four over 0..3, a Hall pair", {{0, 1}, {0, 1}, {0, 1, 2, 3}, {1, 2, 3}}},
      {"five over 0..4, holes", {{0, 2, 4}, {1, 3}, {0, 4}, {2, 3}, {0, 1, 4}}},
      {"five over 0..4, a Hall triple with holes", {{0, 2}, {2, 4}, {0, 4}, {0, 1, 2, 3, 4}, {1, 2, 3, 4}}},
      {"three over 0..2, a value forced by two", {{0}, {0, 1}, {0, 1, 2}}},
      {"four over 0..3, no solution", {{0, 1}, {0, 1}, {0, 1}, {2, 3}}},
      {"three over 0..3, pigeonhole on holes", {{0, 3}, {0, 3}, {0, 3}}},
      {"four over 0..6, spare values beside a Hall pair", {{1, 5}, {1, 5}, {0, 1, 5, 6}, {2, 4, 5}}},
      {"five over 0..5, one spare value", {{0, 1}, {1, 2}, {0, 2}, {3, 4, 5}, {0, 3, 4}}},
  };
  std::mt19937_64 rng(20270103);
  for (const Case& c : cases) {
    Instance inst;
    inst.domains = c.domains;
    cardinality::checkInstance(inst, allDiffAt(3), allDifferent,
                               std::vector<Promise>(c.domains.size(), Promise::Domain), rng, c.name);
  }
}

// Whether the domains admit pairwise different values (enumeration).
bool hasSolution(const std::vector<Domain>& domains, std::size_t i = 0, std::set<std::int64_t> used = {}) {
  if (i == domains.size()) return true;
  for (std::int64_t v : domains[i]) {
    if (used.count(v)) continue;
    used.insert(v);
    if (hasSolution(domains, i + 1, used)) return true;
    used.erase(v);
  }
  return false;
}

struct AllDiffFixture {
  ZovManagerI m;
  AllDiffFixture() { m.leaveEditMode(); }
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(&m, lo, hi).getImpl(); }
  ZovKSRIntVarI* var(Domain d) { return brute::makeVar(m, d); }
  ZovKSRIntVarI** array(std::initializer_list<ZovKSRIntVarI*> vars) {
    auto** a = static_cast<ZovKSRIntVarI**>(m.alloc(vars.size() * sizeof(void*) + 8));
    std::copy(vars.begin(), vars.end(), a);
    return a;
  }
  ZovKSRAllDiffConstraintI* allDiff(std::initializer_list<ZovKSRIntVarI*> vars, std::int32_t level = -1) {
    auto* c = ZovKSRMakeAllDiff(&m, static_cast<std::int64_t>(vars.size()), array(vars));
    if (level >= 0) c->setInferenceLevel(level);
    return c;
  }
};

// Every level under every labelling strategy and posting mode.
TEST(AllDiffTest, EveryLevelEveryWay) {
  for (std::int32_t level = 0; level <= 3; ++level) {
    std::string name = "all-different level " + std::to_string(level);
    brute::Family f{name.c_str(),
                    4,
                    0,
                    4,
                    [level](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
                      ZovKSRIntVarArray vars(&m, 4);
                      for (std::int64_t i = 0; i < 4; ++i) vars[i] = v[static_cast<std::size_t>(i)];
                      return std::vector<ZovKSRConstraintI*>{ZovKSRMakeAllDiffWithLevel(vars, level)};
                    },
                    [](const brute::Assignment& a, const brute::Instance&) {
                      return std::set<std::int64_t>(a.begin(), a.end()).size() == a.size();
                    },
                    brute::Level::None,
                    {}};
    brute::checkEveryWay(f, 25, 1400 + static_cast<std::uint64_t>(level));
  }
}

TEST(AllDiffTest, PostingEdgeCases) {
  {
    AllDiffFixture f;
    f.m.add(f.allDiff({}));  // nothing to do
  }
  {
    AllDiffFixture f;  // three variables over two values fail at once
    EXPECT_THROW(f.m.add(f.allDiff({f.var(1, 2), f.var(1, 2), f.var(1, 2)})), ZovKSRFailException);
  }
  {
    AllDiffFixture f;  // a domain of three values skips the pigeonhole test: level 1 sees nothing
    f.m.add(f.allDiff({f.var(1, 2), f.var(1, 2), f.var(1, 3)}));
  }
  {
    AllDiffFixture f;  // the same variable twice fails at the first propagation
    ZovKSRIntVarI* x = f.var(0, 100);
    EXPECT_THROW(f.m.add(f.allDiff({x, f.var(0, 100), x})), ZovKSRFailException);
  }
  {
    AllDiffFixture f;
    ZovKSRIntVarI *x = f.var(0, 9), *y = f.var(0, 9), *z = f.var(0, 9);
    f.m.add(f.allDiff({x, y, z}));
    x->setValue(5);
    EXPECT_FALSE(y->isInDomain(5));
    EXPECT_FALSE(z->isInDomain(5));
    EXPECT_THROW(y->setValue(5), ZovKSRFailException);
  }
  for (std::int32_t level : {2, 3}) {
    AllDiffFixture f;  // Hall set {1, 2}
    ZovKSRIntVarI* z = f.var(1, 3);
    f.m.add(f.allDiff({f.var(1, 2), f.var(1, 2), z}, level));
    EXPECT_TRUE(z->isFixed()) << level;
    EXPECT_EQ(z->getValue(), 3);
  }
}

// The pigeonhole test at posting against the size of the union of the domains: random domains
// with holes and runs that overlap, touch and nest, beside a domain as large as the array; then
// arrays of thousands of variables over one value fewer than their number, whose test must not
// walk the values once per variable.
TEST(AllDiffTest, PigeonholeCountsTheUnionOfTheDomains) {
  std::mt19937_64 rng(2115);
  for (int k = 0; k < 400; ++k) {
    AllDiffFixture f;
    const int n = 2 + static_cast<int>(rng() % 6);
    std::vector<ZovKSRIntVarI*> vars;
    std::vector<Domain> domains;
    std::set<std::int64_t> values;
    for (int i = 0; i < n; ++i) {
      Domain d;
      const std::int64_t start = static_cast<std::int64_t>(rng() % 8) - 3;
      const int size = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(n));
      for (std::int64_t v = start; static_cast<int>(d.size()) < size; v += 1 + static_cast<std::int64_t>(rng() % 3))
        d.push_back(v);
      values.insert(d.begin(), d.end());
      domains.push_back(d);
      vars.push_back(f.var(d));
    }
    auto** array = static_cast<ZovKSRIntVarI**>(f.m.alloc(static_cast<std::uint64_t>(n) * sizeof(void*) + 8));
    std::copy(vars.begin(), vars.end(), array);
    const bool enough = static_cast<int>(values.size()) >= n;
    bool failed = false;
    try {
      f.m.add(ZovKSRMakeAllDiff(&f.m, n, array));
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    // Too few values fail at posting; an array that has a solution never fails. (With enough values
    // and no solution, the first propagation may or may not see it.)
    if (!enough) {
      EXPECT_TRUE(failed) << k;
    }
    if (hasSolution(domains)) {
      EXPECT_FALSE(failed) << k;
    }
  }
  struct Large {
    std::int64_t n;
    std::int64_t width;  // domain i is [s, s + width - 1]
    std::int64_t shift;  // with s = (i mod period) * shift
    std::int64_t period;
    bool fails;
  };
  const Large large[] = {{20000, 19999, 0, 1, true},   {20000, 1000, 0, 1, true},     {20000, 19999, 1, 20000, false},
                         {20000, 10, 1, 20000, false}, {20000, 10, 10, 20000, false}, {20000, 5, 6, 20000, false},
                         {20000, 5, 6, 3999, true},    {20000, 5, 6, 4000, false}};
  for (const Large& c : large) {
    AllDiffFixture f;
    auto** array = static_cast<ZovKSRIntVarI**>(f.m.alloc(static_cast<std::uint64_t>(c.n) * sizeof(void*) + 8));
    for (std::int64_t i = 0; i < c.n; ++i) {
      const std::int64_t start = (i % c.period) * c.shift;
      array[i] = f.var(start, start + c.width - 1);
    }
    bool failed = false;
    try {
      f.m.add(ZovKSRMakeAllDiff(&f.m, c.n, array));
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.fails) << c.n << " " << c.width << " " << c.shift << " " << c.period;
  }
}

TEST(AllDiffTest, LevelChanges) {
  AllDiffFixture f;
  ZovKSRIntVarI *x = f.var(Domain{1, 3}), *y = f.var(Domain{1, 3}), *z = f.var(Domain{1, 2, 3});
  ZovKSRAllDiffConstraintI* c = f.allDiff({x, y, z});
  EXPECT_EQ(c->getInferenceLevel(), 1);  // no filter-level table, no explicit level
  c->setInferenceLevel(2);
  f.m.add(c);
  EXPECT_EQ(z->getSize(), 3);  // bounds see no Hall interval
  c->setInferenceLevel(3);     // the domain filtering is added
  EXPECT_TRUE(z->isFixed());
  EXPECT_EQ(z->getValue(), 2);
  try {
    c->setInferenceLevel(1);
    ADD_FAILURE();
  } catch (const KivCP::WrongContext& e) {
    EXPECT_STREQ(e.getMessage(), "Cannot change inference level on constraint");
  }
  AllDiffFixture g;
  ZovKSRAllDiffConstraintI* d = g.allDiff({g.var(0, 5), g.var(0, 5)});
  g.m.add(d);
  try {
    d->setInferenceLevel(4);
    ADD_FAILURE();
  } catch (const KivCP::WrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Bad inference level on constraint");
  }
  ZovKSRIntVarArray array(&g.m, 2, 0, 3);
  for (std::int32_t bad : {4, -1}) {
    try {
      ZovKSRMakeAllDiffWithLevel(array, bad);
      ADD_FAILURE();
    } catch (const KivCP::WrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "Invalid inference level on ZovAllDiff");
    }
  }
}

TEST(AllDiffTest, ViolationAndDisplay) {
  AllDiffFixture f;
  ZovKSRIntVarI *x = f.var(0, 3), *y = f.var(0, 3);
  x->setName("x");
  y->setName("y");
  ZovKSRAllDiffConstraintI* c = f.allDiff({x, y});
  // Read through the base, as the links between a constraint and its truth value read it.
  const ZovKSRConstraintI* base = c;
  EXPECT_FALSE(base->isFalse());
  x->setValue(1);
  EXPECT_FALSE(base->isFalse());
  y->setValue(1);
  EXPECT_TRUE(base->isFalse());
  std::ostringstream os, expected, xs, ys;
  c->display(os);
  x->display(xs);
  y->display(ys);
  expected << "ZovAllDiff(" << static_cast<const void*>(c) << ") {" << xs.str() << ", " << ys.str() << ", }";
  EXPECT_EQ(os.str(), expected.str());
  c->setName("distinct");
  std::ostringstream named;
  c->display(named);
  EXPECT_EQ(named.str(), "distinct");
}

// The flow companion alone: Hall sets, the quick test that skips the flow, a variable twice.
TEST(AllDiffDomainTest, EdgeCases) {
  {
    AllDiffFixture f;
    ZovKSRIntVarI* z = f.var(1, 3);
    ZovKSRIntVarI* vars[] = {f.var(1, 2), f.var(1, 2), z};
    f.m.add(ZovKSRAllDiffDomain(&f.m, vars, 3));
    EXPECT_EQ(z->getValue(), 3);
  }
  {
    AllDiffFixture f;
    ZovKSRIntVarI* vars[] = {f.var(1, 3), f.var(1, 3), f.var(1, 3)};
    auto* c = static_cast<ZovKSRAllDiffDomainI*>(ZovKSRAllDiffDomain(&f.m, vars, 3));
    EXPECT_TRUE(c->isHallFree());
    f.m.add(c);
    for (ZovKSRIntVarI* v : vars) EXPECT_EQ(v->getSize(), 3);
  }
  {
    AllDiffFixture f;  // a Hall pair among four variables: {1,2},{1,2},{1..5},{1..5}
    ZovKSRIntVarI* vars[] = {f.var(1, 2), f.var(1, 2), f.var(1, 5), f.var(1, 5)};
    auto* c = static_cast<ZovKSRAllDiffDomainI*>(ZovKSRAllDiffDomain(&f.m, vars, 4));
    EXPECT_FALSE(c->isHallFree());
    f.m.add(c);
    EXPECT_EQ(vars[2]->getMin(), 3);
    EXPECT_EQ(vars[3]->getMin(), 3);
  }
  {
    AllDiffFixture f;
    ZovKSRIntVarI* x = f.var(0, 50);
    ZovKSRIntVarI* vars[] = {x, f.var(0, 50), x};
    EXPECT_THROW(f.m.add(ZovKSRAllDiffDomain(&f.m, vars, 3)), ZovKSRFailException);
  }
}

// Posted by a goal inside a search, a repeated variable fails the branch (the fail jumps out of the
// posting frame); without repetition the search finds the assignment.
TEST(AllDiffDomainTest, RepeatedVariablePostedInsideASearch) {
  struct Case {
    std::vector<int> positions;  // which of x, y, z each place of the array holds
    bool found;
  };
  const Case cases[] = {{{0, 0}, false}, {{0, 1, 0}, false}, {{2, 1, 0, 1}, false}, {{0, 1}, true}, {{2, 0, 1}, true}};
  for (const Case& c : cases) {
    AllDiffFixture f;
    ZovKSRIntVarI* xyz[] = {f.var(0, 5), f.var(0, 5), f.var(0, 5)};
    std::vector<ZovKSRIntVarI*> vars;
    for (int p : c.positions) vars.push_back(xyz[p]);
    ZovKSRIntVarI** array = static_cast<ZovKSRIntVarI**>(f.m.alloc(vars.size() * sizeof(void*)));
    std::copy(vars.begin(), vars.end(), array);
    ZovKSRConstraintI* ct = ZovKSRAllDiffDomain(&f.m, array, static_cast<std::int64_t>(vars.size()));
    SCOPED_TRACE(::testing::PrintToString(c.positions));
    EXPECT_EQ(f.m.solve(ZovGoalAddConstraint(ct), true), c.found);
  }
}

// What a walk found: the nodes it reached and its first fault (the test owns it: engine objects are
// never destroyed, so the goal holds only pointers).
struct AllDiffWalkRecord {
  brute::Vars vars;
  std::int64_t nodes = 0;
  std::string wrong;
};

// A search over random removals and assignments that checks, at every node it reaches, that the
// domains hold exactly the values some all-different assignment of them takes (enumeration), then
// branches on a random value of a random unbound variable, removed first or taken first.
class AllDiffWalkGoal final : public ZovKSRGoalI {
public:
  AllDiffWalkGoal(ZovManagerI* m, AllDiffWalkRecord* record, std::mt19937_64* rng, std::int64_t budget)
      : ZovKSRGoalI(m), record_(record), rng_(rng), budget_(budget) {}
  ZovKSRGoalI* execute() override {
    AllDiffWalkRecord& r = *record_;
    ++r.nodes;
    std::vector<Domain> domains;
    for (ZovKSRIntVarI* v : r.vars) domains.push_back(brute::domainOf(v));
    const brute::SolutionSet all = brute::enumerate(domains, allDifferent);
    if (all.empty() && r.wrong.empty()) r.wrong = "a node without solution: " + describe(domains);
    for (std::size_t i = 0; i < domains.size() && !all.empty(); ++i) {
      std::set<std::int64_t> supported;
      for (const Assignment& a : all) supported.insert(a[i]);
      if (supported != std::set<std::int64_t>(domains[i].begin(), domains[i].end()) && r.wrong.empty())
        r.wrong = "variable " + std::to_string(i) + " keeps unsupported values: " + describe(domains);
    }
    std::vector<ZovKSRIntVarI*> open;
    for (ZovKSRIntVarI* v : r.vars)
      if (!v->isFixed()) open.push_back(v);
    if (open.empty() || r.nodes >= budget_) return nullptr;
    ZovKSRIntVarI* x = open[(*rng_)() % open.size()];
    const Domain d = brute::domainOf(x);
    const std::int64_t v = d[(*rng_)() % d.size()];
    ZovKSRGoalI* removed = ZovAnd(ZovKSRRemoveValue(x, v), this);
    ZovKSRGoalI* taken = ZovAnd(ZovKSRSetValue(x, v), this);
    return (*rng_)() % 2 ? ZovOr(removed, taken) : ZovOr(taken, removed);
  }

private:
  static std::string describe(const std::vector<Domain>& domains) {
    std::ostringstream os;
    for (const Domain& d : domains) {
      os << "{";
      for (std::int64_t v : d) os << " " << v;
      os << " }";
    }
    return os.str();
  }
  AllDiffWalkRecord* record_;
  std::mt19937_64* rng_;
  std::int64_t budget_;
};

// Domain consistency kept along sequences of removals and assignments with backtracking: the flow's
// matching is kept from one propagation to the next and repaired, also after a failure and after
// the search came back to an earlier node. Plain variables and offset views (as the diagonals of
// the queens), domains with holes.
TEST(AllDiffDomainTest, ConsistentAlongRemovalsAndBacktracks) {
  std::mt19937_64 rng(20261231);
  std::int64_t nodes = 0;
  for (int k = 0; k < 40; ++k) {
    ZovManagerI m;
    m.leaveEditMode();
    const int n = 3 + static_cast<int>(rng() % 3);
    const bool views = k % 2 == 1;
    AllDiffWalkRecord record;
    brute::Vars& vars = record.vars;
    for (int i = 0; i < n; ++i) {
      ZovKSRIntVarI* x = brute::makeVar(m, cardinality::randomSubset(rng, 0, n));
      vars.push_back(views ? ZovMakeShiftedVar(x, i) : x);
    }
    std::vector<Domain> initial;
    for (ZovKSRIntVarI* v : vars) initial.push_back(brute::domainOf(v));
    ZovKSRIntVarArray array(&m, n);
    for (int i = 0; i < n; ++i) array[i] = vars[static_cast<std::size_t>(i)];
    try {
      m.add(ZovKSRMakeAllDiffWithLevel(array, 3));
    } catch (const ZovKSRFailException&) {
      EXPECT_TRUE(brute::enumerate(initial, allDifferent).empty()) << "instance " << k;
      continue;
    }
    ZovKSRSearchI* s = m.startNewSearch(m.make<AllDiffWalkGoal>(&m, &record, &rng, 300));
    while (s->next()) {
    }
    s->end();
    EXPECT_EQ(record.wrong, "") << "instance " << k;
    nodes += record.nodes;
  }
  // The walks reach many nodes (not only roots that fail).
  EXPECT_GT(nodes, 400);
}

// The same walks over the other ways a domain is read: sparse values (a store over an explicit
// list of values), their offset views, and views c - y (read through the view's own calls).
TEST(AllDiffDomainTest, ConsistentOverSparseDomainsAndReversedViews) {
  enum Kind { Sparse, ShiftedSparse, Subtracted, Kinds };
  std::mt19937_64 rng(20270101);
  for (int kind = Sparse; kind < Kinds; ++kind) {
    std::int64_t nodes = 0;
    for (int k = 0; k < 12; ++k) {
      ZovManagerI m;
      m.leaveEditMode();
      const int n = 3 + static_cast<int>(rng() % 3);
      AllDiffWalkRecord record;
      for (int i = 0; i < n; ++i) {
        Domain d = cardinality::randomSubset(rng, 0, n);
        if (kind != Subtracted)
          for (std::int64_t& v : d) v *= 1000;
        ZovKSRIntVarI* x = brute::makeVar(m, d);
        record.vars.push_back(kind == Sparse          ? x
                              : kind == ShiftedSparse ? ZovMakeShiftedVar(x, 7 * i)
                                                      : ZovMakeSubtractedVar(x, i));
      }
      std::vector<Domain> initial;
      for (ZovKSRIntVarI* v : record.vars) initial.push_back(brute::domainOf(v));
      ZovKSRIntVarArray array(&m, n);
      for (int i = 0; i < n; ++i) array[i] = record.vars[static_cast<std::size_t>(i)];
      try {
        m.add(ZovKSRMakeAllDiffWithLevel(array, 3));
      } catch (const ZovKSRFailException&) {
        EXPECT_TRUE(brute::enumerate(initial, allDifferent).empty()) << "kind " << kind << " instance " << k;
        continue;
      }
      ZovKSRSearchI* s = m.startNewSearch(m.make<AllDiffWalkGoal>(&m, &record, &rng, 200));
      while (s->next()) {
      }
      s->end();
      EXPECT_EQ(record.wrong, "") << "kind " << kind << " instance " << k;
      nodes += record.nodes;
    }
    EXPECT_GT(nodes, 100) << "kind " << kind;
  }
}

TEST(AllDiffTest, QueensAllSolutions) {
  const std::int64_t counts[] = {92, 352, 724, 2680, 14200};
  for (int n = 8; n <= 11; ++n) EXPECT_EQ(solveQueens(n, 3).solutions, counts[n - 8]) << n;
  for (std::int32_t level : {1, 2}) EXPECT_EQ(solveQueens(8, level).solutions, 92) << level;
}

}  // namespace
