/*
 * Writes data elements and solution values to an output stream as data-language text of the form
 * "name = value;". An element enters through addElement or writeElement, which write either a
 * one-line comment for kinds without a data form or a framed value; the value then descends
 * through the map, set and tuple printers to single numbers and texts. Those writers share the
 * layout state: firstItem_ suppresses the next separator, indent_ and lineStart_ place line
 * breaks, and wrap_ chooses between filled lines and one item per line. Start and end calls must
 * therefore be paired and nested. Decision items are replaced by their solution values, which
 * needs getter_ to be set beforehand.
 */
#include "kivqel/data_serializer.h"

#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/printer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/data_collection.h"
#include "kiv/escaped_string.h"
#include "kiv/expr.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/number.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/variables.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/printer.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "kivqel/value.h"

KIV_RTTI_DEFINE(KivQelDataSerializerI, KivQelDataHandlerI)
KIV_RTTI_DEFINE(KivQelExtractableSerializerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelPrintingExtractableSerializerI, KivQelExtractableSerializerI)

namespace {

constexpr const char* dataSerializerUnit = "src/kivqeldatasource";
// Line width without settings.
constexpr KivInt WidthWithoutSettings = 70;
// open() adds this to indent_ and close() takes it back, so the indentation is right only while
// the two stay paired.
constexpr KivInt IndentStep = 4;

// The orderly stop of a limited output.
KivQelExceptionImpl outputLimitReached(KivInt limit) {
  // The exception is returned, not thrown: separator() throws it, so output stops between two
  // items and the text already written stays in the stream.
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_018_SERIALIZER_OUTPUT_LIMIT);
  error.addLongArgument(limit);
  return error;
}

// Compares object addresses, so another stream that merely shares the console's buffer does not
// count as a console.
bool isConsole(const std::ostream& os) { return &os == &std::cout || &os == &std::cerr; }

// Restores a flag when the writer that changed it returns, also by an exception.
class WrapGuard {
public:
  // The old value is saved before the body overwrites it. Passing the flag's present value is
  // useful too: nothing changes now, but later changes are undone when the scope ends.
  WrapGuard(bool& wrap, bool value) : wrap_(wrap), saved_(wrap) { wrap_ = value; }
  ~WrapGuard() { wrap_ = saved_; }
  // A copy would restore the flag a second time, at the end of a different scope.
  WrapGuard(const WrapGuard&) = delete;
  WrapGuard& operator=(const WrapGuard&) = delete;

private:
  bool& wrap_;
  bool saved_;
};

}  // namespace

// A buffer without storage in front of a console stream's buffer: it counts the characters that
// pass, so that a stream that cannot report positions still has a line position.
class KivQelDataSerializerI::CountingBuffer : public std::streambuf {
public:
  // The target is borrowed: it belongs to the console stream and has to outlive this buffer.
  explicit CountingBuffer(std::streambuf* target) : target_(target) {}
  std::streambuf* getTarget() const { return target_; }

protected:
  // No put area is ever set, so each character written, also those of a bulk write, arrives here
  // one at a time and is counted. An end-of-file argument carries no character and just reports
  // success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // Counted before forwarding, so a character the target refuses still moves the position.
    ++count_;
    return target_->sputc(traits_type::to_char_type(c));
  }
  // tellp() asks for offset 0 from the current position, and that one query is answered with the
  // count. Other seeks go to the base class, which reports failure. Positions are relative to the
  // moment the buffer was installed, which is enough because the layout uses only differences.
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode mode) override {
    if (offset == 0 && dir == std::ios_base::cur) return pos_type(count_);
    return std::streambuf::seekoff(offset, dir, mode);
  }
  // Without this, a flush of the console stream would stop here and not reach the real buffer.
  int sync() override { return target_->pubsync(); }

private:
  std::streambuf* target_;
  KivInt count_ = 0;
};

// The stream is borrowed, so it has to stay alive as long as this serializer does.
KivQelDataSerializerI::KivQelDataSerializerI(KivEnvI* env, std::ostream& os, const char* title)
    : KivQelDataHandlerI(env), os_(&os) {
  start(title);
}

KivQelDataSerializerI::KivQelDataSerializerI(KivEnvI* env, KivQelSettingsI* settings, std::ostream& os,
                                             const char* title)
    : KivQelDataHandlerI(env), settings_(settings), os_(&os) {
  start(title);
}

// Takes over the stream: the destructor flushes and deletes it, so the caller must pass a heap
// object and not delete it. Precision -1 selects the export form of numbers described at writeNum.
KivQelDataSerializerI::KivQelDataSerializerI(KivEnvI* env, std::ostream* os, KivInt precision)
    : KivQelDataHandlerI(env), os_(os), ownsStream_(true), precision_(precision) {
  start(nullptr);
}

// Writes into a string stream of its own. This constructor sets ownTextBuffer_, the condition
// under which getStream and getText may be used.
KivQelDataSerializerI::KivQelDataSerializerI(KivEnvI* env, KivInt precision)
    : KivQelDataHandlerI(env),
      os_(new std::ostringstream),
      ownsStream_(true),
      ownTextBuffer_(true),
      precision_(precision) {
  start(nullptr);
}

KivQelDataSerializerI::~KivQelDataSerializerI() {
  if (isConsole(*os_)) {
    // The console gets its own buffer back before counting_ is destroyed with this object;
    // otherwise it would go on writing through a dangling pointer.
    if (counting_ != nullptr) os_->rdbuf(counting_->getTarget());
    // The console outlives this object and is shared with the rest of the program, so the locale
    // replaced in start() is put back.
    os_->imbue(savedLocale_);
  }
  if (ownsStream_) {
    os_->flush();
    delete os_;
  }
}

void KivQelDataSerializerI::start(const char* title) {
  // The classic locale gives a '.' as decimal point and no digit grouping, whatever locale the
  // program runs in. imbue returns the previous locale, kept for the destructor.
  savedLocale_ = os_->imbue(std::locale::classic());
  indent_ = 0;
  firstItem_ = false;
  wrap_ = true;
  // Taken before the title is written, so on a stream that reports positions the title counts
  // towards an output limit.
  outputStart_ = position();
  // A negative limit means no limit; separator() tests for that first.
  outputLimit_ = -1;
  console_ = isConsole(*os_);
  if (title != nullptr) {
    // asctime ends its text with a newline, which is why the second "// " below begins a new line
    // without one being written.
    const std::time_t now = std::time(nullptr);
    *os_ << "// Generated on " << std::asctime(std::localtime(&now)) << "// " << title << '\n';
  }
  lineStart_ = position();
  // tellp() gives -1 on a stream without positions, as a terminal usually is. A console redirected
  // to a file may report them and then needs no counting buffer. For any other stream without
  // positions, position() stays -1, so the measured line length stays 0.
  if (lineStart_ < 0 && console_) {
    counting_ = std::make_unique<CountingBuffer>(os_->rdbuf());
    os_->rdbuf(counting_.get());
    // Both starts are read again, since the earlier values were -1 and the new buffer counts from
    // 0.
    lineStart_ = position();
    outputStart_ = lineStart_;
  }
}

