// The data-file scanner and parser: tokens, event streams of data texts and their diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "data_grammar.hpp"
#include "data_test_support.h"
#include "kiv/env.h"
#include "kivqel/data_source.h"
#include "kivqel/private/data_parser.h"
#include "kivqel/qel.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : " | ") + line;
  return out;
}

// The tokens of a text as "code:value@line:column" and the reports, after "|".
std::string Scan(const std::string& text, const std::string& customPrefix = "") {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  std::string out;
  {
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e, customPrefix);
    KivQelDataParser parser(&errors, &handler);
    std::istringstream in(text);
    parser.getScanner().restart(&in, "t.dat");
    KIVQEL_DATA_YYSTYPE value;
    KivQelTokenLocation loc{1, 1, 1, 1};
    try {
      int code;
      while ((code = parser.getScanner().nextToken(&value, &loc)) > 0) {
        // A run of numbers shows as its items, read as the parser reads them.
        if (code == NUMBERS) {
          parser.getScanner().readNumbers(
              value.text, loc,
              [&](const KivQelTokenLocation& item, bool isFloat, KivInt i, KivNum n) {
                out += std::to_string(isFloat ? FLOAT_LIT : INT_LIT) + ":" +
                       (isFloat ? RecordingDataHandler::show(n) : std::to_string(i)) + "@" +
                       std::to_string(item.first_line) + ":" + std::to_string(item.first_column) + " ";
              },
              [] {});
          continue;
        }
        std::string shown;
        if (code == INT_LIT)
          shown = std::to_string(value.i);
        else if (code == FLOAT_LIT)
          shown = RecordingDataHandler::show(value.n);
        else
          shown = value.text;
        out += std::to_string(code) + ":" + shown + "@" + std::to_string(loc.first_line) + ":" +
               std::to_string(loc.first_column) + " ";
      }
    } catch (const KivQelUnhandledError&) {
      out += "stop ";
    }
    out += "| " + joined(errors.reports);
  }
  env.end();
  return out;
}

struct ParseResult {
  std::string events;
  std::string reports;
};

ParseResult Parse(const std::string& text, const std::string& customPrefix = "", KivInt failOn = -1,
                  bool numberRuns = true, bool readAhead = true) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  ParseResult result;
  {
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e, customPrefix);
    handler.failOn = failOn;
    KivQelDataParser parser(&errors, &handler);
    parser.getScanner().setNumberRuns(numberRuns);
    parser.getScanner().setRunsReadAhead(readAhead);
    std::istringstream in(text);
    try {
      parser.parse(in, "t.dat");
    } catch (const KivQelUnhandledError&) {
      errors.reports.push_back("stop");
    }
    result.events = handler.events;
    result.reports = joined(errors.reports);
  }
  env.end();
  return result;
}

std::string t(int code, const std::string& value, const std::string& at) {
  return std::to_string(code) + ":" + value + "@" + at + " ";
}

