// Tuple schemas and their column definitions.
#include "kiv/tuple_schema.h"

#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ascending_rows.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"

// Describes the columns of tuples and answers where each one lies once nested tuples are
// flattened. Columns are appended first; the tables derived from them (flat columns, key indexes,
// paths, the key schema) are built when first needed and then kept, so columns and keys have to be
// complete before these are asked for. A sub-schema counts as a run of flat columns inside its
// parent, and the tables of a schema are made from those of its sub-schemas, deepest first, on
// explicit stacks. The handle class at the end refuses an empty handle and forwards to the
// implementation.
KIV_RTTI_DEFINE(KivTupleSchemaI, KivRttiEnvObjectI)

namespace {

const char* typeWord(std::int32_t type) {
  switch (type) {
    case KivColumnInt:
      return "Int";
    case KivColumnNum:
      return "Num";
    case KivColumnAny:
      return "Any";
    case KivColumnSymbol:
      return "Symbol";
    case KivColumnIntCollection:
      return "IntCollection";
    case KivColumnNumCollection:
      return "NumCollection";
    case KivColumnSymbolCollection:
      return "AnyCollection";
    default:
      return "???";
  }
}

// The range test is on raw numbers, so it depends on the values of the type constants: renumbering
// them changes the answer.
bool isObjectType(std::int32_t type) {
  return type == KivColumnAny || type == KivColumnSymbol || (type >= 12 && type <= 15);
}

}  // namespace

// ---- column definitions ---------------------------------------------------------------------------

KivColumnDefinitionI::KivColumnDefinitionI(KivEnvI* env, std::int32_t type, const char* name)
    : KivEnvObjectI(env), type_(type), name_(name ? env->makeSymbol(name) : nullptr) {}

// The column owns its dimensions array and ends it, except while the env is itself ending.
KivColumnDefinitionI::~KivColumnDefinitionI() {
  if (env_ && env_->isEnding()) return;
  dimensions_.end();
}

bool KivColumnDefinitionI::isTupleColumn() const { return false; }

const char* KivColumnDefinitionI::getNameText() const { return name_ ? name_->getText() : nullptr; }

void KivColumnDefinitionI::setDimensions(const KivArray& dimensions) {
  // Without this test, setting the array already held would end it and then store the ended array.
  if (dimensions.getImpl() == dimensions_.getImpl()) return;
  dimensions_.end();
  dimensions_ = dimensions;
}

void KivColumnDefinitionI::display(std::ostream& os) const {
  if (isKey_) os << "(key)";
  os << typeWord(type_);
  if (name_) os << ":" << name_->getText();
}

// The column takes a reference on the sub-schema here and gives it back in its destructor, so one
// schema can serve as sub-schema of several columns.
KivTupleDefinitionI::KivTupleDefinitionI(KivEnvI* env, KivTupleSchemaI* schema, const char* name)
    : KivColumnDefinitionI(env, KivColumnTuple, name), schema_(schema) {
  KivAddCollectionReference(env, schema);
}

KivTupleDefinitionI::~KivTupleDefinitionI() { KivRemoveCollectionReference(env_, schema_); }

bool KivTupleDefinitionI::isTupleColumn() const { return true; }

void KivTupleDefinitionI::display(std::ostream& os) const {
  if (isKey_) os << "(key)";
  if (schema_) schema_->display(os);
}

// ---- schema: construction and columns ------------------------------------------------------------

KivTupleSchemaI::KivTupleSchemaI(KivEnvI* env, const char* name)
    : KivRttiEnvObjectI(env),
      name_(name ? env->makeSymbol(name) : nullptr),
      columns_(KivEnv(env), 0),
      reservedList_(KivEnv(env), 0) {}

// Nothing is released when the env is gone or ending. Otherwise the order matters: dimensions are
// dropped while the columns still exist, and columns are deleted before the array that lists them.
KivTupleSchemaI::~KivTupleSchemaI() {
  if (env_ == nullptr || env_->isEnding()) return;
  if (scratchTuple_) {
    scratchTuple_->clear();
    delete scratchTuple_;
    scratchTuple_ = nullptr;
  }
  collectionColumns_.end();
  delete scratchCells_;
  scratchCells_ = nullptr;
  reservedList_.end();
  dropNameTables();
  KivInt n = columns_.getSize();
  for (KivInt i = 0; i < n; ++i) getColumn(i)->setDimensions(KivArray());
  if (keySchema_) {
    // With an end-collection callback only the reference taken in getKeySchema is given back;
    // without one the key schema is deleted here.
    if (env_->hasEndCollectionCallback())
      KivRemoveCollectionReference(env_, keySchema_);
    else
      delete keySchema_;
    keySchema_ = nullptr;
  }
  for (KivInt i = 0; i < n; ++i) delete getColumn(i);
  columns_.end();
  flatKeyIndexes_.end();
  keyIndexes_.end();
  // Ends the list alone: the definitions in it belong to this schema and its sub-schemas. Without
  // tuple columns the list was not made, as getFlatColumns then answers columns_ itself.
  flatColumns_.end();
  if (!flatPaths_.isEmpty()) {
    KivInt m = flatPaths_.getSize();
    // The slots hold bare array pointers filled by getFlatPath, so each path has to be ended
    // before the array of slots.
    for (KivInt i = 0; i < m; ++i) {
      KivIntArray path(static_cast<KivArrayI*>(flatPaths_[i]));
      path.end();
    }
    flatPaths_.end();
  }
  columnToFlat_.end();
  intColumns_.end();
  numColumns_.end();
  symbolColumns_.end();
  intKeyPositions_.end();
  numKeyPositions_.end();
  symbolKeyPositions_.end();
}

bool KivTupleSchemaI::isDataCollection() const { return true; }

