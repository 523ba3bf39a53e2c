#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "xod/dbaccess.h"

XodStatement::XodStatement(XodDbms* dbms) : dbms_(dbms) {}

XodStatement::~XodStatement() { release(); }

void XodStatement::release() {
  if (handle_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  handle_ = nullptr;
}

bool XodStatement::alive(const char* operation) {
  if (handle_ != nullptr) return true;
  if (!hasError()) setError(-1, "the statement is not open", operation);
  return false;
}

void XodStatement::parse(const char* text) {
  if (!alive("parse")) return;
  statementText_ = text;
  parsed_ = check(SQLPrepare(handle_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS), SQL_HANDLE_STMT,
                  handle_, "parse");
}

int XodStatement::parameterCount() {
  if (!alive("parameters") || !parsed_) return 0;
  SQLSMALLINT count = 0;
  if (!check(SQLNumParams(handle_, &count), SQL_HANDLE_STMT, handle_, "parameters")) return 0;
  return count;
}

void XodStatement::bindParameter(int position, int type) {
  if (position < 0) {
    setError(-1, "negative parameter position", "bind");
    return;
  }
  if (type != XodInteger && type != XodReal && type != XodText) {
    setError(-1, "unsupported parameter type " + std::to_string(type), "bind");
    return;
  }
  if (std::size_t(position) >= parameters_.size()) parameters_.resize(position + 1);
  parameters_[position].type = type;
}

int XodStatement::parameterType(int position) const {
  return position >= 0 && std::size_t(position) < parameters_.size() ? parameters_[position].type : 0;
}

void XodStatement::setArraySize(int rows) { arraySize_ = std::max(rows, 1); }

XodStatement::Parameter* XodStatement::parameterAt(int position, int row) {
  if (position < 0 || std::size_t(position) >= parameters_.size() || parameters_[position].type == 0) {
    setError(-1, "parameter " + std::to_string(position + 1) + " is not bound", "parameter value");
    return nullptr;
  }
  if (row < 0 || row >= arraySize_) {
    setError(-1, "parameter row " + std::to_string(row) + " is outside the array", "parameter value");
    return nullptr;
  }
  Parameter& parameter = parameters_[position];
  const std::size_t rows = std::size_t(arraySize_);
  if (parameter.lengths.size() < rows) {
    parameter.lengths.resize(rows, 0);
    if (parameter.type == XodInteger) parameter.ints.resize(rows);
    if (parameter.type == XodReal) parameter.reals.resize(rows);
    if (parameter.type == XodText) parameter.texts.resize(rows);
  }
  return &parameter;
}

// A value of another type than the bound one is converted to it.
void XodStatement::setParameterValue(std::int64_t value, int position, int row) {
  Parameter* parameter = parameterAt(position, row);
  if (parameter == nullptr) return;
  if (parameter->type == XodInteger) parameter->ints[row] = value;
  if (parameter->type == XodReal) parameter->reals[row] = double(value);
  if (parameter->type == XodText) parameter->texts[row] = std::to_string(value);
}

void XodStatement::setParameterValue(double value, int position, int row) {
  Parameter* parameter = parameterAt(position, row);
  if (parameter == nullptr) return;
  if (parameter->type == XodReal) parameter->reals[row] = value;
  if (parameter->type == XodInteger) parameter->ints[row] = std::int64_t(value);
  if (parameter->type == XodText) parameter->texts[row] = std::to_string(value);
}

void XodStatement::setParameterValue(const char* value, int position, int row) {
  Parameter* parameter = parameterAt(position, row);
  if (parameter == nullptr) return;
  if (parameter->type != XodText) {
    setError(-1, "a text for the numeric parameter " + std::to_string(position + 1), "parameter value");
    return;
  }
  parameter->texts[row] = value != nullptr ? value : "";
}

// Binds the parameters column-wise for the first rows of their arrays.
bool XodStatement::bindRows(int rows) {
  for (std::size_t k = 0; k < parameters_.size(); ++k) {
    Parameter& parameter = parameters_[k];
    if (parameter.type == 0 || parameter.lengths.size() < std::size_t(rows)) {
      setError(-1, "parameter " + std::to_string(k + 1) + " has no value", "execute");
      return false;
    }
    const SQLUSMALLINT number = SQLUSMALLINT(k + 1);
    auto* lengths = reinterpret_cast<SQLLEN*>(parameter.lengths.data());
    SQLRETURN result;
    if (parameter.type == XodInteger) {
      std::fill_n(lengths, rows, 0);
      result = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                parameter.ints.data(), 0, lengths);
    } else if (parameter.type == XodReal) {
      std::fill_n(lengths, rows, 0);
      result = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                parameter.reals.data(), 0, lengths);
    } else {
      std::size_t width = 1;
      for (int r = 0; r < rows; ++r) width = std::max(width, parameter.texts[r].size() + 1);
      parameter.textBuffer.assign(width * rows, '\0');
      for (int r = 0; r < rows; ++r) {
        std::memcpy(parameter.textBuffer.data() + width * r, parameter.texts[r].data(), parameter.texts[r].size());
        lengths[r] = SQLLEN(parameter.texts[r].size());
      }
      result = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, width - 1, 0,
                                parameter.textBuffer.data(), SQLLEN(width), lengths);
    }
    if (!check(result, SQL_HANDLE_STMT, handle_, "bind")) return false;
  }
  return true;
}

