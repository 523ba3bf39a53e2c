// Scheduling objects in scripts: interval properties and bounds, sequence order, cumul and state
// function segments read from the CP solver's solution, their string conversions before a solve
// and after their model ended, piecewise functions called from scripts, and the conversion of a
// piecewise function into a language value of an expected kind.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/piecewise_function_expr.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/script/context.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_test_support.h"
#include "zovp/solver/cp.h"

namespace {

// Lets a test read the same object from two sides: the script prints a property, and the test asks
// cp_, the solver that ran the model, for the value behind it. A comparison like this needs no
// fixed schedule, so it holds whichever solution the solver finds.
class ScriptSchedulingTest : public KivQelScriptCpTest {
protected:
  void TearDown() override {
    // A file that is already gone does no harm, since remove then answers false and throws
    // nothing.
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptCpTest::TearDown();
  }

  // Generates (execute blocks before the constraints run), solves and post-processes.
  std::string runCp(const std::string& text, bool solve = true) {
    // Several tests call runCp in a loop, so the text of the previous run has to go first;
    // otherwise a search for an expected message could match an earlier case.
    out_.str("");
    KivQelModelI* model = makeCpModel(text);
    try {
      model->generate();
      if (solve) {
        solved_ = cp_.solve();
        // Execute blocks that stand after the constraints run in postProcess, so their output
        // appears only when the solve found a solution.
        if (solved_) model->postProcess();
      }
    } catch (const KivException& e) {
      // An exception becomes part of the output, so a test looks for a refusal with the same text
      // search it uses for printed lines. The line also marks the failure for tests that assert
      // that nothing was raised.
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  // Looks in the model made last. An unknown name records a failure and gives null, so that the
  // caller's test is marked as failed at the name that was missing.
  void* element(const char* name) {
    const KivQelValue* value = models_.back()->getElementTable()->find(name);
    EXPECT_NE(value, nullptr) << name;
    return value != nullptr ? value->getObject() : nullptr;
  }
  KivIntervalVar interval(const char* name) {
    // The element table hands out a void pointer, and a static_cast from void adjusts nothing. The
    // pointer is therefore read first as the common base KivExtractableI and only then cast down
    // to the interval class; the sequence and state function tests cast in the same two steps.
    return KivIntervalVar(static_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(element(name))));
  }

  // The text after "label " up to the end of its line.
  static std::string after(const std::string& out, const std::string& label) {
    // The first match anywhere in the output counts, not only one at the start of a line, so a
    // label must not occur earlier as the end of another word before a space. In "a 2 7\nb 7 11\n"
    // the label "b" gives "7 11".
    const std::size_t at = out.find(label + " ");
    // The marker makes a failing comparison show which label was absent, and it equals none of the
    // expected texts.
    if (at == std::string::npos) return "<missing " + label + ">";
    const std::size_t from = at + label.size() + 1;
    // Without a newline after the label, find answers npos; the count is then far larger than the
    // rest, and substr stops at the end of the text.
    return out.substr(from, out.find('\n', from) - from);
  }

  std::string write(const std::string& name, const std::string& text) {
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's files.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("schedscript_" + std::to_string(::getpid()) + "_" + name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a script opens it.
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }

  // Set by the latest call of the solver. Tests assert it before they compare solution values.
  bool solved_ = false;
  std::vector<std::filesystem::path> files_;
};

std::string schedulingNumber(KivInt value) { return std::to_string(value); }

TEST_F(ScriptSchedulingTest, IntervalPropertiesAreTheSolversValuesAndBoundsTheDeclaredOnes) {
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval a in 2..40 size 3..7;\n"
      "dvar interval b optional size 4;\n"
      "dvar interval c optional size 2;\n"
      "dvar interval free;\n"
      "subject to {\n  endBeforeStart(a, b);\n  presenceOf(b);\n  !presenceOf(c);\n  sizeOf(a) == 5;\n}\n"
      "execute {\n"
      "  writeln(\"a \", a.start, \" \", a.end, \" \", a.size, \" \", a.length, \" \", a.present, \" \", a.absent);\n"
      "  writeln(\"b \", b.start, \" \", b.end, \" \", b.size, \" \", b.length, \" \", b.present, \" \", b.absent);\n"
      "  writeln(\"c \", c.present, \" \", c.absent);\n"
      "  writeln(\"boundsA \", a.inMin, \" \", a.inMax, \" \", a.sizeMin, \" \", a.sizeMax);\n"
      "  writeln(\"free \", free.inMin == 0, \" \", free.inMax == 4503599627370494, \" \", free.sizeMin == 0, \" \",\n"
      "          free.sizeMax == 4503599627370494, \" \", free.inMax - 4503599627370493);\n"
      "  a.name = \"task(1){x}\";\n"
      "  writeln(\"renamed \", a.name);\n"
      "  writeln(\"unnamed \", c.name == null);\n"
      "}\n");
  ASSERT_TRUE(solved_) << out;
  const KivIntervalVar a = interval("a");
  const KivIntervalVar b = interval("b");
  const KivIntervalVar c = interval("c");
  auto line = [&](const KivIntervalVar& v) {
    // Every number comes from the solver, but the last two are fixed: a is not optional and b is
    // forced present, so present is 1 and absent is 0. These two properties print as numbers,
    // whereas comparisons in the script print true or false.
    return schedulingNumber(cp_._getStart(v)) + " " + schedulingNumber(cp_._getEnd(v)) + " " +
           schedulingNumber(cp_._getSize(v)) + " " + schedulingNumber(cp_._getLength(v)) + " 1 0";
  };
  EXPECT_EQ(after(out, "a"), line(a)) << out;
  EXPECT_EQ(after(out, "b"), line(b)) << out;
  // The script prints only present and absent for c, because an absent interval has no times to
  // compare.
  EXPECT_TRUE(cp_._isAbsent(c));
  EXPECT_EQ(after(out, "c"), "0 1") << out;
  // The solution has size 5 because of sizeOf(a) == 5, yet the script must show the declared 3 and
  // 7. Bounds narrowed by the solve would print as "5 5" here.
  EXPECT_EQ(after(out, "boundsA"), "2 40 3 7") << out;
  // The closing 1 is the upper bound minus a number one smaller. It shows that the large bound
  // reaches the script exactly, with no rounding in the last digit.
  EXPECT_EQ(after(out, "free"), "true true true true 1") << out;
  // Round brackets are shown square, braces angled; the rest as it is.
  EXPECT_EQ(after(out, "renamed"), "task[1]<x>") << out;
  EXPECT_EQ(after(out, "unnamed"), "true") << out;
}

TEST_F(ScriptSchedulingTest, OnlyTheNameOfAnIntervalCanBeAssigned) {
  const std::string out = runCp(
      "using CP;\ndvar interval a size 2;\nsubject to { startOf(a) >= 1; }\n"
      "execute {\n  a.start = 4;\n  writeln(\"went on\");\n}\n");
  // The refused assignment ends the whole block, so the line after it must not appear, while the
  // message has to name the property.
  EXPECT_EQ(out.find("went on"), std::string::npos) << out;
  EXPECT_NE(out.find("start"), std::string::npos) << out;
}

TEST_F(ScriptSchedulingTest, SequenceNavigationFollowsTheSolversOrder) {
  // Both orders are compared as text built from the intervals' names, so the elements of t need
  // names. The property test leaves names_ alone, and there a name that was not assigned reads as
  // null.
  names_ = true;
  // The three precedences form the chain t[3], t[1], t[4], t[2], so only one order is possible. It
  // differs from the order of the indices, and a walk that simply followed the array would fail.
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval t[i in 1..4] size i;\n"
      "dvar sequence q in t;\n"
      "subject to {\n  noOverlap(q);\n  endBeforeStart(t[3], t[1]);\n  endBeforeStart(t[1], t[4]);\n"
      "  endBeforeStart(t[4], t[2]);\n}\n"
      "execute {\n"
      "  var s = \"\";\n"
      "  for (var v = q.first(); v != null; v = q.next(v)) s = s + v.name + \";\";\n"
      "  writeln(\"forward \", s);\n"
      "  s = \"\";\n"
      "  for (var w = q.last(); w != null; w = q.prev(w)) s = s + w.name + \";\";\n"
      "  writeln(\"backward \", s);\n"
      "  writeln(\"afterLast \", q.next(q.last()) == null, \" \", q.prev(q.first()) == null);\n"
      "  writeln(\"sameObject \", q.first().start == t[3].start);\n"
      "}\n");
  ASSERT_TRUE(solved_) << out;
  const KivIntervalSequenceVar q(static_cast<KivIntervalSequenceVarI*>(static_cast<KivExtractableI*>(element("q"))));
  std::string forward;
  // The walk ends at a handle with a null implementation, which the script sees as null. Names go
  // through KivQelDisplayedName because the script's name property answers the displayed form.
  for (KivIntervalVar v = cp_._getFirst(q); v.getImpl() != nullptr; v = cp_._getNext(q, v))
    forward += KivQelDisplayedName(v.getImpl()->getName()) + ";";
  std::string backward;
  for (KivIntervalVar v = cp_._getLast(q); v.getImpl() != nullptr; v = cp_._getPrev(q, v))
    backward += KivQelDisplayedName(v.getImpl()->getName()) + ";";
  EXPECT_EQ(after(out, "forward"), forward) << out;
  EXPECT_EQ(after(out, "backward"), backward) << out;
  // Stepping past either end gives null and raises no error, which is what lets the loops in the
  // script stop.
  EXPECT_EQ(after(out, "afterLast"), "true true") << out;
  EXPECT_EQ(after(out, "sameObject"), "true") << out;
}

