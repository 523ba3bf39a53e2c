// Failure explanations of a depth-first search: the failures numbered in the log, the requested
// ones explained by the decisions of the failed path, the model constraints and the cut from the
// last solution. Every explanation is checked by enumeration: its constraints have no solution
// together, and dropping any one of them gives one.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_model.h"
#include "zovp/refiner/inference_explanation.h"
#include "zovp/search/default_search.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt InferenceExplanationParamIterationLimit = 61;
constexpr KivInt ParamWriteMode = 101;
constexpr KivInt ParamLogSearchTags = 107;
constexpr KivInt InferenceExplanationParamTimeLimit = 1012;
constexpr KivInt InferenceExplanationParamLogVerbosity = 11;
constexpr double InferenceExplanationQuiet = 20;

using InferenceExplanationAssignment = std::vector<int>;
using Predicate = std::function<bool(const InferenceExplanationAssignment&)>;

// A constraint as the log writes it, with its own evaluation.
struct Known {
  std::string text;
  Predicate holds;
};

// The log's lines that the monitor and the refiner write (the search log's lines start with a
// space, the refiner's not-run block with " ! ").
std::vector<std::string> explanationLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(" - Failure #", 0) == 0 || line.rfind(" > ", 0) == 0 || (!line.empty() && line[0] != ' '))
      lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A solver with a log, searching depth-first on one worker, and the description of its model
// that the checks of an explanation read: the constraints and the objective as the log writes them.
struct Solver {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::ostringstream log;
  KivIntVarArray x{env, 0};
  std::vector<std::pair<int, int>> domains;
  std::vector<KivSearchPhase> phases;
  std::vector<Known> constraints;
  std::string objectiveText;
  std::function<int(const InferenceExplanationAssignment&)> objective;

  Solver() {
    cp.getImpl()->setOut(log);
    cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
    cp.setParameterValue(ZovParamWorkers, 1);
  }
  ~Solver() {
    for (KivSearchPhase& p : phases) p.end();
    cp.end();
    env.end();
  }
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  void variable(int lo, int hi) {
    x.add(KivIntVar(env, lo, hi, ("x" + std::to_string(domains.size())).c_str()));
    domains.emplace_back(lo, hi);
  }
  // Smallest index first, smallest value first: a search whose path the tests know.
  void inOrder() {
    phases.push_back(KivSearchPhase(env, x, KivIntVarChooser(KivSelectSmallest(KivVarIndex(env, x))),
                                    KivIntValueChooser(KivSelectSmallest(KivValue(env)))));
    cp.getImpl()->getSearchPhases()->add(phases.back().getImpl());
  }
  // x0 in 0..2, x1 in 0..1, x1 != x0, x1 != x0 + 1, minimise (or maximise the opposite of)
  // x0 - x1: the search fails at x0 == 0, finds (1, 0), then fails three times under the cut.
  void twoDiffs(bool minimise = true) {
    variable(0, 2);
    variable(0, 1);
    inOrder();
    model.add(KivDiff(env, x[1], x[0]));
    constraints.push_back({"x1 != x0;", [](const InferenceExplanationAssignment& a) { return a[1] != a[0]; }});
    model.add(KivDiff(env, x[1], x[0] + 1));
    constraints.push_back({"x1 != x0 + 1;", [](const InferenceExplanationAssignment& a) { return a[1] != a[0] + 1; }});
    if (minimise) {
      model.add(KivMinimize(env, x[0] - x[1]));
      objectiveText = "x0 - x1";
      objective = [](const InferenceExplanationAssignment& a) { return a[0] - a[1]; };
    } else {
      model.add(KivMaximize(env, x[1] - x[0]));
      objectiveText = "x1 - x0";
      objective = [](const InferenceExplanationAssignment& a) { return a[1] - a[0]; };
    }
  }
  void searchAll() {
    cp.getImpl()->extract(model.getImpl());
    cp.startNewSearch();
    while (cp.next()) {
    }
    cp.endSearch();
  }

