/*
 * Checks how variables keep their bounds and type in domain records, and what happens to both when
 * bounds change, when a variable is copied, displayed or evaluated. Variables with the same bounds
 * can share a record, so a change moves the variable to another record and leaves the other users
 * alone, while a private record can be changed in place. A float variable over the default range
 * has no record at all. Public bound changes also reach the algorithm that extracted the variable,
 * which BoundsRecorder observes.
 */
#include <gtest/gtest.h>

#include <functional>

#include <limits>
#include <sstream>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

const KivNum variablesKInf = std::numeric_limits<KivNum>::infinity();

// The text a stream gives for infinity depends on the platform's library, so expected strings are
// built with a stream as well.
std::string InfText() {
  std::ostringstream os;
  os << variablesKInf;
  return os.str();
}

class VariablesTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Keeps the bounds of each KivSetNumVarBounds it receives.
class BoundsRecorder : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  // Other kinds of change are ignored. The pair kept is what the change carries, which may differ
  // from the bounds the variable ends up with, as when 0.5 is sent and 1 is stored.
  void recordChange(KivChange* change) override {
    if (auto* b = dynamic_cast<KivSetNumVarBounds*>(change)) bounds.emplace_back(b->getLB(), b->getUB());
  }
  std::vector<std::pair<KivNum, KivNum>> bounds;
};

// The type follows the record: 3 for a boolean one, 1 for an integer one. An integer variable over
// 0..1 is given the boolean record and so reports 3 too.
TEST_F(VariablesTest, BooleanAndZeroOneIntegerShareARecord) {
  KivBoolVar b(env, "b");
  KivIntVar i(env, 0, 1, "i");
  EXPECT_EQ(b.getImpl()->getDomain(), i.getImpl()->getDomain());
  EXPECT_EQ(b.getType(), 3);
  EXPECT_EQ(i.getType(), 3);
  KivIntVar wide(env, 0, 2);
  EXPECT_EQ(wide.getType(), 1);
  KivIntVar again(env, 0, 2);
  EXPECT_EQ(wide.getImpl()->getDomain(), again.getImpl()->getDomain());
}

// Integer bounds round inward, so 0.5..7.9 becomes 1..7 and no value outside the request is
// admitted. Bounds too large for an integer are clamped to -KivIntMax and KivIntMax.
TEST_F(VariablesTest, IntegerBoundsAreRoundedAndClamped) {
  KivIntVar v(env, -1e300, 1e300);
  EXPECT_EQ(v.getLB(), -KivIntMax);
  EXPECT_EQ(v.getUB(), KivIntMax);
  KivIntVar r(env, 0.5, 7.9);
  EXPECT_EQ(r.getLB(), 1);
  EXPECT_EQ(r.getUB(), 7);
}

// A float variable from 0 to infinity is the default case and stores no record, so code that calls
// getDomain must expect null. Bounds and type 2 are still reported.
TEST_F(VariablesTest, DefaultFloatVariableHasNoRecord) {
  KivNumVar v(env, 0, variablesKInf);
  EXPECT_EQ(v.getImpl()->getDomain(), nullptr);
  EXPECT_EQ(v.getLB(), 0.0);
  EXPECT_EQ(v.getUB(), variablesKInf);
  EXPECT_EQ(v.getType(), 2);
  EXPECT_FALSE(v.getImpl()->isEnumerated());
  EXPECT_FALSE(v.getImpl()->isIntegerValued());
  std::ostringstream expected;
  // Without a record the dots are surrounded by spaces; with one the range is written as [0..2.5].
  // An unnamed variable shows its class and id in place of a name.
  expected << "KivNumVar(" << v.getId() << ")[0 .. " << InfText() << "] ";
  EXPECT_EQ(Show(v), expected.str());
  KivNumVar named(env, 0, variablesKInf, "y");
  EXPECT_EQ(Show(named), "y[0 .. " + InfText() + "] ");
}

