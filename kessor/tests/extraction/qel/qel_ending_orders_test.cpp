// Every order in which a user ends a search over a model written in the modelling language, its
// solver and the environment: with the search ended first, with the solver ended while its search
// is open, and with the environment ended alone while the search is open (the environment then
// deletes the solver and the model). The solution found before the end is checked against the
// model, and nothing may raise, leak or be used after it was freed.
#include <string>

#include "qel_model_support.h"

namespace qel_ending_orders_test {

enum class Ending {
  SearchSolverEnvironment,       // endSearch, the solver's end, the environment's end
  SearchSolverModelEnvironment,  // the same, with the model deleted before the environment ends
  SolverEnvironment,             // the solver's end while its search is open, then the environment's
  EnvironmentAlone,              // the environment's end while the search is open
};

const char* endingName(Ending e) {
  switch (e) {
    case Ending::SearchSolverEnvironment:
      return "SearchSolverEnvironment";
    case Ending::SearchSolverModelEnvironment:
      return "SearchSolverModelEnvironment";
    case Ending::SolverEnvironment:
      return "SolverEnvironment";
    case Ending::EnvironmentAlone:
      return "EnvironmentAlone";
  }
  return "";
}

// Three distinct values of 0..4 summing to 6, with x[1] < x[3].
const char* const IntegerModel =
    "using CP;\n"
    "dvar int x[1..3] in 0..4;\n"
    "subject to {\n  allDifferent(x);\n  sum(i in 1..3) x[i] == 6;\n"
    "  x[1] < x[3];\n}\n";

struct EndingCase {
  bool scheduling;
  int workers;
  Ending ending;
};

std::string caseName(const ::testing::TestParamInfo<EndingCase>& info) {
  return std::string(info.param.scheduling ? "Scheduling" : "Integer") + "Workers" +
         std::to_string(info.param.workers) + endingName(info.param.ending);
}

class QelEndingOrdersTest : public QelModelTest, public ::testing::WithParamInterface<EndingCase> {
protected:
  // The first solution of the open search satisfies the model (checked on the values read).
  void expectFirstSolution(bool scheduling) {
    KivCP& cp = solver();
    ASSERT_TRUE(cp.next());
    if (scheduling) {
      // Every task is present and lasts its duration.
      model_->clearCaches(false);
      auto* tasks = static_cast<KivMapI*>(model_->getElement("itvs")->asIntervalMap().getImpl());
      const KivInt durations[] = {2, 3, 1, 4};
      ASSERT_EQ(tasks->getSize(), 4);
      for (KivInt t = 0; t < tasks->getSize(); ++t) {
        KivIntervalVar x(static_cast<KivIntervalVarI*>(tasks->getAtAbsoluteIndex(t).getPointer()));
        ASSERT_TRUE(cp._isPresent(x)) << t;
        EXPECT_EQ(cp._getEnd(x) - cp._getStart(x), durations[t]) << t;
      }
      return;
    }
    std::vector<KivInt> x;
    for (const KivNumVar& v : vars("x")) x.push_back(static_cast<KivInt>(cp.getValue(v)));
    ASSERT_EQ(x.size(), 3u);
    const std::set<std::vector<KivInt>> accepted =
        enumerate({{0, 4}, {0, 4}, {0, 4}}, [](const std::vector<KivInt>& v) {
          return v[0] != v[1] && v[0] != v[2] && v[1] != v[2] && v[0] + v[1] + v[2] == 6 && v[0] < v[2];
        });
    EXPECT_EQ(accepted.count(x), 1u);
  }

  // Forgets what the test ended itself and gives the fixture a fresh environment to end.
  void forgetEnded() {
    cp_ = KivCP();
    model_ = nullptr;
    definition_ = nullptr;
    env_ = KivEnv();
  }
};

TEST_P(QelEndingOrdersTest, EndsCleanlyInThatOrder) {
  const EndingCase& c = GetParam();
  extract(c.scheduling ? CpProjectModel : IntegerModel);
  if (HasFatalFailure()) return;
  KivCP& cp = solver();
  cp.setParameterValue(ZovParamWorkers, c.workers);
  cp.startNewSearch();
  expectFirstSolution(c.scheduling);

  EXPECT_NO_THROW({
    switch (c.ending) {
      case Ending::SearchSolverEnvironment:
        cp.endSearch();
        cp.end();
        env_.end();
        break;
      case Ending::SearchSolverModelEnvironment:
        cp.endSearch();
        cp.end();
        delete model_;
        delete definition_;
        env_.end();
        break;
      case Ending::SolverEnvironment:
        cp.end();
        env_.end();
        break;
      case Ending::EnvironmentAlone:
        env_.end();
        break;
    }
  });
  forgetEnded();
}

std::vector<EndingCase> endingCases() {
  std::vector<EndingCase> cases;
  for (bool scheduling : {false, true})
    for (int workers : {1, 2})
      for (Ending ending : {Ending::SearchSolverEnvironment, Ending::SearchSolverModelEnvironment,
                            Ending::SolverEnvironment, Ending::EnvironmentAlone})
        cases.push_back({scheduling, workers, ending});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, QelEndingOrdersTest, ::testing::ValuesIn(endingCases()), caseName);

}  // namespace qel_ending_orders_test