KivIntArray KivTupleSchemaI::newIntArray(KivInt n) const { return KivIntArray(KivEnv(env_), n); }

KivColumnDefinitionI* KivTupleSchemaI::addColumn(std::int32_t type, const char* name) {
  auto* column = new (env_) KivColumnDefinitionI(env_, type, name);
  columns_.add(column);
  return column;
}

KivColumnDefinitionI* KivTupleSchemaI::addIntColumn(const char* name) { return addColumn(KivColumnInt, name); }
KivColumnDefinitionI* KivTupleSchemaI::addNumColumn(const char* name) { return addColumn(KivColumnNum, name); }
KivColumnDefinitionI* KivTupleSchemaI::addSymbolColumn(const char* name) { return addColumn(KivColumnSymbol, name); }
KivColumnDefinitionI* KivTupleSchemaI::addIntCollectionColumn(const char* name) {
  return addColumn(KivColumnIntCollection, name);
}
KivColumnDefinitionI* KivTupleSchemaI::addNumCollectionColumn(const char* name) {
  return addColumn(KivColumnNumCollection, name);
}
KivColumnDefinitionI* KivTupleSchemaI::addSymbolCollectionColumn(const char* name) {
  return addColumn(KivColumnSymbolCollection, name);
}

// Sets the flag that makes flat indexes differ from column indexes: with it off, the flat queries
// take short cuts through columns_.
KivTupleDefinitionI* KivTupleSchemaI::addTupleColumn(KivTupleSchemaI* subSchema, const char* name) {
  if (subSchema == nullptr) throw KivWrongUsage("KivTupleSchemaI::addTupleColumn: null schema");
  hasTupleColumns_ = 1;
  auto* column = new (env_) KivTupleDefinitionI(env_, subSchema, name);
  columns_.add(column);
  return column;
}

// An unknown name ends in an exception either way: getColumnIndexByName throws when the env has no
// such symbol, and answers -1 when the symbol exists but names no column. Key tables already built
// are not remade, so keys are to be set before key indexes are asked for.
void KivTupleSchemaI::setKeyProperty(const char* name) {
  KivInt i = getColumnIndexByName(name);
  if (i < 0) throw KivWrongUsage("KivTupleSchemaI::setKeyProperty: invalid column");
  dropNameTables();
  hasKeys_ = 1;
  getColumn(i)->setKey(1);
}

void KivTupleSchemaI::setColumnDimensions(KivInt index, const KivArray& dimensions) {
  getColumn(index)->setDimensions(dimensions);
}

void KivTupleSchemaI::setName(const char* name) { name_ = name ? env_->makeSymbol(name) : nullptr; }

const char* KivTupleSchemaI::getName() const { return name_ ? name_->getText() : nullptr; }

void KivTupleSchemaI::dropNameTables() {
  delete columnIndexByName_;
  columnIndexByName_ = nullptr;
  delete flatIndexByName_;
  flatIndexByName_ = nullptr;
}

// ---- queries by column index ---------------------------------------------------------------------

KivInt KivTupleSchemaI::getNbColumns() const { return columns_.isEmpty() ? 0 : columns_.getSize(); }

KivColumnDefinitionI* KivTupleSchemaI::getColumn(KivInt i) const {
  return static_cast<KivColumnDefinitionI*>(columns_[i]);
}

const char* KivTupleSchemaI::getColumnName(KivInt i) const { return getColumn(i)->getNameText(); }
bool KivTupleSchemaI::isIntColumn(KivInt i) const { return getColumn(i)->getType() == KivColumnInt; }
bool KivTupleSchemaI::isNumColumn(KivInt i) const { return getColumn(i)->getType() == KivColumnNum; }
bool KivTupleSchemaI::isSymbolColumn(KivInt i) const { return getColumn(i)->getType() == KivColumnSymbol; }
bool KivTupleSchemaI::isIntCollectionColumn(KivInt i) const {
  return getColumn(i)->getType() == KivColumnIntCollection;
}
bool KivTupleSchemaI::isNumCollectionColumn(KivInt i) const {
  return getColumn(i)->getType() == KivColumnNumCollection;
}
bool KivTupleSchemaI::isSymbolCollectionColumn(KivInt i) const {
  return getColumn(i)->getType() == KivColumnSymbolCollection;
}
bool KivTupleSchemaI::isObjectColumn(KivInt i) const { return isObjectType(getColumn(i)->getType()); }
bool KivTupleSchemaI::isTupleColumn(KivInt i) const { return getColumn(i)->isTupleColumn(); }
bool KivTupleSchemaI::isKeyColumn(KivInt i) const { return getColumn(i)->isKey() != 0; }

// Null for a column that is not a tuple, which callers use as the test for nesting.
KivTupleSchemaI* KivTupleSchemaI::getSubSchema(KivInt i) const {
  KivColumnDefinitionI* column = getColumn(i);
  return column->isTupleColumn() ? static_cast<KivTupleDefinitionI*>(column)->getSchema() : nullptr;
}

const KivArray& KivTupleSchemaI::getColumnDimensions(KivInt i) const { return getColumn(i)->getDimensions(); }

void KivTupleSchemaI::buildColumnIndexByName() const {
  if (columnIndexByName_) return;
  auto* table = new (env_->getAllocator()) NameTable(env_->getAllocator(), 31);
  KivInt n = getNbColumns();
  for (KivInt i = 0; i < n; ++i)
    if (KivSymbolI* name = getColumn(i)->getName()) table->add(name, i);
  columnIndexByName_ = table;
}

