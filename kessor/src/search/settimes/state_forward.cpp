// The forward search over the segments of the state functions: once the intervals are placed, each
// state function's timetable is settled segment by segment from its start. A greedy pass settles
// what needs no choice (open segments become stateless, states keep their own boundaries and take
// their least value) and stops where transition distances make the choice matter; there the
// search branches on the segment's boundaries (aligned at its own start or end, or merged with the
// next state) and on its value, tried in increasing order.
#include <cstdint>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"
#include "zovp/search/settimes.h"

namespace {

using StateCell = ZovsStateTTCell;

// The last timetable time, and the last time before it (a segment ending there reaches the end).
constexpr std::int64_t StateForwardEnd = 2 * ZovsHorizon;
constexpr std::int64_t StateForwardLast = StateForwardEnd - 1;

enum StateForwardKind : int {
  EnumerateForward,
  FixIntervalForward,
  NoStateGoal,
  StateAlignedStartForward,
  StateAlignedEndForward,
  MergeForward,
  SetRangeValue,
  SetRangeGreater,
  StateForwardKindCount
};

constexpr const char* StateForwardNames[StateForwardKindCount] = {"ZovsEnumerateForwardGoal",
                                                                  "ZovsFixIntervalForwardGoal",
                                                                  "ZovsNoStateGoal",
                                                                  "ZovsStateAlignedStartForwardGoal",
                                                                  "ZovsStateAlignedEndForwardGoal",
                                                                  "ZovsMergeForwardGoal",
                                                                  "ZovsSetRangeValueGoal",
                                                                  "ZovsSetRangeGreaterGoal"};

bool stateForwardInState(const StateCell* c) { return c->isRequired(); }
bool stateForwardStartsAligned(const StateCell* c) { return c->isStartAligned() || c->start <= 0; }
bool stateForwardEndsAligned(const StateCell* c) { return c->isEndAligned() || c->getLast() >= StateForwardLast; }
bool stateForwardValueFixed(const StateCell* c) { return c->isRanged() && c->stateMin == c->stateMax; }
std::int64_t stateForwardValueMin(const StateCell* c) { return c->isRanged() ? c->stateMin : 0; }

// Nothing is left to decide on the segment.
bool stateForwardSettled(const StateCell* c) {
  if (c->isNoState()) return true;
  return stateForwardInState(c) && stateForwardValueFixed(c) && stateForwardStartsAligned(c) &&
         stateForwardEndsAligned(c);
}

// The state the goals of one forward search share: the function being settled, the time from which
// it is, the span of the segment being decided and the value being tried.
struct ZovsStateForwardState {
  ZovsSchedulerI* scheduler;
  std::uint64_t stamp;
  ZovsStateFunctionI* function = nullptr;
  ZovRevCell t, a, b, v;
  ZovKSRGoalI* goals[StateForwardKindCount] = {};

  ZovManagerI* manager() const { return scheduler->getManager(); }
  ZovsStateTimetableI* tt() const { return function->getStateTimetable(); }
  StateCell* at(std::int64_t time) const { return tt()->cellAt(time); }
  void set(ZovRevCell& cell, std::int64_t value) { cell.setValue(manager(), value); }
  void follow(const StateCell* c) {
    set(a, c->start);
    set(b, c->getLast());
  }
  void decide(std::int32_t kind, std::int64_t first, std::int64_t second, std::int64_t value = 0) {
    scheduler->applyFunctionDecision(function, kind, first, second, value);
  }
  [[noreturn]] void fail() {
    scheduler->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
    manager()->fail();
  }
  ZovKSRGoalI* goal(int kind) const { return goals[kind]; }
  ZovKSRGoalI* either(int left, int right) const { return ZovOr(goals[left], goals[right]); }

  // The transition distances matter when they differ between pairs of states.
  ZovsStateTransitionTimeI* transitions() const {
    ZovsStateTransitionTimeI* tr = tt()->getTransition();
    if (!tr || tr->getMaxDistance() <= 0 || tr->getMaxDistance() == tr->getMinDistance()) return nullptr;
    return tr;
  }

