#include "value_loaders.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kivqel/error_handler.h"
#include "kivqel/private/type.h"

namespace {

using ValueLoader = KivQelDataElementLoader::ValueLoader;

constexpr const char* LoaderUnit = "src/data/dataloaderimpl";

bool isIntOrFloat(const KivQelType* type) { return type->isInt() || type->isFloat(); }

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

// Tuples written by position ("<" items ">") or by name ("#<" name: item ... ">#"), filled into a
// tuple buffer component by component. A tuple of a collection is committed to it when complete; a
// tuple written as an index is only filled (the array loader looks it up), its items also written
// in data syntax for the message of an absent index.
class TupleValueLoader : public ValueLoader {
public:
  // parentPath: the columns leading to this tuple inside the buffer (empty for the buffer's own).
  TupleValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, std::string* indexText = nullptr,
                   std::vector<KivInt> parentPath = {})
      : ValueLoader(owner, value),
        tuple_(getType()->asTuple()),
        buffer_(static_cast<KivTupleBufferI*>(value.getObject())),
        expected_(tuple_->getComponentCount()),
        indexText_(indexText),
        parentPath_(std::move(parentPath)) {
    KIV_QEL_ASSERT(buffer_ != nullptr, LoaderUnit, 1620);
    if (indexText_ == nullptr) return;
    if (parentPath_.empty())
      *indexText_ = "<";
    else
      *indexText_ += "<";
  }
  ~TupleValueLoader() override = default;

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
  void startSet() override {
    const KivQelType* type = next();
    if (!type->isSet()) refuseSet();
    const KivQelType* items = type->asSet()->getItemType();
    if (!items->isInt() && !items->isFloat() && !items->isString())
      throw KivQelInternal("unsupported set in tuple", LoaderUnit, __LINE__);
    void* set = owner_->getStore()->makeSet(type);
    buffer_->setAnyValue(path(), set);
    written("{...}");
    KivQelValue item;
    item.setObject(set);
    item.setType(type);
    owner_->pushValueLoader(item);
  }
  // An array component: arrays of strings and of structured items cannot be tuple components.
  void startArray() override {
    const KivQelType* type = next();
    if (!type->isArray()) refuseArray();
    const KivQelType* items = type->asArray()->getItemType();
    if (items->isString()) throw KivQelInternal("string array in tuple", LoaderUnit, __LINE__);
    if (!isIntOrFloat(items)) throw KivQelInternal("complex array in tuple", LoaderUnit, __LINE__);
    // Number arrays need the collection view of a map, which the model does not make yet.
    refuseArray();
  }
  void endTuple() override { close(indexText_ == nullptr && parentPath_.empty()); }
  void endNamedTuple() override { close(indexText_ == nullptr && parentPath_.empty()); }
  void endIndexTuple() override { close(false); }

private:
  // The type of the component the next item fills; TupleNotOpen when all are given.
  const KivQelType* next() {
    if (given_ >= expected_) throw TupleNotOpen(expected_);
    return tuple_->getComponentType(component_);
  }
  // The buffer path of the current component.
  KivIntArray path() const {
    KivIntArray steps(KivEnv(env_), 0);
    for (KivInt step : parentPath_) steps.add(step);
    steps.add(component_);
    return steps;
  }
  void written(const std::string& text) {
    if (indexText_ != nullptr) *indexText_ += (given_ > 0 ? " " : "") + text;
    ++component_;
    ++given_;
  }
  void startComponentTuple() {
    const KivQelType* type = next();
    if (!type->isTuple()) refuseTuple();
    std::vector<KivInt> below = parentPath_;
    below.push_back(component_);
    if (indexText_ != nullptr && given_ > 0) *indexText_ += " ";
    ++component_;
    ++given_;
    KivQelValue sub;
    sub.setObject(buffer_);
    sub.setType(type);
    owner_->pushValueLoader(new (env_) TupleValueLoader(owner_, sub, indexText_, std::move(below)));
  }
  void close(bool commit) {
    LastStep last(this);
    if (given_ != expected_) throw TupleNotClosed(expected_);
    if (indexText_ != nullptr) *indexText_ += ">";
    if (commit) KIV_QEL_ASSERT(buffer_->commit() >= 0, LoaderUnit, 1745);
    finish();
  }

  const KivQelTupleType* tuple_;
  KivTupleBufferI* buffer_;
  KivInt expected_;
  KivInt component_ = 0;
  KivInt given_ = 0;
  std::string* indexText_;
  std::vector<KivInt> parentPath_;
};

// Arrays: one map level; items by position or after an index, nested arrays as sub-maps.
class ArrayValueLoader : public ValueLoader {
public:
  ArrayValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
      : ValueLoader(owner, value), map_(static_cast<KivMapI*>(value.getObject())) {
    KIV_QEL_ASSERT(map_ != nullptr, LoaderUnit, 1210);
    const KivQelArrayType* array = getType()->asArray();
    itemType_ = array->getItemType();
    indexType_ = array->getCachedIndexType();
    if (indexType_ == nullptr) indexType_ = array->getIndexerType()->getIndexType();
    indexer_ = map_->getIndexer(0);
    size_ = map_->getSize();
  }
  ~ArrayValueLoader() override { delete indexTuple_; }

