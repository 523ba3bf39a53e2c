// The database access layer: connections (XodDbms) and statements (XodStatement) over unixODBC.
// Every operation records its outcome in the object's error state (XodErrorState) instead of
// throwing; the caller looks at the state after each call.
//
// Connection kinds and the ODBC connection strings they become (kind compared ignoring case):
//   "sqlite"      the embedded default. The connection string is the name of a database file
//                 (created when missing), or ODBC attributes when it holds '='. It becomes
//                 "DRIVER=<sqlite driver>;Database=<file>" (attributes: "DRIVER=<sqlite driver>;<string>").
//   "postgresql"  (also "postgres") ODBC attributes of the PostgreSQL driver, such as
//                 "Server=127.0.0.1;Port=5432;Database=db;Uid=user;Pwd=secret"; it becomes
//                 "DRIVER=<postgresql driver>;<string>".
//   "odbc"        a complete ODBC connection string ("DSN=name;..." or "DRIVER=...;..."), passed on
//                 unchanged; so is the Access form "DRIVER={Microsoft Access Driver ...};DBQ=...",
//                 which fails here with the driver manager's error unless such a driver is installed.
//   "mssql"       "DRIVER={ODBC Driver 18 for SQL Server};<string>" unless the string names its own
//                 DRIVER or DSN.
//   other kinds   refused: the connection's error state holds "unsupported connection kind".
// <sqlite driver> is the file found at build time (libsqlite3odbc.so), the environment variable
// XOD_SQLITE_DRIVER, or else the registered name "SQLite3"; <postgresql driver> likewise
// psqlodbcw.so, XOD_POSTGRESQL_DRIVER or "PostgreSQL Unicode". Braces around a driver path let it
// hold ';'.
//
// A password given as PWD=... or Password=... never leaves this layer: error texts and
// connection strings shown to users go through XodMaskPassword.
//
// Type codes of parameters and columns: 6 integer (64-bit), 7 real (double), 8 text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum XodType : int { XodInteger = 6, XodReal = 7, XodText = 8 };

// The ODBC information code for transaction capability, as getInfo takes it.
inline constexpr int XodInfoTransactionCapable = 46;

// The connection string with the values of PWD and Password replaced by "***".
std::string XodMaskPassword(const std::string& text);

// The ODBC connection string of a kind (see above); false with a message for a kind not served.
bool XodConnectionString(const std::string& kind, const std::string& connection, std::string& out, std::string& error);

// The process-wide driver state: made once before the first connection (the product text names the
// program in the driver manager's trace).
class XodDriver {
public:
  static XodDriver& getDriver(const char* product);
  const char* product() const { return product_.c_str(); }

private:
  std::string product_;
};

class XodErrorState {
public:
  bool hasError() const { return hasError_; }
  long errorCode() const { return errorCode_; }
  const char* errorText() const { return errorText_.c_str(); }
  const char* errorContext() const { return errorContext_.c_str(); }
  // The statement text the error concerns; null when none.
  const char* statementText() const { return statementText_.empty() ? nullptr : statementText_.c_str(); }
  void clearError();
  // Records an error of this layer (not of the driver).
  void setError(long code, const std::string& text, const std::string& context);

protected:
  XodErrorState() = default;
  ~XodErrorState() = default;
  // Records the driver's diagnostics of a failed call on the handle: SQLSTATE and native code in the
  // context, the messages (password masked) in the text.
  void takeDiagnostics(short handleType, void* handle, const char* operation);
  // Records the outcome of an ODBC call: true when it succeeded.
  bool check(short result, short handleType, void* handle, const char* operation);

  std::string statementText_;

private:
  bool hasError_ = false;
  long errorCode_ = 0;
  std::string errorText_;
  std::string errorContext_;
};

class XodStatement;

// One connection. Created by XodAllocConnect; deleting it (or release) disconnects.
class XodDbms : public XodErrorState {
public:
  ~XodDbms();
  XodDbms(const XodDbms&) = delete;
  XodDbms& operator=(const XodDbms&) = delete;

