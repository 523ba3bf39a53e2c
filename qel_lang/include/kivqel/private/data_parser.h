// The data-file reader: the scanner of QEL data files and the parser that turns one file into the
// events of a data handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kiv/memory.h"
#include "kiv/types.h"
#include "kivqel/private/parser.h"
#include "kivqel/private/parser_stacks.h"
#include "kivqel/private/token_location.h"

class KivArrayI;
class KivQelDataConnectionHandlerI;
class KivQelDataHandlerI;
class KivQelDataParser;
class KivQelErrorHandlerI;
class KivQelLocationI;
union KIVQEL_DATA_YYSTYPE;

class KivQelDataScanner : public KivEnvObjectI {
public:
  explicit KivQelDataScanner(KivQelDataParser* parser);
  ~KivQelDataScanner() override;
  KivQelDataScanner(const KivQelDataScanner&) = delete;
  KivQelDataScanner& operator=(const KivQelDataScanner&) = delete;

  // Binds the scanner to a stream (not owned) and a file name, in the initial state.
  void restart(std::istream* stream, const char* fileName);
  // The next token's code (0 at the end of input); a lexical error is reported as fatal at the
  // current token and answers -13.
  int nextToken(KIVQEL_DATA_YYSTYPE* value, KivQelTokenLocation* location);

  // The location of the current token (the shared unknown location without one).
  const KivQelLocationI* makeLocation(const KivQelTokenLocation* location) const;
  // The saved error location when there is one, else null.
  const KivQelLocationI* getLocation() const;
  // Records the location (the current token's for null, or none) for the report of a failed event.
  void saveErrorLocation(const KivQelTokenLocation* location = nullptr);
  const char* getFileName() const { return fileName_.c_str(); }

  // Services of the generated scanner.
  std::size_t read(char* buffer, std::size_t max);
  void updateLocation(KivQelTokenLocation* location, int line, int length) {
    location->first_line = location->last_line;
    location->first_column = location->last_column;
    location->last_column = line == location->last_line ? location->last_column + length : 0;
    location->last_line = line;
  }
  void beginText(const KivQelTokenLocation* location);
  const char* endText(KivQelTokenLocation* location);
  bool isCustomKeyword(const char* text, std::size_t length, std::size_t suffixLength);
  KivInt toInt(const char* text);
  KivNum toNum(const char* text);
  KivQelTextCollector& getCollector() { return collector_; }
  KivQelMultiByteHelper* getMultiByte() const { return collector_.getMultiByte(); }
  std::string& pendingCharacter() { return pending_; }
  int& braceDepth() { return braceDepth_; }
  // A copy of the token text valid until the next token.
  const char* keep(const char* text, std::size_t length);
  // The open brackets, innermost last: items marks a list of items ("[", "<", "{"), where a run of
  // numbers is one token. A ";" ends every bracket still open (in a file with a syntax error).
  void openBracket(bool items) { brackets_.push_back(items); }
  void closeBracket() {
    if (!brackets_.empty()) brackets_.pop_back();
  }
  void closeAllBrackets() { brackets_.clear(); }
  bool inItems() const { return numberRuns_ && !brackets_.empty() && brackets_.back(); }
  // Whether a run of numbers in a list is one token (by default) or each number a token of its own:
  // the parser's events and reports are the same either way.
  void setNumberRuns(bool on) { numberRuns_ = on; }
  // Whether runs of numbers are read ahead where they can be (by default), or all by the tables: the
  // tokens are the same either way.
  void setRunsReadAhead(bool on) { runsReadAhead_ = on; }
  bool readsRunsAhead() const { return runsReadAhead_; }
  // Where a list of items takes a run of numbers at text (the scanner's buffer at its next token):
  // when the whole run is in the buffer and each of its items is an integer of at most nine digits
  // or a float converted without a report, the run is read here in one pass, its items kept in
  // readAhead(), and its end is answered. Else null: the generated scanner reads the text. The run
  // is the one the generated scanner makes of the text (it ends where that one does).
  const char* readRunAhead(const char* text);
  // Columns of an item from the first column of its run.
  struct RunColumns {
    int first;
    int last;
  };
  // A float of a run read ahead: it comes after the run's first integersBefore integers.
  struct RunFloat {
    std::size_t integersBefore;
    KivNum value;
    RunColumns columns;
  };
  // The items of the last run read ahead, valid until the next token: its integers and floats.
  struct ReadAhead {
    std::vector<KivInt> integers;
    std::vector<RunColumns> columns;
    std::size_t integerCount = 0;
    std::vector<RunFloat> floats;
  };
  const ReadAhead& readAhead() const { return readAhead_; }
  // The items of a run of numbers, the text of a token at that location (null: the run read ahead),
  // one by one in their order:
  // each read as the token it would be alone (an integer, or a float with a '.' or an exponent), its
  // conversion reported at its own place, then given to visit(location, isFloat, integer, float),
  // during which it is the current token. beforeChecked() runs before each conversion that may
  // report (a float, an integer of ten digits or more).
  template <class Visit, class BeforeChecked>
  void readNumbers(const char* text, const KivQelTokenLocation& at, Visit&& visit, BeforeChecked&& beforeChecked);
  // Makes the location the current token's (null: the scanned token's again); answers the one it
  // replaces.
  KivQelTokenLocation* pointAt(KivQelTokenLocation* location) {
    KivQelTokenLocation* previous = location_;
    location_ = location;
    return previous;
  }
  // The location is the current token's while the guard lives; the one it replaced after, by an
  // exception too.
  class PointedAt {
  public:
    PointedAt(KivQelDataScanner& scanner, KivQelTokenLocation* location)
        : scanner_(scanner), previous_(scanner.pointAt(location)) {}
    ~PointedAt() { scanner_.pointAt(previous_); }
    PointedAt(const PointedAt&) = delete;
    PointedAt& operator=(const PointedAt&) = delete;