TEST_F(VariablesTest, DisplayWithARecord) {
  KivIntVar i(env, 0, 10);
  KivNumVar f(env, 0, 2.5);
  KivIntVar n(env, 0, 10, "n");
  EXPECT_EQ(Show(i), "KivIntVar(" + std::to_string(i.getId()) + ")[0..10] ");
  EXPECT_EQ(Show(f), "KivNumVar(" + std::to_string(f.getId()) + ")[0..2.5] ");
  EXPECT_EQ(Show(n), "n[0..10] ");
}

TEST_F(VariablesTest, EmptyHandleGetType) {
  KivNumVar empty;
  try {
    empty.getType();
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty handle KivNumVar::getType");
  }
}

// For a boolean the upper bound rounds up, 0.5 to 1, whereas an integer variable rounds it down.
TEST_F(VariablesTest, BooleanConstructorRoundsUpperBoundUp) {
  KivNumVar b(env, 0, 0.5, 3, nullptr);
  EXPECT_EQ(b.getUB(), 1.0);
  EXPECT_EQ(b.getType(), 3);
}

// a and b start on the same 0..10 record. Writing the new bound into it would change b as well, so
// a moves to the 3..10 record, which c then shares.
TEST_F(VariablesTest, LowerBoundChangeMovesToAnotherSharedRecord) {
  KivIntVar a(env, 0, 10);
  KivIntVar b(env, 0, 10);
  KivVarDomainI* shared = a.getImpl()->getDomain();
  a.setLB(3);
  EXPECT_EQ(a.getLB(), 3);
  EXPECT_EQ(b.getImpl()->getDomain(), shared);
  EXPECT_EQ(b.getLB(), 0);
  KivIntVar c(env, 3, 10);
  EXPECT_EQ(c.getImpl()->getDomain(), a.getImpl()->getDomain());
}

TEST_F(VariablesTest, BoundChangesRoundAndBroadcastTheArguments) {
  KivIntVar v(env, 0, 10);
  KivModel model(env);
  model.add(v);
  BoundsRecorder alg(env.getImpl());
  // Extracting the model first is what lets the recorder receive the changes made below.
  alg.extract(model.getImpl());
  v.setLB(0.5);
  v.setUB(2.7);
  EXPECT_EQ(v.getLB(), 1);
  EXPECT_EQ(v.getUB(), 2);
  ASSERT_EQ(alg.bounds.size(), 2u);
  // Each change carries the raw argument with the other bound as it stands: first 0.5 with 10,
  // then 2.7 with 1, since the lower bound has already been rounded.
  EXPECT_EQ(alg.bounds[0], std::make_pair(0.5, 10.0));
  EXPECT_EQ(alg.bounds[1], std::make_pair(1.0, 2.7));
}

// On the shared boolean record, setUB and setLB turn the variable into an integer one, even for
// 1..1, which still lies within 0..1. setBounds gives it a private boolean record instead, which
// keeps type 3 even with an upper bound of 5.
TEST_F(VariablesTest, BooleanBoundChanges) {
  KivBoolVar b(env);
  b.setUB(5);
  EXPECT_EQ(b.getType(), 1);
  EXPECT_EQ(b.getUB(), 5);
  KivBoolVar c(env);
  c.setLB(1);
  EXPECT_EQ(c.getLB(), 1);
  EXPECT_EQ(c.getUB(), 1);
  EXPECT_EQ(c.getType(), 1);
  KivBoolVar d(env);
  d.getImpl()->setBounds(0, 5);
  EXPECT_FALSE(d.getImpl()->getDomain()->isShared());
  EXPECT_EQ(d.getType(), 3);
  EXPECT_EQ(d.getUB(), 5);
}

TEST_F(VariablesTest, FloatBoundChanges) {
  // The variable starts without a record. The first change creates the need for one, and after the
  // second it sits on the same 1.5..4.5 record that w obtains.
  KivNumVar v(env, 0, variablesKInf);
  v.setUB(4.5);
  EXPECT_EQ(v.getUB(), 4.5);
  v.setLB(1.5);
  EXPECT_EQ(v.getLB(), 1.5);
  EXPECT_EQ(v.getUB(), 4.5);
  KivNumVar w(env, 1.5, 4.5);
  EXPECT_EQ(w.getImpl()->getDomain(), v.getImpl()->getDomain());
}

