// Strings made under one C locale and worked on after the host program switched to another: a text's
// length and characters are those it had when it was made. The expected texts come from a small model
// over 16-bit units: a single-byte text has one character per byte; with a multibyte locale at start
// every UTF-8 character of a literal becomes one 16-bit character.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "script_support.h"
#include "wuxscript/strrep.h"

namespace {

using Units = std::u16string;

// Sets the process locale and has the next string made choose the text factory anew; puts back the
// locale and the factory at the end. No machine may live across either end.
class ProcessLocale {
public:
  ProcessLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~ProcessLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    WuxDeleteStringRepFactory();
  }
  bool start(const std::string& name) {
    if (!std::setlocale(LC_ALL, name.c_str())) return false;
    WuxDeleteStringRepFactory();
    return true;
  }
  static bool switchTo(const std::string& name) { return std::setlocale(LC_ALL, name.c_str()) != nullptr; }

private:
  std::string saved_;
};

bool Available(const std::string& name) {
  ProcessLocale probe;
  return ProcessLocale::switchTo(name);
}

// The locales the tests switch between: the C locale and those of the script tests that are installed.
std::vector<std::string> Locales() {
  std::vector<std::string> names = {"C"};
  for (const std::string& name : ScriptTestLocales()) {
    if (Available(name)) names.push_back(name);
  }
  return names;
}

// The code units of a UTF-8 literal in a multibyte locale: one per character, the low 16 bits of its
// code point.
Units DecodeUtf8(const std::string& bytes) {
  Units out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
    out.push_back(static_cast<char16_t>(code & 0xFFFF));
    i += 1 + extra;
  }
  return out;
}

