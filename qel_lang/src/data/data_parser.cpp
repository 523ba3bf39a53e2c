#include "kivqel/private/data_parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <istream>

#include "data_grammar.hpp"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/number.h"
#include "kivqel/data_handler.h"
#include "kivqel/error_handler.h"
#include "kivqel/location.h"
#include "kivqel/private/scanner_input.h"

int kivqel_data_yyparse(KivQelDataParser* driver);

// ---- scanner services ----------------------------------------------------------------------------

std::size_t KivQelDataScanner::read(char* buffer, std::size_t max) {
  return KivQelFillScannerBuffer(stream_, buffer, max);
}

void KivQelDataScanner::beginText(const KivQelTokenLocation* location) {
  collector_.start(location->first_line, location->first_column);
}

const char* KivQelDataScanner::endText(KivQelTokenLocation* location) {
  location->first_line = collector_.getStartLine();
  location->first_column = collector_.getStartColumn();
  return collector_.text();
}

const char* KivQelDataScanner::keep(const char* text, std::size_t length) {
  token_.assign(text, length);
  return token_.c_str();
}

bool KivQelDataScanner::isCustomKeyword(const char* text, std::size_t length, std::size_t suffixLength) {
  KivQelDataConnectionHandlerI* connections = parser_->findConnectionHandler();
  if (connections == nullptr || length <= suffixLength) return false;
  std::string prefix(text, std::min<std::size_t>(length - suffixLength, 255));
  return connections->handlesCustom(prefix.c_str());
}

KivInt KivQelDataScanner::toInt(const char* text) {
  // The common literal: an optional minus and at most nine digits, which always fit.
  {
    const char* at = text + (text[0] == '-' ? 1 : 0);
    KivInt digits = 0;
    KivInt value = 0;
    while (digits < 10 && at[digits] >= '0' && at[digits] <= '9') {
      value = 10 * value + (at[digits] - '0');
      ++digits;
    }
    if (digits > 0 && digits < 10 && at[digits] == '\0') return text[0] == '-' ? -value : value;
  }
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // Integers keep to 32 bits: a larger literal is clamped and reported; only "maxint" is larger.
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
    bool negative = errno == ERANGE ? text[0] == '-' : value < 0;
    parser_->reportError(negative ? "integer underflow" : "integer overflow");
    value = negative ? INT32_MIN : INT32_MAX;
  } else if (end == nullptr || *end != '\0') {
    parser_->reportError("integer conversion");
  }
  return KivInt(value);
}

KivNum KivQelDataScanner::toNum(const char* text) {
  const char* end = nullptr;
  KivNum value = KivStrToNum(text, &end);
  // A literal names a finite number: one that comes out infinite has overflowed, and one with a
  // non-zero digit that comes out as zero has underflowed, whether or not the conversion said so.
  const char* mantissaEnd = text + std::strcspn(text, "eE");
  bool nonZero = std::any_of(text, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; });
  if (std::isinf(value)) {
    parser_->reportError("float overflow");
  } else if (value == 0 && nonZero) {
    parser_->reportError("float underflow");
  } else if (end == nullptr || *end != '\0') {
    parser_->reportError("float conversion");
  }
  return value;
}

namespace {
bool isDigit(char c) { return static_cast<unsigned char>(c) - unsigned('0') <= 9; }
}  // namespace

