/*
 * Builds the messages of the spreadsheet errors. An error tied to a cell carries its row and
 * column: getMessage() calls print(), which writes the position and lets the subclass add its
 * reason through describe(). The connection and read-only errors derive straight from KivException
 * with a fixed text, so a handler for KivExcelException does not see them.
 */
#include "kivqel/excel_exceptions.h"

#include <ostream>
#include <sstream>

KivExcelException::KivExcelException(const KivExcelException& other)
    : KivException(other), row_(other.row_), column_(other.column_) {}

KivExcelException& KivExcelException::operator=(const KivExcelException& other) {
  KivException::operator=(other);
  row_ = other.row_;
  column_ = other.column_;
  text_.clear();
  return *this;
}

KivExcelException::~KivExcelException() = default;

void KivExcelException::describe(std::ostream&) const {}

void KivExcelException::print(std::ostream& os) const {
  os << "Excel column: " << column_ << " row: " << row_;
  describe(os);
  os << '\n';
}

// The text is rebuilt on each call, so it shows a position moved since the last one. It is kept in
// text_ because the returned pointer must outlive this function; the next call or an assignment
// invalidates it.
const char* KivExcelException::getMessage() const {
  std::ostringstream text;
  print(text);
  text_ = text.str();
  return text_.c_str();
}

KivExcelBadFormatException::~KivExcelBadFormatException() = default;

const char* KivExcelBadFormatException::getExpectedTypeName() const {
  return expectedType_ == 0 ? "long" : expectedType_ == 1 ? "float" : "?";
}

void KivExcelBadFormatException::describe(std::ostream& os) const {
  os << " bad format, expected an " << (expectedType_ == 0 ? "long" : expectedType_ == 1 ? "float" : "") << " value";
}

KivExcelCellErrorException::~KivExcelCellErrorException() = default;

void KivExcelCellErrorException::describe(std::ostream& os) const { os << " contains an error"; }

KivExcelNotEnoughMemoryException::~KivExcelNotEnoughMemoryException() = default;

void KivExcelNotEnoughMemoryException::describe(std::ostream& os) const {
  os << " not enough memory to perform operation";
}

KivExcelConnectionError::KivExcelConnectionError() : KivException("Problem accessing the Excel file") {}
KivExcelConnectionError::~KivExcelConnectionError() = default;

KivExcelReadOnlyError::KivExcelReadOnlyError() : KivException("Error: The file is readonly.") {}
KivExcelReadOnlyError::~KivExcelReadOnlyError() = default;
