/*
 * Turns calls on light handles into calls on the collection implementations behind them, and
 * builds new integer, float and any sets in the memory of an environment. A handle works through
 * the pointer impl_, which getImpl() casts to the handle's own type and checked() tests before a
 * call goes through. Several handles can share one set, and the end of a handle does not delete
 * it. The free functions at the end combine two integer or two float sets into a new one.
 * Iterators take their first step in their constructors.
 */
#include "kiv/collection_handles.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"

namespace {

constexpr const char* EmptyDiscrete = "KivDiscreteDataCollection: Using empty handle";
constexpr const char* EmptyIntSet = "Using empty KivIntSet handle.";
constexpr const char* EmptyNumSet = "Using empty KivNumSet handle.";
constexpr const char* EmptyAnySet = "Using empty KivAnySet handle.";

// Hands back the pointer it was given, so the test can stand inside a call expression, and keeps
// the exact type that getImpl() returned.
template <class Impl>
Impl* checked(Impl* impl, const char* text) {
  if (!impl) throw KivEmptyHandleException(text);
  return impl;
}

}  // namespace

// ---- discrete collections ------------------------------------------------------------------------

KivDiscreteDataCollectionI* KivDiscreteDataCollection::getImpl() const {
  return static_cast<KivDiscreteDataCollectionI*>(impl_);
}

KivEnv KivDiscreteDataCollection::getEnv() const { return KivEnv(checked(getImpl(), EmptyDiscrete)->getEnv()); }

KivInt KivDiscreteDataCollection::getSize() const { return checked(getImpl(), EmptyDiscrete)->getSize(); }

KivInt KivDiscreteDataCollection::getIndex(KivInt value) const {
  return checked(getImpl(), EmptyDiscrete)->getIndex(value);
}

KivInt KivDiscreteDataCollection::getIndex(KivNum value) const {
  return checked(getImpl(), EmptyDiscrete)->getIndex(value);
}

KivInt KivDiscreteDataCollection::getIndex(KivAny value) const {
  return checked(getImpl(), EmptyDiscrete)->getIndex(value);
}

KivObjectBase KivDiscreteDataCollection::getValueAt(KivInt i) const {
  return checked(getImpl(), EmptyDiscrete)->getValueAt(i);
}

bool KivDiscreteDataCollection::isAscSorted() const { return checked(getImpl(), EmptyDiscrete)->isAscSorted(); }

bool KivDiscreteDataCollection::isDescSorted() const { return checked(getImpl(), EmptyDiscrete)->isDescSorted(); }

// Plain means sorted in neither direction. A collection that keeps the default answers of
// KivDiscreteDataCollectionI, false for both, is plain.
bool KivDiscreteDataCollection::isPlain() const {
  KivDiscreteDataCollectionI* impl = checked(getImpl(), EmptyDiscrete);
  return !impl->isAscSorted() && !impl->isDescSorted();
}

std::ostream& operator<<(std::ostream& os, const KivDiscreteDataCollection& collection) {
  // An empty handle writes nothing here, whereas getSize() on the same handle throws.
  if (collection.getImpl()) collection.getImpl()->display(os);
  return os;
}

KivIntCollectionI* KivIntCollection::getImpl() const { return static_cast<KivIntCollectionI*>(impl_); }
KivNumCollectionI* KivNumCollection::getImpl() const { return static_cast<KivNumCollectionI*>(impl_); }
KivAnyCollectionI* KivAnyCollection::getImpl() const { return static_cast<KivAnyCollectionI*>(impl_); }

// ---- integer sets --------------------------------------------------------------------------------

KivIntSet::KivIntSet(KivIntSetI* impl) : KivIntCollection(impl) {}

KivIntSet::KivIntSet(const KivEnv& env, bool withIndex)
    : KivIntCollection(new (env.getImpl()) KivIntSetI(env.getImpl(), withIndex)) {}

KivIntSet::KivIntSet(const KivEnv& env, const KivIntArray& values, bool withIndex)
    : KivIntCollection(new (env.getImpl()) KivIntSetI(env.getImpl(), values, withIndex)) {}

// The base starts with a null pointer, and impl_ is set once isIntSet() has answered true. An
// empty handle is refused with the same KivWrongUsage as a collection of another kind. Nothing is
// copied on success: a value added through one handle is seen through the other.
KivIntSet::KivIntSet(const KivDataCollection& collection) : KivIntCollection(nullptr) {
  KivDataCollectionI* impl = collection.getImpl();
  if (!impl || !impl->isIntSet()) throw KivWrongUsage("Collection is not of the correct type");
  impl_ = impl;
}

