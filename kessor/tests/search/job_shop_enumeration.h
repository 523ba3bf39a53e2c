// Small random job shops for the scheduling searches' tests: the shop, its QEL text and its least
// makespan by enumerating every order of the jobs on every machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct TestJobShop {
  int jobs, machines;
  // Per job, its operations in order: machine and duration.
  std::vector<std::vector<std::pair<int, int>>> ops;
};

// Each job visits every machine once, in a random order, for 1 to 9 time units.
inline TestJobShop testRandomJobShop(std::mt19937& rng, int jobs, int machines) {
  TestJobShop shop{jobs, machines, {}};
  for (int j = 0; j < jobs; ++j) {
    std::vector<int> order(static_cast<std::size_t>(machines));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::pair<int, int>> row;
    for (int m : order) row.emplace_back(m, 1 + static_cast<int>(rng() % 9));
    shop.ops.push_back(row);
  }
  return shop;
}

// The shop in QEL: the makespan minimized, or with a deadline (>= 0) every job ending by it and no
// objective; `window` is written after each interval's declaration (" in 0..200").
inline std::string testJobShopText(const TestJobShop& shop, int deadline = -1, const char* window = "") {
  std::ostringstream os;
  os << "using CP;\nint nbJobs = " << shop.jobs << ";\nint nbMchs = " << shop.machines << ";\n"
     << "range Jobs = 0..nbJobs-1;\nrange Mchs = 0..nbMchs-1;\ntuple Operation { int mch; int pt; };\n"
     << "Operation Ops[Jobs][Mchs] = [";
  for (int j = 0; j < shop.jobs; ++j) {
    os << (j ? ", [" : "[");
    for (int o = 0; o < shop.machines; ++o)
      os << (o ? ", " : "") << "<" << shop.ops[j][o].first << "," << shop.ops[j][o].second << ">";
    os << "]";
  }
  os << "];\n"
     << "dvar interval itvs[j in Jobs][o in Mchs]" << window << " size Ops[j][o].pt;\n"
     << "dvar sequence mchs[m in Mchs] in all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o];\n";
  if (deadline < 0) os << "minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);\n";
  os << "subject to {\n  forall(m in Mchs) noOverlap(mchs[m]);\n"
     << "  forall(j in Jobs, o in 0..nbMchs-2) endBeforeStart(itvs[j][o], itvs[j][o+1]);\n";
  if (deadline >= 0) os << "  forall(j in Jobs) endOf(itvs[j][nbMchs-1]) <= " << deadline << ";\n";
  os << "}\n";
  return os.str();
}

// The least value of a regular measure of the job ends over every order of the jobs on every
// machine (semi-active schedules); combine(value so far, job end) folds the ends from 0;
// setup(a, b) separates job a's operation from job b's when b follows a directly on a machine (none:
// no setups). The enumeration is compiled optimised (job_shop_enumeration.cpp): the tests run it
// over thousands of orders per shop.
int testLeastOverOrders(const TestJobShop& shop, int (*combine)(int, int), int (*setup)(int, int) = nullptr);

// The largest job length and machine load: a lower bound of the makespan that the root bounds reach.
inline int testLoadBound(const TestJobShop& shop) {
  int load = 0;
  for (int m = 0; m < shop.machines; ++m) {
    int machine = 0;
    for (int j = 0; j < shop.jobs; ++j) {
      int job = 0;
      for (auto [k, d] : shop.ops[j]) {
        machine += k == m ? d : 0;
        job += d;
      }
      load = std::max(load, job);
    }
    load = std::max(load, machine);
  }
  return load;
}

inline int testLeastMakespan(const TestJobShop& shop) {
  return testLeastOverOrders(shop, [](int a, int b) { return std::max(a, b); });
}

inline int testLeastEndSum(const TestJobShop& shop) {
  return testLeastOverOrders(shop, [](int a, int b) { return a + b; });
}

// Durations, job orders, the deadline and one operation at a time on every machine; p holds the
// start and end of every operation, job by job.
inline void testExpectShopSchedule(const TestJobShop& shop, int deadline, const std::vector<std::pair<long, long>>& p) {
  ASSERT_EQ(p.size(), static_cast<std::size_t>(shop.jobs * shop.machines));
  auto at = [&](int j, int o) { return p[static_cast<std::size_t>(j * shop.machines + o)]; };
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o < shop.machines; ++o) {
      EXPECT_EQ(at(j, o).second - at(j, o).first, shop.ops[j][o].second) << j << " " << o;
      EXPECT_GE(at(j, o).first, 0);
      EXPECT_LE(at(j, o).second, deadline);
      if (o > 0) {
        EXPECT_LE(at(j, o - 1).second, at(j, o).first) << j << " " << o;
      }
      for (int k = 0; k < j; ++k)
        for (int q = 0; q < shop.machines; ++q)
          if (shop.ops[k][q].first == shop.ops[j][o].first) {
            EXPECT_TRUE(at(k, q).second <= at(j, o).first || at(j, o).second <= at(k, q).first)
                << k << "," << q << " and " << j << "," << o;
          }
    }
}

// A makespan run's result: the schedule respects the shop, the objective is its last end, at least
// the least makespan, and equal to it when the solver says it is optimal.
inline void testExpectMakespanResult(const TestJobShop& shop, int best, const std::vector<std::pair<long, long>>& p,
                                     long makespan, bool optimal) {
  testExpectShopSchedule(shop, 1 << 20, p);
  long end = 0;
  for (const auto& interval : p) end = std::max(end, interval.second);
  EXPECT_EQ(makespan, end);
  EXPECT_GE(makespan, best);
  if (optimal) {
    EXPECT_EQ(makespan, best);
  }
}
