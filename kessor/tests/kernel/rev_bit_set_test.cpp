// The reversible bit set: membership, removal, the next and previous members against a plain
// model of the set, across word boundaries, and the restoration on backtracking with one trail
// entry per changed word and choice point.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/rev_bit_set.h"

namespace {

// Both queries include the value itself: lower_bound finds the first member at or above v, and
// upper_bound stepped back once finds the last at or below it. Where there is none, the set must
// answer one past its range, getMax() + 1 or getMin() - 1. Probing two values beyond each end
// checks out-of-range arguments too.
void revBitSetExpectSame(const ZovRevBitSet& s, const std::set<std::int64_t>& model) {
  EXPECT_EQ(s.getSize(), static_cast<std::int64_t>(model.size()));
  for (std::int64_t v = s.getMin() - 2; v <= s.getMax() + 2; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(s.contains(v), model.count(v) == 1);
    auto next = model.lower_bound(v);
    EXPECT_EQ(s.nextMember(v), next == model.end() ? s.getMax() + 1 : *next);
    auto after = model.upper_bound(v);
    EXPECT_EQ(s.previousMember(v), after == model.begin() ? s.getMin() - 1 : *std::prev(after));
  }
}

TEST(RevBitSet, FullAndEmptyRanges) {
  ZovManagerI m;
  struct Row {
    std::int64_t min, max;
    bool full;
  };
  // The ranges hold 1, 64, 128, 128, 0 and 128 values. For the empty range 10..9, firstMember()
  // must give 10 and lastMember() 9, even though full is set.
  const Row rows[] = {{0, 0, true}, {-5, 58, true}, {3, 130, true}, {3, 130, false}, {10, 9, true}, {-64, 63, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.min) + ".." + std::to_string(r.max));
    auto* s = m.make<ZovRevBitSet>(&m, r.min, r.max, r.full);
    std::set<std::int64_t> model;
    if (r.full)
      for (std::int64_t v = r.min; v <= r.max; ++v) model.insert(v);
    revBitSetExpectSame(*s, model);
    EXPECT_EQ(s->isEmpty(), model.empty());
    EXPECT_EQ(s->firstMember(), model.empty() ? r.max + 1 : *model.begin());
    EXPECT_EQ(s->lastMember(), model.empty() ? r.min - 1 : *model.rbegin());
  }
}

TEST(RevBitSet, RemovalsAgreeWithASetAndBacktrack) {
  ZovManagerI m;
  m.leaveEditMode();
  std::mt19937_64 rng(5);
  auto* s = m.make<ZovRevBitSet>(&m, -7, 200, true);
  std::set<std::int64_t> model;
  for (std::int64_t v = -7; v <= 200; ++v) model.insert(v);
  std::vector<std::set<std::int64_t>> saved;
  for (int level = 0; level < 5; ++level) {
    // Saved before the push, so saved[level] is what the matching pop must bring back; the pops
    // therefore run from level 4 down to 0.
    saved.push_back(model);
    m.pushState();
    for (int k = 0; k < 30; ++k) {
      // Draws from -9 to 202, two values past each end of -7..200. Removing an outside value or
      // one already gone must return false, as erase returns 0 for it in the model.
      std::int64_t v = -9 + static_cast<std::int64_t>(rng() % 212);
      EXPECT_EQ(s->remove(v), model.erase(v) == 1);
    }
    revBitSetExpectSame(*s, model);
  }
  for (int level = 4; level >= 0; --level) {
    m.popState();
    model = saved[static_cast<std::size_t>(level)];
    revBitSetExpectSame(*s, model);
  }
}

// Two removals from one word between two choice points save that word once (and the count once).
TEST(RevBitSet, OneTrailEntryPerWordAndChoicePoint) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* s = m.make<ZovRevBitSet>(&m, 0, 127, true);
  m.pushState();
  const std::uint64_t before = m.getTrail()->getIndex();
  EXPECT_TRUE(s->remove(1));
  const std::uint64_t one = m.getTrail()->getIndex();
  EXPECT_TRUE(s->remove(2));
  EXPECT_FALSE(s->remove(2));
  // Neither the second removal nor the repeated one moved the trail; 100 lies in another word, so
  // its removal must.
  EXPECT_EQ(m.getTrail()->getIndex(), one);
  EXPECT_GT(one, before);
  EXPECT_TRUE(s->remove(100));
  EXPECT_GT(m.getTrail()->getIndex(), one);
  EXPECT_EQ(s->getSize(), 125);
  m.popState();
  EXPECT_EQ(s->getSize(), 128);
  EXPECT_TRUE(s->contains(1) && s->contains(2) && s->contains(100));
}

}  // namespace
