// A workbook file of the Office Open XML spreadsheet format (.xlsx) opened for reading and writing
// cells. Parts the caller does not change are kept as they are; saving writes a new archive beside
// the file and renames it over the file, so that a failure leaves the old workbook whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivwb {

// Why an operation failed.
enum class ErrorCode : int {
  Open = 1,           // the file cannot be opened as an archive (missing, unreadable, not a ZIP)
  Damaged = 2,        // a part is missing, too large or not well-formed, or its content is impossible
  Write = 3,          // the new archive could not be written or renamed
  UnknownRange = 4,   // a range text that names no range of the workbook
  Discontiguous = 5,  // a range text or defined name of more than one block
};

class WorkbookError : public std::runtime_error {
public:
  WorkbookError(ErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
  ErrorCode code() const { return code_; }

private:
  ErrorCode code_;
};

enum class CellKind : std::uint8_t { Empty, Number, Text, Boolean, Error };

// One cell's value: numbers (dates are numbers: day serials of the workbook's date system, marked
// with `date`), texts, booleans (number 1 or 0) and error values (their text, such as "#DIV/0!").
struct CellValue {
  CellKind kind = CellKind::Empty;
  bool date = false;
  double number = 0.0;
  std::string text;

  static CellValue ofNumber(double value) {
    CellValue cell;
    cell.kind = CellKind::Number;
    cell.number = value;
    return cell;
  }
  static CellValue ofText(std::string value) {
    CellValue cell;
    cell.kind = CellKind::Text;
    cell.text = std::move(value);
    return cell;
  }
  // The cell as text: numbers in their shortest exact form, dates as "2024-01-31" (with
  // " 13:45:00" when they carry a time of day), booleans "TRUE" / "FALSE", texts and errors as they are.
  std::string toText() const;
};

// A rectangle of one sheet; rows and columns count from 1.
struct Area {
  std::size_t sheet = 0;
  std::uint32_t firstRow = 1;
  std::uint32_t firstColumn = 1;
  std::uint32_t rows = 1;
  std::uint32_t columns = 1;
  std::size_t cells() const { return std::size_t(rows) * columns; }
};

inline constexpr std::uint32_t MaxRows = 1048576;
inline constexpr std::uint32_t MaxColumns = 16384;

class Workbook {
public:
  // Opens the archive and reads the workbook part, its relationships, the shared strings and the
  // styles; sheets are read when first used. WorkbookError Open or Damaged.
  explicit Workbook(const std::string& path);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  const std::string& path() const;
  // True when the file cannot be written, or another program holds it open (its lock file lies
  // beside it).
  bool isReadOnly() const;
  std::size_t sheetCount() const;
  const std::string& sheetName(std::size_t sheet) const;

  // The area of a range text: "Sheet1!A1:C10", "'My sheet'!$B$2", "A1:C3" (on the active sheet),
  // whole columns "A:C" or rows "2:5", or a defined name ("prices", "Sheet1!prices"); names and
  // sheet names compare without regard to case. UnknownRange, Discontiguous, or Damaged when the
  // sheet cannot be read.
  Area resolve(std::string_view text);
  // Whether any cell of the area holds a formula.
  bool hasFormula(const Area& area);
  // The cell at the offsets from the area's top-left cell (counted from 0).
  CellValue cell(const Area& area, std::uint32_t row, std::uint32_t column);
  // Every cell of the area, row by row, with its position in that order.
  void read(const Area& area, const std::function<void(std::size_t, const CellValue&)>& visit);
  // Stores the values in the area's cells row by row; cells after the last value are cleared.
  // A cell keeps its style; a formula it held is gone. More values than cells: Damaged is not
  // raised, the surplus is ignored.
  void write(const Area& area, const std::vector<CellValue>& values);
  // Writes the changed parts into a new archive that replaces the file. WorkbookError Write.
  void save();

  // The largest part, unpacked, that is read (256 MiB unless set), and the most that the parts read
  // from one workbook may unpack to together (512 MiB unless set): guards against archives that
  // unpack to gigabytes. A part beyond either, or one for which memory runs out, is Damaged.
  static void setPartSizeLimit(std::uint64_t bytes);
  static void setArchiveSizeLimit(std::uint64_t bytes);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The shortest decimal text that reads back as the same double ("12", "2.5", "1E+20" style not used:
// "1e+20").
std::string formatNumber(double value);

}  // namespace kivwb
