/*
 * Grows random object graphs from a seed and compares the state of the model with answers worked
 * out again by plain walks over the table. One test checks reachability, users lists and cloning
 * through several collections; the other checks type codes before and after a variable changes
 * from integer to float. Each round clones the model, changes model or clone, then empties both
 * and checks that no memory stays in use. The seed is put in the trace, so a failing round can be
 * run again alone.
 */
#include <gtest/gtest.h>

#include <random>
#include <ranges>
#include <set>

#include "la_test_support.h"
#include "sweep_seeds.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"

namespace {

// The objects reachable from the roots (added or kept), found by an independent walk.
std::set<std::int64_t> reachable(const ZovLaModel& model, bool keptToo) {
  // With keptToo false the result is what a clone must hold; with true it is what a collection
  // must leave.
  std::set<std::int64_t> seen;
  std::vector<const ZovLaObject*> work;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i) {
    const ZovLaObject* o = model.getObject(i);
    if (o && (o->isAdded() || (keptToo && o->isKept()))) work.push_back(o);
  }
  while (!work.empty()) {
    const ZovLaObject* o = work.back();
    work.pop_back();
    // A shared object can be pushed once per position that holds it; only its first visit goes on
    // to its arguments.
    if (!seen.insert(o->getIndex()).second) continue;
    for (std::int64_t a = 0; a < o->getArgumentCount(); ++a) work.push_back(o->getArgument(a));
  }
  return seen;
}

std::set<std::int64_t> live(const ZovLaModel& model) {
  // The set is sorted, so its last element is the highest index in use, which the first test
  // relies on.
  std::set<std::int64_t> indexes;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (model.getObject(i)) indexes.insert(i);
  return indexes;
}

// Every users list holds exactly one entry per argument position of a live user.
void expectUsersConsistent(const ZovLaModel& model) {
  // Keyed by argument and user, with the number of positions as the value: Plus(a, a) gives 2 for
  // the pair of a and the call.
  std::map<std::pair<const ZovLaObject*, const ZovLaObject*>, int> positions;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (const ZovLaObject* o = model.getObject(i))
      for (std::int64_t a = 0; a < o->getArgumentCount(); ++a) ++positions[{o->getArgument(a), o}];
  // The same pairs read from the other side, through the users lists. Comparing the whole maps
  // finds missing entries as well as stale or doubled ones.
  std::map<std::pair<const ZovLaObject*, const ZovLaObject*>, int> entries;
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (const ZovLaObject* o = model.getObject(i))
      for (std::int64_t u = 0; u < o->getUserCount(); ++u) ++entries[{o, o->getUser(u)}];
  EXPECT_EQ(entries, positions);
}

