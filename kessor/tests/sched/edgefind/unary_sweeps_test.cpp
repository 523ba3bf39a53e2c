#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ef_support.h"
#include "zovp/sched/precgraph_ct.h"

namespace unary_sweeps_test {

constexpr std::uint64_t kEfN2 = 1u << 10, kEfNLogN = 1u << 11, kDpN2 = 1u << 14, kDpNLogN = 1u << 15, kNfN2 = 1u << 16,
                        kNfNLogN = 1u << 17, kOcN2 = 1u << 20, kOcNLogN = 1u << 21;

struct Masked {
  const char* name;
  std::uint64_t mask;
};
const Masked kEveryClass[] = {{"overload n2", kOcN2},
                              {"overload tree", kOcNLogN},
                              {"detectable precedences n2", kDpN2},
                              {"detectable precedences tree", kDpNLogN},
                              {"edge finding n2", kEfN2},
                              {"edge finding tree", kEfNLogN},
                              {"not-first/not-last n2", kNfN2},
                              {"not-first/not-last tree", kNfNLogN},
                              {"all quadratic", kOcN2 | kDpN2 | kEfN2 | kNfN2},
                              {"all trees", kOcNLogN | kDpNLogN | kEfNLogN | kNfNLogN},
                              // The cumulative edge-finding and timetable ids run the unary edge finder
                              // on a unary table; the triples and advanced timetabling do nothing.
                              {"cumulative ids on a unary table", (1u << 22) | (1u << 24) | (1u << 27) | (1u << 28)}};

// ---------------------------------------------------------------------------------------------
// The worked examples

struct Example {
  const char* name;
  std::uint64_t mask;
  std::vector<EfTask> tasks;
  // Expected windows [est, lct) after the first propagation, or a failure on (low, high).
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  bool fails = false;
  std::int64_t low = 0, high = 0;
};

std::vector<Example> examples() {
  std::vector<Example> e;
  for (std::uint64_t oc : {kOcN2, kOcNLogN}) {
    e.push_back({"two tasks of 6 and 5 in [0,10) overload", oc, {{0, 10, 6}, {0, 10, 5}}, {}, true, -kEfMax, 10});
    e.push_back({"an optional task never overloads", oc, {{0, 10, 6}, {0, 10, 5, true}}, {{0, 10}, {0, 10}}});
    e.push_back(
        {"a task that may be zero never overloads", oc, {{0, 10, 6}, {0, 10, 9, false, 0, 1}}, {{0, 10}, {0, 10}}});
    e.push_back(
        {"the last of equal lct sees the whole set", oc, {{0, 9, 3}, {2, 9, 3}, {3, 9, 4}}, {}, true, -kEfMax, 9});
    e.push_back({"one task is not checked", oc, {{0, 10, 4}}, {{0, 10}}});
  }
  for (std::uint64_t dp : {kDpN2, kDpNLogN}) {
    e.push_back({"B is detected after A; A keeps its end", dp, {{0, 10, 4}, {2, 20, 5}}, {{0, 10}, {4, 20}}});
    e.push_back(
        {"an optional task is pushed by its predecessor", dp, {{0, 10, 4}, {2, 20, 5, true}}, {{0, 10}, {4, 20}}});
    e.push_back({"an optional task is no predecessor", dp, {{0, 10, 4, true}, {2, 20, 5}}, {{0, 10}, {2, 20}}});
    e.push_back({"a compulsory part does not count itself", dp, {{0, 6, 5}, {3, 20, 2}}, {{0, 6}, {5, 20}}});
  }
  for (std::uint64_t ef : {kEfN2, kEfNLogN}) {
    e.push_back({"X cannot fit before A and B", ef, {{0, 10, 4}, {0, 10, 4}, {0, 20, 5}}, {{0, 10}, {0, 10}, {8, 20}}});
    e.push_back({"an optional X is pushed and never counts",
                 ef,
                 {{0, 10, 4}, {0, 10, 4}, {0, 20, 5, true}},
                 {{0, 10}, {0, 10}, {8, 20}}});
    e.push_back({"the mirrored pass lowers the latest end",
                 ef,
                 {{10, 20, 4}, {10, 20, 4}, {0, 20, 5}},
                 {{10, 20}, {10, 20}, {0, 12}}});
  }
  for (std::uint64_t nf : {kNfN2, kNfNLogN}) {
    e.push_back({"X is not first", nf, {{0, 8, 4}, {2, 20, 3}}, {{0, 8}, {4, 20}}});
    e.push_back({"X is not last", nf, {{12, 20, 4}, {0, 18, 3}}, {{12, 20}, {0, 16}}});
    e.push_back(
        {"a task that may be zero is not in Omega", nf, {{0, 8, 4, false, 0, 1}, {2, 20, 3}}, {{0, 8}, {2, 20}}});
  }
  // Cumulative ids on a unary table: 24 to 26 run the unary edge finder, 27 and 28 nothing.
  for (std::uint64_t bit : {24u, 25u, 26u})
    e.push_back({"a timetable edge-finding id runs the unary edge finder",
                 std::uint64_t{1} << bit,
                 {{0, 10, 4}, {0, 10, 4}, {0, 20, 5}},
                 {{0, 10}, {0, 10}, {8, 20}}});
  for (std::uint64_t bit : {27u, 28u})
    e.push_back({"triples and advanced timetabling do nothing on a unary table",
                 std::uint64_t{1} << bit,
                 {{0, 10, 4}, {0, 10, 4}, {0, 20, 5}},
                 {{0, 10}, {0, 10}, {0, 20}}});
  return e;
}

TEST(UnarySweeps, WorkedExamples) {
  for (const Example& c : examples()) {
    SCOPED_TRACE(c.name + std::string(" mask ") + std::to_string(c.mask));
    EfFixture f;
    f.addAll(c.tasks);
    if (c.fails) {
      EXPECT_THROW(f.go(c.mask), ZovKSRFailException);
      EXPECT_EQ(f.failLow(), c.low);
      EXPECT_EQ(f.failHigh(), c.high);
      EXPECT_EQ(f.failCause(), 29);
      continue;
    }
    ASSERT_NO_THROW(f.go(c.mask));
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      EXPECT_EQ(f.xs[i]->getStartMin(), c.windows[i].first) << "task " << i;
      EXPECT_EQ(f.xs[i]->getEndMax(), c.windows[i].second) << "task " << i;
    }
  }
}

