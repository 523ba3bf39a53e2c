// The presolve passes over interval variables: domains, forbidden times, presence logic, forbidden
// times passed to alternatives, and alternative expressions found in sums of presences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/functions.h"

namespace {

using Windows = ZovLaForbidTimesTransformer::Windows;

struct IntervalPasses : PresolveFixture {
  // Optional unless present is set: the flags false, true leave both outcomes open, which the
  // presence tests need. Lengths start at 0.
  ZovLaIntervalVar* interval(const char* name, bool present = false) {
    return ZovLaIntervalVar::make(&m, 0, 100, 0, 200, 0, 100, 0, 100, present, true, nullptr, 100, name);
  }
  ZovLaObject* presence(ZovLaIntervalVar* v) { return ZovLaIntervalPresence::make(&m, v); }
  ZovLaIntervalVarArray* array(std::vector<ZovLaObject*> items) {
    return ZovLaIntervalVarArray::make(&m, static_cast<std::int64_t>(items.size()), items.data());
  }
  ZovLaObject* windows(const Windows& w) {
    std::vector<std::int64_t> v;
    // Flattens the pairs, so {0, 5}, {3, 8} becomes 0 5 3 8. The count passed on below is the
    // number of windows, not of values.
    for (const auto& p : w) v.insert(v.end(), {p.first, p.second});
    return ZovLaIntervalArray::make(&m, static_cast<std::int64_t>(w.size()), v.data());
  }
  // The forbidden-times constraints on x of a kind, as their window lists.
  std::vector<Windows> forbidsOf(const ZovLaObject* x, int kind) {
    // One entry per constraint, in the order the model yields them, so a result with a single
    // entry also shows that several constraints became one.
    std::vector<Windows> out;
    for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it) {
      if ((*it)->getOpCode() != ZovLaOp_ForbidTimes || (*it)->getArgument(0) != x || (*it)->getSubKind() != kind)
        continue;
      Windows w;
      // The cast is unchecked and expects a window list. Constraints made from step functions can
      // therefore be read only after the pass has converted them.
      const ZovsIntervalArrayI* a = static_cast<ZovLaIntervalArray*>((*it)->getArgument(1))->getFunction();
      for (std::int64_t i = 0; i < a->getCount(); ++i) w.emplace_back(a->getRecord(i).start, a->getRecord(i).end);
      out.push_back(w);
    }
    return out;
  }
};

// ---- forbidden times ---------------------------------------------------------------------------------

TEST_F(IntervalPasses, ZeroStepsOfStepFunctions) {
  // Each value holds from its point up to the next one, and the last holds up to ZovLaIntervalMax.
  // Points 10 and 20 with values 0 and 1 thus give the zero window 10 to 20.
  struct Row {
    std::vector<std::int64_t> points, values;
    Windows zero;
  };
  const Row rows[] = {
      {{ZovLaIntervalMin, 10, 20}, {1, 0, 1}, {{10, 20}}},
      {{ZovLaIntervalMin, 10}, {1, 2}, {}},
      {{ZovLaIntervalMin, 10, 20}, {0, 1, 0}, {{ZovLaIntervalMin, 10}, {20, ZovLaIntervalMax}}},
      // The value before the first point is 0.
      {{0, 10}, {1, 2}, {{ZovLaIntervalMin, 0}}},
  };
  for (const Row& r : rows) {
    auto* f = ZovLaStepFunction::make(&m, static_cast<std::int64_t>(r.points.size()), r.points.data(), r.values.data());
    EXPECT_EQ(ZovLaForbidTimesTransformer::zeroSteps(*f->getFunction()), r.zero);
  }
}

// Covers overlap, windows that only touch (0 to 5 and 5 to 9 join), unsorted input, and a window
// inside another, where the larger end must survive: 0 to 10 with 2 to 3 still ends at 10.
TEST_F(IntervalPasses, UnionOfWindowLists) {
  struct Row {
    Windows in, out;
  };
  const Row rows[] = {
      {{{0, 5}, {3, 8}, {20, 30}}, {{0, 8}, {20, 30}}},
      {{{0, 5}, {5, 9}}, {{0, 9}}},
      {{{20, 30}, {0, 5}}, {{0, 5}, {20, 30}}},
      {{{0, 10}, {2, 3}}, {{0, 10}}},
  };
  for (const Row& r : rows) EXPECT_EQ(ZovLaForbidTimesTransformer::merge(r.in), r.out);
}

