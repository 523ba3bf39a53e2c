// The model factory's records and their end with the generated model (each recorded object ends
// once, whatever ended before), its literal constraints and constants, and its two environments.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "function_call_support.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/settings.h"
#include "live_extractables.h"
#include "small_model_test_support.h"

namespace {

// Whether the environment still holds the object under an identity.
bool isLive(KivEnvI* env, const KivExtractableI* object, KivInt id) {
  KivEnvIdTable* ids = env->getIdTable();
  return id >= 0 && id < ids->getHighWater() && !ids->isFree(id) && ids->getSlot(id) == object;
}

KivQelValue objectValue(void* object) {
  KivQelValue value;
  value.setObject(object);
  return value;
}

// A generator over nothing, like the loader's.
class TestGenerator : public KivIntGeneratorI {
public:
  explicit TestGenerator(KivEnvI* env) : KivIntGeneratorI(env, new (env) KivIntIndexI(env)) {}
  KivBool hasRepeatedValues() const override { return 0; }
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override { return nullptr; }
};

class FactoryLifecycleTest : public ::testing::Test {
protected:
  void TearDown() override {
    factory_.reset();
    env_.end();
  }
  KivEnvI* env() const { return env_.getImpl(); }
  KivNumVarI* variable() { return new (env()) KivNumVarI(env(), 0.0, 10.0, 1); }

  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> factory_ = std::make_unique<KivQelMadrigoFactory>(env_.getImpl());
};

// Literal constraints are new recorded objects; constants and wrappers are not recorded.
TEST_F(FactoryLifecycleTest, LiteralConstraintsAndConstants) {
  struct Case {
    const char* what;
    KivQelValue value;
    KivInt truth;
  };
  const std::vector<Case> cases = {
      {"integer 0", integer(0), 0},
      {"integer 5", integer(5), 1},
      {"constant integer term 3", objectValue(new (env()) KivIntLinTermI(env(), 3)), 1},
      {"constant float term 0.7", objectValue(new (env()) KivNumLinTermI(env(), 0.7)), 0},
      {"constant float term -1.5", objectValue(new (env()) KivNumLinTermI(env(), -1.5)), 1},
  };
  std::size_t recorded = 0;
  for (const Case& c : cases) {
    KivConstraint made = factory_->getLiteralConstraint(c.value);
    auto* literal = dynamic_cast<KivConstConstraintI*>(made.getImpl());
    ASSERT_NE(literal, nullptr) << c.what;
    EXPECT_EQ(literal->getTruthValue(), c.truth) << c.what;
    ASSERT_EQ(factory_->getTracked().size(), ++recorded) << c.what;
    EXPECT_EQ(factory_->getTracked().back(), literal) << c.what;
  }
  // Each call makes its own object.
  EXPECT_NE(factory_->getLiteralConstraint(integer(1)).getImpl(), factory_->getLiteralConstraint(integer(1)).getImpl());
  // A term with a variable, another object, a number: refused, nothing recorded.
  const std::size_t before = factory_->getTracked().size();
  KivNumExprArg withVariable = KivNumExprArg(variable()) + KivNum{1.0};
  EXPECT_THROW(factory_->getLiteralConstraint(objectValue(withVariable.getImpl())), KivWrongUsage);
  EXPECT_THROW(factory_->getLiteralConstraint(objectValue(variable())), KivWrongUsage);
  EXPECT_THROW(factory_->getLiteralConstraint(number(1.0)), KivWrongUsage);
  EXPECT_EQ(factory_->getTracked().size(), before);

  // The null object converts to null.
  const KivQelValue null = objectValue(nullptr);
  EXPECT_EQ(factory_->getLiteralConstraint(null).getImpl(), nullptr);
  EXPECT_EQ(factory_->toIntCollectionExpr(null).getImpl(), nullptr);
  EXPECT_EQ(factory_->toIntSetExpr(null).getImpl(), nullptr);
  EXPECT_EQ(factory_->toNumCollectionExpr(null).getImpl(), nullptr);
  EXPECT_EQ(factory_->toSymbolCollectionExpr(null), nullptr);
  EXPECT_EQ(factory_->toTupleSetExpr(null), nullptr);
  EXPECT_EQ(factory_->toTupleExpr(null), nullptr);
  EXPECT_EQ(factory_->toSymbolExpr(null), nullptr);

  // Constants: truncation toward zero, integers stay integer terms.
  EXPECT_EQ(factory_->toIntExpr(number(-2.9)).getImpl()->getConstant(), -2);
  EXPECT_NE(dynamic_cast<KivIntLinTermI*>(factory_->toNumExpr(integer(4)).getImpl()), nullptr);
  EXPECT_NE(dynamic_cast<KivNumLinTermI*>(factory_->makeNumConstant(0.5).getImpl()), nullptr);
  // Range expressions from bounds: an empty range is 0..-1.
  KivIntRangeExprI* range = factory_->makeIntRangeExprFromBounds(3, 7);
  EXPECT_EQ(range->getLB()->getConstant(), 3);
  EXPECT_EQ(range->getUB()->getConstant(), 7);
  KivIntRangeExprI* empty = factory_->makeIntRangeExprFromBounds(5, 3);
  EXPECT_EQ(empty->getLB()->getConstant(), 0);
  EXPECT_EQ(empty->getUB()->getConstant(), -1);
  // The same text twice: two constants sharing one symbol.
  auto* a = dynamic_cast<KivSymbolConstI*>(factory_->toSymbolExpr(text("Lyon")));
  auto* b = dynamic_cast<KivSymbolConstI*>(factory_->makeSymbolConst("Lyon"));
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->getSymbol(), b->getSymbol());
  EXPECT_EQ(factory_->getTracked().size(), before);
}

