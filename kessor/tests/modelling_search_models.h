// Modelling-layer models searched through the CP solver object: n queens with three all-different
// constraints (over q, q + i and q - i) and the Golomb ruler with all its differences different
// and the last mark minimised (the engine model of golomb_model.h states the differences' distinctness
// with a minimum distance of one instead); and the generate goal over the engine variables of
// modelling variables.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/modelling.h"
#include "zovp/kessor.h"
#include "zovp/search/model_goals.h"
#include "zovp/search/search_goals.h"

// The vector outlives the goal (goals of the environment are not destroyed one by one).
class ModelGenerateGoal final : public KivKSRGoalI {
public:
  ModelGenerateGoal(KivEnvI* env, const std::vector<KivIntVar>* vars) : KivKSRGoalI(env), vars_(vars) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    std::vector<ZovKSRIntVarI*> engine;
    for (const KivIntVar& v : *vars_) engine.push_back(manager->getSolver()->getIntVar(v.getImpl()));
    return ZovKSRGenerate(ZovMakeIntVarArray(manager, static_cast<std::int64_t>(engine.size()), engine.data()));
  }

private:
  const std::vector<KivIntVar>* vars_;
};

inline std::vector<KivIntVar> modelQueens(const KivEnv& env, const KivModel& model, int n) {
  std::vector<KivIntVar> q;
  KivIntExprArray rows(env, 0), up(env, 0), down(env, 0);
  for (int i = 0; i < n; ++i) {
    q.emplace_back(env, 0, n - 1);
    rows.add(q.back());
    up.add(q.back() + i);
    down.add(q.back() - i);
  }
  for (const KivIntExprArray& a : {rows, up, down}) model.add(KivAllDiff(env, a));
  return q;
}

// Whether marks, each above the one before, have pairwise distinct differences.
template <class Marks>
bool isGolombRuler(const Marks& x) {
  std::set<std::int64_t> differences;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = i + 1; j < x.size(); ++j)
      if (x[j] <= x[i] || !differences.insert(static_cast<std::int64_t>(x[j] - x[i])).second) return false;
  return true;
}

// The Golomb ruler of the given marks: mark 0 at 0, increasing marks, all differences distinct
// (with the lower bound of a difference spanning j - i gaps), the first gap below the last; the
// length is minimised.
inline std::vector<KivIntVar> modelGolomb(const KivEnv& env, const KivModel& model, int marks) {
  std::vector<KivIntVar> x;
  x.emplace_back(env, 0, 0);
  for (int i = 1; i < marks; ++i) x.emplace_back(env, 1, static_cast<KivNum>(marks) * marks);
  for (int i = 0; i + 1 < marks; ++i) model.add(x[i] < x[i + 1]);
  KivIntExprArray diffs(env, 0);
  for (int i = 0; i < marks; ++i)
    for (int j = i + 1; j < marks; ++j) {
      model.add(x[j] - x[i] >= (j - i) * (j - i + 1) / 2);
      diffs.add(x[j] - x[i]);
    }
  model.add(KivAllDiff(env, diffs));
  model.add(x[1] - x[0] < x[marks - 1] - x[marks - 2]);
  model.add(KivMinimize(env, x.back()));
  return x;
}
