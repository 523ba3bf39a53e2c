// Test support of the data-file tests: an error handler that records every report and a data
// handler that records every event as text.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/array_handles.h"
#include "kivqel/data_handler.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/message.h"

// One report: "kind key args... @line:column".
class RecordingErrorHandler : public KivQelErrorHandlerI {
public:
  explicit RecordingErrorHandler(KivEnvI* env) : KivQelErrorHandlerI(env) {}
  ~RecordingErrorHandler() override = default;

  // Returns 0, where error() and warning() return 1. Control goes back to the caller even here, so
  // whatever runs after a fatal report can still add further reports.
  KivInt fatal(KivQelMessage& message, const KivQelLocationI* location) override {
    record("fatal", message, location);
    return 0;
  }
  KivInt error(KivQelMessage& message, const KivQelLocationI* location) override {
    record("error", message, location);
    return 1;
  }
  KivInt warning(KivQelMessage& message, const KivQelLocationI* location) override {
    record("warning", message, location);
    return 1;
  }

  // One entry per fatal, error or warning call, in call order. Nothing in this class clears it, so
  // a reused handler keeps the earlier reports.
  std::vector<std::string> reports;

private:
  void record(const char* kind, KivQelMessage& message, const KivQelLocationI* location) {
    std::string line = kind;
    // Key and arguments are read through KivQelMessageImpl. For another implementation of the
    // interface the cast yields null, and the line holds just the kind and perhaps the location.
    if (auto* impl = dynamic_cast<KivQelMessageImpl*>(&message)) {
      line += std::string(" ") + impl->getKey()->key;
      for (const std::string& argument : impl->getArguments()) line += " [" + argument + "]";
    }
    // A null or unknown location adds no "@" part, so expected texts for such reports end after
    // the last argument.
    if (location != nullptr && !location->isUnknown())
      line += " @" + std::to_string(location->getStartLine()) + ":" + std::to_string(location->getStartColumn());
    reports.push_back(line);
  }
};

// Every event as "name(arguments)"; marked identifiers show their 0x01 byte as "^".
class RecordingDataHandler : public KivQelDataConnectionHandlerI {
public:
  // With the default empty customPrefix, handlesCustom() answers false for every name.
  RecordingDataHandler(KivEnvI* env, std::string customPrefix = "")
      : KivQelDataConnectionHandlerI(env), customPrefix_(std::move(customPrefix)) {}
  ~RecordingDataHandler() override = default;

  // A null pointer becomes the word null, which looks the same as a string with that content. Just
  // a leading 0x01 is replaced; one further inside the text stays as it is.
  static std::string show(const char* text) {
    if (text == nullptr) return "null";
    std::string out(text);
    if (!out.empty() && out[0] == '\x01') out[0] = '^';
    return out;
  }
  // Uses default stream formatting, which keeps six significant digits of a floating-point value:
  // 2.0 shows as "2" and 1234567.0 as "1.23457e+06".
  static std::string show(KivNum x) {
    std::ostringstream out;
    out << x;
    return out.str();
  }
  // Events are joined by single blanks with none in front of the first, giving for example
  // "startArray addInt(1) endArray".
  void add(const std::string& event) { events += (events.empty() ? "" : " ") + event; }
  // Formats the arguments as a comma-separated list and passes the result to the overload above.
  // Arguments are neither quoted nor escaped, so a comma or blank inside one looks like a
  // separator.
  void add(const char* name, std::initializer_list<std::string> arguments) {
    std::string event = std::string(name) + "(";
    bool first = true;
    for (const std::string& argument : arguments) {
      event += (first ? "" : ",") + argument;
      first = false;
    }
    add(event + ")");
  }

