// Resource-constrained projects solved end to end by the engine with the energy reasoning of their
// cumulative resources: j301_1 and ten generated projects of 30 tasks, with each edge-finding
// algorithm turned on alone beside the timetable, and all together. A branch and bound with a
// fixed decision order (the first task in index order whose start is not fixed) and fixed values
// (start at its minimum, or later), within the makespan of the serial schedule, reaches the
// optimum; stronger propagation never fails more often than the timetable alone.
//
// Two generated projects run by default (6 and 8); EF_PROJECTS_ALL=1 runs all ten, EF_PROJECTS_ONE=k
// only project k (the others take a few seconds each under the sanitizers; projects 3, 4 and 9
// are hard for this search: 9 takes 12 minutes in an optimised build, 3 and 4 more than 25). EF_PROJECTS_EXPORT=<dir>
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

#include "../../convert/cumul_project.h"
#include "ef_projects.h"
#include "ef_support.h"

namespace ef_project_test {

using ef_projects::Project;

// The cumulative algorithms by id, each turned on alone. The resource takes one variant of a family
// at a time (edge finding and timetable edge finding, energy max, not-first/not-last), so "all
// together" is one of each family with either edge finding or timetable edge finding.
struct EfProjectAlgorithm {
  const char* name;
  std::uint64_t mask;
};
constexpr std::uint64_t efProjectBit(int id) { return std::uint64_t{1} << id; }
const EfProjectAlgorithm kEfProjectAlgorithms[] = {
    {"precedence energy", efProjectBit(7)},
    {"edge finding n2", efProjectBit(10)},
    {"edge finding tree", efProjectBit(11)},
    {"energy max n2", efProjectBit(12)},
    {"energy max tree", efProjectBit(13)},
    {"not-first/not-last n2 log n", efProjectBit(22)},
    {"not-first/not-last n3", efProjectBit(23)},
    {"simple timetable edge finding", efProjectBit(24)},
    {"timetable edge finding tree", efProjectBit(25)},
    {"timetable edge finding n2", efProjectBit(26)},
    {"triples", efProjectBit(27)},
    {"advanced timetabling", efProjectBit(28)},
};

constexpr std::uint64_t kEfProjectOthers =
    efProjectBit(7) | efProjectBit(13) | efProjectBit(22) | efProjectBit(27) | efProjectBit(28);

// A project on the engine: one interval per task within [0, horizon), one resource per resource
// of the project with the timetable and the algorithms of the mask, the precedences.
struct EfProjectModel : SchedFixture {
  std::vector<ZovsIntervalVarI*> xs;
  bool failedAtRoot = false;
  EfProjectModel(const Project& p, std::int64_t horizon, std::uint64_t mask) {
    for (std::size_t t = 0; t < p.size(); ++t) {
      std::int64_t d = p.duration[t];
      xs.push_back(interval(0, horizon - d, d, d, d, horizon));
    }
    for (std::size_t r = 0; r < p.capacity.size(); ++r) {
      auto* res = m.make<ZovsResourceI>(s);
      // The level range bounds the timetable; the capacity is what the edge finders read.
      ZovsConstDemandI::makeGlobalRange(s, 0, p.capacity[r])->setResource(res, true);
      res->setCapacity(p.capacity[r]);
      for (std::size_t t = 0; t < p.size(); ++t)
        if (p.demand[t][r] > 0)
          ZovsDemandI::makeAtom(xs[t], p.demand[t][r], p.demand[t][r], ZovsDemandI::PulseAtom)->setResource(res, true);
      res->use(0x2);
      if (mask) ZovsPostEdgeFinder(res, mask);
      res->closeContributionSet(false);
    }
    try {
      for (const auto& [a, b] : p.precedences) xs[a - 1]->addPrecedence(ZovsIntervalVarI::EndBeforeStart, xs[b - 1], 0);
      start();
    } catch (const ZovKSRFailException&) {
      failedAtRoot = true;
    }
  }
};

struct EfProjectSearch {
  const Project& p;
  EfProjectModel& f;
  std::int64_t fails = 0;
  std::int64_t best = INT64_MAX;  // the smallest makespan found
  bool valid = true;
  // Depth first over the whole tree: the first task whose start is not fixed starts at its
  // minimum, or later; every branch first asks for a makespan below the best one found.
  void dive() {
    std::size_t i = 0;
    while (i < f.xs.size() && f.xs[i]->getStartMin() == f.xs[i]->getStartMax()) ++i;
    if (i == f.xs.size()) {
      std::vector<std::int64_t> s;
      std::int64_t end = 0;
      for (ZovsIntervalVarI* x : f.xs) {
        s.push_back(x->getStartMin());
        end = std::max(end, x->getEndMin());
      }
      valid = valid && p.holds(s);
      best = std::min(best, end);
      return;
    }
    std::int64_t t = f.xs[i]->getStartMin();
    for (int branch = 0; branch < 2; ++branch) {
      f.m.pushState();
      bool failed = false;
      try {
        if (best != INT64_MAX)
          for (ZovsIntervalVarI* x : f.xs) x->setEndMax(best - 1, 7, 0);
        if (branch == 0)
          f.xs[i]->setStartMax(t, 5, 1);
        else
          f.xs[i]->setStartMin(t + 1, 4, 1);
        f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
        ++fails;
      }
      if (!failed) dive();
      f.m.popState();
    }
  }
};

struct EfProjectRun {
  std::int64_t best = INT64_MAX;
  bool valid = true;
  std::int64_t fails = 0;
};

// Branch and bound within the serial schedule's makespan.
EfProjectRun efProjectSolve(const Project& p, std::uint64_t mask) {
  EfProjectModel f(p, p.serialMakespan(), mask);
  EfProjectRun out;
  if (f.failedAtRoot) {
    out.fails = 1;
    return out;
  }
  EfProjectSearch search{p, f};
  search.dive();
  out.best = search.best;
  out.valid = search.valid;
  out.fails = search.fails;
  return out;
}

// Every algorithm alone and all together: the optimum, every schedule met valid, and never more
// fails than the timetable alone.
void efProjectCheck(const Project& p, std::int64_t optimum, const std::string& what) {
  std::vector<EfProjectAlgorithm> configs(std::begin(kEfProjectAlgorithms), std::end(kEfProjectAlgorithms));
  configs.push_back({"all together with edge finding", kEfProjectOthers | efProjectBit(11)});
  configs.push_back({"all together with timetable edge finding", kEfProjectOthers | efProjectBit(26)});
  EfProjectRun alone = efProjectSolve(p, 0);
  ASSERT_EQ(alone.best, optimum) << what << " timetable alone";
  ASSERT_TRUE(alone.valid) << what << " timetable alone";
  for (const EfProjectAlgorithm& c : configs) {
    EfProjectRun r = efProjectSolve(p, c.mask);
    EXPECT_EQ(r.best, optimum) << what << " " << c.name;
    EXPECT_TRUE(r.valid) << what << " " << c.name;
    EXPECT_LE(r.fails, alone.fails) << what << " " << c.name;
  }
}

Project efProjectJ301() {
  const cumul_project::Project& j = cumul_project::J301;
  return Project{j.capacity, j.duration, j.demand, j.precedences};
}

TEST(EfProjects, J301_1IsSolvedTo43ByEveryAlgorithm) { efProjectCheck(efProjectJ301(), 43, "j301_1"); }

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
