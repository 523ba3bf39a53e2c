// The search-phase interface: phases, selectors, choosers and evaluators as users make them, their
// conversion into La objects and the checks of converted phases.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "extraction/extraction_test_support.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/la/la_search.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/phase_extractor.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"

namespace {

// The message of the exception of type E that fn raises, or "" when it raises nothing.
template <class E>
std::string messageOf(const std::function<void()>& fn) {
  try {
    // Only exceptions of type E or derived from it are turned into text; others pass through and
    // fail the test. A null message also gives "", which a caller cannot tell from no exception.
    fn();
  } catch (const E& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "";
}

// Gives the tests three variables and the solver's phase extractor, together with helpers that
// turn a handle into La objects and those into a printed shape. The tests compare shapes instead
// of walking the object trees; what a shape leaves out, such as sub-kinds and defaults, is read
// separately.
struct SearchPhaseTest : ExtractionTest {
  KivIntVar x{env, 0, 9, "x"};
  KivIntVar y{env, 0, 9, "y"};
  KivIntVar z{env, 0, 9, "z"};
  KivCPSearchPhaseExtractor& phases = *cp->getPhaseExtractor();

  KivIntVarArray vars(std::initializer_list<KivIntVar> list) {
    KivIntVarArray a(env, 0);
    for (const KivIntVar& v : list) a.add(v);
    return a;
  }
  std::string convert(const KivSearchPhase& phase) { return shapeOf(phases.extractSearchPhase(phase.getImpl())); }
  std::vector<std::int64_t> diagnostics(const ZovLaSearchPhase* phase) {
    ZovMessageManager* messages = cp->getMessageManager();
    // The message manager belongs to the solver and keeps earlier errors, so the count before the
    // check marks where the new ones start. The ids come back in the order the check reported
    // them.
    const std::int64_t before = messages->getErrors().size();
    KivCPCheckSearchPhase(messages, phase);
    std::vector<std::int64_t> ids;
    for (std::int64_t i = before; i < messages->getErrors().size(); ++i) ids.push_back(messages->getErrors().get(i).id);
    return ids;
  }
};

TEST_F(SearchPhaseTest, ConstructorsRefuseEmptyHandlesWithTheirMessages) {
  // Valid choosers, so that a row can leave exactly one argument empty and show which check
  // answers. Where two arguments are empty the earlier one is reported: the environment before the
  // array, the variable chooser before the value chooser.
  const KivIntVarChooser v(KivSelectSmallest(KivDomainSize(env)));
  const KivIntValueChooser w(KivSelectSmallest(KivValue(env)));
  // Size 2 with only the first element set: the array handle is fine and the second element is the
  // empty one, so the constructor has to look at every element. The sequence array below has its
  // one element unset.
  KivIntervalVarArray intervals(env, 2);
  intervals[0] = KivIntervalVar(env);
  KivIntervalSequenceVarArray sequences(env, 1);
  const struct {
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {[&] { KivSearchPhase(env, KivIntVarArray()); }, "KivSearchPhase::KivSearchPhase - empty KivIntVarArray handle"},
      {[&] { KivSearchPhase(env, KivIntVarArray(), v, w); },
       "KivSearchPhase::KivSearchPhase - empty KivIntVarArray handle"},
      {[&] { KivSearchPhase(env, vars({x}), KivIntVarChooser(), w); },
       "KivSearchPhase::KivSearchPhase - empty KivIntVarChooser handle"},
      {[&] { KivSearchPhase(env, vars({x}), v, KivIntValueChooser()); },
       "KivSearchPhase::KivSearchPhase - empty KivIntValueChooser handle"},
      {[&] { KivSearchPhase(env, KivIntVarChooser(), KivIntValueChooser()); },
       "KivSearchPhase::KivSearchPhase - empty KivIntVarChooser handle"},
      {[&] { KivSearchPhase(env, v, KivIntValueChooser()); },
       "KivSearchPhase::KivSearchPhase - empty KivIntValueChooser handle"},
      {[&] { KivSearchPhase(KivEnv(nullptr), KivIntervalVarArray()); },
       "KivSearchPhase::KivSearchPhase - empty KivEnv handle"},
      {[&] { KivSearchPhase(env, KivIntervalVarArray()); },
       "KivSearchPhase::KivSearchPhase - empty KivIntervalVarArray handle"},
      {[&] { KivSearchPhase(env, intervals); }, "KivSearchPhase::KivSearchPhase - empty KivIntervalVar handle"},
      {[&] { KivSearchPhase(KivEnv(nullptr), sequences); }, "KivSearchPhase::KivSearchPhase - empty KivEnv handle"},
      {[&] { KivSearchPhase(env, KivIntervalSequenceVarArray()); },
       "KivSearchPhase::KivSearchPhase - empty KivIntervalSequenceVarArray handle"},
      {[&] { KivSearchPhase(env, sequences); }, "KivSearchPhase::KivSearchPhase - empty KivIntervalSequenceVar handle"},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf<KivCP::Exception>(c.make), c.message);
}

TEST_F(SearchPhaseTest, PhaseKeepsItsOwnCopyOfTheVariables) {
  KivIntVarArray a = vars({x, y});
  KivSearchPhase phase(env, a);
  // Both ways to change the caller's array are tried, replacing an element and appending one. The
  // phase must still have two variables, x and y.
  a[0] = z;
  a.add(z);
  EXPECT_EQ(phase.getImpl()->getVariables()->getSize(), 2);
  EXPECT_EQ(convert(phase), "SearchPhase(ObjectArray(x, y))");
  // end() also empties the handle, and the second call, made on the empty handle, must do nothing.
  phase.end();
  EXPECT_TRUE(phase.isEmpty());
  phase.end();
}

TEST_F(SearchPhaseTest, EmptyElementIsFoundAtConversion) {
  KivIntVarArray a = vars({x});
  a.add(KivIntVar());
  // Unlike the interval and sequence constructors, the one for integer variables accepts an empty
  // element. The error appears only when the phase is extracted, so the exception is expected from
  // the extractor.
  KivSearchPhase phase(env, a);
  EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { phases.extractSearchPhase(phase.getImpl()); }),
            "Empty handle in KivIntVarArray");
  phase.end();
}