TEST_F(ScriptSchedulingTest, SequenceEdgesAndArgumentErrors) {
  struct Case {
    const char* statement;
    const char* expected;
  };
  // Each expected text is a part of the output, which holds either the line the statement printed
  // or the message it raised. The newline after "named order[1]" makes sure that nothing follows
  // the converted name.
  const Case cases[] = {
      {"writeln(\"first \", q.first());", "first null"},
      {"writeln(\"last \", q.last());", "last null"},
      {"q.next();", "not enough arguments"},
      {"q.first(t[1]);", "too many arguments"},
      {"q.next(3);", "KivIntervalVar"},
      {"q.name = \"order(1)\"; writeln(\"named \", q.name);", "named order[1]\n"},
  };
  for (const Case& c : cases) {
    // All three intervals are forced absent, so the model has a solution but the sequence in it is
    // empty. That is why first and last answer null.
    const std::string out = runCp(
        "using CP;\ndvar interval t[i in 1..3] optional size i;\ndvar sequence q in t;\n"
        "subject to {\n  noOverlap(q);\n  forall(i in 1..3) !presenceOf(t[i]);\n}\n"
        "execute {\n  " +
        std::string(c.statement) + "\n}\n");
    ASSERT_TRUE(solved_) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.statement << "\n" << out;
  }
}

