// The loaders of data-file events: the default loader that refuses every event precisely, the
// element loader that fills the elements of a model generation, and its value loaders.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <string>

#include "kivqel/data_handler.h"
#include "kivqel/exception.h"
#include "kivqel/value.h"

class KivDiscreteDataCollectionI;
class KivQelCustomDataHandler;
class KivQelDbConnector;
class KivQelModelI;
class KivQelSettingsI;
class KivQelDataSourceI;
class KivQelErrorHandlerI;
class KivQelScripting;
struct KivQelSheetConnections;
class KivQelType;

// Answers every event with its refusal; a loader overrides what it accepts.
class KivQelDataDefaultLoader : public KivQelDataConnectionHandlerI {
  KIV_RTTI_DECLARE(KivQelDataDefaultLoader)
public:
  // The refusals of the loaders and connectors.
  class Error : public KivQelExceptionImpl {
  public:
    explicit Error(KivQelKeyId key) : KivQelExceptionImpl(key) {}
    Error(const Error&) = default;
    ~Error() override;
  };
  // "DATA_002-DATA_PARSER_INVALID_INDEX" with the index.
  class InvalidIndex : public Error {
  public:
    explicit InvalidIndex(KivInt index);
    explicit InvalidIndex(KivNum index);
    explicit InvalidIndex(const char* index);
    InvalidIndex(const InvalidIndex&) = default;
    ~InvalidIndex() override;
  };
  // "DATA_004-DATA_PARSER_ARRAY_SIZE" with the array's size.
  class ArraySize : public Error {
  public:
    explicit ArraySize(KivInt size);
    ArraySize(const ArraySize&) = default;
    ~ArraySize() override;
  };
  // "DATA_005-DATA_PARSER_TUPLE_NOT_OPEN" (key: "DATA_007-...") with the expected component count.
  class TupleNotOpen : public Error {
  public:
    explicit TupleNotOpen(KivInt count, bool key = false);
    TupleNotOpen(const TupleNotOpen&) = default;
    ~TupleNotOpen() override;
  };
  // "DATA_006-DATA_PARSER_TUPLE_NOT_CLOSED" (key: "DATA_008-...") with the expected component count.
  class TupleNotClosed : public Error {
  public:
    explicit TupleNotClosed(KivInt count, bool key = false);
    TupleNotClosed(const TupleNotClosed&) = default;
    ~TupleNotClosed() override;
  };

  explicit KivQelDataDefaultLoader(KivEnvI* env) : KivQelDataConnectionHandlerI(env) {}
  ~KivQelDataDefaultLoader() override;

  void startElement(const char* name, bool lookUpResolved) override;
  void endElement() override;
  void addElement(KivQelElementI* element) override;
  void invoke(const char* element, const char* function) override;
  void startArray() override;
  void endArray() override;
  void startIndexedArray() override;
  void endIndexedArray() override;
  void startTuple() override;
  void endTuple() override;
  void startNamedTuple() override;
  void endNamedTuple() override;
  void startSet() override;
  void endSet() override;
  void addIntIndex(KivInt index) override;
  void addNumIndex(KivNum index) override;
  void addStringIndex(const char* index) override;
  void addName(const char* name) override;
  void startIndexTuple() override;
  void endIndexTuple() override;
  void addInt(KivInt value) override;
  void addNum(KivNum value) override;
  void addString(const char* value) override;
  KivQelElementI* getElement(const char* name) override;
  void executePrepare(const char* script) override;
  void endDataSource(KivQelDataSourceI* source) override;
  void dbConnection(const char* name, const char* kind, const char* connection) override;
  void dbAddParameter(const char* name) override;
  void dbReadElement(const char* element, const char* connection, const char* query) override;
  void dbReadElements(KivArray elements, const char* connection, const char* query) override;
  void dbUpdateElement(const char* element, const char* connection, const char* statement) override;
  void dbExecute(const char* connection, const char* statement) override;
  void sheetConnection(const char* name, const char* file) override;
  void sheetReadElement(const char* element, const char* connection, const char* range) override;
  void sheetWriteElement(const char* element, const char* connection, const char* range) override;
  void setPublishLocation(const KivQelLocationI* location) override;
  bool handlesCustom(const char* name) override;
  void customConnection(const char* name, const char* first, const char* second, const char* custom) override;
  void customRead(const char* element, const char* connection, const char* text, const char* custom) override;
  void customPublish(const char* element, const char* connection, const char* text, const char* custom) override;
  // The kind of value the messages name: "?" here.
  virtual const char* getTypeName() const;

protected:
  // The refusals, with this loader's type name.
  [[noreturn]] void refuseElement(const char* name) const;
  [[noreturn]] void refuseArray() const;
  [[noreturn]] void refuseTuple() const;
  [[noreturn]] void refuseSet() const;
  [[noreturn]] void refuseIndex(KivInt index) const;
  [[noreturn]] void refuseIndex(KivNum index) const;
  [[noreturn]] void refuseIndex(const char* index) const;
  [[noreturn]] void refuseItem(KivInt value) const;
  [[noreturn]] void refuseItem(KivNum value) const;
  [[noreturn]] void refuseItem(const char* value) const;
};

