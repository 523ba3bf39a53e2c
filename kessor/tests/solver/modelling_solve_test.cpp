// Modelling-layer models solved by the CP solver object along the whole road (extraction into the
// La model, presolve, conversion, search): counts against enumeration, status codes, an
// optimisation with and without replay, re-solves, model changes, on-demand extraction of
// variables, values and a stored solution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "kiv/solution.h"
#include "search_support.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/la_extractor.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/parameters.h"

namespace {

constexpr KivInt ModellingSolveParamAutomaticReplay = 29;
constexpr KivInt ParamConversionCleanup = 1021;

struct ModelSolve : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  std::vector<KivIntVar> vars;
  KivCP cp{env};
  ~ModelSolve() override {
    cp.end();
    env.end();
  }
  KivKSRGoalI* generate() { return new (env.getImpl()) ModelGenerateGoal(env.getImpl(), &vars); }
  // Queens on distinct rows and diagonals, written with pairwise disjunctions.
  void pairwiseQueens(int n) {
    for (int i = 0; i < n; ++i) vars.emplace_back(env, 0, n - 1);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        // A fresh difference for each use (an expression argument is taken by its user).
        auto d = [&] { return vars[i] - vars[j]; };
        model.add(d() >= 1 || d() <= -1);
        model.add(d() >= j - i + 1 || d() <= j - i - 1);
        model.add(d() >= i - j + 1 || d() <= i - j - 1);
      }
  }
};

TEST_F(ModelSolve, QueensOfEightThroughTheWholeRoad) {
  vars = modelQueens(env, model, 8);
  cp.getImpl()->extract(model.getImpl());
  cp.startNewSearch(generate());
  std::int64_t count = 0;
  while (cp.next()) {
    for (const KivIntVar& v : vars) ASSERT_EQ(cp.isFixed(v), true);
    ++count;
  }
  cp.endSearch();
  EXPECT_EQ(count, 92);
  EXPECT_EQ(count, countQueens(8));
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 1);
  for (const KivIntVar& v : vars) EXPECT_NO_THROW(cp.getValue(KivNumVar(v)));
}

TEST_F(ModelSolve, ThreeQueensAreInfeasible) {
  vars = modelQueens(env, model, 3);
  cp.getImpl()->extract(model.getImpl());
  EXPECT_FALSE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 3);
}

TEST_F(ModelSolve, QueensWrittenWithPairwiseDisjunctionsCountTheSame) {
  pairwiseQueens(7);
  cp.getImpl()->extract(model.getImpl());
  cp.startNewSearch(generate());
  std::int64_t count = 0;
  while (cp.next()) ++count;
  cp.endSearch();
  EXPECT_EQ(count, countQueens(7));
}

TEST_F(ModelSolve, GolombOfEightIsOptimalAtThirtyFourWithReplay) {
  vars = modelGolomb(env, model, 8);
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(ModellingSolveParamAutomaticReplay, 1);
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 2);
  EXPECT_EQ(cp.getObjValue(), 34);
  std::vector<KivInt> marks;
  for (const KivIntVar& v : vars) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
  EXPECT_EQ(marks.back(), 34);
  std::set<KivInt> differences;
  for (std::size_t i = 0; i < marks.size(); ++i)
    for (std::size_t j = i + 1; j < marks.size(); ++j) differences.insert(marks[j] - marks[i]);
  EXPECT_EQ(differences.size(), marks.size() * (marks.size() - 1) / 2);
  // Without replay the solve still succeeds, and the status stays unknown.
  cp.setParameterValue(ModellingSolveParamAutomaticReplay, 0);
  EXPECT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 0);
}

TEST_F(ModelSolve, OptimisationWithAndWithoutReplay) {
  vars = {KivIntVar(env, 0, 10, "x"), KivIntVar(env, 0, 10, "y")};
  model.add(vars[0] + vars[1] >= 7);
  model.add(vars[0] - vars[1] <= 2);
  model.add(KivMinimize(env, 3 * vars[0] + 2 * vars[1]));
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(ModellingSolveParamAutomaticReplay, 1);
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 2);
  EXPECT_EQ(cp.getObjValue(), 14);
  EXPECT_EQ(cp.getValue(KivNumVar(vars[0])), 0);
  EXPECT_EQ(cp.getValue(KivNumVar(vars[1])), 7);
  cp.setParameterValue(ModellingSolveParamAutomaticReplay, 0);
  EXPECT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 0);
}

