#include "value_loaders.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_handler.h"
#include "kivqel/private/tuple_cell_array_with_pointer.h"
#include "kivqel/private/type.h"

namespace {

using ValueLoader = KivQelDataElementLoader::ValueLoader;

constexpr const char* valueLoadersLoaderUnit = "src/data/dataloaderimpl";

bool isIntOrFloat(const KivQelType* type) { return type->isInt() || type->isFloat(); }

KivQelValue objectRecord(void* object, const KivQelType* type) {
  KivQelValue value;
  value.setObject(object);
  value.setType(type);
  return value;
}

// A set or an array as a tuple component: the collection types a tuple cell can hold.
void checkSetComponent(const KivQelType* setType) {
  const KivQelType* items = setType->asSet()->getItemType();
  if (!items->isInt() && !items->isFloat() && !items->isString())
    throw KivQelInternal("unsupported set in tuple", valueLoadersLoaderUnit, __LINE__);
}
void checkArrayComponent(const KivQelType* arrayType) {
  const KivQelType* items = arrayType->asArray()->getItemType();
  if (items->isString()) throw KivQelInternal("string array in tuple", valueLoadersLoaderUnit, __LINE__);
  if (!isIntOrFloat(items)) throw KivQelInternal("complex array in tuple", valueLoadersLoaderUnit, __LINE__);
}

// A number array as a tuple component: made by the model and seen as a collection in the tuple;
// null when the model makes none. map receives the array to fill.
KivDiscreteDataCollectionI* makeArrayComponent(KivQelDataElementLoader* owner, const KivQelType* arrayType,
                                               const char* name, KivMapI*& map) {
  checkArrayComponent(arrayType);
  KivDiscreteDataCollectionI* collection = owner->getStore()->makeArrayComponent(arrayType, name);
  if (collection == nullptr) return nullptr;
  if (arrayType->asArray()->getItemType()->isInt())
    map = static_cast<KivIntMapAsCollectionI*>(static_cast<KivIntCollectionI*>(collection))->getMap();
  else
    map = static_cast<KivNumMapAsCollectionI*>(static_cast<KivNumCollectionI*>(collection))->getMap();
  return collection;
}

// int, float and string values: one item, then the loader finishes.
class PrimitiveValueLoader : public ValueLoader {
public:
  using ValueLoader::ValueLoader;
  ~PrimitiveValueLoader() override = default;

  void addInt(KivInt v) override {
    LastStep last(this);
    if (!isIntOrFloat(getType())) refuseItem(v);
    value_.setInt(v);
    finish();
  }
  void addNum(KivNum x) override {
    LastStep last(this);
    if (!getType()->isFloat()) refuseItem(x);
    value_.setNum(x);
    finish();
  }
  void addString(const char* s) override {
    LastStep last(this);
    if (!getType()->isString()) refuseItem(s);
    value_.setText(env_->intern(s));
    finish();
  }
};

class SetValueLoader;

// Tuples written by name ("#<" name: item ... ">#"), or by position into a tuple buffer (a tuple
// element, a tuple index), filled component by component. A tuple of a collection is committed to
// it when complete; a tuple written as an index is only filled (the array loader looks it up), its
// items also written in data syntax for the message of an absent index. A tuple type that is the
// key of another (key mode) fills the key columns of the other's buffer.
class NamedTupleValueLoader : public ValueLoader {
public:
  // parentPath: the columns leading to this tuple inside the buffer (empty for the buffer's own).
  NamedTupleValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, std::string* indexText = nullptr,
                        std::vector<KivInt> parentPath = {})
      : ValueLoader(owner, value),
        tuple_(getType()->asTuple()),
        buffer_(static_cast<KivTupleBufferI*>(value.getObject())),
        keyMode_(tuple_->getKeyOwner() != nullptr && KivQelHasKeyComponents(tuple_->getKeyOwner())),
        expected_(tuple_->getComponentCount()),
        given_(std::size_t(expected_), false),
        indexText_(indexText),
        parentPath_(std::move(parentPath)) {
    KIV_QEL_ASSERT(buffer_ != nullptr, valueLoadersLoaderUnit, 1620);
    if (indexText_ == nullptr) return;
    if (parentPath_.empty())
      *indexText_ = "<";
    else
      *indexText_ += "<";
  }
  ~NamedTupleValueLoader() override = default;

