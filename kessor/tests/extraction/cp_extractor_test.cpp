// The CP extractors of a solver: the manager filed under "CPExtract" with its default extractor,
// the add-on shared by every solver of an environment, the objective rule, the levels of model
// change the hooks note, and the modelling language's extractor and helper.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "kiv/modelling.h"
#include "kiv/scheduling/sched_change.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/cp_extractor.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/search/to_branch.h"
#include "zovp/solver/solver.h"

namespace {

struct CPExtractors : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* solver() const { return cp.getImpl(); }
  KivPlugInRegistry* registry() const { return env.getImpl()->getPlugInRegistry(); }
  ~CPExtractors() override {
    cp.end();
    env.end();
  }
};

int countAddOns(KivPlugInAddon* a) {
  int n = 0;
  for (; a; a = a->getNextAddOn()) ++n;
  return n;
}

TEST_F(CPExtractors, SecondSolverReusesTheAddOnAndGetsItsOwnDefaultExtractor) {
  KivCP second(env);
  EXPECT_EQ(countAddOns(registry()->getAddOns(KivCPExtractorRegistryName)), 1);
  KivKSRSolverExtractorManagerI* first = solver()->getExtractorManager();
  KivKSRSolverExtractorManagerI* other = second.getImpl()->getExtractorManager();
  ASSERT_NE(first->getDefaultExtractor(), nullptr);
  ASSERT_NE(other->getDefaultExtractor(), nullptr);
  EXPECT_NE(first->getDefaultExtractor(), other->getDefaultExtractor());
  EXPECT_EQ(other->getDefaultExtractor()->getSolver(), second.getImpl());
  EXPECT_EQ(registry()->getPlugIns(KivCPExtractorRegistryName), other);
  EXPECT_TRUE(KivCPHooksInstalled());
  // Every solver carries the plain helper.
  ASSERT_NE(second.getImpl()->getEvalHelper(), nullptr);
  EXPECT_EQ(second.getImpl()->getEvalHelper()->getTypeInfo(), KivCPEvalHelperI::GetTypeInfo());
  second.end();
  EXPECT_EQ(registry()->getPlugIns(KivCPExtractorRegistryName), first);
}

TEST_F(CPExtractors, AddOnRefusesAnotherPlugIn) {
  struct Other : KivPlugIn {
    using KivPlugIn::KivPlugIn;
    const char* getClassName() const override { return "Other"; }
  };
  KivKSRDefaultCPExtractorPlugInAddon addOn(env.getImpl());
  Other other(env.getImpl());
  try {
    addOn.attachTo(&other);
    FAIL() << "accepted";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Wrong plugin for the solver default extractor");
  }
}

TEST_F(CPExtractors, ObjectiveRuleKeepsTheFirstObjective) {
  KivIntVar x(env, 0, 3);
  KivObjective first = KivMinimize(env, x);
  KivObjective second = KivMaximize(env, x);
  KivCPExtractObjective(solver(), first.getImpl());
  EXPECT_NO_THROW(KivCPExtractObjective(solver(), first.getImpl()));
  try {
    KivCPExtractObjective(solver(), second.getImpl());
    FAIL() << "accepted";
  } catch (const KivCP::MultipleObjException& e) {
    EXPECT_STREQ(e.getMessage(), "KivCP can not handle more than one objective object");
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_EQ(e.getObjective(), second.getImpl());
  }
  EXPECT_EQ(solver()->getExtractorManager()->getDefaultExtractor()->getObjective(), first.getImpl());
  solver()->removeObjective();
  EXPECT_EQ(solver()->getExtractorManager()->getDefaultExtractor()->getObjective(), nullptr);
}

TEST_F(CPExtractors, ModelWithTwoObjectivesIsRefusedAndOneObjectiveTwiceAccepted) {
  KivIntVar x(env, 0, 3);
  KivObjective objective = KivMinimize(env, x);
  KivModel twice(env);
  twice.add(objective);
  twice.add(objective);
  cp.getImpl()->extract(twice.getImpl());
  EXPECT_TRUE(cp.solve());
  EXPECT_EQ(cp.getObjValue(), 0);

  KivModel two(env);
  two.add(KivMinimize(env, x));
  KivObjective refused = KivMaximize(env, x);
  two.add(refused);
  try {
    cp.getImpl()->extract(two.getImpl());
    FAIL() << "accepted";
  } catch (const KivCP::MultipleObjException& e) {
    EXPECT_EQ(e.getObjective(), refused.getImpl());
  }
}

