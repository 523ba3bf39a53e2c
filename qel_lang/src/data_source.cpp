/*
 * Builds typed data elements and hands them to a handler one at a time. Each element pairs a value
 * record with a type code; a typed read, asCollection aside, compares that code with its own
 * before it casts, so a mismatch throws instead of yielding a wrongly cast object. A collection
 * owns its elements, keeps them in the order in which their names were first added, and replays
 * them in read(), which sets both handlers first because the getters assert that they are set. In
 * an environment that counts references, an element holds its tuple or collection from
 * construction to destruction.
 */
#include "kivqel/data_source.h"

#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kivqel/data_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/element.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"

KIV_RTTI_DEFINE(KivQelDataSourceI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDataFileReaderI, KivQelDataSourceI)
KIV_RTTI_DEFINE(KivQelDataElementI, KivQelElementI)
KIV_RTTI_DEFINE(KivQelDataElementsI, KivQelDataSourceI)

namespace {

constexpr const char* Unit = "src/kivqeldatasource";

}  // namespace

// ---- sources --------------------------------------------------------------------------------------

KivQelDataSourceI::KivQelDataSourceI(KivEnvI* env, const char* name)
    : KivRttiEnvObjectI(env), name_(name != nullptr ? env->copyString(name) : nullptr) {}

// The source owns its prepare script; deleting null does nothing when none was set.
KivQelDataSourceI::~KivQelDataSourceI() { delete prepare_; }

// Usable once a handler has been set, as read() does for a collection; before that the assertion
// fails.
KivQelDataHandlerI* KivQelDataSourceI::getHandler() const {
  KIV_QEL_ASSERT(handler_ != nullptr, Unit, 94);
  return handler_;
}

KivQelErrorHandlerI* KivQelDataSourceI::getErrorHandler() const {
  KIV_QEL_ASSERT(errorHandler_ != nullptr, Unit, 103);
  return errorHandler_;
}

bool KivQelDataSourceI::redefinesElements(const char*, const KivQelValue&) const { return false; }

const KivQelLocationI* KivQelDataSourceI::getLocation() const { return &KivQelUnknownLocation; }

// Takes ownership of the script. With one already in place the assertion fails, since overwriting
// the pointer would leak the first script.
void KivQelDataSourceI::setPrepare(KivRttiEnvObjectI* script) {
  KIV_QEL_ASSERT(prepare_ == nullptr, Unit, 120);
  prepare_ = script;
}

KivQelDataFileReaderI::KivQelDataFileReaderI(KivEnvI* env, const char* fileName) : KivQelDataSourceI(env, fileName) {}

// A reader destroyed while still marked incomplete has the locations under its file name released
// here; otherwise they are left as they are.
KivQelDataFileReaderI::~KivQelDataFileReaderI() {
  if (incomplete_) KivQelReleaseLocations(getEnv(), getName());
}

// ---- data elements ----------------------------------------------------------------------------------

KivQelDataElementI::KivQelDataElementI(KivEnvI* env, const char* name, const KivQelValue& value, KivInt elementType)
    : KivQelElementI(env),
      name_(env->makeSymbol(name)->getName()),
      elementType_(elementType >= 0 ? elementType : KivQelElementTypeCode(value.getType())),
      value_(value) {
  // The reference taken here is given back in the destructor under the same heldObject() test, so
  // a change to that test affects both ends at once.
  if (KivRttiEnvObjectI* object = heldObject()) KivQelAddRefOrRegister(object);
}

// Ends the hold begun in the constructor. Tuples and collections have separate release functions,
// so the object's run-time type picks the one to call.
KivQelDataElementI::~KivQelDataElementI() {
  KivRttiEnvObjectI* object = heldObject();
  if (object == nullptr) return;
  if (object->isType(KivTupleI::GetTypeInfo())) {
    KivQelReleaseRef(object);
  } else {
    KivQelReleaseCollectionRef(object);
  }
}

KivRttiEnvObjectI* KivQelDataElementI::heldObject() const {
  // Only an environment that counts references keeps the data of its elements alive.
  if (value_.getKind() != KivQelValue::Object || value_.getObject() == nullptr) return nullptr;
  // The slot is looked up again at destruction, so the reference manager must not be installed or
  // removed while elements exist, or takes and releases no longer pair up.
  if (getEnv()->getSlot(KivEnvSlotRefCountManager) == nullptr) return nullptr;
  const KivQelType* type = value_.getType();
  if (type == nullptr || !(type->isCollection() || type->isTuple())) return nullptr;
  // The result is null if the object is not an environment object, and then nothing is held or
  // released for it.
  return dynamic_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>(value_.getObject()));
}

