// Reads of the database connector: the rows of a query become the events of a data file (a set's
// items, an array's index and value per row), which the element loader's value loaders turn into
// the element's value with the same checks as written data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/number.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_collection.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/db_connector.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/private/type.h"
#include "value_loaders.h"
#include "xod/dbaccess.h"

namespace {

constexpr const char* dbReadsDbUnit = "src/data/db";

using Error = KivQelDataDefaultLoader::Error;

// One step of the columns of a value: a leaf column, or the brackets of a sub-tuple written as an
// index. source: the leaf's position among the flat leaves of the whole tuple.
struct Step {
  enum Kind : std::int8_t { Int, Num, Text, Open, Close } kind;
  int source;
};
using Plan = std::vector<Step>;

// A column value of a row, strings interned in the environment.
union Cell {
  std::int64_t i;
  double x;
  const char* s;
};

bool storable(const KivQelType* type) {
  if (type == nullptr || type->isDecisionVariable()) return false;
  if (type->isInt() || type->isFloat() || type->isString()) return true;
  if (!type->isTuple()) return false;
  const KivQelTupleType* tuple = type->asTuple();
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i)
    if (!storable(tuple->getComponentType(i))) return false;
  return true;
}

// A set of storable items or an array of storable innermost items.
bool readable(const KivQelType* type) {
  if (type == nullptr || type->isDecisionVariable()) return false;
  if (type->isSet()) return storable(type->asSet()->getItemType());
  if (type->isArray()) return storable(type->asArray()->getInnermostItemType());
  return false;
}

Step::Kind leafKind(const KivQelType* type) {
  if (type->isFloat()) return Step::Num;
  if (type->isString()) return Step::Text;
  if (type->isInt() || type->isRange()) return Step::Int;
  throw KivQelInternal("unsupported primitive data row item type", dbReadsDbUnit, __LINE__);
}

int leafCount(const KivQelType* type) {
  if (!type->isTuple()) return 1;
  int count = 0;
  const KivQelTupleType* tuple = type->asTuple();
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i) count += leafCount(tuple->getComponentType(i));
  return count;
}

// All leaves of a tuple, depth first (a tuple item of a set or an array).
void flatPlan(const KivQelType* type, Plan& plan) {
  if (!type->isTuple()) {
    plan.push_back({leafKind(type), int(plan.size())});
    return;
  }
  const KivQelTupleType* tuple = type->asTuple();
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i) flatPlan(tuple->getComponentType(i), plan);
}

// A tuple written as an index: its key components (all of them without keys), sub-tuples in
// brackets, each leaf with its place among the whole tuple's flat leaves from base.
void indexPlan(const KivQelTupleType* tuple, bool byKey, int base, Plan& plan) {
  std::vector<int> offsets;
  int offset = base;
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i) {
    offsets.push_back(offset);
    offset += leafCount(tuple->getComponentType(i));
  }
  const bool keyed = byKey && KivQelHasKeyComponents(tuple);
  const KivQelTupleType* form = keyed ? tuple->getKeyTuple() : tuple;
  for (KivInt i = 0; i < form->getComponentCount(); ++i) {
    const KivInt c = keyed ? form->getKeyIndex(i) : i;
    const KivQelType* component = tuple->getComponentType(c);
    if (!component->isTuple()) {
      plan.push_back({leafKind(component), offsets[c]});
      continue;
    }
    plan.push_back({Step::Open, -1});
    indexPlan(component->asTuple(), keyed, offsets[c], plan);
    plan.push_back({Step::Close, -1});
  }
}

// The columns of an index of that type.
Plan indexColumns(const KivQelType* type) {
  Plan plan;
  if (type->isTuple())
    indexPlan(type->asTuple(), true, 0, plan);
  else
    plan.push_back({leafKind(type), 0});
  return plan;
}

int leaves(const Plan& plan) {
  return int(std::count_if(plan.begin(), plan.end(), [](const Step& s) { return s.kind <= Step::Text; }));
}

