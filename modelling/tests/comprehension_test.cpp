// Tests of comprehensions and generators: construction, display, copies, references, sweeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/constraint.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "lang_test_support.h"

using lang_test::displayOf;
using lang_test::Env;

namespace {

// Records the visit calls.
class RecordingVisitor : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override { calls.push_back("begin " + nameOf(object)); }
  void visitChild(KivExtractableI*, KivExtractableI* child) override { calls.push_back(nameOf(child)); }
  void endVisit(KivExtractableI* object) override { calls.push_back("end " + nameOf(object)); }
  // An unnamed object is recorded under its class name, so expected lists can mix names such as
  // "p" with class names.
  static std::string nameOf(KivExtractableI* object) {
    if (object == nullptr) return "null";
    return object->getName() != nullptr ? object->getName() : object->getClassName();
  }
  std::vector<std::string> calls;
};

// Builds the small objects the tests share. They are allocated in the given environment and start
// without a reference from the fixture, so a test that needs one to outlive its user must take a
// reference itself.
struct Fixture {
  explicit Fixture(KivEnvI* env) : env(env) {}
  // Makes an index that runs over the constant integer range lb..ub. The generator comes from the
  // index itself, which ties the two together.
  KivIntCollectionExprGeneratorI* generator(const char* index, KivInt lb, KivInt ub) {
    auto* i = new (env) KivIntIndexI(env, index);
    auto* range = new (env) KivIntRangeI(env, lb, ub);
    auto* constant = new (env) KivIntCollectionConstI(env, range, 1);
    return i->makeGenerator(constant);
  }
  // An equality of two symbol indexes (it copies to an equality with the same name).
  KivAnyEqI* filter(const char* name) {
    auto* s = new (env) KivSymbolIndexI(env, "s");
    auto* t = new (env) KivSymbolIndexI(env, "t");
    return new (env) KivAnyEqI(env, s, t, name);
  }
  KivEnvI* env;
};

TEST(Comprehension, RefusesAnEmptyGeneratorArray) {
  Env env;
  KivExtractableArray empty(env.handle(), 0);
  // An array with no elements and a handle with no array behind it must be refused alike, with the
  // same message.
  for (const KivExtractableArray& generators : {empty, KivExtractableArray()}) {
    try {
      new (env.impl()) KivComprehensionI(env, generators);
      FAIL();
    } catch (const KivEmptyHandleException& e) {
      EXPECT_STREQ(e.getMessage(), "Using empty handle.");
    }
  }
  EXPECT_THROW(new (env.impl()) KivComprehensionI(env, 0, nullptr), KivEmptyHandleException);
}

TEST(Comprehension, RefusesAnUnfilledGeneratorSlot) {
  Env env;
  Fixture f(env);
  auto* g = f.generator("i", 1, 3);
  // Slot 0 is filled and slot 1 is left empty, so the constructor meets a good generator before
  // the bad one.
  KivExtractableArray generators(env.handle(), 2);
  generators[0] = KivExtractable(g);
  EXPECT_THROW(new (env.impl()) KivComprehensionI(env, generators), KivEmptyHandleException);
  // A refused construction must leave no reference behind on the good generator. Otherwise its
  // count would stay above zero with no comprehension to release it.
  EXPECT_EQ(g->getReferenceCount(), 0);
  auto** block = static_cast<KivGeneratorI**>(env.impl()->alloc(2 * sizeof(KivGeneratorI*)));
  block[0] = g;
  block[1] = nullptr;
  EXPECT_THROW(new (env.impl()) KivComprehensionI(env, 2, block), KivEmptyHandleException);
  EXPECT_EQ(g->getReferenceCount(), 0);
  // The constructor refused the block, so it still belongs to the test, which returns it to the
  // environment with the size it was allocated with.
  env.impl()->free(block, 2 * sizeof(KivGeneratorI*));
  generators.end();
}