std::ostream& KivQelDataSerializerI::getStream() {
  // The stream is handed out only if this object created it as a string stream; with a stream from
  // a caller the call throws.
  if (!ownTextBuffer_) throw KivQelAssertFailed(dataSerializerUnit, 279);
  return *os_;
}

// The downcast holds because getStream has already thrown unless os_ is the string stream made by
// the constructor.
std::string KivQelDataSerializerI::getText() { return static_cast<std::ostringstream&>(getStream()).str(); }

KivInt KivQelDataSerializerI::position() { return static_cast<KivInt>(os_->tellp()); }

KivInt KivQelDataSerializerI::width() const {
  // Settings, when present, override the built-in width of 70.
  return settings_ != nullptr ? settings_->getDisplayWidth() : WidthWithoutSettings;
}

KivInt KivQelDataSerializerI::precision() const {
  // Settings take precedence, so the constructor's precision matters only without them.
  return settings_ != nullptr ? settings_->getDisplayPrecision() : precision_;
}

bool KivQelDataSerializerI::wrapDefault() const { return settings_ == nullptr || !settings_->getDisplayOnePerLine(); }

// ---- layout ---------------------------------------------------------------------------------------

void KivQelDataSerializerI::separator() {
  // Writes what belongs before an item: nothing right after an opening bracket or a key, else a
  // blank, possibly after a line break. The flag is used up here, so it must be set again for each
  // place that needs no separator.
  if (firstItem_) {
    firstItem_ = false;
    return;
  }
  // The limit is tested only between items, so the text can pass it by the length of the last item
  // written.
  if (outputLimit_ >= 0 && position() - outputStart_ >= outputLimit_) throw outputLimitReached(outputLimit_);
  // The test looks at the text before the item, not at the item's own length, so a line may run
  // past the width. With wrap_ off, each item but the first gets a line of its own.
  if (!wrap_ || position() - lineStart_ >= width()) breakLine();
  *os_ << ' ';
}

void KivQelDataSerializerI::breakLine() {
  // Taken before the newline, so the newline counts as a character of the new line: at width 70
  // the next break is due after 69 visible characters, indentation included.
  lineStart_ = position();
  *os_ << '\n';
  // Together with the blank after the loop this gives indent_ blanks, and at least one. With
  // indent_ 8 that is 7 + 1, and separator() adds another, so the item starts after 9 blanks.
  const KivInt blanks = indent_ > 1 ? indent_ - 1 : 0;
  for (KivInt i = 0; i < blanks; ++i) *os_ << ' ';
  *os_ << ' ';
}

void KivQelDataSerializerI::open(const char* token) {
  // Indentation grows before the separator, so a bracket that moves to a new line is already
  // indented at its inner level. firstItem_ is set after the separator because separator() clears
  // it. Thus open("["), addInt(1), addInt(2), close("]") gives "[1 2]".
  indent_ += IndentStep;
  separator();
  firstItem_ = true;
  *os_ << token;
}

void KivQelDataSerializerI::close(const char* token) {
  indent_ -= IndentStep;
  // An empty container leaves the flag set; without this reset the item after "[]" would be joined
  // to it without a blank.
  firstItem_ = false;
  *os_ << token;
}

void KivQelDataSerializerI::writeText(const char* text) {
  // Console text goes through its own print routine; text for other streams is written in escaped
  // form.
  if (console_) {
    KivQelPrintText(*os_, text);
    return;
  }
  // MB_CUR_MAX follows the C library's current locale, set by setlocale, and not the locale of the
  // stream. Above 1, a character may take several bytes, and the helper is told how many at most.
  if (MB_CUR_MAX > 1) {
    KivQelMultiByteHelper(static_cast<std::int32_t>(MB_CUR_MAX)).printEscaped(*os_, text);
  } else {
    KivQelStringHelper().printEscaped(*os_, text);
  }
}

// An export (precision -1) writes data text that the data-file scanner reads back as the same
// numbers: a whole number beyond the 32-bit integer literals gets a decimal point (as an integer it
// would read back clamped); a number whose 15 significant digits give another one (another number,
// one that two items of a set would share, an overflow past the largest number) gets the 16 or 17
// digits that give it back; a negative zero keeps its sign.
void KivQelDataSerializerI::writeNum(KivNum value) {
  // Any other precision is a display format, where rounding is accepted, so none of the
  // corrections below apply.
  if (precision() != -1) {
    printNum(*os_, value, precision());
    return;
  }
  // The text is built aside first because the checks below may extend or replace it.
  std::ostringstream out;
  printNum(out, value, precision());
  std::string text = out.str();
  // For example, 3000000000 becomes "3000000000.0", while 2147483647 stays an integer. A text that
  // already has a point or exponent is left alone, and the letters in the list also leave out
  // words such as "maxint".
  if (std::fabs(value) > 2147483647.0 && text.find_first_of(".eEnIm") == std::string::npos) text += ".0";
  // The integer path of printNum casts to a whole number, which drops the sign of a negative zero.
  if (value == 0 && std::signbit(value)) text = "-0.0";
  // "maxint" and "-maxint" read back as they are.
  if (std::isfinite(value) && value != 0 && text.find("maxint") == std::string::npos &&
      KivStrToNum(text.c_str(), nullptr) != value) {
    // 15 decimals after the leading digit make 16 significant digits, 16 make 17, which is enough
    // to identify any double. The sum 0.1 + 0.2 gives "3e-1" in the first pass, which reads back
    // as 0.3, a different number; the second pass gives "3.0000000000000004e-1" and ends the loop.
    for (int decimals = 15; decimals <= 16; ++decimals) {
      char digits[40];
      std::snprintf(digits, sizeof digits, "%.*e", decimals, value);
      const char* e = std::strchr(digits, 'e');
      std::string mantissa(digits, std::size_t(e - digits));
      // The mantissa has a decimal point at this stage, so stripping zeros stops there at the
      // latest and cannot eat into the leading digit. A point left bare is removed next.
      mantissa.erase(mantissa.find_last_not_of('0') + 1);
      if (mantissa.back() == '.') mantissa.pop_back();
      // Reading the exponent as a number drops its padding: "e-07" becomes "e-7".
      const int exponent = std::atoi(e + 1);
      text = mantissa + (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
      if (KivStrToNum(text.c_str(), nullptr) == value) break;
    }
  }
  *os_ << text;
}

void KivQelDataSerializerI::printNum(std::ostream& os, KivNum value, KivInt precision) {
  // A whole number with no more digits than the precision is written as the integer it is, which
  // is the general writer's text for it (solution values are mostly such numbers).
  const KivInt digits = precision == -1 || precision > 14 ? 14 : std::max<KivInt>(precision, 1);
  static constexpr std::array<KivNum, 15> Powers = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  // The unformatted write below ignores a field width, so padded output is left to the general
  // writer. NaN and infinity fail the comparison with the power of ten, so the cast to long long
  // sees only values below 1e14 in size.
  if (os.width() == 0 && std::fabs(value) < Powers[static_cast<std::size_t>(digits)] && value == std::trunc(value)) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
    os.write(text, end - text);
    return;
  }
  KivQelPrintNum(os, value, static_cast<int>(precision));
}

