// The small random scheduling models of the scheduling tests (intervals over a short horizon and the
// constraints and objective terms on them) and the enumeration of their schedules that the solver's
// answers are compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace random_sched_models_test {

constexpr int Horizon = 8;

struct Interval {
  bool optional;
  int lo, hi;  // length range
};

// One precedence between the times of a and b (a's time plus the delay): kinds 0 to 3 at most
// b's time (endBeforeStart, startBeforeStart, endBeforeEnd, startBeforeEnd), kinds 4 to 7 equal
// to it (endAtStart, startAtStart, endAtEnd, startAtEnd).
struct Precedence {
  int kind, a, b, delay;
};
// The setups between types, a row per type (0 between two intervals of one type), kept between
// neighbours in the sequence only when `direct`, else between every two of its intervals.
struct NoOverlap {
  std::vector<int> items, types;
  bool setups, direct;
  std::vector<std::vector<int>> matrix;
  int setup(int from, int to) const {
    return setups ? matrix[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] : 0;
  }
};
// Atom kinds: 0 a pulse over the interval, 1 a step at its start, 2 a step at its end; the height of
// atom q lies in heights[q] .. heightsHi[q] (fixed when both agree; no upper row: fixed).
// The atoms of negative sign are subtracted. The level is bounded by `low` below and, when `upper`,
// by the capacity above: `f <= capacity` (low 0), `f >= low` or `low <= f <= capacity`; a level
// range never goes below 0 (a negative lower bound counts as 0).
struct Cumul {
  std::vector<int> items, heights;
  int capacity;
  std::vector<int> kinds, heightsHi;
  std::vector<int> signs = {};
  int low = 0;
  bool upper = true;
  int form = 0;  // how the bounds are written: 0 f <= capacity, 1 f >= low, 2 low <= f <= capacity
  int kind(std::size_t q) const { return kinds.empty() ? 0 : kinds[q]; }
  int heightHi(std::size_t q) const { return heightsHi.empty() ? heights[q] : heightsHi[q]; }
  int sign(std::size_t q) const { return signs.empty() ? 1 : signs[q]; }
};
// The level of a cumul stays in lo .. hi over the interval a, or over [from, to) when a is -1.
struct CumulWindow {
  int cumul, a, from, to, lo, hi;
};
// coefficient x heightAtStart(item q of the cumul, the cumul, absent) in the objective.
// (heightAtEnd when atEnd.)
struct HeightTerm {
  int cumul, q, absent, coefficient;
  bool atEnd = false;
};
// coefficient x an expression of intervals a (and b): kind 0 startOf(a, absent), 1 endOf, 2 lengthOf,
// 3 sizeOf, 4 presenceOf(a), 5 overlapLength(a, b, absent), 6 overlapLength(a, from, to, absent), 7
// startEval(a, E<fn>, absent), 8 endEval, 9 lengthEval, 10 sizeEval.
struct ExprTerm {
  int kind, a, b, from, to, fn, absent, coefficient;
};
// The count of present intervals among the items: kind 0 at most, 1 exactly, 2 at least the bound.
struct PresenceCount {
  std::vector<int> items;
  int kind, bound;
};
// On the no-overlap's sequence: kind 0 first(a), 1 last(a), 2 before(a, b), 3 prev(a, b).
struct SeqOrder {
  int kind, seq, a, b;
};
// coefficient x the neighbour expression of the kind (0 type, 1 start, 2 end, 3 size, 4 length of
// the next interval, 5 to 9 the same of the previous one) of interval a in the sequence, with the
// values when a has no neighbour (last) and when it is absent.
struct Neighbour {
  int kind, seq, a, last, absent, coefficient;
};
// A requirement on the state function: kind 0 alwaysEqual(lo), 1 alwaysConstant, 2 alwaysNoState,
// 3 alwaysIn(lo, hi) with alwaysConstant, over the interval a, or over [from, to) when a is -1.
struct StateReq {
  int kind, a, from, to, lo, hi;
};
// Present slaves and present masters matched one to one, matched ones equal.
struct Isomorphism {
  std::vector<int> masters, slaves;
};
// A master over its children: an alternative or a span.
struct Cover {
  bool span;
  int master;
  std::vector<int> children;
  bool synchronize = false;  // each present child equal to the present master
  int cardinality = 0;       // an alternative's count of present children (0: one, not written)
};
// kind 0: presence of a implies presence of b; 1: exactly one of the two is present; 2: both or
// neither; 3: not both.
struct Presence {
  int kind, a, b;
};
// kind 0 start, 1 end, 2 extent; the window [from, to) is forbidden.
struct Forbid {
  int kind, a, from, to;
};
// Two sequences of one size (the no-overlaps first and second) whose corresponding intervals keep
// one order: the k-th intervals of the two sequences correspond, or, with the arrays, map1[k] and
// map2[k]. `strict` (sameSequence): corresponding intervals share their presence and take the same
// places in the two orders; otherwise (sameCommonSubsequence) only the pairs whose two intervals are
// both present keep one order.
struct SameSequence {
  int first, second;
  bool strict;
  std::vector<int> map1 = {}, map2 = {};
};

