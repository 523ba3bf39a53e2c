// The evaluation node classes' place in the run-time type tree: each class's name and direct
// run-time base, and the classes that answer as their parent.
#include <gtest/gtest.h>

#include <string>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/collection_index_nodes.h"
#include "../src/eval/nodes/collection_reader_nodes.h"
#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/generator_nodes.h"
#include "../src/eval/nodes/pwl_nodes.h"
#include "../src/eval/nodes/tuple_pattern_nodes.h"
#include "evaluator_fixture.h"

namespace {

// One expected entry of the type tree. The parent is the direct base only, so a class whose base
// changes to a more distant ancestor fails its row.
struct CatalogueRow {
  KivTypeToken token;
  const char* name;
  KivTypeToken parent;
};

// Longer chains are checked link by link: the constant tuple pattern derives from the tuple
// pattern, that from the tuple index, and that from the tuple expression, each in its own row. A
// class added between two of them needs a new row and a changed parent in the row below it.
TEST(NodeClassesTest, ClassesHaveTheirNamesAndParents) {
  // The three nested Hom classes are listed under their qualified names, since the bare name would
  // not tell them apart. The Hom of the forall node has no row because it reports its base's type,
  // as the test further down shows.
  const CatalogueRow rows[] = {
      {KivEvalIntAggregateExprI::Hom::GetTypeInfo(), "KivEvalIntAggregateExprI::Hom",
       KivEvalHomomorphismI::GetTypeInfo()},
      {KivEvalNumAggregateExprI::Hom::GetTypeInfo(), "KivEvalNumAggregateExprI::Hom",
       KivEvalHomomorphismI::GetTypeInfo()},
      {KivEvalAggregateConstraintI::Hom::GetTypeInfo(), "KivEvalAggregateConstraintI::Hom",
       KivEvalHomomorphismI::GetTypeInfo()},
      {KivEvalIteratorI::GetTypeInfo(), "KivEvalIteratorI", KivEvalHomomorphismI::GetTypeInfo()},
      {KivEvalSymbolIndexI::GetTypeInfo(), "KivEvalSymbolIndexI", KivEvalAnyExprI::GetTypeInfo()},
      {KivEvalTupleIndexI::GetTypeInfo(), "KivEvalTupleIndexI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTuplePatternI::GetTypeInfo(), "KivEvalTuplePatternI", KivEvalTupleIndexI::GetTypeInfo()},
      {KivEvalTuplePatternConstI::GetTypeInfo(), "KivEvalTuplePatternConstI", KivEvalTuplePatternI::GetTypeInfo()},
      {KivEvalIntCollectionIndexI::GetTypeInfo(), "KivEvalIntCollectionIndexI", KivEvalAnyExprI::GetTypeInfo()},
      {KivEvalNumCollectionIndexI::GetTypeInfo(), "KivEvalNumCollectionIndexI", KivEvalAnyExprI::GetTypeInfo()},
      {KivEvalTupleConstI::GetTypeInfo(), "KivEvalTupleConstI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTupleCollectionFirstI::GetTypeInfo(), "KivEvalTupleCollectionFirstI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTupleCollectionLastI::GetTypeInfo(), "KivEvalTupleCollectionLastI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTupleSetExprItemI::GetTypeInfo(), "KivEvalTupleSetExprItemI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTupleSetExprItemByKeyI::GetTypeInfo(), "KivEvalTupleSetExprItemByKeyI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalTupleSetExprOperatorI::GetTypeInfo(), "KivEvalTupleSetExprOperatorI", KivEvalTupleExprI::GetTypeInfo()},
      {KivEvalSymbolCollectionFirstI::GetTypeInfo(), "KivEvalSymbolCollectionFirstI", KivEvalAnyExprI::GetTypeInfo()},
      {KivEvalAggregatePwlI::GetTypeInfo(), "KivEvalAggregatePwlI", KivEvalNumExprI::GetTypeInfo()},
      {KivEvalAggregateSlopesPwlI::GetTypeInfo(), "KivEvalAggregateSlopesPwlI", KivEvalAggregatePwlI::GetTypeInfo()},
      {KivEvalIntGeneratorI::GetTypeInfo(), "KivEvalIntGeneratorI", KivEvalGeneratorI::GetTypeInfo()},
      {KivEvalNumGeneratorI::GetTypeInfo(), "KivEvalNumGeneratorI", KivEvalGeneratorI::GetTypeInfo()},
      {KivEvalSymbolGeneratorI::GetTypeInfo(), "KivEvalSymbolGeneratorI", KivEvalGeneratorI::GetTypeInfo()},
      {KivEvalTupleGeneratorI::GetTypeInfo(), "KivEvalTupleGeneratorI", KivEvalGeneratorI::GetTypeInfo()},
      {KivEvalIntUnaryCtI::GetTypeInfo(), "KivEvalIntUnaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalIntBinaryCtI::GetTypeInfo(), "KivEvalIntBinaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalNumUnaryCtI::GetTypeInfo(), "KivEvalNumUnaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalNumBinaryCtI::GetTypeInfo(), "KivEvalNumBinaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalAnyBinaryCtI::GetTypeInfo(), "KivEvalAnyBinaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalTupleBinaryCtI::GetTypeInfo(), "KivEvalTupleBinaryCtI", KivEvalConstraintI::GetTypeInfo()},
      {KivEvalConditionalConstraintI::GetTypeInfo(), "KivEvalConditionalConstraintI",
       KivEvalConstraintI::GetTypeInfo()},
      {KivEvalIntRangeWithExprBoundsI::GetTypeInfo(), "KivEvalIntRangeWithExprBoundsI",
       KivEvalConstraintI::GetTypeInfo()},
      {KivEvalSymbolCollectionIndexI::GetTypeInfo(), "KivEvalSymbolCollectionIndexI", KivEvalAnyExprI::GetTypeInfo()},
  };
  for (const CatalogueRow& row : rows) {
    // Names are compared as text, so the row's literal need not be the same pointer as the class's
    // string.
    EXPECT_STREQ(row.token->className, row.name);
    // Calling a token yields the token of its direct base. Tokens are compared by identity, and
    // the row's name is added to the message because a bare pointer would not tell which class
    // failed.
    EXPECT_EQ(KivCallTypeToken(row.token), row.parent) << row.name;
  }
}

using NodeClassesObjects = EvaluatorTest;

TEST_F(NodeClassesObjects, EmbeddedHomomorphismsAreDistinctAndAForallsAnswersAsItsBase) {
  // The objects live on the stack with null for their other arguments. That is enough here because
  // the test asks them about their run-time type and never evaluates them.
  KivEvalForallI::Hom forall(evaluator, nullptr, nullptr);
  EXPECT_STREQ(forall.getClassName(), "KivEvalHomomorphismI");
  // The token matches as well as the name, so a run-time type check cannot tell this object from a
  // plain KivEvalHomomorphismI. Code that needs the difference has to get it another way.
  EXPECT_EQ(forall.getTypeInfo(), KivEvalHomomorphismI::GetTypeInfo());
  KivEvalIntAggregateExprI::Hom sum(evaluator, nullptr, nullptr);
  EXPECT_STREQ(sum.getClassName(), "KivEvalIntAggregateExprI::Hom");
  // isType also accepts an ancestor's token, unlike the equality check on getTypeInfo above, which
  // demands the exact type.
  EXPECT_TRUE(sum.isType(KivEvalHomomorphismI::GetTypeInfo()));
  // The Hom classes of the other two aggregates are siblings under the same base. Sharing that
  // base and a short name must not make one answer as another, or a cast chosen by isType would go
  // to the wrong class.
  EXPECT_FALSE(sum.isType(KivEvalNumAggregateExprI::Hom::GetTypeInfo()));
  EXPECT_FALSE(sum.isType(KivEvalAggregateConstraintI::Hom::GetTypeInfo()));
}

}  // namespace