TEST_F(SearchPhaseTest, ConversionOfTheIntegerForms) {
  const KivIntVarChooser v(KivSelectLargest(KivDomainMin(env)));
  const KivIntValueChooser w(KivSelectSmallest(KivValue(env)));
  KivSearchPhase choosersOnly(env, v, w);
  KivSearchPhase all(env, vars({y, x}), v, w);
  ZovLaSearchPhase* la = phases.extractSearchPhase(choosersOnly.getImpl());
  // Without variables the choosers move to the front: argument 0 is the variable chooser and
  // argument 1 the value chooser. In the phase with variables the array is argument 0 and the
  // choosers follow it.
  EXPECT_EQ(la->getArgumentCount(), 2);
  EXPECT_EQ(shapeOf(la), "SearchPhase(SelectLargest(IntVarEval()), SelectSmallest(IntValueEval()))");
  // Goes from the phase to the selector to its evaluator. The shape prints every built-in
  // evaluator alike, so the sub-kind, 2 for KivDomainMin, is what shows that the right one was
  // converted.
  EXPECT_EQ(la->getArgument(0)->getArgument(0)->getSubKind(), 2);
  EXPECT_TRUE(diagnostics(la).empty());
  EXPECT_EQ(convert(all),
            "SearchPhase(ObjectArray(y, x), SelectLargest(IntVarEval()), SelectSmallest(IntValueEval()))");
  choosersOnly.end();
  all.end();
}

TEST_F(SearchPhaseTest, SchedulingPhasesConvertToTheirSubKinds) {
  // Empty arrays are enough here: an array without elements is a valid argument, while an empty
  // handle is refused by the constructor. The kind thus depends on the type of the array alone.
  KivSearchPhase intervals(env, KivIntervalVarArray(env, 0));
  KivSearchPhase sequences(env, KivIntervalSequenceVarArray(env, 0));
  EXPECT_EQ(intervals.getImpl()->getKind(), KivSearchPhaseI::Interval);
  EXPECT_EQ(sequences.getImpl()->getKind(), KivSearchPhaseI::Sequence);
  ZovLaSearchPhase* overIntervals = phases.extractSearchPhase(intervals.getImpl());
  ZovLaSearchPhase* overSequences = phases.extractSearchPhase(sequences.getImpl());
  // Sub-kind 1 marks a phase over intervals and 2 one over sequences. The variable array is
  // argument 0 in both, and it is there even when it has no elements.
  EXPECT_EQ(overIntervals->getSubKind(), 1);
  EXPECT_EQ(overIntervals->getArgument(0)->getOpCode(), ZovLaOp_IntervalVarArray);
  EXPECT_EQ(overSequences->getSubKind(), 2);
  EXPECT_EQ(overSequences->getArgument(0)->getArgumentCount(), 0);
  EXPECT_TRUE(diagnostics(overIntervals).empty());
  intervals.end();
  sequences.end();
}

