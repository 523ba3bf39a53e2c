// The engine variables of a phase's variables after the solver extracted and converted a model.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/modelling.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Only x and y appear in the constraint, so the solver never extracts "outside", although it lives
// in the same environment.
TEST(PhaseVars, VariableAbsentFromTheModelIsRefused) {
  KivEnv env;
  {
    KivModel model(env);
    KivIntVar x(env, 0, 3, "x");
    KivIntVar y(env, 0, 3, "y");
    KivIntVar outside(env, 0, 3, "outside");
    model.add(x - y >= 1 || x - y <= -1);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    KivIntVarArray inModel(env, 0);
    // y goes in before x so that the result shows the order of the array, not that of creation.
    inModel.add(y);
    inModel.add(x);
    KivIntVarArray withOutside(env, 0);
    withOutside.add(x);
    withOutside.add(outside);
    KivIntVarArray withEmpty(env, 0);
    withEmpty.add(KivIntVar());

    KivCPI* solver = cp.getImpl();
    std::vector<ZovKSRIntVarI*> engine;
    EXPECT_TRUE(KivCPArePhaseVarsExtracted(solver, inModel.getImpl()));
    KivCPGetPhaseEngineVars(solver, inModel.getImpl(), engine);
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_EQ(engine[0], solver->getIntVar(y.getImpl()));
    EXPECT_EQ(engine[1], solver->getIntVar(x.getImpl()));
    // One array holds a variable the model lacks, the other an empty handle. Both give the same
    // answer: the query returns false and the getter throws.
    for (const KivIntVarArray* vars : {&withOutside, &withEmpty}) {
      EXPECT_FALSE(KivCPArePhaseVarsExtracted(solver, vars->getImpl()));
      try {
        KivCPGetPhaseEngineVars(solver, vars->getImpl(), engine);
        // Reached only when the getter returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no exception";
      } catch (const KivCP::ObjectNotExtracted& e) {
        EXPECT_STREQ(e.getMessage(),
                     "Extractable not found for search phase (a variable is present in a search phase but not in the "
                     "model?)");
      }
    }
    // No array: no variables.
    KivCPGetPhaseEngineVars(solver, nullptr, engine);
    // The vector was filled by the first call, so empty here means that the call replaces its
    // contents.
    EXPECT_TRUE(engine.empty());
    cp.end();
  }
  // The inner block has already destroyed the handles when the environment ends.
  env.end();
}

}  // namespace
