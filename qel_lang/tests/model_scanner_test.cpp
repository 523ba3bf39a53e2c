// The model scanner alone: token codes, texts and locations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/parser.h"
#include "kivqel/qel.h"
#include "model_grammar.hpp"

namespace {

// The tokens of a text: "code:text@first_line:first_column-last_line:last_column" each, or the text
// of the scanner error that ended the scan.
std::string ModelScannerScan(const std::string& text) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  std::ostringstream diagnostics;
  auto* handler = new (e) KivQelDefaultErrorHandlerI(e, diagnostics);
  auto* source = new (e) KivQelModelSourceI(e, "s.mod");
  source->setStream(new std::istringstream(text));
  auto* ast = new (e) KivQelAst(e, new (e) KivQelElementDefinitionTable(e));
  std::string out;
  {
    KivQelAstBuilder builder(ast);
    KivQelParser parser(&builder, nullptr, handler);
    parser.getScanner().restart(source);
    KIVQEL_YYSTYPE value;
    KivQelTokenLocation loc{1, 1, 1, 1};
    try {
      int code;
      while ((code = parser.getScanner().scan(&value, &loc)) > 0) {
        out += std::to_string(code) + ":" + value.text + "@" + std::to_string(loc.first_line) + ":" +
               std::to_string(loc.first_column) + "-" + std::to_string(loc.last_line) + ":" +
               std::to_string(loc.last_column) + " ";
      }
    } catch (const KivQelScannerError& error) {
      out += std::string("error ") + error.getMessage();
    }
  }
  delete ast;
  env.end();
  return out;
}

TEST(ModelScannerTest, TokensTextsAndLocations) {
  const int Int = INT, Id = IDENTIFIER, IntLit = INT_LIT, FloatLit = FLOAT_LIT, In = IN;
  auto t = [](int code, const std::string& text, const std::string& at) {
    return std::to_string(code) + ":" + text + "@" + at + " ";
  };
  EXPECT_EQ(ModelScannerScan("int x;"), t(Int, "int", "1:1-1:4") + t(Id, "x", "1:5-1:6") + t(';', ";", "1:6-1:7"));
  EXPECT_EQ(ModelScannerScan("1..5"),
            t(IntLit, "1", "1:1-1:2") + t(DOTDOT, "..", "1:2-1:4") + t(IntLit, "5", "1:4-1:5"));
  EXPECT_EQ(ModelScannerScan("1.x"), t(FloatLit, "1.", "1:1-1:3") + t(Id, "x", "1:3-1:4"));
  EXPECT_EQ(ModelScannerScan(".5e3 1e"),
            t(FloatLit, ".5e3", "1:1-1:5") + t(IntLit, "1", "1:6-1:7") + t(Id, "e", "1:7-1:8"));
  EXPECT_EQ(ModelScannerScan("not  in x"), t(Id, "not", "1:1-1:4") + t(In, "in", "1:6-1:8") + t(Id, "x", "1:9-1:10"));
  EXPECT_EQ(ModelScannerScan("not\tin x"), t(Id, "not", "1:1-1:4") + t(In, "in", "1:5-1:7") + t(Id, "x", "1:8-1:9"));
  EXPECT_EQ(ModelScannerScan("int+x int1 sum_"), t(Int, "int", "1:1-1:4") + t(PLUS, "+", "1:4-1:5") +
                                                     t(Id, "x", "1:5-1:6") + t(Id, "int1", "1:7-1:11") +
                                                     t(Id, "sum_", "1:12-1:16"));
  EXPECT_EQ(ModelScannerScan("float+ a"), t(FLOAT_PLUS, "float+", "1:1-1:7") + t(Id, "a", "1:8-1:9"));
  // A keyword that ends the input is an identifier.
  EXPECT_EQ(ModelScannerScan("x in"), t(Id, "x", "1:1-1:2") + t(Id, "in", "1:3-1:5"));
  EXPECT_EQ(ModelScannerScan("Infinity KivSorvo KivCP "),
            t(INFINITY_, "Infinity", "1:1-1:9") + t(SORVO, "KivSorvo", "1:10-1:18") + t(CP, "KivCP", "1:19-1:24"));
  // Lines count line feeds; the next line starts at column 1.
  EXPECT_EQ(ModelScannerScan("a\r\n\n  b // c\nd"),
            t(Id, "a", "1:1-1:2") + t(Id, "b", "3:3-3:4") + t(Id, "d", "4:1-4:2"));
}