  // Whether some assignment of the domains satisfies every predicate.
  bool feasible(const std::vector<Predicate>& all) const {
    InferenceExplanationAssignment a;
    for (const auto& d : domains) a.push_back(d.first);
    for (;;) {
      bool ok = true;
      for (const Predicate& p : all) ok = ok && p(a);
      if (ok) return true;
      std::size_t i = 0;
      for (; i < a.size() && a[i] == domains[i].second; ++i) a[i] = domains[i].first;
      if (i == a.size()) return false;
      ++a[i];
    }
  }
  // The predicate of a written line: a model constraint, a decision xi == v or xi != v, or the
  // cut on the objective.
  Predicate parse(const std::string& line) const {
    for (const Known& k : constraints)
      if (k.text == line) return k.holds;
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(x(\d+) (==|!=) (-?\d+);)"))) {
      const std::size_t i = std::stoul(m[1]);
      const int v = std::stoi(m[3]);
      const bool equal = m[2] == "==";
      return [i, v, equal](const InferenceExplanationAssignment& a) { return (a[i] == v) == equal; };
    }
    if (!objectiveText.empty() &&
        std::regex_match(
            line, m,
            std::regex(std::regex_replace(objectiveText, std::regex(R"([+\-])"), R"(\$&)") + R"( (<=|>=) (-?\d+);)"))) {
      const int v = std::stoi(m[2]);
      const bool atMost = m[1] == "<=";
      auto f = objective;
      return [f, v, atMost](const InferenceExplanationAssignment& a) { return atMost ? f(a) <= v : f(a) >= v; };
    }
    ADD_FAILURE() << "unknown line " << line;
    return [](const InferenceExplanationAssignment&) { return true; };
  }
  // Every explanation written: its constraints have no common solution, and each one is needed.
  // Answers the number of explanations checked.
  int checkExplanations(const std::vector<std::string>& lines) const {
    int checked = 0;
    for (std::size_t at = 0; at < lines.size();) {
      if (lines[at].rfind("-- ", 0) != 0) {
        ++at;
        continue;
      }
      std::vector<Predicate> set;
      std::vector<std::string> texts;
      for (++at; at < lines.size() && lines[at].rfind(" - ", 0) != 0 && lines[at].rfind("-- ", 0) != 0; ++at)
        if (lines[at].rfind("//", 0) != 0) {
          set.push_back(parse(lines[at]));
          texts.push_back(lines[at]);
        }
      EXPECT_FALSE(feasible(set)) << joined(texts);
      for (std::size_t drop = 0; drop < set.size(); ++drop) {
        std::vector<Predicate> rest = set;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(drop));
        EXPECT_TRUE(feasible(rest)) << "without " << texts[drop] << " in\n" << joined(texts);
      }
      ++checked;
    }
    return checked;
  }
};

struct Explain : ::testing::Test, Solver {};

const std::string FirstExplanation =
    " - Failure #1\n-- Possible conflict explaining failure\n// Model constraints\nx1 != x0;\nx1 != x0 + 1;\n"
    "// Branch constraints\nx0 == 0;\n";

// Every failure explained: the first before any solution (no cut), the others with the cut from the
// solution (1, 0), the decisions of each failed node (the third fails where the cut is posted,
// under x0 != 0 alone), and the last, at the root, by nothing that propagation shows.
TEST_F(Explain, EveryFailureOfADepthFirstSearch) {
  twoDiffs(true);
  cp.setParameterValue(ParamLogSearchTags, 1);
  cp.getImpl()->explainFailure(-1);
  searchAll();
  const std::vector<std::string> lines = explanationLines(log.str());
  EXPECT_EQ(joined(lines),
            FirstExplanation +
                " - Failure #2\n-- Possible conflict explaining failure\n// Model constraints\nx1 != x0;\n"
                "// Objective improvement constraint\nx0 - x1 <= 0;\n// Branch constraints\nx0 == 1;\n"
                " - Failure #3\n-- Possible conflict explaining failure\n// Model constraints\nx1 != x0;\n"
                "// Objective improvement constraint\nx0 - x1 <= 0;\n// Branch constraints\nx0 != 0;\n"
                " - Failure #4\n > No explanation found\n");
  EXPECT_EQ(checkExplanations(lines), 3);
  // The explanations leave the solver's model as it was, and the search its optimum.
  EXPECT_EQ(cp.getImpl()->getLaModel()->countTopLevelConstraints(), 2);
  EXPECT_EQ(cp.getImpl()->getInferenceExplanation()->getFailureCount(), 4);
}

