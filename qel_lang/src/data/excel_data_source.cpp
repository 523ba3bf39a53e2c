// The spreadsheet data source: single values, arrays, sets, arrays of tuples and tuple sets read
// from and written to ranges, with the shape of the range checked against the element.
#include "kivqel/private/excel_data_source.h"

#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kivqel/excel_exceptions.h"
#include "kivqel/private/excel_spreadsheet.h"

KIV_RTTI_DEFINE(KivExcelDataSourceI, KivRttiEnvObjectI)

namespace {

// Being [[noreturn]] lets a check refuse and fall through to code that relies on it having passed.
[[noreturn]] void excelDataRefuse(const char* message) { throw KivWrongUsage(message, 1); }

// Only spaces count as blank: an empty text qualifies, a text holding a tab does not.
bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Whether every flat column of the collection holds integers, numbers or symbols.
bool hasSupportedColumns(KivTupleCollectionI* tuples) {
  // A single column of another type refuses the whole collection, while a collection with no flat
  // columns passes.
  for (KivInt f = 0; f < tuples->getFlatWidth(); ++f) {
    const std::int32_t type = tuples->getFlatDataColumn(f)->getDataType();
    if (type != KivDataTypeIntDataColumn && type != KivDataTypeNumDataColumn && type != KivDataTypeAnyDataColumn)
      return false;
  }
  return true;
}

// The cast is unchecked, so the map must have sub-maps as its elements. The callers come here only
// after dealing with one dimension and refusing more than two.
KivMapI* subMap(KivMapI* map, KivInt i) { return static_cast<KivMapI*>(map->getAtAbsoluteIndex(i).getPointer()); }

}  // namespace

// What differs between integers, numbers and symbols.
struct IntKind {
  using Value = KivInt;
  // Passed to KivExcelBadFormatException, which prints 0 as "long" and 1 as "float", so these
  // codes must stay in step with that class.
  static constexpr std::int32_t Expected = 0;
  static std::vector<Value> block(KivExcelSpreadsheetI& s, KivEnvI* env, std::int32_t c, std::int32_t r) {
    return s.getIntBlock(env, c, r);
  }
  static Value fromNumberCell(KivExcelSpreadsheetI& s, std::int32_t y, std::int32_t x) { return s.getInt(y, x); }
  static KivQelObject object(Value v) { return KivQelObject(v); }
  static Value fromObject(const KivQelObject& o) { return o.getWord(); }
  static void put(KivExcelSpreadsheetI& s, KivEnvI* env, const std::vector<Value>& v, std::int32_t c, std::int32_t r) {
    s.putIntBlock(env, v, c, r);
  }
  static Value setValue(KivIntSetI* set, KivInt i) { return set->getValue(i); }
  static void add(KivIntSetI* set, Value v) { set->add(v); }
};

struct NumKind {
  using Value = KivNum;
  static constexpr std::int32_t Expected = 1;
  static std::vector<Value> block(KivExcelSpreadsheetI& s, KivEnvI* env, std::int32_t c, std::int32_t r) {
    return s.getNumBlock(env, c, r);
  }
  static Value fromNumberCell(KivExcelSpreadsheetI& s, std::int32_t y, std::int32_t x) { return s.getNum(y, x); }
  static KivQelObject object(Value v) { return KivQelObject(v); }
  static Value fromObject(const KivQelObject& o) { return o.getNumWord(); }
  static void put(KivExcelSpreadsheetI& s, KivEnvI* env, const std::vector<Value>& v, std::int32_t c, std::int32_t r) {
    s.putNumBlock(env, v, c, r);
  }
  static Value setValue(KivNumSetI* set, KivInt i) { return set->getValue(i); }
  static void add(KivNumSetI* set, Value v) { set->add(v); }
};

