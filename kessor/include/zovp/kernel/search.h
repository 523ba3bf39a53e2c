// Search control: goals, searches over choice points, search monitors and search limits.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <iosfwd>
#include <typeinfo>

#include "zovp/kernel/int_expr.h"

class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRDemonI;
class ZovKSRObjective;
class ZovKSRObjectiveValue;

class ZovKSRGoalI {
public:
  explicit ZovKSRGoalI(ZovManagerI* manager) : manager_(manager), name_(nullptr) {}
  virtual ~ZovKSRGoalI();
  // The next goal to run, or null; may fail.
  virtual ZovKSRGoalI* execute() = 0;
  // The name when one is set, otherwise the class's text.
  virtual void display(std::ostream& os) const;
  virtual bool query() const { return false; }
  ZovManagerI* getManager() const { return manager_; }
  const char* getName() const { return name_ ? name_->name : nullptr; }
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }

protected:
  virtual const char* getClassText() const { return "ZovGoalI"; }
  ZovManagerI* manager_;
  ZovKSRObjectName* name_;
};

std::ostream& operator<<(std::ostream& os, const ZovKSRGoalI& goal);

// Told of every event of a search; every hook is empty by default.
class ZovKSRSearchMonitorI {
public:
  // The hooks, as bits of the mask a monitor's class declares (getHooks).
  enum Hook : std::uint32_t {
    OnSolution = 1u << 0,
    OnChoicePoint = 1u << 1,
    OnBranch = 1u << 2,
    OnFail = 1u << 3,
    OnBacktrackEnd = 1u << 4,
    OnRestart = 1u << 5,
    OnGoalLoopStart = 1u << 6,
    OnNext = 1u << 7,
    OnSearchEnd = 1u << 8,
    BeforeInitialPropagation = 1u << 9,
    AfterInitialPropagation = 1u << 10,
    OnChoicePointUndone = 1u << 11,
    BeforeGoal = 1u << 12,
    AfterGoal = 1u << 13,
    AllHooks = (1u << 14) - 1
  };
  virtual ~ZovKSRSearchMonitorI();
  virtual void onSolution() {}
  virtual void onChoicePoint() {}
  virtual void onBranch(int) {}
  virtual void onFail() {}
  virtual void onBacktrackEnd() {}
  virtual void onRestart() {}
  virtual void onGoalLoopStart() {}
  virtual void onNext(bool) {}
  virtual void onSearchEnd() {}
  virtual void beforeInitialPropagation() {}
  virtual void afterInitialPropagation() {}
  virtual void onChoicePointUndone(void*) {}
  virtual void beforeGoal(ZovKSRGoalI*) {}
  virtual void afterGoal(ZovKSRGoalI*) {}
  virtual bool isInherited() const { return false; }
  // The hooks this monitor overrides, read once when it is added to a search: the search tells it of
  // those events only. Every hook by default, so a monitor that declares nothing is told of all.
  virtual std::uint32_t getHooks() const { return AllHooks; }
  // Among its hooks, those a second call of which right after the first (nothing run between) does
  // nothing the first did not. Where the monitor stands twice in a search's list and no monitor
  // between uses such a hook, the search calls it once. None by default.
  virtual std::uint32_t getRepeatFreeHooks() const { return 0; }
};

// The mask a monitor class declares for itself: its own hooks for a monitor of exactly that class,
// every hook for a subclass of it (which may override more hooks without declaring them).
template <class Self>
std::uint32_t ZovMonitorHooksOf(const Self* self, std::uint32_t hooks) {
  return typeid(*self) == typeid(Self) ? hooks : ZovKSRSearchMonitorI::AllHooks;
}

// A monitor that stops or cuts the search when a bound is reached.
class ZovKSRSearchLimitI : public ZovKSRSearchMonitorI {
public:
  explicit ZovKSRSearchLimitI(ZovManagerI* manager) : manager_(manager), reached_(0), active_(0) {}
  void onSolution() override;
  void onChoicePoint() override;
  void onBacktrackEnd() override;
  bool isInherited() const override { return false; }
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnChoicePoint | OnBacktrackEnd);
  }
  virtual bool isBoundReached() { return false; }
  // Records the starting counters.
  virtual void start() {}
  virtual void display(std::ostream& os) const;
  virtual bool isReached();
  void check();
  bool isActiveLimit() const { return active_ != 0; }
  void setActive(bool on);
  void clearReached();
  ZovManagerI* getManager() const { return manager_; }

