/*
 * Supplies the behaviour that collections share until a concrete class overrides it: names and
 * properties, the mutability check, kind queries that answer false, and lookups that throw. Names
 * and integer properties live in holder_, which is created when first needed and destroyed with
 * the collection. referenceCount_ counts references from other collections, and checkMutable()
 * throws while it is above zero. The integer and float families convert a lookup of the other
 * numeric type and pass it to their own overload. Abstract sets find their extremes by reading the
 * values one by one.
 */
#include "kiv/data_collection.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "collections/collection_scans.h"
#include "kiv/array_handles.h"
#include "kiv/data_iterator.h"
#include "kiv/env.h"
#include "kiv/number.h"
#include "kiv/properties.h"
#include "kiv/scope_guard.h"

KIV_RTTI_DEFINE(KivDataCollectionI, KivQelBaseObjectI)
KIV_RTTI_DEFINE(KivContinuousDataI, KivDataCollectionI)
KIV_RTTI_DEFINE(KivDiscreteDataCollectionI, KivDataCollectionI)
KIV_RTTI_DEFINE(KivIntCollectionI, KivDiscreteDataCollectionI)
KIV_RTTI_DEFINE(KivNumCollectionI, KivDiscreteDataCollectionI)
KIV_RTTI_DEFINE(KivAnyCollectionI, KivDiscreteDataCollectionI)
KIV_RTTI_DEFINE(KivIntAbstractSetI, KivIntCollectionI)
KIV_RTTI_DEFINE(KivNumAbstractSetI, KivNumCollectionI)
KIV_RTTI_DEFINE(KivAnyAbstractSetI, KivAnyCollectionI)
KIV_RTTI_DEFINE(KivIntAbstractDataColumnI, KivIntCollectionI)
KIV_RTTI_DEFINE(KivNumAbstractDataColumnI, KivNumCollectionI)
KIV_RTTI_DEFINE(KivAnyAbstractDataColumnI, KivAnyCollectionI)

// ---- immutability error and handle ----------------------------------------------------------------

static const char* const ImmutableMessage = "the Collection is referenced by another and is immutable";

// The exception keeps a pointer to the collection, not a copy of its name. print() reads the name
// at the time of printing, so the collection must still exist then.
KivDataCollection::ImmutableException::ImmutableException(const KivDataCollectionI* collection)
    : KivException(ImmutableMessage, 0), collection_(collection) {}

KivDataCollection::ImmutableException::~ImmutableException() = default;

void KivDataCollection::ImmutableException::print(std::ostream& os) const {
  os << "the Collection ";
  const char* name = collection_ ? collection_->getName() : nullptr;
  if (name)
    os << " " << name;
  else
    os << "unamed collection";
  os << " is referenced by another and is immutable";
}

const char* KivDataCollection::getName() const {
  // An empty handle is an error here, while a null result means that the collection exists but has
  // no name.
  if (!impl_) throw KivEmptyHandleException("KivDataCollection::getName");
  return impl_->getName();
}

bool KivDataCollection::isIntSet() const {
  if (!impl_) throw KivEmptyHandleException("KivDataCollection: Using empty handle");
  return impl_->isIntSet();
}

bool KivDataCollection::isNumSet() const {
  if (!impl_) throw KivEmptyHandleException("KivDataCollection: Using empty handle");
  return impl_->isNumSet();
}

// ---- root ----------------------------------------------------------------------------------------

KivDataCollectionI::KivDataCollectionI(KivEnvI* env) : KivQelBaseObjectI(env), holder_(nullptr), referenceCount_(0) {}

// The holder was made with the environment's allocator and must go back to it, so without an
// environment it is left alone.
KivDataCollectionI::~KivDataCollectionI() {
  if (holder_ && env_) KivPropertyHolder::Destroy(holder_, env_->getAllocator());
}

KivDataCollectionI* KivDataCollectionI::makeQelClone(KivEnvI* env) { return makeCopy(env); }

// The argument serves as a flag: non-null counts a reference in, null counts one out, and who
// refers is not recorded. Calls must therefore be paired. After two calls with a collection and
// one with null the count is 1 and the collection is still immutable.
void KivDataCollectionI::setReferencedBy(KivDataCollectionI* by) {
  if (by)
    ++referenceCount_;
  else
    --referenceCount_;
}

