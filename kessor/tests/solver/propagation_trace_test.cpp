// The propagation trace of the CP solver: off by default, the announcement of propagated model
// objects, the three domain forms, the node separators and failures, the conversion lines, and the
// searches it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "search_support.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/propagation_trace.h"

namespace {

constexpr KivInt ParamTraceExtraction = 31;

// x in 1..8 without 4 (c1) and 6 (unnamed, written by its display text), y >= x (c3), z = 4 (c4); presolve off so that
// every constraint reaches the engine; the search log off; a sequential depth-first search.
struct TracedSolver : LaSolver {
  std::ostringstream os;
  explicit TracedSolver(double level, double extraction = 0) {
    ZovLaIntVar* x = la->addIntVar(1, 8);
    ZovLaIntVar* y = la->addIntVar(0, 9);
    ZovLaIntVar* z = la->addIntVar(0, 9);
    la->setName(x, "x");
    la->setName(y, "y");
    la->setName(z, "z");
    vars = {x, y, z};
    ZovLaObject* c1 = ZovLaDiff::make(la, x, num(4));
    ZovLaObject* c2 = ZovLaDiff::make(la, x, num(6));
    ZovLaObject* c3 = ZovLaGreaterOrEqual::make(la, y, x);
    ZovLaObject* c4 = ZovLaEqual::make(la, z, num(4));
    la->setName(c1, "c1");
    la->setName(c3, "c3");
    la->setName(c4, "c4");
    for (ZovLaObject* c : {c1, c2, c3, c4}) la->addObject(c);
    solver->setOut(os);
    solver->setParameterValue(ZovParamPresolve, 0);
    solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    solver->setParameterValue(ZovParamPropagationLog, level);
    solver->setParameterValue(ZovParamWorkers, 1);
    solver->setParameterValue(ZovParamSearchType, ZovDepthFirst);
    solver->setParameterValue(ParamTraceExtraction, extraction);
    install();
  }
};

const std::string InitialPropagation =
    "\n % Begin initial propagation\n % P [c1]\n % --- x is reduced to  [1..3 5..8]\n % P [Diff_6]\n"
    " % --- x is reduced to  [1..3 5 7..8]\n % P [c3]\n % --- y is reduced to [1 .. 9]\n % P [c4]\n"
    " % --- z is fixed to 4\n % End initial propagation\n\n";

TEST(PropagationTrace, OffByDefault) {
  LaSolver h;
  h.queens(5);
  h.install();
  std::ostringstream os;
  h.solver->setOut(os);
  h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  EXPECT_EQ(h.solver->getParameterValue(ZovParamPropagationLog), ZovValueQuiet);
  EXPECT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.solver->getPropagationTrace(), nullptr);
  EXPECT_EQ(h.solver->getManager()->getPropagationListener(), nullptr);
  EXPECT_EQ(os.str(), "");
}

TEST(PropagationTrace, LevelsAndConversionLines) {
  struct Case {
    double level, extraction;
    std::string text;
  };
  const std::string separator = std::string(" ! ") + std::string(76, '-') + "\n";
  std::string conversion;
  for (const char* name : {"c1", "Diff_6", "c3", "c4"})
    conversion += std::string("\n % Begin extraction of ") + name + "\n\n % End extraction of " + name + "\n";
  for (const Case& c :
       {Case{ZovValueTerse, 0, InitialPropagation + " % --- x is fixed to 1\n % --- y is fixed to 1\n"},
        Case{ZovValueNormal, 0,
             InitialPropagation + separator + " % P [c3]\n % --- x is fixed to 1\n" + separator +
                 " % --- y is fixed to 1\n"},
        Case{ZovValueTerse, 1, conversion + InitialPropagation + " % --- x is fixed to 1\n % --- y is fixed to 1\n"}}) {
    SCOPED_TRACE(c.level);
    SCOPED_TRACE(c.extraction);
    TracedSolver h(c.level, c.extraction);
    ASSERT_NE(h.solver->getPropagationTrace(), nullptr);
    EXPECT_TRUE(h.cp.solve(h.generate()));
    EXPECT_EQ(h.os.str(), c.text);
    EXPECT_EQ(h.solver->getPropagationTrace()->getLevel(), c.level - static_cast<double>(ZovValueQuiet));
    // A second search over the same engine: the same trace, without conversion lines and without a
    // second watch of the variables.
    const std::string first = h.os.str();
    h.os.str("");
    EXPECT_TRUE(h.cp.solve(h.generate()));
    EXPECT_EQ(h.os.str(), first.substr(c.extraction == 1 ? conversion.size() : 0));
  }
}

TEST(PropagationTrace, FailuresAndBackToQuiet) {
  LaSolver h;
  h.queens(3);
  std::ostringstream os;
  h.solver->setOut(os);
  h.solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  h.solver->setParameterValue(ZovParamPropagationLog, ZovValueTerse);
  h.solver->setParameterValue(ZovParamWorkers, 1);
  h.solver->setParameterValue(ZovParamSearchType, ZovDepthFirst);
  h.install();
  EXPECT_FALSE(h.cp.solve(h.generate()));
  const std::string text = os.str();
  const std::int64_t fails = h.solver->getManager()->getNumberOfFails();
  ASSERT_GT(fails, 0);
  for (std::int64_t k = 1; k <= fails; ++k)
    EXPECT_NE(text.find(std::string(57, ' ') + "Failure (" + std::to_string(k) + ")\n"), std::string::npos) << k;
  // Quiet again: the set-up of the next conversion drops the trace and its monitor.
  h.solver->setParameterValue(ZovParamPropagationLog, ZovValueQuiet);
  h.solver->setupPropagationTrace();
  EXPECT_EQ(h.solver->getPropagationTrace(), nullptr);
  EXPECT_EQ(h.solver->getManager()->getPropagationListener(), nullptr);
  os.str("");
  EXPECT_FALSE(h.cp.solve(h.generate()));
  EXPECT_EQ(os.str(), "");
}

TEST(PropagationTrace, RefusesParallelAndOtherThanDepthFirst) {
  struct Case {
    double workers, searchType;
    const char* message;
  };
  for (const Case& c : {Case{2, ZovDepthFirst, "Parallelism is not supported with the propagation log"},
                        Case{1, -1, "Only Depth First is supported with the propagation log"},
                        Case{1, ZovRestart, "Only Depth First is supported with the propagation log"}}) {
    SCOPED_TRACE(c.message);
    TracedSolver h(ZovValueNormal);
    h.solver->setParameterValue(ZovParamWorkers, c.workers);
    h.solver->setParameterValue(ZovParamSearchType, c.searchType);
    for (bool start : {false, true}) {
      // An enumeration of this model without objective runs on one thread whatever Workers says.
      if (start && c.workers > 1) {
        h.cp.startNewSearch();
        h.cp.endSearch();
        continue;
      }
      try {
        if (start)
          h.cp.startNewSearch();
        else
          h.cp.solve();
        ADD_FAILURE() << "nothing raised";
      } catch (const KivCP::WrongUsage& e) {
        EXPECT_STREQ(e.getMessage(), c.message);
      }
    }
    // Sequential depth-first again: the search runs.
    h.solver->setParameterValue(ZovParamWorkers, 1);
    h.solver->setParameterValue(ZovParamSearchType, ZovDepthFirst);
    EXPECT_TRUE(h.cp.solve(h.generate()));
  }
}

}  // namespace
