// The parallel search in the opportunistic mode with scripted worker faults, end to end: a worker
// solution whose restore fails, the fail limit shared by the workers, exceptions and aborts raised
// in a worker, and the master skipping the improvements that queued up while it was busy. The
// workers that a case does not script wait until the search is stopped, or block at set points, so
// that the solutions the master receives are those of one known worker, in a known order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt WorkerFaultsParamFailLimit = 9;
constexpr KivInt WorkerFaultsParamLogVerbosity = 11;
constexpr KivInt WorkerFaultsParamSearchType = 13;
constexpr KivInt WorkerFaultsParamWorkers = 25;
constexpr KivInt WorkerFaultsParamParallelMode = 70;
constexpr KivInt ParamSkipsIntermediateImprovements = 1039;
constexpr KivInt WorkerFaultsParamParallelTrace = 1052;
constexpr KivInt WorkerFaultsInfoNumberOfFails = 2;
constexpr KivInt WorkerFaultsInfoFailStatus = 11;
constexpr KivNum WorkerFaultsQuiet = 20;
constexpr KivInt WorkerFaultsDepthFirst = 24;
constexpr KivInt WorkerFaultsOpportunistic = 1;

// The faults of one test: each point calls the function the test set, if any.
struct ScriptedFaults final : ZovWorkerFaultsI {
  std::function<void(ZovWorkerThread&)> start, solution, end;
  std::function<void(ZovWorkerThread&, ZovSharedSolution&)> record;
  void onStart(ZovWorkerThread& w) override {
    if (start) start(w);
  }
  void onRecord(ZovWorkerThread& w, ZovSharedSolution& r) override {
    if (record) record(w, r);
  }
  void afterSolution(ZovWorkerThread& w) override {
    if (solution) solution(w);
  }
  void onEnd(ZovWorkerThread& w) override {
    if (end) end(w);
  }
};

// Installed for the lifetime of a test.
struct InstalledFaults {
  explicit InstalledFaults(ZovWorkerFaultsI* f) { ZovSetWorkerFaults(f); }
  ~InstalledFaults() { ZovSetWorkerFaults(nullptr); }
  InstalledFaults(const InstalledFaults&) = delete;
  InstalledFaults& operator=(const InstalledFaults&) = delete;
};

// Holds the calling worker until the parallel search is stopped.
void waitForStop(ZovWorkerThread& w) {
  while (!w.strategy->stopRequested.load()) std::this_thread::yield();
}

// A gate that a worker waits at until the test opens it.
class Gate {
public:
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct WorkerFaults : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  ScriptedFaults faults;
  InstalledFaults installed{&faults};
  std::ostringstream out;
  ~WorkerFaults() override {
    cp.end();
    env.end();
  }
  // The opportunistic mode with the given workers, quiet, every worker depth-first.
  void setUp(KivInt workers) {
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->setOut(out);
    cp.setParameterValue(WorkerFaultsParamLogVerbosity, WorkerFaultsQuiet);
    cp.setParameterValue(WorkerFaultsParamWorkers, workers);
    cp.setParameterValue(WorkerFaultsParamSearchType, WorkerFaultsDepthFirst);
    cp.getImpl()->restoreParameterValue(WorkerFaultsParamParallelMode, WorkerFaultsOpportunistic);
    cp.getImpl()->restoreParameterValue(WorkerFaultsParamParallelTrace, 22);
  }
  std::vector<std::int64_t> values(const std::vector<KivIntVar>& x) {
    std::vector<std::int64_t> v;
    for (const KivIntVar& var : x) v.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(var))));
    return v;
  }
};

