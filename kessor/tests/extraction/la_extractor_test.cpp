// The extraction of modelling-layer objects into the La model: the simplifications, the model
// walk, the shared data, the trees and the refusals.
#include <functional>

#include "extraction_test_support.h"
#include "kiv/label_callback.h"
#include "kiv/piecewise_function_expr.h"

namespace {

// Each test gets a new fixture, so x (0 to 10) and y (-5 to 5) start without La objects, and a
// test can expect the La model's next index to be 0 until it extracts something. The raw
// environment pointer e allocates implementation objects directly, which lets a test build one
// exact node, such as a product by 0, without going through the expression operators.
struct ExtractionCases : ExtractionTest {
  KivIntVar x{env, 0, 10, "x"};
  KivIntVar y{env, -5, 5, "y"};
  KivEnvI* e = env.getImpl();
};

TEST_F(ExtractionCases, ExpressionsAndConstraints) {
  struct Case {
    const char* what;
    // The common handle type lets integer expressions, float expressions and constraints share one
    // table. A case is built only when the loop calls make, inside its trace, so a failure names
    // the case it belongs to.
    std::function<KivExtractable()> make;
    const char* shape;
  };
  // The expected texts show where a form is simplified. A product by 0 becomes the constant and
  // one by 1 the bare operand, while a factor of 3 stays a product. A range with equal sides, 3
  // and 3, becomes an equality, and one with an infinite upper side keeps only its lower
  // comparison.
  const Case cases[] = {
      {"0 * x", [&] { return KivIntExprArg(new (e) KivIntTimesCstI(e, x.getImpl(), 0)); }, "0"},
      {"x * 1", [&] { return KivIntExprArg(new (e) KivIntTimesCstI(e, x.getImpl(), 1)); }, "x"},
      {"x * 3", [&] { return KivIntExprArg(new (e) KivIntTimesCstI(e, x.getImpl(), 3)); }, "Times(x, 3)"},
      {"x * y", [&] { return KivIntExprArg(new (e) KivIntTimesI(e, x.getImpl(), y.getImpl())); }, "Times(x, y)"},
      {"1 * x * x (quadratic)", [&] { return KivIntExprArg(1 * (x * x)); }, "Times(x, x)"},
      {"3 <= x + y <= 3", [&] { return KivConstraint(KivRange(env, 3, x + y, 3)); }, "Equal(Plus(x, y), 3)"},
      {"1 <= x <= 4", [&] { return KivConstraint(KivRange(env, 1, x, 4)); }, "Range(x)"},
      {"x >= 2 as a range", [&] { return KivConstraint(KivRange(env, 2, x, std::numeric_limits<double>::infinity())); },
       "GreaterOrEqual(x, 2)"},
      {"both bounds infinite",
       [&] {
         // With no finite side the range still gives a comparison, the one with its upper side,
         // and not True().
         const double inf = std::numeric_limits<double>::infinity();
         return KivConstraint(KivRange(env, -inf, x, inf));
       },
       "LessOrEqual(x, inf)"},
      {"x / 2", [&] { return KivIntExprArg(new (e) KivIntDivCstI(e, x.getImpl(), 2)); }, "IntDiv(x, 2)"},
      {"12 / x", [&] { return KivIntExprArg(new (e) KivIntRecDivCstI(e, x.getImpl(), 12)); }, "IntDiv(12, x)"},
      {"min(x, 4)", [&] { return KivIntExprArg(new (e) KivIntMinCstI(e, x.getImpl(), 4)); }, "BinaryMin(x, 4)"},
      {"abs(y)", [&] { return KivIntExprArg(new (e) KivIntAbsI(e, y.getImpl())); }, "Abs(y)"},
      {"x != y", [&] { return KivConstraint(new (e) KivDiffI(e, x.getImpl(), y.getImpl())); }, "Diff(x, y)"},
      {"true", [&] { return KivConstraint(new (e) KivConstConstraintI(e, 1)); }, "True()"},
      {"false", [&] { return KivConstraint(new (e) KivConstConstraintI(e, 0)); }, "False()"},
      {"x == 3 || y == 2", [&] { return KivConstraint(x == 3 || y == 2); }, "Or(Equal(x, 3), Equal(y, 2))"},
      {"!(x == y)", [&] { return KivConstraint(!(x == y)); }, "Not(Equal(x, y))"},
      {"x * 2.5 (float)", [&] { return KivNumExprArg(new (e) KivNumTimesCstI(e, x.getImpl(), 2.5)); }, "Times(x, 2.5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivExtractable made = c.make();
    EXPECT_EQ(shape(made), c.shape);
  }
}

// The shape text of a range is just Range(x), so the table above would not notice a wrong bound.
// This test reads the bounds from the La object itself.
TEST_F(ExtractionCases, RangeBoundsAreKept) {
  ZovLaObject* range = extract(KivRange(env, 1, x, 4));
  // The op code is asserted first because the casts below are valid only for a range object.
  ASSERT_EQ(range->getOpCode(), ZovLaOp_Range);
  EXPECT_EQ(static_cast<ZovLaRange*>(range)->getLower(), 1);
  EXPECT_EQ(static_cast<ZovLaRange*>(range)->getUpper(), 4);
}

// A product by 0 or 1 is a shared object: the operand's La object, named only when it has no name.
TEST_F(ExtractionCases, ProductsByZeroOrOneShareTheirOperand) {
  KivIntExprArg times(new (e) KivIntTimesCstI(e, x.getImpl(), 1));
  times.getImpl()->setName("product");
  // C++ does not fix which argument is evaluated first, so the product or x may be extracted
  // first. Both must give the same La object either way.
  EXPECT_EQ(extract(times), extract(x));
  EXPECT_STREQ(la.getName(*extract(x)), "x");
  // The index of the shared object leads back to x, not to the product, although both modelling
  // objects stand for it.
  EXPECT_EQ(extractor.getExtractableOf(extract(x)->getIndex()), x.getImpl());
}

TEST_F(ExtractionCases, VariablesByType) {
  KivNumVar f(env, 0.5, 2.5, "f");
  KivBoolVar b(env, "b");
  KivArrayI* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  // The values go in as 5, 1, 3. The checks below expect bounds 1 and 5 and the value 3 in the
  // middle place, so the La variable must hold them in ascending order.
  values->add(KivInt(5));
  values->add(KivInt(1));
  values->add(KivInt(3));
  KivIntVar enumerated(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(values, nullptr), "n"));

  auto* fv = extract(f);
  ASSERT_EQ(fv->getOpCode(), ZovLaOp_FloatVar);
  EXPECT_EQ(static_cast<ZovLaFloatVar*>(fv)->getMin(), 0.5);
  EXPECT_EQ(static_cast<ZovLaFloatVar*>(fv)->getMax(), 2.5);
  // A Boolean variable has no La class of its own here: it becomes an integer variable with bounds
  // 0 and 1.
  auto* bv = static_cast<ZovLaIntVar*>(extract(b));
  ASSERT_EQ(bv->getOpCode(), ZovLaOp_IntVar);
  EXPECT_EQ(bv->getMin(), 0);
  EXPECT_EQ(bv->getMax(), 1);
  auto* nv = static_cast<ZovLaIntVar*>(extract(enumerated));
  EXPECT_EQ(nv->getMin(), 1);
  EXPECT_EQ(nv->getMax(), 5);
  ASSERT_EQ(nv->getValueCount(), 3);
  EXPECT_EQ(nv->getValues()[1], 3);
  // Variables are members of the La model even when no constraint uses them, named as in the model.
  EXPECT_TRUE(fv->isAdded());
  EXPECT_STREQ(la.getName(*nv), "n");
}

TEST_F(ExtractionCases, EnumeratedFloatVariableIsRefused) {
  KivArrayI* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, 8);
  values->add(KivNum(1.5));
  values->add(KivNum(0.5));
  KivNumVar f(new (e) KivNumVarI(e, new (e) KivNumVarDomainI(values)));
  try {
    extract(f);
    // Reached only when nothing was thrown. FAIL records the failure and returns from the test, so
    // the check after the handlers is skipped.
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(), "Enumerated float var not supported");
  }
  // The refusal must leave no link from the variable to a La object, or a later lookup would take
  // it for extracted.
  EXPECT_FALSE(cp->isExtracted(f.getImpl()));
}