TEST_F(SearchPhaseTest, SelectorMakersCheckTheirArguments) {
  const KivIntVarEval size = KivDomainSize(env);
  const KivIntValueEval value = KivValue(env);
  // Across both makers 0.5, 0 and -3 are refused as the number, while 1 and 2.5 are accepted. The
  // evaluator is looked at first: KivSelectLargest with 0.5 and an empty evaluator reports the
  // evaluator. An empty expected message means that nothing is raised.
  const struct {
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {[&] { KivSelectSmallest(0.5, size); }, "KivSelectSmallest - minNumber must be greater than 0"},
      {[&] { KivSelectSmallest(0.5, value); }, "KivSelectSmallest - minNumber must be greater than 0"},
      {[&] { KivSelectLargest(0, size); }, "KivSelectLargest - minNumber must be greater than 0"},
      {[&] { KivSelectLargest(-3, value); }, "KivSelectLargest - minNumber must be greater than 0"},
      {[&] { KivSelectSmallest(KivIntVarEval()); }, "KivSelectSmallest - empty KivIntVarEval handle"},
      {[&] { KivSelectSmallest(2, KivIntValueEval()); }, "KivSelectSmallest - empty KivIntValueEval handle"},
      {[&] { KivSelectLargest(KivIntVarEval()); }, "KivSelectLargest - empty KivIntVarEval handle"},
      {[&] { KivSelectLargest(0.5, KivIntValueEval()); }, "KivSelectLargest - empty KivIntValueEval handle"},
      {[&] { KivSelectSmallest(1, size); }, ""},
      {[&] { KivSelectLargest(2.5, value); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf<KivCP::Exception>(c.make), c.message);
  const KivVarSelector one = KivSelectSmallest(1, size);
  // Direction is 1 for a smallest selector and 0 for a largest. Mode 2 says that the parameter is
  // a minimum number of candidates; mode 0, seen on the selector made without a number, is the
  // plain form.
  EXPECT_EQ(one.getImpl()->getDirection(), 1);
  EXPECT_EQ(one.getImpl()->getMode(), 2);
  EXPECT_EQ(one.getImpl()->getParameter(), 1);
  EXPECT_FALSE(one.getImpl()->ownsEvaluator());
  const KivValueSelector largest = KivSelectLargest(value);
  EXPECT_EQ(largest.getImpl()->getDirection(), 0);
  EXPECT_EQ(largest.getImpl()->getMode(), 0);
  // A random selector creates its evaluator itself and so owns it, whereas the selector above was
  // given one by the caller and does not.
  EXPECT_TRUE(KivSelectRandomVar(env).getImpl()->ownsEvaluator());
}

TEST_F(SearchPhaseTest, ChoosersConvertByTheirNumberOfSelectors) {
  // Three sizes of list matter: a chooser with one selector converts to that selector, while one
  // made from an array with none or several converts to an ObjectArray.
  KivVarSelectorArray none(env, 0);
  KivVarSelectorArray three(env, 0);
  three.add(KivSelectSmallest(KivDomainSize(env)));
  three.add(KivSelectLargest(3, KivDegree(env)));
  // A selector over the random evaluator has its own La class: it converts to SelectRandomVar,
  // with neither direction nor evaluator in its shape. The last row adds a minimum number of 2,
  // and the shape stays the same.
  three.add(KivSelectSmallest(KivRandomVar(env)));
  KivValueSelectorArray values(env, 0);
  values.add(KivSelectRandomValue(env));
  values.add(KivSelectLargest(KivValueImpact(env)));
  const struct {
    KivIntVarChooser chooser;
    const char* shape;
  } cases[] = {
      {KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))), "SelectSmallest(IntVarEval())"},
      {KivIntVarChooser(three),
       "ObjectArray(SelectSmallest(IntVarEval()), SelectLargest(IntVarEval()), SelectRandomVar())"},
      {KivIntVarChooser(none), "ObjectArray()"},
      {KivIntVarChooser(KivSelectSmallest(2, KivRandomVar(env))), "SelectRandomVar()"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapeOf(phases.extractVarChooser(c.chooser.getImpl())), c.shape);
  // The chooser keeps its own copy of the selector list.
  const KivIntVarChooser copied(three);
  // Added after the chooser was made, so the converted list must still have 3 elements and not 4.
  three.add(KivSelectSmallest(KivDomainMax(env)));
  EXPECT_EQ(phases.extractVarChooser(copied.getImpl())->getArgumentCount(), 3);
  // Mode and parameter of a minimum-number selector.
  ZovLaObject* second = phases.extractVarChooser(copied.getImpl())->getArgument(1);
  // The selector made with KivSelectLargest(3, ...) has to keep both its mode and its number. The
  // cast below relies on position 1 of the list being that largest selector, as the shape above
  // shows.
  EXPECT_EQ(second->getSubKind(), 2);
  EXPECT_EQ(static_cast<ZovLaSelectLargest*>(second)->getValue(), 3);
  EXPECT_EQ(shapeOf(phases.extractValueChooser(KivIntValueChooser(values).getImpl())),
            "ObjectArray(SelectRandomValue(), SelectLargest(IntValueEval()))");
}

// A user's evaluator and chooser: their own code, no run-time type of their own.
struct FirstVarEval final : KivIntVarEvalI {
  using KivIntVarEvalI::KivIntVarEvalI;
  // The result is of no interest: the tests convert the evaluator and never run it. What matters
  // is that a class the extractor does not know ends up as a custom La object.
  KivNum eval(const KivCP&, const KivIntVar&) override { return 1; }
};
struct FirstChooser final : KivIntVarChooserI {
  using KivIntVarChooserI::KivIntVarChooserI;
  KivInt choose(const KivCP&, const KivIntVarArray&) override { return 0; }
};

