// The spreadsheet statements of data files: the connections of an element loader, and the sheet
// publisher that writes elements into workbooks after post-processing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivqel/result_publisher.h"

class KivExcelDataSourceI;
class KivQelLocationI;

// A connection's file text as written in the statement and the workbook's full path.
using KivQelSheetDefinition = std::pair<std::string, std::string>;

class KivQelSheetPublisherI : public KivQelResultPublisherI {
  KIV_RTTI_DECLARE(KivQelSheetPublisherI)
public:
  // The publisher is deleted when the environment ends.
  KivQelSheetPublisherI(KivEnvI* env, const char* name);
  ~KivQelSheetPublisherI() override;

  // A connection already known keeps its first definition.
  void addConnection(const char* connection, const std::string& fileText, const std::string& fullPath);
  void queueWrite(const char* connection, const char* element, const char* range, const KivQelLocationI* location);
  // Runs the queued writes in order, then saves and closes every workbook opened for them. A write
  // that fails closes them without saving and is reported as a fatal error.
  void publish() override;
  const char* getName() const override { return name_.c_str(); }
  void closeDataSources(bool save);

private:
  struct Write {
    std::string connection;
    std::string element;
    std::string range;
    const KivQelLocationI* location;
  };
  void run(const Write& write);

  std::string name_;
  std::map<std::string, KivQelSheetDefinition> connections_;
  std::map<std::string, std::unique_ptr<KivExcelDataSourceI>> open_;
  std::vector<Write> writes_;
};

// The spreadsheet state of an element loader.
struct KivQelSheetConnections {
  KivQelSheetConnections();
  ~KivQelSheetConnections();
  std::map<std::string, KivQelSheetDefinition> definitions;
  std::map<std::string, std::unique_ptr<KivExcelDataSourceI>> open;
  KivQelSheetPublisherI* publisher = nullptr;
};
