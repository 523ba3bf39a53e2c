// The tuple builder of the tuple-set methods.
#include "tuple_builder.h"

#include <string>

#include "kiv/data_collection.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/script/context.h"
#include "kivqel/script/values.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

// The language's name of a column type, for messages.
const char* typeName(std::int32_t type) {
  // These names end up only in the texts of the wrong-component messages that addCell raises, so a
  // changed string alters messages and no type check.
  switch (type) {
    case KivColumnInt:
      return "int";
    case KivColumnNum:
      return "float";
    case KivColumnSymbol:
      return "string";
    case KivColumnTuple:
      return "{tuple-type}";
    case KivColumnIntCollection:
      return "{int}";
    case KivColumnNumCollection:
      return "{float}";
    default:
      return "?";
  }
}

// A null schema or a null name becomes an empty string, because the result is turned into a
// std::string, which must not be built from null.
const char* schemaName(const KivTupleSchemaI* schema) {
  return schema != nullptr && schema->getName() != nullptr ? schema->getName() : "";
}

bool isOfClass(KivQelScriptContext* context, KivQelScriptHProxy* proxy, const char* className) {
  return WuxHostProxyDesc::isSubclassOf(proxy->getHostClass(), context->findClass(className));
}

// Two schemas of one tuple: the same object or equal columns; with keys, equal key parts when both
// declare keys.
bool sameSchema(KivTupleSchemaI* expected, KivTupleSchemaI* given, bool keys) {
  if (expected == given) return true;
  // Key parts are compared only when both schemas declare keys. If either has none, the full
  // column comparison below decides, even in key mode.
  if (keys && expected->hasKeys() && given->hasKeys()) return *expected->getKeySchema() == *given->getKeySchema();
  return *expected == *given;
}

// The leaf items of a map, first sub-map first.
void appendLeaves(KivMapI* map, std::vector<KivQelObject>& out) {
  // In a map of more than one dimension the items are themselves sub-maps, so the recursion goes
  // down until one dimension is left. A 2 by 3 map yields six items, the three of the first
  // sub-map before those of the second.
  for (KivInt i = 0; i < map->getSize(); ++i) {
    KivQelObject item = map->getAtAbsoluteIndex(i);
    if (map->getNbDim() > 1) {
      appendLeaves(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(item.getPointer())), out);
    } else {
      out.push_back(item);
    }
  }
}

}  // namespace

// The arguments are kept as a pointer and read again on each pass, so the argv array must outlive
// the builder.
KivQelScriptTupleBuilder::KivQelScriptTupleBuilder(KivQelScriptContext* context, KivTupleCollectionI* set, int argc,
                                                   const WuxHValuePtr* argv)
    : context_(context), set_(set), schema_(set->getSchema()), argc_(argc), argv_(argv) {}

WuxStatus KivQelScriptTupleBuilder::fail(const char* key, const std::vector<std::string>& texts, bool allArguments) {
  // In a quiet pass no message is raised. WUX_STAT_NOT_FOUND tells buildKeyFirst that the
  // arguments did not fit and that another reading may be tried.
  if (!report_) return WUX_STAT_NOT_FOUND;
  std::vector<WuxHValuePtr> values;
  if (allArguments) {
    // Errors about the argument count concern the whole list. After the loop in build, position_
    // equals argc_ and no longer names an argument.
    values.assign(argv_, argv_ + argc_);
  } else if (position_ < argc_) {
    values.push_back(argv_[position_]);
  }
  return KivQelScriptRaiseMessage(context_->getVM(), nullptr, key, texts, &values);
}

