// Data sources of a model object: a data file, or a collection of ready-made data elements. A
// source delivers its data as events to a data handler (the model's data element loader while it is
// generated).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/rtti.h"
#include "kivqel/element.h"
#include "kivqel/value.h"

class KivQelDataHandlerI;
class KivQelDataParser;
class KivQelErrorHandlerI;
class KivQelLocationI;

class KivQelDataSourceI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelDataSourceI)
public:
  // The name is copied into the environment (null: a source without name).
  KivQelDataSourceI(KivEnvI* env, const char* name);
  // Deletes the prepare script.
  ~KivQelDataSourceI() override;

  // Delivers the data to the handler; diagnostics go to the error handler.
  virtual void read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) = 0;
  // The links set before each read; a missing one is an internal assertion failure.
  void setHandler(KivQelDataHandlerI* handler) { handler_ = handler; }
  void setErrorHandler(KivQelErrorHandlerI* errorHandler) { errorHandler_ = errorHandler; }
  KivQelDataHandlerI* getHandler() const;
  KivQelErrorHandlerI* getErrorHandler() const;
  // read with the stored links.
  void readWithLinks() { read(getErrorHandler(), getHandler()); }

  virtual const char* getName() const { return name_; }
  // Whether the source's value of the element replaces an element already defined (false: its
  // values supply pending external elements).
  virtual bool redefinesElements(const char* name, const KivQelValue& value) const;
  // Where the source is being read; the unknown location when it is not.
  virtual const KivQelLocationI* getLocation() const;

  // The source's prepare script (owned); a second one is an internal assertion failure.
  void setPrepare(KivRttiEnvObjectI* script);
  bool hasPrepare() const { return prepare_ != nullptr; }

private:
  const char* name_;
  KivQelErrorHandlerI* errorHandler_ = nullptr;
  KivQelDataHandlerI* handler_ = nullptr;
  KivRttiEnvObjectI* prepare_ = nullptr;
};

// A data source that reads a QEL data file.
class KivQelDataFileReaderI : public KivQelDataSourceI {
  KIV_RTTI_DECLARE(KivQelDataFileReaderI)
public:
  KivQelDataFileReaderI(KivEnvI* env, const char* fileName);
  ~KivQelDataFileReaderI() override;

  // Parses the file into the handler's events and then sends it endDataSource; diagnostics go to
  // the error handler. The file is closed however the parse ends.
  void read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) override;
  // While a read is under way, the position the parser has reached in the file; otherwise the
  // unknown location.
  const KivQelLocationI* getLocation() const override;
  // Whether the last read raised before the end of the file.
  bool isReadIncomplete() const { return incomplete_; }

private:
  const KivQelDataParser* activeParser_ = nullptr;
  bool incomplete_ = false;
};

// One named data value of an element collection: the element interface over the value, every
// accessor checking the element type ("GENERATE_204-ELEMENT_WRONG_TYPE" with the type's name).
class KivQelDataElementI : public KivQelElementI {
  KIV_RTTI_DECLARE(KivQelDataElementI)
public:
  // The name is interned; the element type is computed from the value's type unless given. An
  // object value is held with one reference while the element lives (when the environment counts
  // references).
  KivQelDataElementI(KivEnvI* env, const char* name, const KivQelValue& value, KivInt elementType = -1);
  ~KivQelDataElementI() override;
  KivQelDataElementI(const KivQelDataElementI&) = delete;
  KivQelDataElementI& operator=(const KivQelDataElementI&) = delete;

  const char* getName() const override { return name_; }
  KivInt getElementType() const override { return elementType_; }
  const KivQelLocationI* getLocation() const override;
  KIV_QEL_ELEMENT_VALUE_ACCESSORS
  bool isDecisionVariable() const override { return false; }
  bool isArray() const override { return elementType_ >= 5 && elementType_ <= 12; }
  bool isSet() const override { return elementType_ >= 13 && elementType_ <= 16; }
  bool isDecisionExpression() const override { return false; }
  bool isExternalData() const override { return true; }
  bool isDecisionExpressionName() const override { return false; }
  bool isPostProcessing() const override { return false; }
  KIV_QEL_ELEMENT_DECISION_ACCESSORS
  KivQelValue getValue() const override { return value_; }

private:
  [[noreturn]] void wrongType() const;
  // The counted object the value holds, or null.
  KivRttiEnvObjectI* heldObject() const;
  void checkKind(KivInt kind) const;
  KivMapI* mapOf(KivInt kind) const;
  KivExtractableI* objectOf(KivInt kind) const;

  const char* name_;
  KivInt elementType_;
  KivQelValue value_;
};

// A collection of data elements, delivered in the order their names were first added. The
// collection owns its elements.
class KivQelDataElementsI : public KivQelDataSourceI {
  KIV_RTTI_DECLARE(KivQelDataElementsI)
public:
  explicit KivQelDataElementsI(KivEnvI* env);
  ~KivQelDataElementsI() override;

  // Each element in name order to the handler's addElement; no endDataSource.
  void read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) override;
  const char* getName() const override { return nullptr; }

  // New elements (not yet in the collection) of the predefined int, float and string types.
  KivQelDataElementI* makeIntElement(const char* name, KivInt value);
  KivQelDataElementI* makeNumElement(const char* name, KivNum value);
  KivQelDataElementI* makeStringElement(const char* name, const char* value);
  KivQelDataElementI* makeElement(const char* name, const KivQelValue& value);
  // Adds a copy of the element; a decision variable element of type 1, 2, 5 or 6 gives its
  // solution value.
  void add(const KivQelElementI& element);
  // Adds the element (now owned); an element of a name already held replaces it at its place.
  void addDataElement(KivQelDataElementI* element);
  // "INTERFACE_054-DATA_ELEMENTS_UNKNOWN" for a name the collection does not hold.
  KivQelDataElementI* getElement(const char* name) const;
  KivQelDataElementI* findElement(const char* name) const;
  // A new iterator over the elements in name order (the caller deletes it).
  KivQelElementIteratorI* makeIterator() const;
  const std::vector<const char*>& getNames() const { return names_; }

private:
  std::unordered_map<std::string, KivQelDataElementI*> elements_;
  std::vector<const char*> names_;
};