// A number column read as its text and taken only when the whole text is a number of the kind
// (a whole number for integers): the drivers' own conversions turn any text into the number of its
// first characters or into 0, and a fraction into an integer. A refused value is the statement's
// error. A null column is 0.
template <class T>
T strictValue(XodStatement& statement, int column, bool (*read)(const char*, T&), const char* kind) {
  bool null = false;
  const std::string text = statement.stringValue(column, null);
  T value{};
  if (statement.hasError() || null || read(text.c_str(), value)) return value;
  // A long text is shown by its start.
  const std::string shown = text.size() <= 40 ? text : text.substr(0, 40) + "...";
  statement.setError(-1, "the column value \"" + shown + "\" is not " + kind, "read");
  return value;
}

// A number column's text: the numbers KivReadNum takes, and SQLite's texts of the infinities
// ("Inf", "-Inf"), which its driver hands over as they are.
bool readColumnNum(const char* text, KivNum& value) {
  if (KivReadNum(text, value)) return true;
  const char* unsigned_ = text + (*text == '-' || *text == '+' ? 1 : 0);
  if (std::strcmp(unsigned_, "Inf") != 0 && std::strcmp(unsigned_, "inf") != 0) return false;
  value = *text == '-' ? -std::numeric_limits<KivNum>::infinity() : std::numeric_limits<KivNum>::infinity();
  return true;
}

// Reads the leaf columns of the plan from the column counter on.
void readCells(XodStatement& statement, KivEnvI* env, const Plan& plan, int& column, Cell* out,
               const KivQelDbHint& hint) {
  for (const Step& step : plan) {
    bool null = false;
    Cell cell{};
    switch (step.kind) {
      case Step::Int:
        cell.i = strictValue<KivInt>(statement, column, KivReadInt, "a whole number");
        break;
      case Step::Num:
        cell.x = strictValue<KivNum>(statement, column, readColumnNum, "a number");
        break;
      case Step::Text:
        cell.s = env->intern(statement.stringValue(column, null).c_str());
        break;
      default:
        continue;
    }
    KivQelCheckStatementError(statement, &hint);
    *out++ = cell;
    ++column;
  }
}

void emitLeaf(KivQelDataElementLoader& loader, Step::Kind kind, const Cell& cell) {
  if (kind == Step::Int) loader.addInt(cell.i);
  if (kind == Step::Num) loader.addNum(cell.x);
  if (kind == Step::Text) loader.addString(cell.s);
}

// The items of a plan: the cells in order, or (bySource) by their place in the whole tuple.
void emitSteps(KivQelDataElementLoader& loader, const Plan& plan, const Cell* cells, bool bySource) {
  int next = 0;
  for (const Step& step : plan) {
    if (step.kind == Step::Open)
      loader.startTuple();
    else if (step.kind == Step::Close)
      loader.endTuple();
    else
      emitLeaf(loader, step.kind, cells[bySource ? step.source : next++]);
  }
}

void emitItem(KivQelDataElementLoader& loader, const KivQelType* type, const Plan& plan, const Cell* cells) {
  if (!type->isTuple()) {
    emitLeaf(loader, plan[0].kind, cells[0]);
    return;
  }
  loader.startTuple();
  emitSteps(loader, plan, cells, false);
  loader.endTuple();
}

void emitIndex(KivQelDataElementLoader& loader, const KivQelType* type, const Plan& plan, const Cell* cells,
               bool bySource) {
  if (type->isTuple()) {
    loader.startIndexTuple();
    emitSteps(loader, plan, cells, bySource);
    loader.endIndexTuple();
    return;
  }
  const Cell& cell = cells[0];
  if (plan[0].kind == Step::Int) loader.addIntIndex(cell.i);
  if (plan[0].kind == Step::Num) loader.addNumIndex(cell.x);
  if (plan[0].kind == Step::Text) loader.addStringIndex(cell.s);
}

