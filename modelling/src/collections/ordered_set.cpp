/*
 * Implements insertion-ordered sets of integers, floats and untyped pointers on one shared
 * template that works directly on a set's fields. Lookups go through a value-to-position table
 * when the set has one and scan the element array otherwise. The table is believed without
 * checking the array, so a change to the array must be followed by the matching change to the
 * table. The set classes add mutability tests before changes, tag checks on lookups and shortcuts
 * for sorted integer sets. New sets may be filled by bare appends, with the table built once
 * afterwards.
 */
#include "kiv/ordered_set.h"

#include <ostream>

#include "collections/named_copy.h"
#include "kiv/collection_exceptions.h"
#include "kiv/collection_handles.h"
#include "kiv/collection_navigation.h"
#include "kiv/env.h"
#include "kiv/number.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"

KIV_RTTI_DEFINE(KivIntSetI, KivIntAbstractSetI)
KIV_RTTI_DEFINE(KivNumSetI, KivNumAbstractSetI)
KIV_RTTI_DEFINE(KivAnySetI, KivAnyAbstractSetI)

namespace {

// A set keeps no table while it holds 30 elements or fewer.
constexpr KivInt IndexThreshold = 30;
constexpr KivInt DefaultBuckets = 31;

template <class T>
KivHandleArray<T> newElements(KivEnvI* env) {
  return KivHandleArray<T>(KivEnv(env), 0);
}

// A copy of an element array in the environment's allocator.
template <class T>
KivHandleArray<T> copyElements(KivEnvI* env, const KivHandleArray<T>& other) {
  // The array object itself is copied. Copying just the handle would leave both sets working on
  // one array, which each would then end.
  KivGenAlloc* allocator = env->getAllocator();
  return KivHandleArray<T>(new (allocator) KivArrayI(allocator, *other.getImpl()));
}

template <class T>
KivInt scanFor(const KivHandleArray<T>& elements, T value) {
  KivInt n = elements.getSize();
  for (KivInt i = 0; i < n; ++i)
    if (elements[i] == value) return i;  // floats compare as IEEE doubles: a NaN is never found
  return -1;
}

// An element as a tagged value (for getValueAt and the navigation errors). An element of an any
// set is a symbol or else a collection.
KivObjectBase taggedElement(KivInt value) { return KivObjectBase(value); }
KivObjectBase taggedElement(KivNum value) { return KivObjectBase(value); }

// Null becomes an untagged value. Anything else must point to a KivQelBaseObjectI, since it is
// cast to one; symbols are recognized first, and isTupleCollection is asked after the type test
// has made the second cast valid.
KivObjectBase taggedElement(KivAny element) {
  if (!element) return KivObjectBase();
  auto* object = static_cast<KivQelBaseObjectI*>(element);
  if (object->isSymbol()) return KivObjectBase(static_cast<KivSymbolI*>(object));
  bool tuples = object->isType(KivDataCollectionI::GetTypeInfo()) &&
                static_cast<KivDataCollectionI*>(object)->isTupleCollection();
  return KivObjectBase(tuples ? KivTagTupleCollection : KivTagAnyCollection, reinterpret_cast<KivInt>(element));
}

// Elements 1, 2 and 3 print as "{ 1, 2, 3 }" and no elements as "{ }".
template <class T>
void displayValues(std::ostream& os, const KivHandleArray<T>& elements) {
  os << "{ ";
  KivInt n = elements.getSize();
  for (KivInt i = 0; i < n; ++i) os << elements[i] << (i + 1 < n ? ", " : " ");
  os << "}";
}

// Two ascending integer sets whose ranges do not overlap: no element of one is in the other.
bool ascendingApart(const KivIntSetI* a, const KivIntSetI* b) {
  // Both sets must have elements, because getFirst and getLast throw on an empty one; the callers
  // test that first. {1, 3} and {5, 9} are apart since 3 < 5. For {1, 5} and {3, 9} the answer is
  // false although they share nothing, so false means merely that the elements have to be
  // compared.
  return a->isAscSorted() && b->isAscSorted() && (a->getLast() < b->getFirst() || b->getLast() < a->getFirst());
}

// Element type, position table and iterator of each set class.
template <class Set>
struct SetKind;

template <>
struct SetKind<KivIntSetI> {
  using Element = KivInt;
  using Table = KivInt2IndexHashTable;
  using Iterator = KivIntSet::Iterator;
};

template <>
struct SetKind<KivNumSetI> {
  using Element = KivNum;
  using Table = KivNum2IndexHashTable;
  using Iterator = KivNumSet::Iterator;
};

template <>
struct SetKind<KivAnySetI> {
  using Element = KivAny;
  using Table = KivAny2IndexHashTable;
  using Iterator = KivAnySet::Iterator;
};

}  // namespace