// Every recorded object ends with the model once: constraints with their operands, variables,
// generators, temporaries nothing refers to; objects that ended before are skipped, objects listed
// twice ended once; held objects are deleted.
TEST_F(FactoryLifecycleTest, EndModelEndsEachRecordedObjectOnce) {
  const KivInt baseline = liveCount(env());
  KivNumVarI* x = variable();
  KivNumVarI* y = variable();
  factory_->trackVariable(x);
  factory_->trackVariable(y);
  factory_->trackVariable(y);
  // x + y <= 4, the sum also a temporary (referred to: it ends with the constraint).
  KivNumExprArg sum = KivNumExprArg(x) + KivNumExprArg(y);
  factory_->trackTemporary(sum.getImpl());
  KivConstraint limit = sum <= KivNum{4.0};
  factory_->track(limit.getImpl());
  factory_->track(limit.getImpl());
  // A comparison whose operand marks hold references.
  KivNumExprArg left(new (env()) KivIntLinTermI(env(), 2));
  KivConstraint marked = left >= KivNumExprArg(y);
  KivQelSetOperands(marked.getImpl(), left.getImpl(), nullptr, y);
  factory_->track(marked.getImpl());
  // A temporary nothing refers to, and one of another family.
  KivNumExprArg unused = KivNumExprArg(y) * KivNum{3.0};
  factory_->trackTemporary(unused.getImpl());
  factory_->trackAnyTemporary(new (env()) KivSymbolConstI(env(), env()->makeSymbol("t")));
  // Constraints and decision variables are no temporaries.
  factory_->trackTemporary(limit.getImpl());
  factory_->trackTemporary(x);
  EXPECT_EQ(factory_->getTemporaries().size(), 3u);
  // A generator, and a constraint the model ended before.
  auto* generator = factory_->addGenerator(new (env()) TestGenerator(env()));
  factory_->addGenerator(generator);
  KivConstraint gone = KivNumExprArg(x) >= KivNum{1.0};
  factory_->track(gone.getImpl());
  gone.getImpl()->end();
  EXPECT_EQ(factory_->getTracked().size(), 2u);
  EXPECT_EQ(factory_->getVariables().size(), 2u);
  EXPECT_EQ(factory_->getGenerators().size(), 1u);
  // Held objects are deleted at the end (the leak check would find them otherwise).
  factory_->holdObject(new (env()) KivIntRangeI(env(), 1, 3));
  factory_->holdBlock(new (env()) KivIntRangeI(env(), 0, 0));
  EXPECT_EQ(factory_->getHeldCount(), 2u);

  factory_->endModel();
  EXPECT_EQ(liveCount(env()), baseline);
  EXPECT_TRUE(factory_->getTracked().empty());
  EXPECT_TRUE(factory_->getVariables().empty());
  EXPECT_TRUE(factory_->getTemporaries().empty());
  EXPECT_TRUE(factory_->getGenerators().empty());
  EXPECT_EQ(factory_->getHeldCount(), 0u);
  // A second end finds nothing to end.
  factory_->endModel();
  EXPECT_EQ(liveCount(env()), baseline);
}