// A class derived from a registered one with a type index of its own is not handled.
TEST_F(ExtractionCases, UnregisteredClassCannotBeExtracted) {
  KivNumVar semi(new (e) KivSemiContVarI(e, 1, 5, KivVarTypeInt));
  EXPECT_THROW(extract(semi), KivAlgorithm::CannotExtractException);
  // The refusal comes before anything is created: not even one index of the La model has been
  // used.
  EXPECT_EQ(la.getNextIndex(), 0);
}

TEST_F(ExtractionCases, ConjunctionAtTopLevelAddsEachMember) {
  KivModel model(env);
  KivAnd conjunction(env);
  conjunction.add(x <= y + 3);
  conjunction.add(KivConstraint(new (e) KivDiffI(e, x.getImpl(), y.getImpl())));
  conjunction.add(y >= 1);
  model.add(conjunction);
  extract(model);
  std::vector<std::string> added;
  // Variables are added to the La model in their own right, so they are left out to count only
  // what the conjunction produced.
  for (ZovLaModel::AddedObjectIterator it(la); it.ok(); ++it)
    if ((*it)->getOpCode() != ZovLaOp_IntVar) added.push_back(shapeOf(*it));
  // Three of the four are the members. The fourth is the single True(), which can be none of them,
  // since each member is false for some x and y.
  EXPECT_EQ(added.size(), 4u);
  EXPECT_EQ(std::count(added.begin(), added.end(), "True()"), 1);
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_And), 0u);
}