TEST_F(SearchPhaseTest, EvaluatorsConvertByTheirType) {
  KivIntArray three(env, 0);
  for (KivInt v : {5, 7, 5}) three.add(v);
  KivNumArray halves(env, 0);
  for (KivNum v : {0.5, 1.5}) halves.add(v);
  // Allocated through the environment, so no delete follows. The same holds for the chooser made
  // near the end of this test.
  auto* custom = new (env.getImpl()) FirstVarEval(env.getImpl());
  // Most built-in evaluators share the shape "IntVarEval()" and differ only in their sub-kind,
  // which is why each row names both. Evaluators with data of their own, such as a depth or an
  // array, convert to separate classes with sub-kind 0.
  const struct {
    KivIntVarEval eval;
    const char* shape;
    int subKind;
  } cases[] = {
      {KivDomainSize(env), "IntVarEval()", 1},
      {KivDomainMin(env), "IntVarEval()", 2},
      {KivVarImpact(env), "IntVarEval()", 4},
      {KivVarSuccessRate(env), "IntVarEval()", 5},
      {KivImpactOfLastBranch(env), "IntVarEval()", 8},
      {KivDegree(env), "IntVarEval()", 11},
      {KivRegretOnMax(env), "IntVarEval()", 14},
      {KivVarLocalImpact(env, 4), "VarLocalImpact()", 0},
      {KivExplicitVarEval(env, vars({z, x, y}), three, 2), "ExplicitVarEval(ObjectArray(z, x, y), [5 7 5])", 0},
      {KivExplicitVarEval(env, vars({y, x}), halves), "ExplicitVarEval(ObjectArray(y, x), [0.5 1.5])", 0},
      {KivExplicitVarEval(env, vars({}), KivIntArray(env, 0)), "VarIndex(ObjectArray())", 0},
      {KivVarIndex(env, vars({x, y}), 3), "VarIndex(ObjectArray(x, y))", 0},
      {custom, "CustomVarEval()", 0},
  };
  for (const auto& c : cases) {
    ZovLaObject* la = phases.extractVarEval(c.eval.getImpl());
    EXPECT_EQ(shapeOf(la), c.shape);
    EXPECT_EQ(la->getSubKind(), c.subKind) << c.shape;
  }
  // A local impact made without a depth carries -1 as its value.
  EXPECT_EQ(static_cast<ZovLaVarLocalImpact*>(phases.extractVarEval(KivVarLocalImpact(env).getImpl()))->getValue(), -1);
  // Defaults do not appear in a shape and are read from the object. The rows are picked by
  // position, 11 for the variable index with default 3 and 8 for the explicit evaluator with
  // default 2, so a row inserted before them shifts these numbers. The casts do not check the type
  // either.
  EXPECT_EQ(static_cast<ZovLaVarIndex*>(phases.extractVarEval(cases[11].eval.getImpl()))->getDefault(), 3);
  EXPECT_EQ(static_cast<ZovLaExplicitVarEval*>(phases.extractVarEval(cases[8].eval.getImpl()))->getDefault(), 2);

  KivIntArray values(env, 0);
  for (KivInt v : {4, 1}) values.add(v);
  // Integer evaluations are accepted as well as floating-point ones. In the row with values twice,
  // the same array gives both the values and their evaluations, hence [4 1] in both places.
  const struct {
    KivIntValueEval eval;
    const char* shape;
    int subKind;
  } valueCases[] = {
      {KivValue(env), "IntValueEval()", 0},
      {KivValueSuccessRate(env), "IntValueEval()", 2},
      {KivValueLocalImpact(env), "IntValueEval()", 5},
      {KivExplicitValueEval(env, values, halves, 1), "ExplicitValueEval([4 1], [0.5 1.5])", 0},
      {KivExplicitValueEval(env, values, values), "ExplicitValueEval([4 1], [4 1])", 0},
      {KivValueIndex(env, values), "ValueIndex([4 1])", 0},
  };
  for (const auto& c : valueCases) {
    ZovLaObject* la = phases.extractValueEval(c.eval.getImpl());
    EXPECT_EQ(shapeOf(la), c.shape);
    EXPECT_EQ(la->getSubKind(), c.subKind) << c.shape;
  }
  auto* chooser = new (env.getImpl()) FirstChooser(env.getImpl());
  EXPECT_EQ(shapeOf(phases.extractVarChooser(chooser)), "CustomVarChooser()");
}

TEST_F(SearchPhaseTest, EvaluatorMakersCheckTheirArrays) {
  KivIntArray two(env, 2);
  KivNumArray one(env, 1);
  KivIntVarArray withEmpty = vars({x});
  withEmpty.add(KivIntVar());
  // Exactly one of the two texts is filled in each row; which one says what kind of exception is
  // expected as well as its message.
  const struct {
    std::function<void()> make;
    const char* emptyHandle;
    const char* exception;
  } cases[] = {
      {[&] { KivExplicitVarEval(env, KivIntVarArray(), two); }, "KivIntVarArray is a empty handle", ""},
      {[&] { KivExplicitVarEval(env, withEmpty, two); }, "Empty handle in KivIntVarArray", ""},
      {[&] {
         KivExplicitVarEval(env, vars({x, y}), KivIntArray());
       },
       "KivIntArray is a empty handle", ""},
      {[&] {
         KivExplicitVarEval(env, vars({x, y}), KivNumArray());
       },
       "KivNumArray is a empty handle", ""},
      {[&] {
         KivExplicitVarEval(env, vars({x, y}), one);
       },
       "", "Explicit variable evaluator: arrays sizes do not match"},
      {[&] { KivExplicitVarEval(env, vars({x}), two); }, "", "Explicit variable evaluator: arrays sizes do not match"},
      {[&] { KivVarIndex(env, KivIntVarArray()); }, "KivIntVarArray is a empty handle", ""},
      {[&] { KivVarIndex(env, withEmpty); }, "Empty handle in KivIntVarArray", ""},
      {[&] { KivExplicitValueEval(env, KivIntArray(), two); }, "KivIntArray is a empty handle", ""},
      {[&] { KivExplicitValueEval(env, two, KivNumArray()); }, "KivNumArray is a empty handle", ""},
      {[&] { KivExplicitValueEval(env, two, one); }, "", "Explicit value evaluator: arrays sizes do not match"},
      {[&] { KivValueIndex(env, KivIntArray()); }, "KivIntArray is a empty handle", ""},
  };
  for (const auto& c : cases) {
    // An empty handle is reported as KivCP::EmptyHandle, a size mismatch as the base class.
    bool emptyHandle = false;
    // EmptyHandle has to be caught before its base class, or the second handler would take every
    // exception and the flag would stay false.
    try {
      c.make();
    } catch (const KivCP::EmptyHandle&) {
      emptyHandle = true;
    } catch (const KivCP::Exception&) {
    }
    // The first character of the text decides: a zero there means an empty string, so the row
    // expects a size mismatch.
    EXPECT_EQ(emptyHandle, *c.emptyHandle != 0);
    // The maker runs a second time here to get its message, so a row's function must raise the
    // same exception on every call.
    EXPECT_EQ(messageOf<KivCP::Exception>(c.make), *c.emptyHandle ? c.emptyHandle : c.exception);
  }
}

