// Same-sequence records: promotion of total common-subsequence records, groups and their
// representatives, positions taken from the representative, cycles, one order for a group, and
// the common-subsequence constraint on contradicting orders.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sequence.h"

namespace {

using V = std::vector<std::int64_t>;

struct SameSeqFixture : SchedFixture {
  // A sequence of n intervals of length 5 in [0, 100]; status 1 present, 0 optional.
  ZovsSequenceI* make(std::int64_t n, const V& status = {}) {
    auto* seq = m.make<ZovsSequenceI>(s, n, false);
    for (std::int64_t i = 0; i < n; ++i) {
      bool present = status.empty() || status[static_cast<std::size_t>(i)] == 1;
      seq->setInterval(i, interval(0, 100, 5, 5, 5, 105, present, true), -1, -1);
    }
    seqs.push_back(seq);
    return seq;
  }
  void go() {
    for (ZovsSequenceI* q : seqs) q->closeIntervalSet();
    start();
  }
  ZovsPrecGraphCtI* ct(ZovsSequenceI* q) {
    return static_cast<ZovsPrecGraphCtI*>(q->getResource()->getPrecGraphCt(false));
  }
  void rankFirst(ZovsSequenceI* q, std::int64_t i) {
    ct(q)->rankFirst(q->getNode(q->getInterval(i)));
    propagate();
  }
  bool fails(const std::function<void()>& f) {
    m.pushState();
    bool failed = false;
    try {
      f();
      propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    m.popState();
    return failed;
  }
  // s1 of three present intervals and s2 of four (status2), the first three of each paired in order
  // by a common-subsequence record (not promoted to a same-sequence); its constraint is added once
  // the model runs.
  ZovsSameSubSequenceI* pairThree(const V& status2) {
    ZovsSequenceI* s1 = make(3);
    ZovsSequenceI* s2 = make(4, status2);
    ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                  s2->getInterval(0), s2->getInterval(1), s2->getInterval(2)};
    auto* record = m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
    go();
    EXPECT_FALSE(record->isStrict());
    auto* ct = m.make<ZovsSameSubSequenceI>(&m, record);
    m.add(ct);
    return ct;
  }
  // s1 of n present intervals and s2 of n + 1 (one more than it pairs, so that the record is not
  // promoted to a same-sequence), all present but, when firstOptional, s2's first; the first n of
  // each paired in order.
  ZovsSameSubSequenceI* pairAll(std::int64_t n, bool firstOptional) {
    ZovsSequenceI* q[2] = {m.make<ZovsSequenceI>(s, n, false), m.make<ZovsSequenceI>(s, n + 1, false)};
    std::vector<ZovsIntervalVarI*> pairs;
    for (int t = 0; t < 2; ++t) {
      for (std::int64_t i = 0; i < q[t]->getCount(); ++i) {
        const bool present = t == 0 || i != 0 || !firstOptional;
        q[t]->setInterval(i, interval(0, 10 * n, 5, 5, 5, 10 * n + 5, present, true), -1, -1);
        if (i < n) pairs.push_back(q[t]->getInterval(i));
      }
      seqs.push_back(q[t]);
    }
    auto* record = m.make<ZovsSameSequenceI>(q[0], q[1], n, pairs.data(), false);
    go();
    EXPECT_FALSE(record->isStrict());
    auto* ct = m.make<ZovsSameSubSequenceI>(&m, record);
    m.add(ct);
    return ct;
  }
  std::vector<ZovsSequenceI*> seqs;
};

TEST(SameSequenceGrouping, PromotionOfTotalCommonSubsequences) {
  struct Row {
    const char* what;
    std::int64_t n1, n2;
    V status;
    bool strict;
  };
  const Row rows[] = {
      {"equal lengths, all present: promoted", 3, 3, {}, true},
      {"different lengths: stays", 3, 2, {}, false},
      {"optional intervals without linked presences: stays", 2, 2, {0, 0}, false},
  };
  for (const Row& row : rows) {
    SameSeqFixture f;
    ZovsSequenceI* a = f.make(row.n1, row.status);
    ZovsSequenceI* b = f.make(row.n2, row.status);
    auto* r = f.m.make<ZovsSameSequenceI>(a, b, false);
    EXPECT_EQ(f.s->getRegistry(ZovsSchedulerI::SameSubSequences).size(), 1) << row.what;
    f.go();
    EXPECT_EQ(r->isStrict(), row.strict) << row.what;
    EXPECT_EQ(f.s->getRegistry(ZovsSchedulerI::SameSequences).size(), row.strict ? 1 : 0) << row.what;
    EXPECT_EQ(f.s->getRegistry(ZovsSchedulerI::SameSubSequences).size(), row.strict ? 0 : 1) << row.what;
  }
}

TEST(SameSequenceGrouping, RepresentativeAndPositions) {
  SameSeqFixture f;
  ZovsSequenceI* a = f.make(3, {0, 0, 0});
  ZovsSequenceI* b = f.make(3, {0, 0, 0});
  ZovsSequenceI* c = f.make(3, {0, 0, 0});
  // b's intervals correspond to a's in reverse; c's to b's in order.
  ZovsIntervalVarI* ab[6] = {a->getInterval(0), a->getInterval(1), a->getInterval(2),
                             b->getInterval(2), b->getInterval(1), b->getInterval(0)};
  ZovsIntervalVarI* b0 = b->getInterval(0);
  ZovsIntervalVarI* b2 = b->getInterval(2);
  ZovsIntervalVarI* c0 = c->getInterval(0);
  ZovsIntervalVarI* c2 = c->getInterval(2);
  f.m.make<ZovsSameSequenceI>(a, b, 3, ab, true);
  f.m.make<ZovsSameSequenceI>(b, c, true);
  f.go();
  EXPECT_EQ(a->getRepresentative(), a);
  EXPECT_EQ(b->getRepresentative(), a);
  EXPECT_EQ(c->getRepresentative(), a);
  // Position i of every sequence corresponds to position i of a.
  EXPECT_EQ(b->getInterval(0), b2);
  EXPECT_EQ(b->getInterval(2), b0);
  EXPECT_EQ(c->getInterval(0), c2);
  EXPECT_EQ(c->getInterval(2), c0);
  // One presence for corresponding intervals.
  f.m.pushState();
  a->getInterval(0)->setPresence(true, 10, 32);
  f.propagate();
  EXPECT_TRUE(b2->isPresent());
  EXPECT_TRUE(c2->isPresent());
  EXPECT_FALSE(c0->isPresent());
  f.m.popState();
}

TEST(SameSequenceGrouping, Cycles) {
  for (bool disagree : {false, true}) {
    SameSeqFixture f;
    ZovsSequenceI* a = f.make(2, {0, 0});
    ZovsSequenceI* b = f.make(2, {0, 0});
    f.m.make<ZovsSameSequenceI>(a, b, true);
    ZovsIntervalVarI* pairs[4] = {a->getInterval(0), a->getInterval(1), b->getInterval(disagree ? 1 : 0),
                                  b->getInterval(disagree ? 0 : 1)};
    f.m.make<ZovsSameSequenceI>(a, b, 2, pairs, true);
    f.go();
    EXPECT_EQ(a->getInterval(0)->isAbsent(), disagree);
    EXPECT_EQ(a->getInterval(1)->isAbsent(), disagree);
  }
}

TEST(SameSequenceGrouping, OneOrderForTheGroup) {
  SameSeqFixture f;
  ZovsSequenceI* a = f.make(3);
  ZovsSequenceI* b = f.make(3);
  f.m.make<ZovsSameSequenceI>(a, b, true);
  f.go();
  f.m.pushState();
  f.rankFirst(a, 2);
  EXPECT_TRUE(ZovsIsRankedFirst(b->getNode(b->getInterval(2))));
  f.rankFirst(b, 0);
  EXPECT_TRUE(ZovsIsRankedFirst(a->getNode(a->getInterval(0))));
  f.m.popState();
  // Contradicting first intervals.
  EXPECT_TRUE(f.fails([&] {
    f.m.getQueue()->freeze();
    f.ct(a)->rankFirst(a->getNode(a->getInterval(0)));
    f.ct(b)->rankFirst(b->getNode(b->getInterval(1)));
    f.m.getQueue()->unfreeze();
  }));
}

TEST(SameSubSequence, ContradictingOrders) {
  struct Row {
    const char* what;
    V status2;  // the second sequence's intervals a, b, c
    bool fails;
    bool aNotCommon;
  };
  const Row rows[] = {
      {"both pairs common: failure", {1, 1, 1}, true, false},
      {"a only possibly common: made not common", {0, 1, 1}, false, true},
  };
  for (const Row& row : rows) {
    SameSeqFixture f;
    ZovsSequenceI* s1 = f.make(3);
    ZovsSequenceI* s2 = f.make(4, {row.status2[0], row.status2[1], row.status2[2], 1});
    ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                  s2->getInterval(0), s2->getInterval(1), s2->getInterval(2)};
    f.m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
    f.go();
    bool failed = f.fails([&] {
      f.rankFirst(s1, 0);
      f.rankFirst(s1, 1);
      f.rankFirst(s2, 1);
      EXPECT_EQ(s2->getInterval(0)->isAbsent(), row.aNotCommon) << row.what;
    });
    EXPECT_EQ(failed, row.fails) << row.what;
  }
}

