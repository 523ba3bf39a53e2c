// The search log of the CP solver: the column formats, whole logs of a satisfaction model, a
// minimisation and a root failure, the log switch, the information table and the last-decision
// record.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "kiv/solution.h"
#include "search_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/decision.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/search_log.h"

namespace {

// Builds small La models, runs them through the solver and compares what comes out with literal
// text or with counts computed separately. A test fills the model first, then hands it over with
// install or prepare, then sets further parameters and solves; prepare also removes times and
// memory amounts, so that whole logs can be compared as strings. The later tests read the same
// search through its callback, its numbered information values and the default search's
// lastDecision record. That record is shared state: reading its text resets it, and the goals of a
// running search overwrite it.
constexpr KivInt SearchLogParamMemoryDisplay = 81;
constexpr KivInt ParamOptimalityTolerance = 1001;
constexpr KivInt ParamRelativeOptimalityTolerance = 1002;
constexpr double SearchLogInf = std::numeric_limits<double>::infinity();

// Each call writes into a fresh stream, so no format flag or leftover text passes from one table
// row to the next.
template <class F>
std::string textOf(F write) {
  std::ostringstream os;
  write(os);
  return os.str();
}

// Returns a marker text when nothing is raised, so an id that is accepted by mistake fails the
// comparison with a readable value.
std::string infoError(KivCPI* solver, KivInt id) {
  try {
    solver->getInfoValue(id);
  } catch (const KivCP::Exception& e) {
    return e.getMessage();
  }
  return "<nothing raised>";
}

// A solver whose log goes to a string, without times and memory amounts, depth-first.
struct LoggedSolver : LaSolver {
  std::ostringstream log;
  // Call it once, after the model is complete, because install hands the model over. Parameters
  // set afterwards still take effect, which several tests use to override the ones chosen here.
  void prepare(KivInt period) {
    install();
    solver->setOut(log);
    // Elapsed times and memory amounts differ from run to run, so both are taken out of the log
    // before it is compared with fixed text.
    solver->setParameterValue(ZovParamTimeDisplay, ZovValueNoTime);
    solver->setParameterValue(SearchLogParamMemoryDisplay, 0);
    solver->setParameterValue(ZovParamLogPeriod, static_cast<double>(period));
    // Depth-first keeps to one sequential search, which the expected logs state in their header
    // and rely on for their branch and fail counts.
    solver->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  }
};

const std::string Separator = std::string(" ! ") + std::string(76, '-') + "\n";
// Holds for prepare(5) alone, since the period is part of the text. The lines do not follow the
// order in which prepare sets the parameters.
const std::string ChangedParameters =
    " ! LogPeriod            = 5\n ! SearchType           = DepthFirst\n ! TimeDisplay          = NoTime\n"
    " ! MemoryDisplay        = Off\n";

// ---- formats --------------------------------------------------------------------------------------

TEST(SearchLogFormats, BranchAndBestColumnsAndMemoryAmounts) {
  struct Branch {
    std::int64_t count;
    std::string text;
  };
  // The column is ten characters wide with a trailing space. Up to five digits are printed
  // exactly; beyond that the count is cut, not rounded, to the first unit that leaves at most five
  // digits: 99999999 gives 99999k, while 123456789 would give 123456k and so becomes 123M.
  for (const Branch& c :
       {Branch{0, "        0 "}, Branch{99999, "    99999 "}, Branch{100000, "     100k "},
        Branch{99999999, "   99999k "}, Branch{123456789, "     123M "}, Branch{100000000000, "     100G "}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(textOf([&](std::ostream& os) { ZovWriteBranchColumn(os, c.count); }), c.text);
  }
  struct Best {
    double value;
    std::string text;
  };
  // The text must fill exactly 13 characters. 1e15 would need 16 digits, so it takes the exponent
  // form, and the minus sign of -0.3 costs one digit of the mantissa compared with 1e-9.
  for (const Best& c :
       {Best{42, std::string(11, ' ') + "42"}, Best{-42, std::string(10, ' ') + "-42"},
        Best{12.5, std::string(9, ' ') + "12.5"}, Best{0.3, "0.30000000000"}, Best{1e-9, " 1.000000e-09"},
        Best{-0.3, " -3.00000e-01"}, Best{123456.789, "   123456.789"}, Best{1e15, " 1.000000e+15"}}) {
    SCOPED_TRACE(c.value);
    std::string text = textOf([&](std::ostream& os) { ZovWriteBestColumn(os, c.value); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 13u);
  }
  struct Memory {
    std::uint64_t bytes, reference;
    std::string text;
  };
  // The reference picks the unit and the bytes give the number, so 1500 bytes against a reference
  // of 2000000 print as 0.0 MB, not as 1.5 kB. Units are powers of 1000.
  for (const Memory& c : {Memory{999, 999, "999 bytes"}, Memory{1500, 1500, "1.5 kB"}, Memory{1500, 2000000, "0.0 MB"},
                          Memory{2500000, 2500000, "2.5 MB"}, Memory{3000000000, 3000000000, "3.0 GB"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOf([&](std::ostream& os) { os << ZovMemoryAmount{c.bytes, c.reference}; }), c.text);
  }
  // The stream's format is left as it was.
  std::ostringstream os;
  // 255 comes out as ff only if the hexadecimal flag set here survives the column written in
  // between.
  os << std::hex;
  ZovWriteBestColumn(os, 0.3);
  os << 255;
  EXPECT_EQ(os.str(), "0.30000000000ff");
}

// ---- whole logs -------------------------------------------------------------------------------------

TEST(SearchLogText, SatisfactionMinimisationAndRootFailure) {
  struct Case {
    const char* name;
    // Takes the base LaSolver, as a case adds variables and constraints and leaves the log set-up
    // to prepare.
    std::function<void(LaSolver&)> build;
    std::int64_t solutions;
    std::string text;
  };
  // With period 5, progress lines fall on branches 5, 10 and 15, and solution lines, marked with a
  // star, appear wherever a solution is found, such as branch 19. The search space is a base-2
  // logarithm: six queens with six columns each give 6 * log2(6) = 15.5. Solving the satisfaction
  // model stops at its first solution, while the ruler goes on after 12 until 11 is proved
  // optimal.
  const Case cases[] = {
      {"six queens", [](LaSolver& h) { h.queens(6); }, 1,
       Separator + " ! Satisfiability problem - 6 variables, 3 constraints\n" + ChangedParameters +
           " !  . Log search space  : 15.5 (before), 15.5 (after)\n ! Using sequential search.\n" + Separator +
           " !               Branches  Non-fixed            Branch decision\n"
           "                        5          4        F     5  = _int0\n"
           "                       10          4                 -\n"
           "                       15          4                 -\n"
           " *                     19                         0  = _int0\n" +
           Separator + " ! Search terminated normally, 1 solution found.\n ! Number of branches     : 19\n" +
           " ! Number of fails        : 8\n" + Separator},
      {"golomb ruler of five marks", [](LaSolver& h) { h.golomb(5); }, 2,
       Separator + " ! Minimization problem - 5 variables, 16 constraints\n" + ChangedParameters +
           // Presolve's propagation already narrowed the domains that the search starts from.
           " !  . Log search space  : 16.7 (before), 16.7 (after)\n ! Using sequential search.\n" + Separator +
           " !          Best Branches  Non-fixed            Branch decision\n"
           " *            12        4                        12  = _int0\n"
           "              12        5          1        F        -\n"
           "              12       10          2        F     6  = _int0\n"
           " *            11       10                         6 != _int0\n"
           "              11       15          2                 -\n"
           "              11       20          2        F     6  = _int0\n" +
           Separator + " ! Search terminated normally, 2 solutions found.\n" +
           " ! Best objective         : 11 (optimal - effective tol. is 0)\n" +
           " ! Number of branches     : 20\n ! Number of fails        : 9\n" + Separator},
      {"root failure",
       [](LaSolver& h) {
         h.free(2, 0, 1);
         // The variable ranges over 0..1, so requiring at least 2 empties its domain during root
         // propagation. The expected log therefore has one fail, no branches and no column titles.
         h.la->addObject(ZovLaGreaterOrEqual::make(h.la, h.vars[0], h.num(2)));
       },
       0,
       Separator + " ! Satisfiability problem - 1 variable, 1 constraint\n" + ChangedParameters +
           " ! Problem found infeasible at the root node \n" + Separator +
           " ! Search terminated normally, model has no solution.\n ! Number of branches     : 0\n" +
           " ! Number of fails        : 1\n" + Separator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedSolver h;
    c.build(h);
    // Must follow build, since the model is handed over here, and come before generate and solve.
    h.prepare(5);
    h.cp.solve(h.generate());
    EXPECT_EQ(h.log.str(), c.text);
    EXPECT_EQ(h.solver->getSearchLog()->getSolutionCount(), c.solutions);
    // The summary's counts are the information table's.
    EXPECT_NE(h.log.str().find(" ! Number of branches     : " +
                               std::to_string(static_cast<std::int64_t>(h.solver->getInfoValue(3))) + "\n"),
              std::string::npos);
  }
}

// A period set while the log is quiet is remembered but not in force: getLogPeriod stays at or
// below zero until verbosity returns to normal, and then gives 3, not the earlier 7.
TEST(SearchLogText, QuietWritesNothingAndKeepsThePeriod) {
  LoggedSolver h;
  h.queens(6);
  h.prepare(7);
  h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  h.solver->setParameterValue(ZovParamLogPeriod, 3);
  EXPECT_LE(h.solver->getLogPeriod(), 0);
  EXPECT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.log.str(), "");
  // With no output and no callback there is nothing to report to, so the solver keeps no log
  // object; the callback test below shows the opposite case.
  EXPECT_EQ(h.solver->getSearchLog(), nullptr);
  h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueNormal);
  EXPECT_EQ(h.solver->getLogPeriod(), 3);
  // Back on: progress lines every 3 branches, solution lines after startNewSearch and next too,
  // and the summary at endSearch counts every solution.
  h.cp.startNewSearch(h.generate());
  std::int64_t n = 0;
  while (h.cp.next()) ++n;
  h.cp.endSearch();
  EXPECT_EQ(n, countQueens(6));
  const std::string text = h.log.str();
  // The 24 characters before the 3 leave no room for a solution line's star, so this matches a
  // progress line. With the old period of 7 there would be none at branch 3.
  EXPECT_NE(text.find("                        3          "), std::string::npos);
  EXPECT_NE(text.find(" ! Search terminated normally, 4 solutions found.\n"), std::string::npos);
  std::int64_t solutionLines = 0;
  // The leading newline ties the star to the start of a line, and searching on from at + 1 avoids
  // finding the same line again.
  for (std::size_t at = text.find("\n * "); at != std::string::npos; at = text.find("\n * ", at + 1)) ++solutionLines;
  EXPECT_EQ(solutionLines, n);
}

// Counts the events it hears; raises on the event it is told to.
class SearchLogCountingCallback final : public KivCPSearchCallbackI {
public:
  // The event is used directly as an index, so it must lie in 0..2. It is counted before the
  // exception is raised, so a call that throws still shows in counts.
  void notify(KivInt event) override {
    ++counts[event];
    if (event == raiseOn) throw KivCP::Exception("callback");
  }
  std::int64_t counts[3] = {0, 0, 0};
  // -1 matches no event, so by default nothing is raised.
  KivInt raiseOn = -1;
};

// Without any output, a search callback still gets a log for the search: one event 0 for each new
// best solution, event 1 at branches no more often than its period, event 2 when the search ends.
TEST(SearchLogText, TheSearchCallbackHearsBestSolutionsBranchesAndTheEnd) {
  // Period 0 lets branch events through, while 1e9 is far longer than this search lasts and
  // suppresses them all. Events 0 and 2 must arrive the same way under both.
  for (double period : {0.0, 1e9}) {
    SCOPED_TRACE(period);
    LoggedSolver h;
    h.golomb(5);
    h.prepare(5);
    h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    SearchLogCountingCallback callback;
    h.solver->setSearchCallback(&callback, period);
    // The search is stepped by hand so that the test can look between the last next and endSearch:
    // running out of solutions must not yet send event 2.
    h.cp.startNewSearch(h.generate());
    std::int64_t solutions = 0;
    while (h.cp.next()) ++solutions;
    ASSERT_NE(h.solver->getSearchLog(), nullptr);
    EXPECT_EQ(callback.counts[2], 0);
    h.cp.endSearch();
    EXPECT_EQ(h.log.str(), "");
    // Each solution of the optimisation improves on the one before (the log above shows two).
    EXPECT_EQ(callback.counts[0], solutions);
    EXPECT_EQ(solutions, 2);
    EXPECT_EQ(callback.counts[2], 1);
    if (period == 0.0) {
      EXPECT_GT(callback.counts[1], 0);
    } else {
      EXPECT_EQ(callback.counts[1], 0);
    }
    // The callback is a local destroyed before the solver, so it is detached first and the solver
    // keeps no pointer to a dead object.
    h.solver->setSearchCallback(nullptr, 0);
  }
  // Outside a solver activity the callback hears nothing; an exception of the callback passes on.
  LoggedSolver h;
  h.queens(5);
  h.prepare(5);
  SearchLogCountingCallback callback;
  h.solver->setSearchCallback(&callback, 0);
  // Sent directly, with no search running, so the count must stay at zero.
  h.solver->notifySearchCallback(0);
  EXPECT_EQ(callback.counts[0], 0);
  callback.raiseOn = 0;
  EXPECT_THROW(h.cp.solve(h.generate()), KivCP::Exception);
  EXPECT_EQ(callback.counts[0], 1);
  callback.raiseOn = -1;
  // The same solver must be usable again after a callback's exception has broken off the previous
  // solve.
  EXPECT_TRUE(h.cp.solve(h.generate()));
  h.solver->setSearchCallback(nullptr, 0);
}

// The header tells of a starting point when the search is not depth-first.
TEST(SearchLogText, TheHeaderTellsOfTheStartingPoint) {
  for (double type : {static_cast<double>(ZovDepthFirst), static_cast<double>(ZovRestart)}) {
    SCOPED_TRACE(type);
    for (bool point : {false, true}) {
      LoggedSolver h;
      h.queens(5);
      h.prepare(5);
      // Overrides the depth-first choice made by prepare. Of the four combinations of type and
      // point, only restart with a point may print the line.
      h.solver->setParameterValue(ZovParamSearchType, type);
      // This modelling variable is not linked to the queens of the La model. It just gives the
      // starting point some content, as the test looks at the header and not at the solution
      // found.
      KivIntVar x(h.env, 0, 4);
      KivSolution start(h.env);
      start.add(x);
      start.setValue(x, 1);
      if (point) h.cp.setStartingPoint(start);
      start.end();
      EXPECT_TRUE(h.cp.solve());
      const bool told = h.log.str().find(" ! Using starting point solution\n") != std::string::npos;
      EXPECT_EQ(told, point && type != static_cast<double>(ZovDepthFirst));
    }
  }
}

TEST(SearchLogText, InformationLineAndTitlesRepeatEveryTwentyLines) {
  LoggedSolver h;
  h.queens(8);
  // Period 1 writes a line at every branch, which gives enough lines for several repeats.
  h.prepare(1);
  h.cp.startNewSearch(h.generate());
  while (h.cp.next()) {
  }
  h.cp.endSearch();
  const std::string text = h.log.str();
  const std::int64_t lines = h.solver->getSearchLog()->getLineCount();
  // More than 60 lines guarantee at least three repeats. The division drops the remainder: 65
  // lines, for example, mean 3 information lines and 4 rows of titles, the first of which belongs
  // to the initial block.
  ASSERT_GT(lines, 60);
  std::int64_t infos = 0;
  for (std::size_t at = text.find(" ! Average fail depth = "); at != std::string::npos;
       at = text.find(" ! Average fail depth = ", at + 1))
    ++infos;
  EXPECT_EQ(infos, lines / 20);
  // Column titles: once after the initial block and once after every information line.
  std::int64_t titles = 0;
  for (std::size_t at = text.find("Branch decision\n"); at != std::string::npos;
       at = text.find("Branch decision\n", at + 1))
    ++titles;
  EXPECT_EQ(titles, 1 + lines / 20);
}

TEST(SearchLogText, LimitAndLoadTimeout) {
  {
    LoggedSolver h;
    h.queens(8);
    // So long a period keeps progress lines out of these short runs.
    h.prepare(1000000);
    h.solver->setParameterValue(ZovParamSolutionLimit, 2);
    h.cp.startNewSearch(h.generate());
    while (h.cp.next()) {
    }
    h.cp.endSearch();
    EXPECT_NE(h.log.str().find(" ! Search terminated by limit, 2 solutions found.\n"), std::string::npos);
    // Information 11 tells how the search stands: the tests here read 14 after a limit, 12 while a
    // solution is held and 13 once the search has been exhausted.
    EXPECT_EQ(h.solver->getInfoValue(11), 14);
  }
  {
    LoggedSolver h;
    h.queens(4);
    h.prepare(1000000);
    // A limit of zero is used up before the model is loaded. The log then stops after the
    // parameter list, without titles, closing separator or summary, and information 11 reads the
    // same as for any limit reached in these tests.
    h.solver->setParameterValue(ZovParamTimeLimit, 0);
    EXPECT_FALSE(h.cp.solve(h.generate()));
    EXPECT_EQ(h.log.str(), Separator + " ! Problem could not be loaded within the time limit\n" +
                               " ! LogPeriod            = 1000000\n ! SearchType           = DepthFirst\n" +
                               " ! TimeDisplay          = NoTime\n ! MemoryDisplay        = Off\n" +
                               " ! TimeLimit            = 0\n");
    EXPECT_EQ(h.solver->getInfoValue(11), 14);
  }
}

// ---- information -------------------------------------------------------------------------------------

TEST(SearchInformation, IdsValuesAndTolerance) {
  LaSolver h;
  // The ids have gaps: 23 and 1004 can be read, but 24 and 1000 between them raise.
  for (KivInt id : {-1, 0, 24, 1000, 1010, 5000}) EXPECT_EQ(infoError(h.solver, id), "Unknown information") << id;
  const ZovInfoManager* table = h.solver->getInformation();
  std::int64_t defined = 0;
  // Because of the gaps, the table is walked with nextId, which gives -1 after the last entry, and
  // not by adding one.
  for (KivInt id = table->firstId(); id != -1; id = table->nextId(id)) ++defined;
  EXPECT_EQ(defined, 32);
  EXPECT_STREQ(table->getInfo(1004)->name, "EffectiveOptimalityTolerance");
  EXPECT_STREQ(table->getInfo(8)->reader->getName(), "ZovMemoryUsageReader");
  EXPECT_EQ(table->getInfoByName("numberofcriteria")->id, 23);
  // Without objective.
  EXPECT_EQ(h.solver->getInfoValue(23), 0);
  EXPECT_EQ(h.solver->getInfoValue(1004), 0);
  EXPECT_GT(h.solver->getInfoValue(8), 0);
  EXPECT_GE(h.solver->getInfoValue(1003), 0);

  // An integral objective whose optimum is 1000.
  LaSolver m;
  ZovLaIntVar* x = m.la->addIntVar(1000, 2000);
  m.vars.push_back(x);
  m.la->addObject(ZovLaObjective::makeSimple(m.la, 1, x));
  m.install();
  m.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  m.solver->setParameterValue(ZovParamWorkers, 1);
  EXPECT_EQ(m.solver->getInfoValue(23), 1);
  // Before any solution there is no objective value to measure against, so the tolerance is
  // infinite.
  EXPECT_EQ(m.solver->getInfoValue(1004), SearchLogInf);
  ASSERT_TRUE(m.cp.solve(m.generate()));
  EXPECT_EQ(m.cp.getObjValue(), 1000);
  EXPECT_EQ(m.solver->getParameterValue(ParamRelativeOptimalityTolerance), 0.0001);
  // The relative tolerance allows 0.0001 * 1000 = 0.1, but an integral objective cannot be off by
  // a fraction, so this is rounded down to 0.
  EXPECT_EQ(m.solver->getInfoValue(1004), 0);
  // No new solve follows, so the value is worked out from the current parameters when it is read.
  // The larger tolerance counts: 2.5 beats 0.1 and is rounded down to 2.
  m.solver->setParameterValue(ParamOptimalityTolerance, 2.5);
  EXPECT_EQ(m.solver->getInfoValue(1004), 2);
  EXPECT_EQ(m.solver->getInfoValue(16), 1);
  EXPECT_EQ(m.solver->getInfoValue(15), 1);
  EXPECT_EQ(m.solver->getInfoValue(12), 1);
  EXPECT_EQ(m.solver->getInfoValue(13), 0);
}

TEST(SearchInformation, FailStatusAndCountersFollowTheSearch) {
  LaSolver h;
  h.queens(6);
  h.install();
  h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  // With a single worker, the manager queried below is the one that does the whole search, so its
  // counters can be compared with the table's.
  h.solver->setParameterValue(ZovParamWorkers, 1);
  EXPECT_EQ(h.solver->getInfoValue(16), 1);
  h.cp.startNewSearch(h.generate());
  ASSERT_TRUE(h.cp.next());
  EXPECT_EQ(h.solver->getInfoValue(11), 12);
  // Compared while the search is still open, so the table has to follow the manager's live
  // counters and not just a final summary.
  EXPECT_EQ(h.solver->getInfoValue(3), h.solver->getManager()->getNumberOfBranches());
  EXPECT_EQ(h.solver->getInfoValue(2), h.solver->getManager()->getNumberOfFails());
  EXPECT_EQ(h.solver->getInfoValue(4), 6);
  while (h.cp.next()) {
  }
  h.cp.endSearch();
  EXPECT_EQ(h.solver->getInfoValue(11), 13);
  EXPECT_EQ(h.solver->getInfoValue(15), countQueens(6));
}

// ---- last decision ----------------------------------------------------------------------------------

// Copies the last-decision record when it runs.
class ProbeGoal final : public ZovKSRGoalI {
public:
  ProbeGoal(ZovManagerI* m, ZovDecisionRecord* seen) : ZovKSRGoalI(m), seen_(seen) {}
  // Takes a copy because later decisions and backtracking change the record in place. Returning
  // null adds no subgoal, so the search simply carries on.
  ZovKSRGoalI* execute() override {
    *seen_ = *manager_->getDecisionRecord();
    return nullptr;
  }

private:
  // Not owned: the target must outlive the run of the goal.
  ZovDecisionRecord* seen_;
};

TEST(SearchDecisionRecord, ChoicePointsResetAndConstraintsRestoreOnBacktrack) {
  LaSolver h;
  h.free(2, 0, 3);
  h.install();
  ZovManagerI* m = h.solver->getManager();
  ZovDecisionRecord& record = h.solver->getDefaultSearch()->lastDecision;
  ASSERT_EQ(m->getDecisionRecord(), &record);
  ZovKSRIntVarI* x = h.engine(0);
  ZovKSRIntVarI* y = h.engine(1);
  // Puts a decision into the record beforehand, so that the empty one seen by the first probe
  // proves that opening the choice point cleared it.
  ZovDecision::initGe(record, y, 2);
  ZovDecisionRecord atOpen, afterNe, afterGe, inFailed, afterBacktrack;
  // Kept in a variable so that the record can later be checked for this very constraint.
  ZovKSRConstraintI* decided = ZovKSRGe(x, y);
  // Left branch: a probe before any decision, then x != 1 and a probe, then x >= 2 and a probe, then
  // a constraint decision, a probe and a fail; the right branch probes what backtracking left.
  ZovKSRGoalI* left =
      ZovAnd5(m->make<ProbeGoal>(m, &atOpen), ZovGoalAddConstraint(ZovKSRNeqCst(x, 1)), m->make<ProbeGoal>(m, &afterNe),
              ZovAnd(ZovGoalAddConstraint(ZovKSRGeCst(x, 2)), m->make<ProbeGoal>(m, &afterGe)),
              ZovAnd3(ZovGoalAddConstraint(decided), m->make<ProbeGoal>(m, &inFailed), ZovGoalFail(m)));
  // The two constraints on x leave 0..3 as {2, 3}, and x >= y can still hold, so it is the
  // explicit fail that ends the left branch. The right branch then only probes and succeeds, which
  // makes solve return true.
  EXPECT_TRUE(m->solve(ZovOrUnfiltered(left, m->make<ProbeGoal>(m, &afterBacktrack)), false));
  EXPECT_EQ(atOpen.kind, ZovDecisionRecord::Equal);
  EXPECT_EQ(atOpen.var, nullptr);
  EXPECT_EQ(afterNe.kind, ZovDecisionRecord::NotEqual);
  EXPECT_EQ(afterNe.var, x);
  EXPECT_EQ(afterNe.value, 1);
  EXPECT_EQ(afterGe.kind, ZovDecisionRecord::AtLeast);
  EXPECT_EQ(afterGe.value, 2);
  EXPECT_EQ(inFailed.kind, ZovDecisionRecord::Constraint);
  EXPECT_EQ(inFailed.constraint, decided);
  // A constraint decision also clears the variable left by x >= 2.
  EXPECT_EQ(inFailed.var, nullptr);
  // The constraint word of the failed branch is undone: the choice point's empty word is back.
  EXPECT_EQ(afterBacktrack.constraint, nullptr);
}

TEST(SearchDecisionRecord, DecisionTexts) {
  LaSolver h;
  h.free(1, 0, 9);
  h.install();
  ZovDecisionRecord& record = h.solver->getDefaultSearch()->lastDecision;
  ZovKSRIntVarI* x = h.engine(0);
  // The returned array belongs to the caller and is freed with delete[] after copying. The call is
  // not a plain read, since it also resets the record.
  auto text = [&](bool forSolution) {
    char* t = h.solver->getDecisionText(forSolution);
    std::string s(t);
    delete[] t;
    return s;
  };
  struct Case {
    std::int64_t kind;
    bool failed, forSolution;
    std::string text;
  };
  // The value is right-aligned in nine characters, followed by the operator chosen by kind and the
  // variable. A failed decision puts F in the third column, except in the text for a solution: the
  // third case is marked as failed and still shows no F.
  for (const Case& c : {Case{1, false, false, "        7  = _int0"}, Case{2, true, false, "  F     7 != _int0"},
                        Case{3, true, true, "        7 >= _int0"}, Case{5, false, false, "        7 <= _int0"},
                        Case{4, false, false, "        7  > _int0"}, Case{6, false, false, "        7  < _int0"}}) {
    SCOPED_TRACE(c.text);
    ZovDecision::initVar(record, c.kind, x, 7);
    record.failed = c.failed ? 1 : 0;
    EXPECT_EQ(text(c.forSolution), c.text);
    // Read once: the record is reset.
    EXPECT_EQ(text(false), "           -");
  }
  x->setName("x");
  // The value lies outside the variable's domain 0..9 and is shown all the same, so the text
  // depends on the record alone. The name set above replaces _int0.
  ZovDecision::initEq(record, x, -12);
  EXPECT_EQ(text(false), "      -12  = x");
}

}  // namespace

namespace {

// The decisions of the scheduling search name their interval; one without name by its index.
TEST(SearchDecisionRecord, IntervalDecisionTexts) {
  LaSolver h;
  h.free(1, 0, 9);
  h.install();
  ZovManagerI* m = h.solver->getManager();
  auto* scheduler = m->make<ZovsSchedulerI>(m);
  auto* x = m->make<ZovsIntervalVarI>(scheduler, 0, 10, 0, ZovsHorizon, 2, 2, 2, 12, true, true);
  // Left without a name, unlike x, which is named further down.
  auto* y = m->make<ZovsIntervalVarI>(scheduler, 0, 10, 0, ZovsHorizon, 2, 2, 2, 12, true, true);
  ZovDecisionRecord& record = h.solver->getDefaultSearch()->lastDecision;
  auto text = [&](bool forSolution) {
    char* t = h.solver->getDecisionText(forSolution);
    std::string s(t);
    delete[] t;
    return s;
  };
  ZovDecision::initObject(record, y);
  // The expected index is read from the interval, so the test does not depend on how many objects
  // were registered before it.
  EXPECT_EQ(text(false), "      on _itv" + std::to_string(y->getRegistryIndex()));
  EXPECT_EQ(text(false), "           -");
  x->setName("op");
  ZovDecision::initObject(record, x);
  record.failed = 1;
  EXPECT_EQ(text(false), "  F   on op");
  // A decision applied through the scheduler is the one shown.
  if (m->getDecisionRecord() == &record) {
    // The scheduler itself must fill the record here; the previous text call has already emptied
    // it, so the name cannot be left over from above.
    scheduler->applyDecision(ZovsDecideSetStartMin, x, nullptr, 3);
    EXPECT_EQ(text(true), "      on op");
  }
}

// A solution that leaves intervals unplaced says how many are placed.
TEST(SearchLogText, UnplacedIntervalsAreCounted) {
  LoggedSolver h;
  h.free(1, 0, 1);
  // Start and end are fixed at 0 and 2, so this interval counts as placed from the beginning.
  h.la->addObject(ZovLaIntervalVar::make(h.la, 0, 0, 2, 2, 2, 2, 2, 2, true, true, nullptr, 100));
  // The start may still be anywhere in 0..10. The generate goal handles just the variables in
  // vars, so nothing fixes this interval and the solution is reported with 1 of 2 placed.
  h.la->addObject(ZovLaIntervalVar::make(h.la, 0, 10, 0, 20, 2, 2, 2, 2, true, true, nullptr, 100));
  h.prepare(5);
  ASSERT_TRUE(h.cp.solve(h.generate()));
  EXPECT_NE(h.log.str().find(" ! Warning: not all intervals have been placed\n ! Placed 1, should be 2\n"),
            std::string::npos)
      << h.log.str();
}

}  // namespace