// Without objective: the first failure needs both decisions of its path and two of the three
// model constraints (x0 + x2 <= 2 holds everywhere); no cut is ever made.
TEST_F(Explain, TwoDecisionsAndNoObjective) {
  for (int i = 0; i < 3; ++i) variable(0, 1);
  inOrder();
  model.add(x[0] + x[2] <= 2);
  constraints.push_back({"x0 + x2 <= 2;", [](const InferenceExplanationAssignment& a) { return a[0] + a[2] <= 2; }});
  model.add(KivDiff(env, x[2], x[0] + x[1]));
  constraints.push_back(
      {"x2 != x0 + x1;", [](const InferenceExplanationAssignment& a) { return a[2] != a[0] + a[1]; }});
  model.add(KivDiff(env, x[2], x[0] + x[1] + 1));
  constraints.push_back(
      {"x2 != x1 + (x0 + 1);", [](const InferenceExplanationAssignment& a) { return a[2] != a[0] + a[1] + 1; }});
  cp.getImpl()->explainFailure(-1);
  searchAll();
  const std::vector<std::string> lines = explanationLines(log.str());
  const std::string text = joined(lines);
  // The next failures come back from the solutions and from the end of the tree: no subset fails
  // by propagation there.
  std::string expected =
      " - Failure #1\n-- Possible conflict explaining failure\n// Model constraints\nx2 != x0 + x1;\n"
      "x2 != x1 + (x0 + 1);\n// Branch constraints\nx0 == 0;\nx1 == 0;\n";
  for (int i = 2; i <= 6; ++i) expected += " - Failure #" + std::to_string(i) + "\n > No explanation found\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(checkExplanations(lines), 1);
}

// Maximising the opposite objective cuts from above: x1 - x0 >= 0.
TEST_F(Explain, TheCutOfAMaximisation) {
  twoDiffs(false);
  cp.getImpl()->explainFailure(-1);
  searchAll();
  const std::vector<std::string> lines = explanationLines(log.str());
  const std::string text = joined(lines);
  EXPECT_EQ(text.substr(0, FirstExplanation.size()), FirstExplanation);
  EXPECT_NE(text.find("// Objective improvement constraint\nx1 - x0 >= 0;\n"), std::string::npos) << text;
  EXPECT_EQ(checkExplanations(lines), 3);
}

// A request for failure 3 alone registers the monitor (the tags are off): every failure is
// numbered, only the third explained.
TEST_F(Explain, OnlyTheRequestedFailure) {
  twoDiffs(true);
  cp.getImpl()->explainFailure(3);
  searchAll();
  const std::vector<std::string> lines = explanationLines(log.str());
  EXPECT_EQ(joined(lines),
            " - Failure #1\n - Failure #2\n - Failure #3\n-- Possible conflict explaining failure\n"
            "// Model constraints\nx1 != x0;\n// Objective improvement constraint\nx0 - x1 <= 0;\n"
            "// Branch constraints\nx0 != 0;\n - Failure #4\n");
  EXPECT_EQ(checkExplanations(lines), 1);
}

// Tags without a request number the failures and write nothing else; the count goes on over the
// searches of the solver.
TEST_F(Explain, TagsAloneNumberTheFailures) {
  twoDiffs(true);
  cp.setParameterValue(ParamLogSearchTags, 1);
  searchAll();
  EXPECT_EQ(joined(explanationLines(log.str())), " - Failure #1\n - Failure #2\n - Failure #3\n - Failure #4\n");
  EXPECT_EQ(cp.getImpl()->getDefaultSearch()->getDecisionRecorder(), nullptr);
  log.str("");
  searchAll();
  EXPECT_EQ(joined(explanationLines(log.str())), " - Failure #5\n - Failure #6\n - Failure #7\n - Failure #8\n");
}

