// The precedences of saved schedules: chains of the fixed demands of a cumulative resource within
// its capacity, and the chain of a sequence's present intervals by start.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "../sched_support.h"
#include "kiv/env.h"
#include "zovp/sched/precedence_generator.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sequence.h"

namespace {

struct PrecGenArc {
  ZovsIntervalVarI* before;
  ZovsIntervalVarI* after;
  KivInt kind;
};

// The generator hands the data pointer back untyped, so the caller must pass a
// std::vector<PrecGenArc>*. Arcs are appended in the order they are reported; a vector used for a
// second run has to be cleared first.
void precGenRecord(void* data, ZovsIntervalVarI* before, ZovsIntervalVarI* after, KivInt kind) {
  static_cast<std::vector<PrecGenArc>*>(data)->push_back({before, after, kind});
}

struct PrecGenFixture : SchedFixture {
  KivEnv env;
  // The generators borrow this environment's allocator. Tests declare them after the fixture, so
  // they are destroyed before the environment ends.
  ~PrecGenFixture() { env.end(); }
  // A fixed interval [start, start + length).
  ZovsIntervalVarI* fixed(std::int64_t start, std::int64_t length, bool present = true) {
    // Start, length and end each get a window of one value: fixed(3, 5) starts at 3 and ends at 8.
    // Even with present false the interval stays possible, so it is optional rather than absent.
    return interval(start, start, length, length, start + length, start + length, present, true);
  }
};

TEST(PrecedenceGenerator, ChainsOfACumulativeResource) {
  struct Demand {
    std::int64_t start, length, height;
  };
  struct Row {
    const char* what;
    std::int64_t capacity;
    std::vector<Demand> demands;
    std::vector<std::pair<int, int>> arcs;  // by demand index, in recording order
  };
  // Arcs name demands by index, not by time. In the last row the starts are 6, 0 and 3, so the
  // time order is 1, 2, 0 and the chain is 1 to 2, then 2 to 0; no arc joins the two ends
  // directly.
  const Row rows[] = {
      {"fewer than two counted demands", 2, {{0, 5, 1}}, {}},
      {"two overlapping demands of 1 on capacity 2: one in each half", 2, {{0, 5, 1}, {2, 5, 1}}, {}},
      {"two demands of 2 on capacity 2: one chain at once", 2, {{3, 5, 2}, {0, 2, 2}}, {{1, 0}}},
      {"capacity 1: one chain in time order", 1, {{6, 2, 1}, {0, 2, 1}, {3, 2, 1}}, {{1, 2}, {2, 0}}},
  };
  for (const Row& row : rows) {
    PrecGenFixture f;
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    r->setCapacity(row.capacity);
    std::vector<ZovsIntervalVarI*> xs;
    for (const Demand& d : row.demands) {
      xs.push_back(f.fixed(d.start, d.length));
      ZovsDemandI::makeAtom(xs.back(), d.height, d.height, ZovsDemandI::PulseAtom)->setResource(r, true);
    }
    // All demands are attached before the set is closed, and it is closed before start() runs the
    // first propagation.
    r->closeContributionSet(false);
    f.start();
    f.propagate();
    std::vector<PrecGenArc> arcs;
    {
      // The inner scope ends the generator before the arcs are checked, while the environment it
      // allocates from is still alive.
      KivsRCTNGeneratorI g(f.s, f.env.getImpl()->getAllocator());
      g.generateSplit(r, &precGenRecord, &arcs);
    }
    // An ASSERT, because the loop below indexes row.arcs by the number of recorded arcs.
    ASSERT_EQ(arcs.size(), row.arcs.size()) << row.what;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      EXPECT_EQ(arcs[k].before, xs[static_cast<std::size_t>(row.arcs[k].first)]) << row.what;
      EXPECT_EQ(arcs[k].after, xs[static_cast<std::size_t>(row.arcs[k].second)]) << row.what;
      EXPECT_EQ(arcs[k].kind, 0) << row.what;
    }
  }
}

// Each demand takes one of the two units of capacity. In the same half they form the chain a to b;
// in different halves there is no arc, so both zero and one arc are correct results.
TEST(PrecedenceGenerator, TwoDemandsThatDoNotOverlapMayShareAHalf) {
  // Over several draws: never a precedence against the time order, and at most one.
  for (int draw = 0; draw < 8; ++draw) {
    PrecGenFixture f;
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    r->setCapacity(2);
    ZovsIntervalVarI* a = f.fixed(0, 2);
    ZovsIntervalVarI* b = f.fixed(4, 2);
    // The later interval is attached first, so an arc that followed the order of attachment
    // instead of time would run from b to a and fail below.
    ZovsDemandI::makeAtom(b, 1, 1, ZovsDemandI::PulseAtom)->setResource(r, true);
    ZovsDemandI::makeAtom(a, 1, 1, ZovsDemandI::PulseAtom)->setResource(r, true);
    r->closeContributionSet(false);
    f.start();
    KivsRCTNGeneratorI g(f.s, f.env.getImpl()->getAllocator());
    std::vector<PrecGenArc> arcs;
    // Splits draw + 1 times with the same generator and keeps the last result only: for draw = 3
    // that is the fourth split.
    for (int k = 0; k <= draw; ++k) {
      arcs.clear();
      g.generateSplit(r, &precGenRecord, &arcs);
    }
    ASSERT_LE(arcs.size(), 1u);
    if (!arcs.empty()) {
      EXPECT_EQ(arcs[0].before, a);
      EXPECT_EQ(arcs[0].after, b);
    }
  }
}