// The three set classes are one design over three element types: the element array in insertion
// order and, once the set is large enough and wants it, a value-to-position table. This holds that
// design once, on the fields of a set of any of the three classes.
template <class Set>
struct KivOrderedSetOps {
  using T = typename SetKind<Set>::Element;
  using Table = typename SetKind<Set>::Table;
  using Array = KivHandleArray<T>;

  // ---- elements and position table ----

  static KivInt size(const Set& s) { return s.elements_.isEmpty() ? 0 : s.elements_.getSize(); }

  static KivInt indexOf(const Set& s, T value) {
    // A lookup result of 0 means found, with the position filled in. There is no second try in the
    // array, so a table that lags behind it gives wrong answers.
    if (s.table_) {
      KivInt position = -1;
      return s.table_->lookup(value, position) == 0 ? position : -1;
    }
    return scanFor(s.elements_, value);
  }

  // Renumbers everything from the array, for changes that shift positions. It accepts a const set
  // because the table lies behind a pointer, and does nothing when there is no table.
  static void refreshTable(const Set& s) {
    if (!s.table_) return;
    s.table_->clear();
    KivInt n = s.elements_.getSize();
    for (KivInt i = 0; i < n; ++i) s.table_->add(s.elements_[i], i);
  }

  static void buildTable(Set& s) {
    KivInt n = s.elements_.getSize();
    // A table is built for a set that wants one, has none yet and holds at least 31 elements.
    // Calling this again is harmless, as an existing table ends it here.
    if (!s.withIndex_ || s.table_ || n <= IndexThreshold) return;
    // Aims at about two elements per bucket, rounded up to a multiple of 31: 100 elements give 50
    // / 31, rounded up to 2, so 62 buckets.
    KivInt buckets = DefaultBuckets * KivCeilDiv(n / 2, DefaultBuckets);
    s.table_ = new (s.env_->getAllocator()) Table(s.env_, buckets);
    refreshTable(s);
  }

  // Creates a table whatever the size of the set or its wish for one. A new table is empty, and
  // indexOf would find nothing in it, so the caller has to fill it, for instance with
  // refreshTable, before the next lookup.
  static Table* tableOf(Set& s) {
    if (!s.table_) s.table_ = new (s.env_->getAllocator()) Table(s.env_, DefaultBuckets);
    return s.table_;
  }

  static void dropTable(Set& s) {
    delete s.table_;
    // Must become null, since a non-null pointer is what sends lookups to the table.
    s.table_ = nullptr;
  }

  // Gives back the table and the element array.
  static void release(Set& s) {
    dropTable(s);
    s.elements_.end();
  }

  // The end of a copy constructor: the table when the copy wants one; on failure nothing is kept.
  static void indexCopy(Set& s) {
    // When a constructor throws, the destructor of that class does not run, so this guard gives
    // back the array already copied.
    KivOnUnwind undo([&s] { release(s); });
    buildTable(s);
  }

  // ---- changes (the callers test immutability) ----

  // Appends the value unless present (the table, when there is one, is built first).
  static void insert(Set& s, T value) {
    // The table is built from the elements present before the new one. The 31st element is
    // therefore still checked by a scan, and the next insertion builds the table with 31 entries.
    buildTable(s);
    if (s.table_) {
      // addUnique returns 0 when the value was new. It is registered under the current size, which
      // is exactly the position the append then gives it, so the size must be read before
      // appending.
      if (s.table_->addUnique(value, s.elements_.getSize()) == 0) s.elements_.add(value);
    } else if (scanFor(s.elements_, value) < 0) {
      s.elements_.add(value);
    }
  }

