// The data serializer: writes data back as text of the data-file grammar, laid out for reading
// (items separated by a blank, long lines broken at the display width and continued with
// indentation, numbers with the display precision), so that what it writes can be read again.
#pragma once

#include <iosfwd>
#include <locale>
#include <memory>
#include <string>

#include "kiv/map_handles.h"
#include "kiv/qel_object.h"
#include "kivqel/data_handler.h"
#include "kivqel/printer.h"
#include "kivqel/private/map_helper.h"

class KivAbstractTupleMapI;
class KivDiscreteDataCollectionI;
class KivExtractableI;
class KivIntFixedArray;
class KivMapI;
class KivTupleI;
class KivQelDataSerializerI;
class KivQelSettingsI;
class KivQelSolutionGetterI;
class KivIntervalVarI;
class KivIntervalSequenceVarI;
class KivQelValue;

// Writes the modelling objects (functions, variables, expressions) found in data.
class KivQelExtractableSerializerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelExtractableSerializerI)
public:
  explicit KivQelExtractableSerializerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelExtractableSerializerI() override;
  virtual void printExtractable(const KivExtractableI* object, std::ostream& os) = 0;
  virtual void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) = 0;
};

// Writes modelling objects in the language's syntax; "(null)" for none.
class KivQelPrintingExtractableSerializerI : public KivQelExtractableSerializerI {
  KIV_RTTI_DECLARE(KivQelPrintingExtractableSerializerI)
public:
  explicit KivQelPrintingExtractableSerializerI(KivEnvI* env);
  ~KivQelPrintingExtractableSerializerI() override;
  void printExtractable(const KivExtractableI* object, std::ostream& os) override;
  // The printed object goes out as a text item without separator of its own; none as the item
  // "(null)".
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override;

private:
  KivQelPrinterI printer_;
};

class KivQelDataSerializerI : public KivQelDataHandlerI {
  KIV_RTTI_DECLARE(KivQelDataSerializerI)
public:
  // Without settings; the stream stays the caller's.
  KivQelDataSerializerI(KivEnvI* env, std::ostream& os, const char* title);
  // With the settings' display options; the stream stays the caller's.
  KivQelDataSerializerI(KivEnvI* env, KivQelSettingsI* settings, std::ostream& os, const char* title);
  // Takes the stream (made with new); no settings, no title.
  KivQelDataSerializerI(KivEnvI* env, std::ostream* os, KivInt precision);
  // Writes into a text buffer of its own (getText).
  KivQelDataSerializerI(KivEnvI* env, KivInt precision);
  // Gives a console stream its buffer and locale back; deletes an owned stream.
  ~KivQelDataSerializerI() override;
  KivQelDataSerializerI(const KivQelDataSerializerI&) = delete;
  KivQelDataSerializerI& operator=(const KivQelDataSerializerI&) = delete;

  // The serializer's own text buffer; KivQelAssertFailed on a serializer without one.
  std::ostream& getStream();
  // The text written so far into the serializer's own buffer.
  std::string getText();
  // A negative limit disables the check; OutputLimitReached when the output grows beyond it.
  void setOutputLimit(KivInt limit) { outputLimit_ = limit; }
  // Values of decision variables and expressions are read through the getter (none: their values
  // cannot be written).
  void setSolutionGetter(const KivQelSolutionGetterI* getter) { getter_ = getter; }
  // Integer decision variables converted to float give their values as numbers.
  void setIntegersRelaxed(bool relaxed) { integersRelaxed_ = relaxed; }

  // ---- data handler events ----
  void startElement(const char* name, bool redefine) override;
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
  // INTERFACE_017: a serializer cannot answer values.
  KivQelElementI* getElement(const char* name) override;
  void executePrepare(const char* script) override;
  void endDataSource(KivQelDataSourceI* source) override;