// Gives the flat index of each named column of this level; tuple columns and the columns inside
// them get no entry, but their width still counts. In <a, t:<x, y>, b> the table holds a = 0 and b
// = 3, since t takes 2 places.
void KivTupleSchemaI::buildFlatIndexByName() const {
  if (flatIndexByName_) return;
  auto* table = new (env_->getAllocator()) NameTable(env_->getAllocator(), 31);
  KivInt n = getNbColumns();
  KivInt flat = 0;
  for (KivInt i = 0; i < n; ++i) {
    KivColumnDefinitionI* column = getColumn(i);
    if (!hasTupleColumns_) {
      if (column->getName()) table->add(column->getName(), i);
      continue;
    }
    if (!column->isTupleColumn() && column->getName()) table->add(column->getName(), flat);
    flat += getColumnFlatWidth(i);
  }
  flatIndexByName_ = table;
}

// Symbols are looked up by identity within one env, so a symbol of another env is replaced by this
// env's symbol of the same text first. A null name, or one that no column has, gives -1.
KivInt KivTupleSchemaI::getColumnIndex(KivSymbolI* name) const {
  if (name == nullptr) return -1;
  if (name->getEnv() != env_) name = env_->makeSymbol(name->getText());
  buildColumnIndexByName();
  KivInt index = -1;
  if (columnIndexByName_->lookup(name, index) != 0) return -1;
  return index;
}

// findSymbol is only reached for a text the env already knows; getFlatColumnIndex, by contrast,
// interns the text it is given and answers -1 for a null name instead of throwing.
KivInt KivTupleSchemaI::getColumnIndexByName(const char* name) const {
  if (!name || !env_->symbolTableHas(name)) {
    std::string message = "The column does not exist in the schema: ";
    if (name) message += name;
    throw KivException(message.c_str(), 1);
  }
  return getColumnIndex(env_->findSymbol(name));
}

KivInt KivTupleSchemaI::getFlatColumnIndex(const char* name) const {
  if (!name) return -1;
  KivSymbolI* symbol = env_->makeSymbol(name);
  KivInt index = -1;
  if (hasTupleColumns_) {
    buildFlatIndexByName();
    if (flatIndexByName_->lookup(symbol, index) != 0) return -1;
  } else {
    buildColumnIndexByName();
    if (columnIndexByName_->lookup(symbol, index) != 0) return -1;
  }
  return index;
}

// ---- queries by path -----------------------------------------------------------------------------

KivTupleSchemaI* KivTupleSchemaI::findSchemaByPath(const KivIntArray& path, bool check) const {
  const KivTupleSchemaI* schema = this;
  KivInt n = path.getSize();
  // Follows every step but the last, which names a column of the schema answered and is not
  // checked here. For the path {1, 0} the loop enters column 1 only.
  for (KivInt k = 0; k + 1 < n; ++k) {
    KivTupleSchemaI* sub = schema->getSubSchema(path[k]);
    if (sub == nullptr) {
      if (check) throw KivWrongUsage("Problem With KivTupleSchemaI::getColumnType");
      throw KivWrongUsage("Problem With KivTupleSchemaI::getColumnType");
    }
    schema = sub;
  }
  return const_cast<KivTupleSchemaI*>(schema);
}

KivColumnDefinitionI* KivTupleSchemaI::getColumnType(const KivIntArray& path) const {
  if (path.isEmpty() || path.getSize() == 0) throw KivWrongUsage("Problem With KivTupleSchemaI::getColumnType");
  return findSchemaByPath(path, true)->getColumn(path[path.getSize() - 1]);
}

KivColumnDefinitionI* KivTupleSchemaI::getColumnTypeByPath(const KivIntArray& path) const {
  return getColumnType(path);
}

const KivArray& KivTupleSchemaI::getColumnDimensionsByPath(const KivIntArray& path) const {
  return getColumnType(path)->getDimensions();
}

bool KivTupleSchemaI::isIntColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnInt;
}
bool KivTupleSchemaI::isNumColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnNum;
}
bool KivTupleSchemaI::isSymbolColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnSymbol;
}
bool KivTupleSchemaI::isIntCollectionColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnIntCollection;
}
bool KivTupleSchemaI::isNumCollectionColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnNumCollection;
}
bool KivTupleSchemaI::isSymbolCollectionColumnByPath(const KivIntArray& path) const {
  return getColumnType(path)->getType() == KivColumnSymbolCollection;
}
bool KivTupleSchemaI::isObjectColumnByPath(const KivIntArray& path) const {
  return isObjectType(getColumnType(path)->getType());
}

// A tuple column is as wide as its flattened sub-schema, which is 0 when that has no columns; any
// other column is 1 wide.
KivInt KivTupleSchemaI::getColumnFlatWidth(KivInt i) const {
  KivTupleSchemaI* sub = getSubSchema(i);
  return sub ? sub->getFlatSize() : 1;
}

KivInt KivTupleSchemaI::getFlatIndexOfPath(const KivIntArray& path) const {
  if (path.isEmpty() || path.getSize() == 0) throw KivWrongUsage("Problem With KivTupleSchemaI::getColumnType");
  if (!hasTupleColumns_) return path[0];
  if (path.getSize() == 1 && !columnToFlat_.isEmpty()) return columnToFlat_[path[0]];
  KivInt flat = 0;
  const KivTupleSchemaI* schema = this;
  KivInt n = path.getSize();
  for (KivInt k = 0; k < n; ++k) {
    KivInt p = path[k];
    // At each level the widths of the columns before the step are added. In <a, t:<x, y>, b>, path
    // {1, 1} adds 1 for a, enters t, adds 1 for x and gives 2.
    for (KivInt c = 0; c < p; ++c) flat += schema->getColumnFlatWidth(c);
    if (k + 1 < n) {
      KivTupleSchemaI* sub = schema->getSubSchema(p);
      if (sub == nullptr) throw KivWrongUsage("Problem With KivTupleSchemaI::getColumnType");
      schema = sub;
    }
  }
  return flat;
}

