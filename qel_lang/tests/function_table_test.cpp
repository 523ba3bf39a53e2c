// The built-in function table: the registry, lookup by first accepting overload, result types by
// family, the function contexts and their listings.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/aggregate.h"
#include "kiv/env.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kivqel/exception.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/type.h"

namespace {

// GoogleTest makes a new fixture for each test, so no test sees a table, or a function added to
// one, that another test left behind. The helpers take argument types as text, which keeps each
// case to one line: "int,dvar int" stands for a call with a datum and a decision variable.
class FunctionTableTest : public ::testing::Test {
protected:
  // GoogleTest calls this even when an ASSERT has cut the test body short, so the fixture's
  // environment is ended on that path too.
  void TearDown() override { env_.end(); }

  KivEnvI* env() const { return env_.getImpl(); }
  // The table is asked for again on each use and not kept in a member, because a test may delete
  // it: a kept pointer would dangle, while this call then yields a new table.
  KivQelFunctionTable* table() const { return KivQelGetFunctionTable(env()); }

  // The overload a call of that name with those argument types (type names separated by ",") resolves to.
  const KivQelFunction* find(const char* name, const char* types) const {
    KivQelSignature signature(env());
    // The signature has to be filled before the id is built from it, since the lookup judges the
    // types held by the id. A call without arguments is written "void": rand with "void" resolves
    // to RandInt0, rand with "int" to RandInt.
    KivQelParseSignature(signature, types);
    KivQelFunctionId id(name, signature);
    return table()->find(id);
  }
  std::string classOf(const char* name, const char* types) const {
    // The cast is unchecked and holds because the tests look up built-ins alone; a function of
    // another class in the table would need a test of its type here. A null result stays null
    // through the cast and becomes "none", so a case can expect that no overload accepts.
    auto* f = static_cast<const KivQelBuiltinFunction*>(find(name, types));
    return f != nullptr ? f->getClassName() : "none";
  }
  // Whether the context accepts the call.
  bool accepts(KivQelFunctionContext* context, const char* name, const char* types) const {
    KivQelSignature signature(env());
    KivQelParseSignature(signature, types);
    // The context gets the name together with the types, so one name can be accepted for some
    // types and refused for others, as pow is in SORVO.
    return context->accepts(KivQelFunctionId(name, signature));
  }
  std::string resultOf(const char* name, const char* types) const {
    const KivQelFunction* f = find(name, types);
    KivQelSignature signature(env());
    KivQelParseSignature(signature, types);
    KivQelTypeList list(env());
    for (KivInt i = 0; i < signature.getCount(); ++i) list.add(signature.getType(i));
    return f->getResultType(list)->getName();
  }