const char* KivQelDataScanner::readRunAhead(const char* text) {
  ReadAhead& run = readAhead_;
  run.integerCount = 0;
  run.floats.clear();
  const char* at = text;
  while (*at == ' ' || *at == '\t' || *at == '\v' || *at == '\f' || *at == '\b') ++at;
  // A number starts here when the text does not: the generated scanner reads what does not start with
  // one, or a lone number, and every text that ends the buffer (its end is a '\0', as is a '\0' read).
  if (!isDigit(*at) && !((*at == '-' || *at == '+' || *at == '.') && isDigit(at[1]))) return nullptr;
  // The integers in words of their own, handed back to the run at the end and when it grows.
  KivInt* integers = run.integers.data();
  RunColumns* columns = run.columns.data();
  std::size_t count = 0;
  std::size_t room = run.integers.size();
  const auto keep = [&](KivInt value, const char* begin, const char* end) __attribute__((always_inline)) {
    if (count == room) [[unlikely]] {
      room = std::max<std::size_t>(64, 2 * room);
      run.integers.resize(room);
      run.columns.resize(room);
      integers = run.integers.data();
      columns = run.columns.data();
    }
    integers[count] = value;
    columns[count] = {int(begin - text), int(end - text)};
    ++count;
  };
  // Past the separators after an item that ends at last (at: the next character), the run goes on
  // to another number, or ends at last, or is the generated scanner's when the buffer ends there.
  enum class After { Next, End, Unknown };
  const auto after = [](const char* last, const char* at) {
    const char c = *at;
    const bool starts = c == '-' || c == '+' || c == '.';
    if (at != last && (isDigit(c) || (starts && isDigit(at[1])))) return After::Next;
    if (c == '\0' || (at != last && starts && at[1] == '\0')) return After::Unknown;
    return After::End;
  };
  while (true) {
    // At the start of an item. The common one first: an unsigned integer of one to nine digits
    // followed by a separator.
    const char* begin = at;
    const char* last = nullptr;
    if (isDigit(*at)) {
      std::uint64_t magnitude = static_cast<unsigned char>(*at) - unsigned('0');
      for (unsigned d; (d = static_cast<unsigned char>(*++at) - unsigned('0')) <= 9;) magnitude = 10 * magnitude + d;
      if (runChar(*at) == RunSeparator && at - begin <= 9) {
        keep(static_cast<KivInt>(magnitude), begin, at);
        last = at;
        do ++at;
        while (runChar(*at) == RunSeparator);
        if (isDigit(*at)) continue;
      } else {
        at = begin;
      }
    }
    if (last == nullptr) {
      // Any other: an optional sign and digits, or a point and digits, then a fraction, an exponent.
      const bool negative = *at == '-';
      if (*at == '-' || *at == '+') ++at;
      const char* digits = at;
      std::uint64_t magnitude = 0;
      for (unsigned d; (d = static_cast<unsigned char>(*at) - unsigned('0')) <= 9; ++at) magnitude = 10 * magnitude + d;
      bool isFloat = false;
      if (*at == '.') {
        isFloat = true;
        for (++at; isDigit(*at);) ++at;
      }
      if (*at == 'e' || *at == 'E') {
        const char* exponent = at + 1;
        if (*exponent == '-' || *exponent == '+') ++exponent;
        // An "e" that makes no exponent ends the number before it: a case for the generated scanner.
        if (!isDigit(*exponent)) return nullptr;
        isFloat = true;
        for (at = exponent; isDigit(*at);) ++at;
      }
      // A number followed by what would continue another token, or by the buffer's end, is left to
      // the generated scanner; so is an integer of ten digits or more (its conversion is checked).
      if (*at == '\0' || runChar(*at) == RunFloatMark || (!isFloat && at - digits > 9)) return nullptr;
      if (isFloat) {
        const char* end = nullptr;
        const KivNum value = KivStrToNum(begin, &end);
        const char* mantissaEnd = std::find_if(begin, at, [](char c) { return c == 'e' || c == 'E'; });
        const bool nonZero = std::any_of(begin, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; });
        // A conversion that would report: the generated scanner's run reports it in its place.
        if (end != at || std::isinf(value) || (value == 0 && nonZero)) return nullptr;
        run.floats.push_back({count, value, {int(begin - text), int(at - text)}});
      } else {
        const auto value = static_cast<KivInt>(magnitude);
        keep(negative ? -value : value, begin, at);
      }
      last = at;
      while (runChar(*at) == RunSeparator) ++at;
    }
    switch (after(last, at)) {
      case After::Next:
        continue;
      case After::Unknown:
        return nullptr;
      case After::End:
        run.integerCount = count;
        return count + run.floats.size() >= 2 ? last : nullptr;
    }
  }
}

