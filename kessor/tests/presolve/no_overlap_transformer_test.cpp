// Tests of the no-overlap transformer: the no-overlaps of one sequence become one, their matrices
// combined entry by entry (values computed by hand), shared between sequences, closed when a
// direct matrix breaks the triangle inequality, and copied when something else uses them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/functions.h"

namespace {

// Holds one model with the helpers to fill it, run the pass over it and read back what is left.
// Tests build with sequence, matrix and noOverlap, call transform, then compare through noOverlaps
// and rowsOf; both counters stay 0 until transform copies them from the pass. It does not derive
// from ::testing::Test, so a test can also make a fresh world for each case of a loop.
struct NoOverlapTransformerWorld : PresolveWorld {
  std::int64_t eliminated = 0;
  std::int64_t generated = 0;

  // A sequence of n intervals of length 2 with types 0 .. n-1.
  ZovLaObject* sequence(int n) {
    std::vector<ZovLaObject*> intervals;
    std::vector<std::int64_t> types;
    for (int i = 0; i < n; ++i) {
      intervals.push_back(ZovLaIntervalVar::make(&m, 0, 50, 0, 50, 2, 2, 2, 2, true, true, nullptr, 100));
      types.push_back(i);
    }
    auto* array = ZovLaIntervalVarArray::make(&m, n, intervals.data());
    return ZovLaSequenceVar::make(&m, array, ints(types), 0);
  }
  // A square matrix over types 0 .. n-1 from its rows.
  ZovLaTransitionMatrix* matrix(std::vector<std::vector<std::int64_t>> rows, const char* name = nullptr) {
    // The number of rows gives the size. Each row must hold at least that many entries, since
    // rows[i][j] is read without a bounds check.
    auto n = static_cast<std::int64_t>(rows.size());
    ZovLaTransitionMatrix* t = ZovLaTransitionMatrix::makeWithSize(&m, n, name);
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j) t->getFunction()->setValue(i, j, rows[i][j]);
    return t;
  }
  static std::vector<std::vector<std::int64_t>> rowsOf(const ZovLaObject* matrix, std::int64_t n) {
    // The cast is unchecked, so the argument has to be a transition matrix, and n must not exceed
    // its size.
    const ZovTransitionMatrixI* t = static_cast<const ZovLaTransitionMatrix*>(matrix)->getFunction();
    std::vector<std::vector<std::int64_t>> rows(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j) rows[static_cast<std::size_t>(i)].push_back(t->getValue(i, j));
    return rows;
  }
  // A null matrix posts the sequence alone. The tests pass bit 1 for a direct matrix and leave it
  // 0 for an indirect one.
  ZovLaObject* noOverlap(ZovLaObject* s, ZovLaObject* matrix = nullptr, std::int64_t bit = 0) {
    return add(ZovLaNoOverlap::make(&m, s, matrix, bit));
  }
  // The added no-overlaps.
  std::vector<ZovLaObject*> noOverlaps() {
    // The iterator visits added objects, so a no-overlap that is just an operand of another
    // constraint is not listed.
    std::vector<ZovLaObject*> out;
    for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_NoOverlap); it.ok(); ++it) out.push_back(*it);
    return out;
  }
  void transform() {
    ZovLaModelPresolver presolver(solver, &stats);
    ZovLaTransformerFactory<ZovLaNoOverlapTransformer> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    pass->setModel(&m);
    pass->transform(m);
    pass->setModel(nullptr);
    // The counters live in the pass, so they are copied before the factory destroys it.
    eliminated = pass->getEliminated();
    generated = pass->getGenerated();
    factory.destroy(pass);
    m.collectGarbage();
  }
};
struct NoOverlapTransformer : ::testing::Test, NoOverlapTransformerWorld {};

using NoOverlapTransformerRows = std::vector<std::vector<std::int64_t>>;