// An event after the first propagation wakes the algorithms; the incremental refresh sees it.
TEST(UnarySweeps, BoundEventsWakeTheAlgorithms) {
  for (std::uint64_t dp : {kDpN2, kDpNLogN}) {
    EfFixture f;
    f.addAll({{0, 10, 4}, {0, 20, 5}});
    f.go(dp);
    EXPECT_EQ(f.xs[1]->getStartMin(), 0);
    f.xs[1]->setStartMin(2, 4, 1);
    f.propagate();
    EXPECT_EQ(f.xs[1]->getStartMin(), 4);
    EXPECT_EQ(f.xs[0]->getEndMax(), 10);
  }
}

// ---------------------------------------------------------------------------------------------
// Random resources against enumeration

std::vector<EfTask> randomTasks(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> count(2, 7), dur(1, 5), start(0, 12), slack(0, 8), coin(0, 9);
  std::vector<EfTask> tasks;
  int n = count(rng);
  int optionals = 0;
  for (int i = 0; i < n; ++i) {
    EfTask t;
    t.p = dur(rng);
    t.est = start(rng);
    t.lct = t.est + t.p + slack(rng);
    int c = coin(rng);
    if (c < 2 && optionals < 2) {
      t.optional = true;
      ++optionals;
    } else if (c == 2 && optionals < 2) {
      t.hMin = 0;
      ++optionals;
    }
    tasks.push_back(t);
  }
  return tasks;
}

// Every bound the algorithms set is implied by the feasible placements; a failure means none.
void expectSound(EfFixture& f, const std::vector<EfTask>& tasks, bool failed, const std::string& what) {
  EfReference ref = efEnumerate(tasks);
  if (failed) {
    EXPECT_FALSE(ref.feasible) << what;
    return;
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    ZovsIntervalVarI* x = f.xs[i];
    if (x->isAbsent()) {
      EXPECT_FALSE(ref.possible[i]) << what << " task " << i << " made absent";
      continue;
    }
    if (!ref.possible[i]) continue;
    EXPECT_LE(x->getStartMin(), ref.minStart[i]) << what << " task " << i;
    EXPECT_GE(x->getEndMax(), ref.maxEnd[i]) << what << " task " << i;
  }
}