TEST_F(CPExtractors, SchedulingChangeLevels) {
  // kind, stage before, stage after
  struct Case {
    std::int32_t kind, before, after;
  };
  const Case cases[] = {{1, KivCPI::Searched, KivCPI::ChangedMore},
                        {1, KivCPI::Changed, KivCPI::ChangedMore},
                        {1, KivCPI::Extracted, KivCPI::ChangedMore},
                        {1, KivCPI::Empty, KivCPI::Empty},
                        {1, KivCPI::Reextract, KivCPI::Reextract},
                        {0, KivCPI::Searched, KivCPI::Changed},
                        {0, KivCPI::ChangedMore, KivCPI::ChangedMore},
                        {2, KivCPI::Extracted, KivCPI::Reextract},
                        {2, KivCPI::Empty, KivCPI::Empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " from " + std::to_string(c.before));
    solver()->setStage(c.before);
    KivSchedChange change(c.kind);
    EXPECT_EQ(change.applyTo(solver(), nullptr), 1);
    EXPECT_EQ(solver()->getStage(), c.after);
  }
  solver()->setStage(KivCPI::Empty);
}

TEST_F(CPExtractors, EmptyVariableListGivesEmptyArray) {
  KivExtractableArray vars = solver()->getExtractorManager()->getDefaultExtractor()->getVariables();
  EXPECT_EQ(vars.getSize(), 0);
  vars.end();
}

TEST_F(CPExtractors, LanguageExtractorInstalledOnceAndKeptAcrossExtractions) {
  KivCPInstallQelExtractor(solver());
  KivCPInstallQelExtractor(solver());
  KivKSRSolverExtractorManagerI* manager = solver()->getExtractorManager();
  ASSERT_NE(manager->getExtractors(), nullptr);
  EXPECT_EQ(manager->getExtractors()->getNext(), nullptr);
  EXPECT_TRUE(manager->hasExtractorOfType(KivKSRQELCPExtractorI::GetTypeInfo()));
  EXPECT_TRUE(solver()->getLaExtractor()->isQelContext());
  EXPECT_EQ(solver()->getEvalHelper()->getTypeInfo(), KivCPQELHelperI::GetTypeInfo());

  // An extraction ends the model before it: the default extractor puts the plain helper back and
  // the language's extractor replaces it again.
  KivIntVarArray x(env, 3, 0, 2);
  KivModel model(env);
  model.add(KivAllDiff(env, x));
  cp.getImpl()->extract(model.getImpl());
  cp.getImpl()->extract(model.getImpl());
  EXPECT_EQ(solver()->getEvalHelper()->getTypeInfo(), KivCPQELHelperI::GetTypeInfo());
  EXPECT_TRUE(solver()->getLaExtractor()->isQelContext());
  // One worker: several would report improving solutions, not every one.
  cp.setParameterValue(25, 1);
  cp.startNewSearch();
  int count = 0;
  while (cp.next()) ++count;
  cp.endSearch();
  EXPECT_EQ(count, 6);
}

TEST_F(CPExtractors, HelperClassTestsAndDataEvaluation) {
  KivCPInstallQelExtractor(solver());
  KivCPEvalHelperI* helper = solver()->getEvalHelper();
  KivIntVarArray x(env, 3, 0, 2);
  KivConstraint allDiff = KivAllDiff(env, x);
  EXPECT_TRUE(helper->isAllDiff(allDiff.getImpl()));
  EXPECT_FALSE(helper->isAllMinDistance(allDiff.getImpl()));
  EXPECT_FALSE(helper->isSchedulingConstraint(allDiff.getImpl()));
  EXPECT_FALSE(helper->isForbidTimes(allDiff.getImpl()));
  EXPECT_TRUE(static_cast<KivCPQELHelperI*>(helper)->hasEvaluableBounds(allDiff.getImpl()));
  EXPECT_EQ(helper->getElementItem(allDiff.getImpl()), nullptr);
  // Without a model evaluator nothing is evaluated.
  if (!solver()->getModelEvaluator()) {
    EXPECT_THROW(helper->evalInt(x[0].getImpl()), KivAlgorithm::ExtractFailure);
  }
  EXPECT_THROW(helper->evalInt(nullptr), KivAlgorithm::ExtractFailure);
  std::unique_ptr<KivCPEvalHelperI> clone(helper->makeClone(nullptr));
  EXPECT_EQ(clone->getTypeInfo(), KivCPQELHelperI::GetTypeInfo());
  EXPECT_EQ(clone->getSolver(), solver());
}

}  // namespace