const KivQelLocationI* KivQelDataScanner::makeLocation(const KivQelTokenLocation* location) const {
  if (location == nullptr) location = location_;
  if (location == nullptr) return &KivQelUnknownLocation;
  return KivQelMakeLocation(env_, location->first_line, location->first_column, location->last_line,
                            location->last_column, fileName_.c_str());
}

const KivQelLocationI* KivQelDataScanner::getLocation() const {
  if (savedLocation_.first_line < 0) return nullptr;
  return makeLocation(&savedLocation_);
}

void KivQelDataScanner::saveErrorLocation(const KivQelTokenLocation* location) {
  if (location == nullptr) location = location_;
  if (location != nullptr)
    savedLocation_ = *location;
  else
    savedLocation_ = {-1, -1, -1, -1};
}

// ---- parser --------------------------------------------------------------------------------------

namespace {
// Reports a failure of the parse at the place where the failed event was saved.
class ReportFailure : public KivQelErrorHandlerI::TryCatchAction {
public:
  ReportFailure(KivEnvI* env, std::exception_ptr failure, const KivQelLocationI* location)
      : TryCatchAction(env), failure_(std::move(failure)), location_(location) {}
  ~ReportFailure() override = default;
  void execute() override { std::rethrow_exception(failure_); }
  const KivQelLocationI* getLocation() const override {
    return location_ != nullptr ? location_ : &KivQelUnknownLocation;
  }

private:
  std::exception_ptr failure_;
  const KivQelLocationI* location_;
};
}  // namespace

KivQelDataParser::KivQelDataParser(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler)
    : KivEnvObjectI(handler->getEnv()),
      errorHandler_(errorHandler),
      scanner_(nullptr),
      handler_(handler),
      connectionHandler_(handler->isType(KivQelDataConnectionHandlerI::GetTypeInfo())
                             ? static_cast<KivQelDataConnectionHandlerI*>(handler)
                             : nullptr) {
  scanner_ = new (env_) KivQelDataScanner(this);
}

KivQelDataParser::~KivQelDataParser() {
  for (KivArrayI* list : lists_) KivArray(list).end();
  delete scanner_;
}

void KivQelDataParser::parse(std::istream& stream, const char* fileName) {
  if (stream.peek() == std::char_traits<char>::eof() && stream.eof()) {
    KivQelMessageImpl message(KivQelKeyId::PARSE_006_PARSER_STREAM_EMPTY);
    message.addStringArgument(fileName);
    errorHandler_->reportWarning(message, &KivQelUnknownLocation);
    return;
  }
  if (!stream.good()) {
    KivQelMessageImpl message(KivQelKeyId::PARSE_005_PARSER_STREAM_NOGOOD);
    message.addStringArgument(fileName);
    errorHandler_->reportFatal(message, &KivQelUnknownLocation);
  }
  scanner_->restart(&stream, fileName);
  std::exception_ptr failure;
  try {
    kivqel_data_yyparse(this);
  } catch (...) {
    // Reported below by the error handler, at the token where the failed event was saved.
    failure = std::current_exception();
  }
  stacks_.clear();
  if (failure) errorHandler_->tryCatch(new (env_) ReportFailure(env_, failure, scanner_->getLocation()));
}

void KivQelDataParser::reportError(const char* text, const KivQelLocationI* location) {
  KivQelMessageImpl message(KivQelKeyId::DATA_001_DATA_PARSER_ERROR);
  message.addStringArgument(text);
  errorHandler_->reportError(message, location != nullptr ? location : scanner_->makeLocation(nullptr));
}

void KivQelDataParser::addNumbers(const char* text, const KivQelTokenLocation& at) {
  if (text == nullptr) {
    sendReadAhead(at);
    return;
  }
  const std::size_t most = std::strlen(text) / 2 + 1;
  if (integers_.size() < most) {
    integers_.resize(most);
    integerColumns_.resize(most);
  }
  KivInt* integers = integers_.data();
  Columns* columns = integerColumns_.data();
  // Counted here, in a word of its own, and handed over whenever the pending integers are sent.
  std::size_t count = 0;
  scanner_->readNumbers(
      text, at,
      [&](const KivQelTokenLocation& item, bool isFloat, KivInt i, KivNum n) {
        if (isFloat) {
          KivQelDataEvent(
              this, [&] { handler_->addNum(n); }, &item);
          return;
        }
        integers[count] = i;
        columns[count] = {item.first_column - at.first_column, item.last_column - at.first_column};
        ++count;
      },
      [&] {
        sendIntegers(integers, columns, count, at);
        count = 0;
      });
  sendIntegers(integers, columns, count, at);
}

