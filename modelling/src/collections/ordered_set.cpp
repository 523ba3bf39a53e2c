#include "kiv/ordered_set.h"

#include <ostream>

#include "kiv/collection_exceptions.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/number.h"
#include "kiv/symbol_table.h"

KIV_RTTI_DEFINE(KivIntSetI, KivIntAbstractSetI)
KIV_RTTI_DEFINE(KivNumSetI, KivNumAbstractSetI)
KIV_RTTI_DEFINE(KivAnySetI, KivAnyAbstractSetI)

// The three set classes share one design over three element types: the element array in insertion
// order and, once the set is large enough and wants it, a value-to-position table. The helpers
// below hold that shared logic; each class passes its own array and table.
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

template <class T, class Table>
KivInt indexOf(const KivHandleArray<T>& elements, const Table* table, T value) {
  if (table) {
    KivInt position = -1;
    return table->lookup(value, position) == 0 ? position : -1;
  }
  return scanFor(elements, value);
}

template <class T, class Table>
void refreshTable(const KivHandleArray<T>& elements, Table* table) {
  if (!table) return;
  table->clear();
  KivInt n = elements.getSize();
  for (KivInt i = 0; i < n; ++i) table->add(elements[i], i);
}

template <class T, class Table>
void buildTable(KivEnvI* env, bool withIndex, const KivHandleArray<T>& elements, Table*& table) {
  KivInt size = elements.getSize();
  if (!withIndex || table || size <= IndexThreshold) return;
  KivInt buckets = DefaultBuckets * KivCeilDiv(size / 2, DefaultBuckets);
  table = new (env->getAllocator()) Table(env, buckets);
  refreshTable(elements, table);
}

template <class Table>
Table* tableOf(KivEnvI* env, Table*& table) {
  if (!table) table = new (env->getAllocator()) Table(env, DefaultBuckets);
  return table;
}

template <class Table>
void dropTable(Table*& table) {
  delete table;
  table = nullptr;
}

// Appends the value unless present (the table, when there is one, is built first).
template <class T, class Table>
void addValue(KivEnvI* env, bool withIndex, const KivHandleArray<T>& elements, Table*& table, T value) {
  buildTable(env, withIndex, elements, table);
  if (table) {
    if (table->addUnique(value, elements.getSize()) == 0) elements.add(value);
  } else if (scanFor(elements, value) < 0) {
    elements.add(value);
  }
}

template <class T, class Table>
void removeValue(const KivHandleArray<T>& elements, Table* table, T value) {
  KivInt p = indexOf(elements, table, value);
  if (p < 0 || p >= elements.getSize()) return;
  elements.removeRange(p, 1);
  refreshTable(elements, table);
}

// Keeps the elements that `other` holds, in this set's order; the array is replaced.
template <class T, class Table>
void intersectWith(KivEnvI* env, KivHandleArray<T>& elements, Table* table,
                   const KivHandleArray<T>* other) {
  Table* present = new (env->getAllocator()) Table(env, DefaultBuckets);
  KivHandleArray<T> kept;
  try {
    KivInt m = other ? other->getSize() : 0;
    for (KivInt i = 0; i < m; ++i) present->addUnique((*other)[i], i);
    kept = newElements<T>(env);
    KivInt n = elements.getSize();
    for (KivInt i = 0; i < n; ++i)
      if (present->contains(elements[i])) kept.add(elements[i]);
  } catch (...) {
    delete present;
    kept.end();
    throw;
  }
  delete present;
  elements.end();
  elements = kept;
  refreshTable(elements, table);
}

// Position p moved n places circularly in a set of the given size.
KivInt positionAfter(KivInt p, KivInt n, KivInt size) {
  KivInt q = (p + n) % size;
  return q < 0 ? q + size : q;
}

template <class T>
void displayValues(std::ostream& os, const KivHandleArray<T>& elements) {
  os << "{ ";
  KivInt n = elements.getSize();
  for (KivInt i = 0; i < n; ++i) os << elements[i] << (i + 1 < n ? ", " : " ");
  os << "}";
}

template <class Set>
Set* withName(Set* copy, const char* name) {
  if (!name) return copy;
  try {
    copy->setName(name);
  } catch (...) {
    delete copy;
    throw;
  }
  return copy;
}