// There is no Expected or fromNumberCell here, because getFromTable compiles its number branch
// only for the other two kinds. A symbol can be made from the text of a number cell as well.
struct SymbolKind {
  using Value = KivSymbolI*;
  static std::vector<Value> block(KivExcelSpreadsheetI& s, KivEnvI* env, std::int32_t c, std::int32_t r) {
    return s.getSymbolBlock(env, c, r);
  }
  static KivQelObject object(Value v) { return KivQelObject(v); }
  static Value fromObject(const KivQelObject& o) { return static_cast<KivSymbolI*>(o.getPointer()); }
  static void put(KivExcelSpreadsheetI& s, KivEnvI* env, const std::vector<Value>& v, std::int32_t c, std::int32_t r) {
    // These pointers belong to the symbols and are not copied, so the symbols must live until
    // putSymbolBlock returns. A null symbol becomes an empty text instead of being skipped, which
    // keeps the values after it in their own cells.
    std::vector<const char*> texts;
    texts.reserve(v.size());
    for (KivSymbolI* symbol : v) texts.push_back(symbol != nullptr ? symbol->getText() : "");
    s.putSymbolBlock(env, texts, c, r);
  }
  static Value setValue(KivAnySetI* set, KivInt i) { return static_cast<KivSymbolI*>(set->getValue(i)); }
  static void add(KivAnySetI* set, Value v) { set->add(KivAny(v)); }
};

// The null check comes first because the name ends up in a std::string, which must not be built
// from null. The factory has already added the reference that this object holds, and release()
// gives it back.
KivExcelDataSourceI::KivExcelDataSourceI(KivEnvI* env, const char* fileName, bool readOnlyAllowed)
    : KivRttiEnvObjectI(env) {
  if (fileName == nullptr) excelDataRefuse("FileName is null\n");
  sheet_ = KivExcelSheetFactory::create(fileName, readOnlyAllowed);
}

KivExcelDataSourceI::~KivExcelDataSourceI() { release(); }

// It can be called twice: guarded() releases after a failure and the destructor releases again,
// and the second call finds null. After it, sheet() refuses every use of the data source.
void KivExcelDataSourceI::release() {
  if (sheet_ == nullptr) return;
  KivExcelSpreadsheetI* sheet = sheet_;
  sheet_ = nullptr;
  sheet->dropRef();
}

KivExcelSpreadsheetI* KivExcelDataSourceI::sheet() const {
  // The loader and the publisher never use a data source that dropped its workbook.
  if (sheet_ == nullptr) excelDataRefuse("No active Excel table");
  return sheet_;
}

// Each transfer runs its work through here, so that a failure never leaves a half-used workbook
// behind: the sheet is released and later calls are refused by sheet(). The KivExcelException
// handler has to stand before the one for its base class, or positions would never be translated.
// For example, cell row 2, column 1 of a range starting at row 5, column 3 is reported as row 7,
// column 4.
template <class Work>
auto KivExcelDataSourceI::guarded(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (KivExcelException& e) {
    // The position in the range becomes the cell's row and column on the sheet.
    e.moveBy(sheet_->getFirstRow(), sheet_->getFirstColumn());
    // Releasing comes after the move, since the range's first row and column are read through
    // sheet_. The bare throw keeps the exception's real type and its moved position.
    release();
    throw;
  } catch (const KivException&) {
    release();
    throw;
  }
}

// Has to run before any size or cell is asked for, because those calls answer for the current
// range. A range left by an earlier transfer is replaced.
void KivExcelDataSourceI::select(const char* range, const char* nullMessage) {
  if (range == nullptr) excelDataRefuse(nullMessage);
  sheet()->setRange(range);
  // A move by zero leaves the range where it is but still runs offsetRange's bounds test, so an
  // area reaching past the sheet fails here and not in the middle of a transfer.
  sheet()->offsetRange(0, 0);
}

// A failed save releases the workbook too, the read-only error included, so it cannot be tried
// again on the same object.
void KivExcelDataSourceI::save() {
  guarded([&] { sheet()->save(); });
}

// ---- single values ----------------------------------------------------------------------------------

template <class Kind>
typename Kind::Value KivExcelDataSourceI::getFromTable(const char* range, std::int32_t x, std::int32_t y,
                                                       const char* name) {
  // The return type is spelled out because the branches return different types, such as a plain 0
  // beside a KivInt, and deduction would fail.
  return guarded([&]() -> typename Kind::Value {
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::string prefix = std::string("KivExcelDataSourceI::") + name;
    // Both positions count from 0 inside the range. The arguments arrive as x (column) then y
    // (row), while the spreadsheet's calls take the row first.
    if (y < 0 || y >= s.getNbRows()) excelDataRefuse((prefix + ": y out of bound").c_str());
    if (x < 0 || x >= s.getNbColumns()) excelDataRefuse((prefix + ": x out of bound").c_str());
    if constexpr (std::is_same_v<Kind, SymbolKind>) {
      return getEnv()->makeSymbol(s.getString(y, x).c_str());
    } else {
      // The cell's kind decides before any conversion: a number is read, an empty or all-space
      // text gives 0, and any other text is a format error. So a text cell holding "12" is refused
      // here, although the instance's toNum would convert it.
      if (s.isNumber(y, x)) return Kind::fromNumberCell(s, y, x);
      if (isBlank(s.getString(y, x))) return 0;
      throw KivExcelBadFormatException(y, x, Kind::Expected);
    }
  });
}