  // The bool is left out of the recorded text, so tests on events can't tell its two values apart.
  void startElement(const char* name, bool) override { add("startElement", {show(name)}); }
  void endElement() override { add("endElement"); }
  void addElement(KivQelElementI*) override { add("addElement"); }
  void invoke(const char* element, const char* function) override { add("invoke", {show(element), show(function)}); }
  void startArray() override { add("startArray"); }
  void endArray() override { add("endArray"); }
  void startIndexedArray() override { add("startIndexedArray"); }
  void endIndexedArray() override { add("endIndexedArray"); }
  void startTuple() override { add("startTuple"); }
  void endTuple() override { add("endTuple"); }
  void startNamedTuple() override { add("startNamedTuple"); }
  void endNamedTuple() override { add("endNamedTuple"); }
  void startSet() override { add("startSet"); }
  void endSet() override { add("endSet"); }
  void addIntIndex(KivInt index) override { add("addIntIndex", {std::to_string(index)}); }
  void addNumIndex(KivNum index) override { add("addNumIndex", {show(index)}); }
  void addStringIndex(const char* index) override { add("addStringIndex", {show(index)}); }
  void addName(const char* name) override { add("addName", {show(name)}); }
  void startIndexTuple() override { add("startIndexTuple"); }
  void endIndexTuple() override { add("endIndexTuple"); }
  void addInt(KivInt value) override {
    // Throws before recording, so events ends with the last event before the failing value. Under
    // the default failOn, addInt(-1) throws too.
    if (value == failOn) throw KivQelExceptionImpl(KivQelKeyId::DATA_017_DATA_LOADER_NO_DATATYPE);
    add("addInt", {std::to_string(value)});
  }
  void addNum(KivNum value) override { add("addNum", {show(value)}); }
  void addString(const char* value) override { add("addString", {show(value)}); }
  // Finds no element for any name and leaves no trace in events.
  KivQelElementI* getElement(const char*) override { return nullptr; }
  void executePrepare(const char* script) override { add("executePrepare", {show(script)}); }
  void endDataSource(KivQelDataSourceI*) override { add("endDataSource"); }
  void dbConnection(const char* name, const char* kind, const char* connection) override {
    add("dbConnection", {show(name), show(kind), show(connection)});
  }
  void dbAddParameter(const char* name) override { add("dbAddParameter", {show(name)}); }
  void dbReadElement(const char* element, const char* connection, const char* query) override {
    add("dbReadElement", {show(element), show(connection), show(query)});
  }
  // Joins the element names with "+" into one argument, so a and b show as "a+b". An empty array
  // gives an empty first argument.
  void dbReadElements(KivArray elements, const char* connection, const char* query) override {
    std::string names;
    for (KivInt i = 0; i < elements.getSize(); ++i)
      names += (i > 0 ? "+" : "") + show(static_cast<const char*>(elements[i]));
    add("dbReadElements", {names, show(connection), show(query)});
  }
  void dbUpdateElement(const char* element, const char* connection, const char* statement) override {
    add("dbUpdateElement", {show(element), show(connection), show(statement)});
  }
  void dbExecute(const char* connection, const char* statement) override {
    add("dbExecute", {show(connection), show(statement)});
  }
  void sheetConnection(const char* name, const char* file) override {
    add("sheetConnection", {show(name), show(file)});
  }
  void sheetReadElement(const char* element, const char* connection, const char* range) override {
    add("sheetReadElement", {show(element), show(connection), show(range)});
  }
  void sheetWriteElement(const char* element, const char* connection, const char* range) override {
    add("sheetWriteElement", {show(element), show(connection), show(range)});
  }
  // Needs a non-null location. Its start is turned into text at once, for example
  // "setPublishLocation(4:2)", and the pointer is not kept.
  void setPublishLocation(const KivQelLocationI* location) override {
    add("setPublishLocation",
        {std::to_string(location->getStartLine()) + ":" + std::to_string(location->getStartColumn())});
  }
  // Despite the field's name this compares the whole string: "ab" does not match "abc". The
  // emptiness test comes first, so without a configured name the argument is not looked at. The
  // query itself is not recorded.
  bool handlesCustom(const char* name) override { return !customPrefix_.empty() && customPrefix_ == name; }
  void customConnection(const char* name, const char* first, const char* second, const char* custom) override {
    add("customConnection", {show(name), show(first), show(second), show(custom)});
  }
  void customRead(const char* element, const char* connection, const char* text, const char* custom) override {
    add("customRead", {show(element), show(connection), show(text), show(custom)});
  }
  void customPublish(const char* element, const char* connection, const char* text, const char* custom) override {
    add("customPublish", {show(element), show(connection), show(text), show(custom)});
  }

  // The complete log as one string, which a test can compare in a single step. It grows over the
  // handler's lifetime, since no method resets it.
  std::string events;
  // addInt of this value throws.
  KivInt failOn = -1;

private:
  std::string customPrefix_;
};
