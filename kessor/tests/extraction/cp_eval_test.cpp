// Expressions over interval variables evaluated on the CP solver's solution after propagation:
// times, functions at times and overlap lengths, against values computed by hand from the
// intervals the model fixes; the helper's answers for forbidden times, functions and operands.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kiv/modelling.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/solver.h"

namespace {

// Evaluates expressions over intervals on a propagated solution and checks them against
// hand-computed numbers or the text of a refusal. Building the fixture already puts six intervals
// into the model; propagate then sets two presences, adds the precedence, extracts and propagates,
// and must run before a test reads times. Tests build expressions with make and call the
// evaluator, and outcome turns a value or a scheduling exception into text for matches to compare.
struct CpEval : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  // a is fixed at [3, 7), b follows it at [7, 12), c overlaps both at [5, 9); "free" is not fixed,
  // "optional" has an open presence and "gone" is absent.
  KivIntervalVarI* a = interval("a", 3, 7, 4);
  // The window alone leaves b a start from 0 to 7. The precedence added in propagate demands at
  // least 7, the end of a, so b is fixed only once propagation has worked.
  KivIntervalVarI* b = interval("b", 0, 12, 5);
  KivIntervalVarI* c = interval("c", 5, 9, 4);
  KivIntervalVarI* free = interval("free", 0, 100, 4);
  KivIntervalVarI* optional = interval("optional", 0, 100, 2);
  KivIntervalVarI* gone = interval("gone", 0, 100, 2);

  ~CpEval() override {
    cp.end();
    env.end();
  }
  KivIntervalVarI* interval(const char* name, KivInt from, KivInt to, KivInt size) {
    KivIntervalVar v(env, name);
    // An interval is fixed only if its window is as long as its size: 3 to 7 with size 4 has one
    // position, 0 to 100 with size 4 has starts from 0 to 96. The member initializers call this,
    // so env and model must stay declared above the intervals.
    v.getImpl()->setStartEndRange(from, to);
    v.getImpl()->setSizeRange(size, size);
    model.add(v.getImpl());
    return v.getImpl();
  }
  void propagate() {
    optional->setOptional();
    gone->setStatusWord(KivIntervalVarI::Absent);
    model.add(new (env.getImpl()) KivPrecedenceI(env.getImpl(), a, KivEndBeforeStart, b, KivInt{0}));
    cp.setParameter("WarningLevel", 0);
    cp.getImpl()->extract(model.getImpl());
    // A failed ASSERT leaves only this function; the calling test still runs on.
    ASSERT_TRUE(cp.getImpl()->propagate());
  }
  KivCPI* solver() { return cp.getImpl(); }
  // Arguments are deduced by value, so the casts at the calls decide which constructor of E is
  // used, for example a null KivParameterI* instead of a bare nullptr.
  template <class E, class... Args>
  E* make(Args... args) {
    return new (env.getImpl()) E(env.getImpl(), args...);
  }
  // A step function: 1 before 5, 2 from 5 on.
  KivAdvPiecewiseFunctionI* steps() {
    // One breakpoint needs two values, one for each side: time 3 gives 1 and time 7 gives 2.
    KivNumArray x(env, 1);
    x[0] = 5.0;
    KivNumArray values(env, 2);
    values[0] = 1.0;
    values[1] = 2.0;
    return make<KivAdvPiecewiseFunctionI>(x, values, "steps");
  }
};

// The value as text, or the text of the scheduling exception with its file, line and operation.
std::string outcome(const std::function<KivNum()>& f) {
  try {
    // The cast drops a fraction, so this suits only whole expected values. Exceptions other than
    // the one caught below pass through, which is why other refusals are checked outside this
    // function.
    return std::to_string(static_cast<long long>(f()));
  } catch (const KivsNotInstantiated& e) {
    return std::string(e.getDetail()) + " @" + e.getFile() + ":" + std::to_string(e.getLine()) + " " + e.getMethod();
  }
}

// A present interval whose window is open is refused by the engine's own getter, with the
// engine's location.
constexpr const char* PresentButOpen = "Interval is not instantiated @zovstimei";

bool matches(const std::string& got, const std::string& expected) {
  // Searching with rfind from position 0 tests for a prefix. If the expected text starts with
  // PresentButOpen, the rest of the engine's location is ignored; any other text, including the
  // evaluator's own location, has to match in full.
  return expected.rfind(PresentButOpen, 0) == 0 ? got.rfind(PresentButOpen, 0) == 0 : got == expected;
}

