// Tests of set comprehensions: the extended comprehension object and the building of sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/set_comprehension.h"
#include "kiv/sorted_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::FakeEvaluator;
using lang_test::FakeNumberNode;
using lang_test::FakeObjectNode;

namespace {

using kiv_test::messageOf;

template <class Set>
std::vector<KivInt> elementsOf(Set* set) {
  std::vector<KivInt> values;
  for (KivInt k = 0; k < set->getSize(); ++k) values.push_back(set->getValue(k));
  return values;
}

// A comprehension of one index over lb..ub, with an integer body whose node the test defines.
struct SetFixture {
  explicit SetFixture(KivEnvI* env, KivInt lb = 1, KivInt ub = 10) : env(env), i(KivEnv(env), "i") {
    evaluator = FakeEvaluator::Install(env);
    auto* range = new (env) KivIntRangeI(env, lb, ub);
    KivExtractableArray generators(KivEnv(env), 1);
    generators[0] = KivExtractable(i.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, range, 1)));
    body = new (env) KivIntIndexI(env, "body");
    comprehension = new (env) KivExtendedComprehensionI(env, generators, body);
  }
  KivInt index() const { return static_cast<KivInt>(evaluator->valueOf(i.getImpl()).toNum()); }
  FakeNumberNode& bodyNode(std::function<KivNum()> f, bool duplicates) {
    FakeNumberNode& node = evaluator->numberNode(body, std::move(f));
    node.duplicates = duplicates;
    return node;
  }

  KivEnvI* env;
  KivIntIndex i;
  FakeEvaluator* evaluator;
  KivIntIndexI* body;
  KivExtendedComprehensionI* comprehension;
};

TEST(SetComprehension, BuildsWithTheDuplicateCheckInFirstOccurrenceOrder) {
  Env env;
  SetFixture f(env);
  f.bodyNode([&f] { return static_cast<KivNum>(f.index() % 2); }, true);
  auto* unsorted = new (env.impl()) KivIntSetI(env, true);
  f.comprehension->build(unsorted, f.evaluator);
  EXPECT_EQ(elementsOf(unsorted), (std::vector<KivInt>{1, 0}));
  EXPECT_EQ(unsorted->getIntProperty("checkDuplicates"), 1);
  EXPECT_EQ(unsorted->getIndexHashIfAny(), nullptr);
  EXPECT_EQ(unsorted->getIndex(KivInt(0)), 1);
  EXPECT_EQ(f.evaluator->openIterations, f.evaluator->closedIterations);

  auto* ascending = new (env.impl()) KivAscSortedIntSetI(env);
  f.comprehension->build(ascending, f.evaluator);
  EXPECT_EQ(elementsOf(ascending), (std::vector<KivInt>{0, 1}));
}

TEST(SetComprehension, BuildsWithoutTheCheckInIterationOrder) {
  Env env;
  SetFixture f(env, 3, 7);
  f.bodyNode([&f] { return static_cast<KivNum>(f.index()); }, false);
  auto* set = new (env.impl()) KivIntSetI(env, true);
  f.comprehension->build(set, f.evaluator);
  EXPECT_EQ(elementsOf(set), (std::vector<KivInt>{3, 4, 5, 6, 7}));
  EXPECT_EQ(set->getIntProperty("checkDuplicates"), 0);
  auto* descending = new (env.impl()) KivDescSortedIntSetI(env);
  f.comprehension->build(descending, f.evaluator);
  EXPECT_EQ(elementsOf(descending), (std::vector<KivInt>{7, 6, 5, 4, 3}));
}

TEST(SetComprehension, AConstantBodyStopsAfterTheFirstCombination) {
  Env env;
  SetFixture f(env, 1, 1000);
  int calls = 0;
  FakeNumberNode& node = f.bodyNode(
      [&calls] {
        ++calls;
        return 42.0;
      },
      false);
  node.constant = true;
  auto* set = new (env.impl()) KivIntSetI(env, true);
  f.comprehension->build(set, f.evaluator);
  EXPECT_EQ(elementsOf(set), (std::vector<KivInt>{42}));
  EXPECT_EQ(calls, 1);
}

TEST(SetComprehension, IndexesAreKeptFromThirtyOneOrThirtyElementsOn) {
  struct Case {
    KivInt count;
    bool check;
    bool sorted;
    bool indexed;
  } cases[] = {
      {30, true, false, false}, {31, true, false, true},  {30, true, true, false},   {31, true, true, true},
      {30, false, true, true},  {29, false, true, false}, {30, false, false, false}, {31, false, false, true},
  };
  for (const Case& c : cases) {
    Env env;
    SetFixture f(env, 1, c.count);
    f.bodyNode([&f] { return static_cast<KivNum>(f.index()); }, c.check);
    KivIntSetI* set = c.sorted ? static_cast<KivIntSetI*>(new (env.impl()) KivAscSortedIntSetI(env))
                               : new (env.impl()) KivIntSetI(env, true);
    set->setWithIndex(true);
    f.comprehension->build(set, f.evaluator);
    EXPECT_EQ(set->getSize(), c.count);
    EXPECT_EQ(set->getIndexHashIfAny() != nullptr, c.indexed)
        << c.count << (c.check ? " checked" : " unchecked") << (c.sorted ? " sorted" : " unsorted");
    EXPECT_EQ(set->getIndex(KivInt(c.count)), c.count - 1);
  }
}

