// The built-ins over sequences and interval arrays build their objects: the neighbour values with
// their kind, last and absent values; first, last, prev and before; the no-overlaps over a
// sequence (matrix as data or expression, direct flag) and over an array; the same-sequence modes;
// alternative, span and synchronize over an array; isomorphism and multipleSpan; the interval
// "append" forms; the evaluations of functions at interval times and the forbidden times. And what
// each records with the factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "function_call_support.h"
#include "kiv/collected_map.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/modelling.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"

namespace {

// Drives the built-in functions by name and signature string through one factory per test, then
// checks by address that the returned object holds the very arguments passed in. Helper methods
// make fresh intervals, sequences, interval arrays and a small table; the results travel as
// type-erased KivQelValue and are cast back before their getters are read. Each test also asks
// whether the factory's tracked list holds the result, which is expected of constraints and
// appended arrays but not of the value expressions. The environment must outlive the factory, so
// both construction and tear-down follow a fixed order.
class SequenceAndCombinationFunctionsTest : public ::testing::Test {
protected:
  SequenceAndCombinationFunctionsTest()
      : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {}
  // The destructor body runs before the members are destroyed. Without the explicit reset, the
  // factory would be destroyed only after env_.end(), although it was built on that environment.
  ~SequenceAndCombinationFunctionsTest() override {
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  // The types string picks the overload: "noOverlap" is called below with "dvar sequence" and with
  // "interval[ ]". It must therefore agree with the number and kinds of values in the list.
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), factory, name, types, values);
  }
  // Takes a void pointer, so the static type is lost here and only as() recovers it.
  static KivQelValue object(void* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // Casts a result back to a concrete class. The stored address is read as a KivRtti, so it must
  // also be the address of that base; dynamic_cast then checks the real class. A mismatch records
  // a failure and returns null instead of ending the test, because the fatal ASSERT macros cannot
  // be used in a function that returns a value.
  template <class T>
  static T* as(const KivQelValue& v) {
    EXPECT_EQ(v.getKind(), KivQelValue::Object);
    auto* o = dynamic_cast<T*>(static_cast<KivRtti*>(v.getObject()));
    EXPECT_NE(o, nullptr);
    return o;
  }
  // Searches by address, not by equal content, so a second object built with the same arguments
  // would not count as tracked.
  bool isTracked(const void* object) const {
    for (KivExtractableI* t : factory.getTracked())
      if (t == object) return true;
    return false;
  }
  KivIntervalVarI* newInterval() { return new (env()) KivIntervalVarI(env()); }
  KivQelValue interval() { return object(newInterval()); }
  // A sequence over two new intervals.
  KivQelValue sequence() {
    KivExtractableArray items(env_, 0);
    items.add(KivExtractable(newInterval()));
    items.add(KivExtractable(newInterval()));
    // The last argument is a default-constructed handle, so the sequence is given its intervals
    // and no integer array.
    auto* s = new (env()) KivIntervalSequenceVarI(env(), items, KivIntArray());
    items.end();
    return object(s);
  }
  // A map of two new intervals over 0..1.
  KivQelValue intervalMap() {
    KivExtractableArray items(env_, 0);
    items.add(KivExtractable(newInterval()));
    items.add(KivExtractable(newInterval()));
    // The array is built with the "append" function, which has its own test below. If append
    // breaks, the tests that take an interval array break with it. Each call makes two new
    // intervals, so two arrays never share an element and their addresses tell them apart.
    KivQelValue array =
        call("append", "interval,interval...", {object(items[0].getImpl()), object(items[1].getImpl())});
    items.end();
    return array;
  }

  // A transition table <from, to, transition> of one row.
  KivTupleSetI* transitions() {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    for (const char* column : {"from", "to", "transition"}) schema->addIntColumn(column);
    auto* set = new (env()) KivTupleSetI(env(), schema);
    auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
    // The cells follow the order in which the columns were added, so this row reads from 0, to 1,
    // transition 2. The tests compare only the address of the set, not these values.
    for (KivInt v : {0, 1, 2}) row->add(KivTupleCell::makeInt(v));
    set->addCells(row, 1);
    delete row;
    return set;
  }

  // Members are initialised in the order of declaration: made needs env_, and factory is bound to
  // what made points to. Reordering these three lines would use a member before it is constructed.
  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
};