  KivEnv env_;
};

TEST_F(FunctionTableTest, RegistryHoldsEveryOverloadInOrder) {
  KivInt rows = 0;
  const KivQelFunctionRow* row = KivQelFunctionRows(&rows);
  // These totals are pinned on purpose: adding or removing a registry row means updating them
  // here. 347 rows with 341 classes means that six rows repeat a class listed before, and 153
  // names means that many rows are overloads of a shared name.
  EXPECT_EQ(rows, 347);
  std::set<std::string> classes;
  std::set<std::string> names;
  for (KivInt i = 0; i < rows; ++i) {
    classes.insert(row[i].className);
    names.insert(row[i].name);
  }
  EXPECT_EQ(classes.size(), 341u);
  EXPECT_EQ(names.size(), 153u);
  // The map has one entry per name, not per overload, so this count equals the size of the set of
  // names and not the number of rows.
  EXPECT_EQ(table()->getMap().getEntryCount(), 153);
  EXPECT_EQ(table()->getMap().getOverloads(env()->intern("operator?:"))->getCount(), 11);
  EXPECT_EQ(table()->getMap().getOverloads(env()->intern("staticLex"))->getCount(), 10);
  EXPECT_EQ(table()->getMap().getOverloads(env()->intern("prev"))->getCount(), 9);
  EXPECT_TRUE(table()->contains("alwaysIn"));
  EXPECT_FALSE(table()->contains("alwaysOut"));
  // The same table on a second request; a new one after the table is destroyed.
  KivQelFunctionTable* first = table();
  EXPECT_EQ(table(), first);
  // From here on first dangles. The next check therefore asks for a table that is not null and
  // does not compare it with first: the allocator may hand out the same address again, and a
  // comparison could fail for a correct table.
  delete first;
  EXPECT_NE(table(), nullptr);
  EXPECT_TRUE(table()->contains("abs"));
}

// The built-ins of a name are made on its first lookup: lookups before the whole table is listed find
// what a full table finds, no overload is made twice, and a function added under a built-in name
// comes after its built-ins.
TEST_F(FunctionTableTest, BuiltinsMadeOnDemandMatchTheFullTable) {
  // These lookups must stay ahead of the first getMap() in this test. Once the whole table has
  // been listed there is nothing left to make on demand, and the test would no longer exercise
  // that path.
  EXPECT_TRUE(table()->contains("prev"));
  EXPECT_FALSE(table()->contains("noSuchFunction"));
  EXPECT_EQ(classOf("abs", "int"), classOf("abs", "int"));
  // The classes found now are kept as text and compared again after the listing below, to show
  // that making the remaining overloads does not change which one a call resolves to.
  const std::string absFloat = classOf("abs", "float");
  const std::string prevClass = classOf("prev", "{int},int");
  EXPECT_EQ(find("noSuchFunction", "int"), nullptr);
  // Still 153 after the failed lookups of noSuchFunction: asking for an unknown name must not
  // leave an empty entry behind.
  EXPECT_EQ(table()->getMap().getEntryCount(), 153);
  // prev was already made by the lookups above. Making it again during the listing would give 18
  // overloads in place of 9.
  EXPECT_EQ(table()->getMap().getOverloads(env()->intern("prev"))->getCount(), 9);
  EXPECT_EQ(table()->getMap().getOverloads(env()->intern("abs"))->getCount(),
            table()->getMap().getOverloads(env()->intern("abs"))->getCount());
  EXPECT_EQ(classOf("abs", "float"), absFloat);
  EXPECT_EQ(classOf("prev", "{int},int"), prevClass);

  // Each name's overloads in registry order, in a table made on demand and listed after.
  KivEnv other;
  // A second environment gives a table in which nothing has been looked up yet, so the function
  // added below arrives before any built-in of its name has been asked for.
  KivQelFunctionTable* fresh = KivQelGetFunctionTable(other.getImpl());
  KivInt rows = 0;
  const KivQelFunctionRow* row = KivQelFunctionRows(&rows);
  // The scan that follows stops at the first row named maxl and has no other end, so the registry
  // must keep at least one row of that name.
  const KivQelFunctionRow* maxlRow = row;
  while (std::strcmp(maxlRow->name, "maxl") != 0) ++maxlRow;
  // Built from a registry row, the added function has the same class name as the first maxl
  // built-in. The class name cannot tell the two apart, so the check on its place compares
  // pointers.
  auto* added = new (other.getImpl()) KivQelBuiltinFunction(other.getImpl(), *maxlRow);
  // No maxl lookup has run on this table yet. The built-ins of the name still have to come first,
  // so the added function must end up last and not at index 0.
  fresh->add(added);
  std::map<std::string, std::vector<std::string>> expected;
  // The map sorts the names, but each vector keeps the order of the rows, and that order decides
  // which overload is tried first.
  for (KivInt i = 0; i < rows; ++i) expected[row[i].name].push_back(row[i].className);
  const KivQelOverloads* maxl = fresh->getMap().getOverloads("maxl");
  ASSERT_NE(maxl, nullptr);
  ASSERT_EQ(maxl->getCount(), static_cast<KivInt>(expected["maxl"].size()) + 1);
  // The bound i + 1 leaves out the last overload, which is the added one and has no counterpart in
  // expected. With two built-ins the count is 3 and the loop covers indices 0 and 1.
  for (KivInt i = 0; i + 1 < maxl->getCount(); ++i)
    EXPECT_EQ(static_cast<const KivQelBuiltinFunction*>((*maxl)[i])->getClassName(),
              expected["maxl"][static_cast<std::size_t>(i)]);
  EXPECT_EQ((*maxl)[maxl->getCount() - 1], added);
  for (const auto& [name, classes] : expected) {
    const KivQelOverloads* overloads = fresh->getMap().getOverloads(name.c_str());
    ASSERT_NE(overloads, nullptr) << name;
    // maxl holds one overload more than the registry lists, so the equal count asked for below
    // would fail; it was checked by itself above.
    if (name == "maxl") continue;
    ASSERT_EQ(overloads->getCount(), static_cast<KivInt>(classes.size())) << name;
    for (KivInt i = 0; i < overloads->getCount(); ++i)
      EXPECT_EQ(static_cast<const KivQelBuiltinFunction*>((*overloads)[i])->getClassName(),
                classes[static_cast<std::size_t>(i)]);
  }
  other.end();
}

// A class is named by its type: rows of one class share its key, rows of two classes never do, and a
// family's call is found by the key of its class.
TEST_F(FunctionTableTest, RowsNameTheirClassByType) {
  KivInt rows = 0;
  const KivQelFunctionRow* row = KivQelFunctionRows(&rows);
  std::map<std::string, KivQelClassKey> keys;
  std::set<KivQelClassKey> distinct;
  for (KivInt i = 0; i < rows; ++i) {
    // emplace keeps the key of the first row of a class and reports added as false for later ones.
    // Later rows are thus compared with the first key, while a new class goes on to the check that
    // its key is not taken.
    auto [it, added] = keys.emplace(row[i].className, row[i].classKey);
    EXPECT_EQ(it->second, row[i].classKey) << row[i].className;
    // Without this condition the second row of a shared class would insert its key again and be
    // reported as a clash between two classes.
    if (added) {
      EXPECT_TRUE(distinct.insert(row[i].classKey).second) << row[i].className;
    }
  }
  // The key computed from the C++ type must equal the one stored in the row. at() throws if no row
  // has the class name PlusInt, so a renamed class fails here and does not pass unnoticed.
  EXPECT_EQ(keys.at("PlusInt"), KivQelClassKeyOf<KivQelBuiltins::PlusInt>);
  EXPECT_NE(KivQelFindCall(KivQelClassKeyOf<KivQelBuiltins::PlusInt>), nullptr);
  // A null key has to be answered with null, so a caller can test the result without testing the
  // key first.
  EXPECT_EQ(KivQelFindCall(nullptr), nullptr);
}

TEST_F(FunctionTableTest, LookupTakesTheFirstAcceptingOverload) {
  struct Case {
    const char* name;
    const char* types;
    const char* found;
  } cases[] = {
      {"operator==", "int,int", "EqInt"},
      {"operator==", "int,float", "EqNum"},
      {"operator!=", "int,int", "NeNum"},
      {"operator-", "int", "NegInt"},
      {"operator-", "dvar int,int", "MinusInt"},
      {"rand", "void", "RandInt0"},
      {"rand", "int", "RandInt"},
      {"card", "{tuple-type}", "CardTuple"},
      {"card", "range", "CardRange"},
      {"card", "{string}", "Card"},
      {"staticLex", "int,int", "StaticLex2MC"},
      {"staticLex", "float,float,float,float,float", "StaticLexNumListMC"},
      {"operator<=.<=", "int,cumulFunction,int", "RangeCtLELECumul"},
      {"operator&&", "boolean,boolean,boolean", "BooleanBlock"},
      {"maxl", "int,int,int", "MaxlInt"},
      {"allowedAssignments", "{tuple-type}", "none"},
      {"abs", "string", "none"},
      {"noSuchFunction", "int", "none"},
  };
  // The order of the rows of a name matters, as the first accepting overload wins. For operator==,
  // "int,int" stops at EqInt, while "int,float" is not accepted there and goes on to EqNum.
  // operator!= resolves to NeNum even for two integers.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.types);
    EXPECT_EQ(classOf(c.name, c.types), c.found);
  }
  // Two names, two objects of one class.
  EXPECT_NE(find("operatorMOD", "int,int"), find("operator%", "int,int"));
  EXPECT_EQ(classOf("pow", "float,float"), classOf("operator^", "float,float"));
  // The text form carries the result type as well as the argument types, so this line also depends
  // on how the result of PlusInt is derived.
  EXPECT_EQ(find("operator+", "int,int")->toString(), "operator+(int,int):int");
}