// Does not return: it throws with the name of the value's type, or an empty text when the value
// has no type. Accessors that consist of this call alone therefore need no return value.
void KivQelDataElementI::wrongType() const {
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_204_ELEMENT_WRONG_TYPE);
  error.addStringArgument(value_.getType() != nullptr ? value_.getType()->getName() : "");
  throw error;
}

// The codes must be equal; there is no conversion between kinds. An element of code 1 read through
// asNum, which asks for 2, throws although an integer would fit a number.
void KivQelDataElementI::checkKind(KivInt kind) const {
  if (elementType_ != kind) wrongType();
}

// The static cast is unchecked, so the code comparison before it is what makes the cast valid.
// Each caller must pass the code that belongs to the map type it wraps.
KivMapI* KivQelDataElementI::mapOf(KivInt kind) const {
  checkKind(kind);
  return static_cast<KivMapI*>(value_.getObject());
}

KivExtractableI* KivQelDataElementI::objectOf(KivInt kind) const {
  checkKind(kind);
  return static_cast<KivExtractableI*>(value_.getObject());
}

// The value record must carry a location; a missing one fails the assertion, unlike a data source,
// which answers with the shared unknown location.
const KivQelLocationI* KivQelDataElementI::getLocation() const {
  KIV_QEL_ASSERT(value_.getLocation() != nullptr, Unit, __LINE__);
  return value_.getLocation();
}

KivNum KivQelDataElementI::asNum() const {
  checkKind(2);
  // An element of code 2 may still store its value as an integer: a stored 3 is returned as 3.0
  // and not read from the number field.
  return value_.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value_.getInt()) : value_.getNum();
}

KivInt KivQelDataElementI::asInt() const {
  checkKind(1);
  return value_.getInt();
}

const char* KivQelDataElementI::asString() const {
  checkKind(3);
  return value_.getText();
}

KivTuple KivQelDataElementI::asTuple() const {
  checkKind(4);
  return KivTuple(static_cast<KivTupleI*>(value_.getObject()));
}

// Codes 5 to 12 are the map kinds: 5 to 8 map to single values and 9 to 12 to sets, both in the
// order number, integer, string, tuple.
KivNumMap KivQelDataElementI::asNumMap() const { return KivNumMap(mapOf(5)); }
KivIntMap KivQelDataElementI::asIntMap() const { return KivIntMap(mapOf(6)); }
KivSymbolMap KivQelDataElementI::asStringMap() const { return KivSymbolMap(mapOf(7)); }
KivExtractableMap KivQelDataElementI::asTupleMap() const { return KivExtractableMap(mapOf(8)); }
KivNumCollectionMap KivQelDataElementI::asNumSetMap() const { return KivNumCollectionMap(mapOf(9)); }
KivIntCollectionMap KivQelDataElementI::asIntSetMap() const { return KivIntCollectionMap(mapOf(10)); }
KivAnyCollectionMap KivQelDataElementI::asStringSetMap() const { return KivAnyCollectionMap(mapOf(11)); }
KivExtractableMap KivQelDataElementI::asTupleSetMap() const { return KivExtractableMap(mapOf(12)); }

KivNumSet KivQelDataElementI::asNumSet() const {
  checkKind(13);
  return KivNumSet(static_cast<KivNumSetI*>(value_.getObject()));
}

KivIntSet KivQelDataElementI::asIntSet() const {
  checkKind(14);
  return KivIntSet(static_cast<KivIntSetI*>(value_.getObject()));
}

// Compares no code, so one accessor serves several set kinds; the caller must already know that
// the value is a discrete collection.
KivDiscreteDataCollection KivQelDataElementI::asCollection() const {
  return KivDiscreteDataCollection(static_cast<KivDiscreteDataCollectionI*>(value_.getObject()));
}

KivSymbolSet KivQelDataElementI::asStringSet() const {
  checkKind(15);
  return KivSymbolSet(static_cast<KivAnySetI*>(value_.getObject()));
}

