// Tests of index expressions, generators over collection expressions and the generator exceptions.
#include <gtest/gtest.h>

#include <string>

#include "fake_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::printOf;

namespace {

// Stands in for a tuple set expression that is not a constant: it holds a name and no tuples, so a
// generator over it has no data collection to hand out and has to refuse the request.
class IndexExprTupleSetExpr : public KivTupleSetExprI {
public:
  IndexExprTupleSetExpr(KivEnvI* env, const char* name) : KivTupleSetExprI(env, name) {}
  // The clone is allocated in the environment passed in, not in the original's own. A copied
  // generator therefore ends up with a collection that belongs to the target environment.
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) IndexExprTupleSetExpr(env, getName()); }
  // There are no sub-expressions, so the end call follows the begin call directly. A member
  // expression added here would have to be visited between the two.
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  // Writes the bare name only. The class name in front of it in "t in KivTupleSetExprI S" is not
  // written here, and it is the base's name because this class declares no type information of its
  // own.
  void display(std::ostream& os) const override { os << getName(); }
};

// A plain integer generator (no collection, no copy mechanism).
class PlainIntGenerator : public KivIntGeneratorI {
public:
  using KivIntGeneratorI::KivIntGeneratorI;
  KivBool hasRepeatedValues() const override { return 1; }
};

using kiv_test::messageOf;

// Covers what an index shows, what its copy keeps and how it classifies itself. Two environments
// are used so that copying across environments can be told apart from copying within one.
TEST(IndexExpr, NamesKeysAndCopies) {
  Env env;
  Env target;
  EXPECT_EQ(displayOf(new (env.impl()) KivIntIndexI(env)), "?X");
  EXPECT_EQ(displayOf(new (env.impl()) KivNumIndexI(env, "x")), "x");
  EXPECT_EQ(displayOf(new (env.impl()) KivSymbolIndexI(env)), "?X");
  auto* t = new (env.impl()) KivTupleIndexI(env, "t");
  EXPECT_EQ(displayOf(t), "t");
  t->setKey(5);
  EXPECT_EQ(displayOf(t), "key:t");
  KivTupleSchemaI* schema = new (env.impl()) KivTupleSchemaI(env, "S");
  t->setSchema(schema);
  auto* copy = static_cast<KivTupleIndexI*>(target.impl()->getCopy(t));
  EXPECT_NE(copy, t);
  // The copy keeps the fact that a key was set, not its number: 5 on the original arrives as 1,
  // while the index without a key further down stays at 0.
  EXPECT_EQ(copy->getKey(), 1);
  // The schema is shared rather than copied: the index in the target environment points to the
  // very object made in the first one. As target is declared later, it is destroyed before env.
  EXPECT_EQ(copy->getSchema(), schema);
  EXPECT_STREQ(copy->getName(), "t");
  EXPECT_TRUE(copy->isTupleIndex());
  EXPECT_FALSE(copy->isTuplePattern());
  auto* plain = new (env.impl()) KivTupleIndexI(env);
  EXPECT_EQ(static_cast<KivTupleIndexI*>(target.impl()->getCopy(plain))->getKey(), 0);
  // An index is never shared between copies, even within the environment.
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* ic = env.impl()->getCopy(i);
  EXPECT_NE(ic, i);
  EXPECT_STREQ(ic->getName(), "i");
  // The casts give the braced list a single element type, which the range loop needs to deduce it;
  // ic already has that type because getCopy returns the base pointer.
  for (KivExtractableI* index : {static_cast<KivExtractableI*>(i), ic, static_cast<KivExtractableI*>(t)}) {
    EXPECT_TRUE(index->isNonground());
    EXPECT_FALSE(index->isGround());
  }
  EXPECT_STREQ(i->getClassName(), "KivIntIndexI");
  EXPECT_STREQ(t->getClassName(), "KivTupleIndexI");
  EXPECT_EQ(t->getParentTypeInfo(), KivTupleExprI::GetTypeInfo());
}