// One solver runs the default search with the search types in turns (a depth-first search builds
// its phases without probing, the restart search with it): every optimum and every solution count
// is the enumeration's, whichever search ran before.
TEST_F(ModelSolve, DefaultSearchTypesInTurnsAgreeWithEnumeration) {
  constexpr int n = 6;
  const int weight[n] = {3, 1, 4, 1, 5, 2};
  for (int i = 0; i < n; ++i) vars.emplace_back(env, 0, 3);
  for (int i = 0; i + 1 < n; ++i) model.add(KivDiff(env, vars[i], vars[i + 1]));
  model.add(vars[0] + vars[n - 1] >= 3);
  KivIntExpr cost = weight[0] * vars[0];
  for (int i = 1; i < n; ++i) cost = cost + weight[i] * vars[i];
  KivObjective objective = KivMinimize(env, cost);
  // The reference: every assignment of 0..3 to the six variables.
  std::int64_t best = -1, feasible = 0;
  int x[n];
  for (int code = 0; code < 1 << (2 * n); ++code) {
    bool ok = true;
    for (int i = 0; i < n; ++i) x[i] = (code >> (2 * i)) & 3;
    for (int i = 0; i + 1 < n; ++i) ok = ok && x[i] != x[i + 1];
    ok = ok && x[0] + x[n - 1] >= 3;
    if (!ok) continue;
    ++feasible;
    std::int64_t c = 0;
    for (int i = 0; i < n; ++i) c += weight[i] * x[i];
    if (best < 0 || c < best) best = c;
  }
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamWorkers, 1);
  const std::int64_t types[] = {ZovDepthFirst, ZovRestart, ZovDepthFirst, -1, ZovDepthFirst, ZovRestart};
  for (const std::int64_t type : types) {
    SCOPED_TRACE(type);
    cp.setParameterValue(ZovParamSearchType, static_cast<double>(type));
    // Every solution, depth first, of the model without its objective.
    if (type == ZovDepthFirst) {
      cp.startNewSearch();
      std::set<std::vector<KivInt>> seen;
      while (cp.next()) {
        std::vector<KivInt> a;
        for (const KivIntVar& v : vars) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
        for (int i = 0; i + 1 < n; ++i) EXPECT_NE(a[i], a[i + 1]);
        EXPECT_GE(a[0] + a[n - 1], 3);
        seen.insert(a);
      }
      cp.endSearch();
      EXPECT_EQ(static_cast<std::int64_t>(seen.size()), feasible);
    }
    model.add(objective);
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getObjValue(), static_cast<double>(best));
    model.remove(objective);
  }
}

TEST_F(ModelSolve, ResolvesKeepTheExtractionUntilTheModelChanges) {
  vars = modelQueens(env, model, 5);
  cp.getImpl()->extract(model.getImpl());
  ZovLaModel* extracted = cp.getImpl()->getLaModel();
  ASSERT_TRUE(cp.solve(generate()));
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getImpl()->getLaModel(), extracted);
  // A constraint added after a solve is in force at the next one.
  model.add(vars[0] == 4);
  EXPECT_EQ(cp.getImpl()->getStage(), KivCPI::Reextract);
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getValue(KivNumVar(vars[0])), 4);
  // Renaming an extracted object marks a complete extraction for the next solve.
  vars[1].setName("renamed");
  EXPECT_EQ(cp.getImpl()->getStage(), KivCPI::Reextract);
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getImpl()->getStage(), KivCPI::Searched);
}

TEST_F(ModelSolve, AConstraintThatFailsInTheEngineMakesTheModelInfeasible) {
  vars = {KivIntVar(env, 0, 5, "x"), KivIntVar(env, 0, 5, "y")};
  model.add(vars[0] + vars[1] >= 3);
  model.add(vars[0] - vars[1] >= 20);
  EXPECT_NO_THROW(cp.getImpl()->extract(model.getImpl()));
  EXPECT_FALSE(cp.solve(generate()));
  EXPECT_EQ(cp.getStatus(), 3);
}

