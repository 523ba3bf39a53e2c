// Substitution frames of the model evaluator: the scoped tables, frames around aggregate
// evaluations and iterators, extraction under substitution by another algorithm, the homomorphism
// error handler, merged nested aggregates and foralls refused in filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kivqel/error_handler.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/substitution.h"

namespace {

std::vector<KivInt> stackKeys(const KivSubstitutionTable& table) {
  std::vector<KivInt> keys;
  for (auto* e = table.getTop(); e != nullptr; e = e->older) keys.push_back(e->key);
  return keys;
}

TEST(SubstitutionTable, PushFindAndPopToMarks) {
  KivAllocationStack heap;
  heap.init();
  KivSubstitutionTable::Entry* free = nullptr;
  KivSubstitutionTable table(&heap, &free);
  // Popping an empty table does nothing.
  table.popTo(nullptr);
  EXPECT_EQ(table.getEntryCount(), 0);

  constexpr KivInt Lowest = std::numeric_limits<KivInt>::min();
  table.push(7, 70);
  table.push(-7, -70);
  table.push(Lowest, 1);
  KivSubstitutionTable::Entry* mark = table.getTop();
  table.push(7, 71);  // the newer entry of a key hides the older one
  EXPECT_EQ(table.find(7)->value, 71);
  EXPECT_EQ(table.find(-7)->value, -70);
  EXPECT_EQ(table.find(Lowest)->value, 1);
  EXPECT_EQ(table.find(8), nullptr);

  // A mark equal to the top changes nothing.
  table.popTo(table.getTop());
  EXPECT_EQ(table.getEntryCount(), 4);
  table.popTo(mark);
  EXPECT_EQ(table.getEntryCount(), 3);
  EXPECT_EQ(table.find(7)->value, 70);
  EXPECT_EQ(stackKeys(table), (std::vector<KivInt>{Lowest, -7, 7}));
  EXPECT_EQ(table.getBottom()->key, 7);

  // Freed entries are used again.
  KivSubstitutionTable::Entry* recycled = free;
  ASSERT_NE(recycled, nullptr);
  table.push(9, 90);
  EXPECT_EQ(table.getTop(), recycled);

  table.popTo(nullptr);
  EXPECT_EQ(table.getEntryCount(), 0);
  EXPECT_EQ(table.find(7), nullptr);
  EXPECT_EQ(table.getTop(), nullptr);
  EXPECT_EQ(table.getBottom(), nullptr);
}

TEST(SubstitutionTable, The33rdEntryDoublesTheBucketsKeepingTheStackOrder) {
  KivAllocationStack heap;
  heap.init();
  KivSubstitutionTable::Entry* free = nullptr;
  KivSubstitutionTable table(&heap, &free);
  std::vector<KivInt> pushed;
  for (KivInt k = 0; k < 32; ++k) {
    // Keys 0 and 32 share a bucket of 32: the newer stays in front after the doubling.
    table.push(k % 2 == 0 ? k : k + 32, k);
    pushed.insert(pushed.begin(), k % 2 == 0 ? k : k + 32);
  }
  EXPECT_EQ(table.getBucketCount(), 32);
  table.push(1, 1000);
  table.push(1, 1001);
  pushed.insert(pushed.begin(), 1);
  pushed.insert(pushed.begin(), 1);
  EXPECT_EQ(table.getBucketCount(), 64);
  EXPECT_EQ(stackKeys(table), pushed);
  EXPECT_EQ(table.find(1)->value, 1001);
  for (KivInt k = 0; k < 32; ++k) EXPECT_EQ(table.find(k % 2 == 0 ? k : k + 32)->value, k) << k;
  table.popTo(table.getTop()->older);
  EXPECT_EQ(table.find(1)->value, 1000);
}

// set against a list of (key, value) in stack order: random sets, pushes and pops over few keys,
// through several doublings of the buckets (a set that meets a full table grows it first); the
// newest entry of a key is the one set and found, and the stack keeps every entry in its order.
TEST(SubstitutionTable, SetUpdatesTheNewestEntryOrPushesOne) {
  KivAllocationStack heap;
  heap.init();
  KivSubstitutionTable::Entry* free = nullptr;
  KivSubstitutionTable table(&heap, &free);
  std::vector<std::pair<KivInt, KivInt>> model;  // newest first
  std::mt19937 random(46);
  auto newest = [&](KivInt key) -> std::pair<KivInt, KivInt>* {
    for (auto& entry : model)
      if (entry.first == key) return &entry;
    return nullptr;
  };
  for (int step = 0; step < 20000; ++step) {
    // Keys spread like node addresses, some of them sharing buckets.
    const KivInt key = static_cast<KivInt>(random() % 150) * 64;
    const int what = static_cast<int>(random() % 10);
    if (what < 6) {
      table.set(key, step);
      if (auto* entry = newest(key))
        entry->second = step;
      else
        model.insert(model.begin(), {key, step});
    } else if (what < 8) {
      table.push(key, step);
      model.insert(model.begin(), {key, step});
    } else if (what == 8 && !model.empty()) {
      // Pops down to the entry with `keep` entries left (itself the newest of them).
      const std::size_t keep = random() % model.size();
      KivSubstitutionTable::Entry* mark = table.getTop();
      for (std::size_t i = 0; i < model.size() - keep; ++i) mark = mark->older;
      table.popTo(mark);
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(model.size() - keep));
    } else if (step % 997 == 0) {
      table.popTo(nullptr);
      model.clear();
    }
    ASSERT_EQ(table.getEntryCount(), static_cast<KivInt>(model.size())) << step;
    const auto* found = table.find(key);
    const auto* expected = newest(key);
    ASSERT_EQ(found != nullptr, expected != nullptr) << step;
    if (found != nullptr) {
      ASSERT_EQ(found->value, expected->second) << step;
    }
  }
  std::vector<KivInt> keys;
  for (const auto& entry : model) keys.push_back(entry.first);
  EXPECT_EQ(stackKeys(table), keys);
  EXPECT_GE(table.getBucketCount(), 64);
}