TEST_F(SearchPhaseTest, EvaluatorTableFindsNamesWithoutRegardToCase) {
  const ZovEvalList& table = *cp->getEvalList();
  // The positions below depend on the order of the table, so an entry added in the middle moves
  // the ones after it.
  ASSERT_EQ(table.getSize(), 32);
  // Gives the 1-based position of the entry found, or 0 when there is none. Entries are compared
  // by address, so a lookup has to return the table's own entry and not a copy; a null result
  // matches no entry and falls through to 0.
  auto position = [&](const char* name, std::initializer_list<KivInt> kinds) -> KivInt {
    const ZovEvalList::EvalInfo* entry = table.findEvalInfo(name, kinds.begin(), static_cast<KivInt>(kinds.size()));
    for (KivInt i = 0; i < table.getSize(); ++i)
      if (table.getEntry(i) == entry) return i + 1;
    return 0;
  };
  using K = ZovEvalList;
  EXPECT_EQ(position("DOMAINSIZE", {}), 1);
  EXPECT_EQ(position("domainsize", {}), 1);
  // The name alone is not enough: the argument kinds must match in number and type. domainSize
  // takes none, so a single Integer finds nothing.
  EXPECT_EQ(position("domainSize", {K::Integer}), 0);
  EXPECT_EQ(position("explicitVarEval", {K::IntVarArray, K::IntArray}), 15);
  EXPECT_EQ(position("explicitVarEval", {K::IntVarArray, K::IntArray, K::Number}), 16);
  // Kinds are compared exactly. The entry at 16 has a Number as its third argument, and an Integer
  // in that place is not converted.
  EXPECT_EQ(position("explicitVarEval", {K::IntVarArray, K::IntArray, K::Integer}), 0);
  EXPECT_EQ(position("localImpact", {}), 10);
  EXPECT_EQ(position("LocalImpact", {K::Integer}), 11);
  EXPECT_EQ(position("varIndex", {K::IntVarArray}), 19);
  EXPECT_EQ(position("value", {}), 21);
  EXPECT_EQ(position("valueIndex", {K::IntArray, K::Integer}), 32);
  EXPECT_EQ(position("domainSizes", {}), 0);
  // Asks only whether the name occurs, whatever its arguments are, and again without regard to
  // case.
  EXPECT_TRUE(table.hasEvalInfo("EXPLICITVALUEEVAL"));
  EXPECT_FALSE(table.hasEvalInfo("randomVar"));

  // Making through entries: kinds and their evaluators.
  ZovEvalArgument none[1] = {};
  const ZovEvalList::EvalInfo* local = table.findEvalInfo("localImpact", nullptr, 0);
  // The entry describes a variable evaluator, so asking it for a value evaluator gives an empty
  // handle.
  EXPECT_TRUE(local->makeValueEval(env, none).isEmpty());
  auto* impact = static_cast<KivVarLocalImpactI*>(local->makeVarEval(env, none).getImpl());
  EXPECT_EQ(impact->getDepth(), -1);
  ZovEvalArgument depth[1];
  // Each argument goes into the member that fits its declared kind: integer for Integer, number
  // for Number, array for the arrays. The entry reads them by position, so the order here has to
  // follow that of the kinds.
  depth[0].integer = 6;
  const KivInt intKind = K::Integer;
  EXPECT_EQ(static_cast<KivVarLocalImpactI*>(
                table.findEvalInfo("localImpact", &intKind, 1)->makeVarEval(env, depth).getImpl())
                ->getDepth(),
            6);
  KivIntArray evaluations(env, 0);
  evaluations.add(4);
  ZovEvalArgument explicitArgs[3];
  explicitArgs[0].array = vars({y}).getImpl();
  explicitArgs[1].array = evaluations.getImpl();
  explicitArgs[2].number = 2.5;
  const KivInt kinds[] = {K::IntVarArray, K::IntArray, K::Number};
  const ZovEvalList::EvalInfo* entry = table.findEvalInfo("explicitvareval", kinds, 3);
  EXPECT_EQ(entry->getKind(), ZovEvalList::VarEval);
  // The entry was found by its lower-case name and builds a working evaluator from the three
  // arguments. The default of 2.5 is not part of the shape.
  EXPECT_EQ(shapeOf(phases.extractVarEval(entry->makeVarEval(env, explicitArgs).getImpl())),
            "ExplicitVarEval(ObjectArray(y), [4])");
  KivInt listed = 0;
  // The iterator has to visit as many entries as getSize() reports.
  for (ZovEvalList::Iterator it(table); it.ok(); ++it) ++listed;
  EXPECT_EQ(listed, 32);
}

