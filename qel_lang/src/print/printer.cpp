/*
 * Turns the runtime's objects into text by looking up a print routine for each object's class and
 * calling it. The public entry points go through run, which binds the stream and clears the
 * operator context and depth, then reach dispatch; routines call dispatch again for operands, so
 * nested objects recurse through one place. openOperator and closeOperator keep the enclosing
 * operator in context_ and decide on parentheses from the precedences in the operator table. Free
 * functions write names, quoted texts and numbers. Forall instances are found by expanding their
 * forall once and caching the resulting constraints in the printer.
 */
#include "kivqel/printer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

#include "collection_printer.h"
#include "data_printer.h"
#include "expression_printer.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/extractable.h"
#include "kiv/forall.h"
#include "kiv/model.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/stream_locale.h"
#include "model_printer.h"
#include "scheduling_printer.h"
#include "set_expr_printer.h"

KIV_RTTI_DEFINE(KivQelPrinterI, KivRttiEnvObjectI)

namespace {

constexpr const char* printerUnit = "kivqelprinter";
// Equal to 2^53 - 1, which a double holds exactly, so the == tests against it and its negative
// below are reliable. Both values print as a word instead of digits.
constexpr KivNum MaxInt = 9007199254740991.0;

// The operator table in its stored order.
constexpr KivQelPrinterOperator Operators[] = {
    {1, "prod", 110},     {0, "^", 100},       {2, "*", 90},       {3, " / ", 90},        {4, " div ", 90},
    {5, "%", 90},         {6, " inter ", 90},  {11, "inter", 90},  {12, "piecewise", 75}, {7, "sum", 70},
    {8, "max", 70},       {9, "min", 70},      {10, "union", 70},  {13, "-", 60},         {14, "+", 50},
    {15, "-", 50},        {16, " union ", 50}, {17, " diff ", 50}, {18, " symdiff ", 50}, {19, " is in ", 40},
    {20, " not in ", 40}, {21, " == ", 30},    {22, " != ", 30},   {23, " <= ", 30},      {24, " >= ", 30},
    {25, " < ", 30},      {26, " > ", 30},     {31, " ! ", 22},    {27, "and", 21},       {28, " && ", 21},
    {29, "or", 20},       {30, " || ", 20},    {32, " => ", 19},   {33, "forall", 10},    {34, "all", 10},
    {35, "_lowest_", 0},
};
// The ids run from 0 to 35 and each occurs once in the table. A new operator needs the next id and
// a larger count: an id at or above the count throws, and a gap would leave a null entry that the
// lookup dereferences.
constexpr std::int32_t OperatorCount = 36;

// The index from id to record, built on first use under the library-wide mutex.
const KivQelPrinterOperator* operatorIndex[OperatorCount] = {};
bool operatorIndexBuilt = false;

}  // namespace

// The table is not sorted by id (id 1 stands first, id 11 follows id 6), so lookups go through the
// index. The lock covers the build and the read, and is taken on every call.
const KivQelPrinterOperator& KivQelGetPrinterOperator(std::int32_t id) {
  KivQelGlobalLock lock;
  if (!operatorIndexBuilt) {
    for (const KivQelPrinterOperator& op : Operators) {
      if (op.id < 0 || op.id >= OperatorCount) throw KivQelAssertFailed(printerUnit, 151);
      operatorIndex[op.id] = &op;
    }
    // Set only after the whole loop, so a throw on a bad id leaves the index marked unbuilt and
    // the next call starts over.
    operatorIndexBuilt = true;
  }
  if (id < 0 || id >= OperatorCount) throw KivQelAssertFailed(printerUnit, 156);
  return *operatorIndex[id];
}

// ---- output helpers ----------------------------------------------------------------------------

void KivQelPrintName(std::ostream& os, const char* name) {
  // Round brackets become square ones and braces become angle brackets, so x(1) prints as x[1] and
  // {a} as <a>. A null name prints nothing.
  if (name == nullptr) return;
  for (const char* p = name; *p != '\0'; ++p) {
    switch (*p) {
      case '(':
        os << '[';
        break;
      case ')':
        os << ']';
        break;
      case '{':
        os << '<';
        break;
      case '}':
        os << '>';
        break;
      default:
        os << *p;
    }
  }
}

// A null text prints as an empty pair of quotes. The stream is flushed after each text.
void KivQelPrintText(std::ostream& os, const char* text) {
  os << '"' << (text != nullptr ? text : "") << '"';
  os.flush();
}