std::string describe(const std::vector<EfTask>& tasks) {
  std::string s;
  for (const EfTask& t : tasks)
    s += "[" + std::to_string(t.est) + "," + std::to_string(t.lct) + ") p" + std::to_string(t.p) +
         (t.optional ? " opt" : "") + (t.hMin == 0 ? " h0" : "") + "; ";
  return s;
}

TEST(UnarySweeps, SoundAgainstEnumeration) {
  std::mt19937_64 rng(20261231);
  for (int round = 0; round < 60; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    for (const Masked& c : kEveryClass) {
      EfFixture f;
      f.addAll(tasks);
      bool failed = f.goFails(c.mask);
      expectSound(f, tasks, failed, std::string(c.name) + ": " + describe(tasks));
    }
  }
}

// Tighter windows, set one at a time as search would, each followed by propagation: the
// incremental refresh keeps every deduction implied by the windows given so far.
TEST(UnarySweeps, SoundUnderTighteningEvents) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 25; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    for (const Masked& c : kEveryClass) {
      EfFixture f;
      f.addAll(tasks);
      std::vector<EfTask> given = tasks;
      bool failed = false;
      try {
        f.go(c.mask);
        std::mt19937_64 steps(static_cast<std::uint64_t>(round));
        for (int k = 0; k < 4; ++k) {
          std::size_t i = steps() % tasks.size();
          ZovsIntervalVarI* x = f.xs[i];
          bool raise = steps() % 2 == 0;
          if (x->isAbsent() || x->getStartMin() >= x->getStartMax()) continue;
          if (raise) {
            given[i].est = std::max(given[i].est, x->getStartMin() + 1);
            x->setStartMin(x->getStartMin() + 1, 4, 1);
          } else {
            given[i].lct = std::min(given[i].lct, x->getEndMax() - 1);
            x->setEndMax(x->getEndMax() - 1, 7, 1);
          }
          f.propagate();
        }
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      expectSound(f, given, failed, std::string(c.name) + ": " + describe(tasks));
    }
  }
}

