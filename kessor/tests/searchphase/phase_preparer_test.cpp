// The preparation of the final phase list: user phases rebound to their variables, phases made
// from choosers only, default phases over the variables no phase names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/extraction_test_support.h"
#include "kiv/numeric_functions.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_search.h"
#include "zovp/searchphase/phase_preparer.h"

namespace {

// Drives the preparer of the fixture's own solver. It is one object for all the cases of a test,
// so whatever a prepare() leaves in it has to be released before the next case runs.
struct PhasePreparerTest : ExtractionTest {
  KivIntVar x{env, 0, 9, "x"};
  KivIntVar y{env, 0, 9, "y"};
  KivIntVar z{env, 0, 9, "z"};
  KivCPSearchPhasePreparer& preparer = *cp->getPhasePreparer();
  std::vector<ZovLaObject*> intVars;

  void SetUp() override {
    // The solver's order of the integer variables: not index order.
    for (const KivIntVar* v : {&x, &y, &z}) extract(*v);
    // The loop above extracts x, y, z in that order, and the default phases are expected in that
    // order too, although the list handed to the preparer here starts with z.
    for (const KivIntVar* v : {&z, &x, &y}) intVars.push_back(extract(*v));
  }
  ZovLaObject* array(std::initializer_list<const KivIntVar*> list) {
    std::vector<ZovLaObject*> objects;
    for (const KivIntVar* v : list) objects.push_back(extract(*v));
    return ZovLaObjectArray::make(&la, static_cast<std::int64_t>(objects.size()), objects.data());
  }
  // The final list after preparing the phases, with z as the objective's criterion when asked.
  std::vector<std::string> prepare(std::vector<ZovLaSearchPhase*> phases, bool objectiveOverZ) {
    // The array holds z in any case; only the count passed below, 1 or 0, decides whether the
    // preparer sees an objective at all.
    ZovLaObject* criteria[] = {extract(z)};
    preparer.prepare(&la, phases.data(), static_cast<std::int64_t>(phases.size()), intVars.data(),
                     static_cast<std::int64_t>(intVars.size()), criteria, objectiveOverZ ? 1 : 0);
    std::vector<std::string> list;
    // A leading "+" marks a phase the preparer made itself; a shape without it is a phase of the
    // user that went into the final list unchanged.
    for (std::int64_t i = 0; i < preparer.getPhaseCount(); ++i)
      list.push_back((preparer.isMadeHere(i) ? "+" : "") + shapeOf(preparer.getPhase(i)));
    return list;
  }
  // shapeOf prints "IntVarEval()" without the sub-kind, so the 1 chosen here does not show in the
  // expected lists.
  ZovLaObject* smallestSize() { return ZovLaSelectSmallest::make(&la, ZovLaIntVarEval::make(&la, 1), 0, 0.0); }
  ZovLaObject* smallestValue() { return ZovLaSelectSmallest::make(&la, ZovLaIntValueEval::make(&la, 0), 0, 0.0); }
};

TEST_F(PhasePreparerTest, FinalListsOfTheUsualCases) {
  // Evaluations are matched to variables by position: once the evaluator is bound to the phase
  // over z and x, z has 3 and x has 1.
  const double twoEvaluations[] = {3, 1};
  const struct {
    const char* title;
    std::vector<ZovLaSearchPhase*> phases;
    bool objectiveOverZ;
    std::vector<std::string> final;
  } cases[] = {
      {"no phase", {}, false, {"+SearchPhase(ObjectArray(x, y, z))"}},
      {"no phase, objective over z", {}, true, {"+SearchPhase(ObjectArray(x, y))"}},
      {"a phase over x without chooser",
       {ZovLaSearchPhase::makeForIntExprs(&la, array({&x}))},
       true,
       {"SearchPhase(ObjectArray(x))", "+SearchPhase(ObjectArray(y))"}},
      {"a phase over y and x with choosers is rebuilt",
       {ZovLaSearchPhase::make(&la, array({&y, &x}), smallestSize(), smallestValue())},
       false,
       {"+SearchPhase(ObjectArray(y, x), SelectSmallest(IntVarEval()), SelectSmallest(IntValueEval()))",
        "+SearchPhase(ObjectArray(z))"}},
      {"a chooser-only phase takes the free variables",
       {ZovLaSearchPhase::makeForIntExprs(&la, array({&x})),
        ZovLaSearchPhase::makeWithChoosers(&la, smallestSize(), smallestValue())},
       false,
       {"SearchPhase(ObjectArray(x))",
        "+SearchPhase(ObjectArray(y, z), SelectSmallest(IntVarEval()), SelectSmallest(IntValueEval()))"}},
      {"an explicit evaluator without variables is bound to the phase's",
       {ZovLaSearchPhase::make(
           &la, array({&z, &x}),
           ZovLaSelectLargest::make(
               &la, ZovLaExplicitVarEval::make(&la, ZovLaFloatArray::make(&la, 2, twoEvaluations), 0), 0, 0.0),
           smallestValue())},
       false,
       {"+SearchPhase(ObjectArray(z, x), SelectLargest(ExplicitVarEval(ObjectArray(z, x), [3 1])), "
        "SelectSmallest(IntValueEval()))",
        "+SearchPhase(ObjectArray(y))"}},
      {"a variable-index evaluator without array in a chooser-only phase takes the free variables",
       {ZovLaSearchPhase::makeWithChoosers(&la, ZovLaSelectSmallest::make(&la, ZovLaVarIndex::make(&la, -1), 0, 0.0),
                                           smallestValue())},
       true,
       {"+SearchPhase(ObjectArray(x, y), SelectSmallest(VarIndex(ObjectArray(x, y))), "
        "SelectSmallest(IntValueEval()))"}},
      {"every variable in phases",
       {ZovLaSearchPhase::makeForIntExprs(&la, array({&z, &y})), ZovLaSearchPhase::makeForIntExprs(&la, array({&x}))},
       false,
       {"SearchPhase(ObjectArray(z, y))", "SearchPhase(ObjectArray(x))"}},
  };
  // The solver holds the user's phases as members of the La model.
  for (const auto& c : cases)
    for (ZovLaSearchPhase* phase : c.phases) la.addObject(phase);
  // Each row is prepared on its own and the full list compared, so both the order of the phases
  // and the order of the variables inside them count. In the row with objective z and a phase over
  // x, x belongs to the user's phase and z to the objective, which leaves only y for the default
  // phase.
  for (const auto& c : cases) {
    EXPECT_EQ(prepare(c.phases, c.objectiveOverZ), c.final) << c.title;
    // The rows hold integer phases only, so there is no position for an interval or sequence
    // phase, and -1 stands for none.
    EXPECT_EQ(preparer.getIntervalPosition(), -1);
    EXPECT_EQ(preparer.getSequencePosition(), -1);
    EXPECT_EQ(preparer.getFreeIntervalVars(), nullptr);
    // Drops what this case made, so that the next row starts from an empty final list.
    preparer.release(&la);
  }
}

// The objective bisects its criteria in order: a variable that is a criterion is left to it only
// while the criteria before it are variables or constants; after a computed criterion, whose
// bisection that variable's value alone may prune, it is searched with the free variables.
TEST_F(PhasePreparerTest, CriteriaAfterAComputedOneStayFree) {
  // The computed criterion: the solver has an object for the expression, but it is none of the
  // variables in intVars.
  ZovLaObject* distance = extract(KivAbs(x - y));
  ZovLaObject* constant = ZovLaConstant::make(&la, 3);
  // Members of the La model, as the objective's criteria are: the releases collect the others.
  la.addObject(distance);
  la.addObject(constant);
  const struct {
    const char* title;
    std::vector<ZovLaObject*> criteria;
    const char* final;
  } cases[] = {
      {"two variables", {extract(x), extract(z)}, "SearchPhase(ObjectArray(y))"},
      {"a variable after a constant", {constant, extract(z)}, "SearchPhase(ObjectArray(x, y))"},
      {"a variable after a computed criterion", {distance, extract(z)}, "SearchPhase(ObjectArray(x, y, z))"},
      {"a variable, a computed criterion, a variable",
       {extract(z), distance, extract(x)},
       "SearchPhase(ObjectArray(x, y))"},
  };
  // For z, distance, x the walk goes: z comes first and is left to the objective, distance is
  // computed, so x after it is searched, and y is no criterion. The result is x, y. The constant
  // in the second row does not end the run of plain criteria, so z is still left out there.
  for (const auto& c : cases) {
    // No user phases at all: a null list with count 0 is accepted, and the single phase that
    // results is the default one.
    preparer.prepare(&la, nullptr, 0, intVars.data(), static_cast<std::int64_t>(intVars.size()), c.criteria.data(),
                     static_cast<std::int64_t>(c.criteria.size()));
    // Asserted rather than expected, because getPhase(0) below needs the phase to exist.
    ASSERT_EQ(preparer.getPhaseCount(), 1) << c.title;
    EXPECT_EQ(shapeOf(preparer.getPhase(0)), c.final) << c.title;
    preparer.release(&la);
  }
}

TEST_F(PhasePreparerTest, PhaseIgnoreLeavesOnlyDefaultPhases) {
  cp->setInternalParameterValue(1055, 1);
  // With the parameter at 1 the phase over x and its choosers are dropped. x therefore counts as
  // free and joins y in the default phase, while z still goes to the objective.
  EXPECT_EQ(prepare({ZovLaSearchPhase::make(&la, array({&x}), smallestSize(), smallestValue())}, true),
            std::vector<std::string>{"+SearchPhase(ObjectArray(x, y))"});
  // Ignored phases contribute no variables, so the array of phase variables is null, not an empty
  // array.
  EXPECT_EQ(preparer.getPhaseIntVars(), nullptr);
}

TEST_F(PhasePreparerTest, ArraysAreMembersUntilReleased) {
  const auto final = prepare({ZovLaSearchPhase::makeForIntExprs(&la, array({&y}))}, false);
  ASSERT_EQ(final.size(), 2u);
  EXPECT_EQ(shapeOf(preparer.getPhaseIntVars()), "ObjectArray(y)");
  EXPECT_EQ(shapeOf(preparer.getFreeIntVars()), "ObjectArray(x, z)");
  // The array of free variables and the default phase are added to the La model by the preparer.
  // The user's phase at position 0 is not: adding it is left to the caller, and this test does not
  // do so.
  EXPECT_TRUE(preparer.getFreeIntVars()->isAdded());
  EXPECT_TRUE(preparer.getPhase(1)->isAdded());
  EXPECT_FALSE(preparer.getPhase(0)->isAdded());
  // The index is read before the release, since the phase must not be used after it; the lookup
  // below then shows that its place in the model is empty.
  const std::int64_t defaultIndex = preparer.getPhase(1)->getIndex();
  preparer.release(&la);
  EXPECT_EQ(preparer.getPhaseCount(), 0);
  EXPECT_EQ(preparer.getFreeIntVars(), nullptr);
  EXPECT_EQ(la.getObject(defaultIndex), nullptr);
}

}  // namespace