TEST(LaModelProperty, RandomTreesCloneAndCollectWithoutLeaks) {
  // ops and arities run in parallel: position 3, Abs, is the only one that takes a single
  // argument.
  const int ops[] = {ZovLaOp_Plus, ZovLaOp_Times, ZovLaOp_Minus, ZovLaOp_Abs, ZovLaOp_Equal, ZovLaOp_Less};
  const int arities[] = {2, 2, 2, 1, 2, 2};
  // Declared outside the loop because each clone is made from it and handed back to it.
  MallocAllocator allocator;
  const auto [first, seeds] = sweepSeeds(1, 30);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CountingModel model;
    std::vector<ZovLaObject*> made;
    int variables = 1 + static_cast<int>(random() % 6);
    for (int v = 0; v < variables; ++v) {
      bool added = random() % 2 == 0;
      // About half the variables are not added, so they survive a collection only if some rooted
      // call reaches them.
      made.push_back(added ? static_cast<ZovLaObject*>(model.addIntVar(0, v + 1))
                           : ZovLaIntVar::make(&model, 0, v + 1, 0, nullptr, "v"));
    }
    int calls = 5 + static_cast<int>(random() % 60);
    for (int c = 0; c < calls; ++c) {
      // 0 to 5 pick an operation and 6 makes a constant, one of 0, 0.5, 1, 1.5 or 2.
      int k = static_cast<int>(random() % 7);
      if (k == 6) {
        made.push_back(ZovLaConstant::make(&model, static_cast<double>(random() % 5) / 2.0));
        continue;
      }
      // Operands come only from objects already made, so the graph has no cycles. a and b can be
      // the same object, which gives users lists with repeated entries.
      ZovLaObject* a = made[random() % made.size()];
      ZovLaObject* b = made[random() % made.size()];
      TestCall* call = arities[k] == 1 ? TestCall::make(&model, ops[k], {a}, ZovLaType_IntExpr)
                                       : TestCall::make(&model, ops[k], {a, b}, ZovLaType_IntExpr);
      made.push_back(call);
      // The two draws are independent, so a call can be added, kept, both or neither.
      if (random() % 4 == 0) model.addObject(call);
      if (random() % 10 == 0) model.keepObject(call);
    }
    expectUsersConsistent(model);

    ZovLaModel* clone = model.clone(allocator);
    // A clone takes what the added objects reach; an object that is only kept stays behind.
    // Indexes are preserved, which is why the two sets can be compared and the flags matched slot
    // by slot.
    EXPECT_EQ(live(*clone), reachable(model, false));
    expectUsersConsistent(*clone);
    for (std::int64_t i : live(*clone)) EXPECT_EQ(clone->getObject(i)->getFlags(), model.getObject(i)->getFlags());

    model.collectGarbage();
    EXPECT_EQ(live(model), reachable(model, true));
    expectUsersConsistent(model);

    // Drop some roots, replace some objects, collect again.
    for (ZovLaObject* object :
         live(model) | std::views::transform([&](std::int64_t i) { return model.getObject(i); })) {
      // 0 removes an added object, 1 releases any object whether it was kept or not, and the other
      // six values leave it alone.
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
      // The constant starts without a root, so it survives the next collection only if it takes
      // over an added mark or a user that is still reachable.
      ZovLaObject* fresh = ZovLaConstant::make(&model, 1.0);
      model.replace(old, fresh);
    }
    model.collectGarbage();
    EXPECT_EQ(live(model), reachable(model, true));
    expectUsersConsistent(model);
    // With nothing alive, -1 makes the expected next index 0.
    std::int64_t highest = live(model).empty() ? -1 : *live(model).rbegin();
    EXPECT_EQ(model.getNextIndex(), highest + 1);

    // The model still holds its objects here, so the clone has to be emptied without help from it.
    clone->resetMembership();
    EXPECT_EQ(live(*clone).size(), 0u);
    // With the memory manager off every block is counted: only the allocator's first block is left.
    if (!clone->isPooling()) {
      EXPECT_EQ(clone->getCurrentUsage(), ZovFastAllocator::BlockBytes);
    }
    ZovDeleteLaModel(allocator, clone);

    model.resetMembership();
    EXPECT_EQ(model.liveObjects(), 0);
    model.clear();
    EXPECT_EQ(model.outstanding(), 0u);
  }
}

// The type an expression must have, computed from the variables and constants up.
int expectedType(const ZovLaObject* o) {
  switch (o->getOpCode()) {
    case ZovLaOp_IntVar:
      return ZovLaType_IntVar;
    case ZovLaOp_FloatVar:
      return ZovLaType_FloatExpr;
    case ZovLaOp_Constant:
      // The value decides, not the way it is stored: 2.0 is an integer constant and 0.5 a float
      // one.
      return ZovLaIsIntegral(static_cast<const ZovLaConstant*>(o)->getValue()) ? ZovLaType_Int : ZovLaType_Float;
    case ZovLaOp_Equal:
    case ZovLaOp_Less:
      return ZovLaType_BoolExpr;
    default: {
      bool integral = true;
      for (std::int64_t a = 0; a < o->getArgumentCount(); ++a) {
        int t = expectedType(o->getArgument(a));
        // One non-integral argument is enough: x + 0.5 is a float expression, and x * 1.0 stays an
        // integer one for an integer x. Comparisons never become arguments in this test, so their
        // boolean type is left out.
        integral = integral && (t == ZovLaType_Int || t == ZovLaType_IntVar || t == ZovLaType_IntExpr);
      }
      return integral ? ZovLaType_IntExpr : ZovLaType_FloatExpr;
    }
  }
}

