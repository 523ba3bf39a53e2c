// Rank search over unary resources: its choosers, its goals, the orders it enumerates, and the
// record arrays of the scheduling searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "../../sched/sched_support.h"
#include "test_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/settimes.h"

namespace {

// A manager with unary resources whose demands are the nodes of their precedence graphs.
struct RankSearchFixture : SchedFixture {
  std::vector<ZovsResourceI*> rs;
  std::vector<std::vector<ZovsDemandI*>> ds;
  ZovsResourceI* resource() {
    rs.push_back(m.make<ZovsResourceI>(s));
    ds.emplace_back();
    return rs.back();
  }
  ZovsDemandI* pulse(std::size_t r, std::int64_t sMin, std::int64_t sMax, std::int64_t length, bool present = true) {
    auto* x = interval(sMin, sMax, length, length, sMin + length, sMax + length, present);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
    d->setResource(rs[r], true);
    ds[r].push_back(d);
    return d;
  }
  // Unary resources of capacity 1 whose demands all add (as a no-overlap makes them).
  void go() {
    for (ZovsResourceI* r : rs) {
      r->addFlagsNow(ZovsResourceI::HasActiveDemand | ZovsResourceI::NoZeroHeight | ZovsResourceI::AllAdded |
                     ZovsResourceI::Unary);
      r->setCapacity(1);
      r->use(0x4);
      r->closeContributionSet(false);
    }
    start();
  }
  ZovsRankSearchDataI* data(bool keep = true) {
    return m.make<ZovsRankSearchDataI>(s, rs.data(), static_cast<std::int64_t>(rs.size()), nullptr, nullptr, keep,
                                       nullptr, nullptr, false);
  }
  // The demands of r that may come next, in the graph's candidate order.
  std::vector<ZovsDemandI*> candidates(std::size_t r) {
    std::vector<ZovsDemandI*> out;
    for (auto it = ZovsPrecGraphNodeIterator::initPossibleFirsts(rs[r]); it.ok(); it.next())
      if (it.demand() && !ZovsIsRanked(it.demand()) && ZovsIsPossiblyFirst(it.demand())) out.push_back(it.demand());
    return out;
  }
};

TEST(RankSearchTest, WithoutUnaryResourceThereIsNoRankGoal) {
  SchedFixture f;
  f.interval(0, 10, 2, 2, 2, 12);
  f.start();
  EXPECT_EQ(ZovsStartRankSearch(f.s, nullptr, 0)->execute(), nullptr);
  // A resource without precedence graph is not ranked either.
  RankSearchFixture g;
  g.resource();
  g.pulse(0, 0, 10, 2);
  g.start();
  EXPECT_EQ(ZovsStartRankSearch(g.s, g.rs.data(), 1)->execute(), nullptr);
  EXPECT_EQ(ZovsStartRankSearch(g.s, nullptr, 0)->execute(), nullptr);
}

// Two rankable nodes: the default chooser takes the least start minimum, then the least rank key,
// then the later candidate; the oracle chooser only the key, then the later candidate.
TEST(RankSearchTest, DemandChoosersOrderTheCandidates) {
  struct Case {
    std::int64_t start[2];
    std::int64_t key[2];
    int byDefault;  // -1: the later candidate
    int byOracle;
  };
  const Case cases[] = {
      {{5, 5}, {10, 20}, 0, 0}, {{5, 5}, {20, 10}, 1, 1}, {{5, 5}, {7, 7}, -1, -1},
      {{3, 5}, {50, 10}, 0, 1}, {{6, 2}, {1, 90}, 1, 0},
  };
  for (const Case& c : cases) {
    RankSearchFixture f;
    f.resource();
    ZovsDemandI* d0 = f.pulse(0, c.start[0], 50, 3);
    ZovsDemandI* d1 = f.pulse(0, c.start[1], 50, 3);
    f.go();
    ZovsRankSearchDataI* data = f.data();
    data->record(d0->getInterval()).rankKey = c.key[0];
    data->record(d1->getInterval()).rankKey = c.key[1];
    const std::vector<ZovsDemandI*> order = f.candidates(0);
    ASSERT_EQ(order.size(), 2u);
    ZovsDemandI* const byIndex[2] = {d0, d1};
    auto expected = [&](int k) { return k < 0 ? order.back() : byIndex[k]; };
    EXPECT_EQ(ZovsRankDefaultDemandChooserI().choose(f.rs[0], data), expected(c.byDefault));
    EXPECT_EQ(ZovsRankDefaultOracleDemandChooserI().choose(f.rs[0], data), expected(c.byOracle));
  }
}

TEST(RankSearchTest, TheSequenceChooserTakesTheLeastSlack) {
  for (bool tightFirst : {true, false}) {
    RankSearchFixture f;
    f.resource();
    f.resource();
    // The tight resource: two lengths of 5 in a span of 12; the loose one in a span of 40.
    const std::size_t tight = tightFirst ? 0 : 1, loose = 1 - tight;
    f.pulse(tight, 0, 7, 5);
    f.pulse(tight, 0, 7, 5);
    f.pulse(loose, 0, 35, 5);
    f.pulse(loose, 0, 35, 5);
    f.go();
    ASSERT_LT(ZovsGetRankingSlack(f.rs[tight]), ZovsGetRankingSlack(f.rs[loose]));
    EXPECT_EQ(ZovsRankDefaultSequenceChooserI().choose(f.data()), f.rs[tight]);
  }
  // Equal slacks: the later resource of the list.
  RankSearchFixture f;
  f.resource();
  f.resource();
  for (std::size_t r = 0; r < 2; ++r) {
    f.pulse(r, 0, 10, 4);
    f.pulse(r, 0, 10, 4);
  }
  f.go();
  ZovsRankSearchDataI* data = f.data();
  ASSERT_EQ(ZovsGetRankingSlack(f.rs[0]), ZovsGetRankingSlack(f.rs[1]));
  EXPECT_EQ(ZovsRankDefaultSequenceChooserI().choose(data), data->getResource(data->getResourceCount() - 1));
}

// The leaves of rank search over present intervals in wide windows: every order of every
// resource, each once, with every graph fully ranked.
TEST(RankSearchTest, EveryOrderIsEnumeratedOnce) {
  struct Case {
    std::vector<int> sizes;
    std::int64_t leaves;
  };
  for (const Case& c : {Case{{3}, 6}, Case{{3, 2}, 12}, Case{{1, 4}, 24}}) {
    for (bool keep : {true, false}) {
      RankSearchFixture f;
      for (std::size_t r = 0; r < c.sizes.size(); ++r) {
        f.resource();
        for (int k = 0; k < c.sizes[r]; ++k) f.pulse(r, 0, 100, 2 + k);
      }
      f.go();
      ZovKSRSearchI* search = f.m.startNewSearch(
          ZovsStartRankSearch(f.s, f.rs.data(), static_cast<std::int64_t>(f.rs.size()), nullptr, nullptr, keep));
      std::set<std::vector<std::int64_t>> seen;
      while (search->next()) {
        std::vector<std::int64_t> ranks;
        for (std::size_t r = 0; r < f.rs.size(); ++r) {
          EXPECT_TRUE(ZovsIsFullyRanked(f.rs[r]));
          for (ZovsDemandI* d : f.ds[r]) ranks.push_back(ZovsGetSignedRank(d));
        }
        EXPECT_TRUE(seen.insert(ranks).second);
      }
      search->end();
      EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.leaves);
    }
  }
}