namespace {

void trimZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

namespace printer_numbers {

// A finite number with the precision's digits after the first (1 to 16), as KivQelPrintNum
// writes it.
void printFinite(std::ostream& os, KivNum x, int precision);

}  // namespace printer_numbers

// The special values are settled first, so printFinite receives finite numbers only. NaN has to be
// tested by isnan, since it equals nothing.
void KivQelPrintNum(std::ostream& os, KivNum x, int precision) {
  if (std::isnan(x)) {
    os << "NaN";
    return;
  }
  if (std::isinf(x)) {
    os << (x < 0 ? "-Infinity" : "Infinity");
    return;
  }
  if (x == MaxInt) {
    os << "maxint";
    return;
  }
  if (x == -MaxInt) {
    os << "-maxint";
    return;
  }
  // -1 asks for the default, so it must be caught before the lower clamp, which would turn it into
  // 1. The result lies between 1 and 14, that is 2 to 15 significant digits.
  if (precision == -1 || precision > 14) precision = 14;
  if (precision < 1) precision = 1;
  printer_numbers::printFinite(os, x, precision);
}

void KivQelPrintExactNum(std::ostream& os, KivNum x) {
  // Values written as words have no digits to shorten and take the ordinary form.
  if (!std::isfinite(x) || x == MaxInt || x == -MaxInt) {
    KivQelPrintNum(os, x, -1);
    return;
  }
  // The fewest digits, 15 to 17, that read back as x.
  for (int precision = 14; precision < 16; ++precision) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    printer_numbers::printFinite(text, x, precision);
    std::istringstream back(text.str());
    // A new stream takes the global locale. One with a decimal comma would stop reading at the
    // point, and the comparison with x would fail for numbers with a fraction.
    back.imbue(std::locale::classic());
    KivNum read = 0;
    if (back >> read && read == x) {
      os << text.str();
      return;
    }
  }
  // 17 significant digits identify every double, so no check is needed here. For 0.1 + 0.2, 15 and
  // 16 digits both give 0.3, which reads back as another number, and this line writes
  // 0.30000000000000004.
  printer_numbers::printFinite(os, x, 16);
}