// A cumul function read from the solution, against the profile its pulses make at the solver's
// start and end times.
TEST_F(ScriptSchedulingTest, CumulSegmentsFollowTheScheduleUpToTheHorizonEnd) {
  // The script's loop starts at segment 1 and lists only the changes after the first segment. w[1]
  // is fixed to 1..4, while w[2] may start anywhere from 2 to 5, so the script prints the times it
  // got and the expected text is built from them.
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval w[i in 1..2] size 2 + i;\n"
      "cumulFunction f = pulse(w[1], 2) + pulse(w[2], 3);\n"
      "subject to { startOf(w[1]) == 1; startOf(w[2]) >= 2; endOf(w[2]) <= 9; }\n"
      "execute {\n"
      "  writeln(\"w \", w[1].start, \" \", w[1].end, \" \", w[2].start, \" \", w[2].end);\n"
      "  var n = f.getNumberOfSegments();\n"
      "  var s = \"\";\n"
      "  for (var i = 1; i < n; i++) s = s + f.getSegmentStart(i) + \",\" + f.getSegmentValue(i) + \";\";\n"
      "  writeln(\"segments \", n, \" \", s);\n"
      "  writeln(\"lastEnd \", f.getSegmentEnd(n - 1) == 4503599627370494, \" \",\n"
      "          f.getSegmentEnd(n - 1) - 4503599627370490);\n"
      "  var v = \"\";\n"
      "  for (var t = 0; t < 10; t++) v = v + f.getValue(t) + \" \";\n"
      "  writeln(\"values \", v, f.getValue(\"4\"));\n"
      "}\n");
  ASSERT_TRUE(solved_) << out;
  std::istringstream times(after(out, "w"));
  KivInt s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  // An interval counts from its start up to but not including its end. With w[1] at 1..4 and w[2]
  // at 2..6 the height is 2 at time 1, 5 at times 2 and 3, 3 at times 4 and 5, and 0 from 6 on,
  // which gives "1,2;2,5;4,3;6,0;".
  times >> s1 >> e1 >> s2 >> e2;
  // The profile by enumeration of the times: changes give the segments after the first.
  auto height = [&](KivInt t) { return (s1 <= t && t < e1 ? 2 : 0) + (s2 <= t && t < e2 ? 3 : 0); };
  std::string segments;
  // Starts at 1 for the segment that holds time 0, which the list of changes leaves out.
  KivInt count = 1;
  std::string values;
  // Twenty steps are enough, because w[1] ends at 4 and w[2] at 9 or earlier; no change can come
  // later.
  for (KivInt t = 0; t < 20; ++t) {
    if (t > 0 && height(t) != height(t - 1)) {
      segments += std::to_string(t) + "," + std::to_string(height(t)) + ";";
      ++count;
    }
    if (t < 10) values += std::to_string(height(t)) + " ";
  }
  EXPECT_EQ(after(out, "segments"), std::to_string(count) + " " + segments) << out;
  // The 4 is the end of the last segment minus a number four smaller, so the end must arrive exact
  // to the last digit.
  EXPECT_EQ(after(out, "lastEnd"), "true 4") << out;
  // The final number comes from getValue("4"): text that reads as an integer is accepted as a
  // time.
  EXPECT_EQ(after(out, "values"), values + std::to_string(height(4))) << out;
}

