#include "zovp/multipoint/processors/sandbox_goals.h"

#include <cstdint>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/solver.h"

namespace {

class ZovKSRBacktrackAndIgnoreFailI final : public ZovKSRGoalI {
public:
  ZovKSRBacktrackAndIgnoreFailI(ZovManagerI* m, ZovKSRGoalI* goal) : ZovKSRGoalI(m), goal_(goal) {}
  ZovKSRGoalI* execute() override {
    return ZovOrWithLabel(ZovAnd(goal_, ZovGoalFail(manager_)), ZovGoalTrue(manager_), nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovKSRBacktrackAndIgnoreFail"; }

private:
  ZovKSRGoalI* goal_;
};

// Records the success of the sandboxed goal with an untrailed write, then fails.
class ZovKSRBacktrackSetFlagI final : public ZovKSRGoalI {
public:
  ZovKSRBacktrackSetFlagI(ZovManagerI* m, std::int64_t* flag) : ZovKSRGoalI(m), flag_(flag) {}
  ZovKSRGoalI* execute() override {
    *flag_ = 1;
    manager_->fail();
  }

protected:
  const char* getClassText() const override { return "ZovKSRBacktrackSetFlag"; }

private:
  std::int64_t* flag_;
};

class ZovKSRBacktrackTestFlagI final : public ZovKSRGoalI {
public:
  ZovKSRBacktrackTestFlagI(ZovManagerI* m, std::int64_t* flag) : ZovKSRGoalI(m), flag_(flag) {}
  ZovKSRGoalI* execute() override {
    if (*flag_ == 0) manager_->fail();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovKSRBacktrackTestFlag"; }

private:
  std::int64_t* flag_;
};

// The choice and its flag are made once, with the goal: a run allocates nothing, so that a loop
// that runs it again and again at one search node keeps its memory. Each run clears the flag (the
// goal may run again after a backtrack); the first branch sets it, the second reads it.
class ZovKSRBacktrackI final : public ZovKSRGoalI {
public:
  ZovKSRBacktrackI(ZovManagerI* m, ZovKSRGoalI* goal)
      : ZovKSRGoalI(m),
        choice_(ZovOrWithLabel(ZovAnd(ZovOnce(goal), m->make<ZovKSRBacktrackSetFlagI>(m, &flag_)),
                               m->make<ZovKSRBacktrackTestFlagI>(m, &flag_), &flag_)) {}
  ZovKSRGoalI* execute() override {
    flag_ = 0;
    return choice_;
  }

protected:
  const char* getClassText() const override { return "ZovKSRBacktrack"; }

private:
  std::int64_t flag_ = 0;
  ZovKSRGoalI* choice_;
};

class ZovEmptyPoolAuxI final : public ZovKSRGoalI {
public:
  ZovEmptyPoolAuxI(ZovManagerI* m, KivKSRAnyPoolI* pool) : ZovKSRGoalI(m), pool_(pool) {}
  ZovKSRGoalI* execute() override {
    pool_->clear();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovEmptyPoolAux"; }

private:
  KivKSRAnyPoolI* pool_;
};

}  // namespace

ZovKSRGoalI* ZovKSRBacktrackAndIgnoreFail(ZovKSRGoalI* goal) {
  if (!goal) throw KivKSRIIMEmptyHandleException("ZovGoal: using empty handle");
  ZovManagerI* m = goal->getManager();
  return m->make<ZovKSRBacktrackAndIgnoreFailI>(m, goal);
}

ZovKSRGoalI* ZovKSRBacktrack(ZovKSRGoalI* goal) {
  if (!goal) throw KivKSRIIMEmptyHandleException("ZovGoal: using empty handle");
  ZovManagerI* m = goal->getManager();
  return m->make<ZovKSRBacktrackI>(m, goal);
}

ZovKSRGoalI* ZovEmptyPool(KivCPI* solver, KivKSRAnyPoolI* pool) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  if (!pool) throw KivKSRIIMEmptyHandleException("KivAnyPool: using empty handle");
  ZovManagerI* m = solver->getManager();
  return m->make<ZovEmptyPoolAuxI>(m, pool);
}