TEST_F(ExtractionCases, ConjunctionInsideADisjunctionIsATree) {
  KivAnd conjunction(env);
  conjunction.add(x == 1);
  conjunction.add(y == 2);
  conjunction.add(x == y);
  ZovLaObject* disjunction = extract(KivConstraint(conjunction || x == 7));
  // Operands are printed by index. The three equalities get their La objects before the inner And
  // joins the first two, so Equal(x, y), the third member, has a lower index than that And and
  // comes first.
  EXPECT_EQ(shapeOf(disjunction), "Or(And(Equal(x, y), And(Equal(x, 1), Equal(y, 2))), Equal(x, 7))");
}

TEST_F(ExtractionCases, ConditionalWithConstantConditionGivesTheChosenBranch) {
  KivConstraint then(x == 2);
  KivConstraint otherwise(y == 3);
  KivConstraint conditional(new (e) KivConditionalConstraintI(e, KivIntExprArg(new (e) KivIntLinTermI(e, 0)).getImpl(),
                                                              then.getImpl(), otherwise.getImpl()));
  // The condition is the constant 0, which selects the second branch. The conditional gets that
  // branch's own La object with no wrapper, and the next check shows that the other branch is not
  // extracted at all.
  EXPECT_EQ(extract(conditional), extract(otherwise));
  EXPECT_FALSE(cp->isExtracted(then.getImpl()));
}