TEST_F(SequenceAndCombinationFunctionsTest, NeighbourValuesHaveTheirKindLastAndAbsentValues) {
  // The position of a name is the kind code expected for it, so the order matters: the Next
  // functions take 0 to 4 and the Prev functions 5 to 9. For example endOfPrev, at index 7, must
  // give kind 7.
  const char* names[] = {"typeOfNext", "startOfNext", "endOfNext", "sizeOfNext", "lengthOfNext",
                         "typeOfPrev", "startOfPrev", "endOfPrev", "sizeOfPrev", "lengthOfPrev"};
  for (std::int32_t kind = 0; kind < 10; ++kind) {
    for (bool withAbsent : {false, true}) {
      SCOPED_TRACE(std::string(names[kind]) + (withAbsent ? " with an absent value" : ""));
      KivQelValue s = sequence();
      // This interval is not one of the two in the sequence. The object is expected to be built
      // all the same.
      KivQelValue a = interval();
      KivQelValue v = withAbsent ? call(names[kind], "sequence,interval,int,int", {s, a, integer(7), integer(-3)})
                                 : call(names[kind], "sequence,interval,int", {s, a, integer(7)});
      auto* e = as<KivAdvSequenceExprI>(v);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->getKind(), kind);
      EXPECT_EQ(e->getSequence(), s.getObject());
      EXPECT_EQ(e->getInterval(), a.getObject());
      // The plain integer argument has become an expression. It is a constant, so it can be
      // evaluated with a null argument.
      EXPECT_EQ(e->getLastValue()->eval(nullptr), 7);
      // The absent value is expected even when the call leaves it out: the expression then exists
      // and evaluates to 0, rather than being null. The interval evaluations in the last test
      // differ, as their absent expression stays null.
      ASSERT_NE(e->getAbsentValue(), nullptr);
      EXPECT_EQ(e->getAbsentValue()->eval(nullptr), withAbsent ? -3 : 0);
      EXPECT_FALSE(isTracked(e));
    }
  }
}

TEST_F(SequenceAndCombinationFunctionsTest, OrdersInASequence) {
  KivQelValue s = sequence();
  KivQelValue a = interval();
  KivQelValue b = interval();
  // first, last and prev share one class, and a null neighbour marks the end of the sequence.
  // first(s, a) gives previous null and next a, last(s, a) gives previous a and next null, and
  // prev(s, a, b) gives previous a and next b.
  auto* first = as<KivAdvSequenceNextConstraintI>(call("first", "dvar sequence,dvar interval", {s, a}));
  EXPECT_EQ(first->getSequence(), s.getObject());
  EXPECT_EQ(first->getPrev(), nullptr);
  EXPECT_EQ(first->getNext(), a.getObject());
  auto* last = as<KivAdvSequenceNextConstraintI>(call("last", "dvar sequence,dvar interval", {s, a}));
  EXPECT_EQ(last->getPrev(), a.getObject());
  EXPECT_EQ(last->getNext(), nullptr);
  auto* prev = as<KivAdvSequenceNextConstraintI>(call("prev", "dvar sequence,dvar interval,dvar interval", {s, a, b}));
  EXPECT_EQ(prev->getPrev(), a.getObject());
  EXPECT_EQ(prev->getNext(), b.getObject());
  // The intervals are passed as b then a, the reverse of the prev call, so the predecessor must be
  // b and the successor a. The argument order decides, not the order of creation.
  auto* before =
      as<KivAdvSequenceBeforeConstraintI>(call("before", "dvar sequence,dvar interval,dvar interval", {s, b, a}));
  EXPECT_EQ(before->getSequence(), s.getObject());
  EXPECT_EQ(before->getPred(), b.getObject());
  EXPECT_EQ(before->getSucc(), a.getObject());
  // The four results have different classes, and a braced list in a range-for needs a single
  // element type, hence the casts to const void*.
  for (const void* ct : {static_cast<const void*>(first), static_cast<const void*>(last),
                         static_cast<const void*>(prev), static_cast<const void*>(before)})
    EXPECT_TRUE(isTracked(ct));

  // first and last refuse an object that is not a sequence (the type checker lets none through).
  for (const char* name : {"first", "last"}) {
    SCOPED_TRACE(name);
    try {
      call(name, "dvar sequence,dvar interval", {interval(), a});
      // Reached only if the call returns without throwing; otherwise a missing exception would let
      // the test pass.
      ADD_FAILURE() << "no error";
    } catch (const KivWrongUsage& e) {
      // The message starts with the name of the called function, so the expected text is put
      // together for each case. Comparing as std::string compares the characters, not the
      // pointers.
      EXPECT_EQ(std::string(e.getMessage()), std::string(name) + ": the first argument is not a sequence");
    }
  }
}