  void addName(const char* name) override { component_ = tuple_->getComponentIndex(name); }
  void addInt(KivInt v) override {
    const KivQelType* type = next();
    if (!isIntOrFloat(type)) refuseItem(v);
    if (type->isFloat())
      buffer_->setNumValue(path(), KivNum(v));
    else
      buffer_->setIntValue(path(), v);
    written(std::to_string(v));
  }
  void addNum(KivNum x) override {
    const KivQelType* type = next();
    if (!type->isFloat()) refuseItem(x);
    buffer_->setNumValue(path(), x);
    std::ostringstream text;
    text << x;
    written(text.str());
  }
  void addString(const char* s) override {
    const KivQelType* type = next();
    if (!type->isString()) refuseItem(s);
    buffer_->setAnyValue(path(), env_->makeSymbol(s));
    written(std::string("\"") + s + "\"");
  }
  // A tuple component, by position or by name: its items fill the columns below the component's.
  void startTuple() override { startComponentTuple(); }
  void startNamedTuple() override { startComponentTuple(); }
  // A set component: a new set of the component's type, stored in the tuple and then filled.
  void startSet() override;
  // An array component: a number array seen as a collection, stored in the tuple and then filled
  // (arrays of strings and of structured items cannot be tuple components).
  void startArray() override;
  void endTuple() override { close(indexText_ == nullptr && parentPath_.empty() && !keyMode_); }
  void endNamedTuple() override { close(indexText_ == nullptr && parentPath_.empty() && !keyMode_); }
  void endIndexTuple() override { close(false); }

private:
  // The type of the component the next item fills; TupleNotOpen when all are given. A component
  // given already (its name written twice) is refused as an unexpected name: the tuple would
  // otherwise be complete by its count with another component unset.
  const KivQelType* next() {
    if (givenCount_ >= expected_) throw TupleNotOpen(expected_, keyMode_);
    const KivQelType* type = tuple_->getComponentType(component_);
    if (given_[std::size_t(component_)]) KivQelDataDefaultLoader::addName(tuple_->getComponentName(component_));
    return type;
  }
  void advance() {
    given_[std::size_t(component_)] = true;
    ++component_;
    ++givenCount_;
  }
  // The buffer column of a component: in key mode, the key component's column in the whole tuple.
  KivInt column(KivInt component) const { return keyMode_ ? tuple_->getKeyIndex(component) : component; }
  // The buffer path of the current component.
  KivIntArray path() const {
    KivIntArray steps(KivEnv(env_), 0);
    for (KivInt step : parentPath_) steps.add(step);
    steps.add(column(component_));
    return steps;
  }
  void written(const std::string& text) {
    if (indexText_ != nullptr) *indexText_ += (givenCount_ > 0 ? " " : "") + text;
    advance();
  }
  void startComponentTuple() {
    const KivQelType* type = next();
    if (!type->isTuple()) refuseTuple();
    std::vector<KivInt> below = parentPath_;
    below.push_back(column(component_));
    if (indexText_ != nullptr && givenCount_ > 0) *indexText_ += " ";
    advance();
    owner_->pushValueLoader(new (env_) NamedTupleValueLoader(
        owner_, objectRecord(buffer_, keyMode_ ? KivQelKeyOrSelf(type) : type), indexText_, std::move(below)));
  }
  void close(bool commit) {
    LastStep last(this);
    if (givenCount_ != expected_) throw TupleNotClosed(expected_, keyMode_);
    if (indexText_ != nullptr) *indexText_ += ">";
    if (commit) KIV_QEL_ASSERT(buffer_->commit() >= 0, valueLoadersLoaderUnit, 1745);
    finish();
  }

