/*
 * Tests the constraint that keeps all pairs of variables at least k apart, and its opposite. The
 * family table pairs posters with the allApart predicate and is checked against enumeration, first
 * on small domains and then with one variable widened. The other tests use a small fixture to look
 * at single effects: bounds after posting, the blocks of the partition, level changes and display.
 * Golomb rulers close the set as whole searches with known lengths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "golomb_model.h"
#include "zovp/constraints/cardinality/global_min_distance.h"
#include "zovp/kessor.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// k from the first constant: 0 to 3.
std::int64_t kOf(const Instance& i) { return std::llabs(i.constants[0]) % 4; }

// Holds when each pair differs by k or more: (0, 3, 5) passes for k = 2 and fails for k = 3
// because of 3 and 5. With k = 0 no pair can fail.
bool allApart(const Assignment& a, std::int64_t k) {
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = i + 1; j < a.size(); ++j)
      if (std::llabs(a[i] - a[j]) < k) return false;
  return true;
}

ZovKSRIntVarArray arrayOf(ZovManagerI& m, const Vars& v) {
  ZovKSRIntVarArray a(&m, static_cast<std::int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a[static_cast<std::int64_t>(i)] = v[i];
  return a;
}

template <int Level>
Cs global(ZovManagerI& m, const Vars& v, const Instance& i) {
  return Cs{ZovKSRMakeAllMinDistance(arrayOf(m, v), kOf(i), Level)};
}

// For k = 0 the maker returns the true constraint, so its opposite must have no solution; the
// predicate in the table asks for k > 0 to match.
template <int Level>
Cs opposite(ZovManagerI& m, const Vars& v, const Instance& i) {
  return Cs{ZovKSRMakeAllMinDistance(arrayOf(m, v), kOf(i), Level)->getOpposite()};
}

// The global constraint at every level and its opposite, over 3 and 4 variables with holes.
const Family families[] = {
    {"level 0",
     4,
     -3,
     5,
     global<0>,
     [](const Assignment& a, const Instance& i) { return allApart(a, kOf(i)); },
     Level::None,
     {}},
    {"level 1",
     4,
     -3,
     5,
     global<1>,
     [](const Assignment& a, const Instance& i) { return allApart(a, kOf(i)); },
     Level::None,
     {}},
    {"level 2",
     3,
     -2,
     6,
     global<2>,
     [](const Assignment& a, const Instance& i) { return allApart(a, kOf(i)); },
     Level::None,
     {}},
    {"level 3",
     4,
     -3,
     5,
     global<3>,
     [](const Assignment& a, const Instance& i) { return allApart(a, kOf(i)); },
     Level::None,
     {}},
    {"opposite",
     3,
     -3,
     5,
     opposite<1>,
     [](const Assignment& a, const Instance& i) { return kOf(i) > 0 && !allApart(a, kOf(i)); },
     Level::None,
     {}},
};

TEST(GlobalMinDistanceTest, AgreesWithEnumerationAtEveryLevel) {
  std::uint64_t seed = 71;
  for (const Family& f : families) {
    brute::check(f, sized(50, 200), seed++);
    // The call above has already raised seed, so the first family uses 71, 90073 and 72, and each
    // family moves on by two.
    brute::checkEveryWay(f, sized(3, 8), seed + 90001);
    brute::check(f, sized(10, 40), seed++, true);
  }
}

struct GlobalMinDistanceFixture {
  ZovManagerI m;
  GlobalMinDistanceFixture() { m.leaveEditMode(); }
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(&m, lo, hi).getImpl(); }
  ZovKSRIntVarArray array(std::vector<ZovKSRIntVarI*> v) { return arrayOf(m, v); }
};

// Each variable in turn posted over the whole integer range, then tied to its small domain.
TEST(GlobalMinDistanceTest, WidestVariableAgreesWithEnumerationAtEveryLevel) {
  std::uint64_t seed = 171;
  for (const Family& f : families)
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(f.name) + ", variable " + std::to_string(i));
      brute::check(brute::widened(f, i), sized(10, 30), seed++);
    }
}

TEST(GlobalMinDistanceTest, NonPositiveDistanceIsTrue) {
  GlobalMinDistanceFixture f;
  ZovKSRIntVarArray a = f.array({f.var(0, 3), f.var(0, 3)});
  // The maker hands back the manager's own true constraint here, so the downcasts to
  // ZovKSRGlobalMinDistanceI in the tests below need a positive distance.
  EXPECT_EQ(ZovKSRMakeAllMinDistance(a, 0, 1), f.m.getTrueConstraint());
  EXPECT_EQ(ZovKSRMakeAllMinDistance(a, -2, 1), f.m.getTrueConstraint());
}

TEST(GlobalMinDistanceTest, CompulsoryWindowLeavesTheOthers) {
  GlobalMinDistanceFixture f;
  ZovKSRIntVarI* y = f.var(0, 10);
  ZovKSRIntVarI* z = f.var(0, 10);
  // A value v of the first variable bars v - 2 to v + 2 to the others. For v = 0, 1 and 2 these
  // ranges share [0, 2], so y and z start at 3 although the variable is still unbound.
  f.m.add(ZovKSRMakeAllMinDistance(f.array({f.var(0, 2), y, z}), 3, 0));
  EXPECT_EQ(y->getMin(), 3);
  EXPECT_EQ(z->getMin(), 3);
}

TEST(GlobalMinDistanceTest, PartitionElementsFollowTheGaps) {
  struct Case {
    std::vector<std::int64_t> values;
    std::int32_t level;
    std::int64_t elements;
  };
  const Case cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
                        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 2},
                        {{0, 5, 10}, 1, 1},
                        {{0, 5, 10}, 3, 1}};
  for (const Case& c : cases) {
    GlobalMinDistanceFixture f;
    std::vector<ZovKSRIntVarI*> vars;
    for (int i = 0; i < 3; ++i)
      vars.push_back(
          ZovKSRIntVar(&f.m, ZovIntValues{c.values.data(), static_cast<std::int64_t>(c.values.size())}).getImpl());
    auto* g = static_cast<ZovKSRGlobalMinDistanceI*>(ZovKSRMakeAllMinDistance(f.array(vars), 3, c.level));
    f.m.add(g);
    std::int64_t n = 0;
    // Ends as the last element of the walk, which is also the first when the count is 1, as in
    // both cases with three values.
    ZovKSRMinDistanceEltOfPartitionI* first = nullptr;
    if (g->getPartition())
      for (ZovKSRConstraintWithFilterI* e = g->getPartition()->getFirstFilter(); e; e = e->getNextFilter(), ++n)
        first = static_cast<ZovKSRMinDistanceEltOfPartitionI*>(e);
    EXPECT_EQ(n, c.elements);
    if (c.values.size() == 3) {
      ASSERT_NE(first, nullptr);
      // Blocks [0, 2], [3, 5], [6, 8], [9, 11]: the values fall in three of them.
      EXPECT_EQ(first->getShift(), 1);
      // Only blocks that hold a value count, so [6, 8] is left out. Two values of one block differ
      // by at most 2, so at distance 3 no two variables may share a block.
      EXPECT_EQ(first->getBlockCount(), 3);
      EXPECT_EQ(first->lowest(first->blockOf(5)), 3);
      EXPECT_EQ(first->highest(first->blockOf(10)), 11);
    }
  }
}

// At distance 1 the blocks would be single values: the partition adds no element at any level.
TEST(GlobalMinDistanceTest, DistanceOneAddsNoElement) {
  for (std::int32_t level = 1; level <= 3; ++level) {
    GlobalMinDistanceFixture f;
    ZovKSRIntVarI* x = f.var(0, 2);
    ZovKSRIntVarI* y = f.var(0, 2);
    auto* g = static_cast<ZovKSRGlobalMinDistanceI*>(ZovKSRMakeAllMinDistance(f.array({x, y, f.var(0, 2)}), 1, level));
    f.m.add(g);
    ASSERT_NE(g->getPartition(), nullptr);
    EXPECT_EQ(g->getPartition()->getFirstFilter(), nullptr) << "level " << level;
    // The window alone keeps the values apart.
    x->setValue(1);
    EXPECT_FALSE(y->isInDomain(1));
  }
}

TEST(GlobalMinDistanceTest, ShiftedBlocks) {
  GlobalMinDistanceFixture f;
  std::vector<std::int64_t> values{0, 1, 2, 3, 4, 5, 6};
  ZovKSRIntVarI* x = ZovKSRIntVar(&f.m, ZovIntValues{values.data(), 7}).getImpl();
  // Built directly and not posted, as only the block arithmetic is tested. Shift 2 at distance 3
  // cuts the first block down to the value 0, and full blocks of three follow.
  ZovKSRMinDistanceEltOfPartitionI e(&f.m, ZovKSRVarList{1, &x}, ZovKSRIntArray(&f.m, 7, values.data()), 2, 3);
  const std::int64_t expected[][2] = {{0, 0}, {1, 3}, {4, 6}};
  for (std::int64_t b = 0; b < 3; ++b) {
    std::int64_t c = ZovKSRMinDistanceEltOfPartitionI::FirstBlock + b;
    EXPECT_EQ(e.lowest(c), expected[b][0]);
    EXPECT_EQ(e.highest(c), expected[b][1]);
    EXPECT_EQ(e.blockOf(expected[b][0]), c);
    EXPECT_EQ(e.blockOf(expected[b][1]), c);
  }
}

TEST(GlobalMinDistanceTest, OppositeWatchesOnePair) {
  GlobalMinDistanceFixture f;
  ZovKSRIntVarArray far = f.array({f.var(0, 1), f.var(10, 11)});
  // The nearest values, 1 and 10, are 9 apart, so no pair can come closer than 3 and posting
  // fails.
  EXPECT_THROW(f.m.add(ZovKSRMakeAllMinDistance(far, 3, 1)->getOpposite()), ZovKSRFailException);
  ZovKSRIntVarI* y = f.var(2, 11);
  f.m.add(ZovKSRMakeAllMinDistance(f.array({f.var(0, 1), y}), 3, 1)->getOpposite());
  y->setMin(3);
  // At minimum 3 the pair (1, 3) is still only 2 apart; at 4 the least distance is 3 and the
  // opposite cannot hold.
  EXPECT_THROW(y->setMin(4), ZovKSRFailException);
}

TEST(GlobalMinDistanceTest, LevelsAfterPosting) {
  GlobalMinDistanceFixture f;
  auto* g = static_cast<ZovKSRGlobalMinDistanceI*>(
      ZovKSRMakeAllMinDistance(f.array({f.var(0, 9), f.var(0, 9), f.var(0, 9)}), 2, 0));
  f.m.add(g);
  EXPECT_EQ(g->getPartition(), nullptr);
  // Raising the level of a posted constraint builds the partition on the spot and gives it the
  // same level. Going back down to 1 is refused.
  g->setInferenceLevel(2);
  ASSERT_NE(g->getPartition(), nullptr);
  EXPECT_EQ(g->getPartition()->getInferenceLevel(), 2);
  EXPECT_THROW(g->setInferenceLevel(1), KivCP::WrongContext);
  auto* bad = ZovKSRMakeAllMinDistance(f.array({f.var(0, 9), f.var(0, 9)}), 2, 4);
  // The maker accepts level 4; the wrong level is reported on posting.
  EXPECT_THROW(f.m.add(bad), KivCP::WrongUsage);
}

TEST(GlobalMinDistanceTest, Display) {
  GlobalMinDistanceFixture f;
  ZovKSRIntVarI* x = f.var(0, 3);
  ZovKSRIntVarI* y = f.var(0, 3);
  ZovKSRConstraintI* g = ZovKSRMakeAllMinDistance(f.array({x, y}), 2, 1);
  std::ostringstream got, want, vx, vy;
  g->display(got);
  x->display(vx);
  y->display(vy);
  // The text carries the constraint's address, so the expected string is built from g. A comma and
  // a space follow each variable, the last one too.
  want << "ZovAllMinDistance(" << static_cast<const void*>(g) << ") {k=2," << vx.str() << ", " << vy.str() << ", }";
  EXPECT_EQ(got.str(), want.str());
}

// Golomb rulers through the distance constraints: 6 marks (17) at every level, 8 marks (34).
TEST(GlobalMinDistanceTest, GolombRulers) {
  // The differences between a ruler's marks are all distinct: 0, 1, 4, 10, 12, 17 gives 15
  // different ones, and no ruler with 6 marks is shorter.
  for (std::int32_t level = 0; level <= 3; ++level) EXPECT_EQ(solveGolomb(6, level).length, 17) << "level " << level;
  EXPECT_EQ(solveGolomb(8, 1).length, 34);
}

}  // namespace