TEST_F(FunctionTableTest, ResultTypesFollowTheFamilies) {
  struct Case {
    const char* name;
    const char* types;
    const char* result;
  } cases[] = {
      {"operator+", "int,dvar int", "dexpr int"},
      {"operator+", "dvar int,int", "dexpr int"},
      {"operator==", "dvar int,dvar int", "boolean"},
      {"operator*", "float,dvar float", "dexpr float"},
      {"operator-", "dvar int", "dexpr int"},
      {"abs", "dvar int", "dexpr float"},
      {"ftoi", "dvar float", "dexpr int"},
      {"operatorSUM", "void,dvar int", "dexpr int"},
      {"operatorSUM", "void,int", "int"},
      {"operatorALL", "range,int", "int[]"},
      {"operatorALL", "range,dvar float", "dvar float[ ]"},
      {"operatorALL", "range float,int", "ERROR"},
      {"operatorALL", "range,dexpr int", "ERROR"},
      {"operator?:", "boolean,int,int", "int"},
      {"element", "*[range],int", "ERROR"},
      {"InvokePwlFunction", "pwlFunction,float", "float"},
      {"InvokePwlFunction", "stepFunction,int", "float"},
      {"InvokePwlFunction", "userFunction,float", "ERROR"},
      {"operator?:", "boolean,pwlFunction,pwlFunction", "pwlFunction"},
      {"operator?:", "boolean,stepFunction,pwlFunction", "ERROR"},
      {"operator?:", "boolean,userFunction,userFunction", "ERROR"},
  };
  // A result type is worked out from the argument types of the call, so one overload can give
  // several: operatorSUM yields int for an int body and dexpr int for a dvar int body. A
  // combination without a result yields a type named ERROR, not a null pointer, which is why
  // getName() can be called on every case here.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.types);
    const char* name = c.name;
    // Aggregates are looked up by their body type alone.
    const char* lookup = c.types;
    // Declared outside the block because lookup points into its buffer; inside, the string would
    // be gone before find() reads it.
    std::string body;
    if (std::strncmp(name, "operatorSUM", 11) == 0 || std::strncmp(name, "operatorALL", 11) == 0) {
      // Everything after the first comma is the body: "range,dvar float" is looked up as "dvar
      // float".
      body = std::strchr(c.types, ',') + 1;
      lookup = body.c_str();
    }
    const KivQelFunction* f = find(name, lookup);
    ASSERT_NE(f, nullptr);
    KivQelSignature signature(env());
    // The full list is parsed here, generator type included, since the result can depend on it:
    // "range,int" and "range float,int" find the same operatorALL overload by "int", but give
    // int[] and ERROR.
    KivQelParseSignature(signature, c.types);
    KivQelTypeList list(env());
    for (KivInt i = 0; i < signature.getCount(); ++i) list.add(signature.getType(i));
    EXPECT_STREQ(f->getResultType(list)->getName(), c.result);
  }
}

