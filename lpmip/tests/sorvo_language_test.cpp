// The language-side extractors on foralls over one generator, through the language runtime's
// model evaluator: map items selected by the generator, labels reaching the forall callback, the
// profiler around each instance, and divisions and powers by data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forall_transport.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/conditional_expr.h"
#include "kiv/label_callback.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/map_item_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/sub_map_expr.h"
#include "kiv/value_array_expr.h"
#include "lpmip_test_support.h"

namespace {

// Records what the binding tells the language runtime's label callback.
class RecordingForAllCallback : public KivAdvLabelCallbackI {
public:
  using KivAdvLabelCallbackI::KivAdvLabelCallbackI;
  KivInt label(const char* text) override {
    labels.emplace_back(text);
    labelled.push_back(getCurrentExtractable());
    ranges.push_back(static_cast<KivForAllRangeI*>(getCurrentIndexed())->getIndex());
    contexts.push_back(getContextCount());
    return 0;
  }
  void pushContext(KivExtractableI* forall) override {
    KivAdvLabelCallbackI::pushContext(forall);
    events.push_back(forall);
  }
  void popContext(KivExtractableI* forall) override {
    KivAdvLabelCallbackI::popContext(forall);
    events.push_back(forall);
  }

  std::vector<std::string> labels;
  std::vector<KivExtractableI*> events;
  std::vector<KivExtractableI*> labelled;
  std::vector<KivInt> ranges;
  std::vector<KivInt> contexts;
};

class CountingProfiler : public KivSorvoProfilerCallbackI {
public:
  void beginExtract(KivExtractableI* e) override { begun.push_back(e); }
  void endExtract(KivExtractableI* e) override { ended.push_back(e); }
  std::vector<KivExtractableI*> begun;
  std::vector<KivExtractableI*> ended;
};

class SorvoLanguageTest : public SorvoEnvTest {
protected:
  // forall(p in {0..n-1}) over the body made for the index.
  KivForAllI* forall(KivInt n, KivConstraintI* body) {
    KivEnvI* env = env_.getImpl();
    return new (env) KivForAllI(env, over(n), body, "f");
  }
  KivComprehensionI* over(KivInt n) {
    KivEnvI* env = env_.getImpl();
    auto* set = new (env) KivIntSetI(env, false);
    for (KivInt v = 0; v < n; ++v) set->add(v);
    KivExtractableArray generators(env_, 1);
    generators[0] = KivExtractable(p.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, set, 1)));
    return new (env) KivComprehensionI(env, generators);
  }
  // x[p] over the variables.
  KivNumExprArg element(const KivNumVarArray& x) {
    KivNumExprArray copy(env_, 0);
    for (KivInt k = 0; k < x.getSize(); ++k) copy.add(KivNumExprArg(static_cast<KivNumExprI*>(x[k].getImpl())));
    return KivNumExprArg(new (env_.getImpl()) KivNumExprArrayElementI(
        env_.getImpl(), static_cast<KivIntExprI*>(p.getImpl()), copy.getImpl()));
  }
  // Supply[p] over an integer map of the generator's values.
  KivNumExprArg supplyItem(std::initializer_list<KivInt> values) {
    KivEnvI* env = env_.getImpl();
    auto* keys = new (env) KivIntSetI(env, false);
    for (KivInt v = 0; v < static_cast<KivInt>(values.size()); ++v) keys->add(v);
    KivIntMap map = KivMakeIntMap(env_, KivDiscreteDataCollection(keys));
    KivInt k = 0;
    for (KivInt v : values) map.getMapImpl()->setAt(k++, KivQelObject(v));
    maps.push_back(map.getMapImpl());
    return KivNumExprArg(new (env) KivIntSubMapRootI(env, KivMakeMapIndex(KivIntExprArg(p)), map.getMapImpl()));
  }
  KivNum maximiseSum(KivSorvo& sorvo, KivModel& model, const KivNumVarArray& x) {
    KivNumExprArg total = KivNumExpr(env_, 0.0);
    for (KivInt k = 0; k < x.getSize(); ++k) total = total + x[k];
    model.add(KivMaximize(env_, total));
    sorvo.extract(model);
    EXPECT_TRUE(sorvo.solve());
    return sorvo.getObjValue();
  }
  void TearDown() override {
    for (KivMapI* map : maps) delete map;
    SorvoEnvTest::TearDown();
  }

  KivIntIndex p{env_, "p"};
  std::vector<KivMapI*> maps;
};