TEST(SubstitutionTable, FramesDropWhatWasPushedInside) {
  KivSubstitutionManager manager;
  KivSubstitutionDataVectorI vector(&manager);
  vector.setExtracted(1, &manager);
  KivSubstitutionManager::Frame outer{};
  manager.pushFrame(outer);
  vector.setExtracted(2, &vector);
  manager.getFloatTable().push(5, 50);
  KivSubstitutionManager::Frame inner{};
  manager.pushFrame(inner);
  vector.setExtracted(3, &vector);
  manager.dropFrameEntries();
  EXPECT_FALSE(vector.isExtracted(3));
  EXPECT_TRUE(vector.isExtracted(2));
  manager.popFrame(inner);
  EXPECT_TRUE(vector.isExtracted(2));
  manager.popFrame(outer);
  EXPECT_FALSE(vector.isExtracted(2));
  EXPECT_EQ(manager.getFloatTable().getEntryCount(), 0);
  EXPECT_EQ(vector.getExtracted(1), &manager);
  // An existing id is updated in place.
  vector.setExtracted(1, &vector);
  EXPECT_EQ(manager.getNodeTable().getEntryCount(), 1);
  vector.clear();
  EXPECT_FALSE(vector.isExtracted(1));
}

// The index values of a combination stay over the drops between combinations and are updated in
// place; everything else a combination adds goes, and a frame's drop or close takes the kept values
// too (a later combination drop never reaches below the frame).
TEST(SubstitutionTable, KeptIndexValuesOutliveCombinationsNotTheirFrame) {
  KivSubstitutionManager manager;
  KivSubstitutionDataVectorI vector(&manager);
  int i = 0;
  int j = 0;
  int x = 0;
  KivSubstitutionTable& values = manager.getValueTable();
  manager.setIntValue(&j, 7);  // outside every frame
  KivSubstitutionManager::Frame outer{};
  manager.pushFrame(outer);
  for (KivInt v = 1; v <= 3; ++v) {
    manager.setIntValue(&i, v);
    manager.setNumValue(&x, 0.5 * static_cast<KivNum>(v));
    manager.keepIndexValues();
    manager.setIntValue(&j, 10 + v);  // the newest entry of j is the outer one: updated in place
    manager.getValueTable().push(99, v);
    vector.setExtracted(4, &vector);
    ASSERT_EQ(values.getEntryCount(), 3) << v;
    // A nested frame keeps its own index values and gives the outer marks back when it closes.
    KivSubstitutionManager::Frame inner{};
    manager.pushFrame(inner);
    int k = 0;
    manager.setIntValue(&k, v);
    manager.keepIndexValues();
    manager.dropCombinationEntries();
    ASSERT_EQ(values.getEntryCount(), 4) << v;
    manager.popFrame(inner);
    manager.dropCombinationEntries();
    KivInt value = 0;
    ASSERT_TRUE(manager.findValue(&i, value));
    EXPECT_EQ(value, v);
    KivNum number = 0;
    ASSERT_TRUE(manager.findNumValue(&x, number));
    EXPECT_EQ(number, 0.5 * static_cast<KivNum>(v));
    EXPECT_FALSE(vector.isExtracted(4));
    EXPECT_EQ(values.find(99), nullptr);
    EXPECT_EQ(values.getEntryCount(), 2) << v;
    EXPECT_EQ(manager.getFloatTable().getEntryCount(), 1) << v;
  }
  // A drop of the frame's entries in the middle of a combination takes the kept values: the next
  // combination drop stops at the frame.
  manager.dropFrameEntries();
  manager.dropCombinationEntries();
  KivInt value = 0;
  EXPECT_FALSE(manager.findValue(&i, value));
  ASSERT_TRUE(manager.findValue(&j, value));
  EXPECT_EQ(value, 13);
  manager.setIntValue(&i, 5);
  manager.keepIndexValues();
  manager.popFrame(outer);
  EXPECT_FALSE(manager.findValue(&i, value));
  EXPECT_EQ(manager.getFloatTable().getEntryCount(), 0);
  EXPECT_EQ(values.getEntryCount(), 1);
  EXPECT_EQ(manager.getMarks().keptValues, nullptr);
}