// Every overload of the registry has its call: none answers "not implemented".
TEST(FunctionRegistryTest, EveryOverloadHasItsCall) {
  KivInt count = 0;
  const KivQelFunctionRow* rows = KivQelFunctionRows(&count);
  // Without this check an empty registry would pass, as the loop below would have nothing to test.
  ASSERT_GT(count, 0);
  for (KivInt i = 0; i < count; ++i) EXPECT_NE(KivQelFindCall(rows[i].classKey), nullptr) << rows[i].className;
}

// Calls one overload on the values and returns the result.
KivQelValue callOn(const KivQelFunction* f, KivQelMadrigoFactory& factory, std::initializer_list<KivQelValue> values) {
  KivQelValueList args(factory.getEnv());
  for (const KivQelValue& v : values) args.add(v);
  KivQelValue result;
  // f is used without a check, so the name and types a test gives to find() must resolve to an
  // overload. The values need not be of exactly those types: several tests pass integers to an
  // overload found by "float".
  return f->call(result, factory, args);
}

KivQelValue functionTableIntValue(KivInt i) {
  KivQelValue v;
  // Sets the value as an integer datum; numbers with a fraction are made with FromNumText from
  // their text.
  v.setInt(i);
  return v;
}

TEST_F(FunctionTableTest, OperatorsBuildTheirModellingObjects) {
  KivQelMadrigoFactory factory(env());
  // Arithmetic on data builds integer expressions and records nothing.
  KivQelValue sum = callOn(find("operator+", "int,int"), factory, {functionTableIntValue(2), functionTableIntValue(3)});
  ASSERT_EQ(sum.getKind(), KivQelValue::Object);
  EXPECT_EQ(sum.getType(), nullptr);
  EXPECT_NE(dynamic_cast<KivIntExprI*>(static_cast<KivExtractableI*>(sum.getObject())), nullptr);
  // An empty list here is the base for the count of 3 below: if the sums were recorded as well,
  // that count would be higher.
  EXPECT_TRUE(factory.getTracked().empty());
  // A negated datum stays a datum.
  EXPECT_EQ(callOn(find("operator-", "int"), factory, {functionTableIntValue(3)}).getInt(), -3);
  EXPECT_EQ(callOn(find("operator-", "float"), factory, {KivQelValue::FromNumText("2.5")}).getNum(), -2.5);
  // Comparisons are recorded; a && b && c is one conjunction of three, a || b || c one disjunction.
  // Each argument value is a fresh object, as the loader evaluates the arguments of every call.
  auto fresh = [&] {
    return callOn(find("operator+", "int,int"), factory, {functionTableIntValue(2), functionTableIntValue(3)});
  };
  KivQelValue a = callOn(find("operator==", "int,int"), factory, {sum, functionTableIntValue(5)});
  KivQelValue b = callOn(find("operator<", "int,int"), factory, {functionTableIntValue(1), fresh()});
  KivQelValue c = callOn(find("operator!=", "float,float"), factory, {functionTableIntValue(1), fresh()});
  // The three are a, b and c. The sums made by fresh() for b and c add nothing.
  EXPECT_EQ(factory.getTracked().size(), 3u);
  KivQelValue ab = callOn(find("operator&&", "boolean,boolean"), factory, {a, b});
  KivQelValue abc = callOn(find("operator&&", "boolean,boolean"), factory, {ab, c});
  auto* conjunction = dynamic_cast<KivAndI*>(static_cast<KivExtractableI*>(abc.getObject()));
  ASSERT_NE(conjunction, nullptr);
  // The size shows that the second && extended the first conjunction: nesting ab inside a new one
  // would give 2 members, not 3.
  EXPECT_EQ(conjunction->getSize(), 3);
  KivQelValue ab2 = callOn(find("operator||", "boolean,boolean"), factory, {a, b});
  KivQelValue abc2 = callOn(find("operator||", "boolean,boolean"), factory, {ab2, c});
  EXPECT_EQ(dynamic_cast<KivOrI*>(static_cast<KivExtractableI*>(abc2.getObject()))->getSize(), 3);
  // A block of one argument returns it unconverted; of several, their conjunction.
  EXPECT_EQ(callOn(find("operator&&", "boolean..."), factory, {functionTableIntValue(1)}).getKind(),
            KivQelValue::Integer);
  // The third argument is the integer 1, not a constraint, so a block of several arguments has to
  // convert its numbers before joining them. The block of one above leaves its number as it is.
  KivQelValue blockOf =
      callOn(find("operator&&", "boolean,boolean,boolean"), factory, {a, b, functionTableIntValue(1)});
  EXPECT_NE(dynamic_cast<KivAndI*>(static_cast<KivExtractableI*>(blockOf.getObject())), nullptr);
  // Negation and implication; a number is no constraint.
  EXPECT_NE(dynamic_cast<KivConstraintI*>(static_cast<KivExtractableI*>(
                callOn(find("operator!", "boolean"), factory, {functionTableIntValue(0)}).getObject())),
            nullptr);
  EXPECT_NE(dynamic_cast<KivIfThenI*>(static_cast<KivExtractableI*>(
                callOn(find("operator=>", "boolean,boolean"), factory, {a, b}).getObject())),
            nullptr);
  // Integer 0 and 1 were taken as conditions above, but 0.5 has no truth value and must raise an
  // exception.
  EXPECT_THROW(callOn(find("operator!", "boolean"), factory, {KivQelValue::FromNumText("0.5")}), KivWrongUsage);
}