  // ---- whole elements and values ----
  // One element of a generated model: its data statement, or a comment line for the elements
  // without data form (constraints, ranges).
  void writeElement(const char* name, const KivQelValue& value);
  // The value of one element read through its typed accessors (its data statement's right side).
  void printElementValue(const KivQelElementI& element);
  // A map level reached through an access: keys with "displayIndex", cells by printValue, modelling
  // objects by the extractable serializer when one is given.
  void printMapLevel(KivQelMapHelper::AbsoluteAccessI& access, KivQelExtractableSerializerI* extractables);
  // A modelling object in the language's syntax, "(null)" for none, with no separator.
  void printExtractable(const KivExtractableI* object);
  // A text by the text rule (quoted; escaped unless on the console), with no separator.
  void printText(const char* text) { writeText(text); }
  // A new line begins here (after text written around the serializer).
  void startLine() { lineStart_ = position(); }
  // "/* ", the text, " */" and a line break.
  void printComment(const char* text);
  // A tagged value (integers, numbers, texts, maps, collections); "?" for other kinds.
  void printValue(const KivQelObject& value);
  // The map writer: one bracketed level per dimension, keys with "displayIndex".
  void printMap(KivMapI* map);
  // A map of tuples: the tuple of every cell, keys with "displayIndex".
  void printTupleMap(KivAbstractTupleMapI* map);
  // The set writer: "{", the elements, "}".
  void printSet(KivDiscreteDataCollectionI* set);
  void printInt(KivInt value);
  void printNumDefault(KivNum value);
  // A tuple: "<" its components ">" ("#<" with component names), or as a key only its key
  // columns followed by ":" when withColon is set. A tuple too long for the rest of the line starts
  // a new one; one too long for a whole line puts every component on a line of its own.
  // An interval's solution as the tuple <present, start, end, size>; a sequence's as the set of
  // <name, position, declaredPosition, type, start, end, size> of its intervals in their order.
  void writeIntervalSolution(KivIntervalVarI* interval);
  void writeSequenceSolution(KivIntervalSequenceVarI* sequence);
  // A cumul (state: true) function as the step function of its segments under the getter.
  void writeFunctionSolution(KivExtractableI* function, bool state);
  void printTuple(const KivTupleI* tuple, bool asKey, bool withColon);
  void printTupleDefault(const KivTupleI* tuple) { printTuple(tuple, false, true); }
  void printTupleKey(const KivTupleI* tuple) { printTuple(tuple, true, false); }

  // The number rule on any stream: "Infinity", "-Infinity", "maxint", "-maxint", "NaN", else the
  // number with the precision's significant digits after the first.
  static void printNum(std::ostream& os, KivNum value, KivInt precision);
  // "[", the lower number, ",", the upper number, "]".
  static void printNumInterval(std::ostream& os, KivNum lower, KivNum upper, KivInt precision);

private:
  class CountingBuffer;

  void start(const char* title);
  // Before every item, key, component name and opening token.
  void separator();
  void breakLine();
  void open(const char* token);
  void close(const char* token);
  void writeText(const char* text);
  void writeNum(KivNum value);
  KivInt position();
  KivInt width() const;
  KivInt precision() const;
  bool wrapDefault() const;
  void writeKey(KivDiscreteDataCollectionI* indexer, KivInt position);
  void writeTupleComponent(const KivTupleI* tuple, KivInt column, std::int32_t type, bool referenced);
  void writeItem(const KivQelObject& item);
  void writeSolutionValue(void* object);
  // The solution value of a modelling object held by an element of decision type.
  KivNum solutionValue(void* object) const;
  void writeElementValue(const KivQelValue& value);
  void writeTupleMapLevel(KivAbstractTupleMapI* map, KivIntFixedArray& path, KivInt level);
  // One level of an array: "[", the key (when the settings show keys and there is an indexer) and
  // the cell (cell(i)) of each position, "]"; the items wrap on the last level only.
  template <class Cell>
  void writeLevel(KivDiscreteDataCollectionI* indexer, KivInt size, bool last, Cell cell);
  // The comment line of an element without data form (element type code); false for the others.
  bool writeElementComment(KivInt code, const char* name, KivRttiEnvObjectI* object);

  KivQelSettingsI* settings_ = nullptr;
  KivInt indent_ = 0;
  KivInt lineStart_ = 0;
  bool firstItem_ = false;
  bool wrap_ = true;
  KivInt outputStart_ = 0;
  KivInt outputLimit_ = -1;
  bool console_ = false;
  std::ostream* os_;
  std::locale savedLocale_;
  bool ownsStream_ = false;
  bool ownTextBuffer_ = false;
  std::unique_ptr<CountingBuffer> counting_;
  std::streambuf* savedBuffer_ = nullptr;
  KivInt precision_ = 4;
  const KivQelSolutionGetterI* getter_ = nullptr;
  // The element being written holds decision variables or expressions (their solution values are
  // written), of integer type (written as integers).
  bool decisionItems_ = false;
  bool intItems_ = false;
  bool integersRelaxed_ = false;
};

// The display of a map of modelling objects: "[" the items separated by ", " (a line break after
// every tenth) "]"; nested levels separated by ", " below 16 cells in all, else by ",\n".
std::ostream& operator<<(std::ostream& os, const KivExtractableMap& map);