class FramesTest : public EvaluatorTest {
protected:
  bool frameIsEmpty() {
    KivSubstitutionManager& manager = evaluator->getSubstitutionManager();
    return manager.getNodeTable().getEntryCount() == 0 && manager.getMarks().nodes == nullptr;
  }
};

// An algorithm whose objects record the value of i when they were made.
class RecordingAlgorithm : public KivModelEvaluatorI {
public:
  RecordingAlgorithm(KivEnvI* env, KivQelModelEvaluatorI* evaluator, KivIntIndexI* index)
      : KivModelEvaluatorI(env), evaluator_(evaluator), index_(index) {}
  bool extractImpl(KivExtractableI*, void*& object) override {
    made.push_back(evaluator_->getIntIndexValue(index_));
    object = &made.back();
    storeSeen = getExtractedObjectStore() == nullptr;
    return true;
  }
  std::vector<KivInt> made = std::vector<KivInt>();
  bool storeSeen = false;

private:
  KivQelModelEvaluatorI* evaluator_;
  KivIntIndexI* index_;
};

// Records what apply receives.
class ObjectsOp : public KivEvalHomomorphismOperatorI {
public:
  using KivEvalHomomorphismOperatorI::KivEvalHomomorphismOperatorI;
  void begin() override {}
  void end() override { ++ends; }
  void apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) override {
    objects.push_back(node);
    if (failAt == static_cast<KivInt>(objects.size())) throw KivWrongUsage("apply failed");
    if (overflowAt == static_cast<KivInt>(objects.size())) evaluator->setOverflow(true);
  }
  std::vector<void*> objects;
  KivInt failAt = 0;
  KivInt overflowAt = 0;
  KivInt ends = 0;
  KivQelModelEvaluatorI* evaluator = nullptr;
};

