/*
 * Splits the character stream into tokens, one for each call of next(). The class of a character,
 * looked up in a shared table, decides what happens: blanks, line breaks and comments are skipped,
 * the rest goes to the scan methods. Mistakes do not throw: the token becomes WUX_TK_ERROR or
 * WUX_TK_READ_ERROR and carries the message, so the parser chooses when to report it. The text of
 * a name or string is only lent and has to be copied before the next token is read.
 */
#include "wuxscript/tokenizer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "wuxscript/config.h"
#include "wuxscript/stream.h"
#include "wuxscript/vm.h"

namespace {

// The place in this list is the code minus 4, so a text can be added or moved only together with
// its constant: code 4 is "abstract", code 61 is the point.
const char* const kTokenTexts[] = {
    // Keywords, codes 4 to 60.
    "abstract", "arguments", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
    "default", "delete", "do", "double", "else", "extends", "final", "finally", "float", "for", "function", "goto",
    "if", "implements", "import", "in", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
    "protected", "public", "return", "short", "static", "super", "switch", "synchronized", "this", "throw", "throws",
    "transient", "try", "typeof", "var", "void", "volatile", "while", "with", "null", "true", "false",
    // Punctuation and operators, codes 61 to 106.
    ".", "(", ")", "{", "}", "[", "]", ":", ";", "?", ",", "+", "-", "*", "/", "%", "&", "|", "^", "~", "<<", ">>",
    ">>>", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>=", "==", "!=", "<=", ">=", "<", ">",
    "&&", "||", "!", "++", "--"};
// 106 - 4 + 1 = 103. This catches a missing or extra text, but not two that have changed places.
static_assert(sizeof(kTokenTexts) / sizeof(kTokenTexts[0]) == 103);

enum CharClass {
  C_DIGIT,
  C_IDENT,
  C_DOT,
  C_BLANK,
  C_NEWLINE,
  C_SLASH,
  C_QUOTE,
  C_SINGLE,
  C_OPERATOR,
  C_BACKSLASH,
  // The next three stand for the stream's negative codes, so the end of input runs through the
  // same switch as a character.
  C_END,
  C_READ_ERROR,
  C_PAUSE,
  C_ILLEGAL
};

// The shared tables, indexed by character + 3 where the stream's negative codes need a class.
struct Tables {
  // 256 byte values plus the codes -3 to -1 in front: -1 is at index 2, and '0' (48) at index 51.
  signed char charClass[259];
  // Indexed by the plain byte without the shift by 3, so a negative code must not be looked up
  // here.
  signed char single[256];
  signed char decimal[259];
  signed char hex[259];
  signed char octal[259];
  // The keys are views of the literals in kTokenTexts, which last as long as the program.
  std::unordered_map<std::string_view, int> keywords;
};

Tables* gTables = nullptr;

void fillTables(Tables& t) {
  // Everything starts as illegal and as no digit, and the lines below set the exceptions. Bytes
  // from 128 up stay illegal, so they can appear only in strings and comments.
  for (int i = 0; i < 259; ++i) t.charClass[i] = C_ILLEGAL, t.decimal[i] = t.hex[i] = t.octal[i] = -1;
  for (int i = 0; i < 256; ++i) t.single[i] = -1;
  auto set = [&](int c, CharClass k) { t.charClass[c + 3] = static_cast<signed char>(k); };
  for (int c = '0'; c <= '9'; ++c) set(c, C_DIGIT);
  for (int c = 'a'; c <= 'z'; ++c) set(c, C_IDENT), set(c - 'a' + 'A', C_IDENT);
  set('_', C_IDENT);
  set('$', C_IDENT);
  set('.', C_DOT);
  // The carriage return is a blank, so a line ending in \r\n counts as one line break, by its \n.
  for (int c : {' ', '\t', '\f', '\r'}) set(c, C_BLANK);
  set('\n', C_NEWLINE);
  set('/', C_SLASH);
  set('"', C_QUOTE);
  set('\'', C_QUOTE);
  // This list and singleCodes run in parallel: the character at place i gets the code at place i.
  const char singles[] = "()[]{};:?,~";
  const int singleCodes[] = {WUX_TK_OPAREN,   WUX_TK_CPAREN, WUX_TK_OBRACKET, WUX_TK_CBRACKET,
                             WUX_TK_OBRACE,   WUX_TK_CBRACE, WUX_TK_SEMI,     WUX_TK_COLON,
                             WUX_TK_QUESTION, WUX_TK_COMMA,  WUX_TK_TILDE};
  for (int i = 0; singles[i]; ++i) {
    set(singles[i], C_SINGLE);
    t.single[static_cast<unsigned char>(singles[i])] = static_cast<signed char>(singleCodes[i]);
  }
  t.single[static_cast<unsigned char>('.')] = WUX_TK_DOT;
  for (const char* p = "+-*%&|^<>=!"; *p; ++p) set(*p, C_OPERATOR);
  set('\\', C_BACKSLASH);
  set(-1, C_END);
  set(-2, C_READ_ERROR);
  set(-3, C_PAUSE);
  for (int c = '0'; c <= '9'; ++c) t.decimal[c + 3] = t.hex[c + 3] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t.hex[c + 3] = t.hex[c - 'a' + 'A' + 3] = static_cast<signed char>(c - 'a' + 10);
  for (int c = '0'; c <= '7'; ++c) t.octal[c + 3] = static_cast<signed char>(c - '0');
  for (int code = WUX_TK_ABSTRACT; code <= WUX_TK_FALSE; ++code) t.keywords.emplace(kTokenTexts[code - 4], code);
}

// The tables live for the process once filled.
struct TablesOwner {
  ~TablesOwner() {
    delete gTables;
    gTables = nullptr;
  }
} gTablesOwner;

const Tables& tables() {
  if (!gTables) {
    WuxLockGuard guard(WuxGlobalMutex::Global);
    if (!gTables) {
      auto* t = new Tables();
      fillTables(*t);
      gTables = t;
    }
  }
  return *gTables;
}

// Reads gTables without the check in tables(), so the tables must already be filled, which the
// tokenizer's constructor sees to. c has to lie between -3 and 255.
int classOf(int c) { return gTables->charClass[c + 3]; }
// Gives -1 for the end codes as well, so a loop over digits stops at the end of input without a
// test of its own.
int digitIn(const signed char* table, int c) { return c >= -3 && c < 256 ? table[c + 3] : -1; }

}  // namespace

