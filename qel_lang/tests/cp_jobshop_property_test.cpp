// Random job shops of 3 x 3 and 4 x 3 solved by the default search: the makespan it reports as
// optimal is the least one over every combination of machine orders, which the test enumerates
// itself (the earliest schedule of each acyclic combination).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"

namespace {

struct JobShopInstance {
  int jobs, machines;
  std::vector<std::vector<int>> machine;   // machine[j][o]
  std::vector<std::vector<int>> duration;  // duration[j][o]
};

JobShopInstance jobShopRandom(int jobs, int machines, unsigned seed) {
  std::mt19937 rng(seed);
  JobShopInstance p{jobs, machines, {}, {}};
  for (int j = 0; j < jobs; ++j) {
    std::vector<int> order(machines);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    p.machine.push_back(order);
    std::vector<int> d;
    for (int o = 0; o < machines; ++o) d.push_back(std::uniform_int_distribution<int>(1, 9)(rng));
    p.duration.push_back(d);
  }
  return p;
}

// The least makespan over every combination of the machines' job orders: each combination whose
// precedence graph has no cycle gives its earliest schedule by a longest-path pass.
int jobShopOptimum(const JobShopInstance& p) {
  const int n = p.jobs * p.machines;
  std::vector<std::vector<int>> onMachine(p.machines);  // operations (j * machines + o) per machine
  for (int j = 0; j < p.jobs; ++j)
    for (int o = 0; o < p.machines; ++o) onMachine[p.machine[j][o]].push_back(j * p.machines + o);
  std::vector<std::vector<int>> orders = onMachine;
  for (auto& o : orders) std::sort(o.begin(), o.end());
  int best = 1 << 30;
  auto evaluate = [&]() {
    std::vector<std::vector<int>> succ(n);
    std::vector<int> indegree(n, 0);
    auto arc = [&](int a, int b) {
      succ[a].push_back(b);
      ++indegree[b];
    };
    for (int j = 0; j < p.jobs; ++j)
      for (int o = 0; o + 1 < p.machines; ++o) arc(j * p.machines + o, j * p.machines + o + 1);
    for (const auto& order : orders)
      for (std::size_t k = 0; k + 1 < order.size(); ++k) arc(order[k], order[k + 1]);
    std::vector<int> start(n, 0), queue;
    for (int v = 0; v < n; ++v)
      if (indegree[v] == 0) queue.push_back(v);
    int done = 0, makespan = 0;
    while (!queue.empty()) {
      const int v = queue.back();
      queue.pop_back();
      ++done;
      const int end = start[v] + p.duration[v / p.machines][v % p.machines];
      makespan = std::max(makespan, end);
      for (int w : succ[v]) {
        start[w] = std::max(start[w], end);
        if (--indegree[w] == 0) queue.push_back(w);
      }
    }
    if (done == n) best = std::min(best, makespan);
  };
  auto rec = [&](auto& self, int machine) -> void {
    if (machine == p.machines) {
      evaluate();
      return;
    }
    std::sort(orders[machine].begin(), orders[machine].end());
    do {
      self(self, machine + 1);
    } while (std::next_permutation(orders[machine].begin(), orders[machine].end()));
  };
  rec(rec, 0);
  return best;
}

std::string jobShopData(const JobShopInstance& p) {
  std::ostringstream os;
  os << "nbJobs = " << p.jobs << ";\nnbMchs = " << p.machines << ";\nOps = [";
  for (int j = 0; j < p.jobs; ++j) {
    os << (j ? ", " : "") << "[";
    for (int o = 0; o < p.machines; ++o)
      os << (o ? ", " : "") << "<" << p.machine[j][o] << "," << p.duration[j][o] << ">";
    os << "]";
  }
  os << "];\n";
  return os.str();
}

const char* const JobShopModel = R"(using CP;
int nbJobs = ...;
int nbMchs = ...;
range Jobs = 0..nbJobs-1;
range Mchs = 0..nbMchs-1;
tuple Operation { int mch; int pt; };
Operation Ops[Jobs][Mchs] = ...;
dvar interval itvs[j in Jobs][o in Mchs] size Ops[j][o].pt;
dvar sequence mchs[m in Mchs] in all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o];
minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);
subject to {
  forall(m in Mchs) noOverlap(mchs[m]);
  forall(j in Jobs, o in 0..nbMchs-2) endBeforeStart(itvs[j][o], itvs[j][o+1]);
}
)";

struct JobShopRun {
  std::string name;
  int jobs;
  unsigned instance;
  int searchType;  // 0: Auto
};

std::vector<JobShopRun> jobShopRuns() {
  std::vector<JobShopRun> runs;
  for (int jobs : {3, 4})
    for (unsigned instance = 0; instance < 4; ++instance)
      for (int type : {24, 0})
        runs.push_back({"J" + std::to_string(jobs) + "x3_" + std::to_string(instance) + (type ? "_Depth" : "_Auto"),
                        jobs, instance, type});
  return runs;
}

class CpJobShopProperty : public CpModelTest, public ::testing::WithParamInterface<JobShopRun> {};

// Each instance under its own random seed.
TEST_P(CpJobShopProperty, ReportsTheEnumeratedOptimum) {
  const JobShopRun& run = GetParam();
  const JobShopInstance p = jobShopRandom(run.jobs, 3, 1000u * static_cast<unsigned>(run.jobs) + run.instance);
  const int optimum = jobShopOptimum(p);
  ASSERT_TRUE(generate(JobShopModel, jobShopData(p))) << out_.str();
  if (run.searchType) cp_.setParameter("SearchType", run.searchType);
  cp_.setParameter("RandomSeed", static_cast<int>(run.instance));
  cp_.setParameter("LogVerbosity", "Quiet");
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), optimum) << jobShopData(p);
}

INSTANTIATE_TEST_SUITE_P(Runs, CpJobShopProperty, ::testing::ValuesIn(jobShopRuns()),
                         [](const ::testing::TestParamInfo<JobShopRun>& info) { return info.param.name; });

}  // namespace
