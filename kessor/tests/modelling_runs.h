// A modelling-layer model on an environment of its own, solved by a CP solver object that
// enumerates every solution over the model's chosen variables, beside the enumeration of all
// assignments of their boxes that a predicate accepts.
#pragma once

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kiv/modelling.h"
#include "modelling_search_models.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace modelling_runs {

using Values = std::vector<KivInt>;
using Solutions = std::set<Values>;

// A model on an environment of its own, its enumerated variables and their boxes.
struct ModelRun {
  KivEnv env;
  KivModel model{env};
  std::vector<KivIntVar> vars;
  std::vector<std::pair<KivInt, KivInt>> boxes;
  KivCP cp{env};

  ModelRun() {
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  }
  ~ModelRun() {
    cp.end();
    env.end();
  }
  ModelRun(const ModelRun&) = delete;
  ModelRun& operator=(const ModelRun&) = delete;

  KivIntVar var(KivInt lo, KivInt hi) {
    vars.emplace_back(env, lo, hi, ("v" + std::to_string(vars.size())).c_str());
    boxes.emplace_back(lo, hi);
    return vars.back();
  }
  KivIntVarArray array(KivInt n, KivInt lo, KivInt hi) {
    KivIntVarArray a(env, 0);
    for (KivInt i = 0; i < n; ++i) a.add(var(lo, hi));
    return a;
  }
  KivIntArray ints(std::initializer_list<KivInt> list) {
    KivIntArray a(env, 0);
    for (KivInt v : list) a.add(v);
    return a;
  }
  // The elements of the array at the given places, in that order.
  KivIntVarArray pick(const KivIntVarArray& from, std::initializer_list<KivInt> places) {
    KivIntVarArray a(env, 0);
    for (KivInt i : places) a.add(from[i]);
    return a;
  }
  static KivIntExprArray exprs(const KivEnv& env, const KivIntVarArray& a) {
    KivIntExprArray e(env, 0);
    for (KivInt i = 0; i < a.getSize(); ++i) e.add(a[i]);
    return e;
  }

  Solutions solve() {
    cp.getImpl()->extract(model.getImpl());
    Solutions found;
    cp.startNewSearch(new (env.getImpl()) ModelGenerateGoal(env.getImpl(), &vars));
    while (cp.next()) {
      Values v;
      for (const KivIntVar& x : vars) v.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(x))));
      found.insert(v);
    }
    cp.endSearch();
    return found;
  }
  // Every assignment of the boxes that the predicate accepts.
  Solutions enumerate(const std::function<bool(const Values&)>& accept) const {
    Solutions all;
    Values v(boxes.size());
    std::function<void(std::size_t)> walk = [&](std::size_t i) {
      if (i == boxes.size()) {
        if (accept(v)) all.insert(v);
        return;
      }
      for (KivInt x = boxes[i].first; x <= boxes[i].second; ++x) {
        v[i] = x;
        walk(i + 1);
      }
    };
    walk(0);
    return all;
  }
};

}  // namespace modelling_runs
