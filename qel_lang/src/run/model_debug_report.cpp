// The debug report of a generated model: arrays referenced cell by cell whose cells the solver
// object never received, arrays of sets referenced cell by cell with empty cells, and the number of
// instances of each forall the environment holds.
#include "model_debug_report.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/logical_constraints.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/model.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/sub_map_expr.h"
#include "kivqel/error_handler.h"
#include "kivqel/message.h"
#include "kivqel/settings.h"

namespace {

// The map an extractable reads one cell of with all its indices, else null.
using CellReader = KivMapI* (*)(KivExtractableI* object);

// The cast is unchecked, so this may only be called on an object already known to be a Family; the
// reader tables ensure it by pairing each type token with the instance for the same class. A node
// that leaves dimensions open stands for a sub-map rather than one cell, and gives null.
template <class Family>
KivMapI* fullyIndexedMap(KivExtractableI* object) {
  auto* node = static_cast<Family*>(object);
  return node->isLastDim() ? node->getMap() : nullptr;
}

struct ReaderEntry {
  KivTypeToken type;
  CellReader reader;
};

// The maps an extractable of the table's classes reads cell by cell, each map once, in the order met.
class CellMapCollector : public KivExtractableVisitor {
public:
  explicit CellMapCollector(std::vector<ReaderEntry> readers) : readers_(std::move(readers)) {}
  // The first entry whose type matches decides, and later entries are not tried, even when its
  // reader returns null. The set keeps a map from being listed twice, while the vector keeps the
  // order in which maps were met.
  void beginVisit(KivExtractableI* object) override {
    for (const ReaderEntry& entry : readers_) {
      if (!object->isType(entry.type)) continue;
      KivMapI* map = entry.reader(object);
      if (map != nullptr && seen_.insert(map).second) maps_.push_back(map);
      return;
    }
  }
  // Descending from here is what takes the search below the model's direct members, to cell reads
  // nested deep in expressions.
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (child != nullptr) child->visitSubExtractables(this);
  }
  const std::vector<KivMapI*>& getMaps() const { return maps_; }

private:
  std::vector<ReaderEntry> readers_;
  std::unordered_set<KivMapI*> seen_;
  std::vector<KivMapI*> maps_;
};

std::vector<KivMapI*> collectMaps(KivModelI* model, std::vector<ReaderEntry> readers) {
  CellMapCollector collector(std::move(readers));
  model->visitSubExtractables(&collector);
  return collector.getMaps();
}

// The cells of a map for which the test holds.
template <class Test>
KivInt countCells(KivMapI* map, Test test) {
  KivInt count = 0;
  for (KivMapIterator it(map, nullptr); it.ok(); it.next()) {
    // The raw word of a cell is handed over as a pointer, so this suits only maps whose cells hold
    // objects. Both callers collect through tables of such classes, and their tests accept a null
    // cell.
    if (test(reinterpret_cast<void*>(it.getCurrentWord()))) ++count;
  }
  return count;
}

// Arguments are added in list order, so a caller has to give them in the order the message
// expects, with numbers already turned into text.
void warn(KivQelErrorHandlerI* handler, KivQelKeyId key, std::initializer_list<std::string> arguments) {
  KivQelMessageImpl message(key);
  for (const std::string& argument : arguments) message.addStringArgument(argument);
  handler->reportWarning(message, nullptr);
}

// The result goes into a std::string, which must not be built from null, hence the substitute for
// an unnamed map.
const char* nameOf(const KivMapI* map) { return map->getName() != nullptr ? map->getName() : "?"; }

// Sends one summary for all collected maps, then one warning for each map with obsolete cells.
// With maps of 10 and 6 cells, of which 3 and 0 are obsolete, the summary carries 16 and 3, and a
// single warning follows with 3 and 10. The summary is sent even when both figures are 0.
void reportObsoleteCells(KivQelErrorHandlerI* handler, KivModelI* model, KivAlgorithmI* algorithm) {
  const std::vector<KivMapI*> maps = collectMaps(
      model, {
                 {KivIntExprSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivIntExprSubMapExprI>},
                 {KivNumExprSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivNumExprSubMapExprI>},
                 {KivIntervalVarSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivIntervalVarSubMapExprI>},
                 {KivAdvPiecewiseFunctionExprSubMapExprI::GetTypeInfo(),
                  fullyIndexedMap<KivAdvPiecewiseFunctionExprSubMapExprI>},
                 {KivIntervalSequenceVarSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivIntervalSequenceVarSubMapExprI>},
                 {KivStateFunctionExprSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivStateFunctionExprSubMapExprI>},
                 {KivCumulFunctionExprSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivCumulFunctionExprSubMapExprI>},
             });
  std::vector<std::pair<KivMapI*, KivInt>> reported;
  KivInt total = 0;
  KivInt size = 0;
  for (KivMapI* map : maps) {
    // A cell is obsolete when it was never filled or when the solver object has not extracted its
    // object. The answer therefore depends on the extraction having been done before the report.
    const KivInt obsolete = countCells(map, [algorithm](void* cell) {
      return cell == nullptr || !algorithm->isExtracted(static_cast<KivExtractableI*>(cell));
    });
    if (obsolete > 0) reported.emplace_back(map, obsolete);
    total += obsolete;
    size += map->getTotalSize();
  }
  if (maps.empty()) size = total;
  warn(handler, KivQelKeyId::GENERATE_220_ELEMENT_WARNING_DEBUG3, {std::to_string(size), std::to_string(total)});
  for (const auto& [map, count] : reported) {
    warn(handler, KivQelKeyId::GENERATE_218_ELEMENT_WARNING_DEBUG,
         {nameOf(map), std::to_string(count), std::to_string(map->getTotalSize())});
  }
}