TEST_F(ModelSolve, ValuesAndOnDemandExtraction) {
  vars = {KivIntVar(env, 0, 5, "x"), KivIntVar(env, 0, 5, "y")};
  KivIntExpr sum(static_cast<KivIntExprI*>((vars[0] + vars[1]).getImpl()));
  model.add(sum >= 3);
  cp.getImpl()->extract(model.getImpl());
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { cp.getValue(KivNumVar(vars[0])); }),
            "KivCP::getValue - variable is not fixed");
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(cp.getValue(KivNumVar(vars[0])), 0);
  EXPECT_EQ(cp.getValue(KivNumVar(vars[1])), 3);
  // The sum is part of the linear form of the range, not extracted as an object of its own.
  EXPECT_THROW(cp.getValue(KivNumExpr(sum.getImpl())), KivAlgorithm::NotExtractedException);
  // A variable outside the model is extracted on demand; a constraint is refused.
  KivIntVar z(env, 2, 9, "z");
  EXPECT_THROW(cp.getValue(KivNumVar(z)), KivAlgorithm::NotExtractedException);
  cp.getImpl()->extractOne(z.getImpl());
  EXPECT_EQ(cp.getMin(z), 2);
  EXPECT_EQ(cp.getMax(z), 9);
  KivConstraint c = vars[0] <= vars[1];
  EXPECT_EQ(messageOf<KivCP::WrongUsage>([&] { cp.getImpl()->extractOne(c.getImpl()); }),
            "Can extract only variables at this point");
}

// Extracts a variable, or records whether it is extracted, as a step of a search.
class ExtractionStep final : public ZovKSRGoalI {
public:
  ExtractionStep(ZovManagerI* manager, KivCPI* solver, KivNumVarI* var, std::vector<bool>* seen)
      : ZovKSRGoalI(manager), solver_(solver), var_(var), seen_(seen) {}
  ZovKSRGoalI* execute() override {
    if (seen_)
      seen_->push_back(solver_->isExtracted(var_));
    else
      solver_->extractOne(var_);
    return nullptr;
  }

private:
  KivCPI* solver_;
  KivNumVarI* var_;
  std::vector<bool>* seen_;
};

// Or(extract the variable and fail, record whether it is extracted, and extract it when asked).
class ExtractInBranchGoal final : public KivKSRGoalI {
public:
  ExtractInBranchGoal(KivEnvI* env, KivCPI* solver, KivNumVarI* var, std::vector<bool>* seen, bool extractAfter)
      : KivKSRGoalI(env), solver_(solver), var_(var), seen_(seen), extractAfter_(extractAfter) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* m) const override {
    ZovKSRGoalI* failing = ZovAnd(m->make<ExtractionStep>(m, solver_, var_, nullptr), ZovGoalFail(m));
    ZovKSRGoalI* record = m->make<ExtractionStep>(m, solver_, var_, seen_);
    if (extractAfter_) record = ZovAnd(record, m->make<ExtractionStep>(m, solver_, var_, nullptr));
    return ZovOr(failing, record);
  }

private:
  KivCPI* solver_;
  KivNumVarI* var_;
  std::vector<bool>* seen_;
  bool extractAfter_;
};

// A variable extracted in a branch that fails is no longer extracted once the search backtracked
// over the branch; one extracted in the branch of the solution stays extracted.
TEST_F(ModelSolve, AnExtractionMadeInABranchIsUndoneWhenTheSearchBacktracks) {
  vars = {KivIntVar(env, 0, 5, "x")};
  model.add(vars[0] >= 1);
  cp.getImpl()->extract(model.getImpl());
  KivIntVar z(env, 2, 9, "z");
  for (bool extractAfter : {false, true}) {
    std::vector<bool> seen;
    ASSERT_TRUE(cp.solve(new (env.getImpl())
                             ExtractInBranchGoal(env.getImpl(), cp.getImpl(), z.getImpl(), &seen, extractAfter)));
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_EQ(cp.getImpl()->isExtracted(z.getImpl()), extractAfter);
  }
  EXPECT_EQ(cp.getMin(z), 2);
  EXPECT_EQ(cp.getMax(z), 9);
}