TEST(SetComprehension, BuildFailures) {
  Env env;
  SetFixture f(env);
  auto* set = new (env.impl()) KivIntSetI(env, true);
  EXPECT_EQ(messageOf([&] { f.comprehension->build(set, nullptr); }), "can not call build");
  EXPECT_THROW(f.comprehension->build(set, f.evaluator), KivAlgorithm::NotExtractedException);

  // An unbound body leaves the iteration closed and the set without a stale index.
  FakeNumberNode& node = f.bodyNode([&f] { return static_cast<KivNum>(f.index()); }, true);
  node.bound = [&f] { return f.index() < 4; };
  try {
    f.comprehension->build(set, f.evaluator);
    FAIL();
  } catch (const KivModelEvaluator::Unbound& e) {
    EXPECT_STREQ(e.getMessage(), "Access unbound expression: body");
  }
  EXPECT_EQ(f.evaluator->openIterations, f.evaluator->closedIterations);
  EXPECT_EQ(set->getIndexHashIfAny(), nullptr);
  EXPECT_EQ(set->getSize(), 0);
  node.duplicates = false;
  EXPECT_THROW(f.comprehension->build(set, f.evaluator), KivModelEvaluator::Unbound);
  EXPECT_EQ(elementsOf(set), (std::vector<KivInt>{1, 2, 3}));  // partly built
}

TEST(SetComprehension, FloatAndSymbolSets) {
  Env env;
  SetFixture f(env, 1, 4);
  f.bodyNode([&f] { return f.index() / 2.0; }, true);
  auto* numbers = new (env.impl()) KivNumSetI(env, true);
  f.comprehension->build(numbers, f.evaluator);
  ASSERT_EQ(numbers->getSize(), 4);
  EXPECT_EQ(numbers->getValue(0), 0.5);
  EXPECT_EQ(numbers->getValue(3), 2.0);

  KivSymbolI* even = env.impl()->makeSymbol("even");
  KivSymbolI* odd = env.impl()->makeSymbol("odd");
  auto* symbolBody = new (env.impl()) KivSymbolIndexI(env, "s");
  KivExtractableArray generators(env.handle(), 1);
  generators[0] = KivExtractable(f.comprehension->getGenerator(0));
  auto* symbols = new (env.impl()) KivExtendedComprehensionI(env, generators, symbolBody);
  EXPECT_EQ(symbols->getBodyKind(), KivExtendedComprehensionI::AnyBody);
  FakeObjectNode& node =
      f.evaluator->objectNode(symbolBody, [&]() -> void* { return f.index() % 2 == 0 ? even : odd; });
  node.duplicates = true;
  auto* set = new (env.impl()) KivAnySetI(env, true);
  symbols->build(set, f.evaluator);
  ASSERT_EQ(set->getSize(), 2);
  EXPECT_EQ(set->getValue(0), static_cast<KivAny>(odd));
  EXPECT_EQ(set->getValue(1), static_cast<KivAny>(even));
}

// A tuple node exporting <i, 10 * i> into a cell array of its own.
class PairNode : public FakeObjectNode {
public:
  PairNode(KivEnvI* env, SetFixture& f) : FakeObjectNode(f.evaluator, nullptr), f_(f), cells_(env->getAllocator(), 2) {
    object = [this]() -> void* { return this; };
  }
  KivTupleCellArrayI* getTupleCellArray() override { return &cells_; }
  void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI*) override {
    exportTuple();
    position += 2;
  }
  virtual void exportTuple() {
    cells_[0].setInt(f_.index() % 3);
    cells_[1].setInt(10 * (f_.index() % 3));
  }
  void useIndexer(KivTupleSetI* collection) override { target = collection; }
  KivTupleSetI* target = nullptr;

private:
  SetFixture& f_;
  KivTupleCellArrayI cells_;
};