// Null for a code without a fixed text, so the result has to be tested before it is printed.
const char* WuxTokenText(int code) { return code >= 4 && code <= 106 ? kTokenTexts[code - 4] : nullptr; }

int WuxKeywordLookup(const char* text, int length) {
  // The shortest keywords, such as "do", have 2 characters and the longest, "synchronized", has
  // 12; other lengths are turned away without a lookup. A longer keyword would need a wider range
  // here.
  if (length < 2 || length > 12) return -1;
  const auto& k = tables().keywords;
  auto it = k.find(std::string_view(text, length));
  return it == k.end() ? -1 : it->second;
}

// Makes any character visible in a message: a plus comes out in quotes, a tab as 0x9, and a space,
// not being above 0x20, as 0x20.
std::string WuxCharImage(int c) {
  char buffer[16];
  if (c > 0x20 && c < 0x7F) {
    std::snprintf(buffer, sizeof buffer, "'%c'", c);
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(c) & 0xFFu);
  }
  return buffer;
}

WuxTokenizer::WuxTokenizer(WuxVM* vm, WuxInputStream* stream) : vm_(vm), stream_(stream), text_(50) { tables(); }

WuxTokenizer::~WuxTokenizer() = default;

// Does not end the scan or set token.end: the caller has to return, and next() then fills in the
// end.
void WuxTokenizer::error(WuxToken& token, int id, int start, int end, const std::string* arg) {
  std::vector<std::string> args;
  if (arg) args.push_back(*arg);
  token.kind = WUX_TK_ERROR;
  token.error =
      std::make_unique<WuxCompileError>(vm_, 1, WuxMessage(vm_->getCatalog(), id, std::move(args)), start, end);
}

