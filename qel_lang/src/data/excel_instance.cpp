// The workbook instance: opening, ranges, single cells and saving, with the translation of the
// workbook layer's failures into the connector's errors.
#include "excel_instance.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <new>

#include "kiv/exception.h"
#include "kivqel/excel_exceptions.h"
#include "kivqel/private/excel_spreadsheet.h"

using kivwb::CellKind;
using kivwb::CellValue;
using kivwb::WorkbookError;

namespace {

// Runs the work; a failure of the workbook layer (or a conversion that fails) leaves as `Mapped`.
template <class Mapped, class Work>
auto translated(Work work, Mapped mapped) -> decltype(work()) {
  // Only these two failure types are replaced. Anything else passes through unchanged, such as the
  // KivExcelBadFormatException from toInt, which keeps its cell position for the data source to
  // translate.
  try {
    return work();
  } catch (const KivExcelAutomationError&) {
    throw mapped;
  } catch (const WorkbookError&) {
    throw mapped;
  }
}

KivWrongUsage cannotRead() { return KivWrongUsage("Can not read data from excel"); }

}  // namespace

XLSInstance::XLSInstance(const char* fileName, bool readOnlyAllowed) : file_(fileName) {
  try {
    workbook_ = std::make_unique<kivwb::Workbook>(file_);
  } catch (const WorkbookError& e) {
    std::cout << "Com Exception:" << std::endl
              << "\tCode = " << KivExcelUnspecified << std::endl
              << "\tCode meaning = " << e.what() << std::endl
              << "xlsFile = " << file_ << std::endl;
    throw KivExcelAutomationError(KivExcelUnspecified, e.what());
  }
  // Whether the file is read-only is known only once it is open. Throwing here skips the
  // destructor, but workbook_ is already a complete member and is destroyed, so the workbook is
  // not leaked.
  if (!readOnlyAllowed && workbook_->isReadOnly()) throw KivExcelReadOnlyError();
}

XLSInstance::~XLSInstance() = default;

// The reference points into range_, so it must not be kept across a setRange or offsetRange.
// Methods that call this inside translated() turn the missing range into their own error.
const kivwb::Area& XLSInstance::range() const {
  if (!range_) throw KivExcelAutomationError(KivExcelInvalidPointer, "Invalid pointer");
  return *range_;
}

void XLSInstance::setRange(const char* text) {
  // The old range is dropped first, so after a failed lookup there is no current range, instead of
  // the previous one being used by mistake.
  range_.reset();
  try {
    range_ = workbook_->resolve(text != nullptr ? text : "");
    // Error values are looked for only when the range holds formulas. This call can fail after
    // range_ has been set, which is why the handler resets it again.
    checkCellErrors_ = workbook_->hasFormula(*range_);
  } catch (const WorkbookError& e) {
    range_.reset();
    if (e.code() == kivwb::ErrorCode::Discontiguous)
      throw KivWrongUsage("Discontiguous Excel ranges are not supported");
    // A sheet that cannot be read is no unknown range.
    if (e.code() == kivwb::ErrorCode::Damaged) throw KivExcelConnectionError();
    throw KivWrongUsage("Excel range is unknown");
  }
}

void XLSInstance::offsetRange(std::int32_t rows, std::int32_t columns) {
  translated(
      [&] {
        // The move is made on a copy and stored only after the bounds test, so a refused offset
        // leaves the current range as it was.
        kivwb::Area area = range();
        // The sums are signed and 64 bits wide, because a negative offset added to an unsigned
        // 32-bit row would wrap round to a huge row. Rows and columns count from 1, and a range of
        // 3 rows moved to row 10 ends at 10 + 3 - 1 = 12.
        const std::int64_t row = std::int64_t(area.firstRow) + rows;
        const std::int64_t column = std::int64_t(area.firstColumn) + columns;
        if (row < 1 || column < 1 || row + area.rows - 1 > kivwb::MaxRows ||
            column + area.columns - 1 > kivwb::MaxColumns)
          throw KivExcelAutomationError(KivExcelUnspecified, "offset beyond the sheet");
        area.firstRow = std::uint32_t(row);
        area.firstColumn = std::uint32_t(column);
        range_ = area;
      },
      KivExcelConnectionError());
}

std::int32_t XLSInstance::getNbRows() {
  return translated([&] { return std::int32_t(range().rows); }, cannotRead());
}
std::int32_t XLSInstance::getNbColumns() {
  return translated([&] { return std::int32_t(range().columns); }, cannotRead());
}
std::int32_t XLSInstance::getFirstColumn() {
  return translated([&] { return std::int32_t(range().firstColumn); }, cannotRead());
}
std::int32_t XLSInstance::getFirstRow() {
  return translated([&] { return std::int32_t(range().firstRow); }, cannotRead());
}