TEST_F(ExtractionCases, IndicatorVariableIsABinaryVariableAndAnAddedEquality) {
  KivConstraint c(x == y);
  KivIntVar indicator(new (e) KivConstraintIndVarI(e, c.getImpl(), "ind"));
  auto* var = static_cast<ZovLaIntVar*>(extract(indicator));
  ASSERT_EQ(var->getOpCode(), ZovLaOp_IntVar);
  EXPECT_EQ(var->getMin(), 0);
  EXPECT_EQ(var->getMax(), 1);
  EXPECT_STREQ(la.getName(*var), "ind");
  ZovLaObject* equality = nullptr;
  // The loop keeps the last equality that was added. It compares the truth value of x == y with
  // the indicator, so ind is 1 exactly where x equals y.
  for (ZovLaModel::AddedObjectIterator it(la, ZovLaOp_Equal); it.ok(); ++it) equality = *it;
  ASSERT_NE(equality, nullptr);
  EXPECT_EQ(shapeOf(equality), "Equal(Equal(x, y), ind)");
}

TEST_F(ExtractionCases, AndTreeIsBalanced) {
  ZovLaObject* leaves[5];
  for (int i = 0; i < 5; ++i) leaves[i] = la.addIntVar(0, 1, 0, nullptr, ("o" + std::to_string(i)).c_str());
  // And(And(And(o0, o1), o2), And(o3, o4)), each La conjunction holding its two operands in the
  // order of their indexes.
  EXPECT_EQ(shapeOf(extractor.makeAndTree(leaves, 0, 4)), "And(And(o2, And(o0, o1)), And(o3, o4))");
  // Both bounds are inclusive, so 1 to 3 covers o1, o2 and o3. The left half joins o1 and o2, and
  // o3, older than that inner Or, is printed first.
  EXPECT_EQ(shapeOf(extractor.makeOrTree(leaves, 1, 3)), "Or(o3, Or(o1, o2))");
}

TEST_F(ExtractionCases, SecondObjectiveIsRefusedAndTheFirstStays) {
  KivModel model(env);
  KivObjective first = KivMinimize(env, x + y);
  model.add(first);
  model.add(KivMaximize(env, x));
  try {
    extract(model);
    FAIL() << "expected KivCP::MultipleObjException";
  } catch (const KivCP::MultipleObjException& error) {
    EXPECT_STREQ(error.getMessage(), "KivCP can not handle more than one objective object");
    EXPECT_EQ(error.getCode(), -1);
  }
  // The exception does not undo the first objective: the extractor still refers to it, and the La
  // model holds one objective, not two.
  EXPECT_EQ(extractor.getObjective(), first.getImpl());
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_Objective), 1u);
}

// A failing member does not stop the walk: the others get their La objects, then the failure.
TEST_F(ExtractionCases, FailingMemberAmongThree) {
  KivModel model(env);
  KivConstraint before(x <= 4);
  // A conditional constraint without condition cannot choose its branch (one over a decision is
  // refused with a report instead).
  KivConstraint failing(new (e) KivConditionalConstraintI(e, nullptr, (x == 1).getImpl(), (x == 2).getImpl()));
  KivConstraint after(y >= 0);
  model.add(before);
  model.add(failing);
  model.add(after);
  EXPECT_THROW(cp->extractOne(model.getImpl()), KivAlgorithm::ExtractFailure);
  EXPECT_TRUE(cp->isExtracted(before.getImpl()));
  EXPECT_FALSE(cp->isExtracted(failing.getImpl()));
  EXPECT_TRUE(cp->isExtracted(after.getImpl()));
  // The member after the failing one is also added to the La model, so it constrains it and is not
  // merely converted.
  EXPECT_TRUE(static_cast<ZovLaObject*>(cp->getExtracted(after.getImpl()))->isAdded());
}

TEST_F(ExtractionCases, MemberListedTwiceIsConvertedOnce) {
  KivModel model(env);
  KivConstraint c(x <= 4);
  model.add(c);
  model.add(c);
  extract(model);
  // The use count follows the two listings in the model, while the conversion happens once.
  EXPECT_EQ(cp->getUseCount(c.getImpl()), 2);
  // The bound may come out as a comparison or as a range. The sum accepts either form but only one
  // object.
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_LessOrEqual) + la.getOpCodeCount(ZovLaOp_Range), 1u);
}