  // Duplicates among the values are dropped and the first occurrence keeps its place: 3, 3, 5
  // leaves 3, 5.
  static void insertEach(Set& s, const Array& values) {
    KivInt n = values.isEmpty() ? 0 : values.getSize();
    for (KivInt i = 0; i < n; ++i) insert(s, values[i]);
  }

  // An empty set takes the other's whole array in one step; else each new element is appended.
  static void addAll(Set& s, const Set* other) {
    if (!other || other->getSize() == 0) return;
    if (s.getSize() == 0) {
      // No duplicate test is needed: the target is empty and the other set's elements are already
      // distinct.
      s.elements_.add(other->elements_);
      // A set that wants its table has it once large enough, as if the elements had been added.
      if (s.table_)
        refreshTable(s);
      else
        buildTable(s);
      return;
    }
    insertEach(s, other->elements_);
  }

  static void remove(Set& s, T value) {
    KivInt p = indexOf(s, value);
    if (p < 0 || p >= s.elements_.getSize()) return;
    // Later elements move down by one, so their table positions are all off: removing 5 from {2,
    // 5, 9} moves 9 from position 2 to 1. That is why the whole table is renumbered.
    s.elements_.removeRange(p, 1);
    refreshTable(s);
  }

  // The element array is replaced by a new empty one; the table is cleared and kept.
  static void clear(Set& s) {
    // The new array is made before the old one is ended, so a failed allocation leaves the set as
    // it was.
    Array fresh = newElements<T>(s.env_);
    s.elements_.end();
    s.elements_ = fresh;
    if (s.table_) s.table_->clear();
  }

  // Keeps the elements that `other` holds, in this set's order; the array is replaced.
  static void intersect(Set& s, const Set* other) {
    KivEnvI* env = s.env_;
    // A temporary table of the other set answers the membership tests, so neither set needs a
    // table of its own.
    KivOwned<Table> present(new (env->getAllocator()) Table(env, DefaultBuckets));
    // A null set counts as empty, and the intersection then leaves no elements.
    KivInt m = other ? other->elements_.getSize() : 0;
    for (KivInt i = 0; i < m; ++i) present->addUnique(other->elements_[i], i);
    Array kept = newElements<T>(env);
    // The handle does not free its array, so this owner does if an append fails; release hands the
    // array to the set at the end.
    KivOwned<KivArrayI> keptArray(kept.getImpl());
    KivInt n = s.elements_.getSize();
    // Walking this set keeps its order: {4, 1, 7} with {7, 4} becomes {4, 7}.
    for (KivInt i = 0; i < n; ++i)
      if (present->contains(s.elements_[i])) kept.add(s.elements_[i]);
    present.reset();
    // The old array is ended after both sets have been read, which also makes it work when a set
    // is intersected with itself.
    s.elements_.end();
    s.elements_ = Array(keptArray.release());
    refreshTable(s);
  }

  // ---- reading ----

  static T at(const Set& s, KivInt i) {
    if (i < 0 || i >= s.getSize()) throw KivIndexOutOfBoundsException(&s, i);
    return s.elements_[i];
  }

  static T step(const Set& s, T value, KivInt n, KivNavigation op) {
    // A missing value gives position -1, which is passed on as it is; KivNavigatePosition has to
    // deal with it. The tagged form of the value is wrapped in a lambda, so it need not be built
    // unless it is asked for.
    KivInt p = s.getIndex(value);
    return s.elements_[KivNavigatePosition(p, n, s.getSize(), op, [value] { return taggedElement(value); })];
  }

  static T first(const Set& s) {
    // Without this test an empty set would read element 0 of an array of size 0.
    if (s.getSize() == 0) throw KivFirstLastElementNotFoundException(1);
    return s.elements_[0];
  }

  static T last(const Set& s) {
    if (s.getSize() == 0) throw KivFirstLastElementNotFoundException(0);
    return s.elements_[s.getSize() - 1];
  }

  // Whether the set contains some (every) element of the other set.
  static bool containsSome(const Set& s, const Set* other) {
    // Null counts as an empty set here and in containsEvery: nothing is shared with it, yet
    // everything in it is contained.
    if (!other) return false;
    for (KivInt i = 0, n = other->getSize(); i < n; ++i)
      if (s.contains(other->elements_[i])) return true;
    return false;
  }