TEST(IndexExpr, HandlesHoldOneReference) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  KivNumIndex x(env.handle());
  KivSymbolIndex s(env.handle(), "s");
  KivTupleIndex t(env.handle(), "t");
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(x.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(s.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(t.getImpl()->getKey(), 0);
  EXPECT_EQ(t.getImpl()->getSchema(), nullptr);
  EXPECT_STREQ(s.getImpl()->getName(), "s");
  // A handle on no environment is refused with an exception while the index is being constructed,
  // so no half-built index handle results.
  EXPECT_THROW(KivIntIndex(KivEnv(nullptr), "i"), KivEmptyHandleException);
}

// The reference counts build on each other through this test, so adding, moving or ending a
// generator changes the numbers expected further down.
TEST(IndexExpr, MakeGeneratorPairsTheIndexWithACollectionOfItsKind) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  auto* range = new (env.impl()) KivIntRangeI(env, 1, 3);
  auto* constant = new (env.impl()) KivIntCollectionConstI(env, range);
  KivIntCollectionExprGeneratorI* g = i.getImpl()->makeGenerator(constant);
  EXPECT_EQ(g->getIndex(), i.getImpl());
  // One reference comes from the handle and one from the generator. The constant has no handle, so
  // its count of 1 is the generator's alone.
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 2);
  EXPECT_EQ(constant->getReferenceCount(), 1);
  EXPECT_EQ(g->hasRepeatedValues(), 0);
  EXPECT_TRUE(g->isOverConstantCollection());
  // Pointer equality matters here: the generator passes on the range given to the constant, not a
  // copy of it.
  EXPECT_EQ(g->getDiscreteDataCollection(), range);

  // Over a collection expression that is not a constant.
  KivIntIndex j(env.handle(), "j");
  // An integer index is itself accepted as the collection expression. This generator takes a third
  // reference to i (handle, g, h) and is not ended in the test, which explains the last count
  // below.
  KivIntCollectionExprGeneratorI* h = i.getImpl()->makeGenerator(j.getImpl());
  EXPECT_FALSE(h->isOverConstantCollection());
  EXPECT_EQ(messageOf([&] { h->getDiscreteDataCollection(); }),
            "KivIntCollectionExprGeneratorI::getDiscreteDataCollection");

  KivNumIndex x(env.handle(), "x");
  auto* numbers = new (env.impl()) KivNumSetI(env, false);
  KivNumCollectionExprGeneratorI* gx =
      x.getImpl()->makeGenerator(new (env.impl()) KivNumCollectionConstI(env, numbers));
  EXPECT_EQ(gx->getDiscreteDataCollection(), numbers);
  // Only the prefix up to the space after the class name is pinned. The tail of the expected text
  // is cut from the actual output, so the way the set prints itself is left open. Output shorter
  // than the prefix would make substr throw std::out_of_range.
  EXPECT_EQ(displayOf(gx),
            "x in KivNumCollectionConstI " + displayOf(gx).substr(std::string("x in KivNumCollectionConstI ").size()));

  KivSymbolIndex s(env.handle(), "s");
  auto* symbols = new (env.impl()) KivAnySetI(env, false);
  KivSymbolCollectionExprGeneratorI* gs =
      s.getImpl()->makeGenerator(new (env.impl()) KivSymbolCollectionConstI(env, symbols));
  EXPECT_EQ(gs->getDiscreteDataCollection(), symbols);
  EXPECT_EQ(s.getImpl()->getReferenceCount(), 2);

  KivTupleIndex t(env.handle(), "t");
  auto* set = new (env.impl()) IndexExprTupleSetExpr(env, "S");
  KivTupleSetExprGeneratorI* gt = t.getImpl()->makeGenerator(set);
  EXPECT_EQ(set->getReferenceCount(), 1);
  EXPECT_EQ(displayOf(gt), "t in KivTupleSetExprI S");
  EXPECT_FALSE(gt->isOverConstantCollection());
  EXPECT_EQ(gt->hasRepeatedValues(), 0);
  EXPECT_EQ(messageOf([&] { gt->getDiscreteDataCollection(); }),
            "KivTupleSetExprGeneratorI::getDiscreteDataCollection");

  // Over a constant tuple set.
  auto* schema = new (env.impl()) KivTupleSchemaI(env);
  schema->addIntColumn("a");
  auto* tuples = new (env.impl()) KivTupleSetI(env, schema);
  auto* constSet = new (env.impl()) KivTupleSetConstI(env, tuples, 1);
  KivTupleSetExprGeneratorI* overConst = t.getImpl()->makeGenerator(constSet);
  EXPECT_TRUE(overConst->isOverConstantCollection());
  // The cast brings both sides to the same base pointer type, so the comparison is about the same
  // object and not about the static types.
  EXPECT_EQ(overConst->getDiscreteDataCollection(), static_cast<KivDiscreteDataCollectionI*>(tuples));
  overConst->end();
  // With the handle, gt and overConst the index had three references; ending overConst leaves two,
  // and ending gt below leaves the handle's one.
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 2);

  // Ending a generator gives its references back: the collection expression first, then the index.
  gt->end();
  EXPECT_EQ(t.getImpl()->getReferenceCount(), 1);
  g->end();
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 2);  // h still holds i
}