TEST_F(ScriptSchedulingTest, FunctionMethodErrors) {
  struct Case {
    const char* statement;
    const char* expected;
  };
  // The text "late" is refused here, whereas the cumul test passes the text "4" with success. What
  // counts is whether the argument converts to an integer, not whether it is one.
  const Case cases[] = {
      {"f.getNumberOfSegments(1);", "too many arguments"},
      {"f.getSegmentEnd();", "not enough arguments"},
      {"f.getValue(\"late\");", "cannot convert to an integer"},
      {"st.getValue();", "not enough arguments"},
  };
  for (const Case& c : cases) {
    const std::string out = runCp(
        "using CP;\ndvar interval w size 3;\ncumulFunction f = pulse(w, 2);\nstateFunction st;\n"
        "subject to { f <= 4; alwaysEqual(st, w, 1); }\n"
        "execute {\n  " +
        std::string(c.statement) + "\n  writeln(\"went on\");\n}\n");
    ASSERT_TRUE(solved_) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.statement << "\n" << out;
    // Each error must also end the block; a method that reported it and went on would print this
    // line.
    EXPECT_EQ(out.find("went on"), std::string::npos) << c.statement << "\n" << out;
  }
}

TEST_F(ScriptSchedulingTest, StateSegmentsAreTheSolversValues) {
  // The two intervals need the states 2 and 5, so they cannot overlap, but their order is left to
  // the solver. The script prints the smallest time as "min", and the expected text below does the
  // same.
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval v[i in 1..2] size 3;\n"
      "stateFunction st;\n"
      "subject to {\n  alwaysEqual(st, v[1], 2);\n  alwaysEqual(st, v[2], 5);\n  startOf(v[1]) >= 1;\n}\n"
      "execute {\n"
      "  var n = st.getNumberOfSegments();\n"
      "  var s = \"\";\n"
      "  for (var i = 0; i < n; i++)\n"
      "    s = s + (st.getSegmentStart(i) == -4503599627370494 ? \"min\" : st.getSegmentStart(i)) + \",\" +\n"
      "        st.getSegmentValue(i) + \";\";\n"
      "  writeln(\"segments \", n, \" \", s);\n"
      "  writeln(\"lastEnd \", st.getSegmentEnd(n - 1) == 4503599627370494);\n"
      "  writeln(\"at \", st.getValue(v[1].start), \" \", st.getValue(v[2].start), \" \", st.getValue(0));\n"
      "}\n");
  ASSERT_TRUE(solved_) << out;
  const auto* st = static_cast<KivStateFunctionExprI*>(static_cast<KivExtractableI*>(element("st")));
  const KivInt n = cp_._getNumberOfSegments(st);
  std::string expected = schedulingNumber(n) + " ";
  // Unlike the cumul test, this one compares from segment 0 on, start included, because the first
  // segment of the state function may begin at the smallest time.
  for (KivInt i = 0; i < n; ++i)
    expected +=
        (cp_._getSegmentStart(st, i) == KivIntervalMin ? "min" : schedulingNumber(cp_._getSegmentStart(st, i))) + "," +
        schedulingNumber(cp_._getSegmentValue(st, i)) + ";";
  EXPECT_EQ(after(out, "segments"), expected) << out;
  // Checked on the solver's side first, so that the "true" expected from the script is known to
  // mean the largest interval time.
  ASSERT_EQ(cp_._getSegmentEnd(st, n - 1), KivIntervalMax);
  EXPECT_EQ(after(out, "lastEnd"), "true") << out;
  // The states at the two starts follow from the constraints. The state at time 0 does not: v[1]
  // starts at 1 or later, but v[2] may already cover 0, so the solver is asked.
  EXPECT_EQ(after(out, "at"), "2 5 " + schedulingNumber(cp_._getValue(st, 0))) << out;
}