  const KivQelTupleType* tuple_;
  KivTupleBufferI* buffer_;
  bool keyMode_;
  KivInt expected_;
  KivInt component_ = 0;
  KivInt givenCount_ = 0;
  std::vector<bool> given_;  // by component
  std::string* indexText_;
  std::vector<KivInt> parentPath_;
};

// Tuples written by position ("<" items ">") into the flat cell array of a collection: the tuple
// type's components depth-first, a sub-tuple contributing its own components, so that the brackets
// of a sub-tuple only count depth.
class TupleValueLoader : public ValueLoader {
public:
  TupleValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, KivQelTupleCellArrayWithPointerI* cells)
      : ValueLoader(owner, value), cells_(cells) {
    flatten(getType()->asTuple());
    KIV_QEL_ASSERT(KivInt(columns_.size()) == cells_->getCells()->getSize(), valueLoadersLoaderUnit, 1660);
  }
  ~TupleValueLoader() override = default;

  void addInt(KivInt v) override {
    const KivQelType* type = next();
    if (!isIntOrFloat(type)) refuseItem(v);
    write(type->isFloat() ? KivTupleCell::makeNum(KivNum(v)) : KivTupleCell::makeInt(v));
  }
  void addNum(KivNum x) override {
    if (!next()->isFloat()) refuseItem(x);
    write(KivTupleCell::makeNum(x));
  }
  void addString(const char* s) override {
    if (!next()->isString()) refuseItem(s);
    write(KivTupleCell::makeAny(env_->makeSymbol(s)));
  }
  // A sub-tuple: its items fill the following flat columns.
  void startTuple() override {
    next();
    ++depth_;
  }
  void endTuple() override {
    if (--depth_ < -1) refuseTuple();
    if (depth_ >= 0) return;
    LastStep last(this);
    if (written_ != KivInt(columns_.size())) throw TupleNotClosed(KivInt(columns_.size()));
    cells_->finish();
    finish();
  }
  // A tuple written as an index: filled, not added.
  void endIndexTuple() override {
    if (--depth_ < -1) refuseTuple();
    if (depth_ >= 0) return;
    LastStep last(this);
    if (written_ != KivInt(columns_.size())) throw TupleNotClosed(KivInt(columns_.size()));
    finish();
  }
  void startSet() override;
  void startArray() override;

private:
  void flatten(const KivQelTupleType* tuple) {
    for (KivInt i = 0; i < tuple->getComponentCount(); ++i) {
      const KivQelType* component = tuple->getComponentType(i);
      if (component->isTuple()) {
        flatten(component->asTuple());
      } else {
        columns_.push_back(component);
        names_.push_back(tuple->getComponentName(i));
      }
    }
  }
  const KivQelType* next() {
    if (written_ >= KivInt(columns_.size())) throw TupleNotOpen(KivInt(columns_.size()));
    return columns_[written_];
  }
  void write(const KivTupleCell& cell) { (*cells_->getCells())[written_++] = cell; }

  KivQelTupleCellArrayWithPointerI* cells_;
  std::vector<const KivQelType*> columns_;
  std::vector<const char*> names_;
  KivInt written_ = 0;
  KivInt depth_ = 0;
};