void WuxTokenizer::readError(WuxToken& token) {
  token.kind = WUX_TK_READ_ERROR;
  // A read error belongs to no place in the text, so both positions are -1 and the message is
  // printed without a line.
  token.error = std::make_unique<WuxCompileError>(vm_, 1, WuxMessage(vm_->getCatalog(), IO_READ_ERROR), -1, -1);
  token.end = stream_->getPosition();
}

void WuxTokenizer::next(WuxToken& token) {
  // Cleared before the loop and not inside it: a line break has to stay noted over the blanks and
  // comments that follow it.
  token.newlineBefore = 0;
  token.fatal = 0;
  token.error.reset();
  token.length = 0;
  token.value.i = 0;
  for (;;) {
    int c = stream_->peek();
    int p = stream_->getPosition();
    // Set again in each round, so it ends up at the token and not at the blanks before it.
    token.start = p;
    switch (classOf(c)) {
      case C_BLANK:
        stream_->consume();
        continue;
      case C_NEWLINE:
        stream_->consume();
        token.newlineBefore = 1;
        continue;
      case C_BACKSLASH: {
        // Right before a line break, a backslash joins the two lines. newlineBefore is not set, so
        // the statement can go on; anywhere else the backslash is an error.
        stream_->consume();
        if (stream_->peek() == '\n') {
          stream_->consume();
          continue;
        }
        std::string image = WuxCharImage('\\');
        error(token, TOKEN_BAD_CHAR, p, p + 1, &image);
        break;
      }
      case C_DIGIT:
        // The first digit is stored here because it is consumed before scanNumber() adds the
        // others.
        numberText_.assign(1, static_cast<char>(c));
        stream_->consume();
        scanNumber(token, c);
        break;
      case C_IDENT:
        scanIdentifier(token);
        break;
      case C_DOT:
        stream_->consume();
        // A point begins a number only if a digit follows: .5 is a number, while a.b has a
        // WUX_TK_DOT in the middle.
        if (classOf(stream_->peek()) == C_DIGIT) {
          numberText_ = ".";
          scanFraction(token);
        } else {
          token.kind = WUX_TK_DOT;
        }
        break;
      case C_SLASH: {
        stream_->consume();
        int c2 = stream_->peek();
        if (c2 == '*') {
          stream_->consume();
          // A finished comment is treated like a blank. On failure the token already holds its
          // error and its end, hence the direct return.
          if (skipBlockComment(token)) continue;
          return;
        }
        if (c2 == '/') {
          stream_->consume();
          if (skipLineComment(token)) continue;
          return;
        }
        if (c2 == '=') {
          stream_->consume();
          token.kind = WUX_TK_SLASH_ASSIGN;
        } else {
          token.kind = WUX_TK_SLASH;
        }
        break;
      }
      case C_QUOTE:
        scanString(token, c);
        if (token.kind == WUX_TK_READ_ERROR) return;
        break;
      case C_SINGLE:
        stream_->consume();
        token.kind = tables().single[c];
        break;
      case C_OPERATOR:
        token.kind = scanOperator(c);
        break;
      case C_END:
        token.kind = WUX_TK_EOS;
        break;
      case C_PAUSE:
        token.kind = WUX_TK_PAUSE;
        break;
      case C_READ_ERROR:
        readError(token);
        return;
      case C_ILLEGAL: {
        stream_->consume();
        std::string image = WuxCharImage(c);
        error(token, TOKEN_BAD_CHAR, p, p + 1, &image);
        break;
      }
      default:
        WuxInternalError("Bad character class", "src/tokenizer", __LINE__);
        token.kind = WUX_TK_EOS;
        break;
    }
    token.end = stream_->getPosition();
    return;
  }
}