// A class answers true by overriding its query. The set handles and the iterators ask these
// queries before an unchecked static_cast, so a class must not answer true for a kind it does not
// derive from.
bool KivDataCollectionI::isIntRange() const { return false; }
bool KivDataCollectionI::isNumRange() const { return false; }
bool KivDataCollectionI::isIntSet() const { return false; }
bool KivDataCollectionI::isNumSet() const { return false; }
bool KivDataCollectionI::isSymbolSet() const { return false; }
bool KivDataCollectionI::isAnySet() const { return false; }
bool KivDataCollectionI::isIntDataColumn() const { return false; }
bool KivDataCollectionI::isNumDataColumn() const { return false; }
bool KivDataCollectionI::isAnyDataColumn() const { return false; }
bool KivDataCollectionI::isTupleCollection() const { return false; }
bool KivDataCollectionI::isTupleSet() const { return false; }
bool KivDataCollectionI::isTupleRefDataColumn() const { return false; }
bool KivDataCollectionI::isIntCollectionColumn() const { return false; }
bool KivDataCollectionI::isNumCollectionColumn() const { return false; }
bool KivDataCollectionI::isAnyCollectionColumn() const { return false; }
bool KivDataCollectionI::isIntCollection() const { return false; }
bool KivDataCollectionI::isNumCollection() const { return false; }
bool KivDataCollectionI::isAnyCollection() const { return false; }
bool KivDataCollectionI::isMapAsCollection() const { return false; }

// Code that modifies a collection has to call this before its first change. setName() and
// setIntProperty() do not, so names and properties can still change while the collection is
// referenced.
void KivDataCollectionI::checkMutable() const {
  if (referenceCount_ > 0) throw KivDataCollection::ImmutableException(this);
}

const char* KivDataCollectionI::getName() const { return holder_ ? holder_->getName() : nullptr; }

void KivDataCollectionI::setName(const char* name) {
  if (!holder_) {
    // With no holder there is no name to clear, so none is allocated just to store null.
    if (!name) return;
    KivPropertyHolder::Make(holder_, env_->getAllocator());
  }
  holder_->setName(env_->getAllocator(), name);
}

KivInt KivDataCollectionI::getIntProperty(const char* name) const {
  KivNamedPropertySetI* set = holder_ ? holder_->getPropertySet() : nullptr;
  if (!set) throw KivNamedPropertySet::NotPresent(name);
  KivNamedPropertyI* property = set->get(name);
  // The type test must come before the cast, because a property of this name may hold another type
  // of value.
  if (!property->isType(KivNamedIntPropertyI::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
  return static_cast<KivNamedIntPropertyI*>(property)->getValue();
}

void KivDataCollectionI::setIntProperty(const char* name, KivInt value) {
  // An existing integer property is changed in place. One of another type is left as it is and
  // BadType is raised, so a name cannot change its type through this method.
  if (KivNamedPropertyI* property = KivPropertyHolder::Find(holder_, name)) {
    if (!property->isType(KivNamedIntPropertyI::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
    static_cast<KivNamedIntPropertyI*>(property)->setValue(value);
    return;
  }
  KivNamedIntProperty property(env_->getMemoryManager(), name, value);
  // Until the holder has taken the new property nothing else would release it, so the guard ends
  // it if AddProperty() throws.
  KivOnUnwind endProperty([&property] { property.end(); });
  KivPropertyHolder::AddProperty(holder_, env_->getAllocator(), property.getImpl());
}

std::ostream& operator<<(std::ostream& os, const KivDataCollectionI& collection) {
  collection.display(os);
  return os;
}

KivContinuousDataI::~KivContinuousDataI() = default;

// ---- discrete collections ------------------------------------------------------------------------

KivDiscreteDataCollectionI::~KivDiscreteDataCollectionI() = default;

bool KivDiscreteDataCollectionI::isDataCollection() const { return true; }
// Hooks for collections that keep sort or index data. They do nothing by default, so callers can
// use them without asking for the kind of collection first.
void KivDiscreteDataCollectionI::suspendSorting() {}
void KivDiscreteDataCollectionI::resumeSorting(bool) {}
KivIntArray KivDiscreteDataCollectionI::getSortedIndexes() { return KivIntArray(); }
void KivDiscreteDataCollectionI::dropSortedIndexes() {}
void KivDiscreteDataCollectionI::releaseIndex() {}
void KivDiscreteDataCollectionI::empty() {}

KivDataIterator* KivDiscreteDataCollectionI::iterator(KivGenAlloc*) {
  throw KivNotImplemented("KivDiscreteDataCollectionI::iterator(KivGenAlloc*) is not implemented");
}

// A KivObjectBase is refused with KivWrongUsage, whereas the KivAny, KivNum and KivInt overloads
// raise KivNotImplemented.
KivInt KivDiscreteDataCollectionI::getIndex(KivObjectBase) const { throw KivWrongUsage("not Implemented"); }

// The cast picks the KivAny overload. Without it the call would choose this same method again and
// recurse without end.
KivInt KivDiscreteDataCollectionI::getIndex(KivSymbolI* symbol) const { return getIndex(static_cast<KivAny>(symbol)); }

KivInt KivDiscreteDataCollectionI::getIndex(KivAny) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getIndex(KivAny) is not implemented");
}

KivInt KivDiscreteDataCollectionI::getIndex(KivNum) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getIndex(KivNum) is not implemented");
}

KivInt KivDiscreteDataCollectionI::getIndex(KivInt) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getIndex(KivInt) is not implemented");
}

KivInt KivDiscreteDataCollectionI::getIntValue(KivInt) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getIntValue(KivInt) is not implemented");
}