TEST(DataScannerTest, Tokens) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  const Case cases[] = {
      // Commas vanish; ':' '=' ';' come back as their characters.
      {"x = 1, 2;", t(IDENTIFIER, "x", "1:1") + t('=', "=", "1:3") + t(INT_LIT, "1", "1:5") + t(INT_LIT, "2", "1:8") +
                        t(';', ";", "1:9") + "| "},
      {"maxint -maxint", t(INT_LIT, "9007199254740991", "1:1") + t(INT_LIT, "-9007199254740991", "1:8") + "| "},
      {"1. .5 5e3 -2.5E-3", t(FLOAT_LIT, "1", "1:1") + t(FLOAT_LIT, "0.5", "1:4") + t(FLOAT_LIT, "5000", "1:7") +
                                t(FLOAT_LIT, "-0.0025", "1:11") + "| "},
      {"Infinity -infinity", t(FLOAT_LIT, "inf", "1:1") + t(FLOAT_LIT, "-inf", "1:10") + "| "},
      {"1e", t(INT_LIT, "1", "1:1") + t(IDENTIFIER, "e", "1:2") + "| "},
      {"DBread DBRead to from invoke", t(DBREAD, "DBread", "1:1") + t(DBREAD, "DBRead", "1:8") + t(TO, "to", "1:15") +
                                           t(FROM, "from", "1:18") + t(INVOKE, "invoke", "1:23") + "| "},
      // Custom words are identifiers unless the handler takes their prefix.
      {"Sheetread myConnection a1Read", t(IDENTIFIER, "Sheetread", "1:1") + t(IDENTIFIER, "myConnection", "1:11") +
                                            t(IDENTIFIER, "a1Read", "1:24") + "| "},
      {"a.b.c a", t(IDENTIFIER_PATH, "a.b.c", "1:1") + t(IDENTIFIER, "a", "1:7") + "| "},
      {"[ ]# #< ># { } ( )", t(LBRACKET, "[", "1:1") + t(RBRACKET_HASH, "]#", "1:3") + t(HASH_LANGLE, "#<", "1:6") +
                                 t(RANGLE_HASH, ">#", "1:9") + t(LBRACE, "{", "1:12") + t(RBRACE, "}", "1:14") +
                                 t('(', "(", "1:16") + t(')', ")", "1:18") + "| "},
      // Line 1 counts columns from 1, later lines from 0; comments are skipped.
      {"a // c\n/* x\n y */ b\nc",
       t(IDENTIFIER, "a", "1:1") + t(IDENTIFIER, "b", "3:6") + t(IDENTIFIER, "c", "4:0") + "| "},
      {"\"A\\tB\\x41\\101\"", t(STRING_LIT, "A\tBAA", "1:1") + "| "},
      {"\"a\\\nb\" x", t(STRING_LIT, "ab", "1:1") + t(IDENTIFIER, "x", "2:3") + "| "},
      // prepare before a blank opens a script block whose braces in strings and comments do not count.
      {"prepare { s = \"}\"; // }\n }",
       t(PREPARE_KW, "prepare ", "1:1") + t(EXEC_BLOCK, "{ s = \"}\"; // }\n }", "1:9") + "| "},
      {"prepare{", t(IDENTIFIER, "prepare", "1:1") + t(LBRACE, "{", "1:8") + "| "},
      {"prepare= 3;",
       t(IDENTIFIER, "prepare", "1:1") + t('=', "=", "1:8") + t(INT_LIT, "3", "1:10") + t(';', ";", "1:11") + "| "},
      // Nine digits and more, leading zeros and signs, up to the 32-bit limits.
      {"999999999 -999999999 1000000000 -1000000000 2147483647 -2147483648 0000000000007 -0",
       t(INT_LIT, "999999999", "1:1") + t(INT_LIT, "-999999999", "1:11") + t(INT_LIT, "1000000000", "1:22") +
           t(INT_LIT, "-1000000000", "1:33") + t(INT_LIT, "2147483647", "1:45") + t(INT_LIT, "-2147483648", "1:56") +
           t(INT_LIT, "7", "1:68") + t(INT_LIT, "0", "1:82") + "| "},
      // Integers keep to 32 bits: beyond, the value is clamped and the overflow reported.
      {"2147483648 -2147483649 99999999999999999999",
       t(INT_LIT, "2147483647", "1:1") + t(INT_LIT, "-2147483648", "1:12") + t(INT_LIT, "2147483647", "1:24") +
           "| error DATA_001-DATA_PARSER_ERROR [integer overflow] @1:1 | error DATA_001-DATA_PARSER_ERROR "
           "[integer underflow] @1:12 | error DATA_001-DATA_PARSER_ERROR [integer overflow] @1:24"},
      {"1e999 1e-999", t(FLOAT_LIT, "inf", "1:1") + t(FLOAT_LIT, "0", "1:7") +
                           "| error DATA_001-DATA_PARSER_ERROR [float overflow] @1:1 | error "
                           "DATA_001-DATA_PARSER_ERROR [float underflow] @1:7"},
      // Beyond the range of a double within the exponent's range, too; an exact zero is no underflow.
      {"1e400 -1e400 1e-400 0e999 0.0e-400",
       t(FLOAT_LIT, "inf", "1:1") + t(FLOAT_LIT, "-inf", "1:7") + t(FLOAT_LIT, "0", "1:14") +
           t(FLOAT_LIT, "0", "1:21") + t(FLOAT_LIT, "0", "1:27") +
           "| error DATA_001-DATA_PARSER_ERROR [float overflow] @1:1 | error DATA_001-DATA_PARSER_ERROR "
           "[float overflow] @1:7 | error DATA_001-DATA_PARSER_ERROR [float underflow] @1:14"},
      // A number starts after the blanks before it, whatever they are, on any line.
      {"[1 \t 2\t-3    4.5 \v+6e1]\n   7 \t.5 x",
       t(LBRACKET, "[", "1:1") + t(INT_LIT, "1", "1:2") + t(INT_LIT, "2", "1:6") + t(INT_LIT, "-3", "1:8") +
           t(FLOAT_LIT, "4.5", "1:14") + t(FLOAT_LIT, "60", "1:19") + t(RBRACKET, "]", "1:23") +
           t(INT_LIT, "7", "2:3") + t(FLOAT_LIT, "0.5", "2:6") + t(IDENTIFIER, "x", "2:9") + "| "},
      {"a  -maxint  1e  -infinity", t(IDENTIFIER, "a", "1:1") + t(INT_LIT, "-9007199254740991", "1:4") +
                                        t(INT_LIT, "1", "1:13") + t(IDENTIFIER, "e", "1:14") +
                                        t(FLOAT_LIT, "-inf", "1:17") + "| "},
      {"x   99999999999  \t1e999", t(IDENTIFIER, "x", "1:1") + t(INT_LIT, "2147483647", "1:5") +
                                       t(FLOAT_LIT, "inf", "1:19") +
                                       "| error DATA_001-DATA_PARSER_ERROR [integer overflow] @1:5 | error "
                                       "DATA_001-DATA_PARSER_ERROR [float overflow] @1:19"},
      // Lexical errors are fatal at the current token.
      {"-.5", "stop | fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [-] @1:1"},
      {"x -INFINITY", t(IDENTIFIER, "x", "1:1") + "stop | fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [-] @1:3"},
      {"a..b", t(IDENTIFIER, "a", "1:1") + "stop | fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [.] @1:2"},
      {"prepare = 3;",
       t(PREPARE_KW, "prepare ", "1:1") + "stop | fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [=] @1:9"},
      {"\"ab\ncd\"", "stop | fatal PARSE_100-SCANNER_UNTERMINATED [\"] [ab] @1:4"},
      {"\"a\\q\"", "stop | fatal PARSE_101-SCANNER_INVALID_ESCAPE [\\q] @1:3"},
      {"x /* open", t(IDENTIFIER, "x", "1:1") + "stop | fatal PARSE_107-SCANNER_EOF_UNEXPECTED [comment] @1:6"},
      {"\"open", "stop | fatal PARSE_107-SCANNER_EOF_UNEXPECTED [string] @1:2"},
      {"prepare {",
       t(PREPARE_KW, "prepare ", "1:1") + "stop | fatal PARSE_107-SCANNER_EOF_UNEXPECTED [scripting] @1:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
  EXPECT_EQ(Scan("sheetRead myConnection", "sheet"),
            t(CUSTOM_READ, "sheetRead", "1:1") + t(IDENTIFIER, "myConnection", "1:11") + "| ");
  EXPECT_EQ(Scan("myConnection myPublish DBRead", "my"), t(CUSTOM_CONNECTION, "myConnection", "1:1") +
                                                             t(CUSTOM_PUBLISH, "myPublish", "1:14") +
                                                             t(DBREAD, "DBRead", "1:24") + "| ");
}

// Leading zeros are no significant digits: the numbers keep their value.
TEST(DataScannerTest, NumbersWithLeadingZeros) {
  EXPECT_EQ(Scan("0.00000000000000000125 000000000000000000012.5 0.00000000000000012345"),
            t(FLOAT_LIT, "1.25e-18", "1:1") + t(FLOAT_LIT, "12.5", "1:24") + t(FLOAT_LIT, "1.2345e-16", "1:48") + "| ");
}

TEST(DataParserTest, EventStreams) {
  struct Case {
    std::string text;
    std::string events;
  };
  const Case cases[] = {
      {"x = 1;", "startElement(x) addInt(1) endElement"},
      {"x = [1 2];", "startElement(x) startArray addInt(1) addInt(2) endArray endElement"},
      {"x = #[a: 1, b: 2]#;",
       "startElement(x) startIndexedArray addStringIndex(a) addInt(1) addStringIndex(b) addInt(2) endIndexedArray "
       "endElement"},
      {"x = { <1 \"a\"> <2 \"b\"> };",
       "startElement(x) startSet startTuple addInt(1) addString(a) endTuple startTuple addInt(2) addString(b) "
       "endTuple endSet endElement"},
      {"x = #[ <1 2>: 3 ]#;",
       "startElement(x) startIndexedArray startIndexTuple addInt(1) addInt(2) endIndexTuple addInt(3) "
       "endIndexedArray endElement"},
      {"p = #< name: \"n\", size: 3 >#;",
       "startElement(p) startNamedTuple addName(name) addString(n) addName(size) addInt(3) endNamedTuple endElement"},
      {"x = #[ 1.5: maxint \"k\": infinity ]#;",
       "startElement(x) startIndexedArray addNumIndex(1.5) addInt(9007199254740991) addStringIndex(k) addNum(inf) "
       "endIndexedArray endElement"},
      {"s = {}; e = [];", "startElement(s) startSet endSet endElement startElement(e) startArray endArray endElement"},
      // Numbers after the first item of a list, among items of every other kind, keep their order.
      {"x = [\"a\" 1 2.5 b <3 -4> 5 [6 7.5] {8} 9];",
       "startElement(x) startArray addString(a) addInt(1) addNum(2.5) addString(b) startTuple addInt(3) addInt(-4) "
       "endTuple addInt(5) startArray addInt(6) addNum(7.5) endArray startSet addInt(8) endSet addInt(9) endArray "
       "endElement"},
      {"DBConnection db(\"k\", c);", "dbConnection(db,k,^c)"},
      {"x from DBRead(db, \"q\")(k);", "dbAddParameter(k) dbReadElement(x,db,q)"},
      {"a b.c from DBRead(db, \"q\");", "dbReadElements(a+b.c,db,q)"},
      {"x to DBUpdate(db, \"s\");", "setPublishLocation(1:22) dbUpdateElement(x,db,s)"},
      {"DBExecute(db \"s\");", "setPublishLocation(1:17) dbExecute(db,s)"},
      {"SheetConnection s(\"f.xls\"); x from SheetRead(s, \"A1\"); x to SheetWrite(s, r);",
       "sheetConnection(s,f.xls) sheetReadElement(x,s,A1) setPublishLocation(1:76) sheetWriteElement(x,s,^r)"},
      {"x = 5 invoke check;", "startElement(x) addInt(5) endElement invoke(x,check)"},
      {"prepare { a; } x = 1;", "executePrepare({ a; }) startElement(x) addInt(1) endElement"},
      {"prepare { a; }", "executePrepare({ a; })"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).events, c.events) << c.text;
  EXPECT_EQ(Parse("myConnection c(\"a\" \"b\"); x from myRead(c, q) invoke f; x to myPublish(c, \"r\");", "my").events,
            "customConnection(c,a,b,my) customRead(x,c,^q,my) invoke(x,f) setPublishLocation(1:77) "
            "customPublish(x,c,r,my)");
}

TEST(DataParserTest, Diagnostics) {
  struct Case {
    std::string text;
    std::string events;
    std::string reports;
  };
  const Case cases[] = {
      {"", "", "warning PARSE_006-PARSER_STREAM_EMPTY [t.dat]"},
      {"x 1;", "",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected (int-literal), expecting (identifier) or from or "
       "to or (identifier path)] @1:3"},
      {"x = 1", "startElement(x) addInt(1) endElement",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected $end, expecting ';'] @1:5"},
      {"x = ;", "startElement(x)", "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected ';'] @1:5"},
      {"x = 1; prepare { }", "startElement(x) addInt(1) endElement",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected prepare, expecting $end] @1:7"},
      // Recovery at the ';': no events for y, the next statement goes on.
      {"x = 1 y = 2; z = 3;", "startElement(x) addInt(1) endElement startElement(z) addInt(3) endElement",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected (identifier), expecting ';'] @1:7"},
      // A refused custom word is an identifier.
      {"x from fooRead(c, \"q\");", "",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected (identifier), expecting DBRead or SheetRead or "
       "*Read] @1:8"},
      // A failed event ends the parse and is reported at its token.
      {"x = [1 2 77 3];", "startElement(x) startArray addInt(1) addInt(2)",
       "error DATA_017-DATA_LOADER_NO_DATATYPE @1:10"},
      {"x = [1\t\t77];", "startElement(x) startArray addInt(1)", "error DATA_017-DATA_LOADER_NO_DATATYPE @1:9"},
      {"x = <77 1>;", "startElement(x) startTuple", "error DATA_017-DATA_LOADER_NO_DATATYPE @1:6"},
      // A list that stops after a number.
      {"x = [1 2;", "startElement(x) startArray addInt(1) addInt(2)",
       "error DATA_001-DATA_PARSER_ERROR [syntax error, unexpected ';'] @1:9"},
      // A quoted connector string may not forge the identifier marker.
      {"DBConnection db(\"\\001x\" c);", "", "error PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [\x01x] @1:17"},
      {"x = 1; y = \"a\n\";", "startElement(x) addInt(1) endElement startElement(y)",
       "fatal PARSE_100-SCANNER_UNTERMINATED [\"] [a] @1:14 | stop"},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.text, "", 77);
    EXPECT_EQ(r.events, c.events) << c.text;
    EXPECT_EQ(r.reports, c.reports) << c.text;
  }
}

