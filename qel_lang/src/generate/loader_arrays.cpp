// The loader's arrays and maps of data: maps over the index sets of dimensions, filled cell by
// cell from the value expression, level by level from an extension, from an array comprehension,
// as maps of tuples or arrays of sets.
#include "kivqel/private/loader.h"

#include <algorithm>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/model.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/forall_label_callback.h"
#include "kivqel/private/function.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler.h"
#include "kivqel/refcount.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

// Turns the dimensions, item type and value expression of a declared array into a filled map. The
// main entry evaluates the dimensions, picks an item tag from the innermost item type and then
// chooses a way of filling: a comprehension, an extension, another whole array, or one evaluation
// per cell. Cell values mostly travel as a flat vector in row order, so the walk that makes them
// and the walk that stores them must both run the last dimension fastest. Tuple and set arrays
// branch off to builders of their own, which check the number of cells themselves.
KivMapI* KivQelLoader::makeMap(const char* name, const Dimensions& dims, std::int32_t leafTag) {
  KivArray indexers(KivEnv(env_), 0);
  struct EndArray {
    KivArray& array;
    // Runs on every exit, so the temporary array is ended even when making the map throws.
    ~EndArray() { array.end(); }
  } endIndexers{indexers};
  for (KivDiscreteDataCollectionI* indexer : dims.indexers) indexers.add(indexer);
  // Registered in the loader's owned objects; buildTupleMap relies on finding the map there when
  // it takes it out again.
  KivMapI* map = own(KivMapI::makeFromIndexSets(env_, indexers, leafTag));
  map->setName(name);
  return map;
}

// For callers that hold only the dimension nodes. buildArray evaluates the dimensions itself
// because it also needs their indexers, names and key types to walk the cells.
KivMapI* KivQelLoader::makeMap(const char* name, KivQelNode* dimensions, std::int32_t leafTag, std::ptrdiff_t visible) {
  return makeMap(name, evaluateDimensions(name, dimensions, visible), leafTag);
}

namespace {

// The leaves of a map in row order (last dimension fastest).
template <class Visit>
void walkLeaves(KivMapI* map, Visit&& visit) {
  // The entries of one level are either all sub-maps or all leaves, so one test serves the whole
  // loop. A 2 by 3 map gives six visits: positions 0 to 2 of the first sub-map, then 0 to 2 of the
  // second.
  const bool nested = map->getLevelTag() == KivTagMap;
  for (KivInt position = 0; position < map->getSize(); ++position) {
    if (nested) {
      walkLeaves(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), visit);
    } else {
      visit(map, position);
    }
  }
}

// The items of an array extension in row order, nested extensions flattened.
void flattenExtension(KivQelLoader& loader, KivQelExpression& extension, std::vector<KivQelValue>& out) {
  // An empty extension ("[]") has no item list.
  auto* node = extension.hasOperand(0) ? dynamic_cast<KivQelCompositeNode*>(extension.getChild(0)) : nullptr;
  for (KivInt i = 0; node != nullptr && i < node->getChildCount(); ++i) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node->child(i));
    // Children that hold no expression are skipped and do not count as items.
    if (holder == nullptr) continue;
    KivQelExpression* item = holder->getExpression();
    // Row boundaries are lost here: [[1, 2], [3]] gives 1, 2, 3. Callers can therefore compare
    // only the total number of items with the number of cells.
    if (dynamic_cast<KivQelArrayExtensionExpression*>(item) != nullptr) {
      flattenExtension(loader, *item, out);
    } else {
      out.push_back(loader.evaluate(*item));
    }
  }
}

}  // namespace

