// The common extractor's table: every modelling class of its list has its inner extractor there,
// each registered once; range bounds that hold variables are refused while no solution is read.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "eval/nodes/int_range_set_nodes.h"
#include "eval/nodes/model_node.h"
#include "eval/nodes/solution_value_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/map_index.h"
#include "kiv/map_item_expr.h"
#include "kiv/modelling.h"
#include "kiv/solution_value_expr.h"
#include "kiv/symbol_functions.h"
#include "kiv/tuple_expr.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The modelling classes of the common table, in registration order (those this system has).
struct TableClass {
  // Used in the failure message, so that a class without a handler is reported by name.
  const char* name;
  // A function rather than a number: the index is asked for when the test runs, not while this
  // array is being initialised.
  KivInt (*typeIndex)();
};
// Writes the class name once and derives both fields from it, as text through # and as the address
// of its static GetTypeIndex(), so name and function cannot disagree.
#define KIV_TABLE_CLASS(Class) \
  { #Class, &Class::GetTypeIndex }
// A class listed here must have a static GetTypeIndex() and a handler in the common table. A row
// entered twice also fails the test, because the number of distinct indexes would then be smaller
// than the number of rows.
const TableClass CommonTableClasses[] = {
    KIV_TABLE_CLASS(KivModelI),
    KIV_TABLE_CLASS(KivNumEqI),
    KIV_TABLE_CLASS(KivDiffI),
    KIV_TABLE_CLASS(KivConditionalConstraintI),
    KIV_TABLE_CLASS(KivNumLeI),
    KIV_TABLE_CLASS(KivNumGeI),
    KIV_TABLE_CLASS(KivNumLTI),
    KIV_TABLE_CLASS(KivNumGTI),
    KIV_TABLE_CLASS(KivNumArrayMemberI),
    KIV_TABLE_CLASS(KivIntArrayMemberI),
    KIV_TABLE_CLASS(KivAnyArrayMemberI),
    KIV_TABLE_CLASS(KivIntCollectionExprMemberI),
    KIV_TABLE_CLASS(KivNumCollectionExprMemberI),
    KIV_TABLE_CLASS(KivSymbolCollectionExprMemberI),
    KIV_TABLE_CLASS(KivIntCollectionExprSubsetI),
    KIV_TABLE_CLASS(KivNumCollectionExprSubsetI),
    KIV_TABLE_CLASS(KivSymbolCollectionExprSubsetI),
    KIV_TABLE_CLASS(KivTupleSetExprSubsetI),
    KIV_TABLE_CLASS(KivIntCollectionOrdI),
    KIV_TABLE_CLASS(KivNumCollectionOrdI),
    KIV_TABLE_CLASS(KivSymbolCollectionOrdI),
    KIV_TABLE_CLASS(KivTupleSetOrdI),
    KIV_TABLE_CLASS(KivRangeI),
    KIV_TABLE_CLASS(KivRangeWithExprBoundsI),
    KIV_TABLE_CLASS(KivConstConstraintI),
    KIV_TABLE_CLASS(KivExprPiecewiseLinearI),
    KIV_TABLE_CLASS(KivAggregateSlopesPwlExprI),
    KIV_TABLE_CLASS(KivAggregatePointsPwlExprI),
    KIV_TABLE_CLASS(KivAnyEqI),
    KIV_TABLE_CLASS(KivAnyNeqI),
    KIV_TABLE_CLASS(KivSymbolLTI),
    KIV_TABLE_CLASS(KivSymbolGTI),
    KIV_TABLE_CLASS(KivSymbolLeI),
    KIV_TABLE_CLASS(KivSymbolGeI),
    KIV_TABLE_CLASS(KivTupleSetExprMemberI),
    KIV_TABLE_CLASS(KivAndI),
    KIV_TABLE_CLASS(KivOrI),
    KIV_TABLE_CLASS(KivAggregateConstraintI),
    KIV_TABLE_CLASS(KivNotI),
    KIV_TABLE_CLASS(KivIfThenI),
    KIV_TABLE_CLASS(KivSymbolExprLengthI),
    KIV_TABLE_CLASS(KivSymbolExprToIntValueI),
    KIV_TABLE_CLASS(KivSymbolExprToFloatValueI),
    KIV_TABLE_CLASS(KivSymbolExprMatchAtI),
    KIV_TABLE_CLASS(KivSlackExprI),
    KIV_TABLE_CLASS(KivDualExprI),
    KIV_TABLE_CLASS(KivReducedCostExprI),
    KIV_TABLE_CLASS(KivForAllI),
    KIV_TABLE_CLASS(KivIntAggregateExprI),
    KIV_TABLE_CLASS(KivNumAggregateExprI),
    KIV_TABLE_CLASS(KivComprehensionI),
    KIV_TABLE_CLASS(KivExtendedComprehensionI),
    KIV_TABLE_CLASS(KivIntCollectionGeneratorI),
    KIV_TABLE_CLASS(KivTupleSetExprGeneratorI),
    KIV_TABLE_CLASS(KivIntCollectionExprGeneratorI),
    KIV_TABLE_CLASS(KivNumCollectionExprGeneratorI),
    KIV_TABLE_CLASS(KivSymbolCollectionExprGeneratorI),
    KIV_TABLE_CLASS(KivNumCollectionGeneratorI),
    KIV_TABLE_CLASS(KivSymbolCollectionGeneratorI),
    KIV_TABLE_CLASS(KivTupleSetGeneratorI),
    KIV_TABLE_CLASS(KivIntIndexI),
    KIV_TABLE_CLASS(KivNumIndexI),
    KIV_TABLE_CLASS(KivSymbolIndexI),
    KIV_TABLE_CLASS(KivSymbolConstI),
    KIV_TABLE_CLASS(KivTupleConstI),
    KIV_TABLE_CLASS(KivTupleSetConstI),
    KIV_TABLE_CLASS(KivIntCollectionConstI),
    KIV_TABLE_CLASS(KivNumCollectionConstI),
    KIV_TABLE_CLASS(KivSymbolCollectionConstI),
    KIV_TABLE_CLASS(KivIntCollectionIndexI),
    KIV_TABLE_CLASS(KivNumCollectionIndexI),
    KIV_TABLE_CLASS(KivSymbolCollectionIndexI),
    KIV_TABLE_CLASS(KivIntCollectionCardI),
    KIV_TABLE_CLASS(KivIntCollectionMinI),
    KIV_TABLE_CLASS(KivIntCollectionMaxI),
    KIV_TABLE_CLASS(KivNumCollectionCardI),
    KIV_TABLE_CLASS(KivNumCollectionMinI),
    KIV_TABLE_CLASS(KivNumCollectionMaxI),
    KIV_TABLE_CLASS(KivSymbolCollectionCardI),
    KIV_TABLE_CLASS(KivTupleCollectionCardI),
    KIV_TABLE_CLASS(KivTupleIndexI),
    KIV_TABLE_CLASS(KivTuplePatternI),
    KIV_TABLE_CLASS(KivIntTupleCellExprI),
    KIV_TABLE_CLASS(KivNumTupleCellExprI),
    KIV_TABLE_CLASS(KivSymbolTupleCellExprI),
    KIV_TABLE_CLASS(KivIntRangeExprI),
    KIV_TABLE_CLASS(KivIntRangeAsIntSetExprI),
    KIV_TABLE_CLASS(KivNumRangeExprI),
    KIV_TABLE_CLASS(KivIntAggregateSetExprI),
    KIV_TABLE_CLASS(KivNumAggregateSetExprI),
    KIV_TABLE_CLASS(KivSymbolAggregateSetExprI),
    KIV_TABLE_CLASS(KivTupleAggregateSetExprI),
    KIV_TABLE_CLASS(KivIntAggregateInterSetExprI),
    KIV_TABLE_CLASS(KivNumAggregateInterSetExprI),
    KIV_TABLE_CLASS(KivSymbolAggregateInterSetExprI),
    KIV_TABLE_CLASS(KivTupleAggregateInterSetExprI),
    KIV_TABLE_CLASS(KivIntAggregateUnionSetExprI),
    KIV_TABLE_CLASS(KivNumAggregateUnionSetExprI),
    KIV_TABLE_CLASS(KivSymbolAggregateUnionSetExprI),
    KIV_TABLE_CLASS(KivTupleAggregateUnionSetExprI),
    KIV_TABLE_CLASS(KivIntSetByExtensionExprI),
    KIV_TABLE_CLASS(KivNumSetByExtensionExprI),
    KIV_TABLE_CLASS(KivSymbolSetByExtensionExprI),
    KIV_TABLE_CLASS(KivTupleSetByExtensionExprI),
    KIV_TABLE_CLASS(KivIntCollectionTupleCellExprI),
    KIV_TABLE_CLASS(KivNumCollectionTupleCellExprI),
    KIV_TABLE_CLASS(KivSymbolCollectionTupleCellExprI),
    KIV_TABLE_CLASS(KivTupleTupleCellExprI),
    KIV_TABLE_CLASS(KivIntLinTermI),
    KIV_TABLE_CLASS(KivIntSquareI),
    KIV_TABLE_CLASS(KivIntAbsI),
    KIV_TABLE_CLASS(KivIntTimesCstI),
    KIV_TABLE_CLASS(KivIntTimesI),
    KIV_TABLE_CLASS(KivIntDivI),
    KIV_TABLE_CLASS(KivIntDivCstI),
    KIV_TABLE_CLASS(KivIntRecDivCstI),
    KIV_TABLE_CLASS(KivIntMinI),
    KIV_TABLE_CLASS(KivIntMaxI),
    KIV_TABLE_CLASS(KivIntMinCstI),
    KIV_TABLE_CLASS(KivIntMaxCstI),
    KIV_TABLE_CLASS(KivIntMinArrayI),
    KIV_TABLE_CLASS(KivIntMaxArrayI),
    KIV_TABLE_CLASS(KivConstraintIndVarI),
    KIV_TABLE_CLASS(KivConditionalSymbolExprI),
    KIV_TABLE_CLASS(KivConditionalTupleExprI),
    KIV_TABLE_CLASS(KivConditionalIntExprI),
    KIV_TABLE_CLASS(KivConditionalNumExprI),
    KIV_TABLE_CLASS(KivConditionalIntSetExprI),
    KIV_TABLE_CLASS(KivConditionalNumSetExprI),
    KIV_TABLE_CLASS(KivConditionalSymbolSetExprI),
    KIV_TABLE_CLASS(KivConditionalTupleSetExprI),
    KIV_TABLE_CLASS(KivIntModuloI),
    KIV_TABLE_CLASS(KivNumLinTermI),
    KIV_TABLE_CLASS(KivNumVarI),
    KIV_TABLE_CLASS(KivSemiContVarI),
    KIV_TABLE_CLASS(KivNumTimesCstI),
    KIV_TABLE_CLASS(KivNumTimesI),
    KIV_TABLE_CLASS(KivNumDivCstI),
    KIV_TABLE_CLASS(KivNumRecDivCstI),
    KIV_TABLE_CLASS(KivNumDivI),
    KIV_TABLE_CLASS(KivIntRandomExprI),
    KIV_TABLE_CLASS(KivIntDExprI),
    KIV_TABLE_CLASS(KivNumDExprI),
    KIV_TABLE_CLASS(KivNumCeilI),
    KIV_TABLE_CLASS(KivNumRoundI),
    KIV_TABLE_CLASS(KivNumFractI),
    KIV_TABLE_CLASS(KivNumToIntI),
    KIV_TABLE_CLASS(KivDistToIntI),
    KIV_TABLE_CLASS(KivNumTruncI),
    KIV_TABLE_CLASS(KivIntQuadExprI),
    KIV_TABLE_CLASS(KivNumQuadExprI),
    KIV_TABLE_CLASS(KivNumFloorI),
    KIV_TABLE_CLASS(KivIntCollectionFirstI),
    KIV_TABLE_CLASS(KivNumCollectionFirstI),
    KIV_TABLE_CLASS(KivSymbolCollectionFirstI),
    KIV_TABLE_CLASS(KivTupleCollectionFirstI),
    KIV_TABLE_CLASS(KivIntCollectionLastI),
    KIV_TABLE_CLASS(KivNumCollectionLastI),
    KIV_TABLE_CLASS(KivSymbolCollectionLastI),
    KIV_TABLE_CLASS(KivTupleCollectionLastI),
    KIV_TABLE_CLASS(KivIntCollectionUnionI),
    KIV_TABLE_CLASS(KivIntCollectionExcludeI),
    KIV_TABLE_CLASS(KivIntCollectionSymExcludeI),
    KIV_TABLE_CLASS(KivIntCollectionInterI),
    KIV_TABLE_CLASS(KivNumCollectionUnionI),
    KIV_TABLE_CLASS(KivNumCollectionExcludeI),
    KIV_TABLE_CLASS(KivNumCollectionSymExcludeI),
    KIV_TABLE_CLASS(KivIntCollectionAsNumCollectionI),
    KIV_TABLE_CLASS(KivNumCollectionInterI),
    KIV_TABLE_CLASS(KivSymbolCollectionUnionI),
    KIV_TABLE_CLASS(KivSymbolCollectionExcludeI),
    KIV_TABLE_CLASS(KivSymbolCollectionSymExcludeI),
    KIV_TABLE_CLASS(KivSymbolCollectionInterI),
    KIV_TABLE_CLASS(KivIntCollectionExprOperatorI),
    KIV_TABLE_CLASS(KivNumCollectionExprOperatorI),
    KIV_TABLE_CLASS(KivSymbolCollectionExprOperatorI),
    KIV_TABLE_CLASS(KivTupleSetExprOperatorI),
    KIV_TABLE_CLASS(KivIntCollectionExprItemI),
    KIV_TABLE_CLASS(KivNumCollectionExprItemI),
    KIV_TABLE_CLASS(KivSymbolCollectionExprItemI),
    KIV_TABLE_CLASS(KivTupleSetExprItemI),
    KIV_TABLE_CLASS(KivTupleSetExprItemByKeyI),
    KIV_TABLE_CLASS(KivLogI),
    KIV_TABLE_CLASS(KivExponentI),
    KIV_TABLE_CLASS(KivNumAbsI),
    KIV_TABLE_CLASS(KivNumPowerI),
    KIV_TABLE_CLASS(KivNumSquareI),
    KIV_TABLE_CLASS(KivNumMinI),
    KIV_TABLE_CLASS(KivNumMaxI),
    KIV_TABLE_CLASS(KivNumMinCstI),
    KIV_TABLE_CLASS(KivNumMaxCstI),
    KIV_TABLE_CLASS(KivNumMinArrayI),
    KIV_TABLE_CLASS(KivNumMaxArrayI),
    KIV_TABLE_CLASS(KivIntArrayElementI),
    KIV_TABLE_CLASS(KivNumArrayElementI),
    KIV_TABLE_CLASS(KivEvaluableIntCollectionSlotInTuple),
    KIV_TABLE_CLASS(KivEvaluableIntMapSlotInTuple),
    KIV_TABLE_CLASS(KivEvaluableNumCollectionSlotInTuple),
    KIV_TABLE_CLASS(KivEvaluableNumMapSlotInTuple),
    KIV_TABLE_CLASS(KivIntExprArrayElementI),
    KIV_TABLE_CLASS(KivNumExprArrayElementI),
    KIV_TABLE_CLASS(KivSymbolArrayElementI),
    KIV_TABLE_CLASS(KivTupleCollectionUnionI),
    KIV_TABLE_CLASS(KivTupleCollectionInterI),
    KIV_TABLE_CLASS(KivTupleCollectionExcludeI),
    KIV_TABLE_CLASS(KivTupleCollectionSymExcludeI),
    KIV_TABLE_CLASS(KivIntSubMapRootI),
    KIV_TABLE_CLASS(KivIntSubMapSubI),
    KIV_TABLE_CLASS(KivIntExprSubMapRootI),
    KIV_TABLE_CLASS(KivIntExprSubMapSubI),
    KIV_TABLE_CLASS(KivNumSubMapRootI),
    KIV_TABLE_CLASS(KivNumSubMapSubI),
    KIV_TABLE_CLASS(KivNumExprSubMapRootI),
    KIV_TABLE_CLASS(KivNumExprSubMapSubI),
    KIV_TABLE_CLASS(KivSymbolSubMapRootI),
    KIV_TABLE_CLASS(KivSymbolSubMapSubI),
    KIV_TABLE_CLASS(KivTupleSubMapRootI),
    KIV_TABLE_CLASS(KivTupleSubMapSubI),
    KIV_TABLE_CLASS(KivSymbolCollectionSubMapRootI),
    KIV_TABLE_CLASS(KivSymbolCollectionSubMapSubI),
    KIV_TABLE_CLASS(KivTupleSetSubMapRootI),
    KIV_TABLE_CLASS(KivTupleSetSubMapSubI),
    KIV_TABLE_CLASS(KivIntCollectionSubMapRootI),
    KIV_TABLE_CLASS(KivIntCollectionSubMapSubI),
    KIV_TABLE_CLASS(KivNumCollectionSubMapRootI),
    KIV_TABLE_CLASS(KivNumCollectionSubMapSubI),
    KIV_TABLE_CLASS(KivMapNumExprIndexI),
    KIV_TABLE_CLASS(KivMapIntExprIndexI),
    KIV_TABLE_CLASS(KivMapAnyExprIndexI),
    KIV_TABLE_CLASS(KivMapNumIndexI),
    KIV_TABLE_CLASS(KivMapIntIndexI),
    KIV_TABLE_CLASS(KivMapAnyIndexI),
    KIV_TABLE_CLASS(KivMapSymbolIndexI),
    KIV_TABLE_CLASS(KivMapTupleIndexI),
};
#undef KIV_TABLE_CLASS

// An inner extractor that counts the live ones.
class CountedInner : public KivModelEvaluatorInnerExtractor {
public:
  // Holds the test's counter by reference, so the counter must outlive each inner extractor,
  // including those that a table deletes in its destructor.
  explicit CountedInner(int& live) : live_(live) { ++live_; }
  ~CountedInner() override { --live_; }
  // The ownership test registers and looks up these objects without extracting anything, so null
  // is enough.
  KivEvalExprI* extract(KivQelModelEvaluatorI*, KivExtractableI*) override { return nullptr; }

private:
  int& live_;
};

// Registers nothing by itself, so a table contains just what the test puts into it and the live
// count needs no correction.
class BareTable : public KivModelEvaluatorExtractor {
public:
  void registerAll() override {}
};

// A table deletes the inner objects it owns, when they are replaced and when it ends, and never a
// shared one; two tables take the same shared objects, and a table that grows keeps both kinds.
TEST(ExtractorTableOwnership, OwnedInnersAreDeletedSharedOnesOutliveTheirTables) {
  // Declared outside both blocks, so it can still be read after the tables and the shared object
  // are gone.
  int live = 0;
  {
    // A local object of the outer block, destroyed after the two tables. A table that deleted it
    // would lower the count too early, besides deleting something that did not come from new.
    CountedInner shared(live);
    {
      BareTable first, second;
      // The same object goes into both tables under the same index, so each holds a plain pointer
      // to it and neither may delete it.
      first.registerShared(3, &shared);
      second.registerShared(3, &shared);
      first.registerHandler(5, new CountedInner(live));
      // One shared object plus the one that first owns at index 5.
      EXPECT_EQ(live, 2);
      // A shared object over an owned one: the owned one goes.
      first.registerShared(5, &shared);
      // Replacing the entry at 5 deletes the owned object at once, not when the table ends, which
      // leaves the shared one.
      EXPECT_EQ(live, 1);
      // An owned object over a shared one: the shared one stays.
      second.registerHandler(3, new CountedInner(live));
      EXPECT_EQ(live, 2);
      // Replacing entry 3 in second must leave first untouched: its pointer to the shared object
      // still has to be valid.
      EXPECT_EQ(first.getHandler(3), &shared);
      // Growing past the first entries keeps what is owned and what is shared.
      first.registerHandler(1000, new CountedInner(live));
      // Index 1000 needs at least 1001 entries, as indexes count from 0.
      EXPECT_GE(first.getEntryCount(), 1001);
      EXPECT_EQ(first.getHandler(3), &shared);
      EXPECT_EQ(first.getHandler(5), &shared);
      // The shared object, the one second owns at index 3 and the one first owns at index 1000.
      // Growing has neither deleted nor duplicated an inner extractor.
      EXPECT_EQ(live, 3);
    }
    // Both tables have ended and deleted the object each of them owned, so just the shared one is
    // left.
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(CommonExtractorTable, EveryListedClassHasItsOwnEntry) {
  // Works without an environment: the table can be filled and queried before there is an
  // evaluator.
  KivModelEvaluatorCommonExtractor common;
  common.registerAll();
  std::set<KivInt> indexes;
  // Collects the names of all classes without a handler, so one run reports the full list instead
  // of stopping at the first gap.
  std::string unhandled;
  for (const TableClass& c : CommonTableClasses) {
    indexes.insert(c.typeIndex());
    if (!common.hasHandler(c.typeIndex())) unhandled += std::string(c.name) + " ";
  }
  // Classes whose nodes are still to come.
  EXPECT_EQ(unhandled, "");
  // One type index per class: no two classes of the list share an entry.
  EXPECT_EQ(indexes.size(), std::size(CommonTableClasses));
}

TEST_F(EvaluatorTest, TheModelNodeListsItsMembersInOrder) {
  KivNumVar x(env_, 0, 10, "x");
  KivModel model(env_);
  KivConstraint c1 = x >= 2.0;
  KivConstraint c2 = x <= 4.0;
  model.add(c1);
  model.add(c2);
  // Extracting the model also creates the nodes of its constraints, which getEvalExpr() returns
  // below.
  evaluator->extract(model.getImpl());
  auto* node = static_cast<KivEvalModelI*>(evaluator->getEvalExpr(model.getImpl()));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isModel());
  // A fatal assertion, because the lines below follow next from the first cell without testing it
  // for null.
  ASSERT_EQ(node->getNodeCount(), 2);
  EXPECT_EQ(node->getNodes()->item, evaluator->getEvalExpr(c1.getImpl()));
  EXPECT_EQ(node->getNodes()->next->item, evaluator->getEvalExpr(c2.getImpl()));
  // Removal unlinks the first cell holding the node; the freed cell serves the next append.
  KivEvalNodeCell* first = node->getNodes();
  node->removeNode(evaluator->getEvalExpr(c1.getImpl()));
  // The node is no longer listed, so this second removal finds nothing and changes nothing: the
  // count goes from 2 to 1 and stays there.
  node->removeNode(evaluator->getEvalExpr(c1.getImpl()));
  EXPECT_EQ(node->getNodeCount(), 1);
  node->appendNode(evaluator->getEvalExpr(c1.getImpl()));
  // The list now reads c2, c1. The reused cell stands at the end, so appending keeps its order
  // whatever cell it takes.
  EXPECT_EQ(node->getNodes()->next, first);
  EXPECT_TRUE(evaluator->solve());
}

TEST_F(EvaluatorTest, MinimaMaximaAbsoluteValuesAndMapItemsOverIntegerAndFloatOperands) {
  KivIntVar i(env_, -3, 2, "i");
  KivNumVar f(env_, -1.5, 2.5, "f");
  // Bounds follow from i in [-3, 2] and f in [-1.5, 2.5]. For min(i, 2 * i) they are min(-3, -6) =
  // -6 and min(2, 4) = 2; for min(i, f) they are -3 and min(2, 2.5) = 2. The absolute value of i
  // starts at 0, as the range contains 0, and reaches 3 from the lower end.
  struct Case {
    KivExtractableI* expression;
    // Tells whether the node counts as integer, which does not follow from the class alone: the
    // float maximum of i and 1.0 is integer, while with 0.5 it is not.
    bool integer;
    KivNum lb, ub;
  } cases[] = {
      {new (env()) KivIntMinI(env(), i.getImpl(), (i * 2).getImpl()), true, -6, 2},
      {new (env()) KivIntMaxCstI(env(), i.getImpl(), 0), true, 0, 2},
      {new (env()) KivNumMinI(env(), i.getImpl(), f.getImpl()), false, -3, 2},
      {new (env()) KivNumMaxCstI(env(), i.getImpl(), 1.0), true, 1, 2},
      {new (env()) KivNumMaxCstI(env(), i.getImpl(), 0.5), false, 0.5, 2},
      {new (env()) KivIntAbsI(env(), i.getImpl()), true, 0, 3},
  };
  for (const Case& c : cases) {
    evaluator->extractOne(c.expression);
    // Nodes of integer expressions are read through the float interface as well, so one loop
    // serves all the cases.
    auto* node = static_cast<KivEvalNumExprI*>(evaluator->getEvalExpr(c.expression));
    EXPECT_EQ(node->isInt(), c.integer) << c.expression->getClassName();
    EXPECT_EQ(node->getMin(), c.lb) << c.expression->getClassName();
    EXPECT_EQ(node->getMax(), c.ub) << c.expression->getClassName();
  }
}

// Answers fixed values while active.
class DualSolution : public KivModelEvaluatorSolutionGetterI {
public:
  using KivModelEvaluatorSolutionGetterI::KivModelEvaluatorSolutionGetterI;
  KivNum getValue(KivNumVarI*) override { return 1.0; }
  KivNum getDual(KivExtractableI* constraint) override {
    // Records which object the node asks about, so the test can check that it is the constraint
    // and not the dual expression around it.
    asked = constraint;
    return 2.5;
  }
  KivNum getSlack(KivExtractableI*) override { return 0.25; }
  KivNum getReducedCost(KivExtractableI* variable) override {
    asked = variable;
    return -1.0;
  }
  // Answers true at all times, so the nodes take their values from this object for as long as it
  // is set on the evaluator.
  bool isActive() override { return true; }
  KivExtractableI* asked = nullptr;
};

TEST_F(EvaluatorTest, SolutionValueNodesReadTheSolutionGetter) {
  KivNumVar x(env_, 0, 10, "x");
  KivConstraint c = x >= 2.0;
  // The constraint is passed as an integer expression, which is the argument type KivDual() is
  // given here.
  KivNumExprArg dual = KivDual(KivIntExprArg(static_cast<KivIntExprI*>(c.getImpl())));
  KivNumExprArg slack = KivSlack(KivIntExprArg(static_cast<KivIntExprI*>(c.getImpl())));
  KivNumExprArg cost = KivReducedCost(x);
  // Without a getter: unbounded, a narrowing is stored.
  evaluator->extractOne(dual.getImpl());
  auto* node = static_cast<KivEvalNumExprI*>(evaluator->getEvalExpr(dual.getImpl()));
  EXPECT_TRUE(node->isType(KivEvalDualExprI::GetTypeInfo()));
  EXPECT_EQ(node->getMax(), INFINITY);
  node->setRange(-1, 3);
  // The variants without refresh read the bounds as stored, so they show the narrowing itself and
  // not a newly computed range.
  EXPECT_EQ(node->getMinNoRefresh(), -1);
  EXPECT_EQ(node->getMaxNoRefresh(), 3);
  // The node fetched above is not used past this call; the node of the dual is looked up again
  // after the getter has been set.
  evaluator->clearExtracted();

  DualSolution solution(env(), nullptr);
  evaluator->setSolutionGetter(&solution);
  EXPECT_EQ(evaluator->evaluate(dual.getImpl()), 2.5);
  // Checked before the reduced cost is evaluated, since that call overwrites the recorded object.
  // The slack leaves it alone.
  EXPECT_EQ(solution.asked, c.getImpl());
  EXPECT_EQ(evaluator->evaluate(slack.getImpl()), 0.25);
  EXPECT_EQ(evaluator->evaluate(cost.getImpl()), -1.0);
  EXPECT_EQ(solution.asked, x.getImpl());
  // A range that excludes the value fails the evaluation.
  auto* dualNode = static_cast<KivEvalNumExprI*>(evaluator->getEvalExpr(dual.getImpl()));
  // The value 2.5 lies outside [3, 4]. Without a getter such a range would be stored; with one the
  // value is fixed, so the conflict leaves setRange() as a KivWongJump.
  EXPECT_THROW(dualNode->setRange(3, 4), KivWongJump);
  // The getter is a local object, so it must be taken off the evaluator before the test returns
  // and destroys it.
  evaluator->removeSolutionGetter(&solution);
}

TEST_F(EvaluatorTest, RangeBoundsWithVariablesAreRefusedWhileNoSolutionIsRead) {
  KivIntVar x(env_, 0, 10, "x");
  KivIntVar five(env_, 5, 5, "five");
  // The upper bound is a variable fixed at 5, so the lower bound x + 1, with x free between 0 and
  // 10, is the one that is not fixed.
  auto* range = new (env()) KivIntRangeExprI(env(), (x + 1).getImpl(), five.getImpl());
  try {
    evaluator->extractOne(range);
    // Reached when extraction raises nothing; without it a range that was accepted would let the
    // test pass.
    FAIL();
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Variables are not supported in ranges when not fixed");
  }
}

TEST_F(EvaluatorTest, RangesUsedAsSetsHoldTheirIntegersInTheSortKindOfTheirSource) {
  struct Case {
    KivInt lb, ub;
    KivInt sortKind;  // 0: no "SortSet" property
    std::vector<KivInt> elements;
  } cases[] = {
      {1, 4, 0, {1, 2, 3, 4}},
      {1, 4, 12, {4, 3, 2, 1}},
      {1, 4, 11, {1, 2, 3, 4}},
      {5, 3, 0, {}},
  };
  for (const Case& c : cases) {
    // Both bounds are variables with equal lower and upper limits. Being fixed, they are accepted
    // in a range, unlike the free variable in the test before.
    KivIntVar a(env_, c.lb, c.lb);
    KivIntVar b(env_, c.ub, c.ub);
    auto* range = new (env()) KivIntRangeExprI(env(), a.getImpl(), b.getImpl());
    auto* asSet = new (env()) KivIntRangeAsIntSetExprI(env(), range);
    // Set before the extraction, so that it is in place when the node is made. For kind 0 the
    // property stays absent rather than being set to 0.
    if (c.sortKind != 0) asSet->setIntProperty("SortSet", c.sortKind);
    evaluator->extractOne(asSet);
    KivEvalExprI* node = evaluator->getEvalExpr(asSet);
    ASSERT_TRUE(node->isType(KivEvalIntRangeAsIntSetExprI::GetTypeInfo()));
    KivIntCollectionI* set = node->getSubstitutionAsIntCollection();
    // Also holds for 5..3: a range whose bounds cross gives a set without elements, not a null
    // pointer.
    ASSERT_NE(set, nullptr);
    std::vector<KivInt> elements;
    for (KivInt i = 0; i < set->getSize(); ++i) elements.push_back(set->getIntValue(i));
    // For 1..4, kind 12 gives 4, 3, 2, 1, while kind 11 gives the ascending order that a range
    // without the property has too.
    EXPECT_EQ(elements, c.elements) << c.lb << ".." << c.ub << " kind " << c.sortKind;
    EXPECT_TRUE(set->isType(KivIntSetI::GetTypeInfo()));
  }
}

TEST_F(EvaluatorTest, ElementsOfExpressionArraysNeedAnIntegerIndex) {
  KivNumExprArray exprs(env_, 0);
  exprs.add(KivNumVar(env_, 1.5, 1.5, "a"));
  exprs.add(KivNumVar(env_, 2.5, 2.5, "b"));
  KivIntVar i(env_, 1, 1, "i");
  // The index is fixed at 1 and counts from 0, so the second element is chosen and its fixed value
  // 2.5 is the result.
  EXPECT_EQ(evaluator->evaluate(KivElement(exprs, i).getImpl()), 2.5);
  // A float variable as index: refused when the element is extracted.
  KivNumVar f(env_, 0, 1, "f");
  // Wrapping the float variable as an integer argument is accepted here, so building the element
  // raises nothing and the refusal is left to the extraction.
  KivNumExprArg byFloat = KivElement(exprs, KivIntExprArg(f.getImpl()));
  try {
    evaluator->extractOne(byFloat.getImpl());
    FAIL() << "a float index was accepted";
  } catch (const KivAdvModelEvaluator::ElementNumIndex& e) {
    EXPECT_STREQ(e.getMessage(), "Indexing an array with a non integer expression");
    // The exception carries the offending index expression itself, which lets a caller point at
    // it.
    EXPECT_EQ(e.getIndex(), f.getImpl());
  }
  // An index outside the array is an invalid index (kind 5), not a read beyond it.
  KivIntVar out(env_, 2, 2, "out");
  try {
    evaluator->evaluate(KivElement(exprs, out).getImpl());
    FAIL() << "an index beyond the array was read";
  } catch (const KivInvalidExpression& e) {
    EXPECT_EQ(e.getKind(), 5);
  }
}

}  // namespace