  private:
    KivQelDataScanner& scanner_;
    KivQelTokenLocation* previous_;
  };

private:
  // The characters of a run of numbers: its end, a separator, a character of an integer, one that
  // makes a float.
  enum RunChar : unsigned char { RunEnd, RunSeparator, RunDigit, RunFloatMark };
  static RunChar runChar(char c) { return RunChars[static_cast<unsigned char>(c)]; }
  static const std::array<RunChar, 256> RunChars;
  // An integer of at most nine digits after an optional sign always fits: read here. Any other is
  // left to the checked conversion.
  static bool readShortInt(const char* begin, const char* end, KivInt& value) {
    const bool negative = *begin == '-';
    if (*begin == '-' || *begin == '+') ++begin;
    if (begin == end || end - begin > 9) return false;
    KivInt digits = 0;
    for (; begin != end; ++begin) digits = 10 * digits + (*begin - '0');
    value = negative ? -digits : digits;
    return true;
  }

  void* scanner_ = nullptr;
  KivQelDataParser* parser_;
  std::istream* stream_ = nullptr;
  std::string fileName_;
  KivQelTokenLocation* location_ = nullptr;
  KivQelTokenLocation savedLocation_{-1, -1, -1, -1};
  KivQelTextCollector collector_;
  std::string pending_;
  std::string token_;
  ReadAhead readAhead_;
  std::vector<bool> brackets_;
  bool numberRuns_ = true;
  bool runsReadAhead_ = true;
  int braceDepth_ = 0;
};

template <class Visit, class BeforeChecked>
void KivQelDataScanner::readNumbers(const char* text, const KivQelTokenLocation& at, Visit&& visit,
                                    BeforeChecked&& beforeChecked) {
  KivQelTokenLocation item = at;
  // The scanned token is the current one again after the run.
  PointedAt current(*this, &item);
  if (text == nullptr) {
    // Read ahead: every item converted already.
    std::size_t nextFloat = 0;
    const auto itemAt = [&](const RunColumns& columns) -> const KivQelTokenLocation& {
      item.first_column = at.first_column + columns.first;
      item.last_column = at.first_column + columns.last;
      return item;
    };
    for (std::size_t i = 0; i <= readAhead_.integerCount; ++i) {
      for (; nextFloat < readAhead_.floats.size() && readAhead_.floats[nextFloat].integersBefore == i; ++nextFloat) {
        const RunFloat& f = readAhead_.floats[nextFloat];
        visit(itemAt(f.columns), true, KivInt(0), f.value);
      }
      if (i < readAhead_.integerCount) visit(itemAt(readAhead_.columns[i]), false, readAhead_.integers[i], KivNum(0));
    }
    return;
  }
  std::string word;
  const char* next = text;
  while (true) {
    while (runChar(*next) == RunSeparator) ++next;
    if (*next == '\0') return;
    const char* begin = next;
    // The common item, an optional sign and one to nine digits, is read in the pass that finds its
    // end (the digits' value is only used when there are at most nine of them).
    const bool negative = *next == '-';
    if (*next == '-' || *next == '+') ++next;
    const char* digits = next;
    std::uint64_t magnitude = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*next) - unsigned('0')) <= 9; ++next)
      magnitude = 10 * magnitude + d;
    item.first_column = at.first_column + int(begin - text);
    if (next != digits && next - digits <= 9 && runChar(*next) < RunDigit) {
      item.last_column = at.first_column + int(next - text);
      const auto value = static_cast<KivInt>(magnitude);
      visit(static_cast<const KivQelTokenLocation&>(item), false, negative ? -value : value, KivNum(0));
      continue;
    }
    // Any other item is read to its end (what was passed is sign and digits), then converted.
    RunChar kind = RunDigit;
    for (RunChar c; (c = runChar(*next)) >= RunDigit; ++next) kind = c > kind ? c : kind;
    const bool isFloat = kind == RunFloatMark;
    item.last_column = at.first_column + int(next - text);
    KivInt integer = 0;
    KivNum number = 0;
    if (isFloat) {
      beforeChecked();
      word.assign(begin, next);
      number = toNum(word.c_str());
    } else if (!readShortInt(begin, next, integer)) {
      beforeChecked();
      word.assign(begin, next);
      integer = toInt(word.c_str());
    }
    visit(static_cast<const KivQelTokenLocation&>(item), isFloat, integer, number);
  }
}