namespace {

// The cells of a data array evaluated under the error handler: a failing cell is reported by the
// handler, then named by "GENERATE_118-LOADER_ARRAY_ITEM_INIT_FAIL".
class ArrayCellsAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  // The cell name comes as a callable because the failing cell is not known until the walk has
  // run. The callables given by buildArray refer to its local variables, so the action must run
  // before that call returns.
  ArrayCellsAction(KivEnvI* env, std::function<void()> walk, std::function<std::string()> cellName,
                   const KivQelLocationI* location)
      : TryCatchAction(env), walk_(std::move(walk)), cellName_(std::move(cellName)), location_(location) {}
  ~ArrayCellsAction() override;
  void execute() override { walk_(); }
  // Adds a second message after a failure only. The name is asked for here, when the recorded keys
  // are those of the cell that failed.
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_118_LOADER_ARRAY_ITEM_INIT_FAIL);
    message.addStringArgument(KivQelDisplayedName(cellName_()));
    handler->reportError(message, location_);
  }
  const KivQelLocationI* getLocation() const override { return location_; }

private:
  std::function<void()> walk_;
  std::function<std::string()> cellName_;
  const KivQelLocationI* location_;
};
ArrayCellsAction::~ArrayCellsAction() = default;

}  // namespace

// The order of the cases matters: each early return narrows what the later code can meet. By the
// time the cells are walked, extensions remain only for tuple and set arrays, and both kinds of
// comprehension have been dealt with, save "all" over tuples.
void* KivQelLoader::buildArray(const char* name, const KivQelType* type, KivQelNode* dimensions,
                               KivQelExpression* value, std::ptrdiff_t visible, const KivQelLocationI* location,
                               KivQelNode* references) {
  const Dimensions dims = evaluateDimensions(name, dimensions, visible);
  const KivQelType* item = type->asArray()->getInnermostItemType();
  // Arrays of functions hold the objects their cells evaluate to, as arrays of decision objects do.
  const bool functions =
      item->isCumulFunction() || item->isStateFunction() || item->isPwlFunction() || item->isStepFunction();
  // Decides whether cells are plain values or objects. An array of integer decision expressions is
  // not data, so it keeps the object tag although its base type is a number.
  const bool isData = !item->isDecisionVariable() && !item->isDecisionExpression() && !functions;
  // Functions by the item code of their kind's maps.
  std::int32_t tag = functions ? functionItemTag(item) : KivTagObject;
  if (isData && item->isInt()) tag = KivTagInt;
  if (isData && item->isFloat()) tag = KivTagNum;
  if (isData && item->isString()) tag = KivTagSymbol;
  if (isData && item->isTuple()) tag = KivTagTuple;
  // Sets have no tag of their own in this method and keep KivTagObject, so this flag is what tells
  // them from arrays of decision objects further down.
  const bool sets = isData && item->isSet();
  // A declared array of constraints starts empty: an array-slot label fills its cells while the
  // model is extracted.
  if (item->isConstraint() && value == nullptr) return makeMap(name, dims, KivTagObject);
  // After the tag choices above, a data item that still has the object tag and is no set has no
  // way of being stored.
  if (isData && tag == KivTagObject && !sets) notSupported("unsupported array", type->getName());
  // An array comprehension ("all") fills the array with its items at their keys.
  if (value != nullptr && dynamic_cast<KivQelAllExpression*>(value) != nullptr && sets)
    notSupported("unsupported array comprehension", name);
  // Tuple arrays are left out here; such a value goes on to the whole-array case below when its
  // type is an array.
  if (value != nullptr && dynamic_cast<KivQelAllExpression*>(value) != nullptr && tag != KivTagTuple)
    return fillFromArrayComprehension(name, makeMap(name, dims, tag), *value, visible);
  // "[key : value | qualifiers]": the comprehension stores its cells into the new array.
  if (value != nullptr && dynamic_cast<KivQelArrayComprehensionExpression*>(value) != nullptr) {
    // Made without cells, which is why the builders are called with false: the number of cells is
    // not checked, and the comprehension may leave some of them unset.
    KivAbstractMapI* target = nullptr;
    if (tag == KivTagTuple) {
      target = buildTupleMap(name, dims, item->asTuple(), false, {}, type, references);
    } else if (sets) {
      target = buildSetArray(name, type, dims, false, {});
    } else {
      target = makeMap(name, dims, tag);
    }
    // Saved and put back on every exit, so evaluating another array inside this value does not
    // leave its own target behind.
    KivAbstractMapI* saved = fillTarget_;
    KivAtScopeExit restore([this, saved] { fillTarget_ = saved; });
    fillTarget_ = target;
    // The returned value is not used: visitArrayComprehension stores straight into fillTarget_,
    // which must be set before this call or the visit throws.
    evaluate(*value, visible);
    return target;
  }
  const bool extension = value != nullptr && dynamic_cast<KivQelArrayExtensionExpression*>(value) != nullptr;
  // An array extension of items kept in the map fills it level by level.
  if (extension && tag != KivTagTuple && !sets) {
    KivMapI* map = makeMap(name, dims, tag);
    // Every leaf gets a symbol first, because fillExtension may leave the last entries of a level
    // untouched and only warn about it.
    if (tag == KivTagSymbol)
      walkLeaves(map,
                 [&](KivMapI* level, KivInt position) { level->setAt(position, KivQelObject(env_->makeSymbol(""))); });
    fillExtension(map, *value, tag, name, visible);
    return map;
  }
  // A whole array as the value: every cell takes the item of that array at the cell's keys.
  const KivQelType* valueType = value != nullptr && !extension ? value->findType() : nullptr;
  // The array is evaluated once here, not once per cell. A null source means the value cannot be
  // read as an array of this shape, and the walk then evaluates the expression for each cell.
  KivAbstractMapI* source =
      valueType != nullptr && valueType->isArray() ? wholeArraySource(name, dims, evaluate(*value, visible)) : nullptr;
  // The cell values in row order; fewer when a cell failed.
  std::vector<KivQelValue> cells;
  // Set when the handler caught a failure, so that a short cell list is not mistaken for a short
  // extension.
  bool partial = false;
  if (extension) {
    flattenExtension(*this, *value, cells);
  } else if (value != nullptr) {
    KivAtScopeExit restore([this, saved = visibleCount_] { visibleCount_ = saved; });
    visibleCount_ = visible;
    // The keys of the cell being walked, and of the last cell evaluated (kept for the report).
    std::vector<KivQelValue> keys;
    // A copy is needed because the Pop guards empty keys while an exception unwinds, before the
    // handler asks for the name of the cell.
    std::vector<KivQelValue> cellKeys;
    std::function<void(std::size_t)> walk = [&](std::size_t d) {
      if (d == dims.indexers.size()) {
        // Taken before the cell is evaluated, so a cell that throws is the one named, not the one
        // before it.
        cellKeys = keys;
        if (source != nullptr) {
          cells.push_back(wholeArrayCell(source, keys, item));
        } else {
          cells.push_back(isData ? snapshot(evaluate(*value, visible), item) : evaluate(*value, visible));
        }
        return;
      }
      // The first dimension is the outermost loop. With indexers {1, 2} and {a, b} the cells come
      // as (1, a), (1, b), (2, a), (2, b), the order walkLeaves uses to store them.
      for (KivInt i = 0; i < dims.indexers[d]->getSize(); ++i) {
        // A dimension without a name still adds its key to the cell's position but gives the value
        // expression nothing to refer to.
        const bool binds = dims.names[d] != nullptr;
        KivQelValue key = valueOfItem(itemAt(dims.indexers[d], i), dims.keyTypes[d]);
        if (binds) locals_.emplace_back(dims.names[d], key);
        keys.push_back(key);
        // Undoes both pushes on a normal return and on an exception alike; otherwise a failing
        // cell would leave its index names in locals_ for later evaluations.
        struct Pop {
          std::vector<std::pair<const char*, KivQelValue>>& locals;
          std::vector<KivQelValue>& keys;
          bool binds;
          ~Pop() {
            keys.pop_back();
            if (binds) locals.pop_back();
          }
        } pop{locals_, keys, binds};
        walk(d + 1);
      }
    };
    // Only integer, number and string arrays can keep part of their cells. For the other kinds an
    // exception from a cell leaves this method and no array is made.
    if (tag == KivTagInt || tag == KivTagNum || tag == KivTagSymbol) {
      // The walk stops at a failing cell; the array keeps the cells before it.
      auto* action = new (env_) ArrayCellsAction(
          env_, [&walk] { walk(0); }, [&] { return keyedName(name, cellKeys); }, location);
      partial = handler_->tryCatch(action) == 0;
    } else {
      walk(0);
    }
  }
  // The flag tells an array declared without a value, which keeps its default tuples, from one
  // whose value gave no cells, which is an error unless the array is empty.
  if (tag == KivTagTuple) return buildTupleMap(name, dims, item->asTuple(), value != nullptr, cells, type, references);
  if (sets) return buildSetArray(name, type, dims, value != nullptr, cells);
  KivMapI* map = makeMap(name, dims, tag);
  std::size_t next = 0;
  walkLeaves(map, [&](KivMapI* level, KivInt position) {
    if (value == nullptr) {
      if (tag == KivTagSymbol) level->setAt(position, KivQelObject(env_->makeSymbol("")));
      return;
    }
    // If the third of four cells failed, cells holds two values: positions 0 and 1 take them, and
    // positions 2 and 3 come through here.
    if (next >= cells.size()) {
      // The cells after a failing one hold their zero.
      if (partial) {
        if (tag == KivTagSymbol) level->setAt(position, KivQelObject(env_->makeSymbol("")));
        return;
      }
      notSupported("array extension too short", name);
    }
    storeCell(level, position, cells[next++], tag, name);
  });
  // Leftover cells mean the counts differ. The test is skipped after a failure, which has already
  // been reported.
  if (value != nullptr && !partial && next != cells.size()) notSupported("array extension too long", name);
  return map;
}

