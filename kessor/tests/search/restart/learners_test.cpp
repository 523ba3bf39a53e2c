// The learners: draws by weight, warm-up and smoothing of rewards, traces, learner sets and the
// self-adapting objects built on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zovp/kernel/callback_list.h"
#include "zovp/kessor.h"
#include "zovp/search/restart/learners.h"

namespace {

// Checks how learners turn rewards into weights and weights into draws, mostly against values
// worked out in the test itself. The fixture builds a fresh environment and solver for each test,
// and the learners are created on that solver. A draw by next() leaves an alternative active until
// a reward settles it; the self-adapting objects follow a like cycle through makeGoal() and
// notify(). The trace test writes real files and removes them itself.
struct LearnerCase : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  // The solver was built on env, so it is ended before env is.
  ~LearnerCase() override {
    cp.end();
    env.end();
  }
  // The process id keeps test processes that run at the same time from sharing trace files.
  std::string tempName(const char* tag) {
    return std::string(::testing::TempDir()) + "restart_learner_" + tag + "_" + std::to_string(::getpid());
  }
};

TEST_F(LearnerCase, OneAlternativeIsAnsweredWithoutDrawing) {
  KivReinforcementLearner l(s, {7.5}, 0.1, 5, 0.1);
  std::unique_ptr<KivRandomStateI> before = s->getRandom()->saveState();
  const double first = s->getRandom()->getFloat();
  // Rewinds after peeking at the next float: the final draw equals it only if the five rounds of
  // next() and setReward() took nothing from the generator.
  s->getRandom()->restoreState(*before);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(l.next(), 7.5);
    l.setReward(1.0);
  }
  EXPECT_EQ(s->getRandom()->getFloat(), first);
}

// Four alternatives, warm-up factor 5: the first 20 rewards accumulate, the 20th sets every weight
// to alpha * its mean + (1 - alpha) * the overall mean, then smoothing.
TEST_F(LearnerCase, WarmUpThenSmoothing) {
  const double alpha = 0.1;
  auto* l = new KivReinforcementLearnerI(s, {0, 1, 2, 3}, alpha, 5, 0.1);
  s->addOwnedObject(l);
  // Factor 5 times four alternatives.
  ASSERT_EQ(l->getWarmUp(), 20);
  // Rewards given in an order of our own: alternative 3 is never rewarded.
  const int order[] = {2, 0, 1, 0, 2, 2, 1, 0, 0, 2, 1, 1, 0, 2, 0, 1, 2, 0, 1, 0};
  double sums[4] = {}, counts[4] = {}, total = 0;
  for (int k = 0; k < 20; ++k) {
    const int a = order[k];
    const double x = 0.5 * a + 0.05 * k;
    l->setReward(a, x);
    sums[a] += x;
    counts[a] += 1;
    total += x;
    // Up to the 19th reward the weights must still be their initial 1; the 20th (k = 19) changes
    // them.
    if (k < 19) {
      for (double w : l->getWeights()) EXPECT_EQ(w, 1.0) << k;
    }
  }
  const double mean = total / 20;
  for (int i = 0; i < 4; ++i) {
    // An alternative without rewards has no mean of its own and takes the overall mean, which also
    // avoids dividing by zero.
    const double expected = counts[i] > 0 ? alpha * sums[i] / counts[i] + (1 - alpha) * mean : mean;
    EXPECT_NEAR(l->getWeights()[static_cast<std::size_t>(i)], expected, 1e-12) << i;
  }
  const double before = l->getWeights()[1];
  l->setReward(1, 2.0);
  EXPECT_NEAR(l->getWeights()[1], (1 - alpha) * before + alpha * 2.0, 1e-12);
  // A weight driven to 0 stays at 1e-20.
  for (int k = 0; k < 2000; ++k) l->setReward(2, 0.0);
  EXPECT_EQ(l->getWeights()[2], 1e-20);
  double sum = 0;
  for (double w : l->getWeights()) sum += w;
  EXPECT_NEAR(l->getSumWeights(), sum, 1e-12);
}

TEST_F(LearnerCase, DrawsFollowTheWeightsWithExploration) {
  const std::vector<double> weights = {1, 3, 0, 4};
  const double epsilon = 0.2;
  struct Wheel : KivRouletteWheelLearnerI {
    using KivRouletteWheelLearnerI::KivRouletteWheelLearnerI;
    // Ignoring rewards keeps the weights at their given values for all the draws.
    void setReward(std::int64_t, double) override {}
  };
  auto* l = new Wheel(s, {10, 20, 30, 40}, epsilon, &weights);
  s->addOwnedObject(l);
  std::vector<int> counts(4);
  const int draws = 20000;
  for (int k = 0; k < draws; ++k) {
    const double v = l->next();
    // Maps the values 10, 20, 30, 40 to the indices 0 to 3.
    ++counts[static_cast<std::size_t>(v / 10 - 1)];
  }
  const double total = 8;
  for (int i = 0; i < 4; ++i) {
    // Exploration adds an equal share of epsilon * total to every weight: 0.2 * 8 / 4 = 0.4 over a
    // sum of 9.6. Weight 0 is thus still drawn with p = 0.4 / 9.6, about 0.042, and weight 4 with
    // 4.4 / 9.6, about 0.458. The tolerance 0.015 is over four standard deviations at 20000 draws.
    const double p = (weights[static_cast<std::size_t>(i)] + epsilon * total / 4) / ((1 + epsilon) * total);
    EXPECT_NEAR(counts[static_cast<std::size_t>(i)] / static_cast<double>(draws), p, 0.015) << i;
  }
}