TEST(SameSubSequence, ASinglePairOrdersNothing) {
  SameSeqFixture f;
  ZovsSequenceI* s1 = f.make(2);
  ZovsSequenceI* s2 = f.make(3);
  ZovsIntervalVarI* pairs[2] = {s1->getInterval(0), s2->getInterval(1)};
  auto* r = f.m.make<ZovsSameSequenceI>(s1, s2, 1, pairs, false);
  f.go();
  auto* ct = f.m.make<ZovsSameSubSequenceI>(&f.m, r);
  ct->post();
  EXPECT_EQ(ct->getPairCount(), 1);
  EXPECT_FALSE(r->isStrict());
}

// The common head and tail follow the pairs met in one order along both ranked chains; a pair
// whose second interval becomes absent at a present node of the first chain is taken out and the
// head stays where it was.
TEST(SameSubSequence, CommonHeadAndTail) {
  SameSeqFixture f;
  ZovsSameSubSequenceI* ct = f.pairThree({1, 0, 1, 1});
  ZovsSequenceI* s1 = f.seqs[0];
  ZovsSequenceI* s2 = f.seqs[1];
  ASSERT_EQ(ct->getPairCount(), 3);
  auto node = [&](ZovsSequenceI* q, std::int64_t i) { return q->getNode(q->getInterval(i))->getNodeIndex(); };
  const ZovsSameSubSequencePair* p0 = ct->getPair(1, node(s1, 0));
  const ZovsSameSubSequencePair* p1 = ct->getPair(1, node(s1, 1));
  const ZovsSameSubSequencePair* p2 = ct->getPair(1, node(s1, 2));
  ASSERT_TRUE(p0 && p1 && p2);
  EXPECT_EQ(ct->getPair(2, node(s2, 2)), p2);
  EXPECT_EQ(ct->getPair(2, node(s2, 3)), nullptr);
  EXPECT_EQ(p0->status & ZovsSameSubSequenceI::Common, ZovsSameSubSequenceI::Common);
  EXPECT_EQ(p1->status & ZovsSameSubSequenceI::CommonIfSecond, ZovsSameSubSequenceI::CommonIfSecond);
  EXPECT_EQ(ct->getCommonEnd(true), nullptr);
  f.m.pushState();
  f.rankFirst(s1, 0);
  EXPECT_EQ(ct->getCommonEnd(true), nullptr);
  f.rankFirst(s2, 0);
  EXPECT_EQ(ct->getCommonEnd(true), p0);
  // Ranked last in both: the tail.
  f.ct(s1)->rankLastInDecision(s1->getNode(s1->getInterval(2)), f.ct(s1)->nextFreeLastPosition(), 32);
  f.ct(s2)->rankLastInDecision(s2->getNode(s2->getInterval(2)), f.ct(s2)->nextFreeLastPosition(), 32);
  f.propagate();
  EXPECT_EQ(ct->getCommonEnd(false), p2);
  // The pair of s1's second interval (the last one left, ranked with the others) loses its second
  // interval: out of the tables, head kept.
  EXPECT_TRUE(ZovsIsRankedFirst(s1->getNode(s1->getInterval(1))));
  s2->getInterval(1)->setPresence(false, 10, 32);
  f.propagate();
  EXPECT_EQ(ct->getPair(1, node(s1, 1)), nullptr);
  EXPECT_EQ(ct->getCommonEnd(true), p0);
  f.m.popState();
  // Backtracking gives the pair and the empty head back.
  EXPECT_EQ(ct->getPair(1, node(s1, 1)), p1);
  EXPECT_EQ(ct->getCommonEnd(true), nullptr);
  // Different next common pairs of the two ranked-first chains fail.
  EXPECT_TRUE(f.fails([&] {
    f.m.getQueue()->freeze();
    f.ct(s1)->rankFirst(s1->getNode(s1->getInterval(0)));
    f.ct(s2)->rankFirst(s2->getNode(s2->getInterval(2)));
    f.m.getQueue()->unfreeze();
  }));
}

