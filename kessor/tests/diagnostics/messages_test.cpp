// Numbered diagnostics: the catalogue, counting and suppression, printing of warnings, the raised
// errors, and the printf-like writer.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "zovp/kessor.h"

namespace {

// Drives one solver's message manager and compares what it writes, counts and throws with fixed
// text. Tests report messages by numeric id: a warning goes at once to the string stream that the
// constructor sets on the solver, while an error is held until raiseErrors() throws a
// PresolveException with the collected text. Members initialise in declaration order, so env must
// stay before cp, and cp before the pointers taken from it. The destructor ends the solver before
// its environment, while the stream still exists.
struct Diagnostics : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovMessageManager* messages = s->getMessageManager();
  std::ostringstream warnings;
  Diagnostics() { s->setWarning(warnings); }
  ~Diagnostics() override {
    cp.end();
    env.end();
  }
  // Works on a copy of the buffer, so repeated calls see the same text. The newline closing the
  // last message adds no empty entry, so size() is the number of printed lines.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(warnings.str());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

// A subject object with a source location and a model text.
struct Subject : ZovMessageSubjectI {
  ZovLaLocation where;
  ZovLaLocation getLocation() const override { return where; }
  const KivExtractableI* getSourceObject() const override { return nullptr; }
  // The manager prints this text on a line of its own below a warning while
  // ZovParamPrintModelDetailsInMessages is on.
  void writeObject(std::ostream& os) const override { os << "x = intVar(0..3)"; }
};

TEST(DiagnosticCatalogue, HoldsTheNumberedRows) {
  int errors = 0, warnings = 0;
  std::set<std::int64_t> ids;
  std::int64_t previous = -1;
  for (const ZovMessageRow* r = ZovMessageTable::begin(); r != ZovMessageTable::end(); ++r) {
    (r->warning ? warnings : errors)++;
    EXPECT_GT(r->id, previous);
    previous = r->id;
    EXPECT_EQ(ZovMessageTable::find(r->id), r);
    // A warning has a level of at most 3, or exactly 10. Level 10 lies above the highest level
    // these tests set: WarningLevelFilters shows id 58 staying silent even at 3.
    EXPECT_TRUE(r->warning ? r->level <= 3 || r->level == 10 : r->level == 0) << r->id;
  }
  EXPECT_EQ(errors, 72);
  EXPECT_EQ(warnings, 56);
  EXPECT_EQ(ZovMessageTable::find(18), nullptr);
  EXPECT_EQ(ZovMessageTable::find(156)->level, 0);
  for (std::int64_t id : {58, 65, 71, 83, 84, 85, 87, 88, 91, 99, 100, 101, 102, 103, 104, 105, 106, 107, 111})
    EXPECT_EQ(ZovMessageTable::find(id)->level, 10) << id;
  EXPECT_STREQ(ZovMessageTable::find(16)->format, ZovMessageTable::find(119)->format);
  EXPECT_STREQ(ZovMessageTable::find(37)->format, ZovMessageTable::find(123)->format);
}

// The cases share one manager, so the expected counts are running totals and the row order
// matters. Id 244 reported 25 times gives 20 warnings and a note, counted as 21; three more change
// nothing; two of 156 bring the total to 23. Id 14 is an error: nothing reaches the stream, and
// its own count also stops at 21.
TEST_F(Diagnostics, CountingCases) {
  struct Case {
    std::int64_t id;
    int reports;
    int printedLines;
    std::int64_t errorCount;
    std::int64_t warningCount;
  };
  s->setParameterValue(ZovParamWarningLevel, 1);
  Subject subject;
  // With model details on, a warning would take a second line for its object and printedLines
  // would no longer match.
  s->setParameterValue(ZovParamPrintModelDetailsInMessages, 0);
  for (const Case& c : {Case{244, 25, 21, 0, 21}, Case{244, 3, 0, 0, 21}, Case{245, 5, 0, 0, 21},
                        Case{156, 2, 2, 0, 23}, Case{58, 4, 0, 0, 23}, Case{14, 25, 0, 21, 23}}) {
    warnings.str("");
    for (int i = 0; i < c.reports; ++i) {
      // The id is a template argument and must be known at compile time, hence the chain. The last
      // branch stands for 58, so a new id in the table needs its own branch.
      if (c.id == 14)
        messages->report<14>(ZovLaLocation{}, "f", 2);
      else if (c.id == 244)
        messages->report<244>(subject, ZovLaIntRangeFormatter(i, i));
      else if (c.id == 245)
        messages->report<245>(subject, ZovLaIntRangeFormatter(i, i));
      else if (c.id == 156)
        messages->report<156>(subject, 1, 2, 3);
      else
        messages->report<58>(subject, ZovLaIntRangeFormatter(1, 2));
    }
    EXPECT_EQ(static_cast<int>(lines().size()), c.printedLines) << c.id;
    EXPECT_EQ(messages->getNbErrors(), c.errorCount) << c.id;
    EXPECT_EQ(messages->getNbWarnings(), c.warningCount) << c.id;
  }
}

TEST_F(Diagnostics, TwentyWarningsThenTheNote) {
  s->setParameterValue(ZovParamWarningLevel, 1);
  s->setParameterValue(ZovParamPrintModelDetailsInMessages, 0);
  Subject subject;
  // Reports 0 to 19 print in full, report 20 prints the note instead, and 21 to 24 print nothing.
  for (int i = 0; i < 25; ++i) messages->report<244>(subject, ZovLaIntRangeFormatter(i, i));
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 21u);
  EXPECT_EQ(l[0], "Warning: Unused integer variable '0'.");
  EXPECT_EQ(l[19], "Warning: Unused integer variable '19'.");
  EXPECT_EQ(l[20], "   Too many warnings of this type. Suppressing further warnings of this type.");
  EXPECT_EQ(messages->getWarnings().getCount(244), 21);
}

