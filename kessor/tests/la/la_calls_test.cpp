/*
 * Checks the makers of the operator classes against one small model: which operands they store and
 * in what order, which arguments they refuse and with which message, and who owns the storage
 * behind them. Most tests list made objects in a table and then walk it, comparing fields. Since a
 * table's calls all run while it is initialised, tests that expect errors follow the message
 * manager's list with a separate index. The ownership tests add or remove an object, collect
 * garbage and then look at the model's record of live storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "la_test_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_search.h"

namespace {

// Each test gets its own manager, model and three variables, so error positions and user counts
// start afresh.
class LaCalls : public ::testing::Test {
protected:
  // Declared before the model, which is given its address and is destroyed ahead of it.
  ZovMessageManager messages{nullptr, 2};
  CountingModel model{&messages};
  // The variables are made in the order x, y, z, and the tests on operand order depend on it: x
  // has the lowest index, z the highest.
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "x");
  ZovLaIntVar* y = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "y");
  ZovLaIntVar* z = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "z");

  ZovLaObjectArray* array(std::vector<ZovLaObject*> items) {
    return ZovLaObjectArray::make(&model, static_cast<std::int64_t>(items.size()), items.data());
  }
  ZovLaIntArray* ints(std::vector<std::int64_t> values) {
    return ZovLaIntArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
  // An empty vector passes count 0 with a data pointer that may be null; the piecewise linear test
  // relies on such arrays being made.
  ZovLaFloatArray* floats(std::vector<double> values) {
    return ZovLaFloatArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
  // Ids of the errors reported so far.
  std::vector<std::int64_t> errorIds() const {
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 0; i < messages.getErrors().size(); ++i) ids.push_back(messages.getErrors().get(i).id);
    return ids;
  }
};

// Which operator classes reorder their two operands.
TEST_F(LaCalls, CommutativeMakersPutTheLowerIndexFirst) {
  struct Case {
    const char* what;
    ZovLaObject* made;
    ZovLaObject* first;
    ZovLaObject* second;
    int opCode;
  };
  // The operands are handed over in descending order, so a reordering maker shows up as x before
  // y, and one that keeps the order as y before x. The row for Plus of x with itself must stay at
  // index 8, because the check after the loop picks it by number.
  const Case cases[] = {
      {"Equal", ZovLaEqual::make(&model, y, x), x, y, ZovLaOp_Equal},
      {"Diff", ZovLaDiff::make(&model, z, x), x, z, ZovLaOp_Diff},
      {"And", ZovLaAnd::make(&model, z, y), y, z, ZovLaOp_And},
      {"Or", ZovLaOr::make(&model, y, x), x, y, ZovLaOp_Or},
      {"Plus", ZovLaPlus::make(&model, y, x), x, y, ZovLaOp_Plus},
      {"Times", ZovLaTimes::make(&model, y, x), x, y, ZovLaOp_Times},
      {"BinaryMin", ZovLaBinaryMin::make(&model, y, x), x, y, ZovLaOp_BinaryMin},
      {"BinaryMax", ZovLaBinaryMax::make(&model, y, x), x, y, ZovLaOp_BinaryMax},
      {"Plus of one operand twice", ZovLaPlus::make(&model, x, x), x, x, ZovLaOp_Plus},
      {"Equal in order", ZovLaEqual::makeInOrder(&model, y, x), y, x, ZovLaOp_Equal},
      {"Times in order", ZovLaTimes::makeInOrder(&model, y, x), y, x, ZovLaOp_Times},
      {"Less", ZovLaLess::make(&model, y, x), y, x, ZovLaOp_Less},
      {"GreaterOrEqual", ZovLaGreaterOrEqual::make(&model, y, x), y, x, ZovLaOp_GreaterOrEqual},
      {"Minus", ZovLaMinus::make(&model, y, x), y, x, ZovLaOp_Minus},
      {"IfThen", ZovLaIfThen::make(&model, y, x), y, x, ZovLaOp_IfThen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->getOpCode(), c.opCode);
    // None of these makers takes a sub-kind, so it stays 0.
    EXPECT_EQ(c.made->getSubKind(), 0);
    ASSERT_EQ(c.made->getArgumentCount(), 2);
    EXPECT_EQ(c.made->getArgument(0), c.first);
    EXPECT_EQ(c.made->getArgument(1), c.second);
  }
  // Every made call is a user of its operands, once per position.
  EXPECT_EQ(std::count(x->getUsers(), x->getUsers() + x->getUserCount(), cases[8].made), 2);
}

TEST_F(LaCalls, OperandCountsAndOwnFields) {
  // One array serves as several operands of the same call, which is allowed: Pack gets xs twice
  // and still counts it as two operands.
  ZovLaObject* xs = array({x, y, z});
  ZovLaObject* sizes = ints({1, 2, 3});
  struct Case {
    const char* what;
    ZovLaObject* made;
    int opCode;
    std::int64_t operands;
  };
  ZovLaSequence* sequence = ZovLaSequence::make(&model, 1, 2, 3, xs, sizes, xs);
  ZovLaSpread* spread = ZovLaSpread::make(&model, xs, y, z);
  ZovLaCount* count = ZovLaCount::make(&model, xs, 4);
  ZovLaRange* range = ZovLaRange::make(&model, x, 1.5, 7.25);
  ZovLaNotRange* notRange = ZovLaNotRange::make(&model, x, -1, 2);
  ZovLaStandardDeviation* deviation = ZovLaStandardDeviation::make(&model, xs, 2, 5);
  ZovLaAbstraction* abstraction = ZovLaAbstraction::make(&model, xs, xs, sizes, -7);
  // The counts cover objects only. Sequence takes three integers and three arrays and has 3
  // operands; Count takes an array and the number 4 and has 1. An optional operand given as null
  // is not counted, so Pack has 3 without the used bins and 4 with them.
  const Case cases[] = {
      {"Pack without the used bins", ZovLaPack::make(&model, xs, xs, sizes, nullptr), ZovLaOp_Pack, 3},
      {"Pack with them", ZovLaPack::make(&model, xs, xs, sizes, z), ZovLaOp_Pack, 4},
      {"Distribute", ZovLaDistribute::make(&model, xs, xs), ZovLaOp_Distribute, 2},
      {"Distribute with values", ZovLaDistribute::makeWithValues(&model, xs, sizes, xs), ZovLaOp_Distribute, 3},
      {"Sequence", sequence, ZovLaOp_Sequence, 3},
      {"Spread", spread, ZovLaOp_Spread, 3},
      {"Count", count, ZovLaOp_Count, 1},
      {"Range", range, ZovLaOp_Range, 1},
      {"NotRange", notRange, ZovLaOp_NotRange, 1},
      {"StandardDeviation", deviation, ZovLaOp_StandardDeviation, 1},
      {"Abstraction", abstraction, ZovLaOp_Abstraction, 3},
      {"TableElement", ZovLaTableElement::make(&model, x, sizes, y), ZovLaOp_TableElement, 3},
      {"Conditional", ZovLaConditional::make(&model, x, y, z), ZovLaOp_Conditional, 3},
      {"Alldiff", ZovLaAlldiff::make(&model, xs), ZovLaOp_Alldiff, 1},
      {"Not", ZovLaNot::make(&model, x), ZovLaOp_Not, 1},
      {"ScalProd", ZovLaScalProd::make(&model, floats({1, 2, 3}), xs), ZovLaOp_ScalProd, 2},
      {"SelectRandomVar", ZovLaSelectRandomVar::make(&model), ZovLaOp_SelectRandomVar, 0},
      {"BinarySPEqual", ZovLaBinarySPEqual::make(&model, sizes, xs, 6), ZovLaOp_BinarySPEqual, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->getOpCode(), c.opCode);
    EXPECT_EQ(c.made->getArgumentCount(), c.operands);
    // With no operands there is no argument array at all, so a caller must go by the count before
    // reading through the pointer.
    if (c.operands == 0) {
      EXPECT_EQ(c.made->getArguments(), nullptr);
    }
    // Making an object does not add it to the model; that takes a separate addObject call.
    EXPECT_FALSE(c.made->isAdded() || c.made->isKept());
  }
  // The plain integer parameters in signature order, as the catalog's checks read them.
  EXPECT_EQ(sequence->getPlainInt(0), 1);
  EXPECT_EQ(sequence->getPlainInt(2), 3);
  // Sequence has three plain integers, at positions 0 to 2; asking beyond them gives 0 instead of
  // failing.
  EXPECT_EQ(sequence->getPlainInt(3), 0);
  EXPECT_EQ(count->getPlainInt(0), 4);
  EXPECT_EQ(abstraction->getValue(), -7);
  // The bounds of Range are floating-point, so they are not plain integers and position 0 gives 0,
  // even though the lower bound is 1.5.
  EXPECT_EQ(range->getPlainInt(0), 0);
  EXPECT_EQ(range->getLower(), 1.5);
  EXPECT_EQ(range->getUpper(), 7.25);
  EXPECT_EQ(notRange->getLower(), -1);
  EXPECT_EQ(deviation->getSecond(), 5);
  // Spread keeps its operands in its own fields too.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(spread->getField(k), spread->getArgument(k));
  // The size reported is that of the concrete class, its own fields included, and not that of the
  // base.
  EXPECT_EQ(sequence->getSize(), sizeof(ZovLaSequence));
  EXPECT_EQ(range->getSize(), sizeof(ZovLaRange));
}

// The two arrays of these calls must have equal length. On a mismatch the maker returns null and
// reports error 226, naming the first array's length and then the second's.
TEST_F(LaCalls, SizeCheckedMakersOfTheModel) {
  ZovLaObject* two = array({x, y});
  ZovLaObject* three = array({x, y, z});
  struct Case {
    const char* what;
    ZovLaObject* made;
    const char* text;  // null: built
  };
  const std::int64_t before = messages.getNbErrors();
  // All seven calls run here, before the loop. The four refused ones leave their reports in row
  // order, so a refused row that is moved takes its report along with it.
  const Case cases[] = {
      {"general scalar product", model.makeGeneralScalProd(two, three),
       "Sizes of parameter arrays does not match: 2, 3."},
      {"lexicographic", model.makeLexicographic(three, two), "Sizes of parameter arrays does not match: 3, 2."},
      {"integer scalar product", model.makeScalProd(ints({1, 2, 3}), two),
       "Sizes of parameter arrays does not match: 3, 2."},
      {"float scalar product", model.makeScalProd(floats({1.5}), three),
       "Sizes of parameter arrays does not match: 1, 3."},
      {"general scalar product of equal sizes", model.makeGeneralScalProd(two, two), nullptr},
      {"lexicographic of equal sizes", model.makeLexicographic(two, two), nullptr},
      {"float scalar product of equal sizes", model.makeScalProd(floats({1.5, 2}), two), nullptr},
  };
  // Position of the next report to be matched. It moves on only for refused rows, and at the end
  // it must equal the error count, which shows that the accepted rows reported nothing.
  std::int64_t reported = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text) {
      EXPECT_EQ(c.made, nullptr);
      ASSERT_LT(reported, messages.getNbErrors());
      EXPECT_EQ(messages.getErrors().get(reported).id, 226);
      EXPECT_EQ(messages.getErrors().get(reported).text, c.text);
      ++reported;
    } else {
      ASSERT_NE(c.made, nullptr);
      EXPECT_EQ(c.made->getArgumentCount(), 2);
    }
  }
  EXPECT_EQ(messages.getNbErrors(), reported);
}

// The type code stays unknown after making, unlike that of a custom constraint, which is a boolean
// expression from the start.
TEST_F(LaCalls, BinaryScalarProductEqualityIsLeftUntyped) {
  ZovLaBinarySPEqual* e = ZovLaBinarySPEqual::make(&model, ints({1, 1}), array({x, y}), 1);
  EXPECT_EQ(e->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(e->getConstant(), 1);
}

// An extractor that counts its copies and destructions.
class CountingExtractor : public ZovLaCustomConstraintExtractor {
public:
  // The counter belongs to the test and must outlive every extractor, copies included.
  explicit CountingExtractor(int* destroyed) : destroyed_(destroyed) {}
  ~CountingExtractor() override { ++*destroyed_; }
  ZovKSRConstraintI* extract(KivCPI*, ZovLaObject*) override { return nullptr; }
  std::uint64_t getSize() const override { return sizeof(CountingExtractor); }
  // The copy is built in the target model's storage and shares the counter, so destroying a
  // clone's extractor is counted together with the source's.
  ZovLaCustomConstraintExtractor* copyInto(ZovLaModel& target) const override {
    return ::new (target.allocate(sizeof(CountingExtractor))) CountingExtractor(destroyed_);
  }

private:
  int* destroyed_;
};

// The extractor lives in storage taken from the model and passes to the constraint, so it must be
// destroyed and its storage given back when the constraint is collected, not before.
TEST_F(LaCalls, CustomConstraintOwnsItsExtractor) {
  int destroyed = 0;
  void* firstStorage = nullptr;
  {
    auto* extractor = ::new (model.allocate(sizeof(CountingExtractor))) CountingExtractor(&destroyed);
    // This constraint is never added to the model, so the first collection takes it.
    ZovLaCustomConstraint* none = ZovLaCustomConstraint::make(&model, extractor, 0, nullptr, "custom");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getArgumentCount(), 0);
    EXPECT_EQ(none->getArguments(), nullptr);
    EXPECT_EQ(none->getTypeCode(), ZovLaType_BoolExpr);
    EXPECT_EQ(none->getExtractor(), extractor);
    // Kept as an address only, to look up in the live storage after the extractor is gone; it must
    // not be read through by then.
    firstStorage = extractor;
  }
  ZovLaObject* operands[] = {x, y};
  auto* second = ::new (model.allocate(sizeof(CountingExtractor))) CountingExtractor(&destroyed);
  ZovLaCustomConstraint* two = ZovLaCustomConstraint::make(&model, second, 2, operands);
  operands[0] = z;  // the caller's array is copied
  EXPECT_EQ(two->getArgument(0), x);
  EXPECT_EQ(two->getTypeCode(), ZovLaType_BoolExpr);
  // Being added protects this constraint from the first collection. So the count of destroyed
  // extractors is 1 after that, and reaches 2 only once the constraint has been removed and
  // garbage collected again.
  model.addObject(two);
  model.collectGarbage();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(model.live.count(firstStorage), 0u);
  EXPECT_EQ(model.live.count(second), 1u);
  model.removeObject(two);
  model.collectGarbage();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(model.live.count(second), 0u);
}

// Source and clone must not share an extractor, or deleting the clone would destroy the one the
// source still uses. The shared counter shows it: 1 after the clone is deleted, 2 after the
// source's constraint is collected.
TEST_F(LaCalls, ACloneOfACustomConstraintHasItsOwnExtractor) {
  int destroyed = 0;
  auto* extractor = ::new (model.allocate(sizeof(CountingExtractor))) CountingExtractor(&destroyed);
  ZovLaObject* operands[] = {x};
  ZovLaCustomConstraint* custom = ZovLaCustomConstraint::make(&model, extractor, 1, operands);
  model.addObject(custom);
  // The clone takes its storage from this allocator and not from the source model, so it must be
  // deleted through the same one.
  MallocAllocator heap;
  ZovLaModel* copy = model.clone(heap);
  ASSERT_NE(copy, nullptr);
  std::int64_t seen = 0;
  // The iterator is limited to one op code, and the cast in the loop depends on that.
  for (ZovLaModel::AddedObjectIterator it(*copy, ZovLaOp_CustomConstraint); it.ok(); ++it) {
    auto* c = static_cast<ZovLaCustomConstraint*>(*it);
    EXPECT_NE(c->getExtractor(), nullptr);
    EXPECT_NE(c->getExtractor(), extractor);
    EXPECT_EQ(c->getTypeCode(), ZovLaType_BoolExpr);
    ++seen;
  }
  // Guards against a loop that never ran, in which case none of the checks inside it would have
  // been made.
  EXPECT_EQ(seen, 1);
  ZovDeleteLaModel(heap, copy);
  EXPECT_EQ(destroyed, 1);
  model.removeObject(custom);
  model.collectGarbage();
  EXPECT_EQ(destroyed, 2);
}

TEST_F(LaCalls, ExoticObjectListComesFromTheModelAndIsCopiedForAClone) {
  ZovLaExoticObject* exotic = ZovLaExoticObject::make(&model, "exotic");
  ASSERT_NE(exotic, nullptr);
  EXPECT_EQ(exotic->getList().size, 0);
  // Filling the list before cloning makes it take a buffer, so that there is something to copy.
  for (ZovLaObject* o : {static_cast<ZovLaObject*>(x), static_cast<ZovLaObject*>(y)}) exotic->getList().push(o);
  model.addObject(exotic);
  MallocAllocator heap;
  ZovLaModel* copy = model.clone(heap);
  ASSERT_NE(copy, nullptr);
  bool found = false;
  for (ZovLaModel::AddedObjectIterator it(*copy, ZovLaOp_ExoticObject); it.ok(); ++it) {
    auto* e = static_cast<ZovLaExoticObject*>(*it);
    // Different buffers with equal sizes mean the contents were copied, so deleting the clone
    // leaves the source's list intact.
    EXPECT_NE(e->getList().buffer, exotic->getList().buffer);
    EXPECT_EQ(e->getList().size, 2);
    found = true;
  }
  EXPECT_TRUE(found);
  ZovDeleteLaModel(heap, copy);
  // Read after the last push, as growing a list can move its buffer. The address is then only
  // looked up, to see that the storage came from the model and goes when the object is collected.
  void* buffer = exotic->getList().buffer;
  EXPECT_EQ(model.live.count(buffer), 1u);
  model.removeObject(exotic);
  model.collectGarbage();
  EXPECT_EQ(model.live.count(buffer), 0u);
}

// Unlike the size checks of the scalar products, an empty array here is reported but does not stop
// the maker from returning an object.
TEST_F(LaCalls, PiecewiseLinearReportsEachEmptyArrayAndIsBuiltAnyway) {
  struct Case {
    std::vector<double> first, second;
    std::int64_t reports;
  };
  // Each empty array gives one report of its own, so two empty ones give 2. Arrays of lengths 1
  // and 2 together give none.
  const Case cases[] = {{{}, {1, 2}, 1}, {{1}, {}, 1}, {{}, {}, 2}, {{0}, {1, 2}, 0}};
  for (const Case& c : cases) {
    const std::int64_t before = messages.getNbErrors();
    ZovLaObject* slope = ZovLaSlopePiecewiseLinear::make(&model, x, floats(c.first), floats(c.second), 0, 1);
    ASSERT_NE(slope, nullptr);
    EXPECT_EQ(messages.getNbErrors() - before, c.reports);
    ZovLaObject* coordinate =
        ZovLaCoordinatePiecewiseLinear::make(&model, x, 0.5, floats(c.first), floats(c.second), 1.5);
    ASSERT_NE(coordinate, nullptr);
    // Counted from before the slope call, so both makers' reports are included: with both arrays
    // empty, 2 from the first and 2 from the second make 4.
    EXPECT_EQ(messages.getNbErrors() - before, 2 * c.reports);
    EXPECT_EQ(static_cast<ZovLaCoordinatePiecewiseLinear*>(coordinate)->getFirst(), 0.5);
  }
  // The manager is new for this test, so record 0 is the report of the first row's empty array.
  EXPECT_EQ(messages.getErrors().get(0).id, 147);
  EXPECT_EQ(messages.getErrors().get(0).text, "Empty array in the expression.");
}

TEST_F(LaCalls, ObjectiveChecksItsCriteria) {
  ZovLaObject* one = array({x});
  ZovLaObject* two = array({x, y});
  struct Case {
    int subKind;
    ZovLaObject* criteria;
    std::int64_t error;  // 0: built
    int builtSubKind;
  };
  // Sub-kinds 0 and 1 take exactly one criterion, either a bare expression or an array of one; the
  // others tried here need an array of at least two. So two criteria with sub-kind 0 give error
  // 260, and a bare x with sub-kind 2 gives 249.
  const Case cases[] = {
      {0, two, 260, 0}, {1, two, 260, 0}, {2, x, 249, 0}, {5, one, 249, 0}, {0, one, 0, 0},
      {1, x, 0, 1},     {0, x, 0, 0},     {3, two, 0, 3}, {4, two, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subKind);
    // Taken before the call so that a refusal can be shown to leave no object behind.
    const std::int64_t objects = model.liveObjects();
    const std::int64_t errors = messages.getNbErrors();
    // Set again in every round, because the maker uses it up whether it builds or refuses.
    model.setCurrentLocation(ZovLaLocation{"model.cpo", 3, 4, nullptr, -1});
    ZovLaObjective* objective = ZovLaObjective::make(&model, c.subKind, c.criteria, "cost");
    if (c.error) {
      EXPECT_EQ(objective, nullptr);
      EXPECT_EQ(model.liveObjects(), objects);
      ASSERT_EQ(messages.getNbErrors(), errors + 1);
      // The count from before the call is also the index of the record it added.
      const ZovMessageRecord& r = messages.getErrors().get(errors);
      EXPECT_EQ(r.id, c.error);
      EXPECT_EQ(r.text, c.error == 260 ? "Simple objective must have exactly 1 criteria."
                                       : "Multi objective must have at least 2 criteria.");
      EXPECT_EQ(r.location.line, 3);
    } else {
      ASSERT_NE(objective, nullptr);
      EXPECT_EQ(messages.getNbErrors(), errors);
      EXPECT_EQ(objective->getSubKind(), c.builtSubKind);
      EXPECT_EQ(objective->getArgument(0), c.criteria);
    }
    // The location does not stay for the next object.
    EXPECT_FALSE(model.getCurrentLocation().isKnown());
  }
  // The sub-kind is worked out from the two numbers and is not either of them: 1 and 2 give 5, 0
  // and 1 give 2.
  EXPECT_EQ(ZovLaObjective::makeWithKind(&model, 1, 2, two)->getSubKind(), 5);
  EXPECT_EQ(ZovLaObjective::makeWithKind(&model, 0, 1, two)->getSubKind(), 2);
  // A simple objective has only sub-kinds 0 and 1, so the 7 is stored as 1.
  EXPECT_EQ(ZovLaObjective::makeSimple(&model, 7, x)->getSubKind(), 1);
}

TEST_F(LaCalls, SearchPhaseForms) {
  ZovLaObject* xs = array({x, y});
  ZovLaObject* var = ZovLaSelectRandomVar::make(&model);
  ZovLaObject* value = ZovLaSelectRandomValue::make(&model);
  struct Case {
    const char* what;
    ZovLaSearchPhase* made;
    int subKind;
    std::vector<ZovLaObject*> operands;
  };
  // Absent operands are left out and not stored as null, so the count varies with the form. A
  // value chooser given without a variable chooser is dropped too, leaving just the expressions.
  const Case cases[] = {
      {"expressions", ZovLaSearchPhase::makeForIntExprs(&model, xs), 0, {xs}},
      {"choosers", ZovLaSearchPhase::makeWithChoosers(&model, var, value), 0, {var, value}},
      {"all three", ZovLaSearchPhase::make(&model, xs, var, value), 0, {xs, var, value}},
      {"expressions and a value chooser", ZovLaSearchPhase::make(&model, xs, nullptr, value), 0, {xs}},
      {"intervals without an array", ZovLaSearchPhase::makeForIntervals(&model, nullptr), 1, {}},
      {"intervals", ZovLaSearchPhase::makeForIntervals(&model, xs), 1, {xs}},
      {"sequences without an array", ZovLaSearchPhase::makeForSequences(&model, nullptr), 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->getSubKind(), c.subKind);
    EXPECT_EQ(argumentsOf(c.made), c.operands);
  }
}

TEST_F(LaCalls, EvaluatorsAndSelectors) {
  ZovLaIntVarEval* size = ZovLaIntVarEval::make(&model, 1);
  EXPECT_EQ(size->getSubKind(), 1);
  EXPECT_EQ(size->getArgumentCount(), 0);
  EXPECT_EQ(ZovLaIntValueEval::make(&model, 6)->getSubKind(), 6);
  EXPECT_EQ(ZovLaVarIndex::make(&model, -1)->getArgumentCount(), 0);
  // The -1 is the default value and not an operand; it is kept in the object's own field.
  EXPECT_EQ(ZovLaVarIndex::makeForArray(&model, array({x}), -1)->getDefault(), -1);
  EXPECT_EQ(ZovLaVarLocalImpact::make(&model, 12)->getPlainInt(0), 12);
  EXPECT_EQ(ZovLaExplicitVarEval::makeWithArray(&model, array({x}), floats({2}), 0.5)->getArgumentCount(), 2);
  EXPECT_EQ(ZovLaExplicitValueEval::make(&model, ints({1}), floats({2}), 3)->getDefault(), 3);

  // The integer argument ends up as the sub-kind, while 0.5 is a separate value.
  EXPECT_EQ(ZovLaSelectSmallest::make(&model, size, 3, 0.5)->getSubKind(), 3);
  struct Case {
    const char* what;
    ZovLaObject* made;
    std::int64_t error;
    const char* text;
  };
  // NaN compares false with everything, so it is neither lower than 1 nor negative, and the rows
  // below expect it to be accepted.
  const double nan = std::nan("");
  const std::int64_t before = messages.getNbErrors();
  // A leading number must be at least 1, so 0.5 and 0 are refused and 1 itself passes. A trailing
  // number must not be negative, so -0.5 is refused and 0 passes. The integer form is tried one
  // step outside each end of its range, with -1 and 256.
  const Case cases[] = {
      {"largest leading 0.5", ZovLaSelectLargest::makeWithLeadingValue(&model, 2, 0.5, size), 267,
       "Parameter 1 of function selectLargest cannot be lower than 1."},
      {"smallest leading 0", ZovLaSelectSmallest::makeWithMinimum(&model, 2, 0, size), 267,
       "Parameter 1 of function selectSmallest cannot be lower than 1."},
      {"largest trailing -0.5", ZovLaSelectLargest::makeWithTrailingValue(&model, 0, size, -0.5), 266,
       "Parameter 2 of function selectLargest cannot be negative."},
      {"smallest integer 256", ZovLaSelectSmallest::make(&model, size, 256, 1), 16,
       "Parameter 2 of function selectSmallest is out of required range [0, 255]."},
      {"smallest integer -1", ZovLaSelectSmallest::make(&model, size, -1, 1), 16,
       "Parameter 2 of function selectSmallest is out of required range [0, 255]."},
      {"largest leading 1", ZovLaSelectLargest::makeWithLeadingValue(&model, 2, 1, size), 0, nullptr},
      {"largest leading NaN", ZovLaSelectLargest::makeWithLeadingValue(&model, 2, nan, size), 0, nullptr},
      {"smallest trailing NaN", ZovLaSelectSmallest::makeWithTolerance(&model, 0, size, nan), 0, nullptr},
      {"smallest trailing 0", ZovLaSelectSmallest::makeWithTrailingValue(&model, 0, size, 0), 0, nullptr},
  };
  std::int64_t reported = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error) {
      EXPECT_EQ(c.made, nullptr);
      // The cases were all made above: their reports follow each other.
      ASSERT_LT(reported, messages.getNbErrors());
      EXPECT_EQ(messages.getErrors().get(reported).id, c.error);
      EXPECT_EQ(messages.getErrors().get(reported).text, c.text);
      ++reported;
    } else {
      ASSERT_NE(c.made, nullptr);
      // The evaluator is operand 0 whether the number was given before or after it.
      EXPECT_EQ(c.made->getArgument(0), size);
      EXPECT_EQ(model.getName(*c.made), nullptr);
    }
  }
  EXPECT_EQ(messages.getNbErrors(), reported);
  EXPECT_EQ(ZovLaSelectLargest::makeWithLeadingValue(&model, 2, 1, size)->getSubKind(), 2);
  EXPECT_EQ(ZovLaSelectLargest::makeWithLeadingValue(&model, 2, 4.5, size)->getValue(), 4.5);

  // Only the address matters: the chooser must hand back the very pointer it was given.
  int token = 0;
  ZovLaCustomVarChooser* chooser = ZovLaCustomVarChooser::make(&model, &token, "mine");
  EXPECT_EQ(chooser->getSupplied(), &token);
  EXPECT_EQ(chooser->getOpCode(), ZovLaOp_CustomVarChooser);
  EXPECT_EQ(chooser->getSize(), sizeof(ZovLaCustomVarChooser));
}

TEST_F(LaCalls, AMakerWhoseStorageIsRefusedBuildsNothing) {
  // Made before storage is refused, since the array needs storage itself.
  ZovLaObject* xs = array({x, y});
  const std::int64_t objects = model.liveObjects();
  // From here every request is refused, so each maker must return null without leaving a half-made
  // object.
  model.failing = true;
  EXPECT_EQ(ZovLaPlus::make(&model, x, y), nullptr);
  EXPECT_EQ(ZovLaPack::make(&model, xs, xs, xs, nullptr), nullptr);
  EXPECT_EQ(ZovLaSearchPhase::makeForIntExprs(&model, xs), nullptr);
  EXPECT_EQ(ZovLaObjective::make(&model, 0, x), nullptr);
  model.failing = false;
  EXPECT_EQ(model.liveObjects(), objects);
  // The object's storage is given, its argument array refused: the storage goes back.
  const std::uint64_t outstanding = model.outstanding();
  // One request is granted and the next refused, which places the failure between the object and
  // its argument array; -1 switches this off again.
  model.failAfter = 1;
  // A refusal at this later stage is thrown, not returned as null as above. By then the object's
  // storage has been taken, which is why the outstanding amount is compared as well as the object
  // count.
  EXPECT_ANY_THROW(ZovLaPack::make(&model, xs, xs, xs, nullptr));
  model.failAfter = -1;
  EXPECT_EQ(model.liveObjects(), objects);
  EXPECT_EQ(model.outstanding(), outstanding);
  EXPECT_EQ(x->getUserCount(), 1);  // the array only
}

}  // namespace