void WuxTokenizer::scanIdentifier(WuxToken& token) {
  // The mark makes the stream keep the text together even if its buffer is refilled in the middle
  // of the name.
  stream_->markToken();
  for (int c = stream_->peek(); c >= 0 && (classOf(c) == C_DIGIT || classOf(c) == C_IDENT); c = stream_->peek()) {
    stream_->consume();
  }
  int length = 0;
  const char* text = stream_->takeToken(length);
  // Looked up only after the whole word is read, so a name like format is not split after "for".
  int keyword = WuxKeywordLookup(text, length);
  if (keyword >= 0) {
    token.kind = keyword;
    return;
  }
  token.kind = WUX_TK_IDENT;
  // Still the stream's memory and possibly without a closing zero, so it must be used together
  // with the length.
  token.value.text = text;
  token.length = length;
}

int WuxTokenizer::scanOperator(int c) {
  // Takes the longest operator that fits, looking one character ahead at each step: >>>= grows
  // from > through >> and >>>, and a+++b gives a, ++, + and b.
  stream_->consume();
  int c2 = stream_->peek();
  // Consumes the character just looked at; where this is not called, that character stays for the
  // next token.
  auto take = [&](int code) {
    stream_->consume();
    return code;
  };
  switch (c) {
    case '!':
      return c2 == '=' ? take(WUX_TK_NE) : WUX_TK_NOT;
    case '%':
      return c2 == '=' ? take(WUX_TK_PERCENT_ASSIGN) : WUX_TK_PERCENT;
    case '*':
      return c2 == '=' ? take(WUX_TK_STAR_ASSIGN) : WUX_TK_STAR;
    case '=':
      return c2 == '=' ? take(WUX_TK_EQ) : WUX_TK_ASSIGN;
    case '^':
      return c2 == '=' ? take(WUX_TK_CARET_ASSIGN) : WUX_TK_CARET;
    case '&':
      return c2 == '&' ? take(WUX_TK_AND) : c2 == '=' ? take(WUX_TK_AMP_ASSIGN) : WUX_TK_AMP;
    case '|':
      return c2 == '|' ? take(WUX_TK_OR) : c2 == '=' ? take(WUX_TK_BAR_ASSIGN) : WUX_TK_BAR;
    case '+':
      return c2 == '+' ? take(WUX_TK_INC) : c2 == '=' ? take(WUX_TK_PLUS_ASSIGN) : WUX_TK_PLUS;
    case '-':
      return c2 == '-' ? take(WUX_TK_DEC) : c2 == '=' ? take(WUX_TK_MINUS_ASSIGN) : WUX_TK_MINUS;
    case '<':
      if (c2 == '=') return take(WUX_TK_LE);
      if (c2 == '<') {
        stream_->consume();
        return stream_->peek() == '=' ? take(WUX_TK_SHL_ASSIGN) : WUX_TK_SHL;
      }
      return WUX_TK_LT;
    case '>':
      if (c2 == '=') return take(WUX_TK_GE);
      if (c2 == '>') {
        stream_->consume();
        int c3 = stream_->peek();
        if (c3 == '=') return take(WUX_TK_SHR_ASSIGN);
        if (c3 == '>') {
          stream_->consume();
          return stream_->peek() == '=' ? take(WUX_TK_USHR_ASSIGN) : WUX_TK_USHR;
        }
        return WUX_TK_SHR;
      }
      return WUX_TK_GT;
    default:
      WuxInternalError("Bad operator character", "src/tokenizer", __LINE__);
      return WUX_TK_EOS;
  }
}

namespace {
bool isExponent(int c) { return c == 'e' || c == 'E'; }
}  // namespace