KivGenAlloc* iteratorAllocator(KivEnvI* env, KivGenAlloc* allocator) {
  return allocator ? allocator : env->getAllocator();
}

}  // namespace

// ==== integer sets ================================================================================

KivIntSetI::KivIntSetI(KivEnvI* env, bool withIndex)
    : KivIntAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivInt>(env)), table_(nullptr) {}

KivIntSetI::KivIntSetI(KivEnvI* env, const KivIntArray& values, bool withIndex)
    : KivIntAbstractSetI(env), withIndex_(true), elements_(newElements<KivInt>(env)), table_(nullptr) {
  try {
    KivInt n = values.isEmpty() ? 0 : values.getSize();
    for (KivInt i = 0; i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
  } catch (...) {
    dropTable(table_);
    elements_.end();
    throw;
  }
  if (!withIndex) {
    dropTable(table_);
    withIndex_ = false;
  }
}

KivIntSetI::KivIntSetI(KivEnvI* env, const KivIntSetI& other)
    : KivIntAbstractSetI(env), withIndex_(other.withIndex_), elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  try {
    buildIndexHash();
  } catch (...) {
    elements_.end();
    throw;
  }
}

KivIntSetI::~KivIntSetI() {
  dropTable(table_);
  elements_.end();
}

KivIntSetI* KivIntSetI::makeClone() { return makeCopy(env_); }

KivIntSetI* KivIntSetI::makeCopy(KivEnvI* env) {
  return withName(new (env) KivIntSetI(env, *this), getName());
}

std::int32_t KivIntSetI::getDataType() const { return KivDataTypeIntSet; }
bool KivIntSetI::isIntSet() const { return true; }
bool KivIntSetI::isArrayLike() const { return false; }
void KivIntSetI::display(std::ostream& os) const { displayValues(os, elements_); }
void KivIntSetI::releaseIndex() { dropIndexHash(); }

void KivIntSetI::empty() {
  checkMutable();
  KivIntArray fresh = newElements<KivInt>(env_);
  elements_.end();
  elements_ = fresh;
  if (table_) table_->clear();
}

KivInt KivIntSetI::getSize() const { return elements_.isEmpty() ? 0 : elements_.getSize(); }
KivObjectBase KivIntSetI::getValueAt(KivInt i) const { return KivObjectBase(getValue(i)); }

KivDataIterator* KivIntSetI::iterator(KivGenAlloc* allocator) {
  KivGenAlloc* memory = iteratorAllocator(env_, allocator);
  return new (memory) KivIntSet::Iterator(memory, this);
}

KivInt KivIntSetI::getIndex(KivObjectBase value) const {
  if ((value.getTag() & KivTagInt) == 0) throw KivWrongUsage("unsupported array slot index");
  return getIndex(value.getWord());
}

KivInt KivIntSetI::getIndex(KivAny value) const { return getIndex(reinterpret_cast<KivInt>(value)); }
KivInt KivIntSetI::getIndex(KivInt value) const { return indexOf(elements_, table_, value); }
KivInt KivIntSetI::getIntValue(KivInt i) const { return getValue(i); }
KivIntArray KivIntSetI::getArray() const { return elements_; }
bool KivIntSetI::contains(KivInt value) const { return getIndex(value) != -1; }

KivInt KivIntSetI::getValue(KivInt i) const {
  if (i < 0 || i >= getSize()) throw KivIndexOutOfBoundsException(this, i);
  return elements_[i];
}

KivInt KivIntSetI::getNext(KivInt value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 1, 0);
  KivInt q = p + n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(KivObjectBase(value), 1, 0);
  return elements_[q];
}

KivInt KivIntSetI::getPrevious(KivInt value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 0, 0);
  KivInt q = p - n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(KivObjectBase(value), 0, 0);
  return elements_[q];
}

KivInt KivIntSetI::getNextC(KivInt value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 1, 1);
  return elements_[positionAfter(p, n, getSize())];
}

KivInt KivIntSetI::getPreviousC(KivInt value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 0, 1);
  return elements_[positionAfter(p, -n, getSize())];
}

KivInt KivIntSetI::getFirst() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(1);
  return elements_[0];
}

KivInt KivIntSetI::getLast() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(0);
  return elements_[getSize() - 1];
}

void KivIntSetI::dropIndexHash() { dropTable(table_); }

