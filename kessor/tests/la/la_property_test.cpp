#include <gtest/gtest.h>

#include <random>
#include <ranges>
#include <set>

#include "la_test_support.h"

namespace {

// The objects reachable from the roots (added or kept), found by an independent walk.
std::set<std::int64_t> reachable(const ZovLaModel& model, bool keptToo) {
  std::set<std::int64_t> seen;
  std::vector<const ZovLaObject*> work;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i) {
    const ZovLaObject* o = model.getObject(i);
    if (o && (o->isAdded() || (keptToo && o->isKept()))) work.push_back(o);
  }
  while (!work.empty()) {
    const ZovLaObject* o = work.back();
    work.pop_back();
    if (!seen.insert(o->getIndex()).second) continue;
    for (std::int64_t a = 0; a < o->getArgumentCount(); ++a) work.push_back(o->getArgument(a));
  }
  return seen;
}

std::set<std::int64_t> live(const ZovLaModel& model) {
  std::set<std::int64_t> indexes;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (model.getObject(i)) indexes.insert(i);
  return indexes;
}

// Every users list holds exactly one entry per argument position of a live user.
void expectUsersConsistent(const ZovLaModel& model) {
  std::map<std::pair<const ZovLaObject*, const ZovLaObject*>, int> positions;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (const ZovLaObject* o = model.getObject(i))
      for (std::int64_t a = 0; a < o->getArgumentCount(); ++a) ++positions[{o->getArgument(a), o}];
  std::map<std::pair<const ZovLaObject*, const ZovLaObject*>, int> entries;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (const ZovLaObject* o = model.getObject(i))
      for (std::int64_t u = 0; u < o->getUserCount(); ++u) ++entries[{o, o->getUser(u)}];
  EXPECT_EQ(entries, positions);
}

TEST(LaModelProperty, RandomTreesCloneAndCollectWithoutLeaks) {
  const int ops[] = {ZovLaOp_Plus, ZovLaOp_Times, ZovLaOp_Minus, ZovLaOp_Abs, ZovLaOp_Equal, ZovLaOp_Less};
  const int arities[] = {2, 2, 2, 1, 2, 2};
  MallocAllocator allocator;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CountingModel model;
    std::vector<ZovLaObject*> made;
    int variables = 1 + static_cast<int>(random() % 6);
    for (int v = 0; v < variables; ++v) {
      bool added = random() % 2 == 0;
      made.push_back(added ? static_cast<ZovLaObject*>(model.addIntVar(0, v + 1))
                           : ZovLaIntVar::make(&model, 0, v + 1, 0, nullptr, "v"));
    }
    int calls = 5 + static_cast<int>(random() % 60);
    for (int c = 0; c < calls; ++c) {
      int k = static_cast<int>(random() % 7);
      if (k == 6) {
        made.push_back(ZovLaConstant::make(&model, static_cast<double>(random() % 5) / 2.0));
        continue;
      }
      ZovLaObject* a = made[random() % made.size()];
      ZovLaObject* b = made[random() % made.size()];
      TestCall* call = arities[k] == 1 ? TestCall::make(&model, ops[k], {a}, ZovLaType_IntExpr)
                                       : TestCall::make(&model, ops[k], {a, b}, ZovLaType_IntExpr);
      made.push_back(call);
      if (random() % 4 == 0) model.addObject(call);
      if (random() % 10 == 0) model.keepObject(call);
    }
    expectUsersConsistent(model);

    ZovLaModel* clone = model.clone(allocator);
    EXPECT_EQ(live(*clone), reachable(model, false));
    expectUsersConsistent(*clone);
    for (std::int64_t i : live(*clone)) EXPECT_EQ(clone->getObject(i)->getFlags(), model.getObject(i)->getFlags());

    model.collectGarbage();
    EXPECT_EQ(live(model), reachable(model, true));
    expectUsersConsistent(model);

    // Drop some roots, replace some objects, collect again.
    for (ZovLaObject* object :
         live(model) | std::views::transform([&](std::int64_t i) { return model.getObject(i); })) {
      int r = static_cast<int>(random() % 8);
      if (r == 0 && object->isAdded())
        model.removeObject(object);
      else if (r == 1)
        model.releaseObject(object);
    }
    std::vector<ZovLaObject*> alive;
    for (std::int64_t i : live(model)) alive.push_back(model.getObject(i));
    if (alive.size() >= 2) {
      ZovLaObject* old = alive[random() % alive.size()];
      ZovLaObject* fresh = ZovLaConstant::make(&model, 1.0);
      model.replace(old, fresh);
    }
    model.collectGarbage();
    EXPECT_EQ(live(model), reachable(model, true));
    expectUsersConsistent(model);
    std::int64_t highest = live(model).empty() ? -1 : *live(model).rbegin();
    EXPECT_EQ(model.getNextIndex(), highest + 1);

    clone->resetMembership();
    EXPECT_EQ(live(*clone).size(), 0u);
    ZovDeleteLaModel(allocator, clone);

    model.resetMembership();
    EXPECT_EQ(model.liveObjects(), 0);
    model.clear();
    EXPECT_EQ(model.outstanding(), 0u);
  }
}

}  // namespace