// The number of runs of numbers the scanner makes of a text.
int NumberRuns(const std::string& text) {
  KivEnv env;
  int runs = 0;
  {
    RecordingErrorHandler errors(env.getImpl());
    RecordingDataHandler handler(env.getImpl(), "");
    KivQelDataParser parser(&errors, &handler);
    std::istringstream in(text);
    parser.getScanner().restart(&in, "t.dat");
    KIVQEL_DATA_YYSTYPE value;
    KivQelTokenLocation loc{1, 1, 1, 1};
    try {
      int code;
      while ((code = parser.getScanner().nextToken(&value, &loc)) > 0) runs += code == NUMBERS ? 1 : 0;
    } catch (const KivQelUnhandledError&) {
    }
  }
  env.end();
  return runs;
}

// Numbers next to each other in a list are read as one token: the events and the reports, with
// their places, are those of the same text read a token per number. The handler fails on 77.
TEST(DataParserTest, RunsOfNumbersReadAsSingleNumbers) {
  struct Case {
    std::string text;
    int runs;
  };
  const std::string longLine = [] {
    std::string line = "x = [";
    for (int i = 0; i < 20000; ++i) line += std::to_string(i % 1000 - 500) + (i % 3 == 0 ? ".25 " : " ");
    return line + "];";
  }();
  const Case cases[] = {
      // Every form of number, blanks and commas between them.
      {"x = [1 2 3];", 1},
      {"x = [1,2 ,3, 4,,5];", 1},
      {"x = [1 \t\v\f2\t\t3];", 1},
      {"x = [-0 +5 007 999999999 -999999999 1000000000 2147483647 -2147483648];", 1},
      {"x = [2147483648 -2147483649 99999999999999999999 1];", 1},
      {"x = [1. .5 5e3 -2.5E-3 +6e1 1.e2 0.0];", 1},
      {"x = [1e999 1e-999 0e999 2 1e400 -1e400 1e-400];", 1},
      // A run ends before what would make its last number another token.
      {"x = [1 2.5.3 4];", 1},
      {"x = [1 2e 3];", 0},
      {"x = [1 2-3 4];", 2},
      {"x = [1 2 3e+ 4];", 1},
      {"x = [1 2x 3];", 1},
      // Broken by a line, a comment, a word, a string, a bracket.
      {"x = [1 2\n3 4\r\n5 6];", 3},
      {"x = [1 2\n3 77];", 2},
      {"x = [1 2\n\n 77 3];", 2},
      {"x = [1 2 // c\n77 3];", 2},
      {"x = [1 2 // c\n 3 4 /* d */ 5 6];", 3},
      {"x = [1 2 a 3 4 \"s\" 5 6 maxint 7 8 infinity -infinity 9];", 4},
      {"x = [[1 2] [3 4 5] [] [6] 7 8];", 3},
      // Only where numbers are items of a list: arrays, tuples by position, sets.
      {"x = <1 2 3>;", 1},
      {"x = {1 2 3};", 1},
      {"x = { <1 2> <3 4> };", 2},
      {"x = #[ <1 2>: 3 ]#;", 1},
      {"x = #[1: 2 3: 4]#;", 0},
      {"x = #[a: [1 2 3] b: [4 5]]#;", 2},
      {"x = #<a: 1 b: 2>#;", 0},
      {"x = #<a: [1 2] b: 2 3>#;", 1},
      {"x = 1 2;", 0},
      {"x = [1 2]; y = 1 2;", 1},
      // Failures inside a run at the failing number; syntax errors around runs.
      {"x = [1 2 77 3];", 1},
      {"x = [1 2 3 77];", 1},
      {"x = [77 1];", 1},
      {"x = [1 2 3 4 5;", 1},
      {"x = [1 2 : 3 4];", 2},
      {"x = [1 2 > 3 4]; y = 1 2; z = [5 6];", 2},
      {"x = [1 2 3]", 1},
      {"x = [1 2 \"a\n", 1},
      {"x = [1 2 -.5];", 1},
      {longLine, 1},
      // Runs that end their line (a line break of either kind), end the file, or end on a float.
      {"x = [1 2\n3 4\n];", 2},
      {"x = [1 2.5\r\n-3e2 4\r\n];", 2},
      {"x = [1 2.5e1\n3 4.\n];", 2},
      {"x = [1 2", 0},
      {"x = [1 2\n", 1},
      // Integers of nine digits and fewer are read at once, longer ones checked; signs and zeros.
      {"x = [+1 -1 +0 -0 000000001 0000000001 123456789 -123456789 1234567890 -1234567890];", 1},
      {"x = [999999999 9999999999 -2147483648 -2147483649 00000000002147483648];", 1},
      {"x = [1+2 3];", 1},
      {"x = [1 +2- 3];", 1},
      {"x = [12 345\t6789,0 1 23 456];", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(NumberRuns(c.text), c.runs);
    const ParseResult runs = Parse(c.text, "", 77, true);
    const ParseResult single = Parse(c.text, "", 77, false);
    EXPECT_EQ(runs.events, single.events);
    EXPECT_EQ(runs.reports, single.reports);
  }
  // And what they are, for a few.
  EXPECT_EQ(Parse("x = [1, -2 3.5 1e2];").events,
            "startElement(x) startArray addInt(1) addInt(-2) addNum(3.5) addNum(100) endArray endElement");
  const ParseResult overflow = Parse("x = [1 2147483648\t77 1e999];", "", 77);
  EXPECT_EQ(overflow.events, "startElement(x) startArray addInt(1) addInt(2147483647)");
  EXPECT_EQ(overflow.reports,
            "error DATA_001-DATA_PARSER_ERROR [integer overflow] @1:8 | error DATA_017-DATA_LOADER_NO_DATATYPE @1:19");
}

// The tokens of a text with their places (a run of numbers as its items, read as the parser reads
// them) and the reports; counts the runs the scanner read ahead.
std::string Tokens(const std::string& text, bool readAhead, int& runsReadAhead) {
  KivEnv env;
  std::string out;
  {
    RecordingErrorHandler errors(env.getImpl());
    RecordingDataHandler handler(env.getImpl(), "");
    KivQelDataParser parser(&errors, &handler);
    parser.getScanner().setRunsReadAhead(readAhead);
    std::istringstream in(text);
    parser.getScanner().restart(&in, "t.dat");
    KIVQEL_DATA_YYSTYPE value;
    KivQelTokenLocation loc{1, 1, 1, 1};
    const auto place = [](const KivQelTokenLocation& at) {
      return "@" + std::to_string(at.first_line) + ":" + std::to_string(at.first_column) + "-" +
             std::to_string(at.last_line) + ":" + std::to_string(at.last_column) + " ";
    };
    try {
      int code;
      while ((code = parser.getScanner().nextToken(&value, &loc)) > 0) {
        out += std::to_string(code) + place(loc);
        if (code == INT_LIT) out += std::to_string(value.i) + " ";
        if (code == FLOAT_LIT) out += RecordingDataHandler::show(value.n) + " ";
        if (code != NUMBERS) continue;
        runsReadAhead += value.text == nullptr ? 1 : 0;
        out += "( ";
        parser.getScanner().readNumbers(
            value.text, loc,
            [&](const KivQelTokenLocation& item, bool isFloat, KivInt i, KivNum n) {
              out += (isFloat ? "f" + RecordingDataHandler::show(n) : "i" + std::to_string(i)) + place(item);
            },
            [] {});
        out += ") ";
      }
    } catch (const KivQelUnhandledError&) {
      out += "stop ";
    }
    out += "| " + joined(errors.reports);
  }
  env.end();
  return out;
}

// Runs of numbers read ahead by the scanner are the runs the tables make: the same tokens at the
// same places with the same items, and the same events and reports from the parser, whatever
// surrounds them, wherever they meet the end of the scanner's buffer. Where a run cannot be read
// ahead (a conversion that reports, a number the tables end elsewhere), the tables read it.
TEST(DataScannerTest, RunsReadAheadAreTheRunsOfTheTables) {
  struct Case {
    std::string text;
    int readAhead;  // runs read ahead
  };
  const auto longRun = [](std::size_t padding, int count, const char* item) {
    std::string text = "x = [" + std::string(padding, ' ');
    for (int i = 0; i < count; ++i) text += (i % 7 == 3 ? std::string(item) : std::to_string(i % 1000)) + " ";
    return text + "];";
  };
  std::vector<Case> cases = {
      {"x = [1 2 3];", 1},
      {"x = [ 1 2 3 ];", 1},
      {"x = [1, -2 3.5 1e2 .5 6. +7 -0 007 2.5E-3];", 1},
      {"x = [1 2\n3 4\r\n5 6, 7 8 // c\n9 10 /* c */ 11 12];", 5},
      {"x = [1 2\n 3 4\n];", 2},
      {"x = [[1 2] [3 4 5] <6 7> {8 9}];", 4},
      {"x = [1 2 1e999 3];", 0},
      {"x = [1 2 1e-999 3];", 0},
      {"x = [1 2 0e999 3];", 1},
      {"x = [1 2 1234567890 3];", 0},
      {"x = [1 2 123456789 3];", 1},
      {"x = [1 2.5.3 4];", 1},
      {"x = [1 2e 3];", 0},
      {"x = [1 2e+ 3];", 0},
      {"x = [1 2-3 4];", 2},
      {"x = [1 2+3 4];", 2},
      {"x = [1 2 - 3 4];", 1},
      {"x = [1 2 -.5 3 4];", 1},
      {"x = [1 2 +.5 3 4];", 1},
      {"x = [1 2 .5 3 4];", 1},
      {"x = [1 2x 3 4];", 2},
      {"x = [1 2 x3 4];", 1},
      {"x = [1 2 maxint 3 4];", 2},
      {"x = [1 2 \"s\" 3 4];", 2},
      {"x = [1 2: 3 4];", 2},
      {"x = [1 2>3 4];", 1},
      {"x = [1 2", 0},
      {"x = [1 2 ", 0},
      {"x = [1 2 -", 0},
      {"x = [1 2\n", 1},
      {"x = [1 2\r", 1},
      {"x = [1 2\xc3\xa9 3 4];", 1},
      {std::string("x = [1 2\0 3 4];", 15), 0},
      {"x = [1];", 0},
      {"x = [1 x];", 0},
      {"x = 1 2;", 0},
      {"x = #[a: 1 2 b: 3]#;", 0},
      {"x = #[a: [1 2] b: 3]#;", 1},
  };
  // Long runs across the end of the buffer (16384 bytes), at several places.
  for (std::size_t padding : {0, 1, 5, 7, 4000, 16370, 16380, 16383, 16384, 16385})
    for (const char* item : {"12", "-3", "2.5", "1e999", "1234567890"})
      cases.push_back({longRun(padding, 9000, item), -1});
  // Texts made of pieces at random: numbers of every form, separators, breaks and other tokens.
  const char* const pieces[] = {"1",    "23", "-4",     "+5",        ".5",         "6.", "7e2",   "8e", "9E-1", "1e999",
                                "0e5",  "00", "1e-999", "123456789", "1234567890", " ",  "  ",    ",",  "\t",   "\n",
                                "\r\n", "]",  "[",      "x",         "e",          ".",  "-",     "+",  "<",    ">",
                                "{",    "}",  "\"s\"",  "// c\n",    "/* c */",    ":",  "maxint"};
  std::mt19937 random(46);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(1, 40);
  for (int k = 0; k < 400; ++k) {
    std::string text = "x = [";
    for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    cases.push_back({text + "];", -1});
  }
  int readAheadSeen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    int readAhead = 0, none = 0;
    EXPECT_EQ(Tokens(c.text, true, readAhead), Tokens(c.text, false, none));
    EXPECT_EQ(none, 0);
    if (c.readAhead >= 0) {
      EXPECT_EQ(readAhead, c.readAhead);
    }
    readAheadSeen += readAhead;
    const ParseResult ahead = Parse(c.text, "", 77, true, true);
    const ParseResult tables = Parse(c.text, "", 77, true, false);
    EXPECT_EQ(ahead.events, tables.events);
    EXPECT_EQ(ahead.reports, tables.reports);
  }
  EXPECT_GT(readAheadSeen, 50);
  // And what the items are.
  EXPECT_EQ(Parse("x = [1, -2 3.5 1e2 .5 6. +7 -0 007 2.5E-3];").events,
            "startElement(x) startArray addInt(1) addInt(-2) addNum(3.5) addNum(100) addNum(0.5) addNum(6) addInt(7) "
            "addInt(0) addInt(7) addNum(0.0025) endArray endElement");
}