void KivIntSetI::addAll(const KivIntSetI* other) {
  checkMutable();
  if (!other || other->getSize() == 0) return;
  if (getSize() == 0) {
    elements_.add(other->elements_);
    refreshIndexHash();
    return;
  }
  KivIntArray values = other->elements_;
  for (KivInt i = 0, n = values.getSize(); i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
}

void KivIntSetI::add(KivInt value) {
  checkMutable();
  addValue(env_, withIndex_, elements_, table_, value);
}

void KivIntSetI::addElement(KivInt value) { add(value); }

void KivIntSetI::setIntersection(const KivIntSetI* other) {
  checkMutable();
  intersectWith<KivInt>(env_, elements_, table_, other ? &other->elements_ : nullptr);
}

bool KivIntSetI::intersects(const KivIntSetI* other) const {
  if (!other) return false;
  for (KivInt i = 0, n = other->getSize(); i < n; ++i)
    if (contains(other->elements_[i])) return true;
  return false;
}

KivIntSetI* KivIntSetI::makeDifference(const KivIntSetI* a, const KivIntSetI* b) const {
  if (a->getSize() == 0 || b->getSize() == 0) return const_cast<KivIntSetI*>(a)->makeClone();
  bool disjoint = a->isAscSorted() && b->isAscSorted() &&
                  (a->getLast() < b->getFirst() || b->getLast() < a->getFirst());
  KivEnvI* env = a->getEnv();
  KivIntSetI* result = new (env) KivIntSetI(env, true);
  try {
    for (KivInt i = 0, n = a->getSize(); i < n; ++i) {
      KivInt v = a->elements_[i];
      if (disjoint || !b->contains(v)) result->appendElement(v);
    }
    result->refreshIndexHash();
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

KivIntSetI* KivIntSetI::makeUnion(const KivIntSetI* other) const {
  if (getSize() == 0) return const_cast<KivIntSetI*>(other)->makeClone();
  if (other->getSize() == 0) return const_cast<KivIntSetI*>(this)->makeClone();
  bool disjoint = isAscSorted() && other->isAscSorted() &&
                  (getLast() < other->getFirst() || other->getLast() < getFirst());
  KivIntSetI* result = nullptr;
  try {
    if (disjoint) {
      result = new (env_) KivIntSetI(env_, true);
      result->elements_.add(elements_);
      result->elements_.add(other->elements_);
      result->refreshIndexHash();
    } else {
      result = new (env_) KivIntSetI(env_, *this);
      result->addAll(other);
    }
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

void KivIntSetI::remove(KivInt value) {
  checkMutable();
  removeValue(elements_, table_, value);
}

void KivIntSetI::appendElement(KivInt value) { elements_.add(value); }
KivInt2IndexHashTable* KivIntSetI::getIndexHash() { return tableOf(env_, table_); }
void KivIntSetI::buildIndexHash() { buildTable(env_, withIndex_, elements_, table_); }
void KivIntSetI::refreshIndexHash() { refreshTable(elements_, table_); }
KivInt KivIntSetI::scanIndex(KivInt value) const { return scanFor(elements_, value); }

// ==== float sets ==================================================================================

KivNumSetI::KivNumSetI(KivEnvI* env, bool withIndex)
    : KivNumAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivNum>(env)), table_(nullptr) {}

KivNumSetI::KivNumSetI(KivEnvI* env, const KivNumArray& values, bool withIndex)
    : KivNumAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivNum>(env)), table_(nullptr) {
  try {
    KivInt n = values.isEmpty() ? 0 : values.getSize();
    for (KivInt i = 0; i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
  } catch (...) {
    dropTable(table_);
    elements_.end();
    throw;
  }
}

KivNumSetI::KivNumSetI(KivEnvI* env, const KivNumSetI& other)
    : KivNumAbstractSetI(env), withIndex_(other.withIndex_), elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  try {
    buildIndexHash();
  } catch (...) {
    elements_.end();
    throw;
  }
}

KivNumSetI::~KivNumSetI() {
  dropTable(table_);
  elements_.end();
}

KivNumSetI* KivNumSetI::makeClone() { return makeCopy(env_); }

KivNumSetI* KivNumSetI::makeCopy(KivEnvI* env) {
  return withName(new (env) KivNumSetI(env, *this), getName());
}

std::int32_t KivNumSetI::getDataType() const { return KivDataTypeNumSet; }
bool KivNumSetI::isNumSet() const { return true; }
bool KivNumSetI::isArrayLike() const { return false; }
void KivNumSetI::display(std::ostream& os) const { displayValues(os, elements_); }
void KivNumSetI::releaseIndex() { dropIndexHash(); }

void KivNumSetI::empty() {
  checkMutable();
  KivNumArray fresh = newElements<KivNum>(env_);
  elements_.end();
  elements_ = fresh;
  if (table_) table_->clear();
}

KivInt KivNumSetI::getSize() const { return elements_.isEmpty() ? 0 : elements_.getSize(); }
KivObjectBase KivNumSetI::getValueAt(KivInt i) const { return KivObjectBase(getValue(i)); }

KivDataIterator* KivNumSetI::iterator(KivGenAlloc* allocator) {
  KivGenAlloc* memory = iteratorAllocator(env_, allocator);
  return new (memory) KivNumSet::Iterator(memory, this);
}

KivInt KivNumSetI::getIndex(KivObjectBase value) const {
  if ((value.getTag() & KivTagNum) == 0) throw KivWrongUsage("unsupported array slot index");
  return getIndex(value.toNum());
}

KivInt KivNumSetI::getIndex(KivNum value) const { return indexOf(elements_, table_, value); }
KivInt KivNumSetI::getIndex(KivInt value) const { return getIndex(static_cast<KivNum>(value)); }
KivNum KivNumSetI::getNumValue(KivInt i) const { return getValue(i); }
KivNumArray KivNumSetI::getArray() const { return elements_; }
bool KivNumSetI::contains(KivNum value) const { return getIndex(value) != -1; }

KivNum KivNumSetI::getValue(KivInt i) const {
  if (i < 0 || i >= getSize()) throw KivIndexOutOfBoundsException(this, i);
  return elements_[i];
}

KivNum KivNumSetI::getNext(KivNum value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 1, 0);
  KivInt q = p + n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(KivObjectBase(value), 1, 0);
  return elements_[q];
}

KivNum KivNumSetI::getPrevious(KivNum value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 0, 0);
  KivInt q = p - n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(KivObjectBase(value), 0, 0);
  return elements_[q];
}

KivNum KivNumSetI::getNextC(KivNum value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 1, 1);
  return elements_[positionAfter(p, n, getSize())];
}

