// Small random flexible job shops for the scheduling searches' tests: the shop, its QEL text, its
// least makespan by enumerating every schedule that dispatches the operations in start order, and
// the check of a reported schedule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct TestFlexibleShop {
  int jobs, ops, machines;
  // One row per mode: job, operation, machine, duration.
  struct Mode {
    int job, op, machine, duration;
  };
  std::vector<Mode> modes;
};

// Every operation of every job may run on one or two machines, for 1 to 9 time units on each.
inline TestFlexibleShop testRandomFlexibleShop(std::mt19937& rng, int jobs, int ops, int machines) {
  TestFlexibleShop shop{jobs, ops, machines, {}};
  for (int j = 0; j < jobs; ++j)
    for (int o = 0; o < ops; ++o) {
      const int first = static_cast<int>(rng() % static_cast<unsigned>(machines));
      shop.modes.push_back({j, o, first, 1 + static_cast<int>(rng() % 9)});
      if (machines > 1 && rng() % 3 != 0) {
        const int second = (first + 1 + static_cast<int>(rng() % static_cast<unsigned>(machines - 1))) % machines;
        shop.modes.push_back({j, o, second, 1 + static_cast<int>(rng() % 9)});
      }
    }
  return shop;
}

// A job shop as a flexible shop of one mode per operation.
template <class JobShop>
TestFlexibleShop testFlexibleFromJobShop(const JobShop& shop) {
  TestFlexibleShop flexible{shop.jobs, shop.machines, shop.machines, {}};
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o < shop.machines; ++o) {
      const auto& [machine, duration] = shop.ops[static_cast<std::size_t>(j)][static_cast<std::size_t>(o)];
      flexible.modes.push_back({j, o, machine, duration});
    }
  return flexible;
}

// The shop in QEL: op[j][o] the operations, mode[k] the optional intervals of the modes, the
// makespan minimized.
inline std::string testFlexibleShopText(const TestFlexibleShop& shop) {
  std::ostringstream os;
  auto column = [&](const char* name, auto field) {
    os << "int " << name << "[Modes] = [";
    for (std::size_t k = 0; k < shop.modes.size(); ++k) os << (k ? ", " : "") << field(shop.modes[k]);
    os << "];\n";
  };
  os << "using CP;\nint nbJobs = " << shop.jobs << ";\nint nbOps = " << shop.ops << ";\nint nbMchs = " << shop.machines
     << ";\nint nbModes = " << shop.modes.size() << ";\n"
     << "range Jobs = 0..nbJobs-1;\nrange Ops = 0..nbOps-1;\nrange Mchs = 0..nbMchs-1;\nrange Modes = 0..nbModes-1;\n";
  column("ModeJob", [](const TestFlexibleShop::Mode& m) { return m.job; });
  column("ModeOp", [](const TestFlexibleShop::Mode& m) { return m.op; });
  column("ModeMch", [](const TestFlexibleShop::Mode& m) { return m.machine; });
  column("ModePt", [](const TestFlexibleShop::Mode& m) { return m.duration; });
  os << "dvar interval op[j in Jobs][o in Ops];\n"
     << "dvar interval mode[k in Modes] optional size ModePt[k];\n"
     << "minimize max(j in Jobs) endOf(op[j][nbOps-1]);\n"
     << "subject to {\n"
     << "  forall(j in Jobs, o in Ops) alternative(op[j][o], all(k in Modes : ModeJob[k] == j && ModeOp[k] == o) "
        "mode[k]);\n"
     << "  forall(j in Jobs, o in 0..nbOps-2) endBeforeStart(op[j][o], op[j][o+1]);\n"
     << "  forall(m in Mchs) noOverlap(all(k in Modes : ModeMch[k] == m) mode[k]);\n"
     << "}\n";
  return os.str();
}

