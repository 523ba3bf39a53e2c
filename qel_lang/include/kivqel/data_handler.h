// The event protocol of data files: the data parser (and the connectors) call one operation per
// construct of a data file on a data handler.
#pragma once

#include <cstddef>

#include "kiv/array_handles.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivQelDataSourceI;
class KivQelElementI;
class KivQelLocationI;

class KivQelDataHandlerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelDataHandlerI)
public:
  explicit KivQelDataHandlerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelDataHandlerI() override;

  // An assignment begins; lookUpResolved: take the element even when it already has a value.
  virtual void startElement(const char* name, bool lookUpResolved) = 0;
  virtual void endElement() = 0;
  virtual void addElement(KivQelElementI* element) = 0;
  // An "invoke" clause; element is null when the statement names none.
  virtual void invoke(const char* element, const char* function) = 0;
  virtual void startArray() = 0;
  virtual void endArray() = 0;
  virtual void startIndexedArray() = 0;
  virtual void endIndexedArray() = 0;
  virtual void startTuple() = 0;
  virtual void endTuple() = 0;
  virtual void startNamedTuple() = 0;
  virtual void endNamedTuple() = 0;
  virtual void startSet() = 0;
  virtual void endSet() = 0;
  virtual void addIntIndex(KivInt index) = 0;
  virtual void addNumIndex(KivNum index) = 0;
  virtual void addStringIndex(const char* index) = 0;
  virtual void addName(const char* name) = 0;
  virtual void startIndexTuple() = 0;
  virtual void endIndexTuple() = 0;
  virtual void addInt(KivInt value) = 0;
  // Integer items taken as a whole where addInt of each would store them with no report of any
  // kind: the leading ones taken, their count answered (0 by default: each one goes to addInt).
  virtual std::size_t addIntsInPlace(const KivInt* values, std::size_t count) {
    (void)values;
    (void)count;
    return 0;
  }
  virtual void addNum(KivNum value) = 0;
  virtual void addString(const char* value) = 0;
  virtual KivQelElementI* getElement(const char* name) = 0;
  // The text of a "prepare" block, braces included.
  virtual void executePrepare(const char* script) = 0;
  virtual void endDataSource(KivQelDataSourceI* source) = 0;
};

// A handler that also takes the connector statements. String arguments written as bare identifiers
// arrive with one leading byte 0x01 before the identifier.
class KivQelDataConnectionHandlerI : public KivQelDataHandlerI {
  KIV_RTTI_DECLARE(KivQelDataConnectionHandlerI)
public:
  explicit KivQelDataConnectionHandlerI(KivEnvI* env) : KivQelDataHandlerI(env) {}
  ~KivQelDataConnectionHandlerI() override;

  virtual void dbConnection(const char* name, const char* kind, const char* connection) = 0;
  virtual void dbAddParameter(const char* name) = 0;
  virtual void dbReadElement(const char* element, const char* connection, const char* query) = 0;
  // The names of the elements, in order (the array stays the caller's).
  virtual void dbReadElements(KivArray elements, const char* connection, const char* query) = 0;
  virtual void dbUpdateElement(const char* element, const char* connection, const char* statement) = 0;
  virtual void dbExecute(const char* connection, const char* statement) = 0;
  virtual void sheetConnection(const char* name, const char* file) = 0;
  virtual void sheetReadElement(const char* element, const char* connection, const char* range) = 0;
  virtual void sheetWriteElement(const char* element, const char* connection, const char* range) = 0;
  // Sent just before every publish statement.
  virtual void setPublishLocation(const KivQelLocationI* location) = 0;
  // Whether a custom data handler of that name exists.
  virtual bool handlesCustom(const char* name) = 0;
  virtual void customConnection(const char* name, const char* first, const char* second, const char* custom) = 0;
  virtual void customRead(const char* element, const char* connection, const char* text, const char* custom) = 0;
  virtual void customPublish(const char* element, const char* connection, const char* text, const char* custom) = 0;
};