KivInt KivExcelDataSourceI::getIntFromTable(const char* range, std::int32_t x, std::int32_t y) {
  return getFromTable<IntKind>(range, x, y, "getIntFromTable");
}
KivNum KivExcelDataSourceI::getNumFromTable(const char* range, std::int32_t x, std::int32_t y) {
  return getFromTable<NumKind>(range, x, y, "getNumFromTable");
}
KivSymbolI* KivExcelDataSourceI::getSymbolFromTable(const char* range, std::int32_t x, std::int32_t y) {
  return getFromTable<SymbolKind>(range, x, y, "getSymbolFromTable");
}

// ---- arrays and sets -------------------------------------------------------------------------------

template <class Kind>
void KivExcelDataSourceI::readMap(KivMapI* map, const char* range) {
  guarded([&] {
    if (map->getNbDim() > 2) excelDataRefuse("excel: trying to read a map with more than 2 dimensions");
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    // The product is taken in KivInt, as two 32-bit counts can overflow: 300,000 rows by 10,000
    // columns make 3,000,000,000 cells.
    if (map->getTotalSize() != KivInt(rows) * columns)
      excelDataRefuse("excel: size of the range is not the size of the array");
    // The whole range is read and converted before the map is touched, so a bad cell leaves the
    // array unchanged. The values lie row by row: the one at row r, column c has index r * columns
    // + c.
    const std::vector<typename Kind::Value> block = Kind::block(s, getEnv(), columns, rows);
    if (map->getNbDim() == 1) {
      if (rows != 1 && columns != 1) excelDataRefuse("excel: can only read a 1D array from a column or a row");
      // With a single row or a single column, the position in the block is the same as the
      // position along the line, so one index serves both shapes.
      for (KivInt k = 0; k < map->getSize(); ++k) map->setAt(k, Kind::object(block[std::size_t(k)]));
      return;
    }
    const KivInt first = map->getSize();
    // Direct means that sheet rows follow the first dimension; otherwise the range is read
    // transposed. A square range fits both ways and is read as direct.
    const bool direct = rows == first;
    if (!direct && columns != first)
      excelDataRefuse("excel: the dimension of the array does not correspond to the dimension of the range");
    // For a 2 by 3 array, element (1, 0) comes from index 1 * 3 + 0 = 3 of a range with 2 rows and
    // 3 columns, but from index 0 * 2 + 1 = 1 of one with 3 rows and 2 columns.
    for (KivInt i = 0; i < first; ++i) {
      KivMapI* sub = subMap(map, i);
      for (KivInt j = 0; j < sub->getSize(); ++j)
        sub->setAt(j, Kind::object(block[std::size_t(direct ? i * columns + j : j * columns + i)]));
    }
  });
}

void KivExcelDataSourceI::readIntMap(KivMapI* map, const char* range) { readMap<IntKind>(map, range); }
void KivExcelDataSourceI::readNumMap(KivMapI* map, const char* range) { readMap<NumKind>(map, range); }
void KivExcelDataSourceI::readSymbolMap(KivMapI* map, const char* range) { readMap<SymbolKind>(map, range); }

template <class Kind, class Set>
void KivExcelDataSourceI::readSet(Set* set, const char* range) {
  guarded([&] {
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    // A range of any shape will do, as no size is compared. The set is not emptied first, so the
    // values join those it already holds. The block is complete before the first add, so a cell
    // that fails to convert adds nothing.
    for (typename Kind::Value value : Kind::block(s, getEnv(), s.getNbColumns(), s.getNbRows())) Kind::add(set, value);
  });
}

void KivExcelDataSourceI::readIntSet(KivIntSetI* set, const char* range) { readSet<IntKind>(set, range); }
void KivExcelDataSourceI::readNumSet(KivNumSetI* set, const char* range) { readSet<NumKind>(set, range); }
void KivExcelDataSourceI::readSymbolSet(KivAnySetI* set, const char* range) { readSet<SymbolKind>(set, range); }