void printer_numbers::printFinite(std::ostream& os, KivNum x, int precision) {
  // The sign is kept apart, so the digits below come from the magnitude. Negative zero counts as
  // not negative and prints as 0.
  const bool negative = std::signbit(x) && x != 0.0;
  char buffer[64];
  // Letting snprintf round in scientific form settles the exponent after rounding: 9.99 with one
  // digit after the first becomes 1.0e+01, exponent 1.
  std::snprintf(buffer, sizeof buffer, "%.*e", precision, std::fabs(x));
  // buffer: d.ddd...e+XX
  const char* e = std::strchr(buffer, 'e');
  const int exponent = std::atoi(e + 1);
  std::string digits;
  for (const char* p = buffer; p != e; ++p)
    if (*p != '.') digits += *p;
  std::string text;
  // Plain notation is used for exponents from -6 to the precision. A larger exponent would need
  // more digits than the precision + 1 available, and the substr calls of the next branch would
  // run past the end. With precision 14, 1e14 is written out in full and 1e15 becomes 1e+15.
  if (exponent > precision || exponent < -6) {
    std::string fraction = digits.substr(1);
    trimZeros(fraction);
    text = digits.substr(0, 1);
    if (!fraction.empty()) text += "." + fraction;
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(exponent < 0 ? -exponent : exponent);
  } else if (exponent >= 0) {
    // 1234.5 has exponent 3, so the first four digits form the integer part 1234 and the rest,
    // trimmed to 5, the fraction. Zeros are trimmed from the fraction only, or 100 would turn into
    // 1.
    text = digits.substr(0, static_cast<std::size_t>(exponent) + 1);
    std::string rest = digits.substr(static_cast<std::size_t>(exponent) + 1);
    trimZeros(rest);
    if (!rest.empty()) text += "." + rest;
  } else {
    // 0.00012 has exponent -4 and digits 12 once trimmed: three zeros go between the point and the
    // digits.
    trimZeros(digits);
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  if (negative) os << '-';
  os << text;
}

// ---- the printer -------------------------------------------------------------------------------

KivQelPrinterI::KivQelPrinterI(KivEnvI* env) : KivRttiEnvObjectI(env) { registerPrinters(); }

KivQelPrinterI::~KivQelPrinterI() = default;

// The print routines of the printable classes; any other object falls back to its parent's routine
// or the unregistered form.
void KivQelPrinterI::registerPrinters() {
  // Each call may enter routines for any class index, and a later entry replaces an earlier one.
  // As this runs in the base constructor, a derived printer can override routines in its own
  // constructor, as WriterPrinter does.
  KivQelRegisterCollectionPrinters(*this);
  KivQelRegisterExpressionPrinters(*this);
  KivQelRegisterModelPrinters(*this);
  KivQelRegisterDataPrinters(*this);
  KivQelRegisterSetExprPrinters(*this);
  KivQelRegisterSchedulingPrinters(*this);
}

KivQelPrintTooDeep::KivQelPrintTooDeep() : KivException("object nested too deeply to be printed") {}

KivQelPrintTooDeep::~KivQelPrintTooDeep() = default;

void KivQelPrinterI::registerPrinter(KivInt typeIndex, Routine routine) {
  // Negative indexes are ignored. Growing the table fills the gap with nullptr, which dispatch
  // reads as "no routine of its own".
  if (typeIndex < 0) return;
  const auto index = static_cast<std::size_t>(typeIndex);
  if (index >= printers_.size()) printers_.resize(index + 1, nullptr);
  printers_[index] = routine;
}

// Gives only the routine entered for this very index; unlike dispatch, it does not try the parent
// class. A caller can fetch a routine before replacing it and still call it later.
KivQelPrinterI::Routine KivQelPrinterI::getPrinter(KivInt typeIndex) const {
  if (typeIndex < 0 || static_cast<std::size_t>(typeIndex) >= printers_.size()) return nullptr;
  return printers_[static_cast<std::size_t>(typeIndex)];
}

// Sets the state afresh at the start, so a context left by a print that threw does not affect the
// next one. It does not nest: the end sets out_ to null, so a print routine must use dispatch and
// not the entry points that come through here.
template <class Body>
void KivQelPrinterI::run(std::ostream& os, Body body) {
  KivQelStreamLocale guard(os, "C");
  out_ = &os;
  context_ = NoOperator;
  depth_ = 0;
  body();
  context_ = NoOperator;
  out_ = nullptr;
}

void KivQelPrinterI::print(std::ostream& os, const KivRttiEnvObjectI* object) {
  run(os, [&] { dispatch(object); });
}

void KivQelPrinterI::printExtractable(std::ostream& os, const KivExtractableI* object) {
  // The flag is raised only if the object passed in is itself an integer or numeric range, not if
  // it merely contains one. Reset lowers it again even when printing throws, so it cannot leak
  // into a later call.
  rangeByBounds_ =
      object != nullptr && (object->isType(KivIntRangeI::GetTypeInfo()) || object->isType(KivNumRangeI::GetTypeInfo()))
          ? 1
          : 0;
  struct Reset {
    KivBool& flag;
    ~Reset() { flag = 0; }
  } reset{rangeByBounds_};
  run(os, [&] { dispatch(object); });
}

void KivQelPrinterI::printMapItem(std::ostream& os, const KivQelObject& item) {
  run(os, [&] {
    // Differs from printValue in form: strings and symbols come without quotes and numbers go
    // straight to the stream, so -3 prints as -3 here and as (-3) there. The tag is tested bit by
    // bit and the first match wins.
    const std::int32_t tag = item.getTag();
    if ((tag & KivTagTuplePattern) != 0 || (tag & KivTagObject) != 0) {
      dispatch(static_cast<const KivRttiEnvObjectI*>(item.getPointer()));
    } else if ((tag & KivTagInt) != 0) {
      os << item.getInt();
    } else if ((tag & KivTagNum) != 0) {
      os << item.getNum();
    } else if ((tag & (KivTagString | KivTagSymbol)) != 0) {
      const char* text = item.getString();
      os << (text != nullptr ? text : "");
    } else if ((tag & KivTagTuple) != 0) {
      dispatch(static_cast<const KivRttiEnvObjectI*>(item.getPointer()));
    } else {
      os << '?';
    }
  });
}

void KivQelPrinterI::printValue(std::ostream& os, const KivQelObject& value) {
  run(os, [&] { printValue(value); });
}

void KivQelPrinterI::printNameOrAnonymous(std::ostream& os, const KivExtractableI* object) {
  // Swaps the stream and puts the old one back instead of using run, so it can be called while
  // another print is under way.
  std::ostream* saved = out_;
  out_ = &os;
  const char* name = object != nullptr ? object->getName() : nullptr;
  if (name != nullptr && *name != '\0') {
    KivQelPrintName(os, name);
  } else {
    printAnonymous(object);
  }
  out_ = saved;
}

// Every nested object passes through here, so null operands, labels and the depth limit are
// handled once for all routines. A null object prints as a question mark.
void KivQelPrinterI::dispatch(const KivRttiEnvObjectI* object) {
  if (object == nullptr) {
    *out_ << '?';
    return;
  }
  if (labelConstraints_ != 0 && object->isType(KivConstraintI::GetTypeInfo())) {
    printLabel(static_cast<const KivConstraintI*>(object));
  }
  Routine routine = nullptr;
  const KivInt index = object->getTypeIndex();
  if (index >= 0 && static_cast<std::size_t>(index) < printers_.size()) {
    routine = printers_[static_cast<std::size_t>(index)];
    // Only the direct parent is tried, not the whole chain of base classes.
    if (routine == nullptr) {
      const KivInt parent = object->getParentTypeIndex();
      if (parent >= 0 && static_cast<std::size_t>(parent) < printers_.size()) {
        routine = printers_[static_cast<std::size_t>(parent)];
      }
    }
  }
  // Printing recurses on the call stack, so a very deep expression ends in an exception before the
  // stack runs out. Leave lowers the count on normal return and on a throw alike.
  if (depth_ >= KivQelPrintTooDeep::MaxDepth) throw KivQelPrintTooDeep();
  ++depth_;
  struct Leave {
    std::int32_t& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  if (routine != nullptr) {
    routine(this, object);
  } else {
    printUnregistered(object);
  }
}

// Returns false only for a null name, which lets the caller write another form. An empty name
// returns true and prints nothing, whereas printNameOrAnonymous treats it as no name.
bool KivQelPrinterI::printNamed(const KivExtractableI* object) {
  const char* name = object != nullptr ? object->getName() : nullptr;
  if (name == nullptr) return false;
  KivQelPrintName(*out_, name);
  return true;
}

void KivQelPrinterI::printFunctionForm(const char* name, const KivRttiEnvObjectI* operand) {
  *out_ << name << '(';
  const std::int32_t saved = context_;
  // The function's own parentheses already enclose the operand, so the context drops to the lowest
  // operator and a sum inside gets no second pair. The outer context returns afterwards.
  context_ = LowestOperator;
  dispatch(operand);
  context_ = saved;
  *out_ << ')';
}

// Keeps the current context, unlike printFunctionForm, so a sum passed as an operand within a
// product still gets its own parentheses. An empty list prints as name().
void KivQelPrinterI::printCallForm(const char* name, std::initializer_list<const KivRttiEnvObjectI*> operands) {
  *out_ << name << '(';
  bool first = true;
  for (const KivRttiEnvObjectI* operand : operands) {
    if (!first) *out_ << ',';
    first = false;
    dispatch(operand);
  }
  *out_ << ')';
}

void KivQelPrinterI::printIndexForm(const KivRttiEnvObjectI* head, const KivRttiEnvObjectI* index) {
  dispatch(head);
  *out_ << '[';
  dispatch(index);
  *out_ << ']';
}

namespace {

// The base name of a generated name: the part before the first "(", else before the first "#".
std::string baseName(const char* name) {
  // The bracket is looked for first: c(1,2) and c#3 both give c, but c#3(1) gives c#3.
  std::string text(name);
  std::size_t end = text.find('(');
  if (end == std::string::npos) end = text.find('#');
  return end == std::string::npos ? text : text.substr(0, end);
}

// Expands the forall into a temporary model and keeps the constraints it produced.
void expandForAll(KivEnvI* env, KivExtractableI* forall, const std::string& name,
                  std::vector<const KivConstraintI*>& instances) {
  KivModel model{KivEnv(env)};
  // Ends the temporary model on every way out, including a throw from the expander.
  struct EndModel {
    KivModel& model;
    ~EndModel() { model.end(); }
  } endModel{model};
  auto* expander = static_cast<KivExpanderI*>(env->getExpander());
  expander->expand(model.getImpl(), forall, const_cast<char*>(KivQelMark::Label), const_cast<char*>(name.c_str()));
  for (KivModel::Iterator it(model); it.ok(); ++it) {
    KivExtractableI* member = it.getPointer();
    // Other members are skipped and take no position, so the list index counts constraints only,
    // in the order of the model.
    if (member != nullptr && member->isType(KivConstraintI::GetTypeInfo())) {
      instances.push_back(static_cast<const KivConstraintI*>(member));
    }
  }
}

}  // namespace

// Maps a forall's range to the constraint it stands for: the owning forall is expanded once, and
// the range's position picks the entry from the cached list. Gives null if the range has no owner
// or its position lies outside the list.
const KivConstraintI* KivQelPrinterI::findForAllInstance(const KivForAllRangeI* range) {
  auto* instance = const_cast<KivForAllRangeI*>(range);
  const char* name = instance->getName();
  bool temporary = false;
  std::string base;
  if (name == nullptr) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d",
                  static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance))));
    // The expansion needs a base name, so a nameless range is given one made from its address. It
    // is taken away again on both the normal and the failing path, leaving the range as it was
    // found.
    instance->setName(buffer);
    temporary = true;
    base = buffer;
  } else {
    base = baseName(name);
  }
  KivExtractableI* forall = instance->getOwner();
  if (forall != nullptr && forallCache_.find(forall) == forallCache_.end()) {
    std::vector<const KivConstraintI*>& instances = forallCache_[forall];
    try {
      expandForAll(env_, forall, base, instances);
    } catch (...) {
      // The entry was created before the expansion. Left in place after a failure, it would pass
      // for a finished expansion with no constraints on the next call.
      forallCache_.erase(forall);
      if (temporary) instance->setName(nullptr);
      throw;
    }
  }
  if (temporary) instance->setName(nullptr);
  if (forall == nullptr) return nullptr;
  // A stored position property takes precedence over the range's own index.
  const KivInt position = instance->hasProperty(KivQelMark::Position)
                              ? instance->getIntPropertyValue(KivQelMark::Position)
                              : instance->getIndex();
  const std::vector<const KivConstraintI*>& instances = forallCache_[forall];
  if (position < 0 || static_cast<std::size_t>(position) >= instances.size()) return nullptr;
  return instances[static_cast<std::size_t>(position)];
}

