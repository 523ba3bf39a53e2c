/*
 * Checks what a collection expression gets from the set expression framework, using a small range
 * class made of two integer operands. One group of tests follows that class through its life: type
 * answers, refused evaluation, visiting, copying and the release of operands. The others drive an
 * iterator over a node whose evaluation can be made to fail, and a constant that wraps a tuple
 * set. Reference counts and ownership are the thread between them, so the order in which objects
 * are ended or deleted matters in each test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/set_expr.h"
#include "kiv/set_expr_iterators.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"
#include "tuple_test_support.h"

namespace {

// An integer set expression between two integer expressions, built on the framework.
class TestRangeSetI : public KivIntExprI {
  // Pairs with the two macros after the class, which supply what is not written here, such as the
  // class name and the body of eval.
  KIV_SET_EXPR_DECLARE(TestRangeSetI)
public:
  TestRangeSetI(KivEnvI* env, KivIntExprI* lb, KivIntExprI* ub) : KivIntExprI(env), lb_(lb), ub_(ub) {}
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override {
    // Operands are copied through the target environment, so one already copied in the same
    // operation is reused and not duplicated.
    return new (env) TestRangeSetI(env, KivCopyOperand(env, lb_.get()), KivCopyOperand(env, ub_.get()));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {lb_, ub_});
  }
  void display(std::ostream& os) const override {
    if (KivSetExprOperands::apiDisplay(env_)) {
      os << "TestRangeSetI(" << *lb_ << ", " << *ub_ << ")";
      return;
    }
    os << *lb_ << ".." << *ub_;
  }
  // Counted references: building the expression adds one to each operand and ending it takes them
  // back. They are public so that the copy test can compare them directly.
  KivOperandRef<KivIntExprI> lb_;
  KivOperandRef<KivIntExprI> ub_;
};

// The second argument names the parent class, which getParentTypeInfo must then answer.
KIV_SET_EXPR_DEFINE(TestRangeSetI, KivIntExprI)
KIV_SET_EXPR_REFUSE_EVAL(TestRangeSetI)

// Records the visit.
class SetExprRecordingVisitor : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override { log.push_back(std::string("begin ") + object->getClassName()); }
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    // Logs the identity and not the class name: both operands are constants, and only their
    // identities show that the lower bound is visited first.
    log.push_back(std::string("child ") + std::to_string(child->getId()));
  }
  void endVisit(KivExtractableI* object) override { log.push_back(std::string("end ") + object->getClassName()); }
  std::vector<std::string> log;
};

class SetExprTest : public TupleTest {
protected:
  KivIntExprI* constant(KivInt value) { return KivIntExpr(env, value).getImpl(); }
};

TEST_F(SetExprTest, RefusesNumericEvaluationAndAnswersByItsRoot) {
  auto* range = new (envI()) TestRangeSetI(envI(), constant(1), constant(3));
  EXPECT_RAISES(range->eval(nullptr), KivWrongUsage,
                "TestRangeSetI::eval : a collection expression cannot be evaluated to a number.");
  // The type answers come from the integer root class and hold even though evaluating to a number
  // is refused.
  EXPECT_TRUE(range->isIntegerValued());
  EXPECT_TRUE(range->isNumExpr());
  EXPECT_FALSE(range->isAnyExpr());
  EXPECT_TRUE(range->isType(KivIntExprI::GetTypeInfo()));
  EXPECT_EQ(range->getParentTypeInfo(), KivIntExprI::GetTypeInfo());
  EXPECT_STREQ(range->getClassName(), "TestRangeSetI");
  EXPECT_GT(TestRangeSetI::GetTypeIndex(), 0);
  EXPECT_EQ(range->getTypeIndex(), TestRangeSetI::GetTypeIndex());
  // Extraction and removal are refused with null arguments, so the refusal does not depend on an
  // algorithm being present.
  EXPECT_THROW(range->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(range->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_THROW(range->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_RAISES(range->makeQelClone(envI()), KivWrongUsage, "KivRttiEnvObjectI::makeQelClone not implemented");
  EXPECT_RAISES(KivCheckedOperand(KivExtractable()), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  range->end();
}

TEST_F(SetExprTest, OperandsAreCountedVisitedAndReleased) {
  KivIntExprI* lb = constant(1);
  KivIntExprI* ub = constant(3);
  // The count is taken before the range exists, so the checks below measure only what the range
  // adds and gives back.
  KivInt lbCount = lb->getReferenceCount();
  auto* range = new (envI()) TestRangeSetI(envI(), lb, ub);
  EXPECT_EQ(lb->getReferenceCount(), lbCount + 1);
  SetExprRecordingVisitor visitor;
  range->visitSubExtractables(&visitor);
  std::vector<std::string> expected = {"begin TestRangeSetI", "child " + std::to_string(lb->getId()),
                                       "child " + std::to_string(ub->getId()), "end TestRangeSetI"};
  EXPECT_EQ(visitor.log, expected);
  std::ostringstream os;
  range->display(os);
  EXPECT_EQ(os.str(), "1 ..3 ");  // constants print with a trailing blank
  range->incrementReferenceCount();
  // Ending releases the operands even though a reference to the range was taken just above, and
  // the count of lb returns to its starting value.
  range->end();
  EXPECT_EQ(lb->getReferenceCount(), lbCount);
}

TEST_F(SetExprTest, ClonesShareCopiesWithinOneCopyOperation) {
  KivIntExprI* shared = constant(2);
  // The same operand on both sides makes the sharing visible: two separate copies would fail the
  // comparison of lb_ and ub_ below.
  auto* a = new (envI()) TestRangeSetI(envI(), shared, shared);
  KivEnv other;
  auto* copy = static_cast<TestRangeSetI*>(other.getImpl()->getCopy(a));
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_NE(copy->lb_, shared);
  EXPECT_EQ(copy->lb_, copy->ub_);
  // One reference for each of the two operand slots; the copy operation itself leaves no extra one
  // behind.
  EXPECT_EQ(copy->lb_->getReferenceCount(), 2);
  other.end();
  a->end();
}

TEST_F(SetExprTest, EndingEnvironmentDropsNoReference) {
  KivEnv scratch;
  KivIntExprI* lb = KivIntExpr(scratch, 4).getImpl();
  auto* range = new (scratch.getImpl()) TestRangeSetI(scratch.getImpl(), lb, lb);
  (void)range;
  // Ending the environment deletes the expression without touching its operands first.
  scratch.end();
  SUCCEED();
}

TEST_F(SetExprTest, IteratorsFetchTheCurrentValueAndFailQuietly) {
  auto* set = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v : {4, 1, 9}) set->add(v);
  bool fail = false;
  lang_test::FakeSetNode node(nullptr, nullptr);
  // The lambda looks at the flag on every call, so setting it later turns the same node from bound
  // to failing while the iterator is in use.
  node.collection = [&]() -> KivDiscreteDataCollectionI* {
    if (fail) throw KivWrongUsage("not bound");
    return set;
  };
  // Built directly on the node, with no expression or evaluator in between.
  auto* it = new (envI()->getAllocator()) KivEvalIntCollectionExprIIterator(envI()->getAllocator(), &node);
  std::vector<KivInt> seen;
  for (; it->ok(); it->next()) seen.push_back(it->getCurrent());
  EXPECT_EQ(seen, (std::vector<KivInt>{4, 1, 9}));
  it->setBounds(2, 9);
  seen.clear();
  for (; it->ok(); it->next()) seen.push_back(it->getCurrent());
  EXPECT_EQ(seen, (std::vector<KivInt>{4, 9}));
  fail = true;
  // The quiet reset swallows the exception and also drops the collection fetched earlier, so no
  // stale values can be walked.
  it->reset(true);
  EXPECT_FALSE(it->ok());
  EXPECT_EQ(it->getCollection(), nullptr);
  EXPECT_RAISES(it->reset(false), KivWrongUsage, "not bound");
  EXPECT_RAISES(it->setBounds(0, 1, false), KivWrongUsage, "not bound");
  delete it;
  // Construction is quiet too: a node that already fails gives an empty iterator, not an
  // exception.
  auto* failing = new (envI()->getAllocator()) KivEvalIntCollectionExprIIterator(envI()->getAllocator(), &node);
  EXPECT_FALSE(failing->ok());
  delete failing;
  // The iterators only borrow the set; the test frees it once both are gone.
  delete set;
}

TEST_F(SetExprTest, TupleSetConstant) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  EXPECT_RAISES(new (envI()) KivTupleSetConstI(envI(), nullptr, 0), KivWrongUsage,
                "KivTupleSetConstI::KivTupleSetConstI");
  // The last argument makes the constant the owner of the set, so the test does not delete the set
  // itself.
  auto* constant = new (envI()) KivTupleSetConstI(envI(), set, 1);
  EXPECT_EQ(constant->getSchema(), schema);
  EXPECT_STREQ(constant->getClassName(), "KivTupleSetConstI");
  EXPECT_EQ(constant->getParentTypeInfo(), KivTupleSetExprI::GetTypeInfo());
  std::ostringstream os;
  constant->display(os);
  EXPECT_EQ(os.str(), "{?}");
  EXPECT_THROW(constant->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  // The clone points to the same set without owning it. It is ended first, while the owning
  // constant still keeps the set alive.
  auto* clone = static_cast<KivTupleSetConstI*>(constant->makeClone(envI()));
  EXPECT_EQ(clone->getSet(), set);
  EXPECT_EQ(clone->ownsSet(), 0);
  clone->incrementReferenceCount();
  clone->end();
  constant->incrementReferenceCount();
  constant->end();  // ends the set it owns
  // Goes last, because the set ended with the constant was built on this schema.
  delete schema;
}

}  // namespace
