#include "kiv/tuple.h"

#include <charconv>
#include <memory>
#include <ostream>

#include "kiv/collection_column.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exact_text.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/qel_base_object.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivTupleI, KivRttiEnvObjectI)

namespace {

constexpr const char* NegativeColumn = "can not get negative column of tupleSet";
constexpr const char* TupleNotFound = "Tuple not found";
constexpr const char* NotIntOrNum = "ASSERT FAILED: Map Item is not a double nor an int.";
constexpr const char* NotAny = "ASSERT FAILED: Map Item can not be used as an KivAny";

KivAny anyOfMapIndex(const KivQelObject& value) {
  if (value.getTag() == KivTagInt || value.getTag() == KivTagNum) throw KivWrongUsage(NotAny);
  return value.getPointer();
}

template <class T>
T* collectionOf(KivAny object) {
  return static_cast<T*>(static_cast<KivDataCollectionI*>(object));
}

}  // namespace

// ==== construction ================================================================================

KivTupleI::KivTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index)
    : KivRttiEnvObjectI(env), collection_(collection), index_(index) {
  registerWith(collection);
}

KivTupleI::KivTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index, bool registerTuple)
    : KivRttiEnvObjectI(env), collection_(collection), index_(index) {
  if (registerTuple) registerWith(collection);
}

KivTupleI::~KivTupleI() {
  if (collection_ && !env_->isEnding()) unregisterFrom(collection_);
  index_ = -2;
}

void KivTupleI::registerWith(KivTupleCollectionI* collection) {
  if (collection && isCollectionOwned()) collection->registerTuple(this);
}

void KivTupleI::unregisterFrom(KivTupleCollectionI* collection) {
  if (collection && isCollectionOwned()) collection->unregisterTuple(this);
}

bool KivTupleI::isDataCollection() const { return false; }
KivRttiEnvObjectI* KivTupleI::makeQelClone(KivEnvI* env) { return makeClone(env); }
void KivTupleI::endContents() {}
KivBool KivTupleI::isCollectionOwned() const { return 1; }
KivBool KivTupleI::isBuffer() const { return 0; }
void KivTupleI::clear() {}

KivEnvI* KivTupleI::getCollectionEnv() const { return collection_ ? collection_->getEnv() : env_; }

void KivTupleI::setIndex(KivInt index) {
  if (index < -1) throw KivWrongUsage("ASSERT FAILED: KivTupleI::setIndex: out of bound operation\n");
  index_ = index;
}

void KivTupleI::setCollection(KivTupleCollectionI* collection, bool registerTuple) {
  if (collection == collection_) return;
  if (registerTuple) {
    unregisterFrom(collection_);
    registerWith(collection);
  }
  collection_ = collection;
}

KivTupleSchemaI* KivTupleI::getSchema() const { return collection_ ? collection_->getSchema() : nullptr; }

KivInt KivTupleI::getRow() const { return collection_ ? collection_->getRowOfIndex(index_) : -1; }

KivTupleBufferI* KivTupleI::makeTupleBuffer() const { return new (env_) KivTupleBufferI(env_, collection_, index_); }

KivTupleI* KivTupleI::makeClone(KivEnvI* env) const { return new (env) KivTupleI(env, collection_, index_); }

// ==== columns =====================================================================================

KivInt KivTupleI::columnOf(KivSymbol name) const {
  KivTupleSchemaI* schema = getSchema();
  return schema ? schema->getColumnIndex(name.getImpl()) : -1;
}

void KivTupleI::checkColumn(KivInt position) const {
  if (position == -1) throw KivWrongUsage(NegativeColumn);
  KivTupleSchemaI* schema = getSchema();
  if (!schema || position < 0 || position >= schema->getNbColumns()) throw KivWrongUsage("Column does not exist");
}

KivDiscreteDataCollectionI* KivTupleI::columnAt(KivInt position) const {
  checkColumn(position);
  return collection_->getColumn(position);
}

// ==== getters by position =========================================================================

KivInt KivTupleI::getIntValue(KivInt position) const { return columnAt(position)->getIntValue(getRow()); }
KivNum KivTupleI::getNumValue(KivInt position) const { return columnAt(position)->getNumValue(getRow()); }
KivAny KivTupleI::getAnyValue(KivInt position) const { return columnAt(position)->getAnyValue(getRow()); }

