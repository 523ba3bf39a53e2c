// The expander: foralls expanded into a target model, copies with bound indexes replaced by their
// values, budgets restored when an expansion fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/modelling.h"
#include "kiv/qel_display.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/private/expander.h"

namespace {

class ExpanderTest : public ::testing::Test {
protected:
  void SetUp() override {
    env_.getImpl()->setExpanderFactory(&KivQelMakeExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    expander_ = dynamic_cast<KivAdvExpanderI*>(env_.getImpl()->getExpander());
    ASSERT_NE(expander_, nullptr);
  }
  void TearDown() override { env_.end(); }
  KivEnvI* env() const { return env_.getImpl(); }

  // i in the values.
  KivComprehensionI* over(const KivIntIndex& index, std::vector<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    auto* generator = index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1));
    KivExtractableArray generators(env_, 1);
    generators[0] = KivExtractable(generator);
    return new (env()) KivComprehensionI(env(), generators);
  }
  static std::string shown(KivExtractableI* object) {
    std::ostringstream os;
    object->display(os);
    return os.str();
  }
  std::vector<std::string> members(KivModelI* model) {
    std::vector<std::string> out;
    for (auto* node = model->getMembers().getFirst(); node != nullptr; node = node->next)
      out.push_back(shown(node->member));
    return out;
  }

  KivEnv env_;
  KivAdvExpanderI* expander_ = nullptr;
};

TEST_F(ExpanderTest, ForallIntoItsInstances) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i);
  auto* forall = new (env()) KivForAllI(env(), over(i, {0, 1, 2}), body.getImpl(), "c");
  KivModel target(env_);
  EXPECT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 3);
  // The index is replaced by its value in each instance.
  std::vector<std::string> instances = members(target.getImpl());
  ASSERT_EQ(instances.size(), 3u);
  for (KivInt k = 0; k < 3; ++k) {
    const std::string& text = instances[std::size_t(k)];
    EXPECT_EQ(text.substr(text.find("<=")), "<= " + std::to_string(k) + " ") << text;
  }
  EXPECT_FALSE(expander_->isExpanding());
  EXPECT_EQ(expander_->forallBudget, 1);
  // An empty comprehension adds nothing.
  KivModel empty(env_);
  auto* none = new (env()) KivForAllI(env(), over(i, {}), body.getImpl());
  EXPECT_EQ(expander_->expandInto(empty.getImpl(), none, nullptr, nullptr), 0);
  EXPECT_TRUE(members(empty.getImpl()).empty());
}

// Shows an extractable by its name.
class NameDisplay : public KivQelDisplayI {
public:
  using KivQelDisplayI::KivQelDisplayI;
  char* display(const KivExtractableI* extractable) override {
    const std::string name = extractable->getName() != nullptr ? extractable->getName() : "?";
    char* text = new char[name.size() + 1];
    std::copy(name.begin(), name.end() + 1, text);
    return text;
  }
};

TEST_F(ExpanderTest, InstancesAreNamedAndStopAtTheLimit) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i);
  auto* forall = new (env()) KivForAllI(env(), over(i, {4, 5, 6}), body.getImpl(), "c");
  expander_->nameInstances = true;
  KivModel unnamed(env_);
  // Without a display object the instances cannot be named.
  EXPECT_THROW(expander_->expandInto(unnamed.getImpl(), forall, nullptr, nullptr), KivWrongUsage);
  EXPECT_FALSE(expander_->isExpanding());
  KivQelDisplayI::Register(env(), new (env()) NameDisplay(env()));
  KivModel named(env_);
  ASSERT_EQ(expander_->expandInto(named.getImpl(), forall, nullptr, nullptr), 3);
  std::vector<std::string> names;
  for (auto* node = named.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    names.push_back(node->member->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"c(i = 4)", "c(i = 5)", "c(i = 6)"}));
  expander_->nameInstances = false;
  expander_->instanceLimit = 2;
  KivModel limited(env_);
  EXPECT_EQ(expander_->expandInto(limited.getImpl(), forall, nullptr, nullptr), 2);
  expander_->instanceLimit = 9007199254740991LL;
}