// The column of each level down to the flat index, level by level in a loop: a schema nests as
// deep as its tuples.
KivIntArray KivTupleSchemaI::getPathOfFlatIndex(KivInt f) const {
  if (!hasTupleColumns_) return KivIntArray(KivEnv(env_), 1, f);
  KivIntArray path = newIntArray(0);
  for (const KivTupleSchemaI* level = this; level != nullptr;) {
    if (!level->hasTupleColumns_) {
      // No tuple column at this level: what is left of f is the column index. It is not checked
      // against the column count here; getFlatPath checks the flat index before it calls.
      path.add(f);
      return path;
    }
    const KivTupleSchemaI* next = nullptr;
    const KivInt n = level->getNbColumns();
    KivInt j = 0;
    for (KivInt i = 0; i < n && next == nullptr; ++i) {
      const KivInt width = level->getColumnFlatWidth(i);
      KivTupleSchemaI* sub = level->getSubSchema(i);
      if (sub) {
        // The sub-schema covers flat places j to j + width - 1, and f becomes relative to it. In
        // <a, t:<x, y>, b>, f = 2 falls in 1..2: the path gets 1, f becomes 1 and the next level
        // adds 1, giving {1, 1}. An empty sub-schema matches no f.
        if (f >= j && f <= j + width - 1) {
          path.add(i);
          f -= j;
          next = sub;
        }
      } else if (j == f) {
        path.add(i);
        return path;
      }
      j += width;
    }
    level = next;
  }
  path.end();
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
}

// The answer shares the array kept in flatPaths_, which this schema ends in its destructor: a
// caller must neither end nor change it, and takes a copy when it needs a path of its own.
KivIntArray KivTupleSchemaI::getFlatPath(KivInt flat) const {
  if (flatPaths_.isEmpty()) const_cast<KivTupleSchemaI*>(this)->buildCollectionTables();
  if (flat < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  if (flat >= flatPaths_.getSize())
    throw KivWrongUsage(
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
  // A reference to the slot, so that the path made now is kept for the next call.
  void*& path = flatPaths_[flat];
  if (path == nullptr) path = getPathOfFlatIndex(flat).getImpl();
  return KivIntArray(static_cast<KivArrayI*>(path));
}

// ---- flat and key queries ------------------------------------------------------------------------

namespace {
// Walks the schema and the sub-schemas below it that `descend` designates, with a stack of its own:
// a deep schema takes no call per level. `descend` (level, i) answers the sub-schema of column i to
// enter, or null; `start` sees a level as the walk enters it, `column` (level, i) each column of a
// level in order, after the walk through the sub-schema it entered there, and `finish` a level after
// its last column.
template <class Descend, class Start, class Column, class Finish>
void walkFromTheDeepestUp(const KivTupleSchemaI* schema, Descend descend, Start start, Column column, Finish finish) {
  struct Level {
    const KivTupleSchemaI* schema;
    KivInt next;
  };
  start(schema);
  std::vector<Level> levels{{schema, 0}};
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next < top.schema->getNbColumns()) {
      // Index and schema are copied out because push_back below can move the levels and leave top
      // dangling.
      const KivInt i = top.next++;
      const KivTupleSchemaI* level = top.schema;
      if (const KivTupleSchemaI* sub = descend(level, i)) {
        start(sub);
        levels.push_back({sub, 0});
        continue;
      }
      column(level, i);
      continue;
    }
    const KivTupleSchemaI* level = top.schema;
    levels.pop_back();
    finish(level);
    // The sub-schema is done: its column is now reported to the parent, which is why the column
    // step sees a tuple column after all that lies below it.
    if (!levels.empty()) column(levels.back().schema, levels.back().next - 1);
  }
}

// Builds a table of the schema and of every sub-schema below it that lacks it, each level after its
// sub-schemas. `built` tells whether a schema has the table; `build` makes one level's from its
// sub-schemas'.
template <class Built, class Build>
void buildFromTheDeepestUp(const KivTupleSchemaI* schema, Built built, Build build) {
  if (built(schema)) return;
  walkFromTheDeepestUp(
      schema,
      [&](const KivTupleSchemaI* level, KivInt i) -> const KivTupleSchemaI* {
        const KivTupleSchemaI* sub = level->getSubSchema(i);
        // A sub-schema used by several columns is built at the first and found built at the
        // others.
        return sub && !built(sub) ? sub : nullptr;
      },
      [](const KivTupleSchemaI*) {}, [](const KivTupleSchemaI*, KivInt) {}, build);
}
}  // namespace

// A schema without tuple columns counts as built, since getFlatColumns answers its columns_
// directly.
void KivTupleSchemaI::buildFlatColumns() const {
  buildFromTheDeepestUp(
      this, [](const KivTupleSchemaI* s) { return !s->hasTupleColumns_ || !s->flatColumns_.isEmpty(); },
      [](const KivTupleSchemaI* s) { s->buildOwnFlatColumns(); });
}

// Runs after the sub-schemas' lists exist, so the getFlatColumns call below finds a ready list and
// does not walk again. The list repeats the pointers of the sub-schemas' definitions without
// owning them.
void KivTupleSchemaI::buildOwnFlatColumns() const {
  if (!flatColumns_.isEmpty()) return;
  KivArray flat(KivEnv(env_), 0);
  KivInt n = getNbColumns();
  for (KivInt i = 0; i < n; ++i) {
    KivColumnDefinitionI* column = getColumn(i);
    if (column->isTupleColumn()) {
      const KivArray& sub = static_cast<KivTupleDefinitionI*>(column)->getSchema()->getFlatColumns();
      KivInt m = sub.getSize();
      for (KivInt k = 0; k < m; ++k) flat.add(sub[k]);
    } else {
      flat.add(column);
    }
  }
  flatColumns_ = flat;
}