// A variable that ends before the model leaves the records; a new variable at its address is
// recorded afresh; a variable recorded twice, apart, is listed and ended once.
TEST_F(FactoryLifecycleTest, VariablesThatEndEarlyLeaveTheRecords) {
  const KivInt baseline = liveCount(env());
  KivNumVarI* x = variable();
  KivNumVarI* y = variable();
  factory_->reserveVariables(3);
  factory_->trackVariable(x);
  factory_->trackVariable(y);
  factory_->trackVariable(x);
  EXPECT_EQ(factory_->getVariables(), (std::vector<KivExtractableI*>{x, y}));
  // x ends; the next variable of its size may take its address.
  void* xAddress = x;
  x->end();
  EXPECT_EQ(factory_->getVariables(), (std::vector<KivExtractableI*>{y}));
  KivNumVarI* z = variable();
  factory_->trackVariable(z);
  std::vector<KivExtractableI*> expected{y, z};
  EXPECT_EQ(factory_->getVariables(), expected) << (xAddress == z ? "same address" : "other address");
  // A variable tracked also as an object ends with the model once.
  factory_->track(y);
  y->end();
  EXPECT_EQ(factory_->getVariables(), (std::vector<KivExtractableI*>{z}));
  EXPECT_TRUE(factory_->getTracked().empty());
  factory_->endModel();
  EXPECT_TRUE(factory_->getVariables().empty());
  EXPECT_EQ(liveCount(env()), baseline);
}

// Without endModel the factory's end destroys only the temporaries nothing refers to and the held
// objects; what was tracked stays for the environment.
TEST_F(FactoryLifecycleTest, TheFactorysEndLeavesTrackedObjects) {
  KivNumVarI* x = variable();
  factory_->trackVariable(x);
  KivNumExprArg used = KivNumExprArg(x) + KivNum{1.0};
  KivConstraint kept = used <= KivNum{3.0};
  factory_->track(kept.getImpl());
  factory_->trackTemporary(used.getImpl());
  KivNumExprArg unused = KivNumExprArg(x) * KivNum{2.0};
  factory_->trackTemporary(unused.getImpl());
  const KivInt keptId = kept.getImpl()->getId();
  const KivInt usedId = used.getImpl()->getId();
  const KivInt unusedId = unused.getImpl()->getId();
  const void* unusedObject = unused.getImpl();
  factory_->holdObject(new (env()) KivIntRangeI(env(), 1, 3));
  factory_.reset();
  EXPECT_TRUE(isLive(env(), kept.getImpl(), keptId));
  EXPECT_TRUE(isLive(env(), used.getImpl(), usedId));
  EXPECT_FALSE(isLive(env(), static_cast<const KivExtractableI*>(unusedObject), unusedId));
}

// The generator set loses a generator destroyed elsewhere, alone or in an array.
TEST_F(FactoryLifecycleTest, DestroyedGeneratorsLeaveTheGeneratorSet) {
  auto* alone = factory_->addGenerator(new (env()) TestGenerator(env()));
  auto* first = factory_->addGenerator(new (env()) TestGenerator(env()));
  auto* second = factory_->addGenerator(new (env()) TestGenerator(env()));
  EXPECT_EQ(factory_->getGenerators().size(), 3u);
  env()->destroyExtractable(alone, 0);
  EXPECT_EQ(factory_->getGenerators(), (std::vector<KivExtractableI*>{first, second}));
  KivExtractableArray both(env_, 0);
  both.addPointer(first);
  both.addPointer(second);
  env()->destroyExtractables(both, 0, 1);
  both.end();
  EXPECT_TRUE(factory_->getGenerators().empty());
  factory_->endModel();
}

// A destroyable that owns a factory: the environment ends it while ending.
class FactoryHolder : public KivDestroyableI {
public:
  explicit FactoryHolder(KivEnvI* env) : KivDestroyableI(env), factory(std::make_unique<KivQelMadrigoFactory>(env)) {}
  std::unique_ptr<KivQelMadrigoFactory> factory;
};

// While the environment ends, the factory leaves everything to it.
TEST(FactoryEnvironmentEnd, TheEnvironmentFreesWhatTheFactoryRecorded) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  auto* holder = new (e) FactoryHolder(e);
  auto* x = new (e) KivNumVarI(e, 0.0, 1.0, 1);
  holder->factory->trackVariable(x);
  holder->factory->track((KivNumExprArg(x) <= KivNum{1.0}).getImpl());
  holder->factory->trackTemporary((KivNumExprArg(x) * KivNum{2.0}).getImpl());
  holder->factory->addGenerator(new (e) TestGenerator(e));
  holder->factory->holdObject(new (e) KivIntRangeI(e, 1, 3));
  env.end();
}

KivQelSettingsI* settingsWithNewEngineEnv(KivEnvI* env, bool on) {
  auto* settings = new (env) KivQelSettingsI(env, new (env) KivQelDefaultErrorHandlerI(env));
  settings->getTable()->setBool(settings->getTable()->indexOf("mainNewEngineEnv"), on);
  return settings;
}

