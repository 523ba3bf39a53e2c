/*
 * Checks how a value of the modelling layer is packed as a tag and one word, the tag saying
 * whether the word is an integer, a double or a pointer. Values are built through constructors and
 * handles, then tag and word are read back, and an accessor that doesn't fit the tag has to raise
 * KivWrongUsage. Later tests pass such values through display, cloning into a second environment
 * and an array that counts references. Tags are mostly expected as plain numbers, so renumbering
 * them breaks these tests. In those numbers 1 marks a modelling object, 2 an index, and the higher
 * bits give the kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "collection_test_support.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_handles.h"
#include "kiv/constraint.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_pattern.h"

namespace {

// Smallest any-expression that can be instantiated. It reports no children, so a visitor stops at
// it.
class CollTestAnyExpr : public KivAnyExprI {
public:
  explicit CollTestAnyExpr(KivEnvI* env) : KivAnyExprI(env) {}
  void visitSubExtractables(KivExtractableVisitor*) override {}
};

// Prints through the base class reference, so a KivQelObject is shown by the same operator as a
// KivObjectBase.
std::string shown(const KivObjectBase& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

using QelObjectTest = CollectionTest;

TEST_F(QelObjectTest, ConstructorsGiveTheirTags) {
  KivSymbolI* a = envI()->makeSymbol("a");
  const char* text = "text";
  // A default-built value has tag 0 and word 0, which the tests below treat as the empty value.
  EXPECT_EQ(KivObjectBase().getTag(), 0);
  EXPECT_EQ(KivObjectBase().getWord(), 0);
  EXPECT_EQ(KivObjectBase(KivInt(3)).getTag(), 4);
  EXPECT_EQ(KivObjectBase(3).getWord(), 3);
  EXPECT_EQ(KivObjectBase(2.5).getTag(), 8);
  // A double is read back with getNumWord, not getWord. The comparison can be exact because 2.5
  // has an exact binary form.
  EXPECT_EQ(KivObjectBase(2.5).getNumWord(), 2.5);
  EXPECT_EQ(KivObjectBase(text).getTag(), 2048);
  // The value keeps the caller's address instead of copying the characters, so the text has to
  // outlive it.
  EXPECT_EQ(KivObjectBase(text).getPointer(), text);
  EXPECT_EQ(KivObjectBase(a).getTag(), 16);
  EXPECT_EQ(KivObjectBase(a).getPointer(), a);
  // The two-argument form stores tag and word exactly as given, which lets tests below build
  // values that no handle would produce.
  EXPECT_EQ(KivObjectBase(0x8000, 42).getTag(), 0x8000);
  EXPECT_EQ(KivObjectBase(0x8000, 42).getWord(), 42);

  KivObjectBase copy(KivObjectBase(KivInt(7)));
  // Starts out empty, so the assignment has to carry over both the tag and the word for the checks
  // to hold.
  KivObjectBase assigned;
  assigned = copy;
  EXPECT_EQ(assigned.getTag(), 4);
  EXPECT_EQ(assigned.getWord(), 7);
}

TEST_F(QelObjectTest, EqualityComparesTagsAndFloatsAsDoubles) {
  // The numbers are equal, but the tags are 4 and 8, so the values differ. Both orders are tried
  // because equality has to be symmetric.
  EXPECT_NE(KivObjectBase(KivInt(3)), KivObjectBase(3.0));
  EXPECT_NE(KivObjectBase(3.0), KivObjectBase(KivInt(3)));
  EXPECT_EQ(KivObjectBase(3.0), KivObjectBase(3.0));
  // The two zeros have different bit patterns, so comparing words would wrongly separate them.
  EXPECT_EQ(KivObjectBase(0.0), KivObjectBase(-0.0));
  KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  // This is the opposite case: the same bits on both sides, yet NaN is unequal to itself once the
  // words are compared as doubles.
  EXPECT_NE(KivObjectBase(nan), KivObjectBase(nan));
  EXPECT_EQ(KivObjectBase(KivInt(5)), KivObjectBase(KivInt(5)));
  EXPECT_NE(KivObjectBase(KivInt(5)), KivObjectBase(KivInt(6)));
  // The same word under another tag is another value.
  EXPECT_NE(KivObjectBase(KivTagInt, 5), KivObjectBase(KivTagIntCollection, 5));
}

TEST_F(QelObjectTest, NumericAccessors) {
  // KivIntMax is 2^53 - 1. A double holds every integer up to that size exactly, so getNum loses
  // nothing here.
  EXPECT_EQ(KivQelObject(KivIntMax).getNum(), 9007199254740991.0);
  EXPECT_EQ(KivQelObject(1.5).getNum(), 1.5);
  EXPECT_EQ(KivQelObject(KivInt(-4)).toNum(), -4.0);
  EXPECT_EQ(KivQelObject(KivInt(-4)).getInt(), -4);
  KivQelObject symbol(envI()->makeSymbol("s"));
  EXPECT_THROW_TEXT(symbol.getNum(), KivWrongUsage, "ASSERT FAILED: Map Item is not a double nor an int.");
  // getInt goes by the tag and never converts: 1.0 is refused although its value is whole, whereas
  // getNum above accepts integers too.
  EXPECT_THROW_TEXT(KivQelObject(1.0).getInt(), KivWrongUsage, "ASSERT FAILED: Map Item is not an integer.");
  // The word of a symbol is a pointer: it is not read as a number.
  EXPECT_THROW_TEXT(symbol.toNum(), KivWrongUsage, "ASSERT FAILED: Map Item is not a double nor an int.");
}

TEST_F(QelObjectTest, TextAndSymbolAccessors) {
  KivSymbolI* a = envI()->makeSymbol("alpha");
  EXPECT_STREQ(KivQelObject("plain").getString(), "plain");
  // getString accepts two tags: a text returns its own pointer, a symbol returns its name.
  EXPECT_STREQ(KivQelObject(a).getString(), "alpha");
  EXPECT_EQ(KivQelObject(a).getSymbol(), a);
  // Values of other kinds are not read as a symbol.
  EXPECT_THROW_TEXT(KivQelObject(KivInt(12)).getString(), KivWrongUsage,
                    "ASSERT FAILED: Map Item is not a string nor a symbol.");
  KivIntSet set(env);
  EXPECT_THROW(KivQelObject(KivDiscreteDataCollection(set)).getString(), KivWrongUsage);
  // The reverse doesn't hold: a text is not looked up or turned into a symbol.
  EXPECT_THROW_TEXT(KivQelObject("a").getSymbol(), KivWrongUsage, "ASSERT FAILED: Map Item is not a symbol.");
}

TEST_F(QelObjectTest, CollectionAccessorsAndConstructors) {
  KivIntSet ints(env);
  KivNumSet nums(env);
  KivAnySet anys(env);
  KivIntRange range(env, 1, 3);

  // The generic handle takes its tag from the kind of element: 128 for integers, 256 for floats,
  // 512 for anything else tried here. A range counts like a set, and an empty handle has no kind
  // to report, so it gives 0.
  EXPECT_EQ(KivQelObject(KivDiscreteDataCollection(ints)).getTag(), 128);
  EXPECT_EQ(KivQelObject(KivDiscreteDataCollection(range)).getTag(), 128);
  EXPECT_EQ(KivQelObject(KivDiscreteDataCollection(nums)).getTag(), 256);
  EXPECT_EQ(KivQelObject(KivDiscreteDataCollection(anys)).getTag(), 512);
  EXPECT_EQ(KivQelObject(KivDiscreteDataCollection()).getTag(), 0);
  // The typed handles must agree with the generic one, or the same set would compare unequal
  // depending on how it was wrapped.
  EXPECT_EQ(KivObjectBase(KivIntCollection(ints)).getTag(), 128);
  EXPECT_EQ(KivObjectBase(KivNumCollection(nums)).getTag(), 256);
  EXPECT_EQ(KivObjectBase(KivAnyCollection(anys)).getTag(), 512);

  // An empty any-collection handle gives the empty value.
  KivObjectBase none{KivAnyCollection()};
  // Both halves are checked, since tag 512 with a null word would make getAnyCollection accept a
  // value that holds no collection.
  EXPECT_EQ(none.getTag(), 0);
  EXPECT_EQ(none.getWord(), 0);

  KivQelObject anyValue{KivAnyCollection(anys)};
  EXPECT_EQ(anyValue.getAnyCollection(), anys.getImpl());
  // The pointer goes into the word by hand to get the tuple collection tag. The set isn't built as
  // a tuple set, which shows that getAnyCollection judges by the tag and accepts this one as well
  // as 512.
  KivQelObject tupleValue(KivTagTupleCollection, reinterpret_cast<KivInt>(anys.getImpl()));
  EXPECT_EQ(tupleValue.getAnyCollection(), anys.getImpl());
  KivQelObject intValue{KivIntCollection(ints)};
  // Each collection getter refuses the tags of the other kinds, because the word is a bare pointer
  // that would otherwise be read as the wrong type.
  EXPECT_THROW_TEXT(intValue.getAnyCollection(), KivWrongUsage, "ASSERT FAILED: Map Item is not a collection of any.");
  EXPECT_EQ(intValue.getIntCollection(), ints.getImpl());
  EXPECT_EQ(KivQelObject(KivNumCollection(nums)).getNumCollection(), nums.getImpl());
  EXPECT_THROW_TEXT(intValue.getNumCollection(), KivWrongUsage, "ASSERT FAILED: Map Item is not a collection of num.");
}

TEST_F(QelObjectTest, TuplePatternTagCountsAsModellingObject) {
  // The tag is 64, without the modelling bit 1, yet the next checks expect the value to count as a
  // modelling object. A plain bit test would get this wrong.
  KivQelObject constantPattern(KivTagTuplePattern, 0);
  EXPECT_TRUE(constantPattern.isExtractable());
  EXPECT_TRUE(constantPattern.hasTag(1));
  EXPECT_TRUE(constantPattern.hasTag(64));
  // 67 is 64 + 2 + 1. The index bit 2 is missing from a constant pattern, so sharing bit 64 alone
  // is not enough for a match.
  EXPECT_FALSE(constantPattern.hasTag(67));
  // The getter checks the tag, not the pointer: a word of 0 comes back as null instead of raising
  // an error.
  EXPECT_EQ(constantPattern.getTuplePattern(), nullptr);
  EXPECT_TRUE(KivQelObject(KivTagVarTuplePattern, 0).hasTag(1));
  EXPECT_FALSE(KivQelObject(KivInt(1)).hasTag(1));
  // A tuple is plain data, unlike a tuple pattern, although neither tag 32 nor tag 64 contains bit
  // 1.
  EXPECT_FALSE(KivQelObject(KivTagTuple, 0).isExtractable());
  EXPECT_THROW_TEXT(KivQelObject(KivInt(1)).getTuplePattern(), KivWrongUsage,
                    "ASSERT FAILED: Map Item is not a tuple pattern.");
}

TEST_F(QelObjectTest, ClassifiesModellingObjects) {
  // Several of these share one C++ class and differ only in the class name passed in, so the
  // different tags below must come from that name.
  auto* plain = new (envI()) CollTestIntExpr(envI());
  auto* index = new (envI()) CollTestIntExpr(envI(), "KivIntIndexI");
  auto* constraint = new (envI()) CollTestIntExpr(envI(), "KivConstraintI");
  auto* derivedConstraint = new (envI()) CollTestIntExpr(envI(), "KivNumLeI");
  auto* number = new (envI()) CollTestNumExpr(envI());
  auto* numIndex = new (envI()) CollTestNumExpr(envI(), "KivNumIndexI");
  auto* pattern = new (envI()) CollTestAnyExpr(envI());

  // Null gets the bare modelling bit, with no kind added.
  EXPECT_EQ(KivQelObject::getTagOf(nullptr), 1);
  // The numbers are sums: 5 is integer 4 plus 1, 7 adds the index bit 2, 9 and 11 do the same for
  // float 8, and 4097 is constraint 4096 plus 1.
  EXPECT_EQ(KivQelObject::getTagOf(plain), 5);
  EXPECT_EQ(KivQelObject::getTagOf(index), 7);
  EXPECT_EQ(KivQelObject::getTagOf(constraint), 4097);
  // Only the exact name KivConstraintI is taken as a constraint. Another constraint class falls
  // back to its numeric type and becomes an integer expression.
  EXPECT_EQ(KivQelObject::getTagOf(derivedConstraint), 5);
  EXPECT_EQ(KivQelObject::getTagOf(number), 9);
  EXPECT_EQ(KivQelObject::getTagOf(numIndex), 11);
  // Neither an exact class of the list nor a numeric expression.
  EXPECT_EQ(KivQelObject::getTagOf(pattern), 1);

  EXPECT_EQ(KivQelObject(KivExtractable(constraint)).getTag(), 4097);
  EXPECT_EQ(KivQelObject(KivExtractable()).getTag(), 1);
  // The argument types give the plain expression tag without looking for an index, so the same
  // object is 5 here and 7 through the KivIntExpr handle below. Code that tests the index bit has
  // to know which handle built the value.
  EXPECT_EQ(KivQelObject(KivIntExprArg(index)).getTag(), 5);
  EXPECT_EQ(KivQelObject(KivNumExprArg(numIndex)).getTag(), 9);
  KivIntExpr indexHandle{KivIntExprArg(index)};
  KivIntExpr plainHandle{KivIntExprArg(plain)};
  KivNumExpr numIndexHandle{KivNumExprArg(numIndex)};
  EXPECT_EQ(KivQelObject(indexHandle).getTag(), 7);
  EXPECT_EQ(KivQelObject(plainHandle).getTag(), 5);
  EXPECT_EQ(KivQelObject(numIndexHandle).getTag(), 11);

  // Collection and symbol expression handles carry the index tag exactly when their object is
  // the index class of their kind; index handles always do.
  auto* intSetIndex = new (envI()) CollTestIntExpr(envI(), "KivIntCollectionIndexI");
  auto* numSetIndex = new (envI()) CollTestNumExpr(envI(), "KivNumCollectionIndexI");
  KivIntCollectionIndex intCollectionIndex(env);
  KivNumCollectionIndex numCollectionIndex(env);
  KivSymbolCollectionIndex symbolCollectionIndex(env);
  KivSymbolIndex symbolIndex(env);
  // Each row pairs a value with its tag: collection bit 128, 256 or 512, or symbol bit 16, plus 1,
  // plus 2 for an index, as in 131 = 128 + 2 + 1. Rows without an object get the tag without the
  // index bit. The static_cast picks the constructor for the expression handle instead of the one
  // for the index handle.
  const struct {
    KivQelObject value;
    std::int32_t tag;
  } cases[] = {
      {KivQelObject(KivIntCollectionExprArg(plain)), 129},
      {KivQelObject(KivIntCollectionExprArg(intSetIndex)), 131},
      {KivQelObject(KivNumCollectionExprArg(number)), 257},
      {KivQelObject(KivNumCollectionExprArg(numSetIndex)), 259},
      {KivQelObject(KivSymbolCollectionExprArg()), 513},
      {KivQelObject(static_cast<const KivSymbolCollectionExprArg&>(symbolCollectionIndex)), 515},
      {KivQelObject(intCollectionIndex), 131},
      {KivQelObject(numCollectionIndex), 259},
      {KivQelObject(symbolCollectionIndex), 515},
      {KivQelObject(KivSymbolExprArg()), 17},
      {KivQelObject(KivSymbolExprArg(symbolIndex.getImpl())), 19},
  };
  for (const auto& entry : cases) EXPECT_EQ(entry.value.getTag(), entry.tag);
  // The object comes back unchanged whether the value was built from an index handle or from an
  // expression handle.
  EXPECT_EQ(KivQelObject(intCollectionIndex).getExtractable(), intCollectionIndex.getImpl());
  EXPECT_EQ(KivQelObject(KivIntCollectionExprArg(intSetIndex)).getExtractable(), intSetIndex);

  // The cast to the base pointer selects the constructor that classifies the object, here with tag
  // 1.
  KivQelObject value(static_cast<KivExtractableI*>(pattern));
  EXPECT_EQ(value.getAnyExpr(), pattern);
  EXPECT_EQ(value.getExtractable(), pattern);
  // Tags 5 and 4097 are refused even though both values hold a real object, so getAnyExpr is no
  // general way to reach a modelling object.
  EXPECT_THROW_TEXT(KivQelObject(static_cast<KivExtractableI*>(plain)).getAnyExpr(), KivWrongUsage,
                    "ASSERT FAILED: Map Item is not an anyexpression.");
  EXPECT_THROW_TEXT(KivQelObject(static_cast<KivExtractableI*>(constraint)).getAnyExpr(), KivWrongUsage,
                    "ASSERT FAILED: Map Item is not an anyexpression.");
}

TEST_F(QelObjectTest, Display) {
  KivSymbolI* a = envI()->makeSymbol("abc");
  EXPECT_EQ(shown(KivObjectBase(KivInt(-12))), "-12");
  EXPECT_EQ(shown(KivObjectBase(2.5)), "2.5");
  EXPECT_EQ(shown(KivObjectBase(a)), "abc");
  EXPECT_EQ(shown(KivObjectBase("hello")), "hello");
  // Maps and tuples print a fixed placeholder. The word is 0 here, so display must not follow it
  // as a pointer.
  EXPECT_EQ(shown(KivObjectBase(KivTagMap, 0)), "...");
  EXPECT_EQ(shown(KivObjectBase(KivTagTuple, 0)), "...");
  auto* expression = new (envI()) CollTestIntExpr(envI());
  // The expected text is taken from the expression itself, so the test checks the delegation and
  // not the wording.
  std::ostringstream expected;
  expression->display(expected);
  EXPECT_EQ(shown(KivQelObject(static_cast<KivExtractableI*>(expression))), expected.str());
}

TEST_F(QelObjectTest, CloneKeepsPlainValues) {
  KivEnv other;
  KivSymbolI* a = envI()->makeSymbol("a");
  EXPECT_EQ(KivQelObject(KivInt(3)).makeClone(other.getImpl()), KivQelObject(KivInt(3)));
  EXPECT_EQ(KivQelObject(2.5).makeClone(other.getImpl()), KivQelObject(2.5));
  // A symbol survives cloning as the same pointer, so it is shared between environments and not
  // copied.
  EXPECT_EQ(KivQelObject(a).makeClone(other.getImpl()), KivQelObject(a));
  const char* text = "t";
  // The address is compared, not the characters: the clone still depends on the original text.
  EXPECT_EQ(KivQelObject(text).makeClone(other.getImpl()).getPointer(), text);
  // The fixture doesn't know this second environment, so the test has to end it itself.
  other.end();
}

TEST_F(QelObjectTest, Constraints) {
  KivConstraint truth = KivTrueConstraint(env);
  KivQelObject value(truth);
  // The handle type alone gives 4097. The same object classified by its class gives 5 below, so
  // the route by which a constraint becomes a value matters.
  EXPECT_EQ(value.getTag(), 4097);
  EXPECT_EQ(value.getExtractable(), truth.getImpl());
  // A constraint of a class derived from KivConstraintI is classified as an integer expression.
  EXPECT_EQ(KivQelObject::getTagOf(truth.getImpl()), 5);
  EXPECT_EQ(KivQelObject(KivExtractable(truth.getImpl())).getTag(), 5);
  EXPECT_THROW_TEXT(value.getAnyExpr(), KivWrongUsage, "ASSERT FAILED: Map Item is not an anyexpression.");
}

TEST_F(QelObjectTest, CloneReplacesModellingObjectsByTheirCopies) {
  KivEnv other;
  KivConstraint truth = KivTrueConstraint(env);
  KivQelObject copy = KivQelObject(truth).makeClone(other.getImpl());
  // The tag is carried over, not worked out again: classifying the copy by its class would give 5,
  // as in the test before.
  EXPECT_EQ(copy.getTag(), 4097);
  KivExtractableI* object = copy.getExtractable();
  // Has to be fatal, since the lines below dereference the pointer.
  ASSERT_NE(object, nullptr);
  // A new object must exist in the target environment, because one still owned by env could not be
  // used after env ends.
  EXPECT_NE(object, truth.getImpl());
  EXPECT_EQ(object->getEnv(), other.getImpl());
  EXPECT_STREQ(object->getClassName(), "KivConstConstraintI");
  other.end();
}

TEST_F(QelObjectTest, ArrayHoldsValuesAndChecksPositions) {
  KivQelObjectArray array(envI(), 2);
  EXPECT_EQ(array.getSize(), 2);
  // The positions created by the initial size hold the empty value until they are set.
  EXPECT_EQ(array.get(0).getTag(), 0);
  array.set(1, KivObjectBase(4.5));
  // add appends behind the initial size instead of filling position 0, so the 9 lands at position
  // 2.
  array.add(KivObjectBase(KivInt(9)));
  EXPECT_EQ(array.getSize(), 3);
  EXPECT_EQ(array.get(1), KivQelObject(4.5));
  EXPECT_EQ(array.get(2), KivQelObject(KivInt(9)));
  EXPECT_THROW_TEXT(array.get(-1), KivWrongUsage, "ASSERT FAILED: Index out of bounds operation: negative index");
  // Position 3 equals the size and is the first invalid one. Too small and too large indexes are
  // reported with different texts.
  EXPECT_THROW_TEXT(array.get(3), KivWrongUsage,
                    "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior "
                    "to size of array");
  array.end();
  EXPECT_TRUE(array.isEmpty());
}

TEST_F(QelObjectTest, ArrayReferencesCountEachModellingObject) {
  auto* integer = new (envI()) CollTestIntExpr(envI());
  auto* number = new (envI()) CollTestNumExpr(envI());
  auto* any = new (envI()) CollTestAnyExpr(envI());
  KivQelObjectArray array(envI(), 0);
  array.add(KivQelObject(static_cast<KivExtractableI*>(integer)));
  array.add(KivQelObject(static_cast<KivExtractableI*>(number)));
  array.add(KivQelObject(static_cast<KivExtractableI*>(any)));
  // A plain integer has no object to count, so both reference calls have to pass over it.
  array.add(KivQelObject(KivInt(4)));

  // Counted twice, so that one release leaves 1 and the objects are still referenced when their
  // counts are read.
  array.addReferences();
  array.addReferences();
  EXPECT_EQ(integer->getReferenceCount(), 2);
  EXPECT_EQ(number->getReferenceCount(), 2);
  EXPECT_EQ(any->getReferenceCount(), 2);
  array.releaseReferences();
  EXPECT_EQ(integer->getReferenceCount(), 1);
  EXPECT_EQ(number->getReferenceCount(), 1);
  EXPECT_EQ(any->getReferenceCount(), 1);
  array.end();
}

TEST_F(QelObjectTest, ArrayReferencesStopAtAConstraint) {
  auto* first = new (envI()) CollTestAnyExpr(envI());
  auto* constraint = new (envI()) CollTestIntExpr(envI(), "KivConstraintI");
  auto* last = new (envI()) CollTestAnyExpr(envI());
  KivQelObjectArray array(envI(), 0);
  array.add(KivQelObject(static_cast<KivExtractableI*>(first)));
  array.add(KivQelObject(static_cast<KivExtractableI*>(constraint)));
  array.add(KivQelObject(static_cast<KivExtractableI*>(last)));
  EXPECT_THROW_TEXT(array.addReferences(), KivWrongUsage, "ASSERT FAILED: Map Item is not an anyexpression.");
  // The loop runs in order and undoes nothing: the object before the constraint keeps its
  // reference, and the one after it is never reached. A caller that catches the error has to allow
  // for the half-finished count.
  EXPECT_EQ(first->getReferenceCount(), 1);
  EXPECT_EQ(constraint->getReferenceCount(), 0);
  EXPECT_EQ(last->getReferenceCount(), 0);
  array.end();
}

TEST_F(QelObjectTest, IndexPatternAndTupleHandlesGiveTheirTags) {
  KivSymbolIndex symbolIndex(env, "s");
  KivTupleIndex tupleIndex(env, "t");
  KivIntIndex intIndex(env, "i");

  KivQelObjectArray constantItems(envI(), 0);
  constantItems.add(KivQelObject(KivInt(1)));
  constantItems.add(KivQelObject(2.5));
  // With only the constants 1 and 2.5 the pattern gets tag 64. A single index among the items, as
  // in openPattern, makes it 67.
  KivTuplePattern constantPattern(env, constantItems);
  KivQelObjectArray openItems(envI(), 0);
  openItems.add(KivQelObject(KivInt(1)));
  openItems.add(KivQelObject(intIndex));
  KivTuplePattern openPattern(env, openItems);
  // The arrays are ended before the patterns are used, so a pattern must not depend on the array
  // it was built from.
  constantItems.end();
  openItems.end();

  // The word is checked along with the tag, and the label names the failing row. An empty tuple
  // handle still has tag 32, unlike an empty collection handle, which gives 0.
  const struct {
    const char* what;
    KivQelObject value;
    std::int32_t tag;
    const void* word;
  } cases[] = {
      {"symbol index", KivQelObject(symbolIndex), 19, symbolIndex.getImpl()},
      {"tuple index as tuple expression", KivQelObject(KivTupleExprArg(tupleIndex.getImpl())), 35,
       tupleIndex.getImpl()},
      {"tuple index handle", KivQelObject(tupleIndex), 35, tupleIndex.getImpl()},
      {"constant pattern", KivQelObject(constantPattern), 64, constantPattern.getImpl()},
      {"pattern with an index", KivQelObject(openPattern), 67, openPattern.getImpl()},
      {"constant pattern as tuple expression", KivQelObject(KivTupleExprArg(constantPattern.getImpl())), 64,
       constantPattern.getImpl()},
      {"pattern as tuple expression", KivQelObject(KivTupleExprArg(openPattern.getImpl())), 67, openPattern.getImpl()},
      // The generic constructor finds no exact class of its list for a pattern.
      {"pattern as extractable", KivQelObject(KivExtractable(constantPattern.getImpl())), 1, constantPattern.getImpl()},
      {"empty tuple handle", KivQelObject(KivTuple()), 32, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.getTag(), c.tag) << c.what;
    EXPECT_EQ(c.value.getPointer(), c.word) << c.what;
  }
  // This function tells constant patterns from open ones, which the general classification can't:
  // it gives 1 for a pattern.
  EXPECT_EQ(KivQelObject::getTupleExprTag(constantPattern.getImpl()), 64);
  EXPECT_EQ(KivQelObject::getTupleExprTag(openPattern.getImpl()), 67);
  EXPECT_EQ(KivQelObject(constantPattern).getTuplePattern(), constantPattern.getImpl());
  EXPECT_TRUE(KivQelObject(constantPattern).hasTag(1));
}

TEST_F(QelObjectTest, CloneTurnsASymbolConstantIntoItsSymbol) {
  KivEnv other;
  KivSymbolI* a = envI()->makeSymbol("a");
  auto* constant = new (envI()) KivSymbolConstI(envI(), a, "a");
  // As an any-expression (17) and as a modelling object of no more precise kind (1).
  for (const KivQelObject& value : {KivQelObject(KivTagAnyExpr, reinterpret_cast<KivInt>(constant)),
                                    KivQelObject(static_cast<KivExtractableI*>(constant))}) {
    // A constant that wraps a symbol collapses to the symbol itself with tag 16, whichever tag it
    // had before, so no object is left that belongs to the other environment.
    KivQelObject copy = value.makeClone(other.getImpl());
    EXPECT_EQ(copy.getTag(), 16) << value.getTag();
    EXPECT_EQ(copy.getSymbol(), a) << value.getTag();
  }
  // Any other modelling object keeps its tag and holds its copy.
  KivIntIndex index(env, "i");
  KivQelObject indexCopy = KivQelObject(index).makeClone(other.getImpl());
  EXPECT_EQ(indexCopy.getTag(), 7);
  // Only the pointer may change. If it stayed the same, the clone would still refer to an index of
  // env.
  EXPECT_NE(indexCopy.getPointer(), index.getImpl());
  other.end();
}

TEST_F(QelObjectTest, GeneratorIndexHandlesGiveIndexTags) {
  KivIntIndex intIndex(env, "i");
  KivNumIndex numIndex(env, "x");
  auto* plain = new (envI()) CollTestIntExpr(envI());
  auto* number = new (envI()) CollTestNumExpr(envI());
  // The handle type decides the tag. An index handle gives the index tag even when empty, an
  // expression handle checks its object, and an argument gives the plain tag 5 or 9.
  const struct {
    const char* what;
    KivQelObject value;
    std::int32_t tag;
    const void* word;
  } cases[] = {
      {"integer index", KivQelObject(intIndex), 7, intIndex.getImpl()},
      {"empty integer index", KivQelObject(KivIntIndex()), 7, nullptr},
      {"integer index as expression", KivQelObject(static_cast<const KivIntExpr&>(intIndex)), 7, intIndex.getImpl()},
      {"integer index as argument", KivQelObject(KivIntExprArg(intIndex.getImpl())), 5, intIndex.getImpl()},
      {"integer expression", KivQelObject(KivIntExpr(KivIntExprArg(plain))), 5, plain},
      {"float index", KivQelObject(numIndex), 11, numIndex.getImpl()},
      {"empty float index", KivQelObject(KivNumIndex()), 11, nullptr},
      {"float index as expression", KivQelObject(static_cast<const KivNumExpr&>(numIndex)), 11, numIndex.getImpl()},
      {"float index as argument", KivQelObject(KivNumExprArg(numIndex.getImpl())), 9, numIndex.getImpl()},
      {"float expression", KivQelObject(KivNumExpr(KivNumExprArg(number))), 9, number},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.getTag(), c.tag) << c.what;
    EXPECT_EQ(c.value.getPointer(), c.word) << c.what;
    // True for the empty rows as well: isExtractable reads the tag, so it doesn't promise a
    // non-null pointer.
    EXPECT_TRUE(c.value.isExtractable()) << c.what;
  }
}

}  // namespace