void KivQelDataParser::sendReadAhead(const KivQelTokenLocation& at) {
  const KivQelDataScanner::ReadAhead& run = scanner_->readAhead();
  std::size_t sent = 0;
  for (const KivQelDataScanner::RunFloat& f : run.floats) {
    sendIntegers(run.integers.data() + sent, run.columns.data() + sent, f.integersBefore - sent, at);
    sent = f.integersBefore;
    KivQelTokenLocation item = at;
    item.first_column = at.first_column + f.columns.first;
    item.last_column = at.first_column + f.columns.last;
    KivQelDataScanner::PointedAt current(*scanner_, &item);
    KivQelDataEvent(
        this, [&] { handler_->addNum(f.value); }, &item);
  }
  sendIntegers(run.integers.data() + sent, run.columns.data() + sent, run.integerCount - sent, at);
}

void KivQelDataParser::sendIntegers(const KivInt* integers, const Columns* columns, std::size_t count,
                                    const KivQelTokenLocation& at) {
  if (count == 0) return;
  KivQelTokenLocation item = at;
  // The integer is the current token while it is sent, as when it is a token of its own.
  KivQelDataScanner::PointedAt current(*scanner_, &item);
  bool inPlace = true;
  for (std::size_t next = 0; next < count;) {
    item.first_column = at.first_column + columns[next].first;
    item.last_column = at.first_column + columns[next].last;
    if (inPlace) {
      std::size_t taken = 0;
      KivQelDataEvent(
          this, [&] { taken = handler_->addIntsInPlace(integers + next, count - next); }, &item);
      next += taken;
      // A handler that takes none in place takes the rest one by one.
      inPlace = taken > 0;
      continue;
    }
    KivQelDataEvent(
        this, [&] { handler_->addInt(integers[next]); }, &item);
    ++next;
  }
}

const std::array<KivQelDataScanner::RunChar, 256> KivQelDataScanner::RunChars = [] {
  std::array<RunChar, 256> table{};
  for (unsigned char c : {' ', '\t', '\v', '\f', '\b', ','}) table[c] = RunSeparator;
  for (unsigned char c : {'+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) table[c] = RunDigit;
  for (unsigned char c : {'.', 'e', 'E'}) table[c] = RunFloatMark;
  return table;
}();

KivQelDataConnectionHandlerI* KivQelDataParser::getConnectionHandler() const {
  if (connectionHandler_ == nullptr) throw KivQelExceptionImpl(KivQelKeyId::DATA_PARSER_NO_CONNECTION_HANDLER);
  return connectionHandler_;
}

const char* KivQelDataParser::intern(const char* text, bool marked) const {
  if (!marked) {
    if (text[0] == '\x01') KivQelScannerRaise(KivQelKeyId::PARSE_103_SCANNER_ILLEGAL_CHAR_IN_DATA, text);
    return env_->intern(text);
  }
  std::string reference(1, '\x01');
  reference += text;
  return env_->intern(reference.c_str());
}

const char* KivQelDataParser::customName(const char* keyword, std::size_t suffixLength) const {
  std::size_t length = std::strlen(keyword);
  if (length <= suffixLength) return nullptr;
  std::string name(keyword, std::min<std::size_t>(length - suffixLength, 255));
  return env_->intern(name.c_str());
}

KivArrayI* KivQelDataParser::newList() {
  lists_.reserve(lists_.size() + 1);
  KivArray list(KivEnv(env_), 0);
  lists_.push_back(list.getImpl());
  return list.getImpl();
}

void KivQelDataParser::endList(KivArrayI* list) {
  auto it = std::find(lists_.begin(), lists_.end(), list);
  if (it == lists_.end()) return;
  lists_.erase(it);
  KivArray(list).end();
}