// Dives that fix the tasks one after the other at their earliest start, each at a new choice
// point, then backtrack: every level is sound for its decisions, also after failures and after
// backtracking (the table refreshes itself from the restored windows).
TEST(UnarySweeps, SoundAlongDivesWithBacktracking) {
  std::mt19937_64 rng(31);
  for (int round = 0; round < 12; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    for (const Masked& c : kEveryClass) {
      EfFixture f;
      f.addAll(tasks);
      try {
        f.go(c.mask);
      } catch (const ZovKSRFailException&) {
        continue;
      }
      for (int dive = 0; dive < 3; ++dive) {
        std::vector<EfTask> given = tasks;
        int depth = 0;
        for (std::size_t k = 0; k < tasks.size(); ++k) {
          std::size_t i = (k + static_cast<std::size_t>(dive)) % tasks.size();
          ZovsIntervalVarI* x = f.xs[i];
          if (x->isAbsent()) continue;
          f.m.pushState();
          ++depth;
          bool failed = false;
          try {
            std::int64_t t = x->getStartMin();
            given[i].est = std::max(given[i].est, t);
            given[i].lct = std::min(given[i].lct, t + given[i].p);
            given[i].optional = false;
            x->setPresence(true, 10, 1);
            x->setStartRange(t, t, 4, 1);
            f.propagate();
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          expectSound(f, given, failed, std::string(c.name) + " dive " + std::to_string(dive) + ": " + describe(tasks));
          if (failed) break;
        }
        for (; depth > 0; --depth) f.m.popState();
        expectSound(f, tasks, false, std::string(c.name) + " after backtracking: " + describe(tasks));
      }
    }
  }
}

// The textbook fixed points on windows [est, lct): edge finding (a candidate x that cannot end
// before lct_j together with the regular tasks of lct <= lct_j comes after all of them) and
// detectable precedences (a task starts after the regular tasks j with lst_j < its ect), each
// applied forward and mirrored until nothing changes. Tasks that may have height 0 take no part;
// optional tasks are candidates only and leave when their window empties.
struct RuleWindow {
  std::int64_t est, lct, p;
  bool regular, candidate;
};

// The ect of a set of tasks sequenced in est order.
std::int64_t ectOfSet(const std::vector<RuleWindow>& w, const std::vector<std::size_t>& set) {
  std::vector<std::size_t> s = set;
  std::sort(s.begin(), s.end(), [&w](std::size_t a, std::size_t b) { return w[a].est < w[b].est; });
  std::int64_t t = INT64_MIN / 2;
  for (std::size_t k : s) t = std::max(t, w[k].est) + w[k].p;
  return t;
}

// Answers false on an overload.
// kind 0: detectable precedences, 1: edge finding, 2: not-last (lct_x <= the largest lst of the
// regular j != x with lst_j < lct_x when their ect exceeds lst_x), each also mirrored.
bool ruleFixpoint(std::vector<RuleWindow>& w, int kind) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int side = 0; side < 2; ++side) {
      for (std::size_t x = 0; x < w.size(); ++x) {
        if (!w[x].candidate) continue;
        std::int64_t bound = w[x].est;
        if (kind == 2) {
          std::vector<std::size_t> theta;
          std::int64_t largest = INT64_MIN;
          for (std::size_t j = 0; j < w.size(); ++j) {
            if (!w[j].regular || j == x || !(w[j].lct - w[j].p < w[x].lct)) continue;
            theta.push_back(j);
            largest = std::max(largest, w[j].lct - w[j].p);
          }
          // Written on the mirrored side: the bound on lct_x is a bound on the est of -x.
          if (!theta.empty() && ectOfSet(w, theta) > w[x].lct - w[x].p && largest < w[x].lct) {
            w[x].lct = largest;
            changed = true;
            if (w[x].est + w[x].p > w[x].lct) {
              if (w[x].regular) return false;
              w[x].candidate = false;
            }
          }
          continue;
        }
        if (kind == 1) {
          for (std::size_t j = 0; j < w.size(); ++j) {
            if (!w[j].regular) continue;
            std::vector<std::size_t> theta;
            for (std::size_t k = 0; k < w.size(); ++k)
              if (w[k].regular && w[k].lct <= w[j].lct) theta.push_back(k);
            std::int64_t e = ectOfSet(w, theta);
            if (e > w[j].lct) return false;
            if (std::find(theta.begin(), theta.end(), x) != theta.end()) continue;
            theta.push_back(x);
            if (ectOfSet(w, theta) > w[j].lct) bound = std::max(bound, e);
          }
        } else {
          std::vector<std::size_t> theta;
          for (std::size_t j = 0; j < w.size(); ++j)
            if (w[j].regular && j != x && w[j].lct - w[j].p < w[x].est + w[x].p) theta.push_back(j);
          if (!theta.empty()) bound = std::max(bound, ectOfSet(w, theta));
        }
        if (bound > w[x].est) {
          w[x].est = bound;
          changed = true;
          if (w[x].est + w[x].p > w[x].lct) {
            if (w[x].regular) return false;
            w[x].candidate = false;
          }
        }
      }
      for (RuleWindow& r : w) {
        std::int64_t e = r.est;
        r.est = -r.lct;
        r.lct = -e;
      }
    }
  }
  return true;
}

TEST(UnarySweeps, ReachTheTextbookFixedPoints) {
  struct Rule {
    const char* name;
    std::uint64_t mask;
    int kind;
  };
  const Rule rules[] = {{"edge finding tree", kEfNLogN, 1},           {"edge finding n2", kEfN2, 1},
                        {"detectable precedences tree", kDpNLogN, 0}, {"detectable precedences n2", kDpN2, 0},
                        {"not-first/not-last tree", kNfNLogN, 2},     {"not-first/not-last n2", kNfN2, 2}};
  std::mt19937_64 rng(123);
  for (int round = 0; round < 150; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    std::vector<RuleWindow> w;
    for (const EfTask& t : tasks) w.push_back({t.est, t.lct, t.p, !t.optional && t.hMin > 0, t.hMin > 0});
    for (const Rule& rule : rules) {
      std::vector<RuleWindow> ref = w;
      bool feasible = ruleFixpoint(ref, rule.kind);
      EfFixture f;
      f.addAll(tasks);
      bool failed = f.goFails(rule.mask);
      if (!feasible) {
        EXPECT_TRUE(failed) << rule.name << ": " << describe(tasks);
        continue;
      }
      if (failed) continue;
      for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (f.xs[i]->isAbsent() || !ref[i].candidate) continue;
        EXPECT_GE(f.xs[i]->getStartMin(), ref[i].est) << rule.name << " task " << i << ": " << describe(tasks);
        EXPECT_LE(f.xs[i]->getEndMax(), ref[i].lct) << rule.name << " task " << i << ": " << describe(tasks);
      }
    }
  }
}