TEST_F(FramesTest, AnotherAlgorithmExtractsTheBodyUnderTheSubstitution) {
  KivIntIndex i(env_, "i");
  KivIntExprArg aggregate = KivIntAggregate(KivAggregateSum, over({generator(i, {4, 5})}), i * 2);
  evaluator->extractOne(aggregate.getImpl());
  KivEvalHomomorphismI* h = evaluator->getExprHomomorphism(aggregate.getImpl());
  ASSERT_NE(h, nullptr);
  RecordingAlgorithm other(env(), evaluator, i.getImpl());
  other.made.reserve(4);

  ObjectsOp op(&other);
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &op, true), 1);
  ASSERT_EQ(op.objects.size(), 2u);
  // The body depends on the index: it was made anew under each combination, with the override map
  // in place, and each combination's object went to the operator.
  ASSERT_EQ(other.made, (std::vector<KivInt>{4, 5}));
  EXPECT_FALSE(other.storeSeen);
  EXPECT_EQ(op.objects[0], &other.made[0]);
  EXPECT_EQ(op.objects[1], &other.made[1]);
  // The algorithm's own map returns, and the frame left nothing behind.
  EXPECT_EQ(other.getExtractedObjectStore(), nullptr);
  EXPECT_TRUE(frameIsEmpty());

  // Without values the operator gets no object.
  ObjectsOp plain(&other);
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &plain, false), 1);
  EXPECT_EQ(plain.objects, (std::vector<void*>{nullptr, nullptr}));

  // Extracting with the evaluator itself gives its node.
  EXPECT_EQ(evaluator->extractUnderSubstitution(evaluator, aggregate.getImpl()),
            evaluator->getEvalExpr(aggregate.getImpl()));
}

// Swallows failures and takes overflow reports when told to, counting the calls.
class CountingHandler : public KivHomomorphismErrorHandlerI {
public:
  using KivHomomorphismErrorHandlerI::KivHomomorphismErrorHandlerI;
  bool handleExecuteException(KivEvalHomomorphismI*, KivAlgorithmI*) override {
    ++errors;
    return swallow;
  }
  bool handleOverflow(KivEvalHomomorphismI*, KivAlgorithmI*) override {
    ++overflows;
    return takeOverflow;
  }
  bool swallow = true;
  bool takeOverflow = true;
  int errors = 0;
  int overflows = 0;
};

TEST_F(FramesTest, FailuresAndOverflowsGoToTheEnvironmentsHandler) {
  KivIntIndex i(env_, "i");
  KivIntExprArg aggregate = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2, 3})}), i + 0);
  evaluator->extractOne(aggregate.getImpl());
  KivEvalHomomorphismI* h = evaluator->getExprHomomorphism(aggregate.getImpl());
  ASSERT_NE(h, nullptr);

  // No handler: the failure passes, the state is restored.
  ObjectsOp failing(evaluator);
  failing.failAt = 2;
  EXPECT_THROW(KivEvalHomomorphismI::evaluate(h, &failing, true), KivWrongUsage);
  EXPECT_EQ(failing.ends, 1);
  EXPECT_EQ(evaluator->getGeneratorStack().getTop(), -1);
  EXPECT_TRUE(frameIsEmpty());

  CountingHandler handler(env());
  KivHomomorphismErrorHandlerI::Install(env(), &handler);
  ObjectsOp swallowed(evaluator);
  swallowed.failAt = 2;
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &swallowed, true), 0);
  EXPECT_TRUE(h->hasFailed());
  EXPECT_EQ(handler.errors, 1);
  handler.swallow = false;
  ObjectsOp declined(evaluator);
  declined.failAt = 1;
  EXPECT_THROW(KivEvalHomomorphismI::evaluate(h, &declined, true), KivWrongUsage);
  EXPECT_EQ(handler.errors, 2);

  // An overflow met in one combination is reported at the next one, and the walk goes on.
  ObjectsOp overflowing(evaluator);
  overflowing.evaluator = evaluator;
  overflowing.overflowAt = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &overflowing, true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(handler.overflows, 1);
  EXPECT_EQ(overflowing.objects.size(), 3u);
  handler.takeOverflow = false;
  ObjectsOp printed(evaluator);
  printed.evaluator = evaluator;
  printed.overflowAt = 2;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &printed, true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Overflow occurred\n");
  KivHomomorphismErrorHandlerI::Install(env(), nullptr);
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env()), nullptr);
  EXPECT_EQ(evaluator->evaluate(aggregate.getImpl()), 6);
}

