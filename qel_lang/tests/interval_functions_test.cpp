// The functions over interval variables: the accessors with their kinds and absent values, the
// presence constraint, the relations between presence statuses and the eight precedences, with and
// without a delay; the constraints are recorded with the factory, the accessors are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "function_call_support.h"
#include "kiv/env.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"

namespace {

// Calls the interval functions by name and argument types through a factory on a fresh
// environment, then checks what comes back. A test wraps the shared intervals with object(),
// passes them through call(), casts the result to the class it expects and asks isTracked()
// whether the factory recorded it.
class IntervalFunctionsTest : public ::testing::Test {
protected:
  IntervalFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {}
  ~IntervalFunctionsTest() override {
    // The factory was built on this environment, so it has to go before end() closes it.
    made.reset();
    env_.end();
  }

  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env_.getImpl(), factory, name, types, values);
  }
  static KivQelValue object(KivExtractableI* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // Compares plain addresses, so an object is found only when its own address is also that of its
  // KivExtractableI base.
  bool isTracked(void* object) const {
    std::vector<KivExtractableI*> tracked = factory.getTracked();
    return std::find(tracked.begin(), tracked.end(), object) != tracked.end();
  }

  // Members are initialized in this order: the factory needs the environment, the reference needs
  // the factory that made owns, and both intervals are allocated in the environment. Moving env_
  // down would break all of them.
  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
  KivIntervalVarI* a = new (env_.getImpl()) KivIntervalVarI(env_.getImpl());
  KivIntervalVarI* b = new (env_.getImpl()) KivIntervalVarI(env_.getImpl());
};

TEST_F(IntervalFunctionsTest, AccessorsBuildTheTimeOfTheirKind) {
  struct Case {
    const char* name;
    KivInt kind;
  } cases[] = {{"startOf", KivStartTime}, {"endOf", KivEndTime}, {"lengthOf", KivLengthTime}, {"sizeOf", KivSizeTime}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cast to KivRtti gives dynamic_cast a polymorphic source, so a result of another class
    // shows up as null and the ASSERT below stops the test before it is used.
    auto* plain = dynamic_cast<KivIntervalVarExprI*>(
        static_cast<KivRtti*>(call(c.name, "dvar interval", {object(a)}).getObject()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getInterval(), a);
    EXPECT_EQ(plain->getKind(), c.kind);
    EXPECT_EQ(plain->getAbsentExpr(), nullptr);
    EXPECT_EQ(plain->getAbsentValue(), 0);
    EXPECT_FALSE(isTracked(plain));
    // The second call takes b instead of a, so an accessor that kept its earlier operand would be
    // noticed.
    auto* withAbsent = dynamic_cast<KivIntervalVarExprI*>(
        static_cast<KivRtti*>(call(c.name, "dvar interval,int", {object(b), integer(-1)}).getObject()));
    ASSERT_NE(withAbsent, nullptr);
    EXPECT_EQ(withAbsent->getInterval(), b);
    EXPECT_EQ(withAbsent->getKind(), c.kind);
    ASSERT_NE(withAbsent->getAbsentExpr(), nullptr);
    // The absent value is held as an expression here; being the constant -1, it evaluates without
    // a solution to read from.
    EXPECT_EQ(withAbsent->getAbsentExpr()->eval(nullptr), -1);
  }
}

TEST_F(IntervalFunctionsTest, PresenceAndStatusRelationsAreRecordedConstraints) {
  auto* presence =
      dynamic_cast<KivExecuteI*>(static_cast<KivRtti*>(call("presenceOf", "dvar interval", {object(a)}).getObject()));
  ASSERT_NE(presence, nullptr);
  EXPECT_TRUE(isTracked(presence));
  struct Case {
    const char* name;
    std::int32_t kind;
  } cases[] = {{"implies", KivImplies},
               {"impliesNot", KivImpliesNot},
               {"orWith", KivOrWith},
               {"equivalent", KivEquivalentTo},
               {"opposite", KivOppositeOf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* relation = dynamic_cast<KivStatusRelationI*>(
        static_cast<KivRtti*>(call(c.name, "dvar interval,dvar interval", {object(a), object(b)}).getObject()));
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->getKind(), c.kind);
    EXPECT_EQ(relation->getFirst(), a);
    EXPECT_EQ(relation->getSecond(), b);
    EXPECT_TRUE(isTracked(relation));
  }
}

TEST_F(IntervalFunctionsTest, PrecedencesCarryTheirKindAndDelay) {
  struct Case {
    const char* name;
    // The numbers are the values getType() has to return, so a renumbering of the precedence kinds
    // fails here.
    KivInt kind;
  } cases[] = {{"endBeforeEnd", 0},   {"startBeforeEnd", 1},   {"endAtEnd", 2},   {"startAtEnd", 3},
               {"endBeforeStart", 4}, {"startBeforeStart", 5}, {"endAtStart", 6}, {"startAtStart", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* plain = dynamic_cast<KivPrecedenceI*>(
        static_cast<KivRtti*>(call(c.name, "dvar interval,dvar interval", {object(a), object(b)}).getObject()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getType(), c.kind);
    EXPECT_EQ(plain->getFirst(), a);
    EXPECT_EQ(plain->getSecond(), b);
    // Without a third argument the delay is held as the number 0, not as an expression.
    EXPECT_TRUE(plain->hasNumberDelay());
    EXPECT_EQ(plain->getDelayValue(), 0);
    EXPECT_TRUE(isTracked(plain));
    // The intervals are swapped to show that first and second follow the order of the arguments.
    auto* delayed = dynamic_cast<KivPrecedenceI*>(static_cast<KivRtti*>(
        call(c.name, "dvar interval,dvar interval,int", {object(b), object(a), integer(3)}).getObject()));
    ASSERT_NE(delayed, nullptr);
    EXPECT_EQ(delayed->getType(), c.kind);
    EXPECT_EQ(delayed->getFirst(), b);
    EXPECT_EQ(delayed->getSecond(), a);
    // A delay passed as an argument stays an expression even when it is the constant 3. This has
    // to be an ASSERT because the next line dereferences that expression.
    ASSERT_FALSE(delayed->hasNumberDelay());
    EXPECT_EQ(delayed->getDelayExpr()->eval(nullptr), 3);
    EXPECT_TRUE(isTracked(delayed));
  }
}

}  // namespace