TEST_F(CpEval, TimesOfIntervals) {
  propagate();
  const std::string open = "Interval is not instantiated @src/kivdefcpextr:1746 KivCPEvalKivIntervalVarExprI";
  struct Case {
    KivIntervalVarI* interval;
    KivInt kind;
    std::string expected;
  };
  // Two refusals differ: free is present with an open start, so the engine's getter throws;
  // optional is stopped by the evaluator over its presence, although its size is fixed at 2. The
  // absent interval gives the -1 passed in below, and kind 9, none of the four named ones, gives
  // 0.
  const Case cases[] = {
      {a, KivStartTime, "3"},
      {a, KivEndTime, "7"},
      {a, KivLengthTime, "4"},
      {a, KivSizeTime, "4"},
      {b, KivStartTime, "7"},
      {b, KivEndTime, "12"},
      {a, 9, "0"},
      {gone, KivStartTime, "-1"},
      {gone, KivEndTime, "-1"},
      {free, KivStartTime, PresentButOpen},
      {optional, KivSizeTime, open},
  };
  for (const Case& k : cases) {
    auto* e = make<KivIntervalVarExprI>(static_cast<KivIntervalExprI*>(k.interval), k.kind, KivInt{-1});
    SCOPED_TRACE(std::string(k.interval->getName()) + " kind " + std::to_string(k.kind));
    EXPECT_PRED2(matches, outcome([&] { return KivCPEval::intervalValue(solver(), e); }), k.expected);
    // Outside the language, its handler reads the same solution.
    EXPECT_PRED2(matches, outcome([&] { return KivCPQelEval::intervalValue(solver(), e); }), k.expected);
  }
  // An absent value given by a data expression.
  KivIntExpr absent(env, 42);
  auto* withExpr = make<KivIntervalVarExprI>(static_cast<KivIntervalExprI*>(gone), KivStartTime,
                                             static_cast<KivNumExprI*>(absent.getImpl()));
  EXPECT_EQ(KivCPEval::intervalValue(solver(), withExpr), 42.0);
  // An interval the solver did not extract, and an algorithm that is no CP solver.
  KivIntervalVar outside(env, "outside");
  auto* ofOutside =
      make<KivIntervalVarExprI>(static_cast<KivIntervalExprI*>(outside.getImpl()), KivStartTime, KivInt{0});
  EXPECT_THROW(KivCPEval::intervalValue(solver(), ofOutside), KivAlgorithm::NotExtractedException);
  auto* ofA = make<KivIntervalVarExprI>(static_cast<KivIntervalExprI*>(a), KivStartTime, KivInt{0});
  // The solver knows a, so the throw comes from the algorithm passed in and not from the interval.
  EXPECT_THROW(KivCPEval::intervalValue(solver()->getModelEvaluator(), ofA), KivAlgorithm::NotExtractedException);
}

TEST_F(CpEval, HooksOfTheDefaultExtractorAnswer) {
  propagate();
  // The language's extractor may have replaced the hooks in this process: either reads the
  // solution for a solver outside the language.
  auto* e = make<KivIntervalVarExprI>(static_cast<KivIntervalExprI*>(b), KivEndTime, KivInt{0});
  EXPECT_TRUE(KivIntervalVarExprI::Evaluator == &KivCPEval::intervalValue ||
              KivIntervalVarExprI::Evaluator == &KivCPQelEval::intervalValue);
  EXPECT_EQ(e->eval(solver()), 12.0);
}

TEST_F(CpEval, FunctionsAtTimes) {
  propagate();
  KivAdvPiecewiseFunctionI* f = steps();
  struct Case {
    KivIntervalVarI* interval;
    KivInt kind;
    std::string expected;
  };
  const Case cases[] = {
      {a, KivStartTime, "1"},
      {a, KivEndTime, "2"},
      {gone, KivStartTime, "-3"},
      {optional, KivEndTime, "Interval is not instantiated @src/kivdefcpextr:1784 KivCPEvalKivIntervalVarEvalI"},
      {free, KivEndTime, PresentButOpen},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.interval->getName());
    // The same evaluation is built twice. byExpr has no absent value, so the absent interval is
    // skipped for it below; byObject takes the segmented function itself and -3 for absence.
    auto* byExpr = make<KivIntervalVarEvalI>(static_cast<KivIntervalExprI*>(k.interval), k.kind,
                                             static_cast<KivAdvPiecewiseFunctionExprI*>(f), nullptr);
    auto* byObject = make<KivIntervalVarEvalI>(static_cast<KivIntervalExprI*>(k.interval), k.kind,
                                               static_cast<KivParameterI*>(f->getSegmentedFunction()), -3.0);
    if (k.interval != gone) {
      EXPECT_PRED2(matches, outcome([&] { return KivCPEval::functionAtInterval(solver(), byExpr); }), k.expected);
    }
    EXPECT_PRED2(matches, outcome([&] { return KivCPEval::functionAtInterval(solver(), byObject); }), k.expected);
  }
  // The function test comes first, before the interval's absence.
  auto* none = make<KivIntervalVarEvalI>(static_cast<KivIntervalExprI*>(gone), KivStartTime,
                                         static_cast<KivParameterI*>(nullptr), 0.0);
  try {
    KivCPEval::functionAtInterval(solver(), none);
    ADD_FAILURE() << "evaluated without function";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "No piecewise function.");
  }
}

