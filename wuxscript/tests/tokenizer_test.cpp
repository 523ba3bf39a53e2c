/*
 * Checks how WuxTokenizer cuts texts into tokens, and the lookup and number helpers next to it. In
 * most tests a stream supplies characters and fills a WuxLineMap, and the tokenizer overwrites one
 * WuxToken at each next() until it reports the end of input. Kinds, values and errors are mostly
 * compared as the short texts of renderToken, positions through the token's own fields. String
 * streams cover the grammar; small istream buffers cover tokens split between reads.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>

#include "token_render.h"
#include "wuxscript/wux.h"

namespace {

class TokenizerTest : public ::testing::Test {
protected:
  // The framework builds a new fixture for each test, so a machine is shared by the tokenizers of
  // one test but not between tests.
  WuxVM vm;
  // Every token of a text up to the end of input (at most 50), joined by " | ".
  std::string tokens(const std::string& text) {
    WuxLineMap map;
    WuxStrInputStream stream(text.data(), static_cast<int>(text.size()), &map);
    WuxTokenizer tokenizer(&vm, &stream);
    std::string out;
    WuxToken t;
    // The limit ends the loop even if the end of input is never reported.
    for (int i = 0; i < 50; ++i) {
      tokenizer.next(t);
      // Leaving before anything is appended makes an empty text, or one holding only blanks and
      // comments, give an empty result.
      if (t.kind == WUX_TK_EOS) break;
      if (!out.empty()) out += " | ";
      out += renderToken(t);
      // A fatal error is still rendered, but nothing is read after it.
      if (t.fatal) break;
    }
    return out;
  }
};

TEST_F(TokenizerTest, Table) {
  struct Case {
    const char* text;
    // Positions count from 0 and the end is exclusive; -1 marks an error without a known end. In
    // 'ab\ncd' x the first string fails at the newline, cd is read as a name, and the quote at
    // position 6 opens a second string that runs into the end of input.
    const char* tokens;
  };
  // Operators take the longest match, so a===b gives == and then =. A decimal above 2147483647
  // becomes a float, while hex digits fill 32 bits and wrap (0xFFFFFFFF is -1) and fail beyond
  // that. A leading 0 means octal unless a fraction or exponent follows: 017 is 15, 09.5 is 9.5,
  // 09 is an error. After a bad character in a number, reading resumes at that character; after a
  // bad escape, the rest of the string is skipped.
  const Case cases[] = {
      {"a=b", "id a | = | id b"},
      {"a===b", "id a | == | = | id b"},
      {"x>>>=1", "id x | >>>= | int 1"},
      {"x>>=1", "id x | >>= | int 1"},
      {"a>>>b>>c>d>=e<<=f<<g<h<=i",
       "id a | >>> | id b | >> | id c | > | id d | >= | id e | <<= | id f | << | id g | "
       "< | id h | <= | id i"},
      {"!a!=b&&c&=d||e|=f++ --g+=h-=i*=j%=k^=l/=m",
       "! | id a | != | id b | && | id c | &= | id d | || | id e | |= "
       "| id f | ++ | -- | id g | += | id h | -= | id i | *= | id j | "
       "%= | id k | ^= | id l | /= | id m"},
      {"(){}[]:;?,~.", "( | ) | { | } | [ | ] | : | ; | ? | , | ~ | ."},
      {"if else while for var function static in new delete typeof void this null true false arguments with "
       "return break continue",
       "if | else | while | for | var | function | static | in | new | delete | typeof | void | this | null | true "
       "| false | arguments | with | return | break | continue"},
      {"switch If $x _y9 instanceof synchronized", "switch | id If | id $x | id _y9 | instanceof | synchronized"},
      {"2147483647", "int 2147483647"},
      {"2147483648", "float 2.14748e+09"},
      {"0xFFFFFFFF 0x80000000 0x 0x1f", "int -1 | int -2147483648 | int 0 | int 31"},
      {"0x100000000", "ERR TOKEN_INT_OVERFLOW@0-11"},
      {"017 0 09.5 07.5e1", "int 15 | int 0 | float 9.5 | float 75"},
      {"09", "ERR TOKEN_BAD_DIGIT('9')@1-2"},
      {"040000000000", "ERR TOKEN_INT_OVERFLOW@0-12"},
      {"1e", "ERR TOKEN_BAD_EXPONENT@2--1"},
      {"1e+", "ERR TOKEN_BAD_EXPONENT@3--1"},
      {"1.e2 .5 1.5.x 12.5e-1 1E3", "float 100 | float 0.5 | float 1.5 | . | id x | float 1.25 | float 1000"},
      {"1e400", "ERR TOKEN_FLOAT_OVERFLOW@0-5"},
      {"12abc", "ERR TOKEN_BAD_CHAR('a')@2-3 | id abc"},
      {"0x1g", "ERR TOKEN_BAD_CHAR('g')@3-4 | id g"},
      {"'a\\q' 1", "ERR TOKEN_BAD_STRING_ESCAPE(\\q)@2-4 | int 1"},
      {"\"\\x4g\" 2", "ERR TOKEN_BAD_DIGIT('g')@4-5 | int 2"},
      {"'\\9'", "ERR TOKEN_BAD_DIGIT('9')@2-3"},
      {"'ab\ncd' x", "ERR TOKEN_NEWLINE_STRING@0--1 | \\n id cd | ERR TOKEN_EOS_STRING@6--1 fatal"},
      {"'open", "ERR TOKEN_EOS_STRING@0--1 fatal"},
      {"'\\x4", "ERR TOKEN_EOS_STRING@0--1 fatal"},
      {"'ends with backslash\\", "ERR TOKEN_EOS_STRING@0--1 fatal"},
      {"\"it's\" 'say \"hi\"' 'line\\\ncont'", "str \"it's\" | str \"say \"hi\"\" | str \"linecont\""},
      {"/* open", "ERR TOKEN_EOS_COMMENT@0--1 fatal"},
      {"a /* x\ny **/ b", "id a | id b"},
      {"a // c\nb", "id a | \\n id b"},
      {"a // c", "id a"},
      {"a /= b / c", "id a | /= | id b | / | id c"},
      {"a \\\nb", "id a | id b"},
      {"a \\ b", "id a | ERR TOKEN_BAD_CHAR('\\')@2-3 | id b"},
      {"#", "ERR TOKEN_BAD_CHAR('#')@0-1"},
      {"\xE9", "ERR TOKEN_BAD_CHAR(0xe9)@0-1"},
      {"@`", "ERR TOKEN_BAD_CHAR('@')@0-1 | ERR TOKEN_BAD_CHAR('`')@1-2"},
      {"\x01", "ERR TOKEN_BAD_CHAR(0x1)@0-1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << "text: " << c.text;
}