  static bool containsEvery(const Set& s, const Set* other) {
    if (!other) return true;
    for (KivInt i = 0, n = other->getSize(); i < n; ++i)
      if (!s.contains(other->elements_[i])) return false;
    return true;
  }

  // ---- new sets ----

  // A copy in the environment, named like the set.
  static Set* copy(const Set& s, KivEnvI* env) { return KivNamedLike(new (env) Set(env, s), s.getName()); }

  // A new set (index wanted) of the elements of a that b does not contain; with keepAll, b is
  // known to hold none of them and is not asked.
  static Set* difference(const Set* a, const Set* b, bool keepAll) {
    // The result lives in the environment of a and keeps a's order: {1, 2, 3} without {2} gives
    // {1, 3}. The set b is dereferenced unless keepAll holds.
    KivEnvI* env = a->getEnv();
    KivOwned<Set> result(new (env) Set(env, true));
    for (KivInt i = 0, n = a->getSize(); i < n; ++i) {
      T v = a->elements_[i];
      // The elements of a are distinct, so they are appended without a duplicate test.
      if (keepAll || !b->contains(v)) result->appendElement(v);
    }
    // The appends bypass the table, so it is built here in one pass when the result is large
    // enough.
    result->buildIndexHash();
    return result.release();
  }

  static KivDataIterator* iterator(Set& s, KivGenAlloc* allocator) {
    // A caller may supply the memory for the iterator; without it the set's environment does.
    KivGenAlloc* memory = allocator ? allocator : s.env_->getAllocator();
    return new (memory) typename SetKind<Set>::Iterator(memory, &s);
  }
};

using IntSetOps = KivOrderedSetOps<KivIntSetI>;
using NumSetOps = KivOrderedSetOps<KivNumSetI>;
using AnySetOps = KivOrderedSetOps<KivAnySetI>;

// ==== integer sets ================================================================================

KivIntSetI::KivIntSetI(KivEnvI* env, bool withIndex)
    : KivIntAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivInt>(env)), table_(nullptr) {}

// The filling detects duplicates through a table once the set is large enough, whatever withIndex.
KivIntSetI::KivIntSetI(KivEnvI* env, const KivIntArray& values, bool withIndex) : KivIntSetI(env, true) {
  // The delegated constructor has finished by now, so if an insertion throws, the destructor runs
  // and gives back the array and the table. The float and any constructors below rely on the same
  // rule.
  IntSetOps::insertEach(*this, values);
  // The flag has to be cleared along with the table, or the next insertion into a large set would
  // build the table again.
  if (!withIndex) {
    IntSetOps::dropTable(*this);
    withIndex_ = false;
  }
}

KivIntSetI::KivIntSetI(KivEnvI* env, const KivIntSetI& other)
    : KivIntAbstractSetI(env),
      withIndex_(other.withIndex_),
      elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  // The table is not copied but built anew from the copied elements, under the copy's own size and
  // wish for an index.
  IntSetOps::indexCopy(*this);
}

KivIntSetI::~KivIntSetI() { IntSetOps::release(*this); }

KivIntSetI* KivIntSetI::makeClone() { return makeCopy(env_); }
KivIntSetI* KivIntSetI::makeCopy(KivEnvI* env) { return IntSetOps::copy(*this, env); }
std::int32_t KivIntSetI::getDataType() const { return KivDataTypeIntSet; }
bool KivIntSetI::isIntSet() const { return true; }
bool KivIntSetI::isArrayLike() const { return false; }
void KivIntSetI::display(std::ostream& os) const { displayValues(os, elements_); }
void KivIntSetI::releaseIndex() { dropIndexHash(); }

void KivIntSetI::empty() {
  checkMutable();
  IntSetOps::clear(*this);
}

KivInt KivIntSetI::getSize() const { return IntSetOps::size(*this); }
KivObjectBase KivIntSetI::getValueAt(KivInt i) const { return KivObjectBase(getValue(i)); }
KivDataIterator* KivIntSetI::iterator(KivGenAlloc* allocator) { return IntSetOps::iterator(*this, allocator); }

