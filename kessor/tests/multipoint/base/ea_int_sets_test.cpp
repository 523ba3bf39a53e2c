#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "kiv/env.h"
#include "multipoint/base/multipoint_test_support.h"
#include "test_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

class EaIntSetsTestSeeded : public KivRandomBaseI {
public:
  explicit EaIntSetsTestSeeded(unsigned seed) : rng_(seed) {}
  KivNum nextDouble() override { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

private:
  std::mt19937_64 rng_;
};

TEST(MultipointEaIntSetsTest, KindsModesAndSizes) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovEAAnyIntSet flat = makeRange(&m, 0, 299999, true);
  ASSERT_EQ(flat.getKind(), ZovEAAnyIntSet::Flat);
  EXPECT_EQ(flat.getCount(), 300000);
  EXPECT_TRUE(flat.contains(299999));
  ZovEAAnyIntSet tree = makeRange(&m, 0, 300000, true);
  ASSERT_EQ(tree.getKind(), ZovEAAnyIntSet::Tree);
  EXPECT_EQ(tree.getCount(), 300001);
  EXPECT_EQ(makeRange(&m, 5, 4, true).getCount(), 0);

  std::int64_t repeated[] = {3, 1, 2, 2};
  ZovEAAnyIntSet ranged = makeFromValues(&m, 4, repeated, true);
  ZovEAIntSet* r = ranged.getFlat();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->isListMode());
  EXPECT_EQ(r->getOffset(), 1);
  EXPECT_EQ(r->getSize(), 3);
  EXPECT_EQ(r->getCount(), 3);
  // Scattered values go to list mode; a value between them has no position.
  std::int64_t apart[] = {0, 1000};
  ZovEAIntSet* listed = makeFromValues(&m, 2, apart, true).getFlat();
  ASSERT_TRUE(listed->isListMode());
  EXPECT_EQ(listed->getSize(), 2);
  EXPECT_FALSE(listed->contains(500));
  EXPECT_FALSE(listed->remove(500));
  EXPECT_EQ(listed->memberAfter(500, 0), 1000);
  EXPECT_EQ(listed->getMax(), 1000);
  // Gaps of a range-mode set made full are not members.
  std::int64_t gaps[] = {10, 12, 15};
  ZovEAIntSet* gapped = makeFromValues(&m, 3, gaps, true).getFlat();
  EXPECT_EQ(gapped->getCount(), 3);
  EXPECT_FALSE(gapped->contains(11));
  EXPECT_FALSE(gapped->remove(99));
  EXPECT_EQ(gapped->getCount(), 3);
  EXPECT_EQ(makeFromValues(&m, 0, nullptr, true).getCount(), 0);
  // Values spanning more than the threshold make a tree holding exactly them.
  std::int64_t wide[] = {-5, 400000, 7};
  ZovEAAnyIntSet wideSet = makeFromValues(&m, 3, wide, true);
  ASSERT_EQ(wideSet.getKind(), ZovEAAnyIntSet::Tree);
  EXPECT_EQ(wideSet.getCount(), 3);
  EXPECT_EQ(wideSet.getMin(), -5);
}

TEST(MultipointEaIntSetsTest, EmptySetsReportError72) {
  ZovManagerI m;
  m.leaveEditMode();
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovEAAnyIntSet flat = makeRange(&m, 0, 9, false);
  ZovEAAnyIntSet tree = makeRange(&m, 0, 400000, false);
  for (const ZovEAAnyIntSet& s : {flat, tree}) {
    try {
      s.getMin();
      ADD_FAILURE();
    } catch (const ReportedError& e) {
      EXPECT_EQ(e.code, 72);
    }
    ZovEAAnyIntSet::Iterator it(s);
    EXPECT_THROW(it.begin(), ReportedError);
  }
  EXPECT_THROW(flat.getFlat()->getMax(), ReportedError);
}