TEST_F(SearchPhaseTest, ImpactEvaluatorsAreRecognised) {
  auto smallest = [&](ZovLaObject* e) { return ZovLaSelectSmallest::make(&la, e, 0, 0.0); };
  // Among the variable evaluators, sub-kinds 4, 6 and 7 and the local impact need impacts; among
  // the value evaluators, 1 and 3 do. Being named after impacts is not enough: sub-kind 8, which
  // KivImpactOfLastBranch converts to, and value sub-kind 5, from KivValueLocalImpact, do not need
  // them.
  const struct {
    ZovLaObject* selectors;
    bool needs;
  } cases[] = {
      {smallest(ZovLaIntVarEval::make(&la, 1)), false},     {smallest(ZovLaIntVarEval::make(&la, 4)), true},
      {smallest(ZovLaIntVarEval::make(&la, 5)), false},     {smallest(ZovLaIntVarEval::make(&la, 6)), true},
      {smallest(ZovLaIntVarEval::make(&la, 7)), true},      {smallest(ZovLaIntVarEval::make(&la, 8)), false},
      {smallest(ZovLaVarLocalImpact::make(&la, -1)), true}, {smallest(ZovLaIntValueEval::make(&la, 1)), true},
      {smallest(ZovLaIntValueEval::make(&la, 2)), false},   {smallest(ZovLaIntValueEval::make(&la, 3)), true},
      {smallest(ZovLaIntValueEval::make(&la, 5)), false},   {ZovLaSelectRandomVar::make(&la), false},
  };
  for (const auto& c : cases) EXPECT_EQ(KivCPUsesImpactEvaluator(c.selectors), c.needs) << shapeOf(c.selectors);
  // Only the last of the three needs impacts. With a count of 3 the search through the list must
  // reach it, and with 2 it is left out, so the answer changes.
  ZovLaObject* list[] = {cases[0].selectors, cases[11].selectors, cases[7].selectors};
  EXPECT_TRUE(KivCPUsesImpactEvaluator(la.makeValueSelectorArray(3, list)));
  EXPECT_FALSE(KivCPUsesImpactEvaluator(la.makeVarSelectorArray(2, list)));
}

TEST_F(SearchPhaseTest, ChecksOfConvertedPhases) {
  ZovLaObject* xs[] = {extract(x), extract(y)};
  ZovLaObject* vars2 = ZovLaObjectArray::make(&la, 2, xs);
  const double evaluations[] = {1, 2};
  const double three[] = {1, 2, 3};
  // Wraps an evaluator in a largest selector without checking that it is a variable evaluator; the
  // rows for 203 and 204 use this to build phases with the wrong kind.
  auto var = [&](ZovLaObject* e) { return ZovLaSelectLargest::make(&la, e, 0, 0.0); };
  ZovLaObject* valueSmallest = ZovLaSelectSmallest::make(&la, ZovLaIntValueEval::make(&la, 0), 0, 0.0);
  // Meant for a list of value selectors: the first is valid there, the second holds a variable
  // evaluator and is the one reported.
  ZovLaObject* randomAndVarEval[] = {ZovLaSelectRandomValue::make(&la), var(ZovLaIntVarEval::make(&la, 1))};
  ZovLaObject* constant = ZovLaConstant::make(&la, 3);
  ZovLaObject* withConstant[] = {extract(x), constant};
  const struct {
    ZovLaSearchPhase* phase;
    std::vector<std::int64_t> ids;
  } cases[] = {
      // An explicit evaluator without variables in a phase without variables.
      {ZovLaSearchPhase::makeWithChoosers(
           &la, var(ZovLaExplicitVarEval::make(&la, ZovLaFloatArray::make(&la, 2, evaluations), 0)), valueSmallest),
       {209}},
      // The same in a phase over two variables, then over a different count.
      {ZovLaSearchPhase::make(&la, vars2,
                              var(ZovLaExplicitVarEval::make(&la, ZovLaFloatArray::make(&la, 2, evaluations), 0)),
                              valueSmallest),
       {}},
      {ZovLaSearchPhase::make(&la, vars2, var(ZovLaExplicitVarEval::make(&la, ZovLaFloatArray::make(&la, 3, three), 0)),
                              valueSmallest),
       {209}},
      // Own variables of another count, one of them not a variable: 209 then 201.
      {ZovLaSearchPhase::make(&la, vars2,
                              var(ZovLaExplicitVarEval::makeWithArray(&la, ZovLaObjectArray::make(&la, 2, withConstant),
                                                                      ZovLaFloatArray::make(&la, 3, three), 0)),
                              valueSmallest),
       {209, 201}},
      // A random value selector and a largest over a variable evaluator: 204 once.
      {ZovLaSearchPhase::makeWithChoosers(&la, ZovLaSelectRandomVar::make(&la),
                                          la.makeValueSelectorArray(2, randomAndVarEval)),
       {204}},
      // A value evaluator where a variable evaluator is expected; not a selector at all.
      {ZovLaSearchPhase::makeWithChoosers(&la, var(ZovLaIntValueEval::make(&la, 0)), valueSmallest), {203}},
      {ZovLaSearchPhase::makeWithChoosers(&la, constant, constant), {202, 202}},
      // Variables that are not variables.
      {ZovLaSearchPhase::makeForIntExprs(&la, ZovLaObjectArray::make(&la, 2, withConstant)), {201}},
  };
  // Whole vectors are compared, so a missing id, a repeated one or another order fails. Three
  // evaluations for two variables give 209. When the evaluator has its own array with a constant
  // in it, the count is reported first and the element, 201, after it. A constant in both chooser
  // places gives 202 twice.
  for (const auto& c : cases) EXPECT_EQ(diagnostics(c.phase), c.ids) << shapeOf(c.phase);
}

