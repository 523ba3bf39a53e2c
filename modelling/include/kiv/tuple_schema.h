// Tuple schemas: the record type of the rows of tuple collections and tuple sets. A schema is an
// ordered list of column definitions (type code, optional name, key flag, order kind, dimensions);
// a sub-tuple column is described by a schema of its own. The flat view replaces every sub-tuple
// column in place by the leaf columns of its sub-schema; cell arrays have one cell per flat column.
// The derived tables (flat columns, paths, key indexes, per-type lists, name tables) are built on
// first use and kept, so a schema must be complete before collections are made over it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/array_handles.h"
#include "kiv/env_hash_table.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"

class KivEnv;
class KivSymbolI;
class KivTupleBufferI;
class KivTupleCellArrayI;
class KivTupleSchemaI;

// Column type codes.
enum KivColumnType : std::int32_t {
  KivColumnInt = 7,
  KivColumnNum = 8,
  KivColumnAny = 9,
  KivColumnSymbol = 10,
  KivColumnTuple = 12,
  KivColumnIntCollection = 13,
  KivColumnNumCollection = 14,
  KivColumnSymbolCollection = 15,
};

// Order kinds of collections and collection columns.
enum KivOrderKind : std::int32_t {
  KivOrderPlain = 10,
  KivOrderAscending = 11,
  KivOrderDescending = 12,
};

// One column of a schema.
class KivColumnDefinitionI : public KivEnvObjectI {
public:
  // An unnamed column for a null name; the name is interned in the environment's symbol table.
  KivColumnDefinitionI(KivEnvI* env, std::int32_t type, const char* name);
  // Releases the dimensions.
  ~KivColumnDefinitionI() override;
  KivColumnDefinitionI(const KivColumnDefinitionI&) = delete;
  KivColumnDefinitionI& operator=(const KivColumnDefinitionI&) = delete;

  // 0 here; 1 for sub-tuple columns.
  virtual bool isTupleColumn() const;
  // "(key)" for a key column, the type word ("Int", "Num", "Any", "Symbol", "IntCollection",
  // "NumCollection", "AnyCollection", "???"), then ":" and the name when the column is named.
  virtual void display(std::ostream& os) const;

  std::int32_t getType() const { return type_; }
  KivSymbolI* getName() const { return name_; }
  // The name's text, or null.
  const char* getNameText() const;
  KivBool isKey() const { return isKey_; }
  void setKey(KivBool key) { isKey_ = key; }
  // The index collections of the dimensions of an array column (owned), or an empty handle.
  const KivArray& getDimensions() const { return dimensions_; }
  // Takes the array over (a previous one is released).
  void setDimensions(const KivArray& dimensions);
  std::int32_t getOrderKind() const { return orderKind_; }
  void setOrderKind(std::int32_t kind) { orderKind_ = kind; }
  bool isAscSorted() const { return orderKind_ == KivOrderAscending; }
  bool isDescSorted() const { return orderKind_ == KivOrderDescending; }

protected:
  std::int32_t type_;
  KivSymbolI* name_;
  KivBool isKey_ = 0;
  KivArray dimensions_;
  std::int32_t orderKind_ = KivOrderPlain;
};

// A sub-tuple column (type 12) over another schema. With an end-collection callback registered in
// the environment, the definition holds one reference on the sub-schema.
class KivTupleDefinitionI : public KivColumnDefinitionI {
public:
  KivTupleDefinitionI(KivEnvI* env, KivTupleSchemaI* schema, const char* name);
  ~KivTupleDefinitionI() override;

  bool isTupleColumn() const override;
  // "(key)" for a key column, then the sub-schema's display (the column name is not written).
  void display(std::ostream& os) const override;
  KivTupleSchemaI* getSchema() const { return schema_; }

private:
  KivTupleSchemaI* schema_;
};