TEST_F(IntervalPasses, ForbiddenTimesBecomeMergedWindowLists) {
  ZovLaIntervalVar* x = interval("x");
  // The first function is 0 from 10 to 20 and the second is 1 everywhere, so it forbids nothing.
  std::vector<std::int64_t> points{ZovLaIntervalMin, 10, 20}, values{1, 0, 1}, never{ZovLaIntervalMin}, one{1};
  auto* f = ZovLaStepFunction::make(&m, 3, points.data(), values.data());
  auto* g = ZovLaStepFunction::make(&m, 1, never.data(), one.data());
  // The second argument is the kind, and windows merge only within a kind. If kinds 1 and 0 were
  // joined, 10 to 20 would touch 20 to 30 and the separate lists checked below could not result.
  add(ZovLaForbidTimes::make(&m, 1, x, f));
  add(ZovLaForbidTimes::make(&m, 2, x, g));
  add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, x, windows({{0, 5}})));
  add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, x, windows({{3, 8}, {20, 30}})));
  run<ZovLaForbidTimesTransformer>();
  EXPECT_EQ(forbidsOf(x, 1), (std::vector<Windows>{{{10, 20}}}));
  EXPECT_EQ(forbidsOf(x, 2), (std::vector<Windows>{}));  // never 0: gone
  EXPECT_EQ(forbidsOf(x, 0), (std::vector<Windows>{{{0, 8}, {20, 30}}}));
}

TEST_F(IntervalPasses, IntervalsWithTheSameListsShareOneUnion) {
  ZovLaIntervalVar* x = interval("x");
  ZovLaIntervalVar* y = interval("y");
  // Both intervals get the same two list objects, not just equal windows; this is the situation in
  // which the union is shared.
  ZovLaObject* first = windows({{0, 5}});
  ZovLaObject* second = windows({{5, 9}});
  for (ZovLaIntervalVar* v : {x, y}) {
    add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, v, first));
    add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, v, second));
  }
  run<ZovLaForbidTimesTransformer>();
  EXPECT_EQ(forbidsOf(x, 0), (std::vector<Windows>{{{0, 9}}}));
  EXPECT_EQ(forbidsOf(y, 0), (std::vector<Windows>{{{0, 9}}}));
  // forbidsOf copies the windows out and loses their identity, so the list objects are collected
  // here: slot 0 for x, slot 1 for y. The checks above have already established one constraint for
  // each.
  const ZovLaObject* lists[2] = {};
  for (ZovLaModel::AddedObjectIterator it(m); it.ok(); ++it)
    if ((*it)->getOpCode() == ZovLaOp_ForbidTimes) lists[(*it)->getArgument(0) == x ? 0 : 1] = (*it)->getArgument(1);
  EXPECT_EQ(lists[0], lists[1]);
}

// ---- presence logic ------------------------------------------------------------------------------