// In a strict group the next present interval ranked first in one sequence is ranked first in the
// other, whichever side ranks it, also through a chain of three.
TEST(SameSequenceGrouping, RankingsReachEveryMember) {
  SameSeqFixture f;
  ZovsSequenceI* a = f.make(3);
  ZovsSequenceI* b = f.make(3);
  ZovsSequenceI* c = f.make(3);
  ZovsIntervalVarI* bc[6] = {b->getInterval(0), b->getInterval(1), b->getInterval(2),
                             c->getInterval(1), c->getInterval(2), c->getInterval(0)};
  ZovsIntervalVarI* c1 = c->getInterval(1);
  ZovsIntervalVarI* c0 = c->getInterval(0);
  f.m.make<ZovsSameSequenceI>(a, b, true);
  f.m.make<ZovsSameSequenceI>(b, c, 3, bc, true);
  f.go();
  f.rankFirst(b, 0);
  EXPECT_TRUE(ZovsIsRankedFirst(a->getNode(a->getInterval(0))));
  EXPECT_TRUE(ZovsIsRankedFirst(c->getNode(c1)));
  ASSERT_EQ(c->getInterval(2), c0);
  f.rankFirst(c, 2);
  EXPECT_TRUE(ZovsIsRankedFirst(b->getNode(b->getInterval(2))));
  EXPECT_TRUE(ZovsIsRankedFirst(a->getNode(a->getInterval(2))));
}