TEST(DataParserTest, ConnectorsNeedAConnectionHandler) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  {
    // A handler that takes values only.
    class ValuesOnly : public KivQelDataHandlerI {
    public:
      using KivQelDataHandlerI::KivQelDataHandlerI;
      void startElement(const char*, bool) override {}
      void endElement() override {}
      void addElement(KivQelElementI*) override {}
      void invoke(const char*, const char*) override {}
      void startArray() override {}
      void endArray() override {}
      void startIndexedArray() override {}
      void endIndexedArray() override {}
      void startTuple() override {}
      void endTuple() override {}
      void startNamedTuple() override {}
      void endNamedTuple() override {}
      void startSet() override {}
      void endSet() override {}
      void addIntIndex(KivInt) override {}
      void addNumIndex(KivNum) override {}
      void addStringIndex(const char*) override {}
      void addName(const char*) override {}
      void startIndexTuple() override {}
      void endIndexTuple() override {}
      void addInt(KivInt) override {}
      void addNum(KivNum) override {}
      void addString(const char*) override {}
      KivQelElementI* getElement(const char*) override { return nullptr; }
      void executePrepare(const char*) override {}
      void endDataSource(KivQelDataSourceI*) override {}
    } handler(e);
    RecordingErrorHandler errors(e);
    KivQelDataParser parser(&errors, &handler);
    std::istringstream in("x = 1;\nDBConnection db(\"k\" \"c\");\ny = 2;");
    parser.parse(in, "t.dat");
    EXPECT_EQ(joined(errors.reports), "error -DATA_PARSER_NO_CONNECTION_HANDLER @2:23");
  }
  env.end();
}