void KivQelDataSerializerI::printNumInterval(std::ostream& os, KivNum lower, KivNum upper, KivInt precision) {
  // No blanks are written inside the brackets: bounds 0 and 2.5 give "[0,2.5]".
  os << '[';
  printNum(os, lower, precision);
  os << ',';
  printNum(os, upper, precision);
  os << ']';
}

// ---- data handler events ----------------------------------------------------------------------------

void KivQelDataSerializerI::startElement(const char* name, bool) {
  // Each element starts from a fixed indentation, whatever came before. The flag lets the value
  // follow "name = " directly.
  indent_ = IndentStep;
  firstItem_ = true;
  *os_ << name << " = ";
}

void KivQelDataSerializerI::endElement() {
  *os_ << ";\n";
  // Read after the newline, so the next element measures its line from its own first character.
  lineStart_ = position();
  indent_ = 0;
}

void KivQelDataSerializerI::addElement(KivQelElementI* element) {
  const KivInt code = element->getElementType();
  // Only ranges and tuple schemas supply an object here, since these are the kinds whose content
  // is shown in the comment line; for other codes the pointer stays null and at most the name
  // appears.
  KivRttiEnvObjectI* shown = nullptr;
  if (code == 17) shown = element->asNumRange().getImpl();
  if (code == 18) shown = element->asIntRange().getImpl();
  if (code == 19) shown = element->asTupleSchema().getImpl();
  // A kind without a data form ends here with its comment. Otherwise the element writes its own
  // value back through this serializer, between the start and the end of the statement.
  if (writeElementComment(code, element->getName(), shown)) return;
  startElement(element->getName(), false);
  element->writeData(*this);
  endElement();
}

void KivQelDataSerializerI::invoke(const char*, const char* function) { *os_ << "// invoke " << function << '\n'; }

void KivQelDataSerializerI::startArray() { open("["); }
void KivQelDataSerializerI::endArray() { close("]"); }
void KivQelDataSerializerI::startIndexedArray() { open("#["); }
void KivQelDataSerializerI::endIndexedArray() { close("]#"); }
void KivQelDataSerializerI::startTuple() { open("<"); }
void KivQelDataSerializerI::endTuple() { close(">"); }
void KivQelDataSerializerI::startNamedTuple() { open("#<"); }
void KivQelDataSerializerI::endNamedTuple() { close(">#"); }
void KivQelDataSerializerI::startSet() { open("{"); }
void KivQelDataSerializerI::endSet() { close("}"); }
void KivQelDataSerializerI::startIndexTuple() { open("<"); }

void KivQelDataSerializerI::endIndexTuple() {
  // close() leaves firstItem_ off, so the value after a tuple key is set apart by a blank, as in
  // "<1 2>: 5". After a plain key it follows directly, as in "1:5".
  close(">");
  *os_ << ':';
}

void KivQelDataSerializerI::addIntIndex(KivInt index) {
  // The key takes the separator of the pair, and setting the flag again joins the value to the
  // colon. An indexed array with 5 at 1 and 7 at 2 is thus written "#[1:5 2:7]#".
  separator();
  firstItem_ = true;
  *os_ << index << ':';
}

void KivQelDataSerializerI::addNumIndex(KivNum index) {
  separator();
  firstItem_ = true;
  // Uses the same writer as values, so an exported key reads back as the same number.
  writeNum(index);
  *os_ << ':';
}

void KivQelDataSerializerI::addStringIndex(const char* index) {
  separator();
  firstItem_ = true;
  writeText(index);
  *os_ << ':';
}

void KivQelDataSerializerI::addName(const char* name) {
  // Works like the index writers: the component that follows stands right after "name:".
  separator();
  firstItem_ = true;
  *os_ << name << ':';
}

void KivQelDataSerializerI::addInt(KivInt value) {
  separator();
  *os_ << value;
}

void KivQelDataSerializerI::addNum(KivNum value) {
  separator();
  writeNum(value);
}

void KivQelDataSerializerI::addString(const char* value) {
  separator();
  writeText(value);
}

KivQelElementI* KivQelDataSerializerI::getElement(const char*) {
  // This handler only writes, so asking it for an element is an error and not a null result.
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_017_SERIALIZER_NOT_SUPPORTED);
  error.addStringArgument("getElement");
  throw error;
}

void KivQelDataSerializerI::executePrepare(const char* script) { *os_ << "prepare {\n" << script << "\n}"; }

void KivQelDataSerializerI::endDataSource(KivQelDataSourceI*) {}

void KivQelDataSerializerI::printComment(const char* text) {
  *os_ << "/* " << text << " */\n";
  // The comment ends with a newline, so line lengths are measured afresh from here.
  lineStart_ = position();
}

void KivQelDataSerializerI::printInt(KivInt value) { *os_ << value; }

// Takes the constructor's precision even when settings exist, and makes none of writeNum's
// read-back corrections.
void KivQelDataSerializerI::printNumDefault(KivNum value) { printNum(*os_, value, precision_); }

// ---- values -------------------------------------------------------------------------------------------

void KivQelDataSerializerI::writeKey(KivDiscreteDataCollectionI* indexer, KivInt position) {
  // A tuple key is created for this call and owned here. It is printed as a key, which reduces it
  // to the key columns if its schema has any, and it ends with a colon.
  if (indexer->isType(KivTupleCollectionI::GetTypeInfo())) {
    std::unique_ptr<KivTupleI> tuple(static_cast<KivTupleCollectionI*>(indexer)->makeTuple(position));
    printTuple(tuple.get(), true, true);
    return;
  }
  const KivObjectBase key = indexer->getValueAt(position);
  switch (key.getTag()) {
    case KivTagInt:
      addIntIndex(key.getWord());
      break;
    case KivTagNum:
      addNumIndex(key.getNumWord());
      break;
    case KivTagSymbol:
      addStringIndex(KivQelObject(key).getSymbol()->getName());
      break;
    default:
      // Integers, numbers and symbols are the plain keys handled; any other tag is an internal
      // error, so no value is left without its key.
      throw KivQelInternal("serialize map key", dataSerializerUnit, 1119);
  }
}