TEST_F(VariablesTest, ExplicitIntegerValuesFollowBoundChanges) {
  KivEnvI* e = env.getImpl();
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  values->add(KivInt(2));
  values->add(KivInt(5));
  // The bounds come from the listed values, here 2 and 5, and the variable counts as enumerated.
  auto* domain = new (e) KivIntVarDomainI(values, nullptr);
  KivIntVar v(new (e) KivNumVarI(e, domain));
  EXPECT_EQ(v.getLB(), 2);
  EXPECT_EQ(v.getUB(), 5);
  EXPECT_TRUE(v.getImpl()->isEnumerated());
  // Values above the new bound are dropped, so 5 goes and 2 stays. The bound itself is kept as
  // given: 3, not the largest remaining value.
  v.setUB(3);
  KivIntArray vals = v.getValues();
  ASSERT_EQ(vals.getSize(), 1);
  EXPECT_EQ(vals[0], 2);
  EXPECT_EQ(v.getUB(), 3);
  // Widening fills in the integers between the new bound and the old one. 0 and 1 are appended
  // after 2, so the list is not sorted.
  v.setLB(0);
  vals = v.getValues();
  ASSERT_EQ(vals.getSize(), 3);
  EXPECT_EQ(vals[0], 2);
  EXPECT_EQ(vals[1], 0);
  EXPECT_EQ(vals[2], 1);
  EXPECT_EQ(v.getLB(), 0);
}

// A bound change that would list more explicit values than memory holds is refused and changes
// nothing.
TEST_F(VariablesTest, ExplicitIntegerValuesRefuseAFillBeyondMemory) {
  KivEnvI* e = env.getImpl();
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  values->add(KivInt(2));
  values->add(KivInt(5));
  KivIntVar v(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(values, nullptr)));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // Widening an explicit list adds every integer up to the new bound, so each of these changes
  // would need a list of about KivIntMax values.
  const Case cases[] = {
      {"lower bound -1e300", [&] { v.setLB(-1e300); }},
      {"upper bound 1e300", [&] { v.setUB(1e300); }},
      {"lower bound at the range end", [&] { v.setLB(static_cast<KivNum>(-KivIntMax)); }},
  };
  // The cases share one variable, so each one also starts from whatever the refused change before
  // it left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.change(), KivMemoryException);
    EXPECT_EQ(v.getLB(), 2);
    EXPECT_EQ(v.getUB(), 5);
    EXPECT_EQ(v.getValues().getSize(), 2);
  }
}

TEST_F(VariablesTest, ExplicitNumericValuesRefuseBoundChanges) {
  KivEnvI* e = env.getImpl();
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  values->add(KivNum(1.5));
  values->add(KivNum(0.5));
  auto* domain = new (e) KivNumVarDomainI(values);
  KivNumVar v(new (e) KivNumVarI(e, domain));
  // The bounds are the smallest and largest listed values, whatever their order. Changing them is
  // refused even for 1.0, which lies between the two.
  EXPECT_EQ(v.getLB(), 0.5);
  EXPECT_EQ(v.getUB(), 1.5);
  EXPECT_THROW(v.setLB(1.0), KivNotSupportedOperation);
  EXPECT_THROW(v.setUB(1.0), KivNotSupportedOperation);
  EXPECT_EQ(v.getLB(), 0.5);
  auto* empty = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  try {
    domain->setNumValues(empty);
    FAIL() << "expected KivArrayError";
  } catch (const KivArrayError& err) {
    EXPECT_STREQ(err.getMessage(), "Array of size 0 in call to KivMin");
  }
  // The refused call did not take the array over, so the test still owns it.
  delete empty;
}