const KivArray& KivTupleSchemaI::getFlatColumns() const {
  if (!hasTupleColumns_) return columns_;
  buildFlatColumns();
  return flatColumns_;
}

KivColumnDefinitionI* KivTupleSchemaI::getFlatColumn(KivInt flat) const {
  return static_cast<KivColumnDefinitionI*>(getFlatColumns()[flat]);
}

KivInt KivTupleSchemaI::getFlatSize() const {
  if (!hasTupleColumns_) return getNbColumns();
  return getFlatColumns().getSize();
}

void KivTupleSchemaI::buildKeyIndexes() const {
  buildFromTheDeepestUp(
      this, [](const KivTupleSchemaI* s) { return !s->keyIndexes_.isEmpty(); },
      [](const KivTupleSchemaI* s) { s->buildOwnKeyIndexes(); });
}

// Fills two lists: column indexes of the keys, and their places among the flat columns. c is the
// flat index where column i starts, added to each key index of a sub-schema. In <a, (key)t:<x,
// (key)y>, b> the lists are {1} and {1 + 1} = {2}.
void KivTupleSchemaI::buildOwnKeyIndexes() const {
  if (!keyIndexes_.isEmpty()) return;
  KivInt n = getNbColumns();
  KivIntArray keys = newIntArray(0);
  KivIntArray flatKeys = newIntArray(0);
  if (hasKeys_) {
    KivInt c = 0;
    for (KivInt i = 0; i < n; ++i) {
      KivColumnDefinitionI* column = getColumn(i);
      if (column->isKey()) {
        keys.add(i);
        if (column->isTupleColumn()) {
          const KivIntArray& sub = getSubSchema(i)->getFlatKeyIndexes();
          KivInt m = sub.getSize();
          for (KivInt k = 0; k < m; ++k) flatKeys.add(sub[k] + c);
        } else {
          flatKeys.add(c);
        }
      }
      // Advanced for key and non-key columns alike; otherwise the keys after a non-key column
      // would shift left.
      c += getColumnFlatWidth(i);
    }
  } else {
    // Without a key at this level every column is one, yet a sub-schema still contributes just its
    // own keys: <a, t:<x, (key)y>, b> gives {0, 1, 2} and flat {0, 2, 3}.
    for (KivInt i = 0; i < n; ++i) keys.add(i);
    if (hasTupleColumns_) {
      KivInt c = 0;
      for (KivInt i = 0; i < n; ++i) {
        if (KivTupleSchemaI* sub = getSubSchema(i)) {
          const KivIntArray& subKeys = sub->getFlatKeyIndexes();
          KivInt m = subKeys.getSize();
          for (KivInt k = 0; k < m; ++k) flatKeys.add(subKeys[k] + c);
        } else {
          flatKeys.add(c);
        }
        c += getColumnFlatWidth(i);
      }
    } else {
      for (KivInt i = 0; i < n; ++i) flatKeys.add(i);
    }
  }
  // Stored together at the end, because a non-empty keyIndexes_ is taken as proof that both lists
  // are ready.
  keyIndexes_ = keys;
  flatKeyIndexes_ = flatKeys;
}

const KivIntArray& KivTupleSchemaI::getKeyIndexes() const {
  buildKeyIndexes();
  return keyIndexes_;
}

KivInt KivTupleSchemaI::getKeyIndex(KivInt i) const {
  const KivIntArray& keys = getKeyIndexes();
  if (i < 0 || i >= keys.getSize()) return -1;
  return keys[i];
}

const KivIntArray& KivTupleSchemaI::getFlatKeyIndexes() const {
  buildKeyIndexes();
  return flatKeyIndexes_;
}

// The key schema has no name, holds the key columns alone, or all columns when no key was set, and
// marks each as key. It is made once and kept by this schema, which lets go of it in its
// destructor.
KivTupleSchemaI* KivTupleSchemaI::getKeySchema() const {
  if (keySchema_) return keySchema_;
  // Each level's key schema is made as the walk enters it and receives its columns in order, a
  // sub-tuple column once the key schema of its sub-schema is complete.
  walkFromTheDeepestUp(
      this,
      [](const KivTupleSchemaI* level, KivInt i) -> const KivTupleSchemaI* {
        // This test and the one at the start of the column step must agree: a tuple column is
        // added there on the assumption that its sub-schema was given a key schema here or had one
        // before.
        if (level->hasKeys_ && !level->getColumn(i)->isKey()) return nullptr;
        const KivTupleSchemaI* sub = level->getSubSchema(i);
        return sub && !sub->keySchema_ ? sub : nullptr;
      },
      [](const KivTupleSchemaI* level) {
        auto* key = new (level->env_) KivTupleSchemaI(level->env_, nullptr);
        KivAddCollectionReference(level->env_, key);
        level->keySchema_ = key;
      },
      [](const KivTupleSchemaI* level, KivInt i) {
        KivColumnDefinitionI* column = level->getColumn(i);
        if (level->hasKeys_ && !column->isKey()) return;
        KivTupleSchemaI* key = level->keySchema_;
        KivColumnDefinitionI* added;
        if (column->isTupleColumn())
          added = key->addTupleColumn(level->getSubSchema(i)->keySchema_, column->getNameText());
        else
          added = key->addColumn(column->getType(), column->getNameText());
        // Type, name and order kind pass over to the key schema; dimensions do not.
        added->setKey(1);
        added->setOrderKind(column->getOrderKind());
        key->hasKeys_ = 1;
      },
      [](const KivTupleSchemaI*) {});
  return keySchema_;
}

