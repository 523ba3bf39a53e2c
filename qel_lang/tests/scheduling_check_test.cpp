// Scheduling models with cumul and state functions pass the type checker; the calls that need data
// where a decision expression is given, or a function of the wrong kind, are refused.
#include <gtest/gtest.h>

#include <string>

#include "kivqel/model_definition.h"
#include "qel_tree_dump.h"

namespace {

// Builds the model from its text, compiles its definition and returns the diagnostics, followed by
// the message of a KivException that escaped the compilation. An empty result means neither was
// produced; ok carries the separate answer of compile().
std::string checked(const std::string& text, bool& ok) {
  qeltest::ParsedModel model(text);
  // Reset before the compilation, so that a throw leaves false and not the value the caller passed
  // in.
  ok = false;
  std::string escaped;
  // Only compile() is covered: an exception from the parsing above, or one that is not a
  // KivException, goes through to the test.
  try {
    ok = model.definition()->compile();
  } catch (const KivException& e) {
    escaped = e.getMessage();
  }
  return model.diagnostics() + escaped;
}

// A resource-constrained project: renewable resources as pulses bounded by their capacity, a
// stock consumed at the tasks' starts, precedences.
const char* const ProjectModel =
    "using CP;\n"
    "range Tasks = 1..4; range Res = 1..2;\n"
    "int Capacity[Res] = [3, 2];\n"
    "int Dur[Tasks] = [2, 3, 1, 4];\n"
    "int Demand[Tasks][Res] = [[1, 0], [2, 1], [1, 2], [0, 1]];\n"
    "tuple Prec { int before; int after; }\n"
    "{Prec} Precs = {<1, 2>, <1, 3>, <3, 4>};\n"
    "dvar interval itvs[t in Tasks] size Dur[t];\n"
    "cumulFunction usage[r in Res] = sum(t in Tasks : Demand[t][r] > 0) pulse(itvs[t], Demand[t][r]);\n"
    "cumulFunction stock = step(0, 5) - sum(t in Tasks) stepAtStart(itvs[t], 1) + stepAtEnd(itvs[4], 1, 2);\n"
    "dexpr int h = heightAtStart(itvs[2], usage[1]) + heightAtEnd(itvs[2], stock, 7);\n"
    "minimize max(t in Tasks) endOf(itvs[t]);\n"
    "subject to {\n"
    "  forall(r in Res) usage[r] <= Capacity[r];\n"
    "  forall(p in Precs) endBeforeStart(itvs[p.before], itvs[p.after]);\n"
    "  alwaysIn(usage[1], 0, 10, 0, 3);\n"
    "  alwaysIn(stock, itvs[1], 1, 5);\n"
    "  stock >= 0;\n"
    "  0 <= stock;\n"
    "  2 <= usage[2] + pulse(0, 1, 2) <= 4;\n"
    "  -usage[1] >= -3;\n"
    "}\n";

// A machine with a state function over a transition table.
const char* const StateModel =
    "using CP;\n"
    "tuple triplet { int s1; int s2; int d; }\n"
    "{triplet} Transitions = {<0, 1, 2>, <1, 0, 2>};\n"
    "dvar interval a[1..3] size 2;\n"
    "stateFunction oven with Transitions;\n"
    "subject to {\n"
    "  alwaysEqual(oven, a[1], 0);\n"
    "  alwaysConstant(oven, a[2]);\n"
    "  alwaysNoState(oven, 0, 1);\n"
    "  alwaysIn(oven, a[3], 0, 1);\n"
    "  alwaysEqual(oven, 0, 10, 1, 1, 1);\n"
    "  overlapLength(a[1], a[2]) <= 1;\n"
    "  overlapLength(a[3], 0, 4, 1) >= 0;\n"
    "}\n";

// Each model must pass on both counts: no text at all, whether diagnostic or exception, and a true
// result from compile().
TEST(SchedulingCheckTest, ProjectAndStateModelsCheckClean) {
  for (const char* text : {ProjectModel, StateModel}) {
    SCOPED_TRACE(text);
    bool ok = false;
    EXPECT_EQ(checked(text, ok), "");
    EXPECT_TRUE(ok);
  }
}

// Refusals are compared by their whole text, so a second diagnostic or an escaped exception
// message would also fail the case.
TEST(SchedulingCheckTest, DataArgumentsAndFunctionKindsAreChecked) {
  // The shared declarations take exactly the first line of the model: they end with the only
  // newline, so each case's text starts at 2:1. Another newline here would shift the positions in
  // all the expected diagnostics.
  const char* const Head =
      "using CP; dvar int x in 0..5; dvar interval a size 2; stateFunction s; stepFunction g = stepwise{ 0 -> 3; 1 "
      "};\n";
  struct Case {
    const char* text;
    // Columns count from 1 and the end is one past the call. In the first case "cumulFunction f =
    // " takes 18 characters, so the call starts at 19; its 14 characters fill 19 to 32, which is
    // reported as 19-33.
    const char* diagnostics;
  } cases[] = {
      {"cumulFunction f = pulse(x, 3, 1);",
       "*** ERROR[GENERATE_028] at 2:19-33 m.mod: Function pulse(int,int,int):cumulFunction cannot take arguments of "
       "types dvar int, int, int.\n"},
      {"subject to { alwaysConstant(s, x, 5); }",
       "*** ERROR[GENERATE_028] at 2:14-37 m.mod: Function alwaysConstant(stateFunction,int,int):boolean cannot take "
       "arguments of types stateFunction, dvar int, int.\n"},
      // The type is accepted; the engine's context refuses it.
      {"subject to { alwaysNoState(s, x, 5); }",
       "*** ERROR[GENERATE_022] at 2:14-36 m.mod: Function alwaysNoState(stateFunction,dvar int,int) is not available "
       "in context CP.\n"},
      {"subject to { alwaysIn(s, 0, 5, x, 2); }",
       "*** ERROR[GENERATE_028] at 2:14-37 m.mod: Function alwaysIn(userFunction,int,int,int,int):boolean cannot take "
       "arguments of types stateFunction, int, int, dvar int, int.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool ok = false;
    EXPECT_EQ(checked(std::string(Head) + c.text, ok), c.diagnostics);
  }
}

}  // namespace