class KivTupleSchemaI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivTupleSchemaI)
public:
  // An empty schema, named with the interned text when one is given.
  KivTupleSchemaI(KivEnvI* env, const char* name = nullptr);
  ~KivTupleSchemaI() override;
  KivTupleSchemaI(const KivTupleSchemaI&) = delete;
  KivTupleSchemaI& operator=(const KivTupleSchemaI&) = delete;

  // Schemas are data the language runtime counts references to.
  bool isDataCollection() const override;
  bool isDataObject() const { return true; }
  // A copy of the schema in the environment.
  KivTupleSchemaI* makeQelClone(KivEnvI* env) override;

  // ---- columns -------------------------------------------------------------------------------------
  KivColumnDefinitionI* addIntColumn(const char* name);
  KivColumnDefinitionI* addNumColumn(const char* name);
  KivColumnDefinitionI* addSymbolColumn(const char* name);
  KivColumnDefinitionI* addIntCollectionColumn(const char* name);
  KivColumnDefinitionI* addNumCollectionColumn(const char* name);
  KivColumnDefinitionI* addSymbolCollectionColumn(const char* name);
  KivTupleDefinitionI* addTupleColumn(KivTupleSchemaI* subSchema, const char* name);
  // Declares the named column key; the text must name a column: a text unknown to the symbol table
  // raises the error of getColumnIndexByName, a known symbol that is not a column name KivWrongUsage
  // "KivTupleSchemaI::setKeyProperty: invalid column" (nothing changes then).
  void setKeyProperty(const char* name);
  // Takes the array of index collections over as the column's dimensions.
  void setColumnDimensions(KivInt index, const KivArray& dimensions);
  void setName(const char* name);
  KivSymbolI* getNameSymbol() const { return name_; }
  // The name's text, or null.
  const char* getName() const;

  // ---- queries by top-level column index (0 .. count-1; no range test) ----------------------------
  KivInt getNbColumns() const;
  KivInt getColumnCount() const { return getNbColumns(); }
  KivColumnDefinitionI* getColumn(KivInt i) const;
  const char* getColumnName(KivInt i) const;
  bool isIntColumn(KivInt i) const;
  bool isNumColumn(KivInt i) const;
  bool isSymbolColumn(KivInt i) const;
  bool isIntCollectionColumn(KivInt i) const;
  bool isNumCollectionColumn(KivInt i) const;
  bool isSymbolCollectionColumn(KivInt i) const;
  // Codes 9, 10 and 12 to 15.
  bool isObjectColumn(KivInt i) const;
  bool isTupleColumn(KivInt i) const;
  bool isKeyColumn(KivInt i) const;
  KivTupleSchemaI* getSubSchema(KivInt i) const;
  const KivArray& getColumnDimensions(KivInt i) const;
  // Top-level index of the column of that name (re-interned when of another environment), or -1.
  KivInt getColumnIndex(KivSymbolI* name) const;
  // KivException "The column does not exist in the schema: " + text when the symbol table has no
  // symbol of that text; otherwise as getColumnIndex.
  KivInt getColumnIndexByName(const char* name) const;
  // Flat position of a named column (names inside sub-tuples are not found), or -1; the text is
  // interned.
  KivInt getFlatColumnIndex(const char* name) const;

  // ---- queries by column path (positions, outermost first) --------------------------------------
  // The column definition at the end of the path; every earlier step must designate a sub-tuple
  // column, else KivWrongUsage "Problem With KivTupleSchemaI::getColumnType".
  KivColumnDefinitionI* getColumnType(const KivIntArray& path) const;
  KivColumnDefinitionI* getColumnTypeByPath(const KivIntArray& path) const;
  const KivArray& getColumnDimensionsByPath(const KivIntArray& path) const;
  bool isIntColumnByPath(const KivIntArray& path) const;
  bool isNumColumnByPath(const KivIntArray& path) const;
  bool isSymbolColumnByPath(const KivIntArray& path) const;
  bool isIntCollectionColumnByPath(const KivIntArray& path) const;
  bool isNumCollectionColumnByPath(const KivIntArray& path) const;
  bool isSymbolCollectionColumnByPath(const KivIntArray& path) const;
  bool isObjectColumnByPath(const KivIntArray& path) const;
  KivInt getFlatIndexOfPath(const KivIntArray& path) const;
  // A new path (owned by the caller) of a flat position.
  KivIntArray getPathOfFlatIndex(KivInt flat) const;
  // The stored path of a flat position (built with the collection tables; not a copy).
  KivIntArray getFlatPath(KivInt flat) const;

  // ---- flat and key queries ---------------------------------------------------------------------
  // The columns themselves without sub-tuple columns, else the flat columns (built on first use).
  const KivArray& getFlatColumns() const;
  KivColumnDefinitionI* getFlatColumn(KivInt flat) const;
  // Number of flat columns.
  KivInt getFlatSize() const;
  KivInt getFlatWidth() const { return getFlatSize(); }
  const KivIntArray& getKeyIndexes() const;
  // The i-th key index, -1 when i is not below their count.
  KivInt getKeyIndex(KivInt i) const;
  const KivIntArray& getFlatKeyIndexes() const;
  KivInt getFlatKeySize() const { return getFlatKeyIndexes().getSize(); }
  KivTupleSchemaI* getKeySchema() const;
  KivBool hasKeys() const { return hasKeys_; }
  KivBool hasTupleColumns() const { return hasTupleColumns_; }
  // Every column of code 7, 8 or 10, or a sub-tuple whose schema is scalar.
  bool isScalar() const;
  // Whether the first flat column has a name with text (false for a schema without columns).
  bool hasNamedColumns() const;

  // Builds the collection-column list, the flat paths and the per-type lists when the flat paths do
  // not exist yet (collection constructors and copies call it).
  void buildCollectionTables();
  // Flat positions of the int, float and symbol columns, and their positions inside the flat key
  // indexes; empty handles when there are none.
  const KivIntArray& getIntColumns() const { return intColumns_; }
  const KivIntArray& getNumColumns() const { return numColumns_; }
  const KivIntArray& getSymbolColumns() const { return symbolColumns_; }
  const KivIntArray& getIntKeyPositions() const { return intKeyPositions_; }
  const KivIntArray& getNumKeyPositions() const { return numKeyPositions_; }
  const KivIntArray& getSymbolKeyPositions() const { return symbolKeyPositions_; }
  // Flat positions of the collection columns (codes 13 to 15); an empty handle when none.
  const KivIntArray& getCollectionColumns() const { return collectionColumns_; }
  const KivIntArray& getColumnToFlat() const { return columnToFlat_; }
  bool hasFlatPaths() const { return !flatPaths_.isEmpty(); }
  // The shared empty row list of selections (never owned by the caller, never filled).
  const KivIntArray& getReservedList() const { return reservedList_; }
  // The schema's reusable cell array: made empty on the first call, cleared on later ones.
  KivTupleCellArrayI* getScratchCells();
  // The schema's reusable tuple buffer (no collection): made on the first call; on every call its
  // index becomes -1 and its entries are cleared.
  KivTupleBufferI* getScratchTuple();

  // ---- comparison, display -------------------------------------------------------------------
  bool operator==(const KivTupleSchemaI& other) const;
  bool operator!=(const KivTupleSchemaI& other) const { return !(*this == other); }
  // Same column count, codes equal (a float column here accepts an int column there), order kinds
  // equal, sub-schemas equal in columns (from the other side); names not compared.
  bool equalColumns(const KivTupleSchemaI& other) const;
  // The name and " : " when named, then "<", the columns joined by ", ", ">".
  void display(std::ostream& os) const;