// Tokens longer than the scanner's buffer: a string literal, a line comment and an identifier
// across several refills keep their text and the tokens after them their places.
TEST(DataScannerTest, LongTokens) {
  for (std::size_t n : {std::size_t(16380), std::size_t(16384), std::size_t(100000)}) {
    SCOPED_TRACE(n);
    const std::string body(n, 'a');
    EXPECT_EQ(Scan("\"" + body + "\" x"),
              t(STRING_LIT, body, "1:1") + t(IDENTIFIER, "x", "1:" + std::to_string(n + 4)) + "| ");
    EXPECT_EQ(Scan("// " + body + "\ny"), t(IDENTIFIER, "y", "2:0") + "| ");
    EXPECT_EQ(Scan(body + " z"), t(IDENTIFIER, body, "1:1") + t(IDENTIFIER, "z", "1:" + std::to_string(n + 2)) + "| ");
  }
}

// A run of zero bytes inside one token of a data file (a block or line comment, a string, a script
// block) is read in one pass, as a hole of a sparse file inside a comment is: the same events as
// with letters in its place. The scan of such a run used to be quadratic in its length, which at
// this size does not end within the test's time.
TEST(DataScannerTest, ZeroBytesInsideTokensScanInOnePass) {
  const std::string zeros(std::size_t(1) << 18, '\0');
  const char* const texts[] = {
      "/*@*/ x = 1;", "x = [1, /*@*/ 2];", "// a@b\nx = 1;", "x = [1 //@\n 2];", "s = \"@\";", "x = 1; //@",
  };
  for (const char* pattern : texts) {
    SCOPED_TRACE(pattern);
    std::string withZeros = pattern, withLetters = pattern;
    const std::size_t at = withZeros.find('@');
    withZeros.replace(at, 1, zeros);
    withLetters.replace(at, 1, std::string(zeros.size(), 'z'));
    const ParseResult read = Parse(withZeros);
    EXPECT_EQ(read.reports, "");
    if (std::string(pattern).find('"') == std::string::npos) {
      EXPECT_EQ(read.events, Parse(withLetters).events);
    }
  }
  EXPECT_EQ(Parse("s = \"ab" + std::string(1, '\0') + "cd\";").events, Parse("s = \"ab\";").events);
  const std::string script = Scan("prepare { //" + zeros + "\n x; }");
  EXPECT_EQ(script.substr(script.size() - 2), "| ");
  EXPECT_NE(Parse("/*" + zeros).reports.find("PARSE_107-SCANNER_EOF_UNEXPECTED [comment]"), std::string::npos);
}

