/*
 * Checks how a set of named learners credits rewards that arrive some time after a pick, with the
 * delay measured by the propagation count of the manager's queue. DelayedLearnersSetup builds an
 * environment, solver and learner set per case, and DelayedLearnersScripted supplies known picks
 * and logs what reaches it. Later tests cover the operator learner's weighted draw and enable
 * mask, then the selection and evaluators that reach a learner through a host. The evaluators look
 * that host up through a process-wide resolver, which DelayedLearnersResolverScope installs and
 * removes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/learners/delayed_learners.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// A learner that picks alternatives in a scripted order and records the rewards it is given.
class DelayedLearnersScripted : public KivLearnerI {
public:
  DelayedLearnersScripted(KivCPI* solver, std::int64_t n) : KivLearnerI(solver, DelayedLearnersValues(n)) {}
  // The alternatives are worth 0, 10, 20 and so on, so a returned value tells which index was
  // picked: 20.0 means index 2.
  static std::vector<double> DelayedLearnersValues(std::int64_t n) {
    std::vector<double> v;
    for (std::int64_t i = 0; i < n; ++i) v.push_back(10.0 * static_cast<double>(i));
    return v;
  }
  double pick(std::int64_t& index) override {
    // The script starts again once used up: {2, 1} gives 2, 1, 2, 1. With an empty script the pick
    // is index 0 and picks stays unchanged.
    index = script.empty() ? 0 : script[picks++ % script.size()];
    return values_[static_cast<std::size_t>(index)];
  }
  void setReward(std::int64_t index, double reward) override { given.push_back({index, reward}); }
  struct Given {
    std::int64_t index;
    double reward;
  };
  std::vector<std::int64_t> script;
  std::size_t picks = 0;
  std::vector<Given> given;
};

// Member order matters: cp needs guard.env, solver comes from cp, and set allocates from guard.
// The destructor body runs before the members are destroyed, so cp ends while set and guard still
// exist.
struct DelayedLearnersSetup {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  KivDelayedLearnerSetI set{KivMemoryManager(guard.alloc())};
  ~DelayedLearnersSetup() { cp.end(); }
  // The learner is handed to the solver as an owned object and also registered in the set. The
  // returned pointer is for scripting and inspection, not for deletion.
  DelayedLearnersScripted* scripted(const char* name, std::int64_t n) {
    auto* l = new DelayedLearnersScripted(solver, n);
    solver->addOwnedObject(l);
    set.getLearnerSet().add(name, l);
    return l;
  }
  // Runs a search whose goal propagates `times` times (no search at all for 0); the propagation
  // count of the queue then has grown by at least `times`.
  void propagate(int times) {
    if (times == 0) return;
    struct Propagating : ZovKSRGoalI {
      Propagating(ZovManagerI* m, int times) : ZovKSRGoalI(m), times(times) {}
      ZovKSRGoalI* execute() override {
        for (int i = 0; i < times; ++i) getManager()->getQueue()->propagate();
        return nullptr;
      }
      int times;
    };
    ZovManagerI* m = solver->getManager();
    const std::int64_t before = count();
    m->solve(m->make<Propagating>(m, times), false);
    // The search may propagate on its own account as well, so only a lower bound holds. Callers
    // therefore take expected delays from count() and not from times.
    EXPECT_GE(count() - before, times);
  }
  std::int64_t count() const { return solver->getManager()->getQueue()->getPropagateCount(); }
};

TEST(DelayedLearnersTest, NextRecordsAnUnrewardedPickOnlyAfterPropagation) {
  for (int propagations : {0, 1, 3}) {
    DelayedLearnersSetup s;
    DelayedLearnersScripted* l = s.scripted("mut", 3);
    l->script = {1, 2};
    EXPECT_EQ(s.set.next(s.solver, "mut"), 10.0);
    const std::int64_t atPick = s.count();
    s.propagate(propagations);
    // Recorded for alternative 1 with reward 0.0: the steps since the pick, nothing without any.
    const std::vector<double> delays =
        propagations ? std::vector<double>{static_cast<double>(s.count() - atPick)} : std::vector<double>{};
    EXPECT_EQ(s.set.next(s.solver, "mut"), 20.0);
    EXPECT_EQ(l->getActive(), 2);
    // The learner itself settled nothing: the set cleared its pending pick first.
    EXPECT_TRUE(l->given.empty());
    // The delay is filed under alternative 1, the earlier pick, although alternative 2 is active
    // by now.
    KivDelayedLearnerSetI::History::Entry& e = s.set.getHistory(l)->entry(1);
    EXPECT_EQ(e.delays, delays) << propagations;
    EXPECT_EQ(e.rewards, std::vector<double>(delays.size(), 0.0));
    // Zero rewards leave the delay statistics alone.
    EXPECT_EQ(s.set.getDelayCount(), 0);
    EXPECT_EQ(s.set.getHistory(l)->entry(2).lastPickCount, s.solver->getManager()->getQueue()->getPropagateCount());
  }
}

// markElapsed freezes the delay of a pending pick, and reward then files it with the reward. With
// no propagation in between the delay is 0 + 1 = 1. In the second case it is at least 4 + 1, and
// the two later propagations leave no trace.
TEST(DelayedLearnersTest, RewardAfterMarkElapsedRecordsStepsPlusOne) {
  struct Case {
    int before;  // propagations between the pick and markElapsed
    int after;   // propagations between markElapsed and the reward (not counted)
    double reward;
    std::int64_t count;
  };
  const std::vector<Case> cases = {{0, 0, 2.0, 1}, {4, 2, 1.5, 1}, {3, 0, 0.0, 0}};
  for (const Case& c : cases) {
    DelayedLearnersSetup s;
    DelayedLearnersScripted* a = s.scripted("a", 2);
    DelayedLearnersScripted* b = s.scripted("b", 2);
    a->script = {1};
    s.set.next(s.solver, "a");
    const std::int64_t atPick = s.count();
    s.set.getHistory(b);  // asked, but no pending pick: nothing recorded for it
    s.propagate(c.before);
    // Must be computed before the second propagate call, since count() keeps growing while the
    // recorded delay does not.
    const double delay = static_cast<double>(s.count() - atPick) + 1.0;
    s.set.markElapsed(s.solver);
    s.propagate(c.after);
    s.set.reward(s.solver, c.reward);
    EXPECT_EQ(a->getActive(), -1);
    // Held by reference so that the size check after the second reward reads the live entry.
    const auto& e = s.set.getHistory(a)->entry(1);
    EXPECT_EQ(e.rewards, std::vector<double>{c.reward});
    EXPECT_EQ(e.delays, std::vector<double>{delay});
    EXPECT_TRUE(s.set.getHistory(b)->entry(0).rewards.empty());
    EXPECT_TRUE(s.set.getHistory(b)->entry(1).rewards.empty());
    // A zero reward goes into the entry with its delay but stays out of the statistics, so the
    // third case expects count 0, sum 0 and bounds still at plus and minus infinity.
    EXPECT_EQ(s.set.getDelayCount(), c.count);
    EXPECT_EQ(s.set.getDelaySum(), c.count ? delay : 0.0);
    EXPECT_EQ(s.set.getMinimumDelay(), c.count ? delay : std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.set.getMaximumDelay(), c.count ? delay : -std::numeric_limits<double>::infinity());
    // A second reward finds no pending pick.
    s.set.reward(s.solver, 7.0);
    EXPECT_EQ(e.rewards.size(), 1u);
  }
}

TEST(DelayedLearnersTest, LearnScalesPositiveRewardsByTheMeanDelay) {
  struct Pair {
    std::int64_t alternative;
    double reward;
    double delay;
  };
  struct Case {
    std::vector<Pair> recorded;
    std::vector<double> passed;  // hand-computed: r x mean positive delay / d, zero rewards as they are
  };
  // In the third case the delay 9.0 belongs to a zero reward and is left out of the mean: (5 + 10)
  // / 2 = 7.5. The rewards become 2 x 7.5 / 5 = 3 and 4 x 7.5 / 10 = 3. In the last case the mean
  // is (0 + 4) / 2 = 2, so the second pair gives 1 x 2 / 4 = 0.5, while the pair with delay 0
  // keeps its 2.0.
  const std::vector<Case> cases = {
      {{{0, 3.0, 4.0}}, {3.0}},                                           // at the mean delay: unchanged
      {{{0, 1.0, 1.0}, {0, 1.0, 1.0}, {1, 6.0, 4.0}}, {2.0, 2.0, 3.0}},   // mean 2: twice it halves
      {{{1, 0.0, 9.0}, {0, 2.0, 5.0}, {1, 4.0, 10.0}}, {3.0, 0.0, 3.0}},  // mean 7.5, alternative order
      {{{0, 2.0, 0.0}}, {2.0}},                      // no delay at all: passed unscaled, not infinite
      {{{0, 2.0, 0.0}, {1, 1.0, 4.0}}, {2.0, 0.5}},  // mean 2 over a zero and a four
  };
  for (const Case& c : cases) {
    DelayedLearnersSetup s;
    DelayedLearnersScripted* l = s.scripted("rate", 2);
    KivDelayedLearnerSetI::History* h = s.set.getHistory(l);
    for (const Pair& p : c.recorded) h->record(p.alternative, p.reward, p.delay);
    s.set.learn();
    ASSERT_EQ(l->given.size(), c.passed.size());
    for (std::size_t i = 0; i < c.passed.size(); ++i) EXPECT_DOUBLE_EQ(l->given[i].reward, c.passed[i]) << i;
    // Alternative 0's pairs come first, in recording order.
    for (std::size_t i = 1; i < l->given.size(); ++i) EXPECT_LE(l->given[i - 1].index, l->given[i].index);
    // learn() uses up what was recorded: entries and statistics return to their starting state, so
    // a second call would not pass the same pairs on again.
    for (std::int64_t a = 0; a < 2; ++a) {
      EXPECT_TRUE(h->entry(a).rewards.empty());
      EXPECT_TRUE(h->entry(a).delays.empty());
      EXPECT_EQ(h->entry(a).lastPickCount, 0);
      EXPECT_EQ(h->entry(a).elapsed, 0.0);
    }
    EXPECT_EQ(s.set.getDelayCount(), 0);
    EXPECT_EQ(s.set.getDelaySum(), 0.0);
    EXPECT_EQ(s.set.getMinimumDelay(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.set.getMaximumDelay(), -std::numeric_limits<double>::infinity());
  }
}

TEST(DelayedLearnersTest, NextOnAnUnknownNameThrows) {
  DelayedLearnersSetup s;
  EXPECT_THROW(s.set.next(s.solver, "missing"), KivLearnerI::Exception);
}

// The pick of the operator learner recomputed from the same draw: the first enabled alternative at
// which the remainder turns negative, else the last enabled one.
std::int64_t DelayedLearnersExpectedPick(const std::vector<double>& w, const std::vector<bool>& on, double r,
                                         double e) {
  // Each enabled alternative gets a slice of its weight plus an equal part of total * e, and the
  // slices add up to total * (e + 1). With weights {1, 3}, both enabled, e = 0.5 and r = 0.5,
  // total is 4 and remaining starts at 3. The first slice of 2 leaves 1, the second of 4 makes it
  // -3, so index 1 is returned.
  double total = 0;
  std::int64_t enabled = 0;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (on[i]) total += w[i], ++enabled;
  double remaining = r * (e + 1) * total;
  std::int64_t last = -1;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!on[i]) continue;
    last = static_cast<std::int64_t>(i);
    remaining -= w[i] + total * e / static_cast<double>(enabled);
    if (remaining < 0) return last;
  }
  // Reached when no subtraction made the remainder negative, as rounding can cause for r close to
  // 1. The result is -1 if nothing is enabled.
  return last;
}

TEST(DelayedLearnersTest, OperatorLearnerNeverPicksADisabledAlternative) {
  struct Case {
    std::vector<std::int64_t> disabled;
    double exploration;
  };
  const std::vector<Case> cases = {{{}, 1e-20}, {{2}, 1e-20}, {{0, 1, 3}, 1e-20}, {{1, 3}, 0.5}};
  for (const Case& c : cases) {
    DelayedLearnersSetup s;
    auto* l = new KivOperatorLearnerI(s.solver, {0, 1, 2, 3}, 0.1, 5.0, c.exploration);
    s.solver->addOwnedObject(l);
    // Uneven weights: reward alternative 1 high once the warm-up (20 rewards) is over.
    for (int i = 0; i < 21; ++i) l->setReward(i % 4, i % 4 == 1 ? 5.0 : 1.0);
    std::vector<bool> on(4, true);
    for (std::int64_t d : c.disabled) {
      l->disable(d);
      l->disable(d);  // a second disable changes nothing
      on[static_cast<std::size_t>(d)] = false;
    }
    EXPECT_EQ(l->getEnabledCount(), 4 - static_cast<std::int64_t>(c.disabled.size()));
    s.solver->getRandom()->reSeed(11);
    // twin repeats the solver's random sequence from the same seed. It is drawn from once per
    // pick, so the comparison relies on pick consuming exactly one number.
    ZovKSRRandomI twin(s.solver->getManager(), 11);
    for (int k = 0; k < 40; ++k) {
      std::int64_t index = -1;
      const double value = l->pick(index);
      const double r = twin.getFloat();
      EXPECT_EQ(index, DelayedLearnersExpectedPick(l->getWeights(), on, r, c.exploration));
      EXPECT_TRUE(on[static_cast<std::size_t>(index)]) << index;
      EXPECT_EQ(value, static_cast<double>(index));
    }
  }
}

TEST(DelayedLearnersTest, OperatorLearnerMaskBits) {
  // The expected bits repeat after 32 alternatives: 34 gives 4 just as 2 does, and 63 gives the
  // same mask as 31, with every bit from 31 up set.
  const std::vector<std::pair<std::int64_t, std::uint64_t>> cases = {
      {0, 1u},  {2, 4u},  {30, 0x40000000u},          {31, 0xFFFFFFFF80000000ull},
      {32, 1u}, {34, 4u}, {63, 0xFFFFFFFF80000000ull}};
  for (const auto& [i, bit] : cases) EXPECT_EQ(KivOperatorLearnerI::bitOf(i), bit) << i;
  DelayedLearnersSetup s;
  std::vector<double> values(34);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  auto* l = new KivOperatorLearnerI(s.solver, values, 0.1, 5.0, 1e-20);
  s.solver->addOwnedObject(l);
  l->disable(33);  // shares bit 1 with alternative 1
  EXPECT_FALSE(l->isEnabled(1));
  // The count moves by one when the shared bit changes, whichever of the two alternatives is
  // named. The repeated enable(1) below finds the bit set and adds nothing.
  EXPECT_EQ(l->getEnabledCount(), 33);
  l->enable(1);
  EXPECT_TRUE(l->isEnabled(33));
  EXPECT_EQ(l->getEnabledCount(), 34);
  l->enable(1);
  EXPECT_EQ(l->getEnabledCount(), 34);
}

TEST(DelayedLearnersTest, OperatorLearnerSeededPicksRepeat) {
  std::vector<std::int64_t> runs[2];
  // Both runs use a fresh solver, the same seed and the same pattern of propagations, so their 30
  // picks must agree.
  for (auto& run : runs) {
    DelayedLearnersSetup s;
    auto* l = new KivOperatorLearnerI(s.solver, {0, 1, 2}, 0.1, 5.0, 1e-20);
    s.solver->addOwnedObject(l);
    s.set.getLearnerSet().add("operator", l);
    s.solver->getRandom()->reSeed(5);
    for (int k = 0; k < 30; ++k) {
      run.push_back(static_cast<std::int64_t>(s.set.next(s.solver, "operator")));
      s.propagate(k % 2);
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// The evolutionary solver as the learned selections see it.
class DelayedLearnersHost : public KivEALearnerHostI {
public:
  KivCPI* getLearnerSolver() const override { return solver; }
  KivDelayedLearnerSetI* getDelayedLearnerSet() const override { return set; }
  KivOperatorLearnerI* getOperatorLearner() const override { return learner; }
  std::int64_t getSynthOperatorIndex() const override { return synth; }
  bool isSynthesizePoolEmpty() const override { return synthesizeEmpty; }
  KivCPI* solver = nullptr;
  KivDelayedLearnerSetI* set = nullptr;
  KivOperatorLearnerI* learner = nullptr;
  std::int64_t synth = -1;
  bool synthesizeEmpty = true;
};
// DelayedLearnersResolve receives only the solver, so the host has to reach it through this
// global, which does not own it.
DelayedLearnersHost* delayedLearnersCurrentHost = nullptr;
KivEALearnerHostI* DelayedLearnersResolve(KivCPI* solver) {
  // A solver other than the host's gets null, so it is not served with another solver's learners.
  return delayedLearnersCurrentHost && delayedLearnersCurrentHost->solver == solver ? delayedLearnersCurrentHost
                                                                                    : nullptr;
}
// The host must outlive the scope, so declare it first. The pointer is set before the resolver is
// installed and cleared after it is removed, so the installed resolver does not run without its
// host.
struct DelayedLearnersResolverScope {
  explicit DelayedLearnersResolverScope(DelayedLearnersHost* host) {
    delayedLearnersCurrentHost = host;
    KivSetEALearnerHostResolver(&DelayedLearnersResolve);
  }
  ~DelayedLearnersResolverScope() {
    KivSetEALearnerHostResolver(nullptr);
    delayedLearnersCurrentHost = nullptr;
  }
};

TEST(DelayedLearnersTest, LearnedOperatorSelectionFollowsTheSynthesizePool) {
  DelayedLearnersSetup s;
  auto* l = new KivOperatorLearnerI(s.solver, {0, 1, 2}, 0.1, 5.0, 1e-20);
  s.solver->addOwnedObject(l);
  s.set.getLearnerSet().add("operator", l);
  DelayedLearnersHost host;
  host.solver = s.solver;
  host.set = &s.set;
  host.learner = l;
  host.synth = 1;
  static char tags[3];
  KivKSRPoolProcArray operators(KivMemoryManager(s.guard.alloc()), 3);
  for (KivInt i = 0; i < 3; ++i) operators[i] = KivKSRPoolProc(reinterpret_cast<KivKSRPoolProcI*>(&tags[i]));
  KivEASolverSelectLearnedOperatorI* select = KivEASolverSelectLearnedOperator::create(s.guard.alloc(), &host);
  ASSERT_NE(select, nullptr);
  EXPECT_FALSE(select->clearCache(nullptr, nullptr));
  s.solver->getRandom()->reSeed(3);
  bool sawSynth = false;
  // For the first 30 rounds the pool is reported empty and alternative 1, the synth index, has to
  // be disabled; afterwards it has to come back. select updates the mask, so the enabled count is
  // checked after the call.
  for (int k = 0; k < 60; ++k) {
    host.synthesizeEmpty = k < 30;
    KivKSRPoolProc out;
    EXPECT_TRUE(select->select(out, operators, nullptr, nullptr));
    const std::ptrdiff_t at = reinterpret_cast<char*>(out.getImpl()) - tags;
    ASSERT_TRUE(at >= 0 && at < 3);
    EXPECT_EQ(l->getEnabledCount(), host.synthesizeEmpty ? 2 : 3);
    if (host.synthesizeEmpty) {
      EXPECT_NE(at, 1) << k;
    }
    sawSynth = sawSynth || at == 1;
  }
  EXPECT_TRUE(sawSynth);
  auto* clone = static_cast<KivEASolverSelectLearnedOperatorI*>(select->makeClone(s.guard.alloc()));
  // The loop left all three enabled, so a count of 2 shows that the clone consults the same host
  // and learner.
  host.synthesizeEmpty = true;
  KivKSRPoolProc out;
  EXPECT_TRUE(clone->select(out, operators, nullptr, nullptr));
  EXPECT_EQ(l->getEnabledCount(), 2);
}

TEST(DelayedLearnersTest, LearnerEvaluatorsReadTheSolversLearners) {
  DelayedLearnersSetup s;
  DelayedLearnersScripted* l = s.scripted("rate", 3);
  // Picks from l are worth 20, 10, 20, 10 in turn. The four successful calls that use it share
  // this script, so the expected values depend on their order.
  l->script = {2, 1};
  auto* own = new DelayedLearnersScripted(s.solver, 3);
  s.solver->addOwnedObject(own);
  own->script = {1};
  KivEASolverLearnerEvaluatorI* ea = KivEASolverLearnerEvaluator::create(s.guard.alloc(), "rate");
  KivEASolutionPoolLearnerEvaluatorI pool(s.guard.alloc(), "rate", s.solver);
  KivEAOrDFSLearnerEvaluatorI orDfs(s.guard.alloc(), "rate", KivLearner(own));
  KivKSRSolutionPool anyPool(s.guard.alloc(), nullptr);
  // Without an evolutionary solver only the depth-first form answers, through its own learner.
  EXPECT_EQ(orDfs.compute(s.cp, nullptr, nullptr), 10.0);
  EXPECT_THROW(ea->compute(s.cp, nullptr, nullptr), KivLearnerI::Exception);
  DelayedLearnersHost host;
  host.solver = s.solver;
  host.set = &s.set;
  DelayedLearnersResolverScope scope(&host);
  // Still the first scripted value: the call that threw above consumed no pick.
  EXPECT_EQ(ea->compute(s.cp, nullptr, nullptr), 20.0);
  EXPECT_EQ(pool.compute(anyPool, nullptr, nullptr), 10.0);
  EXPECT_EQ(orDfs.compute(s.cp, nullptr, nullptr), 20.0);
  // The one pick dates from before the resolver was installed. With a host present, orDfs went to
  // the set's learner instead.
  EXPECT_EQ(own->picks, 1u);
  auto* copy = static_cast<KivEASolverLearnerEvaluatorI*>(ea->makeClone(s.guard.alloc()));
  EXPECT_STREQ(copy->getLearnerName(), "rate");
  EXPECT_EQ(copy->compute(s.cp, nullptr, nullptr), 10.0);
  EXPECT_STREQ(ea->getClassName(), "KivEASolverLearnerEvaluatorI");
  EXPECT_STREQ(pool.getClassName(), "KivEASolutionPoolLearnerEvaluatorI");
  EXPECT_STREQ(orDfs.getClassName(), "KivEAOrDFSLearnerEvaluatorI");
  EXPECT_STREQ(KivEASolverSelectLearnedOperator::create(s.guard.alloc(), &host)->getClassName(),
               "KivEASolverSelectLearnedOperatorI");
  delete anyPool.getImpl();
}

}  // namespace
