// Tests of the expressions and constraints over interval variables: displays, evaluation through
// hooks, copies, the end sweep when an interval goes, and transition distances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Creates expressions and constraints over two intervals and compares their display text,
// evaluation results, copies and lifetime with expected values. Much of the checking is done on
// displays, which contain the object's id when it has no name, so expected strings are put
// together after construction or have the id cut out. Evaluation runs through a static hook shared
// by all objects of a class, which a test must clear after use. Transition distances are tested
// last and apart, as a plain table with index checks and a triangle test.
class IntervalExprTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivIntervalVarI* b = KivIntervalVar(env, "b").getImpl();
  // The handle's implementation is cast to the numeric expression type so that e can stand
  // wherever a constructor takes an expression in place of a number. Its name is what the displays
  // print.
  KivNumExprI* e = static_cast<KivNumExprI*>(intVar(0, 10, "e").getImpl());
  static std::vector<KivExtractableI*> children(KivExtractableI* x) { return Children(x); }
  // Gives the "(id)" part that an unnamed object shows after its label.
  static std::string id(const KivExtractableI* x) { return "(" + std::to_string(x->getId()) + ")"; }
};

TEST_F(IntervalExprTest, Displays) {
  KivSegmentedFunctionI* f = KivSegmentedFunctionI::Make(impl(), -1e9, 1e9, 1, "F");
  std::vector<std::pair<KivExtractableI*, std::string>> cases;
  // Each object is assigned to x before add is called, because the expected text needs the id that
  // the object gets on construction.
  auto add = [&](KivExtractableI* x, std::string text) { cases.emplace_back(x, std::move(text)); };
  KivExtractableI* x;
  // A start expression prints its last operand even when it is 0, whereas the overlaps and
  // precedences below leave a 0 out.
  x = new (impl()) KivIntervalVarExprI(impl(), a, KivStartTime, KivInt(0));
  add(x, "KivStartOf" + id(x) + "[a:0]");
  x = new (impl()) KivIntervalVarExprI(impl(), a, KivStartTime, e);
  add(x, "KivStartOf" + id(x) + "[a:e]");
  x = new (impl()) KivIntervalVarExprI(impl(), b, KivSizeTime, KivInt(-1));
  add(x, "KivSizeOf" + id(x) + "[b:-1]");
  x = new (impl()) KivIntervalVarEvalI(impl(), a, KivEndTime, f, 2.5);
  add(x, "KivEndEval" + id(x) + "[a:F:2.5]");
  // The cast on the null pointer selects the constructor that takes a function expression. A
  // missing function is displayed as "-".
  x = new (impl())
      KivIntervalVarEvalI(impl(), a, KivLengthTime, static_cast<KivAdvPiecewiseFunctionExprI*>(nullptr), e);
  add(x, "KivLengthEval" + id(x) + "[a:-:e]");
  x = new (impl()) KivOverlapVarExprI(impl(), a, b, KivInt(0));
  add(x, "KivOverlapLength" + id(x) + "[a:b]");
  x = new (impl()) KivOverlapVarExprI(impl(), a, b, KivInt(3));
  add(x, "KivOverlapLength" + id(x) + "[a:b:3]");
  x = new (impl()) KivOverlapVarExprI(impl(), a, b, e);
  add(x, "KivOverlapLength" + id(x) + "[a:b:e]");
  // The fixed window is written half-open, so 2 and 5 give "[2, 5)". The final 0 is dropped, while
  // the e in the next case is shown.
  x = new (impl()) KivOverlapConstExprI(impl(), a, 2, 5, 0);
  add(x, "KivOverlapLength" + id(x) + "[a:[2, 5)]");
  x = new (impl()) KivOverlapConstExprI(impl(), a, e, e, e);
  add(x, "KivOverlapLength" + id(x) + "[a:[e, e):e]");
  x = new (impl()) KivPrecedenceI(impl(), a, KivEndBeforeStart, b, KivInt(0));
  add(x, "KivEndBeforeStart" + id(x) + "[a:b]");
  x = new (impl()) KivPrecedenceI(impl(), a, KivEndBeforeStart, b, KivInt(3));
  add(x, "KivEndBeforeStart" + id(x) + "[a:b:3]");
  x = new (impl()) KivPrecedenceI(impl(), b, KivStartAtStart, a, e);
  add(x, "KivStartAtStart" + id(x) + "[b:a:e]");
  x = new (impl()) KivStatusRelationI(impl(), KivImplies, a, b);
  add(x, "KivExtractable" + id(x) + "[a:Implies:b]");
  x = new (impl()) KivStatusRelationI(impl(), KivOppositeOf, b, a, "rel");
  add(x, "rel[b:OppositeOf:a]");
  x = new (impl()) KivExecuteI(impl(), a);
  add(x, "KivPresenceOf" + id(x) + "(a)");
  for (auto& [object, text] : cases) EXPECT_EQ(displayed(object), text);
  // An unnamed operand is written through its own display.
  auto* s = new (impl()) KivIntervalVarExprI(impl(), a, KivEndTime, KivInt(0));
  auto* p = new (impl()) KivPrecedenceI(impl(), a, KivEndBeforeEnd, b, s);
  EXPECT_EQ(displayed(p), "KivEndBeforeEnd" + id(p) + "[a:b:KivEndOf" + id(s) + "[a:0]]");
  // The function comes from Make and is deleted by the test, after the last display that could
  // print its name.
  delete f;
}