TEST_F(IntervalPasses, PresenceLogicBecomesPresenceRelations) {
  // Presences are 0-1 values, so comparisons read as logic: a >= b says that b implies a. The
  // table fixes the kind of relation and also which interval comes first, since an implication
  // changes its meaning when its arguments are swapped.
  enum Op { Eq, Ne, Ge, Le, OrOp, IfThen };
  struct Row {
    const char* what;
    Op op;
    bool notA, notB;
    int kind;
    bool firstIsA;
  };
  // In the >= rows the right side becomes the premise. For a >= not b, absent b forces a, which is
  // a or b with b first. For not a >= not b, absent b forces absent a; turned round, a implies b,
  // so a comes first again.
  const Row rows[] = {
      {"a = b", Eq, false, false, ZovLaItvImplication::Equivalence, true},
      {"a = not b", Eq, false, true, ZovLaItvImplication::Opposite, true},
      {"a != b", Ne, false, false, ZovLaItvImplication::Opposite, true},
      {"a >= b", Ge, false, false, ZovLaItvImplication::Implies, false},
      {"not a >= b", Ge, true, false, ZovLaItvImplication::ImpliesNot, false},
      {"a >= not b", Ge, false, true, ZovLaItvImplication::Or, false},
      {"not a >= not b", Ge, true, true, ZovLaItvImplication::Implies, true},
      {"a <= b", Le, false, false, ZovLaItvImplication::Implies, true},
      {"a => b", IfThen, false, false, ZovLaItvImplication::Implies, true},
      {"a or b", OrOp, false, false, ZovLaItvImplication::Or, true},
      {"not a or b", OrOp, true, false, ZovLaItvImplication::Implies, true},
      {"not a or not b", OrOp, true, true, ZovLaItvImplication::ImpliesNot, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PresolveWorld w;
    auto* a = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "a");
    auto* b = ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, "b");
    ZovLaObject* pa = ZovLaIntervalPresence::make(&w.m, a);
    ZovLaObject* pb = ZovLaIntervalPresence::make(&w.m, b);
    if (r.notA) pa = ZovLaNot::make(&w.m, pa);
    if (r.notB) pb = ZovLaNot::make(&w.m, pb);
    // The casts give the branches of the conditional chain one common pointer type.
    ZovLaObject* made = r.op == Eq     ? static_cast<ZovLaObject*>(ZovLaEqual::make(&w.m, pa, pb))
                        : r.op == Ne   ? static_cast<ZovLaObject*>(ZovLaDiff::make(&w.m, pa, pb))
                        : r.op == Ge   ? static_cast<ZovLaObject*>(ZovLaGreaterOrEqual::make(&w.m, pa, pb))
                        : r.op == Le   ? static_cast<ZovLaObject*>(ZovLaLessOrEqual::make(&w.m, pa, pb))
                        : r.op == OrOp ? static_cast<ZovLaObject*>(ZovLaOr::make(&w.m, pa, pb))
                                       : static_cast<ZovLaObject*>(ZovLaIfThen::make(&w.m, pa, pb));
    w.add(made);
    w.run<ZovLaLogNetAggregator>();
    const ZovLaObject* found = nullptr;
    for (ZovLaModel::AddedObjectIterator it(w.m); it.ok(); ++it)
      if ((*it)->getOpCode() == ZovLaOp_ItvImplication) found = *it;
    // Fatal, because the checks below dereference the relation.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getSubKind(), r.kind);
    EXPECT_EQ(found->getArgument(0), r.firstIsA ? a : b);
    EXPECT_EQ(found->getArgument(1), r.firstIsA ? b : a);
    // The two intervals and the relation are all that is left.
    EXPECT_EQ(w.constraints().size(), 3u);
  }
}

// A presence added as a constraint of its own leaves nothing to relate, so the pass writes it into
// the interval's domain. The final list shows that both constraints are gone and just the
// intervals remain.
TEST_F(IntervalPasses, TopLevelPresencesFixTheIntervals) {
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  add(presence(a));
  add(ZovLaNot::make(&m, presence(b)));
  run<ZovLaLogNetAggregator>();
  EXPECT_TRUE(a->isPresent());
  EXPECT_TRUE(b->isAbsent());
  EXPECT_EQ(constraints(), (std::vector<std::string>{"a", "b"}));
}

// ---- domains -------------------------------------------------------------------------------------

TEST_F(IntervalPasses, DomainsAreMadeConsistent) {
  // Start 0..100, end 0..50 and length 5 do not agree with each other. The latest start becomes 50
  // - 5 = 45 and the earliest end 0 + 5 = 5.
  auto* x = ZovLaIntervalVar::make(&m, 0, 100, 0, 50, 5, 5, 5, 5, true, true, nullptr, 100, "x");
  run<ZovLaIntervalVarDomainUpdater>();
  EXPECT_EQ(x->getStartMax(), 45);
  EXPECT_EQ(x->getEndMin(), 5);
}

// ---- forbidden times of alternatives --------------------------------------------------------------

TEST_F(IntervalPasses, MastersPassTheirForbiddenTimesDown) {
  // Two levels of alternatives: top chooses between mid and own, and mid has leaf as its member.
  // The leaf can only get the window 10 to 20 if mid receives it from top and hands it on.
  ZovLaIntervalVar* top = interval("top", true);
  ZovLaIntervalVar* mid = interval("mid");
  ZovLaIntervalVar* own = interval("own");
  ZovLaIntervalVar* leaf = interval("leaf");
  ZovLaObject* f = windows({{10, 20}});
  ZovLaObject* g = windows({{50, 60}});
  add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, top, f));
  // A member with a list of its own keeps just that list: 10 to 20 from top is not added to it.
  add(ZovLaForbidTimes::makeForIntervalArray(&m, 0, own, g));
  add(ZovLaAlternative::make(&m, top, array({mid, own}), nullptr));
  add(ZovLaAlternative::make(&m, mid, array({leaf}), nullptr));
  run<ZovLaAlternativeWithForbidTransformer>();
  EXPECT_EQ(forbidsOf(mid, 0), (std::vector<Windows>{{{10, 20}}}));
  EXPECT_EQ(forbidsOf(own, 0), (std::vector<Windows>{{{50, 60}}}));   // its own only
  EXPECT_EQ(forbidsOf(leaf, 0), (std::vector<Windows>{{{10, 20}}}));  // through mid
  EXPECT_EQ(forbidsOf(leaf, 1), (std::vector<Windows>{}));
}