TEST_F(FunctionTableTest, RangeConstraintsAndExtremaBuildTheirObjects) {
  KivQelMadrigoFactory factory(env());
  auto fresh = [&] {
    return callOn(find("operator+", "int,int"), factory, {functionTableIntValue(2), functionTableIntValue(3)});
  };
  auto object = [](const KivQelValue& v) { return static_cast<KivExtractableI*>(v.getObject()); };
  // 1 <= e <= 5 on data bounds is one range; 1 <= e < 5 two comparisons joined; 5 >= e >= 1 a range
  // with expression bounds.
  KivQelValue range = callOn(find("operator<=.<=", "int,int,int"), factory,
                             {functionTableIntValue(1), fresh(), functionTableIntValue(5)});
  EXPECT_NE(dynamic_cast<KivRangeI*>(object(range)), nullptr);
  KivQelValue chain = callOn(find("operator<=.<", "int,int,int"), factory,
                             {functionTableIntValue(1), fresh(), functionTableIntValue(5)});
  auto* both = dynamic_cast<KivAndI*>(object(chain));
  ASSERT_NE(both, nullptr);
  // One member for 1 <= e and one for e < 5. A range object has inclusive bounds, so a strict side
  // needs the comparison form.
  EXPECT_EQ(both->getSize(), 2);
  // The bounds arrive in descending order, upper first: 5, e, 1.
  KivQelValue down = callOn(find("operator>=.>=", "float,float,float"), factory,
                            {functionTableIntValue(5), fresh(), functionTableIntValue(1)});
  EXPECT_NE(dynamic_cast<KivRangeWithExprBoundsI*>(object(down)), nullptr);
  // Both sides are strict here and the bounds are fractional. The result is again a conjunction,
  // as in the mixed case.
  KivQelValue strict = callOn(find("operator>.>", "float,float,float"), factory,
                              {KivQelValue::FromNumText("5.5"), fresh(), KivQelValue::FromNumText("1.5")});
  EXPECT_NE(dynamic_cast<KivAndI*>(object(strict)), nullptr);
  // minl and maxl over any number of arguments; integer division.
  EXPECT_NE(dynamic_cast<KivIntExprI*>(object(callOn(find("maxl", "int,int,int"), factory,
                                                     {functionTableIntValue(1), functionTableIntValue(7), fresh()}))),
            nullptr);
  EXPECT_NE(dynamic_cast<KivNumExprI*>(object(callOn(find("minl", "float,float"), factory,
                                                     {KivQelValue::FromNumText("1.5"), functionTableIntValue(2)}))),
            nullptr);
  EXPECT_NE(dynamic_cast<KivIntExprI*>(
                object(callOn(find("operatorDIV", "int,int"), factory, {fresh(), functionTableIntValue(2)}))),
            nullptr);
}