KivSymbol KivTupleI::getSymbolValue(KivInt position) const {
  return KivSymbol(static_cast<KivSymbolI*>(columnAt(position)->getAnyValue(getRow())));
}

const char* KivTupleI::getStringValue(KivInt position) const { return getSymbolValue(position).getName(); }

KivIntCollectionI* KivTupleI::getIntCollectionValue(KivInt position) const {
  return collectionOf<KivIntCollectionI>(columnAt(position)->getAnyValue(getRow()));
}

KivNumCollectionI* KivTupleI::getNumCollectionValue(KivInt position) const {
  return collectionOf<KivNumCollectionI>(columnAt(position)->getAnyValue(getRow()));
}

KivAnyCollectionI* KivTupleI::getAnyCollectionValue(KivInt position) const {
  return collectionOf<KivAnyCollectionI>(columnAt(position)->getAnyValue(getRow()));
}

KivTupleI* KivTupleI::makeTupleValue(KivInt position) const {
  if (position == -1) throw KivWrongUsage(NegativeColumn);
  checkColumn(position);
  KivInt row = getRow();
  KivEnvI* env = collection_->getEnv();
  if (collection_->hasReferenceColumns()) {
    KivDiscreteDataCollectionI* column = collection_->getColumn(position);
    if (column->isType(KivTupleRefDataColumnI::GetTypeInfo())) {
      auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
      KivInt referenced = index_ == -1 ? -1 : reference->getValue(row);
      return new (env) KivTupleI(env, reference->getReferencedSet(), referenced);
    }
  }
  KivTupleCollectionI* sub = collection_->getTupleColumn(position);
  return new (env) KivTupleI(env, sub, row);
}

// ==== getters by name =============================================================================

KivInt KivTupleI::getIntValue(KivSymbol name) const { return getIntValue(columnOf(name)); }
KivNum KivTupleI::getNumValue(KivSymbol name) const { return getNumValue(columnOf(name)); }
KivAny KivTupleI::getAnyValue(KivSymbol name) const { return getAnyValue(columnOf(name)); }
KivSymbol KivTupleI::getSymbolValue(KivSymbol name) const { return getSymbolValue(columnOf(name)); }
const char* KivTupleI::getStringValue(KivSymbol name) const { return getStringValue(columnOf(name)); }
KivIntCollectionI* KivTupleI::getIntCollectionValue(KivSymbol name) const {
  return getIntCollectionValue(columnOf(name));
}
KivNumCollectionI* KivTupleI::getNumCollectionValue(KivSymbol name) const {
  return getNumCollectionValue(columnOf(name));
}
KivAnyCollectionI* KivTupleI::getAnyCollectionValue(KivSymbol name) const {
  return getAnyCollectionValue(columnOf(name));
}

KivTupleI* KivTupleI::makeTupleValue(KivSymbol name) const {
  KivInt position = columnOf(name);
  if (position == -1) throw KivWrongUsage("Column does not exist");
  return makeTupleValue(position);
}

// ==== getters by path =============================================================================

KivQelObject KivTupleI::getMapIndex(const KivIntArray& path) const {
  if (index_ == -1) throw KivWrongUsage(TupleNotFound);
  KivInt steps = path.getSize();
  if (steps == 1) {
    KivInt flat = getSchema()->getFlatIndexOfPath(path);
    KivDiscreteDataCollectionI* column = collection_->getFlatDataColumn(flat);
    return KivQelObject(column->getValueAt(collection_->getFlatRow(flat, getRow())));
  }
  if (steps < 1) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  // Descend one sub-tuple level per step; every sub-tuple made on the way is ended here.
  KivOwned<KivTupleI> level(makeTupleValue(path[0]));
  KivIntArray rest(KivEnv(env_), 0);
  KivOwned<KivArrayI> restArray(rest.getImpl());
  for (KivInt k = 1; k < steps; ++k) rest.add(path[k]);
  while (rest.getSize() > 1) {
    level.reset(level->makeTupleValue(rest[0]));
    rest.removeRange(0, 1);
  }
  return level->getMapIndex(rest);
}