KivNum KivQelDataSerializerI::solutionValue(void* object) const {
  // Without a solution getter there is no value to write, so this throws instead of printing a
  // placeholder.
  if (getter_ == nullptr) throw KivQelNoSolutionAvailable();
  auto* rtti = static_cast<KivRttiEnvObjectI*>(object);
  if (rtti->isType(KivNumExprI::GetTypeInfo())) return getter_->getNumValue(static_cast<KivNumExprI*>(rtti));
  // Interval and sequence variables are dealt with by writeSolutionValue before it calls this, so
  // here an object must be a numeric expression.
  throw KivQelInternal("serialize element", dataSerializerUnit, 712);
}

void KivQelDataSerializerI::writeItem(const KivQelObject& item) {
  // Collections go straight to printSet so that its opening bracket writes a separator. printValue
  // would set firstItem_ first and join neighbours, giving "{1}{2}" in place of "{1} {2}".
  const std::int32_t tag = item.getTag();
  // Numbers and texts are written as values are.
  const bool scalar = tag == KivTagInt || tag == KivTagNum || tag == KivTagSymbol;
  // decisionItems_ is set by writeElementValue from the element's innermost type. While it is off,
  // a modelling object falls through to printValue and appears in the language's syntax.
  if (!scalar && (tag & KivTagObject) != 0 && decisionItems_) {
    // A decision variable or expression of an array of decision type: its solution value.
    writeSolutionValue(item.getPointer());
  } else if (tag == KivTagIntCollection || tag == KivTagNumCollection || tag == KivTagAnyCollection ||
             tag == KivTagTupleCollection) {
    // The items of a map of sets are sets, each after its separator.
    printSet(static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer())));
  } else {
    printValue(item);
  }
}

template <class Cell>
void KivQelDataSerializerI::writeLevel(KivDiscreteDataCollectionI* indexer, KivInt size, bool last, Cell cell) {
  // One bracketed dimension, shared by the three map printers; cell(i) writes an entry together
  // with its separator. The bracket is opened before the guard changes wrap_, so it still follows
  // the enclosing level.
  startArray();
  {
    // Outer dimensions put each row on a line of its own, and only the last one fills lines. A 2
    // by 2 map becomes "[[1 2]", then on the next line "[3 4]]".
    WrapGuard guard(wrap_, last ? wrapDefault() : false);
    // Keys need an indexer and a setting that asks for them; without settings, the positions alone
    // identify the cells.
    const bool withKeys = indexer != nullptr && settings_ != nullptr && settings_->getDisplayIndex();
    for (KivInt i = 0; i < size; ++i) {
      if (withKeys) writeKey(indexer, i);
      cell(i);
    }
  }
  endArray();
}

void KivQelDataSerializerI::printMap(KivMapI* map) {
  const bool oneDim = map->getNbDim() <= 1;
  // An item of a map with more dimensions is itself a map with one dimension less, so the
  // recursion ends at the dimension whose items are values.
  writeLevel(map->getIndexer(0), map->getSize(), oneDim, [&](KivInt i) {
    const KivQelObject item = map->getAtAbsoluteIndex(i);
    if (!oneDim) {
      printMap(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(item.getPointer())));
    } else {
      writeItem(item);
    }
  });
}

void KivQelDataSerializerI::printSet(KivDiscreteDataCollectionI* set) {
  startSet();
  const KivInt size = set->getSize();
  // An empty set is written as "{}".
  if (size > 0) {
    WrapGuard guard(wrap_, wrapDefault());
    if (set->isType(KivTupleCollectionI::GetTypeInfo())) {
      auto* tuples = static_cast<KivTupleCollectionI*>(set);
      for (KivInt i = 0; i < size; ++i) {
        // makeTuple hands over a tuple that is owned here and released once written, so a large
        // set does not keep all its tuples in memory.
        std::unique_ptr<KivTupleI> tuple(tuples->makeTuple(i));
        printTuple(tuple.get(), false, true);
      }
    } else {
      for (KivInt i = 0; i < size; ++i) writeItem(KivQelObject(set->getValueAt(i)));
    }
  }
  endSet();
}

void KivQelDataSerializerI::printTupleMap(KivAbstractTupleMapI* map) {
  // The value comes from a cast that may yield null, so the check stands before the first use.
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivTupleMap::getNbDim");
  KivIntFixedArray path(getEnv(), map->getNbDim());
  // The index array is ended on every way out, also when a writer throws, for instance at the
  // output limit.
  KivAtScopeExit endPath([&path] { path.end(); });
  writeTupleMapLevel(map, path, 0);
}

// Walks the dimensions with a single path: each level fills its own entry, and the last level
// reads the cell with the complete path. Deeper entries left over from an earlier row are
// overwritten before they are read.
void KivQelDataSerializerI::writeTupleMapLevel(KivAbstractTupleMapI* map, KivIntFixedArray& path, KivInt level) {
  const bool last = level + 1 >= map->getNbDim();
  KivDiscreteDataCollectionI* indexer = map->getIndexer(level);
  writeLevel(indexer, indexer->getSize(), last, [&](KivInt i) {
    path[level] = i;
    if (last) {
      const KivQelObject cell = map->getAt(path);
      // The cell's tuple is owned here and released after printing.
      std::unique_ptr<KivTupleI> read(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(cell.getPointer())));
      printTuple(read.get(), false, true);
    } else {
      writeTupleMapLevel(map, path, level + 1);
    }
  });
}

void KivQelDataSerializerI::printMapLevel(KivQelMapHelper::AbsoluteAccessI& access,
                                          KivQelExtractableSerializerI* extractables) {
  KivAbstractMapI* map = access.getMap();
  // The number of indices already fixed in the access is also the dimension to write next.
  const KivInt level = access.getCount();
  const bool last = level + 1 >= map->getNbDim();
  KivDiscreteDataCollectionI* indexer = map->getIndexer(level);
  writeLevel(indexer, indexer->getSize(), last, [&](KivInt i) {
    if (!last) {
      // The nested access adds one index to its parent and lives just for the recursive call, so
      // the parent remains usable for the next i.
      KivQelMapHelper::AbsoluteAccessI sub(access, i);
      printMapLevel(sub, extractables);
      return;
    }
    // The separator is written once for whatever the cell holds. Setting firstItem_ afterwards
    // keeps printTuple and printValue from adding a second one.
    separator();
    const KivQelObject cell = access.get(i);
    if (cell.getTag() == KivTagTuple) {
      // A tuple read for the cell is released once written.
      std::unique_ptr<KivTupleI> tuple(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(cell.getPointer())));
      firstItem_ = true;
      printTuple(tuple.get(), false, true);
    } else if (extractables != nullptr && cell.holdsExtractable() && cell.getPointer() != nullptr) {
      extractables->serialize(cell.getExtractable(), *this);
    } else {
      firstItem_ = true;
      printValue(cell);
    }
  });
}