// A value without the int bit in its tag is an error, not an absent element, so -1 is kept for
// integers the set does not hold.
KivInt KivIntSetI::getIndex(KivObjectBase value) const {
  if ((value.getTag() & KivTagInt) == 0) throw KivWrongUsage("unsupported array slot index");
  return getIndex(value.getWord());
}

// The pointer is read as an integer packed into its bits; it is not dereferenced.
KivInt KivIntSetI::getIndex(KivAny value) const { return getIndex(reinterpret_cast<KivInt>(value)); }
KivInt KivIntSetI::getIndex(KivInt value) const { return IntSetOps::indexOf(*this, value); }
KivInt KivIntSetI::getIntValue(KivInt i) const { return getValue(i); }
// Hands out a handle on the set's own array, not a copy. Emptying or intersecting the set replaces
// that array, so a handle taken earlier no longer shows the set.
KivIntArray KivIntSetI::getArray() const { return elements_; }
bool KivIntSetI::contains(KivInt value) const { return getIndex(value) != -1; }
KivInt KivIntSetI::getValue(KivInt i) const { return IntSetOps::at(*this, i); }
KivInt KivIntSetI::getNext(KivInt value, KivInt n) const { return IntSetOps::step(*this, value, n, KivNavNext); }

KivInt KivIntSetI::getPrevious(KivInt value, KivInt n) const {
  return IntSetOps::step(*this, value, n, KivNavPrevious);
}

KivInt KivIntSetI::getNextC(KivInt value, KivInt n) const { return IntSetOps::step(*this, value, n, KivNavNextC); }

KivInt KivIntSetI::getPreviousC(KivInt value, KivInt n) const {
  return IntSetOps::step(*this, value, n, KivNavPreviousC);
}

KivInt KivIntSetI::getFirst() const { return IntSetOps::first(*this); }
KivInt KivIntSetI::getLast() const { return IntSetOps::last(*this); }
void KivIntSetI::dropIndexHash() { IntSetOps::dropTable(*this); }

void KivIntSetI::addAll(const KivIntSetI* other) {
  checkMutable();
  IntSetOps::addAll(*this, other);
}

void KivIntSetI::add(KivInt value) {
  checkMutable();
  IntSetOps::insert(*this, value);
}

void KivIntSetI::addElement(KivInt value) { add(value); }

void KivIntSetI::setIntersection(const KivIntSetI* other) {
  checkMutable();
  IntSetOps::intersect(*this, other);
}

bool KivIntSetI::intersects(const KivIntSetI* other) const { return IntSetOps::containsSome(*this, other); }

KivIntSetI* KivIntSetI::makeDifference(const KivIntSetI* a, const KivIntSetI* b) const {
  // Also protects the range test below, which needs both sets to have elements. The clone keeps
  // a's name, whereas a computed difference has none.
  if (a->getSize() == 0 || b->getSize() == 0) return const_cast<KivIntSetI*>(a)->makeClone();
  // When the ranges do not overlap, the lookups in b are skipped altogether.
  return IntSetOps::difference(a, b, ascendingApart(a, b));
}

KivIntSetI* KivIntSetI::makeUnion(const KivIntSetI* other) const {
  if (getSize() == 0) return const_cast<KivIntSetI*>(other)->makeClone();
  if (other->getSize() == 0) return const_cast<KivIntSetI*>(this)->makeClone();
  bool disjoint = ascendingApart(this, other);
  KivOwned<KivIntSetI> result;
  if (disjoint) {
    result.reset(new (env_) KivIntSetI(env_, true));
    // With ranges that do not overlap, both arrays can be joined without looking for duplicates.
    // The result is in joining order, not sorted: {5, 9} with {1, 3} gives 5, 9, 1, 3.
    result->elements_.add(elements_);
    result->elements_.add(other->elements_);
    // Has to follow both appends, because they write to the array alone and the table must cover
    // both halves.
    result->buildIndexHash();
  } else {
    // The copy constructor is used here instead of makeClone, so the union does not take this
    // set's name; the two early returns above do carry a name.
    result.reset(new (env_) KivIntSetI(env_, *this));
    result->addAll(other);
  }
  return result.release();
}

void KivIntSetI::remove(KivInt value) {
  checkMutable();
  IntSetOps::remove(*this, value);
}