// The same at the other end: ranked last in a member, ranked last in the representative and the
// other member.
TEST(SameSequenceGrouping, LastRankingsReachEveryMember) {
  SameSeqFixture f;
  ZovsSequenceI* a = f.make(3);
  ZovsSequenceI* b = f.make(3);
  ZovsSequenceI* c = f.make(3);
  f.m.make<ZovsSameSequenceI>(a, b, true);
  f.m.make<ZovsSameSequenceI>(c, b, true);
  f.go();
  ZovsDemandI* d = c->getNode(c->getInterval(1));
  f.ct(c)->rankLastInDecision(d, f.ct(c)->nextFreeLastPosition(), 32);
  f.propagate();
  EXPECT_TRUE(ZovsIsRankedLast(d));
  EXPECT_TRUE(ZovsIsRankedLast(a->getNode(a->getInterval(1))));
  EXPECT_TRUE(ZovsIsRankedLast(b->getNode(b->getInterval(1))));
}

// Pair arrays that name one interval of the second sequence twice: its first pair is kept.
TEST(SameSubSequence, AnIntervalNamedTwiceKeepsOnePair) {
  SameSeqFixture f;
  ZovsSequenceI* s1 = f.make(3);
  ZovsSequenceI* s2 = f.make(2);
  ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                s2->getInterval(0), s2->getInterval(0), s2->getInterval(1)};
  auto* r = f.m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
  f.go();
  auto* ct = f.m.make<ZovsSameSubSequenceI>(&f.m, r);
  f.m.add(ct);
  EXPECT_EQ(ct->getPairCount(), 2);
  const ZovsSameSubSequencePair* p = ct->getPair(2, s2->getNode(s2->getInterval(0))->getNodeIndex());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->first, s1->getInterval(0));
}

}  // namespace

