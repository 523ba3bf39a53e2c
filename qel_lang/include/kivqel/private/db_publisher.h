// The publisher of a data file's "DBExecute" and "DBUpdate" statements: queued while the data is
// read, replayed in order when the model publishes its results. All statements of one publisher
// run in one transaction per connection: committed when every statement succeeded, rolled back
// when one fails, so that a failed publication leaves the databases as they were.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivqel/result_publisher.h"

class KivQelDbHint;
class KivQelLocationI;
class XodDbms;
class XodStatement;

class KivQelDBPublisherI : public KivQelResultPublisherI {
  KIV_RTTI_DECLARE(KivQelDBPublisherI)
public:
  KivQelDBPublisherI(KivEnvI* env, const char* name);
  ~KivQelDBPublisherI() override;

  // The first definition of a name stays.
  void addConnection(const char* name, const char* kind, const char* connection);
  void queueExecute(const char* connection, const char* statement, const KivQelLocationI* location);
  void queueUpdate(const char* connection, const char* element, const char* statement, const KivQelLocationI* location);
  void publish() override;
  const char* getName() const override { return name_; }

private:
  struct Record {
    std::string connection;
    std::string element;  // empty for "DBExecute"
    std::string statement;
    // Where the statement stands (the data file's locations may end before publishing).
    std::int32_t line[2];
    std::int32_t column[2];
    std::string file;
  };
  static Record makeRecord(const char* connection, const char* element, const char* statement,
                           const KivQelLocationI* location);
  const KivQelLocationI* locationOf(const Record& record) const;
  XodDbms& connection(const std::string& name);
  void publishRecord(const Record& record);
  void runExecute(XodDbms& dbms, const char* text);
  void runUpdate(XodDbms& dbms, const Record& record, const char* text);
  // Runs the statement for the rows of parameters given so far; DATA_103 when it fails.
  void flush(XodStatement& statement, int& row, const KivQelDbHint& hint);
  // Commits (success) or rolls back every open connection, then closes them.
  void closeConnections(bool commit);

  const char* name_;
  std::map<std::string, std::pair<std::string, std::string>> definitions_;
  std::map<std::string, std::unique_ptr<XodDbms>> open_;
  std::vector<Record> queue_;
};