// The clone belongs to another environment, so it gets a private record rather than relying on one
// shared within env.
TEST_F(VariablesTest, CloneHoldsAPrivateCopyOfTheRecord) {
  KivEnv other;
  KivIntVar v(env, 0, 10, "v");
  auto* clone = static_cast<KivNumVarI*>(other.getImpl()->getCopy(v.getImpl()));
  EXPECT_STREQ(clone->getName(), "v");
  EXPECT_FALSE(clone->getDomain()->isShared());
  EXPECT_EQ(clone->getUB(), 10.0);
  EXPECT_EQ(clone->getType(), 1);
  other.end();
}

// With no value recorded for v the algorithm's exception comes out of eval; once there is an
// entry, eval returns it.
TEST_F(VariablesTest, EvaluationFallsBackOnTheAlgorithmError) {
  KivNumVar v(env, 0, 10);
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_THROW(v.getImpl()->eval(&alg), KivException);
  alg.values[v.getImpl()] = 4.0;
  EXPECT_EQ(v.getImpl()->eval(&alg), 4.0);
}

TEST_F(VariablesTest, ArraysOfVariables) {
  KivNumArray lbs(env, 0);
  lbs.add(-1.0);
  lbs.add(0.7);
  // One variable is made per lower bound, all with upper bound 2.0 and type 3. Boolean bounds are
  // fitted to 0..1: -1 becomes 0, 0.7 rounds down to 0 and 2 becomes 1.
  KivNumVarArray vars = KivMakeNumVarArray(env, lbs, 2.0, 3);
  ASSERT_EQ(vars.getSize(), 2);
  EXPECT_EQ(vars[0].getLB(), 0.0);
  EXPECT_EQ(vars[1].getLB(), 0.0);
  EXPECT_EQ(vars[1].getUB(), 1.0);
  // A count of 1 means that the array is the only counted holder of the variable.
  EXPECT_EQ(vars[0].getImpl()->getReferenceCount(), 1);
  EXPECT_THROW(KivMakeNumVarArray(env, KivNumArray(), 1.0, 2), KivEmptyHandleException);
  // Giving only a size creates null entries, not variables.
  KivBoolVarArray nulls(env, 3);
  EXPECT_EQ(nulls.getSize(), 3);
  EXPECT_EQ(nulls.getPointer(2), nullptr);
  KivBoolVarArray bools(env, 0);
  // The handle is a temporary, but the variable behind it lives on, and the array keeps its
  // pointer.
  for (int i = 0; i < 3; ++i) bools.addPointer(KivBoolVar(env).getImpl());
  EXPECT_EQ(bools[2].getType(), 3);
}

TEST_F(VariablesTest, SemiContinuousDisplay) {
  KivNumVar s = KivSemiContVar(env, 2.0, 10.0, 2, "s");
  std::string text = Show(s);
  // The range starts at 0, not 2, because a semi-continuous variable may be 0 or lie between its
  // threshold and its upper bound.
  EXPECT_EQ(text, "KivSemiContI (s)\ns[0..10]   _threshold 2\n");
}

// Infinite bounds cannot be held by an integer record, so they are clamped. The result goes into a
// private record, leaving the shared 0..1 record untouched for other variables.
TEST_F(VariablesTest, WidenedBooleanRecordClampsInfiniteBounds) {
  KivBoolVar b(env);
  b.getImpl()->setBounds(-variablesKInf, variablesKInf);
  EXPECT_FALSE(b.getImpl()->getDomain()->isShared());
  EXPECT_EQ(b.getImpl()->getDomain()->getIntLB(), -KivIntMax);
  EXPECT_EQ(b.getImpl()->getDomain()->getIntUB(), KivIntMax);
  EXPECT_EQ(b.getImpl()->getUB(), static_cast<KivNum>(KivIntMax));
}