// An optional interval that comes earliest is tried present (its trial, then its ranking) or left
// to later positions, where it may be ranked with its presence still open. The leaves are distinct,
// rank the resource completely, and cover every placement: the optional interval present at each
// position, or absent, with each order of the others.
TEST(RankSearchTest, OptionalIntervalsAreTriedAtEveryPosition) {
  RankSearchFixture f;
  f.resource();
  ZovsDemandI* a = f.pulse(0, 1, 100, 3);
  ZovsDemandI* b = f.pulse(0, 1, 100, 4);
  ZovsDemandI* o = f.pulse(0, 0, 100, 2, false);
  f.go();
  struct Leaf {
    std::int64_t a, b, o;  // ranks; o's is 0 when not ranked
    int presence;          // 1 present, 0 absent, -1 open
  };
  std::vector<Leaf> leaves;
  ZovKSRSearchI* search = f.m.startNewSearch(ZovsStartRankSearch(f.s, f.rs.data(), 1));
  while (search->next()) {
    EXPECT_TRUE(ZovsIsFullyRanked(f.rs[0]));
    const ZovsIntervalVarI* x = o->getInterval();
    leaves.push_back({ZovsGetSignedRank(a), ZovsGetSignedRank(b), ZovsIsRanked(o) ? ZovsGetSignedRank(o) : 0,
                      x->isPresent()  ? 1
                      : x->isAbsent() ? 0
                                      : -1});
  }
  search->end();
  std::set<std::vector<std::int64_t>> distinct;
  for (const Leaf& l : leaves) EXPECT_TRUE(distinct.insert({l.a, l.b, l.o, l.presence}).second);
  // The placements: o present at 2, 3 or 4, or absent, with a before b or after it.
  int covered = 0;
  for (std::int64_t position : {0, 2, 3, 4})
    for (bool aFirst : {true, false}) {
      std::vector<std::int64_t> others = {2, 3, 4};
      others.erase(std::remove(others.begin(), others.end(), position), others.end());
      const std::int64_t ra = aFirst ? others[0] : others[1], rb = aFirst ? others[1] : others[0];
      bool found = false;
      for (const Leaf& l : leaves) {
        if (l.a != ra || l.b != rb) continue;
        if (position == 0 ? l.presence != 1 : (l.presence != 0 && (l.o == position || l.o == 0))) found = true;
      }
      EXPECT_TRUE(found) << position << " " << aFirst;
      covered += found;
    }
  EXPECT_EQ(covered, 8);
}