TEST_F(SorvoLanguageTest, MapItemsSelectedByTheGeneratorBoundEachInstanceAndLabelsReachTheCallback) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  KivConstraint body = element(x) <= supplyItem({4, 7, 2});
  body.getImpl()->setStringProperty("__QEL_label", "ctSupply");
  KivForAllI* f = forall(3, body.getImpl());
  KivModel model(env_);
  model.add(KivConstraint(f));
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  lpmip_test::ForallTransport::prepare(s);
  RecordingForAllCallback callback(env_.getImpl());
  CountingProfiler profiler;
  s->setAnyProperty("__ForAll_Callback", &callback);
  s->setAnyProperty("__Alg_Profiler_CB", &profiler);
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 13.0, 1e-9);
  EXPECT_EQ(s->getNrows(), 3);
  EXPECT_EQ(callback.getEvaluator(), dynamic_cast<KivAdvModelEvaluatorI*>(s->getModelEvaluator()));
  EXPECT_EQ(callback.events, (std::vector<KivExtractableI*>{f, f}));
  EXPECT_EQ(callback.labels, (std::vector<std::string>{"ctSupply", "ctSupply", "ctSupply"}));
  EXPECT_EQ(callback.ranges, (std::vector<KivInt>{0, 1, 2}));
  // Each instance is reported inside the forall's context; the context is closed afterwards.
  EXPECT_EQ(callback.contexts, (std::vector<KivInt>{1, 1, 1}));
  EXPECT_EQ(callback.getContextCount(), 0);
  // The profiler hears of every instance besides the model's elements.
  EXPECT_EQ(std::count(profiler.begun.begin(), profiler.begun.end(), body.getImpl()), 3);
  EXPECT_EQ(std::count(profiler.ended.begin(), profiler.ended.end(), body.getImpl()), 3);
  s->removeProperty("__ForAll_Callback");
  s->removeProperty("__Alg_Profiler_CB");

  // New bounds of several instances at once reach their rows.
  KivLPExtractorManager* manager = s->getManager();
  KivForAllRangeArray ranges(env_, 0);
  for (KivInt k = 0; k < 3; ++k) ranges.add(KivExtractable(manager->getGeneratedAt(f->getId(), k)));
  auto numbers = [this](std::initializer_list<KivNum> values) {
    KivNumArray array(env_, 0);
    for (KivNum v : values) array.add(v);
    return array;
  };
  KivNumArray ubs = numbers({1.0, 2.0, 3.0});
  ranges.setUBs(ubs);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 6.0, 1e-9);
  KivNumArray lbs = numbers({0.5, 0.5, 0.5});
  KivNumArray wide = numbers({10.0, 10.0, 10.0});
  ranges.setBounds(lbs, wide);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 30.0, 1e-9);
  EXPECT_NEAR(s->getRowLowerBound(ranges.getRange(2)), 0.5, 1e-12);
  ranges.setLBs(ubs);
  EXPECT_NEAR(s->getRowLowerBound(ranges.getRange(2)), 3.0, 1e-12);
  ubs.end();
  lbs.end();
  wide.end();
  ranges.end();
}