void KivQelDataSerializerI::printExtractable(const KivExtractableI* object) {
  KivQelPrintingExtractableSerializerI printing(getEnv());
  printing.printExtractable(object, *os_);
}

// ---- extractable serializers ----------------------------------------------------------------------------

KivQelExtractableSerializerI::~KivQelExtractableSerializerI() = default;

KivQelPrintingExtractableSerializerI::KivQelPrintingExtractableSerializerI(KivEnvI* env)
    : KivQelExtractableSerializerI(env), printer_(env) {}

KivQelPrintingExtractableSerializerI::~KivQelPrintingExtractableSerializerI() = default;

void KivQelPrintingExtractableSerializerI::printExtractable(const KivExtractableI* object, std::ostream& os) {
  if (object == nullptr) {
    os << "(null)";
    return;
  }
  printer_.printExtractable(os, object);
}

void KivQelPrintingExtractableSerializerI::serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) {
  if (object == nullptr) {
    serializer.addString("(null)");
    return;
  }
  // The object is printed into a local text first and then passed on as a whole.
  std::ostringstream text;
  printExtractable(object, text);
  serializer.printText(text.str().c_str());
}

// ---- the display of maps of modelling objects ---------------------------------------------------------------

namespace {

void displayExtractableLevel(std::ostream& os, KivAbstractMapI* map) {
  if (map->getNbDim() == 0) {
    os << "[]";
    return;
  }
  // A map that is not of the plain kind has no items to read here; its size counts as 0 and it
  // shows as "[]".
  auto* plain = dynamic_cast<KivMapI*>(map);
  const KivInt size = plain != nullptr ? plain->getSize() : 0;
  os << '[';
  if (map->getNbDim() == 1) {
    for (KivInt i = 0; i < size; ++i) {
      // Ten items per line: of 12 items, 0 to 9 share the first line and 10 and 11 the second.
      if (i > 0) os << ((i % 10) == 0 ? ",\n" : ", ");
      const KivQelObject item = plain->getAtAbsoluteIndex(i);
      // An empty item writes nothing between its commas, so the positions of the others can still
      // be counted.
      if (item.holdsExtractable() && item.getPointer() != nullptr) item.getExtractable()->display(os);
    }
    os << ']';
    return;
  }
  // The total size of this submap decides the layout: 4 by 4 gives 16 and puts each row on its own
  // line, while 3 by 5 gives 15 and stays on one.
  const bool big = map->getTotalSize() >= 16;
  for (KivInt i = 0; i < size; ++i) {
    if (i > 0) os << (big ? ",\n" : ", ");
    displayExtractableLevel(os, static_cast<KivAbstractMapI*>(plain->getAtAbsoluteIndex(i).getPointer()));
  }
  os << ']';
  if (big) os << '\n';
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const KivExtractableMap& map) {
  // An empty handle prints nothing at all, unlike an empty map, which prints "[]".
  if (map.getImpl() != nullptr) displayExtractableLevel(os, map.getImpl());
  return os;
}

// ---- tuples ---------------------------------------------------------------------------------------------

namespace {

bool isCollectionColumn(std::int32_t type) {
  return type == KivColumnIntCollection || type == KivColumnNumCollection || type == KivColumnSymbolCollection;
}

// The leaf values of a tuple, counted until the count exceeds the bound. Without collection
// columns each flat column of the schema is one leaf. Otherwise the tuples of tuple columns are
// entered with a stack of the tuples open (with their next column), not a call a level.
KivInt tupleLeafCount(const KivTupleI* tuple, KivInt bound) {
  KivTupleSchemaI* schema = tuple->getSchema();
  KivInt flat = 0;
  // Stops one past the bound: with bound 9 and 20 plain columns the result is 10, which tells the
  // caller "too many" without counting the rest.
  for (const KivInt size = schema->getFlatSize(); flat < size && flat <= bound; ++flat)
    if (isCollectionColumn(schema->getFlatColumn(flat)->getType())) break;
  // Either the bound is already exceeded or no collection column was found; in both cases the flat
  // count is the answer. Otherwise the count starts again below, because the size of a set is
  // known only from the tuple itself.
  if (flat > bound || flat == schema->getFlatSize()) return flat;
  struct Open {
    std::unique_ptr<KivTupleI> owned;  // a component's tuple value (the outermost is the caller's)
    const KivTupleI* tuple;
    KivInt column;
  };
  std::vector<Open> open;
  open.push_back({nullptr, tuple, 0});
  KivInt count = 0;
  while (!open.empty() && count <= bound) {
    const KivTupleI* current = open.back().tuple;
    // The column is advanced before a component is entered, because push_back may move the stack's
    // entries. current points to the tuple itself and is not affected by such a move.
    const KivInt column = open.back().column++;
    KivTupleSchemaI* level = current->getSchema();
    if (column >= level->getNbColumns()) {
      open.pop_back();
      continue;
    }
    KivTuple handle(const_cast<KivTupleI*>(current));
    switch (level->getColumn(column)->getType()) {
      case KivColumnTuple: {
        std::unique_ptr<KivTupleI> sub(current->makeTupleValue(column));
        // The raw pointer is taken before sub is moved into the stack entry, which then keeps the
        // component alive.
        const KivTupleI* entered = sub.get();
        open.push_back({std::move(sub), entered, 0});
        break;
      }
      case KivColumnIntCollection:
        // A set counts as many leaves as it has members, so an empty one adds nothing and a large
        // one may overshoot the bound at once.
        count += handle.getIntCollectionValue(column).getImpl()->getSize();
        break;
      case KivColumnNumCollection:
        count += handle.getNumCollectionValue(column).getImpl()->getSize();
        break;
      case KivColumnSymbolCollection:
        count += handle.getAnyCollectionValue(column).getImpl()->getSize();
        break;
      default:
        ++count;
    }
  }
  return count;
}

// Whether a column of the tuple's collection refers to the tuples of another set.
bool isReferencedColumn(const KivTupleI* tuple, KivInt column) {
  // A tuple that belongs to no collection has no reference columns.
  KivTupleCollectionI* collection = tuple->getCollection();
  return collection != nullptr && collection->hasReferenceColumns() &&
         collection->getColumn(column)->isType(KivTupleRefDataColumnI::GetTypeInfo());
}

}  // namespace

// A tuple of tuple columns writes its components' tuples in place (over the keys where a column
// refers to another set's tuples): the tuples open are kept on a stack of their own, with the
// columns left to write and the wrap setting to restore, rather than a call a level.
void KivQelDataSerializerI::printTuple(const KivTupleI* tuple, bool asKey, bool withColon) {
  struct Open {
    std::unique_ptr<KivTupleI> owned;  // a component's tuple value (the outermost is the caller's)
    const KivTupleI* tuple;
    bool asKey;
    bool withColon;
    bool named;
    bool savedWrap;
    std::vector<KivInt> columns;
    std::size_t next = 0;
  };
  // Changes nothing now. It restores wrap_ if a writer throws while tuples are open, when their
  // own savedWrap values would go unused.
  WrapGuard outermost(wrap_, wrap_);
  std::vector<Open> open;
  auto enter = [&](std::unique_ptr<KivTupleI> owned, const KivTupleI* entered, bool key, bool colon) {
    if (entered == nullptr) throw KivWrongUsage("ASSERT FAILED: Use empty handle.");
    KivTupleSchemaI* schema = entered->getSchema();
    std::vector<KivInt> columns;
    if (key && schema->hasKeys()) {
      // getKeyIndex turns negative after the last key, which ends the loop. A tuple used as a key
      // thus shows its key columns alone; one without keys shows all of its columns.
      for (KivInt k = 0; schema->getKeyIndex(k) >= 0; ++k) columns.push_back(schema->getKeyIndex(k));
    } else {
      for (KivInt column = 0; column < schema->getNbColumns(); ++column) columns.push_back(column);
    }
    // Fit: the rest of the line, else a line of its own, else one component per line.
    const KivInt lineWidth = width();
    // Reckons eight characters a value. With width 70 and 30 characters used, room is 40 / 8 + 1 =
    // 6 and full is 70 / 8 + 1 = 9: up to 5 values stay on the line, 6 to 8 start a new line, and
    // 9 or more are written one per line.
    const KivInt room = (lineStart_ + lineWidth - position()) / 8 + 1;
    const KivInt full = lineWidth / 8 + 1;
    // Counting up to the larger of the two bounds is enough to decide both comparisons below.
    const KivInt count = tupleLeafCount(entered, std::max(room, full));
    bool keepWrap = true;
    if (count >= room) {
      if (count < full) {
        breakLine();
      } else {
        keepWrap = false;
      }
    }
    const bool savedWrap = wrap_;
    // An oversized tuple can switch wrapping off but not on, so a setting inherited from outside
    // holds for nested tuples. It is changed before the bracket is written, so the bracket's
    // separator obeys it too.
    wrap_ = keepWrap ? wrap_ : false;
    const bool named = settings_ != nullptr && settings_->getDisplayComponentName();
    if (key) {
      startIndexTuple();
    } else if (named) {
      startNamedTuple();
    } else {
      startTuple();
    }
    open.push_back({std::move(owned), entered, key, colon, named, savedWrap, std::move(columns)});
  };
  enter(nullptr, tuple, asKey, withColon);
  while (!open.empty()) {
    Open& top = open.back();
    // All columns are written: close with the bracket that matches how the tuple was opened, then
    // give back the wrap setting that was in force before it.
    if (top.next == top.columns.size()) {
      if (top.asKey) {
        close(">");
        if (top.withColon) *os_ << ':';
      } else if (top.named) {
        endNamedTuple();
      } else {
        endTuple();
      }
      wrap_ = top.savedWrap;
      open.pop_back();
      continue;
    }
    // The column and the tuple are copied out of the stack entry, and next is advanced, before
    // enter() can reallocate the stack.
    const KivInt column = top.columns[top.next++];
    const KivTupleI* current = top.tuple;
    KivTupleSchemaI* schema = current->getSchema();
    // Gives for example "#<a:1 b:2>#", since the name leaves firstItem_ set for its value.
    if (top.named) addName(schema->getColumnName(column));
    const std::int32_t type = schema->getColumn(column)->getType();
    const bool referenced = isReferencedColumn(current, column);
    if (type == KivColumnTuple) {
      std::unique_ptr<KivTupleI> sub(current->makeTupleValue(column));
      const KivTupleI* entered = sub.get();
      // A component that refers to another set's tuple is written as a key, so its key columns
      // stand for the whole tuple; no colon follows, as it is a value here.
      enter(std::move(sub), entered, referenced, false);  // invalidates top
    } else {
      writeTupleComponent(current, column, type, referenced);
    }
  }
}

void KivQelDataSerializerI::writeTupleComponent(const KivTupleI* tuple, KivInt column, std::int32_t type,
                                                bool referenced) {
  // The handle takes a non-const pointer; it is used here just to read.
  KivTuple handle(const_cast<KivTupleI*>(tuple));
  switch (type) {
    case KivColumnNum:
      addNum(handle.getNumValue(column));
      return;
    case KivColumnInt:
      addInt(handle.getIntValue(column));
      return;
    case KivColumnSymbol:
      addString(handle.getSymbolValue(column).getName());
      return;
    case KivColumnTuple: {
      std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(column));
      printTuple(sub.get(), referenced, false);
      return;
    }
    case KivColumnIntCollection:
      printSet(handle.getIntCollectionValue(column).getImpl());
      return;
    case KivColumnNumCollection:
      printSet(handle.getNumCollectionValue(column).getImpl());
      return;
    case KivColumnSymbolCollection:
      printSet(handle.getAnyCollectionValue(column).getImpl());
      return;
    default:
      throw KivQelInternal("serialize tuple component", dataSerializerUnit, 1119);
  }
}

