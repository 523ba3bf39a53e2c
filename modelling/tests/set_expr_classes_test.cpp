// Set expressions, collection operators, item and navigation expressions, tuple-set operators and
// symbol comparisons: displays, refusals, visits, copies and the builders' checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/set_by_extension.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "lang_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;

// Records the visit: the children of the visited object, by id.
class ChildVisitor : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI*) override {}
  void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
  void endVisit(KivExtractableI*) override {}
  std::vector<KivExtractableI*> children;
};

std::vector<KivExtractableI*> childrenOf(KivExtractableI* object) {
  ChildVisitor visitor;
  object->visitSubExtractables(&visitor);
  return visitor.children;
}

class SetExprClassesTest : public TupleTest {
protected:
  // Integer / float constant terms (they display their value and a space).
  KivIntExprI* i(KivInt v) { return new (envI()) KivIntLinTermI(envI(), v); }
  KivNumExprI* n(KivNum v) { return new (envI()) KivNumLinTermI(envI(), v); }
  KivSymbolExprI* s(const char* text) { return new (envI()) KivSymbolConstI(envI(), sym(text)); }
  KivIntExprI* intIndex(const char* name) { return new (envI()) KivIntCollectionIndexI(envI(), name); }
  KivNumExprI* numIndex(const char* name) { return new (envI()) KivNumCollectionIndexI(envI(), name); }
  KivSymbolCollectionExprI* symIndex(const char* name) { return new (envI()) KivSymbolCollectionIndexI(envI(), name); }
  KivTupleSetExprI* tupleSet() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schemas_.push_back(schema);
    return new (envI()) KivTupleSetConstI(envI(), new (envI()) KivTupleSetI(envI(), schema), 1);
  }
  std::vector<KivTupleSchemaI*> schemas_;
};