void expectTypes(const ZovLaModel& model) {
  for (std::int64_t i = 0; i < model.getTableSize(); ++i)
    if (const ZovLaObject* o = model.getObject(i)) {
      EXPECT_EQ(o->getTypeCode(), expectedType(o)) << i;
    }
}

TEST(LaModelProperty, RandomExpressionsAreTypedAndRetypedThroughTheCatalog) {
  MallocAllocator allocator;
  ZovMessageManager diagnostics(nullptr, 2);
  const auto [first, seeds] = sweepSeeds(1, 30);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CountingModel model(&diagnostics);
    // terms grows with each expression and feeds the operands; variables keeps just the four
    // leaves, one of which is replaced in the clone.
    std::vector<ZovLaObject*> terms;
    std::vector<ZovLaObject*> variables;
    for (int v = 0; v < 4; ++v) {
      ZovLaObject* x = random() % 4 == 0 ? static_cast<ZovLaObject*>(model.addFloatVar(0.0, 2.5))
                                         : static_cast<ZovLaObject*>(model.addIntVar(0, 9));
      terms.push_back(x);
      variables.push_back(x);
    }
    int calls = 5 + static_cast<int>(random() % 40);
    for (int c = 0; c < calls; ++c) {
      ZovLaObject* a = terms[random() % terms.size()];
      ZovLaObject* b = terms[random() % terms.size()];
      switch (random() % 7) {
        case 0:
          terms.push_back(ZovLaPlus::make(&model, a, b));
          break;
        case 1:
          terms.push_back(ZovLaMinus::make(&model, a, b));
          break;
        case 2:
          terms.push_back(ZovLaTimes::make(&model, a, b));
          break;
        case 3:
          terms.push_back(ZovLaAbs::make(&model, a));
          break;
        case 4:
          terms.push_back(ZovLaConstant::make(&model, static_cast<double>(random() % 5) / 2.0));
          break;
        case 5:
          // Comparisons are added as roots but not put in terms, so they stay on top of the graph.
          model.addObject(ZovLaEqual::make(&model, a, b));
          break;
        default:
          model.addObject(ZovLaLess::make(&model, a, b));
      }
    }
    expectTypes(model);
    EXPECT_EQ(diagnostics.getNbErrors(), 0);

    ZovLaModel* clone = model.clone(allocator);
    expectTypes(*clone);
    // An integer variable becomes a float one: the types above it follow.
    for (ZovLaObject* x : variables) {
      // The clone keeps the indexes of the model, so the index of x finds its copy.
      ZovLaObject* copy = clone->getObject(x->getIndex());
      // Float variables are passed over, and the loop ends after the first replacement. If all
      // four are floats, nothing is replaced and the types must simply still hold.
      if (!copy || copy->getOpCode() != ZovLaOp_IntVar) continue;
      clone->replace(copy, ZovLaFloatVar::make(clone, 0.0, 1.0));
      break;
    }
    expectTypes(*clone);
    clone->collectGarbage();
    expectUsersConsistent(*clone);
    clone->resetMembership();
    if (!clone->isPooling()) {
      EXPECT_EQ(clone->getCurrentUsage(), ZovFastAllocator::BlockBytes);
    }
    ZovDeleteLaModel(allocator, clone);

    model.resetMembership();
    EXPECT_EQ(model.liveObjects(), 0);
    model.clear();
    EXPECT_EQ(model.outstanding(), 0u);
  }
}

}  // namespace