void KivQelDataSerializerI::printValue(const KivQelObject& value) {
  // Scalars and tuples write their separator themselves, while maps and sets set firstItem_ and
  // begin right where the text stands. A caller that needs a blank before a container has to write
  // it first, as printMapLevel does.
  const std::int32_t tag = value.getTag();
  if (tag == KivTagInt) {
    addInt(value.getWord());
  } else if (tag == KivTagNum) {
    addNum(value.getNumWord());
  } else if (tag == KivTagSymbol || tag == KivTagString) {
    // A string's pointer is the text itself, whereas a symbol is an object that has to be asked
    // for its name.
    addString(tag == KivTagSymbol ? value.getSymbol()->getName() : static_cast<const char*>(value.getPointer()));
  } else if (tag == KivTagTuple) {
    printTuple(static_cast<const KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value.getPointer())), false, true);
  } else if (tag == KivTagMap) {
    firstItem_ = true;
    printMap(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(value.getPointer())));
  } else if (tag == KivTagIntCollection || tag == KivTagNumCollection || tag == KivTagAnyCollection ||
             tag == KivTagTupleCollection) {
    firstItem_ = true;
    printSet(static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRttiEnvObjectI*>(value.getPointer())));
  } else if (value.holdsExtractable() && value.getPointer() != nullptr) {
    // A modelling object (a function, a variable, an expression) in the language's syntax.
    separator();
    printExtractable(value.getExtractable());
  } else {
    // A value of any other kind, or an empty object, still takes up a place as "?", so the items
    // after it keep their positions.
    separator();
    *os_ << '?';
  }
}