TEST_F(ModelSolve, TruthValuesOfConstraints) {
  vars = {KivIntVar(env, 0, 5, "x"), KivIntVar(env, 0, 5, "y"), KivIntVar(env, 0, 5, "z")};
  KivConstraint disjunction = vars[0] - vars[1] >= 2 || vars[1] - vars[0] >= 2;
  KivIntExprArray all(env, 0);
  for (const KivIntVar& v : vars) all.add(v);
  KivConstraint product = KivAllDiff(env, all);
  KivConstraint bound = vars[2] <= 5;
  KivConstraint outside = vars[0] - vars[2] >= 1;
  model.add(product);
  model.add(disjunction);
  model.add(bound);
  // The engine constraints stay reachable only without the conversion cleanup.
  cp.getImpl()->setInternalParameterValue(ParamConversionCleanup, 0);
  cp.getImpl()->extract(model.getImpl());
  KivAlgorithm algorithm(cp.getImpl());
  EXPECT_THROW(algorithm.getValue(outside), KivAlgorithm::NotExtractedException);
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { algorithm.getValue(product); }), "Expression using not bound constraint");
  ASSERT_TRUE(cp.solve(generate()));
  // The engine knows no negation of an all-different constraint: it is not bound even in a solution.
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { algorithm.getValue(product); }), "Expression using not bound constraint");
  EXPECT_EQ(algorithm.getValue(disjunction), 1.0);
  EXPECT_EQ(messageOf<KivNotImplemented>([&] { algorithm.getValue(bound); }),
            "Cannot compute the solution value of a transformed expression");
  // With the cleanup, no constraint has an engine constraint left after the conversion.
  cp.getImpl()->setInternalParameterValue(ParamConversionCleanup, 1);
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve(generate()));
  EXPECT_EQ(messageOf<KivNotImplemented>([&] { algorithm.getValue(product); }),
            "Cannot compute the solution value of a transformed expression");
}

TEST_F(ModelSolve, TheSearchPhasesInForceAreConvertedAtEveryExtraction) {
  vars = modelQueens(env, model, 5);
  KivIntVarArray first(env, 0), last(env, 0);
  first.add(vars[0]);
  last.add(vars[4]);
  last.add(vars[2]);
  KivSearchPhase overFirst(env, first), overLast(env, last);
  cp.getImpl()->getSearchPhases()->add(overFirst.getImpl());
  cp.getImpl()->getSearchPhases()->add(overLast.getImpl());
  cp.getImpl()->extract(model.getImpl());
  ASSERT_EQ(cp.getImpl()->getPhaseList().size, 2);
  EXPECT_TRUE(cp.getImpl()->getPhaseList()[1]->isAdded());
  ASSERT_TRUE(cp.solve(generate()));
  // The alternative list, when not empty, is the one in force.
  cp.getImpl()->getSearchPhasesAlt()->add(overLast.getImpl());
  cp.getImpl()->extract(model.getImpl());
  EXPECT_EQ(cp.getImpl()->getPhaseList().size, 1);
  ASSERT_TRUE(cp.solve(generate()));
  for (KivSearchPhase* p : {&overFirst, &overLast}) p->end();
}

TEST_F(ModelSolve, StoredSolutionRestoresIntoALaterSolve) {
  vars = modelQueens(env, model, 6);
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve(generate()));
  KivSolution solution(env);
  for (const KivIntVar& v : vars) solution.add(v);
  solution.store(cp.getImpl());
  std::vector<KivInt> stored;
  for (const KivIntVar& v : vars) stored.push_back(solution.getIntValue(v));
  // A search that only propagates leaves the queens open; the restore fixes them again.
  ASSERT_TRUE(cp.solve(new (env.getImpl()) KivKSRGoalTrueI(env.getImpl())));
  EXPECT_FALSE(cp.isFixed(vars[0]));
  EXPECT_TRUE(cp.getImpl()->restore(solution));
  for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(cp.getValue(KivNumVar(vars[i])), stored[i]);
  EXPECT_TRUE(solution.isFeasible(cp.getImpl()));
  solution.end();
}

