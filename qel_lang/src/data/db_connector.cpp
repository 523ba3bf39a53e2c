/*
 * Opens named database connections for a data loader, runs queries with bound parameters on them,
 * and hands update and execute statements to a publisher that runs them later. A connection must
 * be defined by connect before a query or a queued statement can name it: connect fills open_,
 * which queries use, and definitions_, from which the publisher opens its own connections.
 * Parameter names gather in parameters_ until the next query takes them. The access layer keeps
 * errors as state, which the shared check functions turn into exceptions. The loader events at the
 * end create the connector on first use and forward to it.
 */
#include "kivqel/private/db_connector.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "kiv/env.h"
#include "kivqel/data_source.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/db_publisher.h"
#include "kivqel/settings.h"
#include "xod/dbaccess.h"

namespace {

constexpr const char* DbUnit = "src/data/db";

using Error = KivQelDataDefaultLoader::Error;

[[noreturn]] void raise(KivQelKeyId key, const char* name) {
  Error error(key);
  error.addStringArgument(name);
  throw error;
}

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

// The Access form of a connection: the file next to the data file or along the resource path.
std::string accessConnection(KivQelDataElementLoader& loader, const std::string& file) {
  // Without settings or a resolver the file name is used as given. A null answer from the resolver
  // becomes empty text, so the std::string is never built from null.
  KivQelSettingsI* settings = loader.getStore()->getSettings();
  KivQelDataSourceI* source = loader.getDataSource();
  std::string resolved = file;
  if (settings != nullptr && settings->getResourceResolver() != nullptr)
    resolved =
        textOf(settings->getResourceResolver()->resolve(source != nullptr ? source->getName() : nullptr, file.c_str()));
  if (!KivQelFileExists(resolved.c_str())) raise(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE, resolved.c_str());
  // The emptiness test must come first, because compare(1, ...) throws on an empty string.
  // "C:/d/a.mdb" counts as absolute through the ":/" at position 1 and "/d/a.mdb" through its
  // first character, while "d/a.mdb" is relative.
  const bool absolute = !resolved.empty() && (resolved[0] == '/' || resolved[0] == '\\' ||
                                              resolved.compare(1, 2, ":\\") == 0 || resolved.compare(1, 2, ":/") == 0);
  // A relative path is tied to the working directory of this moment: "d/a.mdb" under "/work"
  // becomes "/work/d/a.mdb". The stored connection string thus keeps naming the same file if the
  // directory changes before the publisher opens it.
  const std::string path = absolute ? resolved : std::filesystem::current_path().string() + "/" + resolved;
  return "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + path + "//";
}

}  // namespace

KivQelDbHint::~KivQelDbHint() = default;

// ---- shared checks -----------------------------------------------------------------------------------

void KivQelRefuseInCloudMode(const char* operation, KivQelKeyId withoutName, KivQelKeyId withName) {
  // Does nothing outside cloud mode. Callers put this check first, so a refused operation has not
  // yet touched the connector's state or the driver.
  if (!KivQelGetCloudMode()) return;
  if (operation == nullptr) throw Error(withoutName);
  raise(withName, operation);
}

void KivQelInitializeDatabaseDriver() {
  // If the driver lookup throws, call_once leaves the flag unset and the next caller tries again;
  // after a success later calls return at once.
  static std::once_flag once;
  std::call_once(once, [] {
    KivQelGlobalLock lock;
    XodDriver::getDriver("Kiv QEL data connector");
  });
}

void KivQelCheckDatabaseError(const XodErrorState& state, const KivQelDbHint* hint) {
  if (!state.hasError()) return;
  // The hint's text wins. A missing or empty hint falls back to the statement text of the error
  // state, and whichever is chosen passes through the password masking below.
  std::string text = hint != nullptr ? hint->getHint() : "";
  if (text.empty() && state.statementText() != nullptr) text = state.statementText();
  Error error(KivQelKeyId::DATA_103_DATA_LOADER_DB_ERROR);
  error.addStringArgument(state.errorText())
      .addStringArgument(state.errorContext())
      .addStringArgument(std::to_string(state.errorCode()))
      .addStringArgument(XodMaskPassword(text));
  throw error;
}

void KivQelCheckStatementError(XodStatement& statement, const KivQelDbHint* hint) {
  if (!statement.hasError()) return;
  // The check after this reads the error state of the released statement, so it depends on that
  // state outliving release().
  statement.release();
  KivQelCheckDatabaseError(statement, hint);
}

std::unique_ptr<XodDbms> KivQelOpenDatabase(const std::string& kind, const std::string& connection,
                                            const KivQelDbHint& hint) {
  // The access layer reads this before every connection.
  ::setenv("XOD_CHECK_EXCEL_FILE", "true", 1);
  // Ownership is taken before the error check, so a connection that failed to open is destroyed
  // when the check throws.
  std::unique_ptr<XodDbms> dbms(XodAllocConnect(kind.c_str(), connection.c_str()));
  KivQelCheckDatabaseError(*dbms, &hint);
  return dbms;
}