// Dives that rank the tasks first on the resource's precedence graph, one after the other: the
// ranked tasks leave the task set, the edge finders bound them by the tasks left, and every level
// is sound for the sequencings that start with the ranked tasks.
TEST(UnarySweeps, SoundWhenTasksAreRankedFirst) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 12; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    for (EfTask& t : tasks) {
      t.optional = false;
      t.hMin = 1;
    }
    for (const Masked& c : kEveryClass) {
      EfFixture f;
      f.addAll(tasks);
      f.r->use(0x4);
      ZovsPostEdgeFinder(f.r, c.mask);
      f.r->closeContributionSet(false);
      try {
        f.start();
      } catch (const ZovKSRFailException&) {
        continue;
      }
      auto* ct = static_cast<ZovsPrecGraphCtI*>(f.r->getPrecGraphCt(false));
      std::vector<std::size_t> prefix;
      int depth = 0;
      for (std::size_t k = 0; k < tasks.size(); ++k) {
        // The graph ranks the last candidate itself.
        if (ct->positionOf(f.ds[k]->getNodeIndex()) != 0) break;
        f.m.pushState();
        ++depth;
        prefix.push_back(k);
        bool failed = false;
        try {
          ct->rankFirstInDecision(f.ds[k], ct->nextFreeFirstPosition(), 32);
          f.propagate();
        } catch (const ZovKSRFailException&) {
          failed = true;
        }
        EfReference ref = efEnumerate(tasks, prefix);
        std::string what = std::string(c.name) + " ranked " + std::to_string(k + 1) + ": " + describe(tasks);
        if (failed) {
          EXPECT_FALSE(ref.feasible) << what;
          break;
        }
        for (std::size_t i = 0; i < tasks.size(); ++i) {
          if (!ref.possible[i]) continue;
          EXPECT_LE(f.xs[i]->getStartMin(), ref.minStart[i]) << what << " task " << i;
          EXPECT_GE(f.xs[i]->getEndMax(), ref.maxEnd[i]) << what << " task " << i;
        }
      }
      for (; depth > 0; --depth) f.m.popState();
    }
  }
}

// Overload checking fails exactly when some set of regular tasks does not fit between its
// earliest start and its latest end (checked on every subset).
TEST(UnarySweeps, OverloadFailsExactlyOnOverloadedSets) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 120; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    std::size_t n = tasks.size();
    bool overloaded = false;
    for (std::uint64_t s = 1; s < (std::uint64_t{1} << n) && !overloaded; ++s) {
      std::int64_t lo = INT64_MAX, hi = INT64_MIN, sum = 0;
      bool regular = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (!((s >> i) & 1)) continue;
        regular = regular && !tasks[i].optional && tasks[i].hMin > 0;
        lo = std::min(lo, tasks[i].est);
        hi = std::max(hi, tasks[i].lct);
        sum += tasks[i].p;
      }
      overloaded = regular && lo + sum > hi;
    }
    for (std::uint64_t oc : {kOcN2, kOcNLogN}) {
      EfFixture f;
      f.addAll(tasks);
      bool failed = f.goFails(oc);
      EXPECT_EQ(failed, overloaded) << describe(tasks);
    }
  }
}

// Both forms of detectable precedences apply the same rule: they reach the same fixed point.
TEST(UnarySweeps, DetectablePrecedenceFormsAgree) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 120; ++round) {
    std::vector<EfTask> tasks = randomTasks(rng);
    std::vector<std::int64_t> bounds[2];
    bool failed[2] = {false, false};
    for (int form = 0; form < 2; ++form) {
      EfFixture f;
      f.addAll(tasks);
      try {
        f.go(form == 0 ? kDpN2 : kDpNLogN);
        for (ZovsIntervalVarI* x : f.xs) {
          bounds[form].push_back(x->isAbsent() ? -1 : x->getStartMin());
          bounds[form].push_back(x->isAbsent() ? -1 : x->getEndMax());
        }
      } catch (const ZovKSRFailException&) {
        failed[form] = true;
      }
    }
    EXPECT_EQ(failed[0], failed[1]) << describe(tasks);
    EXPECT_EQ(bounds[0], bounds[1]) << describe(tasks);
  }
}

}  // namespace unary_sweeps_test