void KivQelPrinterI::printUnregistered(const KivRttiEnvObjectI* object) {
  std::ostream& os = *out_;
  if (object->isType(KivExtractableI::GetTypeInfo())) {
    os << " /*" << object->getClassName() << ' ';
    static_cast<const KivExtractableI*>(object)->display(os);
    os << " */ ";
  } else {
    os << " /*" << object->getClassName() << "*/ ";
  }
}

void KivQelPrinterI::printAnonymous(const KivRttiEnvObjectI* object) {
  *out_ << (object != nullptr ? object->getClassName() : "?") << '#' << static_cast<const void*>(object);
}

void KivQelPrinterI::printNumber(KivNum x) {
  std::ostream& os = *out_;
  // The order of tests matters: both maxint values are whole numbers and would otherwise be
  // written as digits by the integer branch.
  if (std::isinf(x)) {
    os << (x < 0 ? "-Infinity" : "Infinity");
    return;
  }
  if (x == -MaxInt) {
    // While openBound_ is set, the lowest value is written as a star; the highest is maxint either
    // way.
    os << (openBound_ != 0 ? "*" : "-maxint");
    return;
  }
  if (x == MaxInt) {
    os << "maxint";
    return;
  }
  // Integer-valued numbers within the 64-bit range are written as integers.
  if (!std::isnan(x) && std::fabs(x) < 9.2e18 && x == std::trunc(x)) {
    const auto n = static_cast<KivInt>(x);
    // Negative numbers get parentheses so that they can follow an operator: a-(-3) and not a--3.
    // Whole numbers print in full, so 1e15 is 1000000000000000 here although KivQelPrintNum gives
    // 1e+15.
    if (n < 0) {
      os << '(' << n << ')';
    } else {
      os << n;
    }
    return;
  }
  // The magnitude with the default precision, or with the fewest digits that give x back.
  const KivNum magnitude = std::fabs(x);
  if (x < 0) os << "(-";
  if (exactNumbers_ != 0) {
    KivQelPrintExactNum(os, magnitude);
  } else {
    KivQelPrintNum(os, magnitude, -1);
  }
  if (x < 0) os << ')';
}