TEST_F(IntervalExprTest, PrecedenceTypesAndDelays) {
  // The table is indexed by the numeric type, so its order must match the values 0 to 7. For
  // example, type 4 has to display as KivEndBeforeStart.
  const char* names[] = {"KivEndBeforeEnd",   "KivStartBeforeEnd",   "KivEndAtEnd",   "KivStartAtEnd",
                         "KivEndBeforeStart", "KivStartBeforeStart", "KivEndAtStart", "KivStartAtStart"};
  for (KivInt type = 0; type < 8; ++type) {
    auto* p = new (impl()) KivPrecedenceI(impl(), a, type, b, KivInt(0));
    EXPECT_EQ(p->getType(), type);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the display begins with the name.
    EXPECT_EQ(displayed(p).rfind(names[type], 0), 0u);
    // A delay given as a number has no expression to return, even when it is 0, and asking for one
    // throws.
    EXPECT_THROW_TEXT(p->getDelayExpr(), KivWrongUsage, "ASSERT FAILED: getDelayExpr: delay is a number.");
  }
  auto* withExpr = new (impl()) KivPrecedenceI(impl(), a, KivEndAtStart, b, e);
  EXPECT_EQ(withExpr->getDelayExpr(), e);
  EXPECT_FALSE(withExpr->hasNumberDelay());
  EXPECT_TRUE(withExpr->hasDecisionVar());
}

