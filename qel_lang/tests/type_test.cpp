// Type objects, predefined types and operators, signatures and function ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace {

class TypeTest : public QelEnvTest {};

struct Acceptance {
  const KivQelType* target;
  const KivQelType* source;
  bool accepted;
};

TEST(PredefinedTypeTest, AssignabilityTable) {
  const Acceptance cases[] = {
      {&KivQelTypeInt, &KivQelTypeIntPlus, true},
      {&KivQelTypeInt, &KivQelTypeBoolean, true},
      {&KivQelTypeInt, &KivQelTypeDvarBoolean, true},
      {&KivQelTypeInt, &KivQelTypeDexprInt, true},
      {&KivQelTypeInt, &KivQelTypeFloat, false},
      {&KivQelTypeInt, &KivQelTypeDvarFloat, false},
      {&KivQelTypeIntPlus, &KivQelTypeInt, true},
      {&KivQelTypeBoolean, &KivQelTypeInt, false},
      {&KivQelTypeBoolean, &KivQelTypeDvarBoolean, false},
      {&KivQelTypeFloat, &KivQelTypeInt, true},
      {&KivQelTypeFloatPlus, &KivQelTypeDvarIntPlus, true},
      {&KivQelTypeFloat, &KivQelTypeDexprFloat, true},
      {&KivQelTypeString, &KivQelTypeInt, false},
      {&KivQelTypeString, &KivQelTypeJoker, true},
      {&KivQelTypeJoker, &KivQelTypeIntSet, true},
      {&KivQelTypeInterval, &KivQelTypeDvarInterval, true},
      {&KivQelTypeSequence, &KivQelTypeDvarSequence, true},
      {&KivQelTypeOpenRange, &KivQelTypeRange, true},
      {&KivQelTypeOpenRange, &KivQelTypeFloatRange, false},
      {&KivQelTypeRange, &KivQelTypeOpenRange, false},
      {&KivQelTypeDvarInt, &KivQelTypeDvarIntPlus, true},
      {&KivQelTypeDvarInt, &KivQelTypeDvarBoolean, true},
      {&KivQelTypeDvarInt, &KivQelTypeInt, false},
      {&KivQelTypeDvarInt, &KivQelTypeDexprInt, false},
      {&KivQelTypeDvarFloat, &KivQelTypeDvarInt, true},
      {&KivQelTypeDvarBoolean, &KivQelTypeDvarInt, false},
      {&KivQelTypeDvarBoolean, &KivQelTypeJoker, true},
      {&KivQelTypeDexprFloat, &KivQelTypeDvarInt, true},
      {&KivQelTypeDexprFloat, &KivQelTypeDexprInt, true},
      {&KivQelTypeDexprInt, &KivQelTypeDexprFloat, false},
      {&KivQelTypeUserFunction, &KivQelTypePwlFunction, true},
      {&KivQelTypePwlFunction, &KivQelTypeUserFunction, false},
      {&KivQelTypePwlFunction, &KivQelTypeJoker, false},
      {&KivQelTypeIntSet, &KivQelTypeFloatSet, false},
      {&KivQelTypeFloatSet, &KivQelTypeIntSet, false},
      {&KivQelTypeJokerSet, &KivQelTypeStringSet, true},
      {&KivQelTypeTupleSet, &KivQelTypeTupleSet, true},
      {&KivQelTypeIntSet, &KivQelTypeJoker, false},
      {&KivQelTypeIntArray, &KivQelTypeJoker, false},
  };
  for (const Acceptance& c : cases) {
    SCOPED_TRACE(std::string(c.target->getName()) + " <- " + c.source->getName());
    EXPECT_EQ(c.target->isAssignableFrom(c.source), c.accepted);
  }
  // Two distinct minus operators; the range operators carry their names.
  EXPECT_NE(&KivQelOpMinus, &KivQelOpNegate);
  EXPECT_STREQ(KivQelOpMinus.getText(), KivQelOpNegate.getText());
  EXPECT_STREQ(KivQelTypePwlFunction.getInvokeName(), "InvokePwlFunction");
  EXPECT_STREQ(KivQelTypeStepFunction.getInvokeName(), "InvokePwlFunction");
  EXPECT_TRUE(KivQelTypeUserFunction.isUserFunction());
  EXPECT_FALSE(KivQelTypePwlFunction.isUserFunction());
}