// Tests neither mutability nor duplicates and leaves the table alone. The caller must know the
// value is new and must build or refresh the table before the next lookup.
void KivIntSetI::appendElement(KivInt value) { elements_.add(value); }
KivInt2IndexHashTable* KivIntSetI::getIndexHash() { return IntSetOps::tableOf(*this); }
void KivIntSetI::buildIndexHash() { IntSetOps::buildTable(*this); }
void KivIntSetI::refreshIndexHash() { IntSetOps::refreshTable(*this); }

// ==== float sets ==================================================================================

KivNumSetI::KivNumSetI(KivEnvI* env, bool withIndex)
    : KivNumAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivNum>(env)), table_(nullptr) {}

// Unlike the integer version, the filling honours withIndex: without an index each value is
// compared with the elements already kept, which takes quadratic time for long arrays.
KivNumSetI::KivNumSetI(KivEnvI* env, const KivNumArray& values, bool withIndex) : KivNumSetI(env, withIndex) {
  NumSetOps::insertEach(*this, values);
}

KivNumSetI::KivNumSetI(KivEnvI* env, const KivNumSetI& other)
    : KivNumAbstractSetI(env),
      withIndex_(other.withIndex_),
      elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  NumSetOps::indexCopy(*this);
}

KivNumSetI::~KivNumSetI() { NumSetOps::release(*this); }

KivNumSetI* KivNumSetI::makeClone() { return makeCopy(env_); }
KivNumSetI* KivNumSetI::makeCopy(KivEnvI* env) { return NumSetOps::copy(*this, env); }
std::int32_t KivNumSetI::getDataType() const { return KivDataTypeNumSet; }
bool KivNumSetI::isNumSet() const { return true; }
bool KivNumSetI::isArrayLike() const { return false; }
void KivNumSetI::display(std::ostream& os) const { displayValues(os, elements_); }
void KivNumSetI::releaseIndex() { dropIndexHash(); }

void KivNumSetI::empty() {
  checkMutable();
  NumSetOps::clear(*this);
}

KivInt KivNumSetI::getSize() const { return NumSetOps::size(*this); }
KivObjectBase KivNumSetI::getValueAt(KivInt i) const { return KivObjectBase(getValue(i)); }
KivDataIterator* KivNumSetI::iterator(KivGenAlloc* allocator) { return NumSetOps::iterator(*this, allocator); }

KivInt KivNumSetI::getIndex(KivObjectBase value) const {
  // A tag without the num bit is refused here, even for an integer; the KivInt overload below
  // converts instead.
  if ((value.getTag() & KivTagNum) == 0) throw KivWrongUsage("unsupported array slot index");
  return getIndex(value.toNum());
}

KivInt KivNumSetI::getIndex(KivNum value) const { return NumSetOps::indexOf(*this, value); }
// The integer is converted first, so 2 finds the element 2.0.
KivInt KivNumSetI::getIndex(KivInt value) const { return getIndex(static_cast<KivNum>(value)); }
KivNum KivNumSetI::getNumValue(KivInt i) const { return getValue(i); }
KivNumArray KivNumSetI::getArray() const { return elements_; }
bool KivNumSetI::contains(KivNum value) const { return getIndex(value) != -1; }
KivNum KivNumSetI::getValue(KivInt i) const { return NumSetOps::at(*this, i); }
KivNum KivNumSetI::getNext(KivNum value, KivInt n) const { return NumSetOps::step(*this, value, n, KivNavNext); }

KivNum KivNumSetI::getPrevious(KivNum value, KivInt n) const {
  return NumSetOps::step(*this, value, n, KivNavPrevious);
}

KivNum KivNumSetI::getNextC(KivNum value, KivInt n) const { return NumSetOps::step(*this, value, n, KivNavNextC); }

KivNum KivNumSetI::getPreviousC(KivNum value, KivInt n) const {
  return NumSetOps::step(*this, value, n, KivNavPreviousC);
}

KivNum KivNumSetI::getFirst() const { return NumSetOps::first(*this); }
KivNum KivNumSetI::getLast() const { return NumSetOps::last(*this); }
void KivNumSetI::dropIndexHash() { NumSetOps::dropTable(*this); }

void KivNumSetI::addAll(const KivNumSetI* other) {
  checkMutable();
  NumSetOps::addAll(*this, other);
}

