// Models whose aggregates fail while they are generated: the failure is reported once, by its own
// class, followed by the objects that cannot be extracted, and the statement around it fails.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/operators.h"
#include "kiv/variables.h"
#include "kivqel/location.h"

#include "script_test_support.h"

namespace {

// Adds line splitting to the script fixture, which runs model text and collects what is written.
class AggregateFailureTest : public KivQelScriptTest {
protected:
  // The lines written while the model is generated (solving is not asked for).
  std::vector<std::string> generateLines(const std::string& text) {
    std::istringstream in(run(text, false));
    std::vector<std::string> lines;
    // getline drops the line ends, and a final newline does not add an empty line: "a\nb\n" gives
    // two entries.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// The data every model reads: a[4] is out of range.
const std::string Data = "int a[1..3] = [1, 2, 3];\n";

// One model with the complete output expected from it, in order. The name only marks the case in a
// failure message.
struct Case {
  const char* name;
  std::string model;
  // Expected lines; one ending in "..." is matched as a prefix.
  std::vector<std::string> lines;
};

// Each model hits a bad index or a zero divisor inside a different construct. Comparing the whole
// output shows both the order of the reports and that none is repeated, for instance once per
// enclosing expression.
TEST_F(AggregateFailureTest, EachFailureIsReportedOnceAndItsStatementFails) {
  // Starts with a space because it is appended directly to "cannot extract". Products are printed
  // without the spaces the model has around the operator.
  const std::string body = " a[j]*x[j].";
  const std::string comprehension = " j in 1..4.";
  const Case cases[] = {
      {"data element evaluated by the evaluator",
       Data + "int s = sum(j in 1..4) a[j];\ndvar float+ x;\nminimize x;\nsubject to { x >= s; }\n",
       {"*** ERROR[GENERATE_102]: Index out of bounds for a: 4.", "*** ERROR[GENERATE_103]: QEL cannot extract a[j].",
        "*** ERROR[GENERATE_103]: QEL cannot extract" + comprehension,
        "*** ERROR[GENERATE_209] at 2:9-28 m.mod: Cannot initialise element \"s\".",
        "*** ERROR[GENERATE_200] at 5:14-21 m.mod: Element \"s\" is not defined.",
        "*** ERROR[GENERATE_101] at 5:14-21 m.mod: Constraint is always false.",
        "[raised] The model cannot be generated."}},
      {"division by zero in a data element's aggregate",
       "int s = sum(i in 0..2) 6 div i;\ndvar float+ x;\nminimize x;\nsubject to { x >= s; }\n",
       {"*** ERROR[GENERATE_108]: Division by zero: 0 / 0.", "*** ERROR[GENERATE_103]: QEL cannot extract 6 div i.",
        "*** ERROR[GENERATE_103]: QEL cannot extract i in 0..2.",
        "*** ERROR[GENERATE_209] at 1:9-31 m.mod: Cannot initialise element \"s\".",
        "*** ERROR[GENERATE_200] at 4:14-21 m.mod: Element \"s\" is not defined.",
        "*** ERROR[GENERATE_101] at 4:14-21 m.mod: Constraint is always false.",
        "[raised] The model cannot be generated."}},
      {"division by zero in a data element",
       "int u = 6 div 0;\ndvar float+ x;\nminimize x;\nsubject to { x >= u; }\n",
       {"*** ERROR[GENERATE_108] at 1:9-16 m.mod: Division by zero: ? / 0.",
        "*** ERROR[GENERATE_103]: QEL cannot extract 6 div 0.",
        "*** ERROR[GENERATE_209] at 1:9-16 m.mod: Cannot initialise element \"u\".",
        "*** ERROR[GENERATE_200] at 4:14-21 m.mod: Element \"u\" is not defined.",
        "*** ERROR[GENERATE_101] at 4:14-21 m.mod: Constraint is always false.",
        "[raised] The model cannot be generated."}},
      {"constraint extracted by the solver object",
       Data + "dvar float+ x[1..4];\nminimize sum(i in 1..4) x[i];\n"
              "subject to {\n  sum(j in 1..4) a[j] * x[j] <= 5;\n  x[1] >= 1;\n}\n",
       {"*** ERROR[GENERATE_102]: Index out of bounds for a: 4.",
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + body,
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + comprehension,
        "*** ERROR[GENERATE_103] at 5:3-35 m.mod: SORVO(default) cannot extract sum(j in 1..4) a[j]*x[j] <= 5.",
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract sum(j in 1..4) a[j]*x[j].",
        "[raised] The model cannot be generated."}},
      {"objective extracted by the solver object",
       Data + "dvar float+ x[1..4];\nminimize sum(j in 1..4) a[j] * x[j];\nsubject to { x[1] >= 1; }\n",
       {"*** ERROR[GENERATE_102]: Index out of bounds for a: 4.",
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + body,
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + comprehension,
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract minimize sum(j in 1..4) a[j]*x[j].",
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract sum(j in 1..4) a[j]*x[j].",
        "[raised] The model cannot be generated."}},
      {"expression expanded by the expander",
       Data + "dvar float+ x[1..4];\ndexpr float total = sum(j in 1..4) a[j] * x[j];\n"
              "execute { var items = total._expandable.expand; writeln(\"items \", items); }\n"
              "minimize sum(i in 1..4) x[i];\n",
       {"*** WARNING[GENERATE_102]: Index out of bounds for a: 4.",
        "*** WARNING[GENERATE_103]: QEL cannot extract" + body,
        "*** WARNING[GENERATE_103]: QEL cannot extract" + comprehension,
        "*** ERROR[GENERATE_103]: QEL cannot extract total.", "[raised] The model cannot be generated."}},
      {"forall constraint extracted by the solver object",
       Data + "dvar float+ x[1..4];\nminimize sum(i in 1..4) x[i];\n"
              "subject to {\n  forall(i in 1..3) sum(j in 1..4) a[j] * x[j] <= 5 + i;\n}\n",
       {"*** ERROR[GENERATE_102]: Index out of bounds for a: 4.",
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + body,
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract" + comprehension,
        "*** ERROR[GENERATE_103]: SORVO(default) cannot extract sum(j in 1..4) a[j]*x[j] <= i+5.",
        "[raised] The model cannot be generated."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = generateLines(c.model);
    // The full output is joined again so that a failed check shows all lines and not just the one
    // that differs.
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    // Must stop the test on a mismatch, since the loop below indexes the expected lines with the
    // positions of the actual ones.
    ASSERT_EQ(lines.size(), c.lines.size()) << all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& expected = c.lines[i];
      // The length is tested first: for a text shorter than three characters the unsigned
      // subtraction would wrap and compare would throw.
      const bool prefix = expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0;
      // An expected "QEL cannot..." is cut to "QEL cannot". Calling rfind with position 0 tests
      // only the start of the line, so a match further on does not count.
      if (prefix)
        EXPECT_EQ(lines[i].rfind(expected.substr(0, expected.size() - 3), 0), 0u) << all;
      else
        EXPECT_EQ(lines[i], expected) << all;
    }
    // Besides the text, the state must agree: the model just run is not generated and the handler
    // remembers that errors occurred.
    EXPECT_FALSE(models_.back()->isGenerated());
    EXPECT_FALSE(handler_->ok());
  }
}

// The same models with data for every index generate without a word.
TEST_F(AggregateFailureTest, TheSameModelsWithEnoughDataGenerateQuietly) {
  // The array now covers 1..4, the range of j in the models, so that the missing element is the
  // only cause left for the failures in the test above.
  const std::string data = "int a[1..4] = [1, 2, 3, 4];\n";
  const std::string models[] = {
      data + "int s = sum(j in 1..4) a[j];\ndvar float+ x;\nminimize x;\nsubject to { x >= s; }\n",
      data + "dvar float+ x[1..4];\nminimize sum(i in 1..4) x[i];\nsubject to { sum(j in 1..4) a[j] * x[j] <= 5; }\n",
      data +
          "dvar float+ x[1..4];\nminimize sum(i in 1..4) x[i];\n"
          "subject to { forall(i in 1..3) sum(j in 1..4) a[j] * x[j] <= 5 + i; }\n",
      data + "dvar float+ x[1..4];\nminimize sum(j in 1..4) a[j] * x[j];\nsubject to { x[1] >= 1; }\n",
  };
  for (const std::string& model : models) {
    // Empty output is the whole check on the messages: a stray warning would fail it too.
    EXPECT_EQ(run(model, false), "") << model;
    EXPECT_TRUE(models_.back()->isGenerated()) << model;
  }
}

// A model whose extraction fails leaves the solver object empty: the next model generated on it
// solves with its own rows and objective.
TEST_F(AggregateFailureTest, TheSolverTakesAValidModelAfterAFailedExtraction) {
  // At the optimum y[2] = 1 and y[1] = 3, which gives 2 * 3 + 3 * 1 = 9. Two constraints and two
  // variables account for the two rows and two columns checked below.
  const std::string valid =
      "dvar float+ y[1..2];\nminimize 2 * y[1] + 3 * y[2];\n"
      "subject to { y[1] + y[2] >= 4; y[2] >= 1; }\n";
  // Each model mixes linear parts with a term of degree three that the solver object cannot
  // extract. In the first two a valid constraint stands before the cubic one, so there is a row
  // that could be left behind.
  const struct {
    const char* name;
    std::string model;
  } cases[] = {
      {"cubic forall instance",
       "dvar float+ x[1..3];\nminimize sum(i in 1..3) x[i];\n"
       "subject to { x[1] >= 1; forall(i in 1..3) x[i] * x[i] * x[i] <= 5; }\n"},
      {"cubic constraint",
       "dvar float+ x[1..3];\nminimize sum(i in 1..3) x[i];\n"
       "subject to { x[2] >= 1; x[1] * x[1] * x[1] <= 5; }\n"},
      {"cubic objective",
       "dvar float+ x[1..3];\nminimize x[1] * x[1] * x[1] + x[2];\nsubject to { x[1] + x[2] >= 1; }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Generates only; the failure comes from extraction, before any solving.
    const std::string failed = run(c.model, false);
    // The output must begin with the extraction error, so nothing may be reported ahead of it.
    EXPECT_EQ(failed.rfind("*** ERROR[GENERATE_103]", 0), 0u) << failed;
    EXPECT_NE(failed.find("SORVO(default) cannot extract"), std::string::npos) << failed;
    EXPECT_TRUE(failed.ends_with("[raised] The model cannot be generated.\n")) << failed;
    EXPECT_FALSE(models_.back()->isGenerated());
    // Nothing of the failed model stays in the solver object.
    EXPECT_EQ(sorvo_.getImpl()->getNrows(), 0);
    EXPECT_EQ(sorvo_.getImpl()->getNcols(), 0);
    // Here the default for solving applies, unlike the call above, because the objective value is
    // read afterwards. The same solver object is used again on purpose.
    const std::string text = run(valid);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(models_.back()->isGenerated());
    // Rows or columns left from the cubic model would raise these counts, and a leftover objective
    // would change the value checked below.
    EXPECT_EQ(sorvo_.getImpl()->getNrows(), 2);
    EXPECT_EQ(sorvo_.getImpl()->getNcols(), 2);
    EXPECT_DOUBLE_EQ(sorvo_.getObjValue(), 9.0);
  }
}

// Runs a failing piece of work under the handler, at a location of its own.
class FailingAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  // The function is moved in and kept, while the location is only borrowed and must outlive the
  // action.
  FailingAction(KivEnvI* env, std::function<void()> fail, const KivQelLocationI* location)
      : TryCatchAction(env), fail_(std::move(fail)), location_(location) {}
  // Whatever the function throws leaves through here, to be caught by the handler that runs the
  // action.
  void execute() override { fail_(); }
  // Gives the handler a place to report when the failing expression has none of its own.
  const KivQelLocationI* getLocation() const override { return location_; }

private:
  std::function<void()> fail_;
  const KivQelLocationI* location_;
};

// An invalid expression is reported by its reason: the values, at the expression (else where the
// work was), then the expression as not extractable; reasons without an expression at no location
// and alone. The work fails and nothing passes on.
TEST_F(AggregateFailureTest, InvalidExpressionsAreReportedByTheirReason) {
  KivEnvI* env = env_.getImpl();
  KivQelErrorHandlerI* handler = settings()->getErrorHandler();
  const KivQelLocationI* work = KivQelMakeLocation(env, 7, 1, 7, 9, "w.mod");
  KivIntVar x(env_, 0, 10, "x");
  // Made directly in C++ and not from model text, so located reports are expected at the work's
  // location.
  KivIntExprArg expression = x + 1;
  // A row pairs the reason of the exception with the code and text it must produce. The values are
  // always 3 and 4 in that order, but a message may use them in another: for kind 6 the text is
  // "Value 4 is not in set 3.". Kinds 13 and -1 expect the same general message as kind 4.
  struct Case {
    std::int32_t kind;
    const char* code;
    bool located;  // at the work's location and followed by the expression
    const char* text;
  } cases[] = {
      {0, "GENERATE_109", true, "Modulo by zero: 3 mod 4."},
      {1, "GENERATE_108", true, "Division by zero: 3 / 4."},
      {2, "GENERATE_110", true, "Power of a negative number: 3 ^ 4."},
      {3, "GENERATE_111", true, "Logarithm of a number that is not positive: 3 (4)."},
      {4, "GENERATE_112", false, "Invalid expression: 3 4."},
      {6, "GENERATE_120", false, "Value 4 is not in set 3."},
      {7, "GENERATE_127", true, "Empty collection: 3."},
      {8, "GENERATE_132", true, "Empty range: 3..4."},
      {9, "GENERATE_131", true, "Interval value out of range: 3 4."},
      {10, "GENERATE_130", true, "Negative value for a cumul function: 3 4."},
      {11, "GENERATE_128", true, "The value 3 is not a number."},
      {12, "GENERATE_133", true, "Invalid domain: 3 4."},
      {13, "GENERATE_112", false, "Invalid expression: 3 4."},
      {-1, "GENERATE_112", false, "Invalid expression: 3 4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The stream is shared by all rows, so it is emptied first; otherwise the line count would
    // include earlier reports.
    out_.str("");
    // Captures by reference, which holds because the action is run inside the loop body, while
    // expression and c still exist.
    auto fail = [&] {
      throw KivInvalidExpression(expression.getImpl(), KivQelObject(KivInt{3}), KivQelObject(KivInt{4}), c.kind);
    };
    // A false result says that the work failed. The exception must not come out of tryCatch, or
    // the test would end here.
    EXPECT_FALSE(handler->tryCatch(new (env) FailingAction(env, fail, work)));
    // The parentheses around the conditional are needed, as + binds more tightly than ?: and would
    // otherwise become part of its condition.
    std::string expected =
        std::string("*** ERROR[") + c.code + "]" + (c.located ? " at 7:1-9 w.mod" : "") + ": " + c.text + "\n";
    // Only the start of the second line is given; the printed form of the expression after it is
    // left open.
    if (c.located) expected += "*** ERROR[GENERATE_103]: QEL cannot extract ";
    const std::string text = out_.str();
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    // The prefix check alone would accept extra reports after the expected ones, so the lines are
    // counted: two with a location, one without.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.located ? 2 : 1) << text;
  }
}

}  // namespace

// With the setting "locations" on, the objects a failing aggregate names carry the place of the
// expression that made them; off (the default), only statements do.
TEST_F(AggregateFailureTest, LocationsSettingPlacesTheObjectsOfAReport) {
  // Both values are set explicitly, so neither pass depends on the default.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "locations on" : "locations off");
    out_.str("");
    // Dropped so that the next settings() call does not hand back the object from the previous
    // pass.
    settings_ = nullptr;
    // Must be set before the model is made, because expressions get their place when they are
    // created.
    settings()->getTable()->setBool(KivQelSettingLocations, on);
    KivQelModelI* model =
        makeModel(Data + "int s = sum(j in 1..4) a[j];\ndvar float+ x;\nminimize x;\nsubject to { x >= s; }\n");
    // Calling generate directly lets the exception through, so the output has no "[raised]" line
    // as it does with run.
    EXPECT_THROW(model->generate(), KivException);
    std::istringstream in(out_.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Guards the access to the second line, which is the first one to name an object; the line
    // before it gives the reason.
    ASSERT_GE(lines.size(), 2u);
    // In "int s = sum(j in 1..4) a[j];" the body a[j] covers columns 24 to 27, and the end is
    // given as one past it. The line is 2 because Data comes first.
    EXPECT_EQ(lines[1], on ? "*** ERROR[GENERATE_103] at 2:24-28 m.mod: QEL cannot extract a[j]."
                           : "*** ERROR[GENERATE_103]: QEL cannot extract a[j].");
  }
}
