// The scheduling acceptance models solved by the default search, by search type and workers: the
// optimum, and the reported schedule checked by the test itself (operation lengths, job orders, one
// operation at a time on each machine and for each job, release dates and setup times).
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"

namespace {

const std::filesystem::path SchedAcceptanceDir = "/work/shared/cp-acceptance";

std::string schedAcceptanceText(const std::string& name) {
  std::ifstream in(SchedAcceptanceDir / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The integers of a data file's entry "name = ...;" in order.
std::vector<long> schedAcceptanceInts(const std::string& data, const std::string& name) {
  std::vector<long> out;
  const std::size_t at = data.find(name + " =");
  if (at == std::string::npos) return out;
  const std::string body = data.substr(at + name.size() + 2, data.find(';', at) - at - name.size() - 2);
  static const std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stol(it->str()));
  return out;
}

struct SchedAcceptanceCase {
  const char* name;
  const char* model;
  const char* data;
  long optimum;
  int searchType;  // 0: the default (Auto)
  int workers;
  // The multi-point search proves no optimum by itself: it stops at this fail limit (0: none) and
  // its value is reported beside the optimum.
  int failLimit = 0;
};

const SchedAcceptanceCase SchedAcceptanceCases[] = {
    {"ft06_Depth1", "jobshop.mod", "ft06.dat", 55, 24, 1},
    {"ft06_Auto2", "jobshop.mod", "ft06.dat", 55, 0, 2},
    {"la01_Depth1", "jobshop.mod", "la01.dat", 666, 24, 1},
    {"la02_Auto1", "jobshop.mod", "la02.dat", 655, 0, 1},
    {"la03_Auto1", "jobshop.mod", "la03.dat", 597, 0, 1},
    {"la04_Auto1", "jobshop.mod", "la04.dat", 590, 0, 1},
    {"la05_Auto1", "jobshop.mod", "la05.dat", 593, 0, 1},
    {"la05_Depth2", "jobshop.mod", "la05.dat", 593, 24, 2},
    {"openshop_Depth1", "openshop.mod", "openshop.dat", 68, 24, 1},
    {"openshop_Auto2", "openshop.mod", "openshop.dat", 68, 0, 2},
    {"setup_Depth1", "setup.mod", "setup.dat", 85, 24, 1},
    {"setup_Auto2", "setup.mod", "setup.dat", 85, 0, 2},
    {"rcpsp_Depth1", "rcpsp.mod", "j301_1.dat", 43, 24, 1},
    {"rcpsp_Auto2", "rcpsp.mod", "j301_1.dat", 43, 0, 2},
    {"pert_Auto1", "pert.mod", "pert.dat", 27, 0, 1},
    {"flexjobshop_Depth1", "flexjobshop.mod", "fjsp.dat", 25, 24, 1},
    {"ft06_MultiPoint1", "jobshop.mod", "ft06.dat", 55, 26, 1, 2000},
    {"la01_MultiPoint1", "jobshop.mod", "la01.dat", 666, 26, 1, 1000},
    {"la02_MultiPoint1", "jobshop.mod", "la02.dat", 655, 26, 1, 1000},
    {"la03_MultiPoint1", "jobshop.mod", "la03.dat", 597, 26, 1, 1000},
    {"la04_MultiPoint1", "jobshop.mod", "la04.dat", 590, 26, 1, 1000},
    {"la05_MultiPoint1", "jobshop.mod", "la05.dat", 593, 26, 1, 1000},
    {"openshop_MultiPoint1", "openshop.mod", "openshop.dat", 68, 26, 1, 1000},
    {"setup_MultiPoint1", "setup.mod", "setup.dat", 85, 26, 1, 1000},
    {"rcpsp_MultiPoint1", "rcpsp.mod", "j301_1.dat", 43, 26, 1, 1000},
    {"pert_MultiPoint1", "pert.mod", "pert.dat", 27, 26, 1, 1000},
    {"flexjobshop_MultiPoint1", "flexjobshop.mod", "fjsp.dat", 25, 26, 1, 1000},
};

constexpr KivInt SchedAcceptanceFailLimit = 9;

class CpSchedAcceptance : public CpModelTest, public ::testing::WithParamInterface<SchedAcceptanceCase> {
protected:
  struct Placed {
    long start, end;
  };
  // The intervals of the model's interval array, in index order (rows first), as the solver
  // reports them.
  std::vector<Placed> schedule(const char* name) {
    model_->clearCaches(false);
    std::vector<Placed> out;
    auto* map = static_cast<KivMapI*>(model_->getElement(name)->asIntervalMap().getImpl());
    EXPECT_NE(map, nullptr) << name;
    if (map) flatten(map, out);
    return out;
  }
  void flatten(const KivMapI* map, std::vector<Placed>& out) {
    for (KivInt i = 0; i < map->getSize(); ++i) {
      KivQelObject item = map->getAtAbsoluteIndex(i);
      if (item.getTag() & KivTagMap) {
        flatten(static_cast<const KivMapI*>(item.getPointer()), out);
        continue;
      }
      KivIntervalVar x(static_cast<KivIntervalVarI*>(item.getPointer()));
      EXPECT_TRUE(cp_._isPresent(x));
      out.push_back({static_cast<long>(cp_._getStart(x)), static_cast<long>(cp_._getEnd(x))});
    }
  }
  static bool disjoint(const Placed& a, const Placed& b) { return a.end <= b.start || b.end <= a.start; }
};

TEST_P(CpSchedAcceptance, OptimalAndChecked) {
  const SchedAcceptanceCase& c = GetParam();
  if (!std::filesystem::exists(SchedAcceptanceDir / c.model)) GTEST_SKIP() << "no acceptance models";
  const std::string data = schedAcceptanceText(c.data);
  ASSERT_TRUE(generate(schedAcceptanceText(c.model), data)) << out_.str();
  if (c.searchType) cp_.setParameter("SearchType", c.searchType);
  cp_.setParameter("Workers", c.workers);
  cp_.setParameter("LogVerbosity", "Quiet");
  if (c.failLimit) cp_.setParameterValue(SchedAcceptanceFailLimit, c.failLimit);
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    FAIL() << "raised " << e.getMessage();
  } catch (...) {
    std::type_info* t = abi::__cxa_current_exception_type();
    FAIL() << "raised " << (t ? t->name() : "?");
  }
  ASSERT_TRUE(solved) << out_.str();
  const auto value = static_cast<long>(cp_.getObjValue());
  if (c.failLimit) {
    std::cout << "[ value    ] " << c.name << " " << value << " (optimum " << c.optimum << ")" << std::endl;
    EXPECT_GE(value, c.optimum);
    if (cp_.getImpl()->getStatus() == KivAlgorithm::Optimal) {
      EXPECT_EQ(value, c.optimum);
    }
  } else {
    EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(value, c.optimum);
  }
  const std::string model = c.model;
  const char* array = model == "jobshop.mod"                                  ? "itvs"
                      : model == "openshop.mod" || model == "flexjobshop.mod" ? "op"
                      : model == "setup.mod"                                  ? "job"
                                                                              : "task";
  const std::vector<Placed> p = schedule(array);
  long makespan = 0;
  for (const Placed& x : p) makespan = std::max(makespan, x.end);
  EXPECT_EQ(makespan, value);
  if (model == "jobshop.mod") {
    const long jobs = schedAcceptanceInts(data, "nbJobs")[0], machines = schedAcceptanceInts(data, "nbMchs")[0];
    const std::vector<long> ops = schedAcceptanceInts(data, "Ops");  // (machine, duration) pairs
    ASSERT_EQ(static_cast<long>(p.size()), jobs * machines);
    for (long k = 0; k < jobs * machines; ++k) {
      EXPECT_EQ(p[k].end - p[k].start, ops[2 * k + 1]) << k;
      if (k % machines) {
        EXPECT_LE(p[k - 1].end, p[k].start) << k;
      }
      for (long l = 0; l < k; ++l)
        if (ops[2 * l] == ops[2 * k]) {
          EXPECT_TRUE(disjoint(p[l], p[k])) << l << " " << k;
        }
    }
  } else if (model == "openshop.mod") {
    const long n = schedAcceptanceInts(data, "n")[0];
    const std::vector<long> d = schedAcceptanceInts(data, "duration");
    ASSERT_EQ(static_cast<long>(p.size()), n * n);
    for (long k = 0; k < n * n; ++k) {
      EXPECT_EQ(p[k].end - p[k].start, d[k]) << k;
      for (long l = 0; l < k; ++l)
        if (l / n == k / n || l % n == k % n) {
          EXPECT_TRUE(disjoint(p[l], p[k])) << l << " " << k;
        }
    }
  } else if (model == "setup.mod") {
    const std::vector<long> type = schedAcceptanceInts(data, "type"), d = schedAcceptanceInts(data, "duration"),
                            release = schedAcceptanceInts(data, "release"),
                            setup = schedAcceptanceInts(data, "setupTimes");
    ASSERT_EQ(p.size(), type.size());
    std::vector<std::size_t> order(p.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
      order[k] = k;
      EXPECT_EQ(p[k].end - p[k].start, d[k]) << k;
      EXPECT_GE(p[k].start, release[k]) << k;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a].start < p[b].start; });
    auto setupTime = [&](long a, long b) {
      for (std::size_t i = 0; i + 2 < setup.size(); i += 3)
        if (setup[i] == a && setup[i + 1] == b) return setup[i + 2];
      return 0L;
    };
    for (std::size_t i = 1; i < order.size(); ++i)
      EXPECT_LE(p[order[i - 1]].end + setupTime(type[order[i - 1]], type[order[i]]), p[order[i]].start) << i;
  } else if (model == "rcpsp.mod") {
    const long tasks = schedAcceptanceInts(data, "nbTasks")[0], resources = schedAcceptanceInts(data, "nbResources")[0];
    const std::vector<long> capacity = schedAcceptanceInts(data, "capacity"), d = schedAcceptanceInts(data, "duration"),
                            demand = schedAcceptanceInts(data, "demand"),
                            prec = schedAcceptanceInts(data, "precedences");
    ASSERT_EQ(static_cast<long>(p.size()), tasks);
    for (long k = 0; k < tasks; ++k) EXPECT_EQ(p[k].end - p[k].start, d[k]) << k;
    for (std::size_t i = 0; i + 1 < prec.size(); i += 2) EXPECT_LE(p[prec[i] - 1].end, p[prec[i + 1] - 1].start);
    for (long r = 0; r < resources; ++r)
      for (long t = 0; t < makespan; ++t) {
        long level = 0;
        for (long k = 0; k < tasks; ++k)
          if (p[k].start <= t && t < p[k].end) level += demand[k * resources + r];
        EXPECT_LE(level, capacity[r]) << "resource " << r << " at " << t;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CpSchedAcceptance, ::testing::ValuesIn(SchedAcceptanceCases),
                         [](const ::testing::TestParamInfo<SchedAcceptanceCase>& info) { return info.param.name; });

}  // namespace