// ---- the connector -------------------------------------------------------------------------------------

KivQelDbConnector::KivQelDbConnector(KivQelDataElementLoader& loader) : loader_(loader) {}

KivQelDbConnector::~KivQelDbConnector() { closeConnections(); }

// Destroys the open connections but keeps definitions_. Afterwards a query on such a name is
// refused as not defined, connect still refuses the name as taken, and updates can still be queued
// for it.
void KivQelDbConnector::closeConnections() { open_.clear(); }

void KivQelDbConnector::connect(const char* name, const char* kindText, const char* connectionText) {
  KivQelRefuseInCloudMode("DBConnection");
  KivQelInitializeDatabaseDriver();
  std::string kind = textOf(loader_.resolveStringArgument(kindText));
  std::string connection = textOf(loader_.resolveStringArgument(connectionText));
  // The length test makes this a whole-word match without regard to case: "Access" and "ACCESS"
  // match, "access2" does not. From here on the connection is an ordinary odbc one.
  if (kind.size() == 6 && strncasecmp(kind.c_str(), "access", 6) == 0) {
    kind = "odbc";
    connection = accessConnection(loader_, connection);
  }
  // Both name checks run before the database is opened, so a name already in use costs no
  // connection.
  if (loader_.getStore()->hasElement(name)) raise(KivQelKeyId::DATA_009_DATA_LOADER_NAME_EXISTS, name);
  if (definitions_.count(name) != 0) raise(KivQelKeyId::DATA_100_DATA_LOADER_DB_ALREADY_DEFINED, name);
  // A string of a kind not served has no known form in which a password could be found and
  // masked: the hint names the connection instead of showing the string.
  std::string served;
  std::string refusal;
  const bool known = XodConnectionString(kind, connection, served, refusal);
  KivQelDbTextHint hint(known ? connection : std::string(name));
  std::unique_ptr<XodDbms> dbms = KivQelOpenDatabase(kind, connection, hint);
  open_[name] = std::move(dbms);
  // Recorded only after the open succeeded, so a failed connect leaves the name free for another
  // try. The pair holds the rewritten kind and string, which spares the publisher from resolving
  // an Access file again.
  definitions_[name] = {kind, connection};
}

void KivQelDbConnector::addParameter(const char* name) {
  KivQelRefuseInCloudMode("DBParameter");
  // Just the name is kept. The value is looked up in the store when the query runs, and the order
  // of these calls gives the parameter positions.
  parameters_.emplace_back(name);
}

std::unique_ptr<XodStatement> KivQelDbConnector::executeQuery(const KivQelDbHint& hint, const char* connection,
                                                              const char* query) {
  // The parameters belong to this query whatever happens to it.
  std::vector<std::string> parameters;
  parameters.swap(parameters_);
  auto found = open_.find(connection);
  if (found == open_.end()) raise(KivQelKeyId::DATA_101_DATA_LOADER_DB_NOT_DEFINED, connection);
  XodDbms& dbms = *found->second;
  std::unique_ptr<XodStatement> statement = dbms.newStatement();
  // With no hint, an error here shows the statement text of the connection's error state, if there
  // is one.
  KivQelCheckDatabaseError(dbms, nullptr);
  KivQelCheckStatementError(*statement, &hint);
  if (std::string(dbms.kindName()) == "mssql") statement->setMssqlOption(false);
  if (std::string(dbms.kindName()) == "odbc") dbms.prepareOdbcStatement(*statement, 0);
  KivQelCheckDatabaseError(dbms, nullptr);
  if (dbms.hasStatementOption()) statement->setStatementOption(true);
  KivQelSettingsI* settings = loader_.getStore()->getSettings();
  // Without settings the batch is 1. Values of 1 or less leave the statement's own fetch size
  // alone, and larger ones are capped: 100000 becomes 32767.
  const KivInt fetch = settings != nullptr ? settings->getDbReadBatchSize() : 1;
  if (fetch > 1) statement->setFetchSize(int(std::min<KivInt>(fetch, 32767)));
  if (parameters.empty()) {
    statement->executeText(query);
  } else {
    // Values travel as parameters, never as text of the query.
    statement->parse(query);
    KivQelCheckStatementError(*statement, &hint);
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      const KivQelValue value = loader_.getStore()->get(parameters[k].c_str());
      // Positions count from 0, so the first name added fills the first placeholder. The last
      // argument of setParameterValue is the row, 0 here because a query has a single row of
      // parameters.
      const int position = int(k);
      switch (value.getKind()) {
        case KivQelValue::Integer:
          statement->bindParameter(position, XodInteger);
          statement->setParameterValue(std::int64_t(value.getInt()), position, 0);
          break;
        case KivQelValue::Number:
          statement->bindParameter(position, XodReal);
          statement->setParameterValue(double(value.getNum()), position, 0);
          break;
        case KivQelValue::Text:
          statement->bindParameter(position, XodText);
          statement->setParameterValue(value.getText(), position, 0);
          break;
        default:
          // Sets, arrays, tuples and other kinds end the read here, before the query has been
          // executed.
          throw KivQelInternal("unsupported DB parameter type", DbUnit, __LINE__);
      }
      KivQelCheckStatementError(*statement, &hint);
    }
    statement->execute(nullptr, -1);
  }
  // Covers both branches above. The caller receives a statement that has been executed and is
  // ready for fetch.
  KivQelCheckStatementError(*statement, &hint);
  return statement;
}

