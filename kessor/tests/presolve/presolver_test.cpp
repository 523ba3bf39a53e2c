// The presolve driver: rounds, stops, statistics, the context, garbage collection between passes,
// exceptions out of a pass, and the solver's presolve entry.
#include <limits>
#include <stdexcept>

#include "presolve_support.h"
#include "zovp/convert/converter.h"

namespace {

// What the scripted passes do and what they saw.
struct Script {
  std::vector<std::string> log;
  std::int64_t step = 0;
  // Steps count from 1 over all rounds, because transform increments step before comparing, so the
  // default -1 matches no step and leaves the event off.
  std::int64_t addFalseAt = -1;
  std::int64_t throwAt = -1;
  // At this step the pass spends the solver's time limit on its way, then finishes its work.
  std::int64_t spendLimitAt = -1;
  // Needed whenever spendLimitAt is set, since transform calls through it at that step without a
  // null check.
  KivCPI* limited = nullptr;
  std::int64_t made = 0;
  std::int64_t destroyed = 0;
  std::vector<std::string> contexts;
  std::vector<std::int64_t> liveObjects;
};
// The presolver builds passes from their type and hands them just its own pointer, so the script
// reaches them through this global. The fixture below sets and clears it.
Script* script = nullptr;

const char* const PassNames[] = {"first", "second", "third", "fourth"};

// add takes a pass by type, so each N yields a separate pass. N also indexes PassNames and must
// stay within 0 to 3.
template <int N>
class ScriptedPass : public ZovLaModelTransformer {
public:
  explicit ScriptedPass(ZovLaModelPresolver* presolver) : ZovLaModelTransformer(presolver, PassNames[N]) {
    ++script->made;
  }
  ~ScriptedPass() override { ++script->destroyed; }
  void transform(ZovLaModel& model) override {
    // The recording comes before the scripted events and the statistics come last. A pass that
    // throws is thus in the log but adds nothing to the counts, while one that adds a False or
    // spends the limit still counts.
    ++script->step;
    script->log.push_back(getName());
    script->contexts.push_back(model.getContext() ? model.getContext()->get() : "none");
    std::int64_t live = 0;
    // Counted before this pass makes its own constant, so anything beyond the source's objects was
    // left by an earlier pass.
    for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) ++live;
    script->liveObjects.push_back(live);
    if (script->step == script->throwAt) throw std::runtime_error("pass failed");
    if (script->step == script->addFalseAt) model.addObject(ZovLaFalse::make(&model));
    if (script->step == script->spendLimitAt) script->limited->setTimeLimit(0);
    // Something for the garbage collection to take: an unused constant.
    ZovLaConstant::make(&model, 1.0);
    addEliminated(1);
    addGenerated(2);
  }
};

// The source model holds x at index 0, the constant 2 at index 1 and the comparison at index 2.
// Tests look the comparison up as getObject(2), so the order of creation matters.
struct Presolver : PresolveFixture {
  Script s;
  CountingAllocator allocator;
  Presolver() {
    script = &s;
    var("x", 0, 3);
    add(ZovLaLessOrEqual::make(&m, m.getObject(0), c(2)));
  }
  ~Presolver() override { script = nullptr; }

  // Runs the first `passes` scripted passes, 0 to 4. The returned model comes from the allocator
  // and outlives the local presolver, so the caller must hand it to release.
  ZovLaModel* presolveWith(int passes) {
    ZovLaModelPresolver presolver(solver, &stats);
    if (passes > 0) presolver.add<ScriptedPass<0>>();
    if (passes > 1) presolver.add<ScriptedPass<1>>();
    if (passes > 2) presolver.add<ScriptedPass<2>>();
    if (passes > 3) presolver.add<ScriptedPass<3>>();
    return presolver.presolve(m, allocator);
  }
  void release(ZovLaModel* presolved) { ZovDeleteLaModel(allocator, presolved); }
};

}  // namespace