// A generator that stands for the loader's: an integer index over nothing.
class FunctionTableTestGenerator : public KivIntGeneratorI {
public:
  // The index is allocated in the same environment as the generator that receives it.
  explicit FunctionTableTestGenerator(KivEnvI* env) : KivIntGeneratorI(env, new (env) KivIntIndexI(env)) {}
  KivBool hasRepeatedValues() const override { return 0; }
  // There is no collection behind this generator, so it can serve to build an aggregate but not to
  // run through values.
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override { return nullptr; }
};

TEST_F(FunctionTableTest, AggregatesBuildOverTheirGenerator) {
  KivQelMadrigoFactory factory(env());
  auto generator = [&] {
    KivQelValue v;
    // The cast to KivExtractableI* comes before the pointer is stored, because the readers of a
    // value cast the stored object back to that same type.
    v.setObject(static_cast<KivExtractableI*>(new (env()) FunctionTableTestGenerator(env())));
    return v;
  };
  auto object = [](const KivQelValue& v) { return static_cast<KivExtractableI*>(v.getObject()); };
  // The overload is found by the body type alone, yet the call takes two values, the generator
  // first and the body second.
  KivQelValue sum = callOn(find("operatorSUM", "int"), factory, {generator(), functionTableIntValue(2)});
  EXPECT_NE(dynamic_cast<KivIntAggregateExprI*>(object(sum)), nullptr);
  KivQelValue product = callOn(find("operatorPROD", "float"), factory, {generator(), KivQelValue::FromNumText("1.5")});
  EXPECT_NE(dynamic_cast<KivNumAggregateExprI*>(object(product)), nullptr);
  // The sum and the product are numeric expressions and leave no record, so the two objects
  // counted below both come from the operatorOR call.
  EXPECT_TRUE(factory.getTracked().empty());
  KivQelValue any = callOn(find("operatorOR", "boolean"), factory, {generator(), functionTableIntValue(1)});
  auto* disjunction = dynamic_cast<KivAggregateConstraintI*>(object(any));
  ASSERT_NE(disjunction, nullptr);
  EXPECT_EQ(disjunction->getOperator(), 4);
  // The literal body and the aggregate are recorded.
  ASSERT_EQ(factory.getTracked().size(), 2u);
  EXPECT_EQ(factory.getTracked().back(), disjunction);
  // The first value must hold a generator. An integer in its place has to be refused with an
  // exception, not read as an object.
  EXPECT_THROW(callOn(find("operatorSUM", "int"), factory, {functionTableIntValue(1), functionTableIntValue(2)}),
               KivWrongUsage);
}

TEST_F(FunctionTableTest, ContextsJudgeCallsPerEngineAndPhase) {
  // All contexts below come from this one table, so it must stay alive until the last check.
  KivQelFunctionTable* t = table();
  struct Case {
    KivQelFunctionContext* context;
    const char* name;
    const char* types;
    bool accepted;
  } cases[] = {
      {t->getDefaultContext(), "dual", "constraint", true},
      {t->getSorvoContext(), "alwaysIn", "userFunction,interval,int,int", false},
      {t->getSorvoContext(), "operator!=", "dvar int,int", true},
      {t->getSorvoContext(), "operator!=", "dvar float,int", false},
      {t->getSorvoContext(), "operator<", "int,int", false},
      {t->getSorvoContext(), "operator<=.<=", "int,dvar int,int", true},
      {t->getSorvoContext(), "operator<=.<=", "dvar float,int,int", false},
      {t->getSorvoContext(), "pow", "dvar float,int", true},
      {t->getSorvoContext(), "pow", "dvar float,float", false},
      {t->getSorvoContext(), "pow", "float,dvar float", false},
      {t->getSorvoContext(), "rand", "void", false},
      {t->getSorvoContext(), "operator?:", "boolean,cumulFunction,cumulFunction", false},
      {t->getSorvoContext(), "dual", "constraint", false},
      {t->getCpContext(), "allDifferent", "dvar int[ ]", true},
      {t->getCpContext(), "allDifferent", "dexpr int[ ]", false},
      {t->getCpContext(), "operator<", "float,float", false},
      {t->getCpContext(), "operator<", "int,float", true},
      {t->getCpContext(), "slack", "constraint", false},
      {t->getEvalContext(), "dual", "constraint", false},
      {t->getPostEvalContext(), "dual", "constraint", true},
      {t->getPostEvalContext(), "stateFunctionValue", "userFunction,dvar int", true},
      {t->getPostEvalContext(), "segmentStart", "userFunction,int", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.context->getName()) + " " + c.name + c.types);
    // Refusal can turn on the type of a single argument: SORVO takes operator!= on "dvar int,int"
    // but not on "dvar float,int", and CP takes operator< on "int,float" but not on "float,float".
    EXPECT_EQ(accepts(c.context, c.name, c.types), c.accepted);
  }
  EXPECT_TRUE(t->getCpContext()->supportsDecisionType(&KivQelTypeDvarBoolean));
  EXPECT_FALSE(t->getCpContext()->supportsDecisionType(&KivQelTypeDvarFloat));
  // The same index, a dexpr int into an int array, is refused by SORVO and allowed by CP in the
  // next line.
  EXPECT_FALSE(t->getSorvoContext()->allowsArrayIndex(&KivQelTypeIntArray, &KivQelTypeDexprInt));
  EXPECT_TRUE(t->getCpContext()->allowsArrayIndex(&KivQelTypeIntArray, &KivQelTypeDexprInt));
  EXPECT_FALSE(t->getEvalContext()->allowsDecisionUse());
  EXPECT_TRUE(t->getPostEvalContext()->allowsDecisionUse());
}