TEST(IndexExpr, IteratorsAndPlainGeneratorsRefuse) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  KivNumIndex x(env.handle(), "x");
  KivSymbolIndex s(env.handle(), "s");
  KivTupleIndex t(env.handle(), "t");
  auto* range = new (env.impl()) KivIntRangeI(env, 1, 3);
  KivGeneratorI* gi = i.getImpl()->makeGenerator(new (env.impl()) KivIntCollectionConstI(env, range));
  // A null collection is enough here, as in the symbol case below, because the iterator request is
  // refused whatever the constant holds.
  KivGeneratorI* gx = x.getImpl()->makeGenerator(new (env.impl()) KivNumCollectionConstI(env, nullptr));
  KivGeneratorI* gs = s.getImpl()->makeGenerator(new (env.impl()) KivSymbolCollectionConstI(env, nullptr));
  KivGeneratorI* gt = t.getImpl()->makeGenerator(new (env.impl()) IndexExprTupleSetExpr(env, "S"));
  // The messages name the general generator class of each kind although the objects are collection
  // generators: the refusal to iterate is common to the kind. The refusal to give a data
  // collection, by contrast, names the collection generator class when it comes from one.
  EXPECT_EQ(messageOf([&] { gi->iterator(nullptr); }), "KivIntGeneratorI::iterator");
  EXPECT_EQ(messageOf([&] { gx->iterator(nullptr); }), "KivNumGeneratorI::iterator");
  EXPECT_EQ(messageOf([&] { gs->iterator(nullptr); }), "KivSymbolGeneratorI::iterator");
  EXPECT_EQ(messageOf([&] { gt->iterator(nullptr); }), "KivTupleGeneratorI::iterator");
  EXPECT_THROW(gi->iterator(nullptr), KivNotSupportedOperation);

  auto* plain = new (env.impl()) PlainIntGenerator(env, i.getImpl());
  EXPECT_EQ(messageOf([&] { plain->getDiscreteDataCollection(); }), "KivIntGeneratorI::getDiscreteDataCollection");
  EXPECT_FALSE(plain->isOverConstantCollection());
  EXPECT_FALSE(plain->isPlaceholder());
  // The class provides no way to clone itself, and getCopy reports that with an exception instead
  // of returning null or the original.
  EXPECT_THROW(env.impl()->getCopy(plain), KivExtractable::NoCloneMechanismException);
}

TEST(IndexExpr, CopiesOfTupleSetGeneratorsLeaveTheFiltersBehind) {
  Env env;
  Env target;
  KivTupleIndex t(env.handle(), "t");
  auto* set = new (env.impl()) IndexExprTupleSetExpr(env, "S");
  KivTupleSetExprGeneratorI* g = t.getImpl()->makeGenerator(set);
  auto* s1 = new (env.impl()) KivSymbolIndexI(env, "a");
  // The filter does not mention t at all; it only has to be present on the original so that its
  // absence on the copy means something.
  g->addFilter(new (env.impl()) KivAnyEqI(env, s1, s1, "f"));
  auto* copy = static_cast<KivTupleSetExprGeneratorI*>(target.impl()->getCopy(g));
  // A copied generator starts with no filters, so code that needs them on the copy has to add them
  // there itself.
  EXPECT_TRUE(copy->getFilters().isEmpty());
  EXPECT_EQ(copy->getCollection()->getEnv(), target.impl());
  EXPECT_STREQ(copy->getIndex()->getName(), "t");
  // The copied collection is held by the copied generator alone, so no stray reference remains
  // from the copying.
  EXPECT_EQ(copy->getCollection()->getReferenceCount(), 1);
  EXPECT_EQ(displayOf(copy), "t in KivTupleSetExprI S");
}

