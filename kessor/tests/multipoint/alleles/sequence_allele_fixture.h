// Test-only fixture of the scheduling allele kinds: a CP solver's manager with a scheduler, intervals
// of fixed length with their model twins, a genome factory, factories that answer it, and the
// brute-force enumeration of every schedule below a goal (presences, then start times).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/env.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

// A factory kind answering a genome factory of the test (no tree encoding).
template <class F>
class MpSchedTestFactory : public F {
public:
  template <class... A>
  explicit MpSchedTestFactory(KivGenomeFactoryI* genomes, A&&... args)
      : F(std::forward<A>(args)...), genomes_(genomes) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes_; }

private:
  KivGenomeFactoryI* genomes_;
};

// The display of an allele.
inline std::string MpShown(const KivAlleleI* allele) {
  std::ostringstream os;
  allele->display(os);
  return os.str();
}

// Hands the allele of each leaf of the forest to f, as an A, and releases the leaves.
template <class A, class F>
void MpTakeLeaves(ZovEADoublingArray<KivGenomeI*>& forest, F f) {
  for (std::int64_t k = 0; k < forest.getSize(); ++k) {
    auto* leaf = static_cast<KivKSREALeafI*>(forest.at(k));
    f(static_cast<A*>(leaf->getAllele()), leaf);
    KivSharedObjectI::release(leaf);
  }
  forest.clear();
}

// One schedule: per interval -1 absent, else its start.
using MpSchedule = std::vector<std::int64_t>;

// Applies one scheduling decision.
class MpDecisionGoal : public ZovKSRGoalI {
public:
  MpDecisionGoal(ZovManagerI* m, std::int32_t kind, ZovsIntervalVarI* x, std::int64_t v)
      : ZovKSRGoalI(m), kind_(kind), x_(x), v_(v) {}
  ZovKSRGoalI* execute() override {
    x_->getScheduler()->applyDecision(kind_, x_, nullptr, v_);
    return nullptr;
  }

private:
  std::int32_t kind_;
  ZovsIntervalVarI* x_;
  std::int64_t v_;
};

// Fixes the presence of every interval, then the start of every present one, left branch first.
class MpLabelGoal : public ZovKSRGoalI {
public:
  MpLabelGoal(ZovManagerI* m, const std::vector<ZovsIntervalVarI*>* xs) : ZovKSRGoalI(m), xs_(xs) {}
  ZovKSRGoalI* execute() override {
    for (ZovsIntervalVarI* x : *xs_) {
      if (x->isStatusFixed()) continue;
      return ZovAnd(ZovOr(decide(ZovsDecideSetPresent, x, 0), decide(ZovsDecideSetAbsent, x, 0)), this);
    }
    for (ZovsIntervalVarI* x : *xs_) {
      if (x->isAbsent() || x->getStartMin() == x->getStartMax()) continue;
      const std::int64_t v = x->getStartMin();
      return ZovAnd(ZovOr(ZovAnd(decide(ZovsDecideSetStartMax, x, v), decide(ZovsDecideSetStartMin, x, v)),
                          decide(ZovsDecideSetStartMin, x, v + 1)),
                    this);
    }
    return nullptr;
  }

private:
  ZovKSRGoalI* decide(std::int32_t kind, ZovsIntervalVarI* x, std::int64_t v) {
    return manager_->make<MpDecisionGoal>(manager_, kind, x, v);
  }
  const std::vector<ZovsIntervalVarI*>* xs_;
};

// Runs a function as a goal; the branch fails when it answers false.
template <class F>
class MpCallGoal : public ZovKSRGoalI {
public:
  MpCallGoal(ZovManagerI* m, F f) : ZovKSRGoalI(m), f_(std::move(f)) {}
  ZovKSRGoalI* execute() override {
    if (!f_()) manager_->fail();
    return nullptr;
  }

private:
  F f_;
};