TEST_F(IntervalExprTest, EvaluationThroughHooks) {
  auto* s = new (impl()) KivIntervalVarExprI(impl(), a, KivStartTime, KivInt(0));
  auto* v = new (impl()) KivIntervalVarEvalI(impl(), a, KivStartTime, static_cast<KivParameterI*>(nullptr), 0.0);
  auto* o = new (impl()) KivOverlapVarExprI(impl(), a, b, KivInt(0));
  auto* c = new (impl()) KivOverlapConstExprI(impl(), a, 0, 4, 0);
  // No hook is installed yet, so evaluation throws an error naming the class. The null algorithm
  // does no harm here because it is not used on the way.
  EXPECT_THROW_TEXT(s->eval(nullptr), KivNotImplemented,
                    "KivIntervalVarExprI::eval(const KivAlgorithm) const not implemented");
  EXPECT_THROW_TEXT(v->eval(nullptr), KivNotImplemented,
                    "KivIntervalVarEvalI::eval(const KivAlgorithm) const not implemented");
  EXPECT_THROW_TEXT(o->eval(nullptr), KivNotImplemented,
                    "KivOverlapVarExprI::eval(const KivAlgorithm) const not implemented");
  EXPECT_THROW_TEXT(c->eval(nullptr), KivNotImplemented,
                    "KivOverlapConstExprI::eval(const KivAlgorithm) const not implemented");
  KivIntervalVarExprI::Evaluator = [](KivAlgorithmI*, KivIntervalVarExprI* x) -> KivNum { return 40 + x->getKind(); };
  // The hook adds the kind to 40, and the start kind is 0, so the result is 40 + 0.
  EXPECT_EQ(s->eval(nullptr), 40);
  KivIntervalVarExprI::Evaluator = [](KivAlgorithmI*, KivIntervalVarExprI*) -> KivNum {
    throw KivException("hook failed");
  };
  // An exception raised inside the hook reaches the caller with its own type and text.
  EXPECT_THROW_TEXT(s->eval(nullptr), KivException, "hook failed");
  // The hook is static and outlives this test's objects. Left in place, it would answer or throw
  // in later tests that evaluate such an expression.
  KivIntervalVarExprI::Evaluator = nullptr;
}

TEST_F(IntervalExprTest, CopiesIntoAnotherEnvironment) {
  KivSegmentedFunctionI* f = KivSegmentedFunctionI::Make(impl(), -1e9, 1e9, 1, "F");
  // The list pairs the forms of a class that hold an expression with those that hold a number, as
  // the two are stored differently. The named object must stay last, because it is fetched with
  // back() after the loop.
  std::vector<KivExtractableI*> objects = {
      new (impl()) KivIntervalVarExprI(impl(), a, KivLengthTime, e),
      new (impl()) KivIntervalVarExprI(impl(), a, KivSizeTime, KivInt(7)),
      new (impl()) KivIntervalVarEvalI(impl(), b, KivEndTime, f, 1.5),
      new (impl()) KivOverlapVarExprI(impl(), a, b, e),
      new (impl()) KivOverlapVarExprI(impl(), a, b, KivInt(2)),
      new (impl()) KivOverlapConstExprI(impl(), a, e, e, e),
      new (impl()) KivOverlapConstExprI(impl(), a, 1, 9, 4),
      new (impl()) KivPrecedenceI(impl(), a, KivStartBeforeEnd, b, e),
      new (impl()) KivPrecedenceI(impl(), a, KivStartBeforeEnd, b, KivInt(6)),
      new (impl()) KivStatusRelationI(impl(), KivEquivalentTo, a, b),
      new (impl()) KivExecuteI(impl(), b, "runs"),
  };
  KivEnv other;
  for (KivExtractableI* x : objects) {
    KivExtractableI* copy = other.getImpl()->getCopy(x);
    ASSERT_NE(copy, x);
    EXPECT_EQ(copy->getEnv(), other.getImpl());
    // Interval copies are unnamed: they take their source's name here so that displays compare.
    std::vector<KivExtractableI*> from = children(x), to = children(copy);
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(from.size(), to.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      EXPECT_EQ(to[i]->getEnv(), other.getImpl());
      if (to[i]->getName() == nullptr) to[i]->storeName(from[i]->getName());
    }
    std::string expected = displayed(x);
    std::string got = displayed(copy);
    // Unnamed objects show their own ids.
    if (x->getName() == nullptr) {
      // Cuts from the first "(" through the first ")", both included: "KivOverlapLength(31)[a:[1,
      // 9):4]" becomes "KivOverlapLength[a:[1, 9):4]". The bracket that closes the window comes
      // later and stays. A named object shows no id, so it is compared whole.
      expected.replace(expected.find('('), expected.find(')') - expected.find('(') + 1, "");
      got.replace(got.find('('), got.find(')') - got.find('(') + 1, "");
    }
    EXPECT_EQ(got, expected);
  }
  EXPECT_STREQ(other.getImpl()->getCopy(objects.back())->getName(), "runs");
  other.end();
  delete f;
}