TEST_F(SequenceAndCombinationFunctionsTest, NoOverlapForms) {
  KivQelValue s = sequence();
  auto* plain = as<KivAdvNoOverlapI>(call("noOverlap", "dvar sequence", {s}));
  EXPECT_EQ(plain->getSequence(), s.getObject());
  EXPECT_EQ(plain->getDistances(), nullptr);
  EXPECT_EQ(plain->getDirect(), nullptr);
  EXPECT_EQ(plain->getIntervals(), nullptr);

  // A matrix given as data is wrapped into a constant tuple-set expression; one given as an
  // expression is used unchanged.
  KivTupleSetI* data = transitions();
  auto* wrapped = as<KivAdvNoOverlapI>(call("noOverlap", "dvar sequence,{tuple-type}", {s, object(data)}));
  auto* constant = dynamic_cast<KivTupleSetConstI*>(wrapped->getDistances());
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->getSet(), data);
  EXPECT_EQ(wrapped->getDirect(), nullptr);
  // This expression has the same class and the same data as the wrapper made above, so only its
  // address can show that the call kept it and did not wrap the set again.
  auto* expression = new (env()) KivTupleSetConstI(env(), data);
  auto* direct =
      as<KivAdvNoOverlapI>(call("noOverlap", "dvar sequence,{tuple-type},int", {s, object(expression), integer(1)}));
  EXPECT_EQ(direct->getDistances(), expression);
  ASSERT_NE(direct->getDirect(), nullptr);
  EXPECT_EQ(direct->getDirect()->eval(nullptr), 1);

  KivQelValue array = intervalMap();
  // The array form fills the intervals and leaves the sequence null, the opposite of the sequence
  // forms above.
  auto* overArray = as<KivAdvNoOverlapI>(call("noOverlap", "interval[ ]", {array}));
  EXPECT_EQ(overArray->getIntervals(), array.getObject());
  EXPECT_EQ(overArray->getSequence(), nullptr);
  for (const void* ct : {static_cast<const void*>(plain), static_cast<const void*>(wrapped),
                         static_cast<const void*>(direct), static_cast<const void*>(overArray)})
    EXPECT_TRUE(isTracked(ct));
}

TEST_F(SequenceAndCombinationFunctionsTest, SameSequenceModes) {
  struct Case {
    const char* name;
    bool maps;
    // Both functions build the same class, and this flag is what tells them apart: 1 for
    // sameSequence, 0 for sameCommonSubsequence, with or without arrays.
    KivInt same;
  } cases[] = {
      {"sameSequence", false, 1},
      {"sameSequence", true, 1},
      {"sameCommonSubsequence", false, 0},
      {"sameCommonSubsequence", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.maps ? " with arrays" : ""));
    KivQelValue s1 = sequence();
    KivQelValue s2 = sequence();
    KivQelValue m1 = intervalMap();
    KivQelValue m2 = intervalMap();
    KivQelValue v = c.maps ? call(c.name, "dvar sequence,dvar sequence,interval[ ],interval[ ]", {s1, s2, m1, m2})
                           : call(c.name, "dvar sequence,dvar sequence", {s1, s2});
    auto* ct = as<KivAdvSameSequenceI>(v);
    EXPECT_EQ(ct->getSequence1(), s1.getObject());
    EXPECT_EQ(ct->getSequence2(), s2.getObject());
    EXPECT_EQ(ct->getSame(), c.same);
    // The two maps are null in the form without arrays. When given, they must keep their order,
    // the first array going with the first sequence.
    EXPECT_EQ(ct->getMap1(), c.maps ? m1.getObject() : nullptr);
    EXPECT_EQ(ct->getMap2(), c.maps ? m2.getObject() : nullptr);
    EXPECT_TRUE(isTracked(ct));
  }
}

TEST_F(SequenceAndCombinationFunctionsTest, MasterAndSlaves) {
  KivQelValue master = interval();
  KivQelValue slaves = intervalMap();
  auto* alternative = as<KivAdvAlternativeI>(call("alternative", "dvar interval,interval[ ]", {master, slaves}));
  EXPECT_EQ(alternative->getMaster(), master.getObject());
  EXPECT_EQ(alternative->getSlaves(), slaves.getObject());
  // Without a third argument the cardinality is null, not a constant 1, so code that reads it must
  // allow for null.
  EXPECT_EQ(alternative->getCardinality(), nullptr);
  auto* counted =
      as<KivAdvAlternativeI>(call("alternative", "dvar interval,interval[ ],int", {master, slaves, integer(2)}));
  ASSERT_NE(counted->getCardinality(), nullptr);
  EXPECT_EQ(counted->getCardinality()->eval(nullptr), 2);
  auto* span = as<KivAdvSpanI>(call("span", "dvar interval,interval[ ]", {master, slaves}));
  EXPECT_EQ(span->getMaster(), master.getObject());
  EXPECT_EQ(span->getSlaves(), slaves.getObject());
  auto* synchronize = as<KivAdvSynchronizeI>(call("synchronize", "dvar interval,interval[ ]", {master, slaves}));
  EXPECT_EQ(synchronize->getMaster(), master.getObject());
  for (const void* ct : {static_cast<const void*>(alternative), static_cast<const void*>(counted),
                         static_cast<const void*>(span), static_cast<const void*>(synchronize)})
    EXPECT_TRUE(isTracked(ct));
}