// What the element loader needs of the model being generated: its elements (pending, or with a
// value), the place to store a finished value, and the run settings the loaders read.
class KivQelDataElementStoreI {
public:
  virtual ~KivQelDataElementStoreI();
  // The value record of an element that still waits for its data: its type and, for collections
  // and tuples, the empty object to fill. ElementAlreadyResolved / ElementUndefined otherwise.
  virtual KivQelValue getPending(const char* name) = 0;
  // The value record of an element, whether it has a value or not (redefining sources).
  virtual KivQelValue getAny(const char* name) = 0;
  // The value of an element (ElementUndefined for an unknown name).
  virtual KivQelValue get(const char* name) = 0;
  virtual KivQelElementI* getElement(const char* name) = 0;
  // Stores the finished value of a pending element, or replaces the value (redefining sources).
  virtual void define(const char* name, const KivQelValue& value) = 0;
  virtual void redefine(const char* name, const KivQelValue& value) = 0;
  // A new empty set of the set type (an item of an array of sets), owned by the model.
  virtual void* makeSet(const KivQelType* setType) = 0;
  // A new number array for a tuple component (an integer or float map over the component's index
  // set, named after it), seen as a collection and owned by the model; null when the model makes
  // none (the component is then refused).
  virtual KivDiscreteDataCollectionI* makeArrayComponent(const KivQelType* arrayType, const char* name);
  // The script embedding of the model that runs "prepare" blocks and "invoke" functions (null: none).
  virtual KivQelScripting* getScripting() const { return nullptr; }
  // The model object being generated (its element names, settings and result publishers), or null.
  virtual KivQelModelI* getModel() const { return nullptr; }
  // The run settings "datachecks" and "warnings".
  virtual bool hasDataChecks() const = 0;
  virtual bool hasWarnings() const = 0;

  // For the connectors (db_connector.cpp):
  // The declared type of an element that waits for its data, without making its value; null for
  // any other name.
  virtual const KivQelType* getPendingType(const char* name);
  // Whether the model declares an element of that name (waiting for data or not).
  virtual bool hasElement(const char* name);
  // The model's settings; null: the defaults.
  virtual KivQelSettingsI* getSettings() const { return nullptr; }
  // Takes an object that lives as long as the generation; false when the store keeps none.
  virtual bool adopt(KivRttiEnvObjectI* object);
};

// The handler of model generation: finds the element a statement names, builds its value with a
// stack of value loaders and stores it.
class KivQelDataElementLoader : public KivQelDataDefaultLoader {
  KIV_RTTI_DECLARE(KivQelDataElementLoader)
public:
  class ValueLoader;

  KivQelDataElementLoader(KivEnvI* env, KivQelDataElementStoreI* store, KivQelErrorHandlerI* errorHandler);
  ~KivQelDataElementLoader() override;

  // The data source read next; a redefining source replaces values instead of supplying them.
  void setDataSource(KivQelDataSourceI* source, bool redefining);
  KivQelDataElementStoreI* getStore() const { return store_; }
  KivQelErrorHandlerI* getErrorHandler() const { return errorHandler_; }

  void startElement(const char* name, bool lookUpResolved) override;
  void endElement() override;
  // A whole element of an element collection: its value supplies (or replaces) the model's
  // element of that name, with the model's declared type.
  void addElement(KivQelElementI* element) override;
  void startArray() override;
  void endArray() override;
  void startIndexedArray() override;
  void endIndexedArray() override;
  void startTuple() override;
  void endTuple() override;
  void startNamedTuple() override;
  void endNamedTuple() override;
  void startSet() override;
  void endSet() override;
  void addIntIndex(KivInt index) override;
  void addNumIndex(KivNum index) override;
  void addStringIndex(const char* index) override;
  void addName(const char* name) override;
  void startIndexTuple() override;
  void endIndexTuple() override;
  void addInt(KivInt value) override;
  std::size_t addIntsInPlace(const KivInt* values, std::size_t count) override;
  void addNum(KivNum value) override;
  void addString(const char* value) override;
  KivQelElementI* getElement(const char* name) override;
  // The custom data handlers registered in the model (custom_connectors.cpp).
  bool handlesCustom(const char* name) override;
  void customConnection(const char* name, const char* first, const char* second, const char* custom) override;
  void customRead(const char* element, const char* connection, const char* text, const char* custom) override;
  void customPublish(const char* element, const char* connection, const char* text, const char* custom) override;
  void endDataSource(KivQelDataSourceI* source) override;
  void setPublishLocation(const KivQelLocationI* location) override;
  const KivQelLocationI* getPublishLocation() const { return publishLocation_; }
  KivQelDataSourceI* getDataSource() const { return source_; }
  // Takes every value loader off the stack without storing anything (a connector's read failed).
  void abandonElement() noexcept;

