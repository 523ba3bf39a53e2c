// The model object bound to the CP solver object: engine checks, the pretty printer it installs,
// the solution getter, run configurations that make CP solvers, and the abort of a CP search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kivqel/message_keys.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/private/solver_bound_model.h"
#include "kivqel/solution_getter.h"

namespace {

const char* const QueensModel = R"(using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
dvar int up[R] in 2..2*n;
dvar int down[R] in 1-n..n-1;
subject to {
  allDifferent(q); allDifferent(up); allDifferent(down);
  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }
}
)";

using CpModelObject = CpModelTest;

// Three scalar decisions pairwise different in 1..3, data read from the data file: the 3! orders
// of a depth-first enumeration, each read from the solver through the model's elements and checked.
TEST_F(CpModelObject, EnumerationThroughTheModelObject) {
  ASSERT_TRUE(generate(R"(using CP;
int m = ...;
dvar int a in 1..m;
dvar int b in 1..m;
dvar int c in 1..m;
subject to { a != b; b != c; a != c; a + b + c == m * (m + 1) div 2; }
)",
                       "m = 3;"))
      << out_.str();
  std::set<std::vector<KivInt>> seen;
  const KivInt count = countSolutions([&] {
    std::vector<KivInt> v{cp_.getValue(KivIntExpr(model_->getElement("a")->asIntVar())),
                          cp_.getValue(KivIntExpr(model_->getElement("b")->asIntVar())),
                          cp_.getValue(KivIntExpr(model_->getElement("c")->asIntVar()))};
    std::vector<KivInt> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<KivInt>{1, 2, 3}));
    EXPECT_TRUE(seen.insert(v).second);
  });
  EXPECT_EQ(count, 6);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CpModelObject, EngineChecks) {
  // A model without "using": the CP model object refuses it with the declared default engine, also
  // when it is generated.
  model_ = KivQelModel(KivQelModelDefinition(define("dvar int x in 0..3;\nsubject to { x >= 1; }\n")), cp_).getImpl();
  for (auto call : {+[](KivQelModelI* m) { m->getCP(); }, +[](KivQelModelI* m) { m->generate(); }}) {
    try {
      call(model_);
      ADD_FAILURE() << "accepted";
    } catch (const KivQelExceptionImpl& e) {
      EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"CP", "SORVO(default)"}));
    }
  }
  delete model_;
  model_ = KivQelModel(KivQelModelDefinition(define(QueensModel)), cp_).getImpl();
  EXPECT_EQ(model_->getCP(), cp_.getImpl());
  EXPECT_TRUE(model_->isCPModel());
  EXPECT_FALSE(model_->isSorvoModel());
  EXPECT_THROW(model_->getSorvo(), KivQelAlgorithmMismatch);

  // A CP model given to the LP/MIP model object.
  KivSorvo sorvo(env_);
  KivQelModelI* lp = KivQelModel(KivQelModelDefinition(define(QueensModel)), sorvo).getImpl();
  try {
    lp->getSorvo();
    ADD_FAILURE() << "accepted";
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"SORVO", "CP"}));
  }
  EXPECT_THROW(lp->getCP(), KivQelAlgorithmMismatch);
  delete lp;
  sorvo.end();
}

TEST_F(CpModelObject, OnePrettyPrinterPerSolverAndReleasedBeforeTheSolverEnds) {
  KivQelModelDefinitionI* firstDefinition = define(QueensModel);
  KivQelCpModelI first(env_.getImpl(), firstDefinition, cp_, firstDefinition->getSettings());
  ASSERT_NE(first.getPrettyPrinter(), nullptr);
  EXPECT_TRUE(cp_.getImpl()->hasProperty(KivQelCPPrettyPrintProperty));
  {
    KivQelModelDefinitionI* secondDefinition = define(QueensModel);
    KivQelCpModelI second(env_.getImpl(), secondDefinition, cp_, secondDefinition->getSettings());
    EXPECT_EQ(second.getPrettyPrinter(), nullptr);
  }
  // The second one's end leaves the first one's printer installed.
  EXPECT_TRUE(cp_.getImpl()->hasProperty(KivQelCPPrettyPrintProperty));
  // The printer writes the model's names.
  KivIntVar x(env_, 0, 3, "x");
  std::ostringstream text;
  first.getPrettyPrinter()->printName(text, x.getImpl(), false);
  EXPECT_EQ(text.str(), "x");
  // The solver object ends first: the printer goes before it, the model object forgets it.
  first.algorithmEnded(cp_.getImpl());
  EXPECT_EQ(first.getPrettyPrinter(), nullptr);
  EXPECT_EQ(first.getCP(), nullptr);
}

TEST_F(CpModelObject, SolutionGetterAnswersTheObjective) {
  ASSERT_TRUE(generate(R"(using CP;
dvar int x in 0..5;
dvar int y in 0..5;
maximize x + 2 * y;
subject to { x + y <= 4; }
)")) << out_.str();
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    ADD_FAILURE() << e.getMessage();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  ASSERT_TRUE(solved);
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  EXPECT_EQ(getter->getTypeInfo(), KivQelCpSolutionGetterI::GetTypeInfo());
  EXPECT_TRUE(getter->hasSolution());
  EXPECT_FALSE(getter->isIntermediate());
  EXPECT_TRUE(getter->hasObjective());
  EXPECT_EQ(getter->getObjValue(), 8);
  EXPECT_EQ(model_->getElement("y")->asInt(), 4);
  EXPECT_EQ(model_->getElement("x")->asInt(), 0);
  std::ostringstream printed;
  model_->printSolution(printed);
  EXPECT_NE(printed.str().find("y = 4;"), std::string::npos) << printed.str();
  EXPECT_NE(printed.str().find("x = 0;"), std::string::npos) << printed.str();
}

}  // namespace
