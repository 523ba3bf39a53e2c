/*
 * Gives typed access to the values of an element table. KivQelElementTypeCode maps a type to a
 * number, and the accessors of a handle compare that number with the one they serve before they
 * cast the held object, so codes and casts must change together. Plain data is returned from the
 * value itself, while decision variables and expressions are mostly read through the table under
 * the getter's solution. The table makes the handles, looking in itself first and then in its
 * parent, and the iterator asks it for one handle per name.
 */
#include "kivqel/element.h"

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kivqel/exception.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/solution_getter.h"

KIV_RTTI_DEFINE(KivQelElementI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelElementIteratorI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelElementTableElementI, KivQelElementI)
KIV_RTTI_DEFINE(KivQelElementTableIterator, KivQelElementIteratorI)

KivQelElementI::~KivQelElementI() = default;
KivQelValue KivQelElementI::getValue() const { return KivQelValue(); }
KivQelElementIteratorI::~KivQelElementIteratorI() = default;

namespace {

// The four codes are passed in the order int, float, string, tuple, which is not their numeric
// order: a set of ints inside an array is 10 and a set of floats 9. An item of another type gives
// 0.
KivInt setCode(const KivQelType* item, KivInt ints, KivInt nums, KivInt texts, KivInt tuples) {
  if (item->isInt()) return ints;
  if (item->isFloat()) return nums;
  if (item->isString()) return texts;
  if (item->isTuple()) return tuples;
  return 0;
}

}  // namespace

// The accessors below repeat these numbers as literals. Code 0 stands for a null type or one
// without an accessor, and no accessor asks for 0, so a kind check on such an element always
// fails. A decision variable gets the code of its value type: an int variable is 1 just like a
// plain int, and isDecisionVariable tells them apart.
KivInt KivQelElementTypeCode(const KivQelType* type) {
  if (type == nullptr) return 0;
  if (type->isArray()) {
    // Only the innermost item decides, so arrays of one and of three dimensions over floats both
    // give 5.
    const KivQelType* item = type->asArray()->getInnermostItemType();
    if (item->isInt()) return 6;
    if (item->isFloat()) return 5;
    if (item->isString()) return 7;
    if (item->isTuple()) return 8;
    if (item->isConstraint()) return 21;
    if (item->isSet()) return setCode(item->asSet()->getItemType(), 10, 9, 11, 12);
    if (item->isCumulFunction()) return 31;
    if (item->isStateFunction()) return 32;
    if (item->isStepFunction() || item->isPwlFunction()) return 30;
    if (item->isInterval()) return 28;
    if (item->isSequence()) return 29;
    return 0;
  }
  if (type->isRange()) {
    const KivQelRangeType* range = type->asRange();
    const KivQelType* base = range != nullptr ? range->getBaseType() : nullptr;
    // A range without a known base type counts as an int range.
    if (base == nullptr || base->isInt()) return 18;
    return base->isFloat() ? 17 : 0;
  }
  if (type->isSchema()) return 19;
  if (type->isTuple()) return 4;
  if (type->isSet()) return setCode(type->asSet()->getItemType(), 14, 13, 15, 16);
  if (type->isInt()) return 1;
  if (type->isFloat()) return 2;
  if (type->isString()) return 3;
  if (type->isConstraint()) return 20;
  if (type->isTemplate()) return 22;
  if (type->isCumulFunction()) return 26;
  if (type->isStateFunction()) return 27;
  if (type->isStepFunction() || type->isPwlFunction()) return 25;
  if (type->isInterval()) return 23;
  if (type->isSequence()) return 24;
  return 0;
}

bool KivQelIsDecisionType(const KivQelType* type) {
  if (type == nullptr) return false;
  if (type->isDecisionVariable()) return true;
  // An array counts as a decision type when its innermost items do, however many dimensions it
  // has.
  return type->isArray() && type->asArray()->getInnermostItemType()->isDecisionVariable();
}

// Appends to the array without clearing it, which lets the recursion share one array. The order is
// depth first by absolute position: a map of maps holding a, b and then c, d yields a, b, c, d.
void KivQelCollectVariables(KivMapI* map, KivNumVarArray& variables) {
  // The tag belongs to the whole level, so either all items here are maps or all are variables,
  // and one test before the loop is enough.
  const bool nested = map->getLevelTag() == KivTagMap;
  for (KivInt position = 0; position < map->getSize(); ++position) {
    void* item = map->getAtAbsoluteIndex(position).getPointer();
    if (nested) {
      KivQelCollectVariables(static_cast<KivMapI*>(item), variables);
    } else {
      variables.addPointer(static_cast<KivExtractableI*>(item));
    }
  }
}