KivIntSetI* KivIntSet::getImpl() const { return static_cast<KivIntSetI*>(impl_); }
// The method is const because the handle itself does not change; the set behind it does, also for
// other handles that share it.
void KivIntSet::add(KivInt value) const { checked(getImpl(), EmptyIntSet)->add(value); }
bool KivIntSet::contains(KivInt value) const { return checked(getImpl(), EmptyIntSet)->contains(value); }
KivInt KivIntSet::getSize() const { return checked(getImpl(), EmptyIntSet)->getSize(); }
void KivIntSet::remove(KivInt value) const { checked(getImpl(), EmptyIntSet)->remove(value); }

KivIntSet::Iterator::Iterator(KivGenAlloc* allocator, KivIntCollectionI* collection)
    : KivIntDefaultDataIterator(allocator, collection, -KivIntMax, KivIntMax) {
  // This sets the window and takes the first step, so the new iterator already stands on an
  // element or reports that there is none. It runs in the constructor body, when the base class
  // with its next() is complete. That next() treats bounds at these limits as open.
  setBounds(-KivIntMax, KivIntMax);
}

KivIntSet::Iterator::Iterator(KivIntCollectionI* collection) : Iterator(nullptr, collection) {}

// The element kind is not tested here. If the collection does not hold integers, next() finds
// nothing and the iterator starts out finished.
KivIntSet::Iterator::Iterator(const KivDiscreteDataCollection& collection)
    : KivIntDefaultDataIterator(nullptr, collection.getImpl(), -KivIntMax, KivIntMax) {
  setBounds(-KivIntMax, KivIntMax);
}

KivIntSet::Iterator::~Iterator() = default;

// ---- float sets ----------------------------------------------------------------------------------

KivNumSet::KivNumSet(KivNumSetI* impl) : KivNumCollection(impl) {}

KivNumSet::KivNumSet(const KivEnv& env, bool withIndex)
    : KivNumCollection(new (env.getImpl()) KivNumSetI(env.getImpl(), withIndex)) {}

KivNumSet::KivNumSet(const KivEnv& env, const KivNumArray& values, bool withIndex)
    : KivNumCollection(new (env.getImpl()) KivNumSetI(env.getImpl(), values, withIndex)) {}

KivNumSet::KivNumSet(const KivDataCollection& collection) : KivNumCollection(nullptr) {
  KivDataCollectionI* impl = collection.getImpl();
  if (!impl || !impl->isNumSet()) throw KivWrongUsage("Collection is not of the correct type");
  impl_ = impl;
}

KivNumSetI* KivNumSet::getImpl() const { return static_cast<KivNumSetI*>(impl_); }
void KivNumSet::add(KivNum value) const { checked(getImpl(), EmptyNumSet)->add(value); }
bool KivNumSet::contains(KivNum value) const { return checked(getImpl(), EmptyNumSet)->contains(value); }
KivInt KivNumSet::getSize() const { return checked(getImpl(), EmptyNumSet)->getSize(); }
void KivNumSet::remove(KivNum value) const { checked(getImpl(), EmptyNumSet)->remove(value); }

// Changes this set in place, as setIntersection() does, while KivUnion() and KivInter() return a
// new set. An empty handle on either side throws.
void KivNumSet::addAll(const KivNumSet& other) const {
  checked(getImpl(), EmptyNumSet)->addAll(checked(other.getImpl(), EmptyNumSet));
}

void KivNumSet::setIntersection(const KivNumSet& other) const {
  checked(getImpl(), EmptyNumSet)->setIntersection(checked(other.getImpl(), EmptyNumSet));
}

KivNumSet::Iterator::Iterator(KivGenAlloc* allocator, KivNumCollectionI* collection)
    : KivNumDefaultDataIterator(allocator, collection) {
  reset();
}

KivNumSet::Iterator::Iterator(KivNumCollectionI* collection) : Iterator(nullptr, collection) {}

KivNumSet::Iterator::Iterator(const KivDiscreteDataCollection& collection)
    : KivNumDefaultDataIterator(nullptr, collection.getImpl()) {
  reset();
}

KivNumSet::Iterator::~Iterator() = default;

// ---- any sets ------------------------------------------------------------------------------------

KivAnySet::KivAnySet(KivAnySetI* impl) : KivAnyCollection(impl) {}

KivAnySet::KivAnySet(const KivEnv& env, bool withIndex)
    : KivAnyCollection(new (env.getImpl()) KivAnySetI(env.getImpl(), withIndex)) {}

KivAnySet::KivAnySet(const KivEnv& env, const KivAnyArray& values, bool withIndex)
    : KivAnyCollection(new (env.getImpl()) KivAnySetI(env.getImpl(), values, withIndex)) {}

KivAnySetI* KivAnySet::getImpl() const { return static_cast<KivAnySetI*>(impl_); }
void KivAnySet::add(KivAny element) const { checked(getImpl(), EmptyAnySet)->add(element); }
bool KivAnySet::contains(KivAny element) const { return checked(getImpl(), EmptyAnySet)->contains(element); }
KivInt KivAnySet::getSize() const { return checked(getImpl(), EmptyAnySet)->getSize(); }