TEST(SetComprehension, TupleSets) {
  Env env;
  SetFixture f(env, 1, 6);
  auto* schema = new (env.impl()) KivTupleSchemaI(env);
  schema->addIntColumn("a");
  schema->addIntColumn("b");
  auto* tupleBody = new (env.impl()) KivTupleIndexI(env, "t");
  tupleBody->setSchema(schema);
  KivExtractableArray generators(env.handle(), 1);
  generators[0] = KivExtractable(f.comprehension->getGenerator(0));
  auto* tuples = new (env.impl()) KivExtendedComprehensionI(env, generators, tupleBody);
  PairNode* node = f.evaluator->installNode(tupleBody, std::make_unique<PairNode>(env, f));
  node->duplicates = true;

  auto* set = new (env.impl()) KivTupleSetI(env, schema);
  tuples->build(set, f.evaluator);
  EXPECT_EQ(node->target, set);
  EXPECT_EQ(set->getSize(), 3);  // <1, 10>, <2, 20>, <0, 0>, each once
  EXPECT_EQ(set->getIntProperty("checkDuplicates"), 1);
  EXPECT_EQ(f.evaluator->openIterations, f.evaluator->closedIterations);

  // A set whose key is the first column: a repeated key with other cells is refused.
  auto* keyed = new (env.impl()) KivTupleSchemaI(env);
  keyed->addIntColumn("a");
  keyed->addIntColumn("b");
  keyed->setKeyProperty("a");
  auto* keyedSet = new (env.impl()) KivTupleSetI(env, keyed);
  tuples->build(keyedSet, f.evaluator);
  EXPECT_EQ(keyedSet->getSize(), 3);
  class Conflicting : public PairNode {
  public:
    Conflicting(KivEnvI* env, SetFixture& f) : PairNode(env, f), f_(f) {}
    void exportTuple() override {
      PairNode::exportTuple();
      getTupleCellArray()->get(1).setInt(f_.index());
    }

  private:
    SetFixture& f_;
  };
  f.evaluator->installNode(tupleBody, std::make_unique<Conflicting>(env, f));
  auto* conflicting = new (env.impl()) KivTupleSetI(env, keyed);
  EXPECT_THROW(tuples->build(conflicting, f.evaluator), KivException);
  EXPECT_EQ(f.evaluator->openIterations, f.evaluator->closedIterations);
}

TEST(SetComprehension, DisplayCopiesVisitsAndBodies) {
  Env env;
  Env target;
  SetFixture f(env, 1, 2);
  EXPECT_EQ(displayOf(f.comprehension), "body | i in KivIntCollectionConstI [1 ,2]");
  EXPECT_EQ(f.comprehension->getBodyKind(), KivExtendedComprehensionI::IntBody);
  EXPECT_EQ(f.body->getReferenceCount(), 1);
  EXPECT_TRUE(f.comprehension->isComprehension());
  EXPECT_TRUE(f.comprehension->isNonground());
  EXPECT_STREQ(f.comprehension->getClassName(), "KivExtendedComprehensionI");

  KivNumIndex x(env.handle(), "x");
  KivExtractableArray generators(env.handle(), 1);
  generators[0] = KivExtractable(f.comprehension->getGenerator(0));
  EXPECT_EQ((new (env.impl()) KivExtendedComprehensionI(env, generators, x.getImpl()))->getBodyKind(),
            KivExtendedComprehensionI::NumBody);
  auto* model = new (env.impl()) KivModelI(env);
  auto* other = new (env.impl()) KivExtendedComprehensionI(env, generators, model);
  EXPECT_EQ(other->getBodyKind(), KivExtendedComprehensionI::OtherBody);
  EXPECT_EQ(messageOf([&] {
              new (env.impl()) KivExtendedComprehensionI(env, KivExtractableArray(env.handle(), 0), x.getImpl());
            }),
            "Using empty handle.");

  auto* s1 = new (env.impl()) KivSymbolIndexI(env, "p");
  f.comprehension->getGenerator(0)->addFilter(new (env.impl()) KivAnyEqI(env, s1, s1, "filter"));
  auto* copy = static_cast<KivExtendedComprehensionI*>(target.impl()->getCopy(f.comprehension));
  EXPECT_EQ(copy->getEnv(), target.impl());
  EXPECT_STREQ(copy->getBody()->getName(), "body");
  EXPECT_EQ(copy->getBodyKind(), KivExtendedComprehensionI::IntBody);
  EXPECT_EQ(copy->getGenerator(0)->getFilters().getSize(), 1);
  EXPECT_EQ(displayOf(copy), "body | i in KivIntCollectionConstI [1 ,2] / (TrueConstraint )");

  struct Names : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override { calls.push_back("begin"); }
    void visitChild(KivExtractableI*, KivExtractableI* child) override { calls.push_back(child->getClassName()); }
    void endVisit(KivExtractableI*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
  } visitor;
  f.comprehension->visitSubExtractables(&visitor);
  EXPECT_EQ(visitor.calls,
            (std::vector<std::string>{"begin", "KivIntCollectionExprGeneratorI", "KivIntIndexI", "end"}));

  // Destruction gives the body back.
  f.body->incrementReferenceCount();
  f.comprehension->end();
  EXPECT_EQ(f.body->getReferenceCount(), 1);
}

}  // namespace