TEST_F(SetExprClassesTest, DisplaysInTheLanguagesSyntax) {
  KivQelObjectArray mixed(envI(), 0);
  mixed.add(KivQelObject(KivInt(1)));
  mixed.add(KivQelObject(static_cast<KivExtractableI*>(i(7))));
  KivTupleSetExprI* t = tupleSet();
  KivTupleExprI* tuple = new (envI()) KivTupleIndexI(envI(), "t");
  struct Case {
    KivExtractableI* object;
    const char* text;
  } cases[] = {
      {new (envI()) KivIntRangeExprI(envI(), i(1), i(5)), "range( 1 , 5 ) "},
      {new (envI()) KivIntRangeAsIntSetExprI(envI(), new (envI()) KivIntRangeExprI(envI(), i(1), i(5))),
       "set( 1 ..5 ) "},
      {new (envI()) KivIntSetByExtensionExprI(envI(), KivQelObjectArray(envI(), 0)), "{  }"},
      {new (envI()) KivNumSetByExtensionExprI(envI(), mixed), "{ 1, 7  }"},
      {intIndex(nullptr), "?X"},
      {symIndex("S"), "S"},
      {new (envI()) KivIntCollectionCardI(envI(), intIndex("S")), "card( S) "},
      {new (envI()) KivSymbolCollectionFirstI(envI(), symIndex("S")), "first(S)"},
      {new (envI()) KivNumCollectionLastI(envI(), numIndex("S")), "last( S) "},
      {new (envI()) KivIntCollectionOrdI(envI(), intIndex("S"), i(3)), "ord( S, 3 ) "},
      {new (envI()) KivNumCollectionOrdI(envI(), numIndex("S"), n(2.5)), "S ord 2.5 "},
      {new (envI()) KivSymbolCollectionOrdI(envI(), symIndex("S"), s("x")), "S ord x"},
      {new (envI()) KivIntCollectionInterI(envI(), intIndex("A"), intIndex("B")), "inter(A, B)"},
      {new (envI()) KivIntCollectionSymExcludeI(envI(), intIndex("A"), intIndex("B")), "symExclude(A, B)"},
      {new (envI()) KivSymbolCollectionUnionI(envI(), symIndex("A"), symIndex("B")), "union(A, B)"},
      {new (envI()) KivIntCollectionExprMemberI(envI(), i(2), intIndex("S")), "member(2 , S)"},
      {new (envI()) KivIntCollectionExprItemI(envI(), intIndex("S"), nullptr), "item(S) "},
      {new (envI()) KivSymbolCollectionExprItemI(envI(), symIndex("S"), i(0)), "item(S, 0 ) "},
      {KivNextC(KivIntCollectionExprArg(intIndex("S")), KivIntExprArg(i(4))).getImpl(), "nextC(S, 4 ) "},
      {KivPrevious(KivNumCollectionExprArg(numIndex("S")), KivNumExprArg(n(1)), KivIntExprArg(i(2))).getImpl(),
       "previous(S, 1 , 2 ) "},
      {new (envI()) KivTupleSetOrdI(envI(), t, tuple), "{?} ordtupleSet t"},
      {KivFirst(KivTupleSetExprArg(t)).getImpl(), "first({?}) "},
      {KivUnion(KivTupleSetExprArg(t), KivTupleSetExprArg(t)).getImpl(), "union({?}, {?}) "},
      {KivPreviousC(KivTupleSetExprArg(t), KivTupleExprArg(tuple), KivIntExprArg(i(2))).getImpl(),
       "previousC({?}, t, 2 ) "},
      {(KivSymbolExprArg(s("x")) >= KivSymbolExprArg(s("y"))).getImpl(), "(x >= y)"},
      {new (envI()) KivTupleSetExprMemberI(envI(), tuple, t), "member(t, {?})"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayOf(c.object), c.text);
}

TEST_F(SetExprClassesTest, OrdWritesItsApiFormWhileTheFlagIsSet) {
  auto* numOrd = new (envI()) KivNumCollectionOrdI(envI(), numIndex("S"), n(2.5));
  auto* tupleOrd = new (envI()) KivTupleSetOrdI(envI(), tupleSet(), new (envI()) KivTupleIndexI(envI(), "t"));
  envI()->flags |= 0x20;
  EXPECT_EQ(displayOf(numOrd), "ord( S, 2.5 ) ");
  EXPECT_EQ(displayOf(tupleOrd), "ord( {?}, t) ");
  envI()->flags &= ~0x20;
}

TEST_F(SetExprClassesTest, NumericEvaluationIsRefusedWithTheClassName) {
  struct Case {
    KivNumExprI* object;
    const char* text;
  } cases[] = {
      {new (envI()) KivIntRangeAsIntSetExprI(envI(), new (envI()) KivIntRangeExprI(envI(), i(1), i(2))),
       "KivIntRangeExprI::eval : a collection expression cannot be evaluated to a number."},
      {new (envI()) KivNumRangeExprI(envI(), n(1), n(2)),
       "KivNumRangeExprI::eval : a collection expression cannot be evaluated to a number."},
      {new (envI()) KivIntCollectionConstI(envI(), nullptr), "can not evaluate"},
      {new (envI()) KivNumCollectionUnionI(envI(), numIndex("A"), numIndex("B")),
       "KivNumCollectionUnionI::eval : a collection expression cannot be evaluated to a number."},
      {new (envI()) KivIntCollectionExprItemI(envI(), intIndex("S"), nullptr), "KivIntCollectionExprItemI::eval"},
      {new (envI()) KivNumCollectionExprOperatorI(envI(), numIndex("S"), n(1), nullptr, 1, 0),
       "KivNumCollectionExprOperatorI::eval"},
      {new (envI()) KivConditionalIntSetExprI(envI(), i(1), intIndex("A"), intIndex("B")),
       "KivConditionalIntSetExprI::eval : a collection expression cannot be evaluated to a number."},
  };
  for (const Case& c : cases) EXPECT_RAISES(c.object->eval(nullptr), KivWrongUsage, c.text);
  auto* first = new (envI()) KivTupleCollectionFirstI(envI(), tupleSet());
  EXPECT_RAISES(first->eval(nullptr), KivWrongUsage, "KivTupleCollectionFirstI::eval");
  auto* range = new (envI()) KivIntRangeExprI(envI(), i(1), i(2));
  EXPECT_TRUE(range->isIntegerValued());
  EXPECT_THROW(range->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(range->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
}

TEST_F(SetExprClassesTest, VisitsTheOperandsInTheirOwnOrder) {
  KivIntExprI* set = intIndex("S");
  KivIntExprI* value = i(3);
  KivIntExprI* step = i(2);
  auto* next = new (envI()) KivIntCollectionExprOperatorI(envI(), set, value, step, 1, 0);
  EXPECT_EQ(childrenOf(next), (std::vector<KivExtractableI*>{value, set, step}));
  auto* intOrd = new (envI()) KivIntCollectionOrdI(envI(), set, value);
  EXPECT_EQ(childrenOf(intOrd), (std::vector<KivExtractableI*>{set, value}));
  KivSymbolCollectionExprI* symbols = symIndex("T");
  KivSymbolExprI* x = s("x");
  auto* symbolOrd = new (envI()) KivSymbolCollectionOrdI(envI(), symbols, x);
  EXPECT_EQ(childrenOf(symbolOrd), (std::vector<KivExtractableI*>{x, symbols}));
  auto* item = new (envI()) KivIntCollectionExprItemI(envI(), set, nullptr);
  EXPECT_EQ(childrenOf(item), (std::vector<KivExtractableI*>{set}));
  KivQelObjectArray items(envI(), 0);
  items.add(KivQelObject(sym("a")));
  items.add(KivQelObject(static_cast<KivExtractableI*>(x)));
  auto* byExtension = new (envI()) KivSymbolSetByExtensionExprI(envI(), items);
  EXPECT_EQ(childrenOf(byExtension), (std::vector<KivExtractableI*>{x}));
  auto* range = new (envI()) KivIntRangeExprI(envI(), value, step);
  auto* asSet = new (envI()) KivIntRangeAsIntSetExprI(envI(), range);
  EXPECT_EQ(childrenOf(asSet), (std::vector<KivExtractableI*>{value, step}));
}

TEST_F(SetExprClassesTest, OperandsAreCountedAndGivenBack) {
  KivIntExprI* set = intIndex("S");
  KivIntExprI* value = i(3);
  set->incrementReferenceCount();
  value->incrementReferenceCount();
  auto* ord = new (envI()) KivIntCollectionOrdI(envI(), set, value);
  EXPECT_EQ(set->getReferenceCount(), 2);
  EXPECT_EQ(value->getReferenceCount(), 2);
  ord->incrementReferenceCount();
  ord->end();
  EXPECT_EQ(set->getReferenceCount(), 1);
  EXPECT_EQ(value->getReferenceCount(), 1);
}

TEST_F(SetExprClassesTest, CopiesIntoAnotherEnvironmentReferToTheCopies) {
  lang_test::Env other;
  KivIntExprI* lb = i(1);
  KivIntExprI* ub = i(4);
  auto* range = new (envI()) KivIntRangeExprI(envI(), lb, ub);
  auto* union_ = new (envI()) KivIntCollectionUnionI(envI(), range, range);
  auto* copy = static_cast<KivIntCollectionUnionI*>(other.impl()->getCopy(union_));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getEnv(), other.impl());
  EXPECT_EQ(copy->getLeft(), copy->getRight());
  EXPECT_NE(copy->getLeft(), range);
  EXPECT_EQ(copy->getLeft()->getEnv(), other.impl());
  EXPECT_EQ(copy->getLeft()->getReferenceCount(), 2);
  EXPECT_EQ(displayOf(copy), "union(range( 1 , 4 ) , range( 1 , 4 ) )");

  // In a fresh copy operation the copy of a range's upper bound is made before that of its lower
  // bound.
  lang_test::Env third;
  auto* rangeCopy = static_cast<KivIntRangeExprI*>(third.impl()->getCopy(range));
  EXPECT_LT(rangeCopy->getUB()->getId(), rangeCopy->getLB()->getId());
}

TEST_F(SetExprClassesTest, ConstantsShareTheirCollectionAndOnlyTheOwnerDeletesIt) {
  auto* set = new (envI()) KivIntSetI(envI(), false);
  set->add(KivInt(3));
  auto* owner = new (envI()) KivIntCollectionConstI(envI(), set, 1);
  auto* copy = static_cast<KivIntCollectionConstI*>(owner->makeClone(envI()));
  EXPECT_EQ(copy->getCollection(), set);
  EXPECT_EQ(copy->isOwned(), 0);
  EXPECT_EQ(childrenOf(copy), std::vector<KivExtractableI*>{});
  copy->incrementReferenceCount();
  copy->end();
  EXPECT_EQ(set->getSize(), 1);  // still alive
  owner->incrementReferenceCount();
  owner->end();  // deletes the set (the sanitizer run checks nothing leaks)
}

TEST_F(SetExprClassesTest, SetsByExtensionCopyTheirExpressionsAndKeepTheirConstants) {
  KivIntExprI* seven = i(7);
  KivQelObjectArray items(envI(), 0);
  items.add(KivQelObject(KivInt(1)));
  items.add(KivQelObject(static_cast<KivExtractableI*>(seven)));
  auto* set = new (envI()) KivIntSetByExtensionExprI(envI(), items);
  EXPECT_EQ(seven->getReferenceCount(), 1);
  lang_test::Env other;
  auto* copy = static_cast<KivIntSetByExtensionExprI*>(other.impl()->getCopy(set));
  ASSERT_EQ(copy->getItems().getSize(), 2);
  EXPECT_EQ(copy->getItems().get(0), KivQelObject(KivInt(1)));
  KivExtractableI* copied = copy->getItems().get(1).getExtractable();
  EXPECT_NE(copied, seven);
  EXPECT_EQ(copied->getEnv(), other.impl());
  EXPECT_EQ(displayOf(copy), "{ 1, 7  }");
}

TEST_F(SetExprClassesTest, FloatItemAndNavigationAnswerIntegerValuedByTheirOperands) {
  KivNumExprI* ints = new (envI()) KivIntRangeExprI(envI(), i(1), i(3));
  KivNumExprI* floats = numIndex("F");
  EXPECT_TRUE((new (envI()) KivNumCollectionExprItemI(envI(), ints, nullptr))->isIntegerValued());
  EXPECT_FALSE((new (envI()) KivNumCollectionExprItemI(envI(), floats, nullptr))->isIntegerValued());
  EXPECT_TRUE((new (envI()) KivNumCollectionExprOperatorI(envI(), ints, i(2), nullptr, 1, 0))->isIntegerValued());
  EXPECT_FALSE((new (envI()) KivNumCollectionExprOperatorI(envI(), ints, n(2.5), nullptr, 1, 0))->isIntegerValued());
}

TEST_F(SetExprClassesTest, BuildersCheckTheirHandlesAndEnvironments) {
  lang_test::Env other;
  KivNumExprI* here = numIndex("A");
  KivNumExprI* there = new (other.impl()) KivNumCollectionIndexI(other.impl(), "B");
  EXPECT_RAISES(KivCard(KivIntCollectionExprArg()), KivEmptyHandleException, "KivCard: empty handle");
  EXPECT_RAISES(KivFirst(KivSymbolCollectionExprArg()), KivEmptyHandleException, "KivFirst: empty handle");
  EXPECT_RAISES(KivLast(KivNumCollectionExprArg()), KivEmptyHandleException, "KivLast: empty handle");
  EXPECT_RAISES(KivUnion(KivNumCollectionExprArg(here), KivNumCollectionExprArg(there)), KivWrongUsage,
                "KivNumCollectionExprArg KivUnion: mixing environments");
  EXPECT_RAISES(KivSymExclude(KivIntCollectionExprArg(intIndex("A")),
                              KivIntCollectionExprArg(new (other.impl()) KivIntCollectionIndexI(other.impl()))),
                KivWrongUsage, "KivIntCollectionExprArg KivSymExclude: mixing environments");
  EXPECT_RAISES(KivOrd(KivNumCollectionExprArg(here), KivNumExprArg()), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  EXPECT_RAISES(
      KivOrd(KivNumCollectionExprArg(here), KivNumExprArg(new (other.impl()) KivNumLinTermI(other.impl(), 1))),
      KivWrongUsage, "KivOrd: mixing envs");
  EXPECT_RAISES(KivMember(other.handle(), KivIntExprArg(i(1)), KivIntCollectionExprArg(intIndex("S"))), KivWrongUsage,
                "KivMember: mixing environments");
  EXPECT_RAISES(KivMember(env, KivIntExprArg(), KivIntCollectionExprArg(intIndex("S"))), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  EXPECT_RAISES(KivNext(KivIntCollectionExprArg(), KivIntExprArg()), KivEmptyHandleException,
                "KivNext: Using empty set");
  EXPECT_RAISES(KivPreviousC(KivSymbolCollectionExprArg(symIndex("S")), KivSymbolExprArg()), KivEmptyHandleException,
                "KivPreviousC: Using empty value");
  EXPECT_RAISES(KivNext(KivIntCollectionExprArg(intIndex("S")), KivIntExprArg(i(1)), KivIntExprArg()),
                KivEmptyHandleException, "KivNext: Using empty n");
  EXPECT_RAISES(KivOrdered(KivIntCollectionExprArg(intIndex("S")), KivIntExprArg(i(1)),
                           KivIntExprArg(new (other.impl()) KivIntLinTermI(other.impl(), 2))),
                KivWrongUsage, "KivOrdered: mixing environments");
  EXPECT_RAISES(KivCard(KivTupleSetExprArg()), KivWrongUsage, "KivCard: using empty handle");
  EXPECT_RAISES(KivNext(KivTupleSetExprArg(), KivTupleExprArg()), KivEmptyHandleException, "KivNext: Using empty set");
  EXPECT_RAISES(
      KivOrd(KivTupleSetExprArg(tupleSet()), KivTupleExprArg(new (other.impl()) KivTupleIndexI(other.impl(), "t"))),
      KivWrongUsage, "KivOrd: mixing envs");
  EXPECT_RAISES(KivSymbolExprArg() < KivSymbolExprArg(s("x")), KivWrongUsage, "Using empty handle");
}

TEST_F(SetExprClassesTest, BuildersMakeTheOperatorOfTheElementKind) {
  KivNumExprI* a = numIndex("A");
  KivNumExprI* b = numIndex("B");
  KivExtractableI* u = KivUnion(KivNumCollectionExprArg(a), KivNumCollectionExprArg(b)).getImpl();
  EXPECT_STREQ(u->getClassName(), "KivNumCollectionUnionI");
  EXPECT_EQ(a->getReferenceCount(), 1);
  KivExtractableI* card = KivCard(KivSymbolCollectionExprArg(symIndex("S"))).getImpl();
  EXPECT_STREQ(card->getClassName(), "KivSymbolCollectionCardI");
  KivIntExprI* v = i(2);
  KivIntExprI* set = intIndex("S");
  KivConstraint notMember = KivNotMember(env, KivIntExprArg(v), KivIntCollectionExprArg(set));
  ASSERT_TRUE(notMember.getImpl()->isType(KivNotI::GetTypeInfo()));
  auto* member = static_cast<KivNotI*>(notMember.getImpl())->getNegated();
  ASSERT_TRUE(member->isType(KivIntCollectionExprMemberI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivIntCollectionExprMemberI*>(member)->getLeft(), v);
  EXPECT_EQ(static_cast<KivIntCollectionExprMemberI*>(member)->getRight(), set);
  KivExtractableI* next = KivNextC(KivSymbolCollectionExprArg(symIndex("S")), KivSymbolExprArg(s("x"))).getImpl();
  EXPECT_STREQ(next->getClassName(), "KivSymbolCollectionExprOperatorI");
  EXPECT_EQ(static_cast<KivSymbolCollectionExprOperatorI*>(next)->isCircular(), 1);
  EXPECT_EQ(static_cast<KivSymbolCollectionExprOperatorI*>(next)->isNext(), 1);
}

TEST_F(SetExprClassesTest, ConditionalSetsAnswerAsTheirFamilyRoot) {
  auto* conditional = new (envI()) KivConditionalSymbolSetExprI(envI(), i(1), symIndex("A"), symIndex("B"));
  EXPECT_TRUE(conditional->isType(KivConditionalSymbolSetExprI::GetTypeInfo()));
  EXPECT_TRUE(conditional->isType(KivSymbolCollectionExprI::GetTypeInfo()));
  EXPECT_TRUE(conditional->isType(KivAnyExprI::GetTypeInfo()));
  EXPECT_FALSE(conditional->isType(KivSymbolCollectionIndexI::GetTypeInfo()));
  EXPECT_EQ(conditional->getParentTypeInfo(), KivSymbolCollectionExprI::GetTypeInfo());
  EXPECT_EQ(displayOf(conditional), "1  ? A : B");
  // A copy whose condition is a constant constraint is the copy of the chosen branch.
  KivSymbolCollectionExprI* a = symIndex("A");
  auto* chosen =
      new (envI()) KivConditionalSymbolSetExprI(envI(), new (envI()) KivConstConstraintI(envI(), 0), a, symIndex("B"));
  lang_test::Env other;
  KivExtractableI* copy = other.impl()->getCopy(chosen);
  EXPECT_STREQ(copy->getClassName(), "KivSymbolCollectionIndexI");
  EXPECT_EQ(displayOf(copy), "B");
}

TEST_F(SetExprClassesTest, IntegerAndFloatConditionalsSelectByTheirCondition) {
  // Only a condition worth exactly 1 selects the then branch.
  struct Case {
    KivNum condition;
    KivNum intValue;
    KivNum numValue;
  } cases[] = {{1.0, 7, 1.5}, {0.0, 9, 2.5}, {2.0, 9, 2.5}, {std::nan(""), 9, 2.5}};
  for (const Case& c : cases) {
    auto* ints = new (envI()) KivConditionalIntExprI(envI(), n(c.condition), i(7), i(9));
    EXPECT_EQ(ints->eval(nullptr), c.intValue) << c.condition;
    EXPECT_TRUE(ints->isIntegerValued());
    EXPECT_EQ(ints->getParentTypeInfo(), KivIntExprI::GetTypeInfo());
    auto* nums = new (envI()) KivConditionalNumExprI(envI(), n(c.condition), n(1.5), n(2.5));
    EXPECT_EQ(nums->eval(nullptr), c.numValue) << c.condition;
    EXPECT_FALSE(nums->isIntegerValued());
  }
  // A copy over a constant condition is the copy of the chosen branch.
  auto* chosen = new (envI()) KivConditionalIntExprI(envI(), new (envI()) KivConstConstraintI(envI(), 1), i(7), i(9));
  lang_test::Env other;
  KivExtractableI* copy = other.impl()->getCopy(chosen);
  EXPECT_STREQ(copy->getClassName(), "KivIntLinTermI");
  EXPECT_EQ(static_cast<KivNumExprI*>(copy)->eval(nullptr), 7.0);
}

TEST_F(SetExprClassesTest, SymbolTextsCompareByUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"a", "b", -1}, {"B", "a", -1}, {"ab", "a", 1}, {"same", "same", 0}, {"\xc3\xa9", "z", 1}};
  for (const Case& c : cases) {
    const int r = KivCompareSymbolTexts(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  auto* lt = new (envI()) KivSymbolLTI(envI(), s("x"), s("y"), "order");
  lang_test::Env other;
  auto* copy = static_cast<KivSymbolLTI*>(other.impl()->getCopy(lt));
  EXPECT_STREQ(copy->getName(), "order");
  EXPECT_EQ(displayOf(copy), "(x < y)");
}

TEST_F(SetExprClassesTest, TupleSetExpressionsCarryTheirSchema) {
  KivTupleSetExprI* t = tupleSet();
  KivTupleSchemaI* schema = t->getSchema();
  ASSERT_NE(schema, nullptr);
  auto* first = new (envI()) KivTupleCollectionFirstI(envI(), t);
  EXPECT_EQ(first->getSchema(), nullptr);
  lang_test::Env other;
  EXPECT_EQ(static_cast<KivTupleCollectionFirstI*>(first->makeClone(envI()))->getSchema(), nullptr);
  auto* item = new (envI()) KivTupleSetExprItemI(envI(), t, nullptr);
  EXPECT_EQ(item->getSchema(), schema);
  auto* byExtension = new (envI()) KivTupleSetByExtensionExprI(envI(), schema, KivQelObjectArray(envI(), 0));
  EXPECT_EQ(byExtension->getSchema(), nullptr);
  EXPECT_EQ(displayOf(byExtension), "{  }");
  auto* plain = static_cast<KivTupleSetByExtensionExprI*>(byExtension->makeClone(envI()));
  EXPECT_EQ(plain->getSchema(), nullptr);
  byExtension->setSchema(schema);
  auto* withSchema = static_cast<KivTupleSetByExtensionExprI*>(byExtension->makeClone(envI()));
  EXPECT_EQ(withSchema->getSchema(), schema);
}

TEST_F(SetExprClassesTest, TupleMembershipChecksItsHandles) {
  lang_test::Env other;
  KivTupleExprI* tuple = new (envI()) KivTupleIndexI(envI(), "t");
  auto* schema = new (other.impl()) KivTupleSchemaI(other.impl(), nullptr);
  schema->addIntColumn("a");
  KivTupleSet foreign(new (other.impl()) KivTupleSetI(other.impl(), schema));
  EXPECT_RAISES(KivMember(env, KivTupleExprArg(), KivTupleSet()), KivWrongUsage, "Using empty KivTupleExprArg handle.");
  EXPECT_RAISES(KivMember(env, KivTupleExprArg(tuple), KivTupleSet()), KivWrongUsage,
                "Using empty KivTupleSet handle.");
  EXPECT_RAISES(KivMember(env, KivTupleExprArg(tuple), foreign), KivWrongUsage, "KivMember: mixing env");
}

}  // namespace