struct MpSchedFixture {
  KivEnv env;
  KivCP cp{env};
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  ZovsSchedulerI* sched = m->make<ZovsSchedulerI>(m);
  ZovWorkMemoryManagerI work{solver};
  // Made by run, on the solver's solve allocator.
  KivGenomeFactoryI* genomes = nullptr;
  std::vector<ZovsIntervalVarI*> xs;
  std::vector<KivEAEncodedInterval> encoded;
  std::vector<std::int64_t> phases;

  MpSchedFixture(const MpSchedFixture&) = delete;
  MpSchedFixture& operator=(const MpSchedFixture&) = delete;
  MpSchedFixture() = default;
  ~MpSchedFixture() {
    cp.end();
    env.end();
  }
  KivGenAlloc* alloc() const { return env.getImpl()->getAllocator(); }
  // An interval of the given length starting in [a, b], with its model twin.
  // absent: absent from the start.
  ZovsIntervalVarI* interval(std::int64_t a, std::int64_t b, std::int64_t length, bool optional = false,
                             std::int64_t phase = 0, bool absent = false) {
    auto* x = m->make<ZovsIntervalVarI>(sched, a, b, 0, ZovsHorizon, length, length, a + length, b + length,
                                        !optional && !absent, !absent);
    xs.push_back(x);
    KivIntervalVar model(env);
    encoded.push_back({x, model.getImpl()});
    phases.push_back(phase);
    return x;
  }
  void start() {
    sched->postInitEvent();
    m->leaveEditMode();
  }
  // Runs the body inside one search of the manager, so that what lives on the solver's solve
  // allocator (the genome factory, the alleles and leaves) stays valid until the body ends; the
  // enumerations of the body are nested searches.
  template <class F>
  void run(F body) {
    ZovKSRSearchI* search = m->startNewSearch(call([&] {
      genomes = new (solver->getSolveAlloc()) KivGenomeFactoryI(solver->getSolveAlloc(), solver, &work);
      body();
      return true;
    }));
    EXPECT_TRUE(search->next());
    search->end();
  }
  template <class F>
  ZovKSRGoalI* call(F f) {
    return m->make<MpCallGoal<F>>(m, std::move(f));
  }
  // Every schedule of the intervals below the goal (null: none), the state restored afterwards.
  std::vector<MpSchedule> enumerate(ZovKSRGoalI* before = nullptr) {
    ZovKSRGoalI* label = m->make<MpLabelGoal>(m, &xs);
    ZovKSRSearchI* search = m->startNewSearch(before ? ZovAnd(before, label) : label);
    std::vector<MpSchedule> out;
    while (search->next()) {
      MpSchedule s;
      for (ZovsIntervalVarI* x : xs) s.push_back(x->isAbsent() ? -1 : x->getStartMin());
      out.push_back(s);
    }
    search->end();
    return out;
  }
  // The number of leaves the factory encodes from an empty pool.
  std::int64_t encodeEmptyPool(KivAlleleFactoryI* factory) const {
    KivKSRSolutionPoolI empty(alloc());
    ZovEADoublingArray<KivGenomeI*> forest(alloc());
    factory->encode(&empty, &forest, 0);
    return forest.getSize();
  }
  // A solution of the model twins holding the schedule (lengths from the engine intervals).
  KivSolution solutionOf(const MpSchedule& s) {
    KivSolution solution(env);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      KivIntervalVar x(encoded[i].model);
      solution.addIntervalVar(x, KivSavedIntervalI::AllParts);
      if (s[i] < 0) {
        solution.setAbsent(x);
        continue;
      }
      solution.setPresent(x);
      solution.setStartMin(x, s[i]);
      solution.setStartMax(x, s[i]);
      solution.setEndMin(x, s[i] + xs[i]->getLengthMin());
      solution.setEndMax(x, s[i] + xs[i]->getLengthMin());
    }
    return solution;
  }
};