TEST_F(ScriptSchedulingTest, IntervalsPrintTheirSolutionTupleOrTheDefaultText) {
  names_ = true;
  // t[2] is forced before t[1], so the position in the sequence and the declared position differ
  // in each tuple, and a printer that mixed them up would be noticed.
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval a in 0..20 size 4;\n"
      "dvar interval t[i in 1..2] size i;\n"
      "dvar sequence q in t;\n"
      "execute {\n  writeln(\"before \", a, \" \", q);\n}\n"
      "subject to { startOf(a) == 3; noOverlap(q); endBeforeStart(t[2], t[1]); startOf(t[2]) == 0; }\n"
      "execute {\n  writeln(\"after \", a);\n  writeln(\"order \", q);\n}\n");
  ASSERT_TRUE(solved_) << out;
  // The first block runs during generation, when there is no solution yet, and printing must then
  // fall back to the class name.
  EXPECT_EQ(after(out, "before"), "[a KivIntervalVar] [a KivIntervalSequenceVar]") << out;
  // <present, start, end, size>
  EXPECT_EQ(after(out, "after"), "<1 3 7 4>") << out;
  // <name, position, declared position, type, start, end, size> in the order of the sequence.
  // t[2] first from 0 to 2, then t[1] from 2 to 3.
  EXPECT_EQ(after(out, "order"), "{<\"t[2]\" 0 1 0 0 2 2> <\"t[1]\" 1 0 1 2 3 1>}") << out;
}

