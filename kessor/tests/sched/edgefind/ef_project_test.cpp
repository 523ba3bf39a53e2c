// Resource-constrained projects solved end to end by the engine with the energy reasoning of their
// cumulative resources: j301_1 and ten generated projects of 30 tasks, with each edge-finding
// algorithm turned on alone beside the timetable, and all together. A branch and bound with a
// fixed decision order (the first task in index order whose start is not fixed) and fixed values
// (start at its minimum, or later), within the makespan of the serial schedule, reaches the
// optimum; stronger propagation never fails more often than the timetable alone.
//
// Two generated projects run by default (6 and 8); EF_PROJECTS_ALL=1 runs all ten, EF_PROJECTS_ONE=k
// only project k (the others take a few seconds each under the sanitizers; projects 3, 4 and 9
// are hard for this search: 9 takes 12 minutes in an optimised build, 3 and 4 more than 25; the
// bench kessor_cumul_ef_bench solves all of them with every algorithm with the weighted order of
// ef_project_model.h). EF_PROJECTS_EXPORT=<dir>
// writes the MiniZinc data and the time-indexed LP model of each generated project there (the
// optima of ef_projects.h were computed from them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ef_project_model.h"
#include "ef_projects.h"

namespace ef_project_test {

using ef_projects::Project;
namespace model = ef_project_model;

// Every algorithm alone and all together: the optimum, every schedule met valid, and, in the
// fixed decision order, never more fails than the timetable alone (the fail counts of the weighted
// order are not comparable between settings).
void efProjectCheck(const Project& p, std::int64_t optimum, const std::string& what,
                    model::Order order = model::Order::Fixed) {
  model::Run alone = model::solve(p, 0, order);
  ASSERT_EQ(alone.best, optimum) << what << " timetable alone";
  ASSERT_TRUE(alone.valid) << what << " timetable alone";
  for (const model::Algorithm& c : model::kAlgorithms) {
    model::Run r = model::solve(p, c.mask, order);
    EXPECT_EQ(r.best, optimum) << what << " " << c.name;
    EXPECT_TRUE(r.valid) << what << " " << c.name;
    if (order == model::Order::Fixed) {
      EXPECT_LE(r.fails, alone.fails) << what << " " << c.name;
    }
  }
}

TEST(EfProjects, J301_1IsSolvedTo43ByEveryAlgorithm) { efProjectCheck(model::j301(), 43, "j301_1"); }

TEST(EfProjects, GeneratedProjectsKeepTheirOptima) {
  // By default two projects that take this search little time, one where advanced timetabling
  // saves fails; EF_PROJECTS_ALL all ten; EF_PROJECTS_ONE one.
  std::vector<int> ks = {6, 8};
  const char* all = std::getenv("EF_PROJECTS_ALL");
  const char* one = std::getenv("EF_PROJECTS_ONE");
  if (one && *one) {
    ks = {std::atoi(one)};
  } else if (all && *all && std::string(all) != "0") {
    ks = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  }
  for (int k : ks) {
    ASSERT_TRUE(k >= 0 && k < 10) << "project " << k;
    std::uint64_t seed = ef_projects::seedOf(k);
    Project p = ef_projects::generate(seed);
    std::printf("project %d: seed %llu\n", k, static_cast<unsigned long long>(seed));
    efProjectCheck(p, ef_projects::kOptima[k], "project of seed " + std::to_string(seed));
  }
}

// All ten generated projects and j301_1 with the weighted decision order, which reaches the optima
// of the hard ones quickly.
TEST(EfProjects, EveryProjectKeepsItsOptimumUnderTheWeightedOrder) {
  efProjectCheck(model::j301(), 43, "j301_1", model::Order::Weighted);
  for (int k = 0; k < 10; ++k)
    efProjectCheck(ef_projects::generate(ef_projects::seedOf(k)), ef_projects::kOptima[k],
                   "project " + std::to_string(k), model::Order::Weighted);
}

// Not a check: writes the references' inputs when EF_PROJECTS_EXPORT names a directory.
TEST(EfProjects, ExportsTheReferenceInputs) {
  const char* dir = std::getenv("EF_PROJECTS_EXPORT");
  if (!dir || !*dir) GTEST_SKIP() << "EF_PROJECTS_EXPORT not set";
  for (int k = 0; k < 10; ++k) {
    Project p = ef_projects::generate(ef_projects::seedOf(k));
    std::ofstream dzn(std::string(dir) + "/project" + std::to_string(k) + ".dzn");
    ef_projects::writeDzn(p, dzn);
    std::ofstream lp(std::string(dir) + "/project" + std::to_string(k) + ".lp");
    ef_projects::writeTimeIndexed(p, lp);
    EXPECT_TRUE(dzn.good() && lp.good());
  }
}

}  // namespace ef_project_test