// The least makespan: every schedule built by dispatching the operations one at a time, each at
// the earliest time its job and its chosen machine allow, in order of start times (ties by job).
// Every semi-active schedule is one of them: sorted by start, each operation starts when the one
// before it on its job or on its machine ends.
inline int testLeastFlexibleMakespan(const TestFlexibleShop& shop) {
  const int J = shop.jobs, O = shop.ops;
  std::vector<std::vector<std::vector<const TestFlexibleShop::Mode*>>> choices(
      static_cast<std::size_t>(J),
      std::vector<std::vector<const TestFlexibleShop::Mode*>>(static_cast<std::size_t>(O)));
  for (const TestFlexibleShop::Mode& m : shop.modes)
    choices[static_cast<std::size_t>(m.job)][static_cast<std::size_t>(m.op)].push_back(&m);
  // The shortest remaining work of each job from each operation on: a bound of its end.
  std::vector<std::vector<int>> tail(static_cast<std::size_t>(J), std::vector<int>(static_cast<std::size_t>(O) + 1, 0));
  for (int j = 0; j < J; ++j)
    for (int o = O - 1; o >= 0; --o) {
      int shortest = std::numeric_limits<int>::max();
      for (const TestFlexibleShop::Mode* m : choices[static_cast<std::size_t>(j)][static_cast<std::size_t>(o)])
        shortest = std::min(shortest, m->duration);
      tail[static_cast<std::size_t>(j)][static_cast<std::size_t>(o)] =
          shortest + tail[static_cast<std::size_t>(j)][static_cast<std::size_t>(o) + 1];
    }
  std::vector<int> next(static_cast<std::size_t>(J), 0), jobReady(static_cast<std::size_t>(J), 0),
      machineReady(static_cast<std::size_t>(shop.machines), 0);
  int best = std::numeric_limits<int>::max();
  struct Walk {
    static void run(const TestFlexibleShop& s, const decltype(choices)& c, const decltype(tail)& t,
                    std::vector<int>& nx, std::vector<int>& jr, std::vector<int>& mr, int lastStart, int lastJob,
                    int left, int& bestValue) {
      int bound = 0;
      for (int j = 0; j < s.jobs; ++j)
        bound = std::max(bound,
                         jr[static_cast<std::size_t>(j)] +
                             t[static_cast<std::size_t>(j)][static_cast<std::size_t>(nx[static_cast<std::size_t>(j)])]);
      if (bound >= bestValue) return;
      if (left == 0) {
        bestValue = bound;
        return;
      }
      for (int j = 0; j < s.jobs; ++j) {
        const int o = nx[static_cast<std::size_t>(j)];
        if (o == s.ops) continue;
        for (const TestFlexibleShop::Mode* m : c[static_cast<std::size_t>(j)][static_cast<std::size_t>(o)]) {
          const int start = std::max(jr[static_cast<std::size_t>(j)], mr[static_cast<std::size_t>(m->machine)]);
          if (start < lastStart || (start == lastStart && j < lastJob)) continue;
          const int savedJob = jr[static_cast<std::size_t>(j)], savedMachine = mr[static_cast<std::size_t>(m->machine)];
          jr[static_cast<std::size_t>(j)] = mr[static_cast<std::size_t>(m->machine)] = start + m->duration;
          ++nx[static_cast<std::size_t>(j)];
          run(s, c, t, nx, jr, mr, start, j, left - 1, bestValue);
          --nx[static_cast<std::size_t>(j)];
          jr[static_cast<std::size_t>(j)] = savedJob;
          mr[static_cast<std::size_t>(m->machine)] = savedMachine;
        }
      }
    }
  };
  Walk::run(shop, choices, tail, next, jobReady, machineReady, 0, 0, J * O, best);
  return best;
}

// The reported schedule: ops holds start and end of every operation (job by job), modes presence,
// start and end of every mode. Each operation runs in exactly one of its modes, at its times and
// for its duration, after the operation before it; a machine runs one mode at a time.
struct TestFlexibleReport {
  std::vector<std::pair<long, long>> ops;
  struct Mode {
    bool present;
    long start, end;
    auto operator<=>(const Mode&) const = default;
  };
  std::vector<Mode> modes;
};

inline void testExpectFlexibleSchedule(const TestFlexibleShop& shop, const TestFlexibleReport& r) {
  ASSERT_EQ(r.ops.size(), static_cast<std::size_t>(shop.jobs * shop.ops));
  ASSERT_EQ(r.modes.size(), shop.modes.size());
  std::vector<int> chosen(r.ops.size(), 0);
  for (std::size_t k = 0; k < shop.modes.size(); ++k) {
    const TestFlexibleShop::Mode& m = shop.modes[k];
    if (!r.modes[k].present) continue;
    const std::size_t i = static_cast<std::size_t>(m.job * shop.ops + m.op);
    ++chosen[i];
    EXPECT_EQ(r.modes[k].end - r.modes[k].start, m.duration) << "mode " << k;
    EXPECT_EQ(r.modes[k].start, r.ops[i].first) << "mode " << k;
    EXPECT_EQ(r.modes[k].end, r.ops[i].second) << "mode " << k;
    for (std::size_t q = 0; q < k; ++q)
      if (r.modes[q].present && shop.modes[q].machine == m.machine) {
        EXPECT_TRUE(r.modes[q].end <= r.modes[k].start || r.modes[k].end <= r.modes[q].start)
            << "modes " << q << " and " << k;
      }
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) EXPECT_EQ(chosen[i], 1) << "operation " << i;
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o < shop.ops; ++o) {
      EXPECT_GE(r.ops[static_cast<std::size_t>(j * shop.ops + o)].first, 0);
      if (o > 0) {
        EXPECT_LE(r.ops[static_cast<std::size_t>(j * shop.ops + o - 1)].second,
                  r.ops[static_cast<std::size_t>(j * shop.ops + o)].first)
            << j << " " << o;
      }
    }
}
