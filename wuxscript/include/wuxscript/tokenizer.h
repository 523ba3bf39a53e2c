// The tokenizer: splits script text into tokens; lexical errors come back as error tokens.
#pragma once

#include <memory>
#include <string>

#include "wuxscript/cerror.h"
#include "wuxscript/textbuffer.h"

class WuxVM;
class WuxInputStream;

// Token codes.
enum WuxTokenCode : int {
  WUX_TK_INT = 0,
  WUX_TK_FLOAT = 1,
  WUX_TK_STRING = 2,
  WUX_TK_IDENT = 3,
  // Keywords, 4 to 60.
  WUX_TK_ABSTRACT = 4,
  WUX_TK_ARGUMENTS,
  WUX_TK_BOOLEAN,
  WUX_TK_BREAK,
  WUX_TK_BYTE,
  WUX_TK_CASE,
  WUX_TK_CATCH,
  WUX_TK_CHAR,
  WUX_TK_CLASS,
  WUX_TK_CONST,
  WUX_TK_CONTINUE,
  WUX_TK_DEFAULT,
  WUX_TK_DELETE,
  WUX_TK_DO,
  WUX_TK_DOUBLE,
  WUX_TK_ELSE,
  WUX_TK_EXTENDS,
  WUX_TK_FINAL,
  WUX_TK_FINALLY,
  WUX_TK_FLOAT_KW,
  WUX_TK_FOR,
  WUX_TK_FUNCTION,
  WUX_TK_GOTO,
  WUX_TK_IF,
  WUX_TK_IMPLEMENTS,
  WUX_TK_IMPORT,
  WUX_TK_IN,
  WUX_TK_INSTANCEOF,
  WUX_TK_INT_KW,
  WUX_TK_INTERFACE,
  WUX_TK_LONG,
  WUX_TK_NATIVE,
  WUX_TK_NEW,
  WUX_TK_PACKAGE,
  WUX_TK_PRIVATE,
  WUX_TK_PROTECTED,
  WUX_TK_PUBLIC,
  WUX_TK_RETURN,
  WUX_TK_SHORT,
  WUX_TK_STATIC,
  WUX_TK_SUPER,
  WUX_TK_SWITCH,
  WUX_TK_SYNCHRONIZED,
  WUX_TK_THIS,
  WUX_TK_THROW,
  WUX_TK_THROWS,
  WUX_TK_TRANSIENT,
  WUX_TK_TRY,
  WUX_TK_TYPEOF,
  WUX_TK_VAR,
  WUX_TK_VOID,
  WUX_TK_VOLATILE,
  WUX_TK_WHILE,
  WUX_TK_WITH,
  WUX_TK_NULL,
  WUX_TK_TRUE,
  WUX_TK_FALSE,
  // Punctuation and operators, 61 to 106.
  WUX_TK_DOT = 61,
  WUX_TK_OPAREN,
  WUX_TK_CPAREN,
  WUX_TK_OBRACE,
  WUX_TK_CBRACE,
  WUX_TK_OBRACKET,
  WUX_TK_CBRACKET,
  WUX_TK_COLON,
  WUX_TK_SEMI,
  WUX_TK_QUESTION,
  WUX_TK_COMMA,
  WUX_TK_PLUS,
  WUX_TK_MINUS,
  WUX_TK_STAR,
  WUX_TK_SLASH,
  WUX_TK_PERCENT,
  WUX_TK_AMP,
  WUX_TK_BAR,
  WUX_TK_CARET,
  WUX_TK_TILDE,
  WUX_TK_SHL,
  WUX_TK_SHR,
  WUX_TK_USHR,
  WUX_TK_ASSIGN,
  WUX_TK_PLUS_ASSIGN,
  WUX_TK_MINUS_ASSIGN,
  WUX_TK_STAR_ASSIGN,
  WUX_TK_SLASH_ASSIGN,
  WUX_TK_PERCENT_ASSIGN,
  WUX_TK_AMP_ASSIGN,
  WUX_TK_BAR_ASSIGN,
  WUX_TK_CARET_ASSIGN,
  WUX_TK_SHL_ASSIGN,
  WUX_TK_SHR_ASSIGN,
  WUX_TK_USHR_ASSIGN,
  WUX_TK_EQ,
  WUX_TK_NE,
  WUX_TK_LE,
  WUX_TK_GE,
  WUX_TK_LT,
  WUX_TK_GT,
  WUX_TK_AND,
  WUX_TK_OR,
  WUX_TK_NOT,
  WUX_TK_INC,
  WUX_TK_DEC,
  WUX_TK_EOS = 107,
  WUX_TK_PAUSE = 108,
  WUX_TK_READ_ERROR = 109,
  WUX_TK_ERROR = 110,
};

struct WuxToken {
  int kind = WUX_TK_EOS;
  int start = 0;
  int end = 0;
  int newlineBefore = 0;
  int fatal = 0;
  union {
    int i;
    double d;
    const char* text;
  } value{};
  int length = 0;
  // The record carried by the error tokens (109 and 110), until the parser files it.
  std::unique_ptr<WuxCompileError> error;
};

// The text of a keyword or operator code (4 to 106), or null.
const char* WuxTokenText(int code);
// The code of a keyword, or -1.
int WuxKeywordLookup(const char* text, int length);
// The printable image of a character: 'c' or 0xNN.
std::string WuxCharImage(int c);
// Converts decimal text to a double; true when the result is finite.
bool WuxStrToNum(const char* text, const char** end, double* value);

class WuxTokenizer {
public:
  WuxTokenizer(WuxVM* vm, WuxInputStream* stream);
  ~WuxTokenizer();
  WuxTokenizer(const WuxTokenizer&) = delete;
  WuxTokenizer& operator=(const WuxTokenizer&) = delete;

  void next(WuxToken& token);
  WuxInputStream& getStream() const { return *stream_; }

private:
  void error(WuxToken& token, int id, int start, int end, const std::string* arg = nullptr);
  // The read-error token: IO_READ_ERROR without a position.
  void readError(WuxToken& token);
  void scanNumber(WuxToken& token, int first);
  void scanFraction(WuxToken& token);
  void scanIdentifier(WuxToken& token);
  void scanString(WuxToken& token, int quote);
  bool skipBlockComment(WuxToken& token);
  bool skipLineComment(WuxToken& token);
  int scanOperator(int c);
  void finishNumber(WuxToken& token);
  void copyChar(bool store);

  WuxVM* vm_;
  WuxInputStream* stream_;
  WuxTextBuffer text_;
  std::string numberText_;
};
