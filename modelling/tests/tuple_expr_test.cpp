/*
 * Builds constant tuple expressions from rows of a small tuple set and checks their type, display,
 * copying, comparison and extraction. Each test fills a set from the fixture, binds an evaluated
 * tuple to one row and wraps it in a constant. Displayed text stands in for the tuple's content,
 * since the constant keeps a tuple object of its own. Comparing two handles yields equality or
 * inequality constraints.
 */
#include "kiv/tuple_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "kiv/algorithm.h"
#include "kiv/constraint.h"
#include "kiv/tuple.h"
#include "tuple_test_support.h"

namespace {

class TupleExprTest : public TupleTest {
protected:
  KivTupleSetI* pairs(KivEnvI* env) {
    auto* schema = new (env) KivTupleSchemaI(env, nullptr);
    schema->addIntColumn("a");
    schema->addSymbolColumn("b");
    return new (env) KivTupleSetI(env, schema);
  }
};

TEST_F(TupleExprTest, ConstantsHoldTheirOwnTupleAndCloneIntoAnotherEnvironment) {
  KivTupleSetI* set = pairs(envI());
  add(set, {1, "x"});
  add(set, {2, "y"});
  // The last argument is the row, counted from 0, so 1 selects (2, "y").
  KivEvalTupleI tuple(envI(), set, 1);
  auto* constant = new (envI()) KivTupleConstI(envI(), &tuple);
  EXPECT_NE(constant->getTuple(), &tuple);
  EXPECT_EQ(constant->getSchema(), set->getSchema());
  std::string shown = displayed(*constant);
  EXPECT_EQ(shown, displayed(tuple));

  EXPECT_TRUE(constant->isType(KivTupleConstI::GetTypeInfo()));
  EXPECT_TRUE(constant->isType(KivTupleExprI::GetTypeInfo()));
  EXPECT_TRUE(constant->isType(KivSchemaExprI::GetTypeInfo()));
  EXPECT_FALSE(constant->isType(KivConditionalTupleExprI::GetTypeInfo()));

  KivEnv other;
  auto* copy = static_cast<KivTupleConstI*>(constant->makeClone(other.getImpl()));
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_EQ(displayed(*copy), shown);
  EXPECT_EQ(copy->getSchema(), set->getSchema());
  // The copy was made for the second environment, so it is deleted before that environment ends.
  delete copy;
  other.end();

  EXPECT_THROW_TEXT(KivTupleConstI(envI(), nullptr), KivWrongUsage, "KivTupleConstI::KivTupleConstI");
}

TEST_F(TupleExprTest, EqualityConstraintsNeedBothExpressions) {
  KivTupleSetI* set = pairs(envI());
  add(set, {1, "x"});
  KivEvalTupleI tuple(envI(), set, 0);
  KivTupleExprArg a(new (envI()) KivTupleConstI(envI(), &tuple));
  KivTupleExprArg b(new (envI()) KivTupleConstI(envI(), &tuple));
  KivConstraint eq = a == b;
  KivConstraint ne = a != b;
  EXPECT_TRUE(eq.getImpl()->isType(KivAnyEqI::GetTypeInfo()));
  EXPECT_TRUE(ne.getImpl()->isType(KivAnyNeqI::GetTypeInfo()));
  // One empty side is enough for a refusal: here the right one, on the next line the left one.
  EXPECT_THROW_TEXT(a == KivTupleExprArg(), KivWrongUsage, "Using empty handle");
  EXPECT_THROW_TEXT(KivTupleExprArg() != b, KivWrongUsage, "Using empty handle");
}

TEST_F(TupleExprTest, ExtractionWithoutHooksFails) {
  KivTupleSetI* set = pairs(envI());
  add(set, {1, "x"});
  KivEvalTupleI tuple(envI(), set, 0);
  KivTupleConstI constant(envI(), &tuple);
  EXPECT_THROW(constant.extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(constant.removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
}

}  // namespace
