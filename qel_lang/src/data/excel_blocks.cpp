// Ranges moved in one piece: the range's cells read row by row and converted for an integer, float
// or symbol target (or into the tuples of a collection), and values written row by row with the
// rest of the range cleared.
#include <new>

#include "excel_instance.h"
#include "kiv/env.h"
#include "kiv/env_abort.h"
#include "kiv/exception.h"
#include "kiv/int_fixed_array.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kivqel/excel_exceptions.h"

using kivwb::CellKind;
using kivwb::CellValue;

namespace {

// The most cells a block transfer moves: beyond, the arrays would not fit in memory.
constexpr std::size_t MaxBlockCells = std::size_t(1) << 28;

bool isBlankText(const CellValue& cell) {
  return cell.kind == CellKind::Text && cell.text.find_first_not_of(' ') == std::string::npos;
}

// The cell-error test and the blank-text rule of the numeric targets.
void checkForNumber(bool checkErrors, const CellValue& cell, std::int32_t row, std::int32_t column,
                    std::int32_t expected) {
  if (checkErrors && cell.kind == CellKind::Error) throw KivExcelCellErrorException(row, column);
  if (cell.kind == CellKind::Text && !isBlankText(cell)) throw KivExcelBadFormatException(row, column, expected);
}

// Reads the range and hands every cell, converted, to `store(index, cell)`: a range of more than one
// cell cell by cell; a one-cell range only when its value suits the target (`single`). Failures of
// the workbook layer and conversions that fail: "Can not read data from excel".
template <class Single, class Convert>
void readBlock(XLSInstance& instance, Single single, Convert convert) {
  try {
    const kivwb::Area& area = instance.range();
    if (area.cells() > MaxBlockCells) throw KivWrongUsage("Can not read data from excel");
    if (area.cells() == 1) {
      single(instance.workbook().cell(area, 0, 0));
      return;
    }
    instance.workbook().read(area, [&](std::size_t index, const CellValue& cell) {
      const auto row = std::int32_t(index / area.columns);
      const auto column = std::int32_t(index % area.columns);
      convert(index, cell, row, column);
    });
  } catch (const KivExcelAutomationError&) {
    throw KivWrongUsage("Can not read data from excel");
  } catch (const kivwb::WorkbookError&) {
    throw KivWrongUsage("Can not read data from excel");
  }
}

// The integer and float block reads: a one-cell range must hold a number, read with `single`; the
// cells of a larger range are converted with `convert`, blank texts giving 0.
template <class T>
std::vector<T> numberBlock(XLSInstance& instance, KivEnvI* env, std::int32_t expected,
                           T (XLSInstance::*single)(std::int32_t, std::int32_t),
                           T (XLSInstance::*convert)(const CellValue&, std::int32_t, std::int32_t) const) {
  std::vector<T> values;
  KivExcelAbortWatch watch(env);
  readBlock(
      instance,
      [&](const CellValue& cell) {
        if (cell.kind != CellKind::Number) throw KivWrongUsage("Can not read data from excel");
        values.push_back((instance.*single)(0, 0));
      },
      [&](std::size_t, const CellValue& cell, std::int32_t row, std::int32_t column) {
        watch.count();
        if (values.empty()) values.reserve(instance.range().cells());
        checkForNumber(instance.checksCellErrors(), cell, row, column, expected);
        values.push_back(isBlankText(cell) ? 0 : (instance.*convert)(cell, row, column));
      });
  return values;
}

}  // namespace

void KivExcelAbortWatch::check() const {
  if (KivIsAbortRequested(env_)) throw KivEnv::AbortException();
}

std::vector<KivInt> XLSInstance::getIntBlock(KivEnvI* env, std::int32_t, std::int32_t) {
  return numberBlock<KivInt>(*this, env, 0, &XLSInstance::getInt, &XLSInstance::toInt);
}

std::vector<KivNum> XLSInstance::getNumBlock(KivEnvI* env, std::int32_t, std::int32_t) {
  return numberBlock<KivNum>(*this, env, 1, &XLSInstance::getNum, &XLSInstance::toNum);
}

std::vector<KivSymbolI*> XLSInstance::getSymbolBlock(KivEnvI* env, std::int32_t, std::int32_t) {
  std::vector<KivSymbolI*> values;
  KivExcelAbortWatch watch(env);
  readBlock(
      *this,
      [&](const CellValue& cell) {
        if (cell.kind != CellKind::Text) throw KivWrongUsage("Can not read data from excel");
        values.push_back(env->makeSymbol(getString(0, 0).c_str()));
      },
      [&](std::size_t, const CellValue& cell, std::int32_t row, std::int32_t column) {
        watch.count();
        if (values.empty()) values.reserve(range().cells());
        if (checkCellErrors_ && cell.kind == CellKind::Error) throw KivExcelCellErrorException(row, column);
        values.push_back(env->makeSymbol(toText(cell, row, column).c_str()));
      });
  return values;
}