TEST_F(SearchPhaseTest, PhaseListInForceIsConvertedAndChecked) {
  KivSearchPhaseArray first(env, 0);
  KivSearchPhaseArray second(env, 0);
  KivSearchPhase overX(env, vars({x}));
  KivSearchPhase overYZ(env, vars({y, z}));
  first.add(overX);
  ZovLaPtrArray converted;
  // The second list is still empty at this call, so only the phase over x is converted.
  KivCPConvertSearchPhases(cp, first.getImpl(), second.getImpl(), converted);
  second.add(overYZ);
  second.add(overX);
  KivCPConvertSearchPhases(cp, first.getImpl(), second.getImpl(), converted);
  // One phase from the first list and two from the second, in that order. The result of the
  // earlier call is replaced: had the second call appended to it, there would be 4.
  ASSERT_EQ(converted.size, 3);
  EXPECT_EQ(shapeOf(converted[0]), "SearchPhase(ObjectArray(x))");
  EXPECT_EQ(shapeOf(converted[1]), "SearchPhase(ObjectArray(y, z))");
  EXPECT_TRUE(converted[1]->isAdded());
  // A phase of the interface with an explicit evaluator passes its check.
  KivSearchPhaseArray bad(env, 0);
  KivSearchPhase explicitWithoutVars(
      env, KivIntVarChooser(KivSelectSmallest(KivExplicitVarEval(env, vars({x, y}), KivIntArray(env, 2)))),
      KivIntValueChooser(KivSelectSmallest(KivValue(env))));
  bad.add(explicitWithoutVars);
  // A null second list is accepted and adds nothing. Two variables and two evaluations agree, so
  // the check reports no error that would be raised.
  EXPECT_NO_THROW(KivCPConvertSearchPhases(cp, bad.getImpl(), nullptr, converted));
  converted.release();
  // overX stands in both lists but is ended once, through its own handle.
  for (KivSearchPhase* p : {&overX, &overYZ, &explicitWithoutVars}) p->end();
}

TEST_F(SearchPhaseTest, ExplicitEvaluationsFollowThePhaseVariables) {
  auto array = [&](std::initializer_list<const KivIntVar*> list) {
    std::vector<ZovLaObject*> objects;
    for (const KivIntVar* v : list) objects.push_back(extract(*v));
    return ZovLaObjectArray::make(&la, static_cast<std::int64_t>(objects.size()), objects.data());
  };
  ZovLaObject* phaseVars = array({&z, &x, &y});
  // y listed twice takes its first evaluation; z is not listed and takes the default.
  const double listed[] = {4, 5, 6};
  // Walking the phase variables z, x, y gives -2, 5, 4: z is missing from the list and has the
  // default, x is second with 5, and y has 4 from its first place, not 6 from its third.
  ZovLaObject* e =
      ZovLaExplicitVarEval::makeWithArray(&la, array({&y, &x, &y}), ZovLaFloatArray::make(&la, 3, listed), -2);
  ZovLaArray<double> out;
  ZovEvalList& table = *cp->getEvalList();
  table.makeExplicitEvaluations(phaseVars, e, out);
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{-2, 5, 4}));
  // Here the evaluation is the variable's position in the index array x, z. For z, x, y that gives
  // 1, 0 and the default -1. The same output array is used again, so each call must replace what
  // it holds.
  table.makeIndexEvaluations(phaseVars, ZovLaVarIndex::makeForArray(&la, array({&x, &z}), -1), out);
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{1, 0, -1}));
  // Without phase variables there is nothing to evaluate, and the three old entries must be gone.
  table.makeIndexEvaluations(nullptr, ZovLaVarIndex::make(&la, -1), out);
  EXPECT_EQ(out.size, 0);
}