// A fatal error deep in a nested value ends the parse by an exception after the parser's stacks
// grew: they are freed all the same (the leak check of the test build sees any left).
TEST(DataParserTest, FatalErrorInADeepFileFreesTheGrownStacks) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  {
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e);
    KivQelDataParser parser(&errors, &handler);
    for (const char* end : {" @", " \"open\n"}) {
      SCOPED_TRACE(end);
      std::istringstream in("x = " + std::string(1000, '[') + end);
      EXPECT_THROW(parser.parse(in, "deep.dat"), KivQelUnhandledError);
      EXPECT_EQ(parser.getStacks().size(), 0u);
    }
    ASSERT_EQ(errors.reports.size(), 2u);
    EXPECT_EQ(errors.reports[0], "fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [@] @1:1006");
  }
  env.end();
}

TEST(DataParserTest, DeepNestingExhaustsTheStacks) {
  std::string text = "x = " + std::string(6000, '[') + std::string(6000, ']') + ";";
  ParseResult r = Parse(text);
  EXPECT_NE(r.reports.find("[memory exhausted]"), std::string::npos);
}

// The number of files this process has open.
std::size_t openFiles() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(DataFileReaderTest, ReadsAndClosesTheFile) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kiv_data_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string name;
    std::string text;
    std::string events;
    std::string reports;
  };
  const Case cases[] = {
      {"good.dat", "x = 1;", "startElement(x) addInt(1) endElement endDataSource", ""},
      // A file that fails to parse is closed all the same.
      {"bad.dat", "x = 1;\ny = -.5;", "startElement(x) addInt(1) endElement startElement(y)",
       "fatal PARSE_103-SCANNER_ILLEGAL_CHAR_IN_DATA [-] @2:4 | stop"},
      {"missing.dat", "", "", "fatal PARSE_005-PARSER_STREAM_NOGOOD [missing.dat] | stop"},
  };
  KivEnv env;
  KivEnvI* e = env.getImpl();
  for (const Case& c : cases) {
    std::filesystem::path file = dir / c.name;
    if (c.name != "missing.dat") std::ofstream(file) << c.text;
    std::size_t before = openFiles();
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e);
    KivQelDataFileReaderI reader(e, file.c_str());
    try {
      reader.read(&errors, &handler);
    } catch (const KivQelUnhandledError&) {
      errors.reports.push_back("stop");
    }
    EXPECT_EQ(openFiles(), before) << c.name;
    EXPECT_EQ(handler.events, c.events) << c.name;
    std::string reports = joined(errors.reports);
    // The file name in a report is the full path.
    std::size_t at = reports.find(file.string());
    if (at != std::string::npos) reports.replace(at, file.string().size(), c.name);
    EXPECT_EQ(reports, c.reports) << c.name;
  }
  env.end();
  std::filesystem::remove_all(dir);
}

TEST(DataFileReaderTest, ExampleDataFilesParseWithoutDiagnostics) {
  const std::filesystem::path examples = "/work/shared/examples";
  if (!std::filesystem::exists(examples)) GTEST_SKIP() << "no example models";
  int count = 0;
  KivEnv env;
  KivEnvI* e = env.getImpl();
  for (const auto& dir : std::filesystem::directory_iterator(examples)) {
    std::filesystem::path data = dir.path() / "data.dat";
    if (!std::filesystem::exists(data)) continue;
    SCOPED_TRACE(data.string());
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e);
    KivQelDataFileReaderI reader(e, data.c_str());
    reader.read(&errors, &handler);
    EXPECT_EQ(joined(errors.reports), "");
    EXPECT_NE(handler.events.find("endElement endDataSource"), std::string::npos);
    ++count;
  }
  env.end();
  EXPECT_GE(count, 3);
}

}  // namespace