// Gives null when the value is no map or has another number of dimensions, and throws when the
// dimensions match in number but not in size. Only sizes are compared, not the keys themselves.
KivAbstractMapI* KivQelLoader::wholeArraySource(const char* name, const Dimensions& dims, const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  KivRtti* object = KivQelMadrigoFactory::objectOf(value);
  KivAbstractMapI* map = mapBehindCollection(object);
  if (map == nullptr) map = dynamic_cast<KivAbstractMapI*>(object);
  if (map == nullptr || map->getNbDim() != static_cast<KivInt>(dims.indexers.size())) return nullptr;
  for (std::size_t d = 0; d < dims.indexers.size(); ++d) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(static_cast<KivInt>(d));
    // A dimension without an indexer counts as size 0, so it matches only an empty dimension of
    // the new array.
    const KivInt size = indexer != nullptr ? indexer->getSize() : 0;
    if (size != dims.indexers[d]->getSize())
      throw KivMapsDimensionException(dims.indexers[d]->getSize(), size, name, map->getName());
  }
  return map;
}

// Looks the cell up by its keys and not by its position, so the two arrays may list the same keys
// in different orders.
KivQelValue KivQelLoader::wholeArrayCell(KivAbstractMapI* source, const std::vector<KivQelValue>& keys,
                                         const KivQelType* item) {
  KivQelObjectArray objects(env_, static_cast<KivInt>(keys.size()));
  struct EndKeys {
    KivQelObjectArray& keys;
    ~EndKeys() { keys.end(); }
  } endKeys{objects};
  for (std::size_t d = 0; d < keys.size(); ++d)
    objects.set(static_cast<KivInt>(d), KivQelMapHelper::makeMapIndex(keys[d], env_));
  const KivQelObject cell = source->getAt(objects);
  if (cell.getTag() != KivTagTuple) return valueOfItem(cell, item);
  // A map of tuples gives a new tuple for the cell.
  KivQelValue tuple;
  // The tuple is made by the read, so it is handed to the loader's owned objects.
  tuple.setObject(own(static_cast<KivTupleI*>(cell.getPointer())));
  tuple.setType(item);
  return tuple;
}