void KivNumSetI::add(KivNum value) {
  checkMutable();
  NumSetOps::insert(*this, value);
}

void KivNumSetI::addElement(KivNum value) { add(value); }

void KivNumSetI::setIntersection(const KivNumSetI* other) {
  checkMutable();
  NumSetOps::intersect(*this, other);
}

bool KivNumSetI::containsAll(const KivNumSetI* other) const { return NumSetOps::containsEvery(*this, other); }
bool KivNumSetI::intersects(const KivNumSetI* other) const { return NumSetOps::containsSome(*this, other); }

KivNumSetI* KivNumSetI::makeDifference(const KivNumSetI* a, const KivNumSetI* b) const {
  // There is no range shortcut for floats, so b is asked about each element of a. An empty b gives
  // an unnamed set with the elements of a, not a clone.
  return NumSetOps::difference(a, b, false);
}

KivNumSetI* KivNumSetI::makeUnion(const KivNumSetI* other) const {
  // The elements of this set come first, then the new ones of the other in their own order. The
  // owner frees the result if adding fails, and the result carries no name.
  KivOwned<KivNumSetI> result(new (env_) KivNumSetI(env_, *this));
  result->addAll(other);
  return result.release();
}

void KivNumSetI::remove(KivNum value) {
  checkMutable();
  NumSetOps::remove(*this, value);
}

void KivNumSetI::appendElement(KivNum value) { elements_.add(value); }
KivNum2IndexHashTable* KivNumSetI::getIndexHash() { return NumSetOps::tableOf(*this); }
void KivNumSetI::buildIndexHash() { NumSetOps::buildTable(*this); }
void KivNumSetI::refreshIndexHash() { NumSetOps::refreshTable(*this); }

// ==== any sets ====================================================================================

KivAnySetI::KivAnySetI(KivEnvI* env, bool withIndex)
    : KivAnyAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivAny>(env)), table_(nullptr) {}

// As with floats, duplicates are found by scanning when no index is wanted. Elements are compared
// by address, so two distinct objects with equal contents both stay.
KivAnySetI::KivAnySetI(KivEnvI* env, const KivAnyArray& values, bool withIndex) : KivAnySetI(env, withIndex) {
  AnySetOps::insertEach(*this, values);
}

KivAnySetI::KivAnySetI(KivEnvI* env, const KivAnySetI& other)
    : KivAnyAbstractSetI(env),
      withIndex_(other.withIndex_),
      elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  AnySetOps::indexCopy(*this);
}

KivAnySetI::~KivAnySetI() { AnySetOps::release(*this); }

KivAnySetI* KivAnySetI::makeClone() { return makeCopy(env_); }

KivAnySetI* KivAnySetI::makeCopy(KivEnvI* env) {
  KivAnySetI* copy = AnySetOps::copy(*this, env);
  // The copy constructor does not take over the element kind, on which getDataType, isSymbolSet
  // and display depend, so it is set here.
  copy->setElementKind(elementKind_);
  return copy;
}

std::int32_t KivAnySetI::getDataType() const { return elementKind_; }
bool KivAnySetI::isAnySet() const { return true; }
bool KivAnySetI::isSymbolSet() const { return elementKind_ == KivDataTypeSymbolSet; }
bool KivAnySetI::isArrayLike() const { return false; }

void KivAnySetI::display(std::ostream& os) const {
  KivInt n = getSize();
  // The element kind decides whether the pointers may be cast to symbols; elements of other sets
  // are shown as addresses.
  if (isSymbolSet()) {
    os << "{ ";
    for (KivInt i = 0; i < n; ++i) {
      const KivSymbolI* symbol = static_cast<const KivSymbolI*>(elements_[i]);
      // A symbol set may hold a null element, which must not be dereferenced.
      if (symbol)
        symbol->display(os);
      else
        os << "(null)";
      os << (i + 1 < n ? ", " : " ");
    }
    os << "}";
    return;
  }
  os << "[";
  for (KivInt i = 0; i < n; ++i) {
    os << static_cast<const void*>(elements_[i]);
    // Breaks the line after each tenth address, but not after the last one: with 12 elements, ten
    // stand on the first line and two on the second.
    if (i + 1 < n) os << "," << ((i + 1) % 10 == 0 ? "\n" : " ");
  }
  os << "]";
}