protected:
  ZovManagerI* manager_;
  std::int64_t reached_;
  std::int64_t active_;
  // Set by a limit none of whose bounds is set: its bound test would answer false, so the checks
  // skip it.
  bool unbounded_ = false;
};

// The solver limit: a time bound, four count bounds (fails, choice points, branches, solutions) and
// a bound on the manager's work measure, each counted from the limit's start.
class ZovSolverLimitI : public ZovKSRSearchLimitI {
public:
  ZovSolverLimitI(ZovManagerI* manager, double time, std::int64_t fails, std::int64_t choicePoints,
                  std::int64_t branches, std::int64_t solutions, double work);
  void start() override;
  bool isBoundReached() override;
  void onSolution() override;
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnChoicePoint | OnBacktrackEnd);
  }
  void display(std::ostream& os) const override;

private:
  double time_;
  std::int64_t fails_, choicePoints_, branches_, solutions_;
  double work_;
  double startTime_;
  std::int64_t startFails_, startChoicePoints_, startBranches_, solutionCount_;
  double startWork_;
};
// A solver limit on fails only.
ZovKSRSearchLimitI* ZovKSRSingleCountLimit(ZovManagerI* manager, std::int64_t fails);

// Objects consulted by every or-choice: 0 both branches left first, 1 swapped, 2 left only,
// 3 right only, 4 prune both.
class ZovKSRDecisionFilterI {
public:
  virtual ~ZovKSRDecisionFilterI();
  virtual int decide() = 0;
  ZovKSRDecisionFilterI* next = nullptr;
};
int ZovCombineDecisions(int running, int answer);

class ZovKSRSearchI {
public:
  enum State : std::int32_t { Idle = 0, Started = 1, Exhausted = 2, AtSolution = 3 };
  ZovKSRSearchI(ZovManagerI* manager, ZovKSRSearchI* parent);
  bool next();
  void restart();
  void end();
  void addMonitor(ZovKSRSearchMonitorI* monitor);
  void addDecisionFilter(ZovKSRDecisionFilterI* filter);
  std::int64_t setRevValue(std::int64_t value);
  bool areLimitsEnabled() const { return limitsEnabled_ != 0; }
  void setObjectiveFiltersActive(bool on);
  bool isOptimising() const { return optimising_ != 0; }
  void updateBestObjective(const ZovKSRObjectiveValue& value);
  const ZovKSRObjectiveValue* getExternalBound() const { return externalBound_; }
  // A copy of the external bound (an empty value when there is none).
  ZovKSRObjectiveValue getBestObjective() const;
  void setEndCallback(ZovKSRGoalI* goal) { endCallback_ = goal; }
  void addObjectiveFilter(ZovKSRObjective* objective, bool checkOnly = false);
  State getState() const { return state_; }
  ZovKSRGoalI* getGoal() const { return goal_; }
  std::int64_t getLeftOnlyCount() const { return leftOnly_; }
  std::int64_t getRightOnlyCount() const { return rightOnly_; }
  // A word the runner of the search sets when its solutions do not improve on one another (a
  // solution recorded for replay is then replaced by each new one); 0 at construction.
  std::int64_t getMark() const { return mark_; }
  void setMark(std::int64_t mark) { mark_ = mark; }

  // Monitor list (a list on the solver heap) and its notification: every monitor, or the monitors
  // that use a hook. The last node holds the hooks of the whole list, so an event that no monitor
  // uses costs one test, and the walk ends at the last node that uses the hook. A monitor added
  // while the walk runs is heard when it uses the hook, as the nodes before it learn of its hooks.
  template <class F>
  void forEachMonitor(F f) {
    for (MonitorNode* n = monitors_; n; n = n->next) f(n->monitor);
  }
  template <class F>
  void forEachMonitor(ZovKSRSearchMonitorI::Hook hook, F f) {
    if (!lastMonitor_ || !(lastMonitor_->listHooks & hook)) return;
    for (MonitorNode* n = monitors_;; n = n->next) {
      if (n->hooks & hook) f(n->monitor);
      if (!(n->laterHooks & hook)) return;
    }
  }

private:
  friend class ZovManagerI;
  friend class ZovKSROrI;
  struct MonitorNode {
    ZovKSRSearchMonitorI* monitor;
    MonitorNode* next;
    // The monitor's hooks, and those of this node and every node before it.
    std::uint32_t hooks;
    std::uint32_t listHooks;
    // The hooks of the nodes after this one (a whole word, set reversibly as nodes are added).
    std::uint64_t laterHooks;
  };
  bool runEngineLoop();
  bool backtrack();
  bool rootFailure();
  void commit();
  void resetFields();