// The setup model under depth first on one worker: the objective alone reads the jobs' ends (through
// the variables its maximum made of them), so that the search puts off a job at its earliest start
// and proves the optimum in under 6,000 branches. Where the links of those variables counted as
// constraints reading the ends, the search tried each later end of each job instead and took
// 12,700. The optimum is the dynamic programme's over (set of jobs placed, last job).
TEST_F(CpModelTest, SetupModelPutsOffJobsThatOnlyTheObjectiveReads) {
  if (!std::filesystem::exists(SchedAcceptanceDir / "setup.mod")) GTEST_SKIP() << "no acceptance models";
  ASSERT_TRUE(generate(schedAcceptanceText("setup.mod"), schedAcceptanceText("setup.dat"))) << out_.str();
  cp_.setParameter("SearchType", "DepthFirst");
  cp_.setParameter("Workers", 1);
  cp_.setParameter("LogVerbosity", "Quiet");
  cp_.setParameter("BranchLimit", 50000);
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), 85);
  EXPECT_LE(cp_.getImpl()->getInfoValue(3), 8000);
}

// The setup model under the automatic search (the large-neighbourhood search with the
// failure-directed search for the proof) proves the optimum within 200,000 branches, on one worker
// and on two in the synchronized mode (about 26,000 and 52,000). The credit of moves that a new
// solution grants before the next failure-directed run was reckoned from that search's limit while
// it still counted its probes (twice its decisions over the whole horizon, some 176,000) instead of
// the restart fail limit its first run takes: the proof then waited for about 13,700 moves, and
// took 557,000 branches on two workers; neither row ended within the limit.
TEST_F(CpModelTest, SetupModelProofIsNotPutOffByTheProbesOfTheFailureDirectedSearch) {
  if (!std::filesystem::exists(SchedAcceptanceDir / "setup.mod")) GTEST_SKIP() << "no acceptance models";
  const struct { int workers, mode; } rows[] = {{1, 0}, {2, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE("workers " + std::to_string(row.workers) + " mode " + std::to_string(row.mode));
    renewSolver();
    ASSERT_TRUE(generate(schedAcceptanceText("setup.mod"), schedAcceptanceText("setup.dat"))) << out_.str();
    cp_.setParameter("Workers", row.workers);
    cp_.setParameter("ParallelMode", row.mode);
    cp_.setParameter("LogVerbosity", "Quiet");
    cp_.setParameter("BranchLimit", 200000);
    ASSERT_TRUE(cp_.solve()) << out_.str();
    EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(cp_.getObjValue(), 85);
  }
}
