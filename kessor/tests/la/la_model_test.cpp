/*
 * Builds small object graphs by hand and checks the bookkeeping that ZovLaModel does on them:
 * index slots, names, locations, users lists, added and kept marks, type codes and messages. Tests
 * make objects, turn some into roots with addObject or keepObject, then replace, remove or
 * collect, and read the outcome back through argumentsOf, usersOf and the counters. addIntVar
 * gives a variable that is already added, while ZovLaIntVar::make gives one that is not, and the
 * expected survivors of a collection rest on that difference. Literal indexes follow the order of
 * creation, so an extra object made early in a test shifts those after it. Where messages are
 * checked, the ZovMessageManager is declared before the model that points to it and so outlives
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "la_test_support.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"

namespace {

// The column is fixed at 3, which the first test reads back; only file and line vary between
// calls.
ZovLaLocation here(const char* file, std::int64_t line) { return ZovLaLocation{file, line, 3, nullptr, -1}; }

// Making an object consumes the pending location: the first constant gets it, and the second is
// made with none. A location therefore has to be set again before each object that needs one.
TEST(LaModel, CurrentLocationGoesToTheNextObjectOnly) {
  CountingModel model;
  model.setCurrentLocation(here("m.cpo", 7));
  ZovLaConstant* located = ZovLaConstant::make(&model, 1.0);
  // Checked between the two makes, to show that the first make cleared the location rather than
  // the second.
  EXPECT_FALSE(model.getCurrentLocation().isKnown());
  ZovLaConstant* plain = ZovLaConstant::make(&model, 2.0);
  ZovLaLocation l = model.getLocation(located->getIndex());
  EXPECT_STREQ(l.file, "m.cpo");
  EXPECT_EQ(l.line, 7);
  EXPECT_EQ(l.column, 3);
  EXPECT_FALSE(model.getLocation(plain->getIndex()).isKnown());
  // An index beyond the table has the empty record.
  ZovLaLocation beyond = model.getLocation(1000);
  EXPECT_EQ(beyond.file, nullptr);
  EXPECT_EQ(beyond.line, -1);
  EXPECT_EQ(beyond.sourceLine, -1);
}

// Indexes are handed out from 0 in order of creation, and getNextIndex is one past the last slot
// in use, here 2 after slots 0 and 1.
TEST(LaModel, IndexesNamesAndCounters) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 9, 0, nullptr, "x");
  ZovLaIntVar* y = model.addIntVar(0, 9);
  EXPECT_EQ(x->getIndex(), 0);
  EXPECT_EQ(y->getIndex(), 1);
  EXPECT_EQ(model.getNextIndex(), 2);
  EXPECT_STREQ(model.getName(*x), "x");
  EXPECT_EQ(model.getName(*y), nullptr);
  model.setName(x, "renamed");
  EXPECT_STREQ(model.getName(*x), "renamed");
  // A null name removes the entry, so the object reads like y, which never had a name.
  model.setName(x, nullptr);
  EXPECT_EQ(model.getName(*x), nullptr);
  EXPECT_EQ(model.getOpCodeCount(ZovLaOp_IntVar), 2u);
  EXPECT_EQ(model.getObject(0), x);
  // An index past the slots in use gives null, so callers can probe without checking the range
  // first.
  EXPECT_EQ(model.getObject(5), nullptr);
}

// Users lists count positions, not distinct users: Plus(a, a) puts two entries for the same call
// in the list of a. Code that walks a users list has to expect such repeats.
TEST(LaModel, UserOfAnArgumentTwiceIsListedTwiceAndReplacingMovesBoth) {
  CountingModel model;
  ZovLaIntVar* a = model.addIntVar(0, 9);
  ZovLaIntVar* b = model.addIntVar(0, 9);
  TestCall* twice = TestCall::make(&model, ZovLaOp_Plus, {a, a}, ZovLaType_IntExpr);
  model.addObject(twice);
  EXPECT_EQ(usersOf(a), (std::vector<ZovLaObject*>{twice, twice}));
  // replace reaches every user of a. Both entries move to the list of b, and a is left with no
  // users.
  model.replace(a, b);
  EXPECT_EQ(argumentsOf(twice), (std::vector<ZovLaObject*>{b, b}));
  EXPECT_EQ(usersOf(b), (std::vector<ZovLaObject*>{twice, twice}));
  EXPECT_EQ(a->getUserCount(), 0);

  // In one user only: both positions move, and the user is listed once per position.
  TestCall* other = TestCall::make(&model, ZovLaOp_Times, {b, b}, ZovLaType_IntExpr);
  model.addObject(other);
  // replaceArgument changes just the user it is given. b has four entries before the call, two
  // from each user, and keeps the two that belong to twice.
  model.replaceArgument(other, b, a);
  EXPECT_EQ(argumentsOf(other), (std::vector<ZovLaObject*>{a, a}));
  EXPECT_EQ(usersOf(a), (std::vector<ZovLaObject*>{other, other}));
  EXPECT_EQ(usersOf(b), (std::vector<ZovLaObject*>{twice, twice}));
}

// Two users, one with some arguments twice, their objects replaced one by one in several orders:
// after each replacement every position follows a plain substitution, and the users lists hold one
// entry per position.
TEST(LaModel, ReplacingArgumentsOneByOneInAnyOrderReachesEveryPosition) {
  // Each number picks the variable for that position. Variable 1 stands twice in each list, so its
  // replacement must end with four users entries; variable 0 has two, both in the first user, and
  // variable 7 has one in each user.
  const std::vector<int> first = {0, 1, 2, 1, 3, 4, 5, 0, 6, 7}, second = {1, 7, 1};
  std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}};
  // The fixed seed makes the four shuffled orders repeat from run to run, so a failing order can
  // be reproduced.
  std::mt19937 random(3);
  for (int k = 0; k < 4; ++k) {
    orders.push_back(orders[0]);
    std::shuffle(orders.back().begin(), orders.back().end(), random);
  }
  for (const std::vector<int>& order : orders) {
    // Each order starts from a new model, because the previous order has replaced all the old
    // variables.
    CountingModel model;
    std::vector<ZovLaObject*> old, fresh;
    for (int i = 0; i < 8; ++i) old.push_back(model.addIntVar(0, 9));
    for (int i = 0; i < 8; ++i) fresh.push_back(model.addIntVar(0, 9));
    auto user = [&](const std::vector<int>& positions) {
      std::vector<ZovLaObject*> operands;
      for (int i : positions) operands.push_back(old[i]);
      // The operand count is known only at run time, so the call goes through ZovLaMake with a
      // size and a pointer instead of the braced list that TestCall::make is given elsewhere.
      ZovLaObject* made = ZovLaMake<TestCall>(&model, ZovLaOp_Plus, static_cast<std::int64_t>(operands.size()),
                                              operands.data(), ZovLaType_IntExpr, nullptr);
      model.addObject(made);
      return made;
    };
    ZovLaObject* a = user(first);
    ZovLaObject* b = user(second);
    // The expected arguments are copied before the first replacement and then updated by
    // std::replace in step with the model, so they never depend on what the model did.
    std::vector<ZovLaObject*> expectA = argumentsOf(a), expectB = argumentsOf(b);
    for (int i : order) {
      model.replace(old[i], fresh[i]);
      std::replace(expectA.begin(), expectA.end(), old[i], fresh[i]);
      std::replace(expectB.begin(), expectB.end(), old[i], fresh[i]);
      // Fatal checks, since later steps build on these argument lists and would only repeat the
      // first mismatch.
      ASSERT_EQ(argumentsOf(a), expectA);
      ASSERT_EQ(argumentsOf(b), expectB);
      EXPECT_EQ(old[i]->getUserCount(), 0);
      // Number of positions that held old[i] over both users. The fresh variable had no users
      // before, so its list must have exactly this length.
      const auto uses = std::count(first.begin(), first.end(), i) + std::count(second.begin(), second.end(), i);
      EXPECT_EQ(static_cast<std::int64_t>(usersOf(fresh[i]).size()), uses);
    }
  }
}

// An added constraint that is replaced hands its root status to the new object, so the model goes
// on stating one constraint in its place. A variable keeps its own mark, and its replacement does
// not gain one.
TEST(LaModel, ReplacingMovesTheAddedMarkOfConstraintsNotOfVariables) {
  // The two flags give the expected isAdded of each object after replace: false and true when the
  // mark moves, true and false when it stays.
  struct Case {
    const char* what;
    bool variable;
    bool oldAddedAfter;
    bool newAddedAfter;
  };
  const Case cases[] = {{"constraint", false, false, true}, {"integer variable", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingModel model;
    ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 5);
    // The cast gives both branches of the conditional a common pointer type, which ZovLaIntVar and
    // TestCall do not offer by themselves.
    ZovLaObject* oldObject = c.variable ? static_cast<ZovLaObject*>(model.addIntVar(0, 5))
                                        : TestCall::make(&model, ZovLaOp_Equal, {x, x}, ZovLaType_BoolExpr);
    ZovLaObject* newObject = c.variable ? static_cast<ZovLaObject*>(ZovLaIntVar::make(&model, 0, 5))
                                        : TestCall::make(&model, ZovLaOp_Diff, {x, x}, ZovLaType_BoolExpr);
    // This sets the mark on the constraint. The variable has it already from addIntVar, so for
    // that case the call changes nothing that is checked.
    model.addObject(oldObject);
    model.replace(oldObject, newObject);
    EXPECT_EQ(oldObject->isAdded(), c.oldAddedAfter);
    EXPECT_EQ(newObject->isAdded(), c.newAddedAfter);
  }
}

// The added mark moves from the False to the True, so the count of added False objects has to fall
// from 1 to 0 at the same time. If the mark moved without the count, the model would stay
// inconsistent with no added False in it.
TEST(LaModel, ReplacingAnAddedFalseKeepsTheFalseCount) {
  CountingModel model;
  ZovLaFalse* f = ZovLaFalse::make(&model);
  model.addObject(f);
  EXPECT_EQ(model.getAddedFalseCount(), 1);
  ZovLaTrue* t = ZovLaTrue::make(&model);
  model.replace(f, t);
  EXPECT_EQ(model.getAddedFalseCount(), 0);
  EXPECT_TRUE(t->isAdded());
  EXPECT_TRUE(model.isConsistent());
}

// Once top is removed, nothing rooted reaches c, b or a, and a single collection has to follow the
// chain down to the constant. keep survives because it is added itself, although top used it.
TEST(LaModel, RemovingTheLastUserOfAChainFreesItInOneCollection) {
  CountingModel model;
  ZovLaIntVar* keep = model.addIntVar(0, 1);
  ZovLaConstant* a = ZovLaConstant::make(&model, 4.0);
  TestCall* b = TestCall::make(&model, ZovLaOp_UnaryMinus, {a}, ZovLaType_IntExpr);
  TestCall* c = TestCall::make(&model, ZovLaOp_Abs, {b}, ZovLaType_IntExpr);
  TestCall* top = TestCall::make(&model, ZovLaOp_Equal, {c, keep}, ZovLaType_BoolExpr);
  model.addObject(top);
  model.collectGarbage();
  // The first collection frees nothing: keep, a, b, c and top are all reachable while top is
  // added.
  EXPECT_EQ(model.liveObjects(), 5);
  EXPECT_EQ(model.getNextIndex(), 5);
  model.removeObject(top);
  model.collectGarbage();
  EXPECT_EQ(model.liveObjects(), 1);
  EXPECT_EQ(model.getObject(0), keep);
  // The next index falls back to one past the highest occupied slot: slots 1 to 4 are empty, so it
  // is 1 again.
  EXPECT_EQ(model.getNextIndex(), 1);
  // Collecting top also took its entry out of the users list of a surviving argument; otherwise
  // keep would point to a destroyed object.
  EXPECT_EQ(keep->getUserCount(), 0);
  // The freed indexes are taken again.
  EXPECT_EQ(ZovLaConstant::make(&model, 1.0)->getIndex(), 1);
}

// A kept object is a root like an added one. kept holds shared, which holds x, so three objects
// live, while dropped hangs off the same shared object and has no root above it.
TEST(LaModel, CollectionKeepsWhatARootStillReaches) {
  CountingModel model;
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 3);
  TestCall* shared = TestCall::make(&model, ZovLaOp_Square, {x}, ZovLaType_IntExpr);
  TestCall* kept = TestCall::make(&model, ZovLaOp_Abs, {shared}, ZovLaType_IntExpr);
  TestCall* dropped = TestCall::make(&model, ZovLaOp_UnaryMinus, {shared}, ZovLaType_IntExpr);
  model.keepObject(kept);
  model.collectGarbage();
  EXPECT_EQ(model.liveObjects(), 3);
  // dropped was the fourth object made, so its slot is 3; the pointer itself must not be followed
  // after the collection.
  EXPECT_EQ(model.getObject(3), nullptr);
  (void)dropped;
  EXPECT_EQ(usersOf(shared), (std::vector<ZovLaObject*>{kept}));
  // kept was the only root, and x was made without being added, so releasing it leaves nothing for
  // the next collection to preserve.
  model.releaseObject(kept);
  model.collectGarbage();
  EXPECT_EQ(model.liveObjects(), 0);
  EXPECT_EQ(model.getNextIndex(), 0);
  model.compact();
  model.clear();
  // After clear, the counting model must see every allocation given back.
  EXPECT_EQ(model.outstanding(), 0u);
}

// Records what the model tells it, checking that each object is still whole and in its slot.
class LaModelTestWatcher final : public ZovLaObjectWatcher {
public:
  // Only a reference is stored, so the model has to outlive the watcher.
  explicit LaModelTestWatcher(const ZovLaModel& model) : model_(model) {}
  // Called while the object still fills its slot. Only the index is recorded, since the pointer is
  // of no use once the collection has finished.
  void laObjectCollected(ZovLaObject* object) override {
    EXPECT_EQ(model_.getObject(object->getIndex()), object);
    told.insert(object->getIndex());
  }
  // Being a set, it tells which indexes were reported, not how often or in which order.
  std::set<std::int64_t> told;

private:
  const ZovLaModel& model_;
};

// Each way a model collects (a collection, a compaction, a reset of the membership) tells the
// watcher of exactly the objects whose slots it empties, before they go.
TEST(LaModel, EveryCollectionTellsTheWatcherOfTheObjectsItDestroys) {
  // For each way the indexes are x 0, a 1, shared 2, kept 3, dropped 4 and top 5. After top is
  // removed, a plain collection empties 1, 4 and 5, while kept still holds shared and x; a
  // membership reset drops the roots too and empties all six.
  enum class Way { Collect, Compact, ResetMembership };
  for (const Way way : {Way::Collect, Way::Compact, Way::ResetMembership}) {
    SCOPED_TRACE(static_cast<int>(way));
    CountingModel model;
    LaModelTestWatcher watcher(model);
    model.setWatcher(&watcher);
    ZovLaIntVar* x = model.addIntVar(0, 3);
    ZovLaConstant* a = ZovLaConstant::make(&model, 4.0);
    TestCall* shared = TestCall::make(&model, ZovLaOp_Square, {x}, ZovLaType_IntExpr);
    TestCall* kept = TestCall::make(&model, ZovLaOp_Abs, {shared}, ZovLaType_IntExpr);
    TestCall* dropped = TestCall::make(&model, ZovLaOp_UnaryMinus, {shared}, ZovLaType_IntExpr);
    TestCall* top = TestCall::make(&model, ZovLaOp_Equal, {dropped, a}, ZovLaType_BoolExpr);
    model.keepObject(kept);
    model.addObject(top);
    // Everything is reachable from x, kept or top at this point, so a collection that destroys
    // nothing must not call the watcher.
    model.collectGarbage();
    EXPECT_TRUE(watcher.told.empty());
    model.removeObject(top);
    // Taken after the removal and just before the tested call, so the difference between the two
    // scans is what that call alone emptied.
    std::set<std::int64_t> before;
    for (std::int64_t i = 0; i < model.getTableSize(); ++i)
      if (model.getObject(i)) before.insert(i);
    if (way == Way::Collect) model.collectGarbage();
    if (way == Way::Compact) model.compact();
    if (way == Way::ResetMembership) model.resetMembership();
    std::set<std::int64_t> emptied;
    for (const std::int64_t i : before)
      if (!model.getObject(i)) emptied.insert(i);
    // Without this check, a call that freed nothing would pass the comparison below with two empty
    // sets.
    EXPECT_FALSE(emptied.empty());
    EXPECT_EQ(watcher.told, emptied);
    // The watcher is declared after the model and so is destroyed first; detaching it keeps the
    // model from holding a pointer to a dead watcher during its own destruction.
    model.setWatcher(nullptr);
  }
}

// Making a False has no effect on consistency; only adding it does. Adding the same object twice
// counts once, so one removal is enough to bring the count back to 0.
TEST(LaModel, AddedFalseMakesTheModelInconsistentUntilRemoved) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  EXPECT_TRUE(model.isConsistent());
  ZovLaFalse* f = ZovLaFalse::make(&model);
  EXPECT_TRUE(model.isConsistent());
  model.addObject(f);
  model.addObject(f);
  EXPECT_FALSE(model.isConsistent());
  EXPECT_EQ(model.getAddedFalseCount(), 1);
  model.removeObject(f);
  EXPECT_TRUE(model.isConsistent());
  EXPECT_EQ(model.getAddedFalseCount(), 0);
}

// The first call makes and adds one False and warns about x. The second finds the model already
// inconsistent and adds neither a False nor a warning, even with a null culprit.
TEST(LaModel, SetInconsistentAddsOneFalseAndWarnsWithTheCulprit) {
  ZovMessageManager diagnostics(nullptr, 10);
  CountingModel model(&diagnostics);
  ZovLaIntVar* x = model.addIntVar(0, 3, 0, nullptr, "x");
  // The location is written straight to the record of x, and the warning has to pick it up from
  // there.
  model.setIndexRecord(x->getIndex(), here("f.cpo", 12));
  model.setInconsistent(x);
  model.setInconsistent(nullptr);
  EXPECT_EQ(model.getAddedFalseCount(), 1);
  EXPECT_EQ(model.getOpCodeCount(ZovLaOp_False), 1u);
  EXPECT_FALSE(model.isConsistent());
  ASSERT_EQ(diagnostics.getNbWarnings(), 1);
  EXPECT_EQ(diagnostics.getWarnings().get(0).id, 85);
  EXPECT_EQ(diagnostics.getWarnings().get(0).text, "Model found inconsistent while processing 'x = intVar(0..3)'.");
  EXPECT_STREQ(diagnostics.getWarnings().get(0).location.file, "f.cpo");
  // A counted error makes the model inconsistent too.
  CountingModel other(&diagnostics);
  // The message manager is shared and already holds a warning, yet the new model starts
  // consistent: a warning alone does not count against it.
  EXPECT_TRUE(other.isConsistent());
  // Tuples of arity 1 and 0 cannot share a set, which gives the counted error. The temporary
  // vector lives until the end of the full expression, so its data stays valid during the call.
  other.makeTupleSet(2, std::vector<ZovLaObject*>{ZovLaIntArray::make(&other, 1, std::vector<std::int64_t>{1}.data()),
                                                  ZovLaIntArray::make(&other, 0, nullptr)}
                            .data());
  EXPECT_FALSE(other.isConsistent());
}

// A refused maker returns null and creates no object, but still uses up the current location, so
// the next object does not inherit it by mistake.
TEST(LaModel, SizeCheckedMakersReportAtTheCurrentLocation) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  std::int64_t pair[] = {1, 2};
  std::int64_t triple[] = {1, 2, 3};
  // Two pairs and a triple: all three together are refused, while the first two alone form a valid
  // set further down.
  ZovLaObject* tuples[] = {ZovLaIntArray::make(&model, 2, pair), ZovLaIntArray::make(&model, 2, pair),
                           ZovLaIntArray::make(&model, 3, triple)};
  model.setCurrentLocation(here("t.cpo", 4));
  EXPECT_EQ(model.makeTupleSet(3, tuples), nullptr);
  EXPECT_EQ(model.getOpCodeCount(ZovLaOp_TupleSet), 0u);
  EXPECT_FALSE(model.getCurrentLocation().isKnown());
  ASSERT_EQ(diagnostics.getNbErrors(), 1);
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 261);
  // The message numbers tuples from 1, so the triple at array position 2 is called tuple 3.
  EXPECT_EQ(diagnostics.getErrors().get(0).text, "Tuple 1 in tupleSet has arity 2, tuple 3 has arity 3.");
  EXPECT_STREQ(diagnostics.getErrors().get(0).location.file, "t.cpo");

  ZovLaTupleSet* set = model.makeTupleSet(2, tuples, "pairs");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(argumentsOf(set), (std::vector<ZovLaObject*>{tuples[0], tuples[1]}));
  EXPECT_STREQ(model.getName(*set), "pairs");

  // Equal sizes pass without a message; 3 against 4 adds the second error, read at position 1
  // below.
  EXPECT_TRUE(model.checkSizes(3, 3));
  EXPECT_FALSE(model.checkSizes(3, 4));
  ASSERT_EQ(diagnostics.getNbErrors(), 2);
  EXPECT_EQ(diagnostics.getErrors().get(1).id, 226);
  EXPECT_EQ(diagnostics.getErrors().get(1).text, "Sizes of parameter arrays does not match: 3, 4.");
}

// Both atoms must be variable atoms and share an interval. a1 and b1 are distinct objects on i1,
// so sharing the interval is enough; a2 sits on i2, and pulse is a constant atom without an
// interval.
TEST(LaModel, SameCumulAtomNeedsVariableAtomsOnOneInterval) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  ZovLaObject* i1 = TestCall::make(&model, ZovLaOp_IntervalVar, {}, ZovLaType_IntervalVar);
  ZovLaObject* i2 = TestCall::make(&model, ZovLaOp_IntervalVar, {}, ZovLaType_IntervalVar);
  ZovLaObject* a1 = TestCall::make(&model, ZovLaOp_VarCumulAtom, {i1}, ZovLaType_CumulAtom);
  ZovLaObject* b1 = TestCall::make(&model, ZovLaOp_VarCumulAtom, {i1}, ZovLaType_CumulAtom);
  ZovLaObject* a2 = TestCall::make(&model, ZovLaOp_VarCumulAtom, {i2}, ZovLaType_CumulAtom);
  ZovLaObject* pulse = TestCall::make(&model, ZovLaOp_ConstCumulAtom, {}, ZovLaType_CumulAtom);
  struct Case {
    ZovLaObject* left;
    ZovLaObject* right;
    bool accepted;
  };
  // The accepted pair and the pulse pair are tried both ways round, so neither side may be checked
  // alone.
  const Case cases[] = {{a1, b1, true}, {b1, a1, true}, {a1, a2, false}, {pulse, a1, false}, {a1, pulse, false}};
  std::int64_t errors = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(model.checkSameCumulAtom(c.left, c.right), c.accepted);
    if (!c.accepted) ++errors;
  }
  // Three of the five pairs are refused, and together they must leave exactly three errors.
  ASSERT_EQ(diagnostics.getNbErrors(), errors);
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 259);
  EXPECT_EQ(diagnostics.getErrors().get(0).text,
            "Function sameCumulAtom accepts only variable cumul atoms on the same interval variable.");
}

// Only added constraints count: the Equal and the Alldiff give 2. The variable and the objective
// are added but are not constraints, and the Less is kept without being added.
TEST(LaModel, CountsTopLevelConstraintsAndPersistence) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  model.addObject(TestCall::make(&model, ZovLaOp_Equal, {x, x}, ZovLaType_BoolExpr));
  model.addObject(TestCall::make(&model, ZovLaOp_Alldiff, {x}, ZovLaType_Constraint));
  model.addObject(TestCall::make(&model, ZovLaOp_Objective, {x}, ZovLaType_Objective));
  TestCall* unadded = TestCall::make(&model, ZovLaOp_Less, {x, x}, ZovLaType_BoolExpr);
  model.keepObject(unadded);
  EXPECT_EQ(model.countTopLevelConstraints(), 2);
  EXPECT_FALSE(model.hasPersistentObjects());
  // Resetting the membership drops added and kept marks alike and collects, so even the kept Less
  // goes and numbering starts from 0 again.
  model.resetMembership();
  EXPECT_EQ(model.liveObjects(), 0);
  EXPECT_EQ(model.getNextIndex(), 0);
}

TEST(LaModel, RetypeTurnsFloatArraysOfIntegersIntoIntegerArrays) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaConstant* half = ZovLaConstant::make(&model, 0.5);
  ZovLaObject* elements[] = {x, half};
  ZovLaObjectArray* array = model.makeArray(2, elements);
  EXPECT_EQ(array->getTypeCode(), ZovLaType_FloatExprArray);
  model.addObject(array);
  ZovLaConstant* one = ZovLaConstant::make(&model, 1.0);
  model.replace(half, one);
  EXPECT_EQ(argumentsOf(array), (std::vector<ZovLaObject*>{x, one}));
  EXPECT_EQ(array->getTypeCode(), ZovLaType_IntExprArray);
}

// Converting an integer array gives either a float array with the same values or an object array
// with one constant per value, which also takes over the name.
TEST(LaModel, ArrayConversions) {
  CountingModel model;
  std::int64_t values[] = {3, -1, 4};
  ZovLaIntArray* ints = ZovLaIntArray::make(&model, 3, values, "v");
  ZovLaFloatArray* floats = model.toFloatArray(ints);
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats->getTypeCode(), ZovLaType_FloatArray);
  EXPECT_EQ(std::vector<double>(floats->getValues(), floats->getValues() + 3), (std::vector<double>{3.0, -1.0, 4.0}));

  ZovLaObjectArray* constants = model.toConstantArray(ints);
  ASSERT_NE(constants, nullptr);
  EXPECT_STREQ(model.getName(*constants), "v");
  // The constants hold doubles, but 3, -1 and 4 are integral, so the array is typed as one of
  // integer expressions.
  EXPECT_EQ(constants->getTypeCode(), ZovLaType_IntExprArray);
  ASSERT_EQ(constants->getArgumentCount(), 3);
  for (std::int64_t i = 0; i < 3; ++i) {
    auto* c = static_cast<ZovLaConstant*>(constants->getArgument(i));
    EXPECT_EQ(c->getOpCode(), ZovLaOp_Constant);
    EXPECT_EQ(c->getValue(), static_cast<double>(values[i]));
  }
  double fractions[] = {0.5, 2.0};
  ZovLaFloatArray* mixed = ZovLaFloatArray::make(&model, 2, fractions);
  ZovLaObjectArray* floatConstants = model.toConstantArray(mixed);
  // One fractional value decides the type of the whole array, even though 2.0 alone would be
  // integral.
  EXPECT_EQ(floatConstants->getTypeCode(), ZovLaType_FloatExprArray);
  // The scratch array must be empty again after the conversions, so that nothing is left over for
  // its next use.
  EXPECT_EQ(model.getPointerScratch().size, 0);
}

// x can only be 2, so the constant 2.0 stands for it exactly. The name moves to the constant, and
// x, which was never added and now has no users, goes in the next collection.
TEST(LaModel, ReplaceByConstantKeepsTheName) {
  CountingModel model;
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 2, 2, 0, nullptr, "x");
  TestCall* user = TestCall::make(&model, ZovLaOp_Abs, {x}, ZovLaType_IntExpr);
  model.addObject(user);
  model.replaceByConstant(x, 2.0);
  auto* c = static_cast<ZovLaConstant*>(user->getArgument(0));
  EXPECT_EQ(c->getOpCode(), ZovLaOp_Constant);
  EXPECT_STREQ(model.getName(*c), "x");
  model.collectGarbage();
  EXPECT_EQ(model.getOpCodeCount(ZovLaOp_IntVar), 0u);
  EXPECT_EQ(model.getOpCodeCount(ZovLaOp_Constant), 1u);
}

// An argument of kind Object gives back the very object it holds. A Number makes a new constant on
// each call, so two calls give two distinct objects.
TEST(LaModel, CatalogArgumentsBecomeObjects) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 1);
  ZovLaCatalogArgument object;
  object.kind = ZovLaCatalogArgument::Object;
  object.object = x;
  EXPECT_EQ(object.toObject(&model), x);

  ZovLaCatalogArgument number;
  number.kind = ZovLaCatalogArgument::Number;
  number.number = 2.5;
  number.location = here("n.cpo", 9);
  // A different location is pending in the model, to show that the location stored in the argument
  // wins.
  model.setCurrentLocation(here("current.cpo", 1));
  ZovLaObject* first = number.toObject(&model);
  ZovLaObject* second = number.toObject(&model);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getTypeCode(), ZovLaType_Float);
  EXPECT_STREQ(model.getLocation(first->getIndex()).file, "n.cpo");

  ZovLaCatalogArgument other;
  other.kind = 7;
  // An unknown kind gives null, so a caller has to be ready for a null result.
  EXPECT_EQ(other.toObject(&model), nullptr);
}

// acceptsType asks whether a call could take an argument of another type at one position and still
// fit the record it was typed with.
TEST(LaModel, AcceptsTypeReadsTheRecordOfTheCall) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaIntVar* y = model.addIntVar(0, 3);
  ZovLaObject* sum = ZovLaPlus::make(&model, x, y);
  ZovLaObject* xs[] = {x, y};
  ZovLaObject* array = model.makeArray(2, xs);
  ZovLaObject* total = ZovLaSum::make(&model, array);
  ASSERT_EQ(sum->getTypeCode(), ZovLaType_IntExpr);
  ASSERT_EQ(total->getTypeCode(), ZovLaType_IntExpr);
  struct Case {
    ZovLaObject* call;
    std::int64_t position;
    int type;
    bool accepted;
  };
  // For the integer sum, an integer constant, variable or boolean fits, and a float does not,
  // because the sum itself would then stop being an integer expression. The total takes an array
  // of integer expressions but not a plain integer array.
  const Case cases[] = {
      {sum, 0, ZovLaType_Int, true},
      {sum, 1, ZovLaType_IntVar, true},
      {sum, 0, ZovLaType_BoolExpr, true},
      {sum, 1, ZovLaType_FloatExpr, false},
      {sum, 0, ZovLaType_Constraint, false},
      {sum, 0, ZovLaType_Unknown, false},
      {array, 0, ZovLaType_IntExpr, true},
      {array, 1, ZovLaType_Float, false},
      {total, 0, ZovLaType_IntExprArray, true},
      {total, 0, ZovLaType_IntArray, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.call->acceptsType(c.position, c.type), c.accepted) << c.call->getOpCode() << " " << c.type;
  EXPECT_STREQ(sum->getFunctionName(), "+");
}

// x is an integer and g a float. floatSum is already a float expression and takes g; intSum would
// have to change its type and refuses; excepted could take g but is the user named as the
// exception.
TEST(LaModel, ReplaceWhereAcceptedSkipsUsersThatRefuseTheNewType) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaFloatVar* f = model.addFloatVar(0.0, 1.0);
  ZovLaFloatVar* g = model.addFloatVar(0.0, 1.0);
  ZovLaObject* intSum = ZovLaPlus::make(&model, x, x);
  ZovLaObject* floatSum = ZovLaPlus::make(&model, x, f);
  ZovLaObject* excepted = ZovLaTimes::make(&model, x, f);
  model.addObject(ZovLaEqual::make(&model, intSum, floatSum));
  model.addObject(ZovLaLess::make(&model, excepted, f));
  ASSERT_EQ(floatSum->getTypeCode(), ZovLaType_FloatExpr);
  // False means that some users still hold x, so the caller may not treat x as unused.
  EXPECT_FALSE(model.replaceWhereAccepted(x, g, excepted));
  EXPECT_EQ(argumentsOf(floatSum), (std::vector<ZovLaObject*>{g, f}));
  EXPECT_EQ(argumentsOf(intSum), (std::vector<ZovLaObject*>{x, x}));
  EXPECT_EQ(argumentsOf(excepted), (std::vector<ZovLaObject*>{x, f}));
  EXPECT_EQ(usersOf(x), (std::vector<ZovLaObject*>{intSum, intSum, excepted}));
  EXPECT_EQ(usersOf(g), (std::vector<ZovLaObject*>{floatSum}));

  // Every user accepts an integer: all replaced, and the added mark moves with a constraint.
  ZovLaIntVar* y = model.addIntVar(0, 3);
  // floatSum no longer uses x, so the list of y ends up with the remaining three positions only.
  EXPECT_TRUE(model.replaceWhereAccepted(x, y, nullptr));
  EXPECT_EQ(x->getUserCount(), 0);
  EXPECT_EQ(usersOf(y), (std::vector<ZovLaObject*>{intSum, intSum, excepted}));
  ZovLaObject* c1 = ZovLaEqual::make(&model, y, y);
  ZovLaObject* c2 = ZovLaLess::make(&model, y, y);
  model.addObject(c1);
  // c1 has no users that could refuse, so the call succeeds and the added mark passes from c1 to
  // c2.
  EXPECT_TRUE(model.replaceWhereAccepted(c1, c2, nullptr));
  EXPECT_FALSE(c1->isAdded());
  EXPECT_TRUE(c2->isAdded());
}

// Putting 0.5 in place of y makes the sum a float expression, and the change has to climb on to
// negated, which was not touched directly. Otherwise its type would disagree with its argument.
TEST(LaModel, ReplacingAnArgumentRetypesTheUserAndItsUsers) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaIntVar* y = model.addIntVar(0, 3);
  ZovLaObject* sum = ZovLaPlus::make(&model, x, y);
  ZovLaObject* negated = ZovLaUnaryMinus::make(&model, sum);
  model.addObject(ZovLaEqual::make(&model, negated, x));
  ASSERT_EQ(negated->getTypeCode(), ZovLaType_IntExpr);
  model.replaceArgument(sum, y, ZovLaConstant::make(&model, 0.5));
  EXPECT_EQ(sum->getTypeCode(), ZovLaType_FloatExpr);
  EXPECT_EQ(negated->getTypeCode(), ZovLaType_FloatExpr);
  EXPECT_EQ(y->getUserCount(), 0);
}

// An alldiff may only stand at top level. Putting it in an array reports an error, but makeArray
// still returns an array, typed as if the other element decided, so the error count is what shows
// the failure.
TEST(LaObjectArrays, AConstraintElementIsReportedWithItsFunctionName) {
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaObject* xs[] = {x, x};
  ZovLaObject* alldiff = ZovLaAlldiff::make(&model, model.makeArray(2, xs));
  ASSERT_EQ(alldiff->getTypeCode(), ZovLaType_Constraint);
  // The error must carry the location of the constraint, not that of the array being made.
  model.setIndexRecord(alldiff->getIndex(), here("c.cpo", 5));
  ZovLaObject* elements[] = {x, alldiff};
  ZovLaObjectArray* array = model.makeArray(2, elements);
  EXPECT_EQ(array->getTypeCode(), ZovLaType_IntExprArray);
  ASSERT_EQ(diagnostics.getNbErrors(), 1);
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 112);
  EXPECT_EQ(diagnostics.getErrors().get(0).text,
            "Constraint 'alldiff' is top level constraint, it cannot be used in an expression.");
  EXPECT_STREQ(diagnostics.getErrors().get(0).location.file, "c.cpo");
}

TEST(LaTruth, TrueFalseAndTupleSetsAreTypedByTheCatalog) {
  CountingModel model;
  EXPECT_EQ(ZovLaTrue::make(&model)->getTypeCode(), ZovLaType_BoolExpr);
  EXPECT_EQ(ZovLaFalse::make(&model)->getTypeCode(), ZovLaType_BoolExpr);
  std::int64_t tuple[] = {1, 2};
  ZovLaObject* tuples[] = {ZovLaIntArray::make(&model, 2, tuple), ZovLaIntArray::make(&model, 2, tuple)};
  EXPECT_EQ(model.makeTupleSet(2, tuples)->getTypeCode(), ZovLaType_TupleSet);
  // An empty tuple set has no tuple to take an arity from and is still accepted, with a null
  // array, and typed like any other.
  EXPECT_EQ(model.makeTupleSet(0, nullptr)->getTypeCode(), ZovLaType_TupleSet);
}

}  // namespace