// A propagated object is in force within the propagation only: a propagation that contradicts the
// model fails, one that agrees succeeds, and afterwards the model has the enumerated solutions,
// nothing of the object stays extracted, and the object can be propagated again.
TEST_F(ModelSolve, APropagatedObjectIsInForceWithinThePropagationOnly) {
  vars = {KivIntVar(env, 0, 4, "x"), KivIntVar(env, 0, 4, "y"), KivIntVar(env, 0, 4, "z")};
  KivConstraint sum = vars[0] + vars[1] == 8;
  model.add(sum);
  model.add(vars[2]);
  cp.getImpl()->extract(model.getImpl());
  // Enumeration: x + y == 8 leaves x = y = 4 and z free.
  std::set<std::vector<KivInt>> expected;
  for (KivInt x = 0; x <= 4; ++x)
    for (KivInt y = 0; y <= 4; ++y)
      for (KivInt z = 0; z <= 4; ++z)
        if (x + y == 8) expected.insert({x, y, z});
  auto solutions = [&] {
    std::set<std::vector<KivInt>> found;
    cp.startNewSearch(generate());
    while (cp.next()) {
      std::vector<KivInt> s;
      for (const KivIntVar& v : vars) s.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      found.insert(s);
    }
    cp.endSearch();
    return found;
  };
  ASSERT_EQ(solutions(), expected);
  KivConstraint contradicts = vars[0] <= 3;
  KivConstraint agrees = vars[0] + vars[2] >= 4;
  KivConstraint alone = vars[2] - vars[1] >= 5;
  const std::int64_t laObjects = cp.getImpl()->getLaModel()->getNextIndex();
  struct Case {
    KivConstraint* constraint;
    bool feasible;
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : {Case{&contradicts, false}, Case{&agrees, true}, Case{&alone, false}, Case{&sum, true}}) {
      SCOPED_TRACE(round);
      EXPECT_EQ(cp.getImpl()->propagate(c.constraint->getImpl()), c.feasible);
      EXPECT_EQ(cp.getStatus(), c.feasible ? 1 : 3);
      // The next search starts from the state after extraction: the object leaves nothing behind
      // but what the model had.
      EXPECT_EQ(solutions(), expected);
      EXPECT_EQ(cp.getImpl()->isExtracted(c.constraint->getImpl()), c.constraint == &sum);
    }
  // A propagation that succeeds leaves its state in force until the next search, unless it is kept
  // apart (the search restarted).
  KivConstraint narrow = vars[2] >= 2;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    EXPECT_TRUE(cp.getImpl()->propagate(narrow.getImpl(), keep));
    EXPECT_EQ(cp.getMin(vars[2]), keep ? 0 : 2);
    EXPECT_EQ(solutions(), expected);
    EXPECT_FALSE(cp.getImpl()->isExtracted(narrow.getImpl()));
  }
  // The La objects of the propagations are forgotten: only the new indexes were used.
  ZovLaModel* la = cp.getImpl()->getLaModel();
  std::int64_t added = 0;
  for (std::int64_t i = laObjects; i < la->getNextIndex(); ++i)
    if (la->getObject(i) && la->getObject(i)->isAdded()) ++added;
  EXPECT_EQ(added, 0);
  // Without a model nothing can be propagated.
  KivCP empty(env);
  KivConstraint free = vars[0] >= 1;
  EXPECT_THROW(empty.getImpl()->propagate(free.getImpl()), KivCP::ModelNotExtracted);
  empty.end();
}

// An extraction that finds the model inconsistent says so on the warning stream, leaves the solver
// marked for a complete extraction and lets the exception through.
ZovLaObject* inconsistentObject(KivLaExtractorI&, KivExtractableI* extractable) {
  throw KivCP::ModelInconsistent(extractable, "no room");
}