TEST_F(TypeTest, ArraysOfAnyDimensionAndTheirNames) {
  auto* setA = new (env()) KivQelSetType(env(), &KivQelTypeString);
  auto* a = new (env()) KivQelNamedType(env(), setA, "A");
  auto* b = new (env()) KivQelNamedType(env(), setA, "B");
  auto* rows = new (env()) KivQelArrayType(env(), &KivQelTypeInt, b);
  auto* matrix = new (env()) KivQelArrayType(env(), rows, a);
  EXPECT_STREQ(matrix->getName(), "int[A][B]");
  EXPECT_STREQ(rows->getName(), "int[][B]");
  EXPECT_TRUE(KivQelTypeIntArrayAnyDim.isAssignableFrom(matrix));
  EXPECT_FALSE(KivQelTypeIntArray.isAssignableFrom(matrix));
  auto* vector = new (env()) KivQelArrayType(env(), &KivQelTypeDvarBoolean, a);
  EXPECT_TRUE(KivQelTypeIntArray.isAssignableFrom(vector));
  EXPECT_TRUE(KivQelTypeDvarIntArrayAnyDim.isAssignableFrom(vector));
  EXPECT_FALSE(
      KivQelTypeDvarFloatArrayAnyDim.isAssignableFrom(new (env()) KivQelArrayType(env(), &KivQelTypeDexprFloat, a)));
  // An array whose outer array is set is not taken for an outermost array.
  EXPECT_FALSE(KivQelTypeIntArrayAnyDim.isAssignableFrom(rows));
  // Each level of a deeper array keeps the name it has below its outer array.
  auto* cube = new (env()) KivQelArrayType(env(), matrix, b);
  auto* hypercube = new (env()) KivQelArrayType(env(), cube, a);
  const std::pair<const KivQelType*, const char*> levels[] = {
      {hypercube, "int[A][B][A][B]"}, {cube, "int[][B][A][B]"}, {matrix, "int[][A][B]"}, {rows, "int[][B]"}};
  for (const auto& [level, name] : levels) EXPECT_STREQ(level->getName(), name);
  // Solution types are made once per kind and kept.
  const KivQelType* solution = vector->getSolutionType(false);
  EXPECT_STREQ(solution->getName(), "int[A]");
  EXPECT_EQ(vector->getSolutionType(false), solution);
  EXPECT_STREQ(vector->getSolutionType(true)->getName(), "float[A]");
  // Empty collection literals fit every collection.
  auto* empty = new (env()) KivQelSetType(env(), &KivQelTypeVoid);
  EXPECT_TRUE(KivQelTypeFloatSet.isAssignableFrom(empty));
  auto* sorted = new (env()) KivQelSetType(env(), &KivQelTypeInt, 2);
  EXPECT_STREQ(sorted->getName(), "sorted {int}");
  EXPECT_TRUE(KivQelTypeIntSet.isAssignableFrom(sorted));
  delete hypercube;
  delete cube;
  delete matrix;
  delete rows;
  delete vector;
  delete empty;
  delete sorted;
  delete a;
  delete b;
  delete setA;
}

// The cases of a type nested depth levels deep (made by make from its innermost item and the
// level that differs from the others, -1 for none): a source with one change against the target,
// the float target, is accepted only where every level accepts it; float items do not go into
// int items.
void TypeTestExpectDeepAssignability(int depth, const std::function<const KivQelType*(const KivQelType*, int)>& make,
                                     const KivQelType* target) {
  struct DeepCase {
    const char* name;
    const KivQelType* item;
    int oddLevel;
    bool accepted;
  };
  const DeepCase cases[] = {
      {"sameShape", &KivQelTypeFloat, -1, true},
      {"intItems", &KivQelTypeInt, -1, true},
      {"stringItems", &KivQelTypeString, -1, false},
      {"otherLevelInnermost", &KivQelTypeFloat, 0, false},
      {"otherLevelHalfway", &KivQelTypeFloat, depth / 2, false},
      {"otherLevelOutermost", &KivQelTypeFloat, depth - 1, false},
  };
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target->isAssignableFrom(make(c.item, c.oddLevel)), c.accepted);
  }
  EXPECT_FALSE(make(&KivQelTypeInt, -1)->isAssignableFrom(target));
}