// Checks the kind of the cell against the map's tag before storing, since the map entry is written
// with a fixed tag. A kind that does not fit ends in notSupported.
void KivQelLoader::storeCell(KivMapI* level, KivInt position, const KivQelValue& cell, std::int32_t tag,
                             const char* name) {
  if (tag == KivTagInt) {
    if (cell.getKind() != KivQelValue::Integer) notSupported("not an integer item", name);
    level->setAt(position, KivQelObject(cell.getInt()));
  } else if (tag == KivTagNum) {
    // Integers are accepted too and converted: 3 is stored as 3.0. The reverse does not hold, as
    // an integer map refuses a number.
    if (cell.getKind() != KivQelValue::Integer && cell.getKind() != KivQelValue::Number)
      notSupported("not a numeric item", name);
    level->setAt(position, KivQelObject(numberOf(cell)));
  } else if (tag == KivTagSymbol) {
    if (cell.getKind() != KivQelValue::Text) notSupported("not a string item", name);
    level->setAt(position, KivQelObject(env_->makeSymbol(cell.getText())));
  } else if (tag != KivTagObject) {
    // A function of the map's kind, stored under the map's item code.
    if (cell.getKind() != KivQelValue::Object || cell.getObject() == nullptr) notSupported("not a function item", name);
    // The pointer is cast to KivExtractableI before it becomes an integer, because the address of
    // a base part may differ from that of the whole object and the integer no longer carries a
    // type.
    level->setAt(position,
                 KivQelObject(tag, reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(cell.getObject()))));
  } else {
    // A cell that is a plain value, such as 5 in an array of decision expressions, is turned into
    // a numeric expression so that the map holds objects only.
    KivExtractableI* object = cell.getKind() == KivQelValue::Object ? static_cast<KivExtractableI*>(cell.getObject())
                                                                    : factory_.toNumExpr(cell).getImpl();
    level->setAt(position, KivQelObject(object));
  }
}