// Sets of integers, numbers, strings and tuples. With "datachecks" off the items go straight into
// the set's position table (one hash insertion each) and positional tuples into the key index of a
// tuple set without keys, whose columns are written in one pass at the end.
class SetValueLoader : public ValueLoader {
public:
  SetValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
      : ValueLoader(owner, value),
        itemType_(getType()->asSet()->getItemType()),
        set_(value.getObject()),
        checks_(owner->getStore()->hasDataChecks()) {
    KIV_QEL_ASSERT(set_ != nullptr, valueLoadersLoaderUnit, 1480);
    // A sorted set is sorted once, at the end of its items.
    collection()->suspendSorting();
    if (checks_ || itemType_->isTuple()) return;
    if (itemType_->isInt())
      prepareTable(*static_cast<KivIntSetI*>(set_));
    else if (itemType_->isFloat())
      prepareTable(*static_cast<KivNumSetI*>(set_));
    else if (itemType_->isString())
      prepareTable(*static_cast<KivAnySetI*>(set_));
  }
  ~SetValueLoader() override {
    delete cells_;
    delete buffer_;
  }

  void addInt(KivInt v) override {
    if (!isIntOrFloat(itemType_)) refuseItem(v);
    if (itemType_->isFloat())
      add(*static_cast<KivNumSetI*>(set_), KivNum(v));
    else
      add(*static_cast<KivIntSetI*>(set_), v);
  }
  void addNum(KivNum x) override {
    if (!itemType_->isFloat()) refuseItem(x);
    add(*static_cast<KivNumSetI*>(set_), x);
  }
  void addString(const char* s) override {
    if (!itemType_->isString()) refuseItem(s);
    add(*static_cast<KivAnySetI*>(set_), KivAny(env_->makeSymbol(s)));
  }
  // A positional tuple: written into the one cell array of this set, added when complete.
  void startTuple() override {
    if (!itemType_->isTuple()) refuseTuple();
    if (cells_ == nullptr)
      cells_ = new (env_) KivQelTupleCellArrayWithPointerI(env_, tuples(), checks_, !checks_);
    else
      cells_->reset();
    bulkPending_ = bulkPending_ || cells_->isBulk();
    owner_->pushValueLoader(new (env_) TupleValueLoader(owner_, objectRecord(cells_, itemType_), cells_));
  }
  // A named tuple: filled into the set's buffer, committed when complete.
  void startNamedTuple() override {
    if (!itemType_->isTuple()) refuseTuple();
    fillColumns();
    if (buffer_ == nullptr) {
      buffer_ = new (env_) KivTupleBufferI(env_, tuples(), -1);
    } else {
      buffer_->clear();
      buffer_->setIndex(-1);
    }
    owner_->pushValueLoader(objectRecord(buffer_, itemType_));
  }
  void endSet() override {
    LastStep last(this);
    fillColumns();
    collection()->resumeSorting(false);
    finish();
  }

private:
  KivTupleCollectionI* tuples() const { return static_cast<KivTupleCollectionI*>(set_); }
  KivDiscreteDataCollectionI* collection() const {
    if (itemType_->isTuple()) return tuples();
    if (itemType_->isInt()) return static_cast<KivIntSetI*>(set_);
    if (itemType_->isFloat()) return static_cast<KivNumSetI*>(set_);
    return static_cast<KivAnySetI*>(set_);
  }
  // The tuples taken into the key index only get their storage columns.
  void fillColumns() {
    if (!bulkPending_) return;
    bulkPending_ = false;
    static_cast<KivTupleSetI*>(tuples())->fillColumns();
  }
  template <class Set>
  static void prepareTable(Set& set) {
    if (set.getIndexHashIfAny() != nullptr) return;
    set.getIndexHash();
    set.refreshIndexHash();
  }
  template <class Set, class T>
  void add(Set& set, T value) {
    if (checks_)
      set.add(value);
    else if (set.getIndexHash()->addUnique(value, set.getSize()) == 0)
      set.appendElement(value);
  }

  const KivQelType* itemType_;
  void* set_;
  bool checks_;
  KivQelTupleCellArrayWithPointerI* cells_ = nullptr;
  KivTupleBufferI* buffer_ = nullptr;
  bool bulkPending_ = false;
};

// A set component of a tuple: made by the model, stored in the tuple, then filled.
void* startSetComponent(KivQelDataElementLoader* owner, const KivQelType* type) {
  checkSetComponent(type);
  return owner->getStore()->makeSet(type);
}