  // The database statements (db_connector.cpp, db_reads.cpp).
  void dbConnection(const char* name, const char* kind, const char* connection) override;
  void dbAddParameter(const char* name) override;
  void dbReadElement(const char* element, const char* connection, const char* query) override;
  void dbReadElements(KivArray elements, const char* connection, const char* query) override;
  void dbUpdateElement(const char* element, const char* connection, const char* statement) override;
  void dbExecute(const char* connection, const char* statement) override;

  // Through the store's script embedding (script/data_thunks.cpp): "invoke" calls the function
  // with the element and its name ("-DATA_LOADER_INVOKE_FAILED" when it answers 0); a "prepare"
  // block becomes the source's prepare script and runs (a second one is an internal error).
  void invoke(const char* element, const char* function) override;
  void executePrepare(const char* script) override;
  // The spreadsheet statements (sheet_statements.cpp): a connection opens its workbook for
  // reading at once; a read fills the element from a range; a write is queued in the sheet
  // publisher of the current data source.
  void sheetConnection(const char* name, const char* file) override;
  void sheetReadElement(const char* element, const char* connection, const char* range) override;
  void sheetWriteElement(const char* element, const char* connection, const char* range) override;
  // Closes the workbooks opened for reading, without saving.
  void closeSheetConnections();

  // A text that starts with the byte 0x01 names an element whose text value is answered;
  // "DATA_018-DATA_LOADER_ELEMENT_STRING_UNDEFINED" when it holds none. Other texts unchanged.
  const char* resolveStringArgument(const char* text);
  // Pushes the loader that builds a value of the record's type; "DATA_017-DATA_LOADER_NO_DATATYPE"
  // for a type no loader builds. indexText: a tuple written as an index is also written there in
  // data syntax.
  ValueLoader* pushValueLoader(const KivQelValue& value, std::string* indexText = nullptr);
  // Pushes a loader made by another loader (taken over, also when the push fails).
  void pushValueLoader(ValueLoader* loader);
  // Takes the top loader off (it has finished its value) and stores the element's value when it was
  // the element's root.
  void popValueLoader();
  // Takes a loader whose value failed off the stack without storing anything; an element whose
  // root failed is no longer in progress.
  void abandonValueLoader(ValueLoader* loader) noexcept;
  KivInt getStackSize() const { return KivInt(stack_.size()); }
  const char* getElementInProgress() const { return elementName_; }

private:
  // The top loader, after a pending abort; null when the stack is empty.
  ValueLoader* top();
  // Whether the event is the opening bracket of the element itself (then it is taken here).
  bool takeOpening(bool matches);
  bool elementTypeIs(bool (KivQelType::*test)() const) const;

  KivQelDataElementStoreI* store_;
  KivQelErrorHandlerI* errorHandler_;
  KivQelDataSourceI* source_ = nullptr;
  bool redefining_ = false;
  std::deque<ValueLoader*> stack_;
  const char* elementName_ = nullptr;
  ValueLoader* root_ = nullptr;
  bool openingExpected_ = false;
  const KivQelLocationI* publishLocation_ = nullptr;
  std::unique_ptr<KivQelSheetConnections> sheets_;
  std::unique_ptr<KivQelDbConnector> db_;
  // The custom handler of the last custom statement, which takes the next "invoke".
  KivQelCustomDataHandler* pendingCustom_ = nullptr;
  // Ends the model's custom handlers (the loader ends).
  void endCustomHandlers() noexcept;
};

// Builds one value from the events; finishes through popValueLoader.
class KivQelDataElementLoader::ValueLoader : public KivQelDataDefaultLoader {
public:
  ValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value);
  ~ValueLoader() override;

  const char* getTypeName() const override;
  const KivQelValue& getValue() const { return value_; }
  const KivQelType* getType() const { return value_.getType(); }

protected:
  // Takes this loader off the stack: the value is complete.
  void finish() { owner_->popValueLoader(); }

  // Held over the last step of a loader: when that step fails, the loader leaves the stack anyway.
  class LastStep {
  public:
    explicit LastStep(ValueLoader* loader) : loader_(loader), pending_(std::uncaught_exceptions()) {}
    ~LastStep() {
      if (std::uncaught_exceptions() > pending_) loader_->owner_->abandonValueLoader(loader_);
    }
    LastStep(const LastStep&) = delete;
    LastStep& operator=(const LastStep&) = delete;

  private:
    ValueLoader* loader_;
    int pending_;
  };

  KivQelDataElementLoader* owner_;
  KivQelValue value_;
};

// The custom handler's answer to an "invoke", the loader set on it during the call
// (custom_connectors.cpp).
bool KivQelInvokeCustom(KivQelCustomDataHandler& handler, KivQelDataElementLoader& loader, const char* element,
                        const char* function);