void KivQelDataSerializerI::writeIntervalSolution(KivIntervalVarI* interval) {
  if (getter_ == nullptr) throw KivQelNoSolutionAvailable();
  auto* getter = const_cast<KivQelSolutionGetterI*>(getter_);
  startTuple();
  // The four kinds are fetched one by one, and their order here is the order of the tuple's
  // components.
  for (KivInt kind : {0, 2, 3, 5}) addInt(getter->getIntervalValue(interval, kind));
  endTuple();
}

void KivQelDataSerializerI::writeSequenceSolution(KivIntervalSequenceVarI* sequence) {
  if (getter_ == nullptr) throw KivQelNoSolutionAvailable();
  auto* getter = const_cast<KivQelSolutionGetterI*>(getter_);
  std::vector<KivIntervalVarI*> order;
  // The getter fills the list in solution order, and that order gives the position written for
  // each interval.
  getter->getSequenceOrder(sequence, order);
  const bool typed = !sequence->getTypes().isEmpty();
  startSet();
  for (KivInt position = 0; position < static_cast<KivInt>(order.size()); ++position) {
    KivIntervalVarI* v = order[position];
    std::ostringstream name;
    KivQelPrintName(name, v->getName());
    startTuple();
    addString(name.str().c_str());
    addInt(position);
    addInt(sequence->getIndexOf(v));
    // Without types the position takes the type's place, so every tuple has seven components. In
    // an untyped sequence, the interval with index 0 that comes second is written with position 1,
    // index 0 and again 1.
    addInt(typed ? sequence->getTypeOf(v) : position);
    for (KivInt kind : {2, 3, 5}) addInt(getter->getIntervalValue(v, kind));
    endTuple();
  }
  endSet();
}

void KivQelDataSerializerI::writeFunctionSolution(KivExtractableI* function, bool state) {
  if (getter_ == nullptr) throw KivQelNoSolutionAvailable();
  KivAdvPiecewiseFunctionI* solution =
      KivQelMakeFunctionSolution(getEnv(), const_cast<KivQelSolutionGetterI*>(getter_), function, state, nullptr);
  // The solution function is built for this call and released on exit, also if printing throws.
  KivAtScopeExit release([solution] { KivQelReleaseSolutionCollection(solution); });
  printExtractable(solution);
}

void KivQelDataSerializerI::writeSolutionValue(void* object) {
  auto* rtti = static_cast<KivRttiEnvObjectI*>(object);
  // Intervals and sequences are tested first because solutionValue accepts only numeric
  // expressions and throws for the rest.
  if (rtti->isType(KivIntervalVarI::GetTypeInfo())) return writeIntervalSolution(static_cast<KivIntervalVarI*>(rtti));
  if (rtti->isType(KivIntervalSequenceVarI::GetTypeInfo()))
    return writeSequenceSolution(static_cast<KivIntervalSequenceVarI*>(rtti));
  const KivNum value = solutionValue(object);
  if (intItems_) {
    // Rounds before the cast, which would otherwise cut a solution value of 2.9999999 down to 2.
    addInt(static_cast<KivInt>(KivRoundHalfAway(value)));
  } else {
    addNum(value);
  }
}

// ---- elements -------------------------------------------------------------------------------------------

namespace {

bool dataSerializerIsDecisionType(const KivQelType* type) {
  return type != nullptr && (type->isDecisionVariable() || type->isDecisionExpression());
}

// Booleans count as integers, so their solution values are rounded too.
bool isIntType(const KivQelType* type) { return type != nullptr && (type->isInt() || type->isBoolean()); }

// The innermost item type of an array type, else the type itself.
const KivQelType* leafType(const KivQelType* type) {
  // A null type is passed through as null, and the two type tests above answer false for it.
  return type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : type;
}

}  // namespace

namespace {

// The comment lines of the elements without data form, by element type code.
struct ElementComment {
  KivInt code;
  const char* text;
};
constexpr ElementComment ElementComments[] = {
    {0, "// UNKNOWN "},        {17, "// RANGE_NUM "},          {18, "// RANGE_INT "},
    {19, "// SCHEMA "},        {20, "// CONSTRAINT "},         {21, "// MAP_CONSTRAINT "},
    {25, "// PIECEWISE "},     {26, "// CUMUL_FUNCTION "},     {27, "// STATE_FUNCTION "},
    {30, "// MAP_PIECEWISE "}, {31, "// MAP_CUMUL_FUNCTION "}, {32, "// MAP_STATE_FUNCTION "}};

}  // namespace

bool KivQelDataSerializerI::writeElementComment(KivInt code, const char* name, KivRttiEnvObjectI* object) {
  // The result tells the caller whether the element is finished: true after a comment line, false
  // if the data form still has to be written. The object may be null, since the casts below then
  // fail and just the name is shown.
  const char* comment = nullptr;
  for (const ElementComment& entry : ElementComments) {
    if (entry.code == code) comment = entry.text;
  }
  if (comment == nullptr) return false;
  // The line start stays where it was.
  *os_ << comment << name;
  // Ranges and schemas are shown by their own display.
  if (auto* ints = dynamic_cast<KivIntRangeI*>(object)) {
    *os_ << ' ';
    ints->display(*os_);
  } else if (auto* nums = dynamic_cast<KivNumRangeI*>(object)) {
    *os_ << ' ';
    nums->display(*os_);
  } else if (auto* schema = dynamic_cast<KivTupleSchemaI*>(object)) {
    *os_ << ' ';
    schema->display(*os_);
  }
  *os_ << '\n';
  return true;
}

void KivQelDataSerializerI::writeElement(const char* name, const KivQelValue& value) {
  // Code 0 has an entry in the comment table, so without the test below such values would end up
  // as "UNKNOWN" comments instead of data.
  const KivInt code = KivQelElementTypeCode(value.getType());
  // A typed value of no element kind (a decision expression, a boolean) still has its data form.
  if (code != 0) {
    // Only a value of the object kind holds a pointer; for the other kinds null is passed on and
    // the comment has no display part.
    auto* object =
        value.getKind() == KivQelValue::Object ? static_cast<KivRttiEnvObjectI*>(value.getObject()) : nullptr;
    if (writeElementComment(code, name, object)) return;
  }
  startElement(name, false);
  writeElementValue(value);
  endElement();
}