// The sub-schemas to look at are kept on a stack of their own: a deep schema takes no call per
// level.
bool KivTupleSchemaI::isScalar() const {
  std::vector<const KivTupleSchemaI*> pending{this};
  while (!pending.empty()) {
    const KivTupleSchemaI* schema = pending.back();
    pending.pop_back();
    for (KivInt i = 0, n = schema->getNbColumns(); i < n; ++i) {
      std::int32_t type = schema->getColumn(i)->getType();
      if (type == KivColumnInt || type == KivColumnNum || type == KivColumnSymbol) continue;
      if (type == KivColumnTuple) {
        pending.push_back(schema->getSubSchema(i));
        continue;
      }
      // Any other type, a collection column for instance, settles the answer at whatever depth it
      // is met.
      return false;
    }
  }
  return true;
}

// Judges by the first flat column alone: a null or empty name there means unnamed, whatever the
// others have.
bool KivTupleSchemaI::hasNamedColumns() const {
  if (getFlatSize() == 0) return false;
  const char* name = getFlatColumn(0)->getNameText();
  return name != nullptr && name[0] != '\0';
}

void KivTupleSchemaI::buildCollectionTables() {
  if (!flatPaths_.isEmpty()) return;
  const KivArray& flat = getFlatColumns();
  KivInt n = flat.getSize();
  // collection columns
  KivIntArray collections = newIntArray(0);
  for (KivInt f = 0; f < n; ++f) {
    std::int32_t type = getFlatColumn(f)->getType();
    // A range test: it holds as long as the collection types keep their values between these two.
    if (type >= KivColumnIntCollection && type <= KivColumnSymbolCollection) collections.add(f);
  }
  // A list without elements is turned into an empty handle, so that a caller such as fillColumns
  // can test isEmpty() to learn that there is no collection column.
  if (collections.getSize() == 0) collections.end();
  collectionColumns_ = collections;
  // Flat paths: each is made when first asked for (getFlatPath). A path is as long as the schema
  // nests, and every level of a nested collection builds the tables of its own schema: making all
  // the paths here would cost the square of the nesting. The flat index of each scalar column of
  // this level is its place among the flat columns.
  flatPaths_ = KivArray(KivEnv(env_), n);
  KivIntArray toFlat = newIntArray(n);
  if (!hasTupleColumns_) {
    for (KivInt f = 0; f < n; ++f) toFlat[f] = f;
  } else {
    KivInt f = 0;
    for (KivInt i = 0; i < getNbColumns(); ++i) {
      if (getSubSchema(i) == nullptr) toFlat[i] = f;
      // f moves by the full width of a tuple column: in <a, t:<x, y>, b>, column 2 gets place 3.
      f += getColumnFlatWidth(i);
    }
  }
  columnToFlat_ = toFlat;
  // per-type lists and their positions among the flat keys
  const KivIntArray& flatKeys = getFlatKeyIndexes();
  const std::int32_t types[3] = {KivColumnInt, KivColumnNum, KivColumnSymbol};
  KivIntArray* lists[3] = {&intColumns_, &numColumns_, &symbolColumns_};
  KivIntArray* keyLists[3] = {&intKeyPositions_, &numKeyPositions_, &symbolKeyPositions_};
  // Each round makes the flat indexes of one type and the places of those that are keys within the
  // flat key list. For <a:Int, b:Num, c:Int> with keys b and c, flat keys are {1, 2}: the Int
  // columns are {0, 2} and the Int key c has position 1.
  for (int t = 0; t < 3; ++t) {
    KivIntArray list = newIntArray(0);
    for (KivInt f = 0; f < n; ++f)
      if (getFlatColumn(f)->getType() == types[t]) list.add(f);
    KivIntArray common = KivIntersectAscendingRows(env_, list, flatKeys);
    if (common.getSize() > 0) {
      KivIntArray positions = newIntArray(0);
      // One pass is enough: both lists ascend, so scan never has to go back, and it steps past a
      // match because no index occurs twice.
      KivInt scan = 0;
      KivInt m = flatKeys.getSize();
      for (KivInt k = 0; k < common.getSize(); ++k) {
        while (scan < m && flatKeys[scan] != common[k]) ++scan;
        positions.add(scan);
        ++scan;
      }
      *keyLists[t] = positions;
    }
    common.end();
    if (list.getSize() == 0) list.end();
    *lists[t] = list;
  }
}

// One array per schema, emptied at each call: cells from an earlier call are lost, so two uses
// must not overlap.
KivTupleCellArrayI* KivTupleSchemaI::getScratchCells() {
  if (!scratchCells_)
    scratchCells_ = new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), 0);
  else
    scratchCells_->clear();
  return scratchCells_;
}

// Shared in the same way as the scratch cells; index and cells are reset before each use.
KivTupleBufferI* KivTupleSchemaI::getScratchTuple() {
  if (!scratchTuple_) scratchTuple_ = new (env_) KivTupleBufferI(env_, nullptr, -1);
  scratchTuple_->setIndex(-1);
  scratchTuple_->clear();
  return scratchTuple_;
}

// ---- comparison, display, copy -----------------------------------------------------------------