void NamedTupleValueLoader::startSet() {
  const KivQelType* type = next();
  if (!type->isSet()) refuseSet();
  void* set = startSetComponent(owner_, type);
  buffer_->setAnyValue(path(), set);
  written("{...}");
  owner_->pushValueLoader(objectRecord(set, type));
}

void NamedTupleValueLoader::startArray() {
  const KivQelType* type = next();
  if (!type->isArray()) refuseArray();
  KivMapI* map = nullptr;
  KivDiscreteDataCollectionI* collection = makeArrayComponent(owner_, type, tuple_->getComponentName(component_), map);
  if (collection == nullptr) refuseArray();
  buffer_->setAnyValue(path(), collection);
  written("[...]");
  owner_->pushValueLoader(objectRecord(map, type));
}

void TupleValueLoader::startArray() {
  const KivQelType* type = next();
  if (!type->isArray()) refuseArray();
  KivMapI* map = nullptr;
  KivDiscreteDataCollectionI* collection = makeArrayComponent(owner_, type, names_[std::size_t(written_)], map);
  if (collection == nullptr) refuseArray();
  write(KivTupleCell::makeAny(collection));
  owner_->pushValueLoader(objectRecord(map, type));
}

void TupleValueLoader::startSet() {
  const KivQelType* type = next();
  if (!type->isSet()) refuseSet();
  void* set = startSetComponent(owner_, type);
  write(KivTupleCell::makeAny(set));
  owner_->pushValueLoader(objectRecord(set, type));
}