KivTupleSet KivQelDataElementI::asTupleSet() const {
  checkKind(16);
  return KivTupleSet(static_cast<KivTupleSetI*>(value_.getObject()));
}

// Ranges, schemas, constraints and decision values are never data elements.
KivNumRange KivQelDataElementI::asNumRange() const { wrongType(); }
KivIntRange KivQelDataElementI::asIntRange() const { wrongType(); }
KivTupleSchema KivQelDataElementI::asTupleSchema() const { wrongType(); }
KivConstraint KivQelDataElementI::asConstraint() const { wrongType(); }
KivExtractableMap KivQelDataElementI::asConstraintMap() const { wrongType(); }
KivNumVar KivQelDataElementI::asNumVar() const { wrongType(); }
KivIntVar KivQelDataElementI::asIntVar() const { wrongType(); }
KivNumExprArg KivQelDataElementI::asDecisionExpression() const { wrongType(); }
KivIntExprArg KivQelDataElementI::asIntDecisionExpression() const { wrongType(); }
KivExtractableMap KivQelDataElementI::asNumVarMap() const { wrongType(); }
KivExtractableMap KivQelDataElementI::asIntVarMap() const { wrongType(); }
KivExtractableMap KivQelDataElementI::asNumDecisionExpressionMap() const { wrongType(); }
KivExtractableMap KivQelDataElementI::asIntDecisionExpressionMap() const { wrongType(); }
KivExtractableI* KivQelDataElementI::asTemplate() const { wrongType(); }
KivNumVarArray KivQelDataElementI::asVarArray() const { wrongType(); }

// For these five kinds the map code is the single code plus 5: an interval is 23 and its map 28, a
// state function 27 and its map 32.
KivExtractableI* KivQelDataElementI::asInterval() const { return objectOf(23); }
KivExtractableMap KivQelDataElementI::asIntervalMap() const { return KivExtractableMap(mapOf(28)); }
KivExtractableI* KivQelDataElementI::asSequence() const { return objectOf(24); }
KivExtractableMap KivQelDataElementI::asSequenceMap() const { return KivExtractableMap(mapOf(29)); }
KivExtractableI* KivQelDataElementI::asFunction() const { return objectOf(25); }
KivExtractableMap KivQelDataElementI::asFunctionMap() const { return KivExtractableMap(mapOf(30)); }
KivExtractableI* KivQelDataElementI::asCumulFunction() const { return objectOf(26); }
KivExtractableMap KivQelDataElementI::asCumulFunctionMap() const { return KivExtractableMap(mapOf(31)); }
KivExtractableI* KivQelDataElementI::asStateFunction() const { return objectOf(27); }
KivExtractableMap KivQelDataElementI::asStateFunctionMap() const { return KivExtractableMap(mapOf(32)); }

// ---- element collections ------------------------------------------------------------------------------

namespace {

// The elements of a collection in name order.
class DataElementsIterator : public KivQelElementIteratorI {
public:
  // Keeps a reference to the collection, which must outlive the iterator. The position is an index
  // into the name list, so names appended during a walk are reached too.
  explicit DataElementsIterator(const KivQelDataElementsI& elements)
      : KivQelElementIteratorI(elements.getEnv()), elements_(elements) {}
  bool ok() const override { return position_ < elements_.getNames().size(); }
  void next() override {
    if (ok()) ++position_;
  }
  // Valid while ok() is true: the index is not checked here. The element is looked up by name at
  // each call, so a replaced element is returned in its new form.
  KivQelElementI* get() override { return elements_.getElement(elements_.getNames()[position_]); }

private:
  const KivQelDataElementsI& elements_;
  std::size_t position_ = 0;
};

KivQelValue typedValue(const KivQelType* type) {
  KivQelValue value;
  value.setType(type);
  return value;
}

}  // namespace

KivQelDataElementsI::KivQelDataElementsI(KivEnvI* env) : KivQelDataSourceI(env, nullptr) {}

// The name list holds each name once, so each element is deleted once.
KivQelDataElementsI::~KivQelDataElementsI() {
  for (const char* name : names_) delete elements_[name];
}

// Replays the elements in the order of the name list. The handler receives plain pointers, while
// the collection keeps ownership and deletes the elements in its destructor.
void KivQelDataElementsI::read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) {
  setErrorHandler(errorHandler);
  setHandler(handler);
  for (const char* name : names_) {
    auto found = elements_.find(name);
    // The list and the map must hold the same names; addDataElement is where both grow together.
    KIV_QEL_ASSERT(found != elements_.end(), "src/kivqeldatasource", 1960);
    handler->addElement(found->second);
  }
}