TEST(Comprehension, DisplaysItsGeneratorsSeparatedByCommas) {
  Env env;
  Fixture f(env);
  auto* g1 = f.generator("i", 1, 3);
  auto* g2 = f.generator("j", 0, 1);
  g2->addFilter(f.filter("p"));
  KivExtractableArray generators(env.handle(), 2);
  generators[0] = KivExtractable(g1);
  generators[1] = KivExtractable(g2);
  auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
  EXPECT_EQ(displayOf(g1), "i in KivIntCollectionConstI [1 ,3]");
  EXPECT_EQ(displayOf(g2), "j in KivIntCollectionConstI [0 ,1] / ((s == t))");
  // The comprehension's text is the texts of its generators in order, joined by ", ".
  EXPECT_EQ(displayOf(comprehension), displayOf(g1) + ", " + displayOf(g2));
  EXPECT_EQ(comprehension->getGeneratorCount(), 2);
  EXPECT_EQ(comprehension->getGenerator(1), g2);
  // The generator had no reference before, so this one is the comprehension's.
  EXPECT_EQ(g1->getReferenceCount(), 1);
  EXPECT_TRUE(comprehension->isNonground());
  EXPECT_TRUE(comprehension->isComprehension());
  EXPECT_FALSE(comprehension->isGround());
  EXPECT_TRUE(g1->isGenerator());
  EXPECT_FALSE(g1->isGround());

  // The comprehension reports its direct children between begin and end. The generators' own
  // collections, indexes and filters do not show up in this visit.
  RecordingVisitor visitor;
  comprehension->visitSubExtractables(&visitor);
  EXPECT_EQ(visitor.calls, (std::vector<std::string>{"begin KivComprehensionI", "KivIntCollectionExprGeneratorI",
                                                     "KivIntCollectionExprGeneratorI", "end KivComprehensionI"}));
  RecordingVisitor generatorVisitor;
  // A generator visits its collection first, then its index, then its filters. The index and the
  // filter have names, so they are recorded as "j" and "p".
  g2->visitSubExtractables(&generatorVisitor);
  EXPECT_EQ(generatorVisitor.calls,
            (std::vector<std::string>{"begin KivIntCollectionExprGeneratorI", "KivIntCollectionConstI", "j", "p",
                                      "end KivIntCollectionExprGeneratorI"}));
}