void KivExcelDataSourceI::readTupleMap(KivTupleMapI* map, const char* range) {
  guarded([&] {
    if (map->getNbDim() != 1) excelDataRefuse("excel: trying to read a map with more than 1 dimension");
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    // Rows must match exactly here, since one row of the range replaces one tuple of the map.
    if (KivInt(rows) != map->getTotalSize()) excelDataRefuse("excel: size of the range is not the size of the array");
    KivTupleCollectionI* tuples = map->getTuples();
    KivOwned<KivTupleCellArrayI> first(tuples->getTupleCells(0));
    // The width is measured on the first tuple and before anything is removed, so a refused range
    // leaves the map's tuples as they were.
    if (first->getSize() != columns) excelDataRefuse("excel: range width does not fit the arity of the tuple");
    // The map's rows hold default tuples until the range's rows replace them.
    tuples->removeCells(first.get());
    // The lookup index has to be built anew between the removal and the read, so that readTuples
    // starts with an index that matches the collection.
    tuples->dropIndexes();
    tuples->buildLookupIndex();
    s.readTuples(tuples, columns, rows);
  });
}

void KivExcelDataSourceI::readTupleSet(KivTupleSetI* set, const char* range) {
  guarded([&] {
    // Tested before the range is resolved, as it depends on the set alone. The refusal still
    // releases the workbook, because it is thrown inside guarded().
    if (!hasSupportedColumns(set)) excelDataRefuse("excel: Column type is not supported");
    select(range, "No active range");
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t columns = s.getNbColumns();
    // With a flat width of 5 and 3 key indexes, ranges of 5 or 3 columns are accepted and one of 4
    // columns is refused.
    if (set->hasReferenceColumns()) {
      // Sub-tuples are given whole or by the keys of the tuples they reference, in every row alike.
      if (columns != set->getFlatWidth() && KivInt(columns) != KivExcelReferenceKeyIndexes(set).getSize())
        excelDataRefuse(
            "excel: range size is not the size of tupleSet. it is not possible to mix key and full description "
            "for subtuples.");
    } else if (columns != set->getFlatWidth()) {
      excelDataRefuse("excel: range size is not the size of tupleSet.");
    }
    // The number of rows is free, unlike for a tuple map, because a set has no size fixed in
    // advance.
    s.readTuples(set, columns, s.getNbRows());
  });
}

// ---- writing -----------------------------------------------------------------------------------------

void KivExcelDataSourceI::writeInt(KivInt value, const char* range) {
  guarded([&] {
    select(range);
    // The counts are multiplied as KivInt, so a very large range cannot overflow into a product of
    // 1.
    if (KivInt(sheet()->getNbRows()) * sheet()->getNbColumns() != 1) excelDataRefuse("excel: range must be 1 by 1");
    sheet()->putInt(0, 0, value);
  });
}

void KivExcelDataSourceI::writeNum(KivNum value, const char* range) {
  guarded([&] {
    select(range);
    if (KivInt(sheet()->getNbRows()) * sheet()->getNbColumns() != 1) excelDataRefuse("excel: range must be 1 by 1");
    sheet()->putNum(0, 0, value);
  });
}

void KivExcelDataSourceI::writeSymbol(KivSymbolI* value, const char* range) {
  guarded([&] {
    select(range);
    if (KivInt(sheet()->getNbRows()) * sheet()->getNbColumns() != 1) excelDataRefuse("excel: range must be 1 by 1");
    // A null symbol is written as an empty text, just as in the block writes.
    sheet()->putString(0, 0, value != nullptr ? value->getText() : "");
  });
}