TEST_F(ExtractionCases, WalkStopsWhenAskedWithoutError) {
  KivModel model(env);
  model.add(x <= 4);
  model.add(y >= 1);
  // The check asks to stop at once, so the walk ends with no La object made, and extract returns
  // normally instead of throwing.
  extractor.setStopCheck([](KivCPI*) { return true; });
  extract(model);
  EXPECT_EQ(la.getNextIndex(), 0);
}

TEST_F(ExtractionCases, ConstantEvaluation) {
  KivNumVar fixedFloat(env, 2.5, 2.5, "g");
  KivIntVar fixedInt(env, 4, 4);
  EXPECT_EQ(extractor.evalNum(fixedFloat.getImpl()), 2.5);
  // A fixed value of 2.5 is not rounded to an integer; asking for one fails.
  EXPECT_THROW(extractor.evalInt(fixedFloat.getImpl()), KivAlgorithm::ExtractFailure);
  EXPECT_EQ(extractor.evalInt(fixedInt.getImpl()), 4);
  EXPECT_EQ(extractor.evalInt(KivIntExprArg(new (e) KivIntLinTermI(e, 7)).getImpl()), 7);
  // x can take values from 0 to 10, so it has no constant value. A null expression below fails
  // with the same exception type.
  EXPECT_THROW(extractor.evalInt(x.getImpl()), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(extractor.evalNum(nullptr), KivAlgorithm::ExtractFailure);
}

}  // namespace

namespace {

// Records what it is told in the test's list (the environment gives the callback's memory back
// without running its destructor).
class RecordingLabels : public KivLabelCallbackI {
public:
  RecordingLabels(KivEnvI* env, std::vector<std::string>* labels) : KivLabelCallbackI(env), labels_(labels) {}
  KivInt label(const char* text) override {
    // The text is built from the name of the constraint being extracted, so a labelled constraint
    // needs a name here.
    labels_->push_back(std::string(getCurrentExtractable()->getName()) + ":" + text);
    return 0;
  }

private:
  // Not owned: the list belongs to the test and must outlive every call of label.
  std::vector<std::string>* labels_;
};

TEST_F(ExtractionCases, LabelledConstraintsAreReportedToTheCallback) {
  std::vector<std::string> labels;
  auto* callback = new (e) RecordingLabels(e, &labels);
  // The property has to be set before the extraction, which is when labels are reported.
  cp->setAnyProperty("__ForAll_Callback", callback);
  KivModel model(env);
  KivConstraint labelled(x <= 4);
  labelled.getImpl()->setName("c1");
  labelled.getImpl()->setStringProperty("__QEL_label", "capacity");
  KivConstraint plain(y >= 1);
  plain.getImpl()->setName("c2");
  model.add(labelled);
  model.add(plain);
  extract(model);
  // Only c1 carries the label property, so c2 is extracted without a call.
  EXPECT_EQ(labels, std::vector<std::string>{"c1:capacity"});
  EXPECT_EQ(extractor.getLabelCallback(), callback);
  // The callback points to a local list, so it is taken off the solver before that list goes out
  // of scope.
  cp->removeProperty("__ForAll_Callback");
}

}  // namespace

namespace {

TEST_F(ExtractionCases, ForallExpansionsAreKeptUntilEnded) {
  KivConstraint forall(x <= 9);
  KivExtractableArray generated(env, 0);
  generated.add(x <= 1);
  // An empty handle counts as an entry too: the first expansion gives two and the second one more,
  // which makes the 3 expected below.
  generated.add(KivExtractable());
  extractor.addForallExpansion(forall.getImpl(), generated);
  KivExtractableArray more(env, 0);
  more.add(y >= 2);
  extractor.addForallExpansion(forall.getImpl(), more);
  KivExtractableArray into(env, 0);
  extractor.appendForallExpansion(into, forall.getImpl());
  EXPECT_EQ(into.getSize(), 3);
  // x has no expansion recorded, so the call appends nothing and the size stays 3.
  extractor.appendForallExpansion(into, x.getImpl());
  EXPECT_EQ(into.getSize(), 3);
  extractor.endForallExpansions();
  KivExtractableArray after(env, 0);
  extractor.appendForallExpansion(after, forall.getImpl());
  EXPECT_EQ(after.getSize(), 0);
}

}  // namespace

