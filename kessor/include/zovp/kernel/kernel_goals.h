// Goals of the search kernel that the manager's choice points know by class.
#pragma once

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"

// The or-choice between two goals under a label.
class ZovKSROrI : public ZovKSRGoalI {
public:
  ZovKSROrI(ZovKSRGoalI* g1, ZovKSRGoalI* g2, void* label)
      : ZovKSRGoalI(g1->getManager()), g1_(g1), g2_(g2), label_(label) {}
  ZovKSRGoalI* execute() override;
  void display(std::ostream& os) const override { os << "(" << *g1_ << " || " << *g2_ << ") "; }

private:
  ZovKSRGoalI* g1_;
  ZovKSRGoalI* g2_;
  void* label_;
};

// Runs its goal when backtracking passes the point where it was pushed; run as an ordinary goal it
// executes its goal and then fails.
class ZovKSRReversibleGoalI : public ZovKSRGoalI {
public:
  explicit ZovKSRReversibleGoalI(ZovKSRGoalI* goal);
  ZovKSRGoalI* execute() override;
  void runInner();

protected:
  const char* getClassText() const override { return "ZovKSRReversible"; }

private:
  ZovKSRGoalI* goal_;
};

// A goal that carries only its class text and an action run on the manager.
template <class Action>
class ZovKSRActionGoalI final : public ZovKSRGoalI {
public:
  ZovKSRActionGoalI(ZovManagerI* m, const char* text, Action action) : ZovKSRGoalI(m), text_(text), action_(action) {}
  ZovKSRGoalI* execute() override { return action_(manager_); }

protected:
  const char* getClassText() const override { return text_; }

private:
  const char* text_;
  Action action_;
};

template <class Action>
ZovKSRGoalI* ZovMakeActionGoal(ZovManagerI* m, const char* text, Action action) {
  return m->make<ZovKSRActionGoalI<Action>>(m, text, action);
}