namespace {

// Writers of an element's value by its element type code, reading the element through the
// accessor of its type.
using ElementValueWriter = void (*)(KivQelDataSerializerI&, const KivQelElementI&, std::ostream&);

template <auto Get>
void writeMapValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.printMap((e.*Get)().getMapImpl());
}
template <auto Get>
void writeSetValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.printSet((e.*Get)().getImpl());
}
template <auto Get>
void writeExtractableValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.printExtractable((e.*Get)());
}
// The bounds of a range keep the stream's own number format.
template <auto Get>
void writeRangeValue(KivQelDataSerializerI&, const KivQelElementI& e, std::ostream& os) {
  // Equal bounds are written once: 3 to 3 gives "3", 1 to 5 gives "1..5".
  const auto* range = (e.*Get)().getImpl();
  os << range->getLB();
  if (range->getUB() != range->getLB()) os << ".." << range->getUB();
}
void writeIntValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) { s.addInt(e.asInt()); }
void writeNumValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) { s.addNum(e.asNum()); }
void writeStringValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) { s.addString(e.asString()); }
void writeTupleValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.printTuple(e.asTuple().getImpl(), false, true);
}
void writeIntervalValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.writeIntervalSolution(static_cast<KivIntervalVarI*>(e.asInterval()));
}
void writeSequenceValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  s.writeSequenceSolution(static_cast<KivIntervalSequenceVarI*>(e.asSequence()));
}
void writeTupleMapValue(KivQelDataSerializerI& s, const KivQelElementI& e, std::ostream&) {
  // If the cast fails, null reaches printTupleMap, which throws for it.
  s.printTupleMap(dynamic_cast<KivAbstractTupleMapI*>(e.asTupleMap().getImpl()));
}

using E = KivQelElementI;
constexpr auto kElementValueWriters = [] {
  // Indexed directly by element type code, 0 to 32. Slots not assigned below stay null, which
  // printElementValue treats as an error, so a new code needs both a slot and an array large
  // enough.
  std::array<ElementValueWriter, 33> w{};
  w[1] = &writeIntValue;
  w[2] = &writeNumValue;
  w[3] = &writeStringValue;
  w[4] = &writeTupleValue;
  w[23] = &writeIntervalValue;
  w[5] = &writeMapValue<&E::asNumMap>;
  w[6] = &writeMapValue<&E::asIntMap>;
  w[7] = &writeMapValue<&E::asStringMap>;
  w[8] = w[28] = &writeTupleMapValue;
  w[9] = &writeMapValue<&E::asNumSetMap>;
  w[10] = &writeMapValue<&E::asIntSetMap>;
  w[11] = &writeMapValue<&E::asStringSetMap>;
  w[12] = w[29] = &writeMapValue<&E::asTupleSetMap>;
  w[13] = &writeSetValue<&E::asNumSet>;
  w[14] = &writeSetValue<&E::asIntSet>;
  w[15] = &writeSetValue<&E::asStringSet>;
  w[16] = &writeSetValue<&E::asTupleSet>;
  w[24] = &writeSequenceValue;
  w[17] = &writeRangeValue<&E::asNumRange>;
  w[18] = &writeRangeValue<&E::asIntRange>;
  // Cumul and state functions: their solutions once there is one.
  w[25] = w[26] = w[27] = &writeExtractableValue<&E::asFunction>;
  w[30] = w[31] = w[32] = &writeMapValue<&E::asFunctionMap>;
  return w;
}();

}  // namespace

void KivQelDataSerializerI::printElementValue(const KivQelElementI& element) {
  // Elements of a generated model write the value they hold (decision items by their solution).
  const KivQelValue value = element.getValue();
  const KivInt function = element.getElementType();
  // These four codes skip the held value and go through the element's function accessors in the
  // table.
  const bool solutionFunction = function == 26 || function == 27 || function == 31 || function == 32;
  if (value.getType() != nullptr && !solutionFunction) {
    writeElementValue(value);
    return;
  }
  firstItem_ = true;
  const KivInt code = element.getElementType();
  // Covers codes outside the table as well as those without a writer, such as 0 and 19 to 22.
  if (code < 0 || code >= static_cast<KivInt>(kElementValueWriters.size()) || kElementValueWriters[code] == nullptr)
    throw KivQelInternal("serialize element", dataSerializerUnit, 712);
  kElementValueWriters[code](*this, element, *os_);
}

void KivQelDataSerializerI::writeElementValue(const KivQelValue& value) {
  firstItem_ = true;
  // Scalars are written and return at once; the item flags below are set for object values alone.
  switch (value.getKind()) {
    case KivQelValue::Integer:
      addInt(value.getInt());
      return;
    case KivQelValue::Number:
      addNum(value.getNum());
      return;
    case KivQelValue::Text:
      addString(value.getText());
      return;
    case KivQelValue::Object:
      break;
  }
  const KivQelType* type = value.getType();
  const KivQelType* leaf = leafType(type);
  // The flags describe the innermost items and are read far below, in writeItem and
  // writeSolutionValue, so they have to be set before the printers are called.
  decisionItems_ = dataSerializerIsDecisionType(leaf);
  // When integers are relaxed, a decision value of integer type may have a fraction, and it is
  // then written as a number instead of being rounded.
  intItems_ = isIntType(leaf) && !(decisionItems_ && integersRelaxed_);
  // Object values of elements are modelling objects: maps, collections, variables, expressions.
  auto* object = static_cast<KivRttiEnvObjectI*>(value.getObject());
  // The order of the casts matters. Containers come before the decision test, so an array of
  // variables is written item by item; the decision test comes before the general object case, so
  // a single variable shows its solution value and not its syntax.
  if (auto* map = dynamic_cast<KivMapI*>(object)) {
    printMap(map);
  } else if (auto* tuples = dynamic_cast<KivAbstractTupleMapI*>(object)) {
    printTupleMap(tuples);
  } else if (auto* set = dynamic_cast<KivDiscreteDataCollectionI*>(object)) {
    printSet(set);
  } else if (auto* tuple = dynamic_cast<KivTupleI*>(object)) {
    printTuple(tuple, false, true);
  } else if (decisionItems_) {
    writeSolutionValue(object);
  } else if (auto* extractable = dynamic_cast<KivExtractableI*>(object)) {
    printExtractable(extractable);
  } else {
    separator();
    *os_ << '?';
  }
  // Cleared again so that later calls that print a map or set directly do not treat its items as
  // decision items.
  decisionItems_ = false;
  intItems_ = false;
}