void KivQelPrinterI::printValue(const KivQelObject& value) {
  const std::int32_t tag = value.getTag();
  if ((tag & KivTagObject) != 0 || tag == KivTagTuplePattern) {
    dispatch(static_cast<const KivRttiEnvObjectI*>(value.getPointer()));
  } else if ((tag & KivTagSymbol) != 0) {
    KivQelPrintText(*out_, value.getString());
  } else if ((tag & KivTagInt) != 0) {
    printNumber(static_cast<KivNum>(value.getInt()));
  } else if ((tag & KivTagNum) != 0) {
    printNumber(value.getNum());
  } else if ((tag & KivTagTuple) != 0) {
    dispatch(static_cast<const KivRttiEnvObjectI*>(value.getPointer()));
  } else {
    *out_ << '?';
  }
}

void KivQelPrinterI::printLabel(const KivConstraintI* constraint) {
  const char* label =
      constraint->hasProperty(KivQelLabelProperty) ? constraint->getStringPropertyValue(KivQelLabelProperty) : nullptr;
  // A label property wins over the constraint's name. The label is written unchanged with a colon,
  // the name with its brackets replaced and an equals sign.
  if (label != nullptr) {
    *out_ << label << ": ";
    return;
  }
  const char* name = constraint->getName();
  if (name != nullptr && *name != '\0') {
    KivQelPrintName(*out_, name);
    *out_ << "= ";
  }
}