// Row and column count from 0 inside the range. Negative values are refused before the casts,
// which would turn them into very large unsigned positions.
CellValue XLSInstance::fetch(std::int32_t row, std::int32_t column, bool checkError) {
  const kivwb::Area& area = range();
  if (row < 0 || column < 0) throw KivExcelAutomationError(KivExcelUnspecified, "cell before the range");
  CellValue cell = workbook_->cell(area, std::uint32_t(row), std::uint32_t(column));
  // The position thrown is relative to the range; the data source's guarded() moves it to the
  // sheet's own rows and columns.
  if (checkError && checkCellErrors_ && cell.kind == CellKind::Error) throw KivExcelCellErrorException(row, column);
  return cell;
}

bool XLSInstance::isError(std::int32_t row, std::int32_t column) {
  // The test is switched off here, since otherwise asking whether a cell holds an error would
  // throw for exactly the cells that do.
  return fetch(row, column, false).kind == CellKind::Error;
}
bool XLSInstance::isNumber(std::int32_t row, std::int32_t column) {
  return fetch(row, column, true).kind == CellKind::Number;
}
bool XLSInstance::isText(std::int32_t row, std::int32_t column) {
  return fetch(row, column, true).kind == CellKind::Text;
}

std::string XLSInstance::toText(const CellValue& cell, std::int32_t, std::int32_t) const {
  // An error value has no text (the cells of a range without formulas are not tested for errors).
  if (cell.kind == CellKind::Error) throw KivExcelAutomationError(KivExcelTypeMismatch, "Type mismatch");
  return cell.toText();
}

// An empty cell counts as 0 and a boolean gives its stored number. An error value, or a text that
// is no number, ends in the type mismatch at the bottom.
KivNum XLSInstance::toNum(const CellValue& cell, std::int32_t, std::int32_t) const {
  switch (cell.kind) {
    case CellKind::Empty:
      return 0;
    case CellKind::Number:
    case CellKind::Boolean:
      return cell.number;
    case CellKind::Text: {
      // A text converts when it is a number and nothing else.
      const char* begin = cell.text.data();
      const char* end = begin + cell.text.size();
      while (begin < end && *begin == ' ') ++begin;
      while (end > begin && end[-1] == ' ') --end;
      // std::from_chars ignores the locale and does not skip leading spaces, hence the trimming
      // above. " 12 " gives 12, while "12 kg" stops before the end and is refused, as is a text of
      // spaces only.
      double value = 0;
      const auto result = std::from_chars(begin, end, value);
      if (begin != end && result.ec == std::errc() && result.ptr == end) return value;
      break;
    }
    case CellKind::Error:
      break;
  }
  throw KivExcelAutomationError(KivExcelTypeMismatch, "Type mismatch");
}

KivInt XLSInstance::toInt(const CellValue& cell, std::int32_t row, std::int32_t column) const {
  const KivNum x = toNum(cell, row, column);
  // 3.0 passes as 3, but 2.5 has the floor 2, which is not equal to it, and is refused. The range
  // is tested before the cast, which is undefined for values that do not fit; written as a negated
  // condition, the test refuses NaN as well. The upper bound is exclusive because 2 to the power
  // 63 is itself one too many.
  const KivNum whole = std::floor(x);
  // The integer part must read back as the same number (and lie in the 64-bit range).
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) || KivNum(KivInt(whole)) != x)
    throw KivExcelBadFormatException(row, column, 0);
  return KivInt(whole);
}

std::string XLSInstance::getString(std::int32_t row, std::int32_t column) {
  return translated([&] { return toText(fetch(row, column, true), row, column); }, KivExcelConnectionError());
}

KivNum XLSInstance::getNum(std::int32_t row, std::int32_t column) {
  return translated([&] { return toNum(fetch(row, column, true), row, column); }, KivExcelConnectionError());
}

// A text that is no number leaves here as KivWrongUsage, whereas getNum reports the same cell as
// KivExcelConnectionError. A fraction keeps its KivExcelBadFormatException.
KivInt XLSInstance::getInt(std::int32_t row, std::int32_t column) {
  return translated([&] { return toInt(fetch(row, column, true), row, column); }, cannotRead());
}

void XLSInstance::putCell(std::int32_t row, std::int32_t column, CellValue value) {
  translated(
      [&] {
        // Works on a copy, so the current range stays selected after the write. The position is
        // held against the limits of the sheet, not against the size of the range.
        kivwb::Area cell = range();
        const std::int64_t r = std::int64_t(cell.firstRow) + row;
        const std::int64_t c = std::int64_t(cell.firstColumn) + column;
        if (row < 0 || column < 0 || r > kivwb::MaxRows || c > kivwb::MaxColumns)
          throw KivExcelAutomationError(KivExcelUnspecified, "cell beyond the sheet");
        cell.firstRow = std::uint32_t(r);
        cell.firstColumn = std::uint32_t(c);
        // The area shrinks to one cell to match the single value passed to write().
        cell.rows = cell.columns = 1;
        workbook_->write(cell, {std::move(value)});
      },
      KivExcelConnectionError());
}

