/*
 * Tests the algorithm base through a recording subclass: what gets extracted, how often it is
 * used, and how changes and removals reach it. Most tests build a small model, run extract() and
 * then compare use counts, recorded calls and exception texts. The lower-level extractOne(),
 * removeOne() and applyChangeTo() are also called directly, to reach states that extract() alone
 * does not show. Later helpers add an external object store, extract callbacks and an algorithm
 * that extracts or removes while a change is being applied.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

// Gives each test a fresh environment. It is ended in TearDown(), which runs after the locals of
// the test body are gone, so algorithms on the stack are destroyed while their environment still
// exists.
class AlgorithmTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Casts the raw integer without a range check, so that codes without a status of their own can
// reach the printing operator too.
std::string StatusText(KivInt status) {
  std::ostringstream os;
  os << static_cast<KivAlgorithm::Status>(status);
  return os.str();
}

TEST_F(AlgorithmTest, SharedSubExpressionIsExtractedOnce) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr shared(x + y);
  KivRange r1(env, 0, shared, 5);
  KivRange r2(env, 1, shared, 6);
  KivModel model(env);
  model.add(r1);
  model.add(r2);
  auto* alg = new RecordingAlgorithm(env.getImpl());
  alg->extract(model.getImpl());
  KivNumExprI* e = shared.getImpl();
  // Both ranges use the sum, so it is counted twice but extracted once. Since its own extraction
  // ran only once, x is counted once.
  EXPECT_EQ(alg->extractCalls[e], 1);
  EXPECT_EQ(alg->getUseCount(e), 2);
  EXPECT_EQ(alg->getUseCount(x.getImpl()), 1);
  EXPECT_TRUE(alg->isExtracted(e));
  // The first removal lowers the sum's count from 2 to 1 and keeps it extracted. The second takes
  // it to 0, and only then is the remove operation called.
  alg->removeOne(r1.getImpl());
  EXPECT_TRUE(alg->isExtracted(e));
  EXPECT_FALSE(alg->isExtracted(r1.getImpl()));
  EXPECT_EQ(alg->removeCalls[e], 0);
  alg->removeOne(r2.getImpl());
  EXPECT_FALSE(alg->isExtracted(e));
  EXPECT_EQ(alg->removeCalls[e], 1);
  delete alg;
}

TEST_F(AlgorithmTest, RefusedExtractionIsReportedWithItsList) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  model.add(y);
  RecordingAlgorithm alg(env.getImpl());
  alg.refuse[y.getImpl()] = true;
  try {
    alg.extract(model.getImpl());
    FAIL() << "expected CannotExtractException";
  } catch (KivAlgorithm::CannotExtractException& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot extract extractable");
    ASSERT_EQ(e.getExtractables().getSize(), 1);
    // The failure lists the refused variable itself, not the model through which it was reached.
    EXPECT_EQ(e.getExtractables().getPointer(0), y.getImpl());
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivAlgorithm cannot extract extractable " + std::to_string(y.getId()));
    // The catcher calls end() on the failure after its last use of the list, so the handler takes
    // a non-const reference.
    e.end();
  }
  // One refused member undoes the whole extraction: x is not left behind, the model is forgotten
  // and the algorithm's own refusal list is emptied.
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getModel(), nullptr);
  EXPECT_EQ(alg.getCannotExtractList().getSize(), 0);
}

TEST_F(AlgorithmTest, MixedEnvironmentsAreRefusedAfterClearing) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar stranger(other, 0, 10, "z");
  KivModel good(env);
  good.add(x);
  KivModel bad(env);
  // Adds to the member list directly, because the ordinary add() would already reject a variable
  // of another environment and extract() would never see it.
  bad.getImpl()->getMembers().add(stranger.getImpl());  // the model itself refuses a stranger
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(good.getImpl());
  ASSERT_TRUE(alg.isExtracted(x.getImpl()));
  try {
    alg.extract(bad.getImpl());
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "mixing mismatch environments");
  }
  // The earlier extraction is lost as well, since clearing happens before the new root is refused.
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  // The model's list node of the stranger lives in the other environment.
  bad.remove(stranger);
  other.end();
}

// Checks both signs at the halfway point: 2.5 becomes 3 and -2.5 becomes -3, so the rule is
// neither rounding up nor rounding to even.
TEST_F(AlgorithmTest, IntegerValuesRoundHalfAwayFromZero) {
  KivNumVar v(env, -1e9, 1e20);
  RecordingAlgorithm alg(env.getImpl());
  struct Case {
    KivNum value;
    KivInt expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {0.0, 0}};
  for (const Case& c : cases) {
    alg.values[v.getImpl()] = c.value;
    EXPECT_EQ(alg.getIntValue(v.getImpl()), c.expected) << c.value;
  }
  // This is 2^53, one above the largest integer start value used by the aggregates, and it is
  // reported as an overflow instead of being converted.
  alg.values[v.getImpl()] = 9007199254740992.0;
  try {
    alg.getIntValue(v.getImpl());
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "overflow occurred during the computation of the variable value");
  }
}

TEST_F(AlgorithmTest, StatusTexts) {
  EXPECT_EQ(StatusText(0), "Unknown");
  EXPECT_EQ(StatusText(1), "Feasible");
  EXPECT_EQ(StatusText(2), "Optimal");
  EXPECT_EQ(StatusText(3), "Infeasible");
  EXPECT_EQ(StatusText(4), "Unbounded");
  EXPECT_EQ(StatusText(5), "Infeasible or Unbounded");
  EXPECT_EQ(StatusText(6), "Error");
  // Code 7 is beyond the listed statuses and falls back to the error text.
  EXPECT_EQ(StatusText(7), "Error");
  RecordingAlgorithm alg(env.getImpl());
  // The qualified call asks the base class directly, whatever the recording subclass may answer.
  EXPECT_EQ(alg.KivAlgorithmI::getStatus(), KivAlgorithm::Error);
}

TEST_F(AlgorithmTest, NullRootOnlyClears) {
  KivNumVar x(env, 0, 10, "x");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  // A null root is no error: the old extraction is dropped and no model is set in its place.
  alg.extract(nullptr);
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getModel(), nullptr);
}

TEST_F(AlgorithmTest, TablesDoubleAndKeepTheirEntries) {
  RecordingAlgorithm alg(env.getImpl());
  KivNumVar x(env, 0, 10, "x");
  alg.extractOne(x.getImpl());
  EXPECT_EQ(alg.getCapacity(), 1024);
  // The argument is an id that must fit, not a number of entries. With 1024 slots the ids run from
  // 0 to 1023, so 1023 needs no growth but 1024 doubles the table.
  alg.reserveExtractedTables(1023);
  EXPECT_EQ(alg.getCapacity(), 1024);
  alg.reserveExtractedTables(1024);
  EXPECT_EQ(alg.getCapacity(), 2048);
  // Doubling goes on until the id fits: 2048 and 4096 are too small for 5000, so the capacity
  // becomes 8192.
  alg.reserveExtractedTables(5000);
  EXPECT_EQ(alg.getCapacity(), 8192);
  EXPECT_TRUE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getExtracted(x.getImpl()), x.getImpl());
}

// The tables cost a page directory for the ids they cover and a page for each range of 1,024 ids
// written, objects and counts apart.
TEST(ExtractedTableTest, PagesAreMadeOnlyForTheIdsWritten) {
  KivExtractedTable table;
  // Doubling from 1024 passes 4194304, which is too small, and stops at 2^23 = 8388608.
  table.reserve(5000000, 1024);
  ASSERT_EQ(table.getCapacity(), KivInt(1) << 23);
  const std::size_t directory = table.bytes();
  // Allows two page pointers, one for objects and one for counts, for each 1024 ids, plus one
  // spare pair. No page has been written yet.
  EXPECT_LE(directory, 2 * sizeof(void*) * static_cast<std::size_t>(table.getCapacity() / 1024 + 1));
  int object = 0;
  table.countAt(4000000) = 3;
  table.objectAt(7) = &object;
  ++table.countAt(4000001);
  // Ids 4000000 and 4000001 share the page that covers 3999744 to 4000767, so they cost one page
  // of counts. Id 7 adds one page of objects, and nothing else is allocated.
  EXPECT_EQ(table.bytes(), directory + 1024 * (sizeof(KivExtractedTable::Count) + sizeof(void*)));
  struct Read {
    KivInt id;
    KivInt count;
    void* object;
  };
  // Covers a count without an object, an object without a count, an unwritten slot on a written
  // page, a negative id, the first id past the capacity and an id on the next, unwritten page.
  // Reads outside the table give zero and null.
  const Read reads[] = {
      {4000000, 3, nullptr},         {4000001, 1, nullptr},       {7, 0, &object}, {8, 0, nullptr}, {-1, 0, nullptr},
      {KivInt(1) << 23, 0, nullptr}, {4000000 + 1024, 0, nullptr}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(table.countOf(r.id), r.count);
    EXPECT_EQ(table.objectOf(r.id), r.object);
  }
  table.clear();
  EXPECT_EQ(table.getCapacity(), KivInt(1) << 23);
  // Clearing gives back the pages but keeps the directory, so the capacity stays and the same ids
  // need no new growth.
  EXPECT_EQ(table.bytes(), directory);
  EXPECT_EQ(table.countOf(4000000), 0);
  EXPECT_EQ(table.objectOf(7), nullptr);
}

TEST_F(AlgorithmTest, ClearedExtractionsAreForgottenAndMadeAgain) {
  RecordingAlgorithm alg(env.getImpl());
  std::vector<KivNumVar> vars;
  // Enough variables to push the last id to 2048 or above, well past the first 1024 slots, so the
  // table has to grow for a single extraction.
  for (int i = 0; i < 3000; ++i) vars.emplace_back(env, 0, 10);
  KivNumVarI* far = vars.back().getImpl();
  ASSERT_GE(far->getId(), 2048);
  alg.extractOne(far);
  alg.extractOne(far);
  EXPECT_EQ(alg.getUseCount(far), 2);
  EXPECT_EQ(alg.getExtracted(far), far);
  EXPECT_FALSE(alg.isExtracted(vars.front().getImpl()));
  alg.clearExtracted();
  EXPECT_FALSE(alg.isExtracted(far));
  EXPECT_EQ(alg.getExtracted(far), nullptr);
  EXPECT_EQ(alg.getUseCount(far), 0);
  alg.extractOne(far);
  // The count starts again at 1. A leftover count would show here as 3.
  EXPECT_EQ(alg.getUseCount(far), 1);
  EXPECT_EQ(alg.getExtracted(far), far);
}

// Failures built without an algorithm keep their extractable (listed on its environment) or an
// empty list; nothing reads the missing algorithm.
TEST_F(AlgorithmTest, FailuresWithoutAnAlgorithm) {
  KivNumVar a(env, 0, 1);
  // With a null algorithm the list can only be made from the extractable passed in, which is why
  // the next failure without one stays empty.
  KivAlgorithm::CannotChangeException change(nullptr, a.getImpl());
  ASSERT_FALSE(change.getExtractables().isEmpty());
  EXPECT_EQ(change.getExtractables().getPointer(0), a.getImpl());
  KivAlgorithm::CannotExtractException extract(nullptr, a.getImpl());
  EXPECT_EQ(extract.getExtractables().getSize(), 1);
  KivAlgorithm::CannotChangeException empty(nullptr);
  EXPECT_TRUE(empty.getExtractables().isEmpty());
  empty.addExtractable(a.getImpl());  // nothing to add to
  std::ostringstream os;
  empty.print(os);
  // An empty list must not print the phrase that introduces an id.
  EXPECT_EQ(os.str().find("cannot change extractable "), std::string::npos);
  // Unlike addExtractable(), this can fill a failure that has no list yet, taking the one entry of
  // the other failure.
  empty.appendRefused(change);
  EXPECT_EQ(empty.getExtractables().getSize(), 1);
  change.end();
  extract.end();
  empty.end();
}

TEST_F(AlgorithmTest, FailureListsPrintTheirIds) {
  KivNumVar a(env, 0, 1), b(env, 0, 1), c(env, 0, 1);
  RecordingAlgorithm alg(env.getImpl());
  KivAlgorithm::CannotChangeException two(&alg);
  two.addExtractable(a.getImpl());
  two.addExtractable(b.getImpl());
  std::ostringstream os2;
  two.print(os2);
  // The message contains the algorithm's address, so the expected text is formatted through a
  // stream in the same way.
  std::ostringstream address;
  address << static_cast<const void*>(&alg);
  EXPECT_EQ(os2.str(), "KivAlgorithm " + address.str() + " cannot change extractables " + std::to_string(a.getId()) +
                           " and " + std::to_string(b.getId()));
  // Three entries check the separators: a comma between the first two ids and "and" before the
  // last, with no comma in front of it.
  KivAlgorithm::CannotRemoveException three(&alg);
  three.addExtractable(a.getImpl());
  three.addExtractable(b.getImpl());
  three.addExtractable(c.getImpl());
  std::ostringstream os3;
  three.print(os3);
  EXPECT_EQ(os3.str(), "KivAlgorithm " + address.str() + " cannot remove extractables " + std::to_string(a.getId()) +
                           ", " + std::to_string(b.getId()) + " and " + std::to_string(c.getId()));
  two.end();
  three.end();
  // This message starts with the extractable and its class name and puts the algorithm last,
  // unlike the list failures above.
  KivAlgorithm::NotExtractedException missing(&alg, a.getImpl());
  std::ostringstream os4;
  missing.print(os4);
  EXPECT_EQ(os4.str(), "KivExtractable " + std::to_string(a.getId()) +
                           " KivNumVarI has not been extracted by KivAlgorithm " + address.str());
}

TEST_F(AlgorithmTest, ChangesFollowTheExtraction) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  // The algorithm is never called by the test here; the setter itself leads to the recorded
  // change.
  x.setUB(5);
  y.setUB(5);  // not extracted: not heard
  ASSERT_EQ(alg.changes.size(), 1u);
  EXPECT_EQ(alg.changes[0], "KivSetNumVarBounds");
  alg.acceptChanges = false;
  try {
    x.setUB(4);
    FAIL() << "expected CannotChangeException";
  } catch (KivAlgorithm::CannotChangeException& e) {
    ASSERT_FALSE(e.getExtractables().isEmpty());
    EXPECT_EQ(e.getExtractables().getPointer(0), x.getImpl());
    e.end();
  }
  // The refusal does not roll the variable back: its bound is now 4, not the earlier 5. A caller
  // that catches the failure has to allow for that.
  EXPECT_EQ(x.getUB(), 4.0);
}

TEST_F(AlgorithmTest, NoChangeDuringSearch) {
  KivNumVar x(env, 0, 10, "x");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  alg.setInSearch(true);
  try {
    // The variable is extracted, so the change concerns the running search and is refused with an
    // exception of its own type.
    x.setUB(5);
    FAIL() << "expected KivNoChangeDuringSearchException";
  } catch (const KivNoChangeDuringSearchException& e) {
    EXPECT_STREQ(e.getMessage(), "This change is not allowed during a search.");
  }
  // A removal that concerns nothing extracted is ignored during a search.
  KivNumVar other(env, 0, 1);
  KivExtractableArray removed(env, 0);
  // This variable was never extracted, which is what makes the removal acceptable while the search
  // flag is still set.
  removed.addPointer(other.getImpl());
  KivRemoveFromAllChange change(removed);
  EXPECT_NO_THROW(alg.applyChange(&change));
  alg.setInSearch(false);
}

TEST_F(AlgorithmTest, HandleSolveTimesAndChecks) {
  KivAlgorithm empty;
  try {
    empty.solve();
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  try {
    // The text is the same as for solve(), but the type differs: solve() throws the empty-handle
    // exception and the value query the wrong-usage one. Callers that catch by type must know
    // which operation they made.
    empty.getObjValue();
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  KivAlgorithm alg(new RecordingAlgorithm(env.getImpl()));
  try {
    alg.extract(KivModel());
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "cannot extract empty model");
  }
  EXPECT_TRUE(alg.solve());
  // The timer is stopped again by the time solve() returns.
  EXPECT_FALSE(alg.getImpl()->getTimer().isRunning());
  EXPECT_EQ(static_cast<RecordingAlgorithm*>(alg.getImpl())->solveCalls, 1);
  alg.end();
  EXPECT_TRUE(alg.isEmpty());
  // Ending an already empty handle is allowed and does nothing.
  alg.end();
}

TEST_F(AlgorithmTest, NamedProperties) {
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_FALSE(alg.hasProperty("n"));
  alg.setIntProperty("n", 3);
  alg.setNumProperty("x", 2.5);
  // Setting an existing name again with the same type overwrites the value, so 4 replaces 3.
  alg.setIntProperty("n", 4);
  EXPECT_EQ(alg.getIntProperty("n"), 4);
  EXPECT_EQ(alg.getNumProperty("x"), 2.5);
  // A property keeps the type it was first set with: reading or setting "n" as a number throws
  // instead of converting. A missing name has its own exception.
  EXPECT_THROW(alg.getNumProperty("n"), KivNamedPropertySet::BadType);
  EXPECT_THROW(alg.getIntProperty("missing"), KivNamedPropertySet::NotPresent);
  EXPECT_THROW(alg.setNumProperty("n", 1.0), KivNamedPropertySet::BadType);
  alg.removeProperty("n");
  EXPECT_FALSE(alg.hasProperty("n"));
}

TEST_F(AlgorithmTest, ValueArraysAndExpressionValues) {
  KivNumVarArray vars(env, 2, 0.0, 10.0);
  RecordingAlgorithm alg(env.getImpl());
  alg.values[vars[0].getImpl()] = 1.5;
  alg.values[vars[1].getImpl()] = 2.5;
  KivNumArray values(env, 0);
  // The value 99 shows that getValues() replaces the old contents of the array instead of
  // appending to them.
  values.add(99.0);
  alg.getValues(vars, values);
  ASSERT_EQ(values.getSize(), 2);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 2.5);
  KivIntArray ints(env, 0);
  alg.getIntValues(vars, ints);
  // Integer values are rounded, halves away from zero, so 1.5 gives 2 and 2.5 gives 3.
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(ints[1], 3);
  // The sum was never extracted, yet its value follows from the variables: 1.5 + 2.5 = 4.
  EXPECT_EQ(alg.getValue((vars[0] + vars[1]).getImpl()), 4.0);
  KivNumArray pre(env, 0);
  addCopies(pre, 3, 7.0);
  // A count of zero appends nothing, so the size stays 3.
  addCopies(pre, 0, 1.0);
  ASSERT_EQ(pre.getSize(), 3);
  EXPECT_EQ(pre[2], 7.0);
}

TEST_F(AlgorithmTest, ModelEvaluatorIsMadeOnFirstUseAndForgotten) {
  RecordingAlgorithm alg(env.getImpl());
  // A new environment makes base evaluators; without a factory there is none.
  EXPECT_EQ(env.getImpl()->getEvaluatorFactory(), &KivMakeModelEvaluator);
  env.getImpl()->setEvaluatorFactory(nullptr);
  // Having no evaluator is not remembered: once the factory is back, the next request makes one,
  // and further requests return that same object.
  EXPECT_EQ(alg.getModelEvaluator(), nullptr);
  env.getImpl()->setEvaluatorFactory(&KivMakeModelEvaluator);
  KivAlgorithmI* evaluator = alg.getModelEvaluator();
  ASSERT_NE(evaluator, nullptr);
  EXPECT_EQ(alg.getModelEvaluator(), evaluator);
  auto* me = dynamic_cast<KivModelEvaluatorI*>(evaluator);
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->getServedAlgorithm(), &alg);
  // Equal bounds fix the variable, so it evaluates without a solution, and 3 * 4 + 1 gives 13. The
  // variable with bounds 0 and 4 has no single value and makes evaluate() throw.
  KivIntVar fixed(env, 4, 4);
  EXPECT_EQ(me->evaluate(static_cast<KivIntExprI*>(fixed.getImpl())), 4);
  KivIntExprArg lin = 3 * fixed + KivInt(1);
  EXPECT_EQ(me->evaluate(lin.getImpl()), 13);
  KivIntVar unfixed(env, 0, 4);
  try {
    me->evaluate(static_cast<KivIntExprI*>(unfixed.getImpl()));
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not call KivModelEvaluatorI::evaluate");
  }
  me->setSolutionGetter(reinterpret_cast<KivModelEvaluatorSolutionGetterBaseI*>(&alg));
  // The getter can be set only once; a second call throws even with the same pointer.
  EXPECT_THROW(me->setSolutionGetter(reinterpret_cast<KivModelEvaluatorSolutionGetterBaseI*>(&alg)), KivWrongUsage);
  // The factory must be removed before the last check, or getModelEvaluator() would simply make a
  // new evaluator and hide whether the old one was forgotten.
  env.getImpl()->setEvaluatorFactory(nullptr);
  delete evaluator;
  // The evaluator told its algorithm to forget it.
  EXPECT_EQ(alg.getModelEvaluator(), nullptr);
}

}  // namespace

namespace {

TEST(AlgorithmEndTest, EvaluatorsOutliveTheirAlgorithmWhenTheEnvironmentEnds) {
  KivEnv env;
  env.getImpl()->setEvaluatorFactory(&KivMakeModelEvaluator);
  // Algorithms and their evaluators end with the environment without calling into deleted objects.
  auto* served = new RecordingAlgorithm(env.getImpl());
  ASSERT_NE(served->getModelEvaluator(), nullptr);
  auto* second = new RecordingAlgorithm(env.getImpl());
  ASSERT_NE(second->getModelEvaluator(), nullptr);
  // Neither algorithm is deleted by the test. Ending the environment has to deal with both
  // algorithms and their evaluators, in whatever order it meets them.
  env.end();
}

}  // namespace

namespace {

// A numeric expression that reports a non-ground term (as expressions over indexes do).
class NongroundExprI : public KivNumExprI {
  KIV_RTTI_DECLARE(NongroundExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit NongroundExprI(KivEnvI* env) : KivNumExprI(env) {}
  bool isNonground() const override { return true; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
};
KIV_RTTI_DEFINE(NongroundExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(NongroundExprI)

// An extracted-object store kept in a map; counts the objects it is told of.
class MapStore : public KivExtractedObjectStore {
public:
  bool isExtracted(KivInt id) override { return objects.count(id) != 0; }
  void* getExtracted(KivInt id) override {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
  }
  void setExtracted(KivInt id, void* object) override {
    objects[id] = object;
    ++sets;
  }
  std::map<KivInt, void*> objects;
  int sets = 0;
};

// Notes whether the store was attached while an extractable was extracted.
class StoreWatchingAlgorithm : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  // Takes its note before the base runs, so a refused extraction is noted as well.
  bool extractImpl(KivExtractableI* e, void*& object) override {
    storeSeen.push_back(getExtractedObjectStore() != nullptr);
    return RecordingAlgorithm::extractImpl(e, object);
  }
  std::vector<bool> storeSeen;
};

class CountingCallback : public KivAlgorithmExtractCallbackI {
public:
  using KivAlgorithmExtractCallbackI::KivAlgorithmExtractCallbackI;
  void beginExtract() override { ++begins; }
  void endExtract() override { ++ends; }
  int begins = 0;
  int ends = 0;
};

// An algorithm whose change operation extracts or removes another extractable, as a solver's
// does when a change brings in new objects.
class ChangingAlgorithm : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  // The nested extraction or removal comes before the recording base. If it throws, the change is
  // never recorded, and the exception passes through the algorithm's own change handling.
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* e) override {
    if (extractOnChange) extractOne(extractOnChange);
    if (removeOnChange) removeOne(removeOnChange);
    return RecordingAlgorithm::changeImpl(change, object, e);
  }
  // Keeps only the address of the stream, to show that setOut() notifies the subclass.
  void outChanged(std::ostream& os) override { changedTo = &os; }
  KivExtractableI* extractOnChange = nullptr;
  KivExtractableI* removeOnChange = nullptr;
  std::ostream* changedTo = nullptr;
};

std::string Address(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

TEST_F(AlgorithmTest, StoreTakesOverNongroundExtractions) {
  KivEnvI* e = env.getImpl();
  KivNumVar x(env, 0, 10, "x");
  StoreWatchingAlgorithm alg(e);
  MapStore store;
  alg.setExtractedObjectStore(&store);
  // A ground extractable stands for one object at every substitution: it is counted in the tables
  // too; the store is detached while it is extracted and told of every use.
  alg.extractOne(x.getImpl());
  alg.extractOne(x.getImpl());
  EXPECT_EQ(alg.extractCalls[x.getImpl()], 1);
  EXPECT_EQ(alg.getUseCount(x.getImpl()), 2);
  // The second use of x skipped the extraction but still reached the store, hence two reports for
  // one extract call.
  EXPECT_EQ(store.sets, 2);
  ASSERT_EQ(alg.storeSeen.size(), 1u);
  EXPECT_FALSE(alg.storeSeen[0]);
  EXPECT_EQ(alg.getExtracted(x.getImpl()), x.getImpl());
  // A non-ground extractable: the store alone says what is extracted; the tables stay untouched.
  auto* nonground = new (e) NongroundExprI(e);
  alg.extractOne(nonground);
  alg.extractOne(nonground);
  EXPECT_EQ(alg.extractCalls[nonground], 1);
  // The tables are bypassed for this term, so its use count reads 0 although isExtracted() is
  // true. A zero count is therefore no proof that nothing is extracted.
  EXPECT_EQ(alg.getUseCount(nonground), 0);
  EXPECT_TRUE(alg.isExtracted(nonground));
  EXPECT_EQ(alg.getExtracted(nonground), nonground);
  // Only one report was added to the two for x: a repeated use of a non-ground term is not passed
  // on again.
  EXPECT_EQ(store.sets, 3);
  ASSERT_EQ(alg.storeSeen.size(), 2u);
  EXPECT_TRUE(alg.storeSeen[1]);
  auto* refused = new (e) NongroundExprI(e);
  alg.refuse[refused] = true;
  try {
    alg.extractOne(refused);
    FAIL() << "expected ExtractFailure";
  } catch (const KivAlgorithm::ExtractFailure& failure) {
    // At this level the failure carries the class name as its message, and the refused object is
    // found in the algorithm's list, which is not cleared here.
    EXPECT_STREQ(failure.getMessage(), "NongroundExprI");
  }
  EXPECT_FALSE(alg.isExtracted(refused));
  ASSERT_EQ(alg.getCannotExtractList().getSize(), 1);
  EXPECT_EQ(alg.getCannotExtractList().getPointer(0), refused);
  // The store is still attached after the exception, so a refusal does not cut the algorithm off
  // from it.
  EXPECT_EQ(alg.getExtractedObjectStore(), &store);
  // The store is declared after the algorithm and so is destroyed first. Detaching it keeps the
  // algorithm from holding a pointer to a dead object.
  alg.setExtractedObjectStore(nullptr);
}

TEST_F(AlgorithmTest, ExtractCallbackFramesTheFirstExtractionOfTheRoot) {
  KivEnvI* e = env.getImpl();
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  // The variable x appears twice on purpose, so the linear term has duplicates to merge.
  KivNumExpr sum(x + y + x);
  auto* lin = static_cast<KivNumLinTermI*>(sum.getImpl());
  ASSERT_FALSE(lin->isNormalized());
  KivModel model(env);
  model.add(sum);
  RecordingAlgorithm alg(e);
  auto* callback = new (e) CountingCallback(e);
  // The callback frames only the root, and extractOne() can recognise the root only if the model
  // has been set beforehand.
  alg.setModel(model.getImpl());
  alg.setExtractCallback(callback);
  alg.extractOne(model.getImpl());
  EXPECT_EQ(callback->begins, 1);
  EXPECT_EQ(callback->ends, 1);
  // The visitors ran over the root: its linear terms are normalized.
  EXPECT_TRUE(lin->isNormalized());
  // Three terms have become two: x with both its occurrences merged, and y.
  EXPECT_EQ(lin->getFirstTerm()->next, lin->getLastTerm());
  alg.extractOne(model.getImpl());  // already extracted: no new frame
  EXPECT_EQ(callback->begins, 1);
  // The full extract() forgets the earlier extraction first, so the root is extracted anew and a
  // second frame opens.
  alg.extract(model.getImpl());
  EXPECT_EQ(callback->begins, 2);
  EXPECT_EQ(callback->ends, 2);
  // Detached before it is deleted, so that the algorithm keeps no pointer to it.
  alg.setExtractCallback(nullptr);
  delete callback;
}

TEST_F(AlgorithmTest, ExtractCallbackFrameEndsWhenAMemberIsRefused) {
  KivEnvI* e = env.getImpl();
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  model.add(y);
  RecordingAlgorithm alg(e);
  alg.refuse[y.getImpl()] = true;
  auto* callback = new (e) CountingCallback(e);
  alg.setModel(model.getImpl());
  alg.setExtractCallback(callback);
  // Called directly, extractOne() lets the internal failure through; it is extract() that turns it
  // into CannotExtractException.
  EXPECT_THROW(alg.extractOne(model.getImpl()), KivAlgorithm::ExtractFailure);
  EXPECT_EQ(callback->begins, 1);
  // The end call must come on the exception path too, or a callback would be left inside an open
  // frame.
  EXPECT_EQ(callback->ends, 1);
  EXPECT_FALSE(alg.isExtracted(model.getImpl()));
  // Once the member is accepted, the next extraction opens and closes a frame of its own.
  alg.refuse.clear();
  alg.extractOne(model.getImpl());
  EXPECT_EQ(callback->begins, 2);
  EXPECT_EQ(callback->ends, 2);
  alg.setExtractCallback(nullptr);
  delete callback;
}

TEST_F(AlgorithmTest, FailuresInsideAChangeAreConverted) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  ChangingAlgorithm alg(env.getImpl());
  // The change is built by hand and given straight to applyChangeTo(), so the test does not depend
  // on the variable's setter or on notification.
  KivSetNumVarBounds change(x.getImpl(), 0, 5);
  // An extraction refused while a change is applied.
  alg.extract(model.getImpl());
  alg.refuse[y.getImpl()] = true;
  alg.extractOnChange = y.getImpl();
  try {
    alg.applyChangeTo(&change, x.getImpl());
    FAIL() << "expected CannotExtractException";
  } catch (KivAlgorithm::CannotExtractException& e) {
    ASSERT_EQ(e.getExtractables().getSize(), 1);
    EXPECT_EQ(e.getExtractables().getPointer(0), y.getImpl());
    e.end();
  }
  // A failed extraction inside a change costs the whole extraction, not just the new object. The
  // model has to be extracted again before the next step can use x.
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getModel(), nullptr);
  EXPECT_EQ(alg.getCannotExtractList().getSize(), 0);
  // A removal refused while a change is applied.
  alg.extractOnChange = nullptr;
  alg.extract(model.getImpl());
  alg.refuseRemove[x.getImpl()] = true;
  alg.removeOnChange = x.getImpl();
  try {
    alg.applyChangeTo(&change, x.getImpl());
    FAIL() << "expected CannotRemoveException";
  } catch (KivAlgorithm::CannotRemoveException& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot remove extractable");
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivAlgorithm " + Address(&alg) + " cannot remove extractable " + std::to_string(x.getId()));
    e.end();
  }
  // A refused removal also drops the extraction, which sets up the last check: x is no longer
  // held, so the same change is ignored.
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  // Changes of extractables the algorithm does not hold are not applied.
  alg.removeOnChange = nullptr;
  alg.changes.clear();
  alg.applyChangeTo(&change, x.getImpl());
  EXPECT_TRUE(alg.changes.empty());
}

TEST_F(AlgorithmTest, ArrayChangesReachOnlyAlgorithmsHoldingAnElement) {
  KivNumVar x(env, 0, 10, "x");
  KivRangeArray ranges(env, 0);
  ranges.addPointer(KivRange(env, 0, x, 1).getImpl());
  KivNumArray lbs(env, 1);
  KivSetRangeArrayLbs change(ranges.getImpl(), lbs);
  RecordingAlgorithm alg(env.getImpl());
  // Nothing has been extracted yet, so the array change has no element to act on and is not
  // recorded.
  alg.applyChange(&change);
  EXPECT_TRUE(alg.changes.empty());
  KivModel model(env);
  model.add(ranges[0]);
  alg.extract(model.getImpl());
  alg.applyChange(&change);
  ASSERT_EQ(alg.changes.size(), 1u);
  EXPECT_EQ(alg.changes[0], "KivSetRangeArrayLbs");
  alg.acceptChanges = false;
  try {
    alg.applyChange(&change);
    FAIL() << "expected CannotChangeException";
  } catch (KivAlgorithm::CannotChangeException& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot change extractable");
    // Refusing an array change names no single extractable. The list is empty, and the printed
    // text ends after "cannot change".
    EXPECT_EQ(e.getExtractables().getSize(), 0);
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivAlgorithm " + Address(&alg) + " cannot change");
    e.end();
  }
  // A refused change leaves the extraction as it was.
  EXPECT_TRUE(alg.isExtracted(ranges[0].getImpl()));
}

TEST_F(AlgorithmTest, HandleOperationsCheckTheirArguments) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVarArray vars(env, 0);
  vars.addPointer(x.getImpl());
  KivNumArray values(env, 0);
  KivModel model(env);
  model.add(x);
  auto* impl = new RecordingAlgorithm(env.getImpl());
  impl->values[x.getImpl()] = 2.5;
  KivAlgorithm alg(impl);
  KivAlgorithm empty;
  enum Kind { WrongUsage, EmptyHandle };
  // Each row is one call with the exception type and text expected from it. Where both the handle
  // and an argument are empty, the handle is the one reported.
  struct Case {
    std::function<void()> call;
    Kind kind;
    const char* message;
  } cases[] = {
      {[&] { empty.getValue(x); }, WrongUsage, "accessing KivAlgorithm through 0 handle"},
      {[&] { alg.getValue(KivNumVar()); }, WrongUsage, "Using empty KivNumVar handle."},
      {[&] { empty.getValues(KivNumVarArray(), values); }, WrongUsage, "accessing KivAlgorithm through 0 handle"},
      {[&] { alg.getValues(KivNumVarArray(), values); }, WrongUsage, "Using empty KivNumVarArray."},
      {[&] {
         KivNumArray none;
         alg.getValues(vars, none);
       },
       WrongUsage, "Using empty KivNumArray."},
      {[&] { empty.isExtracted(x); }, WrongUsage, "accessing KivAlgorithm through 0 handle"},
      {[&] { alg.isExtracted(KivExtractable()); }, WrongUsage, "Using empty KivExtractable handle."},
      {[&] { empty.getEnv(); }, WrongUsage, "accessing KivAlgorithm through 0 handle"},
      {[&] { empty.getModel(); }, WrongUsage, "accessing KivAlgorithm through 0 handle"},
      {[&] { empty.out(); }, EmptyHandle, "KivAlgorithm: Using empty handle"},
      {[&] { empty.extract(model); }, EmptyHandle, "accessing KivAlgorithm through 0 handle"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected " << c.message;
    } catch (const KivException& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
      // Both types are caught through their common base, so the actual type is checked by a
      // dynamic cast.
      if (c.kind == WrongUsage)
        EXPECT_NE(dynamic_cast<const KivWrongUsage*>(&e), nullptr) << c.message;
      else
        EXPECT_NE(dynamic_cast<const KivEmptyHandleException*>(&e), nullptr) << c.message;
    }
  }
  // Clearing through an empty handle is accepted silently, unlike the calls in the table.
  EXPECT_NO_THROW(empty.clearExtracted());
  alg.extract(model);
  EXPECT_TRUE(alg.isExtracted(x));
  EXPECT_EQ(alg.getModel().getImpl(), model.getImpl());
  EXPECT_EQ(alg.getEnv().getImpl(), env.getImpl());
  // Addresses are compared because, until another stream is set, the algorithm must hand out the
  // environment's own stream and not a copy or a default.
  EXPECT_EQ(&alg.out(), &env.getImpl()->getOutputStream());
  EXPECT_EQ(alg.getValue(x), 2.5);
  alg.getValues(vars, values);
  ASSERT_EQ(values.getSize(), 1);
  EXPECT_EQ(values[0], 2.5);
  alg.clearExtracted();
  EXPECT_FALSE(alg.isExtracted(x));
  alg.end();
}

TEST_F(AlgorithmTest, TimerStreamsAndBaseAnswers) {
  ChangingAlgorithm alg(env.getImpl());
  std::ostringstream os;
  alg.setOut(os);
  EXPECT_EQ(alg.changedTo, &os);
  alg.printTime();
  const std::string prefix = "Elapsed time since last reset : ";
  ASSERT_GT(os.str().size(), prefix.size());
  // The elapsed time varies from run to run, so only the prefix and the final newline are
  // compared.
  EXPECT_EQ(os.str().compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(os.str().back(), '\n');
  // Clearing stops the timer at zero, while resetTime() below leaves it running. Only the stopped
  // timer can be compared with an exact value.
  alg.clearTime();
  EXPECT_EQ(alg.getTime(), 0.0);
  EXPECT_FALSE(alg.getTimer().isRunning());
  alg.resetTime();
  EXPECT_TRUE(alg.getTimer().isRunning());
  EXPECT_GE(alg.getTime(), 0.0);
  // The base solve() finds nothing and answers false; the qualified call keeps the subclass out of
  // it.
  EXPECT_FALSE(alg.KivAlgorithmI::solve());
  try {
    alg.evalForAll(nullptr, nullptr);
    FAIL() << "expected KivAlgorithm::Exception";
  } catch (const KivAlgorithm::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "Cannot evaluate forall on dynamic sets.");
  }
  KivAlgorithm::NoObjectiveException noObjective(&alg);
  EXPECT_STREQ(noObjective.getMessage(), "No Objective has been extracted by the KivAlgorithm");
  std::ostringstream text;
  noObjective.print(text);
  // The printed form begins with a space and adds the address, so it is not the same text as
  // getMessage().
  EXPECT_EQ(text.str(), " No Objective has been extracted by KivAlgorithm " + Address(&alg));
}

TEST_F(AlgorithmTest, FurtherRootsAndSettingTheModel) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivModel first(env);
  first.add(x);
  KivModel second(env);
  second.add(y);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(first.getImpl());
  // Unlike extract(), this adds a root without clearing, so x from the first model stays extracted
  // while the second becomes the current model.
  alg.extractUnchecked(second.getImpl());
  EXPECT_TRUE(alg.isExtracted(x.getImpl()));
  EXPECT_TRUE(alg.isExtracted(y.getImpl()));
  EXPECT_EQ(alg.getModel(), second.getImpl());
  KivExtractableArray some(env, 0);
  some.addPointer(z.getImpl());
  // One held element is enough for a true answer: z alone gives false, and adding y turns it to
  // true.
  EXPECT_FALSE(alg.isAnyExtracted(some));
  some.addPointer(y.getImpl());
  EXPECT_TRUE(alg.isAnyExtracted(some));
  alg.extractAll(some);
  // The model had already used y once, so extractAll() raises it to 2, while z is new and starts
  // at 1.
  EXPECT_EQ(alg.getUseCount(y.getImpl()), 2);
  EXPECT_EQ(alg.getUseCount(z.getImpl()), 1);
  alg.decrUseCount(y.getImpl());
  EXPECT_EQ(alg.getUseCount(y.getImpl()), 1);
  // Setting a new root forgets the extraction.
  alg.setModel(first.getImpl());
  EXPECT_EQ(alg.getModel(), first.getImpl());
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_FALSE(alg.isExtracted(z.getImpl()));
}

}  // namespace