TEST_F(SequenceAndCombinationFunctionsTest, IsomorphismAndMultipleSpan) {
  // The index map covers 0..1, the same two positions as the interval arrays below, and swaps
  // them: 0 goes to 1 and 1 goes to 0.
  KivIntMap indexes = KivMakeIntMap(env_, KivIntRange(env_, 0, 1));
  indexes.getMapImpl()->setAt(0, KivQelObject(KivInt{1}));
  indexes.getMapImpl()->setAt(1, KivQelObject(KivInt{0}));
  struct Case {
    const char* name;
    bool indexed;
    // Expected result of isIsomorphism, the flag that separates the two functions, since both
    // build a KivAdvIntervalMapConstraintI.
    KivInt isomorphism;
  } cases[] = {
      {"isomorphism", false, 1},
      {"isomorphism", true, 1},
      {"multipleSpan", false, 0},
      {"multipleSpan", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.indexed ? " with indexes" : ""));
    KivQelValue a = intervalMap();
    KivQelValue b = intervalMap();
    KivQelValue v =
        c.indexed ? call(c.name, "interval[ ],interval[ ],int[],int", {a, b, object(indexes.getMapImpl()), integer(9)})
                  : call(c.name, "interval[ ],interval[ ]", {a, b});
    auto* ct = as<KivAdvIntervalMapConstraintI>(v);
    EXPECT_EQ(ct->getMap1(), a.getObject());
    EXPECT_EQ(ct->getMap2(), b.getObject());
    EXPECT_EQ(ct->isIsomorphism(), c.isomorphism);
    if (c.indexed) {
      // The integer map is not stored directly: the constraint holds a numeric wrapper around it,
      // and the wrapper must point to the original map.
      auto* wrapper = dynamic_cast<KivMapAsNumCollectedMapI*>(ct->getIndexMap());
      ASSERT_NE(wrapper, nullptr);
      EXPECT_EQ(wrapper->getMap(), indexes.getMapImpl());
      ASSERT_NE(ct->getValue(), nullptr);
      EXPECT_EQ(ct->getValue()->eval(nullptr), 9);
    } else {
      // The short form leaves both the index map and the value null; no default is put in their
      // place.
      EXPECT_EQ(ct->getIndexMap(), nullptr);
      EXPECT_EQ(ct->getValue(), nullptr);
    }
    EXPECT_TRUE(isTracked(ct));
  }
}