TEST(Comprehension, CopiesGiveEachGeneratorCopyTheCopiesOfItsFilters) {
  Env env;
  Env target;
  Fixture f(env);
  auto* g = f.generator("i", 1, 3);
  // Both filters read "(s == t)" when displayed, so only their names can show that the copy keeps
  // their order.
  g->addFilter(f.filter("first"));
  g->addFilter(f.filter("second"));
  auto** block = static_cast<KivGeneratorI**>(env.impl()->alloc(sizeof(KivGeneratorI*)));
  block[0] = g;
  auto* comprehension = new (env.impl()) KivComprehensionI(env, 1, block);

  auto* copy = static_cast<KivComprehensionI*>(target.impl()->getCopy(comprehension));
  ASSERT_EQ(copy->getGeneratorCount(), 1);
  KivGeneratorI* gc = copy->getGenerator(0);
  // The generator must be a new object in the target environment, referenced once, by the copied
  // comprehension.
  EXPECT_NE(gc, g);
  EXPECT_EQ(gc->getEnv(), target.impl());
  EXPECT_EQ(gc->getReferenceCount(), 1);
  std::vector<std::string> filters;
  // The filters form a linked list. Each member must live in the target environment, since a
  // filter left behind would tie the copy to the source environment.
  for (auto* node = gc->getFilters().getFirst(); node != nullptr; node = node->next) {
    EXPECT_EQ(node->member->getEnv(), target.impl());
    filters.push_back(node->member->getName());
  }
  EXPECT_EQ(filters, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(displayOf(copy), "i in KivIntCollectionConstI [1 ,3] / ((s == t) && (s == t))");
  // The copied constant shares the range without owning it.
  auto* constant =
      static_cast<KivIntCollectionConstI*>(static_cast<KivIntCollectionExprGeneratorI*>(gc)->getCollection());
  EXPECT_EQ(constant->isOwned(), 0);
}

TEST(Comprehension, EndingReleasesReferencesAndDestructionReleasesTheGenerators) {
  Env env;
  Fixture f(env);
  auto* g = f.generator("i", 1, 3);
  auto* index = static_cast<KivIntIndexI*>(g->getIndex());
  // This reference keeps the index alive after its generator has gone, so that its count can still
  // be read at the end.
  index->incrementReferenceCount();  // kept by the test
  KivExtractableArray generators(env.handle(), 1);
  generators[0] = KivExtractable(g);
  auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
  comprehension->incrementReferenceCount();
  comprehension->incrementReferenceCount();
  // With two references, end() gives one back and leaves the comprehension alive: 2 becomes 1.
  comprehension->end();
  EXPECT_FALSE(comprehension->isEnded());
  EXPECT_EQ(comprehension->getReferenceCount(), 1);
  // The reset brings the count to 1, not to 0, so one more end() is needed to end the object.
  comprehension->resetReferenceCount();
  EXPECT_EQ(comprehension->getReferenceCount(), 1);
  // One reference is the generator's and the other is the test's.
  EXPECT_EQ(index->getReferenceCount(), 2);
  comprehension->end();
  // The comprehension's reference on the generator was its only one: the generator went, and
  // with it its reference on the index.
  EXPECT_EQ(index->getReferenceCount(), 1);
}

TEST(Comprehension, EndingAFilterDropsItFromItsGenerator) {
  Env env;
  Fixture f(env);
  auto* g = f.generator("i", 1, 3);
  // The test's own reference on the generator, which is not held by a comprehension here.
  g->incrementReferenceCount();
  KivAnyEqI* kept = f.filter("kept");
  KivAnyEqI* gone = f.filter("gone");
  g->addFilter(gone);
  g->addFilter(kept);
  gone->end();
  // Called after a filter has ended, this must take the ended filter out of the list and leave the
  // generator itself alive.
  g->endIfUsingMarked();
  EXPECT_FALSE(g->isEnded());
  // Fatal on mismatch, because the next line reads the first node of the list.
  ASSERT_EQ(g->getFilters().getSize(), 1);
  EXPECT_EQ(g->getFilters().getFirst()->member, kept);
}

// A generator of the base alone: it visits its filters only.
class BareGenerator : public KivGeneratorI {
public:
  using KivGeneratorI::KivGeneratorI;
  // The null answers give the generator no index, collection or data, so groundness can depend on
  // nothing but its filters.
  KivExtractableI* getIndex() const override { return nullptr; }
  KivBool hasRepeatedValues() const override { return 1; }
  KivDataIterator* iterator(KivGenAlloc*) override { return nullptr; }
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override { return nullptr; }
};

TEST(Comprehension, AGeneratorIsGroundWhenItsFiltersAre) {
  Env env;
  Fixture f(env);
  auto* g = new (env.impl()) BareGenerator(env);
  EXPECT_TRUE(g->isGround());
  // A constant constraint holds no index, so the generator stays ground. The filter added further
  // down compares two symbol indexes and makes it nonground.
  g->addFilter(new (env.impl()) KivConstConstraintI(env, 1));
  EXPECT_TRUE(g->isGround());
  g->addFilter(f.filter("p"));
  EXPECT_FALSE(g->isGround());
  EXPECT_TRUE(g->isNonground());
  EXPECT_FALSE(g->isOverConstantCollection());
  RecordingVisitor visitor;
  g->visitSubExtractables(&visitor);
  // The base visit goes straight to the filters, without the begin and end calls that the integer
  // generator makes. The constant constraint has no name and appears under its class name.
  EXPECT_EQ(visitor.calls, (std::vector<std::string>{"KivConstConstraintI", "p"}));
}

}  // namespace