// Of three no-overlaps, two are on s: the first stays as the same object and the second goes,
// while the other sequence keeps its own. Without matrices nothing has to be rebuilt, hence
// generated stays 0.
TEST_F(NoOverlapTransformer, RepeatedNoOverlapsWithoutMatrices) {
  ZovLaObject* s = sequence(3);
  ZovLaObject* first = noOverlap(s);
  noOverlap(s);
  noOverlap(sequence(2));
  transform();
  const std::vector<ZovLaObject*> left = noOverlaps();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], first);
  EXPECT_EQ(eliminated, 1);
  EXPECT_EQ(generated, 0);
}

TEST_F(NoOverlapTransformer, OneIndirectMatrixIsPostedTwice) {
  ZovLaObject* s = sequence(2);
  ZovLaTransitionMatrix* t = matrix({{0, 3}, {4, 0}}, "t");
  ZovLaObject* before = noOverlap(s, t);
  transform();
  const std::vector<ZovLaObject*> left = noOverlaps();
  ASSERT_EQ(left.size(), 1u);
  // The constraint is a new object with both matrix places filled, yet it counts neither as
  // eliminated nor as generated. The matrix itself is reused, not copied.
  EXPECT_NE(left[0], before);
  ASSERT_EQ(left[0]->getArgumentCount(), 3);
  EXPECT_EQ(left[0]->getArgument(0), s);
  EXPECT_EQ(left[0]->getArgument(1), t);
  EXPECT_EQ(left[0]->getArgument(2), t);
  EXPECT_EQ(eliminated, 0);
  EXPECT_EQ(generated, 0);
}

// Each entry is the larger of the two: 0 -> 2 gives max(1, 4) = 4, 1 -> 2 gives max(5, 1) = 5 and
// 2 -> 0 gives max(1, 3) = 3. Both posted constraints count as eliminated and the combined one as
// generated.
TEST_F(NoOverlapTransformer, TwoIndirectMatricesBecomeTheirMaximum) {
  ZovLaObject* s = sequence(3);
  ZovLaTransitionMatrix* a = matrix({{0, 3, 1}, {2, 0, 5}, {1, 1, 0}});
  ZovLaTransitionMatrix* b = matrix({{0, 1, 4}, {2, 0, 1}, {3, 0, 0}});
  noOverlap(s, a);
  noOverlap(s, b);
  transform();
  const std::vector<ZovLaObject*> left = noOverlaps();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0]->getArgumentCount(), 3);
  EXPECT_EQ(left[0]->getArgument(1), left[0]->getArgument(2));
  EXPECT_EQ(rowsOf(left[0]->getArgument(1), 3), (NoOverlapTransformerRows{{0, 3, 4}, {2, 0, 5}, {3, 1, 0}}));
  // The matrices combined are left as they were.
  EXPECT_EQ(rowsOf(a, 3), (NoOverlapTransformerRows{{0, 3, 1}, {2, 0, 5}, {1, 1, 0}}));
  EXPECT_EQ(rowsOf(b, 3), (NoOverlapTransformerRows{{0, 1, 4}, {2, 0, 1}, {3, 0, 0}}));
  EXPECT_EQ(eliminated, 2);
  EXPECT_EQ(generated, 1);
}

TEST_F(NoOverlapTransformer, SequencesThatCombineTheSameMatricesShareTheResult) {
  ZovLaTransitionMatrix* a = matrix({{0, 3}, {2, 0}});
  ZovLaTransitionMatrix* b = matrix({{0, 1}, {4, 0}});
  ZovLaObject* s = sequence(2);
  ZovLaObject* u = sequence(2);
  noOverlap(s, a);
  noOverlap(s, b);
  // The second sequence names the matrices in the opposite order. The maximum does not depend on
  // order, so both sequences must end with one and the same matrix object, holding max(3, 1) = 3
  // and max(2, 4) = 4.
  noOverlap(u, b);
  noOverlap(u, a);
  transform();
  const std::vector<ZovLaObject*> left = noOverlaps();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->getArgument(1), left[1]->getArgument(1));
  EXPECT_EQ(rowsOf(left[0]->getArgument(1), 2), (NoOverlapTransformerRows{{0, 3}, {4, 0}}));
  EXPECT_EQ(eliminated, 4);
  EXPECT_EQ(generated, 2);
}