// Without a budget every explanation tells of the refining not run and of no explanation; with
// write mode 0 a conflict found is not written.
TEST_F(Explain, NoBudgetOrNoWriting) {
  struct Case {
    KivInt parameter;
    double value;
    std::string expected;
  };
  const std::string none = " > No explanation found\n";
  for (const Case& c : {Case{InferenceExplanationParamIterationLimit, 0, none},
                        Case{InferenceExplanationParamTimeLimit, 0, none}, Case{ParamWriteMode, 0, ""}}) {
    SCOPED_TRACE(c.parameter);
    Solver s;
    s.twoDiffs();
    s.cp.setParameterValue(c.parameter, c.value);
    s.cp.getImpl()->explainFailure(-1);
    s.searchAll();
    std::string expected;
    for (int i = 1; i <= 4; ++i) expected += " - Failure #" + std::to_string(i) + "\n" + (i < 4 ? c.expected : none);
    const std::string text = s.log.str();
    EXPECT_EQ(joined(explanationLines(text)), expected);
    std::size_t notRun = 0;
    for (std::size_t at = text.find(" ! Conflict refining not run\n"); at != std::string::npos;
         at = text.find(" ! Conflict refining not run\n", at + 1))
      ++notRun;
    EXPECT_EQ(notRun, c.expected == none ? 4u : 0u);
  }
}

// The monitor serves a single-worker depth-first search with a log only.
TEST_F(Explain, NotAttachedToOtherSearches) {
  struct Case {
    KivInt parameter;
    double value;
  };
  for (const Case& c : {Case{ZovParamSearchType, static_cast<double>(ZovRestart)},
                        Case{InferenceExplanationParamLogVerbosity, InferenceExplanationQuiet}}) {
    SCOPED_TRACE(c.parameter);
    Solver s;
    s.cp.setParameterValue(ParamLogSearchTags, 1);
    s.cp.setParameterValue(c.parameter, c.value);
    s.twoDiffs();
    s.cp.getImpl()->explainFailure(-1);
    s.cp.getImpl()->extract(s.model.getImpl());
    ASSERT_TRUE(s.cp.solve());
    EXPECT_EQ(s.cp.getValue(KivNumVar(s.x[0])) - s.cp.getValue(KivNumVar(s.x[1])), 1);
    EXPECT_EQ(s.log.str().find(" - Failure #"), std::string::npos) << s.log.str();
    EXPECT_EQ(s.cp.getImpl()->getInferenceExplanation()->getFailureCount(), 0);
  }
}

// The converter's way back from an engine variable to its La object.
TEST_F(Explain, EngineVariablesLeadBackToTheirLaObjects) {
  for (int i = 0; i < 5; ++i) variable(0, 5 + i);
  // Constraints given out of index order; x4 comes with a later extraction.
  model.add(x[3] >= 1);
  model.add(x[2] + x[0] <= 7);
  model.add(x[1] - x[2] <= 0);
  cp.getImpl()->extract(model.getImpl());
  ZovLaCPConverter* converter = cp.getImpl()->getConverter();
  auto laIndex = [&](KivInt i) { return cp.getImpl()->getLaObject(x[i].getImpl())->getIndex(); };
  for (KivInt i = 3; i >= 0; --i) {
    SCOPED_TRACE(i);
    ASSERT_NE(cp.getImpl()->getLaObject(x[i].getImpl()), nullptr);
    ZovKSRIntVarI* engine = cp.getImpl()->getIntVar(x[i].getImpl());
    ASSERT_NE(engine, nullptr);
    const std::int64_t index = converter->findIntVarIndex(engine);
    // x1 and x2 may share one engine variable: it leads back to one of them.
    if (i == 1 || i == 2)
      EXPECT_TRUE(index == laIndex(1) || index == laIndex(2)) << index;
    else
      EXPECT_EQ(index, laIndex(i));
  }
  Solver other;
  other.twoDiffs();
  other.cp.getImpl()->extract(other.model.getImpl());
  EXPECT_EQ(converter->findIntVarIndex(other.cp.getImpl()->getIntVar(other.x[0].getImpl())), -1);
  // A new extraction makes new engine variables: the table follows.
  model.add(x[4] >= 2);
  cp.getImpl()->extract(model.getImpl());
  for (KivInt i : {4, 0, 3}) EXPECT_EQ(converter->findIntVarIndex(cp.getImpl()->getIntVar(x[i].getImpl())), laIndex(i));
}

}  // namespace