TEST_F(ModelSolve, InconsistentExtractionIsReportedAsWarning) {
  vars = {KivIntVar(env, 0, 3, "x"), KivIntVar(env, 0, 3, "y")};
  KivIntExprArray both(env, 0);
  for (const KivIntVar& v : vars) both.add(v);
  model.add(vars[0] <= 2);
  model.add(KivAllDiff(env, both));
  std::ostringstream warnings;
  cp.getImpl()->setWarning(warnings);
  // This solver's extractor finds every all-different constraint inconsistent.
  cp.getImpl()->getLaExtractor()->getKSRExtractorSet()->registerFunction<&inconsistentObject>(
      KivAllDiffI::GetTypeIndex());
  EXPECT_THROW(cp.getImpl()->extract(model.getImpl()), KivCP::ModelInconsistent);
  EXPECT_EQ(warnings.str(), "The model is inconsistent\n");
  EXPECT_EQ(cp.getImpl()->getStage(), KivCPI::Reextract);
  // The next solve extracts again, and meets the same refusal.
  EXPECT_THROW(cp.solve(generate()), KivCP::ModelInconsistent);
  EXPECT_EQ(warnings.str(), "The model is inconsistent\nThe model is inconsistent\n");
}

// Every assignment of three variables over 0..3 that the test accepts.
std::set<std::vector<KivInt>> enumerateThree(const std::function<bool(KivInt, KivInt, KivInt)>& accepts) {
  std::set<std::vector<KivInt>> out;
  for (KivInt x = 0; x <= 3; ++x)
    for (KivInt y = 0; y <= 3; ++y)
      for (KivInt z = 0; z <= 3; ++z)
        if (accepts(x, y, z)) out.insert({x, y, z});
  return out;
}

// Constraints removed from an extracted model are out of force at the next solve, which has the
// enumerated solutions of what remains. Where the converted model is the La model itself the engine
// follows the removal without a new extraction, with or without the conversion cleanup (the
// converter keeps the engine constraint of each member through it); where presolve changed the
// model (a constraint that narrows a domain) the removal marks a complete extraction. A constraint
// added twice stays in force until it is removed twice.
TEST_F(ModelSolve, RemovedConstraintsLeaveTheEngine) {
  constexpr KivInt ParamPresolve = 60;
  for (double presolve : {0.0, 1.0})
    for (double cleanup : {0.0, 1.0}) {
      SCOPED_TRACE(presolve * 10 + cleanup);
      KivModel m(env);
      std::vector<KivIntVar> v = {KivIntVar(env, 0, 3, "x"), KivIntVar(env, 0, 3, "y"), KivIntVar(env, 0, 3, "z")};
      vars = v;
      KivConstraint sum = v[0] + v[1] >= 3;
      // Disequalities as disjunctions, each with expressions of its own.
      auto unequal = [&](int i, int j) -> KivConstraint { return v[i] - v[j] >= 1 || v[i] - v[j] <= -1; };
      KivConstraint differ = unequal(0, 2);
      KivConstraint twice = unequal(1, 2);
      for (const KivIntVar& x : v) m.add(x);
      m.add(sum);
      m.add(differ);
      m.add(twice);
      m.add(twice);
      KivCP solver(env);
      solver.setParameterValue(ParamPresolve, presolve);
      solver.getImpl()->setInternalParameterValue(ParamConversionCleanup, cleanup);
      solver.getImpl()->extract(m.getImpl());
      auto solutions = [&] {
        std::set<std::vector<KivInt>> found;
        solver.startNewSearch(generate());
        while (solver.next()) {
          std::vector<KivInt> s;
          for (const KivIntVar& x : v) s.push_back(static_cast<KivInt>(solver.getValue(KivNumVar(x))));
          found.insert(s);
        }
        solver.endSearch();
        return found;
      };
      bool withSum = true, withDiffer = true, withTwice = true;
      auto expected = [&] {
        return enumerateThree([&](KivInt x, KivInt y, KivInt z) {
          return (!withSum || x + y >= 3) && (!withDiffer || x != z) && (!withTwice || y != z);
        });
      };
      ASSERT_EQ(solutions(), expected());
      ZovLaModel* la = solver.getImpl()->getLaModel();
      const bool follows = solver.getImpl()->isPresolvedModelACopy();
      if (presolve == 0.0) {
        EXPECT_TRUE(follows);
      }
      if (follows && cleanup == 1.0) {
        // The cleanup freed the records of the member, but not its engine constraint.
        const ZovLaObject* member = solver.getImpl()->getLaObject(differ.getImpl());
        ZovLaCPConverter* converter = solver.getImpl()->getConverter();
        EXPECT_FALSE(converter->isConverted(member));
        EXPECT_NE(converter->getMemberConstraint(member), nullptr);
      }
      // A complete extraction would count the constraints left anew.
      const KivInt extractedCount = solver.getImpl()->getExtractedConstraintCount();
      struct Step {
        KivConstraint* constraint;
        bool* flag;
        bool gone;
      };
      for (const Step& step : {Step{&differ, &withDiffer, true}, Step{&twice, &withTwice, false},
                               Step{&sum, &withSum, true}, Step{&twice, &withTwice, true}}) {
        m.remove(*step.constraint);
        EXPECT_EQ(solver.getImpl()->getStage(), follows ? KivCPI::Changed : KivCPI::Reextract);
        *step.flag = !step.gone;
        EXPECT_EQ(solutions(), expected());
        EXPECT_EQ(solver.getImpl()->isExtracted(step.constraint->getImpl()), !step.gone);
        if (follows) {
          EXPECT_EQ(solver.getImpl()->getLaModel(), la);
          EXPECT_EQ(solver.getImpl()->getExtractedConstraintCount(), extractedCount);
        }
      }
      EXPECT_EQ(solutions().size(), 64u);
      // A constraint that presolve uses to narrow a domain cannot be followed: a complete extraction.
      KivConstraint narrows = v[1] - v[2] >= 3;
      m.add(narrows);
      EXPECT_EQ(solutions(), enumerateThree([](KivInt, KivInt y, KivInt z) { return y - z >= 3; }));
      if (presolve == 1.0) {
        m.remove(narrows);
        EXPECT_EQ(solver.getImpl()->getStage(), KivCPI::Reextract);
        EXPECT_EQ(solutions().size(), 64u);
      }
      solver.end();
      m.end();
    }
}