TEST_F(VariablesTest, PrivateRecordsChangeInPlace) {
  KivEnvI* e = env.getImpl();
  // A record built directly is private to its variable, so a change that still fits can be written
  // into it and the pointer stays the same.
  KivIntVar b(new (e) KivNumVarI(e, new (e) KivBoolVarDomainI(0, 1)));
  KivVarDomainI* own = b.getImpl()->getDomain();
  b.setLB(1);
  EXPECT_EQ(b.getImpl()->getDomain(), own);
  EXPECT_EQ(b.getLB(), 1);
  EXPECT_EQ(b.getType(), 3);
  // Leaving {0, 1} moves the variable to the shared integer record (the private one is given back).
  b.setUB(5);
  EXPECT_EQ(b.getImpl()->getDomain(), e->getIntDomain(1, 5));
  EXPECT_EQ(b.getType(), 1);
  KivIntVar i(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(0, 10)));
  own = i.getImpl()->getDomain();
  // In-place changes round inward as well: 2.5 becomes 3 and 7.5 becomes 7.
  i.setLB(2.5);
  i.setUB(7.5);
  EXPECT_EQ(i.getImpl()->getDomain(), own);
  EXPECT_EQ(i.getLB(), 3);
  EXPECT_EQ(i.getUB(), 7);
  KivNumVar f(new (e) KivNumVarI(e, new (e) KivNumVarDomainI(0, 10)));
  own = f.getImpl()->getDomain();
  f.setUB(2.5);
  EXPECT_EQ(f.getImpl()->getDomain(), own);
  EXPECT_EQ(f.getUB(), 2.5);
}

TEST_F(VariablesTest, BoundsWithoutARecordAndTheQuietForm) {
  KivNumVar v(env, 0, variablesKInf);
  KivModel model(env);
  model.add(v);
  BoundsRecorder alg(env.getImpl());
  alg.extract(model.getImpl());
  v.setUB(3.5);
  ASSERT_EQ(alg.bounds.size(), 1u);
  // The untouched lower bound is sent as 0, the default, although the variable had no record when
  // the change was made.
  EXPECT_EQ(alg.bounds[0], std::make_pair(0.0, 3.5));
  EXPECT_EQ(v.getImpl()->getDomain(), env.getImpl()->getNumDomain(0.0, 3.5));
  // The internal form changes the bounds without a record; the public one carries its arguments.
  v.getImpl()->setBoundsInternal(1.0, 2.0);
  EXPECT_EQ(alg.bounds.size(), 1u);
  EXPECT_EQ(v.getLB(), 1.0);
  EXPECT_FALSE(v.getImpl()->getDomain()->isShared());
  v.setBounds(0.5, 1.5);
  ASSERT_EQ(alg.bounds.size(), 2u);
  EXPECT_EQ(alg.bounds[1], std::make_pair(0.5, 1.5));
  KivNumVar w(env, 0, variablesKInf);
  w.setBounds(2.0, 4.0);
  // Setting both bounds on a variable without a record gives it the environment's shared record
  // for 2..4.
  EXPECT_EQ(w.getImpl()->getDomain(), env.getImpl()->getNumDomain(2.0, 4.0));
  KivIntVar plain(env, 0, 3);
  // Only records with an explicit list return values; a plain 0..3 range gives an empty array, not
  // 0 to 3.
  EXPECT_TRUE(plain.getValues().isEmpty());
}