// Works on one level at a time, unlike flattenExtension, so each row is measured against its own
// sub-map and may be short without shifting the rows after it.
void KivQelLoader::fillExtension(KivMapI* level, KivQelExpression& extension, std::int32_t tag, const char* name,
                                 std::ptrdiff_t visible) {
  // An empty extension ("[]") has no item list.
  auto* node = extension.hasOperand(0) ? dynamic_cast<KivQelCompositeNode*>(extension.getChild(0)) : nullptr;
  std::vector<KivQelExpression*> items;
  for (KivInt i = 0; node != nullptr && i < node->getChildCount(); ++i)
    if (auto* holder = dynamic_cast<KivQelExpressionNode*>(node->child(i)); holder != nullptr)
      items.push_back(holder->getExpression());
  const auto count = static_cast<KivInt>(items.size());
  const char* levelName = level->getName() != nullptr ? level->getName() : name;
  // More items than the level has entries: nothing of the extension is kept.
  if (count > level->getSize()) throw KivMapsDimensionException(level->getSize(), count, levelName, nullptr);
  const bool nested = level->getLevelTag() == KivTagMap;
  for (KivInt i = 0; i < count; ++i) {
    if (nested) {
      // Each row of a nested level must itself be written as an extension; an expression that
      // evaluates to an array is not accepted as a row.
      if (dynamic_cast<KivQelArrayExtensionExpression*>(items[i]) == nullptr)
        notSupported("array extension item is no array extension", name);
      fillExtension(static_cast<KivMapI*>(level->getAtAbsoluteIndex(i).getPointer()), *items[i], tag, name, visible);
    } else {
      storeCell(level, i, evaluate(*items[i], visible), tag, name);
    }
  }
  if (count == level->getSize()) return;
  // The entries left out keep their zero; a decision expression has none to keep.
  if (tag == KivTagObject) notSupported("array extension too short", name);
  // Without settings no warning is given. Each short level warns separately, so two short rows
  // give two warnings.
  if (settings_ != nullptr && settings_->getWarnings()) {
    KivQelMessageImpl message(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
    message.addStringArgument(levelName != nullptr ? levelName : "?")
        .addLongArgument(level->getSize())
        .addLongArgument(count);
    handler_->reportWarning(message, extension.hasAstNode() ? extension.getAstNode()->getLocation() : nullptr);
  }
}

KivMapI* KivQelLoader::fillFromArrayComprehension(const char* name, KivMapI* map, KivQelExpression& value,
                                                  std::ptrdiff_t visible) {
  KivQelValue made = evaluate(value, visible);
  KivNumCollectedMapI* collected =
      made.getKind() == KivQelValue::Object ? KivAsNumCollectedMap(KivQelMadrigoFactory::objectOf(made)) : nullptr;
  // Only a one-dimensional array can take a collected map of numbers; other results are refused
  // before anything is copied.
  if (collected == nullptr || map->getNbDim() != 1) notSupported("unsupported array comprehension", name);
  if (evaluator_ == nullptr) notSupported("no evaluator for data", name);
  // The copy works through the evaluator, hence the test for one just above.
  KivQelMapHelper::copyNumCollectedMap(collected, map, evaluator_);
  return map;
}

KivTupleMapI* KivQelLoader::buildTupleMap(const char* name, const Dimensions& dims, const KivQelTupleType* item,
                                          bool filled, const std::vector<KivQelValue>& cells,
                                          const KivQelType* arrayType, KivQelNode* references) {
  // One row per cell, numbered in row order; cells without value keep the default tuple.
  KivMapI* rows = makeMap(name, dims, KivTagInt);
  // The tuple map is built over this map and takes its place in owned_. The map must be present in
  // the list, since erasing the end position is undefined.
  owned_.erase(std::find(owned_.begin(), owned_.end(), rows));
  auto* map = own(new (env_) KivTupleMapI(env_, rows, makeSchema(item)));
  if (references != nullptr) {
    // Set before the cells are filled: each tuple is checked as it is stored.
    KivQelValue value;
    value.setObject(map);
    value.setType(arrayType);
    applyReferences(value, references);
  }
  if (!filled) return map;
  // Checked before the first tuple is stored, so a wrong count never leaves a partly filled map.
  // The total is all that is compared, as the cells arrive flattened.
  if (static_cast<KivInt>(cells.size()) != map->getTotalSize())
    notSupported(static_cast<KivInt>(cells.size()) < map->getTotalSize() ? "array extension too short"
                                                                         : "array extension too long",
                 name);
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const KivQelValue& cell = cells[row];
    auto* tuple = cell.getKind() == KivQelValue::Object && cell.getObject() != nullptr
                      ? dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(cell))
                      : nullptr;
    if (tuple == nullptr) notSupported("not a tuple item", name);
    // The position in cells is used directly as the row number, which works because both count in
    // row order.
    map->setAtRow(static_cast<KivInt>(row), tuple);
  }
  return map;
}