void XodStatement::execute(int* processedRows, int rowCount) {
  if (!alive("execute")) return;
  if (!parsed_) {
    setError(-1, "no statement is parsed", "execute");
    return;
  }
  const int rows = rowCount < 0 ? 1 : std::min(rowCount, arraySize_);
  if (processedRows != nullptr) *processedRows = 0;
  if (rows == 0) return;
  // The attributes change only between executions (never while a cursor is open).
  SQLFreeStmt(handle_, SQL_CLOSE);
  if (!processedBound_) {
    SQLSetStmtAttr(handle_, SQL_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<SQLULEN*>(&processed_), 0);
    processedBound_ = true;
  }
  bool arrays = false;
  if (rows != paramsetSize_)
    arrays =
        SQL_SUCCEEDED(SQLSetStmtAttr(handle_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0));
  else
    arrays = true;
  if (arrays) paramsetSize_ = rows;
  processed_ = 0;
  if (arrays) {
    if (bindRows(rows) && check(SQLExecute(handle_), SQL_HANDLE_STMT, handle_, "execute"))
      if (processedRows != nullptr) *processedRows = rows > 1 ? int(processed_) : 1;
  } else {
    // A driver without parameter arrays: one execution per row, the values moved to row 0.
    for (int r = 0; r < rows; ++r) {
      for (Parameter& parameter : parameters_) {
        if (r == 0 || parameter.lengths.empty()) continue;
        if (parameter.type == XodInteger) parameter.ints[0] = parameter.ints[r];
        if (parameter.type == XodReal) parameter.reals[0] = parameter.reals[r];
        if (parameter.type == XodText) parameter.texts[0].swap(parameter.texts[r]);
      }
      SQLFreeStmt(handle_, SQL_CLOSE);
      if (!bindRows(1) || !check(SQLExecute(handle_), SQL_HANDLE_STMT, handle_, "execute")) return;
      if (processedRows != nullptr) *processedRows = r + 1;
    }
  }
  columns_ = -1;
}

void XodStatement::executeText(const char* text) {
  if (!alive("execute")) return;
  statementText_ = text;
  check(SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS), SQL_HANDLE_STMT, handle_,
        "execute");
  columns_ = -1;
}

bool XodStatement::fetch() {
  if (!alive("fetch")) return false;
  const SQLRETURN result = SQLFetch(handle_);
  if (result == SQL_NO_DATA) return false;
  return check(result, SQL_HANDLE_STMT, handle_, "fetch");
}

int XodStatement::columnCount() {
  if (columns_ >= 0) return columns_;
  if (!alive("columns")) return 0;
  SQLSMALLINT count = 0;
  if (!check(SQLNumResultCols(handle_, &count), SQL_HANDLE_STMT, handle_, "columns")) return 0;
  columns_ = count;
  return columns_;
}

std::int64_t XodStatement::intValue(int column, bool& isNull) {
  isNull = false;
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  if (!alive("read") || !check(SQLGetData(handle_, SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &value, 0, &indicator),
                               SQL_HANDLE_STMT, handle_, "read integer"))
    return 0;
  isNull = indicator == SQL_NULL_DATA;
  return isNull ? 0 : value;
}

double XodStatement::realValue(int column, bool& isNull) {
  isNull = false;
  double value = 0;
  SQLLEN indicator = 0;
  if (!alive("read") || !check(SQLGetData(handle_, SQLUSMALLINT(column + 1), SQL_C_DOUBLE, &value, 0, &indicator),
                               SQL_HANDLE_STMT, handle_, "read real"))
    return 0;
  isNull = indicator == SQL_NULL_DATA;
  return isNull ? 0.0 : value;
}

std::string XodStatement::stringValue(int column, bool& isNull) {
  isNull = false;
  std::string text;
  if (!alive("read")) return text;
  char chunk[512];
  // A long text comes in pieces: each call answers the next one.
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN result = SQLGetData(handle_, SQLUSMALLINT(column + 1), SQL_C_CHAR, chunk, sizeof chunk, &indicator);
    if (result == SQL_NO_DATA) break;
    if (!check(result, SQL_HANDLE_STMT, handle_, "read text")) return std::string();
    if (indicator == SQL_NULL_DATA) {
      isNull = true;
      return std::string();
    }
    const bool truncated = indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof chunk);
    text.append(chunk, truncated ? sizeof chunk - 1 : std::size_t(indicator));
    if (result == SQL_SUCCESS || !truncated) break;
  }
  return text;
}
