// Populate's cost per solution: a 10-item 0-1 knapsack (about 500 feasible points, counted by
// enumeration) populated to 20, 100 and 400 solutions; the time per solution should stay flat as
// the pool grows. Beside it, one optimum by the library and by the cbc program on the problem's
// MPS file (the peer has no populate: its one solve is the unit a solution is measured in).
//
//   sorvo_populate_bench [scratch dir (/tmp)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sorvo/sorvo.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Items = 10;

struct Knapsack {
  std::vector<double> value, weight;
  double capacity = 0;
};

Knapsack makeKnapsack() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> value(10, 90), weight(10, 60);
  Knapsack k;
  double total = 0;
  for (int j = 0; j < Items; ++j) {
    k.value.push_back(value(rng));
    k.weight.push_back(weight(rng));
    total += k.weight.back();
  }
  k.capacity = total / 2;
  return k;
}

int feasiblePoints(const Knapsack& k) {
  int count = 0;
  for (int mask = 0; mask < (1 << Items); ++mask) {
    double w = 0;
    for (int j = 0; j < Items; ++j)
      if (mask & (1 << j)) w += k.weight[static_cast<size_t>(j)];
    if (w <= k.capacity) ++count;
  }
  return count;
}

struct Problem {
  SVOENV env = nullptr;
  SVOPROB lp = nullptr;
  explicit Problem(const Knapsack& k) {
    int status = 0;
    env = SVOLopenSORVO(&status);
    lp = SVOLcreateprob(env, &status, "knapsack");
    std::vector<double> lb(Items, 0), ub(Items, 1);
    std::string types(Items, 'B');
    SVOLnewcols(env, lp, Items, k.value.data(), lb.data(), ub.data(), types.c_str(), nullptr);
    std::vector<int> ind;
    for (int j = 0; j < Items; ++j) ind.push_back(j);
    SVOSIZE beg = 0;
    char sense = 'L';
    SVOLaddrows(env, lp, 0, 1, Items, &k.capacity, &sense, &beg, ind.data(), k.weight.data(), nullptr, nullptr);
    SVOLchgobjsen(env, lp, SVO_MAX);
  }
  ~Problem() {
    SVOLfreeprob(env, &lp);
    SVOLcloseSORVO(&env);
  }
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const Knapsack k = makeKnapsack();
  const int feasible = feasiblePoints(k);
  std::printf("0-1 knapsack of %d items, %d feasible points\n\n", Items, feasible);

  double once = 0;
  {
    Problem p(k);
    const auto start = Clock::now();
    SVOLmipopt(p.env, p.lp);
    once = seconds(start);
    SVOLwriteprob(p.env, p.lp, (dir + "/populate_bench.mps").c_str(), nullptr);
  }
  // The peer: the cbc program's one optimum (a maximisation: the file reads as a minimisation).
  const std::string command = "cbc " + dir + "/populate_bench.mps -max -solve -quit > /dev/null 2>&1";
  const auto peerStart = Clock::now();
  const int peerExit = std::system(command.c_str());
  const double peer = seconds(peerStart);
  std::printf("%-36s %10.2f ms\n", "one optimum, library", 1000 * once);
  std::printf("%-36s %10.2f ms%s\n", "one optimum, cbc program (whole run)", 1000 * peer,
              peerExit == 0 ? "" : "  (cbc did not run)");

  std::printf("\n%-10s %10s %12s %14s %16s\n", "limit", "solutions", "seconds", "ms/solution", "x one optimum");
  for (int limit : {20, 100, 400}) {
    Problem p(k);
    SVOLsetlongparam(p.env, SVO_PARAM_POPULATELIM, limit);
    const auto start = Clock::now();
    const int rc = SVOLpopulate(p.env, p.lp);
    const double t = seconds(start);
    const int got = SVOLgetsolnpoolnumsolns(p.env, p.lp);
    const double per = got > 0 ? t / got : 0;
    std::printf("%-10d %10d %12.3f %14.2f %16.1f%s\n", limit, got, t, 1000 * per, once > 0 ? per / once : 0,
                rc == 0 && got == std::min(limit, feasible) ? "" : "  (wrong count or failure)");
  }
  return 0;
}