// ---- alternative expressions ---------------------------------------------------------------------

TEST_F(IntervalPasses, WeightedPresencesBecomeAnAlternativeExpression) {
  // Without a cardinality, a present master has exactly one present member, so the weighted sum
  // equals that member's weight: with weights 3, 5, 7 and a2 chosen it is 5. This is why one
  // expression with a value per member can replace the terms.
  struct Row {
    const char* what;
    std::vector<double> weights;
    ZovLaObject* cardinality;  // null: none
    bool replaced;
    const char* values;
  };
  // Values print with a leading f when they are not all integral. A member without a term gets the
  // value 0, as a3 does in the second row, but a single presence term is left as it is.
  const Row rows[] = {
      {"integral weights", {3, 5, 7}, nullptr, true, "[3 5 7]"},
      {"fractional weights", {0.5, 1, 0}, nullptr, true, "f[0.5 1 0]"},
      {"one presence term", {3, 0, 0}, nullptr, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PresolveWorld w;
    auto make = [&](const char* name) {
      return ZovLaIntervalVar::make(&w.m, 0, 100, 0, 200, 0, 100, 0, 100, false, true, nullptr, 100, name);
    };
    ZovLaIntervalVar* master = make("m");
    std::vector<ZovLaObject*> members{make("a1"), make("a2"), make("a3")};
    w.add(ZovLaAlternative::make(&w.m, master, ZovLaIntervalVarArray::make(&w.m, 3, members.data()), nullptr));
    ZovLaIntVar* z = w.var("z", 0, 9);
    // Starting from z puts an unrelated term in the sum, so the pass has to pick the presence
    // terms out of a larger expression.
    ZovLaObject* sum = z;
    // A weight of 0 adds no term at all, which is how the rows vary the number of presence terms.
    for (int i = 0; i < 3; ++i)
      if (r.weights[i] != 0)
        sum = ZovLaPlus::make(
            &w.m,
            ZovLaTimes::make(&w.m, w.c(r.weights[i]),
                             ZovLaIntervalPresence::make(&w.m, static_cast<ZovLaIntervalVar*>(members[i]))),
            sum);
    w.add(ZovLaLessOrEqual::make(&w.m, sum, w.c(10)));
    w.run<ZovLaAlternativeExprSeeker>();
    std::vector<std::string> all = w.constraints();
    std::string text;
    for (const std::string& s : all) text += s + ";";
    EXPECT_EQ(text.find("AlternativeExpr(m, IntervalVarArray(a1, a2, a3), " + std::string(r.values) + ")") !=
                  std::string::npos,
              r.replaced)
        << text;
    // Finding the new expression is not enough: after a replacement no presence term may remain,
    // or its weight would be counted twice.
    EXPECT_EQ(text.find("IntervalPresence") == std::string::npos, r.replaced) << text;
  }
}

// With two members present at once, the weights 2 and 4 add up to 6, which is neither member's
// value, so one value per chosen member cannot express the sum.
TEST_F(IntervalPasses, AlternativesOfCardinalityTwoAreNotUsed) {
  ZovLaIntervalVar* master = interval("m");
  std::vector<ZovLaObject*> members{interval("a1"), interval("a2")};
  add(ZovLaAlternative::make(&m, master, array(members), c(2)));
  ZovLaObject* sum =
      ZovLaPlus::make(&m, ZovLaTimes::make(&m, c(2), presence(static_cast<ZovLaIntervalVar*>(members[0]))),
                      ZovLaTimes::make(&m, c(4), presence(static_cast<ZovLaIntervalVar*>(members[1]))));
  add(ZovLaLessOrEqual::make(&m, sum, c(10)));
  run<ZovLaAlternativeExprSeeker>();
  std::string text;
  for (const std::string& s : constraints()) text += s + ";";
  EXPECT_EQ(text.find("AlternativeExpr"), std::string::npos) << text;
}

}  // namespace
