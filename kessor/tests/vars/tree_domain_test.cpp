/*
 * Exercises the engine's tree-shaped sets: the printed node shape, query answers beside a
 * ZovIntSetDomainI given the same removals, sizes after huge range removals, and the root found
 * after a failed search branch. The first test drives ZovBits::SetI directly on the manager's bit
 * store; the later ones reach it through ZovTreeDomainI or an integer variable.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string treeOf(const ZovBits::SetI& set) {
  std::ostringstream os;
  set.display(os);
  return os.str();
}

TEST(TreeDomainTest, ShapesOfFullAndEmptiedSets) {
  ZovManagerI m;
  struct Case {
    std::int64_t min, max;
    std::string shape;
  };
  // Leaves run from the largest value to the smallest. For 0..9, 0*4 and 0*2 pad the places of
  // 15..12 and 11..10, 1*2 holds 9 and 8, and 1*8 holds 7..0.
  const Case cases[] = {
      {0, 15, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 : (0*16.1*16)"},
      {5, 5, "5 : (0.1)"},
      {0, 9, "0 1 2 3 4 5 6 7 8 9 : ((0*4.(0*2.1*2)).1*8)"},
  };
  for (const Case& c : cases) {
    ZovBits::SetI set(&m, m.getBitStore(), c.min, c.max, true);
    EXPECT_EQ(treeOf(set), c.shape);
    EXPECT_EQ(set.getSize(), c.max - c.min + 1);
  }
  ZovBits::SetI set(&m, m.getBitStore(), 0, 15, true);
  for (int i = 4; i < 8; ++i) set.remove(i);
  EXPECT_EQ(treeOf(set), "0 1 2 3 8 9 10 11 12 13 14 15 : (0*16.(1*8.(0*4.1*4)))");
  EXPECT_EQ(set.removeRange(0, 15, nullptr), 12);
  EXPECT_EQ(set.getRoot(), m.getBitStore()->zero());
  EXPECT_EQ(set.getSize(), 0);
}

TEST(TreeDomainTest, QueriesMatchABitSet) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovTreeDomainI tree(&m, -20, 80);
  ZovIntSetDomainI bits(&m, -20, 80);
  for (std::int64_t v : {-19, -3, 0, 1, 2, 3, 40, 41, 77}) {
    tree.remove(v);
    bits.remove(v);
  }
  tree.removeRange(50, 60, nullptr);
  for (std::int64_t v = 50; v <= 60; ++v) bits.remove(v);
  EXPECT_EQ(tree.getSize(), bits.getSize());
  // Probes start 5 below the domain and end 5 above it, and n = 200 exceeds its 101 values, so
  // running off either end is compared too.
  for (std::int64_t v = -25; v <= 85; ++v) {
    EXPECT_EQ(tree.isIn(v), bits.isIn(v)) << v;
    EXPECT_EQ(tree.getNextHigher(v), bits.getNextHigher(v)) << v;
    EXPECT_EQ(tree.getNextLower(v), bits.getNextLower(v)) << v;
    for (std::int64_t n : {0, 1, 3, 200}) {
      EXPECT_EQ(tree.getNthHigher(v, n), bits.getNthHigher(v, n)) << v << " " << n;
      EXPECT_EQ(tree.getNthLower(v, n), bits.getNthLower(v, n)) << v << " " << n;
    }
  }
  EXPECT_EQ(tree.newMin(-20, 2), 4);
  EXPECT_EQ(bits.newMin(-20, 2), 4);
  EXPECT_EQ(tree.getSize(), bits.getSize());
}

// Wide domains get a tree store at their first hole; range removals cost the number of nodes.
TEST(TreeDomainTest, WideDomainVariable) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 100000000);
  x->removeValue(50);
  ASSERT_NE(x->getStore(), nullptr);
  EXPECT_EQ(x->getStore()->getTypeId(), ZovTypeIndexOf<ZovTreeDomainI>());
  x->removeRange(1000, 99999000);
  // The range takes 99998001 values, leaving 999 below it (0..999 without 50) and 1000 above.
  EXPECT_EQ(x->getSize(), 100000001 - 1 - 99998001);
  EXPECT_EQ(x->getNextValue(999), 99999001);
  x->setMin(990);
  EXPECT_EQ(x->getSize(), 10 + 1000);
  EXPECT_LT(m.getBitStore()->getPairCount(), 400);
}

TEST(TreeDomainTest, BacktrackRestoresTheRoot) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 1000);
  m.setCompressionThreshold(1);
  x->removeValue(500);
  // Static storage lets the captureless lambdas below use these.
  static ZovDomainIntVarI* var;
  static const ZovBits::NodeI* before;
  static std::int64_t sizeInside;
  var = x;
  before = static_cast<ZovTreeDomainI*>(x->getStore())->getSet().getRoot();
  auto change = [](ZovManagerI* mm, void*) -> ZovKSRGoalI* {
    var->removeRange(10, 400);
    for (int v = 600; v < 700; v += 3) var->removeValue(v);
    sizeInside = var->getSize();
    mm->fail();
  };
  auto done = [](ZovManagerI*, void*) -> ZovKSRGoalI* { return nullptr; };
  m.enterEditMode();
  EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, change), makeGoal(&m, done), nullptr), false));
  // 1000 values before the branch, less 391 for 10..400 and 34 for 600, 603, ..., 699.
  EXPECT_EQ(sizeInside, 1000 - 391 - 34);
  // Comparing node pointers asks for more than equal sizes: the very same root must be back.
  EXPECT_EQ(static_cast<ZovTreeDomainI*>(x->getStore())->getSet().getRoot(), before);
  EXPECT_EQ(x->getSize(), 1000);
}

}  // namespace
