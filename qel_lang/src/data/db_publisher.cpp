/*
 * Queues database statements while data is loaded and runs them in queue order when publish is
 * called. A record with an element name writes that set's items as rows of parameters; one without
 * a name just executes its statement. The publisher opens its own connections on first use, from
 * the definitions handed to it, and keeps them in open_ until the run ends. Where the database has
 * transactions, nothing is committed until the whole queue has run; an exception before that leads
 * to a rollback.
 */
#include "kivqel/private/db_publisher.h"

#include <algorithm>
#include <functional>

#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/db_connector.h"
#include "kivqel/settings.h"
#include "xod/dbaccess.h"

KIV_RTTI_DEFINE(KivQelDBPublisherI, KivQelResultPublisherI)

namespace {

using Error = KivQelDataDefaultLoader::Error;

// Element type codes of the sets a "DBUpdate" writes.
enum : KivInt { FloatSet = 13, IntSet = 14, StringSet = 15, TupleSet = 16 };

// One name serves all statements, because a savepoint is rolled back to or released before the
// next statement sets its own.
constexpr const char* Savepoint = "kiv_db_execute";

// Runs a statement of transaction control; false when the database refuses it.
bool control(XodDbms& dbms, const std::string& text) {
  // Errors stay on this local statement and come back as the result, so a refused SAVEPOINT does
  // not end the publishing.
  std::unique_ptr<XodStatement> statement = dbms.newStatement();
  statement->executeText(text.c_str());
  return !statement->hasError();
}

int parameterCountOr(XodStatement& statement, int fallback) {
  const int count = statement.parameterCount();
  // A count of zero or less is taken as not known and replaced by the caller's fallback.
  return count > 0 ? count : fallback;
}

// Writes the items of a set of integers, numbers or symbols, n per row of parameters.
template <class Set, class Write>
void writeItems(const Set& set, int n, const char* name, int& row, Write write,
                const std::function<void(int&)>& rowDone) {
  const KivInt size = set.getSize();
  // The items must fill whole rows: 6 items with n = 2 make 3 rows, while 7 items raise the error
  // before any value is written.
  if (size % n != 0) {
    Error error(KivQelKeyId::DATA_105_DATA_LOADER_DB_COLUMNS_MISMATCH);
    error.addStringArgument(name).addLongArgument(size).addLongArgument(n);
    throw error;
  }
  for (KivInt i = 0; i < size; i += n) {
    // row is a reference that rowDone advances or, after a flush, sets back to 0, so its current
    // value has to be passed for each group of n items.
    for (int k = 0; k < n; ++k) write(set.getValue(i + k), k, row);
    rowDone(row);
  }
}

}  // namespace

KivQelDBPublisherI::KivQelDBPublisherI(KivEnvI* env, const char* name)
    : KivQelResultPublisherI(env), name_(env->intern(name != nullptr ? name : "")) {}

// Connections still open at this point lose their uncommitted work.
KivQelDBPublisherI::~KivQelDBPublisherI() { closeConnections(false); }

void KivQelDBPublisherI::addConnection(const char* name, const char* kind, const char* connection) {
  // emplace keeps the first definition of a name, so the connector can repeat this call for each
  // queued statement. The texts are copied and need not outlive the call.
  definitions_.emplace(name, std::make_pair(std::string(kind), std::string(connection)));
}

KivQelDBPublisherI::Record KivQelDBPublisherI::makeRecord(const char* connection, const char* element,
                                                          const char* statement, const KivQelLocationI* location) {
  // The record owns copies of its texts, since it is run long after the caller's pointers were
  // passed in. An empty element marks a plain execute, and a line of -1 means that no location is
  // known.
  Record record{
      connection, element != nullptr ? element : "", statement != nullptr ? statement : "", {-1, -1}, {-1, -1}, ""};
  if (location != nullptr) {
    record.line[0] = location->getStartLine();
    record.line[1] = location->getEndLine();
    record.column[0] = location->getStartColumn();
    record.column[1] = location->getEndColumn();
    record.file = location->getFile() != nullptr ? location->getFile() : "";
  }
  return record;
}