// Keeping the resource: one resource is ranked completely before another is picked; without it,
// the sequence chooser picks again at every step.
TEST(RankSearchTest, KeepResourceRanksOneResourceCompletely) {
  for (bool keep : {true, false}) {
    RankSearchFixture f;
    f.resource();
    f.resource();
    for (std::size_t r = 0; r < 2; ++r)
      for (int k = 0; k < 3; ++k) f.pulse(r, 0, 60 - 25 * static_cast<std::int64_t>(r), 4);
    f.go();
    ZovsRankSearchDataI* data = f.data(keep);
    std::vector<ZovsResourceI*> picked;
    for (ZovKSRGoalI* g = data->next(); g; g = data->next()) {
      ZovsResourceI* r = data->getCurrentResource();
      if (!keep) {
        EXPECT_EQ(r, ZovsRankDefaultSequenceChooserI().choose(data));
      }
      picked.push_back(r);
      ZovsDemandI* d = ZovsRankDefaultDemandChooserI().choose(r, data);
      f.s->applyDecision(ZovsDecideRankFirst, d, nullptr, ZovsGetRankingPosition(r));
      f.propagate();
    }
    if (keep) {
      // Each resource's steps are consecutive.
      std::vector<ZovsResourceI*> runs;
      for (ZovsResourceI* r : picked)
        if (runs.empty() || runs.back() != r) runs.push_back(r);
      EXPECT_EQ(runs.size(), 2u);
    }
    EXPECT_TRUE(ZovsIsFullyRanked(f.rs[0]));
    EXPECT_TRUE(ZovsIsFullyRanked(f.rs[1]));
  }
}

// The rank decision after a presence trial: ranked first while the counter still is c; recorded
// for the shave when the node already holds position c; else the branch fails.
TEST(RankSearchTest, RankFirstAfterSetPresentCases) {
  enum Expect { Ranks, Shaves, Fails };
  struct Case {
    bool rankedBefore;
    std::int64_t offset;  // c = the position before the trial + offset
    Expect expect;
  };
  for (const Case& c : {Case{false, 0, Ranks}, Case{true, 0, Shaves}, Case{false, 7, Fails}, Case{true, 5, Fails}}) {
    RankSearchFixture f;
    f.resource();
    ZovsDemandI* d = f.pulse(0, 0, 50, 3);
    f.pulse(0, 0, 50, 3);
    f.go();
    const std::int64_t position = ZovsGetRankingPosition(f.rs[0]);
    if (c.rankedBefore) {
      f.s->applyDecision(ZovsDecideRankFirst, d, nullptr, position);
      f.propagate();
    }
    auto* shave = f.m.make<ZovsPresenceShaveManager>(&f.m);
    ZovKSRGoalI* g = ZovsMakeRankGoal(&f.m, ZovsRankGoalKind::RankFirstAfterSetPresent, d, position + c.offset, shave);
    if (c.expect == Fails) {
      EXPECT_THROW(g->execute(), ZovKSRFailException);
      continue;
    }
    EXPECT_EQ(g->execute(), nullptr);
    f.propagate();
    EXPECT_TRUE(ZovsIsRankedFirst(d));
    EXPECT_EQ(ZovsGetSignedRank(d), position);
  }
}