TEST_F(SorvoLanguageTest, LabelledConjunctionsAndConditionalsNameTheirInstances) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  KivEnvI* env = env_.getImpl();
  // forall(p) pair: (x[p] <= Supply[p] && x[p] >= 1); forall(p) if (p != 0) cond: x[p] <= 5.
  KivConstraint pair = (element(x) <= supplyItem({4, 7, 2})) && (element(x) >= 1.0);
  pair.getImpl()->setStringProperty("__QEL_label", "pair");
  KivConstraint cap = element(x) <= 5.0;
  auto* conditional =
      new (env) KivConditionalConstraintI(env, p.getImpl(), cap.getImpl(), new (env) KivConstConstraintI(env, 1));
  conditional->setStringProperty("__QEL_label", "cond");
  KivForAllI* pairs = forall(3, pair.getImpl());
  KivForAllI* caps = forall(3, conditional);
  KivModel model(env_);
  model.add(KivConstraint(pairs));
  model.add(KivConstraint(caps));
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  lpmip_test::ForallTransport::prepare(s);
  RecordingForAllCallback callback(env_.getImpl());
  s->setAnyProperty("__ForAll_Callback", &callback);
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 4.0 + 5.0 + 2.0, 1e-9);
  // Two rows per pair, one cap for p = 1 and p = 2 (the constant else-branch makes none).
  EXPECT_EQ(s->getNrows(), 8);
  EXPECT_EQ(callback.labels, (std::vector<std::string>{"pair", "pair", "pair", "cond", "cond"}));
  // The conjunction is reported with the first range of its combination.
  EXPECT_EQ(callback.ranges, (std::vector<KivInt>{0, 2, 4, 0, 1}));
  EXPECT_EQ(callback.labelled[0], pair.getImpl());
  EXPECT_STREQ(cap.getImpl()->getStringPropertyValue("__QEL_label"), "cond");
  s->removeProperty("__ForAll_Callback");
}

// forall(p) z[p] <= Supply[p] with z a map of variables and Supply a map of floats, both read at
// the generator's value; maximize the sum of z.
TEST_F(SorvoLanguageTest, VariablesAndFloatsOfMapsSelectedByTheGenerator) {
  KivEnvI* env = env_.getImpl();
  auto* keys = new (env) KivIntSetI(env, false);
  for (KivInt v = 0; v < 3; ++v) keys->add(v);
  KivDiscreteDataCollection indexer(keys);
  KivExtractableMap z = KivMakeNumVarMap(env_, indexer);
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  for (KivInt k = 0; k < 3; ++k)
    z.getMapImpl()->setAt(k, KivQelObject(KivTagNumExpr, reinterpret_cast<KivInt>(x[k].getImpl())));
  KivNumMap supply = KivMakeNumMap(env_, indexer);
  KivInt k = 0;
  for (KivNum v : {1.5, 2.5, 4.0}) supply.getMapImpl()->setAt(k++, KivQelObject(v));
  maps.push_back(z.getMapImpl());
  maps.push_back(supply.getMapImpl());
  auto* item = static_cast<KivNumExprI*>(KivMakeSubMapExpr(z, KivMakeMapIndex(KivIntExprArg(p))));
  KivNumSubMapRootI* bound = KivMakeSubMapExpr(supply, KivMakeMapIndex(KivIntExprArg(p)));
  KivModel model(env_);
  model.add(KivConstraint(forall(3, (KivNumExprArg(item) <= KivNumExprArg(bound)).getImpl())));
  KivSorvo sorvo(env_);
  lpmip_test::ForallTransport::prepare(sorvo.getImpl());
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 8.0, 1e-9);
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 3);
  EXPECT_NEAR(sorvo.getValue(x[2]), 4.0, 1e-9);
}

TEST_F(SorvoLanguageTest, DivisionsAndPowersByDataAreScaledTerms) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  // forall(p) x[p] / (p + 1) <= 1, i.e. x[p] <= p + 1; forall(p) x[p] ^ 1 <= 2.
  KivNumExprArg divisor = KivIntExprArg(p) + 1;
  auto* quotient = new (env_.getImpl()) KivNumDivI(env_.getImpl(), element(x).getImpl(), divisor.getImpl());
  KivNumExprArg one = KivNumExpr(env_, 1.0);
  auto* power = new (env_.getImpl()) KivNumPowerI(env_.getImpl(), element(x).getImpl(), one.getImpl());
  KivModel model(env_);
  model.add(KivConstraint(forall(3, (KivNumExprArg(quotient) <= 1.0).getImpl())));
  model.add(KivConstraint(forall(3, (KivNumExprArg(power) <= 2.0).getImpl())));
  KivSorvo sorvo(env_);
  lpmip_test::ForallTransport::prepare(sorvo.getImpl());
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 1.0 + 2.0 + 2.0, 1e-9);
}