TEST_F(NoOverlapTransformer, ADirectMatrixGetsItsIndirectClosure) {
  struct Case {
    NoOverlapTransformerRows direct;
    bool closed;
    NoOverlapTransformerRows indirect;
  };
  // Intervals of length 2: going 0 -> 1 -> 2 costs 1 + 2 + 1 = 4 instead of 9.
  for (const Case& k : {Case{{{0, 1, 9}, {1, 0, 1}, {1, 1, 0}}, true, {{0, 1, 4}, {1, 0, 1}, {1, 1, 0}}},
                        Case{{{0, 1, 2}, {1, 0, 1}, {1, 1, 0}}, false, {{0, 1, 2}, {1, 0, 1}, {1, 1, 0}}}}) {
    // A fresh world per case keeps the no-overlap of the first case out of the count of the
    // second.
    NoOverlapTransformerWorld w;
    ZovLaObject* s = w.sequence(3);
    ZovLaTransitionMatrix* d = w.matrix(k.direct);
    w.noOverlap(s, d, 1);
    w.transform();
    const std::vector<ZovLaObject*> left = w.noOverlaps();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->getArgument(1), d);
    // In the second case the direct 2 is already below the 4 of the detour, so the closure changes
    // nothing and the direct matrix serves in both places.
    EXPECT_EQ(left[0]->getArgument(2) != d, k.closed);
    EXPECT_EQ(rowsOf(left[0]->getArgument(1), 3), k.direct);
    EXPECT_EQ(rowsOf(left[0]->getArgument(2), 3), k.indirect);
  }
}

// The state function also uses t, so the no-overlap must not share it. The direct place gets a
// copy with 3 and 4, and the indirect place takes the maximum with the other matrix: max(3, 5) = 5
// and max(4, 1) = 4.
TEST_F(NoOverlapTransformer, AMatrixOfAStateFunctionIsCopied) {
  ZovLaTransitionMatrix* t = matrix({{0, 3}, {4, 0}}, "t");
  add(ZovLaStateFunction::make(&m, t, "f"));
  ZovLaObject* s = sequence(2);
  noOverlap(s, t, 1);
  noOverlap(s, matrix({{0, 5}, {1, 0}}));
  transform();
  const std::vector<ZovLaObject*> left = noOverlaps();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0]->getArgument(1), t);
  EXPECT_EQ(rowsOf(left[0]->getArgument(1), 2), (NoOverlapTransformerRows{{0, 3}, {4, 0}}));
  EXPECT_EQ(rowsOf(left[0]->getArgument(2), 2), (NoOverlapTransformerRows{{0, 5}, {4, 0}}));
  EXPECT_EQ(rowsOf(t, 2), (NoOverlapTransformerRows{{0, 3}, {4, 0}}));
  // The state function keeps its matrix.
  for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_StateFunction); it.ok(); ++it) EXPECT_EQ((*it)->getArgument(0), t);
}

TEST_F(NoOverlapTransformer, ANoOverlapInsideAnExpressionStays) {
  ZovLaObject* s = sequence(2);
  ZovLaObject* top = noOverlap(s);
  // This one is made but not added: its truth value is an operand of the Or, so it need not hold
  // and cannot be merged with the one on top, although both are on s.
  ZovLaObject* inner = ZovLaNoOverlap::make(&m, s, nullptr, 0);
  add(ZovLaOr::make(&m, inner, var("b", 0, 1)));
  transform();
  EXPECT_EQ(noOverlaps(), std::vector<ZovLaObject*>{top});
  EXPECT_EQ(eliminated, 0);
}

}  // namespace