TEST_F(IntervalExprTest, EndingAnIntervalEndsWhatUsesIt) {
  auto* s = new (impl()) KivIntervalVarExprI(impl(), a, KivStartTime, KivInt(0));
  // The reference is taken by hand before s is put in a's cache. Ending a then meets s twice, as
  // its cached expression and as one of its users.
  s->incrementReferenceCount();
  a->setCachedExpr(KivStartTime, s);
  std::vector<KivExtractableI*> users = {
      s,
      new (impl()) KivIntervalVarEvalI(impl(), a, KivEndTime, static_cast<KivParameterI*>(nullptr), 0.0),
      new (impl()) KivOverlapVarExprI(impl(), b, a, KivInt(0)),
      new (impl()) KivOverlapConstExprI(impl(), a, 0, 3, 0),
      new (impl()) KivPrecedenceI(impl(), a, KivEndBeforeStart, b, KivInt(0)),
      new (impl()) KivStatusRelationI(impl(), KivImplies, b, a),
      new (impl()) KivExecuteI(impl(), a),
  };
  auto* kept = new (impl()) KivExecuteI(impl(), b);
  std::vector<KivInt> ids;
  // The ids are saved first, because the objects are gone once a has ended and only the table can
  // still be asked about them.
  for (KivExtractableI* x : users) ids.push_back(x->getId());
  a->end();
  KivEnvIdTable* table = impl()->getIdTable();
  for (KivInt i : ids) EXPECT_EQ(table->get(i), nullptr) << i;
  EXPECT_EQ(table->get(kept->getId()), kept);
}

TEST_F(IntervalExprTest, TransitionDistances) {
  KivTransitionDistance d(env, 3);
  EXPECT_EQ(displayed(d.getImpl()), "KivTransitionDistance[3:[0,0,0],[0,0,0],[0,0,0]]");
  EXPECT_TRUE(d.getImpl()->satisfiesTriangleInequality());
  d.setValue(0, 2, 5);
  // Going from 0 to 2 directly now costs 5, while the way through 1 costs 0 + 0, so the inequality
  // is broken.
  EXPECT_FALSE(d.getImpl()->satisfiesTriangleInequality());
  d.setValue(0, 1, 2);
  d.setValue(1, 2, 3);
  // The detour now costs 2 + 3 = 5, the same as the direct way, and equality is accepted.
  EXPECT_TRUE(d.getImpl()->satisfiesTriangleInequality());
  // The display is kept because the error messages quote the whole table, and because a refused
  // change must leave it as it was.
  const std::string shown = displayed(d.getImpl());
  EXPECT_EQ(shown, "KivTransitionDistance[3:[0,2,5],[0,0,3],[0,0,0]]");
  // With size 3 the valid indexes are 0 to 2, so 3 is the first one too large. The message ends
  // with the offending index, whichever of the two it was.
  EXPECT_THROW_TEXT(d.setValue(0, 3, 1), KivInvalidTransitionIndex,
                    ("Invalid index in transition distance: " + shown + ": 3").c_str());
  EXPECT_THROW_TEXT(d.setValue(-1, 0, 1), KivInvalidTransitionIndex,
                    ("Invalid index in transition distance: " + shown + ": -1").c_str());
  EXPECT_EQ(displayed(d.getImpl()), shown);  // unchanged
  auto* copy = static_cast<KivTransitionDistanceI*>(d.getImpl()->copy());
  EXPECT_EQ(displayed(copy), shown);
  // The test owns the object returned by copy() and deletes it itself.
  delete copy;
  KivTransitionDistance named(env, 1, "td");
  EXPECT_EQ(displayed(named.getImpl()), "td[1:[0]]");
  named.end();
  d.end();
}

}  // namespace