namespace {

// s1 holds a, b, c present; s2 a', b', c' (b' and c' optional) and an unpaired present d'. The
// pair of a is common. Ranking a at one end of s1 while a' is unranked: b' and c', whose pairs would
// be common when present, come after (before) a' and cannot be the next at that end of s2. The scans
// from the sinks stop at b (its pair still open) and at the unpaired d'.
TEST(SameSubSequence, ACommonPairRankedInOneSequenceFiltersTheOther) {
  for (bool front : {true, false}) {
    SameSeqFixture f;
    ZovsSameSubSequenceI* ct = f.pairThree({1, 0, 0, 1});
    ZovsSequenceI* s1 = f.seqs[0];
    ZovsSequenceI* s2 = f.seqs[1];
    f.propagate();
    EXPECT_EQ(ct->getScanFlags(), ZovsSameSubSequenceI::Unpaired2);
    const ZovsPrecGraphI* g2 = f.ct(s2)->getGraph();
    auto free = [&](std::int64_t i) {
      const ZovsPrecGraphNode* node = g2->node(s2->getNode(s2->getInterval(i))->getNodeIndex());
      return front ? node->canBeFirst() : node->canBeLast();
    };
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(free(i)) << front << " " << i;
    f.m.pushState();
    ZovsDemandI* a = s1->getNode(s1->getInterval(0));
    if (front)
      f.ct(s1)->rankFirst(a);
    else
      f.ct(s1)->rankLastInDecision(a, f.ct(s1)->nextFreeLastPosition(), 32);
    f.propagate();
    const bool expected[4] = {true, false, false, true};
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ(free(i), expected[i]) << front << " " << i;
    f.m.popState();
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(free(i)) << front << " " << i;
  }
}

}  // namespace

namespace {

// s1 holds a, b, c; s2 a', b', c' and an unpaired optional d', with a' and b' before c' and a' before
// d' in s2. The intervals that can be first in s2, a' and b', are both in common pairs not ranked in
// s1: c', which cannot be first in s2, follows one of them, so c cannot be first in s1 (without the
// precedences nothing is known).
TEST(SameSubSequence, TheFirstCommonPairsOfOneSequenceFilterTheOther) {
  for (bool ordered : {false, true}) {
    SameSeqFixture f;
    ZovsSequenceI* s1 = f.make(3);
    ZovsSequenceI* s2 = f.make(4, {1, 1, 1, 0});
    ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                  s2->getInterval(0), s2->getInterval(1), s2->getInterval(2)};
    auto* r = f.m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
    auto before = [&](std::int64_t i, std::int64_t j) {
      f.ct(s2)->addPrecedence(s2->getNode(s2->getInterval(i)), s2->getNode(s2->getInterval(j)));
    };
    if (ordered) {
      before(0, 2);
      before(1, 2);
      before(0, 3);
    }
    f.go();
    f.propagate();
    EXPECT_FALSE(r->isStrict());
    const ZovsPrecGraphI* g1 = f.ct(s1)->getGraph();
    for (std::int64_t i : {0, 1, 2}) {
      const ZovsPrecGraphNode* node = g1->node(s1->getNode(s1->getInterval(i))->getNodeIndex());
      EXPECT_FALSE(node->isRanked()) << ordered << " " << i;
      EXPECT_EQ(node->canBeFirst(), !ordered || i != 2) << ordered << " " << i;
      EXPECT_TRUE(node->canBeLast()) << ordered << " " << i;
    }
  }
}

}  // namespace