TEST_F(ScriptSchedulingTest, AnIntervalHeldPastItsModelPrintsAsDeleted) {
  // The inner model is written to disk because the script creates it from a path. The main script
  // then generates, solves and ends it with its own solver, and the result does not depend on cp_.
  const std::string sub = write("sub.mod", "using CP;\ndvar interval a size 2;\nsubject to { startOf(a) >= 1; }\n");
  const std::string out =
      runMain(makeCpModel("using CP;\ndvar int y in 0..1;\nmain {\n"
                          "  var source = new KivQelModelSource(\"" +
                          sub +
                          "\");\n"
                          "  var def = new KivQelModelDefinition(source);\n"
                          "  var solver = new KivCP();\n  var m = new KivQelModel(def, solver);\n"
                          "  m.generate();\n"
                          "  var a = m.a;\n"
                          "  writeln(\"unsolved \", a);\n"
                          "  writeln(\"solved \", solver.solve());\n"
                          "  writeln(\"start \", a.start);\n"
                          "  m.end();\n"
                          "  writeln(\"ended \", a);\n"
                          "  a.start;\n"
                          "}\n"));
  EXPECT_NE(out.find("unsolved [a KivIntervalVar]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("solved true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("start 1\n"), std::string::npos) << out;
  // Printing an interval whose model has ended is allowed and gives a text of its own. Reading a
  // property of it raises the error checked next, which is why a.start is the last statement of
  // the script.
  EXPECT_NE(out.find("ended [a deleted KivIntervalVar]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("reference to a deleted object"), std::string::npos) << out;
}

TEST_F(ScriptSchedulingTest, PiecewiseFunctionsAreCalledWithOneNumber) {
  // Slope 1 up to 2, slope 3 after, through (0, 0): f(3) = 2 + 3, f(-1) = -1, f(2.5) = 3.5.
  struct Case {
    const char* call;
    const char* expected;
  };
  // The newline keeps "value 5" from matching a longer number. g is 4 up to 0 and 7 after, so g(1)
  // is 7. Two arguments and none are both refused, with a message about the function.
  const Case cases[] = {
      {"f(3)", "value 5\n"}, {"f(-1)", "value -1\n"},  {"f(2.5)", "value 3.5\n"},
      {"g(1)", "value 7\n"}, {"f(3, 4)", "Function "}, {"f()", "Function "},
  };
  // The block runs after the solve, or before it (during generation).
  for (bool before : {true, false}) {
    for (const Case& c : cases) {
      const std::string block = "execute {\n  writeln(\"value \", " + std::string(c.call) + ");\n}\n";
      const std::string constraints = "subject to { x == 1; }\n";
      // The place of the block decides when it runs: ahead of the constraints it is part of
      // generation, behind them it waits for the solution. The functions do not depend on the
      // solution, so both places must give the same results.
      const std::string out = runCp(
          "using CP;\npwlFunction f = piecewise{ 1 -> 2; 3 }(0, 0);\n"
          "stepFunction g = stepwise{ 4 -> 0; 7 };\n"
          "dvar int x in 0..1;\n" +
          (before ? block + constraints : constraints + block));
      ASSERT_TRUE(solved_) << out;
      EXPECT_NE(out.find(c.expected), std::string::npos) << c.call << (before ? " before" : " after") << "\n" << out;
    }
  }
}

TEST_F(ScriptSchedulingTest, PiecewiseFunctionsConvertOnlyToTheirOwnKind) {
  const std::string out = runCp(
      "using CP;\npwlFunction f = piecewise{ 1 -> 2; 3 }(0, 0);\nstepFunction g = stepwise{ 4 -> 0; 7 };\n"
      "dvar int x in 0..1;\nsubject to { x == 1; }\n",
      false);
  // The model is generated but not solved, as the functions are complete without a solution. An
  // exception during generation would leave nothing to wrap, so the test stops here.
  ASSERT_EQ(out.find("[raised]"), std::string::npos) << out;
  KivQelModelI* model = models_.back();
  KivQelScriptContext* context = &model->getScripting()->getContext();
  struct Case {
    const char* element;
    const KivQelType* expected;
    WuxStatus status;
    const KivQelType* type;
  };
  // A kind that is asked for must match. With no expected kind, g comes back as a pwlFunction
  // although it is a step function, so a caller that needs the step type has to ask for it.
  const Case cases[] = {
      {"f", &KivQelTypePwlFunction, WUX_STAT_OK, &KivQelTypePwlFunction},
      {"f", &KivQelTypeStepFunction, WUX_STAT_NOT_FOUND, nullptr},
      {"f", nullptr, WUX_STAT_OK, &KivQelTypePwlFunction},
      {"g", &KivQelTypePwlFunction, WUX_STAT_NOT_FOUND, nullptr},
      {"g", &KivQelTypeStepFunction, WUX_STAT_OK, &KivQelTypeStepFunction},
      {"g", nullptr, WUX_STAT_OK, &KivQelTypePwlFunction},
  };
  for (const Case& c : cases) {
    WuxHValuePtr value;
    ASSERT_EQ(
        context->findClass(KivQelScriptNames::PiecewiseFunction)->wrapObject(context, element(c.element), model, value),
        WUX_STAT_OK);
    KivQelValue out;
    EXPECT_EQ(KivQelScriptToQelValue(context, value, c.expected, out), c.status) << c.element;
    // A refused conversion is judged by its status alone; the type and object are looked at only
    // after success.
    if (c.status == WUX_STAT_OK) {
      EXPECT_EQ(out.getType(), c.type) << c.element;
      // The converted value refers to the very object in the element table, not to a copy.
      EXPECT_EQ(out.getObject(), element(c.element)) << c.element;
    }
  }
}

// Cumul and state functions print their solution as step functions once there is one: the
// function under a level constraint (which presolve wraps into a function object) and the state
// function, against the segments the same script reads; before any solve, the default text.
TEST_F(ScriptSchedulingTest, FunctionsPrintTheirSolutionAsStepFunctions) {
  // Both start times are fixed, so the cumul function has one possible profile. The loop reads f
  // and then st through the same methods and prints them as segments0 and segments1.
  const char* const model =
      "using CP;\n"
      "dvar interval w[i in 1..2] size 2 + i;\n"
      "cumulFunction f = pulse(w[1], 2) + pulse(w[2], 3);\n"
      "stateFunction st;\n"
      "subject to { startOf(w[1]) == 1; startOf(w[2]) == 5; f <= 5; alwaysEqual(st, w[1], 1); }\n"
      "execute {\n"
      "  writeln(\"cumul \", f);\n"
      "  writeln(\"state \", st);\n"
      "  for (var k = 0; k < 2; k++) {\n"
      "    var g = k == 0 ? f : st;\n"
      "    var n = g.getNumberOfSegments();\n"
      "    var s = \"\";\n"
      "    for (var i = 0; i < n; i++) s = s + g.getSegmentValue(i) + (i + 1 < n ? \" \" + g.getSegmentEnd(i) : \"\") "
      "+ \" \";\n"
      "    writeln(\"segments\" + k + \" \", s);\n"
      "  }\n"
      "}\n";
  // Before any solve: the framework's default text.
  const std::string early = runCp(
      "using CP;\ndvar interval w size 3;\ncumulFunction f = pulse(w, 2);\nstateFunction st;\n"
      "execute { writeln(\"early \", f, \" \", st); }\nsubject to { f <= 4; alwaysEqual(st, w, 1); }\n",
      false);
  EXPECT_EQ(after(early, "early"), "[a KivCumulFunctionExpr] [a KivStateFunctionExpr]") << early;
  const std::string out = runCp(model);
  ASSERT_TRUE(solved_) << out;
  // The printer's form of a step function from the values and ends read by the script.
  auto stepwise = [](const std::string& segments) {
    std::istringstream in(segments);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::string text = "stepwise{ ";
    // The words alternate between a value and the end of its segment, and the last value has no
    // end. The text "0 1 2 4 0" becomes "stepwise{ 0 -> 1; 2 -> 4; 0 }".
    for (std::size_t i = 0; i < words.size(); ++i)
      text += words[i] + (i % 2 == 0 ? (i + 1 < words.size() ? " -> " : "") : "; ");
    return text + " }";
  };
  // w[1] runs from 1 to 4 with height 2 and w[2] from 5 to 9 with height 3. Pinning the numbers
  // read by the script keeps the next comparison from passing on two equal but wrong texts.
  EXPECT_EQ(after(out, "segments0"), "0 1 2 4 0 5 3 9 0 ") << out;
  EXPECT_EQ(after(out, "cumul"), stepwise(after(out, "segments0"))) << out;
  EXPECT_EQ(after(out, "state"), stepwise(after(out, "segments1"))) << out;
}

}  // namespace

namespace {

// Calls the script function of the name, as the last run defined it, and answers its result.
WuxHValuePtr schedulingScriptCall(KivQelSettingsI* settings, const char* name) {
  WuxVM* vm = settings->getVm();
  WuxHValuePtr symbol;
  vm->makeSymbol(name, symbol);
  WuxHValuePtr function;
  // A function declared in an execute block is found as a property of the VM's global object.
  // EXPECT is used because an ASSERT macro returns without a value and does not compile in a
  // function that has a result.
  EXPECT_EQ(vm->getGlobalObject()->getNamedProperty(symbol.as<WuxHSymbol>(), function), WUX_STAT_OK) << name;
  WuxHValuePtr result;
  EXPECT_EQ(function->call(vm->undefinedValue(), 0, nullptr, result), WUX_STAT_OK) << name;
  return result;
}

}  // namespace

// Scheduling objects that script functions hand back become tagged values of their extractables,
// tagged by kind; values that wrap no extractable are not convertible.
TEST_F(ScriptSchedulingTest, ScriptValuesBecomeTaggedValuesOfTheirObjects) {
  // The block runs during generation and only defines the functions. The test calls them
  // afterwards, so the values they return must still reach the model's objects.
  const std::string out = runCp(
      "using CP;\n"
      "dvar interval a size 2;\n"
      "dvar interval t[i in 1..2] size i;\n"
      "dvar sequence q in t;\n"
      "cumulFunction c = pulse(a, 1);\n"
      "stateFunction st;\n"
      "pwlFunction f = piecewise{ 1 -> 2; 3 }(0, 0);\n"
      "dvar int x in 0..1;\n"
      "execute {\n  function keptA() { return a; }\n  function keptQ() { return q; }\n"
      "  function keptC() { return c; }\n  function keptSt() { return st; }\n  function keptF() { return f; }\n"
      "  function keptN() { return 3; }\n}\n"
      "subject to { x == 1; alwaysEqual(st, a, 1); }\n",
      false);
  ASSERT_EQ(out.find("[raised]"), std::string::npos) << out;
  // The tag is the classifier's for the object's class: an interval variable is tagged as one;
  // the other objects are instances of derived classes, which the classifier, testing exact
  // classes, tags as plain modelling objects.
  struct Case {
    const char* global;
    const char* element;
  };
  const Case cases[] = {{"keptA", "a"}, {"keptQ", "q"}, {"keptC", "c"}, {"keptSt", "st"}, {"keptF", "f"}};
  for (const Case& c : cases) {
    KivQelObject tagged;
    ASSERT_EQ(KivQelScriptToQelObject(schedulingScriptCall(settings(), c.global), tagged), WUX_STAT_OK) << c.global;
    auto* object = static_cast<KivExtractableI*>(element(c.element));
    EXPECT_EQ(tagged.getPointer(), object) << c.global;
    // The expected tag comes from building a KivQelObject straight from the pointer, so the route
    // through the script must classify an object just as the direct one does.
    EXPECT_EQ(tagged.getTag(), KivQelObject(object).getTag()) << c.global;
    EXPECT_NE(tagged.getTag() & KivTagObject, 0) << c.global;
  }
  KivQelObject interval;
  ASSERT_EQ(KivQelScriptToQelObject(schedulingScriptCall(settings(), "keptA"), interval), WUX_STAT_OK);
  EXPECT_EQ(interval.getTag(), KivTagIntervalVarExpr);
  // Starts as an integer so that the check after the refusal can see whether the failed conversion
  // changed its tag.
  KivQelObject untouched(static_cast<KivInt>(4));
  EXPECT_EQ(KivQelScriptToQelObject(schedulingScriptCall(settings(), "keptN"), untouched), WUX_STAT_NOT_FOUND);
  EXPECT_EQ(untouched.getTag(), KivTagInt);
}