// With one environment nothing is copied across, whatever the setting says.
TEST(FactoryEnvironments, OneEnvironmentNeverCopiesAcross) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  KivQelSettingsI* settings = settingsWithNewEngineEnv(e, true);
  {
    KivQelMadrigoFactory factory(e, e, settings);
    EXPECT_FALSE(factory.isCopyAcross());
    EXPECT_EQ(factory.getAllocationEnv(), e);
    // The evaluated set is copied in its environment in the order asked for.
    auto* set = new (e) KivIntSetI(e, true);
    for (KivInt v : {3, 1, 2}) set->add(v);
    auto* ascending = dynamic_cast<KivIntCollectionI*>(factory.copyCollectionAcross(set, 11));
    ASSERT_NE(ascending, nullptr);
    EXPECT_EQ(ascending->getEnv(), e);
    EXPECT_EQ(ascending->getIntValue(0), 1);
    EXPECT_EQ(ascending->getIntValue(2), 3);
    delete ascending;
    delete set;
  }
  env.end();
}

// With two environments and the setting on, evaluated sets of symbols are rebuilt in the model
// environment with its own symbols; symbols are interned there.
TEST(FactoryEnvironments, TwoEnvironmentsCopyIntoTheModelEnvironment) {
  KivEnv model;
  KivEnv engine;
  KivEnvI* m = model.getImpl();
  KivEnvI* g = engine.getImpl();
  KivQelSettingsI* settings = settingsWithNewEngineEnv(m, true);
  {
    KivQelMadrigoFactory factory(g, m, settings);
    EXPECT_TRUE(factory.isCopyAcross());
    EXPECT_EQ(factory.getEnv(), g);
    EXPECT_EQ(factory.getModelEnv(), m);
    EXPECT_EQ(factory.getAllocationEnv(), g);
    EXPECT_EQ(factory.makeSymbol("Paris"), m->makeSymbol("Paris"));
    EXPECT_EQ(factory.intern("Paris"), m->makeSymbol("Paris")->getName());
    // The symbol constant lives on the engine environment over the model's symbol.
    auto* constant = dynamic_cast<KivSymbolConstI*>(factory.makeSymbolConst("Paris"));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->getEnv(), g);
    EXPECT_EQ(constant->getSymbol(), m->makeSymbol("Paris"));

    auto* cities = new (g) KivAnySetI(g, true);
    for (const char* city : {"Rome", "Oslo", "Bern"}) cities->add(g->makeSymbol(city));
    cities->setElementKind(KivDataTypeSymbolSet);
    cities->setName("Cities");
    auto* copy = dynamic_cast<KivAnySetI*>(factory.copyCollectionAcross(cities, 10));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getEnv(), m);
    EXPECT_TRUE(copy->isSymbolSet());
    EXPECT_STREQ(copy->getName(), "Cities");
    ASSERT_EQ(copy->getSize(), 3);
    const char* order[] = {"Rome", "Oslo", "Bern"};
    for (KivInt i = 0; i < 3; ++i) EXPECT_EQ(copy->getValue(i), static_cast<KivAny>(m->makeSymbol(order[i]))) << i;
    delete copy;
    delete cities;

    // An integer set from the engine environment is cloned into the model environment.
    auto* numbers = new (g) KivIntSetI(g, true);
    numbers->add(4);
    KivDataCollectionI* cloned = factory.copyCollection(numbers);
    EXPECT_EQ(cloned->getEnv(), m);
    delete cloned;
    delete numbers;
  }
  engine.end();
  model.end();
}

// A tuple set over <int a, int b> with one row (1, 2).
KivTupleSetI* oneRow(KivEnvI* env) {
  auto* schema = new (env) KivTupleSchemaI(env, nullptr);
  schema->addIntColumn("a");
  schema->addIntColumn("b");
  auto* set = new (env) KivTupleSetI(env, schema);
  auto* row = new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0);
  row->add(KivTupleCell::makeInt(1));
  row->add(KivTupleCell::makeInt(2));
  set->addCells(row, 1);
  delete row;
  return set;
}

