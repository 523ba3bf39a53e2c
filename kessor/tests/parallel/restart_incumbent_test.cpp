// Restart workers of a parallel search take the master's incumbent between their dives: the
// optimum is proved with every worker count, and once a worker has received an incumbent it
// reports only solutions better than it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt RestartIncumbentParamLogVerbosity = 11;
constexpr KivInt RestartIncumbentParamSearchType = 13;
constexpr KivInt RestartIncumbentParamWorkers = 25;
constexpr KivInt RestartIncumbentParamParallelMode = 70;
constexpr KivInt RestartIncumbentParamSynchronizationTicks = 71;
constexpr KivInt RestartIncumbentParamParallelTrace = 1052;
constexpr KivNum RestartIncumbentQuiet = 20;
constexpr KivInt Restart = 25;
constexpr KivInt RestartIncumbentOpportunistic = 1;
constexpr KivInt RestartIncumbentSynchronized = 0;

TEST(RestartWorkers, ProveTheOptimumAndReportOnlySolutionsBetterThanTheIncumbentTheyReceived) {
  const std::regex received(R"(^\[(\d+)\] receives buffered incumbent solution from \[\d+\] objective \[(\d+)\])");
  const std::regex found(R"(^\[(\d+)\] found a solution of value \[(\d+)\])");
  // In the opportunistic mode whether a worker takes an incumbent at all depends on timing (a fast
  // machine proves the ruler before any exchange); the synchronized mode exchanges at every
  // rendez-vous, so the searches of both modes together always show receptions.
  std::int64_t receptions = 0;
  for (const auto& [mode, workers] : {std::pair<KivInt, KivInt>{RestartIncumbentOpportunistic, 2},
                                      {RestartIncumbentOpportunistic, 4},
                                      {RestartIncumbentOpportunistic, 3},
                                      {RestartIncumbentSynchronized, 2},
                                      {RestartIncumbentSynchronized, 3}}) {
    SCOPED_TRACE(testing::Message() << "ParallelMode " << mode << ", " << workers << " workers");
    KivEnv env;
    KivModel model(env);
    std::vector<KivIntVar> x = modelGolomb(env, model, 6);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    std::ostringstream out;
    cp.getImpl()->setOut(out);
    cp.setParameterValue(RestartIncumbentParamLogVerbosity, RestartIncumbentQuiet);
    cp.setParameterValue(RestartIncumbentParamWorkers, workers);
    cp.setParameterValue(RestartIncumbentParamSearchType, Restart);
    cp.setParameterValue(RestartIncumbentParamSynchronizationTicks, 1);
    cp.getImpl()->restoreParameterValue(RestartIncumbentParamParallelMode, mode);
    cp.getImpl()->restoreParameterValue(RestartIncumbentParamParallelTrace, 22);
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(cp.getObjValue(), 17);
    std::vector<KivInt> marks;
    for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
    EXPECT_TRUE(isGolombRuler(marks));
    EXPECT_EQ(marks.back(), 17);
    // The best incumbent each worker received so far; its later solutions are all below it.
    std::map<std::string, std::int64_t> best;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, received)) {
        ++receptions;
        const std::int64_t v = std::stoll(m[2].str());
        auto it = best.find(m[1].str());
        if (it == best.end() || v < it->second) best[m[1].str()] = v;
      } else if (std::regex_search(line, m, found)) {
        auto it = best.find(m[1].str());
        if (it != best.end()) {
          EXPECT_LT(std::stoll(m[2].str()), it->second) << line;
        }
      }
    }
    cp.end();
    env.end();
  }
  // Some worker took an incumbent of the master over the five searches.
  EXPECT_GT(receptions, 0);
}

// Collects the lines of a log stream and hands each to a callback (the workers write under the
// engine mutex, one line at a time).
class RestartIncumbentLines : public std::streambuf {
public:
  explicit RestartIncumbentLines(std::function<void(const std::string&)> onLine) : onLine_(std::move(onLine)) {}

protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      onLine_(line_);
      line_.clear();
    } else {
      line_.push_back(static_cast<char>(c));
    }
    return c;
  }

private:
  std::function<void(const std::string&)> onLine_;
  std::string line_;
};