// Each call starts by clearing all results of the one before, so one builder can run several
// passes over the same arguments. Asking for keys on a schema without keys gives a full build.
WuxStatus KivQelScriptTupleBuilder::build(bool keys, bool report) {
  keys_ = keys && schema_->hasKeys();
  report_ = report;
  position_ = 0;
  built_.clear();
  cells_.reset();
  flat_.clear();
  types_.clear();
  // Sets with reference columns take full cells too: the set follows the references itself.
  if (keys_) {
    // flat_ lists the flat columns to fill, in order, and types_ runs parallel to it. With key
    // columns 0 and 2, flat_ is {0, 2} and two cells are expected.
    const KivIntArray& flatKeys = schema_->getFlatKeyIndexes();
    for (KivInt k = 0; k < flatKeys.getSize(); ++k) flat_.push_back(flatKeys[k]);
  } else {
    for (KivInt f = 0; f < schema_->getFlatSize(); ++f) flat_.push_back(f);
  }
  for (std::int64_t f : flat_) types_.push_back(schema_->getFlatColumn(f)->getType());
  const std::size_t n = flat_.size();
  // Fewer arguments than cells is still possible here, since one tuple argument can supply several
  // cells. The final count is checked after the loop.
  if (static_cast<std::size_t>(argc_) > n)
    return fail("SCRIPT_017-SCRIPTING_TUPLE_TOOMANY_COMPONENTS", {std::to_string(n), std::to_string(argc_)}, true);
  bool whole = false;
  // The loop counter is a member so that fail and the wrong-component messages can tell which
  // argument is being handled.
  for (position_ = 0; position_ < argc_; ++position_) {
    const WuxHValuePtr& value = argv_[position_];
    WuxStatus s = WUX_STAT_OK;
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
    if (value->getType() == WUX_TYPE_NUMBER) {
      int integer = 0;
      double number = 0;
      if (value->toInt32(integer) == WUX_STAT_OK) {
        // An integer is accepted for a float column as well. It stays an integer cell until the
        // last loop of build converts it.
        s = addCell(KivTupleCell::makeInt(integer), KivColumnInt);
      } else {
        value->toNumber(number);
        s = addCell(KivTupleCell::makeNum(number), KivColumnNum);
      }
    } else if (value->getType() == WUX_TYPE_STRING && built_.size() < n && types_[built_.size()] == KivColumnSymbol) {
      // Text is taken as it is only when the next column is a symbol column, so "12" stays text
      // there. For other columns a string reaches addOther, which tries the numeric conversions
      // first.
      const char* text = value.as<WuxHString>()->getRep()->chars();
      s = addCell(KivTupleCell::makeAny(set_->getEnv()->makeSymbol(text)), KivColumnSymbol);
    } else if (proxy != nullptr && !proxy->isDeleted() && isOfClass(context_, proxy, KivQelScriptNames::Tuple)) {
      auto* tuple = static_cast<KivTupleI*>(proxy->getRecord()->object);
      if (argc_ == 1 && (tuple->getSchema() == schema_ || *tuple->getSchema() == *schema_)) {
        // The set's own kind of tuple, given whole.
        KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
        // All cells are taken, even in key mode, so built_ can be longer than flat_. The whole
        // flag therefore skips the missing-cells check and changes how column types are looked up
        // below.
        for (KivInt i = 0; i < cells->getSize(); ++i) built_.push_back((*cells)[i]);
        whole = true;
      } else {
        s = addTuple(tuple);
      }
    } else {
      bool done = false;
      // OK with done still false means that the value is no collection, and addOther then tries
      // the plain conversions.
      s = addCollection(value, done);
      if (s == WUX_STAT_OK && !done) s = addOther(value);
    }
    if (s != WUX_STAT_OK) return s;
  }
  if (!whole && built_.size() < n)
    return fail(
        keyedKey("SCRIPT_016-SCRIPTING_TUPLE_COMPONENTS_MISSING", "SCRIPT_021-SCRIPTING_TUPLE_KEY_COMPONENTS_MISSING"),
        {std::to_string(n), std::to_string(built_.size())}, true);
  KivEnvI* env = set_->getEnv();
  // The array is created only once all arguments have fitted, so after a failed pass cells_ stays
  // empty.
  cells_.reset(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), static_cast<KivInt>(built_.size())));
  for (std::size_t i = 0; i < built_.size(); ++i) {
    // types_ follows flat_, which may hold key columns only, so a whole tuple takes its types from
    // the schema by cell index instead.
    KivTupleCell cell = built_[i];
    // Integers given for float columns become numbers.
    const std::int32_t type = whole ? schema_->getFlatColumn(static_cast<KivInt>(i))->getType() : types_[i];
    if (type == KivColumnNum && cell.isInt()) cell.setNum(static_cast<KivNum>(cell.getWord()));
    (*cells_)[static_cast<KivInt>(i)] = cell;
  }
  set_->adaptSymbolCells(cells_.get(), env);
  return WUX_STAT_OK;
}

