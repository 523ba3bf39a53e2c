// Models of the solver's search tests written as La models (n-queens, the Golomb ruler), installed
// into a CP solver object; a generate goal over La variables; and an extraction record that ties
// modelling variables to La variables for the tests of values and solutions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "../la_search_models.h"
#include "kiv/variables.h"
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

// The message of the exception of class E that f raises, or "<nothing raised>".
template <class E>
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "<nothing raised>";
}

// A solver with a La model under construction; install() hands the model to the solver.
struct LaSolver {
  KivEnv env;
  KivCP cp{env};
  KivCPI* solver = cp.getImpl();
  ZovLaModel* la = nullptr;
  std::vector<ZovLaIntVar*> vars;

  LaSolver() {
    la = new (solver->getPersistentAlloc()->alloc(sizeof(ZovLaModel))) ZovLaModel(solver->getMessageManager(), solver);
  }
  LaSolver(const LaSolver&) = delete;
  LaSolver& operator=(const LaSolver&) = delete;
  ~LaSolver() {
    if (!installed) {
      Persistent persistent{solver->getPersistentAlloc()};
      ZovDeleteLaModel(persistent, la);
    }
    cp.end();
    env.end();
  }

  ZovLaObjectArray* array(const std::vector<ZovLaObject*>& items) { return laArray(la, items); }
  ZovLaConstant* num(double v) { return ZovLaConstant::make(la, v); }
  void install() {
    installed = true;
    solver->installModel(la);
  }
  bool installed = false;
  struct Persistent final : ZovAllocator {
    explicit Persistent(ZovPersistentAlloc* a) : alloc(a) {}
    void* allocate(std::uint64_t bytes) override { return alloc->alloc(bytes); }
    void free(void* block, std::uint64_t bytes) override { alloc->free(block, bytes); }
    ZovPersistentAlloc* alloc;
  };
  KivKSRGoalI* generate() { return new (env.getImpl()) LaGenerateGoal(env.getImpl(), solver, &vars); }
  // One worker, for the tests that count, order or trace the solutions of one search on this
  // thread (Workers Auto runs as many workers as cores).
  void oneWorker() { cp.setParameterValue(25, 1); }
  ZovKSRIntVarI* engine(std::size_t i) const { return solver->getConverter()->getIntVar(vars[i]); }

  // n free variables in lo..hi.
  void free(int n, std::int64_t lo, std::int64_t hi) {
    for (int i = 0; i < n; ++i) vars.push_back(la->addIntVar(lo, hi));
  }

  void queens(int n) { vars = laQueens(la, n); }
  void golomb(int n) { vars = laGolomb(la, n); }
};

// Counts the n-queens solutions by enumeration of the permutations.
inline std::int64_t countQueens(int n) {
  std::vector<int> p(static_cast<std::size_t>(n));
  std::iota(p.begin(), p.end(), 0);
  std::int64_t count = 0;
  do {
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
      for (int j = i + 1; j < n && ok; ++j) ok = std::abs(p[i] - p[j]) != j - i;
    count += ok;
  } while (std::next_permutation(p.begin(), p.end()));
  return count;
}

// Ties modelling variables to La variables, as extraction records them.
class LinkStore : public KivExtractedObjectStore {
public:
  bool isExtracted(KivInt id) override { return links_.count(id) != 0; }
  void* getExtracted(KivInt id) override {
    auto it = links_.find(id);
    return it == links_.end() ? nullptr : it->second;
  }
  void setExtracted(KivInt id, void* object) override { links_[id] = object; }
  void link(const KivExtractable& e, ZovLaObject* object) { links_[e.getImpl()->getId()] = object; }

private:
  std::map<KivInt, void*> links_;
};

// Every placement of n queens (the queen of row i in column p[i]), by enumeration of the
// permutations.
inline std::set<std::vector<std::int64_t>> queensByEnumeration(int n) {
  std::set<std::vector<std::int64_t>> all;
  std::vector<std::int64_t> p(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = i;
  do {
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
      for (int j = i + 1; j < n && ok; ++j)
        ok = std::abs(p[static_cast<std::size_t>(i)] - p[static_cast<std::size_t>(j)]) != j - i;
    if (ok) all.insert(p);
  } while (std::next_permutation(p.begin(), p.end()));
  return all;
}