TEST(ModelScannerTest, StringLiteralsAndScriptBlocks) {
  EXPECT_EQ(ModelScannerScan("\"a\\x41\\101\\\"\""), std::to_string(STRING_LIT) + ":aAA\"@1:1-1:14 ");
  EXPECT_EQ(ModelScannerScan("\"a\\\nb\""), std::to_string(STRING_LIT) + ":ab@1:1-2:3 ");
  EXPECT_EQ(ModelScannerScan("\"ab\\0cd\""), std::to_string(STRING_LIT) + ":ab@1:1-1:9 ");
  EXPECT_EQ(ModelScannerScan("\"a\\q\""), "error Invalid escape sequence \\q.");
  EXPECT_EQ(ModelScannerScan("\"a\nb\""), "error Unterminated \": a");
  // Braces in double quotes do not count, braces in single quotes do.
  EXPECT_EQ(ModelScannerScan("execute { x = \"}\"; y = '}'; z; }"),
            std::to_string(EXECUTE) + ":execute@1:1-1:8 " + std::to_string(EXEC_BLOCK) +
                ":{ x = \"}\"; y = '}@1:9-1:26 error Illegal character '.");
  EXPECT_EQ(ModelScannerScan("main /* x */ {\n a;\n}"),
            std::to_string(MAIN) + ":main@1:1-1:5 " + std::to_string(EXEC_BLOCK) + ":{\n a;\n}@1:14-3:2 ");
  EXPECT_EQ(ModelScannerScan("/* open"), "error Unexpected end of file inside a comment.");
  EXPECT_EQ(ModelScannerScan("interval x"),
            std::to_string(IDENTIFIER) + ":interval@1:1-1:9 " + std::to_string(IDENTIFIER) + ":x@1:10-1:11 ");
  EXPECT_EQ(ModelScannerScan("\x01"), "error The file is a compiled model of an older format and cannot be read.");
  EXPECT_EQ(ModelScannerScan("             \x01"), "error Illegal character \x01.");
}

// A run of zero bytes inside one token (comments, strings, script blocks) scans as any other run
// of its bytes does, in one pass: the same tokens at the same places as with letters in their place
// (their texts stop at the first zero byte). The scan of such a run used to be quadratic in its
// length, which at this size does not end within the test's time.
TEST(ModelScannerTest, ZeroBytesInsideTokensScanInOnePass) {
  const std::string zeros(std::size_t(1) << 18, '\0');
  const char* const texts[] = {
      "/*@*/ x",
      "// a@b\n x",
      "\"a@b\" x",
      "execute {@} x",
      "execute { /*@*/ } x",
      "execute { //@\n} x",
      "execute /*@*/ { } x",
      "execute //@\n{ } x",
      "x //@",
  };
  // Codes and locations only: "code@place " each.
  auto places = [](const std::string& tokens) {
    std::string out;
    for (std::size_t at = 0; at < tokens.size();) {
      const std::size_t colon = tokens.find(':', at), sign = tokens.find('@', colon), end = tokens.find(' ', sign);
      if (colon == std::string::npos || sign == std::string::npos || end == std::string::npos)
        return out + tokens.substr(at);
      out += tokens.substr(at, colon - at) + tokens.substr(sign, end + 1 - sign);
      at = end + 1;
    }
    return out;
  };
  for (const char* pattern : texts) {
    SCOPED_TRACE(pattern);
    std::string withZeros = pattern, withLetters = pattern;
    const std::size_t at = withZeros.find('@');
    withZeros.replace(at, 1, zeros);
    withLetters.replace(at, 1, std::string(zeros.size(), 'z'));
    const std::string scanned = ModelScannerScan(withZeros);
    EXPECT_EQ(scanned.find("error"), std::string::npos) << scanned.substr(0, 200);
    EXPECT_EQ(places(scanned), places(ModelScannerScan(withLetters)));
  }
  // A zero byte outside a token is an illegal character; in a string it ends the literal's text.
  EXPECT_EQ(ModelScannerScan("\n x " + std::string(1, '\0')),
            std::to_string(IDENTIFIER) + ":x@2:2-2:3 error Illegal character .");
  EXPECT_EQ(ModelScannerScan("\"ab" + std::string(1, '\0') + "cd\""), std::to_string(STRING_LIT) + ":ab@1:1-1:8 ");
  EXPECT_EQ(ModelScannerScan("/*" + zeros), "error Unexpected end of file inside a comment.");
  EXPECT_EQ(ModelScannerScan("execute { //" + zeros),
            std::to_string(EXECUTE) + ":execute@1:1-1:8 error Unexpected end of file inside a scripting.");
}

}  // namespace

#include <clocale>

namespace {

TEST(ModelScannerTest, MultiByteCharactersCountAsOneColumnInStrings) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr && std::setlocale(LC_ALL, "C.utf8") == nullptr)
    GTEST_SKIP() << "no UTF-8 locale";
  std::string wide = ModelScannerScan("\"h\xC3\xA9\" x");
  std::string cut = ModelScannerScan("\"\xC3\"");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(wide, std::to_string(STRING_LIT) + ":h\xC3\xA9@1:1-1:5 " + std::to_string(IDENTIFIER) + ":x@1:6-1:7 ");
  // A character cut by the closing quote keeps the quote inside: the literal does not end.
  EXPECT_EQ(cut, "error Unexpected end of file inside a string.");
  // Single-byte locale: every byte is a column.
  EXPECT_EQ(ModelScannerScan("\"h\xC3\xA9\""), std::to_string(STRING_LIT) + ":h\xC3\xA9@1:1-1:6 ");
}

}  // namespace