// forall(p) (Pick[p] ? x[p] : 0.5 * x[p]) <= 1 with Pick = {1, 0, 0}: x0 <= 1, x1 <= 2, x2 <= 2; the
// decision expression d = x1 + x2 bounded by 3 and used in an absolute value (a column of its own).
TEST_F(SorvoLanguageTest, ConditionalAndDecisionExpressionsSelectTheirTerms) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  KivEnvI* env = env_.getImpl();
  KivNumExprArg half = 0.5 * element(x);
  auto* chosen =
      new (env) KivConditionalNumSetExprI(env, supplyItem({1, 0, 0}).getImpl(), element(x).getImpl(), half.getImpl());
  KivNumExprArg pair = x[1] + x[2];
  auto* d = new (env) KivNumDExprI(env, pair.getImpl(), "d");
  auto* magnitude = new (env) KivNumAbsI(env, d);
  KivModel model(env_);
  model.add(KivConstraint(forall(3, (KivNumExprArg(chosen) <= 1.0).getImpl())));
  model.add(KivNumExprArg(d) <= 3.0);
  model.add(KivNumExprArg(magnitude) <= 2.5);
  KivSorvo sorvo(env_);
  lpmip_test::ForallTransport::prepare(sorvo.getImpl());
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 1.0 + 2.5, 1e-6);
  EXPECT_NEAR(sorvo.getValue(x[0]), 1.0, 1e-6);
}

// Coefficients of several variables in one instance change in one step; a coefficient dropped to
// 0 gives its column use back.
TEST_F(SorvoLanguageTest, SeveralCoefficientsOfOneInstanceChangeTogether) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  KivForAllI* f = forall(3, (element(x) <= 4.0).getImpl());
  KivModel model(env_);
  model.add(KivConstraint(f));
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  lpmip_test::ForallTransport::prepare(s);
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 12.0, 1e-9);
  auto* first = static_cast<KivForAllRangeI*>(s->getManager()->getGeneratedAt(f->getId(), 0));
  auto coefficients = [this](KivNum a, KivNum b) {
    KivNumArray array(env_, 0);
    array.add(a);
    array.add(b);
    return array;
  };
  KivExtractableArray vars(env_, 0);
  vars.add(x[0]);
  vars.add(x[1]);
  // 2 x0 + x1 <= 4 besides x1 <= 4 and x2 <= 4.
  KivNumArray twoOne = coefficients(2.0, 1.0);
  first->setLinearCoefs(vars, twoOne);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 8.0, 1e-9);
  EXPECT_NEAR(s->getCoef(*s->getManager()->getRowSlot(first), *s->getManager()->getColumnSlot(x[1].getImpl())), 1.0,
              1e-12);
  // x0 <= 4 again: x1 leaves the row.
  KivNumArray oneZero = coefficients(1.0, 0.0);
  first->setLinearCoefs(vars, oneZero);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 12.0, 1e-9);
  EXPECT_EQ(s->getNNZs(), 3);
  KivNumArray shortOne(env_, 1);
  EXPECT_THROW(first->setLinearCoefs(vars, shortOne), KivWrongUsage);
  twoOne.end();
  oneZero.end();
  shortOne.end();
  vars.end();
}