  // The kind of the connection: "sqlite", "postgresql", "odbc" or "mssql".
  const char* kindName() const { return kind_.c_str(); }
  // A new statement on this connection (its own error state tells whether it could be made).
  std::unique_ptr<XodStatement> newStatement();
  // No statement option is needed by the drivers served here.
  bool hasStatementOption() const { return false; }
  // Read statements of "odbc" connections: forward-only cursors.
  void prepareOdbcStatement(XodStatement& statement, int options);
  // SQLGetInfo for integer information (the transaction capability, code 46); the buffer takes a
  // text answer.
  void getInfo(int code, int* value, char* buffer, int bufferSize);
  // Transaction control. word names the statement kind in error contexts.
  void disableAutoCommit(XodStatement* statement, const char* word);
  bool isTransactional() const { return transactional_; }
  void beginTransaction(XodStatement* statement, const char* word);
  void commit(XodStatement* statement, const char* word);
  void rollback(XodStatement* statement, const char* word);
  // Disconnects and frees the handles; later operations fail.
  void release();

private:
  friend XodDbms* XodAllocConnect(const char* kind, const char* connection);
  friend class XodStatement;
  XodDbms() = default;
  void endTransaction(bool commit, XodStatement* statement, const char* word);

  void* environment_ = nullptr;
  void* connection_ = nullptr;
  bool connected_ = false;
  bool transactional_ = false;
  std::string kind_;
};

// Connects; never null: a failure is in the returned object's error state. The caller owns it.
XodDbms* XodAllocConnect(const char* kind, const char* connection);

// One statement: a query that is read row by row, or a statement with parameters run once or for
// arrays of parameter rows.
class XodStatement : public XodErrorState {
public:
  ~XodStatement();
  XodStatement(const XodStatement&) = delete;
  XodStatement& operator=(const XodStatement&) = delete;

  XodDbms& connection() const { return *dbms_; }
  void setMssqlOption(bool) {}
  void setStatementOption(bool) {}
  // Rows the driver may fetch per request: a hint that the drivers served here take from their
  // own settings; recorded only.
  void setFetchSize(int rows) { fetchSize_ = rows; }
  int fetchSize() const { return fetchSize_; }

  // Prepares a statement with '?' placeholders.
  void parse(const char* text);
  int parameterCount();
  // Declares placeholder position (0-based) of the type code.
  void bindParameter(int position, int type);
  int parameterType(int position) const;
  // Rows of parameter values per execution (at least 1).
  void setArraySize(int rows);
  int arraySize() const { return arraySize_; }
  // Stores the value of a placeholder in a row (0-based) of the parameter arrays.
  void setParameterValue(std::int64_t value, int position, int row);
  void setParameterValue(double value, int position, int row);
  void setParameterValue(const char* value, int position, int row);
  // Runs the parsed statement for rows 0..rowCount-1 of the parameters (rowCount -1: row 0 only);
  // processedRows receives the rows the driver processed.
  void execute(int* processedRows, int rowCount);
  // Runs a statement without parameters.
  void executeText(const char* text);

  // The next row of the result; false at the end (or on an error).
  bool fetch();
  int columnCount();
  // The value of a column of the current row, read once each and from left to right; isNull tells
  // a null column (the value is then 0, 0.0 or empty).
  std::int64_t intValue(int column, bool& isNull);
  double realValue(int column, bool& isNull);
  std::string stringValue(int column, bool& isNull);
  // Frees the handle; later operations fail.
  void release();

private:
  friend class XodDbms;
  explicit XodStatement(XodDbms* dbms);
  struct Parameter {
    int type = 0;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::vector<long> lengths;  // the indicator array handed to the driver (SQLLEN is long here)
    std::vector<char> textBuffer;
  };
  Parameter* parameterAt(int position, int row);
  bool bindRows(int rows);
  bool alive(const char* operation);

  XodDbms* dbms_;
  void* handle_ = nullptr;
  int fetchSize_ = 1;
  int arraySize_ = 1;
  int columns_ = -1;
  bool parsed_ = false;
  std::vector<Parameter> parameters_;
  int paramsetSize_ = 1;
  bool processedBound_ = false;
  unsigned long processed_ = 0;  // SQLULEN, where the driver counts the parameter rows done
};