// ---- the element table's handles ------------------------------------------------------------------

KivQelElementTableElementI::KivQelElementTableElementI(KivEnvI* env, const char* name, const KivQelValue& value,
                                                       KivQelElementTable* table, KivQelSolutionGetterI* getter)
    : KivQelElementI(env), name_(name), value_(value), table_(table), getter_(getter) {}

KivQelElementTableElementI::~KivQelElementTableElementI() = default;

void KivQelElementTableElementI::wrongType() const {
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_204_ELEMENT_WRONG_TYPE);
  // The type may be null here, since a null type has code 0 and fails each kind check; the message
  // then carries an empty type name.
  error.addStringArgument(name_).addStringArgument(value_.getType() != nullptr ? value_.getType()->getName() : "");
  throw error;
}

void KivQelElementTableElementI::checkKind(KivInt kind) const {
  if (getElementType() != kind) wrongType();
}

void KivQelElementTableElementI::checkVariable() const {
  if (isDecisionVariable()) return;
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_205_ELEMENT_NO_DVAR);
  error.addStringArgument(name_);
  throw error;
}

void KivQelElementTableElementI::checkExpression() const {
  if (isDecisionExpression()) return;
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_213_ELEMENT_NO_DEXPR);
  error.addStringArgument(name_);
  throw error;
}

KivExtractableI* KivQelElementTableElementI::extractable() const {
  return static_cast<KivExtractableI*>(value_.getObject());
}

KivMapI* KivQelElementTableElementI::namedMap() const {
  auto* map = static_cast<KivMapI*>(value_.getObject());
  // The object gets the element's name only if it has none, so a name given elsewhere survives.
  // This changes the held object itself, although the method is const.
  if (map != nullptr && map->getName() == nullptr) map->setName(name_);
  return map;
}

KivExtractableMap KivQelElementTableElementI::heldMap(KivInt kind) const {
  checkKind(kind);
  // Unlike namedMap, this leaves the name of the map untouched.
  return KivExtractableMap(static_cast<KivMapI*>(value_.getObject()));
}

KivDiscreteDataCollectionI* KivQelElementTableElementI::namedCollection() const {
  auto* collection = static_cast<KivDiscreteDataCollectionI*>(value_.getObject());
  if (collection != nullptr && collection->getName() == nullptr) collection->setName(name_);
  return collection;
}

KivInt KivQelElementTableElementI::getElementType() const { return KivQelElementTypeCode(value_.getType()); }

const KivQelLocationI* KivQelElementTableElementI::getLocation() const {
  KIV_QEL_ASSERT(value_.getLocation() != nullptr, "src/elementtable", __LINE__);
  return value_.getLocation();
}

KivNum KivQelElementTableElementI::asNum() const {
  // Ints are accepted as well as floats, so an int element holding 3 answers 3.0. The code tells
  // the declared type and getKind what is really stored, which is why both are tested.
  const KivInt kind = getElementType();
  if (kind != 1 && kind != 2) wrongType();
  if (value_.getKind() == KivQelValue::Integer) return static_cast<KivNum>(value_.getInt());
  if (value_.getKind() == KivQelValue::Number) return value_.getNum();
  // A decision variable or expression: its value under the getter's solution.
  return table_->getNumSolutionValue(name_, value_, getter_);
}

KivInt KivQelElementTableElementI::asInt() const {
  checkKind(1);
  if (value_.getKind() == KivQelValue::Integer) return value_.getInt();
  // The cast drops the fraction towards zero: a stored 2.9 gives 2 and -2.9 gives -2.
  if (value_.getKind() == KivQelValue::Number) return static_cast<KivInt>(value_.getNum());
  return table_->getIntSolutionValue(name_, value_, getter_);
}

const char* KivQelElementTableElementI::asString() const {
  checkKind(3);
  return value_.getText();
}