// Worker 1 alone produces solutions; its first record is altered so that the restore fails while
// the master propagates it (the last gap equals the first one). The master restoring every
// improvement (not only the newest that waits), the caller receives every later solution of
// worker 1, in order, and never the altered one.
TEST_F(WorkerFaults, ASolutionWhoseRestoreFailsDoesNotReachTheCallerAndTheNextOneDoes) {
  std::vector<KivIntVar> x = modelGolomb(env, model, 6);
  setUp(2);
  cp.getImpl()->restoreParameterValue(ParamSkipsIntermediateImprovements, 0);
  std::vector<std::vector<std::int64_t>> produced;
  std::vector<std::int64_t> altered;
  faults.start = [](ZovWorkerThread& w) {
    if (w.workerIndex != 1) waitForStop(w);
  };
  faults.record = [&](ZovWorkerThread& w, ZovSharedSolution& r) {
    if (w.workerIndex != 1) return;
    produced.push_back(r.storedSolution);
    if (produced.size() == 1) {
      std::vector<std::int64_t>& v = r.storedSolution;
      const std::size_t n = v.size();
      v[n - 2] = v[n - 1] - (v[1] - v[0]);
      altered = v;
    }
  };
  std::vector<std::vector<std::int64_t>> received;
  cp.startNewSearch();
  while (cp.next()) received.push_back(values(x));
  cp.endSearch();
  ASSERT_GE(produced.size(), 2U);
  EXPECT_FALSE(isGolombRuler(altered));
  const std::vector<std::vector<std::int64_t>> expected(produced.begin() + 1, produced.end());
  EXPECT_EQ(received, expected);
  for (const auto& r : received) {
    EXPECT_TRUE(isGolombRuler(r));
    EXPECT_NE(r, altered);
  }
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().back(), 17);
  EXPECT_NE(out.str().find("[M] restores solution from [1]"), std::string::npos);
}

// The limit holds for the sum of the workers' fails: the search stops by its limit once they add up
// to 1000, long before each worker could reach 1000 of its own. How the fails are shared depends on
// the scheduling of the threads, so the sum is checked against the limit and the few fails each
// worker makes between two of its checks.
TEST_F(WorkerFaults, AFailLimitStopsTheSearchWhenTheWorkersFailsAddUpToIt) {
  modelGolomb(env, model, 8);
  setUp(4);
  cp.setParameterValue(WorkerFaultsParamFailLimit, 1000);
  std::atomic<int> started{0};
  std::atomic<std::int64_t> fails{0};
  faults.start = [&](ZovWorkerThread&) {
    ++started;
    while (started.load() < 4) std::this_thread::yield();
  };
  faults.end = [&](ZovWorkerThread& w) { fails += w.getSolver()->getNumberOfFails(); };
  cp.solve();
  const auto total = static_cast<std::int64_t>(cp.getImpl()->getInfoValue(WorkerFaultsInfoNumberOfFails));
  EXPECT_EQ(total, fails.load());
  EXPECT_GE(total, 1000);
  EXPECT_LT(total, 1200);
  EXPECT_EQ(cp.getImpl()->getInfoValue(WorkerFaultsInfoFailStatus), 12 + ZovSearchStoppedByLimit);
}

// One case per class of exception a worker hands to the master.
struct ExceptionCase {
  const char* name;
  std::function<void()> raise;
  // Runs the solve; empty when it raised the class with the message, else what went wrong.
  std::function<std::string(const std::function<void()>&)> expect;
};

template <class T>
ExceptionCase caseOf(const char* name, const T& exception) {
  return ExceptionCase{name, [exception] { throw exception; },
                       [exception](const std::function<void()>& solve) -> std::string {
                         try {
                           solve();
                         } catch (const T& e) {
                           if (typeid(e) != typeid(T)) return std::string("caught as ") + typeid(e).name();
                           const char* a = e.getMessage();
                           const char* b = exception.getMessage();
                           if (std::string(a ? a : "") != std::string(b ? b : "")) return "another message";
                           return "";
                         } catch (...) {
                           return "another class";
                         }
                         return "no exception";
                       }};
}

