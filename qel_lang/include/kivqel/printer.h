// The model printer: writes modelling objects and the runtime's own objects as text in the
// language's syntax, through a dispatch table of print routines indexed by run-time type.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <unordered_map>
#include <vector>

#include <initializer_list>

#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivConstraintI;
class KivExtractableI;
class KivForAllRangeI;
class KivQelObject;

// One operator of the printed language: its id, its text and its precedence (higher binds more
// tightly).
struct KivQelPrinterOperator {
  std::int32_t id;
  const char* text;
  std::int32_t precedence;
};

// The record of an operator id (0 to 35); KivQelAssertFailed for any other id.
const KivQelPrinterOperator& KivQelGetPrinterOperator(std::int32_t id);

class KivQelPrinterI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelPrinterI)
public:
  // Writes one object through the printer; it may call dispatch for its operands.
  using Routine = void (*)(KivQelPrinterI* printer, const KivRttiEnvObjectI* object);

  // Operator ids with a meaning of their own.
  static constexpr std::int32_t NoOperator = -1;
  static constexpr std::int32_t LowestOperator = 35;

  explicit KivQelPrinterI(KivEnvI* env);
  ~KivQelPrinterI() override;

  // Entry points: each writes under the "C" numeric punctuation of the stream (KivQelStreamLocale)
  // with no operator context.
  void print(std::ostream& os, const KivRttiEnvObjectI* object);
  // As print; integer and numeric ranges are then written by their bounds even when named.
  void printExtractable(std::ostream& os, const KivExtractableI* object);
  // A tagged value: integers and numbers with the stream's own output, texts and symbols without
  // quotes, objects, tuples and patterns through the dispatch, "?" for other kinds.
  void printMapItem(std::ostream& os, const KivQelObject& item);
  // A tagged value as printValue writes it.
  void printValue(std::ostream& os, const KivQelObject& value);
  // The object's name, or its anonymous form; no stream guard.
  void printNameOrAnonymous(std::ostream& os, const KivExtractableI* object);

  // ---- used by print routines ----
  void dispatch(const KivRttiEnvObjectI* object);
  virtual void printUnregistered(const KivRttiEnvObjectI* object);
  virtual void printAnonymous(const KivRttiEnvObjectI* object);
  void printNumber(KivNum x);
  void printValue(const KivQelObject& value);
  void printLabel(const KivConstraintI* constraint);
  void printBinaryOperator(std::int32_t id, const KivRttiEnvObjectI* left, const KivRttiEnvObjectI* right);
  void printBinaryWithNumbers(std::int32_t id, const KivRttiEnvObjectI* left, const KivRttiEnvObjectI* right,
                              KivNum leftNumber, KivNum rightNumber);
  void printBinaryWithTexts(std::int32_t id, const KivRttiEnvObjectI* left, const KivRttiEnvObjectI* right,
                            const char* leftText, const char* rightText);
  // Prefix aggregate: the operator's text, "(", the generators, ") ", the body.
  void printPrefixOperator(std::int32_t id, const KivRttiEnvObjectI* generators, const KivRttiEnvObjectI* body);
  // Opens operator id: writes "(" when the context binds at least as tightly; returns the saved
  // context, to be given to closeOperator.
  std::int32_t openOperator(std::int32_t id);
  void closeOperator(std::int32_t saved);
  void registerPrinter(KivInt typeIndex, Routine routine);
  // The routine registered for the type index, or null.
  Routine getPrinter(KivInt typeIndex) const;
  // Writes the object's name through KivQelPrintName and answers true when it has one.
  bool printNamed(const KivExtractableI* object);
  // Function form: name, "(", the operand with the lowest context, ")".
  void printFunctionForm(const char* name, const KivRttiEnvObjectI* operand);
  // Call form: name, "(", the operands separated by ",", ")" in the surrounding context.
  void printCallForm(const char* name, std::initializer_list<const KivRttiEnvObjectI*> operands);
  // Index form: the head, "[", the index, "]".
  void printIndexForm(const KivRttiEnvObjectI* head, const KivRttiEnvObjectI* index);
  // The constraint that stands for one instance of a forall: the forall is expanded once per
  // printer (its instances kept until the printer ends); null when the instance's position is
  // beyond the expansion.
  const KivConstraintI* findForAllInstance(const KivForAllRangeI* range);

  std::ostream& out() const { return *out_; }
  std::int32_t getContext() const { return context_; }
  void setContext(std::int32_t context) { context_ = context; }
  KivBool getLabelConstraints() const { return labelConstraints_; }
  void setLabelConstraints(KivBool on) { labelConstraints_ = on; }
  KivBool getByName() const { return byName_; }
  void setByName(KivBool on) { byName_ = on; }
  KivBool getOpenBound() const { return openBound_; }
  void setOpenBound(KivBool on) { openBound_ = on; }
  KivBool getRangeByBounds() const { return rangeByBounds_; }
  // At most this many terms of one term list of a linear sum are written, then " ... " (500 after
  // construction; the model writer writes every term).
  KivInt getTermLimit() const { return termLimit_; }
  void setTermLimit(KivInt limit) { termLimit_ = limit; }
  // Numbers that are not integers are written with 15 significant digits after construction; with
  // exact numbers set (the model writer), with the fewest digits, 15 to 17, that read back as the
  // same double.
  void setExactNumbers(KivBool on) { exactNumbers_ = on; }

private:
  // Registers the print routines of the printable classes.
  void registerPrinters();
  template <class Body>
  void run(std::ostream& os, Body body);

  KivBool labelConstraints_ = 1;
  KivBool byName_ = 1;
  std::vector<Routine> printers_;
  std::ostream* out_ = nullptr;
  std::int32_t context_ = NoOperator;
  KivBool openBound_ = 0;
  KivBool rangeByBounds_ = 0;
  KivInt termLimit_ = 500;
  KivBool exactNumbers_ = 0;
  // Nesting of dispatches under way: deeper objects end the print with KivQelPrintTooDeep rather
  // than overflowing the call stack.
  std::int32_t depth_ = 0;
  // The instances of the foralls met, by forall.
  std::unordered_map<const KivExtractableI*, std::vector<const KivConstraintI*>> forallCache_;
};

// Raised by a print that meets an object nested deeper than KivQelPrintTooDeep::MaxDepth levels.
class KivQelPrintTooDeep : public KivException {
public:
  static constexpr std::int32_t MaxDepth = 2000;
  KivQelPrintTooDeep();
  KivQelPrintTooDeep(const KivQelPrintTooDeep&) = default;
  KivQelPrintTooDeep& operator=(const KivQelPrintTooDeep&) = default;
  ~KivQelPrintTooDeep() override;
};

// Writes a name with "(" ")" "{" "}" shown as "[" "]" "<" ">".
void KivQelPrintName(std::ostream& os, const char* name);
// Writes a double quote, the text unchanged and a double quote, and flushes the stream.
void KivQelPrintText(std::ostream& os, const char* text);
// Writes a number as the data serializer does: "Infinity", "-Infinity", "maxint", "-maxint", "NaN",
// otherwise with the precision's significant digits after the first (-1 or above 14: 14; below 1:
// 1), in fixed notation for decimal exponents from -6 to the precision, else in exponent notation,
// trailing zeros removed.
void KivQelPrintNum(std::ostream& os, KivNum x, int precision);
// A number as KivQelPrintNum writes it, with the fewest significant digits, 15 to 17, that read
// back as the same double (the model writer's numbers keep their bits).
void KivQelPrintExactNum(std::ostream& os, KivNum x);