const KivQelLocationI* KivQelDBPublisherI::locationOf(const Record& record) const {
  if (record.line[0] < 0) return nullptr;
  return KivQelMakeLocation(env_, record.line[0], record.column[0], record.line[1], record.column[1],
                            record.file.c_str());
}

void KivQelDBPublisherI::queueExecute(const char* connection, const char* statement, const KivQelLocationI* location) {
  // Both kinds of statement go into the same queue, so an execute queued between two updates also
  // runs between them.
  queue_.push_back(makeRecord(connection, nullptr, statement, location));
}

void KivQelDBPublisherI::queueUpdate(const char* connection, const char* element, const char* statement,
                                     const KivQelLocationI* location) {
  queue_.push_back(makeRecord(connection, element, statement, location));
}

// ---- publishing ---------------------------------------------------------------------------------------

namespace {

// Rolls back and closes the publisher's connections on every way out that did not commit.
class ConnectionsScope {
public:
  explicit ConnectionsScope(std::function<void(bool)> close) : close_(std::move(close)) {}
  // Always asks for a rollback. After a successful publish the commits have already been made, so
  // there is no work left to undo. Copying is disabled because each copy would close the
  // connections again.
  ~ConnectionsScope() { close_(false); }
  ConnectionsScope(const ConnectionsScope&) = delete;
  ConnectionsScope& operator=(const ConnectionsScope&) = delete;

private:
  std::function<void(bool)> close_;
};

}  // namespace

void KivQelDBPublisherI::publish() {
  // Declared outside the try block, so the connections are closed after the handlers have reported
  // the error, and also when a handler itself throws.
  ConnectionsScope scope([this](bool commit) { closeConnections(commit); });
  const Record* current = nullptr;
  try {
    for (const Record& record : queue_) {
      // Remembered for the handlers, which use it to report the source location of the failing
      // statement.
      current = &record;
      publishRecord(record);
    }
    // A failure during the commits belongs to no single statement and is reported without a
    // location.
    current = nullptr;
    // One commit per connection, once every statement has run.
    for (auto& [name, dbms] : open_) {
      // Connections commit one after the other. If the second of two fails, the first has already
      // been committed and the final rollback does not undo it.
      dbms->commit(nullptr, "publish");
      KivQelDbTextHint hint(name);
      KivQelCheckDatabaseError(*dbms, &hint);
    }
  } catch (const KivQelException& e) {
    getErrorHandler()->reportFatal(*e.getQelMessage(), current != nullptr ? locationOf(*current) : nullptr);
  } catch (const KivException& e) {
    // Exceptions of the base library carry plain text, so it is wrapped in the database error
    // message; the empty texts and "0" fill its places for context, code and statement.
    KivQelMessageImpl message(KivQelKeyId::DATA_103_DATA_LOADER_DB_ERROR);
    message.addStringArgument(e.getMessage()).addStringArgument("").addStringArgument("0").addStringArgument("");
    getErrorHandler()->reportFatal(message, current != nullptr ? locationOf(*current) : nullptr);
  }
}

void KivQelDBPublisherI::closeConnections(bool commit) {
  for (auto& [name, dbms] : open_)
    if (dbms->isTransactional()) commit ? dbms->commit(nullptr, nullptr) : dbms->rollback(nullptr, nullptr);
  // The definitions stay, so a connection that is needed again is simply reopened.
  open_.clear();
}