// Arrays 2,000 levels deep: the name is made in one walk, and assignability holds only where every
// level holds. Each case builds its source with one change against the target (the items, or the
// indexer of one level); the expected name is written out level by level.
TEST_F(TypeTest, DeepArraysAreNamedAndComparedAtEveryLevel) {
  constexpr int Depth = 2000;
  auto* strings = new (env()) KivQelSetType(env(), &KivQelTypeString);
  auto* ints = new (env()) KivQelSetType(env(), &KivQelTypeInt);
  std::vector<KivQelArrayType*> made;
  // Depth levels over the string set, but over the int set at level oddLevel (0: innermost).
  auto nest = [&](const KivQelType* item, int oddLevel) {
    const KivQelType* type = item;
    for (int level = 0; level < Depth; ++level) {
      made.push_back(new (env()) KivQelArrayType(env(), type, level == oddLevel ? ints : strings));
      type = made.back();
    }
    return made.back();
  };
  std::string suffix;
  for (int level = 0; level < Depth; ++level) suffix += "[{string}]";
  const KivQelArrayType* target = nest(&KivQelTypeFloat, -1);
  EXPECT_EQ(target->getName(), "float" + suffix);
  EXPECT_EQ(target->getItemType()->getName(), "float[]" + suffix.substr(10));
  EXPECT_EQ(target->getInnermostItemType(), &KivQelTypeFloat);
  TypeTestExpectDeepAssignability(Depth, nest, target);
  for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
  delete ints;
  delete strings;
}

// A chain of depth tuple types over the item, each over the name T given to the one below, with the
// components a (the one below) and b (an integer), and c (an integer) at the level oddLevel (0:
// innermost). The tuple types in order from the innermost; every type made (the name of the last
// one last) goes to made.
std::vector<const KivQelTupleType*> TypeTestTupleChain(KivEnvI* env, const KivQelType* item, int depth, int oddLevel,
                                                       std::vector<KivQelType*>& made) {
  std::vector<const KivQelTupleType*> levels;
  const KivQelType* below = item;
  for (int level = 0; level < depth; ++level) {
    auto* tuple = new (env) KivQelTupleType(env);
    tuple->addComponent(below, "a", false);
    tuple->addComponent(&KivQelTypeInt, "b", false);
    if (level == oddLevel) tuple->addComponent(&KivQelTypeInt, "c", false);
    tuple->close();
    made.push_back(tuple);
    levels.push_back(tuple);
    made.push_back(new (env) KivQelNamedType(env, tuple, "T"));
    below = made.back();
  }
  return levels;
}

// Tuple types 1,000 levels deep, each declared over the one below ("tuple T2 { T1 a; int b; }"):
// assignability holds only where every level holds. Each case builds its source with one change
// against the target at one level (the innermost item, or a component more).
TEST_F(TypeTest, DeepTupleChainsAreComparedAtEveryLevel) {
  constexpr int Depth = 1000;
  std::vector<KivQelType*> made;
  auto chain = [&](const KivQelType* item, int oddLevel) {
    TypeTestTupleChain(env(), item, Depth, oddLevel, made);
    return made.back();
  };
  const KivQelType* target = chain(&KivQelTypeFloat, -1);
  TypeTestExpectDeepAssignability(Depth, chain, target);
  EXPECT_TRUE(target->isAssignableFrom(target));
  for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
}

