// The height of a cumul function at an interval's start or end, read on a propagated model whose
// intervals are fixed, against hand-computed sums of the atoms that count there.
#include <gtest/gtest.h>

#include <string>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/extraction/cp_cumul_height.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Fixes intervals in time, sums cumul atoms over them and compares the height reported at an
// interval's start or end with sums worked out by hand. The struct carries one environment, model
// and solver through a test: intervals and atoms come first, constrain puts functions into the
// model, propagate extracts it, and only then can height be asked. The last two tests do without
// it and cover refused language atoms and the replacement of evaluation objects.
struct CumulHeightModel {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  KivModel model{env};
  KivCP cp;
  ~CumulHeightModel() {
    // The handle stays empty until propagate runs, so a test that stops earlier has no solver to
    // end.
    if (cp.getImpl()) cp.end();
    env.end();
  }
  // An interval fixed to [start, end), present or optional.
  KivIntervalVarI* interval(KivInt start, KivInt end, bool present = true) {
    KivIntervalVar v(env);
    if (present)
      v.getImpl()->setPresent();
    else
      v.getImpl()->setOptional();
    // Size and window agree, so one position is left: 10 to 20 gives size 10 and start 10. Equal
    // bounds give size 0. With present false the times are still fixed and just the presence stays
    // open.
    v.getImpl()->setSizeRange(end - start, end - start);
    v.getImpl()->setStartEndRange(start, end);
    return v.getImpl();
  }
  KivCumulAtomI* pulse(KivIntervalVarI* x, KivInt lo, KivInt hi) {
    return new (e) KivCumulAtomI(e, x, lo, hi, false, false);
  }
  KivCumulAtomI* step(KivIntervalVarI* x, KivInt h, bool atStart) {
    return new (e) KivCumulAtomI(e, x, h, h, true, atStart);
  }
  static KivCumulFunctionExprI* sum(std::initializer_list<KivCumulFunctionExprI*> terms) {
    KivCumulFunctionExprI* f = nullptr;
    // Folds from the left, so {p, s, e} becomes (p + s) + e. A single term comes back as itself,
    // and an empty list gives null.
    for (KivCumulFunctionExprI* t : terms) f = f ? new (t->getEnv()) KivAddCumulFunctionsI(f, t) : t;
    return f;
  }
  // The function kept within [0, 100] everywhere, so that its atoms reach the engine.
  void constrain(KivCumulFunctionExprI* f) {
    model.add(KivConstraint(new (e) KivAlwaysInIntervalI(
        e, f, new (e) KivIntLinTermI(e, KivIntervalMin), new (e) KivIntLinTermI(e, KivIntervalMax),
        new (e) KivIntLinTermI(e, 0), new (e) KivIntLinTermI(e, 100))));
  }
  bool propagate() {
    cp = KivCP(env);
    cp.getImpl()->extract(model.getImpl());
    return cp.getImpl()->propagate();
  }
  KivInt height(KivCumulFunctionExprI* f, KivIntervalVarI* x, bool atStart) {
    // The default -99 lies outside the heights expected here, -3 to 6, so it cannot be mistaken
    // for a computed sum.
    return KivCPEvalCumulHeight(cp.getImpl(), f, x, atStart, -99);
  }
};