TEST_F(FramesTest, AnAttachedErrorHandlerReportsOverflowsAsWarnings) {
  KivIntIndex i(env_, "i");
  KivIntExprArg aggregate = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2, 3})}), i + 0);
  evaluator->extractOne(aggregate.getImpl());
  KivEvalHomomorphismI* h = evaluator->getExprHomomorphism(aggregate.getImpl());
  ASSERT_NE(h, nullptr);

  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  handler->attachEnvironment(env());
  ObjectsOp overflowing(evaluator);
  overflowing.evaluator = evaluator;
  overflowing.overflowAt = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &overflowing, true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The aggregate's body, its comprehension and the aggregate itself, then the overflow.
  const std::string overflowText = os.str();
  EXPECT_EQ(overflowText.rfind("*** WARNING[GENERATE_103]: QEL cannot extract ", 0), 0u) << overflowText;
  EXPECT_NE(overflowText.find("*** WARNING[GENERATE_106]: "), std::string::npos) << overflowText;
  EXPECT_EQ(handler->getWarningCount(), 4);
  EXPECT_EQ(handler->getErrorCount(), 0);
  EXPECT_EQ(overflowing.objects.size(), 3u);

  // A modelling-layer failure of no reported class is reported with its text and still passes to
  // the caller.
  os.str("");
  ObjectsOp failing(evaluator);
  failing.failAt = 2;
  EXPECT_THROW(KivEvalHomomorphismI::evaluate(h, &failing, true), KivWrongUsage);
  EXPECT_EQ(os.str().rfind("*** ERROR[ENGINE_001]: ", 0), 0u) << os.str();
  EXPECT_NE(os.str().find("apply failed"), std::string::npos) << os.str();
  EXPECT_EQ(handler->getErrorCount(), 1);

  delete handler;
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env()), nullptr);
}

TEST_F(FramesTest, NestedForallsAndAggregatesWalkOneComprehension) {
  struct Case {
    bool merge;
    KivInt generators;
  } cases[] = {{true, 2}, {false, 1}};
  for (const Case& c : cases) {
    evaluator->clearExtracted();
    evaluator->setMergingAggregates(c.merge);
    KivIntIndex i(env_, "i");
    KivIntIndex j(env_, "j");
    KivConstraint body = i * 10 + j <= 35.0;
    auto* inner = new (env()) KivForAllI(env(), over({generator(j, {1, 2})}), body.getImpl());
    KivConstraint outer(new (env()) KivForAllI(env(), over({generator(i, {1, 2, 3})}), inner));
    auto* forall = static_cast<KivIntExprI*>(outer.getImpl());
    EXPECT_EQ(evaluator->evaluate(forall), 1) << c.merge;
    KivEvalHomomorphismI* h = evaluator->getConstraintHomomorphism(forall);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getComprehension()->getCount(), c.generators) << c.merge;

    KivIntExprArg sums = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2})}),
                                         KivIntAggregate(KivAggregateSum, over({generator(j, {10, 20})}), i * j));
    EXPECT_EQ(evaluator->evaluate(sums.getImpl()), 90) << c.merge;
    EXPECT_EQ(evaluator->getExprHomomorphism(sums.getImpl())->getComprehension()->getCount(), c.generators);
    // A maximum of sums keeps its own comprehension.
    KivIntExprArg maxOfSums = KivIntAggregate(KivAggregateMax, over({generator(i, {1, 2})}),
                                              KivIntAggregate(KivAggregateSum, over({generator(j, {10, 20})}), i * j));
    EXPECT_EQ(evaluator->evaluate(maxOfSums.getImpl()), 60) << c.merge;
    EXPECT_EQ(evaluator->getExprHomomorphism(maxOfSums.getImpl())->getComprehension()->getCount(), 1);
    // Iterating the outer comprehension still walks only its own generator.
    KivIntIndex k(env_, "k");
    KivComprehensionI* shared = over({generator(k, {1, 2})});
    KivIntExprArg nested =
        KivIntAggregate(KivAggregateSum, shared, KivIntAggregate(KivAggregateSum, over({generator(j, {1})}), k + j));
    EXPECT_EQ(evaluator->evaluate(nested.getImpl()), 5);
    KivInt walked = 0;
    for (KivAdvModelEvaluator::Iterator it(evaluator, shared); it.ok(); ++it) ++walked;
    EXPECT_EQ(walked, 2);
  }
  evaluator->setMergingAggregates(true);
}

