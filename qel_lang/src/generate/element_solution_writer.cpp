// Element handles written in data syntax with their solution values: the serializers that write
// each decision item of an array as its value under the handle's solution getter.
#include "kiv/map.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kivqel/data_serializer.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/type.h"
#include "kivqel/solution_getter.h"

namespace {

constexpr const char* elementSolutionWriterUnit = "src/elementtable";

// Writes modelling objects found in data by their solution values; the getter's bridge is held
// while a value is written.
class SolutionGettingExtractableSerializer : public KivQelExtractableSerializerI {
public:
  // The item type is given by the caller because the serializers receive bare objects, while the
  // table's methods need a typed value to tell decision items from data.
  SolutionGettingExtractableSerializer(KivEnvI* env, KivQelSolutionGetterI* getter, KivQelElementTable* table,
                                       const KivQelType* itemType)
      : KivQelExtractableSerializerI(env), getter_(getter), table_(table), itemType_(itemType) {}

  // This and the serialize below are not meant to be reached: the derived serializers override
  // serialize and leave printing by text unused.
  void printExtractable(const KivExtractableI*, std::ostream&) override {
    throw KivQelInternal("unexpected call", elementSolutionWriterUnit, __LINE__);
  }
  void serialize(const KivExtractableI*, KivQelDataSerializerI&) override {
    throw KivQelInternal("pure virtual call", elementSolutionWriterUnit, __LINE__);
  }

protected:
  // Wraps a bare object as the typed value that the table's methods expect. The const is cast away
  // because the value stores a non-const pointer.
  KivQelValue itemValue(const KivExtractableI* object) const {
    KivQelValue value;
    value.setObject(const_cast<KivExtractableI*>(object));
    value.setType(itemType_);
    return value;
  }

  KivQelSolutionGetterI* getter_;
  KivQelElementTable* table_;
  const KivQelType* itemType_;
};

class IntExtractableSerializer : public SolutionGettingExtractableSerializer {
public:
  using SolutionGettingExtractableSerializer::SolutionGettingExtractableSerializer;
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override {
    // Keeps the getter's bridge in use until the function returns, so it covers both the
    // evaluation and the printing.
    KivQelSolutionBridgeUse use(getter_);
    // The null name stands for an item without an element name of its own.
    serializer.printInt(table_->getIntSolutionValue(nullptr, itemValue(object), getter_));
  }
};

class NumExtractableSerializer : public SolutionGettingExtractableSerializer {
public:
  using SolutionGettingExtractableSerializer::SolutionGettingExtractableSerializer;
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override {
    KivQelSolutionBridgeUse use(getter_);
    // Takes the value as a number without rounding. This serializer also writes integer arrays
    // when the model has an integer relaxation.
    serializer.printNumDefault(table_->getNumSolutionValue(nullptr, itemValue(object), getter_));
  }
};

// The scheduling items of an array: an interval as its solution tuple, a sequence as its solution
// tuple set, a cumul or state function as its solution step function; each value built for the
// item is given up once written.
class TupleExtractableSerializer : public SolutionGettingExtractableSerializer {
public:
  using SolutionGettingExtractableSerializer::SolutionGettingExtractableSerializer;
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override {
    KivQelSolutionBridgeUse use(getter_);
    // With a null name the table neither looks in its cache nor stores the tuple, so this call
    // owns what it gets.
    KivTupleI* tuple = table_->getTupleSolutionValue(nullptr, itemValue(object), getter_);
    // Runs even if printing throws. Releasing the tuple also releases the one-row set it was made
    // in.
    KivAtScopeExit release([tuple] { KivQelReleaseSolutionCollection(tuple); });
    serializer.printTuple(tuple, false, true);
  }
};

class TupleSetExtractableSerializer : public SolutionGettingExtractableSerializer {
public:
  using SolutionGettingExtractableSerializer::SolutionGettingExtractableSerializer;
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override {
    KivQelSolutionBridgeUse use(getter_);
    KivTupleSetI* set = table_->getSequenceSolutionValue(nullptr, itemValue(object), getter_);
    // Declared after the bridge use, so on leaving the set is released first and the bridge is
    // given up last.
    KivAtScopeExit release([set] { KivQelReleaseSolutionCollection(set); });
    serializer.printSet(set);
  }
};

class PwlExtractableSerializer : public SolutionGettingExtractableSerializer {
public:
  using SolutionGettingExtractableSerializer::SolutionGettingExtractableSerializer;
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override {
    KivQelSolutionBridgeUse use(getter_);
    KivAdvPiecewiseFunctionI* function = table_->getFunctionSolutionValue(nullptr, itemValue(object), getter_);
    // A function is ended rather than deleted or counted down. The release accepts null, which the
    // table returns for an item without an object.
    KivAtScopeExit release([function] { KivQelReleaseSolutionCollection(function); });
    serializer.printExtractable(function);
  }
};

}  // namespace