const KivIntFixedArrayI& KivExcelReferenceKeyIndexes(KivTupleCollectionI* tuples) {
  const KivIntFixedArrayI* indexes = tuples->getStoredCellPositions();
  if (indexes == nullptr) throw KivWrongUsage("KivTupleCollectionI::getReferenceKeyIndexes should not be called");
  return *indexes;
}

void XLSInstance::readTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t) {
  KivEnvI* env = tuples->getEnv();
  // The flat column of each column of the range: a row in key form gives the keys of the tuples
  // its sub-tuples reference, a row in full form every flat column.
  std::vector<KivInt> columnMap;
  const KivIntFixedArrayI* keys = tuples->hasReferenceColumns() ? &KivExcelReferenceKeyIndexes(tuples) : nullptr;
  if (keys != nullptr && KivInt(columns) == keys->getSize()) {
    for (KivInt j = 0; j < keys->getSize(); ++j) columnMap.push_back((*keys)[j]);
  } else {
    for (KivInt f = 0; f < tuples->getFlatWidth(); ++f) columnMap.push_back(f);
  }
  const auto width = KivInt(columnMap.size());
  KivTupleCellArrayI cells(env->getAllocator(), width);
  auto* set = dynamic_cast<KivTupleSetI*>(tuples);
  KivExcelAbortWatch watch(env);
  // Cell j of the row from a cell of the range, by the kind of its flat column's storage.
  auto put = [&](KivInt j, const CellValue& cell, std::int32_t row, std::int32_t column) {
    watch.count();
    if (j >= width) return;
    const std::int32_t kind = tuples->getFlatDataColumn(columnMap[std::size_t(j)])->getDataType();
    if (kind == KivDataTypeIntDataColumn) {
      checkForNumber(checkCellErrors_, cell, row, column, 0);
      cells[j] = KivTuplePath::KivTupleCell::makeInt(isBlankText(cell) ? 0 : toInt(cell, row, column));
    } else if (kind == KivDataTypeNumDataColumn) {
      checkForNumber(checkCellErrors_, cell, row, column, 1);
      cells[j] = KivTuplePath::KivTupleCell::makeNum(isBlankText(cell) ? 0 : toNum(cell, row, column));
    } else {
      if (checkCellErrors_ && cell.kind == CellKind::Error) throw KivExcelCellErrorException(row, column);
      cells[j] = KivTuplePath::KivTupleCell::makeAny(env->makeSymbol(toText(cell, row, column).c_str()));
    }
  };
  auto add = [&] {
    if (set != nullptr) {
      set->commit(&cells, 1);
    } else {
      tuples->addCells(&cells);
    }
  };
  readBlock(
      *this,
      [&](const CellValue& cell) {
        put(0, cell, 0, 0);
        add();
      },
      [&](std::size_t, const CellValue& cell, std::int32_t row, std::int32_t column) {
        put(column, cell, row, column);
        if (column == columns - 1) add();
      });
}

void XLSInstance::putValues(const std::vector<CellValue>& values) {
  const kivwb::Area* area = nullptr;
  try {
    area = &range();
    workbook_->write(*area, values);
  } catch (const std::bad_alloc&) {
    throw KivExcelNotEnoughMemoryException(area != nullptr ? area->rows : 0, area != nullptr ? area->columns : 0);
  } catch (const KivExcelAutomationError&) {
    throw KivWrongUsage("Can not write data to excel");
  } catch (const kivwb::WorkbookError&) {
    throw KivWrongUsage("Can not write data to excel");
  }
}

void XLSInstance::writeTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) {
  // The tuple t, flat column c lands in row t, column c of the range; the rest is cleared.
  std::vector<CellValue> values;
  try {
    values.resize(std::size_t(rows) * std::size_t(columns));
  } catch (const std::bad_alloc&) {
    throw KivExcelNotEnoughMemoryException(rows, columns);
  }
  const KivInt width = tuples->getFlatWidth();
  const KivInt size = tuples->getSize();
  KivExcelAbortWatch watch(tuples->getEnv());
  for (KivInt c = 0; c < width && c < columns; ++c) {
    for (KivInt t = 0; t < size && t < rows; ++t) {
      watch.count();
      const KivTuplePath::KivTupleCell cell = tuples->flatCellOfRow(c, tuples->getRowOfIndex(t));
      CellValue& value = values[std::size_t(t) * std::size_t(columns) + std::size_t(c)];
      if (cell.isInt()) {
        value = CellValue::ofNumber(KivNum(cell.getWord()));
      } else if (cell.isNum()) {
        value = CellValue::ofNumber(cell.getNum());
      } else {
        auto* symbol = static_cast<KivSymbolI*>(cell.getObject());
        value = CellValue::ofText(symbol != nullptr && symbol->getText() != nullptr ? symbol->getText() : "");
      }
    }
  }
  putValues(values);
}