TEST_F(TokenizerTest, StringEscapesAndEmbeddedNul) {
  // Escapes give their bytes; an escaped zero stays inside the string's length.
  WuxLineMap map;
  // \477 would be 319, too large for a byte, so the escape ends after \47 (39, the apostrophe) and
  // the 7 is an ordinary character.
  const char text[] = "'\\101\\477\\n\\t\\\\\\'\\\"\\x41\\0'";
  WuxStrInputStream stream(text, &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxToken t;
  tokenizer.next(t);
  ASSERT_EQ(t.kind, WUX_TK_STRING);
  // The explicit length 10 keeps the final zero byte in the expected text; without it the literal
  // would end there.
  EXPECT_EQ(std::string(t.value.text, t.length), std::string("A'7\n\t\\'\"A\0", 10));
}

TEST_F(TokenizerTest, PositionsAndNewlines) {
  WuxLineMap map;
  WuxStrInputStream stream("ab /*\n*/ c\n  d", &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxToken t;
  struct Expect {
    int start, end, newline;
  };
  // The newline inside the block comment does not set the flag for c at 9, but the one after c
  // sets it for d. The end of input is an empty token at 14, the length of the text.
  const Expect expected[] = {{0, 2, 0}, {9, 10, 0}, {13, 14, 1}, {14, 14, 0}};
  for (const Expect& e : expected) {
    tokenizer.next(t);
    EXPECT_EQ(t.start, e.start);
    EXPECT_EQ(t.end, e.end);
    EXPECT_EQ(t.newlineBefore, e.newline);
  }
  EXPECT_EQ(t.kind, WUX_TK_EOS);
  int line = 0, column = 0;
  ASSERT_TRUE(map.find(13, line, column));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 2);
}

TEST_F(TokenizerTest, TokensAcrossBufferRefills) {
  // Identifiers, numbers and strings that straddle refills of a small buffer come out whole.
  std::string text = "alpha_beta_gamma 1234567.25 'a string of some length' delta";
  // One byte less than the size is filled per block. At 6 the 16-character name spans several
  // blocks; at 64 the whole 59-byte text fits into one.
  for (int size : {6, 7, 8, 11, 64}) {
    SCOPED_TRACE(size);
    std::istringstream in(text);
    WuxLineMap map;
    WuxIstreamInputStream stream(in, &map, size);
    WuxTokenizer tokenizer(&vm, &stream);
    WuxToken t;
    std::string out;
    for (tokenizer.next(t); t.kind != WUX_TK_EOS; tokenizer.next(t)) out += renderToken(t) + " | ";
    EXPECT_EQ(out, "id alpha_beta_gamma | float 1.23457e+06 | str \"a string of some length\" | id delta | ");
  }
}

TEST_F(TokenizerTest, MultibyteCharactersCountAsOnePosition) {
  // Copied, because a later setlocale call may overwrite the text it returned.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  EXPECT_EQ(tokens("'h\xC3\xA9llo' /* \xC3\xA9 */ x"), "str \"h\xC3\xA9llo\" | id x");
  WuxLineMap map;
  WuxStrInputStream stream("'\xC3\xA9' x", &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxToken t;
  tokenizer.next(t);
  // Two quotes and one two-byte character make three positions, although they take four bytes.
  EXPECT_EQ(t.end, 3);
  tokenizer.next(t);
  EXPECT_EQ(t.start, 4);
  // A string cut inside a multibyte character at the end of the text ends there.
  EXPECT_EQ(tokens("'\xC3"), "ERR TOKEN_EOS_STRING@0--1 fatal");
  // A block read never ends inside a character, even with a buffer smaller than the longest character.
  for (int size : {6, 7, 9}) {
    // At size 7 a block has room for six bytes: the quote, two characters and half of the third,
    // which has to wait for the next block.
    std::istringstream in("'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9' y");
    WuxLineMap fileMap;
    WuxIstreamInputStream file(in, &fileMap, size);
    WuxTokenizer fileTokens(&vm, &file);
    fileTokens.next(t);
    EXPECT_EQ(renderToken(t), "str \"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"") << size;
    EXPECT_EQ(t.end, 6) << size;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(TokenizerTest, KeywordLookupAndTexts) {
  EXPECT_EQ(WuxKeywordLookup("synchronized", 12), WUX_TK_SYNCHRONIZED);
  // Plain numbers pin the token codes themselves, so renumbering the kinds fails here.
  EXPECT_EQ(WuxKeywordLookup("with", 4), 57);
  EXPECT_EQ(WuxKeywordLookup("false", 5), 60);
  EXPECT_EQ(WuxKeywordLookup("x", 1), -1);
  EXPECT_EQ(WuxKeywordLookup("iff", 2), WUX_TK_IF);  // only the given length counts
  EXPECT_STREQ(WuxTokenText(61), ".");
  EXPECT_STREQ(WuxTokenText(69), ";");
  EXPECT_STREQ(WuxTokenText(84), "=");
  EXPECT_STREQ(WuxTokenText(104), "!");
  EXPECT_STREQ(WuxTokenText(106), "--");
  // A code without a fixed text answers null.
  EXPECT_EQ(WuxTokenText(3), nullptr);
  EXPECT_EQ(WuxTokenText(107), nullptr);
  EXPECT_EQ(WuxCharImage(' '), "0x20");
}

TEST_F(TokenizerTest, StrToNum) {
  struct Case {
    const char* text;
    double value;
    int consumed;
    bool finite;
  };
  // On overflow the answer is false, yet the value is HUGE_VAL and the end still moves past the
  // whole number: 1.5e999 consumes 7 characters.
  const Case cases[] = {{"12.5e3", 12500, 6, true}, {"-1.5", -1.5, 4, true},       {"7x", 7, 1, true},
                        {".25", 0.25, 3, true},     {"1e999", HUGE_VAL, 5, false}, {"1.5e999", HUGE_VAL, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    double v = 0;
    EXPECT_EQ(WuxStrToNum(c.text, &end, &v), c.finite);
    // Exact comparison works because the finite values, such as 0.25 and 12500, have exact binary
    // forms.
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(end - c.text, c.consumed);
  }
}

}  // namespace