// piecewise{forall(p) Slope[p] -> Break[p]; -1}(0, 0) x with slopes 1, 0 and breakpoints 2, 4:
// f(x) = x up to 2, then 2 up to 4, then falling. maximize f(x) - 0.1 x over [0, 10].
TEST_F(SorvoLanguageTest, PiecewiseLinearFunctionsOverGeneratorsGetAColumn) {
  KivEnvI* env = env_.getImpl();
  KivNumVar t(env_, 0.0, 10.0);
  KivNumExprArg finalSlope = KivNumExpr(env_, -1.0);
  KivNumExprArg zeroX = KivNumExpr(env_, 0.0);
  KivNumExprArg zeroY = KivNumExpr(env_, 0.0);
  auto* f = new (env)
      KivAggregateSlopesPwlExprI(env, t.getImpl(), over(2), supplyItem({2, 4}).getImpl(), supplyItem({1, 0}).getImpl(),
                                 finalSlope.getImpl(), zeroX.getImpl(), zeroY.getImpl());
  KivModel model(env_);
  model.add(KivMaximize(env_, KivNumExprArg(f) - 0.1 * t));
  KivSorvo sorvo(env_);
  lpmip_test::ForallTransport::prepare(sorvo.getImpl());
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 1.8, 1e-6);
  EXPECT_NEAR(sorvo.getValue(t), 2.0, 1e-6);
}

// (1 <= x <= hi) with data bounds used as a 0-1 value, x fixed at 3: maximise y <= that value.
TEST_F(SorvoLanguageTest, RangesWithDataBoundsAreZeroOneValues) {
  KivEnvI* env = env_.getImpl();
  for (KivNum hi : {2.0, 5.0}) {
    SCOPED_TRACE(hi);
    KivNumVar x(env_, 3.0, 3.0);
    KivNumVar y(env_, 0.0, 1.0);
    KivNumExprArg lo = KivNumExpr(env_, 1.0);
    KivNumExprArg up = KivNumExpr(env_, hi);
    KivNumExprArg body = x + 0.0;
    auto* range = new (env) KivRangeWithExprBoundsI(env, lo.getImpl(), body.getImpl(), up.getImpl());
    KivModel model(env_);
    model.add(y <= KivNumExprArg(static_cast<KivNumExprI*>(range)));
    model.add(KivMaximize(env_, y));
    KivSorvo sorvo(env_);
    lpmip_test::ForallTransport::prepare(sorvo.getImpl());
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), hi > 3.0 ? 1.0 : 0.0, 1e-6);
    sorvo.end();
  }
}

// forall(p) x[p] <= Cap[p] + Extra[p] and x[p] <= abs(Signed[p]) over constant arrays selected by
// the generator: the parser adds the selected values to the constant; an element under an absolute
// value gets a column fixed at its value.
TEST_F(SorvoLanguageTest, ConstantArrayElementsSelectedByTheGenerator) {
  KivNumVarArray x(env_, 3, 0.0, 100.0);
  KivNumArray cap(env_, 3);
  KivIntArray extra(env_, 3);
  KivNumArray signedCap(env_, 3);
  const KivNum capValues[] = {1.5, 2.5, 4.0};
  const KivInt extraValues[] = {1, 0, -2};
  const KivNum signedValues[] = {-1.5, 2.5, -4.0};
  for (KivInt k = 0; k < 3; ++k) {
    cap[k] = capValues[k];
    extra[k] = extraValues[k];
    signedCap[k] = signedValues[k];
  }
  KivEnvI* env = env_.getImpl();
  auto* magnitude = new (env) KivNumAbsI(env, KivElement(signedCap, KivIntExprArg(p)).getImpl());
  KivModel model(env_);
  model.add(KivConstraint(
      forall(3, (element(x) <= KivElement(cap, KivIntExprArg(p)) + KivElement(extra, KivIntExprArg(p))).getImpl())));
  model.add(KivConstraint(forall(3, (element(x) <= KivNumExprArg(magnitude)).getImpl())));
  KivSorvo sorvo(env_);
  lpmip_test::ForallTransport::prepare(sorvo.getImpl());
  EXPECT_NEAR(maximiseSum(sorvo, model, x), 1.5 + 2.5 + 2.0, 1e-6);
  EXPECT_NEAR(sorvo.getValue(x[0]), 1.5, 1e-6);
  EXPECT_NEAR(sorvo.getValue(x[2]), 2.0, 1e-6);
}

}  // namespace
