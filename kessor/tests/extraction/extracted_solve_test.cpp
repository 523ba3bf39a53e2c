// Models of the modelling layer extracted into the La model, handed to the solver and searched:
// the counts and optima against enumeration and the known rulers.
#include <set>

#include "../solver/search_support.h"
#include "extraction_test_support.h"

namespace {

// The solver's parameter AutomaticReplay.
constexpr KivInt ParamAutomaticReplay = 29;

// Extracts a modelling model into a new La model of its persistent allocator and installs it.
class InstallingSolver : public KivCPI {
public:
  explicit InstallingSolver(KivEnvI* env) : KivCPI(env, nullptr, 0, nullptr) {}
  bool extractImpl(KivExtractableI* extractable, void*& link) override {
    link = getLaExtractor()->extract(extractable);
    return true;
  }
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return true; }
  // The La variables of the given modelling variables, read before the solver takes the model over
  // (installing it forgets the extraction tables).
  std::vector<ZovLaIntVar*> load(const KivModel& model, const KivIntVarArray& vars) {
    auto* la = new (getPersistentAlloc()->alloc(sizeof(ZovLaModel))) ZovLaModel(getMessageManager(), this);
    getLaExtractor()->setModel(la);
    getLaExtractor()->reset();
    extractOne(model.getImpl());
    getLaExtractor()->finishPass();
    std::vector<ZovLaIntVar*> list;
    for (KivInt i = 0; i < vars.getSize(); ++i)
      list.push_back(static_cast<ZovLaIntVar*>(getExtracted(vars[i].getImpl())));
    installModel(la);
    return list;
  }
};

struct ExtractedSolve : ::testing::Test {
  KivEnv env;
  InstallingSolver* solver = new InstallingSolver(env.getImpl());
  KivCP cp{solver};
  ~ExtractedSolve() override {
    cp.end();
    env.end();
  }
  KivKSRGoalI* generate(const std::vector<ZovLaIntVar*>* vars) {
    return new (env.getImpl()) LaGenerateGoal(env.getImpl(), solver, vars);
  }
};

TEST_F(ExtractedSolve, QueensCountAgainstEnumeration) {
  for (int n : {5, 8}) {
    SCOPED_TRACE(n);
    KivIntVarArray q(env, n, 0, n - 1);
    std::vector<ZovLaIntVar*> vars = solver->load(queensModel(env, q), q);
    cp.startNewSearch(generate(&vars));
    std::int64_t count = 0;
    while (cp.next()) ++count;
    cp.endSearch();
    EXPECT_EQ(count, countQueens(n));
  }
}

// The Golomb ruler of 6 marks, written with differences and an all-different: the shortest is 17.
TEST_F(ExtractedSolve, GolombRulerIsOptimal) {
  const int marks = 6;
  KivModel model(env);
  KivIntVarArray x(env, 0);
  x.add(KivIntVar(env, 0, 0));
  for (int i = 1; i < marks; ++i) x.add(KivIntVar(env, 1, marks * marks));
  for (int i = 0; i + 1 < marks; ++i) model.add(x[i] < x[i + 1]);
  KivIntExprArray differences(env, 0);
  for (int i = 0; i < marks; ++i)
    for (int j = i + 1; j < marks; ++j) differences.add(x[j] - x[i]);
  model.add(KivAllDiff(env, differences));
  model.add(KivMinimize(env, x[marks - 1]));
  std::vector<ZovLaIntVar*> vars = solver->load(model, x);
  cp.setParameterValue(ParamAutomaticReplay, 1);
  ASSERT_TRUE(cp.solve(generate(&vars)));
  EXPECT_EQ(cp.getStatus(), 2);
  EXPECT_EQ(cp.getObjValue(), 17);
  std::set<std::int64_t> seen;
  for (std::size_t i = 0; i < vars.size(); ++i)
    for (std::size_t j = i + 1; j < vars.size(); ++j)
      seen.insert(solver->getConverter()->getIntVar(vars[j])->getValue() -
                  solver->getConverter()->getIntVar(vars[i])->getValue());
  EXPECT_EQ(seen.size(), vars.size() * (vars.size() - 1) / 2);
}

}  // namespace