KivNum KivDiscreteDataCollectionI::getNumValue(KivInt) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getNumValue(KivInt) is not implemented");
}

KivAny KivDiscreteDataCollectionI::getAnyValue(KivInt) const {
  throw KivNotImplemented("KivDiscreteDataCollectionI::getAnyValue(KivInt) is not implemented");
}

bool KivDiscreteDataCollectionI::isArrayLike() const { return true; }
bool KivDiscreteDataCollectionI::isAscSorted() const { return false; }
bool KivDiscreteDataCollectionI::isDescSorted() const { return false; }
// The request is ignored by default and both sort queries stay false, so a caller that depends on
// an order has to ask them after sorting.
void KivDiscreteDataCollectionI::sort(bool) {}

// ---- element kinds -------------------------------------------------------------------------------

// The floor of a float as an integer of the modelling layer (clamped; a NaN gives -2^63).
static KivInt floorToInt(KivNum value) { return KivClampToInt(std::floor(value)); }

KivIntCollectionI::~KivIntCollectionI() = default;
bool KivIntCollectionI::isIntCollection() const { return true; }
KivInt KivIntCollectionI::getIndex(KivAny) const {
  throw KivNotImplemented("KivIntCollectionI::getIndex(KivAny) is not implemented");
}
// A float is looked up as its floor: 2.7 asks for the index of 2 and -0.5 for that of -1. The
// KivInt result selects the integer overload, which a concrete class has to override because the
// one below throws.
KivInt KivIntCollectionI::getIndex(KivNum value) const { return getIndex(floorToInt(value)); }
KivInt KivIntCollectionI::getIndex(KivInt) const {
  throw KivNotImplemented("KivIntCollectionI::getIndex(KivInt) is not implemented");
}
KivInt KivIntCollectionI::getIntValue(KivInt) const {
  throw KivNotImplemented("KivIntCollectionI::getIntValue(KivInt) is not implemented");
}
KivNum KivIntCollectionI::getNumValue(KivInt) const {
  throw KivNotImplemented("KivIntCollectionI::getNumValue(KivInt) is not implemented");
}
KivAny KivIntCollectionI::getAnyValue(KivInt) const {
  throw KivNotImplemented("KivIntCollectionI::getAnyValue(KivInt) is not implemented");
}