XodDbms& KivQelDBPublisherI::connection(const std::string& name) {
  auto found = open_.find(name);
  if (found != open_.end()) return *found->second;
  auto definition = definitions_.find(name);
  if (definition == definitions_.end()) {
    Error error(KivQelKeyId::DATA_101_DATA_LOADER_DB_NOT_DEFINED);
    error.addStringArgument(name);
    throw error;
  }
  // Errors while opening show the connection's name in place of its connection string.
  KivQelDbTextHint hint(name);
  std::unique_ptr<XodDbms> dbms = KivQelOpenDatabase(definition->second.first, definition->second.second, hint);
  // All statements of the publisher form one transaction when the database has transactions.
  int capable = -1;
  char buffer[128] = {};
  dbms->getInfo(XodInfoTransactionCapable, &capable, buffer, sizeof buffer);
  if (capable != 0) {
    // Must come before the first statement on this connection, or that statement would be
    // committed on its own and escape a later rollback.
    dbms->disableAutoCommit(nullptr, "publish");
    KivQelCheckDatabaseError(*dbms, &hint);
  }
  // Stored after the checks have passed. If one throws, the local pointer closes the connection
  // and open_ gets no half-prepared entry.
  return *(open_[name] = std::move(dbms));
}

void KivQelDBPublisherI::publishRecord(const Record& record) {
  KivQelInitializeDatabaseDriver();
  XodDbms& dbms = connection(record.connection);
  // The text is resolved now, when the statement runs, and not when it was queued.
  const char* text = resolveText(record.statement.c_str());
  if (record.element.empty())
    runExecute(dbms, text);
  else
    runUpdate(dbms, record, text);
}

void KivQelDBPublisherI::runExecute(XodDbms& dbms, const char* text) {
  KivQelDbTextHint hint(text);
  // A failure that is only a warning undoes this statement alone.
  const bool savepoint = dbms.isTransactional() && control(dbms, std::string("SAVEPOINT ") + Savepoint);
  try {
    std::unique_ptr<XodStatement> statement = dbms.newStatement();
    KivQelCheckDatabaseError(dbms, nullptr);
    statement->parse(text);
    KivQelCheckStatementError(*statement, &hint);
    statement->execute(nullptr, -1);
    KivQelCheckStatementError(*statement, &hint);
  } catch (const Error& e) {
    KivQelSettingsI* settings = getModel()->getSettings();
    // Without settings a failure is treated as an error. Rethrowing needs no return to the
    // savepoint, since publish ends by rolling back the whole transaction.
    if (settings == nullptr || settings->getDbExecuteFailOnError()) throw;
    // Goes back to the state just before this statement, keeping the work of earlier ones; the
    // queue then continues with the next record.
    if (savepoint) control(dbms, std::string("ROLLBACK TO SAVEPOINT ") + Savepoint);
    getErrorHandler()->reportWarning(*e.getQelMessage(), nullptr);
    return;
  }
  if (savepoint) control(dbms, std::string("RELEASE SAVEPOINT ") + Savepoint);
}

void KivQelDBPublisherI::flush(XodStatement& statement, int& row, const KivQelDbHint& hint) {
  // Nothing is pending: the set was empty or its last row completed a batch. An empty set
  // therefore never executes its statement.
  if (row == 0) return;
  int processed = 0;
  statement.execute(&processed, row);
  KivQelCheckStatementError(statement, &hint);
  // Tells the caller's loop to fill the parameter array from its first row again.
  row = 0;
}

