#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "xod/dbaccess.h"

static_assert(sizeof(SQLLEN) == sizeof(long) && sizeof(SQLULEN) == sizeof(unsigned long),
              "the parameter indicators and counts are held as long");

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The driver of a kind: the environment variable, the file found at build time, the registered name.
std::string driverOf(const char* variable, const char* builtIn, const char* registered) {
  const char* chosen = std::getenv(variable);
  if (chosen == nullptr || *chosen == '\0') chosen = builtIn != nullptr ? builtIn : registered;
  return std::string("{") + chosen + "}";
}

#ifdef XOD_SQLITE_DRIVER_DEFAULT
constexpr const char* SqliteDriver = XOD_SQLITE_DRIVER_DEFAULT;
#else
constexpr const char* SqliteDriver = nullptr;
#endif
#ifdef XOD_POSTGRESQL_DRIVER_DEFAULT
constexpr const char* PostgresqlDriver = XOD_POSTGRESQL_DRIVER_DEFAULT;
#else
constexpr const char* PostgresqlDriver = nullptr;
#endif

bool namesDriver(const std::string& connection) {
  const std::string text = lower(connection);
  return text.rfind("driver=", 0) == 0 || text.rfind("dsn=", 0) == 0 || text.find(";driver=") != std::string::npos ||
         text.find(";dsn=") != std::string::npos;
}

}  // namespace

// ---- connection strings ----------------------------------------------------------------------------

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The keys whose value is a password: the ODBC attributes of the drivers served here and libpq's
// options.
bool isSecretKey(const std::string& key) {
  const std::string name = lower(trimmed(key));
  return name == "pwd" || name == "password" || name == "sslpassword";
}

// A word of the form scheme://user:password@host with its password masked.
std::string maskUri(std::string word) {
  const std::size_t scheme = word.find("://");
  const std::size_t at = word.rfind('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return word;
  const std::size_t colon = word.find(':', scheme + 3);
  if (colon != std::string::npos && colon < at) word.replace(colon + 1, at - colon - 1, "***");
  return word;
}

// A value that carries options of its own as "key=value" words, such as libpq's options in
// pqopt={host=h password=secret}: each secret value masked. Values may be quoted ('a b', with
// backslash escapes); a word of the form scheme://user:password@host has its password masked.
std::string maskOptions(const std::string& value) {
  std::string out;
  const std::size_t n = value.size();
  std::size_t i = 0;
  while (i < n) {
    if (isSpace(value[i]) || value[i] == '{' || value[i] == '}') {
      out += value[i++];
      continue;
    }
    std::size_t k = i;
    while (k < n && value[k] != '=' && !isSpace(value[k]) && value[k] != '}') ++k;
    std::size_t e = k;
    while (e < n && isSpace(value[e])) ++e;
    if (e >= n || value[e] != '=') {
      out += maskUri(value.substr(i, k - i));
      i = k;
      continue;
    }
    const std::string key = value.substr(i, k - i);
    ++e;
    while (e < n && isSpace(value[e])) ++e;
    std::size_t v = e;
    if (v < n && value[v] == '\'') {
      for (++v; v < n && value[v] != '\''; ++v)
        if (value[v] == '\\' && v + 1 < n) ++v;
      if (v < n) ++v;
    } else {
      while (v < n && !isSpace(value[v]) && value[v] != '}') ++v;
    }
    out += value.substr(i, e - i);
    out += isSecretKey(key) ? "***" : maskUri(value.substr(e, v - e));
    i = v;
  }
  return out;
}

}  // namespace

std::string XodMaskPassword(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // One attribute: up to the next ';' (a value in braces may hold ';').
    std::size_t end = i;
    bool braces = false;
    while (end < text.size() && (braces || text[end] != ';')) {
      if (text[end] == '{') braces = true;
      if (text[end] == '}') braces = false;
      ++end;
    }
    const std::string attribute = text.substr(i, end - i);
    const std::size_t equals = attribute.find('=');
    if (equals == std::string::npos)
      out += maskOptions(attribute);
    else if (isSecretKey(attribute.substr(0, equals)))
      out += attribute.substr(0, equals + 1) + "***";
    else
      // The value may carry options of its own (the PostgreSQL driver's pqopt).
      out += attribute.substr(0, equals + 1) + maskOptions(attribute.substr(equals + 1));
    if (end < text.size()) out += ';';
    i = end + 1;
  }
  return out;
}

bool XodConnectionString(const std::string& kind, const std::string& connection, std::string& out, std::string& error) {
  const std::string name = lower(kind);
  if (name == "sqlite") {
    const std::string driver = "DRIVER=" + driverOf("XOD_SQLITE_DRIVER", SqliteDriver, "SQLite3") + ";";
    out = connection.find('=') != std::string::npos ? driver + connection : driver + "Database=" + connection;
    return true;
  }
  if (name == "postgresql" || name == "postgres") {
    out = "DRIVER=" + driverOf("XOD_POSTGRESQL_DRIVER", PostgresqlDriver, "PostgreSQL Unicode") + ";" + connection;
    return true;
  }
  if (name == "odbc") {
    out = connection;
    return true;
  }
  if (name == "mssql") {
    out = namesDriver(connection) ? connection : "DRIVER={ODBC Driver 18 for SQL Server};" + connection;
    return true;
  }
  error = "unsupported connection kind \"" + kind + "\" (served: sqlite, postgresql, odbc, mssql)";
  return false;
}

// ---- the driver -------------------------------------------------------------------------------------

XodDriver& XodDriver::getDriver(const char* product) {
  static XodDriver driver;
  if (driver.product_.empty() && product != nullptr) driver.product_ = product;
  return driver;
}