TEST_F(Presolver, RoundsRunEveryPassInOrder) {
  struct Case {
    double iterations;
    double presolve;
    std::int64_t steps;
  };
  // Three rounds of four passes make 12 steps. Zero iterations still run one round, and with
  // presolve off there is one round even though three were asked for.
  for (Case k : {Case{3, 1, 12}, Case{1, 1, 4}, Case{0, 1, 4}, Case{3, 0, 4}}) {
    SCOPED_TRACE(testing::Message() << "iterations " << k.iterations << " presolve " << k.presolve);
    // Assigning in place keeps the address of s, so the global pointer stays valid.
    s = Script{};
    solver->restoreParameterValue(ZovParamPresolveIterations, k.iterations);
    solver->restoreParameterValue(ZovParamPresolve, k.presolve);
    ZovLaModel* presolved = presolveWith(4);
    EXPECT_EQ(s.step, k.steps);
    // A pass object is built afresh for each run rather than once per list entry, hence as many
    // constructions as steps.
    EXPECT_EQ(s.made, k.steps);
    EXPECT_EQ(s.destroyed, k.steps);
    ASSERT_GE(s.log.size(), 4u);
    EXPECT_EQ(s.log[0], "first");
    EXPECT_EQ(s.log[3], "fourth");
    EXPECT_EQ(s.log.back(), "fourth");
    // The context names the running pass and is gone afterwards.
    EXPECT_EQ(s.contexts, s.log);
    EXPECT_EQ(presolved->getContext(), nullptr);
    // The four cases share stats. Expecting 4 right after a case that counted 12 shows that each
    // presolve starts its counts from zero.
    EXPECT_EQ(stats.getEliminated(), k.steps);
    EXPECT_EQ(stats.getGenerated(), 2 * k.steps);
    release(presolved);
  }
  EXPECT_EQ(allocator.live, 0);
}

TEST_F(Presolver, GarbageIsCollectedAfterEveryPassAndTheSourceIsLeftAlone) {
  solver->restoreParameterValue(ZovParamPresolveIterations, 2);
  ZovLaModel* presolved = presolveWith(2);
  // x, the constant 2 and the constraint, every pass seeing no constant left by the one before.
  EXPECT_EQ(s.liveObjects, (std::vector<std::int64_t>{3, 3, 3, 3}));
  EXPECT_NE(presolved, &m);
  EXPECT_EQ(presolved->getObject(2)->getOpCode(), ZovLaOp_LessOrEqual);
  std::int64_t live = 0;
  for (ZovLaModel::ObjectIterator it(m); it.ok(); ++it) ++live;
  EXPECT_EQ(live, 3);
  release(presolved);
}