KivTuple KivQelElementTableElementI::asTuple() const {
  // An interval answers its solution, kept by the table until the solution changes.
  if (isDecisionVariable()) {
    // Among the decision variables only an interval has a tuple as its solution; any other one
    // ends in wrongType.
    checkKind(23);
    return KivTuple(table_->getTupleSolutionValue(name_, value_, getter_));
  }
  checkKind(4);
  return KivTuple(static_cast<KivTupleI*>(value_.getObject()));
}

KivNumMap KivQelElementTableElementI::asNumMap() const {
  // The test is for a decision type rather than a decision variable, so arrays of decision
  // expressions are answered from the solution as well.
  if (!KivQelIsDecisionType(value_.getType())) return mapOf<KivNumMap>(5);
  // Decision arrays answer the map of their solution values, kept by the table until the solution
  // changes.
  checkKind(5);
  return KivNumMap(table_->getNumSolutionMap(name_, value_, getter_));
}

KivIntMap KivQelElementTableElementI::asIntMap() const {
  if (!KivQelIsDecisionType(value_.getType())) return mapOf<KivIntMap>(6);
  checkKind(6);
  return KivIntMap(table_->getIntSolutionMap(name_, value_, getter_));
}

KivSymbolMap KivQelElementTableElementI::asStringMap() const { return mapOf<KivSymbolMap>(7); }

KivExtractableMap KivQelElementTableElementI::asTupleMap() const {
  if (!isDecisionVariable()) return mapOf<KivExtractableMap>(8);
  checkKind(28);
  // A tuple map travels in the map handle as the element's own tuple maps do.
  void* map = static_cast<KivAbstractMapI*>(table_->getTupleSolutionMap(name_, value_, getter_));
  return KivExtractableMap(static_cast<KivMapI*>(map));
}

KivNumCollectionMap KivQelElementTableElementI::asNumSetMap() const { return mapOf<KivNumCollectionMap>(9); }

KivIntCollectionMap KivQelElementTableElementI::asIntSetMap() const { return mapOf<KivIntCollectionMap>(10); }

KivAnyCollectionMap KivQelElementTableElementI::asStringSetMap() const { return mapOf<KivAnyCollectionMap>(11); }

KivExtractableMap KivQelElementTableElementI::asTupleSetMap() const {
  if (!isDecisionVariable()) return mapOf<KivExtractableMap>(12);
  // For decision variables this serves arrays of sequences, code 29 instead of 12, because the
  // solution of a sequence is a set of tuples.
  checkKind(29);
  return KivExtractableMap(table_->getSequenceSolutionMap(name_, value_, getter_));
}

KivNumSet KivQelElementTableElementI::asNumSet() const { return collectionOf<KivNumSet, KivNumSetI>(13); }

KivIntSet KivQelElementTableElementI::asIntSet() const { return collectionOf<KivIntSet, KivIntSetI>(14); }

KivDiscreteDataCollection KivQelElementTableElementI::asCollection() const {
  return KivDiscreteDataCollection(namedCollection());
}

KivSymbolSet KivQelElementTableElementI::asStringSet() const { return collectionOf<KivSymbolSet, KivAnySetI>(15); }

KivTupleSet KivQelElementTableElementI::asTupleSet() const {
  if (!isDecisionVariable()) return collectionOf<KivTupleSet, KivTupleSetI>(16);
  checkKind(24);
  return KivTupleSet(table_->getSequenceSolutionValue(name_, value_, getter_));
}

KivNumRange KivQelElementTableElementI::asNumRange() const {
  checkKind(17);
  return KivNumRange(static_cast<KivNumRangeI*>(value_.getObject()));
}

KivIntRange KivQelElementTableElementI::asIntRange() const { return collectionOf<KivIntRange, KivIntRangeI>(18); }

KivTupleSchema KivQelElementTableElementI::asTupleSchema() const {
  checkKind(19);
  auto* schema = static_cast<KivTupleSchemaI*>(value_.getObject());
  if (schema != nullptr && schema->getName() == nullptr) schema->setName(name_);
  return KivTupleSchema(schema);
}

KivConstraint KivQelElementTableElementI::asConstraint() const {
  checkKind(20);
  auto* constraint = static_cast<KivConstraintI*>(extractable());
  if (constraint != nullptr && constraint->getName() == nullptr) constraint->setName(name_);
  return KivConstraint(constraint);
}

KivExtractableMap KivQelElementTableElementI::asConstraintMap() const { return mapOf<KivExtractableMap>(21); }

