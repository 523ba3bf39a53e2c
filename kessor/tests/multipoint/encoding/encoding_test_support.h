// A model of integer and interval variables extracted into a CP solver, its tree encoding and the
// engine twin made inside one search of the solver, and solutions read from the engine state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../../modelling_runs.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/sched/interval_var.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

// A goal running a test function (held by address: engine goals are never destroyed one by one).
class EncodingTestGoal final : public ZovKSRGoalI {
public:
  EncodingTestGoal(ZovManagerI* m, std::function<void()>* body) : ZovKSRGoalI(m), body_(body) {}
  ZovKSRGoalI* execute() override {
    (*body_)();
    return nullptr;
  }

private:
  std::function<void()>* body_;
};

struct EncodingTestInterval {
  KivInt from, to, size;
  bool optional;
};

struct EncodingTestModel : modelling_runs::ModelRun {
  std::vector<KivIntervalVar> intervals;
  std::vector<KivEAEncodedIntVar> encodedVars;
  std::vector<KivEAEncodedInterval> encodedIntervals;
  std::vector<std::int64_t> varPhases;
  std::vector<std::int64_t> intervalPhases;
  KivEATreeEncodingI* encoding = nullptr;
  ZovEATreeEncodingI* engine = nullptr;

  KivIntervalVar interval(const EncodingTestInterval& i) {
    KivIntervalVar v(env, ("i" + std::to_string(intervals.size())).c_str());
    v.getImpl()->setStartEndRange(i.from, i.to);
    v.getImpl()->setSizeRange(i.size, i.size);
    if (i.optional) v.getImpl()->setOptional();
    model.add(v.getImpl());
    intervals.push_back(v);
    return v;
  }
  EncodingTestModel() { cp.setParameter("WarningLevel", 0); }
  KivCPI* solver() const { return cp.getImpl(); }
  ZovManagerI* manager() const { return cp.getImpl()->getManager(); }

  // Extracts the model (every variable added to it) and runs the body in one search of the solver;
  // the body's first step makes the encoding over every variable and interval.
  bool run(const std::function<void()>& body) {
    for (const KivIntVar& x : vars) model.add(x);
    KivCPI* s = solver();
    s->extract(model.getImpl());
    std::function<void()> whole = [&]() {
      encodedVars.clear();
      encodedIntervals.clear();
      for (const KivIntVar& x : vars) encodedVars.push_back({s->getIntVar(x.getImpl()), x.getImpl()});
      for (const KivIntervalVar& x : intervals)
        encodedIntervals.push_back({s->getEngineInterval(x.getImpl()), x.getImpl()});
      varPhases.resize(encodedVars.size(), 0);
      intervalPhases.resize(encodedIntervals.size(), 0);
      encoding = KivEATreeEncoding::create(env.getImpl()->getAllocator(), s, encodedVars.data(), varPhases.data(),
                                           static_cast<std::int64_t>(encodedVars.size()), encodedIntervals.data(),
                                           intervalPhases.data(), static_cast<std::int64_t>(encodedIntervals.size()),
                                           nullptr, 0);
      engine = static_cast<ZovEATreeEncodingI*>(encoding->extract(nullptr));
      body();
    };
    const bool ok = s->getManager()->solve(s->getManager()->make<EncodingTestGoal>(s->getManager(), &whole), true);
    delete encoding;
    encoding = nullptr;
    return ok;
  }

  // A solution of the engine state: every variable's bounds and every interval's status and bounds.
  KivSolutionI* store() const {
    KivSolution sol(env);
    for (const KivEAEncodedIntVar& x : encodedVars) {
      sol.add(KivIntVar(x.model));
      sol.setMin(KivIntVar(x.model), x.engine->getMin());
      sol.setMax(KivIntVar(x.model), x.engine->getMax());
    }
    for (const KivEAEncodedInterval& x : encodedIntervals) {
      KivIntervalVar v(x.model);
      sol.addIntervalVar(v, 4095);
      if (x.engine->isPresent())
        sol.setPresent(v);
      else if (x.engine->isAbsent())
        sol.setAbsent(v);
      if (x.engine->isAbsent()) continue;
      sol.setStartMin(v, x.engine->getStartMin());
      sol.setStartMax(v, x.engine->getStartMax());
      sol.setEndMin(v, x.engine->getEndMin());
      sol.setEndMax(v, x.engine->getEndMax());
    }
    return sol.getImpl();
  }
};