TEST_F(CpEval, OverlapLengths) {
  propagate();
  const std::string open = "Interval is not instantiated @src/kivdefcpextr:";
  struct Case {
    KivIntervalVarI* first;
    KivIntervalVarI* second;
    std::string expected;
  };
  // a [3, 7), b [7, 12), c [5, 9): hand-computed lengths of the common parts.
  const Case pairs[] = {
      {a, b, "0"},
      {a, c, "2"},
      {c, b, "2"},
      {c, a, "2"},
      {a, a, "4"},
      {gone, free, "-1"},
      {a, gone, "-1"},
      {optional, a, open + "1820 KivCPEvalKivOverlapExprI"},
      {free, a, PresentButOpen},
      {a, optional, open + "1832 KivCPEvalKivOverlapExprI"},
  };
  for (const Case& k : pairs) {
    SCOPED_TRACE(std::string(k.first->getName()) + " " + k.second->getName());
    auto* e = make<KivOverlapVarExprI>(static_cast<KivIntervalExprI*>(k.first),
                                       static_cast<KivIntervalExprI*>(k.second), KivInt{-1});
    EXPECT_PRED2(matches, outcome([&] { return KivCPEval::overlapVar(solver(), e); }), k.expected);
  }
  struct Window {
    KivInt start, end;
    std::string expected;
  };
  // The window of a [3, 7).
  for (const Window& w :
       {Window{0, 3, "0"}, Window{0, 4, "1"}, Window{5, 20, "2"}, Window{4, 6, "2"}, Window{10, 2, "0"}}) {
    SCOPED_TRACE(std::to_string(w.start) + " " + std::to_string(w.end));
    auto* e = make<KivOverlapConstExprI>(static_cast<KivIntervalExprI*>(a), w.start, w.end, KivInt{-1});
    EXPECT_EQ(outcome([&] { return KivCPEval::overlapConst(solver(), e); }), w.expected);
  }
  KivIntExpr from(env, 5);
  KivIntExpr to(env, 6);
  KivIntExpr absent(env, 9);
  // Window and absent value come from expressions here: [5, 6) lies inside a and gives 1, and the
  // same window on the absent interval gives 9.
  auto* byExprs =
      make<KivOverlapConstExprI>(static_cast<KivIntervalExprI*>(a), static_cast<KivNumExprI*>(from.getImpl()),
                                 static_cast<KivNumExprI*>(to.getImpl()), static_cast<KivNumExprI*>(absent.getImpl()));
  EXPECT_EQ(KivCPEval::overlapConst(solver(), byExprs), 1.0);
  auto* ofGone =
      make<KivOverlapConstExprI>(static_cast<KivIntervalExprI*>(gone), static_cast<KivNumExprI*>(from.getImpl()),
                                 static_cast<KivNumExprI*>(to.getImpl()), static_cast<KivNumExprI*>(absent.getImpl()));
  EXPECT_EQ(KivCPEval::overlapConst(solver(), ofGone), 9.0);
}

TEST_F(CpEval, PiecewiseLinearIsRefused) {
  KivAdvPiecewiseFunctionI* f = steps();
  KivNumVar x(env, 0, 10);
  // Nothing has been extracted at this point; the refusal does not depend on a solution.
  KivAdvExprPiecewiseLinearI* applied = f->makeExpr(x.getImpl());
  try {
    KivCPEval::piecewiseLinear(solver(), applied);
    ADD_FAILURE() << "evaluated";
  } catch (const KivNotImplemented& e) {
    EXPECT_STREQ(e.getMessage(), "KivCPEvalKivAdvExprPiecewiseLinearI still not implemented");
  }
}