// Returns the publisher for the current data source, creating one when the source's name differs
// from that of the last publisher used. Statements of one source therefore share a queue and its
// transactions.
KivQelDBPublisherI* KivQelDbConnector::publisherFor(const char* connection) {
  auto found = definitions_.find(connection);
  if (found == definitions_.end()) raise(KivQelKeyId::DATA_101_DATA_LOADER_DB_NOT_DEFINED, connection);
  KivQelDataSourceI* source = loader_.getDataSource();
  // A missing source or a null name becomes empty text, which keeps the string comparison below
  // valid.
  const char* sourceName = source != nullptr && source->getName() != nullptr ? source->getName() : "";
  if (publisher_ == nullptr || std::string(publisher_->getName()) != sourceName) {
    KivEnvI* env = loader_.getEnv();
    auto publisher = std::unique_ptr<KivQelDBPublisherI>(new (env) KivQelDBPublisherI(env, sourceName));
    KivQelModelI* model = loader_.getStore()->getModel();
    // publisher_ is a plain pointer that owns nothing. The object belongs to the store once adopt
    // succeeds and otherwise to ownPublishers_; moving the unique_ptr there does not change the
    // address.
    publisher_ = publisher.get();
    if (model != nullptr && loader_.getStore()->adopt(publisher.get())) {
      (void)publisher.release();
      model->addResultPublisher(publisher_);
    } else {
      ownPublishers_.push_back(std::move(publisher));
    }
  }
  // Done on each call, since a reused publisher may not know this connection yet. One it already
  // knows is left unchanged.
  publisher_->addConnection(connection, found->second.first.c_str(), found->second.second.c_str());
  return publisher_;
}

void KivQelDbConnector::queueUpdate(const char* element, const char* connection, const char* statement) {
  KivQelRefuseInCloudMode("DBUpdate");
  // Looked up before the location is taken, so an undefined connection throws with the loader's
  // publish location still in place.
  KivQelDBPublisherI* publisher = publisherFor(connection);
  const KivQelLocationI* location = loader_.getPublishLocation();
  // The location belongs to this one statement. Clearing it keeps a later statement that has none
  // from being reported at this place.
  loader_.setPublishLocation(nullptr);
  publisher->queueUpdate(connection, element, statement, location);
}

void KivQelDbConnector::queueExecute(const char* connection, const char* statement) {
  KivQelRefuseInCloudMode("DBExecute");
  KivQelDBPublisherI* publisher = publisherFor(connection);
  const KivQelLocationI* location = loader_.getPublishLocation();
  loader_.setPublishLocation(nullptr);
  publisher->queueExecute(connection, statement, location);
}

// ---- the loader's events ---------------------------------------------------------------------------

namespace {

// The loader's events share the one connector held in db_, which is how parameters added by one
// event reach the query of a later one.
KivQelDbConnector& connector(KivQelDataElementLoader& loader, std::unique_ptr<KivQelDbConnector>& db) {
  if (db == nullptr) db = std::make_unique<KivQelDbConnector>(loader);
  return *db;
}

}  // namespace

void KivQelDataElementLoader::dbConnection(const char* name, const char* kind, const char* connection) {
  connector(*this, db_).connect(name, kind, connection);
}

void KivQelDataElementLoader::dbAddParameter(const char* name) { connector(*this, db_).addParameter(name); }

void KivQelDataElementLoader::dbReadElement(const char* element, const char* connection, const char* query) {
  connector(*this, db_).readElement(element, connection, query);
}

void KivQelDataElementLoader::dbReadElements(KivArray elements, const char* connection, const char* query) {
  connector(*this, db_).readElements(elements, connection, query);
}

void KivQelDataElementLoader::dbUpdateElement(const char* element, const char* connection, const char* statement) {
  connector(*this, db_).queueUpdate(element, connection, statement);
}

void KivQelDataElementLoader::dbExecute(const char* connection, const char* statement) {
  connector(*this, db_).queueExecute(connection, statement);
}