// Arrays: one level of a map; items by position or after an index, nested arrays as sub-maps. A
// map of tuples (the array's innermost items are tuples) is one map over all its levels: a level
// below the first is reached through the positions of the levels above it.
class ArrayValueLoader : public ValueLoader {
public:
  // rowPrefix: for a level of a map of tuples, the row number made of the positions above it.
  ArrayValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, KivInt level = 0, KivInt rowPrefix = 0)
      : ValueLoader(owner, value), level_(level), rowPrefix_(rowPrefix) {
    const KivQelArrayType* array = getType()->asArray();
    itemType_ = array->getItemType();
    itemNumber_ = isIntOrFloat(itemType_);
    itemFloat_ = itemType_->isFloat();
    indexType_ = array->getCachedIndexType();
    if (indexType_ == nullptr) indexType_ = array->getIndexerType()->getIndexType();
    if (array->getInnermostItemType()->isTuple()) {
      tupleMap_ = static_cast<KivTupleMapI*>(value.getObject());
      KIV_QEL_ASSERT(tupleMap_ != nullptr, valueLoadersLoaderUnit, 1205);
      indexer_ = tupleMap_->getIndexer(level_);
      size_ = indexer_->getSize();
    } else {
      map_ = static_cast<KivMapI*>(value.getObject());
      KIV_QEL_ASSERT(map_ != nullptr, valueLoadersLoaderUnit, 1210);
      indexer_ = map_->getIndexer(0);
      size_ = map_->getSize();
      const std::int32_t level = map_->getLevelTag();
      if (map_->getNbDim() < 2 && (level == KivTagInt || level == KivTagNum)) numberLevel_ = level;
    }
  }
  ~ArrayValueLoader() override {
    delete indexTuple_;
    delete cells_;
    delete buffer_;
  }

  void addInt(KivInt v) override {
    if (addIntsInPlace(&v, 1) == 1) return;
    resolveIndexTuple();
    if (!itemNumber_) refuseItem(v);
    if (itemFloat_)
      storeNumber(KivQelObject(KivNum(v)));
    else
      storeNumber(KivQelObject(v));
  }
  std::size_t addIntsInPlace(const KivInt* values, std::size_t count) override {
    KivArrayI* items = nextNumberSlot();
    if (items == nullptr || (numberLevel_ != KivTagNum && itemFloat_)) return 0;
    const auto room = static_cast<std::size_t>(std::min(size_, items->getSize()) - position_);
    const std::size_t taken = std::min(count, room);
    // As storeNumber writes them: a float level holds the converted value's bits, an integer level
    // the integer. The items are in blocks: written a block's part at a time.
    const auto write = [&](auto convert) {
      for (std::size_t i = 0; i < taken;) {
        KivInt* slots = &items->get<KivInt>(position_);
        const std::size_t inBlock =
            std::min(taken - i, static_cast<std::size_t>(items->getBlockSize() - (position_ & items->getMask())));
        for (std::size_t k = 0; k < inBlock; ++k) slots[k] = convert(values[i + k]);
        i += inBlock;
        position_ += static_cast<KivInt>(inBlock);
      }
    };
    if (numberLevel_ == KivTagNum)
      write([](KivInt v) { return std::bit_cast<KivInt>(static_cast<KivNum>(v)); });
    else
      write([](KivInt v) { return v; });
    return taken;
  }
  void addNum(KivNum x) override {
    if (KivArrayI* items = nextNumberSlot(); items != nullptr && numberLevel_ == KivTagNum && itemFloat_) {
      items->get<KivInt>(position_++) = std::bit_cast<KivInt>(x);
      return;
    }
    resolveIndexTuple();
    if (!itemFloat_) refuseItem(x);
    storeNumber(KivQelObject(x));
  }
  void addString(const char* s) override {
    resolveIndexTuple();
    if (!itemType_->isString()) refuseItem(s);
    store(KivQelObject(env_->makeSymbol(s)));
  }
  // A tuple written as an index: its items fill a buffer of the indexing tuple set; the next item
  // looks it up.
  void startIndexTuple() override {
    auto* tuples = dynamic_cast<KivTupleCollectionI*>(indexer_);
    if (!indexType_->isTuple() || tuples == nullptr || pendingTuple_) refuseIndex("<*>");
    if (indexTuple_ == nullptr) indexTuple_ = new (env_) KivTupleBufferI(env_, tuples, -1);
    indexTuple_->clear();
    pendingTuple_ = true;
    owner_->pushValueLoader(objectRecord(indexTuple_, KivQelKeyOrSelf(indexType_)), &indexText_);
  }
  void addIntIndex(KivInt v) override {
    if (!indexType_->isInt() || pendingTuple_) refuseIndex(v);
    moveTo(itemType_->isFloat() ? indexer_->getIndex(KivNum(v)) : indexer_->getIndex(v),
           [&] { throw InvalidIndex(v); });
  }
  void addNumIndex(KivNum x) override {
    if (!indexType_->isFloat() || pendingTuple_) refuseIndex(x);
    moveTo(indexer_->getIndex(x), [&] { throw InvalidIndex(x); });
  }
  void addStringIndex(const char* s) override {
    if (!indexType_->isString() || pendingTuple_) refuseIndex(s);
    moveTo(indexer_->getIndex(env_->makeSymbol(s)), [&] { throw InvalidIndex(s); });
  }
  // An array item: the sub-map at the position gets its own loader.
  void startArray() override {
    resolveIndexTuple();
    if (!itemType_->isArray()) refuseArray();
    if (tupleMap_ != nullptr) {
      KivInt prefix = rowPrefix_ * size_ + position_;
      ++position_;
      owner_->pushValueLoader(new (env_)
                                  ArrayValueLoader(owner_, objectRecord(tupleMap_, itemType_), level_ + 1, prefix));
      return;
    }
    KivQelObject item = map_->getAtAbsoluteIndex(position_);
    ++position_;
    owner_->pushValueLoader(objectRecord(item.getPointer(), itemType_));
  }
  // A tuple item by position: written into a cell array bound to its line of the map's tuples.
  void startTuple() override {
    resolveIndexTuple();
    if (!itemType_->isTuple()) refuseTuple();
    KivTupleCollectionI* tuples = tupleCollection();
    KivInt position = tuples->getIndexOfRow(nextRow());
    delete cells_;
    cells_ = nullptr;
    cells_ = new (env_) KivQelTupleCellArrayWithPointerI(env_, tuples, position);
    owner_->pushValueLoader(new (env_) TupleValueLoader(owner_, objectRecord(cells_, itemType_), cells_));
  }
  // A tuple item by name: a buffer of its line, committed when complete.
  void startNamedTuple() override {
    resolveIndexTuple();
    if (!itemType_->isTuple()) refuseTuple();
    KivTupleCollectionI* tuples = tupleCollection();
    KivInt position = tuples->getIndexOfRow(nextRow());
    delete buffer_;
    buffer_ = nullptr;
    buffer_ = new (env_) KivTupleBufferI(env_, tuples, position);
    owner_->pushValueLoader(objectRecord(buffer_, itemType_));
  }
  // A set item: the set in the slot at the position, made when the slot is empty.
  void startSet() override {
    resolveIndexTuple();
    if (!itemType_->isSet()) refuseSet();
    void* set = map_->getAtAbsoluteIndex(position_).getPointer();
    if (set == nullptr) {
      set = owner_->getStore()->makeSet(itemType_);
      const KivQelType* items = itemType_->asSet()->getItemType();
      std::int32_t tag = items->isInt()     ? KivTagIntCollection
                         : items->isFloat() ? KivTagNumCollection
                         : items->isTuple() ? KivTagTupleCollection
                                            : KivTagAnyCollection;
      map_->setAt(position_, KivQelObject(tag, KivInt(reinterpret_cast<std::intptr_t>(set))));
    }
    ++position_;
    owner_->pushValueLoader(objectRecord(set, itemType_));
  }
  void endArray() override {
    LastStep last(this);
    if (sequential_ && position_ < size_ && owner_->getStore()->hasWarnings()) {
      KivQelMessageImpl message(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
      const char* name = tupleMap_ != nullptr ? tupleMap_->getName() : map_->getName();
      message.addStringArgument(name != nullptr ? name : "?").addLongArgument(size_).addLongArgument(position_);
      owner_->getErrorHandler()->reportWarning(message, nullptr);
    }
    // An index tuple without its item.
    if (pendingTuple_) refuseArray();
    finish();
  }

private:
  // The items of a level of numbers when the next number item goes straight into them at the
  // position (no index tuple pending, a position inside them), else null.
  KivArrayI* nextNumberSlot() const {
    if (numberLevel_ == KivTagNone || pendingTuple_ || !itemNumber_ || position_ < 0 || position_ >= size_)
      return nullptr;
    KivArrayI* items = map_->getItemsToWrite();
    return items != nullptr && position_ < items->getSize() ? items : nullptr;
  }
  void resolveIndexTuple() {
    if (!pendingTuple_) return;
    auto* tuples = static_cast<KivTupleCollectionI*>(indexer_);
    KivInt row = findIndexTuple(tuples);
    if (row < 0) throw InvalidIndex(indexText_.c_str());
    position_ = tuples->getIndexOfRow(row);
    sequential_ = false;
    pendingTuple_ = false;
  }
  // The row of the index tuple: its cells placed by column (a tuple given by its key fills only the
  // key columns) and looked up by key when the tuple has key components.
  KivInt findIndexTuple(KivTupleCollectionI* tuples) {
    KivTuplePathBufferI* paths = indexTuple_->getPathBuffer();
    KivTupleSchemaI* schema = tuples->getSchema();
    KivTupleCellArrayI cells(env_->getAllocator(), tuples->getFlatWidth());
    for (KivInt i = 0; i < paths->getSize(); ++i) {
      KivTuplePath* path = paths->getPath(i);
      cells[schema->getFlatIndexOfPath(path->getPositions())] = path->getCell();
    }
    if (KivQelKeyOrSelf(indexType_) == indexType_) return tuples->find(&cells);
    KivOwned<KivTupleCellArrayI> key(tuples->makeKeyCellsOf(&cells));
    return tuples->find(key.get());
  }
  KivTupleCollectionI* tupleCollection() const {
    KIV_QEL_ASSERT(tupleMap_ != nullptr, valueLoadersLoaderUnit, 1390);
    return tupleMap_->getTuples();
  }
  // The row of the tuple item at the position (rows are numbered last dimension fastest).
  KivInt nextRow() {
    if (position_ < 0 || position_ >= size_) throw ArraySize(size_);
    return rowPrefix_ * size_ + position_++;
  }
  void store(const KivQelObject& item) {
    if (position_ < 0 || position_ >= size_) throw ArraySize(size_);
    map_->setAt(position_, item);
    ++position_;
  }
  // A number of a level of numbers goes straight into the level's items, as the map's own store
  // writes it (a float's bits; an integer converted for a float level); anything else, and a
  // position outside the items, goes through the map's checked store.
  void storeNumber(const KivQelObject& item) {
    KivArrayI* items = numberLevel_ != KivTagNone ? map_->getItemsToWrite() : nullptr;
    const std::int32_t tag = item.getTag();
    const bool direct = items != nullptr && position_ >= 0 && position_ < size_ && position_ < items->getSize() &&
                        (tag == KivTagInt || (tag == KivTagNum && numberLevel_ == KivTagNum));
    if (!direct) {
      store(item);
      return;
    }
    const bool converted = tag == KivTagInt && numberLevel_ == KivTagNum;
    items->get<KivInt>(position_) =
        converted ? std::bit_cast<KivInt>(static_cast<KivNum>(item.getWord())) : item.getWord();
    ++position_;
  }
  template <class Refuse>
  void moveTo(KivInt position, Refuse refuse) {
    if (position < 0) refuse();
    position_ = position;
    sequential_ = false;
  }

  KivMapI* map_ = nullptr;
  // The tag of a map level of numbers (integers or floats), KivTagNone for any other level.
  std::int32_t numberLevel_ = KivTagNone;
  KivTupleMapI* tupleMap_ = nullptr;
  KivInt level_;
  KivInt rowPrefix_;
  const KivQelType* itemType_;
  // Whether the items are numbers, and floats.
  bool itemNumber_ = false;
  bool itemFloat_ = false;
  const KivQelType* indexType_;
  KivDiscreteDataCollectionI* indexer_;
  KivInt size_;
  KivInt position_ = 0;
  bool sequential_ = true;
  KivTupleBufferI* indexTuple_ = nullptr;
  bool pendingTuple_ = false;
  std::string indexText_;
  KivQelTupleCellArrayWithPointerI* cells_ = nullptr;
  KivTupleBufferI* buffer_ = nullptr;
};

}  // namespace

bool KivQelHasKeyComponents(const KivQelTupleType* tuple) {
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i)
    if (tuple->isKey(i)) return true;
  return false;
}

const KivQelType* KivQelKeyOrSelf(const KivQelType* type) {
  const KivQelTupleType* tuple = type->asTuple();
  return KivQelHasKeyComponents(tuple) ? tuple->getKeyTuple() : type;
}

ValueLoader* KivQelMakeValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, std::string* indexText) {
  const KivQelType* type = value.getType();
  KivEnvI* env = owner->getEnv();
  if (type != nullptr) {
    if (!type->isDecisionVariable() && (type->isInt() || type->isFloat() || type->isString()))
      return new (env) PrimitiveValueLoader(owner, value);
    if (type->isArray()) return new (env) ArrayValueLoader(owner, value);
    if (type->isSet()) return new (env) SetValueLoader(owner, value);
    if (type->isTuple()) return new (env) NamedTupleValueLoader(owner, value, indexText);
  }
  throw KivQelDataDefaultLoader::Error(KivQelKeyId::DATA_017_DATA_LOADER_NO_DATATYPE);
}