// In both modes the incumbent a restart worker takes becomes the incumbent of its restart search:
// every solution the worker finds afterwards, in any later dive, is better than it.
TEST(RestartWorkers, EveryLaterSolutionOfAWorkerIsBetterThanTheIncumbentItTookInBothModes) {
  const std::regex received(R"(^\[(\d+)\] receives buffered incumbent solution from \[\d+\] objective \[(\d+)\])");
  std::mutex lock;
  std::map<std::int64_t, std::int64_t> best;  // by worker: the best incumbent taken so far
  std::int64_t receptions = 0, checked = 0, worse = 0;
  struct Check final : ZovWorkerFaultsI {
    std::function<void(ZovWorkerThread&)> after;
    void afterSolution(ZovWorkerThread& w) override { after(w); }
  } check;
  check.after = [&](ZovWorkerThread& w) {
    const auto value = static_cast<std::int64_t>(w.getSolver()->getObjectiveValue()[0]);
    std::lock_guard<std::mutex> guard(lock);
    auto it = best.find(w.workerIndex);
    if (it == best.end()) return;
    ++checked;
    if (value >= it->second) ++worse;
  };
  RestartIncumbentLines lines([&](const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, received)) return;
    const std::int64_t w = std::stoll(m[1].str()), v = std::stoll(m[2].str());
    std::lock_guard<std::mutex> guard(lock);
    ++receptions;
    auto it = best.find(w);
    if (it == best.end() || v < it->second) best[w] = v;
  });
  std::ostream out(&lines);
  ZovSetWorkerFaults(&check);
  for (KivInt mode : {0, 1})
    for (KivInt workers : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "ParallelMode " << mode << ", " << workers << " workers");
      {
        std::lock_guard<std::mutex> guard(lock);
        best.clear();
      }
      KivEnv env;
      KivModel model(env);
      std::vector<KivIntVar> x = modelGolomb(env, model, 7);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      cp.getImpl()->setOut(out);
      cp.setParameterValue(RestartIncumbentParamLogVerbosity, RestartIncumbentQuiet);
      cp.setParameterValue(RestartIncumbentParamWorkers, workers);
      cp.setParameterValue(RestartIncumbentParamSearchType, Restart);
      cp.setParameterValue(RestartIncumbentParamSynchronizationTicks, 10);
      cp.getImpl()->restoreParameterValue(RestartIncumbentParamParallelMode, mode);
      cp.getImpl()->restoreParameterValue(RestartIncumbentParamParallelTrace, 22);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(cp.getObjValue(), 25);
      cp.end();
      env.end();
    }
  ZovSetWorkerFaults(nullptr);
  EXPECT_GT(receptions, 0);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(worse, 0);
}

// A worker that took a better incumbent than its own solutions and then explored its whole space
// proved only that nothing beats that incumbent: its own last solution is not the optimum. In the
// synchronized mode (reproducible) with two to four workers, such a worker's last solution reaches
// the master after the incumbent it took, and the search still ends at the optimum.
TEST(RestartWorkers, AWorkerThatTookABetterIncumbentDoesNotEndTheSearchAtItsOwnLastSolution) {
  const std::regex pulled(R"(^\[M\] pulled solution from \[\d+\] objective \[(\d+)\])");
  for (KivInt workers : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    KivEnv env;
    KivModel model(env);
    std::vector<KivIntVar> x = modelGolomb(env, model, 7);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    std::ostringstream out;
    cp.getImpl()->setOut(out);
    cp.setParameterValue(RestartIncumbentParamLogVerbosity, RestartIncumbentQuiet);
    cp.setParameterValue(RestartIncumbentParamWorkers, workers);
    cp.getImpl()->restoreParameterValue(RestartIncumbentParamParallelTrace, 22);
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(cp.getObjValue(), 25);
    std::vector<KivInt> marks;
    for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
    EXPECT_TRUE(isGolombRuler(marks));
    // The last solution the master pulled is the optimum.
    std::int64_t last = -1;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, pulled)) last = std::stoll(m[1].str());
    }
    EXPECT_EQ(last, 25);
    cp.end();
    env.end();
  }
}

// Outside a parallel worker no incumbent waits: the receiver is not called.
TEST(RestartWorkers, ASolverThatIsNotAWorkerHasNoIncumbentToHand) {
  struct Receiver final : ZovIncumbentReceiverI {
    int calls = 0;
    void acceptIncumbent(const std::vector<std::int64_t>&, const std::vector<double>&) override { ++calls; }
  } receiver;
  KivEnv env;
  KivModel model(env);
  modelGolomb(env, model, 5);
  KivCP cp(env);
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(RestartIncumbentParamLogVerbosity, RestartIncumbentQuiet);
  EXPECT_FALSE(cp.getImpl()->notifyListener(&receiver));
  // A sequential restart search asks at every step and finds nothing.
  cp.setParameterValue(RestartIncumbentParamWorkers, 1);
  cp.setParameterValue(RestartIncumbentParamSearchType, Restart);
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getObjValue(), 11);
  EXPECT_FALSE(cp.getImpl()->notifyListener(&receiver));
  EXPECT_EQ(receiver.calls, 0);
  cp.end();
  env.end();
}

}  // namespace