void WuxTokenizer::scanNumber(WuxToken& token, int first) {
  const Tables& t = tables();
  const int start = token.start;
  if (first == '0' && (stream_->peek() == 'x' || stream_->peek() == 'X')) {
    stream_->consume();
    // A double holds whole numbers up to 2^53 exactly, so passing 32 bits shows in a plain
    // comparison instead of wrapping around.
    double v = 0;
    int overflowEnd = -1;
    for (int d; (d = digitIn(t.hex, stream_->peek())) >= 0;) {
      stream_->consume();
      v = v * 16 + d;
      // Notes the first digit that goes too far, while the loop runs on so that the remaining
      // digits do not become a token of their own.
      if (v > 4294967295.0 && overflowEnd < 0) overflowEnd = stream_->getPosition();
    }
    if (overflowEnd >= 0) return error(token, TOKEN_INT_OVERFLOW, start, overflowEnd);
    token.kind = WUX_TK_INT;
    // The upper half of the 32 bit range turns negative: 0xFFFFFFFF becomes -1.
    token.value.i = static_cast<int>(static_cast<unsigned int>(v));
    return finishNumber(token);
  }
  // The digits: octal after a leading zero unless a fraction or an exponent follows.
  const bool octal = first == '0';
  // For a leading zero the value is built in base 8, so 010 gives 8.
  double v = octal ? 0 : first - '0';
  int badDigitAt = -1, badDigit = 0, overflowEnd = -1;
  for (int c; classOf(c = stream_->peek()) == C_DIGIT;) {
    int q = stream_->getPosition();
    numberText_.push_back(static_cast<char>(c));
    stream_->consume();
    if (octal) {
      if (c > '7') {
        // An 8 or 9 is only noted, as the number may still prove to be decimal: 08.5 is 8.5, while
        // 08 alone is an error.
        if (badDigitAt < 0) badDigitAt = q, badDigit = c;
        continue;
      }
      v = v * 8 + (c - '0');
      if (v > 4294967295.0 && overflowEnd < 0) overflowEnd = q + 1;
    } else {
      v = v * 10 + (c - '0');
    }
  }
  int c = stream_->peek();
  // numberText_ holds all digits so far, and scanFraction() goes on from there; v and the octal
  // notes are dropped.
  if (c == '.' || isExponent(c)) return scanFraction(token);
  if (octal) {
    if (badDigitAt >= 0) {
      std::string image = WuxCharImage(badDigit);
      return error(token, TOKEN_BAD_DIGIT, badDigitAt, badDigitAt + 1, &image);
    }
    if (overflowEnd >= 0) return error(token, TOKEN_INT_OVERFLOW, start, overflowEnd);
    token.kind = WUX_TK_INT;
    token.value.i = static_cast<int>(static_cast<unsigned int>(v));
    return finishNumber(token);
  }
  // A decimal number too large for an int is no error but becomes a float: 2147483647 stays an
  // int, 2147483648 does not.
  if (v <= 2147483647.0) {
    token.kind = WUX_TK_INT;
    token.value.i = static_cast<int>(v);
    return finishNumber(token);
  }
  const char* end = nullptr;
  double x = 0;
  // Converted afresh from the text, because v is rounded at each step once it grows past 2^53.
  if (!WuxStrToNum(numberText_.c_str(), &end, &x)) {
    return error(token, TOKEN_FLOAT_OVERFLOW, start, start + static_cast<int>(numberText_.size()));
  }
  token.kind = WUX_TK_FLOAT;
  token.value.d = x;
  finishNumber(token);
}