namespace {

// The solutions of a depth-first enumeration on one worker, as (x, y) pairs.
std::set<std::pair<KivInt, KivInt>> enumerate(KivCP& cp, const KivIntVar& x, const KivIntVar& y) {
  cp.setParameterValue(13, 24);  // SearchType: DepthFirst
  cp.setParameterValue(25, 1);   // Workers
  std::set<std::pair<KivInt, KivInt>> found;
  cp.startNewSearch();
  while (cp.next()) EXPECT_TRUE(found.insert({cp.getValue(KivIntExpr(x)), cp.getValue(KivIntExpr(y))}).second);
  cp.endSearch();
  return found;
}

}  // namespace

TEST_F(CPExtractors, BranchingRecordHoldsAnInertEngineConstraint) {
  KivKSRConstraintRecord* record = KivKSRDefaultCPExtractorI::makeToBranchRecord(solver());
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->constraint, nullptr);
  EXPECT_EQ(record->constraint->getTypeInfo(), ZovTypeIndexOf<ZovToBranchI>());
  EXPECT_EQ(record->state, 1);
  EXPECT_EQ(record->linear, nullptr);
  std::ostringstream os;
  record->constraint->display(os);
  EXPECT_EQ(os.str(), "ZovToBranchI");
  // Two records are two constraints.
  KivKSRConstraintRecord* other = KivKSRDefaultCPExtractorI::makeToBranchRecord(solver());
  EXPECT_NE(other, record);
  EXPECT_NE(other->constraint, record->constraint);
}

// A branching object in a model becomes the solver's record of its own and changes no solution: the
// enumeration is that of the model without it, and both are the brute-force ones.
// x + y == 3 over x in 0..4, y in -2..3, with a branching object over (y, x) in the model.
struct CPExtractorsBranchingModel {
  KivIntVar x, y;
  KivModel model;
  KivKSRToBranchI* branch;
  explicit CPExtractorsBranchingModel(KivEnv& env) : x(env, 0, 4, "x"), y(env, -2, 3, "y"), model(env) {
    model.add(KivConstraint(x + y == 3));
    KivIntVarArray vars(env, 0);
    vars.addPointer(y.getImpl());
    vars.addPointer(x.getImpl());
    branch = new (env) KivKSRToBranchI(env.getImpl(), vars.getImpl(), "br");
    model.add(KivConstraint(branch));
  }
};

TEST_F(CPExtractors, BranchingObjectInAModelIsExtractedIntoItsRecord) {
  CPExtractorsBranchingModel m(env);
  auto& [x, y, model, branch] = m;
  std::set<std::pair<KivInt, KivInt>> expected;
  for (KivInt a = 0; a <= 4; ++a)
    for (KivInt b = -2; b <= 3; ++b)
      if (a + b == 3 && b <= 2) expected.insert({a, b});
  model.add(KivConstraint(y <= 2));
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(solver()->isExtracted(branch));
  auto* record = static_cast<KivKSRConstraintRecord*>(solver()->getExtracted(branch));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->constraint->getTypeInfo(), ZovTypeIndexOf<ZovToBranchI>());
  EXPECT_EQ(record->state, 1);
  EXPECT_EQ(record->linear, nullptr);
  EXPECT_EQ(enumerate(cp, x, y), expected);
}

// A branching object is extracted to its record, not to a La object: asked for its value in a
// solution, the solver refuses it as a transformed expression, reading no La object there.
TEST_F(CPExtractors, BranchingObjectHasNoSolutionValue) {
  CPExtractorsBranchingModel m(env);
  auto& [x, y, model, branch] = m;
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(25, 1);  // Workers
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getValue(KivIntExpr(x)) + cp.getValue(KivIntExpr(y)), 3);
  EXPECT_THROW(solver()->getValue(static_cast<KivConstraintI*>(branch)), KivNotImplemented);
}

// A branching object has no La object: it cannot be the operand of another constraint.
TEST_F(CPExtractors, BranchingObjectIsNoOperand) {
  KivIntVar x(env, 0, 4, "x");
  KivIntVarArray vars(env, 0);
  vars.addPointer(x.getImpl());
  auto* branch = new (env) KivKSRToBranchI(env.getImpl(), vars.getImpl());
  KivModel model(env);
  model.add(x >= 1 || KivConstraint(branch));
  EXPECT_THROW(cp.getImpl()->extract(model.getImpl()), KivAlgorithm::CannotExtractException);
}
