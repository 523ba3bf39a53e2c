// The errors of the spreadsheet connector: cell errors with their position (row and column, offsets
// in the current range until the data source makes them sheet positions), access and read-only
// errors, and the failures of the workbook layer that are no modelling exceptions.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "kiv/exception.h"

class KivExcelException : public KivException {
public:
  KivExcelException(KivInt row, KivInt column) : row_(row), column_(column) {}
  KivExcelException(const KivExcelException& other);
  KivExcelException& operator=(const KivExcelException& other);
  ~KivExcelException() override;

  KivInt getRow() const { return row_; }
  KivInt getColumn() const { return column_; }
  // The data source moves the position from the range onto the sheet.
  void moveBy(KivInt rows, KivInt columns) {
    row_ += rows;
    column_ += columns;
  }
  // "Excel column: " column " row: " row and what the class says, with a line end.
  const char* getMessage() const override;
  void print(std::ostream& os) const override;

protected:
  virtual void describe(std::ostream& os) const;

private:
  KivInt row_;
  KivInt column_;
  mutable std::string text_;
};

// " bad format, expected an long value" (0), "... an float value" (1).
class KivExcelBadFormatException : public KivExcelException {
public:
  KivExcelBadFormatException(KivInt row, KivInt column, std::int32_t expectedType)
      : KivExcelException(row, column), expectedType_(expectedType) {}
  ~KivExcelBadFormatException() override;
  std::int32_t getExpectedType() const { return expectedType_; }
  // "long" for 0, "float" for 1, "?" otherwise.
  const char* getExpectedTypeName() const;

protected:
  void describe(std::ostream& os) const override;

private:
  std::int32_t expectedType_;
};

// " contains an error".
class KivExcelCellErrorException : public KivExcelException {
public:
  using KivExcelException::KivExcelException;
  ~KivExcelCellErrorException() override;

protected:
  void describe(std::ostream& os) const override;
};

// " not enough memory to perform operation".
class KivExcelNotEnoughMemoryException : public KivExcelException {
public:
  using KivExcelException::KivExcelException;
  ~KivExcelNotEnoughMemoryException() override;

protected:
  void describe(std::ostream& os) const override;
};

// "Problem accessing the Excel file".
class KivExcelConnectionError : public KivException {
public:
  KivExcelConnectionError();
  ~KivExcelConnectionError() override;
};

// "Error: The file is readonly."
class KivExcelReadOnlyError : public KivException {
public:
  KivExcelReadOnlyError();
  ~KivExcelReadOnlyError() override;
};

// A failure of the workbook layer that the connector does not translate (opening a workbook, the
// tests of a cell): a code and its description. It is no modelling exception and reaches the
// runner as an unexpected one.
class KivExcelAutomationError : public std::exception {
public:
  KivExcelAutomationError(std::int32_t code, std::string meaning) : code_(code), meaning_(std::move(meaning)) {}
  std::int32_t getCode() const { return code_; }
  const std::string& getMeaning() const { return meaning_; }
  const char* what() const noexcept override { return meaning_.c_str(); }

private:
  std::int32_t code_;
  std::string meaning_;
};