// A context refuses a name by the registry's list of the contexts it speaks for: whole names only,
// POSTEVAL with the names of EVAL, the same in a second environment as in the first.
TEST_F(FunctionTableTest, ContextsDenyTheirRegistryNames) {
  struct Case {
    const char* context;
    const char* name;
    bool denied;
  };
  // allDifferen, allDifferentX and the empty name guard the match on whole names: a search for a
  // prefix or a substring in the list would wrongly deny some of them.
  const std::vector<Case> cases = {
      {"DEFAULT", "dual", false},        {"DEFAULT", "allDifferent", false},    {"EVAL", "dual", true},
      {"EVAL", "staticLex", false},      {"EVAL", "cumulFunctionValue", true},  {"POSTEVAL", "dual", true},
      {"POSTEVAL", "reducedCost", true}, {"POSTEVAL", "noOverlap", false},      {"SORVO", "allDifferent", true},
      {"SORVO", "staticLex", true},      {"SORVO", "cumulFunctionValue", true}, {"SORVO", "slack", true},
      {"SORVO", "allDifferen", false},   {"SORVO", "allDifferentX", false},     {"SORVO", "", false},
      {"SORVO", "sum", false},           {"CP", "allDifferent", false},         {"CP", "slack", true},
      {"CP", "segmentStart", true},      {"CP", "operatorAND", false},
  };
  KivEnv second;
  for (KivEnvI* e : {env(), second.getImpl()}) {
    KivQelFunctionTable* t = KivQelGetFunctionTable(e);
    const std::map<std::string, KivQelFunctionContext*> contexts = {{"DEFAULT", t->getDefaultContext()},
                                                                    {"EVAL", t->getEvalContext()},
                                                                    {"POSTEVAL", t->getPostEvalContext()},
                                                                    {"SORVO", t->getSorvoContext()},
                                                                    {"CP", t->getCpContext()}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.context) + " " + c.name);
      // deniesName judges the name alone and is not the last word on a call: POSTEVAL denies the
      // name dual, yet accepts dual(constraint), as the test of calls per engine and phase shows.
      EXPECT_EQ(contexts.at(c.context)->deniesName(c.name), c.denied);
    }
    std::ostringstream sorvo;
    t->getSorvoContext()->dumpDeniedNames(sorvo, "names");
    // rfind with position 0 can match at the start alone, so this checks the beginning of the
    // listing without fixing the rest. The names appear in sorted order.
    EXPECT_EQ(sorvo.str().rfind("------- names Start \n  allDifferent\n  allMinDistance\n  allowedAssignments\n", 0),
              0u);
    EXPECT_NE(sorvo.str().find("  startOfPrev\n  stateFunctionValue\n  staticLex\n  step\n"), std::string::npos);
    std::ostringstream none;
    t->getDefaultContext()->dumpDeniedNames(none, "names");
    // A context that denies nothing still writes both the opening and the closing line.
    EXPECT_EQ(none.str(), "------- names Start \n------- names Done \n");
  }
  // TearDown ends the fixture's environment and no other, so this one is ended by hand.
  second.end();
}