void XLSInstance::putString(std::int32_t row, std::int32_t column, const char* text) {
  putCell(row, column, CellValue::ofText(text != nullptr ? text : ""));
}
void XLSInstance::putNum(std::int32_t row, std::int32_t column, KivNum value) {
  putCell(row, column, CellValue::ofNumber(value));
}
void XLSInstance::putInt(std::int32_t row, std::int32_t column, KivInt value) {
  putCell(row, column, CellValue::ofNumber(KivNum(value)));
}

void XLSInstance::save() {
  // Tested outside translated(), so the caller gets the read-only error itself and not a
  // connection error. A read-only workbook that was allowed at opening accepts writes in memory
  // and is refused only here.
  if (workbook_->isReadOnly()) throw KivExcelReadOnlyError();
  translated([&] { workbook_->save(); }, KivExcelConnectionError());
}

// ---- the spreadsheet ------------------------------------------------------------------------------

KivExcelSpreadsheetI::~KivExcelSpreadsheetI() = default;

XLSSpreadsheet::XLSSpreadsheet(const char* fileName, bool readOnlyAllowed)
    : instance_(std::make_unique<XLSInstance>(fileName, readOnlyAllowed)) {}
XLSSpreadsheet::~XLSSpreadsheet() = default;

void XLSSpreadsheet::setRange(const char* text) { instance_->setRange(text); }
void XLSSpreadsheet::offsetRange(std::int32_t rows, std::int32_t columns) { instance_->offsetRange(rows, columns); }
std::int32_t XLSSpreadsheet::getNbRows() { return instance_->getNbRows(); }
std::int32_t XLSSpreadsheet::getNbColumns() { return instance_->getNbColumns(); }
std::int32_t XLSSpreadsheet::getFirstColumn() { return instance_->getFirstColumn(); }
std::int32_t XLSSpreadsheet::getFirstRow() { return instance_->getFirstRow(); }
bool XLSSpreadsheet::isNumber(std::int32_t row, std::int32_t column) { return instance_->isNumber(row, column); }
bool XLSSpreadsheet::isText(std::int32_t row, std::int32_t column) { return instance_->isText(row, column); }
bool XLSSpreadsheet::isError(std::int32_t row, std::int32_t column) { return instance_->isError(row, column); }
std::string XLSSpreadsheet::getString(std::int32_t row, std::int32_t column) {
  return instance_->getString(row, column);
}
KivNum XLSSpreadsheet::getNum(std::int32_t row, std::int32_t column) { return instance_->getNum(row, column); }
KivInt XLSSpreadsheet::getInt(std::int32_t row, std::int32_t column) { return instance_->getInt(row, column); }
std::vector<KivInt> XLSSpreadsheet::getIntBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) {
  return instance_->getIntBlock(env, columns, rows);
}
std::vector<KivNum> XLSSpreadsheet::getNumBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) {
  return instance_->getNumBlock(env, columns, rows);
}
std::vector<KivSymbolI*> XLSSpreadsheet::getSymbolBlock(KivEnvI* env, std::int32_t columns, std::int32_t rows) {
  return instance_->getSymbolBlock(env, columns, rows);
}
void XLSSpreadsheet::readTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) {
  instance_->readTuples(tuples, columns, rows);
}
void XLSSpreadsheet::writeTuples(KivTupleCollectionI* tuples, std::int32_t columns, std::int32_t rows) {
  instance_->writeTuples(tuples, columns, rows);
}
void XLSSpreadsheet::putSymbolBlock(KivEnvI* env, const std::vector<const char*>& values, std::int32_t, std::int32_t) {
  // The two sizes are ignored in all three block writes: putValues works from the current range,
  // so setRange must have been called before.
  instance_->putBlock(env, values, [](const char* text) { return CellValue::ofText(text != nullptr ? text : ""); });
}
void XLSSpreadsheet::putNumBlock(KivEnvI* env, const std::vector<KivNum>& values, std::int32_t, std::int32_t) {
  instance_->putBlock(env, values, [](KivNum value) { return CellValue::ofNumber(value); });
}
void XLSSpreadsheet::putIntBlock(KivEnvI* env, const std::vector<KivInt>& values, std::int32_t, std::int32_t) {
  instance_->putBlock(env, values, [](KivInt value) { return CellValue::ofNumber(KivNum(value)); });
}
void XLSSpreadsheet::putString(std::int32_t row, std::int32_t column, const char* text) {
  instance_->putString(row, column, text);
}
void XLSSpreadsheet::putNum(std::int32_t row, std::int32_t column, KivNum value) {
  instance_->putNum(row, column, value);
}
void XLSSpreadsheet::putInt(std::int32_t row, std::int32_t column, KivInt value) {
  instance_->putInt(row, column, value);
}
void XLSSpreadsheet::save() { instance_->save(); }

// The caller receives the sheet with one reference already counted and must give it up with
// dropRef(). If opening the workbook throws, no object is left behind.
KivExcelSpreadsheetI* KivExcelSheetFactory::create(const char* fileName, bool readOnlyAllowed) {
  KivExcelSpreadsheetI* sheet = new XLSSpreadsheet(fileName, readOnlyAllowed);
  sheet->addRef();
  return sheet;
}