struct Model {
  std::vector<Interval> itvs;
  std::vector<Precedence> precedences;
  std::vector<NoOverlap> noOverlaps;
  std::vector<Cumul> cumuls;
  std::vector<Cover> covers;
  std::vector<Presence> presences;
  std::vector<Forbid> forbids;
  int objective = 0;  // 0 none, 1 makespan, 2 weighted sum of ends
  // A float function of that integer objective E (0 none): 1 exp(E/4), 2 0.1 E + 0.3, 3 E/3,
  // 4 1e299 E, 5 staticLex(exp(endOf(t[floatOf])/4), E), 6 staticLex(0.1 endOf(t[floatOf]), E).
  int floatObjective = 0, floatOf = 0;
  std::vector<int> weights;
  std::vector<CumulWindow> cumulWindows;
  std::vector<HeightTerm> heightTerms;
  std::vector<SeqOrder> seqOrders;
  std::vector<Neighbour> neighbours;
  // The transition distances of the one state function (none when empty); its requirements.
  std::vector<std::vector<int>> stateMatrix;
  std::vector<StateReq> stateReqs;
  std::vector<Isomorphism> isomorphisms;
  // The intensity of every interval when not empty (granularity 100): a row per interval (v0, p1,
  // v1, p2, v2), the rate v0 before p1, v1 before p2 and v2 before the horizon; the size of a
  // placement is its work (the sum of the rates over it) divided by 100, rounded down, and its
  // length is free.
  std::vector<std::vector<int>> intensities;
  // Piecewise-linear functions for the evaluations: their segments (slope, the breakpoint at their
  // end; the last one's breakpoint unused) and their value at 0.
  std::vector<std::vector<std::pair<int, int>>> evalSteps;
  std::vector<int> evalAnchors;
  std::vector<ExprTerm> exprTerms;
  std::vector<PresenceCount> presenceCounts;
  std::vector<SameSequence> sameSequences;
};

// The heights of the cumul atoms, a row per cumul (empty: every atom at its least height).
using Heights = std::vector<std::vector<int>>;

// A schedule: presence, start and end of each interval.
struct Slot {
  bool present;
  int start, end;
};

// The window [from, to) a state requirement covers in the schedule: its interval's times, or its
// own window when it names no interval; none when its interval is absent.
inline std::optional<std::pair<int, int>> stateWindow(const StateReq& r, const std::vector<Slot>& s) {
  if (r.a < 0) return std::pair{r.from, r.to};
  const Slot& a = s[static_cast<std::size_t>(r.a)];
  if (!a.present) return std::nullopt;
  return std::pair{a.start, a.end};
}

// The rate of interval i's intensity at time t (100 without intensities).
int rate(const Model& m, std::size_t i, int t);
// The size of a present placement: its length, or its work over 100 under intensities.
int sizeOf(const Model& m, std::size_t i, const Slot& a);
// The value at x (at least 0) of the piecewise-linear function with the segments and value at 0.
int evalAt(const std::vector<std::pair<int, int>>& steps, int anchor, int x);
// The present intervals of a no-overlap in the order of their starts.
std::vector<int> sequenceOrder(const NoOverlap& no, const std::vector<Slot>& s);
int typeIn(const NoOverlap& no, int interval);
// The level of the cumul at time t.
long cumulLevel(const Cumul& cu, std::size_t k, const std::vector<Slot>& s, const Heights& h, int t);
// Whether a state function can take every requirement of the present intervals and windows.
bool statesFit(const Model& m, const std::vector<Slot>& s);
// The constraints of the model whose intervals are all among the first `upTo` of the schedule hold
// (only those whose last interval is upTo-1 when `onlyLast`); the cumul atoms have the heights h
// (their least heights when h is empty).
bool holds(const Model& m, const std::vector<Slot>& s, int upTo, bool onlyLast, const Heights& h = {});
long objectiveOf(const Model& m, const std::vector<Slot>& s, const Heights& h = {});
// Every atom height at its least value.
Heights leastHeights(const Model& m);
// The atoms of variable height, as (cumul, atom) pairs, of each interval.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> variableAtoms(const Model& m);
// Calls `each` on every choice of heights of the atoms (from their least to their greatest).
void everyHeight(const Model& m, const std::vector<std::pair<std::size_t, std::size_t>>& atoms, Heights& h,
                 const std::function<void()>& each, std::size_t next = 0);
// The criteria of the float objective of the schedule, as the test computes them.
std::vector<double> floatCriteria(const Model& m, const std::vector<Slot>& s, const Heights& h = {});
// Calls `each` on every schedule of the model with every choice of its atoms' heights; under a
// budget, each partial schedule tried spends one of it (see the definition).
void everySchedule(const Model& m, const std::function<void(const std::vector<Slot>&, const Heights&)>& each,
                   std::int64_t* budget = nullptr);
// The least objective over every schedule (0 for a feasible model without objective); none when
// the model has no schedule. Under a budget the enumeration may stop short: `complete` then says
// whether it went through.
std::optional<long> leastObjective(const Model& m, std::optional<std::int64_t> budget = std::nullopt,
                                   bool* complete = nullptr);
// The lexicographically least criteria of the float objective over every schedule.
std::optional<std::vector<double>> leastFloatCriteria(const Model& m);

}  // namespace random_sched_models_test
