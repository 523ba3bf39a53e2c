// Labelled constraints stored in their label elements: the constraint of a plain label is the
// element's value, the instances of an indexed label fill the cells of the element's constraint
// map, named in key form, or in index form for big maps.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exact_text.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_schema.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/model_label_callback.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/settings.h"

namespace {

constexpr const char* elementTableUnit = "src/elementtable";

// A key as data text writes it (texts between double quotes), for the reports of cells.
void writeKeyText(std::ostream& os, const KivQelObject& key) {
  const std::int32_t tag = key.getTag();
  if (tag == KivTagInt) {
    os << key.getWord();
  } else if (tag == KivTagNum) {
    os << key.getNumWord();
  } else if (tag == KivTagSymbol || tag == KivTagString) {
    const char* text = tag == KivTagString ? static_cast<const char*>(key.getPointer())
                                           : static_cast<KivSymbolI*>(key.getPointer())->getName();
    os << '"' << (text != nullptr ? text : "") << '"';
  } else if (tag == KivTagTuple) {
    KivWriteTupleText(os, static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key.getPointer())), " ", true);
  } else {
    key.display(os);
  }
}

// The keys as a modelling array for the map's keyed access; ended with the scope.
class KeyArray {
public:
  KeyArray(KivEnvI* env, const std::vector<KivQelObject>& keys) : array_(env, static_cast<KivInt>(keys.size())) {
    for (std::size_t i = 0; i < keys.size(); ++i) array_.set(static_cast<KivInt>(i), keys[i]);
  }
  ~KeyArray() { array_.end(); }
  KeyArray(const KeyArray&) = delete;
  KeyArray& operator=(const KeyArray&) = delete;
  const KivQelObjectArray& get() const { return array_; }

private:
  KivQelObjectArray array_;
};

[[noreturn]] void raiseOverwrite(const char* name, const std::string& cells) {
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_211_ELEMENT_CONSTRAINT_OVERWRITE);
  error.addStringArgument(name).addStringArgument(cells.c_str());
  throw error;
}

}  // namespace

void KivQelElementTable::registerLabeledSlot(const char* name, std::vector<KivQelObject>& holder) {
  name = intern(name);
  if (!labeledSlots_.emplace(name, std::move(holder)).second) {
    holder.clear();
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_212_ELEMENT_CONSTRAINT_TWICE);
    error.addStringArgument(name);
    throw error;
  }
  holder.clear();
}

void KivQelElementTable::setLabeledConstraint(const char* name, KivQelLabelCallbackI* label) {
  name = intern(name);
  const bool names = namesLabels();
  if (!label->isIndexed()) {
    const KivQelValue& element = get(name);
    if (element.getKind() != KivQelValue::Object || element.getObject() != nullptr) raiseOverwrite(name, "");
    KivExtractableI* constraint = label->getConstraint();
    if (constraint != nullptr && names &&
        (constraint->getName() == nullptr || std::string(constraint->getName()) != name))
      constraint->setName(name);
    KivQelValue value;
    value.setObject(constraint);
    value.setType(element.getType());
    value.setLocation(element.getLocation());
    setValue(name, value);
    return;
  }
  KivExtractableI* constraint = label->getIndexedConstraint();
  KIV_QEL_ASSERT(constraint != nullptr, elementTableUnit, __LINE__);
  KivQelSetPosition(constraint, label->getPosition());
  // Looked up once per label element, then answered from the map-object cache.
  auto* map = dynamic_cast<KivMapI*>(getMapObject(name));
  KIV_QEL_ASSERT(map != nullptr, elementTableUnit, __LINE__);
  // The keys of the cell: the recorded index values converted under the current combination, else
  // the label's own keys.
  std::vector<KivQelObject> keys;
  auto slot = labeledSlots_.find(name);
  if (slot != labeledSlots_.end()) {
    for (const KivQelObject& index : slot->second) keys.push_back(label->makeKey(index));
  } else {
    keys = label->getKeys();
  }
  storeLabeledCell(name, map, keys, constraint);
}

void KivQelElementTable::storeLabeledCell(const char* name, KivMapI* map, const std::vector<KivQelObject>& keys,
                                          KivExtractableI* constraint) {
  KeyArray access(getEnv(), keys);
  const KivQelObject item = map->getAt(access.get());
  if (item.getTag() != KivTagNone && (item.getTag() & KivTagObject) == 0)
    throw KivWrongUsage("ASSERT FAILED: Map Item is not a constraint.");
  if (item.getPointer() != nullptr) {
    // The cell holds a constraint already: its keys as data text writes them.
    std::ostringstream cells;
    for (const KivQelObject& key : keys) {
      cells << "[";
      writeKeyText(cells, key);
      cells << "]";
    }
    raiseOverwrite(map->getName() != nullptr ? map->getName() : name, cells.str());
  }
  // The constraint's row is not made yet: it takes the name without a change record.
  if (namesLabels()) constraint->storeName(makeSlotName(name, access.get(), map));
  map->setAt(access.get(), KivQelObject(constraint));
}

const char* KivQelElementTable::makeSlotName(const char* name, const KivQelObjectArray& keys, KivMapI* map) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getTotalSize");
  const std::size_t count = static_cast<std::size_t>(keys.getSize());
  std::vector<KivQelObject> cellKeys(count);
  std::vector<KivInt> positions(count);
  KivMapI* level = map;
  for (std::size_t i = 0; i < count; ++i) {
    cellKeys[i] = keys.get(static_cast<KivInt>(i));
    positions[i] = level->getPosition(cellKeys[i]);
    if (i + 1 < count) level = static_cast<KivMapI*>(level->getAtAbsoluteIndex(positions[i]).getPointer());
  }
  return makeCellName(name, map->getTotalSize(), cellKeys.data(), positions.data(), static_cast<KivInt>(count));
}