// A context that reads the registry's entries name by name, in any order, holds them as one that
// reads them all at once: the same overloads under each name, in the same order, in every context.
TEST_F(FunctionTableTest, ContextsReadByNameHoldWhatAllAtOnceHold) {
  // The list mixes names with denied calls, names with accepted calls and one unknown name, so
  // that reading by name meets each of these cases.
  const std::vector<const char*> names = {
      "stateFunctionValue", "operator<", "dual",       "allDifferent", "operator+", "segmentStart", "pow",
      "noSuchName",         "slack",     "operator?:", "operatorAND",  "count",     "reducedCost",  "rand",
      "cumulFunctionValue", "operator=="};
  using Get = KivQelFunctionContext* (KivQelFunctionTable::*)() const;
  for (Get get : {&KivQelFunctionTable::getEvalContext, &KivQelFunctionTable::getPostEvalContext,
                  &KivQelFunctionTable::getSorvoContext, &KivQelFunctionTable::getCpContext}) {
    // Made with new and not through KivQelGetFunctionTable, so that each table starts unread; the
    // shared one would carry over what an earlier round had read.
    auto* whole = new (env()) KivQelFunctionTable(env());
    std::ostringstream all;
    (whole->*get)()->print(all);
    auto* named = new (env()) KivQelFunctionTable(env());
    KivQelFunctionContext* context = (named->*get)();
    SCOPED_TRACE(context->getName());
    // The answer is ignored on purpose: the call is made so that the context reads the entries of
    // that name. Going through the list backwards makes the reading order differ from the listing
    // order.
    for (auto it = names.rbegin(); it != names.rend(); ++it) accepts(context, *it, "int");
    std::ostringstream read;
    // Listing reads the names that were not asked for, so it has to come after the lookups; it
    // must merge both parts into the order of a full reading.
    context->print(read);
    EXPECT_EQ(read.str(), all.str());
    delete named;
    delete whole;
  }
}

// An id whose signature is filled in place is the id made from a copied signature: the same name,
// types and repetition, and each accepts the other's calls.
TEST_F(FunctionTableTest, IdsFilledInPlaceMatchIdsOfACopiedSignature) {
  // The cases cover an empty argument list, repetition with "...", alone and after another type,
  // and the wildcard "*" inside and outside a set.
  for (const char* types : {"void", "int", "int,float", "dvar float[ ]", "int...",
                            "boolean,cumulFunction,cumulFunction", "{*},*", "range float,dexpr int[ ]..."}) {
    SCOPED_TRACE(types);
    KivQelSignature signature(env());
    KivQelParseSignature(signature, types);
    KivQelFunctionId copied("operator+", signature);
    // The id hands its own signature to the function, which fills it during construction, so no
    // separate signature is needed.
    KivQelFunctionId filled(env(), "operator+", [types](KivQelSignature& s) { KivQelParseSignature(s, types); });
    EXPECT_EQ(filled.toString(), copied.toString());
    EXPECT_EQ(filled.getName(), copied.getName());
    EXPECT_EQ(filled.getSignature().isVariadic(), copied.getSignature().isVariadic());
    // Both directions are checked because acceptance can run one way: a signature with wider types
    // would accept the other and still not be the same.
    EXPECT_TRUE(filled.getSignature().accepts(copied.getSignature()));
    EXPECT_TRUE(copied.getSignature().accepts(filled.getSignature()));
  }
}

TEST_F(FunctionTableTest, ContextsListTheirSets) {
  std::ostringstream def;
  table()->getDefaultContext()->print(def);
  EXPECT_EQ(def.str(), "FunctionContext DEFAULT\n");
  std::ostringstream post;
  table()->getPostEvalContext()->print(post);
  std::string text = post.str();
  EXPECT_EQ(text.rfind("----- FunctionContext START POSTEVAL\nFunctionContext POSTEVAL\n------- denied Start \n", 0),
            0u);
  EXPECT_NE(text.find("  segmentEnd(userFunction,dvar int)\n"), std::string::npos);
  EXPECT_NE(text.find("------- denied names Start \n  cumulFunctionValue\n  dual\n"), std::string::npos);
  EXPECT_NE(text.find("  reducedCost(dvar float)\n"), std::string::npos);
  EXPECT_NE(text.find("------- allowed Done \n----- FunctionContext DONE  POSTEVAL\n"), std::string::npos);
  // Read for the names of judged calls first and for the rest when listed, a context lists the same.
  auto* other = new (env()) KivQelFunctionTable(env());
  // These calls must come before print(), so that the context has read some names when the listing
  // asks for the rest.
  EXPECT_TRUE(accepts(other->getPostEvalContext(), "dual", "constraint"));
  EXPECT_TRUE(accepts(other->getPostEvalContext(), "segmentStart", "userFunction,int"));
  EXPECT_TRUE(accepts(other->getPostEvalContext(), "stateFunctionValue", "userFunction,dvar int"));
  std::ostringstream late;
  other->getPostEvalContext()->print(late);
  EXPECT_EQ(late.str(), text);
  std::ostringstream again;
  // A second listing must not add entries again: the text would grow if reading were repeated on
  // each print.
  other->getPostEvalContext()->print(again);
  EXPECT_EQ(again.str(), text);
  delete other;
}

}  // namespace
