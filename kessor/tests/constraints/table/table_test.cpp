/*
 * Posts allowed, plain, forbidden and negated table constraints and compares them with independent
 * answers. The enumeration tests hand brute::Family one function that posts the constraint and one
 * that accepts or rejects an assignment. Both redraw the tuples from the constants of the
 * instance, so they see the same table without passing it along. The edge tests post small tables
 * on a fixture manager and read domains, failures or error codes directly. The large test
 * recomputes the supported values by a scan between batches of removals, and the last test counts
 * solutions twice to exercise backtracking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/table/table.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;
using Values = std::vector<std::int64_t>;
using Tuples = std::vector<Values>;

// A random table of the instance (seeded by its constants): arity 3 over 0 .. 3, each tuple kept
// with probability 2/5, some twice.
Tuples randomTable(const Instance& inst) {
  // The seed depends on the constants alone. The posting function and the accepting function each
  // call this separately, and would disagree if anything else fed the generator.
  std::mt19937_64 rng(static_cast<std::uint64_t>(inst.constants[0] * 31 + inst.constants[1] * 7 + inst.constants[2]));
  Tuples t;
  for (std::int64_t a = 0; a < 4; ++a)
    for (std::int64_t b = 0; b < 4; ++b)
      for (std::int64_t c = 0; c < 4; ++c)
        if (rng() % 5 < 2) {
          t.push_back({a, b, c});
          // One kept tuple in eight is listed twice, so propagation also has to cope with
          // duplicates.
          if (rng() % 8 == 0) t.push_back({a, b, c});
        }
  // The loops produce tuples in lexicographic order; shuffling stops the tests from relying on
  // sorted insertion.
  std::shuffle(t.begin(), t.end(), rng);
  return t;
}

// The tuples are copied onto the manager: the set keeps them by reference.
ZovTupleSet* setOf(ZovManagerI& m, const Tuples& tuples, std::int64_t arity, std::int64_t mode = ZovTupleSet::Default) {
  auto* set = m.make<ZovTupleSet>(&m, arity);
  // The mode is chosen while the set is still empty, before the first tuple goes in.
  set->setMode(mode);
  for (const Values& t : tuples) set->add(ZovKSRIntArray(&m, arity, t.data()).getImpl(), arity);
  // A table constraint over a set that is still open is reported as an error, so closing is part
  // of building it.
  set->close();
  return set;
}

// Vector equality compares lengths too, so the assignment must have exactly as many values as the
// tuples.
bool contains(const Tuples& tuples, const Assignment& a) {
  return std::find(tuples.begin(), tuples.end(), a) != tuples.end();
}

// Allowed and AllowedPlain differ only in the mode of the set. NotAllowed is the opposite of an
// allowed table and must accept the same assignments as Forbidden, which is posted directly.
enum class TableKind { Allowed, AllowedPlain, Forbidden, NotAllowed };

ZovKSRConstraintI* tableFor(ZovManagerI& m, const Vars& v, const Instance& i, TableKind kind) {
  ZovKSRIntExpI* vars[] = {v[0], v[1], v[2]};
  ZovTupleSet* set =
      setOf(m, randomTable(i), 3, kind == TableKind::AllowedPlain ? ZovTupleSet::Plain : ZovTupleSet::Default);
  // The last argument is false for Forbidden alone. NotAllowed starts as an allowed table and is
  // turned round by getOpposite on the next line.
  ZovKSRConstraintI* c = ZovTableConstraint(&m, 3, vars, set, kind != TableKind::Forbidden);
  return kind == TableKind::NotAllowed ? c->getOpposite() : c;
}

TEST(TableTest, TablesAgreeWithEnumeration) {
  struct Case {
    const char* name;
    TableKind kind;
  };
  for (const Case& c : {Case{"allowed", TableKind::Allowed}, Case{"allowed, plain structures", TableKind::AllowedPlain},
                        Case{"forbidden", TableKind::Forbidden}, Case{"negated allowed", TableKind::NotAllowed}}) {
    SCOPED_TRACE(c.name);
    TableKind kind = c.kind;
    bool allowed = kind == TableKind::Allowed || kind == TableKind::AllowedPlain;
    // Variables range over -1 .. 4 but tuples only over 0 .. 3. The values -1 and 4 are in no
    // tuple: an allowed table must reject them and a forbidden one must let them through.
    Family f{c.name,
             3,
             -1,
             4,
             [kind](ZovManagerI& m, const Vars& v, const Instance& i) { return Cs{tableFor(m, v, i, kind)}; },
             [allowed](const Assignment& a, const Instance& i) { return contains(randomTable(i), a) == allowed; },
             Level::Domain,
             {}};
    brute::check(f, 150, 1234);
    brute::checkEveryWay(f, 8, 1234 + 90001);
    brute::check(f, 40, 1235, true);
  }
}

// Scopes of every shape, each variable over 0 .. 3 and the tuples over -1 .. 4: arity 1, values
// outside every domain, a variable in two or three positions. A repeated variable is consistent per
// position (a tuple stays while each of its positions' values is in the domain), so only the
// solutions are compared there.
TEST(TableTest, ScopesOfEveryShapeAgreeWithEnumeration) {
  // The scope lists variable indexes by position. In {0, 1, 0} the first and third positions are
  // the same variable, so a tuple (a, b, c) can match only if a == c.
  struct Shape {
    const char* name;
    int vars;
    std::vector<int> scope;
    Level level;
  };
  const Shape shapes[] = {
      {"arity 1", 1, {0}, Level::Domain},           {"arity 2, wide values", 2, {0, 1}, Level::Domain},
      {"x twice", 1, {0, 0}, Level::None},          {"x, y, x", 2, {0, 1, 0}, Level::None},
      {"y, x, y, x", 2, {1, 0, 1, 0}, Level::None}, {"x, y, x, z, x", 3, {0, 1, 0, 2, 0}, Level::None},
  };
  const TableKind kinds[] = {TableKind::Allowed, TableKind::AllowedPlain, TableKind::Forbidden, TableKind::NotAllowed};
  // Each tuple of -1 .. 4 kept with probability 1/2 (arity 1 and 2) or 1/5, some twice.
  auto tableOf = [](const Shape& shape, const Instance& inst) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(inst.constants[0] * 31 + inst.constants[1] * 7 + inst.constants[2]));
    const std::size_t arity = shape.scope.size();
    // There are six values per position, so this becomes 6^arity: 6 for arity 1 and 7776 for arity
    // 5.
    std::uint64_t combinations = 1;
    for (std::size_t k = 0; k < arity; ++k) combinations *= 6;
    Tuples t;
    for (std::uint64_t code = 0; code < combinations; ++code) {
      // With arity 1 there are six candidates at one half each, so about one table in 64 is empty
      // and that case is covered here too.
      if (rng() % (arity <= 2 ? 2 : 5) != 0) continue;
      Values tuple(arity);
      std::uint64_t rest = code;
      // Reads code as a base 6 number, lowest digit first, and shifts each digit down by one. For
      // arity 2, code 8 gives digits 2 and 1, hence the tuple (1, 0).
      for (auto& v : tuple) v = static_cast<std::int64_t>(rest % 6) - 1, rest /= 6;
      t.push_back(tuple);
      if (rng() % 8 == 0) t.push_back(tuple);
    }
    std::shuffle(t.begin(), t.end(), rng);
    return t;
  };
  for (const Shape& shape : shapes)
    for (TableKind kind : kinds) {
      const bool allowed = kind == TableKind::Allowed || kind == TableKind::AllowedPlain;
      SCOPED_TRACE(std::string(shape.name) + (kind == TableKind::Allowed        ? ", allowed"
                                              : kind == TableKind::AllowedPlain ? ", allowed, plain structures"
                                              : kind == TableKind::Forbidden    ? ", forbidden"
                                                                                : ", negated allowed"));
      // The lambdas hold a pointer into shapes, which outlives the family and both checks below.
      const Shape* s = &shape;
      Family f{shape.name,
               shape.vars,
               0,
               3,
               [s, kind, tableOf](ZovManagerI& m, const Vars& v, const Instance& i) {
                 std::vector<ZovKSRIntExpI*> scope;
                 // Turns positions into variables; a repeated index passes the same variable
                 // pointer more than once.
                 for (int k : s->scope) scope.push_back(v[static_cast<std::size_t>(k)]);
                 const auto arity = static_cast<std::int64_t>(scope.size());
                 ZovTupleSet* set = setOf(m, tableOf(*s, i), arity,
                                          kind == TableKind::AllowedPlain ? ZovTupleSet::Plain : ZovTupleSet::Default);
                 ZovKSRConstraintI* c = ZovTableConstraint(&m, arity, scope.data(), set, kind != TableKind::Forbidden);
                 return Cs{kind == TableKind::NotAllowed ? c->getOpposite() : c};
               },
               // The enumeration asks for every assignment: each instance's table is drawn once.
               [s, allowed, tableOf, drawn = std::make_shared<std::map<Values, std::set<Values>>>()](
                   const Assignment& a, const Instance& i) {
                 // The cache sits behind a shared_ptr, so copies of this lambda share it and the
                 // const call operator can still fill it. The constants are a sufficient key
                 // because the shape is fixed per lambda.
                 auto at = drawn->find(i.constants);
                 if (at == drawn->end()) {
                   const Tuples t = tableOf(*s, i);
                   at = drawn->emplace(i.constants, std::set<Values>(t.begin(), t.end())).first;
                 }
                 // Projects the assignment onto the scope before the lookup: for x, y, x the
                 // assignment (2, 3) becomes (2, 3, 2).
                 Values tuple;
                 for (int k : s->scope) tuple.push_back(a[static_cast<std::size_t>(k)]);
                 // The set has dropped the duplicates, so the count is 0 or 1: allowed tables want
                 // 1, forbidden ones 0.
                 return at->second.count(tuple) == (allowed ? 1u : 0u);
               },
               shape.level,
               {}};
      brute::check(f, 40, 4321);
      brute::checkEveryWay(f, 3, 4321 + 90001);
    }
}

// Two tables over shared variables: supports die and come back across many choice points.
TEST(TableTest, TwoTablesOverSharedVariablesAgreeWithEnumeration) {
  for (bool forbidden : {false, true}) {
    // Only the first table changes between allowed and forbidden; the second is allowed in both
    // rounds. Each table propagates on its own, so a value can keep support in both without being
    // in a joint solution, which is why the level is None.
    Family f{"two tables",
             4,
             0,
             3,
             [forbidden](ZovManagerI& m, const Vars& v, const Instance& i) {
               Instance other = i;
               // Adding 1 to this constant moves the seed by 31, so the second table is drawn from
               // a different random sequence. The accepting function has to make the same change.
               other.constants[0] += 1;
               ZovKSRIntExpI* first[] = {v[0], v[1], v[2]};
               ZovKSRIntExpI* second[] = {v[1], v[2], v[3]};
               return Cs{ZovTableConstraint(&m, 3, first, setOf(m, randomTable(i), 3), !forbidden),
                         ZovTableConstraint(&m, 3, second, setOf(m, randomTable(other), 3), true)};
             },
             [forbidden](const Assignment& a, const Instance& i) {
               Instance other = i;
               other.constants[0] += 1;
               // Each table is checked on its own three variables. Comparing with != forbidden
               // demands membership for an allowed first table and absence for a forbidden one.
               return contains(randomTable(i), {a[0], a[1], a[2]}) != forbidden &&
                      contains(randomTable(other), {a[1], a[2], a[3]});
             },
             Level::None,
             {}};
    brute::check(f, 100, 77);
    brute::checkEveryWay(f, 8, 77 + 90001);
  }
}

class TableEdgeTest : public ::testing::Test {
protected:
  // The manager leaves edit mode before any test body runs, and the tests then read domains
  // straight after m.add, without starting a search.
  TableEdgeTest() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(TableEdgeTest, AllowedTableKeepsTheColumnValuesFirst) {
  TestIntVar x(&m, 0, 5), y(&m, 0, 5);
  ZovKSRIntExpI* vars[] = {&x, &y};
  // The first column holds only 1 and 3 and the second only 0 and 1, so adding the constraint
  // already cuts both domains from 0 .. 5.
  m.add(ZovTableConstraint(&m, 2, vars, setOf(m, {{1, 0}, {3, 1}, {3, 0}}, 2), true));
  EXPECT_EQ(brute::domainOf(&x), (Values{1, 3}));
  EXPECT_EQ(brute::domainOf(&y), (Values{0, 1}));
  // With x = 1 only (1, 0) is left, so y loses 1, whose single support was (3, 1).
  x.setValue(1);
  EXPECT_EQ(brute::domainOf(&y), (Values{0}));
}

TEST_F(TableEdgeTest, ForbiddenTables) {
  // Every forbidden tuple uses 9, outside y's domain: nothing is pruned.
  TestIntVar x(&m, 0, 1), y(&m, 0, 1);
  ZovKSRIntExpI* xy[] = {&x, &y};
  m.add(ZovTableConstraint(&m, 2, xy, setOf(m, {{0, 9}, {1, 9}}, 2), false));
  EXPECT_EQ(x.getSize() + y.getSize(), 4);
  // (0, 0) and (0, 1) forbidden: x = 1.
  TestIntVar u(&m, 0, 1), w(&m, 0, 1);
  ZovKSRIntExpI* uw[] = {&u, &w};
  // For u = 0 both values of w are forbidden, so 0 has no support and goes. Both values of w stay
  // supported through u = 1.
  m.add(ZovTableConstraint(&m, 2, uw, setOf(m, {{0, 0}, {0, 1}}, 2), false));
  EXPECT_TRUE(u.isFixed());
  EXPECT_EQ(u.getValue(), 1);
  EXPECT_EQ(w.getSize(), 2);
}

// Forbidding nothing leaves all four values, while allowing nothing leaves no support and must
// fail. The failing constraint is posted last, after the domain has been read.
TEST_F(TableEdgeTest, EmptyTables) {
  TestIntVar x(&m, 0, 3);
  ZovKSRIntExpI* vars[] = {&x};
  m.add(ZovTableConstraint(&m, 1, vars, setOf(m, {}, 1), false));
  EXPECT_EQ(x.getSize(), 4);
  EXPECT_THROW(m.add(ZovTableConstraint(&m, 1, vars, setOf(m, {}, 1), true)), ZovKSRFailException);
}

TEST_F(TableEdgeTest, OpenSetsAndWrongArityAreReported) {
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  TestIntVar x(&m, 0, 3);
  // Two entries are enough for both cases: the arity 2 call reads both, and the call with n = 1
  // needs only the first.
  ZovKSRIntExpI* vars[] = {&x, &x};
  // Never closed, which is what the first case is about.
  auto* open = m.make<ZovTupleSet>(&m, 2);
  struct Case {
    const ZovTupleSet* set;
    std::int64_t n;
    int code;
  };
  for (const Case& c : {Case{open, 2, 56}, Case{setOf(m, {{1, 2}}, 2), 1, 5}}) {
    testing::internal::CaptureStderr();
    // A plain try block is used because the test needs the code carried by the exception as well
    // as its type.
    try {
      ZovTableConstraint(&m, c.n, vars, c.set, true);
      ADD_FAILURE() << "no report";
    } catch (const ReportedError& e) {
      EXPECT_EQ(e.code, c.code);
    }
    // Ends the capture and drops the text. Googletest permits one stderr capture at a time, so the
    // next case could not start its own otherwise.
    testing::internal::GetCapturedStderr();
  }
}

// ---------------------------------------------------------------------------------------------
// Large tables: 10^5 tuples over 5 variables, the domains after propagation against a scan.

// The values of each variable that some tuple of current domain values holds (allowed), or that
// some tuple of domain values outside the set holds (forbidden; values in 0 .. width-1).
std::vector<std::set<std::int64_t>> expectedDomains(const Tuples& tuples, const std::vector<Values>& domains,
                                                    bool allowed, std::int64_t width) {
  std::vector<std::set<std::int64_t>> out(domains.size());
  if (allowed) {
    // j reaches t.size() only if every value of the tuple is still in its domain, and only then
    // does the tuple support its values. The binary search needs each domain in ascending order.
    for (const Values& t : tuples) {
      std::size_t j = 0;
      while (j < t.size() && std::binary_search(domains[j].begin(), domains[j].end(), t[j])) ++j;
      if (j == t.size())
        for (std::size_t k = 0; k < t.size(); ++k) out[k].insert(t[k]);
    }
    return out;
  }
  // Numbers a tuple in base width with the first column most significant: with width 12, (1, 0, 2)
  // gives 146. The codes are unique only while values stay in 0 .. width-1.
  auto code = [&](const Values& t) {
    std::int64_t c = 0;
    for (std::int64_t v : t) c = c * width + v;
    return c;
  };
  std::int64_t space = 1;
  for (std::size_t j = 0; j < domains.size(); ++j) space *= width;
  // One flag for each possible tuple, 12^5 = 248832 of them in the forbidden round, so each lookup
  // in the walk takes constant time.
  std::vector<char> listed(static_cast<std::size_t>(space), 0);
  for (const Values& t : tuples) listed[static_cast<std::size_t>(code(t))] = 1;
  Values a(domains.size());
  // Recursion over the product of the domains, filling a one column at a time. It is a
  // std::function because the lambda has to call itself by name.
  std::function<void(std::size_t)> walk = [&](std::size_t j) {
    if (j == domains.size()) {
      // A full assignment that is not forbidden supports each of its values.
      if (!listed[static_cast<std::size_t>(code(a))])
        for (std::size_t k = 0; k < a.size(); ++k) out[k].insert(a[k]);
      return;
    }
    for (std::int64_t v : domains[j]) {
      a[j] = v;
      walk(j + 1);
    }
  };
  walk(0);
  return out;
}

TEST_F(TableEdgeTest, LargeTablesReachArcConsistency) {
  constexpr std::int64_t Arity = 5;
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "forbidden");
    // Each round gets its own manager, so the variables narrowed by the allowed round play no part
    // in the forbidden one.
    ZovManagerI local;
    local.leaveEditMode();
    // Allowed: 10^5 random tuples over 0 .. 19. Forbidden: 10^5 distinct tuples of the 12^5 over
    // 0 .. 11, most of them with 0 in the first column so that the counting witness fails.
    std::mt19937_64 rng(allowed ? 11 : 12);
    std::int64_t width = allowed ? 20 : 12;
    std::set<Values> distinct;
    // Counts distinct tuples, not draws. The loop can end because the spaces hold 20^5 = 3200000
    // and 12^5 = 248832 tuples.
    while (distinct.size() < 100000) {
      Values t(Arity);
      for (auto& v : t) v = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(width));
      // Three draws in four are forced to start with 0. Only 12^4 = 20736 distinct tuples can do
      // so, so at least 79264 of the set start with another value.
      if (!allowed && rng() % 4 != 0) t[0] = 0;
      distinct.insert(t);
    }
    Tuples tuples(distinct.begin(), distinct.end());
    // The std::set yields sorted tuples; shuffling gives the constraint an unordered table.
    std::shuffle(tuples.begin(), tuples.end(), rng);
    std::vector<ZovKSRIntVarI*> vars;
    std::vector<ZovKSRIntExpI*> exprs;
    for (std::int64_t j = 0; j < Arity; ++j) {
      vars.push_back(local.make<TestIntVar>(&local, 0, width - 1));
      exprs.push_back(vars.back());
    }
    local.add(ZovTableConstraint(&local, Arity, exprs.data(), setOf(local, tuples, Arity), allowed));
    // Narrow the domains in steps; after each, every domain equals the supported values.
    std::vector<std::pair<int, std::int64_t>> removals;
    for (int k = 0; k < 40; ++k)
      removals.push_back(
          {static_cast<int>(rng() % Arity), static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(width))});
    // Steps run 0, 8, .. 40, making six checks. The first sees the effect of posting alone; the <=
    // adds the one after the last removal, where the inner loop has nothing left to do.
    for (std::size_t step = 0; step <= removals.size(); step += 8) {
      std::vector<Values> domains;
      for (ZovKSRIntVarI* v : vars) domains.push_back(brute::domainOf(v));
      auto expected = expectedDomains(tuples, domains, allowed, width);
      for (std::size_t j = 0; j < vars.size(); ++j)
        EXPECT_EQ(std::set<std::int64_t>(domains[j].begin(), domains[j].end()), expected[j])
            << "variable " << j << " after " << step << " removals";
      for (std::size_t k = step; k < std::min(step + 8, removals.size()); ++k) {
        ZovKSRIntVarI* v = vars[static_cast<std::size_t>(removals[k].first)];
        // A variable with one value left is skipped, since removing that value would empty its
        // domain and fail instead of narrowing.
        if (v->getSize() > 1) v->removeValue(removals[k].second);
      }
    }
  }
}

// Backtracking past a choice point where supports died brings back the same pruning.
TEST(TableTest, SupportsComeBackOnBacktrack) {
  ZovManagerI m;
  m.leaveEditMode();
  // Every value 0 .. 2 occurs in each column, so posting prunes nothing and the pruning happens
  // inside the search. Each of the six distinct tuples is one solution, hence the expected 6.
  Tuples tuples = {{0, 0, 1}, {0, 1, 2}, {1, 1, 0}, {2, 0, 0}, {2, 2, 2}, {1, 2, 1}};
  std::vector<ZovKSRIntVarI*> vars;
  for (int j = 0; j < 3; ++j) vars.push_back(ZovKSRIntVar(&m, 0, 2).getImpl());
  ZovKSRIntExpI* exprs[] = {vars[0], vars[1], vars[2]};
  m.add(ZovTableConstraint(&m, 3, exprs, setOf(m, tuples, 3), true));
  // Enumerate every solution twice in two searches: the second must see restored supports.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(countSolutions(m, ZovKSRGenerate(ZovMakeIntVarArray(&m, 3, vars.data()))), 6);
}

}  // namespace