// The index type of each level of an array type, outermost first.
std::vector<const KivQelType*> indexTypesOf(const KivQelType* type) {
  std::vector<const KivQelType*> out;
  for (const KivQelType* level = type; level != nullptr && level->isArray();) {
    const KivQelArrayType* array = level->asArray();
    const KivQelType* index = array->getCachedIndexType();
    out.push_back(index != nullptr ? index : array->getIndexerType()->getIndexType());
    level = array->getItemType();
  }
  return out;
}

// "row R column C: name" once rows have been read; the name alone before.
class RowHint : public KivQelDbHint {
public:
  RowHint(std::string name, const KivInt& rows, const int& column)
      : name_(std::move(name)), rows_(rows), column_(column) {}
  std::string getHint() const override {
    if (rows_ == 0) return name_;
    return "row " + std::to_string(rows_) + " column " + std::to_string(column_ + 1) + ": " + name_;
  }

private:
  std::string name_;
  const KivInt& rows_;
  const int& column_;
};

[[noreturn]] void notReadable(const char* name, const KivQelType* type) {
  Error error(KivQelKeyId::DATA_102_DATA_LOADER_DB_TYPE_NOT_SUPPORTED);
  error.addStringArgument(name).addStringArgument(type != nullptr ? type->getName() : "?");
  throw error;
}

[[noreturn]] void columnMismatch(KivInt consumed, KivInt columns) {
  Error error(KivQelKeyId::DATA_108_DATA_LOADER_DB_COLUMN_MISMATCH);
  error.addLongArgument(consumed).addLongArgument(columns);
  throw error;
}

// The declared type of an element waiting for data; the store's error for any other name.
const KivQelType* pendingType(KivQelDataElementStoreI* store, const char* name) {
  const KivQelType* type = store->getPendingType(name);
  return type != nullptr ? type : store->getPending(name).getType();
}

// The element's declaration in the model, or null.
KivQelElementDefinitionI* definitionOf(KivQelDataElementStoreI* store, const char* name) {
  KivQelModelI* model = store->getModel();
  if (model == nullptr || model->getModelDefinition() == nullptr) return nullptr;
  try {
    return model->getModelDefinition()->getElementDefinition(name);
  } catch (const KivQelException&) {
    return nullptr;
  }
}

// The names of an array's indexing sets, outermost first (empty texts for unnamed ones).
std::vector<std::string> indexNamesOf(KivQelDataElementStoreI* store, const char* name) {
  std::vector<std::string> names;
  KivQelElementDefinitionI* definition = definitionOf(store, name);
  if (definition == nullptr || definition->getKind() != KivQelDefArray) return names;
  // Nested arrays of arrays list their dimensions level by level.
  for (const KivQelArrayDefinitionI* array = definition->asArray(); array != nullptr;) {
    for (KivInt d = 0; d < array->getDimensionCount(); ++d) {
      KivQelElementDefinitionI* index = array->getIndexDefinition(d);
      names.emplace_back(index != nullptr && index->getName() != nullptr ? index->getName() : "");
    }
    KivQelElementDefinitionI* item = array->getItemDefinition();
    array = item != nullptr && item->getKind() == KivQelDefArray ? item->asArray() : nullptr;
  }
  return names;
}

// The size of a set value (-1 when it is not a set).
KivInt setSize(const KivQelValue& value) {
  const KivQelType* type = value.getType();
  if (type == nullptr || !type->isSet() || value.getObject() == nullptr) return -1;
  const KivQelType* items = type->asSet()->getItemType();
  void* set = value.getObject();
  if (items->isTuple()) return static_cast<KivTupleCollectionI*>(set)->getSize();
  if (items->isInt()) return static_cast<KivIntSetI*>(set)->getSize();
  if (items->isFloat()) return static_cast<KivNumSetI*>(set)->getSize();
  return static_cast<KivAnySetI*>(set)->getSize();
}

// Takes the element's value loaders off the loader's stack when the read fails.
class ElementScope {
public:
  explicit ElementScope(KivQelDataElementLoader& loader) : loader_(loader), pending_(std::uncaught_exceptions()) {}
  ~ElementScope() {
    if (std::uncaught_exceptions() > pending_) loader_.abandonElement();
  }
  ElementScope(const ElementScope&) = delete;
  ElementScope& operator=(const ElementScope&) = delete;

private:
  KivQelDataElementLoader& loader_;
  int pending_;
};

