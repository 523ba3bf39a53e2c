/*
 * Checks how a WUXCONFIG text becomes the settings that WuxConfig hands out, and pins the exact
 * wording of its messages. A test sets the environment variable, has the parameter list built
 * again, and then reads the result through the getters or from captured standard error. The
 * settings are shared by the whole process, so the fixture puts the defaults back after each of
 * its tests. The last tests stand apart: a fatal assertion in a child process, the growth of a
 * text buffer and the sums kept by a stopwatch.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "wuxscript/wux.h"

namespace {

// Rebuilds the parameter list from a WUXCONFIG text (null: unset) and restores the defaults afterwards.
class ConfigTest : public ::testing::Test {
protected:
  void apply(const char* text) {
    if (text) {
      setenv("WUXCONFIG", text, 1);
    } else {
      unsetenv("WUXCONFIG");
    }
    // Complaints about bad values are written during these two calls, so a test that looks for one
    // has to start capturing standard error before it calls apply().
    WuxConfig::deleteParams();
    WuxConfig::buildParams();
  }
  void TearDown() override {
    // The variable goes first; otherwise the rebuilt list would take up the last test's text
    // again.
    unsetenv("WUXCONFIG");
    WuxConfig::deleteParams();
    WuxConfig::buildParams();
    WuxConfig::initialize();
  }
};

TEST_F(ConfigTest, DefaultsWithoutTheVariable) {
  apply(nullptr);
  EXPECT_EQ(WuxConfig::GetStackDepth(), 500);
  EXPECT_EQ(WuxConfig::GetSymbolTableSize(), 503);
  EXPECT_EQ(WuxConfig::GetInitialMemorySize(), 150000);
  EXPECT_EQ(WuxConfig::GetStreamBufferSize(), 1024);
  EXPECT_FALSE(WuxConfig::GetPrintLoc());
  EXPECT_FALSE(WuxConfig::HasTraceFile());
  // 38 parameters, met in reverse order of creation.
  int n = 0;
  for (WuxConfigParam* p = WuxConfig::firstParam(); p; p = p->getNext()) ++n;
  EXPECT_EQ(n, 38);
  // The head of the list is the parameter created last, so creating another one after it changes
  // this name as well as the count.
  EXPECT_STREQ(WuxConfig::firstParam()->getName(), "PanoraLanguage");
  ASSERT_NE(WuxConfig::findParam("GCMaxDepth"), nullptr);
  EXPECT_EQ(WuxConfig::findParam("GCMaxDepth")->getKind(), WuxConfigParam::Numeric);
  // Names are matched with their case, so the lower-case spelling finds nothing.
  EXPECT_EQ(WuxConfig::findParam("gcmaxdepth"), nullptr);
}

TEST_F(ConfigTest, WholeWordsAndValues) {
  struct Case {
    const char* text;
    bool printLoc;
    int stackDepth;
    const char* complaint;  // part of the message on standard error, or null
  };
  // A name counts only as a whole word, though a leading underscore does not hide it. A comma does
  // not end a boolean value, so "false,StackDepth=12abc" is refused for PrintLoc, yet StackDepth
  // is still found behind the comma. Its number is read up to the first character that is no
  // digit, giving 12. A blank after "=" makes a numeric value bad, and of two settings for one
  // name the first wins: 7, not 9.
  const Case cases[] = {
      {"StackDepth=800 PrintLoc", true, 800, nullptr},
      {"XPrintLoc", false, 500, nullptr},
      {"PrintLocs", false, 500, nullptr},
      {"_PrintLoc", true, 500, nullptr},
      {"PrintLoc=false,StackDepth=12abc", false, 12, "Bad boolean value for config parameter PrintLoc."},
      {"PrintLoc=false StackDepth=12abc", false, 12, nullptr},
      {"PrintLoc=yes", false, 500, "Bad boolean value for config parameter PrintLoc."},
      {"StackDepth=abc", false, 500, "Bad numeric value for config parameter StackDepth."},
      {"StackDepth", false, 500, "Missing numeric value for config parameter StackDepth."},
      {"StackDepth= 7", false, 500, "Bad numeric value for config parameter StackDepth."},
      {"StackDepth=7 StackDepth=9", false, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    apply(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(WuxConfig::GetPrintLoc(), c.printLoc);
    EXPECT_EQ(WuxConfig::GetStackDepth(), c.stackDepth);
    if (c.complaint) {
      EXPECT_NE(err.find(c.complaint), std::string::npos) << err;
      EXPECT_NE(err.find("** Using default value."), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// The start-up code applies WUXCONFIG at once and reports a bad value on standard error, once.
TEST_F(ConfigTest, EnvironmentIsAppliedAtInitialisation) {
  setenv("WUXCONFIG", "StackDepth=abc PrintLoc", 1);
  // The list is deleted and not rebuilt here, which leaves it to initialize() to read the
  // variable.
  WuxConfig::deleteParams();
  testing::internal::CaptureStderr();
  WuxConfig::initialize();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bad numeric value for config parameter StackDepth."), std::string::npos) << err;
  EXPECT_NE(err.find("Using default value."), std::string::npos) << err;

  // Applied once: later uses report nothing more; the bad value is skipped, the good one kept.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WuxConfig::GetPrintLoc());
  EXPECT_EQ(WuxConfig::GetStackDepth(), 500);
  { WuxVM vm; }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConfigTest, StringValues) {
  testing::internal::CaptureStderr();
  // A string parameter without "=" has no value to take; the message also repeats the
  // configuration text on a line of its own.
  apply("InitScriptFile");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Missing string value for config parameter InitScriptFile.\n** Using default value.\n"
                     "** InitScriptFile\n"),
            std::string::npos)
      << err;
  // Quotes let a value contain a blank, and the word after the closing quote is still read as the
  // next parameter.
  apply("InitScriptFile='a b.txt' PrintAst");
  EXPECT_EQ(WuxConfig::GetInitScriptFile(), "a b.txt");
  EXPECT_TRUE(WuxConfig::GetPrintAst());
  // Without a closing quote the value runs to the end of the text.
  apply("InitScriptFile=\"open to the end");
  EXPECT_EQ(WuxConfig::GetInitScriptFile(), "open to the end");
}

TEST_F(ConfigTest, TraceFile) {
  std::string path = testing::TempDir() + "wux_trace_" + std::to_string(::getpid()) + ".txt";
  apply(("TraceFile=" + path).c_str());
  // Nothing closes the trace stream before the file is read back, so the text has to be flushed.
  WuxConfig::trace() << "traced" << std::flush;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "traced");

  testing::internal::CaptureStderr();
  WuxConfig::initialize();
  apply("TraceFile=/no/such/folder/trace.txt");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot open trace output file /no/such/folder/trace.txt.\n** Tracing to default output."),
            std::string::npos)
      << err;
  // Comparing addresses shows that the fallback is the standard error stream itself.
  EXPECT_EQ(&WuxConfig::trace(), &std::cerr);
}

TEST_F(ConfigTest, ImportantMessagesAndInternalErrors) {
  testing::internal::CaptureStderr();
  WuxShowImportantMessage("first\nsecond\n");
  std::string err = testing::internal::GetCapturedStderr();
  // Each line of the message gets two stars, only the first carries the display name, and an empty
  // line closes the whole.
  EXPECT_EQ(err, std::string("\n** ") + WUX_DISPLAY_NAME + ": first\n** second\n\n");

  testing::internal::CaptureStderr();
  // Only the last part of the path is printed: where.cpp here, and vm for the path with a
  // backslash below.
  WuxAssertionFailed("x > 0", "src/some/where.cpp", 12, "context");
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Internal error:\n** context\n** At where.cpp(12): Assertion failed: x > 0\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("Hint: Put a breakpoint on WuxConfig::Break() to locate this problem."), std::string::npos);
  // The assertion is not fatal by default, so the call returns and the message has no word of
  // exiting.
  EXPECT_EQ(err.find("Exiting"), std::string::npos);

  testing::internal::CaptureStderr();
  WuxInternalError("Bad number type case", "src\\vm", 7);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bad number type case\n** At vm(7): "), std::string::npos) << err;
}

TEST(ConfigDeathTest, FatalAssertionsEndTheProcess) {
  EXPECT_EXIT(
      {
        WuxConfig::SetAssertionIsFatal(true);
        WuxAssertionFailed("false", "src/x", 1);
      },
      testing::ExitedWithCode(1), "Exiting the application.");
}

TEST(TextBufferTest, GrowsByAThird) {
  WuxTextBuffer b(4);
  b.append("abcd", 4);
  EXPECT_EQ(b.capacity(), 4);
  // Growth is counted from the length needed, not from the old capacity, with integer division: 5
  // + 1 = 6 here and 10 + 3 = 13 below. Text that just fits, like the first four characters,
  // leaves the capacity alone.
  b.appendChar('e');
  EXPECT_EQ(b.capacity(), 6);  // m = 5, 5 + 5/3
  b.append("fghij", 5);
  EXPECT_EQ(b.capacity(), 13);  // m = 10
  EXPECT_EQ(std::string(b.data(), b.length()), "abcdefghij");
}

TEST(StopwatchTest, AccumulatesRuns) {
  WuxStopwatch w;
  w.startAt(0);  // a clock reading 0 still counts as running
  // A start value of 0 is kept for "not running", so a reading of 0 is stored as 1 and the run up
  // to 11 counts 10. The second run adds 25 - 20 = 5.
  EXPECT_EQ(w._start, 1);
  w.stopAt(11);
  EXPECT_EQ(w.elapsed(), 10);
  w.startAt(20);
  w.stopAt(25);
  EXPECT_EQ(w.elapsed(), 15);
  testing::internal::CaptureStderr();
  w.stopAt(30);  // stop without start: reported, then done as written
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed: _start > 0"), std::string::npos);
}

}  // namespace
