#include "value_loaders.h"

#include <sstream>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/qel_object.h"
#include "kivqel/error_handler.h"
#include "kivqel/private/type.h"

namespace {

using ValueLoader = KivQelDataElementLoader::ValueLoader;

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

// Arrays: one map level; items by position or after an index, nested arrays as sub-maps.
class ArrayValueLoader : public ValueLoader {
public:
  ArrayValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
      : ValueLoader(owner, value), map_(static_cast<KivMapI*>(value.getObject())) {
    KIV_QEL_ASSERT(map_ != nullptr, "src/data/dataloaderimpl", 1210);
    const KivQelArrayType* array = getType()->asArray();
    itemType_ = array->getItemType();
    indexType_ = array->getCachedIndexType();
    if (indexType_ == nullptr) indexType_ = array->getIndexerType()->getIndexType();
    indexer_ = map_->getIndexer(0);
    size_ = map_->getSize();
  }
  ~ArrayValueLoader() override = default;

  void addInt(KivInt v) override {
    if (!isIntOrFloat(itemType_)) refuseItem(v);
    store(itemType_->isFloat() ? KivQelObject(KivNum(v)) : KivQelObject(v));
  }
  void addNum(KivNum x) override {
    if (!itemType_->isFloat()) refuseItem(x);
    store(KivQelObject(x));
  }
  void addString(const char* s) override {
    if (!itemType_->isString()) refuseItem(s);
    store(KivQelObject(env_->makeSymbol(s)));
  }
  void addIntIndex(KivInt v) override {
    if (!indexType_->isInt()) refuseIndex(v);
    moveTo(itemType_->isFloat() ? indexer_->getIndex(KivNum(v)) : indexer_->getIndex(v),
           [&] { throw InvalidIndex(v); });
  }
  void addNumIndex(KivNum x) override {
    if (!indexType_->isFloat()) refuseIndex(x);
    moveTo(indexer_->getIndex(x), [&] { throw InvalidIndex(x); });
  }
  void addStringIndex(const char* s) override {
    if (!indexType_->isString()) refuseIndex(s);
    moveTo(indexer_->getIndex(env_->makeSymbol(s)), [&] { throw InvalidIndex(s); });
  }
  // An array item: the sub-map at the position gets its own loader.
  void startArray() override {
    if (!itemType_->isArray()) refuseArray();
    KivQelObject item = map_->getAtAbsoluteIndex(position_);
    ++position_;
    KivQelValue sub;
    sub.setObject(item.getPointer());
    sub.setType(itemType_);
    owner_->pushValueLoader(sub);
  }
  void endArray() override {
    LastStep last(this);
    if (sequential_ && position_ < size_ && owner_->getStore()->hasWarnings()) {
      KivQelMessageImpl message(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
      const char* name = map_->getName();
      message.addStringArgument(name != nullptr ? name : "?").addLongArgument(size_).addLongArgument(position_);
      owner_->getErrorHandler()->reportWarning(message, nullptr);
    }
    finish();
  }

private:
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
};

// Sets of integers, numbers and strings.
class SetValueLoader : public ValueLoader {
public:
  SetValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
      : ValueLoader(owner, value), itemType_(getType()->asSet()->getItemType()), set_(value.getObject()) {
    KIV_QEL_ASSERT(set_ != nullptr, "src/data/dataloaderimpl", 1480);
  }
  ~SetValueLoader() override = default;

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
  void endSet() override {
    LastStep last(this);
    finish();
  }

private:
  const KivQelType* itemType_;
  void* set_;
};

}  // namespace

ValueLoader* KivQelMakeValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value) {
  const KivQelType* type = value.getType();
  KivEnvI* env = owner->getEnv();
  if (type != nullptr) {
    if (!type->isDecisionVariable() && (type->isInt() || type->isFloat() || type->isString()))
      return new (env) PrimitiveValueLoader(owner, value);
    if (type->isArray()) return new (env) ArrayValueLoader(owner, value);
    if (type->isSet() && !type->asSet()->getItemType()->isTuple()) return new (env) SetValueLoader(owner, value);
  }
  throw KivQelDataDefaultLoader::Error(KivQelKeyId::DATA_017_DATA_LOADER_NO_DATATYPE);
}