TEST_F(Diagnostics, ErrorsAreRaisedTogetherAndCountingStartsAfresh) {
  for (int i = 0; i < 25; ++i) messages->report<127>(ZovLaLocation{}, i, i - 1);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(messages->getNbErrors(), 21);
  try {
    messages->raiseErrors();
    FAIL();
  } catch (const KivCP::PresolveException& e) {
    std::string text = e.getMessage();
    EXPECT_EQ(text.c_str(), std::string(e.getMessage()));
    // Compares the two pointers, not the characters: a repeated call has to return the same
    // buffer.
    EXPECT_EQ(e.getMessage(), e.getMessage());
    std::istringstream in(text);
    std::vector<std::string> l;
    for (std::string line; std::getline(in, line);) l.push_back(line);
    ASSERT_EQ(l.size(), 21u);
    EXPECT_EQ(l[0], "Interval (0, -1) is empty.");
    EXPECT_EQ(l[19], "Interval (19, 18) is empty.");
    EXPECT_EQ(l[20], "   Too many errors of this type. Suppressing further errors of this type.");
    int n = 0;
    // The note is a message too, giving 20 + 1. The errors were reported with a bare location, so
    // there is no modelling object to return.
    for (KivCP::PresolveException::MessageIterator it(e); it.ok(); ++it, ++n) EXPECT_EQ(it.getObject(), nullptr);
    EXPECT_EQ(n, 21);
    // A copy shares the store and prints the same text.
    KivCP::PresolveException copy(e);
    EXPECT_STREQ(copy.getMessage(), e.getMessage());
    EXPECT_EQ(e.getCode(), -1);
  }
  EXPECT_EQ(messages->getNbErrors(), 0);
  messages->report<127>(ZovLaLocation{}, 1, 0);
  EXPECT_EQ(messages->getNbErrors(), 1);
}

TEST_F(Diagnostics, PresolveExceptionOutlivesItsSolver) {
  KivCP other(env);
  other.getImpl()->getMessageManager()->report<263>(ZovLaLocation{});
  try {
    other.getImpl()->getMessageManager()->raiseErrors();
  } catch (const KivCP::PresolveException& e) {
    // The solver ends before getMessage() is first called, so the exception must not need the
    // solver to build its text.
    other.end();
    EXPECT_STREQ(e.getMessage(), "Invalid expression.\n");
  }
}

TEST_F(Diagnostics, WarningLevelFilters) {
  Subject subject;
  s->setParameterValue(ZovParamPrintModelDetailsInMessages, 0);
  s->setParameterValue(ZovParamWarningLevel, 0);
  messages->report<244>(subject, ZovLaIntRangeFormatter(1, 1));
  messages->report<156>(subject, 1, 2, 3);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "Warning: Transition matrix for constraint 'noOverlap' does not satisfy the triangle "
                         "inequality (path 1->2->3)."});
  // Not counted either: raising the level lets the id through with its full count.
  EXPECT_EQ(messages->getWarnings().getCount(244), 0);
  s->setParameterValue(ZovParamWarningLevel, 3);
  for (std::int64_t i = 0; i < 3; ++i) messages->report<58>(subject, ZovLaIntRangeFormatter(i, i));
  EXPECT_EQ(messages->getWarnings().getCount(58), 0);
  messages->report<244>(subject, ZovLaIntRangeFormatter(1, 1));
  EXPECT_EQ(messages->getWarnings().getCount(244), 1);
}