TEST(CumulHeightEvaluation, AtomsOfTheIntervalThatCountAtItsStartAndEnd) {
  CumulHeightModel m;
  KivIntervalVarI* a = m.interval(10, 20);
  KivIntervalVarI* zero = m.interval(30, 30);
  KivIntervalVarI* other = m.interval(0, 5);
  KivCumulAtomI* p = m.pulse(a, 3, 3);
  KivCumulAtomI* s = m.step(a, 2, true);
  KivCumulAtomI* e = m.step(a, 4, false);
  KivCumulAtomI* zp = m.pulse(zero, 3, 3);
  KivCumulAtomI* ze = m.step(zero, 4, false);
  KivCumulAtomI* elsewhere = m.pulse(other, 7, 7);
  auto* fixedAtom = new (m.e) KivCumulAtomI(m.e, KivInt(0), KivInt(50), KivInt(5), false, false);
  KivCumulFunctionExprI* withoutEnd = CumulHeightModel::sum({p, s, elsewhere, fixedAtom});
  m.constrain(withoutEnd);
  // Holds the atoms left out of the first function. The two cover every atom of the cases, whose
  // other sums are new expressions that are not constrained themselves. Neither can pass the limit
  // of 100: the heights add up to 17 and 11.
  m.constrain(CumulHeightModel::sum({e, zp, ze}));
  ASSERT_TRUE(m.propagate());
  struct Case {
    const char* what;
    KivCumulFunctionExprI* f;
    KivIntervalVarI* x;
    KivInt atStart, atEnd;
  };
  // At 10 the pulse and the step at start give 3 + 2 = 5; at 20 the pulse is over and the 2
  // remains, to which the step at end adds 4. The fixed atom in the first function covers 10 with
  // height 5, yet the result stays 5 because only atoms of the asked interval count.
  const Case cases[] = {
      {"pulse 3 and step at start 2", withoutEnd, a, 5, 2},
      {"with a step at end of 4", CumulHeightModel::sum({p, s, e}), a, 5, 6},
      {"on [30, 30): the pulse adds nothing, the step at end counts at the start", CumulHeightModel::sum({zp, ze}),
       zero, 4, 4},
      {"minus the pulse", new (m.e) KivNegateCumulFunctionI(p), a, -3, 0},
      {"atoms of another interval and fixed atoms", CumulHeightModel::sum({elsewhere, fixedAtom}), a, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m.height(c.f, c.x, true), c.atStart);
    EXPECT_EQ(m.height(c.f, c.x, false), c.atEnd);
  }
}

TEST(CumulHeightEvaluation, UnfixedAtomsAndUndecidedIntervals) {
  CumulHeightModel m;
  KivIntervalVarI* a = m.interval(10, 20);
  KivIntervalVarI* optional = m.interval(0, 4, false);
  KivCumulAtomI* ranged = m.pulse(a, 1, 4);
  KivCumulAtomI* onOptional = m.pulse(optional, 2, 2);
  KivCumulFunctionExprI* f = CumulHeightModel::sum({ranged, onOptional});
  m.constrain(f);
  ASSERT_TRUE(m.propagate());
  // The height of the ranged pulse is not fixed: the caller's default.
  EXPECT_EQ(m.height(f, a, true), -99);
  std::string raised;
  try {
    // The atom on this interval has fixed times and height, so the open presence alone causes the
    // refusal. Without a throw, raised is never set and the search below fails.
    m.height(f, optional, true);
  } catch (const KivsNotInstantiatedTIException& ex) {
    raised = ex.getMessage();
  }
  EXPECT_NE(raised.find("Interval is not instantiated"), std::string::npos) << "[" << raised << "]";
}

// The language's own forms are refused: only its evaluation object knows them.
TEST(CumulHeightEvaluation, LanguageFormsAreRefused) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  {
    KivIntervalVar a(env);
    auto* atom = new (e) KivAdvCumulVarAtomI(e, KivPulseAtom, a.getImpl(), new (e) KivIntLinTermI(e, 2), nullptr);
    // Both pointers are null: the atom has to refuse before anything is read through them.
    KivCPEvalCumulHeightVisitor visitor(nullptr, true, nullptr);
    KivInt sign = 1;
    std::string raised;
    try {
      atom->visitAtoms(visitor, sign);
    } catch (const KivWrongUsage& ex) {
      raised = ex.getMessage();
    }
    EXPECT_EQ(raised, "KivAdvCumulAtomI can be used only in QEL context!");
  }
  env.end();
}

// The solver keeps an evaluation object of the class it already holds; one of another class, or
// none, replaces it.
TEST(CumulHeightEvaluation, EvaluationObjectsByClass) {
  KivEnv env;
  {
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    // The default extractor installed one of the default class.
    KivCPEvalHelperI* held = solver->getEvalHelper();
    ASSERT_NE(held, nullptr);
    // The solver keeps held, so a caller must fetch the helper again instead of going on with the
    // pointer it passed in.
    solver->setEvalHelper(new KivCPEvalHelperI(solver));
    EXPECT_EQ(solver->getEvalHelper(), held);
    auto* language = new KivCPQELHelperI(solver);
    solver->setEvalHelper(language);
    EXPECT_EQ(solver->getEvalHelper(), language);
    solver->setEvalHelper(new KivCPQELHelperI(solver));
    EXPECT_EQ(solver->getEvalHelper(), language);
    solver->setEvalHelper(nullptr);
    EXPECT_EQ(solver->getEvalHelper(), nullptr);
    cp.end();
  }
  env.end();
}

}  // namespace