// The new element is not yet part of the collection: it has to be passed to addDataElement to be
// found by name, replayed and deleted with the rest.
KivQelDataElementI* KivQelDataElementsI::makeIntElement(const char* name, KivInt value) {
  KivQelValue v = typedValue(&KivQelTypeInt);
  v.setInt(value);
  return makeElement(name, v);
}

KivQelDataElementI* KivQelDataElementsI::makeNumElement(const char* name, KivNum value) {
  KivQelValue v = typedValue(&KivQelTypeFloat);
  v.setNum(value);
  return makeElement(name, v);
}

KivQelDataElementI* KivQelDataElementsI::makeStringElement(const char* name, const char* value) {
  KivQelValue v = typedValue(&KivQelTypeString);
  // The text is taken from an environment symbol, so the element does not depend on the caller's
  // buffer staying alive.
  v.setText(getEnv()->makeSymbol(value)->getName());
  return makeElement(name, v);
}

KivQelDataElementI* KivQelDataElementsI::makeElement(const char* name, const KivQelValue& value) {
  return new (getEnv()) KivQelDataElementI(getEnv(), name, value);
}

// Stores a data copy of any element under the same name. The source element is not kept; the new
// one shares the object in the value record, if there is one.
void KivQelDataElementsI::add(const KivQelElementI& element) {
  KivQelValue value = element.getValue();
  // An object value with neither object nor type says nothing about what it is and is refused. A
  // null object that does have a type passes.
  if (value.getKind() == KivQelValue::Object && value.getObject() == nullptr && value.getType() == nullptr) {
    KivQelInternal error(KivQelKeyId::INTERNAL_004_INTERNAL_ERROR_LOC);
    error.addStringArgument("unsupported data element")
        .addStringArgument("src/kivqeldatasource")
        .addStringArgument("1780");
    throw error;
  }
  const KivInt type = element.getElementType();
  if (element.isDecisionVariable()) {
    // The current solution value of a scalar; maps keep the copied value.
    if (type == 1) {
      value.setInt(element.asInt());
    } else if (type == 2) {
      value.setNum(element.asNum());
    } else if (type == 5) {
      // For codes 5 and 6 the map from the accessor replaces the object in the copied record;
      // decision variables of other codes keep what getValue() gave.
      value.setObject(element.asNumMap().getImpl());
    } else if (type == 6) {
      value.setObject(element.asIntMap().getImpl());
    }
  }
  // The source's own code is passed on; if it is negative, the constructor derives one from the
  // value's type.
  addDataElement(new (getEnv()) KivQelDataElementI(getEnv(), element.getName(), value, type));
}

// Takes ownership. Adding a, b and then a second a leaves the order a, b, with the second a in
// first place. The argument must not be the element already stored under that name, because that
// one is deleted.
void KivQelDataElementsI::addDataElement(KivQelDataElementI* element) {
  auto found = elements_.find(element->getName());
  if (found != elements_.end()) {
    // The name keeps its place; the element it held is no longer reachable.
    delete found->second;
    // The name list still points to the old element's name, which stays usable because it belongs
    // to a symbol and not to the element.
    found->second = element;
    return;
  }
  names_.push_back(element->getName());
  elements_.emplace(element->getName(), element);
}

// Returns null for an unknown name, and a null name is looked up as the empty text. Use getElement
// where a missing element is an error.
KivQelDataElementI* KivQelDataElementsI::findElement(const char* name) const {
  auto found = elements_.find(name != nullptr ? name : "");
  return found != elements_.end() ? found->second : nullptr;
}

KivQelDataElementI* KivQelDataElementsI::getElement(const char* name) const {
  KivQelDataElementI* element = findElement(name);
  if (element == nullptr) {
    KivQelExceptionImpl error(KivQelKeyId::INTERFACE_054_DATA_ELEMENTS_UNKNOWN);
    error.addStringArgument(name != nullptr ? name : "");
    throw error;
  }
  return element;
}

// The iterator is allocated in the environment and refers to this collection.
KivQelElementIteratorI* KivQelDataElementsI::makeIterator() const { return new (getEnv()) DataElementsIterator(*this); }