void warnExpectedColumns(KivQelDataElementStoreI* store, KivQelErrorHandlerI* handler, const std::string& description,
                         const char* name) {
  if (handler == nullptr) return;
  KivQelMessageImpl message(KivQelKeyId::DATA_109_DATA_LOADER_DB_EXPECTED_COLUMNS);
  message.addStringArgument(description).addStringArgument(name != nullptr ? name : "?");
  KivQelElementDefinitionI* definition = name != nullptr ? definitionOf(store, name) : nullptr;
  handler->reportWarning(message, definition != nullptr ? definition->getLocation() : nullptr);
}

}  // namespace

// ---- single-element reads ------------------------------------------------------------------------------

void KivQelDbConnector::readElement(const char* element, const char* connectionText, const char* queryText) {
  KivQelRefuseInCloudMode("DBRead");
  const char* connection = loader_.resolveStringArgument(connectionText);
  const char* query = loader_.resolveStringArgument(queryText);
  KivQelDataElementStoreI* store = loader_.getStore();
  const KivQelType* type = pendingType(store, element);
  if (!readable(type)) notReadable(element, type);
  KivQelDbTextHint queryHint(element);
  std::unique_ptr<XodStatement> statement = executeQuery(queryHint, connection, query);
  KivEnvI* env = loader_.getEnv();
  KivInt rows = 0;
  int column = 0;
  RowHint hint(element, rows, column);
  loader_.startElement(element, false);
  ElementScope scope(loader_);
  if (type->isSet()) {
    // Every column of every row is an item; a tuple takes the whole row.
    const KivQelType* item = type->asSet()->getItemType();
    Plan plan;
    flatPlan(item, plan);
    std::vector<Cell> cells(plan.size());
    loader_.startSet();
    while (statement->fetch()) {
      ++rows;
      column = 0;
      const int columns = statement->columnCount();
      if (item->isTuple()) {
        if (columns != int(plan.size())) throw KivQelDataDefaultLoader::TupleNotClosed(KivInt(plan.size()));
        readCells(*statement, env, plan, column, cells.data(), hint);
        emitItem(loader_, item, plan, cells.data());
        continue;
      }
      while (column < columns) {
        readCells(*statement, env, plan, column, cells.data(), hint);
        emitLeaf(loader_, plan[0].kind, cells[0]);
      }
    }
    KivQelCheckStatementError(*statement, &hint);
    loader_.endSet();
    statement->release();
    return;
  }
  // An array: per row the index of each dimension, then the value.
  const std::vector<const KivQelType*> indexTypes = indexTypesOf(type);
  const KivQelType* item = type->asArray()->getInnermostItemType();
  std::vector<Plan> indexPlans;
  int width = 0;
  for (const KivQelType* index : indexTypes) {
    indexPlans.push_back(indexColumns(index));
    width += leaves(indexPlans.back());
  }
  Plan itemPlan;
  flatPlan(item, itemPlan);
  width += leaves(itemPlan);
  std::vector<Cell> cells(width);
  const std::vector<std::string> names = indexNamesOf(store, element);
  const auto describe = [&] {
    std::string text = rows > 0 ? "row " + std::to_string(rows) + " column " + std::to_string(column + 1) + ": " : "";
    for (const std::string& name : names) text += (name.empty() ? "?" : name) + ", ";
    return text + element;
  };
  try {
    loader_.startIndexedArray();
    while (statement->fetch()) {
      ++rows;
      column = 0;
      const int columns = statement->columnCount();
      if (columns != width) columnMismatch(std::min(width, columns), columns);
      Cell* next = cells.data();
      for (const Plan& plan : indexPlans) {
        readCells(*statement, env, plan, column, next, hint);
        next += leaves(plan);
      }
      readCells(*statement, env, itemPlan, column, next, hint);
      next = cells.data();
      for (std::size_t d = 0; d < indexTypes.size(); ++d) {
        emitIndex(loader_, indexTypes[d], indexPlans[d], next, false);
        next += leaves(indexPlans[d]);
        if (d + 1 < indexTypes.size()) loader_.startArray();
      }
      emitItem(loader_, item, itemPlan, next);
      for (std::size_t d = 1; d < indexTypes.size(); ++d) loader_.endArray();
    }
    KivQelCheckStatementError(*statement, &hint);
    loader_.endIndexedArray();
  } catch (...) {
    // Which columns were expected, then the failure itself.
    warnExpectedColumns(store, loader_.getErrorHandler(), describe(), element);
    throw;
  }
  statement->release();
}