class KivQelDataParser : public KivEnvObjectI {
public:
  KivQelDataParser(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler);
  ~KivQelDataParser() override;
  KivQelDataParser(const KivQelDataParser&) = delete;
  KivQelDataParser& operator=(const KivQelDataParser&) = delete;

  // Reads the data file of that stream and name, sending its events to the handler.
  void parse(std::istream& stream, const char* fileName);
  // The counted error "DATA_001-DATA_PARSER_ERROR" with the text, at the location (the current
  // token for null).
  void reportError(const char* text, const KivQelLocationI* location = nullptr);
  // The items of a run of numbers (the text of one token at that location): each one read, at its
  // own place, and sent to the handler as an int or a float item, as when each is a token.
  void addNumbers(const char* text, const KivQelTokenLocation& at);

  KivQelDataHandlerI* getHandler() const { return handler_; }
  // The connection handler; "-DATA_PARSER_NO_CONNECTION_HANDLER" when the handler is none.
  KivQelDataConnectionHandlerI* getConnectionHandler() const;
  KivQelDataConnectionHandlerI* findConnectionHandler() const { return connectionHandler_; }
  KivQelDataScanner& getScanner() const { return *scanner_; }
  KivQelErrorHandlerI* getErrorHandler() const { return errorHandler_; }
  KivQelParserStacks& getStacks() { return stacks_; }

  // Interns a name; marked: with a leading byte 0x01 (a bare identifier used as a string).
  const char* intern(const char* text, bool marked = false) const;
  // The custom name of a custom keyword (without its suffix, cut to 255 characters), or null.
  const char* customName(const char* keyword, std::size_t suffixLength) const;
  // Lists of element names: made empty, given back by endList (those left are freed with the
  // parser).
  KivArrayI* newList();
  void endList(KivArrayI* list);

private:
  using Columns = KivQelDataScanner::RunColumns;
  // Integers of a run (the token at that location) with their columns from its first: sent to the
  // handler together where it takes them in place, else one by one at their places.
  void sendIntegers(const KivInt* integers, const Columns* columns, std::size_t count, const KivQelTokenLocation& at);
  // The items of the run the scanner read ahead.
  void sendReadAhead(const KivQelTokenLocation& at);
  // The pending integers of a run the generated scanner read, sized for the longest such run met
  // so far (a run of n characters has at most n / 2 + 1 items).
  std::vector<KivInt> integers_;
  std::vector<Columns> integerColumns_;

  std::vector<KivArrayI*> lists_;
  KivQelParserStacks stacks_;
  KivQelErrorHandlerI* errorHandler_;
  KivQelDataScanner* scanner_;
  KivQelDataHandlerI* handler_;
  KivQelDataConnectionHandlerI* connectionHandler_;
};

// Runs an event of the handler; when it throws, records the token (the current one for null) as the
// place of the failure, which the parse reports once it has ended. No work on the way of an event that
// succeeds: a data file is mostly events.
template <class Event>
void KivQelDataEvent(KivQelDataParser* parser, Event&& event, const KivQelTokenLocation* at = nullptr) {
  try {
    event();
  } catch (...) {
    parser->getScanner().saveErrorLocation(at);
    throw;
  }
}

// Gives a list of names back to the parser at the end of the scope.
class KivQelDataListGuard {
public:
  KivQelDataListGuard(KivQelDataParser* parser, KivArrayI* list) : parser_(parser), list_(list) {}
  ~KivQelDataListGuard() { parser_->endList(list_); }
  KivQelDataListGuard(const KivQelDataListGuard&) = delete;
  KivQelDataListGuard& operator=(const KivQelDataListGuard&) = delete;

private:
  KivQelDataParser* parser_;
  KivArrayI* list_;
};