namespace {

// s1 holds a, b, c and an unpaired e; s2 a', b', c' and an unpaired d'; all present but d', which
// is made absent in some rows. With s2 ranked from one end and s1 not ranked: a common pair present
// and unranked in s2 comes before (after) s2's other chain, whose pairs then cannot be next at that
// end of s1; without one (d' can be next and has no pair), the first common pair of s2's other chain
// bounds the pairs past it.
TEST(SameSubSequence, TheOtherChainOfOneSequenceFiltersTheOther) {
  struct Row {
    const char* what;
    bool front;    // s1 filtered at its front (s2 ranked last) or at its back (s2 ranked first)
    V ranked;      // positions of s2 ranked at the other end, in order
    bool dAbsent;  // d' absent
    bool free[4];  // whether a, b, c, e can still be next at that end of s1
  };
  const Row rows[] = {
      {"an unranked common pair before the ranked-last chain", true, {2}, true, {true, true, false, true}},
      {"an unranked common pair after the ranked-first chain", false, {0}, true, {false, true, true, true}},
      {"the start of the ranked-last chain", true, {2, 1, 0}, false, {true, false, false, true}},
      {"the end of the ranked-first chain", false, {0, 1, 2}, false, {false, false, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SameSeqFixture f;
    ZovsSequenceI* s1 = f.make(4);
    ZovsSequenceI* s2 = f.make(4, {1, 1, 1, row.dAbsent ? 0 : 1});
    ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                  s2->getInterval(0), s2->getInterval(1), s2->getInterval(2)};
    f.m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
    f.go();
    if (row.dAbsent) {
      ASSERT_NO_THROW(s2->getInterval(3)->setPresence(false, 10, 32));
    }
    ASSERT_NO_THROW(f.propagate());
    const ZovsPrecGraphI* g1 = f.ct(s1)->getGraph();
    auto node = [&](std::int64_t i) { return g1->node(s1->getNode(s1->getInterval(i))->getNodeIndex()); };
    auto free = [&](std::int64_t i) { return row.front ? node(i)->canBeFirst() : node(i)->canBeLast(); };
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(free(i)) << i;
    for (std::int64_t i : row.ranked) {
      ZovsDemandI* d = s2->getNode(s2->getInterval(i));
      if (row.front)
        f.ct(s2)->rankLastInDecision(d, f.ct(s2)->nextFreeLastPosition(), 32);
      else
        f.ct(s2)->rankFirst(d);
      ASSERT_NO_THROW(f.propagate()) << i;
    }
    for (std::int64_t i = 0; i < 4; ++i) {
      EXPECT_EQ(free(i), row.free[static_cast<std::size_t>(i)]) << i;
      EXPECT_FALSE(node(i)->isRanked()) << i;
    }
  }
}

}  // namespace

// The order checks of a newly ranked pair stop at the common head: the pair comparisons they make
// grow with the number of pairs, not with its square. At every size, s1 ranks a then b, s2 ranks b
// first, and a (optional in s2) is taken out of s2.
// Runs a count at three sizes a factor 4 apart: it must grow about linearly (quadratic would make
// it 16 times as large each time).
static void sameSeqExpectLinear(const std::function<std::int64_t(SameSeqFixture&, std::int64_t)>& count) {
  const std::int64_t sizes[3] = {10, 40, 160};
  std::int64_t counts[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    SameSeqFixture f;
    counts[k] = count(f, sizes[k]);
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_LE(counts[1], 5 * counts[0]) << counts[0] << " " << counts[1];
  EXPECT_LE(counts[2], 5 * counts[1]) << counts[1] << " " << counts[2];
}

TEST(SameSubSequence, OrderChecksGrowWithThePairs) {
  sameSeqExpectLinear([](SameSeqFixture& f, std::int64_t n) {
    ZovsSameSubSequenceI* ct = f.pairAll(n, true);
    ZovsSequenceI* seqs[2] = {f.seqs[0], f.seqs[1]};
    EXPECT_EQ(ct->getPairCount(), n);
    f.rankFirst(seqs[0], 0);
    f.rankFirst(seqs[0], 1);
    f.rankFirst(seqs[1], 1);
    EXPECT_TRUE(seqs[1]->getInterval(0)->isAbsent()) << n;
    return ct->getOrderComparisonCount();
  });
}

namespace {

// s1 ranks its paired intervals first (all of them, or all but an optional one); s2 pairs them in
// order and ranks its unpaired d' last, before or after. The intervals that can be last in s1 say
// nothing about s2 while none of them is present (here there are none, or only an optional one):
// the last pair ranked in s1 may still come right before d' in s2.
TEST(SameSubSequence, CandidatesThatMayAllBeAbsentFilterNothing) {
  struct Row {
    const char* what;
    V status1;          // a, b, c in s1
    V ranked1;          // positions of s1 ranked first, in order
    std::int64_t free;  // the position of s2 that must still be able to come last before d'
    bool dBefore;       // d' is ranked before s1
  };
  const Row rows[] = {
      {"s1 ranked whole: no interval can be last", {1, 1, 1}, {0, 1, 2}, 2, false},
      {"s1 ranked whole after d'", {1, 1, 1}, {0, 1, 2}, 2, true},
      {"the last interval of s1 optional and unranked", {1, 1, 0}, {0, 1}, 1, true},
      {"the last interval of s1 optional and unranked, d' last", {1, 1, 0}, {0, 1}, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SameSeqFixture f;
    ZovsSequenceI* s1 = f.make(3, row.status1);
    ZovsSequenceI* s2 = f.make(4);
    ZovsIntervalVarI* pairs[6] = {s1->getInterval(0), s1->getInterval(1), s1->getInterval(2),
                                  s2->getInterval(0), s2->getInterval(1), s2->getInterval(2)};
    f.m.make<ZovsSameSequenceI>(s1, s2, 3, pairs, false);
    f.go();
    ASSERT_NO_THROW(f.propagate());
    ZovsDemandI* d = s2->getNode(s2->getInterval(3));
    auto rankD = [&] {
      f.ct(s2)->rankLastInDecision(d, f.ct(s2)->nextFreeLastPosition(), 32);
      f.propagate();
    };
    if (row.dBefore) {
      ASSERT_NO_THROW(rankD());
    }
    for (std::int64_t i : row.ranked1)
      if (!ZovsIsRankedFirst(s1->getNode(s1->getInterval(i)))) {
        ASSERT_NO_THROW(f.rankFirst(s1, i)) << i;
      }
    if (!row.dBefore) {
      ASSERT_NO_THROW(rankD());
    }
    ZovsDemandI* x = s2->getNode(s2->getInterval(row.free));
    const ZovsPrecGraphNode* node = f.ct(s2)->getGraph()->node(x->getNodeIndex());
    // The graph may have ranked it already, the others being unable to come last.
    EXPECT_TRUE(node->isRankedLast() || node->canBeLast());
    if (!node->isRankedLast()) {
      EXPECT_FALSE(f.fails([&] { f.ct(s2)->rankLastInDecision(x, f.ct(s2)->nextFreeLastPosition(), 32); }));
    }
  }
}

// The scans of the ranked chains go on from where the last one stopped and their order checks stop
// at the common head (tail): ranking both sequences alike, half from the front and half from the
// back, visits a number of nodes that grows with the pairs, not with their square.
TEST(SameSubSequence, ChainScansGrowWithThePairs) {
  sameSeqExpectLinear([](SameSeqFixture& f, std::int64_t n) {
    ZovsSameSubSequenceI* ct = f.pairAll(n, false);
    ZovsSequenceI* seqs[2] = {f.seqs[0], f.seqs[1]};
    EXPECT_EQ(ct->getPairCount(), n);
    const std::int64_t before = ct->getScanStepCount();
    for (std::int64_t i = 0; i < n / 2; ++i)
      for (ZovsSequenceI* q : seqs) EXPECT_NO_THROW(f.rankFirst(q, i)) << n << " " << i;
    for (std::int64_t i = n - 1; i >= n / 2; --i)
      for (ZovsSequenceI* q : seqs) {
        ZovsDemandI* d = q->getNode(q->getInterval(i));
        if (ZovsIsRankedFirst(d) || ZovsIsRankedLast(d)) continue;
        EXPECT_NO_THROW({
          f.ct(q)->rankLastInDecision(d, f.ct(q)->nextFreeLastPosition(), 32);
          f.propagate();
        }) << n
           << " " << i;
      }
    // The last unranked pair was ranked by the graphs: head and tail meet there.
    EXPECT_NE(ct->getCommonEnd(true), nullptr);
    EXPECT_NE(ct->getCommonEnd(false), nullptr);
    return ct->getScanStepCount() - before;
  });
}

}  // namespace