void KivAnySetI::releaseIndex() { dropIndexHash(); }

void KivAnySetI::empty() {
  checkMutable();
  AnySetOps::clear(*this);
}

KivInt KivAnySetI::getSize() const { return AnySetOps::size(*this); }
KivObjectBase KivAnySetI::getValueAt(KivInt i) const { return taggedElement(getValue(i)); }
KivDataIterator* KivAnySetI::iterator(KivGenAlloc* allocator) { return AnySetOps::iterator(*this, allocator); }

KivInt KivAnySetI::getIndex(KivObjectBase value) const {
  std::int32_t tag = value.getTag();
  // Symbols are matched by address, so the pointer can be looked up as it is.
  if (tag & KivTagSymbol) return getIndex(static_cast<KivSymbolI*>(value.getPointer()));
  // Text cannot be compared with the stored addresses, so it is first turned into the
  // environment's symbol. Null text counts as absent and gives -1.
  if (tag & KivTagString) {
    const char* text = static_cast<const char*>(value.getPointer());
    if (!text) return -1;
    return getIndex(static_cast<KivAny>(env_->makeSymbol(text)));
  }
  // Any other value is looked up by its pointer, so a collection is found just when it is the same
  // object.
  return getIndex(value.getPointer());
}

KivInt KivAnySetI::getIndex(KivAny value) const { return AnySetOps::indexOf(*this, value); }
KivAny KivAnySetI::getAnyValue(KivInt i) const { return getValue(i); }
KivAnyArray KivAnySetI::getArray() const { return elements_; }
bool KivAnySetI::contains(KivAny value) const { return getIndex(value) != -1; }
KivAny KivAnySetI::getValue(KivInt i) const { return AnySetOps::at(*this, i); }
KivAny KivAnySetI::getNext(KivAny value, KivInt n) const { return AnySetOps::step(*this, value, n, KivNavNext); }

KivAny KivAnySetI::getPrevious(KivAny value, KivInt n) const {
  return AnySetOps::step(*this, value, n, KivNavPrevious);
}

KivAny KivAnySetI::getNextC(KivAny value, KivInt n) const { return AnySetOps::step(*this, value, n, KivNavNextC); }

KivAny KivAnySetI::getPreviousC(KivAny value, KivInt n) const {
  return AnySetOps::step(*this, value, n, KivNavPreviousC);
}

KivAny KivAnySetI::getFirst() const { return AnySetOps::first(*this); }
KivAny KivAnySetI::getLast() const { return AnySetOps::last(*this); }
void KivAnySetI::dropIndexHash() { AnySetOps::dropTable(*this); }

void KivAnySetI::addAll(const KivAnySetI* other) {
  checkMutable();
  // The elements come over, but this set's element kind stays as it was.
  AnySetOps::addAll(*this, other);
}

void KivAnySetI::add(KivAny element) {
  checkMutable();
  AnySetOps::insert(*this, element);
}

KivAnySetI* KivAnySetI::makeDifference(const KivAnySetI* a, const KivAnySetI* b) const {
  // The result is created as a plain any set, and the element kind of a is not passed on to it.
  return AnySetOps::difference(a, b, false);
}

void KivAnySetI::addElement(KivAny element) { add(element); }

void KivAnySetI::setIntersection(const KivAnySetI* other) {
  checkMutable();
  // Membership goes by address, and a null set leaves this one empty.
  AnySetOps::intersect(*this, other);
}

void KivAnySetI::remove(KivAny element) {
  checkMutable();
  AnySetOps::remove(*this, element);
}

// The same contract as for the other two classes: the element must be new, and the table must be
// brought up to date by the caller.
void KivAnySetI::appendElement(KivAny element) { elements_.add(element); }
// May create an empty table that has to be filled with refreshIndexHash before contains or
// getIndex is used.
KivAny2IndexHashTable* KivAnySetI::getIndexHash() { return AnySetOps::tableOf(*this); }
void KivAnySetI::buildIndexHash() { AnySetOps::buildTable(*this); }
void KivAnySetI::refreshIndexHash() { AnySetOps::refreshTable(*this); }