// Finishes a number begun elsewhere: numberText_ holds either the whole digits, with a point or an
// exponent next, or a lone point that next() has consumed. The text, such as 1.5e+3, is collected
// first and converted in one go.
void WuxTokenizer::scanFraction(WuxToken& token) {
  const int start = token.start;
  auto digits = [&] {
    for (int c; classOf(c = stream_->peek()) == C_DIGIT;) {
      numberText_.push_back(static_cast<char>(c));
      stream_->consume();
    }
  };
  if (stream_->peek() == '.') {
    if (numberText_ != ".") {
      numberText_.push_back('.');
      stream_->consume();
    }
  }
  digits();
  if (isExponent(stream_->peek())) {
    numberText_.push_back(static_cast<char>(stream_->peek()));
    stream_->consume();
    int sign = stream_->peek();
    if (sign == '+' || sign == '-') {
      numberText_.push_back(static_cast<char>(sign));
      stream_->consume();
    }
    // A digit is required after the e and its optional sign: 1e+ is an error and not the number 1
    // followed by a name.
    if (classOf(stream_->peek()) != C_DIGIT) return error(token, TOKEN_BAD_EXPONENT, stream_->getPosition(), -1);
    digits();
  }
  const char* end = nullptr;
  double x = 0;
  // False means that the value is not finite, as for 1e400. The length of the text gives the end
  // position, since each of its characters counts as one.
  if (!WuxStrToNum(numberText_.c_str(), &end, &x)) {
    return error(token, TOKEN_FLOAT_OVERFLOW, start, start + static_cast<int>(numberText_.size()));
  }
  token.kind = WUX_TK_FLOAT;
  token.value.d = x;
  finishNumber(token);
}

// A number must not run into a name: 12ab becomes an error placed at the a. The letter is not
// consumed, so the next token is the name ab.
void WuxTokenizer::finishNumber(WuxToken& token) {
  int c = stream_->peek();
  if (c >= 0 && classOf(c) == C_IDENT) {
    int q = stream_->getPosition();
    std::string image = WuxCharImage(c);
    error(token, TOKEN_BAD_CHAR, q, q + 1, &image);
  }
}

void WuxTokenizer::copyChar(bool store) {
  // A multibyte character is copied whole and counts as one position; never beyond the buffer's end.
  int n = 1;
  if (stream_->isMultibyte()) {
    int room = stream_->available();
    int max = static_cast<int>(MB_CUR_MAX);
    int len = std::mblen(stream_->cursor(), room < max ? room : max);
    // Resets the conversion state, so that a broken sequence does not affect the next character.
    std::mblen(nullptr, 0);
    // An invalid sequence (-1) or a zero byte (0) leaves n at 1, so one byte is passed and the
    // scan still gets ahead.
    if (len > 1) n = len;
  }
  if (store) text_.append(stream_->cursor(), n);
  if (n == 1) {
    stream_->consume();
  } else {
    stream_->consumeChar(n);
  }
}