namespace {

// The verdicts of `equalColumns` on the ordered pairs of schemas met during one comparison. A
// pair's verdict depends on the pair alone, so each pair is compared once however often it is met:
// a comparison that asks for the verdict at every level of a deep schema, or meets a shared
// sub-schema on many paths, stays linear in the pairs it meets. Only the pairs found equal that
// hold sub-tuples are kept (a comparison ends at the first pair that differs, and a pair without
// sub-tuples costs no more to compare again than to look up). The pairs under way are kept on a
// stack of their own: deep schemas take no call per level.
class ColumnVerdicts {
public:
  // Types must match, except that a Num column of x accepts an Int of y; order kinds must match
  // too. Names are not looked at here.
  bool equal(const KivTupleSchemaI* x, const KivTupleSchemaI* y) {
    if (known({x, y})) return true;
    if (x->getNbColumns() != y->getNbColumns()) return false;
    under_.push_back({{x, y}, 0, x->getNbColumns(), false});
    while (!under_.empty()) {
      Under& top = under_.back();
      if (top.next == top.count) {
        // The pair asked for is not kept: each pair a comparison asks for again is first met below.
        if (top.nested && under_.size() > 1) equal_.insert(top.pair);
        under_.pop_back();
        continue;
      }
      const auto [u, v] = top.pair;
      const KivInt i = top.next++;
      KivColumnDefinitionI* a = u->getColumn(i);
      KivColumnDefinitionI* b = v->getColumn(i);
      if ((a->getType() != b->getType() && !(a->getType() == KivColumnNum && b->getType() == KivColumnInt)) ||
          a->getOrderKind() != b->getOrderKind()) {
        // under_ is a member and outlives the call, so it is emptied for the next comparison;
        // pairs already in equal_ were compared to their end and stay.
        under_.clear();
        return false;
      }
      if (!a->isTupleColumn()) continue;
      top.nested = true;
      // At the next level the float-over-int tolerance runs from the other side.
      const Pair sub{v->getSubSchema(i), u->getSubSchema(i)};
      if (known(sub)) continue;
      if (sub.first->getNbColumns() != sub.second->getNbColumns()) {
        under_.clear();
        return false;
      }
      under_.push_back({sub, 0, sub.first->getNbColumns(), false});
    }
    return true;
  }

private:
  using Pair = std::pair<const KivTupleSchemaI*, const KivTupleSchemaI*>;
  struct PairHash {
    // The order of a pair matters, as (x, y) and (y, x) can have different verdicts, so the two
    // hashes are mixed unevenly.
    std::size_t operator()(const Pair& pair) const noexcept {
      const std::size_t first = std::hash<const void*>()(pair.first);
      return first ^ (std::hash<const void*>()(pair.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
  };
  struct Under {
    Pair pair;
    KivInt next;
    KivInt count;
    bool nested;  // a sub-tuple column met
  };

  bool known(const Pair& pair) const { return !equal_.empty() && equal_.contains(pair); }

  std::unordered_set<Pair, PairHash> equal_;
  std::vector<Under> under_;
};

}  // namespace

bool KivTupleSchemaI::equalColumns(const KivTupleSchemaI& other) const { return ColumnVerdicts().equal(this, &other); }

bool KivTupleSchemaI::operator==(const KivTupleSchemaI& other) const {
  // The pairs under way with their next column: each sub-schema pair is compared where its column
  // comes, before the columns after it (the names of other environments are interned in that order).
  struct Pair {
    const KivTupleSchemaI* x;
    const KivTupleSchemaI* y;
    KivInt next;
  };
  std::vector<Pair> pending;
  // One table for the whole comparison, so verdicts found at one level are reused at the levels
  // below.
  ColumnVerdicts columns;
  // Whether the pair is equal without a look at its columns (true), unequal (false), or to compare
  // column by column (pushed).
  auto enter = [&](const KivTupleSchemaI* x, const KivTupleSchemaI* y) -> std::optional<bool> {
    if (x == y) return true;
    // Names decide first when x has one: the same name means equal without comparing columns, two
    // different names mean unequal. If either has no name, the columns decide.
    if (x->name_) {
      if (y->name_ == x->name_) return true;
      // A symbol of another env cannot be compared by pointer, so its text is interned in x's env
      // first.
      if (y->name_ && y->env_ != x->env_ && x->env_->makeSymbol(y->name_->getText()) == x->name_) return true;
      if (y->name_) return false;
    }
    if (!columns.equal(x, y)) return false;
    pending.push_back({x, y, 0});
    return std::nullopt;
  };
  if (std::optional<bool> equal = enter(this, &other)) return *equal;
  while (!pending.empty()) {
    Pair& pair = pending.back();
    // Testing x alone is enough: only pairs that passed columns.equal are pushed, so the column
    // counts agree.
    if (pair.next == pair.x->getNbColumns()) {
      pending.pop_back();
      continue;
    }
    const KivInt i = pair.next++;
    const KivTupleSchemaI* x = pair.x;
    KivColumnDefinitionI* a = x->getColumn(i);
    KivColumnDefinitionI* b = pair.y->getColumn(i);
    if (a->getName() && b->getName()) {
      KivSymbolI* bn = b->getName();
      if (bn->getEnv() != x->env_) bn = x->env_->makeSymbol(bn->getText());
      // The same column name on both sides closes the column without entering its sub-schemas,
      // whose columns were compared by columns.equal already. Different names do not make the
      // schemas unequal; they only lead on to the sub-schema check.
      if (bn == a->getName()) continue;
    }
    if (a->getType() != KivColumnTuple) continue;
    // An empty optional means the sub-schemas were pushed and are compared next, before the
    // remaining columns of this pair.
    if (std::optional<bool> equal = enter(x->getSubSchema(i), pair.y->getSubSchema(i)); equal && !*equal) return false;
  }
  return true;
}

// A schema T with a key a and a key tuple of schema P comes out as T : <(key)Int:a, (key)P :
// <Int:x>>. The name of the tuple column itself is not written.
void KivTupleSchemaI::display(std::ostream& os) const {
  // The sub-schemas are written in place of their columns through a stack of the schemas under
  // way: a deep schema takes no call per level.
  struct Level {
    const KivTupleSchemaI* schema;
    KivInt next;
  };
  std::vector<Level> levels;
  auto open = [&](const KivTupleSchemaI* schema) {
    if (schema->name_) os << schema->name_->getText() << " : ";
    os << "<";
    levels.push_back({schema, 0});
  };
  open(this);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.schema->getNbColumns()) {
      os << ">";
      levels.pop_back();
      continue;
    }
    const KivInt i = level.next++;
    if (i > 0) os << ", ";
    KivColumnDefinitionI* column = level.schema->getColumn(i);
    KivTupleSchemaI* sub = level.schema->getSubSchema(i);
    if (sub == nullptr) {
      column->display(os);
      continue;
    }
    if (column->isKey()) os << "(key)";
    open(sub);
  }
}

std::ostream& operator<<(std::ostream& os, const KivTupleSchemaI& schema) {
  schema.display(os);
  return os;
}

// A sub-schema used by two columns yields two copies. Types, names, keys, order kinds and
// dimensions are carried over; a key schema is not, and the copy makes its own when asked for it.
KivTupleSchemaI* KivTupleSchemaI::makeQelClone(KivEnvI* env) {
  // Level by level: the copy of each sub-schema is made empty and given its columns in turn, and
  // the tables are built from the deepest up, so that a deep schema takes no call per level.
  auto* copy = new (env) KivTupleSchemaI(env, nullptr);
  std::vector<std::pair<KivTupleSchemaI*, KivTupleSchemaI*>> levels{{this, copy}};
  // Walked by index because emplace_back below grows the vector, which would invalidate iterators
  // and references.
  for (std::size_t k = 0; k < levels.size(); ++k) {
    KivTupleSchemaI* source = levels[k].first;
    KivTupleSchemaI* target = levels[k].second;
    for (KivInt i = 0, n = source->getNbColumns(); i < n; ++i) {
      KivColumnDefinitionI* column = source->getColumn(i);
      KivColumnDefinitionI* added;
      if (column->isTupleColumn()) {
        // The sub-schema is attached while still empty and gets its columns when its own turn
        // comes later in this loop. Tables must wait until then, as they would keep the flat width
        // of an unfinished schema.
        auto* sub = new (env) KivTupleSchemaI(env, nullptr);
        added = target->addTupleColumn(sub, column->getNameText());
        levels.emplace_back(source->getSubSchema(i), sub);
      } else {
        added = target->addColumn(column->getType(), column->getNameText());
      }
      if (column->isKey()) {
        added->setKey(1);
        target->hasKeys_ = 1;
      }
      added->setOrderKind(column->getOrderKind());
      const KivArray& dimensions = column->getDimensions();
      if (!dimensions.isEmpty()) {
        // A new array in the target env, as each column ends its own dimensions; the elements are
        // carried over as they are.
        KivArray dims(KivEnv(env), dimensions.getSize());
        for (KivInt d = 0; d < dimensions.getSize(); ++d) dims[d] = dimensions[d];
        added->setDimensions(dims);
      }
    }
  }
  // Sub-schemas come after their parent in levels, so going backwards meets each one before the
  // parent that needs its tables.
  for (std::size_t k = levels.size(); k-- > 0;) {
    levels[k].second->buildCollectionTables();
    if (levels[k].first->name_) levels[k].second->setName(levels[k].first->name_->getText());
  }
  return copy;
}

// ---- handle --------------------------------------------------------------------------------------

KivTupleSchema::KivTupleSchema(const KivEnv& env, const char* name) : impl_(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivTupleSchema handle.");
  impl_ = new (env.getImpl()) KivTupleSchemaI(env.getImpl(), name);
}

// The forwarding methods go through here, so an empty handle throws instead of being followed.
KivTupleSchemaI* KivTupleSchema::checked() const {
  if (!impl_) throw KivEmptyHandleException("Using empty KivTupleSchema handle.");
  return impl_;
}

void KivTupleSchema::addIntColumn(const char* name) const { checked()->addIntColumn(name); }
void KivTupleSchema::addNumColumn(const char* name) const { checked()->addNumColumn(name); }
void KivTupleSchema::addSymbolColumn(const char* name) const { checked()->addSymbolColumn(name); }
void KivTupleSchema::addIntCollectionColumn(const char* name) const { checked()->addIntCollectionColumn(name); }
void KivTupleSchema::addNumCollectionColumn(const char* name) const { checked()->addNumCollectionColumn(name); }
void KivTupleSchema::addSymbolCollectionColumn(const char* name) const { checked()->addSymbolCollectionColumn(name); }
void KivTupleSchema::addTupleColumn(const KivTupleSchema& subSchema, const char* name) const {
  // Both handles are checked, so an empty sub-schema gives the empty-handle exception and
  // addTupleColumn does not see a null.
  checked()->addTupleColumn(subSchema.checked(), name);
}
void KivTupleSchema::setKeyProperty(const char* name) const { checked()->setKeyProperty(name); }
const char* KivTupleSchema::getName() const { return checked()->getName(); }
void KivTupleSchema::setName(const char* name) const { checked()->setName(name); }
KivInt KivTupleSchema::getNbColumns() const { return checked()->getNbColumns(); }
const char* KivTupleSchema::getColumnName(KivInt i) const { return checked()->getColumnName(i); }
bool KivTupleSchema::isIntColumn(KivInt i) const { return checked()->isIntColumn(i); }
bool KivTupleSchema::isNumColumn(KivInt i) const { return checked()->isNumColumn(i); }
bool KivTupleSchema::isSymbolColumn(KivInt i) const { return checked()->isSymbolColumn(i); }
bool KivTupleSchema::isTupleColumn(KivInt i) const { return checked()->isTupleColumn(i); }
KivInt KivTupleSchema::getColumnIndexByName(const char* name) const { return checked()->getColumnIndexByName(name); }

// Deletes the schema itself, not just this handle: other handles on it must not be used
// afterwards. On an empty handle it does nothing.
void KivTupleSchema::end() {
  delete impl_;
  impl_ = nullptr;
}

std::ostream& operator<<(std::ostream& os, const KivTupleSchema& schema) {
  // An empty handle writes nothing here instead of throwing.
  if (schema.getImpl()) schema.getImpl()->display(os);
  return os;
}