std::vector<ExceptionCase> exceptionCases() {
  using C = KivCP;
  return {
      caseOf("Exception", C::Exception(7, "worker fault")),
      caseOf("EmptyHandle", C::EmptyHandle("empty handle")),
      caseOf("WrongUsage", C::WrongUsage("wrong usage")),
      caseOf("WrongContext", C::WrongContext("wrong context")),
      caseOf("ModelNotExtracted", C::ModelNotExtracted("not extracted")),
      caseOf("MultipleSearchException", C::MultipleSearchException("two searches")),
      caseOf("IncompatibleMemoryManagerException", C::IncompatibleMemoryManagerException("memory manager")),
      caseOf("IntegerOverflow", C::IntegerOverflow("overflow")),
      caseOf("NumIsNotInteger", C::NumIsNotInteger("not integer")),
      caseOf("NumIsNotBoolean", C::NumIsNotBoolean("not boolean")),
      caseOf("MultipleObjException", C::MultipleObjException(3, "two objectives")),
      caseOf("UnimplementedFeature", C::UnimplementedFeature("unimplemented")),
      caseOf("MixedTypeVariableArray", C::MixedTypeVariableArray("mixed types")),
      caseOf("PropagatorException", C::PropagatorException("propagator")),
      caseOf("InvalidDiffException", C::InvalidDiffException("invalid difference")),
      caseOf("BadParameterType", C::BadParameterType("bad type")),
      caseOf("WrongType", C::WrongType("wrong type")),
      caseOf("ParameterCannotBeSetHereException", C::ParameterCannotBeSetHereException("not here")),
      caseOf("MetaConstraintNotAllowed", C::MetaConstraintNotAllowed("meta constraint")),
      caseOf("SizeMustBePositive", C::SizeMustBePositive()),
      caseOf("ObjectNotExtracted", C::ObjectNotExtracted("object not extracted")),
      caseOf("VariableShouldBeInteger", C::VariableShouldBeInteger("should be integer")),
      caseOf("VariableShouldBeFloat", C::VariableShouldBeFloat("should be float")),
      caseOf("ModelInconsistent", C::ModelInconsistent(nullptr, "inconsistent")),
      caseOf("IntervalInconsistent", C::IntervalInconsistent(nullptr, 2)),
      caseOf("NoSuchXException", C::NoSuchXException("thing", "missing")),
      caseOf("NoSuchParameterException", C::NoSuchParameterException("parameter", "NoSuchName")),
      caseOf("NoSuchParameterValueException", C::NoSuchParameterValueException("value", "Nowhere")),
      caseOf("NoSuchInfoException", C::NoSuchInfoException("info", "Nothing")),
      caseOf("SolverErrorException", C::SolverErrorException(11, "context", "solver error")),
      caseOf("SolverErrorExceptionInt", C::SolverErrorExceptionInt(12, "context", "int", 5)),
      caseOf("SolverErrorExceptionIntInt", C::SolverErrorExceptionIntInt(13, "context", "int int", 5, 6)),
      caseOf("SolverErrorExceptionFloat", C::SolverErrorExceptionFloat(14, "context", "float", 2.5)),
      caseOf("SolverErrorExceptionAny", C::SolverErrorExceptionAny(15, "context", "any", nullptr)),
      caseOf("SolverErrorExceptionExprI", C::SolverErrorExceptionExprI(16, "context", "expr", nullptr)),
      caseOf("SolverErrorExceptionExprsI", C::SolverErrorExceptionExprsI(17, "context", "exprs", nullptr, nullptr)),
      caseOf("StateFunctionNoTriangularInequality", C::StateFunctionNoTriangularInequality(nullptr, 1, 3, 2)),
      caseOf("UndefinedFunctionValue", C::UndefinedFunctionValue(nullptr)),
      caseOf("KivMemoryException", KivMemoryException("out of worker memory")),
  };
}

// Worker 3 raises when its search starts; the others wait until the search is stopped. The caller
// of the master's solve receives the exception as its own class with its message.
TEST_F(WorkerFaults, AnExceptionOfWorker3ReachesTheCallerAsItsOwnClass) {
  modelQueens(env, model, 6);
  setUp(3);
  for (const ExceptionCase& c : exceptionCases()) {
    SCOPED_TRACE(c.name);
    out.str("");
    faults.start = [&c](ZovWorkerThread& w) {
      if (w.workerIndex == 3) c.raise();
      waitForStop(w);
    };
    EXPECT_EQ(c.expect([&] { cp.solve(); }), "");
    EXPECT_NE(out.str().find("[3] has raised an exception"), std::string::npos);
    EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
  }
  // The solver searches again once the exception was raised.
  faults.start = nullptr;
  EXPECT_TRUE(cp.solve());
}

TEST_F(WorkerFaults, TheNameOfAMissingParameterReachesTheCaller) {
  modelQueens(env, model, 6);
  setUp(3);
  faults.start = [](ZovWorkerThread& w) {
    if (w.workerIndex == 3) throw KivCP::NoSuchParameterException("parameter", "NoSuchName");
    waitForStop(w);
  };
  try {
    cp.solve();
    FAIL() << "no exception";
  } catch (const KivCP::NoSuchParameterException& e) {
    ASSERT_NE(e.getName(), nullptr);
    EXPECT_STREQ(e.getName(), "NoSuchName");
  }
}

// Worker 2 raises first; worker 3 raises once the strategy holds worker 2's exception. Only the
// later one reaches the caller.
TEST_F(WorkerFaults, TheLaterOfTwoWorkerExceptionsReachesTheCaller) {
  modelQueens(env, model, 6);
  setUp(3);
  faults.start = [](ZovWorkerThread& w) {
    if (w.workerIndex == 2) throw KivCP::WrongUsage("first");
    if (w.workerIndex == 3) {
      for (;;) {
        {
          ZovMonitorLock guard(w.strategy->monitor);
          if (w.strategy->workerException) break;
        }
        std::this_thread::yield();
      }
      throw KivCP::WrongType("second");
    }
    waitForStop(w);
  };
  try {
    cp.solve();
    FAIL() << "no exception";
  } catch (const KivCP::WrongType& e) {
    EXPECT_STREQ(e.getMessage(), "second");
  } catch (...) {
    FAIL() << "another exception";
  }
}