void reportEmptyCollections(KivQelErrorHandlerI* handler, KivModelI* model) {
  const std::vector<KivMapI*> maps = collectMaps(
      model, {
                 {KivIntCollectionSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivIntCollectionSubMapExprI>},
                 {KivNumCollectionSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivNumCollectionSubMapExprI>},
                 {KivSymbolCollectionSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivSymbolCollectionSubMapExprI>},
                 {KivTupleSetSubMapExprI::GetTypeInfo(), fullyIndexedMap<KivTupleSetSubMapExprI>},
             });
  for (KivMapI* map : maps) {
    // An unfilled cell counts as an empty collection; testing for null first also keeps getSize
    // from being called on it.
    const KivInt empty = countCells(map, [](void* cell) {
      return cell == nullptr || static_cast<KivDiscreteDataCollectionI*>(cell)->getSize() == 0;
    });
    if (empty > 0) {
      warn(handler, KivQelKeyId::GENERATE_219_ELEMENT_WARNING_DEBUG2,
           {nameOf(map), std::to_string(empty), std::to_string(map->getTotalSize())});
    }
  }
}

// The foralls of the model's list and of its conjunctions, in list order.
std::vector<KivExtractableI*> modelForAlls(KivModelI* model) {
  std::vector<KivExtractableI*> foralls;
  // Conjunctions are opened one level deep: a forall directly inside one is found, one inside a
  // conjunction nested in another is not.
  for (KivModel::Iterator it{KivModel(model)}; it.ok(); ++it) {
    KivExtractableI* member = it.getPointer();
    if (member == nullptr) continue;
    if (member->isType(KivForAllI::GetTypeInfo())) {
      foralls.push_back(member);
    } else if (member->isType(KivAndI::GetTypeInfo())) {
      const auto* conjunction = static_cast<KivAndI*>(member);
      for (const KivExtractableList::Node* node = conjunction->getMembers().getFirst(); node != nullptr;
           node = node->next) {
        if (node->member != nullptr && node->member->isType(KivForAllI::GetTypeInfo())) foralls.push_back(node->member);
      }
    }
  }
  return foralls;
}

// The figure reported is the highest instance index plus one, not a tally of the ranges found:
// indices 0, 2 and 1 give 3, and 0 and 4 alone would give 5.
void reportForAllRanges(KivQelErrorHandlerI* handler, KivModelI* model) {
  const std::vector<KivExtractableI*> foralls = modelForAlls(model);
  if (foralls.empty()) return;
  const std::unordered_set<KivExtractableI*> wanted(foralls.begin(), foralls.end());
  // The largest instance index of each forall that has instances.
  std::unordered_map<KivExtractableI*, KivInt> largest;
  const KivEnvIdTable* ids = model->getEnv()->getIdTable();
  // The table covers the whole environment, so ranges owned by foralls outside this model turn up
  // too and are dropped by the owner test. Slots can be null, and without a table the loop does
  // not run.
  for (KivInt id = 0; ids != nullptr && id < ids->getHighWater(); ++id) {
    KivExtractableI* object = ids->get(id);
    if (object == nullptr || !object->isType(KivForAllRangeI::GetTypeInfo())) continue;
    const auto* range = static_cast<KivForAllRangeI*>(object);
    if (wanted.count(range->getOwner()) == 0) continue;
    // emplace leaves an existing entry untouched, so a later range of the same forall has to be
    // merged through the maximum.
    auto [slot, added] = largest.emplace(range->getOwner(), range->getIndex());
    if (!added) slot->second = std::max(slot->second, range->getIndex());
  }
  // Going through the vector rather than the hash map keeps the warnings in list order. An unnamed
  // forall is shown by its position from 1, counting named foralls and those without instances:
  // the third one collected appears as 3 even if the second is skipped.
  for (std::size_t i = 0; i < foralls.size(); ++i) {
    const auto found = largest.find(foralls[i]);
    if (found == largest.end()) continue;
    const char* name = foralls[i]->getName();
    warn(handler, KivQelKeyId::GENERATE_221_ELEMENT_WARNING_DEBUG4,
         {name != nullptr ? std::string(name) : std::to_string(i + 1), std::to_string(found->second + 1)});
  }
}

}  // namespace

// Does nothing unless debug information is requested and the model, the solver object and an error
// handler are all present. Warnings are switched on in the settings before the first report and
// stay on after the return.
void KivQelReportModelDebugInfo(KivQelSettingsI* settings, KivModelI* model, KivAlgorithmI* algorithm, bool cpEngine) {
  if (settings == nullptr || !settings->getDebugInfo() || model == nullptr || algorithm == nullptr) return;
  KivQelErrorHandlerI* handler = settings->getErrorHandler();
  if (handler == nullptr) return;
  settings->setWarnings(true);
  reportObsoleteCells(handler, model, algorithm);
  reportEmptyCollections(handler, model);
  // The instance count is left out for the CP engine; the two cell reports are made for either
  // engine.
  if (!cpEngine) reportForAllRanges(handler, model);
}