Units Bytes(const std::string& bytes) {
  Units out;
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// What the script's codes() prints: the length, a colon and the codes joined by commas.
std::string Codes(const Units& s) {
  std::string r = std::to_string(s.size()) + ":";
  for (size_t i = 0; i < s.size(); ++i) r += (i ? "," : "") + std::to_string(static_cast<unsigned>(s[i]));
  return r + "\n";
}

int Find(const Units& s, const Units& t) {
  const size_t p = s.find(t);
  return p == Units::npos ? -1 : static_cast<int>(p);
}

int FindLast(const Units& s, const Units& t) {
  const size_t p = s.rfind(t);
  return p == Units::npos ? -1 : static_cast<int>(p);
}

const char* Truth(bool b) { return b ? "true\n" : "false\n"; }

// The C library's case mapping of the current locale, per byte of a single-byte text or per 16-bit
// character of a wide one.
Units Upper(const Units& s, bool wide) {
  Units r;
  for (char16_t c : s) {
    r.push_back(wide ? static_cast<char16_t>(std::towupper(c)) : static_cast<char16_t>(std::toupper(c)));
  }
  return r;
}

const char* const kLiteral = "x\xC3\xA9\xF0\x9F\x98\x80";  // x, e acute and a face outside the 16-bit range

// Made before the switch (globals, which outlive the program).
const char* const kMake =
    "function codes(s) { var r = s.length + ':'; for (var i = 0; i < s.length; i++) { if (i > 0) r += ','; "
    "r += s.charCodeAt(i) } return r }\n"
    "a = 'abc'; b = 'x\xC3\xA9\xF0\x9F\x98\x80'; w = String.fromCharCode(256, 65, 233); e = '';\n"
    "n = 3 / 2; made = a + b; u = 'x\xC3\xA9\xF0\x9F\x98\x80'; o = new Object(); o[String.fromCharCode(233, 256)] = "
    "7;\n";

// Used after it (plain ASCII, so that reading the program does not depend on the new locale).
const char* const kUse =
    "writeln(codes(a + w + b)); writeln(codes(b + w)); writeln(codes(w + b)); writeln(codes(b + a));\n"
    "writeln(codes(made)); writeln(codes(b)); writeln(codes(b.substring(1, 3))); writeln(codes(w.substring(1)));\n"
    "writeln(codes(b.charAt(1))); writeln(codes(b.substring(2)));\n"
    "writeln((b + w).indexOf(w)); writeln((w + b).indexOf(b)); writeln((a + b + w + b).lastIndexOf(b));\n"
    "writeln(b.indexOf(w)); writeln((b + w).indexOf(b.substring(2)));\n"
    "var parts = (b + ',' + w + ',' + a).split(','); writeln(parts.length);\n"
    "for (var k = 0; k < parts.length; k++) writeln(codes(parts[k]));\n"
    "writeln(codes(new Array(b, w, a).join('-')));\n"
    "writeln(b < w); writeln(w < b); writeln(b == b + e); writeln(b + w == b + w); writeln(a < b);\n"
    "writeln(codes(b.toUpperCase())); writeln(codes(w.toUpperCase()));\n"
    "writeln(codes(n + b)); writeln(codes('' + n)); writeln(codes(w + n)); writeln(codes(b + (0 - n)));\n"
    "writeln(codes(u)); writeln(o[String.fromCharCode(233, 256)]);\n";

// The lines kUse prints for texts made under a locale of single-byte or of multibyte characters.
std::string Expected(bool multibyteAtStart) {
  const Units a = u"abc";
  const Units b = multibyteAtStart ? DecodeUtf8(kLiteral) : Bytes(kLiteral);
  const Units w = {0x100, 0x41, 0xE9};
  const Units n = u"1.5";
  std::string r;
  for (const Units& s :
       {a + w + b, b + w, w + b, b + a, a + b, b, b.substr(1, 2), w.substr(1), b.substr(1, 1), b.substr(2)}) {
    r += Codes(s);
  }
  for (int p : {Find(b + w, w), Find(w + b, b), FindLast(a + b + w + b, b), Find(b, w), Find(b + w, b.substr(2))}) {
    r += std::to_string(p) + "\n";
  }
  r += "3\n" + Codes(b) + Codes(w) + Codes(a);
  r += Codes(b + u"-" + w + u"-" + a);
  r += Truth(b < w);
  r += Truth(w < b);
  r += "true\ntrue\n";
  r += Truth(a < b);
  r += Codes(Upper(b, multibyteAtStart)) + Codes(Upper(w, true));
  r += Codes(n + b) + Codes(n) + Codes(w + n) + Codes(b + u"-" + n);
  r += Codes(b) + "7\n";  // a literal first read after the switch; a member named by a wide text
  return r;
}

struct Outcome {
  std::string made;
  std::string used;
};

// Makes the strings under one locale and works on them under another.
Outcome MakeThenUse(ProcessLocale& locale, const std::string& makeLocale, const std::string& useLocale,
                    const std::string& make, const std::string& use) {
  Outcome out;
  EXPECT_TRUE(locale.start(makeLocale));
  collectAtMachineEnd();
  CapturingIde ide;
  {
    WuxVM vm;
    vm.setIde(&ide);
    ScriptRun made = RunScript(vm, ide, make);
    EXPECT_EQ(made.error, "");
    out.made = made.output;
    EXPECT_TRUE(ProcessLocale::switchTo(useLocale));
    ScriptRun used = RunScript(vm, ide, use);
    EXPECT_EQ(used.error, "");
    out.used = used.output;
    vm.setIde(nullptr);
  }
  WuxConfig::deleteParams();
  WuxConfig::buildParams();
  return out;
}

TEST(StringLocaleTest, JoiningSingleByteAndWideTextsAfterASwitchToUtf8KeepsEveryCharacter) {
  if (!Available("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  ProcessLocale locale;
  const Outcome r = MakeThenUse(locale, "C", "C.UTF-8", "",
                                "var s = 'x' + String.fromCharCode(256) + '\xF0\x9F\x98\x80'; var c = s.length;\n"
                                "for (var i = 0; i < s.length; i++) c += ',' + s.charCodeAt(i); writeln(c)");
  EXPECT_EQ(r.used, "6,120,256,240,159,152,128\n");
}

// Every pair of locales, the strings made under the first and worked on under the second: joins of
// single-byte and wide texts, parts, searches, splits, comparisons, case mapping and numbers.
TEST(StringLocaleTest, StringOperationsDoNotDependOnALocaleSwitchAfterTheStringsWereMade) {
  for (const std::string& makeLocale : Locales()) {
    for (const std::string& useLocale : Locales()) {
      SCOPED_TRACE(makeLocale + " then " + useLocale);
      ProcessLocale locale;
      ASSERT_TRUE(locale.start(makeLocale));
      const bool multibyte = MB_CUR_MAX > 1;
      ASSERT_TRUE(ProcessLocale::switchTo(useLocale));
      const std::string expected = Expected(multibyte);  // the case mapping of the locale in use
      const Outcome r = MakeThenUse(locale, makeLocale, useLocale, kMake, kUse);
      EXPECT_EQ(r.used, expected);
    }
  }
}

// Numbers print and read with a point under every locale, also one that writes a decimal comma.
TEST(StringLocaleTest, NumbersPrintAndReadWithAPointUnderEveryLocale) {
  for (const std::string& name : Locales()) {
    SCOPED_TRACE(name);
    ProcessLocale locale;
    const Outcome r = MakeThenUse(
        locale, name, name, "",
        "writeln(1.5, ' ', '1.5' * 1, ' ', parseFloat('2.25'), ' ', 3 / 2, ' ', (2.5).toString(), "
        "' ', 1e-7, ' ', Math.PI, ' ', -0.001 + '', ' ', '' + 1e21, ' ', '7,0' * 1, ' ', parseFloat('2,5'), ' ', "
        "Number('7,5'))");
    EXPECT_EQ(r.used, "1.5 1.5 2.25 1.5 2.5 1e-07 3.14159265 -0.001 1e+21 NaN 2 NaN\n");
  }
}

// Numbers as users write them, read from texts by the strict conversion (an arithmetic operand) and by
// parseFloat, and from the program's literals, under every locale. The values are worked out by hand.
TEST(StringLocaleTest, NumbersUsersWriteReadTheSameUnderEveryLocale) {
  struct Case {
    const char* text;
    const char* strict;   // text * 1: the whole text a number, leading blanks allowed
    const char* lenient;  // parseFloat(text): the longest number at its start
  };
  const Case cases[] = {
      {"1e5", "100000", "100000"},
      {"-3", "-3", "-3"},
      {" 7", "7", "7"},
      {" 7 ", "NaN", "7"},
      {"0x1F", "31", "31"},
      {"1.5e2", "150", "150"},
      {"-.5", "-0.5", "-0.5"},
      {" 1.5", "1.5", "1.5"},
      {" -2.25e1", "-22.5", "-22.5"},
      {"+2", "2", "2"},
      {"1E-2", "0.01", "0.01"},
      {"1.", "1", "1"},
      {"7,0", "NaN", "7"},
      {"2,5e1", "NaN", "2"},
      {"12abc", "NaN", "12"},
  };
  std::string program = "writeln(1e5, ' ', 0x1F, ' ', .5, ' ', 1.5e2, ' ', -3, ' ', 2.5E-1);\n";
  std::string expected = "100000 31 0.5 150 -3 0.25\n";
  for (const Case& c : cases) {
    program += std::string("writeln('") + c.text + "' * 1, ' ', parseFloat('" + c.text + "'));\n";
    expected += std::string(c.strict) + " " + c.lenient + "\n";
  }
  for (const std::string& name : Locales()) {
    SCOPED_TRACE(name);
    ProcessLocale locale;
    const Outcome r = MakeThenUse(locale, name, name, "", program);
    EXPECT_EQ(r.used, expected);
  }
}

}  // namespace