void KivQelDBPublisherI::runUpdate(XodDbms& dbms, const Record& record, const char* text) {
  const char* name = record.element.c_str();
  KivQelElementI* element = getElement(name);
  KivQelDbTextHint hint(name);
  std::unique_ptr<XodStatement> statement = dbms.newStatement();
  KivQelCheckDatabaseError(dbms, &hint);
  KivQelSettingsI* settings = getModel()->getSettings();
  const KivInt batch = settings != nullptr ? settings->getDbUpdateBatchSize() : 3000;
  // Keeps the batch within what is passed on as an int: 0 becomes 1, 100000 becomes 32767, and
  // without settings it is 3000.
  statement->setArraySize(int(std::clamp<KivInt>(batch, 1, 32767)));
  statement->parse(text);
  KivQelCheckStatementError(*statement, &hint);
  XodStatement& s = *statement;
  const std::function<void(int&)> rowDone = [&](int& row) {
    KivQelCheckStatementError(s, &hint);
    // Sends a batch as soon as the array is full. With an array size of 3 and 7 rows, this flushes
    // after rows 3 and 6, and the flush at the end of runUpdate sends the last one.
    if (++row == s.arraySize()) flush(s, row, hint);
  };
  // The parameters of one column type, n per row (1 without placeholders).
  const auto bindAll = [&](int type, int n) {
    for (int k = 0; k < n; ++k) s.bindParameter(k, type);
    KivQelCheckStatementError(s, &hint);
  };
  int row = 0;
  // A missing element gets -1, which matches no set type and ends in the unsupported type error.
  switch (element != nullptr ? element->getElementType() : -1) {
    case FloatSet: {
      // The number of placeholders decides how many consecutive items form a row: a statement with
      // two of them writes a set of 6 numbers as 3 rows.
      const int n = parameterCountOr(s, 1);
      bindAll(XodReal, n);
      writeItems(
          *element->asNumSet().getImpl(), n, name, row,
          [&](KivNum v, int k, int r) { s.setParameterValue(double(v), k, r); }, rowDone);
      break;
    }
    case IntSet: {
      const int n = parameterCountOr(s, 1);
      bindAll(XodInteger, n);
      writeItems(
          *element->asIntSet().getImpl(), n, name, row,
          [&](KivInt v, int k, int r) { s.setParameterValue(std::int64_t(v), k, r); }, rowDone);
      break;
    }
    case StringSet: {
      const int n = parameterCountOr(s, 1);
      bindAll(XodText, n);
      writeItems(
          *element->asStringSet().getImpl(), n, name, row,
          [&](KivAny v, int k, int r) { s.setParameterValue(static_cast<KivSymbolI*>(v)->getName(), k, r); }, rowDone);
      break;
    }
    case TupleSet: {
      KivTupleSetI* tuples = element->asTupleSet().getImpl();
      KivTupleSchemaI* schema = tuples->getSchema();
      const int columns = int(schema->getFlatSize());
      // With the column count as fallback, a driver that cannot tell the number of placeholders
      // passes the check below. A known number must equal the flat columns of the tuple.
      const int n = parameterCountOr(s, columns);
      if (n != columns) {
        Error error(KivQelKeyId::DATA_104_DATA_LOADER_DB_TYPE_MISMATCH);
        error.addStringArgument(schema->getName() != nullptr ? schema->getName() : "?").addLongArgument(n);
        throw error;
      }
      for (int k = 0; k < n; ++k) {
        const std::int32_t type = schema->getFlatColumn(k)->getType();
        // Columns that are neither integers nor numbers are bound as text.
        s.bindParameter(k, type == KivColumnInt ? XodInteger : type == KivColumnNum ? XodReal : XodText);
      }
      KivQelCheckStatementError(s, &hint);
      for (KivInt t = 0; t < tuples->getSize(); ++t) {
        KivTupleCellArrayI* cells = tuples->getTupleCellsCached(t);
        for (int k = 0; k < n; ++k) {
          const KivTupleCell& cell = (*cells)[k];
          // Chooses the setter by the type bound above, so the value written agrees with its
          // binding.
          switch (s.parameterType(k)) {
            case XodInteger:
              s.setParameterValue(std::int64_t(cell.getIntValue()), k, row);
              break;
            case XodReal:
              s.setParameterValue(double(cell.getNumValue()), k, row);
              break;
            default:
              s.setParameterValue(static_cast<KivSymbolI*>(cell.getObject())->getName(), k, row);
          }
        }
        rowDone(row);
      }
      break;
    }
    default: {
      Error error(KivQelKeyId::DATA_102_DATA_LOADER_DB_TYPE_NOT_SUPPORTED);
      error.addStringArgument(name).addStringArgument("");
      throw error;
    }
  }
  // Sends the rows of the last, partly filled batch. Without it a set smaller than the array size
  // would write nothing.
  flush(s, row, hint);
}