KivMapI* KivQelLoader::buildSetArray(const char* name, const KivQelType* type, const Dimensions& dims, bool hasValue,
                                     const std::vector<KivQelValue>& cells) {
  KivQelValue made;
  // Puts a collection in every leaf; the loop below fills those collections and does not replace
  // them.
  makeEmptyMap(type, name, dims, made);
  auto* map = static_cast<KivMapI*>(made.getObject());
  if (!hasValue) return map;
  const KivQelType* members = type->asArray()->getInnermostItemType()->asSet()->getItemType();
  std::size_t next = 0;
  walkLeaves(map, [&](KivMapI* level, KivInt position) {
    if (next >= cells.size()) notSupported("array extension too short", name);
    auto* target = static_cast<KivDiscreteDataCollectionI*>(level->getAtAbsoluteIndex(position).getPointer());
    KivDiscreteDataCollectionI* source = collectionOf(cells[next++]);
    for (KivInt i = 0; i < source->getSize(); ++i) {
      // Members are added one by one to the array's own set, so the cell does not share the
      // collection its value came from. A member that cannot be added stops the build.
      if (!addToSet(env_, target, valueOfItem(itemAt(source, i), members))) notSupported("not a set item", name);
    }
  });
  if (next != cells.size()) notSupported("array extension too long", name);
  return map;
}
