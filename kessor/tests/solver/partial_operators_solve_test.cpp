// Models with divisions, remainders and elements whose divisors and indexes are not kept in range,
// placed under disjunctions, implications and negations next to parts that rewrites decide, solved
// through the modelling layer with every presolve setting: the solution counts and the optima of
// sums of count terms against enumeration.
#include "../partial_models.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

using namespace partial_models;

struct PartialOperatorsSolveModel {
  std::vector<Ptr> constraints;
  Ptr objective;  // a sum of count terms, or null
  KivInt lo = -1, hi = 2;
};

std::pair<long, std::optional<KivInt>> enumerate(const PartialOperatorsSolveModel& m) {
  return partial_models::enumerate(m.constraints, m.objective, m.lo, m.hi);
}

// The solver's answer: the number of solutions of a depth-first enumeration, or the optimum of
// a search of the given type.
struct Answer {
  long count = -1;
  bool solved = false;
  double optimum = 0;
};
Answer solve(const PartialOperatorsSolveModel& m, const Setting& s, double searchType, unsigned seed) {
  Answer answer;
  KivEnv env;
  {
    KivModel model(env);
    KivIntVarArray x(env, 3, m.lo, m.hi);
    model.add(x);
    for (const Ptr& c : m.constraints) model.add(c->constraint(env, x));
    if (m.objective) model.add(KivMaximize(env, m.objective->expr(env, x)));
    KivCP cp(env);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.setParameterValue(ZovParamRandomSeed, seed % 5);
    s.apply(cp);
    cp.setParameterValue(ZovParamSearchType, searchType);
    try {
      cp.getImpl()->extract(model.getImpl());
      if (m.objective) {
        answer.solved = cp.solve();
        if (answer.solved) answer.optimum = cp.getObjValue();
      } else {
        cp.startNewSearch();
        answer.count = 0;
        while (cp.next()) ++answer.count;
        cp.endSearch();
      }
    } catch (const KivException& e) {
      ADD_FAILURE() << "raised " << e.getMessage();
    }
    cp.end();
  }
  env.end();
  return answer;
}

void expectAgrees(const PartialOperatorsSolveModel& m, unsigned seed) {
  auto [count, best] = enumerate(m);
  for (const Setting& s : Settings) {
    SCOPED_TRACE(s.name);
    if (!m.objective) {
      EXPECT_EQ(solve(m, s, ZovDepthFirst, seed).count, count);
      continue;
    }
    for (double type : {static_cast<double>(ZovDepthFirst), static_cast<double>(ZovRestart)}) {
      SCOPED_TRACE(type == static_cast<double>(ZovDepthFirst) ? "depth first" : "restart");
      Answer a = solve(m, s, type, seed);
      EXPECT_EQ(a.solved, best.has_value());
      if (best && a.solved) {
        EXPECT_EQ(a.optimum, static_cast<double>(*best));
      }
    }
  }
}

// The cases found by hand: what the operator asks stays when a rewrite decides the rest.
TEST(PartialOperatorsSolve, ConditionsStayWhenTheRestIsDecided) {
  auto v = [](KivInt i) { return make(Node::Var, {}, i); };
  auto c = [](KivInt k) { return make(Node::Const, {}, k); };
  auto element = [&](Ptr index) {
    Ptr e = make(Node::Element, {std::move(index)});
    e->array = {5, 6};
    return e;
  };
  auto tautology = [&] { return make(Node::Eq, {v(0), v(0)}); };
  Ptr remainder = make(Node::Eq, {make(Node::Mod, {v(0), make(Node::Minus, {v(1), v(2)})}), c(1)});
  struct Case {
    const char* what;
    Ptr constraint;
    KivInt lo, hi;
    long expected;
  };
  const Case cases[] = {
      {"ifThen(x0 % (x1 - x2) == 1, x0 == x0)", make(Node::IfThen, {remainder, tautology()}), 0, 2, 18},
      {"(x0 % (x1 - x2) == 1) || (x0 == x0)", make(Node::Or, {remainder, tautology()}), 0, 2, 18},
      {"ifThen([5,6][x1] == 5, x0 <= 5)",
       make(Node::IfThen, {make(Node::Eq, {element(v(1)), c(5)}), make(Node::Le, {v(0), c(5)})}), 0, 2, 18},
      {"ifThen([5,6][x1] == 5, x0 == x0)", make(Node::IfThen, {make(Node::Eq, {element(v(1)), c(5)}), tautology()}), 0,
       2, 18},
      {"ifThen((x0 == 0) && (x1 % x0 < x1), x2 <= 1)",
       make(Node::IfThen,
            {make(Node::And, {make(Node::Eq, {v(0), c(0)}), make(Node::Lt, {make(Node::Mod, {v(1), v(0)}), v(1)})}),
             make(Node::Le, {v(2), c(1)})}),
       -1, 1, 18},
      {"x0 div 0 == x0 || x0 == x0",
       make(Node::Or, {make(Node::Eq, {make(Node::Div, {v(0), c(0)}), v(0)}), tautology()}), 0, 2, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    PartialOperatorsSolveModel m;
    m.constraints = {test.constraint};
    m.lo = test.lo;
    m.hi = test.hi;
    ASSERT_EQ(enumerate(m).first, test.expected);
    expectAgrees(m, 0);
  }
}

TEST(PartialOperatorsSolve, RandomModelsCountAsEnumeration) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator g(seed);
    PartialOperatorsSolveModel m;
    for (KivInt k = g.pick(1, 2); k > 0; --k) m.constraints.push_back(g.condition(2));
    expectAgrees(m, seed);
    if (testing::Test::HasFailure()) break;
  }
}

// Objectives over count terms, maximised by the depth-first and the restart search.
TEST(PartialOperatorsSolve, RandomOptimaOverCountTermsAsEnumeration) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator g(seed);
    PartialOperatorsSolveModel m;
    m.constraints.push_back(g.condition(1));
    m.objective = make(Node::Plus, {make(Node::Count, {g.var(), g.var(), g.expr(1)}, g.pick(-1, 1)),
                                    make(Node::Minus, {g.var(), g.var()})});
    expectAgrees(m, seed);
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