TEST(PrecedenceGenerator, RunsOfOneStateFollowEachOther) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::int64_t, std::uint64_t>> requirements;  // start, state
    std::vector<std::pair<int, int>> arcs;
  };
  // In the second row the states by start are 2, 2, 1, 4. Both members of the first run precede
  // demand 0, which precedes demand 3; the two demands of state 2 get no arc between them.
  const Row rows[] = {
      {"one state throughout", {{0, 3}, {10, 3}, {20, 3}}, {}},
      {"runs by start", {{20, 1}, {0, 2}, {10, 2}, {30, 4}}, {{1, 0}, {2, 0}, {0, 3}}},
  };
  for (const Row& row : rows) {
    PrecGenFixture f;
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    r->addFlagsNow(ZovsResourceI::StateResource);
    std::vector<ZovsIntervalVarI*> xs;
    for (const auto& q : row.requirements) {
      xs.push_back(f.fixed(q.first, 5));
      ZovsStateRequirement req;
      req.rangeGiven = true;
      // Equal bounds make the required range a single state, which is what lets neighbouring
      // requirements be grouped into runs.
      req.low = req.high = q.second;
      req.constant = true;
      ZovsDemandI::makeStateRequirement(xs.back(), req)->setResource(r, true);
    }
    r->closeContributionSet(false);
    f.start();
    f.propagate();
    std::vector<PrecGenArc> arcs;
    KivsRCTNGeneratorI g(f.s, f.env.getImpl()->getAllocator());
    g.generateByState(r, &precGenRecord, &arcs);
    ASSERT_EQ(arcs.size(), row.arcs.size()) << row.what;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      EXPECT_EQ(arcs[k].before, xs[static_cast<std::size_t>(row.arcs[k].first)]) << row.what;
      EXPECT_EQ(arcs[k].after, xs[static_cast<std::size_t>(row.arcs[k].second)]) << row.what;
    }
  }
}

TEST(PrecedenceGenerator, ProducersBeforeTheirConsumers) {
  struct Row {
    const char* what;
    std::int64_t consumerStart;
    std::size_t arcs;
  };
  // A produces 2 at its end (3); B consumes 2 at its start.
  const Row rows[] = {
      {"the consumer after the producer: a precedence", 5, 1},
      {"the consumer before the producer: none", 1, 0},
  };
  for (const Row& row : rows) {
    PrecGenFixture f;
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    ZovsIntervalVarI* a = f.fixed(0, 3);
    ZovsIntervalVarI* b = f.fixed(row.consumerStart, 2);
    ZovsDemandI::makeAtom(a, 2, 2, ZovsDemandI::EndAtom)->setResource(r, true);
    // The false makes this contribution a subtraction, so B takes at its start what A adds at its
    // end.
    ZovsDemandI::makeAtom(b, 2, 2, ZovsDemandI::StartAtom)->setResource(r, false);
    r->closeContributionSet(false);
    f.start();
    f.propagate();
    std::vector<PrecGenArc> arcs;
    KivsRCTNGeneratorI g(f.s, f.env.getImpl()->getAllocator());
    g.generateFlow(r, &precGenRecord, &arcs);
    ASSERT_EQ(arcs.size(), row.arcs) << row.what;
    if (row.arcs) {
      EXPECT_EQ(arcs[0].before, a) << row.what;
      EXPECT_EQ(arcs[0].after, b) << row.what;
      EXPECT_EQ(arcs[0].kind, 0) << row.what;
    }
  }
}

TEST(PrecedenceGenerator, ChainOfASequenceByStart) {
  struct Row {
    const char* what;
    std::vector<std::int64_t> starts;  // -1: absent
    std::vector<std::pair<int, int>> arcs;
  };
  // In the second row the present starts are 9, 0 and 4 at indices 0, 1 and 3. Sorted they read 1,
  // 3, 0, which gives the arcs 1 to 3 and 3 to 0; index 2 is absent and leaves no gap.
  const Row rows[] = {
      {"one present interval", {4, -1}, {}},
      {"present intervals by start, absent ones left out", {9, 0, -1, 4}, {{1, 3}, {3, 0}}},
  };
  for (const Row& row : rows) {
    PrecGenFixture f;
    auto* seq = f.m.make<ZovsSequenceI>(f.s, static_cast<std::int64_t>(row.starts.size()), false);
    std::vector<ZovsIntervalVarI*> xs;
    for (std::size_t i = 0; i < row.starts.size(); ++i) {
      std::int64_t st = row.starts[i];
      xs.push_back(st < 0 ? f.fixed(50, 2, false) : f.fixed(st, 2));
      // The interval built above is only optional; this makes it absent, so that the chain has to
      // leave it out.
      if (st < 0) xs.back()->setInitialPresence(false);
      seq->setInterval(static_cast<std::int64_t>(i), xs.back(), -1, -1);
    }
    // This test never calls start(): the chain is taken from the windows and presences as they
    // were built.
    KivsRCTNGeneratorI g(f.s, f.env.getImpl()->getAllocator());
    std::vector<PrecGenArc> arcs;
    g.chainSequence(seq, &precGenRecord, &arcs);
    ASSERT_EQ(arcs.size(), row.arcs.size()) << row.what;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      EXPECT_EQ(arcs[k].before, xs[static_cast<std::size_t>(row.arcs[k].first)]) << row.what;
      EXPECT_EQ(arcs[k].after, xs[static_cast<std::size_t>(row.arcs[k].second)]) << row.what;
    }
  }
}

}  // namespace