// An abort of worker 3's environment stops the search with the abort's code; nothing is raised at
// the caller.
TEST_F(WorkerFaults, AnAbortedWorkerStopsTheSearchWithStopCode5) {
  modelQueens(env, model, 6);
  setUp(3);
  faults.start = [](ZovWorkerThread& w) {
    if (w.workerIndex == 3) throw KivEnv::AbortException();
    waitForStop(w);
  };
  EXPECT_FALSE(cp.solve());
  EXPECT_EQ(cp.getImpl()->getInfoValue(WorkerFaultsInfoFailStatus), 12 + ZovSearchStoppedByAbort);
  EXPECT_NE(out.str().find("[3] has been aborted, forwarding to master"), std::string::npos);
  EXPECT_EQ(out.str().find("has raised an exception"), std::string::npos);
}

// Worker 1 alone produces solutions. It waits after its first one until the caller has it, and
// after its fourth until the caller asked for the next one: solutions 2, 3 and 4 are queued while
// the master is busy. Skipping intermediate improvements (the default), the master restores only
// the newest.
TEST_F(WorkerFaults, TheMasterSkipsIntermediateImprovementsUnlessAskedNotTo) {
  struct Case {
    const char* name;
    int setting;  // the parameter's value; -1 leaves the default
    bool skip;
  };
  for (const Case& c : {Case{"default", -1, true}, Case{"on", 1, true}, Case{"off", 0, false}}) {
    SCOPED_TRACE(c.name);
    const bool skip = c.skip;
    KivEnv env2;
    KivModel model2(env2);
    std::vector<KivIntVar> x = modelGolomb(env2, model2, 6);
    KivCP cp2(env2);
    cp2.getImpl()->extract(model2.getImpl());
    cp2.setParameterValue(WorkerFaultsParamLogVerbosity, WorkerFaultsQuiet);
    cp2.setParameterValue(WorkerFaultsParamWorkers, 2);
    cp2.setParameterValue(WorkerFaultsParamSearchType, WorkerFaultsDepthFirst);
    cp2.getImpl()->restoreParameterValue(WorkerFaultsParamParallelMode, WorkerFaultsOpportunistic);
    if (c.setting >= 0) cp2.getImpl()->restoreParameterValue(ParamSkipsIntermediateImprovements, c.setting);
    std::vector<std::int64_t> produced;
    Gate first, fourth, queued;
    faults.start = [](ZovWorkerThread& w) {
      if (w.workerIndex != 1) waitForStop(w);
    };
    faults.record = [&](ZovWorkerThread& w, ZovSharedSolution& r) {
      if (w.workerIndex == 1) produced.push_back(static_cast<std::int64_t>(r.objectiveValue[0]));
    };
    faults.solution = [&](ZovWorkerThread& w) {
      if (w.workerIndex != 1) return;
      const std::int64_t n = w.getSolver()->getSolutionCount();
      if (n == 1) first.pass();
      if (n == 4) {
        queued.open();
        fourth.pass();
      }
    };
    faults.end = [&](ZovWorkerThread& w) {
      if (w.workerIndex == 1) queued.open();
    };
    std::vector<std::int64_t> received;
    auto value = [&] { return static_cast<std::int64_t>(cp2.getValue(KivNumVar(x.back()))); };
    cp2.startNewSearch();
    ASSERT_TRUE(cp2.next());
    received.push_back(value());
    first.open();
    queued.pass();
    ASSERT_GE(produced.size(), 4U);
    ASSERT_TRUE(cp2.next());
    received.push_back(value());
    fourth.open();
    while (cp2.next()) received.push_back(value());
    cp2.endSearch();
    EXPECT_EQ(received[0], produced[0]);
    EXPECT_EQ(received[1], skip ? produced[3] : produced[1]);
    if (!skip) {
      EXPECT_EQ(received, produced);
    }
    for (std::size_t i = 1; i < received.size(); ++i) EXPECT_LT(received[i], received[i - 1]);
    EXPECT_EQ(received.back(), 17);
    cp2.end();
    env2.end();
  }
}

}  // namespace