namespace {

TEST_F(ExtractionCases, LanguageLevelPiecewiseFunctionIsRefused) {
  auto* function = new (e) KivAdvPiecewiseFunctionExprI(e);
  KivNumExprArg applied(new (e) KivAdvExprPiecewiseLinearI(e, x.getImpl(), function));
  try {
    extract(applied);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(), "KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  }
}

}  // namespace

namespace {

// Counts its calls; registered at an index beyond every class.
ZovLaObject* countingExtractor(KivLaExtractorI& extractor, KivExtractableI*) {
  return ZovLaTrue::make(extractor.getModel());
}

TEST_F(ExtractionCases, ExtractorSetTable) {
  KivLaExtractorSet set(&extractor);
  const KivInt far = 5000;
  set.registerFunction<&countingExtractor>(far);
  // The table grows to reach the highest registered index, here 5001 entries, and the unused slots
  // below it are null.
  EXPECT_EQ(set.getTableSize(), far + 1);
  for (KivInt i = 0; i < far; ++i) ASSERT_EQ(set.getExtractor(i), nullptr);
  EXPECT_NE(set.getExtractor(far), nullptr);
  // An index past the end of the table gives null, as an unregistered one does.
  EXPECT_EQ(set.getExtractor(far + 1), nullptr);
  // A later registration at the same index replaces the earlier one.
  set.registerFunction<&countingExtractor>(far);
  EXPECT_EQ(set.getTableSize(), far + 1);
  // Dispatch: the KSR set answers for the modelling layer's classes.
  EXPECT_NE(extractor.getObjectExtractorAt(KivNumVarI::GetTypeIndex()), nullptr);
  // The function was registered in the local set only, so the extractor's own dispatch knows
  // nothing of it.
  EXPECT_EQ(extractor.getObjectExtractorAt(far), nullptr);
}

// What an immediate extraction during a search records, and its rollback.
TEST_F(ExtractionCases, RecordingAndRollback) {
  // x is extracted before recording starts, so the rollback must leave it alone.
  extract(x);
  extractor.setRecording(true);
  ZovLaObject* c = extract(KivConstraint(x + y <= 3));
  extractor.setRecording(false);
  // The constraint, its sum and y are new; x was extracted before.
  EXPECT_EQ(extractor.getRecordedExtractables().size, 3);
  EXPECT_EQ(extractor.getRecordedLaObjects().size, 3);
  // Unregistering clears both directions: the index no longer leads to a modelling object, and y
  // no longer counts as extracted.
  for (ZovLaObject* recorded : extractor.getRecordedLaObjects()) extractor.unregisterLaObject(recorded);
  EXPECT_EQ(extractor.getExtractableOf(c->getIndex()), nullptr);
  EXPECT_FALSE(cp->isExtracted(y.getImpl()));
  EXPECT_TRUE(cp->isExtracted(x.getImpl()));
}

TEST_F(ExtractionCases, PassesKeepTheIndexTableUntilReset) {
  ZovLaObject* var = extract(x);
  extractor.finishPass();
  EXPECT_EQ(extractor.getExtractableOf(var->getIndex()), x.getImpl());
  // A second extractor on the same solver and La model has an index table of its own. Copying the
  // first one's table lets it map x's La object back without extracting x again.
  KivLaExtractorI worker(cp, &la);
  worker.copyLaIndexTable(extractor);
  EXPECT_EQ(worker.getExtractableOf(var->getIndex()), x.getImpl());
  extractor.reset();
  EXPECT_EQ(extractor.getExtractableOf(var->getIndex()), nullptr);
  EXPECT_EQ(extractor.getObjective(), nullptr);
}

}  // namespace
