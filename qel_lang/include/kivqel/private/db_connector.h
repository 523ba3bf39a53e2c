// The database connector of data files: the connections a data file defines, its read statements
// (run at once) and its publish statements (queued on a database publisher that runs after
// post-processing). Built on the database access layer (xod/dbaccess.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kiv/array_handles.h"
#include "kivqel/message.h"

class KivQelDataElementLoader;
class KivQelDBPublisherI;
class KivQelLocationI;
class XodDbms;
class XodErrorState;
class XodStatement;

// Tells which object a failing database operation concerned; its text ends the error message.
class KivQelDbHint {
public:
  virtual ~KivQelDbHint();
  virtual std::string getHint() const = 0;
};

class KivQelDbTextHint : public KivQelDbHint {
public:
  explicit KivQelDbTextHint(std::string text) : text_(std::move(text)) {}
  std::string getHint() const override { return text_; }

private:
  std::string text_;
};

// In cloud mode, refuses the operation: "-CLOUD_UNSUPPORTED_DATABASE_OP1" with the operation's name
// ("..._OP0" without a name); another family of keys for the other connectors.
void KivQelRefuseInCloudMode(const char* operation,
                             KivQelKeyId withoutName = KivQelKeyId::CLOUD_UNSUPPORTED_DATABASE_OP0,
                             KivQelKeyId withName = KivQelKeyId::CLOUD_UNSUPPORTED_DATABASE_OP1);
// Once per process, under the library-wide lock.
void KivQelInitializeDatabaseDriver();
// Raises "DATA_103-DATA_LOADER_DB_ERROR" (error text, context, code, hint) when the state holds an
// error; the hint is the getter's text, else the statement the error concerns.
void KivQelCheckDatabaseError(const XodErrorState& state, const KivQelDbHint* hint);
// The same for a statement, which is released first.
void KivQelCheckStatementError(XodStatement& statement, const KivQelDbHint* hint);
// Opens a connection from its definition; DATA_103 (hint: the connection string, password masked)
// when it fails.
std::unique_ptr<XodDbms> KivQelOpenDatabase(const std::string& kind, const std::string& connection,
                                            const KivQelDbHint& hint);

// The element loader's database state.
class KivQelDbConnector {
public:
  explicit KivQelDbConnector(KivQelDataElementLoader& loader);
  ~KivQelDbConnector();
  KivQelDbConnector(const KivQelDbConnector&) = delete;
  KivQelDbConnector& operator=(const KivQelDbConnector&) = delete;

  void connect(const char* name, const char* kind, const char* connection);
  void addParameter(const char* name);
  void readElement(const char* element, const char* connection, const char* query);
  void readElements(KivArray names, const char* connection, const char* query);
  void queueUpdate(const char* element, const char* connection, const char* statement);
  void queueExecute(const char* connection, const char* statement);
  // Releases the open connections (the definitions stay).
  void closeConnections();

private:
  // The executed query, positioned before its first row: parameters pending bound in order.
  std::unique_ptr<XodStatement> executeQuery(const KivQelDbHint& hint, const char* connection, const char* query);
  KivQelDBPublisherI* publisherFor(const char* connection);

  KivQelDataElementLoader& loader_;
  std::map<std::string, std::pair<std::string, std::string>> definitions_;
  std::map<std::string, std::unique_ptr<XodDbms>> open_;
  std::vector<std::string> parameters_;
  KivQelDBPublisherI* publisher_ = nullptr;
  // Publishers that no model took over.
  std::vector<std::unique_ptr<KivQelDBPublisherI>> ownPublishers_;
};