// Writes the solution of an array element in place of its modelling objects. It prefers a
// collection built earlier and otherwise evaluates item by item while writing, without building or
// caching a whole map.
void KivQelElementTableElementI::writeData(KivQelDataSerializerI& serializer) const {
  const KivInt kind = getElementType();
  // Kinds 5 and 6 also occur for plain data arrays, so they count here just when their items are
  // decision variables or expressions. The scheduling kinds below need no such test.
  const bool decisionArray = (kind == 5 || kind == 6) && (isDecisionVariable() || isDecisionExpression());
  const bool scheduleArray = kind == 28 || kind == 29 || kind == 31 || kind == 32;
  // Without a getter, a table or a solution there are no values to show, and the base class writes
  // the element. The tests for null come before hasSolution, which needs the getter.
  if (!(decisionArray || scheduleArray) || getter_ == nullptr || table_ == nullptr || !getter_->hasSolution()) {
    KivQelElementI::writeData(serializer);
    return;
  }
  // The solution collection built already is the element's value now.
  if (const KivQelValue* cached = table_->findSolution(name_)) {
    serializer.printMap(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(cached->getObject())));
    return;
  }
  // The abstract map class is enough here, which also admits light expression maps that have no
  // explicit cells.
  auto* map = dynamic_cast<KivAbstractMapI*>(static_cast<KivRttiEnvObjectI*>(value_.getObject()));
  KIV_QEL_ASSERT(map != nullptr, elementSolutionWriterUnit, __LINE__);
  const KivQelArrayType* array = value_.getType()->asArray();
  const KivQelType* item = array != nullptr ? array->getInnermostItemType() : value_.getType();
  KivQelModelI* model = getter_->getModel();
  // Under an integer relaxation a kind 6 item can have a fractional value such as 0.5, so such
  // arrays go to the number serializer instead of the integer one.
  const bool relaxed = model != nullptr && model->getIntegerRelaxation() != nullptr;
  KivQelMapHelper::AbsoluteAccessI access(getEnv(), map);
  if (kind == 28) {
    // The serializer is a local passed by address, so it has to stay alive for the whole
    // printMapLevel call; each branch therefore prints inside its own block.
    TupleExtractableSerializer writer(getEnv(), getter_, table_, item);
    serializer.printMapLevel(access, &writer);
  } else if (kind == 29) {
    TupleSetExtractableSerializer writer(getEnv(), getter_, table_, item);
    serializer.printMapLevel(access, &writer);
  } else if (kind == 31 || kind == 32) {
    // Both function kinds share one serializer, since getFunctionSolutionValue tells state from
    // cumul functions by the item type.
    PwlExtractableSerializer writer(getEnv(), getter_, table_, item);
    serializer.printMapLevel(access, &writer);
  } else if (kind == 5 || relaxed) {
    NumExtractableSerializer writer(getEnv(), getter_, table_, item);
    serializer.printMapLevel(access, &writer);
  } else {
    // Reached for kind 6 without a relaxation, as the branches above have taken the other kinds
    // that pass the first test.
    IntExtractableSerializer writer(getEnv(), getter_, table_, item);
    serializer.printMapLevel(access, &writer);
  }
}