TEST_F(Presolver, StopsBeforeTheNextPassOnAnAddedFalse) {
  solver->restoreParameterValue(ZovParamPresolveIterations, 3);
  s.addFalseAt = 2;
  ZovLaModel* presolved = presolveWith(4);
  EXPECT_EQ(s.log, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(presolved->isConsistent());
  // Both passes that ran are counted, including the one that added the False.
  EXPECT_EQ(stats.getEliminated(), 2);
  release(presolved);
}

TEST_F(Presolver, AModelHoldingAFalseOrACountedErrorStopsBeforeTheFirstPass) {
  // The clone counts the False it copies, so no pass runs on a model known to be inconsistent.
  ZovLaFalse* no = add(ZovLaFalse::make(&m));
  ASSERT_FALSE(m.isConsistent());
  ZovLaModel* presolved = presolveWith(4);
  EXPECT_EQ(s.step, 0);
  EXPECT_FALSE(presolved->isConsistent());
  release(presolved);
  // With the False gone the model is no longer the reason to stop, so the second half tests the
  // counted error by itself.
  m.removeObject(no);

  s = Script{};
  ZovLaLocation nowhere;
  solver->getMessageManager()->reportRow(17, &nowhere, nullptr, {5, 0, 3});
  ASSERT_GT(solver->getMessageManager()->getNbErrors(), 0);
  presolved = presolveWith(4);
  EXPECT_EQ(s.step, 0);
  release(presolved);
}

TEST_F(Presolver, TimeLimitStopsBeforeTheFirstPass) {
  solver->setTimeLimit(0);
  ZovLaModel* presolved = presolveWith(2);
  EXPECT_EQ(s.step, 0);
  release(presolved);
}

TEST_F(Presolver, ALimitSpentInAPassEndsPresolveAfterThatPass) {
  // A pass is not cut short: the one that spends the limit finishes and counts, and no later pass
  // of this round or of the next starts.
  struct Case {
    std::int64_t spendAt;
    std::vector<std::string> ran;
  };
  // With three passes to a round, step 4 is the first pass of the second round, so "first" appears
  // again.
  for (const Case& k :
       {Case{1, {"first"}}, Case{3, {"first", "second", "third"}}, Case{4, {"first", "second", "third", "first"}}}) {
    SCOPED_TRACE(testing::Message() << "limit spent at step " << k.spendAt);
    s = Script{};
    // The previous case left the solver's limit at 0, which would stop this one before its first
    // pass.
    solver->setTimeLimit(std::numeric_limits<double>::infinity());
    solver->restoreParameterValue(ZovParamPresolveIterations, 3);
    s.spendLimitAt = k.spendAt;
    s.limited = solver;
    ZovLaModel* presolved = presolveWith(3);
    EXPECT_EQ(s.log, k.ran);
    EXPECT_EQ(s.made, s.destroyed);
    EXPECT_EQ(stats.getEliminated(), k.spendAt);
    EXPECT_EQ(stats.getGenerated(), 2 * k.spendAt);
    EXPECT_TRUE(presolved->isConsistent());
    EXPECT_EQ(presolved->getContext(), nullptr);
    release(presolved);
  }
  EXPECT_EQ(allocator.live, 0);
}

TEST_F(Presolver, AnExceptionOutOfAPassDestroysThePassAndTheClone) {
  solver->restoreParameterValue(ZovParamPresolveIterations, 2);
  // With two passes to a round, step 3 is the first pass of round two: three passes have been
  // built by then, and all three must be destroyed.
  s.throwAt = 3;
  EXPECT_THROW(presolveWith(2), std::runtime_error);
  EXPECT_EQ(s.made, 3);
  EXPECT_EQ(s.destroyed, 3);
  // The clone is not returned when a pass throws, so the presolver itself has to free it through
  // the allocator.
  EXPECT_EQ(allocator.live, 0);
  // The source model is whole.
  EXPECT_EQ(m.getObject(2)->getOpCode(), ZovLaOp_LessOrEqual);
}

TEST_F(Presolver, AnEmptyListReturnsTheCloneUnchanged) {
  solver->restoreParameterValue(ZovParamPresolveIterations, 3);
  ZovLaModel* presolved = presolveWith(0);
  EXPECT_EQ(s.step, 0);
  ASSERT_NE(presolved->getObject(2), nullptr);
  EXPECT_EQ(presolved->getObject(2)->getOpCode(), ZovLaOp_LessOrEqual);
  release(presolved);
}

TEST_F(Presolver, SolversPresolveRunsTheBuiltRowsAndResetsTheSearchCounters) {
  solver->getManager()->addBranch();
  solver->getManager()->addBranch();
  ASSERT_EQ(solver->getManager()->getNumberOfBranches(), 2);
  // Only the degree pass: the model's degrees appear in the statistics.
  solver->setParameterValue(ZovParamPresolveTransformers, 0x200000);
  ZovLaModel* presolved = ZovLaPresolve(*solver, stats, m, allocator);
  // The two branches added above are gone, so the entry point resets the search counters as well
  // as running passes.
  EXPECT_EQ(solver->getManager()->getNumberOfBranches(), 0);
  EXPECT_EQ(stats.valueCount, presolved->getNextIndex() + 1);
  // x sits at index 0 and occurs in the one comparison, which gives it degree 1.
  EXPECT_EQ(stats.getDegree(0), 1);
  release(presolved);

  // No row chosen: the clone as it is.
  solver->setParameterValue(ZovParamPresolveTransformers, 0);
  presolved = ZovLaPresolve(*solver, stats, m, allocator);
  EXPECT_EQ(stats.valueCount, 0);
  EXPECT_EQ(presolved->getObject(2)->getOpCode(), ZovLaOp_LessOrEqual);
  release(presolved);
  EXPECT_EQ(allocator.live, 0);
}

TEST(PresolveStatistics, SummaryLineCountsInSingularAndPlural) {
  ZovLaPresolveStatistics stats;
  std::ostringstream os;
  stats.eliminated() = 1;
  stats.generated() = 3;
  stats.printSummary(os);
  // The singular is for exactly 1: zero takes the plural, as the second expected line shows.
  stats.eliminated() = 0;
  stats.generated() = 1;
  stats.printSummary(os);
  EXPECT_EQ(os.str(),
            " ! Presolve      : 1 extractable eliminated, 3 constraints generated\n"
            " ! Presolve      : 0 extractables eliminated, 1 constraint generated\n");
  stats.counters[0] = 4;
  // The total is the 4 of this counter plus the 1 generated, with nothing eliminated.
  EXPECT_EQ(stats.getTransformationCount(), 5);
  stats.resizeValues(3)[2] = 7;
  ZovLaPresolveStatistics copy;
  copy.counters[0] = 9;
  // The copy takes over degrees and generated count but keeps its own counters, so its 9 survives.
  // reset likewise clears the former and leaves the counters.
  stats.copyTo(copy);
  EXPECT_EQ(copy.getDegree(2), 7);
  EXPECT_EQ(copy.getGenerated(), 1);
  EXPECT_EQ(copy.counters[0], 9);
  stats.reset();
  EXPECT_EQ(stats.valueCount, 0);
  EXPECT_EQ(stats.counters[0], 4);
  EXPECT_EQ(stats.getGenerated(), 0);
}

namespace {
// Records what the propagation scheme set up while it ran.
struct Seen {
  double workers = -1;
  double log = -1;
  bool converterEmpty = false;
  bool fail = false;
  bool raise = false;
};

// Reads the solver's settings from inside the propagation, since the scheme has put them back by
// the time runPropagation returns.
class RecordingGoal : public ZovKSRGoalI {
public:
  RecordingGoal(ZovManagerI* m, KivCPI* solver, ZovLaObject* var, Seen* seen)
      : ZovKSRGoalI(m), solver_(solver), var_(var), seen_(seen) {}
  ZovKSRGoalI* execute() override {
    seen_->workers = solver_->getParameterValue(ZovParamWorkers);
    seen_->log = solver_->getParameterValue(ZovParamLogVerbosity);
    seen_->converterEmpty = !solver_->getConverter()->isConverted(var_);
    // Something converted inside, which the scheme forgets afterwards.
    solver_->getConverter()->convertRegular(var_);
    if (seen_->raise) throw std::runtime_error("goal failed");
    if (seen_->fail) manager_->fail();
    return nullptr;
  }

private:
  KivCPI* solver_;
  ZovLaObject* var_;
  Seen* seen_;
};

// Gives the test a way to call runPropagation with a goal of its own. transform is empty because
// no presolve drives this pass.
class PropagatingPass : public ZovLaModelTransformer {
public:
  explicit PropagatingPass(ZovLaModelPresolver* presolver) : ZovLaModelTransformer(presolver, "propagating") {}
  void transform(ZovLaModel&) override {}
  bool propagate(ZovLaObject* var, Seen* seen) {
    ZovManagerI* m = getSolver()->getManager();
    return runPropagation(m->make<RecordingGoal>(m, getSolver(), var, seen));
  }
};
}  // namespace

TEST_F(Presolver, PropagationRunsWithOneWorkerAQuietLogAndAnEmptyConverter) {
  // Both values differ from what the scheme sets, so the override during the run and the
  // restoration after it can each be seen.
  solver->setParameterValue(ZovParamWorkers, 4);
  solver->setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
  ZovLaObject* x = m.getObject(0);
  solver->getConverter()->convertRegular(x);
  ASSERT_TRUE(solver->getConverter()->isConverted(x));
  ZovLaModelPresolver presolver(solver, &stats);
  PropagatingPass pass(&presolver);
  // Success, failure and an exception in turn: the settings must come back on every way out, and
  // the exception must still reach the caller.
  for (int outcome = 0; outcome < 3; ++outcome) {
    SCOPED_TRACE(outcome);
    Seen seen;
    seen.fail = outcome == 1;
    seen.raise = outcome == 2;
    if (outcome == 2)
      EXPECT_THROW(pass.propagate(x, &seen), std::runtime_error);
    else
      EXPECT_EQ(pass.propagate(x, &seen), outcome == 0);
    EXPECT_EQ(seen.workers, 1);
    EXPECT_EQ(seen.log, ZovValueQuiet);
    EXPECT_TRUE(seen.converterEmpty);
    // Covers the conversion made before the loop too: the converter is left empty, not put back as
    // it was.
    EXPECT_FALSE(solver->getConverter()->isConverted(x));
    EXPECT_EQ(solver->getParameterValue(ZovParamWorkers), 4);
    EXPECT_EQ(solver->getParameterValue(ZovParamLogVerbosity), ZovValueTerse);
  }
}
