// The workbook instance behind the connector's spreadsheet: the open workbook, the current range
// and whether the cells read are first tested for an error value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiv/types.h"
#include "kivwb/workbook.h"

class KivEnvI;
class KivSymbolI;
class KivTupleCollectionI;

// Counts the cells a transfer handles and, once every 25,000 of them, raises
// KivEnv::AbortException when the environment has been asked to abort.
class KivExcelAbortWatch {
public:
  static constexpr std::size_t Period = 25000;
  explicit KivExcelAbortWatch(KivEnvI* env) : env_(env) {}
  void count() {
    if (++count_ % Period == 0) check();
  }

private:
  void check() const;
  KivEnvI* env_;
  std::size_t count_ = 0;
};

class XLSInstance {
public:
  // Opens the workbook. A workbook that cannot be opened is reported on standard output ("Com
  // Exception:", the code and its meaning, the file) and raises KivExcelAutomationError; one that
  // is read-only raises KivExcelReadOnlyError unless readOnlyAllowed.
  XLSInstance(const char* fileName, bool readOnlyAllowed);
  ~XLSInstance();

  void setRange(const char* text);
  void offsetRange(std::int32_t rows, std::int32_t columns);
  std::int32_t getNbRows();
  std::int32_t getNbColumns();
  std::int32_t getFirstColumn();
  std::int32_t getFirstRow();
  bool isNumber(std::int32_t row, std::int32_t column);
  bool isText(std::int32_t row, std::int32_t column);
  bool isError(std::int32_t row, std::int32_t column);
  std::string getString(std::int32_t row, std::int32_t column);
  KivNum getNum(std::int32_t row, std::int32_t column);
  KivInt getInt(std::int32_t row, std::int32_t column);
  void putString(std::int32_t row, std::int32_t column, const char* text);
  void putNum(std::int32_t row, std::int32_t column, KivNum value);
  void putInt(std::int32_t row, std::int32_t column, KivInt value);
  void save();

  // Block transfers (excel_blocks.cpp).
  std::vector<KivInt> getIntBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows);
  std::vector<KivNum> getNumBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows);
  std::vector<KivSymbolI*> getSymbolBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows);
  void readTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows);
  void writeTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows);
  // Writes the values row by row from the range's first cell and clears the rest of the range.
  void putValues(const std::vector<kivwb::CellValue>& values);
  // The block writes: each value converted with `make`, the abort request watched.
  template <class T, class Make>
  void putBlock(KivEnvI* env, const std::vector<T>& values, Make make);

  // Conversions of one cell (row and column only name the cell in exceptions).
  KivInt toInt(const kivwb::CellValue& cell, std::int32_t row, std::int32_t column) const;
  KivNum toNum(const kivwb::CellValue& cell, std::int32_t row, std::int32_t column) const;
  std::string toText(const kivwb::CellValue& cell, std::int32_t row, std::int32_t column) const;

  // The current range; KivExcelAutomationError (invalid pointer) before the first setRange.
  const kivwb::Area& range() const;
  kivwb::Workbook& workbook() { return *workbook_; }
  // Whether the cells of the current range are tested for error values (the range holds formulas).
  bool checksCellErrors() const { return checkCellErrors_; }

private:
  // The cell, tested for an error value when the range asks for it.
  kivwb::CellValue fetch(std::int32_t row, std::int32_t column, bool checkError);
  void putCell(std::int32_t row, std::int32_t column, kivwb::CellValue value);

  std::string file_;
  std::unique_ptr<kivwb::Workbook> workbook_;
  std::optional<kivwb::Area> range_;
  bool checkCellErrors_ = true;
};

template <class T, class Make>
void XLSInstance::putBlock(KivEnvI* env, const std::vector<T>& values, Make make) {
  KivExcelAbortWatch watch(env);
  std::vector<kivwb::CellValue> cells;
  cells.reserve(values.size());
  for (const T& value : values) {
    watch.count();
    cells.push_back(make(value));
  }
  putValues(cells);
}

// Failure codes of the layer, in the form of the platform's result codes.
inline constexpr std::int32_t KivExcelInvalidPointer = std::int32_t(0x80004003u);
inline constexpr std::int32_t KivExcelTypeMismatch = std::int32_t(0x80020005u);
inline constexpr std::int32_t KivExcelUnspecified = std::int32_t(0x80004005u);