// A schema with one key and three columns shows the order. One fitting argument succeeds as a key,
// and three fail the key pass but can succeed as a full tuple. Two fail both, and the last pass
// repeats the key reading to raise its message. Any status other than WUX_STAT_NOT_FOUND ends the
// sequence at once.
WuxStatus KivQelScriptTupleBuilder::buildKeyFirst() {
  WuxStatus s = build(true, false);
  if (s != WUX_STAT_NOT_FOUND) return s;
  s = build(false, false);
  if (s != WUX_STAT_NOT_FOUND) return s;
  return build(true, true);
}

// The count given is in cells, not arguments, because a tuple may add several at once.
WuxStatus KivQelScriptTupleBuilder::tooMany(std::size_t given) {
  return fail(
      keyedKey("SCRIPT_017-SCRIPTING_TUPLE_TOOMANY_COMPONENTS", "SCRIPT_022-SCRIPTING_TUPLE_TOOMANY_KEY_COMPONENTS"),
      {std::to_string(flat_.size()), std::to_string(given)}, false);
}

WuxStatus KivQelScriptTupleBuilder::addCell(const KivTupleCell& cell, std::int32_t wanted) {
  // The next free cell is the current size of built_, so arguments fill the columns strictly from
  // left to right.
  const std::size_t c = built_.size();
  const std::size_t n = flat_.size();
  if (c >= n) return tooMany(c + 1);
  const std::int32_t type = types_[c];
  // Here type is what the column holds and wanted is what the value offers. The one permitted
  // mismatch is an integer for a float column.
  if (type != wanted && !(type == KivColumnNum && wanted == KivColumnInt))
    return fail(
        keyedKey("SCRIPT_023-SCRIPTING_TUPLE_WRONG_COMPONENT", "SCRIPT_024-SCRIPTING_TUPLE_WRONG_KEY_COMPONENT"),
        {std::to_string(position_), typeName(type), typeName(wanted)}, false);
  built_.push_back(cell);
  return WUX_STAT_OK;
}

// Its integer conversion, else its number conversion, else its text.
WuxStatus KivQelScriptTupleBuilder::addOther(const WuxHValuePtr& value) {
  int integer = 0;
  double number = 0;
  if (value->toInt32(integer) == WUX_STAT_OK) return addCell(KivTupleCell::makeInt(integer), KivColumnInt);
  // Undefined skips the number conversion and goes on to the text one, so it is never offered as a
  // float cell.
  if (value->getType() != WUX_TYPE_UNDEFINED && value->toNumber(number) == WUX_STAT_OK)
    return addCell(KivTupleCell::makeNum(number), KivColumnNum);
  WuxHValuePtr text;
  if (!value->toStringQuiet(text) && text) {
    KivAny symbol = set_->getEnv()->makeSymbol(text.as<WuxHString>()->getRep()->chars());
    return addCell(KivTupleCell::makeAny(symbol), KivColumnSymbol);
  }
  // This is raised directly and not through fail, so the message appears in a quiet pass too.
  return KivQelScriptRaiseMessage(context_->getVM(), nullptr, "SCRIPT_028-SCRIPTING_TUPLE_UNSUPPORTED_COMPONENT", {});
}