KivInt KivTupleI::getIntValue(const KivIntArray& path) const { return getMapIndex(path).getInt(); }

KivNum KivTupleI::getNumValue(const KivIntArray& path) const {
  KivQelObject value = getMapIndex(path);
  if (value.getTag() != KivTagNum && value.getTag() != KivTagInt) throw KivWrongUsage(NotIntOrNum);
  return value.getNum();
}

KivAny KivTupleI::getAnyValue(const KivIntArray& path) const { return anyOfMapIndex(getMapIndex(path)); }

KivSymbol KivTupleI::getSymbolValue(const KivIntArray& path) const {
  return KivSymbol(static_cast<KivSymbolI*>(getAnyValue(path)));
}

const char* KivTupleI::getStringValue(const KivIntArray& path) const { return getSymbolValue(path).getName(); }

KivTupleI* KivTupleI::makeTupleValue(const KivIntArray&) const {
  throw KivWrongUsage("KivTupleI::makeTupleValue: not implemented");
}

KivIntCollectionI* KivTupleI::getIntCollectionValue(const KivIntArray& path) const {
  return collectionOf<KivIntCollectionI>(getAnyValue(path));
}

KivNumCollectionI* KivTupleI::getNumCollectionValue(const KivIntArray& path) const {
  return collectionOf<KivNumCollectionI>(getAnyValue(path));
}

KivAnyCollectionI* KivTupleI::getAnyCollectionValue(const KivIntArray& path) const {
  return collectionOf<KivAnyCollectionI>(getAnyValue(path));
}

// ==== cells, display, equality ====================================================================

void KivTupleI::display(std::ostream& os) const { collection_->getTupleCellsCached(getRow())->display(os); }

KivTupleCellArrayI* KivTupleI::getCells() const { return collection_->getTupleCells(getRow()); }

bool KivTupleCellsEqual(std::int32_t kind, KivInt word, std::int32_t otherKind, KivInt otherWord) {
  KivTupleCell mine{kind, word};
  KivTupleCell theirs{otherKind, otherWord};
  if (kind == KivCellInt) {
    if (otherKind == KivCellInt) return word == otherWord;
    return static_cast<KivNum>(word) == theirs.getNum();
  }
  if (kind == KivCellAny) {
    auto* object = static_cast<KivQelBaseObjectI*>(mine.getObject());
    if (!object || object->isSymbol()) return word == otherWord;
    return KivEqualCollections(static_cast<KivDiscreteDataCollectionI*>(mine.getObject()),
                               static_cast<KivDiscreteDataCollectionI*>(theirs.getObject()));
  }
  if (otherKind == KivCellNum) return mine.getNum() == theirs.getNum();
  return mine.getNum() == static_cast<KivNum>(otherWord);
}

bool KivTupleI::isEqual(const KivTupleI* other) const {
  if (other == this) return true;
  if (!other) return false;
  if (other->collection_ == collection_ && other->index_ == index_) return true;
  KivTupleCollectionI* mine = collection_;
  KivTupleCollectionI* theirs = other->collection_;
  if (!mine || !theirs) return false;
  if (!mine->hasReferenceColumns() && !theirs->hasReferenceColumns() && *mine->getSchema() == *theirs->getSchema()) {
    mine->buildRowTuples();
    theirs->buildRowTuples();
    const KivIntArray& keys = mine->getSchema()->getFlatKeyIndexes();
    KivInt n = keys.isEmpty() ? 0 : keys.getSize();
    if (n == 0) return true;
    KivTupleCellArrayI* a = mine->getRowTuple(getRow());
    KivTupleCellArrayI* b = theirs->getRowTuple(other->getRow());
    for (KivInt i = 0; i < n; ++i) {
      KivInt k = keys[i];
      const KivTupleCell& x = (*a)[a->getSize() == n ? i : k];
      const KivTupleCell& y = (*b)[b->getSize() == n ? i : k];
      if (!KivTupleCellsEqual(x.kind, x.value, y.kind, y.value)) return false;
    }
    return true;
  }
  // All cells; a row of the same collection is copied first, since the next cached read replaces it.
  KivTupleCellArrayI* cached = mine->getTupleCellsCached(getRow());
  KivOwned<KivTupleCellArrayI> copy;
  KivTupleCellArrayI* a = cached;
  if (mine == theirs) {
    copy.reset(new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), *cached));
    a = copy.get();
  }
  bool equal = true;
  KivTupleCellArrayI* b = theirs->getTupleCellsCached(other->getRow());
  if (a->getSize() != b->getSize()) {
    equal = false;
  } else {
    for (KivInt i = 0, n = a->getSize(); i < n && equal; ++i) {
      const KivTupleCell& x = (*a)[i];
      const KivTupleCell& y = (*b)[i];
      equal = KivTupleCellsEqual(x.kind, x.value, y.kind, y.value);
    }
  }
  return equal;
}