TEST_F(SearchPhaseTest, EngineChoosersDescribedFromLaChoosers) {
  ZovLaObject* xs[] = {extract(x), extract(y), extract(z)};
  ZovLaObject* phaseVars = ZovLaObjectArray::make(&la, 3, xs);
  const double scores[] = {3, 1, 2};
  ZovLaObject* explicitEval =
      ZovLaExplicitVarEval::makeWithArray(&la, phaseVars, ZovLaFloatArray::make(&la, 3, scores), 0);
  ZovEvalList& table = *cp->getEvalList();
  using F = ZovFilterSpec;
  // Explicit first: consumed, its scores negated for a largest selector; the same selector second
  // is an ordinary explicit filter.
  ZovLaObject* largestExplicit = ZovLaSelectLargest::make(&la, explicitEval, 0, 0.0);
  ZovLaObject* sizeTolerance = ZovLaSelectSmallest::make(&la, ZovLaIntVarEval::make(&la, 1), 1, 0.1);
  ZovLaObject* firstList[] = {largestExplicit, sizeTolerance, ZovLaSelectRandomVar::make(&la)};
  ZovChooserSpec first = table.describeVarChooser(la.makeVarSelectorArray(3, firstList), phaseVars);
  EXPECT_TRUE(first.explicitFirst);
  // Negating 3, 1, 2 to -3, -1, -2 turns "largest first" into "smallest first", so the engine
  // needs one direction only: x with 3 is still preferred.
  EXPECT_EQ(first.firstEvaluations, (std::vector<double>{-3, -1, -2}));
  // Three selectors leave two filters, because the explicit one at the front is held in
  // firstEvaluations instead.
  ASSERT_EQ(first.filters.size(), 2u);
  EXPECT_EQ(first.filters[0].kind, F::Builtin);
  EXPECT_STREQ(first.filters[0].name, "DomainSize");
  EXPECT_TRUE(first.filters[0].minimize);
  EXPECT_EQ(first.filters[0].mode, 1);
  // Exact comparison is fine, as the number is passed on without any arithmetic.
  EXPECT_EQ(first.filters[0].number, 0.1);
  EXPECT_EQ(first.filters[1].kind, F::Random);
  ZovLaObject* secondList[] = {sizeTolerance, largestExplicit};
  ZovChooserSpec second = table.describeVarChooser(la.makeVarSelectorArray(2, secondList), phaseVars);
  EXPECT_FALSE(second.explicitFirst);
  ASSERT_EQ(second.filters.size(), 2u);
  EXPECT_EQ(second.filters[1].kind, F::Explicit);
  EXPECT_FALSE(second.filters[1].minimize);
  // In second place the scores stay as given, and the direction is kept in minimize, which is
  // false for a largest selector.
  EXPECT_EQ(second.filters[1].evaluations, (std::vector<double>{3, 1, 2}));
  // Single selectors: a largest by domain size with a minimum number, a local impact, a pruning
  // evaluator with the selector's argument count.
  const struct {
    // A spec is described from a single selector here, without a list around it; that must give
    // one filter, just as a list of one would.
    ZovLaObject* selector;
    F::Kind kind;
    const char* name;
    std::int64_t parameter;
  } single[] = {
      {ZovLaSelectLargest::make(&la, ZovLaIntVarEval::make(&la, 1), 2, 2.5), F::Builtin, "DomainSize", 0},
      {ZovLaSelectSmallest::make(&la, ZovLaVarLocalImpact::make(&la, 3), 0, 0.0), F::LocalImpact, "VarLocalImpact", 3},
      {ZovLaSelectSmallest::make(&la, ZovLaIntVarEval::make(&la, 15), 0, 0.0), F::Builtin, "Dichotomy", 1},
      {ZovLaSelectSmallest::make(&la, ZovLaIntVarEval::make(&la, 13), 0, 0.0), F::Builtin, "RegretOnMin", 0},
      {ZovLaSelectSmallest::make(&la, ZovLaVarIndex::makeForArray(&la, phaseVars, -1), 0, 0.0), F::Explicit,
       "ExplicitVarEval", 0},
      {ZovLaConstant::make(&la, 1), F::None, nullptr, 0},
  };
  for (const auto& c : single) {
    ZovChooserSpec spec = table.describeVarChooser(c.selector, phaseVars);
    // Holds for the constant too: something that is no selector still gives one filter, with kind
    // None and no name, instead of an empty list.
    ASSERT_EQ(spec.filters.size(), 1u);
    EXPECT_EQ(spec.filters[0].kind, c.kind);
    // The name can be null, and a std::string must not be built from a null pointer, so null is
    // compared as "".
    EXPECT_EQ(spec.filters[0].name ? std::string(spec.filters[0].name) : "", c.name ? c.name : "");
    EXPECT_EQ(spec.filters[0].parameter, c.parameter);
  }
  // Described once more because the loop does not look at mode and number: 2 is the minimum-number
  // mode and 2.5 its number.
  EXPECT_EQ(table.describeVarChooser(single[0].selector, phaseVars).filters[0].mode, 2);
  EXPECT_EQ(table.describeVarChooser(single[0].selector, phaseVars).filters[0].number, 2.5);
  // A list without selectors gives no filters at all, unlike the constant above.
  EXPECT_TRUE(table.describeVarChooser(la.makeVarSelectorArray(0, nullptr), phaseVars).filters.empty());
  auto* chooser = new (env.getImpl()) FirstChooser(env.getImpl());
  // The spec hands back the user's own chooser by pointer, so it is the same object and not a
  // copy.
  EXPECT_EQ(table.describeVarChooser(ZovLaCustomVarChooser::make(&la, chooser), phaseVars).custom, chooser);

  // Value choosers: explicit values, value index, built-in, random.
  const std::int64_t values[] = {8, 2};
  const double valueScores[] = {0.5, 0.25};
  ZovLaObject* valueList[] = {
      ZovLaSelectSmallest::make(&la,
                                ZovLaExplicitValueEval::make(&la, ZovLaIntArray::make(&la, 2, values),
                                                             ZovLaFloatArray::make(&la, 2, valueScores), 7),
                                0, 0.0),
      ZovLaSelectLargest::make(&la, ZovLaValueIndex::make(&la, ZovLaIntArray::make(&la, 2, values), -1), 0, 0.0),
      ZovLaSelectSmallest::make(&la, ZovLaIntValueEval::make(&la, 0), 0, 0.0), ZovLaSelectRandomValue::make(&la)};
  ZovChooserSpec v = table.describeValueChooser(la.makeValueSelectorArray(4, valueList));
  ASSERT_EQ(v.filters.size(), 4u);
  EXPECT_EQ(v.filters[0].values, (std::vector<std::int64_t>{8, 2}));
  EXPECT_EQ(v.filters[0].evaluations, (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(v.filters[0].defaultEvaluation, 7);
  // For a value index the evaluations are the positions in the list: 8 has 0 and 2 has 1. A value
  // outside the list has the default, -1.
  EXPECT_EQ(v.filters[1].evaluations, (std::vector<double>{0, 1}));
  EXPECT_EQ(v.filters[1].defaultEvaluation, -1);
  EXPECT_FALSE(v.filters[1].minimize);
  EXPECT_STREQ(v.filters[2].name, "ValueItself");
  EXPECT_EQ(v.filters[3].kind, F::Random);
}

TEST(PhaseGoalName, NamesOfPhaseGoals) {
  const struct {
    const char* phase;
    bool hasStrategy;
    const char* strategy;
    const char* name;
  } cases[] = {
      {nullptr, false, nullptr, "(?-[User strategy])"},
      {nullptr, true, "Std-", "(?-Std-)"},
      {"queens", true, nullptr, "(queens-[Unknown strategy])"},
      {"p", true, "Std- /NoRandom /Reverse", "(p-Std- /NoRandom /Reverse)"},
  };
  // A missing phase name prints as "?". The flag is looked at before the text: without a strategy
  // the name says "[User strategy]", and a strategy whose text is null says "[Unknown strategy]".
  // Otherwise the text is copied as it is, spaces and slashes included.
  for (const auto& c : cases) EXPECT_EQ(ZovPhaseGoalName(c.phase, c.hasStrategy, c.strategy), c.name);
}

}  // namespace
