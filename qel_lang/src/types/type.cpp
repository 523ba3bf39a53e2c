/*
 * Implements the language's type objects: what kind a type is, how it is named, what it accepts
 * and what type its solution values have. The root answers no to the plain kind questions and
 * casts without checking; subclasses override what fits them, and a named type forwards to its
 * referent. Assignability starts at the target's isAssignableFrom and goes down through item and
 * component types, with loops for nested arrays and tuples. Sets and tuples build their names when
 * they are complete, arrays when asked. A tuple gets its components through addComponent and then
 * needs close, which derives its name and key tuple.
 */
#include "kivqel/private/type.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/front_errors.h"
#include "kivqel/private/predefined_types.h"

namespace {

constexpr const char* TypeModule = "private/type";

bool isNumeric(const KivQelType* t) { return t->isInt() || t->isFloat(); }

// Takes the pointer by reference so that the field itself becomes null; a repeated call then
// deletes null, which does nothing.
template <class T>
void deleteOwned(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// ---- root ------------------------------------------------------------------------------------

KivQelType::~KivQelType() = default;

const char* KivQelType::getDeclaredName() const { return nullptr; }
bool KivQelType::isInt() const { return false; }
bool KivQelType::isFloat() const { return false; }
bool KivQelType::isString() const { return false; }
bool KivQelType::isBoolean() const { return false; }
bool KivQelType::isConstraint() const { return false; }
bool KivQelType::isCollection() const { return false; }
bool KivQelType::isArray() const { return false; }
bool KivQelType::isRange() const { return false; }
bool KivQelType::isTuple() const { return false; }
bool KivQelType::isDecisionVariable() const { return false; }
bool KivQelType::isDecisionExpression() const { return false; }
bool KivQelType::isInterval() const { return false; }
bool KivQelType::isSequence() const { return false; }
bool KivQelType::isFunction() const { return false; }
// Found by elimination from the other answers, so a type that forwards those answers gets this one
// right without an override. A new built-in function kind has to be excluded here too, or it would
// count as a user function.
bool KivQelType::isUserFunction() const {
  return isFunction() && !isStepFunction() && !isPwlFunction() && !isCumulFunction() && !isStateFunction();
}
bool KivQelType::isStepFunction() const { return false; }
bool KivQelType::isPwlFunction() const { return false; }
bool KivQelType::isSet() const { return false; }
bool KivQelType::isSchema() const { return false; }
bool KivQelType::isTemplate() const { return false; }
bool KivQelType::isCumulFunction() const { return false; }
bool KivQelType::isStateFunction() const { return false; }
// These casts check nothing: the caller must have a yes from the matching question first. They are
// virtual because a named type is not itself an object of the class asked for and has to hand over
// its referent instead.
const KivQelRangeType* KivQelType::asRange() const { return static_cast<const KivQelRangeType*>(this); }
const KivQelCollectionType* KivQelType::asCollection() const { return static_cast<const KivQelCollectionType*>(this); }
const KivQelSetType* KivQelType::asSet() const { return static_cast<const KivQelSetType*>(this); }
const KivQelArrayType* KivQelType::asArray() const { return static_cast<const KivQelArrayType*>(this); }
const KivQelTupleType* KivQelType::asTuple() const { return static_cast<const KivQelTupleType*>(this); }
const KivQelSchemaType* KivQelType::asSchema() const { return static_cast<const KivQelSchemaType*>(this); }
const KivQelDecisionVarType* KivQelType::asDecisionVariable() const {
  return static_cast<const KivQelDecisionVarType*>(this);
}
const KivQelFunctionType* KivQelType::asFunction() const { return static_cast<const KivQelFunctionType*>(this); }

// Reached by a type without an override of its own. Asking such a type for its solution type is an
// internal error, not a question with an empty answer.
const KivQelType* KivQelType::getSolutionType(bool) const { KivQelFailInternalLoc("pure virtual", TypeModule, 299); }

// Without an environment the caller's own pointer comes back, so the result then lives only as
// long as that text does. Null text stays null.
const char* KivQelType::internName(const char* text) const {
  return env_ != nullptr && text != nullptr ? env_->intern(text) : text;
}

// A non-null declared name is taken as proof that the object is a KivQelNamedType, which is what
// makes the static cast valid; another class must not return one. The loop goes through names
// given to names: for B declared as A and A declared as int, B yields int. Null yields null.
const KivQelType* KivQelType::Unnamed(const KivQelType* type) {
  while (type != nullptr && type->getDeclaredName() != nullptr)
    type = static_cast<const KivQelNamedType*>(type)->getReferent();
  return type;
}

// Prefers what the user declared over the structural name: first the type's own declared name,
// then, for a tuple, that of its schema, and only then getName. hasSchema has to be asked first
// because getSchemaType asserts that a schema is set.
const char* KivQelType::getDisplayName() const {
  if (const char* declared = getDeclaredName()) return declared;
  if (isTuple()) {
    const KivQelTupleType* tuple = asTuple();
    if (tuple->hasSchema()) {
      if (const char* schemaName = tuple->getSchemaType()->getDeclaredName()) return schemaName;
    }
  }
  return getName();
}

const char* KivQelType::nameOnDemand() const { return nullptr; }

// Ranges are recognised by assignability to the predefined range types and give int or float,
// while a set is indexed by its own items. The int range is tested first. A type that is none of
// these is an internal error.
const KivQelType* KivQelType::getIndexType() const {
  if (KivQelTypeRange.isAssignableFrom(this)) return &KivQelTypeInt;
  if (KivQelTypeFloatRange.isAssignableFrom(this)) return &KivQelTypeFloat;
  if (isSet()) return asSet()->getItemType();
  KivQelFailInternal1Loc("index type", getName(), "src/type", 539);
}

// ---- predefined scalars and ranges -------------------------------------------------------------

KivQelPredefinedType::~KivQelPredefinedType() = default;

// The order matters. The jokers match before the other type is looked into, then declared names
// are peeled off, then a decision variable is replaced by its normalized base, so the rules below
// see plain types. A boolean decision variable thus arrives as int: int and float accept it, the
// plain boolean does not.
bool KivQelPredefinedType::isAssignableFrom(const KivQelType* other) const {
  if (other == this) return true;
  if (this == &KivQelTypeJoker || other == &KivQelTypeJoker) return true;
  if (other->getDeclaredName() != nullptr) return isAssignableFrom(Unnamed(other));
  if (other->isDecisionVariable()) return isAssignableFrom(other->asDecisionVariable()->getNormalizedBase());
  // Widening goes one way: float takes int and boolean, int takes boolean, and boolean takes only
  // boolean. IntPlus and FloatPlus answer to isInt and isFloat, so they accept what int and float
  // do; the sign of a value is not a matter of assignability.
  if (isFloat()) return other->isFloat() || other->isInt() || other->isBoolean();
  if (isInt()) return other->isInt() || other->isBoolean();
  if (isBoolean()) return other->isBoolean();
  // An open range, as a target, takes a range of whatever bounds as long as its base is int; a
  // float range is refused.
  if (isRange() && asRange()->isOpenRange()) return other->isRange() && other->asRange()->getBaseType()->isInt();
  if (isInterval()) return other->isInterval();
  if (isSequence()) return other->isSequence();
  return false;
}

// The kind is the identity of the object. Each predefined type must exist once, since a second
// object with the same name would answer no to these questions.
bool KivQelPredefinedType::isInt() const { return this == &KivQelTypeInt || this == &KivQelTypeIntPlus; }
bool KivQelPredefinedType::isFloat() const { return this == &KivQelTypeFloat || this == &KivQelTypeFloatPlus; }
bool KivQelPredefinedType::isString() const { return this == &KivQelTypeString; }
bool KivQelPredefinedType::isBoolean() const { return this == &KivQelTypeBoolean; }
bool KivQelPredefinedType::isConstraint() const { return this == &KivQelTypeConstraint; }
bool KivQelPredefinedType::isInterval() const { return this == &KivQelTypeInterval; }
bool KivQelPredefinedType::isSequence() const { return this == &KivQelTypeSequence; }
bool KivQelPredefinedType::isTemplate() const { return this == &KivQelTypeTemplate; }

KivQelRangeType::~KivQelRangeType() = default;
bool KivQelRangeType::isRange() const { return true; }

// ---- decision types ----------------------------------------------------------------------------

KivQelDecisionVarType::~KivQelDecisionVarType() = default;

// Drops the sign restriction and turns boolean into int, so that the arithmetic rules need to know
// only int and float. The exact base stays in baseType_ for the places that must tell the
// difference.
const KivQelType* KivQelDecisionVarType::getNormalizedBase() const {
  if (baseType_ == &KivQelTypeIntPlus || baseType_ == &KivQelTypeBoolean) return &KivQelTypeInt;
  if (baseType_ == &KivQelTypeFloatPlus) return &KivQelTypeFloat;
  return baseType_;
}

// An expression target accepts variables as well as expressions, but a variable target refuses an
// expression. The base then decides on the whole decision type and, if it is predefined,
// normalizes it: a float expression accepts an int variable because float accepts int.
bool KivQelDecisionVarType::isAssignableFrom(const KivQelType* other) const {
  if (other == this || other == &KivQelTypeJoker) return true;
  if (!other->isDecisionVariable()) return false;
  if (isExpression_ == 0 && other->isDecisionExpression()) return false;
  return baseType_->isAssignableFrom(other);
}

bool KivQelDecisionVarType::isInt() const { return getNormalizedBase()->isInt(); }
bool KivQelDecisionVarType::isFloat() const { return getNormalizedBase()->isFloat(); }
// A boolean decision variable says yes here and also to isInt, since its normalized base is int.
// Code that treats the two differently has to ask isBoolean first.
bool KivQelDecisionVarType::isBoolean() const { return baseType_ == &KivQelTypeBoolean; }
bool KivQelDecisionVarType::isDecisionVariable() const { return true; }
bool KivQelDecisionVarType::isDecisionExpression() const { return isExpression_ != 0; }
bool KivQelDecisionVarType::isInterval() const { return getNormalizedBase()->isInterval(); }
bool KivQelDecisionVarType::isSequence() const { return getNormalizedBase()->isSequence(); }

// The int test also catches boolean variables, so their solution values are int, or float when
// floatValues is set. An interval's solution is a tuple and a sequence's a set of tuples, both
// given by predefined types.
const KivQelType* KivQelDecisionVarType::getSolutionType(bool floatValues) const {
  if (isInt()) return floatValues ? static_cast<const KivQelType*>(&KivQelTypeFloat) : &KivQelTypeInt;
  if (isFloat()) return &KivQelTypeFloat;
  if (isInterval()) return &KivQelTypeJokerTuple;
  if (isSequence()) return &KivQelTypeTupleSet;
  return getNormalizedBase();
}

// The argument must be a range, since asRange does not check. A boolean variable is tested as int
// on purpose: its bounds come as an int range, and the boolean type would refuse the base int.
bool KivQelDecisionVarType::acceptsDomain(const KivQelType* rangeType) const {
  const KivQelType* rangeBase = rangeType->asRange()->getBaseType();
  if (baseType_->isInt() || baseType_->isBoolean()) return KivQelTypeInt.isAssignableFrom(rangeBase);
  if (baseType_->isFloat()) return KivQelTypeFloat.isAssignableFrom(rangeBase);
  return baseType_->isAssignableFrom(rangeBase);
}

// ---- function types ----------------------------------------------------------------------------

KivQelFunctionType::~KivQelFunctionType() = default;

// A type with an invoke name accepts only itself, directly or behind a declared name. Otherwise a
// user function type accepts every function type, built-in kinds included, without comparing
// signatures, while a built-in kind as target takes nothing but itself.
bool KivQelFunctionType::isAssignableFrom(const KivQelType* other) const {
  if (other == this) return true;
  if (other->getDeclaredName() != nullptr) return isAssignableFrom(Unnamed(other));
  if (invokeName_ != nullptr) return false;
  return other->isFunction() && isUserFunction();
}

bool KivQelFunctionType::isFunction() const { return true; }
bool KivQelFunctionType::isStepFunction() const { return this == &KivQelTypeStepFunction; }
bool KivQelFunctionType::isPwlFunction() const { return this == &KivQelTypePwlFunction; }
bool KivQelFunctionType::isCumulFunction() const { return this == &KivQelTypeCumulFunction; }
bool KivQelFunctionType::isStateFunction() const { return this == &KivQelTypeStateFunction; }
const char* KivQelFunctionType::getInvokeName() const { return invokeName_; }

// A solved cumul or state function is read as a step function. The other function types fall
// through to the root, which fails.
const KivQelType* KivQelFunctionType::getSolutionType(bool floatValues) const {
  if (isCumulFunction() || isStateFunction()) return &KivQelTypeStepFunction;
  return KivQelType::getSolutionType(floatValues);
}

// ---- collections and sets ----------------------------------------------------------------------

KivQelCollectionType::KivQelCollectionType(KivEnvI* env, const KivQelType* itemType)
    : KivQelType(env, "INCOMPLETE"), itemType_(itemType) {}

KivQelCollectionType::KivQelCollectionType(const char* name, const KivQelType* itemType)
    : KivQelType(nullptr, name), itemType_(itemType) {}

KivQelCollectionType::~KivQelCollectionType() { deleteOwned(referenceFlags_); }

bool KivQelCollectionType::isCollection() const { return true; }

// A void item type marks an empty collection, which fits whatever the item type here is. Tuples
// may also match through reference flags, where a component is given by its key, before the
// ordinary item rule is tried.
bool KivQelCollectionType::collectionAccepts(const KivQelType* other) const {
  if (!other->isCollection()) return false;
  const KivQelType* otherItem = other->asCollection()->getItemType();
  if (otherItem == &KivQelTypeVoid) return true;
  if (itemType_->isInt() && otherItem->isFloat()) return false;
  if (itemType_->isTuple() && otherItem->isTuple() && matchesReferences(otherItem->asTuple())) return true;
  return itemType_->isAssignableFrom(otherItem);
}

bool KivQelCollectionType::isAssignableFrom(const KivQelType* other) const {
  return other == this || collectionAccepts(other);
}

// A tuple can index the collection in three ways: as a whole item, as the item's key, or as an
// item in which flagged components are replaced by their keys.
bool KivQelCollectionType::acceptsTupleIndex(const KivQelTupleType* tupleType) const {
  if (!itemType_->isTuple()) return false;
  const KivQelTupleType* item = itemType_->asTuple();
  if (item->isKeyCompatible(tupleType) || item->getKeyTupleOrSelf()->isKeyCompatible(tupleType)) return true;
  if (tupleType->getComponentCount() != item->getComponentCount()) return false;
  return matchesReferences(tupleType);
}

// Compares component by component; a flagged tuple component may be given by its key alone. If
// component 1 is a flagged <!id:int,name:string>, a source with a one-int tuple there matches,
// since the key tuple has just that int. Without the flag the component counts, 2 and 1, would
// differ and the match would fail.
bool KivQelCollectionType::matchesReferences(const KivQelTupleType* tupleType) const {
  if (referenceFlags_ == nullptr || !itemType_->isTuple()) return false;
  const KivQelTupleType* item = itemType_->asTuple();
  if (item->getComponentCount() != tupleType->getComponentCount()) return false;
  for (KivInt i = 0; i < item->getComponentCount(); ++i) {
    const KivQelType* p = item->getComponentType(i);
    const KivQelType* t = tupleType->getComponentType(i);
    if ((*referenceFlags_)[i] != 0 && t->isTuple() && p->isTuple()) {
      if (!p->asTuple()->getKeyTupleOrSelf()->isKeyCompatible(t->asTuple())) return false;
    } else if (!p->isAssignableFrom(t)) {
      return false;
    }
  }
  return true;
}

KivInt KivQelCollectionType::getReferenceFlag(KivInt index) const {
  if (referenceFlags_ == nullptr) KivQelFailAssert(TypeModule, 540);
  return (*referenceFlags_)[index];
}

// The flags are allocated at the first mark, so a null pointer means that no component is a
// reference. The array has one entry per component of the item tuple, and index must be within it.
void KivQelCollectionType::markReference(KivInt index) {
  if (referenceFlags_ == nullptr) {
    KivInt n = itemType_->isTuple() ? itemType_->asTuple()->getComponentCount() : 0;
    referenceFlags_ = new (env_) SimpleArrayI<KivInt>(env_, n);
  }
  (*referenceFlags_)[index] = 1;
}

KivQelSetType::KivQelSetType(KivEnvI* env, const KivQelType* itemType, KivInt order, bool implicitIndex)
    : KivQelCollectionType(env, itemType), implicitIndex_(implicitIndex ? 1 : 0), order_(std::int32_t(order)) {
  computeName();
}

KivQelSetType::~KivQelSetType() = default;

bool KivQelSetType::isSet() const { return true; }

// Orders 0 to 3 choose the prefix and a value outside them gives none. Order 2 over an item shown
// as Point gives "sorted {Point}": a declared item name appears in place of its structure.
void KivQelSetType::computeName() {
  static const char* const prefixes[] = {"", "ordered ", "sorted ", "reversed "};
  std::string text = order_ >= 0 && order_ <= 3 ? prefixes[order_] : "";
  text += "{";
  text += itemType_->getDisplayName();
  text += "}";
  setName(text.c_str());
}

// Numeric items must be of the same kind, stricter than for single values: a set of float refuses
// a set of int although float accepts int. A boolean type is not numeric here, so a set of int
// still takes a set of boolean.
bool KivQelSetType::isAssignableFrom(const KivQelType* other) const {
  if (other == this) return true;
  const KivQelType* item = itemType_;
  if (other->isSet() && collectionAccepts(other)) {
    const KivQelType* otherItem = other->asSet()->getItemType();
    if (!isNumeric(item) || !isNumeric(otherItem)) return true;
    return item->isAssignableFrom(otherItem) && otherItem->isInt() == item->isInt();
  }
  // A set made with an implicit index also takes a range, under the same strictness: an int range
  // fits a set of int, not one of float.
  if (implicitIndex_ != 0 && other->isRange()) {
    const KivQelType* rangeBase = other->asRange()->getBaseType();
    if (!isNumeric(item)) return item->isAssignableFrom(rangeBase);
    return item->isAssignableFrom(rangeBase) && rangeBase->isInt() == item->isInt();
  }
  return false;
}

KivQelJokerSetType::~KivQelJokerSetType() = default;

bool KivQelJokerSetType::isAssignableFrom(const KivQelType* other) const { return other == this || other->isSet(); }

KivQelTransitionSetType::~KivQelTransitionSetType() = default;

// ---- arrays ------------------------------------------------------------------------------------

KivQelArrayType::KivQelArrayType(KivEnvI* env, const KivQelType* itemType, const KivQelType* indexerType)
    : KivQelCollectionType(env, itemType), indexerType_(indexerType) {
  // Clears the placeholder given by the base class, so that the name is built on demand once the
  // outer array is known.
  name_.store(nullptr, std::memory_order_relaxed);
  adoptItemArray();
}

KivQelArrayType::KivQelArrayType(const char* name, const KivQelType* itemType, const KivQelType* indexerType,
                                 const KivQelType* innermostItemType)
    : KivQelCollectionType(name, itemType), indexerType_(indexerType), innermostItemType_(innermostItemType) {}

// Frees the owned indexer and the two cached solution arrays. The item type and the plain indexer
// pointer are not owned and must be freed elsewhere.
KivQelArrayType::~KivQelArrayType() {
  deleteOwned(ownedIndexer_);
  deleteOwned(solutionType_);
  deleteOwned(floatSolutionType_);
}

bool KivQelArrayType::isCollection() const { return true; }
bool KivQelArrayType::isArray() const { return true; }

// The walks down the item arrays below are loops: an array nested n deep takes no n frames, and a
// name is made once, when asked for, in time linear in the depth.
const KivQelType* KivQelArrayType::getInnermostItemType() const {
  const KivQelArrayType* level = this;
  while (level->innermostItemType_ == nullptr && level->itemType_->isArray()) level = level->itemType_->asArray();
  return level->innermostItemType_ != nullptr ? level->innermostItemType_ : level->itemType_;
}

// Writes the outermost index first. An array over R whose items are arrays over S gives "[R][S]".
void KivQelArrayType::appendIndexSuffix(std::string& out) const {
  for (const KivQelType* level = this; level != nullptr;) {
    const KivQelArrayType* array = level->asArray();
    out += "[";
    out += array->indexerType_->getDisplayName();
    out += "]";
    level = array->itemType_->isArray() ? array->itemType_ : nullptr;
  }
}

// Changes the item through a const_cast, as its name depends on being inside another array. The
// last array to adopt the item becomes its outer one. Only the step from no outer array to having
// one alters the name, so a later change of outer array keeps it.
void KivQelArrayType::adoptItemArray() {
  if (!itemType_->isArray()) return;
  auto* item = const_cast<KivQelArrayType*>(itemType_->asArray());
  if (item->outerArray_ == this) return;
  const bool hadOuter = item->outerArray_ != nullptr;
  item->outerArray_ = this;
  // A name made before showed no outer array: the item names itself again when next asked. A
  // predefined array keeps its given name.
  if (!hadOuter && item->env_ != nullptr) item->name_.store(nullptr, std::memory_order_release);
}

// The empty brackets show that this array is an item of another one: with int items, the outer
// array reads "int[R][S]" and its item array "int[][S]". Equal texts have one interned copy, so
// two threads that build the name at once store the same pointer.
const char* KivQelArrayType::nameOnDemand() const {
  std::string text = getInnermostItemType()->getDisplayName();
  if (outerArray_ != nullptr) text += "[]";
  appendIndexSuffix(text);
  const char* name = internName(text.c_str());
  name_.store(name, std::memory_order_release);
  return name;
}

// Checks one level without descending. An item array is refused where the target is a standalone
// array, and a target with a fixed innermost type tests it against the source's innermost type.
bool KivQelArrayType::acceptsLevel(const KivQelArrayType* other) const {
  if (other->getOuterArray() != nullptr && outerArray_ == nullptr) return false;
  if (innermostItemType_ != nullptr && !innermostItemType_->isAssignableFrom(other->getInnermostItemType()))
    return false;
  const KivQelType* otherIndexer = other->getIndexerType();
  // The indexers need to fit in one direction only, whichever that is. Failing this, an index of
  // tuples can still match through the key and reference rules of the indexer's collection.
  if (indexerType_->isAssignableFrom(otherIndexer) || otherIndexer->isAssignableFrom(indexerType_)) return true;
  if (otherIndexer->isCollection() && indexerType_->isCollection()) {
    const KivQelType* otherIndexItem = otherIndexer->asCollection()->getItemType();
    if (otherIndexItem->isTuple() && indexerType_->asCollection()->acceptsTupleIndex(otherIndexItem->asTuple()))
      return true;
  }
  return false;
}

// The collection rule on the items and this level's own conditions must all hold. They have no
// effect, so each level is checked before the item arrays below it, in a loop.
bool KivQelArrayType::isAssignableFrom(const KivQelType* other) const {
  for (const KivQelArrayType* level = this;;) {
    if (other == level) return true;
    if (!other->isArray() || !other->isCollection() || !level->acceptsLevel(other->asArray())) return false;
    // Only a direct array item continues the loop. An array behind a declared name is not a
    // KivQelArrayType object, so it goes through collectionAccepts and the named type's own rule.
    const auto* itemArray = dynamic_cast<const KivQelArrayType*>(level->itemType_);
    if (itemArray == nullptr) return level->collectionAccepts(other);
    // collectionAccepts for an item array: an empty item is accepted, else the item's own rule.
    const KivQelType* otherItem = other->asCollection()->getItemType();
    if (otherItem == &KivQelTypeVoid) return true;
    level = itemArray;
    other = otherItem;
  }
}

const KivQelType* KivQelArrayType::getSolutionType(bool floatValues) const {
  // The reference selects one of two caches, so the assignment below fills the right field. This
  // array owns the result, which lives as long as it does; callers must not delete it. A
  // predefined array has no environment to build one in and fails.
  KivQelArrayType*& cached = floatValues ? floatSolutionType_ : solutionType_;
  if (cached == nullptr) {
    if (env_ == nullptr) KivQelFailInternalLoc("pure virtual", TypeModule, 299);
    cached = new (env_) KivQelArrayType(env_, itemType_->getSolutionType(floatValues), indexerType_);
  }
  return cached;
}

// ---- tuples and schemas ------------------------------------------------------------------------

KivQelTupleType::KivQelTupleType(KivEnvI* env) : KivQelType(env, "INCOMPLETE") {
  componentTypes_ = new (env_) SimpleArrayPtrI<const KivQelType>(env_);
  componentNames_ = new (env_) SimpleArrayPtrI<const char>(env_);
  keyFlags_ = new (env_) SimpleArrayI<KivInt>(env_);
}

KivQelTupleType::KivQelTupleType(const char* name) : KivQelType(nullptr, name) { close(); }

KivQelTupleType::~KivQelTupleType() {
  if (env_ == nullptr) return;
  deleteOwned(componentTypes_);
  deleteOwned(componentNames_);
  deleteOwned(keyFlags_);
  deleteOwned(keyTuple_);
  deleteOwned(keyIndexes_);
  if (ownsSchema_ != 0) delete const_cast<KivQelType*>(schema_);
}

bool KivQelTupleType::isTuple() const { return true; }

// Must come before close, which derives the name, key tuple and nesting from these arrays just
// once. The name is interned so that findComponent can compare pointers; a component without a
// name stores null.
void KivQelTupleType::addComponent(const KivQelType* type, const char* name, bool key) {
  componentTypes_->add(type);
  componentNames_->add(internName(name));
  keyFlags_->add(key ? 1 : 0);
}

namespace {

// The longest component name that a tuple type's name holds whole.
constexpr std::size_t TupleComponentNameLimit = 256;

}  // namespace

// The name of a tuple type holds the names of its components, so that equal structures have equal
// names (the loader shares schemas by name). Whole, the names of a chain of tuple types each
// declared over the one before would take memory quadratic in the chain's depth: a longer name
// stands in by the address of its interned copy, which equal names share on one environment.
void KivQelTupleType::appendComponentName(std::string& text, const KivQelType* component) const {
  const char* name = component->getName();
  if (env_ == nullptr || std::strlen(name) <= TupleComponentNameLimit) {
    text += name;
    return;
  }
  // Two hex digits per pointer byte, the "#", the terminating zero and one spare. With 8-byte
  // pointers that is 19 characters, of which at most 18 are used.
  char token[2 + 2 * sizeof(void*) + 1];
  std::snprintf(token, sizeof token, "#%" PRIxPTR, reinterpret_cast<std::uintptr_t>(internName(name)));
  text += token;
}

// Completes the type. For a key id of type int and a plain name of type string, the text becomes
// "<!id:int,name:string>", the key tuple "<id:int>" and its index list holds 0. The key tuple maps
// back to this type through keyOwner_ and keyIndexes_, which must be set for isKeyCompatible to
// apply its looser rule.
void KivQelTupleType::close() {
  closed_ = 1;
  if (env_ == nullptr) return;
  KivInt n = getComponentCount();
  for (KivInt i = 0; i < n; ++i) {
    if ((*keyFlags_)[i] == 0) continue;
    if (keyTuple_ == nullptr) keyTuple_ = new (env_) KivQelTupleType(env_);
    keyTuple_->addComponent((*componentTypes_)[i], (*componentNames_)[i], false);
  }
  // A tuple nests one level deeper than its deepest tuple component, and components behind
  // declared names count too.
  for (KivInt i = 0; i < n; ++i)
    if (const auto* tuple = dynamic_cast<const KivQelTupleType*>(Unnamed((*componentTypes_)[i])))
      nesting_ = std::max(nesting_, tuple->nesting_ + 1);
  std::string text = "<";
  for (KivInt i = 0; i < n; ++i) {
    if (i > 0) text += ",";
    if ((*keyFlags_)[i] != 0) text += "!";
    const char* name = (*componentNames_)[i];
    if (name != nullptr && *name != '\0') {
      text += name;
      text += ":";
    }
    appendComponentName(text, (*componentTypes_)[i]);
  }
  text += ">";
  setName(text.c_str());
  if (keyTuple_ != nullptr) {
    keyTuple_->keyOwner_ = this;
    keyTuple_->keyIndexes_ = new (env_) SimpleArrayI<KivInt>(env_);
    for (KivInt i = 0; i < n; ++i)
      if ((*keyFlags_)[i] != 0) keyTuple_->keyIndexes_->add(i);
    // This recursion ends after one step: the components were added as non-keys, so the key tuple
    // takes the branch below when it closes.
    keyTuple_->close();
    return;
  }
  // With no key declared, the whole tuple serves as its key and every component goes into the key
  // tuple, also under the same name.
  keyTuple_ = new (env_) KivQelTupleType(env_);
  for (KivInt i = 0; i < n; ++i) keyTuple_->addComponent((*componentTypes_)[i], (*componentNames_)[i], false);
  keyTuple_->keyOwner_ = this;
  keyTuple_->keyIndexes_ = new (env_) SimpleArrayI<KivInt>(env_);
  for (KivInt i = 0; i < n; ++i) keyTuple_->keyIndexes_->add(i);
  keyTuple_->name_.store(name_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  // Marked closed directly. Calling close would find no keys again and build a key tuple for the
  // key tuple without end.
  keyTuple_->closed_ = 1;
}

// Compares pointers, not text, which works because both names are interned on the same
// environment. A null or empty name finds nothing, so unnamed components cannot be reached by
// name.
KivInt KivQelTupleType::findComponent(const char* name) const {
  if (name == nullptr || *name == '\0') return -1;
  const char* interned = internName(name);
  for (KivInt i = 0; i < getComponentCount(); ++i)
    if ((*componentNames_)[i] == interned) return i;
  return -1;
}

KivInt KivQelTupleType::getComponentIndex(const char* name) const {
  KivInt i = findComponent(name);
  if (i < 0) raiseNoComponent(name);
  return i;
}

void KivQelTupleType::checkComponent(KivInt index) const {
  if (index < 0 || index >= getComponentCount()) raiseNoComponent(index);
}

const KivQelType* KivQelTupleType::getComponentType(KivInt index) const {
  checkComponent(index);
  return (*componentTypes_)[index];
}

const char* KivQelTupleType::getComponentName(KivInt index) const {
  checkComponent(index);
  return (*componentNames_)[index];
}

bool KivQelTupleType::isKey(KivInt index) const {
  checkComponent(index);
  return (*keyFlags_)[index] != 0;
}

const KivQelType* KivQelTupleType::getSchemaType() const {
  if (schema_ == nullptr) KivQelFailAssert(TypeModule, 777);
  return schema_;
}

// With owned set, this tuple deletes the schema when it is replaced or when the tuple itself is
// destroyed.
void KivQelTupleType::setSchema(const KivQelType* schema, bool owned) {
  if (ownsSchema_ != 0) delete const_cast<KivQelType*>(schema_);
  schema_ = schema;
  ownsSchema_ = owned ? 1 : 0;
}

void KivQelTupleType::makeAnonymousSchema() { setSchema(new (env_) KivQelSchemaType(this, "anonymous"), true); }

namespace {

// Tuple types left to compare with a source type.
using KivQelTupleTypePending = std::vector<std::pair<const KivQelTupleType*, const KivQelType*>>;

// The rule of KivQelTupleType::isAssignableFrom on one level: a component that is a tuple type (of
// this rule: not the joker), through the names given to it, goes to the pending pairs instead of
// being compared one call deeper.
bool tupleLevelAccepts(const KivQelTupleType* target, const KivQelType* other, KivQelTupleTypePending& pending) {
  // Also true for tuples without a schema, as long as the components fit; component names are not
  // compared.
  if (other == target) return true;
  if (!other->isTuple()) return false;
  const KivQelTupleType* u = other->asTuple();
  if (u == &KivQelTypeJokerTuple) return true;
  const KivInt count = target->getComponentCount();
  if (u->getComponentCount() != count) return false;
  // Keys count only if the source has a schema. Then each key of the target must be a key in the
  // source, though the source may have more: a target <!id,name> refuses a source <id,name> with a
  // schema but accepts it without one.
  const bool keyed = u->hasSchema() && target->getKeyTuple() != nullptr;
  if (keyed && u->getKeyTuple() == nullptr) return false;
  for (KivInt i = 0; i < count; ++i) {
    if (keyed && target->isKey(i) && !u->isKey(i)) return false;
    const KivQelType* component = target->getComponentType(i);
    const KivQelType* source = u->getComponentType(i);
    // Peels declared names off the target component one at a time and stops as soon as it is the
    // source itself, so that the same named type on both sides matches at once.
    while (source != component && dynamic_cast<const KivQelNamedType*>(component) != nullptr)
      component = static_cast<const KivQelNamedType*>(component)->getReferent();
    if (source == component) continue;
    const auto* tuple = dynamic_cast<const KivQelTupleType*>(component);
    // The joker tuple has to answer for itself: it takes every tuple, while the rule here would
    // compare component counts.
    if (tuple != nullptr && dynamic_cast<const KivQelJokerTupleType*>(tuple) == nullptr) {
      pending.emplace_back(tuple, source);
    } else if (!component->isAssignableFrom(source)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Every level must accept its source and they have no effect: the levels are compared in a loop.
bool KivQelTupleType::isAssignableFrom(const KivQelType* other) const {
  KivQelTupleTypePending pending{{this, other}};
  while (!pending.empty()) {
    // Copied rather than bound by reference, since pop_back and the pairs added by
    // tupleLevelAccepts would invalidate a reference into the vector. The order in which pairs are
    // taken does not affect the result, because all must hold.
    const auto [target, source] = pending.back();
    pending.pop_back();
    if (!tupleLevelAccepts(target, source, pending)) return false;
  }
  return true;
}

// Beyond plain assignability, only a key tuple, one with keyOwner_ set, gets the looser
// comparison. Its tuple components may then be given by their own keys: where the key holds a
// <!id:int,name:string>, a source holding a one-int tuple fits.
bool KivQelTupleType::isKeyCompatible(const KivQelType* other) const {
  if (isAssignableFrom(other)) return true;
  if (!other->isTuple()) return false;
  const KivQelTupleType* u = other->asTuple();
  if (u->getComponentCount() != getComponentCount() || keyOwner_ == nullptr) return false;
  for (KivInt i = 0; i < getComponentCount(); ++i) {
    const KivQelType* k = getComponentType(i);
    const KivQelType* t = u->getComponentType(i);
    if (k->isAssignableFrom(t)) continue;
    if (k->isTuple() && t->isTuple() && k->asTuple()->getKeyTupleOrSelf()->isKeyCompatible(t)) continue;
    return false;
  }
  return true;
}

KivQelJokerTupleType::~KivQelJokerTupleType() = default;

bool KivQelJokerTupleType::isAssignableFrom(const KivQelType* other) const { return other == this || other->isTuple(); }

KivQelTransitionTupleType::~KivQelTransitionTupleType() = default;

namespace {

// Reads the tuple's name, so the tuple must be closed before a schema is made from it; until then
// the name is only the placeholder.
std::string schemaName(const char* prefix, const KivQelTupleType* tuple) {
  std::string text = prefix;
  text += "tuple";
  text += tuple->getName();
  return text;
}

}  // namespace

// This constructor takes over the tuple and the destructor deletes it. The one below only points
// to its tuple, as makeAnonymousSchema needs: there the tuple owns the schema, and ownership both
// ways would delete each twice.
KivQelSchemaType::KivQelSchemaType(KivQelTupleType* tupleType)
    : KivQelType(tupleType->getEnv(), schemaName("", tupleType).c_str()), tupleType_(tupleType), ownsTuple_(1) {}

KivQelSchemaType::KivQelSchemaType(const KivQelTupleType* tupleType, const char* prefix)
    : KivQelType(tupleType->getEnv(), schemaName(prefix, tupleType).c_str()), tupleType_(tupleType) {}

KivQelSchemaType::~KivQelSchemaType() {
  if (ownsTuple_ != 0) delete const_cast<KivQelTupleType*>(tupleType_);
}

// Schemas match by identity alone, so equal structures must share one schema object to be
// compatible.
bool KivQelSchemaType::isAssignableFrom(const KivQelType* other) const { return other == this; }
bool KivQelSchemaType::isSchema() const { return true; }

// ---- named types -------------------------------------------------------------------------------

KivQelNamedType::KivQelNamedType(KivEnvI* env, const KivQelType* referent, const char* declaredName)
    : KivQelType(env, referent->getName()), referent_(referent), declaredName_(declaredName) {}

KivQelNamedType::~KivQelNamedType() = default;

const char* KivQelNamedType::getDeclaredName() const { return declaredName_; }
bool KivQelNamedType::isAssignableFrom(const KivQelType* other) const {
  return other == this || referent_->isAssignableFrom(other);
}
// Each question goes to the referent, so a named type behaves as what it stands for. A new kind
// question in the root needs a line here as well; otherwise a named type would give the root's
// default.
bool KivQelNamedType::isInt() const { return referent_->isInt(); }
bool KivQelNamedType::isFloat() const { return referent_->isFloat(); }
bool KivQelNamedType::isString() const { return referent_->isString(); }
bool KivQelNamedType::isBoolean() const { return referent_->isBoolean(); }
bool KivQelNamedType::isConstraint() const { return referent_->isConstraint(); }
bool KivQelNamedType::isCollection() const { return referent_->isCollection(); }
bool KivQelNamedType::isArray() const { return referent_->isArray(); }
bool KivQelNamedType::isRange() const { return referent_->isRange(); }
bool KivQelNamedType::isTuple() const { return referent_->isTuple(); }
bool KivQelNamedType::isDecisionVariable() const { return referent_->isDecisionVariable(); }
bool KivQelNamedType::isDecisionExpression() const { return referent_->isDecisionExpression(); }
bool KivQelNamedType::isInterval() const { return referent_->isInterval(); }
bool KivQelNamedType::isSequence() const { return referent_->isSequence(); }
bool KivQelNamedType::isFunction() const { return referent_->isFunction(); }
bool KivQelNamedType::isStepFunction() const { return referent_->isStepFunction(); }
bool KivQelNamedType::isPwlFunction() const { return referent_->isPwlFunction(); }
bool KivQelNamedType::isSet() const { return referent_->isSet(); }
bool KivQelNamedType::isSchema() const { return referent_->isSchema(); }
bool KivQelNamedType::isTemplate() const { return referent_->isTemplate(); }
bool KivQelNamedType::isCumulFunction() const { return referent_->isCumulFunction(); }
bool KivQelNamedType::isStateFunction() const { return referent_->isStateFunction(); }
// Forwarding is essential here: the root's static cast would treat the named object itself as a
// range, tuple or array and read fields it does not have.
const KivQelRangeType* KivQelNamedType::asRange() const { return referent_->asRange(); }
const KivQelCollectionType* KivQelNamedType::asCollection() const { return referent_->asCollection(); }
const KivQelSetType* KivQelNamedType::asSet() const { return referent_->asSet(); }
const KivQelArrayType* KivQelNamedType::asArray() const { return referent_->asArray(); }
const KivQelTupleType* KivQelNamedType::asTuple() const { return referent_->asTuple(); }
const KivQelSchemaType* KivQelNamedType::asSchema() const { return referent_->asSchema(); }
const KivQelDecisionVarType* KivQelNamedType::asDecisionVariable() const { return referent_->asDecisionVariable(); }
const KivQelFunctionType* KivQelNamedType::asFunction() const { return referent_->asFunction(); }
const KivQelType* KivQelNamedType::getSolutionType(bool floatValues) const {
  return referent_->getSolutionType(floatValues);
}