// Tuple types 2,000 levels deep, each over the one below ("<a:T,b:int>"): shallow names are written
// out whole, deep ones stay within a bound (a long component name stands in by a short token), so
// that the names of a chain take memory linear in its depth. Names still follow the structure: a
// second chain of the same structure has the same names at every level, a chain with another
// innermost item, or with a component more at one level, has other names from that level up.
TEST_F(TypeTest, DeepTupleChainsHaveShortNamesThatFollowTheirStructure) {
  constexpr int Depth = 2000;
  std::vector<KivQelType*> made;
  auto chain = [&](const KivQelType* item, int oddLevel) {
    return TypeTestTupleChain(env(), item, Depth, oddLevel, made);
  };
  const auto target = chain(&KivQelTypeFloat, -1);
  const auto same = chain(&KivQelTypeFloat, -1);
  const auto otherItem = chain(&KivQelTypeInt, -1);
  constexpr int OddLevel = 700;
  const auto wider = chain(&KivQelTypeFloat, OddLevel);
  EXPECT_STREQ(target[0]->getName(), "<a:float,b:int>");
  EXPECT_STREQ(target[1]->getName(), "<a:<a:float,b:int>,b:int>");
  std::size_t longest = 0;
  for (int level = 0; level < Depth; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(target[level]->getNesting(), level + 1);
    longest = std::max(longest, std::string(target[level]->getName()).size());
    EXPECT_STREQ(target[level]->getName(), same[level]->getName());
    EXPECT_STRNE(target[level]->getName(), otherItem[level]->getName());
    if (level < OddLevel) {
      EXPECT_STREQ(target[level]->getName(), wider[level]->getName());
    } else {
      EXPECT_STRNE(target[level]->getName(), wider[level]->getName());
    }
  }
  EXPECT_LT(longest, 400U);
  for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
}

TEST_F(TypeTest, IndexTypes) {
  EXPECT_EQ(KivQelTypeJoker.getIndexType(), &KivQelTypeInt);
  EXPECT_EQ(KivQelTypeRange.getIndexType(), &KivQelTypeInt);
  EXPECT_EQ(KivQelTypeFloatRange.getIndexType(), &KivQelTypeFloat);
  EXPECT_EQ(KivQelTypeStringSet.getIndexType(), &KivQelTypeString);
  try {
    KivQelTypeOpenRange.getIndexType();
    FAIL() << "range* has no index type";
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"index type", "range*", "src/type", "539"}));
  }
}

TEST_F(TypeTest, TuplesKeysAndComponents) {
  auto* t = new (env()) KivQelTupleType(env());
  t->addComponent(&KivQelTypeInt, "a", true);
  t->addComponent(&KivQelTypeString, "b", false);
  t->close();
  EXPECT_STREQ(t->getName(), "<!a:int,b:string>");
  ASSERT_NE(t->getKeyTuple(), nullptr);
  EXPECT_STREQ(t->getKeyTuple()->getName(), "<a:int>");
  EXPECT_EQ(t->getKeyTuple()->getKeyOwner(), t);
  EXPECT_EQ(t->getComponentIndex("b"), 1);
  EXPECT_FALSE(t->hasComponent(""));
  try {
    t->getComponentIndex("c");
    FAIL() << "no component c";
  } catch (const KivQelTupleType::NoComponent& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"<!a:int,b:string>", "c"}));
  }
  EXPECT_THROW(t->checkComponent(2), KivQelTupleType::NoComponent);

  // Names play no part; "<*>" and every tuple accept each other.
  auto* u = new (env()) KivQelTupleType(env());
  u->addComponent(&KivQelTypeInt, "x", false);
  u->addComponent(&KivQelTypeString, "y", false);
  u->close();
  EXPECT_STREQ(u->getKeyTuple()->getName(), u->getName());
  EXPECT_TRUE(t->isAssignableFrom(u));
  EXPECT_TRUE(KivQelTypeJokerTuple.isAssignableFrom(t));
  EXPECT_TRUE(t->isAssignableFrom(&KivQelTypeJokerTuple));
  // The key tuple stands for its owner.
  auto* key = new (env()) KivQelTupleType(env());
  key->addComponent(&KivQelTypeInt, "k", false);
  key->close();
  EXPECT_TRUE(t->getKeyTuple()->isKeyCompatible(key));

  auto* empty = new (env()) KivQelTupleType(env());
  empty->close();
  EXPECT_STREQ(empty->getName(), "<>");
  t->makeAnonymousSchema();
  EXPECT_STREQ(t->getSchemaType()->getName(), "anonymoustuple<!a:int,b:string>");
  EXPECT_THROW(u->getSchemaType(), KivQelAssertFailed);
  delete t;
  delete u;
  delete key;
  delete empty;
}