// Opens a parenthesis if the enclosing operator binds at least as tightly. A sum (50) inside a
// product (90) gets one, a product inside a sum does not. Equal precedence counts too, so a-(b-c)
// keeps its meaning. The returned value must be handed to closeOperator.
std::int32_t KivQelPrinterI::openOperator(std::int32_t id) {
  if (id != NoOperator && context_ != NoOperator &&
      KivQelGetPrinterOperator(context_).precedence >= KivQelGetPrinterOperator(id).precedence) {
    *out_ << '(';
  }
  const std::int32_t saved = context_;
  context_ = id;
  return saved;
}

void KivQelPrinterI::closeOperator(std::int32_t saved) {
  // Repeats the test of openOperator with the roles of saved and context_ swapped, so a
  // parenthesis closes exactly when one was opened. This holds only if context_ is again the id
  // that was opened, hence each nested open needs its close first.
  if (saved != NoOperator && context_ != NoOperator &&
      KivQelGetPrinterOperator(saved).precedence >= KivQelGetPrinterOperator(context_).precedence) {
    *out_ << ')';
  }
  context_ = saved;
}

void KivQelPrinterI::printBinaryOperator(std::int32_t id, const KivRttiEnvObjectI* left,
                                         const KivRttiEnvObjectI* right) {
  const std::int32_t saved = openOperator(id);
  dispatch(left);
  *out_ << KivQelGetPrinterOperator(id).text;
  dispatch(right);
  closeOperator(saved);
}

void KivQelPrinterI::printBinaryWithNumbers(std::int32_t id, const KivRttiEnvObjectI* left,
                                            const KivRttiEnvObjectI* right, KivNum leftNumber, KivNum rightNumber) {
  const std::int32_t saved = openOperator(id);
  // A null operand means that side is a plain number, and the number argument is read only then.
  // The same scheme serves printBinaryWithTexts, with quoted texts.
  if (left != nullptr) {
    dispatch(left);
  } else {
    printNumber(leftNumber);
  }
  *out_ << KivQelGetPrinterOperator(id).text;
  if (right != nullptr) {
    dispatch(right);
  } else {
    printNumber(rightNumber);
  }
  closeOperator(saved);
}

void KivQelPrinterI::printBinaryWithTexts(std::int32_t id, const KivRttiEnvObjectI* left,
                                          const KivRttiEnvObjectI* right, const char* leftText, const char* rightText) {
  const std::int32_t saved = openOperator(id);
  if (left != nullptr) {
    dispatch(left);
  } else {
    KivQelPrintText(*out_, leftText);
  }
  *out_ << KivQelGetPrinterOperator(id).text;
  if (right != nullptr) {
    dispatch(right);
  } else {
    KivQelPrintText(*out_, rightText);
  }
  closeOperator(saved);
}

// Both parts are printed under the operator's own precedence. For sum (70), a body a+b (50) is put
// in parentheses, while a product (90) follows bare.
void KivQelPrinterI::printPrefixOperator(std::int32_t id, const KivRttiEnvObjectI* generators,
                                         const KivRttiEnvObjectI* body) {
  const std::int32_t saved = openOperator(id);
  *out_ << KivQelGetPrinterOperator(id).text << '(';
  dispatch(generators);
  *out_ << ") ";
  dispatch(body);
  closeOperator(saved);
}
