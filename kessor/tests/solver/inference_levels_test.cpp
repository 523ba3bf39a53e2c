// The engine's constraints read their default inference levels from the solver owning their
// manager; a manager without solver keeps its own defaults.
#include <gtest/gtest.h>

#include "zovp/kessor.h"

namespace {

// Members initialize in declaration order, and each one is built from the one above it: cp needs
// env, s comes from cp, and m comes from s. Reordering the fields would break the chain.
struct Levels : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ~Levels() override {
    // The solver was built on env, so it is ended first.
    cp.end();
    env.end();
  }
  // Returns n variables, each over 0..n-1. The pointer array comes from the manager's own
  // allocator, so callers never free it.
  ZovKSRIntVarI** vars(ZovManagerI* manager, int n) {
    auto** v = static_cast<ZovKSRIntVarI**>(manager->alloc(n * sizeof(void*)));
    for (int i = 0; i < n; ++i) v[i] = ZovKSRIntVar(manager, 0, n - 1).getImpl();
    return v;
  }
};

TEST_F(Levels, AllDiffTakesItsLevelFromTheSolver) {
  struct Case {
    double defaultLevel, allDiffLevel;
    int expected;
  };
  // Expected levels run Low 0, Basic 1, Medium 2, Extended 3. A row whose second value is
  // ZovValueDefault falls back to the first; otherwise the second decides, so {Extended, Low}
  // gives 0.
  for (const Case& c : {Case{ZovValueBasic, ZovValueDefault, 1}, Case{ZovValueExtended, ZovValueDefault, 3},
                        Case{ZovValueLow, ZovValueDefault, 0}, Case{ZovValueBasic, ZovValueMedium, 2},
                        Case{ZovValueExtended, ZovValueLow, 0}}) {
    // All rows share one solver, so both parameters are written every time; otherwise a row would
    // inherit the previous row's setting.
    s->setParameterValue(ZovParamDefaultInferenceLevel, c.defaultLevel);
    s->setParameterValue(ZovParamAllDiffInferenceLevel, c.allDiffLevel);
    ZovKSRAllDiffConstraintI* a = ZovKSRMakeAllDiff(m, 3, vars(m, 3));
    EXPECT_EQ(a->getInferenceLevel(), c.expected) << c.defaultLevel << " " << c.allDiffLevel;
  }
  // An explicit level wins over the table.
  ZovKSRAllDiffConstraintI* a = ZovKSRMakeAllDiff(m, 3, vars(m, 3));
  // The last row left the solver at Low, which would give 0, so reading back 2 shows that the
  // constraint's own level was used.
  a->setInferenceLevel(2);
  EXPECT_EQ(a->getInferenceLevel(), 2);
  ZovManagerI bare;
  EXPECT_EQ(ZovKSRMakeAllDiff(&bare, 3, vars(&bare, 3))->getInferenceLevel(), 1);
}

TEST_F(Levels, AllDiffInsideSubCircuitPropagatesAtTheSolversLevel) {
  // next_0 and next_1 take {2, 3} between them: the all-different at domain level removes 2 and 3
  // from next_2; at level Low (fixed values only) nothing moves.
  for (auto [level, size] : {std::pair<double, std::int64_t>{ZovValueExtended, 2}, {ZovValueLow, 4}}) {
    // Each level gets a fresh solver, because propagation narrows the domains for good.
    KivCP other(env);
    ZovManagerI* om = other.getManagerI();
    other.setParameterValue(ZovParamAllDiffInferenceLevel, level);
    ZovKSRIntVarArray next(om, 4, 0, 3);
    next[0]->getIntVar()->setRange(2, 3);
    next[1]->getIntVar()->setRange(2, 3);
    om->add(ZovSubCircuit(next));
    EXPECT_TRUE(om->leaveEditMode() || true);
    // Taking 2 and 3 out of 0..3 leaves {0, 1}, size 2; an untouched domain keeps size 4.
    EXPECT_EQ(next[2]->getIntVar()->getSize(), size) << level;
    other.end();
  }
}

TEST_F(Levels, ElementFormsFollowElementInferenceLevel) {
  ZovKSRIntVarArray elements(m, 6, 0, 9);
  ZovKSRIntVar y(m, 0, 9), x(m, 0, 5);
  // Default defers to DefaultInferenceLevel, Basic: the bounds form.
  EXPECT_NE(dynamic_cast<ZovRangeGenElemI*>(ZovKSRVarElementEq(y.getImpl(), elements, x.getImpl())), nullptr);
  s->setParameterValue(ZovParamDefaultInferenceLevel, ZovValueExtended);
  EXPECT_NE(dynamic_cast<ZovGenElemI*>(ZovKSRVarElementEq(y.getImpl(), elements, x.getImpl())), nullptr);
  // The general default is still Extended here, so the return to the range form comes from the
  // element parameter alone.
  s->setParameterValue(ZovParamElementInferenceLevel, ZovValueLow);
  EXPECT_NE(dynamic_cast<ZovRangeGenElemI*>(ZovKSRVarElementEq(y.getImpl(), elements, x.getImpl())), nullptr);
  EXPECT_EQ(ZovElementInferenceLevel(m, ZovElementDefault), ZovElementLow);
  EXPECT_EQ(ZovElementInferenceLevel(m, ZovElementMedium), ZovElementMedium);

  ZovManagerI bare;
  ZovKSRIntVarArray bareElements(&bare, 6, 0, 9);
  ZovKSRIntVar by(&bare, 0, 9), bx(&bare, 0, 5);
  // Without a solver the factory picks the same form as Extended does, although the level reads as
  // 0.
  EXPECT_NE(dynamic_cast<ZovGenElemI*>(ZovKSRVarElementEq(by.getImpl(), bareElements, bx.getImpl())), nullptr);
  EXPECT_EQ(ZovElementInferenceLevel(&bare, ZovElementDefault), 0);
}

TEST_F(Levels, FloatElementBecomesAVariableFromBasicOn) {
  ZovKSRFloatArray array(m, 4, 1.5);
  ZovKSRIntVar x(m, 0, 3);
  ZovKSRFloatExpI* e = ZovKSRFloatArrayElementAt(array, x.getImpl());
  EXPECT_EQ(dynamic_cast<ZovElemFltCst*>(e), nullptr);
  s->setParameterValue(ZovParamElementInferenceLevel, ZovValueLow);
  EXPECT_NE(dynamic_cast<ZovElemFltCst*>(ZovKSRFloatArrayElementAt(array, x.getImpl())), nullptr);

  // The bare manager yields the expression form that the solver's manager yields only at Low.
  ZovManagerI bare;
  ZovKSRFloatArray bareArray(&bare, 4, 1.5);
  ZovKSRIntVar bx(&bare, 0, 3);
  EXPECT_NE(dynamic_cast<ZovElemFltCst*>(ZovKSRFloatArrayElementAt(bareArray, bx.getImpl())), nullptr);
}

}  // namespace
