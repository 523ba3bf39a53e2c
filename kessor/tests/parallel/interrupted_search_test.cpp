// Searches left by an exception: a search callback that raises leaves nothing the next search takes
// for a proof (sequential and parallel, both modes), and an exception of another class than the
// solver's own, raised in a worker, reaches the caller of the master's solve as itself.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt InterruptedSearchParamLogVerbosity = 11;
constexpr KivInt InterruptedSearchParamSearchType = 13;
constexpr KivInt InterruptedSearchParamWorkers = 25;
constexpr KivInt InterruptedSearchParamParallelMode = 70;
constexpr KivNum InterruptedSearchQuiet = 20;

// Raises at the first solution it hears of, once.
class RaisingCallback final : public KivCPSearchCallbackI {
public:
  void notify(KivInt event) override {
    if (event != 0 || !armed) return;
    armed = false;
    throw KivCP::Exception("callback");
  }
  bool armed = true;
};

struct InterruptedSearchSetting {
  KivInt workers, mode, searchType;
};

// The optimal rulers of 6 and 7 marks have the lengths 17 and 25.
TEST(InterruptedSearch, ASolveAfterARaisingCallbackFindsTheOptimum) {
  for (const auto& [marks, optimum] : {std::pair{6, 17}, std::pair{7, 25}})
    for (const InterruptedSearchSetting& s :
         {InterruptedSearchSetting{1, 0, 24}, InterruptedSearchSetting{1, 0, -1}, InterruptedSearchSetting{2, 0, -1},
          InterruptedSearchSetting{4, 0, -1}, InterruptedSearchSetting{4, 1, -1}, InterruptedSearchSetting{2, 1, 24}}) {
      SCOPED_TRACE(testing::Message() << marks << " marks, Workers " << s.workers << ", ParallelMode " << s.mode
                                      << ", SearchType " << s.searchType);
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> x = modelGolomb(env, model, marks);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      std::ostringstream log;
      cp.getImpl()->setOut(log);
      cp.setParameterValue(InterruptedSearchParamLogVerbosity, InterruptedSearchQuiet);
      cp.setParameterValue(InterruptedSearchParamWorkers, s.workers);
      cp.setParameterValue(InterruptedSearchParamSearchType, s.searchType);
      cp.getImpl()->restoreParameterValue(InterruptedSearchParamParallelMode, s.mode);
      RaisingCallback callback;
      cp.getImpl()->setSearchCallback(&callback, 0);
      EXPECT_THROW(cp.solve(), KivCP::Exception);
      ASSERT_FALSE(callback.armed);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(cp.getObjValue(), optimum);
      std::vector<KivInt> values;
      for (const KivIntVar& v : x) values.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      EXPECT_TRUE(isGolombRuler(values));
      EXPECT_EQ(values.back(), optimum);
      // An enumeration started after it begins from the whole space again.
      cp.getImpl()->setSearchCallback(nullptr, 0);
      cp.startNewSearch();
      KivInt last = -1;
      while (cp.next()) last = static_cast<KivInt>(cp.getObjValue());
      cp.endSearch();
      EXPECT_EQ(last, optimum);
      cp.end();
      env.end();
    }
}

// The worker faults of this file: worker 2 raises when its search starts, the others wait for the
// stop.
struct RaiseInWorker2 final : ZovWorkerFaultsI {
  std::function<void()> raise;
  void onStart(ZovWorkerThread& w) override {
    if (w.workerIndex == 2) raise();
    while (!w.strategy->stopRequested.load()) std::this_thread::yield();
  }
};

struct CallerError {
  int code;
};

// Runs the solve; empty when it raised T and the check of the exception caught holds.
template <class T, class Check>
std::function<std::string(const std::function<void()>&)> expectRaised(Check check) {
  return [check](const std::function<void()>& solve) -> std::string {
    try {
      solve();
    } catch (const T& e) {
      return check(e) ? "" : "another message";
    } catch (...) {
      return "another class";
    }
    return "no exception";
  };
}

TEST(InterruptedSearch, AForeignExceptionOfAWorkerReachesTheCallerAsItself) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::function<std::string(const std::function<void()>&)> expect;
  };
  const std::vector<Case> cases = {
      {"runtime_error", [] { throw std::runtime_error("from a goal"); },
       expectRaised<std::runtime_error>(
           [](const std::runtime_error& e) { return std::string(e.what()) == "from a goal"; })},
      {"logic_error", [] { throw std::logic_error("from a callback"); },
       expectRaised<std::logic_error>(
           [](const std::logic_error& e) { return std::string(e.what()) == "from a callback"; })},
      {"a caller's class", [] { throw CallerError{42}; },
       expectRaised<CallerError>([](const CallerError& e) { return e.code == 42; })},
  };
  for (KivInt mode : {0, 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", ParallelMode " << mode);
      KivEnv env;
      KivModel model(env);
      modelQueens(env, model, 6);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      std::ostringstream log;
      cp.getImpl()->setOut(log);
      cp.setParameterValue(InterruptedSearchParamLogVerbosity, InterruptedSearchQuiet);
      cp.setParameterValue(InterruptedSearchParamWorkers, 3);
      cp.getImpl()->restoreParameterValue(InterruptedSearchParamParallelMode, mode);
      RaiseInWorker2 faults;
      faults.raise = c.raise;
      ZovSetWorkerFaults(&faults);
      EXPECT_EQ(c.expect([&] { cp.solve(); }), "");
      ZovSetWorkerFaults(nullptr);
      EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
      // The solver searches again afterwards.
      EXPECT_TRUE(cp.solve());
      cp.end();
      env.end();
    }
}

}  // namespace