// Shows the order in which eval looks for a value: the algorithm first, then, if that throws, the
// environment's evaluator, provided it has a solution getter.
TEST_F(VariablesTest, EvaluationFallsBackOnAnEvaluatorWithASolutionGetter) {
  KivEnvI* e = env.getImpl();
  KivIntVar fixed(env, 4, 4);
  KivIntVar open(env, 0, 4);
  RecordingAlgorithm alg(e);
  ScriptedEvaluator* evaluator = ScriptedEvaluator::Install(e);
  ASSERT_NE(evaluator, nullptr);
  // Without a solution getter the algorithm's failure comes through.
  try {
    fixed.getImpl()->eval(&alg);
    FAIL() << "expected the algorithm's exception";
  } catch (const KivException& ex) {
    EXPECT_STREQ(ex.getMessage(), "no value");
  }
  auto* getter = new (e) KivModelEvaluatorSolutionGetterBaseI(e, &alg);
  evaluator->setSolutionGetter(getter);
  // The algorithm has no value, but the bounds 4..4 leave a single one, which is returned. The
  // variable over 0..4 is undecided, so it raises KivWrongUsage.
  EXPECT_EQ(fixed.getImpl()->eval(&alg), 4.0);
  EXPECT_THROW(open.getImpl()->eval(&alg), KivWrongUsage);
  // The algorithm's value comes first when there is one.
  alg.values[fixed.getImpl()] = 2.0;
  EXPECT_EQ(fixed.getImpl()->eval(&alg), 2.0);
  delete getter;
}

TEST_F(VariablesTest, SemiContinuousCloneAndHooks) {
  KivEnv other;
  KivNumVar s = KivSemiContVar(env, 2.0, 10.0, 2, "s");
  auto* clone = static_cast<KivSemiContVarI*>(other.getImpl()->getCopy(s.getImpl()));
  EXPECT_EQ(clone->getTypeInfo(), KivSemiContVarI::GetTypeInfo());
  // The threshold is copied along with the name and bounds, and the clone's record is private, as
  // for plain variables.
  EXPECT_EQ(clone->getThreshold(), 2.0);
  EXPECT_STREQ(clone->getName(), "s");
  EXPECT_EQ(clone->getUB(), 10.0);
  EXPECT_FALSE(clone->getDomain()->isShared());
  RecordingAlgorithm alg(env.getImpl());
  // Semi-continuous and plain variables go through the same checks: with this algorithm their
  // extraction and removal hooks all end in an exception.
  for (KivExtractableI* v :
       {static_cast<KivExtractableI*>(s.getImpl()), static_cast<KivExtractableI*>(KivNumVar(env, 0, 1).getImpl())}) {
    EXPECT_THROW(v->extractHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
    EXPECT_THROW(v->removeHook(&alg, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_THROW(v->removeHook2(&alg, nullptr), KivAlgorithm::RemoveFailure);
  }
  KivSetNumVarBounds change(s.getImpl(), 0, 1);
  try {
    change.applyTo(&alg, nullptr);
    FAIL() << "expected CannotChangeException";
  } catch (KivAlgorithm::CannotChangeException& e) {
    // The catcher ends this exception itself, which is why it is caught by non-const reference.
    e.end();
  }
  other.end();
}

TEST_F(VariablesTest, DisplayOfAnyDataAndExplicitValues) {
  KivEnvI* e = env.getImpl();
  int anything = 0;
  // A record with an any-data pointer makes the variable display as KivAnyVar instead of
  // KivIntVar.
  KivIntVar any(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(0, 5, &anything)));
  EXPECT_EQ(Show(any), "KivAnyVar(" + std::to_string(any.getId()) + ")[0..5] ");
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  values->add(KivInt(4));
  values->add(KivInt(1));
  KivIntVar listed(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(values, nullptr), "v"));
  // Explicit values are shown in the order they were listed, while the bounds below are their
  // minimum 1 and maximum 4.
  EXPECT_EQ(Show(listed), "v[4, 1]");
  EXPECT_EQ(listed.getLB(), 1);
  EXPECT_EQ(listed.getUB(), 4);
  // A copy of a record with values has its own array; the any-data pointer goes along.
  KivVarDomainI* copy = listed.getImpl()->getDomain()->copy(e);
  EXPECT_NE(copy->getIntValues(), values);
  EXPECT_EQ(copy->getIntValues()->getSize(), 2);
  // No variable holds this copy, so the test releases it itself, with the environment it was made
  // in.
  copy->release(e);
  KivVarDomainI* anyCopy = any.getImpl()->getDomain()->copy(e);
  EXPECT_EQ(anyCopy->getAnyData(), &anything);
  anyCopy->release(e);
}

}  // namespace