TEST_F(TypeTest, SignaturesAndFunctionIds) {
  KivQelSignature pair(env(), &KivQelTypeInt, &KivQelTypeFloat);
  EXPECT_EQ(pair.toString(), "(int,float)");
  KivQelSignature none(env());
  EXPECT_EQ(none.toString(), "()");
  KivQelSignature variadic(env(), &KivQelTypeInt);
  variadic.setVariadic(true);
  EXPECT_EQ(variadic.toString(), "(int, ...)");

  KivQelSignature ii(env(), &KivQelTypeInt, &KivQelTypeInt);
  EXPECT_FALSE(ii.accepts(KivQelSignature(env(), &KivQelTypeInt)));
  EXPECT_FALSE(ii.accepts(KivQelSignature(env(), &KivQelTypeInt, &KivQelTypeInt, &KivQelTypeInt)));
  EXPECT_TRUE(ii.accepts(KivQelSignature(env(), &KivQelTypeIntPlus, &KivQelTypeInt)));

  KivQelSignature si(env(), &KivQelTypeString, &KivQelTypeInt);
  si.setVariadic(true);
  EXPECT_TRUE(si.accepts(KivQelSignature(env(), &KivQelTypeString, &KivQelTypeInt)));
  KivQelSignature many(env(), &KivQelTypeString, &KivQelTypeInt, &KivQelTypeInt);
  many.addType(&KivQelTypeInt);
  EXPECT_TRUE(si.accepts(many));
  EXPECT_FALSE(si.accepts(KivQelSignature(env(), &KivQelTypeString)));
  EXPECT_FALSE(si.accepts(KivQelSignature(env(), &KivQelTypeInt, &KivQelTypeInt)));

  {
    KivQelSignature copy(pair);
    EXPECT_EQ(copy.toString(), "(int,float)");
  }
  EXPECT_EQ(pair.toString(), "(int,float)");

  alignas(KivQelFunctionId) unsigned char storage[sizeof(KivQelFunctionId)];
  KivQelFunctionId* id = KivQelOpPlus.getFunctionId(storage, pair);
  EXPECT_EQ(id->toString(), "operator+(int,float)");
  EXPECT_EQ(id->getName(), env()->intern("operator+"));
  id->~KivQelFunctionId();

  KivQelTypeList list(env(), &KivQelTypeInt, &KivQelTypeFloat);
  list.add(&KivQelTypeString);
  EXPECT_EQ(list.getCount(), 3);
  EXPECT_EQ(list.getType(2), &KivQelTypeString);
}

}  // namespace

#include "kivqel/private/initializer.h"

namespace {

TEST_F(TypeTest, InitializersFillTypedValuesAndAlwaysRelease) {
  struct Counting : KivQelInitializer {
    using KivQelInitializer::KivQelInitializer;
    int released = 0;
    bool fail = false;
    bool busyInside = false;
    void initialize(KivQelValue& out) override {
      busyInside = isBusy();
      KivQelInitializer::initialize(out);
      out.setInt(42);
      if (fail) throw KivQelAssertFailed("test", 1);
    }
    void release() override { ++released; }
  };
  const KivQelLocationI* where = KivQelMakeLocation(env(), 2, 1, 2, 9, "m.mod");
  auto* init = new (env()) Counting(env(), &KivQelTypeInt, where);
  KivQelValue value;
  init->evaluate(value);
  EXPECT_TRUE(init->busyInside);
  EXPECT_FALSE(init->isBusy());
  EXPECT_EQ(value.getInt(), 42);
  EXPECT_EQ(value.getType(), &KivQelTypeInt);
  EXPECT_EQ(value.getLocation(), where);
  init->fail = true;
  EXPECT_THROW(init->evaluate(value), KivQelAssertFailed);
  EXPECT_EQ(init->released, 2);
  EXPECT_FALSE(init->isBusy());
  auto* plain = new (env()) KivQelInitializer(env(), &KivQelTypeFloat);
  plain->evaluate(value);
  EXPECT_EQ(value.getLocation(), nullptr);
  EXPECT_EQ(value.getKind(), KivQelValue::Object);
  EXPECT_EQ(value.getType(), &KivQelTypeFloat);
  delete init;
  delete plain;
}

}  // namespace
