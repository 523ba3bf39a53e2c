/*
 * Compares the solutions the engine finds for a sequence constraint with those a plain predicate
 * accepts, over several shapes and the levels 0 to 3, and then checks details that enumeration
 * can't show. The random tests lay out each instance as n sequence variables followed by two
 * cards, and both the constraint maker and the predicate rely on that order. The fixture tests
 * build constraints by hand and look at their runs, their levels and the errors thrown for bad
 * sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/cardinality/sequence.h"
#include "zovp/kernel/cp_exceptions.h"

namespace {

using brute::Assignment;
using brute::Domain;
using brute::Instance;
using Cs = std::vector<ZovKSRConstraintI*>;

// The predicate names both entries by position, so a longer list needs a change there as well as
// another card in the arrays built below.
const std::vector<std::int64_t> Listed = {1, 3};

struct SequenceShape {
  int n;
  std::int64_t width, lo, hi;
};

// Every window of the width between lo and hi listed values, windows that reach past either end
// counting their outside positions as free; each card counts its value.
bool holds(const SequenceShape& s, const Assignment& a) {
  auto listed = [&](std::int64_t v) { return v == Listed[0] || v == Listed[1]; };
  // Starts below zero give the windows that hang over the left end. With n = 5 and width 3 they
  // run from -2, which covers position 0 alone, to 4, which covers position 4 alone.
  for (std::int64_t start = 1 - s.width; start < s.n; ++start) {
    std::int64_t from = std::max<std::int64_t>(0, start), to = std::min<std::int64_t>(s.n, start + s.width);
    std::int64_t count = 0;
    for (std::int64_t i = from; i < to; ++i) count += listed(a[static_cast<std::size_t>(i)]);
    // The upper bound looks at real positions, while the lower bound lets each outside position
    // stand for a listed value. At start -2 with width 3 there are two such positions, so lo = 1
    // can't be missed there.
    if (count > s.hi || count + s.width - (to - from) < s.lo) return false;
  }
  for (std::size_t j = 0; j < Listed.size(); ++j) {
    std::int64_t count = 0;
    for (int i = 0; i < s.n; ++i) count += a[static_cast<std::size_t>(i)] == Listed[j];
    if (a[static_cast<std::size_t>(s.n) + j] != count) return false;
  }
  return true;
}

// At every level, on long and short sequences (a width of n + 1 and of n + 2 - 1 = n + 1 included).
TEST(SequenceTest, SolutionsAgreeWithEnumerationAtEveryLevel) {
  const SequenceShape shapes[] = {{5, 3, 1, 2}, {5, 2, 1, 1}, {5, 4, 2, 3}, {4, 5, 1, 2}, {4, 1, 0, 1}, {5, 3, 0, 3}};
  std::uint64_t seed = 100;
  for (const SequenceShape& s : shapes)
    for (std::int64_t level = 0; level <= 3; ++level) {
      std::string name =
          "sequence n=" + std::to_string(s.n) + " w=" + std::to_string(s.width) + " level=" + std::to_string(level);
      // Cards share the domain 0 .. 3 with the sequence, so an assignment with four equal listed
      // values has no matching card and isn't a solution.
      brute::Family f{name.c_str(),
                      s.n + 2,
                      0,
                      3,
                      [s, level](ZovManagerI& m, const brute::Vars& v, const Instance&) {
                        return Cs{ZovKSRMakeSequence(s.lo, s.hi, s.width, makeArray(m, v, 0, s.n),
                                                     makeValues(m, Listed), makeArray(m, v, s.n, 2), level)};
                      },
                      [s](const Assignment& a, const Instance&) { return holds(s, a); },
                      brute::Level::None,
                      {}};
      brute::check(f, 12, seed++);
      brute::checkEveryWay(f, 3, seed + 90001);
    }
}

// The links between windows shifted by one only add pruning: at level 3 the first propagation
// leaves subsets of the level-2 domains.
TEST(SequenceTest, LevelThreePrunesAtLeastAsMuchAsLevelTwo) {
  const SequenceShape s{6, 3, 1, 2};
  std::mt19937_64 rng(7);
  for (int k = 0; k < 60; ++k) {
    Instance inst = brute::randomInstance(rng, s.n + 2, 4, 0, 3);
    std::vector<int> order(static_cast<std::size_t>(s.n + 2));
    for (int i = 0; i < s.n + 2; ++i) order[static_cast<std::size_t>(i)] = i;
    brute::EngineRun runs[2];
    for (std::int64_t level : {2, 3})
      runs[level - 2] = brute::solve(
          inst,
          [&](ZovManagerI& m, const brute::Vars& v, const Instance&) {
            return Cs{ZovKSRMakeSequence(s.lo, s.hi, s.width, makeArray(m, v, 0, s.n), makeValues(m, Listed),
                                         makeArray(m, v, s.n, 2), level)};
          },
          order, false);
    // Stronger pruning may cut failing branches early but must not lose or add a solution.
    ASSERT_EQ(runs[0].solutions, runs[1].solutions) << brute::describe(inst);
    // A root failure at level 3 counts as the empty set, a subset of whatever level 2 left, so
    // there is nothing more to compare.
    if (runs[1].rootFailed) continue;
    ASSERT_FALSE(runs[0].rootFailed);
    for (std::size_t i = 0; i < runs[0].rootDomains.size(); ++i) {
      const Domain &weak = runs[0].rootDomains[i], &strong = runs[1].rootDomains[i];
      // std::includes needs both ranges sorted and asks whether the first holds the whole second
      // one, so the weaker level's domain goes first.
      EXPECT_TRUE(std::includes(weak.begin(), weak.end(), strong.begin(), strong.end())) << brute::describe(inst);
    }
  }
}

class SequenceCases : public ::testing::Test {
protected:
  SequenceCases() { m.leaveEditMode(); }
  // n variables over [0, 9] and two cards over [0, n].
  ZovKSRSequenceConstraintI* make(int n, std::int64_t width, std::int64_t lo, std::int64_t hi, std::int64_t level) {
    ZovKSRIntVarArray vars(&m, n, 0, 9);
    ZovKSRIntVarArray cards(&m, 2, 0, n);
    return static_cast<ZovKSRSequenceConstraintI*>(
        ZovKSRMakeSequence(lo, hi, width, vars, makeValues(m, {1, 2}), cards, level));
  }
  ZovManagerI m;
};

TEST_F(SequenceCases, RunsOfEveryShift) {
  ZovKSRSequenceConstraintI* c = make(5, 3, 1, 2, 2);
  m.add(c);
  // (start, length) of the runs of shifts 0, 1 and 2.
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> expected = {
      {{0, 3}, {3, 2}}, {{0, 1}, {1, 3}, {4, 1}}, {{0, 2}, {2, 3}}};
  // Shift p starts with a run of p variables, goes on in steps of the width and ends with what is
  // left. Shift 2 of five variables is 2 + 3 and has no remainder; shift 1 is 1 + 3 + 1.
  for (std::int64_t p = 0; p < 3; ++p) {
    ASSERT_EQ(c->getChunkCount(p), static_cast<std::int64_t>(expected[static_cast<std::size_t>(p)].size()));
    for (std::int64_t k = 0; k < c->getChunkCount(p); ++k) {
      const auto& chunk = c->getChunk(p, k);
      EXPECT_EQ(std::make_pair(chunk.start, chunk.length), expected[static_cast<std::size_t>(p)][k]);
      // Every variable's maximum is 9: the abstract values of a shift are 10, 11, 12, ...
      EXPECT_EQ(chunk.value, 10 + k);
    }
  }
  // A full window counts [w - hi, w - lo] variables off the list; a leading run of one [0, w - lo].
  EXPECT_EQ(c->getChunk(1, 1).count->getMin(), 1);
  EXPECT_EQ(c->getChunk(1, 1).count->getMax(), 2);
  EXPECT_EQ(c->getChunk(1, 0).count->getMin(), 0);
  // w - lo is 2 here, but a run of one variable can't have more than one off the list.
  EXPECT_EQ(c->getChunk(1, 0).count->getMax(), 1);
}

TEST_F(SequenceCases, WidthUpToOneBeyondTheSequence) {
  ZovKSRSequenceConstraintI* c = make(4, 5, 1, 2, 1);
  m.add(c);
  EXPECT_EQ(c->getChunkCount(4), 1);
  EXPECT_EQ(c->getChunk(4, 0).length, 4);
  try {
    m.add(make(4, 6, 1, 2, 1));
    FAIL() << "a width of n + 2 posts";
  } catch (const KivCP::WrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Bad index/size when extracting an ZovIntVarArray");
  }
}

TEST_F(SequenceCases, LevelsOutsideTheScaleAreRefusedAtPost) {
  for (std::int64_t level : {-1, 4}) {
    ZovManagerI fresh;
    fresh.leaveEditMode();
    try {
      fresh.add(ZovKSRMakeSequence(0, 1, 2, ZovKSRIntVarArray(&fresh, 4, 0, 9), makeValues(fresh, {1}),
                                   ZovKSRIntVarArray(&fresh, 1, 0, 4), level));
      FAIL() << level;
    } catch (const KivCP::WrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "Bad inference level on constraint");
    }
  }
  // A width of zero is refused while the constraint is being made, with no m.add needed.
  EXPECT_THROW(make(4, 0, 0, 1, 1), KivCP::WrongUsage);
}

TEST_F(SequenceCases, RaisingThePostedLevelRaisesTheDistributes) {
  // The distribute constraints follow the raise; lowering afterwards is refused.
  ZovKSRSequenceConstraintI* c = make(6, 3, 1, 1, 2);
  m.add(c);
  EXPECT_EQ(c->getInferenceLevel(), 2);
  c->setInferenceLevel(3);
  EXPECT_EQ(c->getInferenceLevel(), 3);
  for (auto* f = c->getFirstFilter(); f; f = f->getNextFilter()) EXPECT_EQ(f->getInferenceLevel(), 3);
  try {
    c->setInferenceLevel(2);
    FAIL();
  } catch (const KivCP::WrongContext& e) {
    EXPECT_STREQ(e.getMessage(), "Cannot change inference level on constraint");
  }
}

TEST_F(SequenceCases, ExtractingOutsideTheArrayThrows) {
  ZovKSRIntVarArray vars(&m, 3, 0, 1);
  EXPECT_EQ(ZovKSRExtractVars(vars, 1, 2)[1], vars[2]);
  // Start -1 fails on the index itself; start 2 is a valid index, but 2 + 2 = 4 runs past the
  // three variables, hence the other message.
  struct Row {
    std::int64_t start, count;
    const char* message;
  } rows[] = {{-1, 1, "Bad index when extracting an ZovIntVarArray"},
              {2, 2, "Bad index/size when extracting an ZovIntVarArray"}};
  for (const Row& r : rows) {
    try {
      ZovKSRExtractVars(vars, r.start, r.count);
      FAIL() << r.start;
    } catch (const KivCP::WrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), r.message);
    }
  }
}

}  // namespace