TEST(IndexExpr, GeneratorExceptionTexts) {
  Env env;
  auto* i = new (env.impl()) KivIntIndexI(env, "i");
  auto* scope = new (env.impl()) KivSymbolIndexI(env, "scope");
  auto* filter = new (env.impl()) KivAnyEqI(env, scope, scope);
  KivGenerator::InvalidFilter invalid(filter);
  EXPECT_EQ(printOf(invalid), "Unable to interpret filter: (scope == scope)");
  EXPECT_STREQ(invalid.getMessage(), "Unable to interpret filter: (scope == scope)");
  // The scope is set after the message has already been read once, and both the printed text and
  // getMessage pick up the added " in: scope". The text is thus not frozen at construction or at
  // first use.
  invalid.setScope(scope);
  EXPECT_EQ(printOf(invalid), "Unable to interpret filter: (scope == scope) in: scope");
  EXPECT_STREQ(invalid.getMessage(), "Unable to interpret filter: (scope == scope) in: scope");

  // The scope is the first argument and the index the second, the reverse of the order in which
  // this text names them.
  KivGenerator::MultipleDefinition multiple(scope, i);
  EXPECT_EQ(printOf(multiple), "\nMultiple definition of index i in the scope of scope");
  KivGenerator::OutOfScope out(scope, i);
  EXPECT_EQ(printOf(out), "\nOut of Scope Index i out of scope in scope");
  EXPECT_EQ(out.getScope(), scope);
  // Reading through the base reference must still give the full text with its leading newline,
  // since a handler may catch only the base type.
  const KivGenerator::Exception& base = out;
  EXPECT_EQ(std::string(base.getMessage()), "\nOut of Scope Index i out of scope in scope");

  KivIndex::NotSubstituted notSubstituted(i);
  // The message is a fixed text without the index; only printing names it.
  EXPECT_STREQ(notSubstituted.getMessage(), "Access value of a non substituted index");
  EXPECT_EQ(printOf(notSubstituted), "Index i is not substituted; cannot access its value");
}

TEST(IndexExpr, EvalGivesTheSubstitutedValue) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  KivNumIndex x(env.handle(), "x");
  // Three states are told apart in this test: not extracted, which gives "can not extract" with or
  // without an evaluator; extracted but without a value, which gives NotSubstituted; and
  // substituted, where eval returns the value.
  EXPECT_EQ(messageOf([&] { i.getImpl()->eval(nullptr); }), "can not extract");

  lang_test::FakeEvaluator* evaluator = lang_test::FakeEvaluator::Install(env);
  ASSERT_NE(evaluator, nullptr);
  EXPECT_EQ(messageOf([&] { i.getImpl()->eval(nullptr); }), "can not extract");  // no node yet
  // Extraction alone gives the index no value, so the error changes its type but does not go away.
  evaluator->extractOne(i.getImpl());
  evaluator->extractOne(x.getImpl());
  EXPECT_THROW(i.getImpl()->eval(nullptr), KivIndex::NotSubstituted);

  auto* range = new (env.impl()) KivIntRangeI(env, 4, 5);
  auto* values = new (env.impl()) KivNumSetI(env, false);
  values->add(0.5);
  KivExtractableArray generators(env.handle(), 2);
  generators[0] = KivExtractable(i.getImpl()->makeGenerator(new (env.impl()) KivIntCollectionConstI(env, range)));
  generators[1] = KivExtractable(x.getImpl()->makeGenerator(new (env.impl()) KivNumCollectionConstI(env, values)));
  auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
  std::vector<std::pair<KivNum, KivNum>> seen;
  // Each step substitutes both indices at once. The range gives 4 and 5 and the set gives 0.5, so
  // 2 times 1 combinations are seen: (4, 0.5) and (5, 0.5).
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it)
    seen.emplace_back(i.getImpl()->eval(nullptr), x.getImpl()->eval(nullptr));
  // The outer parentheses keep the commas of the template arguments and the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(seen, (std::vector<std::pair<KivNum, KivNum>>{{4, 0.5}, {5, 0.5}}));
  EXPECT_EQ(evaluator->closedIterations, 1);
  // Substitution lasts only as long as the iteration: after the loop the index is back in the
  // extracted state without a value, and the old 5 is not left behind.
  EXPECT_THROW(i.getImpl()->eval(nullptr), KivIndex::NotSubstituted);
}

}  // namespace