TEST_F(LearnerCase, MisuseTexts) {
  KivLearner empty;
  struct Case {
    std::function<void()> run;
    std::string text;
  };
  // Has two alternatives but is never asked for one, so its setReward() below finds no active
  // value.
  KivReinforcementLearner l(s, {1, 2}, 0.1, 5, 0.1);
  KivLearnerSet emptySet;
  KivSelfAdaptingOrI orObject(s);
  const Case cases[] = {
      {[&] { empty.next(); }, "Using empty KivLearner handle."},
      {[&] { empty.setReward(1); }, "Using empty KivLearner handle."},
      {[&] { empty.setNames({}); }, "Using empty KivLearner handle."},
      {[&] { emptySet.next("a"); }, "Using empty KivLearnerSet handle."},
      {[&] { emptySet.add("a", l); }, "Using empty KivLearnerSet handle."},
      {[&] { l.setReward(1); }, "KivLearnerI: Cannot set reward, no active value"},
      {[&] { orObject.notify(1, 0); }, "KivSelfAdaptingOr: No object to reward."},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.text;
    } catch (const KivException& e) {
      EXPECT_STREQ(e.getMessage(), c.text.c_str());
    }
  }
}

TEST_F(LearnerCase, TwoNextCallsRewardTheFirstWithZero) {
  auto* l = new KivReinforcementLearnerI(s, {0, 1}, 0.5, 0, 0.0);
  s->addOwnedObject(l);
  const auto first = static_cast<std::size_t>(l->next());
  l->next();
  // With no warm-up the pending draw is smoothed at once: 0.5 * 1 + 0.5 * 0 = 0.5.
  EXPECT_EQ(l->getWeights()[first], 0.5);
}

TEST_F(LearnerCase, TracesOfALearnerSet) {
  KivLearnerSet set(s);
  KivReinforcementLearner a(s, {1, 2}, 0.1, 5, 0.1), b(s, {3}, 0.1, 5, 0.1);
  const std::string dir = tempName("set");
  // The learner's name is a full path, and it replaces "%s" in the pattern, so the trace lands in
  // the temp directory.
  set.add((dir + "A").c_str(), a);
  set.add((dir + "B").c_str(), b);
  set.getImpl()->setTraceFiles("%s.learners.csv");
  set.next((dir + "A").c_str());
  set.next((dir + "B").c_str());
  set.getImpl()->rewardAll(0.25);
  // Tracing is switched off before the files are read back.
  set.getImpl()->setTraceFiles(nullptr);
  for (const char* name : {"A", "B"}) {
    const std::string file = dir + name + ".learners.csv";
    std::ifstream in(file);
    std::string header, line;
    ASSERT_TRUE(std::getline(in, header)) << file;
    EXPECT_EQ(header.rfind("count, value, invokeTime, rewardTime, reward, sumWeights, ", 0), 0u) << header;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("1, ", 0), 0u) << line;
    std::remove(file.c_str());
  }
  // A pattern without "%s" follows the learner's name and a dot.
  set.getImpl()->setTraceFiles("trace.csv");
  set.next((dir + "A").c_str());
  set.getImpl()->rewardAll(1);
  set.getImpl()->setTraceFiles(nullptr);
  std::ifstream in(dir + "A.trace.csv");
  std::string line;
  // The row count goes on from the first file, so A's second reward is numbered 2.
  ASSERT_TRUE(std::getline(in, line));
  // Opened after the first reward: no header.
  EXPECT_EQ(line.rfind("2, ", 0), 0u) << line;
  std::remove((dir + "A.trace.csv").c_str());
  std::remove((dir + "B.trace.csv").c_str());
}

// A disjunction of two self-adapting objects runs the chosen one's goal and rewards its learner.
TEST_F(LearnerCase, SelfAdaptingOrAndConjunction) {
  // Logs its tag when its goal is made and the negated tag when it is notified, so the log shows
  // both who ran and who was rewarded.
  struct Leaf : KivSelfAdaptingI {
    Leaf(KivCPI* s, int tag, std::vector<int>* log) : KivSelfAdaptingI(s), tag(tag), log(log) {}
    ZovKSRGoalI* makeGoal() override {
      log->push_back(tag);
      return nullptr;
    }
    void notify(double, std::int64_t) override { log->push_back(-tag); }
    int tag;
    std::vector<int>* log;
  };
  std::vector<int> log;
  Leaf a(s, 1, &log), b(s, 2, &log), c(s, 3, &log);
  KivSelfAdaptingOrI ab(&a, &b);
  KivSelfAdaptingOrI abc(&ab, &c);
  // The nested disjunction is flattened: a and b from ab, plus c.
  EXPECT_EQ(abc.getAlternatives().size(), 3u);
  abc.makeGoal();
  ASSERT_EQ(log.size(), 1u);
  const int chosen = log[0];
  abc.notify(1.0, 0);
  // The reward must reach the same leaf that ran, whichever was drawn.
  EXPECT_EQ(log.back(), -chosen);
  KivSelfAdaptingAndI* both = ZovSelfAdaptingAnd(&a, &c);
  log.clear();
  EXPECT_EQ(both->makeGoal(), nullptr);
  both->notify(0.5, 1);
  // The conjunction runs both members in order, then notifies both in the same order.
  EXPECT_EQ(log, (std::vector<int>{1, 3, -1, -3}));
}

}  // namespace