// Where presolve leaves the model as it was extracted, the La model itself is converted and kept
// (its copy goes); a variable extracted on demand afterwards goes into a new copy and leaves the La
// model as it was. Where presolve changes the model, the presolved copy is converted. Either way
// the solutions are those of the enumeration.
TEST_F(ModelSolve, AModelPresolveLeavesAsItWasIsConvertedWithoutACopy) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    KivModel m(env);
    vars = {KivIntVar(env, 0, 3, "x"), KivIntVar(env, 0, 3, "y"), KivIntVar(env, 0, 3, "z")};
    m.add(KivDiff(env, vars[0], vars[1]));
    m.add(KivDiff(env, vars[1], vars[2]));
    // x + z >= 3 is rebuilt by presolve into its linear form.
    if (changed) m.add(vars[0] + vars[2] >= 3);
    KivCP solver(env);
    KivCPI* impl = solver.getImpl();
    impl->extract(m.getImpl());
    auto solutions = [&] {
      std::set<std::vector<KivInt>> found;
      solver.startNewSearch(generate());
      while (solver.next()) {
        std::vector<KivInt> s;
        for (const KivIntVar& x : vars) s.push_back(static_cast<KivInt>(solver.getValue(KivNumVar(x))));
        found.insert(s);
      }
      solver.endSearch();
      return found;
    };
    const auto expected =
        enumerateThree([&](KivInt x, KivInt y, KivInt z) { return x != y && y != z && (!changed || x + z >= 3); });
    EXPECT_EQ(solutions(), expected);
    ZovLaModel* la = impl->getLaModel();
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(impl->getPresolvedModel() == la, !changed);
    EXPECT_EQ(impl->isPresolvedModelACopy(), !changed);
    const std::int64_t next = la->getNextIndex();
    KivIntVar w(env, 2, 9, "w");
    impl->extractOne(w.getImpl());
    EXPECT_EQ(solver.getMin(w), 2);
    EXPECT_EQ(solver.getMax(w), 9);
    EXPECT_EQ(impl->getLaModel(), la);
    EXPECT_EQ(la->getNextIndex(), next);
    EXPECT_NE(impl->getPresolvedModel(), la);
    EXPECT_EQ(solutions(), expected);
    solver.end();
    m.end();
  }
}

}  // namespace
