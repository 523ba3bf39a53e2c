/*
 * Checks quadratic expressions, held as a linked list of cells with two variables and a
 * coefficient each. Products create expressions of one cell, sums carry them as the quadratic part
 * of a linear term, and cells for the same pair are merged or dropped when they cancel. The tests
 * then evaluate, copy, purge and scale such lists, watching that the first and last pointers stay
 * consistent. Values for evaluation come from a RecordingAlgorithm that the test fills.
 */
#include <gtest/gtest.h>

#include <vector>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class QuadExprTest : public ::testing::Test {
protected:
  // Runs even when a fatal assertion leaves the test body early.
  void TearDown() override { env.end(); }
  KivEnv env;
};

KivInt CellCount(const KivQuadTermList& cells) { return cells.getSize(); }

TEST_F(QuadExprTest, SymmetricProductsMergeIntoOneCell) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg xy = x * y;
  KivNumExprArg yx = y * x;
  // Has to be fatal, since the casts below rely on this type.
  ASSERT_EQ(xy.getImpl()->getTypeInfo(), KivNumQuadExprI::GetTypeInfo());
  KivQuadTermCell* a = ImplAs<KivNumQuadExprI>(xy)->getCells().getFirst();
  KivQuadTermCell* b = ImplAs<KivNumQuadExprI>(yx)->getCells().getFirst();
  // The variable with the larger identity comes first whatever the order of the factors.
  EXPECT_EQ(a->first, y.getImpl());
  // One fixed order of the factors lets x*y and y*x be recognised as the same pair.
  EXPECT_EQ(a->first, b->first);
  EXPECT_EQ(a->second, b->second);
  KivNumExprArg sum = xy + yx;
  auto* lin = ImplAs<KivNumLinTermI>(sum);
  ASSERT_NE(lin->getQuadPart(), nullptr);
  lin->getQuadPart()->normalize();
  ASSERT_EQ(CellCount(lin->getQuadPart()->getCells()), 1);
  // Each product has coefficient 1, so the merged cell holds 1 + 1 = 2.
  EXPECT_EQ(lin->getQuadPart()->getCells().getFirst()->coefficient, 2.0);
}

TEST_F(QuadExprTest, CancellingCellsLeaveAnEmptyExpression) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  auto* q = new (env.getImpl()) KivNumQuadExprI(env.getImpl());
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), y.getImpl(), 3.0));
  q->addCell(env.getImpl()->newQuadTermCell(y.getImpl(), x.getImpl(), -3.0));
  // The factors are given in opposite orders, yet 3 - 3 = 0 removes the pair, and an empty
  // expression prints as this text.
  EXPECT_EQ(Show(q), "0*0");
  EXPECT_TRUE(q->getCells().isEmpty());
  // A tail left on a removed cell would make the next append go missing.
  EXPECT_EQ(q->getCells().getLast(), nullptr);
  RecordingAlgorithm alg(env.getImpl());
  // No variable values are set, because an empty list needs none.
  EXPECT_EQ(q->eval(&alg), 0.0);
}

TEST_F(QuadExprTest, DisplayAndEvaluation) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg xx = x * x;
  KivQuadTermCell* cell = ImplAs<KivNumQuadExprI>(xx)->getCells().getFirst();
  EXPECT_EQ(cell->first, cell->second);
  KivNumExprArg q = x * y;
  EXPECT_EQ(Show(q), "(1 * y * x)");
  RecordingAlgorithm alg(env.getImpl());
  alg.values[x.getImpl()] = 2;
  alg.values[y.getImpl()] = 5;
  // 1 * 5 * 2 = 10, while x * x gives 2 * 2 = 4.
  EXPECT_EQ(q.getImpl()->eval(&alg), 10.0);
  EXPECT_EQ(xx.getImpl()->eval(&alg), 4.0);
}

TEST_F(QuadExprTest, CopyAndCloneDropZeroCells) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  auto* q = new (env.getImpl()) KivNumQuadExprI(env.getImpl());
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), y.getImpl(), 0.0));
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), x.getImpl(), 2.0));
  auto* copy = static_cast<KivNumQuadExprI*>(q->copyForUpdate());
  // The copy starts unreferenced, so whoever keeps it has to count it.
  EXPECT_EQ(copy->getReferenceCount(), 0);
  EXPECT_EQ(CellCount(copy->getCells()), 1);
  auto* clone = static_cast<KivNumQuadExprI*>(other.getImpl()->getCopy(q));
  ASSERT_EQ(CellCount(clone->getCells()), 1);
  // The variables are cloned too. A cell must not point back into env.
  EXPECT_EQ(clone->getCells().getFirst()->first->getEnv(), other.getImpl());
  other.end();
}

