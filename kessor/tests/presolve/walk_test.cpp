// The bottom-up walk: arguments before users, the stop on infeasibility, and replacements made
// while the walk runs.
#include <algorithm>
#include <map>

#include "presolve_support.h"

namespace {
// Records the order in which the walk hands out objects. Each test passes a callback that appends
// to visited, sometimes changing the model on the way, and then compares positions in that list.
struct Walk : PresolveFixture {
  ZovFastAllocator own;
  // The state takes the address of own, so own has to be declared first: it is then built earlier
  // and destroyed later.
  ZovLaWalkState state{&own};
  std::vector<ZovLaObject*> visited;

  std::int64_t position(const ZovLaObject* o) const {
    auto it = std::find(visited.begin(), visited.end(), o);
    return it == visited.end() ? -1 : it - visited.begin();
  }
  // Every object once, after all the arguments it has when it is visited.
  void expectArgumentsFirst() const {
    for (std::size_t i = 0; i < visited.size(); ++i) {
      const ZovLaObject* o = visited[i];
      EXPECT_EQ(std::count(visited.begin(), visited.end(), o), 1) << describe(o);
      for (std::int64_t k = 0; k < o->getArgumentCount(); ++k)
        EXPECT_LT(position(o->getArgument(k)), static_cast<std::int64_t>(i)) << describe(o);
    }
  }
};
}  // namespace

TEST_F(Walk, VisitsEveryObjectAfterItsArgumentsMostRecentlyReadiedFirst) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  auto* k1 = add(ZovLaLessOrEqual::make(&m, x, y));
  auto* s = ZovLaPlus::make(&m, x, y);
  auto* k2 = add(ZovLaGreaterOrEqual::make(&m, s, x));
  ZovLaWalk(state, m, [&](ZovLaObject* o) { visited.push_back(o); });
  // Ready objects come off like a stack, so y, added last, precedes x. Once both are done, k1 and
  // s are ready and s goes first. That readies k2, which overtakes the waiting k1.
  EXPECT_EQ(visited, (std::vector<ZovLaObject*>{y, x, s, k2, k1}));
  expectArgumentsFirst();
  // The state is released after the walk.
  EXPECT_EQ(state.model, nullptr);
  EXPECT_EQ(state.pending.capacity, 0);
}

TEST_F(Walk, StopsRightAfterTheVisitThatMadeTheModelInconsistent) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  add(ZovLaLessOrEqual::make(&m, x, y));
  auto* s = ZovLaPlus::make(&m, x, y);
  add(ZovLaGreaterOrEqual::make(&m, s, x));
  ZovLaWalk(state, m, [&](ZovLaObject* o) {
    visited.push_back(o);
    // Adding the false constraint makes the model inconsistent in the middle of the walk. k1 is
    // ready by then but must not be visited.
    if (o == s) m.addObject(ZovLaFalse::make(&m));
  });
  EXPECT_EQ(visited, (std::vector<ZovLaObject*>{y, x, s}));

  // Without the stop the walk goes on.
  visited.clear();
  ZovLaWalkState going{&own};
  // The model is still inconsistent from the first walk, so only this flag lets the second one
  // reach all five objects.
  going.stopWhenInfeasible = false;
  ZovLaWalk(going, m, [&](ZovLaObject* o) { visited.push_back(o); });
  EXPECT_GE(visited.size(), 5u);
}

TEST_F(Walk, ReplacementByANewConstantIsVisitedBeforeTheUsersItTakesOver) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaObject* empty = array({});
  auto* sum = ZovLaSum::make(&m, empty);
  auto* plus = ZovLaPlus::make(&m, sum, x);
  auto* k = add(ZovLaLessOrEqual::make(&m, plus, c(4)));
  ZovLaObject* made = nullptr;
  ZovLaWalk(state, m, [&](ZovLaObject* o) {
    visited.push_back(o);
    if (o != sum) return;
    // The constant does not exist when the walk starts. notifyReplaced tells the walk about it
    // after the model has moved the users over, so plus has to wait for the constant.
    made = c(0);
    m.replace(sum, made);
    state.notifyReplaced(sum, made);
  });
  ASSERT_NE(made, nullptr);
  EXPECT_GT(position(made), position(sum));
  EXPECT_GT(position(plus), position(made));
  EXPECT_GT(position(k), position(plus));
  expectArgumentsFirst();
}

TEST_F(Walk, ReplacementByAVisitedObjectReadiesTheUsersWithTheirOtherArguments) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaObject* empty = array({});
  auto* sum = ZovLaSum::make(&m, empty);
  auto* plus = ZovLaPlus::make(&m, sum, y);
  add(ZovLaLessOrEqual::make(&m, plus, x));
  ZovLaWalk(state, m, [&](ZovLaObject* o) {
    visited.push_back(o);
    if (o != sum) return;
    // After this, plus has the arguments x and y. Losing sum must not make it ready while y is
    // still unvisited.
    m.replace(sum, x);
    state.notifyReplaced(sum, x);
  });
  // An unvisited object has position -1, so this shows that the replacement took place.
  EXPECT_EQ(position(sum) >= 0, true);
  EXPECT_GT(position(plus), position(x));
  EXPECT_GT(position(plus), position(y));
  expectArgumentsFirst();
}

TEST_F(Walk, EmptyModelIsNotWalked) {
  ZovLaWalk(state, m, [&](ZovLaObject* o) { visited.push_back(o); });
  EXPECT_TRUE(visited.empty());
}