  ZovKSRSearchI* parent_;
  ZovKSRSearchI* child_;
  ZovManagerI* manager_;
  bool savedRecording_;
  State state_;
  ZovKSRGoalI* goal_;
  MonitorNode* monitors_;
  MonitorNode* lastMonitor_;
  ZovKSRDecisionFilterI* filters_;
  std::int64_t leftOnly_;
  std::int64_t rightOnly_;
  std::int64_t fresh_;
  ZovKSRGoalI* endCallback_;
  std::int64_t limitsEnabled_;
  // A step was left by an exception (of a callback or a goal) with the engine inside the search:
  // the end or the restart of the search takes the engine back to where the search started.
  bool interrupted_ = false;
  std::jmp_buf landing_;
  std::int64_t optimising_;
  ZovKSRObjectiveValue* externalBound_;
  double bound_;
  std::int64_t rootFrame_;
  std::int64_t mark_ = 0;
};

// Handle of a search.
class ZovKSRSearch {
public:
  ZovKSRSearch(ZovKSRSearchI* impl = nullptr) : impl_(impl) {}
  bool next() const { return check("ZovKSRSearch::next")->next(); }
  void restart() const { check("ZovKSRSearch::restart")->restart(); }
  void end() {
    check("ZovKSRSearch::end")->end();
    impl_ = nullptr;
  }
  void setEndCallback(ZovKSRGoalI* goal) const { check("ZovKSRSearch::setEndCallback")->setEndCallback(goal); }
  // Adds an objective filter as a monitor (a check-only filter with the second form).
  void addObjectiveFilter(ZovKSRObjective* objective) const { impl_->addObjectiveFilter(objective, false); }
  void addCheckOnlyObjectiveFilter(ZovKSRObjective* objective) const { impl_->addObjectiveFilter(objective, true); }
  ZovKSRSearchI* getImpl() const { return impl_; }

private:
  ZovKSRSearchI* check(const char* method) const;
  ZovKSRSearchI* impl_;
};

// Labels compared by identity.
void* ZovSilentLabel();
void* ZovUnfilteredLabel();

// Goal makers: each goal lives on the solver heap of the manager of its first goal argument.
ZovKSRGoalI* ZovAnd(ZovKSRGoalI* g1, ZovKSRGoalI* g2);
ZovKSRGoalI* ZovAnd3(ZovKSRGoalI* g1, ZovKSRGoalI* g2, ZovKSRGoalI* g3);
ZovKSRGoalI* ZovAnd4(ZovKSRGoalI* g1, ZovKSRGoalI* g2, ZovKSRGoalI* g3, ZovKSRGoalI* g4);
ZovKSRGoalI* ZovAnd5(ZovKSRGoalI* g1, ZovKSRGoalI* g2, ZovKSRGoalI* g3, ZovKSRGoalI* g4, ZovKSRGoalI* g5);
ZovKSRGoalI* ZovOrWithLabel(ZovKSRGoalI* g1, ZovKSRGoalI* g2, void* label);
ZovKSRGoalI* ZovOr(ZovKSRGoalI* g1, ZovKSRGoalI* g2);
ZovKSRGoalI* ZovOrUnfiltered(ZovKSRGoalI* g1, ZovKSRGoalI* g2);
ZovKSRGoalI* ZovGoalTrue(ZovManagerI* manager);
ZovKSRGoalI* ZovGoalFail(ZovManagerI* manager, ZovKSRGoalI* goalToReport = nullptr);
ZovKSRGoalI* ZovOnce(ZovKSRGoalI* goal);
ZovKSRGoalI* ZovReversibleGoal(ZovKSRGoalI* goal);
ZovKSRGoalI* ZovLimitSearch(ZovKSRGoalI* goal, ZovKSRSearchLimitI* limit);
ZovKSRGoalI* ZovActivateLimit(ZovManagerI* manager, ZovKSRSearchLimitI* limit);
ZovKSRGoalI* ZovDeactivateLimit(ZovManagerI* manager, ZovKSRSearchLimitI* limit);
ZovKSRGoalI* ZovInternalDecrBranches(ZovManagerI* manager);
ZovKSRGoalI* ZovActivateObjectiveFilter(ZovManagerI* manager);
ZovKSRGoalI* ZovDeactivateObjectiveFilter(ZovManagerI* manager);
ZovKSRGoalI* ZovGoalFromDemon(ZovKSRDemonI* demon);