template <class Kind>
void KivExcelDataSourceI::writeMap(KivMapI* map, const char* range) {
  guarded([&] {
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    if (map->getNbDim() > 2) excelDataRefuse("excel: array has more than 2 dimensions");
    std::vector<typename Kind::Value> values;
    const KivInt first = map->getSize();
    if (map->getNbDim() == 1) {
      // The line may be longer than the array, unlike in readMap, where the sizes must agree. Five
      // values fit a row of 8 cells, and the block write clears the other 3.
      if (!((rows == 1 && columns >= first) || (columns == 1 && rows >= first)))
        excelDataRefuse("excel: range has a bad size. it must be only 1 line or 1 row");
      for (KivInt k = 0; k < first; ++k) values.push_back(Kind::fromObject(map->getAtAbsoluteIndex(k)));
    } else {
      if (first > rows && first > columns) excelDataRefuse("excel: range does not fit the dimensions of the array");
      for (KivInt i = 0; i < first; ++i) {
        KivMapI* sub = subMap(map, i);
        const KivInt size = sub->getSize();
        if (!((first <= rows && size <= columns) || (first <= columns && size <= rows)))
          excelDataRefuse("excel: range does not fit the dimensions of the array");
        for (KivInt j = 0; j < size; ++j) values.push_back(Kind::fromObject(sub->getAtAbsoluteIndex(j)));
      }
    }
    Kind::put(s, getEnv(), values, columns, rows);
  });
}

void KivExcelDataSourceI::writeIntMap(KivMapI* map, const char* range) { writeMap<IntKind>(map, range); }
void KivExcelDataSourceI::writeNumMap(KivMapI* map, const char* range) { writeMap<NumKind>(map, range); }
void KivExcelDataSourceI::writeSymbolMap(KivMapI* map, const char* range) { writeMap<SymbolKind>(map, range); }

template <class Kind, class Set>
void KivExcelDataSourceI::writeSet(Set* set, const char* range) {
  // An empty or null set returns before the range is resolved. The cells keep their old contents,
  // and a wrong range name goes unnoticed.
  if (set == nullptr || set->getSize() == 0) return;
  guarded([&] {
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    // Only the number of cells matters, not the shape. Five values in a range of 2 rows by 3
    // columns fill the first row and two cells of the second, and the last cell is cleared.
    if (KivInt(rows) * columns < set->getSize()) excelDataRefuse("excel: range is not wide enough to write the set");
    std::vector<typename Kind::Value> values;
    values.reserve(std::size_t(set->getSize()));
    // The values go out in the order of the set's own indexes, all gathered before the first cell
    // is written.
    for (KivInt i = 0; i < set->getSize(); ++i) values.push_back(Kind::setValue(set, i));
    Kind::put(s, getEnv(), values, columns, rows);
  });
}

void KivExcelDataSourceI::writeIntSet(KivIntSetI* set, const char* range) { writeSet<IntKind>(set, range); }
void KivExcelDataSourceI::writeNumSet(KivNumSetI* set, const char* range) { writeSet<NumKind>(set, range); }
void KivExcelDataSourceI::writeSymbolSet(KivAnySetI* set, const char* range) { writeSet<SymbolKind>(set, range); }

void KivExcelDataSourceI::writeTupleMap(KivTupleMapI* map, const char* range) {
  guarded([&] {
    select(range);
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    if (map->getNbDim() != 1) excelDataRefuse("EXCEL: map has more than 1 dimension");
    // Spare rows and columns are accepted when writing, whereas readTupleMap wants an exact fit. A
    // map written to a larger range must therefore be read back through a range of its own size.
    if (KivInt(rows) < map->getTotalSize()) excelDataRefuse("excel: size of the range is not the size of the array");
    KivTupleCollectionI* tuples = map->getTuples();
    if (!hasSupportedColumns(tuples)) excelDataRefuse("Column type is not supported");
    if (columns < tuples->getFlatWidth()) excelDataRefuse("excel: range width does not fit the arity of the tuple");
    s.writeTuples(tuples, columns, rows);
  });
}

void KivExcelDataSourceI::writeTupleSet(KivTupleSetI* set, const char* range) {
  // As in writeSet, nothing to write means that the range is neither resolved nor cleared.
  if (set == nullptr || set->getSize() == 0) return;
  guarded([&] {
    if (!hasSupportedColumns(set)) excelDataRefuse("Column type is not supported");
    select(range, "No active range");
    KivExcelSpreadsheetI& s = *sheet();
    const std::int32_t rows = s.getNbRows();
    const std::int32_t columns = s.getNbColumns();
    if (KivInt(rows) < set->getSize())
      excelDataRefuse("excel: range size is not wide enough for set of tuples: missing rows");
    // Rows may be left over but the width must be exact, which is stricter than writeTupleMap. The
    // shorter form with keys only, which readTupleSet accepts, is not available for writing.
    if (set->getFlatWidth() != columns) excelDataRefuse("excel: range width does not fit the arity of the tuple");
    s.writeTuples(set, columns, rows);
  });
}