// ---- multi-element reads ---------------------------------------------------------------------------------

namespace {

// One element of a multi-element read and its columns in every row.
struct ReadEntry {
  std::string name;
  const KivQelType* type;
  bool pending;
  Plan plan;       // the columns it reads
  bool full;       // a tuple set read with all its leaves (indexes then come by source)
  int offset = 0;  // its first column
  int width = 0;
  std::vector<int> providers;  // an array: the entry of each dimension's indexing set
};

// The number of different items that the rows give in the columns of one entry (strings are
// interned, so equal items have equal cells).
KivInt distinctItems(const std::vector<Cell>& cells, int width, int offset, int columns) {
  std::set<std::string> items;
  for (std::size_t at = std::size_t(offset); at < cells.size(); at += std::size_t(width))
    items.emplace(reinterpret_cast<const char*>(&cells[at]), sizeof(Cell) * std::size_t(columns));
  return KivInt(items.size());
}

}  // namespace

void KivQelDbConnector::readElements(KivArray given, const char* connectionText, const char* queryText) {
  KivQelRefuseInCloudMode("DBRead");
  const char* connection = loader_.resolveStringArgument(connectionText);
  const char* query = loader_.resolveStringArgument(queryText);
  KivQelDataElementStoreI* store = loader_.getStore();
  KivEnvI* env = loader_.getEnv();

  // The read list: the given names in order, each array preceded by its indexing sets.
  std::vector<std::string> list;
  for (KivInt i = 0; i < given.getSize(); ++i) {
    const char* name = static_cast<const char*>(given[i]);
    const KivQelType* type = pendingType(store, name);
    if (!readable(type)) notReadable(name, type);
    if (type->isArray()) {
      const std::vector<std::string> indexes = indexNamesOf(store, name);
      if (indexes.size() != indexTypesOf(type).size() ||
          std::any_of(indexes.begin(), indexes.end(), [](const std::string& n) { return n.empty(); }))
        notReadable(name, type);
      std::size_t insertion = list.size();
      for (std::size_t d = indexes.size(); d-- > 0;) {
        auto found = std::find(list.begin(), list.end(), indexes[d]);
        if (found != list.end())
          insertion = std::size_t(found - list.begin());
        else
          list.insert(list.begin() + std::ptrdiff_t(insertion), indexes[d]);
      }
    }
    list.emplace_back(name);
  }

  // The columns of each entry.
  std::vector<ReadEntry> entries;
  int width = 0;
  for (const std::string& name : list) {
    ReadEntry entry{name, store->getPendingType(name.c_str()), true, {}, false, 0, 0, {}};
    if (entry.type == nullptr) {
      entry.pending = false;
      entry.type = store->get(name.c_str()).getType();
    }
    const KivQelType* type = entry.type;
    if (type == nullptr || (!entry.pending && !type->isSet() && !type->isRange())) notReadable(name.c_str(), type);
    if (type->isRange()) {
      entry.plan.push_back({Step::Int, 0});
    } else if (type->isSet()) {
      const KivQelType* item = type->asSet()->getItemType();
      entry.full = entry.pending || !item->isTuple();
      if (entry.full)
        flatPlan(item, entry.plan);
      else
        entry.plan = indexColumns(item);
    } else {
      flatPlan(type->asArray()->getInnermostItemType(), entry.plan);
      for (const std::string& index : indexNamesOf(store, name.c_str()))
        entry.providers.push_back(int(std::find(list.begin(), list.end(), index) - list.begin()));
    }
    entry.offset = width;
    entry.width = leaves(entry.plan);
    width += entry.width;
    entries.push_back(std::move(entry));
  }

  KivQelDbTextHint queryHint(given.getSize() > 0 ? static_cast<const char*>(given[0]) : "");
  std::unique_ptr<XodStatement> statement = executeQuery(queryHint, connection, query);
  std::vector<Cell> cells;
  KivInt rows = 0;
  int column = 0;
  std::string current;
  RowHint hint("", rows, column);
  try {
    while (statement->fetch()) {
      ++rows;
      column = 0;
      const int columns = statement->columnCount();
      if (columns != width) columnMismatch(std::min(width, columns), columns);
      cells.resize(cells.size() + std::size_t(width));
      Cell* row = cells.data() + cells.size() - std::size_t(width);
      for (const ReadEntry& entry : entries) {
        RowHint entryHint(entry.name, rows, column);
        readCells(*statement, env, entry.plan, column, row + entry.offset, entryHint);
      }
    }
    KivQelCheckStatementError(*statement, &hint);
  } catch (const KivQelException&) {
    throw;
  } catch (const std::exception& e) {
    // A failure of another kind ends the read with a warning.
    std::string description;
    for (const ReadEntry& entry : entries) description += (description.empty() ? "" : ", ") + entry.name;
    warnExpectedColumns(store, loader_.getErrorHandler(), description, list.front().c_str());
    return;
  }
  statement->release();

  // The elements in list order: indexing sets are defined before the arrays over them.
  for (const ReadEntry& entry : entries) {
    if (!entry.pending) continue;
    const char* name = entry.name.c_str();
    const KivQelType* type = entry.type;
    if (type->isArray()) {
      const std::vector<const KivQelType*> indexTypes = indexTypesOf(type);
      if (indexTypes.size() == 1) {
        // One value for each item of the indexing set: as many rows as items, no item twice.
        const ReadEntry& provider = entries[std::size_t(entry.providers[0])];
        const KivInt size = setSize(store->get(provider.name.c_str()));
        KivInt given = rows;
        if (size == rows) given = distinctItems(cells, width, provider.offset, provider.width);
        if (size >= 0 && given != size) {
          Error error(KivQelKeyId::DATA_107_DATA_LOADER_DB_ROW_MISMATCH);
          error.addLongArgument(given).addLongArgument(size);
          throw error;
        }
      }
    }
    loader_.startElement(name, false);
    ElementScope scope(loader_);
    if (type->isSet()) {
      const KivQelType* item = type->asSet()->getItemType();
      loader_.startSet();
      for (KivInt r = 0; r < rows; ++r)
        emitItem(loader_, item, entry.plan, &cells[std::size_t(r * width + entry.offset)]);
      loader_.endSet();
      continue;
    }
    const std::vector<const KivQelType*> indexTypes = indexTypesOf(type);
    const KivQelType* item = type->asArray()->getInnermostItemType();
    // Each value at the items its row gives the indexing sets, whatever the order of the rows.
    std::vector<Plan> indexPlans;
    for (const KivQelType* index : indexTypes) indexPlans.push_back(indexColumns(index));
    loader_.startIndexedArray();
    for (KivInt r = 0; r < rows; ++r) {
      const Cell* row = &cells[std::size_t(r * width)];
      for (std::size_t d = 0; d < indexTypes.size(); ++d) {
        const ReadEntry& provider = entries[std::size_t(entry.providers[d])];
        emitIndex(loader_, indexTypes[d], indexPlans[d], row + provider.offset, provider.full);
        if (d + 1 < indexTypes.size()) loader_.startArray();
      }
      emitItem(loader_, item, entry.plan, row + entry.offset);
      for (std::size_t d = 1; d < indexTypes.size(); ++d) loader_.endArray();
    }
    loader_.endIndexedArray();
  }
}