KivAnySet::Iterator::Iterator(KivGenAlloc* allocator, KivAnySetI* set) : KivAnyDefaultDataIterator(allocator, set) {
  reset();
}

KivAnySet::Iterator::~Iterator() = default;

// ---- free set operations -------------------------------------------------------------------------

namespace {

// The implementation class and the empty-handle text of the integer and float set handles.
template <class Handle>
struct SetHandleKind;

// The primary template has no body, so the operations below compile for integer and float set
// handles and fail to compile for others, KivAnySet among them.
template <>
struct SetHandleKind<KivIntSet> {
  using Impl = KivIntSetI;
  static constexpr const char* Empty = EmptyIntSet;
};

template <>
struct SetHandleKind<KivNumSet> {
  using Impl = KivNumSetI;
  static constexpr const char* Empty = EmptyNumSet;
};

template <class Handle>
Handle unionOf(const Handle& a, const Handle& b) {
  // An empty first handle raises KivWrongUsage, while an empty second one raises
  // KivEmptyHandleException with the text of its handle kind.
  if (!a.getImpl()) throw KivWrongUsage("KivUnion: empty handle");
  return Handle(a.getImpl()->makeUnion(checked(b.getImpl(), SetHandleKind<Handle>::Empty)));
}

template <class Handle>
Handle differenceOf(const Handle& a, const Handle& b) {
  const char* empty = SetHandleKind<Handle>::Empty;
  auto* left = checked(a.getImpl(), empty);
  return Handle(left->makeDifference(left, checked(b.getImpl(), empty)));
}

// A new set with its index enabled, filled with a and then cut down to b.
template <class Handle>
Handle intersectionOf(const Handle& a, const Handle& b) {
  using Impl = typename SetHandleKind<Handle>::Impl;
  const char* empty = SetHandleKind<Handle>::Empty;
  Impl* left = checked(a.getImpl(), empty);
  Impl* right = checked(b.getImpl(), empty);
  KivEnvI* env = left->getEnv();
  // Until release() the owner deletes the new set if a later step throws. With a = {1, 2, 3} and b
  // = {2, 3, 4} it holds {1, 2, 3} after addAll() and {2, 3} after setIntersection().
  KivOwned<Impl> result(new (env) Impl(env, true));
  result->addAll(left);
  result->setIntersection(right);
  return Handle(result.release());
}

// The union of the two differences; the differences are deleted.
template <class Handle>
Handle symmetricDifferenceOf(const Handle& a, const Handle& b) {
  using Impl = typename SetHandleKind<Handle>::Impl;
  // The temporary handle ends with this statement, yet the difference lives on and needs an owner.
  // For {1, 2, 3} and {2, 3, 4}, left is {1}, right is {4} and the union is {1, 4}.
  KivOwned<Impl> left(differenceOf(a, b).getImpl());
  KivOwned<Impl> right(differenceOf(b, a).getImpl());
  // get() leaves ownership with left and right, which delete both differences after the union has
  // been built.
  return unionOf(Handle(left.get()), Handle(right.get()));
}

}  // namespace

KivIntSet KivUnion(const KivIntSet& a, const KivIntSet& b) { return unionOf(a, b); }
KivNumSet KivUnion(const KivNumSet& a, const KivNumSet& b) { return unionOf(a, b); }
KivIntSet KivExclude(const KivIntSet& a, const KivIntSet& b) { return differenceOf(a, b); }
KivNumSet KivExclude(const KivNumSet& a, const KivNumSet& b) { return differenceOf(a, b); }
KivIntSet KivInter(const KivIntSet& a, const KivIntSet& b) { return intersectionOf(a, b); }
KivNumSet KivInter(const KivNumSet& a, const KivNumSet& b) { return intersectionOf(a, b); }
KivIntSet KivSymExclude(const KivIntSet& a, const KivIntSet& b) { return symmetricDifferenceOf(a, b); }
KivNumSet KivSymExclude(const KivNumSet& a, const KivNumSet& b) { return symmetricDifferenceOf(a, b); }

// ---- any arrays ----------------------------------------------------------------------------------

KivAnyArray::KivAnyArray(const KivEnv& env, KivInt n, KivAny element) : KivHandleArray<KivAny>(env, 0) {
  // This form makes an array of exactly one element. The base has already created an array of size
  // 0, so end() releases it before the throw; the destructor of an object whose constructor throws
  // does not run. For n = 1, add() brings the size from 0 to 1.
  if (n != 1) {
    end();
    throw KivWrongUsage("KivAnyArray::KivAnyArray: n != 1");
  }
  add(element);
}