void WuxTokenizer::scanString(WuxToken& token, int quote) {
  const Tables& t = tables();
  const int start = token.start;
  // The buffer is shared by all strings, so the text of an earlier string token is lost from here
  // on.
  text_.setLength(0);
  stream_->consume();
  // After an escape error: skip up to and including the closing quote, or to the end of input.
  auto skipToQuote = [&] {
    for (int c; (c = stream_->peek()) >= 0;) {
      stream_->consume();
      if (c == quote) return;
    }
  };
  for (;;) {
    int c = stream_->peek();
    if (c == quote) {
      stream_->consume();
      int length = text_.length();
      // The closing zero lies behind the text but is not counted in its length.
      text_.appendChar('\0');
      text_.setLength(length);
      token.kind = WUX_TK_STRING;
      token.value.text = text_.data();
      token.length = length;
      return;
    }
    if (c == WUX_STREAM_ERROR) {
      readError(token);
      return;
    }
    if (c < 0) {
      error(token, TOKEN_EOS_STRING, start, -1);
      // Makes the parser's mustStop() true, as the open string has swallowed all the remaining
      // input.
      token.fatal = 1;
      return;
    }
    if (c == '\n') {
      error(token, TOKEN_NEWLINE_STRING, start, -1);
      for (int d; (d = stream_->peek()) >= 0 && d != '\n';) stream_->consume();
      return;
    }
    if (c != '\\') {
      copyChar(true);
      continue;
    }
    const int backslashAt = stream_->getPosition();
    stream_->consume();
    int e = stream_->peek();
    if (e < 0) continue;  // the end of input inside the string is reported above
    const int at = stream_->getPosition();
    auto badDigit = [&](int d, int q) {
      std::string image = WuxCharImage(d);
      error(token, TOKEN_BAD_DIGIT, q, q + 1, &image);
      skipToQuote();
    };
    switch (e) {
      case '\n':
        // An escaped line break adds nothing to the text; the string goes on in the next line.
        stream_->consume();
        continue;
      case 'n':
      case 't':
      case 'r':
      case 'b':
      case 'f':
      case '\\':
      case '\'':
      case '"': {
        static const std::unordered_map<int, char> kEscapes = {{'n', 10}, {'t', 9},   {'r', 13},  {'b', 8},
                                                               {'f', 12}, {'\\', 92}, {'\'', 39}, {'"', 34}};
        stream_->consume();
        text_.appendChar(kEscapes.at(e));
        continue;
      }
      case 'x': {
        stream_->consume();
        int value = 0;
        bool complete = true;
        // Exactly two hex digits are read: \x4A gives 4 * 16 + 10 = 74, and a third digit would be
        // ordinary text.
        for (int i = 0; i < 2 && complete; ++i) {
          int h = stream_->peek();
          complete = h >= 0;  // the end of input inside the string is reported above
          int d = digitIn(t.hex, h);
          if (complete && d < 0) return badDigit(h, stream_->getPosition());
          if (complete) {
            stream_->consume();
            value = value * 16 + d;
          }
        }
        if (complete) text_.appendChar(static_cast<char>(value));
        continue;
      }
      case '8':
      case '9':
        return badDigit(e, at);
      default:
        break;
    }
    int d1 = digitIn(t.octal, e);
    if (d1 >= 0) {
      stream_->consume();
      int value = d1;
      int d2 = digitIn(t.octal, stream_->peek());
      if (d2 >= 0) {
        stream_->consume();
        value = d1 * 8 + d2;
        // A third digit is read only if the first is at most 3, which keeps the value within a
        // byte: \101 gives 64 + 0 + 1 = 65 and \377 gives 255, but \477 gives 39 followed by the
        // character 7.
        int d3 = d1 <= 3 ? digitIn(t.octal, stream_->peek()) : -1;
        if (d3 >= 0) {
          stream_->consume();
          value = d1 * 64 + d2 * 8 + d3;
        }
      }
      text_.appendChar(static_cast<char>(value));
      continue;
    }
    stream_->consume();
    // An unknown escape is an error and does not stand for the character itself; the message shows
    // it with its backslash.
    std::string escape = std::string("\\") + static_cast<char>(e);
    error(token, TOKEN_BAD_STRING_ESCAPE, backslashAt, stream_->getPosition(), &escape);
    skipToQuote();
    return;
  }
}

bool WuxTokenizer::skipLineComment(WuxToken& token) {
  for (;;) {
    int c = stream_->peek();
    // The line break is left in the stream for next() to read, so newlineBefore gets set and a
    // comment at the end of a line does not hide where the statement ends.
    if (c == '\n' || c == WUX_STREAM_END || c == WUX_STREAM_PAUSE) return true;
    if (c == WUX_STREAM_ERROR) {
      readError(token);
      return false;
    }
    // Nothing is stored, but copyChar() is still needed to count a multibyte character as one
    // position.
    copyChar(false);
  }
}

bool WuxTokenizer::skipBlockComment(WuxToken& token) {
  const int start = token.start;
  for (;;) {
    int c = stream_->peek();
    if (c == WUX_STREAM_ERROR) {
      readError(token);
      return false;
    }
    if (c < 0) {
      error(token, TOKEN_EOS_COMMENT, start, -1);
      token.fatal = 1;
      // Set here because next() returns at once when this method gives false.
      token.end = stream_->getPosition();
      return false;
    }
    if (c == '*') {
      stream_->consume();
      if (stream_->peek() == '/') {
        stream_->consume();
        return true;
      }
      continue;
    }
    copyChar(false);
  }
}
