// The references the element table takes on the shared collections it stores, and their ending by
// the element's type. References are taken only where the environment counts them; the table gives
// back only what it took, so that an object another owner counts never ends early.
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"

namespace {

constexpr const char* elementTableReferencesUnit = "src/elementtable";

// The object a live value holds, or null.
KivRttiEnvObjectI* elementTableObjectOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>(value.getObject()));
}

// The key of an object among the table's references: its address as a value word holds it.
const void* keyOf(KivRttiEnvObjectI* object) { return static_cast<KivRtti*>(object); }

[[noreturn]] void unsupportedForEnding(const KivQelType* type, std::int32_t line) {
  KivQelInternal error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument("element unsupported for ending")
      .addStringArgument(type->getName())
      .addStringArgument(elementTableReferencesUnit)
      .addIntArgument(line);
  throw error;
}

bool elementTableIsScalarData(const KivQelType* type) {
  return type->isInt() || type->isFloat() || type->isString() || type->isBoolean();
}

}  // namespace

bool KivQelElementTable::countsReferences() const { return env_->getSlot(KivEnvSlotRefCountManager) != nullptr; }

void KivQelElementTable::takeReference(KivRttiEnvObjectI* object) {
  if (object == nullptr || !object->isDataCollection() || !countsReferences()) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(env_);
  KivQelRefCounter* counter = manager->find(object);
  if (counter == nullptr) return;
  manager->addRef(counter);
  ++held_[keyOf(object)];
}

KivRttiEnvObjectI* KivQelElementTable::dropReference(const KivQelValue& value) {
  // Only the address is looked at first: a value may outlive its object (decision objects end
  // with the generated model before the table ends); an object the table holds is alive.
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  auto found = held_.find(value.getObject());
  if (found == held_.end()) return nullptr;
  if (--found->second == 0) held_.erase(found);
  return elementTableObjectOf(value);
}

void KivQelElementTable::storeValue(const char* name, const KivQelValue& value) {
  KivQelValue stored = value;
  if (KivRttiEnvObjectI* object = elementTableObjectOf(stored)) {
    if (object->isType(KivQelMapHelper::AbsoluteAccessI::GetTypeInfo())) {
      // An access to an array stands for the array it reads.
      auto* access = static_cast<KivQelMapHelper::AbsoluteAccessI*>(object);
      KivRttiEnvObjectI* map = access->getMap();
      takeReference(map);
      if (countsReferences() && access->isDataCollection()) KivQelReleaseRef(access);
      stored.setObject(map);
    } else if (auto* collection = dynamic_cast<KivDiscreteDataCollectionI*>(object)) {
      takeReference(collection);
      if (collection->getName() == nullptr) collection->setName(name);
    } else {
      takeReference(object);
    }
  }
  resolved_.insert_or_assign(name, stored);
  // A new value has its objects named again when names are asked for.
  ++valuesStored_;
  walkedForNames_.erase(name);
}

void KivQelElementTable::endElement(const char*, const KivQelValue& value) {
  const KivQelType* type = value.getType();
  // Each release below gives back the one reference the table took on the object.
  auto releaseCollection = [&] {
    if (KivRttiEnvObjectI* object = dropReference(value)) KivQelReleaseCollectionRef(object);
  };
  if (type == nullptr) {
    releaseCollection();
    return;
  }
  if (!type->isDecisionVariable() && elementTableIsScalarData(type)) return;
  if (type->isArray()) {
    const KivQelType* item = type->asArray()->getInnermostItemType();
    if (item->isDecisionExpression() || item->isDecisionVariable() || elementTableIsScalarData(item) ||
        item->isConstraint() || item->isTuple() || item->isStepFunction() || item->isPwlFunction() ||
        item->isCumulFunction() || item->isStateFunction()) {
      releaseCollection();
      return;
    }
    if (item->isSet()) {
      const KivQelType* member = item->asSet()->getItemType();
      if (member == nullptr || !(member->isInt() || member->isFloat() || member->isTuple() || member->isString()))
        unsupportedForEnding(type, __LINE__);
      releaseCollection();
      return;
    }
    unsupportedForEnding(type, __LINE__);
  }
  if (type->isDecisionVariable() || type->isDecisionExpression() || type->isTuple() || type->isConstraint() ||
      type->isStepFunction() || type->isPwlFunction() || type->isCumulFunction() || type->isStateFunction())
    return;
  if (type->isSet() || type->isRange() || type->isSchema()) {
    // The environment's end-collection callback takes the collection back.
    KivRttiEnvObjectI* object = dropReference(value);
    if (object == nullptr) return;
    if (KivEndCollectionCallbackI* callback = env_->getEndCollectionCallback()) {
      callback->removeReference(object);
    } else {
      KivQelReleaseCollectionRef(object);
    }
    return;
  }
  if (type->isTemplate()) {
    delete elementTableObjectOf(value);
    return;
  }
  unsupportedForEnding(type, __LINE__);
}