KivNum KivNumSetI::getPreviousC(KivNum value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(KivObjectBase(value), 0, 1);
  return elements_[positionAfter(p, -n, getSize())];
}

KivNum KivNumSetI::getFirst() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(1);
  return elements_[0];
}

KivNum KivNumSetI::getLast() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(0);
  return elements_[getSize() - 1];
}

void KivNumSetI::dropIndexHash() { dropTable(table_); }

void KivNumSetI::addAll(const KivNumSetI* other) {
  checkMutable();
  if (!other || other->getSize() == 0) return;
  if (getSize() == 0) {
    elements_.add(other->elements_);
    refreshIndexHash();
    return;
  }
  KivNumArray values = other->elements_;
  for (KivInt i = 0, n = values.getSize(); i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
}

void KivNumSetI::add(KivNum value) {
  checkMutable();
  addValue(env_, withIndex_, elements_, table_, value);
}

void KivNumSetI::addElement(KivNum value) { add(value); }

void KivNumSetI::setIntersection(const KivNumSetI* other) {
  checkMutable();
  intersectWith<KivNum>(env_, elements_, table_, other ? &other->elements_ : nullptr);
}

bool KivNumSetI::containsAll(const KivNumSetI* other) const {
  if (!other) return true;
  for (KivInt i = 0, n = other->getSize(); i < n; ++i)
    if (!contains(other->elements_[i])) return false;
  return true;
}

bool KivNumSetI::intersects(const KivNumSetI* other) const {
  if (!other) return false;
  for (KivInt i = 0, n = other->getSize(); i < n; ++i)
    if (contains(other->elements_[i])) return true;
  return false;
}

KivNumSetI* KivNumSetI::makeDifference(const KivNumSetI* a, const KivNumSetI* b) const {
  KivEnvI* env = a->getEnv();
  KivNumSetI* result = new (env) KivNumSetI(env, true);
  try {
    for (KivInt i = 0, n = a->getSize(); i < n; ++i) {
      KivNum v = a->elements_[i];
      if (!b->contains(v)) result->appendElement(v);
    }
    result->refreshIndexHash();
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

KivNumSetI* KivNumSetI::makeUnion(const KivNumSetI* other) const {
  KivNumSetI* result = new (env_) KivNumSetI(env_, *this);
  try {
    result->addAll(other);
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

void KivNumSetI::remove(KivNum value) {
  checkMutable();
  removeValue(elements_, table_, value);
}

void KivNumSetI::appendElement(KivNum value) { elements_.add(value); }
KivNum2IndexHashTable* KivNumSetI::getIndexHash() { return tableOf(env_, table_); }
void KivNumSetI::buildIndexHash() { buildTable(env_, withIndex_, elements_, table_); }
void KivNumSetI::refreshIndexHash() { refreshTable(elements_, table_); }
KivInt KivNumSetI::scanIndex(KivNum value) const { return scanFor(elements_, value); }

// ==== any sets ====================================================================================

KivAnySetI::KivAnySetI(KivEnvI* env, bool withIndex)
    : KivAnyAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivAny>(env)), table_(nullptr) {}

KivAnySetI::KivAnySetI(KivEnvI* env, const KivAnyArray& values, bool withIndex)
    : KivAnyAbstractSetI(env), withIndex_(withIndex), elements_(newElements<KivAny>(env)), table_(nullptr) {
  try {
    KivInt n = values.isEmpty() ? 0 : values.getSize();
    for (KivInt i = 0; i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
  } catch (...) {
    dropTable(table_);
    elements_.end();
    throw;
  }
}

KivAnySetI::KivAnySetI(KivEnvI* env, const KivAnySetI& other)
    : KivAnyAbstractSetI(env), withIndex_(other.withIndex_), elements_(copyElements(env, other.elements_)),
      table_(nullptr) {
  try {
    buildIndexHash();
  } catch (...) {
    elements_.end();
    throw;
  }
}

KivAnySetI::~KivAnySetI() {
  dropTable(table_);
  elements_.end();
}

KivAnySetI* KivAnySetI::makeClone() { return makeCopy(env_); }

KivAnySetI* KivAnySetI::makeCopy(KivEnvI* env) {
  KivAnySetI* copy = withName(new (env) KivAnySetI(env, *this), getName());
  copy->setElementKind(elementKind_);
  return copy;
}

std::int32_t KivAnySetI::getDataType() const { return elementKind_; }
bool KivAnySetI::isAnySet() const { return true; }
bool KivAnySetI::isSymbolSet() const { return elementKind_ == KivDataTypeSymbolSet; }
bool KivAnySetI::isArrayLike() const { return false; }

void KivAnySetI::display(std::ostream& os) const {
  KivInt n = getSize();
  if (isSymbolSet()) {
    os << "{ ";
    for (KivInt i = 0; i < n; ++i) {
      const KivSymbolI* symbol = static_cast<const KivSymbolI*>(elements_[i]);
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
    if (i + 1 < n) os << "," << ((i + 1) % 10 == 0 ? "\n" : " ");
  }
  os << "]";
}

void KivAnySetI::releaseIndex() { dropIndexHash(); }

void KivAnySetI::empty() {
  checkMutable();
  KivAnyArray fresh = newElements<KivAny>(env_);
  elements_.end();
  elements_ = fresh;
  if (table_) table_->clear();
}

KivInt KivAnySetI::getSize() const { return elements_.isEmpty() ? 0 : elements_.getSize(); }

KivObjectBase KivAnySetI::getValueAt(KivInt i) const { return elementValue(getValue(i)); }

KivObjectBase KivAnySetI::elementValue(KivAny element) const {
  if (!element) return KivObjectBase();
  auto* object = static_cast<KivQelBaseObjectI*>(element);
  if (object->isSymbol()) return KivObjectBase(static_cast<KivSymbolI*>(object));
  // Any other element is a collection.
  bool tuples = object->isType(KivDataCollectionI::GetTypeInfo()) &&
                static_cast<KivDataCollectionI*>(object)->isTupleCollection();
  return KivObjectBase(tuples ? KivTagTupleCollection : KivTagAnyCollection, reinterpret_cast<KivInt>(element));
}

KivDataIterator* KivAnySetI::iterator(KivGenAlloc* allocator) {
  KivGenAlloc* memory = iteratorAllocator(env_, allocator);
  return new (memory) KivAnySet::Iterator(memory, this);
}

KivInt KivAnySetI::getIndex(KivObjectBase value) const {
  std::int32_t tag = value.getTag();
  if (tag & KivTagSymbol) return getIndex(static_cast<KivSymbolI*>(value.getPointer()));
  if (tag & KivTagString) {
    const char* text = static_cast<const char*>(value.getPointer());
    if (!text) return -1;
    return getIndex(static_cast<KivAny>(env_->makeSymbol(text)));
  }
  return getIndex(value.getPointer());
}

KivInt KivAnySetI::getIndex(KivAny value) const { return indexOf(elements_, table_, value); }
KivAny KivAnySetI::getAnyValue(KivInt i) const { return getValue(i); }
KivAnyArray KivAnySetI::getArray() const { return elements_; }
bool KivAnySetI::contains(KivAny value) const { return getIndex(value) != -1; }

KivAny KivAnySetI::getValue(KivInt i) const {
  if (i < 0 || i >= getSize()) throw KivIndexOutOfBoundsException(this, i);
  return elements_[i];
}

KivAny KivAnySetI::getNext(KivAny value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(elementValue(value), 1, 0);
  KivInt q = p + n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(elementValue(value), 1, 0);
  return elements_[q];
}

KivAny KivAnySetI::getPrevious(KivAny value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(elementValue(value), 0, 0);
  KivInt q = p - n;
  if (q < 0 || q >= getSize()) throw KivOperatorNextElementNotFoundException(elementValue(value), 0, 0);
  return elements_[q];
}

KivAny KivAnySetI::getNextC(KivAny value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(elementValue(value), 1, 1);
  return elements_[positionAfter(p, n, getSize())];
}

KivAny KivAnySetI::getPreviousC(KivAny value, KivInt n) const {
  KivInt p = getIndex(value);
  if (p == -1) throw KivCollectionElementNotFoundException(elementValue(value), 0, 1);
  return elements_[positionAfter(p, -n, getSize())];
}

KivAny KivAnySetI::getFirst() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(1);
  return elements_[0];
}

KivAny KivAnySetI::getLast() const {
  if (getSize() == 0) throw KivFirstLastElementNotFoundException(0);
  return elements_[getSize() - 1];
}

void KivAnySetI::dropIndexHash() { dropTable(table_); }

void KivAnySetI::addAll(const KivAnySetI* other) {
  checkMutable();
  if (!other || other->getSize() == 0) return;
  if (getSize() == 0) {
    elements_.add(other->elements_);
    refreshIndexHash();
    return;
  }
  KivAnyArray values = other->elements_;
  for (KivInt i = 0, n = values.getSize(); i < n; ++i) addValue(env_, withIndex_, elements_, table_, values[i]);
}

void KivAnySetI::add(KivAny element) {
  checkMutable();
  addValue(env_, withIndex_, elements_, table_, element);
}

KivAnySetI* KivAnySetI::makeDifference(const KivAnySetI* a, const KivAnySetI* b) const {
  KivEnvI* env = a->getEnv();
  KivAnySetI* result = new (env) KivAnySetI(env, true);
  try {
    for (KivInt i = 0, n = a->getSize(); i < n; ++i) {
      KivAny v = a->elements_[i];
      if (!b->contains(v)) result->appendElement(v);
    }
    result->refreshIndexHash();
  } catch (...) {
    delete result;
    throw;
  }
  return result;
}

void KivAnySetI::addElement(KivAny element) { add(element); }

void KivAnySetI::setIntersection(const KivAnySetI* other) {
  checkMutable();
  intersectWith<KivAny>(env_, elements_, table_, other ? &other->elements_ : nullptr);
}

void KivAnySetI::remove(KivAny element) {
  checkMutable();
  removeValue(elements_, table_, element);
}

void KivAnySetI::appendElement(KivAny element) { elements_.add(element); }
KivAny2IndexHashTable* KivAnySetI::getIndexHash() { return tableOf(env_, table_); }
void KivAnySetI::buildIndexHash() { buildTable(env_, withIndex_, elements_, table_); }
void KivAnySetI::refreshIndexHash() { refreshTable(elements_, table_); }
KivInt KivAnySetI::scanIndex(KivAny element) const { return scanFor(elements_, element); }