TEST_F(ExpanderTest, AndBodiesGiveTheirMembers) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint both = (v <= KivIntExprArg(i)) && (v >= KivIntExprArg(i) - 1);
  auto* forall = new (env()) KivForAllI(env(), over(i, {1, 2, 3}), both.getImpl());
  KivModel target(env_);
  EXPECT_EQ(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), 6);
  for (auto* node = target.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    EXPECT_FALSE(node->member->isType(KivAndI::GetTypeInfo()));
}

TEST_F(ExpanderTest, CopiesOutsideAnIterationKeepIndexesAndVariables) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivConstraint body = v <= KivIntExprArg(i) * 2;
  KivModel target(env_);
  // Not a forall: its copy is added and nothing was unrolled.
  EXPECT_EQ(expander_->expandInto(target.getImpl(), body.getImpl(), nullptr, nullptr), 0);
  ASSERT_EQ(members(target.getImpl()).size(), 1u);
  EXPECT_NE(members(target.getImpl())[0].find("i"), std::string::npos);
}

TEST_F(ExpanderTest, RangesOverBoundBoundsAndSharedVariables) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  // Constant bounds: a new range over two constants; an unbound index keeps the range a copy.
  auto* fixed = KivIntRangeExpr(KivIntExprArg(new (env()) KivIntLinTermI(env(), 2)),
                                KivIntExprArg(new (env()) KivIntLinTermI(env(), 3)) + 1)
                    .getImpl();
  KivExtractableI* copy = env()->getCopyWithExpander(fixed);
  ASSERT_NE(copy, fixed);
  EXPECT_EQ(shown(copy), "range( 2 , 4 ) ");
  KivExtractableI* open = KivIntRangeExpr(KivIntExprArg(i), 5).getImpl();
  EXPECT_NE(shown(env()->getCopyWithExpander(open)).find("i"), std::string::npos);
  // Decision variables are never copied.
  EXPECT_EQ(env()->getCopyWithExpander(v.getImpl()), v.getImpl());
}

TEST_F(ExpanderTest, AFailedExpansionRestoresTheExpander) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex i(env_, "i");
  // 6 / i with i = 0: an invalid expression while the instance is copied.
  KivConstraint body =
      v <= KivIntExprArg(new (env()) KivIntDivI(env(), new (env()) KivIntLinTermI(env(), 6), i.getImpl()));
  auto* forall = new (env()) KivForAllI(env(), over(i, {2, 0}), body.getImpl());
  KivModel target(env_);
  EXPECT_THROW(expander_->expandInto(target.getImpl(), forall, nullptr, nullptr), KivInvalidExpression);
  EXPECT_FALSE(expander_->isExpanding());
  EXPECT_EQ(expander_->forallBudget, 1);
  EXPECT_EQ(expander_->expansionCount, 0);
}

TEST_F(ExpanderTest, AggregatesUnrolledWithinTheirBudget) {
  KivNumVar v(env_, 0, 10);
  KivIntIndex j(env_, "j");
  auto* sum = new (env())
      KivNumAggregateExprI(env(), over(j, {1, 2, 3}), KivAggregateSum, (KivIntExprArg(j) * KivNumExprArg(v)).getImpl());
  KivConstraint limit = KivNumExprArg(sum) <= 10;
  // With a budget of 1 the sum becomes an explicit sum of its three terms.
  expander_->aggregateBudget = 1;
  KivModel target(env_);
  EXPECT_EQ(expander_->expandInto(target.getImpl(), limit.getImpl(), nullptr, nullptr), 3);
  EXPECT_EQ(expander_->aggregateBudget, 1);
  ASSERT_EQ(members(target.getImpl()).size(), 1u);
  EXPECT_EQ(members(target.getImpl())[0].find("j"), std::string::npos) << members(target.getImpl())[0];
  // Without budget, aggregates over nothing become their default values.
  expander_->aggregateBudget = 0;
  struct Case {
    KivInt code;
    const char* text;
  };
  for (const Case& c : {Case{KivAggregateSum, "0"}, Case{2, "9007199254740991"}}) {
    auto* empty = new (env()) KivIntAggregateExprI(env(), over(j, {}), std::int32_t(c.code), j.getImpl());
    KivExtractableI* copy = env()->getCopyWithExpander(empty);
    ASSERT_TRUE(copy->isType(KivIntLinTermI::GetTypeInfo())) << shown(copy);
    EXPECT_EQ(static_cast<KivIntLinTermI*>(copy)->getConstant(), std::stoll(c.text));
  }
}

}  // namespace