bool KivQelElementTableElementI::isDecisionVariable() const {
  // Variables and expressions share the decision types, and only the table knows by name which
  // elements are expressions. The two predicates therefore exclude each other, and a handle
  // without a table treats every decision type as a variable.
  return KivQelIsDecisionType(value_.getType()) && !isDecisionExpressionName();
}

bool KivQelElementTableElementI::isArray() const { return value_.getType() != nullptr && value_.getType()->isArray(); }

bool KivQelElementTableElementI::isSet() const { return value_.getType() != nullptr && value_.getType()->isSet(); }

bool KivQelElementTableElementI::isDecisionExpression() const {
  return KivQelIsDecisionType(value_.getType()) && isDecisionExpressionName();
}

bool KivQelElementTableElementI::isExternalData() const { return table_ != nullptr && table_->isExternal(name_); }

bool KivQelElementTableElementI::isDecisionExpressionName() const {
  return table_ != nullptr && table_->isDecisionExpression(name_);
}

bool KivQelElementTableElementI::isPostProcessing() const {
  return table_ != nullptr && table_->isPostProcessing(name_);
}

KivNumVar KivQelElementTableElementI::asNumVar() const {
  // This check comes first so that plain data is reported as not being a variable, even if its
  // type is wrong too.
  checkVariable();
  checkKind(2);
  return KivNumVar(static_cast<KivNumVarI*>(extractable()));
}

KivIntVar KivQelElementTableElementI::asIntVar() const {
  checkVariable();
  checkKind(1);
  return KivIntVar(static_cast<KivNumVarI*>(extractable()));
}

KivNumExprArg KivQelElementTableElementI::asDecisionExpression() const {
  checkExpression();
  return KivNumExprArg(static_cast<KivNumExprI*>(extractable()));
}

KivIntExprArg KivQelElementTableElementI::asIntDecisionExpression() const {
  checkExpression();
  checkKind(1);
  return KivIntExprArg(static_cast<KivIntExprI*>(extractable()));
}

KivExtractableMap KivQelElementTableElementI::asNumVarMap() const {
  checkVariable();
  return heldMap(5);
}

KivExtractableMap KivQelElementTableElementI::asIntVarMap() const {
  checkVariable();
  return heldMap(6);
}

KivExtractableMap KivQelElementTableElementI::asNumDecisionExpressionMap() const {
  checkExpression();
  return heldMap(5);
}

KivExtractableMap KivQelElementTableElementI::asIntDecisionExpressionMap() const {
  checkExpression();
  return heldMap(6);
}

KivExtractableI* KivQelElementTableElementI::asTemplate() const {
  checkKind(22);
  return extractable();
}