TEST_F(FramesTest, AForallInAFilterIsRefused) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivGeneratorI* gi = generator(i, {1, 2});
  KivConstraint inside = j <= i + 0;
  gi->addFilter(new (env()) KivForAllI(env(), over({generator(j, {1})}), inside.getImpl()));
  // The generator's extraction finds the aggregate in its filter.
  EXPECT_THROW(KivAdvModelEvaluator::Iterator(evaluator, over({gi})), KivAdvModelEvaluator::AggregateFilter);
  EXPECT_FALSE(evaluator->isInitialisingGenerator());
  EXPECT_EQ(evaluator->getGeneratorStack().getTop(), -1);
  EXPECT_TRUE(frameIsEmpty());
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
}

TEST_F(FramesTest, IteratorsAndWalkTestsCloseTheirFrames) {
  KivIntIndex i(env_, "i");
  KivSubstitutionDataVectorI* vector = evaluator->getSubstitutionDataVector();
  vector->setExtracted(1, evaluator);  // an entry of no frame survives them
  {
    KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {1, 2})}));
    ASSERT_TRUE(it.ok());
    vector->setExtracted(2, evaluator);
    EXPECT_NE(evaluator->getSubstitutionManager().getMarks().nodes, nullptr);
    ++it;
    ++it;
    EXPECT_FALSE(it.ok());
    EXPECT_FALSE(vector->isExtracted(2));
  }
  {
    KivAdvModelEvaluator::Iterator empty(evaluator, over({generator(i, {})}));
    EXPECT_FALSE(empty.ok());
    EXPECT_EQ(evaluator->getSubstitutionManager().getMarks().nodes, nullptr);
    EXPECT_EQ(evaluator->getOpenIterators().size(), 1u);
    empty.end();
    EXPECT_TRUE(evaluator->getOpenIterators().empty());
  }
  EXPECT_TRUE(evaluator->canIterate(over({generator(i, {})})));
  EXPECT_EQ(evaluator->getSubstitutionManager().getMarks().nodes, nullptr);
  EXPECT_TRUE(vector->isExtracted(1));
  evaluator->clearExtracted();
  EXPECT_FALSE(vector->isExtracted(1));
}

}  // namespace

namespace {

TEST_F(FramesTest, IndexValuesAreRecordedForTheFrameOfTheirIteration) {
  KivIntIndex i(env_, "i");
  KivNumIndex x(env_, "x");
  auto* numbers = new (env()) KivNumSetI(env(), false);
  numbers->add(2.5);
  KivGeneratorI* gx = x.getImpl()->makeGenerator(new (env()) KivNumCollectionConstI(env(), numbers, 1));
  KivSubstitutionManager& manager = evaluator->getSubstitutionManager();
  std::vector<KivInt> seen;
  {
    KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {3, 4}), gx}));
    KivEvalExprI* iNode = evaluator->getEvalExpr(i.getImpl());
    KivEvalExprI* xNode = evaluator->getEvalExpr(x.getImpl());
    for (; it.ok(); ++it) {
      KivInt value = 0;
      ASSERT_TRUE(manager.findValue(iNode, value));
      seen.push_back(value);
      KivNum number = 0;
      ASSERT_TRUE(manager.findNumValue(xNode, number));
      EXPECT_EQ(number, 2.5);
    }
    // The iteration's frame is closed with it.
    KivInt value = 0;
    EXPECT_FALSE(manager.findValue(iNode, value));
  }
  EXPECT_EQ(seen, (std::vector<KivInt>{3, 4}));
}

}  // namespace