// ---- error states -----------------------------------------------------------------------------------

void XodErrorState::clearError() {
  hasError_ = false;
  errorCode_ = 0;
  errorText_.clear();
  errorContext_.clear();
}

void XodErrorState::setError(long code, const std::string& text, const std::string& context) {
  hasError_ = true;
  errorCode_ = code;
  errorText_ = XodMaskPassword(text);
  errorContext_ = context;
}

void XodErrorState::takeDiagnostics(short handleType, void* handle, const char* operation) {
  std::string text;
  std::string states;
  long code = 0;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message, &length)))
      break;
    if (record == 1) code = native;
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<char*>(message);
    if (!states.empty()) states += ",";
    states += reinterpret_cast<char*>(state);
  }
  if (text.empty()) text = "the driver reported a failure without a message";
  setError(code, text, std::string(operation) + (states.empty() ? "" : " (SQLSTATE " + states + ")"));
}

bool XodErrorState::check(short result, short handleType, void* handle, const char* operation) {
  if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA) return true;
  if (handle == nullptr || result == SQL_INVALID_HANDLE)
    setError(result, "invalid handle", operation);
  else
    takeDiagnostics(handleType, handle, operation);
  return false;
}

// ---- connections ------------------------------------------------------------------------------------

XodDbms* XodAllocConnect(const char* kind, const char* connection) {
  auto dbms = std::unique_ptr<XodDbms>(new XodDbms());
  const std::string kindText = kind != nullptr ? kind : "";
  dbms->kind_ = lower(kindText) == "postgres" ? "postgresql" : lower(kindText);
  std::string text;
  std::string refusal;
  if (!XodConnectionString(kindText, connection != nullptr ? connection : "", text, refusal)) {
    dbms->setError(-1, refusal, "connect");
    return dbms.release();
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &dbms->environment_))) {
    dbms->environment_ = nullptr;
    dbms->setError(-1, "cannot allocate the ODBC environment", "connect");
    return dbms.release();
  }
  SQLSetEnvAttr(dbms->environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!dbms->check(SQLAllocHandle(SQL_HANDLE_DBC, dbms->environment_, &dbms->connection_), SQL_HANDLE_ENV,
                   dbms->environment_, "connect")) {
    dbms->connection_ = nullptr;
    return dbms.release();
  }
  std::vector<SQLCHAR> in(text.begin(), text.end());
  in.push_back(0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  if (dbms->check(SQLDriverConnect(dbms->connection_, nullptr, in.data(), SQLSMALLINT(text.size()), out, sizeof out,
                                   &outLength, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, dbms->connection_, "connect"))
    dbms->connected_ = true;
  return dbms.release();
}

XodDbms::~XodDbms() { release(); }

void XodDbms::release() {
  if (connection_ != nullptr) {
    if (connected_) {
      // What is not committed is not kept.
      if (transactional_) SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
      SQLDisconnect(connection_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  }
  if (environment_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  connection_ = nullptr;
  environment_ = nullptr;
  connected_ = false;
  transactional_ = false;
}

std::unique_ptr<XodStatement> XodDbms::newStatement() {
  auto statement = std::unique_ptr<XodStatement>(new XodStatement(this));
  if (!connected_) {
    statement->setError(-1, "the connection is not open", "new statement");
    setError(-1, "the connection is not open", "new statement");
    return statement;
  }
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement->handle_), SQL_HANDLE_DBC, connection_,
             "new statement"))
    statement->handle_ = nullptr;
  return statement;
}

void XodDbms::prepareOdbcStatement(XodStatement& statement, int) {
  if (statement.handle_ == nullptr) return;
  check(
      SQLSetStmtAttr(statement.handle_, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0),
      SQL_HANDLE_STMT, statement.handle_, "statement options");
}

void XodDbms::getInfo(int code, int* value, char* buffer, int bufferSize) {
  if (!connected_) return;
  if (code == XodInfoTransactionCapable) {
    SQLUSMALLINT capable = 0;
    if (check(SQLGetInfo(connection_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr), SQL_HANDLE_DBC, connection_,
              "information"))
      *value = capable;
    return;
  }
  SQLSMALLINT length = 0;
  check(SQLGetInfo(connection_, SQLUSMALLINT(code), buffer, SQLSMALLINT(bufferSize), &length), SQL_HANDLE_DBC,
        connection_, "information");
}

void XodDbms::disableAutoCommit(XodStatement*, const char* word) {
  if (!connected_ || transactional_) return;
  const std::string operation = std::string(word != nullptr ? word : "transaction") + ": autocommit off";
  if (check(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_HANDLE_DBC, connection_, operation.c_str()))
    transactional_ = true;
}

// With autocommit off a transaction begins with the first statement.
void XodDbms::beginTransaction(XodStatement*, const char*) {}

void XodDbms::commit(XodStatement* statement, const char* word) { endTransaction(true, statement, word); }

void XodDbms::rollback(XodStatement* statement, const char* word) { endTransaction(false, statement, word); }

void XodDbms::endTransaction(bool commit, XodStatement* statement, const char* word) {
  if (!connected_ || !transactional_) return;
  const std::string operation =
      std::string(word != nullptr ? word : "transaction") + (commit ? ": commit" : ": rollback");
  if (check(SQLEndTran(SQL_HANDLE_DBC, connection_, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, connection_,
            operation.c_str()))
    return;
  // The statement that asked reports the failure too.
  if (statement != nullptr && !statement->hasError()) statement->setError(errorCode(), errorText(), errorContext());
}