KivNumVarArray KivQelElementTableElementI::asVarArray() const {
  checkVariable();
  // Every kind but 6 goes to asNumVarMap, whose own check lets only 5 through. A single int
  // variable passes checkVariable, has code 1 and so ends in wrongType.
  KivExtractableMap map = getElementType() == 6 ? asIntVarMap() : asNumVarMap();
  // A null map has to be refused here, because the collection below reads the map's level tag at
  // once.
  if (map.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getEnv");
  // The array starts empty and grows by one variable for each leaf of the map.
  KivNumVarArray variables(KivEnv(getEnv()), 0);
  KivQelCollectVariables(static_cast<KivMapI*>(map.getImpl()), variables);
  return variables;
}

// The accessors made from these macros return the model object itself even when a solution exists.
// For an interval, asInterval gives the variable and asTuple its solution.
#define KIV_QEL_HELD_OBJECT(Name, Kind)                       \
  KivExtractableI* KivQelElementTableElementI::Name() const { \
    checkKind(Kind);                                          \
    return extractable();                                     \
  }
#define KIV_QEL_HELD_MAP(Name, Kind) \
  KivExtractableMap KivQelElementTableElementI::Name() const { return heldMap(Kind); }
KIV_QEL_HELD_OBJECT(asInterval, 23)
KIV_QEL_HELD_MAP(asIntervalMap, 28)
KIV_QEL_HELD_OBJECT(asSequence, 24)
KIV_QEL_HELD_MAP(asSequenceMap, 29)
// Cumul and state functions answer their solutions, read with the getter's bridge held; without a
// solution, the functions themselves.
KivExtractableI* KivQelElementTableElementI::asFunction() const {
  const KivInt kind = getElementType();
  // Step and piecewise linear functions, code 25, are data and have no solution to read; any other
  // kind fails the check.
  if (kind != 26 && kind != 27) {
    checkKind(25);
    return extractable();
  }
  if (getter_ == nullptr || !getter_->hasSolution()) return extractable();
  // Lives until the return value has been computed, so the bridge is held during the whole read.
  KivQelSolutionBridgeUse use(getter_);
  return table_->getFunctionSolutionValue(name_, value_, getter_);
}

KivExtractableMap KivQelElementTableElementI::asFunctionMap() const {
  const KivInt kind = getElementType();
  if (kind != 31 && kind != 32) return heldMap(30);
  // The actual kind is passed on, since 31 and 32 both reach this line and heldMap accepts just
  // the one it is given.
  if (getter_ == nullptr || !getter_->hasSolution()) return heldMap(kind);
  KivQelSolutionBridgeUse use(getter_);
  return KivExtractableMap(table_->getFunctionSolutionMap(name_, value_, getter_));
}
KIV_QEL_HELD_OBJECT(asCumulFunction, 26)
KIV_QEL_HELD_MAP(asCumulFunctionMap, 31)
KIV_QEL_HELD_OBJECT(asStateFunction, 27)
KIV_QEL_HELD_MAP(asStateFunctionMap, 32)
#undef KIV_QEL_HELD_OBJECT
#undef KIV_QEL_HELD_MAP

// ---- the element table's iterator ------------------------------------------------------------------

KivQelElementTableIterator::KivQelElementTableIterator(KivEnvI* env, KivQelElementTable* table, bool ownsElements,
                                                       KivQelSolutionGetterI* getter)
    : KivQelElementIteratorI(env), table_(table), owns_(ownsElements), getter_(getter) {
  // The names resolved now, internal names left out; later resolutions are not visited.
  for (const char* name : table->getResolvedNames())
    if (name != nullptr && name[0] != '.') names_.push_back(name);
}

KivQelElementTableIterator::~KivQelElementTableIterator() {
  // Only the last handle is left to delete; get has already deleted the ones before it.
  if (owns_) delete last_;
}

KivQelElementI* KivQelElementTableIterator::get() {
  // Each call makes a new handle, even at an unchanged position. The position must lie within
  // names_, which is empty when the table has resolved no visible name.
  KivQelElementI* element = table_->makeElement(names_[position_], getter_);
  if (owns_) {
    // An owning iterator keeps one handle alive, so a returned pointer is valid until the next get
    // or the iterator's end; otherwise the caller has to delete it. The new handle is made before
    // the old one goes, so if makeElement throws, last_ still points to a live handle.
    delete last_;
    last_ = element;
  }
  return element;
}

// ---- handles made by the element table ---------------------------------------------------------

namespace {

KivQelElementI* makeHandle(KivQelElementTable& table, const char* name, const KivQelValue* value,
                           KivQelSolutionGetterI* getter) {
  KivEnvI* env = table.getEnv();
  // The symbol's text, not the caller's pointer, is used for the parent lookup, the exception and
  // the handle.
  const char* key = env->makeSymbol(name)->getName();
  // The parent is asked only when this table has no value, so a local element hides one of the
  // same name in the parent.
  if (value == nullptr && table.getParent() != nullptr) value = table.getParent()->find(key);
  if (value == nullptr) throw KivQelElementTable::ElementUndefined(key);
  // The handle is tied to this table even when the value came from the parent, so its later
  // questions about the name, such as isDecisionExpression, are put to this table.
  return new (env) KivQelElementTableElementI(env, key, *value, &table, getter);
}

}  // namespace

KivQelElementI* KivQelElementTable::makeElement(const char* name, KivQelSolutionGetterI* getter) {
  return makeHandle(*this, name, lookupLocal(name), getter);
}

KivQelElementI* KivQelElementTable::makePendingElement(const char* name) {
  // The external source goes first here, and the local lookup runs only if that gives nothing. The
  // handle gets no getter, so function elements answer the functions themselves.
  const KivQelValue* value = resolveExternal(name);
  return makeHandle(*this, name, value != nullptr ? value : lookupLocal(name), nullptr);
}

KivQelElementIteratorI* KivQelElementTable::makeIterator(bool ownsElements, KivQelSolutionGetterI* getter) {
  return new (env_) KivQelElementTableIterator(env_, this, ownsElements, getter);
}