KivNumCollectionI::~KivNumCollectionI() = default;
bool KivNumCollectionI::isNumCollection() const { return true; }
KivInt KivNumCollectionI::getIndex(KivAny) const {
  throw KivNotImplemented("KivNumCollectionI::getIndex(KivAny) is not implemented");
}
KivInt KivNumCollectionI::getIndex(KivNum) const {
  throw KivNotImplemented("KivNumCollectionI::getIndex(KivNum) is not implemented");
}
// The mirror case: an integer is converted to a float and handed to the KivNum overload. The cast
// is needed, as the plain value would select this method again.
KivInt KivNumCollectionI::getIndex(KivInt value) const { return getIndex(static_cast<KivNum>(value)); }
KivInt KivNumCollectionI::getIntValue(KivInt) const {
  throw KivNotImplemented("KivNumCollectionI::getIntValue(KivInt) is not implemented");
}
KivNum KivNumCollectionI::getNumValue(KivInt) const {
  throw KivNotImplemented("KivNumCollectionI::getNumValue(KivInt) is not implemented");
}
KivAny KivNumCollectionI::getAnyValue(KivInt) const {
  throw KivNotImplemented("KivNumCollectionI::getAnyValue(KivInt) is not implemented");
}

KivAnyCollectionI::~KivAnyCollectionI() = default;
bool KivAnyCollectionI::isAnyCollection() const { return true; }
KivInt KivAnyCollectionI::getIndex(KivAny) const {
  throw KivNotImplemented("KivAnyCollectionI::getIndex(KivAny) is not implemented");
}
KivInt KivAnyCollectionI::getIndex(KivNum) const {
  throw KivNotImplemented("KivAnyCollectionI::getIndex(KivNum) is not implemented");
}
KivInt KivAnyCollectionI::getIndex(KivInt) const {
  throw KivNotImplemented("KivAnyCollectionI::getIndex(KivInt) is not implemented");
}
KivInt KivAnyCollectionI::getIntValue(KivInt) const {
  throw KivNotImplemented("KivAnyCollectionI::getIntValue(KivInt) is not implemented");
}
KivNum KivAnyCollectionI::getNumValue(KivInt) const {
  throw KivNotImplemented("KivAnyCollectionI::getNumValue(KivInt) is not implemented");
}
KivAny KivAnyCollectionI::getAnyValue(KivInt) const {
  throw KivNotImplemented("KivAnyCollectionI::getAnyValue(KivInt) is not implemented");
}

// ---- abstract sets and data columns --------------------------------------------------------------

namespace {

constexpr KivNum PlusInfinity = std::numeric_limits<KivNum>::infinity();

// The value at positions 0 .. size-1 of a set that `better` prefers, from `start`.
template <class Set, class T, class Better>
T extremeOfSet(const Set* set, T start, Better better) {
  return KivExtremeValue(
      set->getSize(), [set](KivInt i) { return set->getValue(i); }, start, better);
}

}  // namespace

KivIntAbstractSetI::~KivIntAbstractSetI() = default;

// The start value is the answer for an empty set: getMin() gives KivIntMax and getMax() gives
// -KivIntMax, so the minimum lies above the maximum. For {4, 9} the minimum goes from KivIntMax to
// 4 and stays there, because 9 is not less.
KivInt KivIntAbstractSetI::getMin() const { return extremeOfSet(this, KivIntMax, std::less<KivInt>()); }
KivInt KivIntAbstractSetI::getMax() const { return extremeOfSet(this, -KivIntMax, std::greater<KivInt>()); }

KivNumAbstractSetI::~KivNumAbstractSetI() = default;

// NaN values compare false and are passed over.
KivNum KivNumAbstractSetI::getMin() const { return extremeOfSet(this, PlusInfinity, std::less<KivNum>()); }
// An empty set gives minus infinity, and so does a set that holds nothing but NaN, since a NaN
// cannot replace the start value.
KivNum KivNumAbstractSetI::getMax() const { return extremeOfSet(this, -PlusInfinity, std::greater<KivNum>()); }

KivAnyAbstractSetI::~KivAnyAbstractSetI() = default;
KivIntAbstractDataColumnI::~KivIntAbstractDataColumnI() = default;
KivNumAbstractDataColumnI::~KivNumAbstractDataColumnI() = default;
KivAnyAbstractDataColumnI::~KivAnyAbstractDataColumnI() = default;