// Sets of the model, and arrays of integers or numbers taken as collections of their items.
WuxStatus KivQelScriptTupleBuilder::addCollection(const WuxHValuePtr& value, bool& done) {
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
  if (proxy == nullptr || proxy->isDeleted()) return WUX_STAT_OK;
  auto unsupported = [this]() {
    return KivQelScriptRaiseMessage(context_->getVM(), nullptr, "SCRIPT_028-SCRIPTING_TUPLE_UNSUPPORTED_COMPONENT", {});
  };
  if (isOfClass(context_, proxy, KivQelScriptNames::Collection)) {
    done = true;
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(proxy->getRecord()->object);
    // A result of 0 marks collections that no column type here can take, among them collections of
    // tuples.
    const std::int32_t wanted = collection->isIntCollection()   ? KivColumnIntCollection
                                : collection->isNumCollection() ? KivColumnNumCollection
                                : collection->isAnyCollection() && !collection->isTupleCollection()
                                    ? KivColumnSymbolCollection
                                    : 0;
    if (wanted == 0) return unsupported();
    // The cell refers to the collection of the model itself; its items are not copied.
    return addCell(KivTupleCell::makeAny(collection), wanted);
  }
  if (!isOfClass(context_, proxy, KivQelScriptNames::Map)) return WUX_STAT_OK;
  done = true;
  auto* map = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(proxy->getRecord()->object));
  const std::int32_t tag = map->getItemType();
  // Item type 4 fills an integer collection and 8 a number collection; maps of other item types
  // are refused.
  if (tag != 4 && tag != 8) return unsupported();
  std::vector<KivQelObject> items;
  appendLeaves(map, items);
  KivEnvI* env = set_->getEnv();
  if (tag == 4) {
    auto* column = new (env) KivIntDataColumnI(env, 0);
    for (const KivQelObject& item : items) column->add(item.getInt());
    // The pointer is converted to KivDiscreteDataCollectionI first, so the cell holds the same
    // pointer type as one made from a set of the model.
    return addCell(KivTupleCell::makeAny(static_cast<KivDiscreteDataCollectionI*>(column)), KivColumnIntCollection);
  }
  auto* column = new (env) KivNumDataColumnI(env, 0);
  for (const KivQelObject& item : items) column->add(item.toNum());
  return addCell(KivTupleCell::makeAny(static_cast<KivDiscreteDataCollectionI*>(column)), KivColumnNumCollection);
}

WuxStatus KivQelScriptTupleBuilder::addTuple(KivTupleI* tuple) {
  const std::size_t c = built_.size();
  const std::size_t n = flat_.size();
  if (c >= n) return tooMany(c + 1);
  // The sub-tuple columns that start at cell c, innermost first; the whole schema at cell 0.
  std::vector<KivTupleSchemaI*> candidates;
  const KivIntArray path = schema_->getFlatPath(flat_[c]);
  // The last path entry is the column itself, so the search starts one level above it. A sub-tuple
  // starts at this cell only if all deeper entries are 0. Path {1, 0, 0} gives sub-schema 1.0 and
  // then 1, while {1, 0, 2} gives none.
  for (KivInt depth = path.getSize() - 2; depth >= 0; --depth) {
    bool starts = true;
    for (KivInt k = depth + 1; k < path.getSize(); ++k) starts = starts && path[k] == 0;
    if (!starts) continue;
    KivTupleSchemaI* sub = schema_;
    for (KivInt k = 0; k <= depth; ++k) sub = sub->getSubSchema(path[k]);
    candidates.push_back(sub);
  }
  // This also keeps the list from being empty, which the candidates.front() call in the message
  // below relies on.
  if (c == 0 || candidates.empty()) candidates.push_back(schema_);
  KivTupleSchemaI* given = tuple->getSchema();
  KivTupleSchemaI* matched = nullptr;
  // The first match wins, so the innermost fitting sub-tuple is preferred over one that encloses
  // it.
  for (KivTupleSchemaI* candidate : candidates)
    if (matched == nullptr && sameSchema(candidate, given, keys_)) matched = candidate;
  if (matched == nullptr)
    return fail(
        keyedKey("SCRIPT_023-SCRIPTING_TUPLE_WRONG_COMPONENT", "SCRIPT_024-SCRIPTING_TUPLE_WRONG_KEY_COMPONENT"),
        {std::to_string(position_), schemaName(candidates.front()), schemaName(given)}, false);
  KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
  std::vector<KivTupleCell> appended;
  // In key mode a tuple whose schema has keys contributes only its key cells, matching what flat_
  // expects.
  if (keys_ && given->hasKeys()) {
    const KivIntArray& keyCells = given->getFlatKeyIndexes();
    for (KivInt k = 0; k < keyCells.getSize(); ++k) appended.push_back((*cells)[keyCells[k]]);
  } else {
    for (KivInt i = 0; i < cells->getSize(); ++i) appended.push_back((*cells)[i]);
  }
  // The size is checked before anything is inserted, so a tuple goes in completely or not at all.
  // With 2 of 4 cells filled, a tuple of 3 is refused with a count of 5.
  if (c + appended.size() > n) return tooMany(c + appended.size());
  built_.insert(built_.end(), appended.begin(), appended.end());
  return WUX_STAT_OK;
}