TEST_F(Diagnostics, LocationsAndObjectLines) {
  s->setParameterValue(ZovParamWarningLevel, 3);
  Subject subject;
  subject.where.sourceFile = "model.qel";
  subject.where.sourceLine = 12;
  // Just the source file and line are set so far, giving the prefix model.qel:12. Once the dump
  // position is added, the prefix becomes model.qel:12(dump.ksr:5:7).
  messages->report<246>(subject, ZovLaIntervalFormatter(3, 4));
  subject.where.file = "dump.ksr";
  subject.where.line = 5;
  subject.where.column = 7;
  messages->report<248>(subject, ZovLaIntRangeFormatter(2, 2));
  Subject plain;
  messages->report<94>(plain, ZovLaIntRangeFormatter(2, 5));
  Subject textOnly;
  textOnly.where = ZovLaLocation{"dump.ksr", 1, 2, nullptr, -1};
  s->setParameterValue(ZovParamPrintModelDetailsInMessages, 0);
  messages->report<128>(textOnly, "alwaysIn", 3, 2, ZovLaIntRangeFormatter(1, 1));
  // An object line is indented by the length of its warning's prefix, 'Warning: ' included, plus
  // two. Without a location that is 9 + 2 = 11 spaces.
  std::vector<std::string> expected = {
      "model.qel:12: Warning: Unused interval variable '[3, 4)'.",
      std::string(std::strlen("model.qel:12: Warning: ") + 2, ' ') + "x = intVar(0..3)",
      "model.qel:12(dump.ksr:5:7): Warning: Unused sequence variable '2'.",
      std::string(std::strlen("model.qel:12(dump.ksr:5:7): Warning: ") + 2, ' ') + "x = intVar(0..3)",
      "Warning: Sequence variable '2..5' is defined over empty set of interval variables.",
      std::string(11, ' ') + "x = intVar(0..3)",
      "dump.ksr:1:2: Warning: Constraint 'alwaysIn': empty range [3..2]. Interval variable '1' will be set to "
      "absent."};
  EXPECT_EQ(lines(), expected);
  // Errors keep their location in the exception text.
  messages->report<116>(subject);
  messages->report<147>(ZovLaLocation{});
  messages->report<263>(ZovLaLocation{"dump.ksr", 1, 2, nullptr, -1});
  try {
    messages->raiseErrors();
  } catch (const KivCP::PresolveException& e) {
    EXPECT_STREQ(e.getMessage(),
                 "model.qel:12(dump.ksr:5:7): Every segment of step function must start and end at integer "
                 "x-value.\nEmpty array in the expression.\ndump.ksr:1:2: Invalid expression.\n");
  }
}

TEST(StreamPrintf, Directives) {
  struct Case {
    const char* format;
    std::string expected;
  };
  ZovLaIntRangeFormatter range(1, 4);
  auto print = [&](const char* format) {
    std::ostringstream os;
    os.precision(6);
    ZovStreamPrintf(os, format, 0.1);
    EXPECT_EQ(os.precision(), 6);
    return os.str();
  };
  EXPECT_EQ(print("a%qb"), "a%qb");
  EXPECT_EQ(print("100%"), "100%");
  // Prints 20 digits after the point although the stream's precision is 6, and the lambda checks
  // that the precision is 6 again afterwards.
  EXPECT_EQ(print("%f"), "0.10000000000000000555");
  EXPECT_EQ(print("%%f"), "%f");
  EXPECT_EQ(print(nullptr), "");
  std::ostringstream os;
  // The second %d has no argument left and prints nothing, so the text ends after the comma and
  // space. The first number is -(2^53 - 1), which has to appear in full.
  ZovStreamPrintf(os, "%s has %d in %w, %d", "x", std::int64_t{-9007199254740991}, range);
  EXPECT_EQ(os.str(), "x has -9007199254740991 in 1..4, ");
}

}  // namespace