// Tuples, maps and evaluated ranges: plain copies with one environment, copies in the model
// environment when copying across.
TEST(FactoryEnvironments, TuplesMapsAndRangesAreCopiedByTheEnvironmentRule) {
  KivEnv model;
  KivEnv engine;
  KivEnvI* m = model.getImpl();
  KivEnvI* g = engine.getImpl();
  {
    KivQelMadrigoFactory one(m, m, settingsWithNewEngineEnv(m, true));
    KivQelMadrigoFactory two(g, m, settingsWithNewEngineEnv(m, true));
    KivTupleSetI* set = oneRow(g);
    auto* tuple = new (g) KivTupleI(g, set, 0);
    // One environment: a new tuple on the engine environment over the same row.
    KivTupleI* same = one.copyTuple(tuple);
    EXPECT_EQ(same->getEnv(), m);
    EXPECT_EQ(same->getCollection(), set);
    EXPECT_EQ(same->getIntValue(KivInt{1}), 2);
    // Across: the clone lives in the model environment.
    KivTupleI* across = two.copyTuple(tuple);
    EXPECT_EQ(across->getEnv(), m);
    EXPECT_EQ(across->getIntValue(KivInt{0}), 1);
    // A buffer of no row keeps its cells.
    auto* buffer = new (g) KivTupleBufferI(g, set, -1);
    buffer->copyFrom(tuple);
    KivTupleI* bufferCopy = one.copyTuple(buffer);
    EXPECT_NE(bufferCopy->isBuffer(), 0);
    EXPECT_EQ(bufferCopy->getIntValue(KivInt{1}), 2);
    for (KivTupleI* t : {bufferCopy, across, same, static_cast<KivTupleI*>(buffer), tuple}) delete t;

    // Maps: across into the model environment, cloneMap always in the map's own.
    KivArray indexers(engine, 0);
    indexers.add(new (g) KivIntRangeI(g, 1, 2));
    KivMapI* map = KivMapI::makeFromIndexSets(g, indexers, KivTagInt);
    KivMapI* copied = two.copyMap(map);
    KivMapI* cloned = two.cloneMap(map);
    EXPECT_EQ(copied->getEnv(), m);
    EXPECT_EQ(cloned->getEnv(), g);
    for (KivMapI* each : {copied, cloned, map}) delete each;
    delete static_cast<KivIntRangeI*>(indexers[0]);
    indexers.end();

    // An evaluated range comes back in the model environment.
    auto* range = new (g) KivIntRangeExprI(g, new (g) KivIntLinTermI(g, 2), new (g) KivIntLinTermI(g, 6));
    KivQelValue value;
    two.evaluateValue(value, objectValue(range));
    auto* evaluated = dynamic_cast<KivIntRangeI*>(static_cast<KivRtti*>(value.getObject()));
    ASSERT_NE(evaluated, nullptr);
    EXPECT_EQ(evaluated->getEnv(), m);
    EXPECT_EQ(evaluated->getLB(), 2);
    EXPECT_EQ(evaluated->getUB(), 6);
    delete evaluated;
    delete set;
  }
  engine.end();
  model.end();
}

// A generated model object ends every object its generation recorded when it ends.
TEST(FactoryModelEnd, DeletingTheModelEndsWhatItsGenerationMade) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  {
    KivSorvo sorvo(env);
    std::ostringstream out;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    auto* source = new (e) KivQelModelSourceI(e, "m.mod");
    source->setStream(new std::istringstream(
        "range R = 1..3; {string} S = {\"a\", \"b\"};\n"
        "dvar int x[R] in 0..5; dvar float y[S] in 0..2;\n"
        "dexpr float total = sum(i in R) x[i] + sum(s in S) y[s];\n"
        "maximize total;\n"
        "subject to { forall(i in R: i > 1) c: x[i] <= i; sum(s in S) y[s] <= 3; x[1] + 1 >= 2; }\n"));
    auto* settings = new (e) KivQelSettingsI(e, handler);
    auto* definition = new (e) KivQelModelDefinitionI(source, settings);
    KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
    model->generate();
    ASSERT_TRUE(sorvo.solve()) << out.str();
    EXPECT_NEAR(sorvo.getObjValue(), 13.0, 1e-6);
    ExpectPrintedModelReaches(model->getGeneratedModel(), 13.0);
    KivQelMadrigoFactory& factory = model->getLoader()->getFactory();
    std::vector<std::pair<KivExtractableI*, KivInt>> recorded;
    for (const auto& list : {factory.getTracked(), factory.getVariables(), factory.getGenerators()})
      for (KivExtractableI* object : list) recorded.emplace_back(object, object->getId());
    EXPECT_FALSE(factory.getTracked().empty());
    EXPECT_EQ(factory.getVariables().size(), 5u);
    EXPECT_FALSE(factory.getGenerators().empty());
    delete model;
    for (const auto& [object, id] : recorded) EXPECT_FALSE(isLive(e, object, id)) << id;
    delete definition;
  }
  env.end();
}

}  // namespace
