// Generated names of the model objects of elements: decision variables and labelled constraints,
// their cells in key form name(key)... or in index form name#i... With the setting "names" on they
// are named as they are made; with it off, on request, when a file, a display or a report needs
// names: the same texts, made from each element and its keys.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/data_collection.h"
#include "kiv/extractable.h"
#include "kiv/map.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"

namespace {

bool holdsMultiByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The items of the indexers met in one walk, each read once (a tuple indexer makes a tuple object
// per read, which it keeps until it ends).
class IndexerItems {
public:
  const KivQelObject& at(KivDiscreteDataCollectionI* indexer, KivInt position) {
    std::vector<KivQelObject>& items = items_[indexer];
    if (items.empty()) {
      items.reserve(static_cast<std::size_t>(indexer->getSize()));
      for (KivInt i = 0; i < indexer->getSize(); ++i) items.emplace_back(indexer->getValueAt(i));
    }
    return items[static_cast<std::size_t>(position)];
  }

private:
  std::unordered_map<KivDiscreteDataCollectionI*, std::vector<KivQelObject>> items_;
};

// An object an element holds, as the table stores it.
KivRttiEnvObjectI* objectOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return static_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>(value.getObject()));
}

}  // namespace

const char* KivQelElementTable::makeCellName(const char* name, KivInt totalSize, const KivQelObject* keys,
                                             const KivInt* positions, KivInt count) {
  const KivInt threshold = settings_ != nullptr ? settings_->getBigMapThreshold() : -1;
  std::string text(name);
  if (threshold < 0 || totalSize < threshold) {
    for (KivInt i = 0; i < count; ++i) {
      text += '(';
      KivQelAppendCellKey(text, keys[i]);
      text += ')';
    }
    // A key form holding multi-byte characters takes the index form.
    if (!holdsMultiByte(text)) return slotNames_.make(text);
    text = name;
  }
  for (KivInt i = 0; i < count; ++i) {
    text += '#';
    text += std::to_string(positions[i]);
  }
  return slotNames_.make(text);
}

bool KivQelElementTable::namesLabels() const { return namesAsked_ || (settings_ != nullptr && settings_->getNames()); }

void KivQelElementTable::nameUnnamedObjects(const std::function<void(KivExtractableI*)>& named) {
  namesAsked_ = true;
  if (valuesStoredAtWalk_ == valuesStored_) return;
  IndexerItems items;
  std::vector<KivQelObject> keys;
  auto give = [&named](KivExtractableI* object, const char* name) {
    object->storeName(name);
    named(object);
  };
  for (const char* name : order_) {
    if (!walkedForNames_.insert(name).second) continue;
    auto found = resolved_.find(name);
    if (found == resolved_.end()) continue;
    const KivQelType* type = found->second.getType();
    KivRttiEnvObjectI* object = objectOf(found->second);
    if (type == nullptr || object == nullptr) continue;
    const KivQelType* item = type->isArray() ? type->asArray()->getInnermostItemType() : type;
    const bool variables = (item->isDecisionVariable() || item->isInterval() || item->isSequence()) &&
                           !item->isDecisionExpression() && decisionExpressions_.count(name) == 0;
    if (!variables && !item->isConstraint()) continue;
    if (!type->isArray()) {
      auto* extractable = dynamic_cast<KivExtractableI*>(object);
      if (extractable != nullptr && extractable->getName() == nullptr) give(extractable, name);
      continue;
    }
    auto* map = dynamic_cast<KivMapI*>(object);
    if (map == nullptr) continue;
    // Every cell in row order; empty cells (instances a filter left out) stay so.
    const KivInt total = map->getTotalSize();
    KivQelMapHelper::CellCursor cursor(map, -1);
    std::vector<KivInt> positions;
    for (; cursor.isActive(); cursor.next()) {
      const KivQelObject cell = cursor.getSubMap()->getAtAbsoluteIndex(cursor.getPosition());
      if ((cell.getTag() & KivTagObject) == 0 || cell.getPointer() == nullptr) continue;
      KivExtractableI* extractable = cell.getExtractable();
      if (extractable == nullptr || extractable->getName() != nullptr) continue;
      const KivInt count = cursor.getDimensionCount();
      positions.resize(static_cast<std::size_t>(count));
      keys.resize(static_cast<std::size_t>(count));
      for (KivInt d = 0; d < count; ++d) {
        positions[static_cast<std::size_t>(d)] = cursor.getPosition(d);
        keys[static_cast<std::size_t>(d)] = items.at(map->getIndexer(d), cursor.getPosition(d));
      }
      give(extractable, makeCellName(name, total, keys.data(), positions.data(), count));
    }
  }
  valuesStoredAtWalk_ = valuesStored_;
}
