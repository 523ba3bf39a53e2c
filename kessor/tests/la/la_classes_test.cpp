/*
 * Builds constants, variables, number arrays and object arrays on a CountingModel and checks the
 * type, sub-kind, marks and memory they end up with. Each test that needs a model makes its own,
 * and most run a table of cases. Objects are not deleted by hand: collectGarbage takes those that
 * nothing holds, so a pointer from a plain maker must not be used after it. The memory checks read
 * the model's counters, with live giving a block's size by its address and outstanding a total to
 * compare before and after. The switches failing and failAfter make allocations fail, to show that
 * a maker then leaves the model as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "kiv/exception.h"
#include "la_test_support.h"
#include "zovp/la/la_constraints.h"

namespace {

// A model holds an object a variable or constraint, and a second while presolve works on its copy:
// the base fields fit 56 bytes, and the first field of a class (a variable's value count, an
// operator's empty data) takes the 4 bytes they leave.
TEST(LaObjectLayout, CommonObjectsKeepTheirSize) {
  // The bounds are upper limits, so a class may shrink, but a field that takes it past its limit
  // fails here. ZovLaDiff gets the same 56 bytes as ZovLaObject, so it has no room for data beyond
  // the base's spare bytes.
  EXPECT_LE(sizeof(ZovLaObject), std::size_t{56});
  EXPECT_LE(sizeof(ZovLaIntVar), std::size_t{80});
  EXPECT_LE(sizeof(ZovLaDiff), std::size_t{56});
}

TEST(LaConstant, IntegralValuesAreIntsEverythingElseFloats) {
  struct Case {
    double value;
    int type;
    int subKind;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A whole number counts as an int only up to 9007199254740991, which is 2^53 - 1, in either
  // direction. The next one, 2^53, is typed as a float although it is integral, because from there
  // on a double cannot tell each integer from its neighbour. Negative zero is an int; NaN and the
  // infinities are floats.
  const Case cases[] = {
      {3.0, ZovLaType_Int, 1},
      {-0.0, ZovLaType_Int, 1},
      {9007199254740991.0, ZovLaType_Int, 1},
      {-9007199254740991.0, ZovLaType_Int, 1},
      {3.5, ZovLaType_Float, 0},
      {9007199254740992.0, ZovLaType_Float, 0},
      {std::ldexp(1.0, 60), ZovLaType_Float, 0},
      {std::nan(""), ZovLaType_Float, 0},
      {inf, ZovLaType_Float, 0},
      {-inf, ZovLaType_Float, 0},
  };
  CountingModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ZovLaConstant* constant = ZovLaConstant::make(&model, c.value);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->getOpCode(), ZovLaOp_Constant);
    EXPECT_EQ(constant->getTypeCode(), c.type);
    EXPECT_EQ(constant->getSubKind(), c.subKind);
    // NaN is unequal to itself, so that row needs isnan. For -0.0 the comparison accepts either
    // sign of zero.
    EXPECT_TRUE(std::isnan(c.value) ? std::isnan(constant->getValue()) : constant->getValue() == c.value);
    EXPECT_FALSE(constant->isAdded() || constant->isKept());
  }
}

TEST(LaIntVar, ExplicitDomainIsSortedDistinctAfterItsSizeWord) {
  CountingModel model;
  std::int64_t values[] = {3, 1, 3, 7, 1};
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 10, 5, values, "x");
  ASSERT_NE(x, nullptr);
  // The bounds stay as passed: the listed values span 1 to 7, yet the range is still 0 to 10.
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(x->getMax(), 10);
  ASSERT_EQ(x->getValueCount(), 3);
  EXPECT_EQ(std::vector<std::int64_t>(x->getValues(), x->getValues() + 3), (std::vector<std::int64_t>{1, 3, 7}));
  // The word in front of the first value counts the words of the block, itself included: 3 values
  // + 1 = 4. The block therefore starts at getValues() - 1, and that is the address the allocator
  // knows.
  EXPECT_EQ(x->getValues()[-1], 4);
  void* block = const_cast<std::int64_t*>(x->getValues() - 1);
  // The count is asserted first because operator[] would insert an empty entry for an unknown
  // address.
  ASSERT_EQ(model.live.count(block), 1u);
  // 4 words of 8 bytes make 32. Room for the five values passed in would have been 48, so the
  // block is sized after duplicates are dropped.
  EXPECT_EQ(model.live[block], 32u);
  // x is neither added nor kept and has no user, so the collection takes it and must release its
  // domain block with it.
  model.collectGarbage();
  EXPECT_EQ(model.live.count(block), 0u);
  EXPECT_EQ(model.liveObjects(), 0);
  // Negative values sort by their signed value.
  std::int64_t signedValues[] = {5, -2, -9, 5};
  ZovLaIntVar* y = ZovLaIntVar::make(&model, -9, 5, 4, signedValues);
  // Compared as unsigned words, 5 would come before -9 and -2. The second 5 is dropped, which
  // leaves three values.
  EXPECT_EQ(std::vector<std::int64_t>(y->getValues(), y->getValues() + y->getValueCount()),
            (std::vector<std::int64_t>{-9, -2, 5}));
  // Without explicit values there is no block at all, so the count has to be checked before the
  // size word at getValues()[-1] is read.
  ZovLaIntVar* interval = ZovLaIntVar::make(&model, 2, 4);
  EXPECT_EQ(interval->getValueCount(), 0);
  EXPECT_EQ(interval->getValues(), nullptr);
}

TEST(LaVariables, PlainMakersAndModelMakersDifferInSubKindAndMarks) {
  CountingModel model;
  struct Case {
    const char* what;
    ZovLaObject* variable;
    int subKind;
    // Covers two marks at once: the model makers both add and keep a variable, the plain makers do
    // neither.
    bool marked;
    int type;
  };
  // A float variable reports the float expression type, while an integer variable has a type code
  // of its own.
  const Case cases[] = {
      {"ZovLaIntVar::make", ZovLaIntVar::make(&model, 0, 1), 1, false, ZovLaType_IntVar},
      {"addIntVar", model.addIntVar(0, 1), 0, true, ZovLaType_IntVar},
      {"ZovLaFloatVar::make", ZovLaFloatVar::make(&model, 0.0, 1.5), 1, false, ZovLaType_FloatExpr},
      {"addFloatVar", model.addFloatVar(0.0, 1.5), 0, true, ZovLaType_FloatExpr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.variable->getSubKind(), c.subKind);
    EXPECT_EQ(c.variable->isAdded(), c.marked);
    EXPECT_EQ(c.variable->isKept(), c.marked);
    EXPECT_EQ(c.variable->getTypeCode(), c.type);
  }
  EXPECT_EQ(model.getAddedFalseCount(), 0);
}

TEST(LaNumberArrays, ValuesAreCopiedOrTruncated) {
  CountingModel model;
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, so -2.7 gives -2 and -0.2 gives 0. Values outside the 64-bit
  // range are clamped, as casting them directly is undefined in C++: 1e300 gives the largest
  // integer and -infinity its negation, which is one above the smallest integer. NaN becomes 0.
  double doubles[] = {-2.7, 2.7, 5.0, -0.2, 1e300, -inf, std::nan("")};
  ZovLaIntArray* truncated = ZovLaIntArray::makeFromFloats(&model, 7, doubles);
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const std::int64_t bottom = -top;
  EXPECT_EQ(std::vector<std::int64_t>(truncated->getValues(), truncated->getValues() + 7),
            (std::vector<std::int64_t>{-2, 2, 5, 0, top, bottom, 0}));
  EXPECT_EQ(truncated->getTypeCode(), ZovLaType_IntArray);
  EXPECT_EQ(truncated->getOpCode(), ZovLaOp_IntArray);
  ZovLaFloatArray* floats = ZovLaFloatArray::make(&model, 4, doubles);
  EXPECT_EQ(floats->getValue(0), -2.7);
  EXPECT_EQ(floats->getTypeCode(), ZovLaType_FloatArray);
  // A count of 0 or -1 still yields an object, and the count is stored as passed. Code that reads
  // it must treat anything below 1 as empty.
  for (std::int64_t n : {0, -1}) {
    ZovLaIntArray* empty = ZovLaIntArray::make(&model, n, nullptr);
    EXPECT_EQ(empty->getCount(), n);
    EXPECT_EQ(empty->getValues(), nullptr);
  }
  // Nothing here is added or kept, so one collection removes all the objects. The total is
  // expected to be zero only after compact and clear have run too.
  model.collectGarbage();
  EXPECT_EQ(model.liveObjects(), 0);
  model.compact();
  model.clear();
  EXPECT_EQ(model.outstanding(), 0u);
}

TEST(LaObjectArrays, TypesFollowTheElements) {
  // Declared before the model that points to it, so it is destroyed after the model.
  ZovMessageManager diagnostics(nullptr, 2);
  CountingModel model(&diagnostics);
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaConstant* f = ZovLaConstant::make(&model, 0.5);
  ZovLaConstant* i = ZovLaConstant::make(&model, 2.0);
  TestCall* b = TestCall::make(&model, ZovLaOp_Equal, {x, i}, ZovLaType_BoolExpr);
  // A well-formed all-different (over an intExprArray), so that its catalog name is found.
  ZovLaObject* xs[] = {x};
  TestCall* c = TestCall::make(&model, ZovLaOp_Alldiff, {ZovLaObjectArray::make(&model, 1, xs)}, ZovLaType_Constraint);
  ZovLaIntervalVarArray* none = nullptr;
  (void)none;
  struct Case {
    const char* what;
    std::vector<ZovLaObject*> elements;
    int type;
    std::int64_t errors;
  };
  // An empty array counts as integer, a boolean expression counts as an integer element, and a
  // float makes the array float. Order matters once a constraint is present: in {f, c} the float
  // comes first and nothing is reported, while {x, c, f} reports one error and stays integer
  // despite the float at its end.
  const Case cases[] = {
      {"empty", {}, ZovLaType_IntExprArray, 0},
      {"integers", {x, i, b}, ZovLaType_IntExprArray, 0},
      {"float constant", {x, f}, ZovLaType_FloatExprArray, 0},
      {"float first, constraint later", {f, c}, ZovLaType_FloatExprArray, 0},
      {"constraint", {x, c, f}, ZovLaType_IntExprArray, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The message manager is shared by the rows, so each row checks only the errors it added.
    std::int64_t before = diagnostics.getNbErrors();
    ZovLaObjectArray* array = model.makeArray(static_cast<std::int64_t>(k.elements.size()), k.elements.data(), "a");
    // A constraint among the elements is reported but does not stop the build: the array comes
    // back with its elements unchanged.
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getTypeCode(), k.type);
    EXPECT_EQ(array->getSubKind(), 0);
    EXPECT_EQ(argumentsOf(array), k.elements);
    EXPECT_EQ(diagnostics.getNbErrors() - before, k.errors);
  }
  EXPECT_EQ(diagnostics.getErrors().get(0).id, 112);

  // The plain maker is intExprArray whatever the elements, and reports a constraint too.
  std::vector<ZovLaObject*> floats{f, c};
  ZovLaObjectArray* plain = ZovLaObjectArray::make(&model, 2, floats.data());
  EXPECT_EQ(plain->getTypeCode(), ZovLaType_IntExprArray);
  // One error came from the table and one from this call. Unlike makeArray, the plain maker
  // reports the constraint even with a float in front of it.
  EXPECT_EQ(diagnostics.getNbErrors(), 2);

  // Typed arrays: sub-kind is the type, except for the two expression-array types.
  struct Typed {
    ZovLaObjectArray* array;
    int type;
  };
  const Typed typed[] = {{model.makeCumulAtomArray(0, nullptr), ZovLaType_CumulAtomArray},
                         {model.makeSequenceVarArray(0, nullptr), ZovLaType_SequenceVarArray},
                         {model.makeValueSelectorArray(0, nullptr), ZovLaType_IntValueSelectorArray},
                         {model.makeVarSelectorArray(0, nullptr), ZovLaType_IntVarSelectorArray},
                         {ZovLaIntervalVarArray::make(&model, 0, nullptr), ZovLaType_IntervalVarArray}};
  for (const Typed& t : typed) {
    EXPECT_EQ(t.array->getTypeCode(), t.type);
    EXPECT_EQ(t.array->getSubKind(), t.type);
    EXPECT_EQ(t.array->getArguments(), nullptr);
  }
  // The index 4 is the position of the interval variable row above, so it has to follow if rows
  // are inserted before it.
  EXPECT_EQ(typed[4].array->getOpCode(), ZovLaOp_IntervalVarArray);
  ZovLaObjectArray* floatTyped = ZovLaObjectArray::makeTyped(&model, 1, floats.data(), ZovLaType_FloatExprArray);
  EXPECT_EQ(floatTyped->getSubKind(), 0);
}

TEST(LaMakers, CommutativeOrderPutsTheLowerIndexFirst) {
  CountingModel model;
  ZovLaObject* a = ZovLaConstant::make(&model, 1.0);
  ZovLaObject* b = ZovLaConstant::make(&model, 2.0);
  struct Case {
    ZovLaObject* first;
    ZovLaObject* second;
    ZovLaObject* lower;
    ZovLaObject* higher;
  };
  // a is made first and has the lower index. Only {b, a} needs a swap, and the same object given
  // twice stays as it is.
  const Case cases[] = {{b, a, a, b}, {a, b, a, b}, {a, a, a, a}};
  for (const Case& c : cases) {
    // The operands are reordered in place, so the call works on local copies and the const row
    // keeps its input.
    ZovLaObject* x = c.first;
    ZovLaObject* y = c.second;
    ZovLaOrderOperands(x, y);
    EXPECT_EQ(x, c.lower);
    EXPECT_EQ(y, c.higher);
  }
}

TEST(LaMakers, AMakerWhoseAllocatorReturnsNullBuildsNothing) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 4);
  std::int64_t values[] = {1, 2};
  double doubles[] = {1.5};
  ZovLaObject* elements[] = {x};
  // Taken after x exists, since x is needed as an element and accounts for one index, one object
  // and its bytes.
  std::int64_t next = model.getNextIndex();
  std::int64_t objects = model.liveObjects();
  std::uint64_t bytes = model.outstanding();
  model.failing = true;
  EXPECT_EQ(ZovLaConstant::make(&model, 1.0), nullptr);
  EXPECT_EQ(ZovLaTrue::make(&model), nullptr);
  EXPECT_EQ(ZovLaIntVar::make(&model, 0, 1, 2, values), nullptr);
  EXPECT_EQ(model.addIntVar(0, 1), nullptr);
  EXPECT_EQ(model.addFloatVar(0.0, 1.0), nullptr);
  EXPECT_EQ(ZovLaIntArray::make(&model, 2, values), nullptr);
  EXPECT_EQ(ZovLaFloatArray::make(&model, 1, doubles), nullptr);
  EXPECT_EQ(model.makeArray(1, elements), nullptr);
  EXPECT_EQ(ZovLaIntervalVarArray::make(&model, 1, elements), nullptr);
  model.failing = false;
  // A failed maker must not use up an index, count an object or hold on to a block.
  EXPECT_EQ(model.getNextIndex(), next);
  EXPECT_EQ(model.liveObjects(), objects);
  EXPECT_EQ(model.outstanding(), bytes);
}

TEST(LaMakers, AnAllocationFailingInsideTheConstructorLeavesNothingBehind) {
  // The object's storage comes, then a later block fails: the exception passes and the model is
  // as it was, whichever block failed.
  for (std::int64_t after = 1; after <= 6; ++after) {
    SCOPED_TRACE(after);
    CountingModel model;
    // x is added and kept, which makes it the one object that the collection after a failure must
    // leave.
    ZovLaIntVar* x = model.addIntVar(0, 4, 0, nullptr, "x");
    std::int64_t values[] = {4, 2, 2};
    model.collectGarbage();
    std::uint64_t bytes = model.outstanding();
    model.failAfter = after;
    bool threw = false;
    try {
      // The inner variable is complete before TestCall::make starts, so small counts fail while it
      // is being built and larger ones while the call is. Its domain and name add blocks that can
      // fail.
      TestCall::make(&model, ZovLaOp_Plus, {x, ZovLaIntVar::make(&model, 0, 9, 3, values, "a longer name")});
    } catch (const KivMemoryException&) {
      threw = true;
    }
    model.failAfter = -1;
    // With a large enough count nothing fails and the call exists, so the checks below would not
    // apply.
    if (!threw) continue;
    EXPECT_EQ(model.liveObjects() >= 1, true);
    model.collectGarbage();
    EXPECT_EQ(model.liveObjects(), 1);
    // If a half-built call stayed in x's user list, x would point to storage that is already
    // released.
    EXPECT_EQ(x->getUserCount(), 0);
    EXPECT_EQ(model.getOpCodeCount(ZovLaOp_Plus), 0u);
    model.compact();
    EXPECT_LE(model.outstanding(), bytes + 64);
  }
}

TEST(LaRecords, ConstantsVariablesAndArraysFindTheirRecords) {
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 3);
  ZovLaObject* elements[] = {x};
  ZovLaObject* tuple = ZovLaIntArray::make(&model, 0, nullptr);
  struct Case {
    ZovLaObject* object;
    const char* record;
  };
  // Variables from the plain makers, with sub-kind 1, resolve to the names with a leading
  // underscore; those made through the model, with sub-kind 0, to the names without it.
  const Case cases[] = {
      {x, "intVar"},
      {ZovLaIntVar::make(&model, 0, 3), "_intVar"},
      {model.addFloatVar(0.0, 1.0), "floatVar"},
      {ZovLaFloatVar::make(&model, 0.0, 1.0), "_floatVar"},
      {tuple, "intArray"},
      {ZovLaIntArray::make(&model, 3, std::vector<std::int64_t>{1, 2, 3}.data()), "intArray"},
      {ZovLaFloatArray::make(&model, 0, nullptr), "floatArray"},
      {model.makeArray(1, elements), "intExprArray"},
      {ZovLaIntervalVarArray::make(&model, 0, nullptr), "intervalVarArray"},
      {model.makeTupleSet(1, &tuple), "tupleSet"},
      {ZovLaTrue::make(&model), "true"},
      {ZovLaFalse::make(&model), "false"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.object->getFunctionName(), c.record) << c.record;
}

}  // namespace