void KivDisplayTuple(std::ostream& os, const KivTupleI* tuple) {
  if (tuple) tuple->display(os);
}

KivEnvI* KivTupleCollectionEnv(const KivTupleI* tuple) { return tuple ? tuple->getCollectionEnv() : nullptr; }

static KivTupleCollectionI* tupleIndexer(KivDiscreteDataCollectionI* indexer) {
  if (!indexer || !indexer->isTupleCollection()) throw KivWrongUsage("KivTupleMap::get/set Index type mismatch");
  return static_cast<KivTupleCollectionI*>(indexer);
}

KivInt KivTuplePositionIn(KivDiscreteDataCollectionI* indexer, const KivTupleI* tuple) {
  return tupleIndexer(indexer)->getIndexOfTuple(const_cast<KivTupleI*>(tuple));
}

KivInt KivTupleComponentsPosition(KivDiscreteDataCollectionI* indexer, const KivQelObjectArray& keys) {
  KivTupleCollectionI* collection = tupleIndexer(indexer);
  KivEnvI* env = collection->getEnv();
  KivInt n = keys.getSize();
  KivOwned<KivTupleCellArrayI> cells(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), n));
  KivInt position = -1;
  for (KivInt i = 0; i < n; ++i) {
    KivQelObject key = keys.get(i);
    if (key.getTag() == KivTagInt)
      (*cells)[i] = KivTupleCell::makeInt(key.getWord());
    else if (key.getTag() == KivTagNum)
      (*cells)[i] = KivTupleCell::makeNum(key.getNum());
    else if (key.getTag() == KivTagSymbol)
      (*cells)[i] = KivTupleCell::makeAny(key.getPointer());
    else
      throw KivWrongUsage("KivTupleMap::get/set Index type mismatch");
  }
  position = collection->getIndexOfRow(collection->find(cells.get()));
  return position;
}

// ==== evaluation tuples ===========================================================================

KivEvalTupleI::KivEvalTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index)
    : KivTupleI(env, collection, index, false) {}

KivEvalTupleI::~KivEvalTupleI() {
  // Never registered: nothing to take back from the collection.
  collection_ = nullptr;
}

KivBool KivEvalTupleI::isCollectionOwned() const { return 0; }

// ==== handle ======================================================================================

KivTuple::~KivTuple() = default;

static KivTupleI* checkedTuple(KivTupleI* impl) {
  if (!impl) throw KivEmptyHandleException("Using empty KivTuple handle");
  return impl;
}

KivInt KivTuple::getIndex() const { return checkedTuple(impl_)->getIndex(); }
void KivTuple::setIndex(KivInt index) const { checkedTuple(impl_)->setIndex(index); }
KivInt KivTuple::getIntValue(KivSymbol name) const { return checkedTuple(impl_)->getIntValue(name); }

// Kind tests of the checked getters.
enum : std::int32_t { AnyKinds = -1 };

KivTupleI* KivTuple::checked(KivInt position, std::int32_t kind, const char* kindMessage) const {
  if (!impl_) throw KivWrongUsage("Using empty tuple handle");
  if (position == -1) throw KivWrongUsage(NegativeColumn);
  KivTupleSchemaI* schema = impl_->getSchema();
  if (!schema || position < 0 || position >= schema->getNbColumns()) throw KivWrongUsage("Column does not exist");
  bool matches = kind == AnyKinds ? schema->isObjectColumn(position) : schema->getColumn(position)->getType() == kind;
  if (!matches) throw KivWrongUsage(kindMessage);
  KivDiscreteDataCollectionI* column = impl_->getCollection()->getColumn(position);
  if (kind == 12) {
    if (impl_->getIndex() >= column->getSize())
      throw KivWrongUsage("Out of the bounds Index for the imbricated tupleSet");
  } else if (impl_->getIndex() >= column->getSize()) {
    throw KivWrongUsage("Out of the bounds Index");
  }
  return impl_;
}