// After a presence trial that ranked other demands past c (of open presence, as the propagation
// ranks the only demand that may come first), the rank decision keeps d next after the demands
// ranked before c: the demands now placed between are set absent, d is ranked first after them
// when still unranked, and the branch fails only when one of them is present. Each other demand a,
// b is ranked first (in that order, from c on) or last, or left unranked; d is ranked first after
// them, or last, or left unranked.
TEST(RankSearchTest, RankFirstAfterSetPresentSetsAbsentWhatWasRankedBeforeIt) {
  enum Rank { Unranked, First, Last };
  struct Other {
    bool present;
    Rank rank;
  };
  struct Case {
    const char* what;
    Other a, b;
    Rank d;
    bool fails;
    bool aAbsent, bAbsent;
    std::int64_t dRank;  // d's signed rank, c + dRank for a positive one
  };
  const Case cases[] = {
      {"a open at c, d unranked", {false, First}, {true, Unranked}, Unranked, false, true, false, 1},
      {"a, b open at c, c + 1, d unranked", {false, First}, {false, First}, Unranked, false, true, true, 2},
      {"a open at c, d after it", {false, First}, {false, Unranked}, First, false, true, false, 1},
      {"a open at c, b open ranked last, d unranked", {false, First}, {false, Last}, Unranked, false, true, false, 1},
      {"a open at c, d last", {false, First}, {false, Unranked}, Last, false, true, true, -2},
      {"a present at c", {true, First}, {false, Unranked}, Unranked, true, false, false, 0},
      {"a open at c, b present, d last", {false, First}, {true, Unranked}, Last, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RankSearchFixture f;
    f.resource();
    ZovsDemandI* d = f.pulse(0, 0, 50, 3);
    ZovsDemandI* a = f.pulse(0, 0, 50, 3, c.a.present);
    ZovsDemandI* b = f.pulse(0, 0, 50, 3, c.b.present);
    f.go();
    const std::int64_t position = ZovsGetRankingPosition(f.rs[0]);
    const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(f.rs[0]);
    auto rank = [&](ZovsDemandI* e, Rank r) {
      if (r == First && !ZovsIsRanked(e))
        f.s->applyDecision(ZovsDecideRankFirst, e, nullptr, ZovsGetRankingPosition(f.rs[0]));
      if (r == Last && !ZovsIsRanked(e)) f.s->applyDecision(ZovsDecideRankLast, e, nullptr, ct->nextFreeLastPosition());
      f.propagate();
    };
    rank(a, c.a.rank);
    rank(b, c.b.rank);
    rank(d, c.d);
    auto* shave = f.m.make<ZovsPresenceShaveManager>(&f.m);
    ZovKSRGoalI* g = ZovsMakeRankGoal(&f.m, ZovsRankGoalKind::RankFirstAfterSetPresent, d, position, shave);
    if (c.fails) {
      EXPECT_THROW(g->execute(), ZovKSRFailException);
      continue;
    }
    EXPECT_EQ(g->execute(), nullptr);
    f.propagate();
    EXPECT_EQ(a->getInterval()->isAbsent(), c.aAbsent);
    EXPECT_EQ(b->getInterval()->isAbsent(), c.bAbsent);
    EXPECT_TRUE(d->getInterval()->isPresent());
    EXPECT_EQ(ZovsGetSignedRank(d), c.dRank > 0 ? position + c.dRank : c.dRank);
  }
}

TEST(RankSearchTest, RecordArraysGrowByDoubling) {
  struct RankSearchRecords : ZovsExtensionManagerI<ZovsRankSearchTIExtensionI> {};
  ZovManagerI m;
  RankSearchRecords records;
  struct Step {
    std::int64_t n, count, capacity;
  };
  // The first array holds n; a growth with an array doubles the size asked; no growth below the
  // count.
  for (const Step& s :
       {Step{3, 3, 3}, Step{2, 3, 3}, Step{3, 3, 3}, Step{5, 5, 10}, Step{8, 8, 10}, Step{11, 11, 22}}) {
    records.ensureSize(&m, s.n);
    EXPECT_EQ(records.getRecordCount(), s.count) << s.n;
    EXPECT_EQ(records.getCapacity(), s.capacity) << s.n;
  }
  // The records survive a growth.
  RankSearchRecords kept;
  kept.ensureSize(&m, 2);
  kept.recordAt(1).rankKey = 42;
  kept.ensureSize(&m, 7);
  EXPECT_EQ(kept.recordAt(1).rankKey, 42);
}

}  // namespace