TEST_F(QuadExprTest, PurgeKeepsTailForLaterAppends) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  auto* q = new (env.getImpl()) KivNumQuadExprI(env.getImpl());
  // No handle holds this expression, so the test keeps its own reference.
  q->incrementReferenceCount();
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), y.getImpl(), 1.0));
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), z.getImpl(), 1.0));
  z.end();  // the sweep purges the cells that used z
  ASSERT_EQ(CellCount(q->getCells()), 1);
  q->addCell(env.getImpl()->newQuadTermCell(x.getImpl(), x.getImpl(), 4.0));
  ASSERT_EQ(CellCount(q->getCells()), 2);
  // The purged cell was the last one. The tail has to move back to the x*y cell, or the new cell
  // would hang behind the removed one.
  EXPECT_EQ(q->getCells().getFirst()->next, q->getCells().getLast());
  EXPECT_EQ(q->getCells().getLast()->coefficient, 4.0);
}

TEST_F(QuadExprTest, IntegerQuadraticStaysIntegerValued) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntExprArg q = x * y;
  ASSERT_EQ(q.getImpl()->getTypeInfo(), KivIntQuadExprI::GetTypeInfo());
  EXPECT_TRUE(q.getImpl()->isIntegerValued());
  KivNumExprArg numeric = static_cast<KivNumExprArg>(q) * 1.5;
  // Scaling by 1.5 can give fractions, so the integer form has to become a numeric one.
  EXPECT_EQ(numeric.getImpl()->getTypeInfo(), KivNumQuadExprI::GetTypeInfo());
  EXPECT_FALSE(numeric.getImpl()->isIntegerValued());
}

TEST_F(QuadExprTest, LinearFormsVisitsAndScaling) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivEnvI* e = env.getImpl();
  auto* q = new (e) KivNumQuadExprI(e->newQuadTermCell(x.getImpl(), y.getImpl(), 2.0));
  q->addCell(e->newQuadTermCell(x.getImpl(), x.getImpl(), 0.0));
  // Its linear form holds it as the quadratic part.
  KivNumLinTermI* lin = q->makeLinTerm();
  EXPECT_EQ(lin->getQuadPart(), q);
  EXPECT_EQ(lin->getFirstPart()->expr, q);
  // The term holds the expression in two places, yet only one reference is counted.
  EXPECT_EQ(q->getReferenceCount(), 1);
  // Visits skip cells with coefficient 0 and name the first variable before the second.
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> seen;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
  } visitor;
  q->visitSubExtractables(&visitor);
  // One cell gives two visits. The x*x cell with coefficient 0 would have added two more.
  ASSERT_EQ(visitor.seen.size(), 2u);
  EXPECT_EQ(visitor.seen[0], y.getImpl());
  EXPECT_EQ(visitor.seen[1], x.getImpl());
  q->scale(1.5);
  EXPECT_EQ(q->getCells().getFirst()->coefficient, 3.0);
  q->scale(0.0);
  // Scaling by 0 empties the list instead of keeping cells with coefficient 0.
  EXPECT_TRUE(q->getCells().isEmpty());
  EXPECT_EQ(q->getCells().getLast(), nullptr);
  EXPECT_EQ(Show(q), "0*0");
  // The integer form: its integer linear form, and its numeric conversion without zero cells.
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 0, 10, "j");
  auto* iq = new (e) KivIntQuadExprI(e->newQuadTermCell(i.getImpl(), j.getImpl(), 3.0));
  iq->addCell(e->newQuadTermCell(i.getImpl(), i.getImpl(), 0.0));
  KivNumQuadExprI* converted = KivNumQuadExprI::FromInt(iq);
  // The i*i cell has coefficient 0 and is left out of the conversion.
  EXPECT_EQ(converted->getCells().getSize(), 1);
  EXPECT_EQ(converted->getCells().getFirst()->coefficient, 3.0);
  KivIntLinTermI* intLin = iq->makeIntLinTerm();
  EXPECT_EQ(intLin->getQuadPart(), iq);
  EXPECT_EQ(iq->getConstant(), 0.0);
  iq->scale(KivInt(-2));
  EXPECT_EQ(iq->getCells().getFirst()->coefficient, -6.0);
  RecordingAlgorithm alg(e);
  alg.values[i.getImpl()] = 2;
  alg.values[j.getImpl()] = 5;
  // Scaling made the coefficient 3 * -2 = -6, so the result is -6 * 5 * 2 = -60.
  EXPECT_EQ(iq->eval(&alg), -60.0);
  EXPECT_EQ(Show(iq), "(-6 * j * i)");
}

}  // namespace