KivInt KivTuple::getIntValue(KivInt position) const {
  return checked(position, 7, "Column is not int")->getIntValue(position);
}

KivNum KivTuple::getNumValue(KivInt position) const {
  return checked(position, 8, "Column is not float")->getNumValue(position);
}

KivSymbol KivTuple::getSymbolValue(KivInt position) const {
  return checked(position, AnyKinds, "Column is not any")->getSymbolValue(position);
}

KivIntCollection KivTuple::getIntCollectionValue(KivInt position) const {
  return KivIntCollection(checked(position, 13, "Column is not intCollection")->getIntCollectionValue(position));
}

KivNumCollection KivTuple::getNumCollectionValue(KivInt position) const {
  return KivNumCollection(checked(position, 14, "Column is not numCollection")->getNumCollectionValue(position));
}

KivAnyCollection KivTuple::getAnyCollectionValue(KivInt position) const {
  return KivAnyCollection(checked(position, 15, "Column is not anyCollection")->getAnyCollectionValue(position));
}

KivTuple KivTuple::makeTupleValue(KivInt position) const {
  return KivTuple(checked(position, 12, "Column is not an imbricated tupleSet")->makeTupleValue(position));
}

std::ostream& operator<<(std::ostream& os, const KivTuple& tuple) {
  if (!tuple.getImpl()) throw KivWrongUsage("ASSERT FAILED: Use empty handle.");
  tuple.getImpl()->display(os);
  return os;
}

void KivWriteExactNumber(std::ostream& os, KivNum value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  os.write(digits, end - digits);
}

void KivWriteQuotedText(std::ostream& os, const char* text) {
  os << '"';
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') os << '\\';
    os << *c;
  }
  os << '"';
}

namespace {

// The tuple as key text; exact: numbers and texts in the forms of KivWriteExactNumber and
// KivWriteQuotedText.
void writeTupleText(std::ostream& os, const KivTupleI* tuple, const char* separator, bool quoteTexts, bool exact) {
  const KivTupleSchemaI* schema = tuple->getSchema();
  os << '<';
  for (KivInt i = 0, n = schema != nullptr ? schema->getNbColumns() : 0; i < n; ++i) {
    if (i > 0) os << separator;
    switch (schema->getColumn(i)->getType()) {
      case KivColumnInt:
        os << tuple->getIntValue(i);
        break;
      case KivColumnNum:
        if (exact)
          KivWriteExactNumber(os, tuple->getNumValue(i));
        else
          os << tuple->getNumValue(i);
        break;
      case KivColumnSymbol: {
        const char* text = tuple->getStringValue(i);
        if (exact) {
          KivWriteQuotedText(os, text);
          break;
        }
        if (quoteTexts) os << '"';
        os << (text != nullptr ? text : "");
        if (quoteTexts) os << '"';
        break;
      }
      case KivColumnIntCollection:
        tuple->getIntCollectionValue(i)->display(os);
        break;
      case KivColumnNumCollection:
        tuple->getNumCollectionValue(i)->display(os);
        break;
      case KivColumnSymbolCollection:
        tuple->getAnyCollectionValue(i)->display(os);
        break;
      default:
        if (schema->isTupleColumn(i)) {
          std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(i));
          writeTupleText(os, sub.get(), separator, quoteTexts, exact);
        } else {
          os << '?';
        }
    }
  }
  os << '>';
}

}  // namespace

void KivWriteTupleText(std::ostream& os, const KivTupleI* tuple, const char* separator, bool quoteTexts) {
  writeTupleText(os, tuple, separator, quoteTexts, false);
}

void KivWriteExactTupleText(std::ostream& os, const KivTupleI* tuple) { writeTupleText(os, tuple, ",", true, true); }
