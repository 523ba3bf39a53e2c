// La models searched through the CP solver object: n queens and the Golomb ruler, written as the
// engine models of queens_model.h and golomb_model.h are, and the generate goal over the engine
// variables of La variables (first unbound variable, smallest value).
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/convert/converter.h"
#include "zovp/kessor.h"
#include "zovp/la/la_call.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/search/model_goals.h"
#include "zovp/search/search_goals.h"

// The vector of variables outlives the goal (goals of the environment are not destroyed one by one).
class LaGenerateGoal : public KivKSRGoalI {
public:
  LaGenerateGoal(KivEnvI* env, KivCPI* solver, const std::vector<ZovLaIntVar*>* vars)
      : KivKSRGoalI(env), solver_(solver), vars_(vars) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    std::vector<ZovKSRIntVarI*> engine;
    for (ZovLaIntVar* v : *vars_) engine.push_back(solver_->getConverter()->getIntVar(v));
    return ZovKSRGenerate(ZovMakeIntVarArray(manager, static_cast<std::int64_t>(engine.size()), engine.data()));
  }

private:
  KivCPI* solver_;
  const std::vector<ZovLaIntVar*>* vars_;
};

inline ZovLaObjectArray* laArray(ZovLaModel* la, const std::vector<ZovLaObject*>& items) {
  return la->makeArray(static_cast<std::int64_t>(items.size()), items.data());
}

// Queens q[i] in 0..n-1 on distinct rows and diagonals; the queens are returned.
inline std::vector<ZovLaIntVar*> laQueens(ZovLaModel* la, int n) {
  std::vector<ZovLaIntVar*> vars;
  std::vector<ZovLaObject*> q, up, down;
  for (int i = 0; i < n; ++i) {
    ZovLaIntVar* v = la->addIntVar(0, n - 1);
    vars.push_back(v);
    q.push_back(v);
    up.push_back(ZovLaPlus::make(la, v, ZovLaConstant::make(la, i)));
    down.push_back(ZovLaMinus::make(la, v, ZovLaConstant::make(la, i)));
  }
  for (auto* items : {&q, &up, &down}) la->addObject(ZovLaAlldiff::make(la, laArray(la, *items)));
  return vars;
}

// The Golomb ruler of n marks: marks increasing from 0, the pairwise differences as asymmetric
// distances of at least 1 + 2 + ... + (j - i), all of them at least 1 apart, the first below the
// last, the last mark minimised; the marks are returned.
inline std::vector<ZovLaIntVar*> laGolomb(ZovLaModel* la, int marks) {
  std::int64_t bound = static_cast<std::int64_t>(marks) * marks;
  std::vector<ZovLaIntVar*> x;
  x.push_back(la->addIntVar(0, 0));
  for (int i = 1; i < marks; ++i) x.push_back(la->addIntVar(1, bound));
  for (int i = 0; i + 1 < marks; ++i) la->addObject(ZovLaLess::make(la, x[i], x[i + 1]));
  std::vector<ZovLaObject*> diffs;
  ZovLaObject *first = nullptr, *last = nullptr;
  for (int i = 0; i < marks; ++i)
    for (int j = i + 1; j < marks; ++j) {
      ZovLaObject* d = ZovLaAsymDistance::make(la, x[j], x[i]);
      la->addObject(ZovLaGreaterOrEqual::make(la, d, ZovLaConstant::make(la, (j - i) * (j - i + 1) / 2)));
      if (i == 0 && j == 1) first = d;
      if (i == marks - 2 && j == marks - 1) last = d;
      diffs.push_back(d);
    }
  la->addObject(ZovLaAllMinDistance::make(la, laArray(la, diffs), 1));
  la->addObject(ZovLaLess::make(la, first, last));
  la->addObject(ZovLaObjective::makeSimple(la, 1, x.back()));
  return x;
}