TEST_F(CpEval, SchedulerIsMadeOnceOnDemand) {
  KivIntVar x(env, 0, 3);
  KivModel plain(env);
  plain.add(x >= 1);
  // A model without intervals is extracted instead of the fixture's, so the converter has no
  // scheduler yet, and the count of intervals still answers 0.
  cp.getImpl()->extract(plain.getImpl());
  ASSERT_EQ(solver()->getConverter()->getScheduler(), nullptr);
  EXPECT_EQ(solver()->getInfoValue(13), 0.0);
  ZovsSchedulerI* made = solver()->makeScheduler();
  ASSERT_NE(made, nullptr);
  // A second call returns the same scheduler, and propagation must still succeed after its late
  // creation.
  EXPECT_EQ(solver()->makeScheduler(), made);
  EXPECT_EQ(solver()->getConverter()->getScheduler(), made);
  EXPECT_TRUE(solver()->propagate());
}

// The information items counting the scheduling model: six intervals and no sequence; the model
// variables count the intervals with the integer variables.
TEST_F(CpEval, InformationCountsTheIntervals) {
  KivIntVar x(env, 0, 9, "x");
  // x has to join the model before propagate extracts it. The six intervals counted below include
  // the absent and the undecided one.
  model.add(x >= 1);
  propagate();
  EXPECT_EQ(solver()->getInfoValue(13), 6.0);
  EXPECT_EQ(solver()->getInfoValue(14), 0.0);
  EXPECT_EQ(solver()->getInfoValue(4), solver()->getInfoValue(12) + 6.0);
  EXPECT_EQ(solver()->getNumberOfIntervalVariables(), 6);
}

TEST_F(CpEval, HelperOperands) {
  KivCPEvalHelperI helper(solver());
  KivAdvPiecewiseFunctionI* f = steps();
  // Forbidden times: the interval, the kind and the data function.
  auto* forbid = make<KivForbidTimesI>(std::int32_t{1}, static_cast<KivIntervalExprI*>(a),
                                       static_cast<KivAdvPiecewiseFunctionExprI*>(f), nullptr);
  // The start values differ from the expected ones, so an output the call leaves unwritten shows
  // up as a failure. The function handed back is the segmented function of f, not f itself.
  KivIntervalExprI* interval = nullptr;
  KivInt value = -1;
  KivParameterI* function = nullptr;
  helper.getForbidTimesData(forbid, interval, value, function);
  EXPECT_EQ(interval, a);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(function, f->getSegmentedFunction());
  auto* precedence = make<KivPrecedenceI>(static_cast<KivIntervalExprI*>(a), KivEndBeforeStart,
                                          static_cast<KivIntervalExprI*>(b), KivInt{0});
  // Both helper classes must give the same refusal. The language's helper is created in this list
  // and deleted at the end of its pass; the other is the local object and must not be.
  for (KivCPEvalHelperI* h : {&helper, static_cast<KivCPEvalHelperI*>(new KivCPQELHelperI(solver()))}) {
    try {
      h->getForbidTimesData(precedence, interval, value, function);
      ADD_FAILURE() << "a precedence read as forbidden times";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: The constraint is not a forbid times constraint!");
    }
    if (h != &helper) delete h;
  }
  // Functions at intervals: a data function is its own; one given by expressions is the language's.
  auto* byData = make<KivIntervalVarEvalI>(static_cast<KivIntervalExprI*>(a), KivStartTime,
                                           static_cast<KivAdvPiecewiseFunctionExprI*>(f), nullptr);
  EXPECT_EQ(helper.getPiecewiseFunction(byData), f->getSegmentedFunction());
  KivNumExprArray xs(env, 1);
  xs[0] = KivNumExpr(env, 5.0);
  KivNumExprArray ys(env, 2);
  ys[0] = KivNumExpr(env, 1.0);
  ys[1] = KivNumExpr(env, 2.0);
  // Holds the same points and values as steps(), but as expressions, so the plain helper has no
  // data function to return.
  auto* byExprs = make<KivAdvPiecewiseExprFunctionI>(xs, ys, static_cast<const char*>(nullptr));
  auto* computed = make<KivIntervalVarEvalI>(static_cast<KivIntervalExprI*>(a), KivStartTime,
                                             static_cast<KivAdvPiecewiseFunctionExprI*>(byExprs), nullptr);
  try {
    helper.getPiecewiseFunction(computed);
    ADD_FAILURE() << "a computed function outside the language";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  }
  // Operands given as such resolve to themselves; others cannot be resolved.
  EXPECT_EQ(helper.resolveInterval(a), a);
  KivIntVar x(env, 0, 3);
  // An integer variable is no interval, an interval is no sequence, and null is refused in the
  // same way. getStateFunction, by contrast, returns even an interval as given.
  EXPECT_THROW(helper.resolveInterval(x.getImpl()), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(helper.resolveSequence(a), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(helper.resolveCumulFunction(nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_EQ(helper.getStateFunction(a), a);
}

}  // namespace