TEST_F(SequenceAndCombinationFunctionsTest, AppendOfIntervals) {
  KivQelValue a = interval();
  KivQelValue b = interval();
  KivQelValue c = interval();
  // Three intervals: [a] appended with [b, c].
  auto* scalars = as<KivAppendedExtractableCollectedMapI>(call("append", "interval,interval...", {a, b, c}));
  auto* head = dynamic_cast<KivMapExprAsExtractableCollectedMapI*>(scalars->getLeft());
  auto* tail = dynamic_cast<KivMapExprAsExtractableCollectedMapI*>(scalars->getRight());
  ASSERT_NE(head, nullptr);
  ASSERT_NE(tail, nullptr);
  // The sizes are checked with fatal assertions because the lines after them read by position,
  // which would go out of range on a shorter map.
  ASSERT_EQ(head->getMap()->getSize(), 1);
  EXPECT_EQ(head->getMap()->getAtAbsoluteIndex(0).getPointer(), a.getObject());
  ASSERT_EQ(tail->getMap()->getSize(), 2);
  EXPECT_EQ(tail->getMap()->getAtAbsoluteIndex(0).getPointer(), b.getObject());
  EXPECT_EQ(tail->getMap()->getAtAbsoluteIndex(1).getPointer(), c.getObject());
  for (const void* o :
       {static_cast<const void*>(scalars), static_cast<const void*>(head), static_cast<const void*>(tail)})
    EXPECT_TRUE(isTracked(o));

  // An array then intervals: A appended with [b, c].
  KivQelValue array = intervalMap();
  auto* arrayScalars =
      as<KivAppendedExtractableCollectedMapI>(call("append", "interval[ ],interval...", {array, b, c}));
  // An argument that is already a collected array becomes the left side as it is, while single
  // intervals are first gathered into a map.
  EXPECT_EQ(arrayScalars->getLeft(), array.getObject());

  // Arrays: (A ++ B) ++ C, a map of intervals (not yet an array) wrapped first.
  KivQelValue second = intervalMap();
  KivArray indexers(env_, 0);
  indexers.add(new (env()) KivIntRangeI(env(), 0, 0));
  // Builds an ordinary map with one index, 0, whose elements are tagged as objects. It is not a
  // collected map, which is what makes the append call wrap it.
  KivMapI* plainMap = KivMapI::makeFromIndexSets(env(), indexers, KivTagObject);
  indexers.end();
  // The cell carries its object as an integer, and the tag says that it is really a pointer. The
  // cast compiles only where KivInt is wide enough to hold a pointer.
  plainMap->setAt(0, KivQelObject(KivTagObject, reinterpret_cast<KivInt>(newInterval())));
  auto* arrays = as<KivAppendedExtractableCollectedMapI>(
      call("append", "interval[ ],interval[ ]...", {array, second, object(plainMap)}));
  // The arrays are joined from left to right, so three arguments give two appended nodes: the
  // inner one holds array and second, and the outer one holds the inner node and the wrapped map.
  // The factory must track the inner node and the wrapper as well as the final result.
  auto* inner = dynamic_cast<KivAppendedExtractableCollectedMapI*>(arrays->getLeft());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->getLeft(), array.getObject());
  EXPECT_EQ(inner->getRight(), second.getObject());
  auto* wrapped = dynamic_cast<KivMapAsExtractableCollectedMapI*>(arrays->getRight());
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->getMap(), plainMap);
  EXPECT_TRUE(isTracked(wrapped));
  EXPECT_TRUE(isTracked(inner));
  EXPECT_TRUE(isTracked(arrays));
}

TEST_F(SequenceAndCombinationFunctionsTest, EvaluationsAndForbiddenTimes) {
  // The same function object is passed both as a pwlFunction and, further down, as a stepFunction.
  // Its class is the same for both; only the signature string differs.
  auto* f = new (env()) KivAdvPiecewiseFunctionExprI(env());
  // As in the first test, the index is the expected kind. Note that length comes before size here,
  // while the neighbour functions have size before length.
  const char* evaluations[] = {"startEval", "endEval", "lengthEval", "sizeEval"};
  for (KivInt kind = 0; kind < 4; ++kind) {
    for (bool withAbsent : {false, true}) {
      SCOPED_TRACE(std::string(evaluations[kind]) + (withAbsent ? " with an absent value" : ""));
      KivQelValue a = interval();
      KivQelValue v = withAbsent
                          ? call(evaluations[kind], "dvar interval,pwlFunction,float", {a, object(f), number(2.5)})
                          : call(evaluations[kind], "dvar interval,pwlFunction", {a, object(f)});
      auto* e = as<KivIntervalVarEvalI>(v);
      EXPECT_EQ(e->getKind(), kind);
      EXPECT_EQ(e->getInterval(), a.getObject());
      EXPECT_EQ(e->getFunctionExpr(), f);
      if (withAbsent) {
        ASSERT_NE(e->getAbsentExpr(), nullptr);
        // 2.5 has an exact binary form, so comparing floating-point values for equality is sound
        // here.
        EXPECT_EQ(e->getAbsentExpr()->eval(nullptr), 2.5);
      } else {
        // With no absent argument the expression stays null and the numeric absent value reads 0,
        // so a null expression here means the default applies.
        EXPECT_EQ(e->getAbsentExpr(), nullptr);
        EXPECT_EQ(e->getAbsentValue(), 0);
      }
      EXPECT_FALSE(isTracked(e));
    }
  }
  // forbidExtent is kind 2 although it is registered between forbidStart (0) and forbidEnd (1).
  struct Case {
    const char* name;
    std::int32_t type;
  } forbids[] = {{"forbidStart", 0}, {"forbidExtent", 2}, {"forbidEnd", 1}};
  for (const Case& c : forbids) {
    SCOPED_TRACE(c.name);
    KivQelValue a = interval();
    auto* ct = as<KivAdvForbidTimesI>(call(c.name, "dvar interval,stepFunction", {a, object(f)}));
    EXPECT_EQ(ct->getType(), c.type);
    EXPECT_EQ(ct->getInterval(), a.getObject());
    EXPECT_EQ(ct->getFunction(), f);
    EXPECT_TRUE(isTracked(ct));
  }
}

}  // namespace