  void addInt(KivInt v) override {
    resolveIndexTuple();
    if (!isIntOrFloat(itemType_)) refuseItem(v);
    store(itemType_->isFloat() ? KivQelObject(KivNum(v)) : KivQelObject(v));
  }
  void addNum(KivNum x) override {
    resolveIndexTuple();
    if (!itemType_->isFloat()) refuseItem(x);
    store(KivQelObject(x));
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
    KivQelValue tuple;
    tuple.setObject(indexTuple_);
    const KivQelTupleType* key = indexType_->asTuple()->getKeyTuple();
    tuple.setType(key != nullptr ? key : indexType_);
    owner_->pushValueLoader(tuple, &indexText_);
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
    KivQelObject item = map_->getAtAbsoluteIndex(position_);
    ++position_;
    KivQelValue sub;
    sub.setObject(item.getPointer());
    sub.setType(itemType_);
    owner_->pushValueLoader(sub);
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
    KivQelValue item;
    item.setObject(set);
    item.setType(itemType_);
    owner_->pushValueLoader(item);
  }
  void endArray() override {
    LastStep last(this);
    if (sequential_ && position_ < size_ && owner_->getStore()->hasWarnings()) {
      KivQelMessageImpl message(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
      const char* name = map_->getName();
      message.addStringArgument(name != nullptr ? name : "?").addLongArgument(size_).addLongArgument(position_);
      owner_->getErrorHandler()->reportWarning(message, nullptr);
    }
    // An index tuple without its item.
    if (pendingTuple_) refuseArray();
    finish();
  }

private:
  void resolveIndexTuple() {
    if (!pendingTuple_) return;
    KivOwned<KivTupleCellArrayI> cells(indexTuple_->getCells());
    KivInt position = static_cast<KivTupleCollectionI*>(indexer_)->find(cells.get());
    if (position < 0) throw InvalidIndex(indexText_.c_str());
    position_ = position;
    sequential_ = false;
    pendingTuple_ = false;
  }

  void store(const KivQelObject& item) {
    if (position_ < 0 || position_ >= size_) throw ArraySize(size_);
    map_->setAt(position_, item);
    ++position_;
  }
  template <class Refuse>
  void moveTo(KivInt position, Refuse refuse) {
    if (position < 0) refuse();
    position_ = position;
    sequential_ = false;
  }

  KivMapI* map_;
  const KivQelType* itemType_;
  const KivQelType* indexType_;
  KivDiscreteDataCollectionI* indexer_;
  KivInt size_;
  KivInt position_ = 0;
  bool sequential_ = true;
  KivTupleBufferI* indexTuple_ = nullptr;
  bool pendingTuple_ = false;
  std::string indexText_;
};

// Sets of integers, numbers and strings.
class SetValueLoader : public ValueLoader {
public:
  SetValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
      : ValueLoader(owner, value), itemType_(getType()->asSet()->getItemType()), set_(value.getObject()) {
    KIV_QEL_ASSERT(set_ != nullptr, LoaderUnit, 1480);
  }

  void addInt(KivInt v) override {
    if (!isIntOrFloat(itemType_)) refuseItem(v);
    if (itemType_->isFloat())
      static_cast<KivNumSetI*>(set_)->add(KivNum(v));
    else
      static_cast<KivIntSetI*>(set_)->add(v);
  }
  void addNum(KivNum x) override {
    if (!itemType_->isFloat()) refuseItem(x);
    static_cast<KivNumSetI*>(set_)->add(x);
  }
  void addString(const char* s) override {
    if (!itemType_->isString()) refuseItem(s);
    static_cast<KivAnySetI*>(set_)->add(env_->makeSymbol(s));
  }
  // A tuple item, by position or by name: it is added to the set when complete.
  void startTuple() override { startTupleItem(); }
  void startNamedTuple() override { startTupleItem(); }
  void endSet() override {
    LastStep last(this);
    finish();
  }
  ~SetValueLoader() override { delete buffer_; }

private:
  void startTupleItem() {
    if (!itemType_->isTuple()) refuseTuple();
    // A fresh buffer for each tuple: a committed buffer stands for its row.
    delete buffer_;
    buffer_ = nullptr;
    buffer_ = new (env_) KivTupleBufferI(env_, static_cast<KivTupleCollectionI*>(set_), -1);
    KivQelValue tuple;
    tuple.setObject(buffer_);
    tuple.setType(itemType_);
    owner_->pushValueLoader(tuple);
  }

  const KivQelType* itemType_;
  void* set_;
  KivTupleBufferI* buffer_ = nullptr;
};

}  // namespace

ValueLoader* KivQelMakeValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value, std::string* indexText) {
  const KivQelType* type = value.getType();
  KivEnvI* env = owner->getEnv();
  if (type != nullptr) {
    if (!type->isDecisionVariable() && (type->isInt() || type->isFloat() || type->isString()))
      return new (env) PrimitiveValueLoader(owner, value);
    if (type->isArray()) return new (env) ArrayValueLoader(owner, value);
    if (type->isSet()) return new (env) SetValueLoader(owner, value);
    if (type->isTuple()) return new (env) TupleValueLoader(owner, value, indexText);
  }
  throw KivQelDataDefaultLoader::Error(KivQelKeyId::DATA_017_DATA_LOADER_NO_DATATYPE);
}