  // Points the search at the function: t at its first unsettled segment (the end when none is).
  void pointAt(ZovsStateFunctionI* f) {
    if (function != f) {
      stamp = manager()->getStamp();
      manager()->setReversible(function, f);
    }
    const StateCell* c = at(0);
    while (c && stateForwardSettled(c)) c = tt()->nextCell(c);
    set(t, c ? c->start : StateForwardEnd);
    set(a, 0);
    set(b, 0);
    set(v, 0);
  }

  // Moves t, a and b to the next unsettled segment from t; false when none is left.
  bool nextUnsettled() {
    if (t.getValue() >= StateForwardEnd) return false;
    const StateCell* c = at(t.getValue());
    while (c && stateForwardSettled(c)) c = tt()->nextCell(c);
    if (!c) {
      set(t, StateForwardEnd);
      return false;
    }
    set(t, c->start);
    follow(c);
    return true;
  }

  bool transitionsAllow(const StateCell* c, ZovsStateTransitionTimeI* tr) const;
  void greedyPass();
  ZovKSRGoalI* valueChoice();
  ZovKSRGoalI* run(int kind);
};

class ZovsStateForwardGoalI final : public ZovKSRGoalI {
public:
  ZovsStateForwardGoalI(ZovManagerI* m, ZovsStateForwardState* state, int kind)
      : ZovKSRGoalI(m), state_(state), kind_(kind) {}
  ZovKSRGoalI* execute() override { return state_->run(kind_); }

protected:
  const char* getClassText() const override { return StateForwardNames[kind_]; }

private:
  ZovsStateForwardState* state_;
  int kind_;
};

// Runs the forward search of every state function not yet done, each as a search of its own whose
// first solution is kept; a function that cannot be settled fails the branch.
class ZovsEnumerateSegmentsForwardGoalI final : public ZovKSRGoalI {
public:
  ZovsEnumerateSegmentsForwardGoalI(ZovManagerI* m, ZovsStateForwardState* state) : ZovKSRGoalI(m), state_(state) {}
  ZovKSRGoalI* execute() override {
    const ZovRevPtrStack& functions = state_->scheduler->getRegistry(ZovsSchedulerI::StateFunctions);
    for (std::int64_t i = 0; i < functions.size(); ++i) {
      auto* f = static_cast<ZovsStateFunctionI*>(functions[i]);
      if (f->isDone()) continue;
      if (f->getStateTimetable()) {
        state_->pointAt(f);
        if (state_->t.getValue() < StateForwardEnd && !manager_->solve(state_->goal(EnumerateForward), false))
          state_->fail();
      }
      f->markDone();
    }
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsEnumerateSegmentsForwardGoal"; }

private:
  ZovsStateForwardState* state_;
};

// The transition bounds of a state range, the range clipped to the transition object's states.
struct StateForwardRange {
  std::int64_t lo, hi;
};
StateForwardRange stateForwardRangeOf(const StateCell* c, const ZovsStateTransitionTimeI* tr) {
  const std::int64_t top = tr->getMaxState();
  std::int64_t lo = c->stateMin < 0 ? 0 : c->stateMin;
  std::int64_t hi = c->stateMax > top ? top : c->stateMax;
  if (lo > top) lo = top;
  if (hi < lo) hi = lo;
  return {lo, hi};
}

// Whether the segment may take its least value now without a transition to an earlier or later
// state coming too close.
bool ZovsStateForwardState::transitionsAllow(const StateCell* c, ZovsStateTransitionTimeI* tr) const {
  const bool ranged = c->isRanged();
  const StateForwardRange r = ranged ? stateForwardRangeOf(c, tr) : StateForwardRange{0, 0};
  // Backwards: the nearest earlier state within reach must be far enough from this segment.
  bool lookBack = true;
  std::int64_t gap = tr->getMaxDistance();
  if (ranged) {
    lookBack = tr->getMinInOfRange(r.lo, r.hi) != tr->getMaxInOfRange(r.lo, r.hi);
    gap = tr->getMaxInOfRange(r.lo, r.hi);
  }
  if (lookBack)
    for (const StateCell* p = tt()->prevCell(c); p; p = tt()->prevCell(p)) {
      const std::int64_t distance = c->start - p->getLast() - 1;
      if (distance >= gap) break;
      if (!stateForwardInState(p)) continue;
      std::int64_t pv = stateForwardValueMin(p);
      if (pv > tr->getMaxState()) pv = tr->getMaxState();
      if (distance < tr->getMaxOutOfRange(pv, pv)) return false;
      break;
    }
  // Forwards: the nearest later state within reach.
  gap = tr->getMaxDistance();
  if (ranged) {
    if (tr->getMinOutOfRange(r.lo, r.hi) == tr->getMaxOutOfRange(r.lo, r.hi)) return true;
    gap = tr->getMaxOutOfRange(r.lo, r.hi);
  }
  const std::int64_t after = c->getLast() + 1;
  for (const StateCell* n = tt()->nextCell(c); n; n = tt()->nextCell(n)) {
    const std::int64_t distance = n->start - after;
    if (distance >= gap) break;
    if (!stateForwardInState(n)) continue;
    if (!n->isRanged()) return false;
    const StateForwardRange nr = stateForwardRangeOf(n, tr);
    if (ranged && r.lo == r.hi && nr.lo == nr.hi) return distance >= tr->getRangeDistance(r.lo, r.lo, nr.lo, nr.lo);
    return distance >= tr->getMaxInOfRange(nr.lo, nr.hi);
  }
  return true;
}

// Settles from t every segment that needs no choice; t stops at the first state segment whose
// value the transition distances make a choice, else at the end.
void ZovsStateForwardState::greedyPass() {
  ZovsStateTransitionTimeI* tr = transitions();
  std::int64_t stop = StateForwardEnd;
  for (const StateCell* c = at(t.getValue()); c; c = tt()->nextCell(c)) {
    if (stateForwardSettled(c)) continue;
    const std::int64_t start = c->start;
    if (stateForwardInState(c)) {
      if (!stateForwardStartsAligned(c)) {
        decide(ZovsDecideStateStartAligned, start, start);
        c = at(start);
      }
      if (tr && !transitionsAllow(c, tr)) {
        stop = c->start;
        break;
      }
      decide(ZovsDecideStateValue, c->start, c->getLast(), stateForwardValueMin(c));
      c = at(start);
      if (!stateForwardEndsAligned(c)) {
        decide(ZovsDecideStateEndAligned, c->start, c->getLast());
        c = at(start);
      }
    } else {
      decide(ZovsDecideNoState, start, c->getLast());
      c = at(start);
    }
  }
  set(t, stop);
}

// Branches on the value of the segment at a .. b: its least value, or a greater one.
ZovKSRGoalI* ZovsStateForwardState::valueChoice() {
  const StateCell* c = at(a.getValue());
  if (c->start > a.getValue() || c->getLast() < b.getValue() || c->isNoState() || !stateForwardInState(c) ||
      !stateForwardStartsAligned(c) || !stateForwardEndsAligned(c))
    fail();
  if (stateForwardValueFixed(c)) return nullptr;
  set(v, stateForwardValueMin(c));
  return either(SetRangeValue, SetRangeGreater);
}

ZovKSRGoalI* ZovsStateForwardState::run(int kind) {
  switch (kind) {
    case EnumerateForward:
      return nextUnsettled() ? ZovAnd(goal(FixIntervalForward), goal(EnumerateForward)) : nullptr;
    case FixIntervalForward: {
      greedyPass();
      if (!nextUnsettled()) {
        function->markDone();
        return nullptr;
      }
      const StateCell* c = at(a.getValue());
      if (!stateForwardInState(c)) return either(NoStateGoal, StateAlignedStartForward);
      if (!stateForwardStartsAligned(c)) return run(StateAlignedStartForward);
      if (stateForwardEndsAligned(c)) return stateForwardValueFixed(c) ? nullptr : valueChoice();
      return either(StateAlignedEndForward, MergeForward);
    }
    case NoStateGoal: {
      const StateCell* c = at(a.getValue());
      if (c->start > a.getValue() || c->getLast() < b.getValue()) fail();
      if (!c->isNoState()) decide(ZovsDecideNoState, a.getValue(), b.getValue());
      return nullptr;
    }
    case StateAlignedStartForward: {
      const std::int64_t start = a.getValue();
      const StateCell* c = at(start);
      if (c->start != start || c->isNoState()) fail();
      if (!(stateForwardInState(c) && c->isStartAligned())) decide(ZovsDecideStateStartAligned, start, start);
      c = at(start);
      follow(c);
      if (!stateForwardEndsAligned(c)) return either(StateAlignedEndForward, MergeForward);
      return stateForwardValueFixed(c) ? nullptr : valueChoice();
    }
    case StateAlignedEndForward: {
      const std::int64_t end = b.getValue();
      const StateCell* c = at(end);
      if (c->getLast() != end || !stateForwardInState(c) || !stateForwardStartsAligned(c)) fail();
      if (!stateForwardEndsAligned(c)) decide(ZovsDecideStateEndAligned, end, end);
      c = at(end);
      follow(c);
      return stateForwardValueFixed(c) ? nullptr : valueChoice();
    }
    case MergeForward: {
      const std::int64_t end = b.getValue();
      const StateCell* c = at(end);
      const std::int64_t e = c->getLast();
      if (e >= StateForwardLast) return nullptr;
      if (end < e || !stateForwardInState(c) || !stateForwardStartsAligned(c) || c->isEndAligned()) fail();
      // The state runs on to the next state segment (which must be able to start earlier), or to
      // the end when none follows; every segment on the way must admit a common value.
      std::int64_t lo = c->low(), hi = c->high();
      std::int64_t to = StateForwardLast;
      for (const StateCell* n = tt()->nextCell(c); n; n = tt()->nextCell(n)) {
        if (n->isNoState()) fail();
        if (!stateForwardInState(n)) continue;
        if (n->low() > lo) lo = n->low();
        if (n->high() < hi) hi = n->high();
        if (lo > hi || n->isStartAligned()) fail();
        to = n->start;
        break;
      }
      decide(ZovsDecideStateConstant, e, to);
      const std::int64_t start = a.getValue();
      c = at(start);
      follow(c);
      if (!stateForwardEndsAligned(c)) return goal(StateAlignedEndForward);
      return stateForwardValueFixed(c) ? nullptr : valueChoice();
    }
    case SetRangeValue: {
      const StateCell* c = at(a.getValue());
      if (stateForwardValueMin(c) != v.getValue()) fail();
      decide(ZovsDecideStateValue, a.getValue(), b.getValue(), v.getValue());
      return nullptr;
    }
    case SetRangeGreater: {
      // The states of a transition matrix are its rows: none is left above the last one.
      const ZovsStateTransitionTimeI* tr = tt()->getTransition();
      if (tr && v.getValue() >= tr->getMaxState()) fail();
      const StateCell* c = at(a.getValue());
      if (!(c->isRanged() && c->stateMin > v.getValue()))
        decide(ZovsDecideStateAbove, c->start, c->getLast(), v.getValue());
      c = at(a.getValue());
      follow(c);
      return stateForwardValueFixed(c) ? nullptr : valueChoice();
    }
    default:
      return nullptr;
  }
}

}  // namespace

ZovKSRGoalI* ZovsMakeEnumerateSegmentsForwardGoal(ZovsSchedulerI* scheduler) {
  if (!scheduler || scheduler->getRegistry(ZovsSchedulerI::StateFunctions).size() == 0) return nullptr;
  ZovManagerI* m = scheduler->getManager();
  auto* state = m->make<ZovsStateForwardState>();
  state->scheduler = scheduler;
  state->stamp = m->getStamp();
  state->t = ZovRevCell::make(m, 0);
  state->a = ZovRevCell::make(m, 0);
  state->b = ZovRevCell::make(m, 0);
  state->v = ZovRevCell::make(m, 0);
  for (int k = 0; k < StateForwardKindCount; ++k) state->goals[k] = m->make<ZovsStateForwardGoalI>(m, state, k);
  return m->make<ZovsEnumerateSegmentsForwardGoalI>(m, state);
}