private:
  KivColumnDefinitionI* addColumn(std::int32_t type, const char* name);
  void buildFlatColumns() const;
  // The flat columns of this level from those of its sub-schemas (built already).
  void buildOwnFlatColumns() const;
  void buildKeyIndexes() const;
  // The key indexes of this level from those of its sub-schemas (built already).
  void buildOwnKeyIndexes() const;
  void buildColumnIndexByName() const;
  void buildFlatIndexByName() const;
  void dropNameTables();
  KivInt getColumnFlatWidth(KivInt i) const;
  KivIntArray newIntArray(KivInt n) const;
  KivTupleSchemaI* findSchemaByPath(const KivIntArray& path, bool check) const;

  using NameTable = KivAddressHashTable<KivInt>;

  KivBool hasKeys_ = 0;
  mutable KivTupleSchemaI* keySchema_ = nullptr;
  mutable KivIntArray flatKeyIndexes_;
  mutable KivIntArray keyIndexes_;
  KivBool hasTupleColumns_ = 0;
  KivSymbolI* name_ = nullptr;
  KivArray columns_;
  mutable KivArray flatColumns_;
  KivArray flatPaths_;
  KivIntArray columnToFlat_;
  KivIntArray intColumns_;
  KivIntArray numColumns_;
  KivIntArray symbolColumns_;
  KivIntArray intKeyPositions_;
  KivIntArray numKeyPositions_;
  KivIntArray symbolKeyPositions_;
  mutable NameTable* columnIndexByName_ = nullptr;
  mutable NameTable* flatIndexByName_ = nullptr;
  KivIntArray reservedList_;
  KivIntArray collectionColumns_;
  KivTupleCellArrayI* scratchCells_ = nullptr;
  KivTupleBufferI* scratchTuple_ = nullptr;
};

std::ostream& operator<<(std::ostream& os, const KivTupleSchemaI& schema);

// Handle of a tuple schema. Every operation refuses an empty handle with KivEmptyHandleException
// "Using empty KivTupleSchema handle.".
class KivTupleSchema {
public:
  KivTupleSchema(KivTupleSchemaI* impl = nullptr) : impl_(impl) {}
  // A new schema in the environment.
  KivTupleSchema(const KivEnv& env, const char* name = nullptr);

  KivTupleSchemaI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  void addIntColumn(const char* name) const;
  void addNumColumn(const char* name) const;
  void addSymbolColumn(const char* name) const;
  void addIntCollectionColumn(const char* name) const;
  void addNumCollectionColumn(const char* name) const;
  void addSymbolCollectionColumn(const char* name) const;
  void addTupleColumn(const KivTupleSchema& subSchema, const char* name) const;
  void setKeyProperty(const char* name) const;
  const char* getName() const;
  void setName(const char* name) const;
  KivInt getNbColumns() const;
  const char* getColumnName(KivInt i) const;
  bool isIntColumn(KivInt i) const;
  bool isNumColumn(KivInt i) const;
  bool isSymbolColumn(KivInt i) const;
  bool isTupleColumn(KivInt i) const;
  KivInt getColumnIndexByName(const char* name) const;
  // Ends the schema (deletes it); the handle becomes empty.
  void end();

private:
  KivTupleSchemaI* checked() const;
  KivTupleSchemaI* impl_;
};

// Writes the schema; nothing for an empty handle.
std::ostream& operator<<(std::ostream& os, const KivTupleSchema& schema);