// Random operations on each kind and mode against std::set.
TEST(MultipointEaIntSetsTest, OperationsAgreeWithAnOrderedSet) {
  MpEnv guard;
  KivCP cp(guard.env);
  // A small threshold so that trees are exercised on small ranges.
  ZovManagerI* m = cp.getImpl()->getManager();
  EXPECT_EQ(ZovEAIntSetThreshold(m), 300000);
  cp.getImpl()->setParameter(ZovParamMultiPointIntSetCompressionThreshold, 50, true);
  ASSERT_EQ(ZovEAIntSetThreshold(m), 50);
  std::mt19937_64 rng(151);
  EaIntSetsTestSeeded generator(151);
  std::vector<std::int64_t> listValues = {-300, 7, 8, 2000, 9000};
  struct Case {
    ZovEAAnyIntSet set;
    std::int64_t lo, hi;
    std::set<std::int64_t> model;
  };
  std::vector<Case> cases;
  cases.push_back({makeRange(m, -20, 20, true), -20, 20, {}});
  cases.push_back({makeRange(m, 100, 400, false), 100, 400, {}});
  cases.push_back({makeFromValues(m, 5, listValues.data(), true), -300, 9000, {}});
  ASSERT_EQ(cases[0].set.getKind(), ZovEAAnyIntSet::Flat);
  ASSERT_EQ(cases[1].set.getKind(), ZovEAAnyIntSet::Tree);
  ASSERT_TRUE(cases[2].set.getKind() == ZovEAAnyIntSet::Tree);
  for (std::int64_t v = -20; v <= 20; ++v) cases[0].model.insert(v);
  cases[2].model.insert(listValues.begin(), listValues.end());
  // A list-mode flat set under the default threshold (a manager without solver).
  ZovManagerI plain;
  plain.leaveEditMode();
  cases.push_back({makeFromValues(&plain, 5, listValues.data(), true), -300, 9000, {}});
  ASSERT_TRUE(cases[3].set.getFlat()->isListMode());
  cases[3].model.insert(listValues.begin(), listValues.end());
  for (Case& c : cases) {
    std::vector<std::int64_t> candidates;
    if (c.hi - c.lo < 1000)
      for (std::int64_t v = c.lo - 2; v <= c.hi + 2; ++v) candidates.push_back(v);
    else
      candidates = {-301, -300, 0, 7, 8, 9, 2000, 8999, 9000, 9001};
    for (int step = 0; step < 600; ++step) {
      std::int64_t v = candidates[rng() % candidates.size()];
      bool inUniverse =
          c.set.getKind() == ZovEAAnyIntSet::Tree ? c.lo <= v && v <= c.hi : c.set.getFlat()->positionOf(v) >= 0;
      switch (rng() % 3) {
        case 0:
          EXPECT_EQ(c.set.add(v), inUniverse && c.model.insert(v).second) << v;
          break;
        case 1:
          EXPECT_EQ(c.set.remove(v), c.model.erase(v) == 1) << v;
          break;
        default:
          EXPECT_EQ(c.set.contains(v), c.model.count(v) == 1) << v;
      }
      ASSERT_EQ(c.set.getCount(), static_cast<std::int64_t>(c.model.size()));
      if (c.model.empty()) continue;
      EXPECT_EQ(c.set.getMin(), *c.model.begin());
      std::int64_t drawn = c.set.randomMember(&generator);
      EXPECT_EQ(c.model.count(drawn), 1u) << drawn;
      std::int64_t k = static_cast<std::int64_t>(rng() % c.model.size());
      EXPECT_EQ(c.set.memberAfter(*c.model.begin(), k), *std::next(c.model.begin(), k));
    }
    if (c.model.empty()) continue;
    std::vector<std::int64_t> walked;
    ZovEAAnyIntSet::Iterator it(c.set);
    for (it.begin(); it.ok(); it.next()) walked.push_back(*it);
    EXPECT_EQ(walked, std::vector<std::int64_t>(c.model.begin(), c.model.end()));
  }
  cp.end();
}

TEST(MultipointEaIntSetsTest, RandomMembersByRejectionOrWalk) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t five[] = {5};
  MpScriptedGenerator once({0.3});
  EXPECT_EQ(makeFromValues(&m, 1, five, true).randomMember(&once), 5);
  EXPECT_EQ(once.draws, 1u);
  // A range missing one value: dense, so drawn by rejection (the first draw hits 4, missing).
  ZovEAAnyIntSet range = makeRange(&m, 0, 9, true);
  range.remove(4);
  MpScriptedGenerator reject({0.45, 0.61});
  EXPECT_EQ(range.randomMember(&reject), 6);
  EXPECT_EQ(reject.draws, 2u);
  // Two members far apart: the walk, k from one draw.
  std::int64_t apart[] = {0, 1000};
  MpScriptedGenerator walk({0.7});
  EXPECT_EQ(makeFromValues(&m, 2, apart, true).randomMember(&walk), 1000);
  EXPECT_EQ(walk.draws, 1u);
}

}  // namespace
