/*
 * Propagates a changed time bound of one demand to the demands it may clash with on a disjunctive
 * resource, and back from them to it. Bounds are cached in arrays with a sorted order each, so a
 * binary search finds the demands whose bound lies in the window that the change has crossed. Such
 * a candidate gets a code (must not overlap, may overlap, aligned if overlapping) and a presence
 * rule saying which of the two may push the other. Pushes go to the interval variables, while
 * setCached updates the swept demand's own cached bounds and keeps their orders sorted.
 */
#include <algorithm>

#include "occupation.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/disjunctive.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/transition_time.h"

namespace {

// Work charged for a push on a present or optional interval, even when the bound turns out not to
// move.
constexpr double kPushWork = 75.5673919996;

// Sums of a bound and a distance, kept within the unbounded values.
std::int64_t sweepsAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // An overflow needs two operands of the same sign, so the sign of b alone tells which end was
  // passed. The clamp that follows also keeps INT64_MIN out of the results, leaving a symmetric
  // range.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : -INT64_MAX;
  return std::max<std::int64_t>(r, -INT64_MAX);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pairs: presence, distances, codes

int ZovsIncrementalDisjunctiveCtI::relationCode(std::int64_t i, std::int64_t j) const {
  // A negative literal means that no relation can be looked up for that interval. This case and a
  // missing net both give None, which the callers treat as no implication.
  std::int64_t a = demandAt(i)->getInterval()->getLiteral();
  std::int64_t b = demandAt(j)->getInterval()->getLiteral();
  ZovsLogNetI* net = scheduler_->getLogNet();
  if (a < 0 || b < 0 || !net) return ZovsLogNetI::None;
  return net->getRelation(a, b);
}

// Decides who may push whom: pushJ lets i move j's bounds, pushI lets j move i's. A push is valid
// only if the pushing demand is present whenever the pushed one is, and only if it cannot shrink
// to zero length. With i optional and j mandatory, for example, j may push i but not the reverse.
// Returns false when neither direction holds, and the pair is then skipped.
bool ZovsIncrementalDisjunctiveCtI::presence(std::int64_t i, std::int64_t j, PresenceRule& rule) const {
  const std::int64_t* status = array(Status);
  std::int64_t si = status[i];
  std::int64_t sj = status[j];
  bool iMayBeZero = (si & MayBeZero) != 0;
  rule = {false, false};
  if (!(si & Optional)) {
    rule = {!iMayBeZero, !(sj & Optional)};
  } else if (!(sj & Optional)) {
    rule = {false, true};
  } else {
    // The flags are a cheap filter before the lookup in the net: unless one demand is flagged as
    // implying another and its partner as implied by another, neither presence can follow from the
    // other.
    if (!(((si & ImpliedByOther) && (sj & ImpliesOther)) || ((si & ImpliesOther) && (sj & ImpliedByOther))))
      return false;
    switch (relationCode(i, j)) {
      case ZovsLogNetI::BImpliesA:
      case ZovsLogNetI::BTrue:
        rule = {!iMayBeZero, false};
        break;
      case ZovsLogNetI::AImpliesB:
      case ZovsLogNetI::ATrue:
        rule = {false, true};
        break;
      case ZovsLogNetI::Equivalent:
      case ZovsLogNetI::BothTrue:
        rule = {!iMayBeZero, true};
        break;
      default:
        break;
    }
  }
  // The same zero-length condition as for i, applied once here for all the cases above.
  rule.pushI = rule.pushI && !(sj & MayBeZero);
  return rule.pushJ || rule.pushI;
}

// In a second pass only i pushes, so the pass is worth running only if i surely has a length and
// is either mandatory or implied by some other demand.
bool ZovsIncrementalDisjunctiveCtI::secondPassRuns(std::int64_t i) const {
  std::int64_t si = array(Status)[i];
  return !(si & MayBeZero) && (!(si & Optional) || (si & ImpliedByOther));
}

// Accepts j if its presence entails that of i, which allows i to push j. The flag test on j avoids
// most useless lookups, and a mandatory i needs no test at all.
bool ZovsIncrementalDisjunctiveCtI::secondPassAccepts(std::int64_t i, std::int64_t j) const {
  if (!(array(Status)[i] & Optional)) return true;
  if ((array(Status)[j] & (Optional | ImpliesOther)) != (Optional | ImpliesOther)) return false;
  int code = relationCode(i, j);
  return code == ZovsLogNetI::BImpliesA || code == ZovsLogNetI::Equivalent || code == ZovsLogNetI::BTrue ||
         code == ZovsLogNetI::BothTrue;
}

// Distances are directed: tt(i, j) and tt(j, i) may differ, so the argument order must follow the
// order of the demands being tested.
std::int64_t ZovsIncrementalDisjunctiveCtI::tt(std::int64_t from, std::int64_t to) const {
  return transition_ ? transition_->getDistance(demandAt(from), demandAt(to)) : 0;
}

// Classifies pairs by whether both heights fit in the capacity. With capacity 10, minimum heights
// 6 and 5 give 10 - 6 < 5, so the pair is Disjunctive. Heights 3..6 and 2..5 pass that test, but
// 10 - 6 < 5 holds for the maxima, so they are only Compatible and a later overlap may still have
// to reduce them. If even the maxima fit, NeverInConflict lets the sweep drop the pair.
void ZovsIncrementalDisjunctiveCtI::heightCodes(std::int64_t i, const std::int64_t* candidates, std::int64_t n,
                                                std::int64_t* codes) {
  std::int64_t c = resource_->getCapacity();
  const ZovsDemandI* di = demandAt(i);
  for (std::int64_t k = 0; k < n; ++k) {
    const ZovsDemandI* dj = demandAt(candidates[k]);
    if (c - di->getHeightMin() < dj->getHeightMin()) {
      codes[k] = Disjunctive;
    } else if (c - di->getHeightMax() < dj->getHeightMax()) {
      codes[k] = Compatible;
    } else {
      codes[k] = Compatible | NeverInConflict;
    }
  }
  resource_->getManager()->addWork(static_cast<double>(n));
}

namespace {

// The state word of a demand: no state, ranged, start-aligned, end-aligned.
struct SweepsState {
  bool none, ranged, startAligned, endAligned;
  std::uint64_t lo, hi;
};
SweepsState sweepsStateOf(const ZovsDemandI* d) {
  const ZovsFlaggedRange& r = d->getRequirement();
  std::uint64_t f = r.getFlags();
  return {(f & ZovsFlaggedRange::NoRange) != 0,
          (f & ZovsFlaggedRange::MustMeet) != 0,
          (f & ZovsFlaggedRange::Option1) != 0,
          (f & ZovsFlaggedRange::Option4) != 0,
          r.getMin(),
          r.getMax()};
}

}  // namespace

namespace {

// The codes of the candidates against i on the start side (i's start alignment and the candidates'
// end alignment matter) or on the end side (the other two).
template <class DemandOf>
void sweepsStateCodes(const SweepsState& a, std::int64_t n, std::int64_t* codes, bool startSide, DemandOf demandOf) {
  using Ct = ZovsIncrementalDisjunctiveCtI;
  for (std::int64_t k = 0; k < n; ++k) {
    SweepsState b = sweepsStateOf(demandOf(k));
    // Two closed ranges miss each other when the larger minimum exceeds the smaller maximum: [2,
    // 4] and [5, 7] give 5 > 4.
    bool disjoint = std::max(a.lo, b.lo) > std::min(a.hi, b.hi);
    std::int64_t startBit = (startSide ? a.startAligned : b.startAligned) ? Ct::StartAlign : 0;
    std::int64_t endBit = (startSide ? b.endAligned : a.endAligned) ? Ct::EndAlign : 0;
    // A demand without state clashes with a ranged one and with nothing else.
    if (a.none) {
      codes[k] = b.ranged ? Ct::Disjunctive : Ct::Compatible;
    } else if (a.ranged) {
      // The conditional covers the whole of the right-hand expression: alignment bits are added
      // only to Compatible, so a Disjunctive code never carries any and can be tested by equality.
      codes[k] = b.none || disjoint ? Ct::Disjunctive : Ct::Compatible | startBit | endBit;
    } else if (!b.ranged) {
      codes[k] = Ct::Compatible;
    } else {
      // Here i is not ranged, so its own alignment adds no bit; only the candidate's alignment for
      // this side counts.
      std::int64_t bit = startSide ? (b.endAligned ? Ct::EndAlign : 0) : (b.startAligned ? Ct::StartAlign : 0);
      codes[k] = disjoint ? Ct::Disjunctive : Ct::Compatible | bit;
    }
  }
}

}  // namespace

void ZovsIncrementalDisjunctiveCtI::stateCodesStart(std::int64_t i, const std::int64_t* candidates, std::int64_t n,
                                                    std::int64_t* codes) {
  stateCodes(i, candidates, n, codes, true);
}

void ZovsIncrementalDisjunctiveCtI::stateCodesEnd(std::int64_t i, const std::int64_t* candidates, std::int64_t n,
                                                  std::int64_t* codes) {
  stateCodes(i, candidates, n, codes, false);
}

// The range and flags of i are read once for the whole list, so the codes reflect its requirement
// as it stands at the call.
void ZovsIncrementalDisjunctiveCtI::stateCodes(std::int64_t i, const std::int64_t* candidates, std::int64_t n,
                                               std::int64_t* codes, bool startSide) {
  SweepsState a = sweepsStateOf(demandAt(i));
  sweepsStateCodes(a, n, codes, startSide, [&](std::int64_t k) { return demandAt(candidates[k]); });
  resource_->getManager()->addWork(a.ranged ? 52.883123313 + 7.35686736825 * static_cast<double>(n) : 80.1602007662);
}

// ---------------------------------------------------------------------------------------------
// Bound pushes

void ZovsIncrementalDisjunctiveCtI::raiseStart(std::int64_t j, std::int64_t v) {
  ZovsIntervalVarI* x = demandAt(j)->getInterval();
  if (x->isAbsent()) return;
  const std::int64_t* status = array(Status);
  // A demand that may have zero length is pushed no further than its earliest end, because beyond
  // that point it can still escape the conflict by shrinking to nothing. With a cached earliest
  // end of 10, a push to 15 becomes 10.
  if (status[j] & MayBeZero) v = std::min(v, array(EMin)[j]);
  resource_->getManager()->addWork(kPushWork);
  if (status[j] & AtStart) {
    if (v > x->getStartMin()) x->setStartMin(v, 4, ZovsDisjunctiveCause);
  } else if (v > x->getEndMin()) {
    x->setEndMin(v, 6, ZovsDisjunctiveCause);
  }
}

void ZovsIncrementalDisjunctiveCtI::lowerEnd(std::int64_t j, std::int64_t v) {
  ZovsIntervalVarI* x = demandAt(j)->getInterval();
  if (x->isAbsent()) return;
  const std::int64_t* status = array(Status);
  // Mirror of the cap in raiseStart: a demand that may have zero length keeps its end at or above
  // its latest start.
  if (status[j] & MayBeZero) v = std::max(v, array(SMax)[j]);
  resource_->getManager()->addWork(kPushWork);
  if (status[j] & PulseKind) {
    if (v < x->getEndMax()) x->setEndMax(v, 7, ZovsDisjunctiveCause);
  } else if (v < ZovsHorizon) {
    x->setPresence(false, 10, ZovsDisjunctiveCause);
  }
}

// Unlike raiseStart and lowerEnd, this applies no cap for demands that may have zero length.
// Callers must leave those out first, as both sweeps do.
void ZovsIncrementalDisjunctiveCtI::lowerStart(std::int64_t j, std::int64_t v) {
  ZovsIntervalVarI* x = demandAt(j)->getInterval();
  if (x->isAbsent()) return;
  resource_->getManager()->addWork(kPushWork);
  if (array(Status)[j] & AtStart) {
    if (v < x->getStartMax()) x->setStartMax(v, 5, ZovsDisjunctiveCause);
  } else if (v < x->getEndMax()) {
    x->setEndMax(v, 7, ZovsDisjunctiveCause);
  }
}

// Has no cap for zero length either, so callers exclude such demands. For a step the end is
// already the horizon, and only a larger value makes it absent.
void ZovsIncrementalDisjunctiveCtI::raiseEnd(std::int64_t j, std::int64_t v) {
  ZovsIntervalVarI* x = demandAt(j)->getInterval();
  if (x->isAbsent()) return;
  resource_->getManager()->addWork(kPushWork);
  if (array(Status)[j] & PulseKind) {
    if (v > x->getEndMin()) x->setEndMin(v, 6, ZovsDisjunctiveCause);
  } else if (v > ZovsHorizon) {
    x->setPresence(false, 10, ZovsDisjunctiveCause);
  }
}

// Changes a cached bound and restores the matching order. Minima may only grow and maxima only
// shrink here, because the entry is moved in that one direction. The value is written before the
// move, which compares by it. Skipping this call after a change would break the binary search in
// collectCandidates.
void ZovsIncrementalDisjunctiveCtI::setCached(std::int64_t i, Array values, std::int64_t v) {
  // Indexed by the bound array itself, so values must be one of the four bounds; the first entry
  // is just a placeholder for Status.
  static constexpr Array kOrderOf[] = {Status, SMinOrder, SMaxOrder, EMinOrder, EMaxOrder};
  array(values)[i] = v;
  if (values == SMin || values == EMin) {
    moveUp(kOrderOf[values], i, values);
  } else {
    moveDown(kOrderOf[values], i, values);
  }
  resource_->getManager()->addWork(static_cast<double>(active_));
}

// Applies to a pair that must overlap: each pushed demand may use only what the other's minimum
// height leaves. With capacity 10 and a minimum height of 6 on one side, a height of 3..7 on the
// other is cut to a maximum of 4.
void ZovsIncrementalDisjunctiveCtI::reduceHeights(std::int64_t i, std::int64_t j, bool pushJ, bool pushI) {
  std::int64_t c = resource_->getCapacity();
  auto reduce = [&](ZovsDemandI* by, ZovsDemandI* target) {
    std::int64_t r = c - by->getHeightMin();
    ZovsIntervalVarI* x = target->getInterval();
    if (x->isAbsent()) return;
    // A target that may have zero length does not have to overlap with any height, so its height
    // stays untouched. If its minimum height exceeds the room left, its length is forced to zero
    // instead.
    if (x->getLengthMin() <= 0) {
      if (r < target->getHeightMin() && x->getLengthMax() > 0) x->setLengthMax(0, 9, ZovsDisjunctiveCause);
    } else if (r < target->getHeightMax() && !target->isNull()) {
      target->setValueMax(r, 14, ZovsDisjunctiveCause);
    }
  };
  if (pushJ) reduce(demandAt(i), demandAt(j));
  if (pushI) reduce(demandAt(j), demandAt(i));
}

namespace {

// The copies that the alignment of src asks of dst when the two overlap: pushDst copies src's
// bound to dst, pushSrc dst's to src (start minimum and maximum, length, end).
void sweepsAlignFrom(const SweepsState& aligned, ZovsIntervalVarI* src, ZovsIntervalVarI* dst, bool pushDst,
                     bool pushSrc) {
  constexpr std::int32_t c = ZovsDisjunctiveCause;
  auto usable = [](ZovsIntervalVarI* x) { return !x->isAbsent(); };
  // Alignment of src is one-sided: dst may not start before src, nor end after it. With src
  // starting in [5, 9] and dst in [2, 7], dst's start minimum rises to 5 and src's start maximum
  // drops to 7.
  if (aligned.startAligned) {
    if (pushDst && usable(dst) && src->getStartMin() > dst->getStartMin()) dst->setStartMin(src->getStartMin(), 4, c);
    if (pushSrc && usable(src) && dst->getStartMax() < src->getStartMax()) src->setStartMax(dst->getStartMax(), 5, c);
    // If both ends are aligned, dst lies within src, so its length cannot exceed that of src.
    if (aligned.endAligned) {
      if (pushDst && usable(dst) && src->getLengthMax() < dst->getLengthMax())
        dst->setLengthMax(src->getLengthMax(), 9, c);
      if (pushSrc && usable(src) && dst->getLengthMin() > src->getLengthMin())
        src->setLengthMin(dst->getLengthMin(), 8, c);
    }
  }
  if (aligned.endAligned) {
    if (pushDst && usable(dst) && src->getEndMax() < dst->getEndMax()) dst->setEndMax(src->getEndMax(), 7, c);
    if (pushSrc && usable(src) && dst->getEndMin() > src->getEndMin()) src->setEndMin(dst->getEndMin(), 6, c);
  }
}

}  // namespace

// Runs the one-sided rule in both directions. If both demands are aligned on the same end, the two
// calls together make those bounds equal. The push flags swap places in the second call because
// source and destination do.
void ZovsIncrementalDisjunctiveCtI::alignPair(std::int64_t i, std::int64_t j, bool pushJ, bool pushI) {
  ZovsIntervalVarI* xi = demandAt(i)->getInterval();
  ZovsIntervalVarI* xj = demandAt(j)->getInterval();
  sweepsAlignFrom(sweepsStateOf(demandAt(i)), xi, xj, pushJ, pushI);
  sweepsAlignFrom(sweepsStateOf(demandAt(j)), xj, xi, pushI, pushJ);
}

// ---------------------------------------------------------------------------------------------
// Candidates

std::int64_t ZovsIncrementalDisjunctiveCtI::collectCandidates(std::int64_t i, Array order, Array values,
                                                              std::int64_t lo, std::int64_t hi, std::int64_t* buffer) {
  // Copies into buffer the demands other than i whose value lies in [lo, hi], both ends included;
  // lo > hi yields none. The order must be sorted by values. Since the result is a copy, moving i
  // within an order later does not disturb a scan in progress.
  const std::int64_t* o = array(order);
  const std::int64_t* v = array(values);
  std::int64_t first = 0;
  std::int64_t last = active_;
  std::int64_t steps = 0;
  while (first < last) {
    std::int64_t mid = first + (last - first) / 2;
    ++steps;
    if (v[o[mid]] < lo) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  std::int64_t n = 0;
  for (std::int64_t k = first; k < active_ && v[o[k]] <= hi; ++k)
    if (o[k] != i) buffer[n++] = o[k];
  resource_->getManager()->addWork(54.5488445834 + 10.6946153684 * static_cast<double>(steps) +
                                   2.84293537235 * static_cast<double>(n));
  return n;
}

// The candidate list and its codes, in the block behind the nine arrays.
std::int64_t* ZovsIncrementalDisjunctiveCtI::scratch(std::int64_t& codesOffset) {
  // Candidates and codes take one row of capacity_ entries each, so the block needs two rows
  // beyond the arrays. The next pass overwrites both, and a list must be used up before another
  // one is collected.
  codesOffset = capacity_;
  return block_ + ArrayCount * capacity_;
}

// ---------------------------------------------------------------------------------------------
// Detectable precedences, with the height reduction of mode 1 and the state alignment of mode 2

void ZovsIncrementalDisjunctiveCtI::sweepUnary(std::int64_t i, ZovsDemandI*, std::int64_t o, std::int64_t t) {
  precedenceSweep(i, o, t, false, NoCodes);
}

void ZovsIncrementalDisjunctiveCtI::sweepUnaryTransition(std::int64_t i, ZovsDemandI*, std::int64_t o, std::int64_t t) {
  precedenceSweep(i, o, t, true, NoCodes);
}

void ZovsIncrementalDisjunctiveCtI::sweepHeights(std::int64_t i, ZovsDemandI*, std::int64_t o, std::int64_t t) {
  precedenceSweep(i, o, t, false, HeightCodes);
}

void ZovsIncrementalDisjunctiveCtI::sweepState(std::int64_t i, ZovsDemandI*, std::int64_t o, std::int64_t t) {
  precedenceSweep(i, o, t, false, StateCodes);
}

void ZovsIncrementalDisjunctiveCtI::sweepStateTransition(std::int64_t i, ZovsDemandI*, std::int64_t o, std::int64_t t) {
  precedenceSweep(i, o, t, true, StateCodes);
}

// The end half looks at the candidates whose latest start i's earliest end has newly passed (from
// t), the start half at those whose earliest end i's latest start has newly gone below (from o).
// Each half has a first pass (the candidates that must come before i in the end half, after it in
// the start half, or overlap it) and a second pass (the candidates that i must precede, or
// follow). State codes may raise i's earliest end (end half) or lower its latest start (start
// half): that half then runs again over the wider window.
void ZovsIncrementalDisjunctiveCtI::precedenceSweep(std::int64_t i, std::int64_t o, std::int64_t t, bool transition,
                                                    CodeKind kind) {
  ZovManagerI* m = resource_->getManager();
  m->addWork(transition ? 1 + 125.383681453 : 1);
  std::int64_t offset;
  std::int64_t* cand = scratch(offset);
  std::int64_t* codes = cand + offset;
  const ZovsDemandI* di = demandAt(i);
  std::int64_t outMin = transition ? transition_->getMinOut(di) : 0;
  std::int64_t outMax = transition ? transition_->getMaxOut(di) : 0;
  std::int64_t inMin = transition ? transition_->getMinIn(di) : 0;
  std::int64_t inMax = transition ? transition_->getMaxIn(di) : 0;
  // These point into the live cache, so a value written by setCached is seen by the tests and
  // windows that follow.
  const std::int64_t* sMin = array(SMin);
  const std::int64_t* sMax = array(SMax);
  const std::int64_t* eMin = array(EMin);
  const std::int64_t* eMax = array(EMax);
  const std::int64_t* status = array(Status);
  // The codes of a pass: startSide picks the state codes of the start side.
  auto fillCodes = [&](std::int64_t n, bool startSide) {
    if (kind == HeightCodes) {
      heightCodes(i, cand, n, codes);
    } else if (kind == StateCodes) {
      stateCodes(i, cand, n, codes, startSide);
    } else {
      // Without codes every candidate counts as one that must not overlap i.
      std::fill(codes, codes + n, Disjunctive);
    }
  };
  auto mayBeZero = [&](std::int64_t x) { return (status[x] & MayBeZero) != 0; };
  auto overlapping = [&](std::int64_t j, bool mustOverlap, const PresenceRule& rule) {
    if (!mustOverlap) return;
    if (kind == HeightCodes) {
      reduceHeights(i, j, rule.pushJ, rule.pushI);
    } else {
      alignPair(i, j, rule.pushJ, rule.pushI);
    }
  };
  PresenceRule rule{};
  // If the earliest end has not moved since the value t, no new candidate can turn up and the half
  // is skipped.
  if (eMin[i] != t) {
    for (;;) {
      // The window uses the extreme distances out of i, so it covers each possible partner and the
      // exact test comes later. With t = 10, an earliest end of 14 and distances from 2 to 5, it
      // is [12, 18].
      std::int64_t lo = sweepsAdd(t, outMin);
      std::int64_t hi = sweepsAdd(eMin[i] - 1, outMax);
      if (transition) m->addWork(130.599197789);
      std::int64_t n = collectCandidates(i, SMaxOrder, SMax, lo, hi, cand);
      fillCodes(n, false);
      std::int64_t w = -ZovsHorizon;
      std::int64_t e = -ZovsHorizon;
      for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t j = cand[k];
        std::int64_t code = codes[k];
        m->addWork(transition ? 11.9690152301 : 1);
        if ((code & NeverInConflict) || !presence(i, j, rule)) continue;
        if (code == Disjunctive) {
          std::int64_t ji = tt(j, i);
          // If j must start before i could end and the transition be made, i cannot come first, so
          // j precedes i. With an earliest end of 14, tt(i, j) = 3 and a latest start of 16 for j,
          // 16 < 17 holds. The end of j is then bounded by i's latest start, and the start of i by
          // j's earliest end, both less or plus tt(j, i).
          if (!(sMax[j] < eMin[i] + tt(i, j))) continue;
          if (transition) m->addWork(41.1842197096);
          if (rule.pushJ && sMax[i] - ji < eMax[j]) lowerEnd(j, sMax[i] - ji);
          if (rule.pushI) w = std::max(w, eMin[j] + ji);
          continue;
        }
        // Pairs that may overlap are tested without distances: j surely starts before i ends. If i
        // also surely starts before j ends, they must overlap, and heights or alignment apply at
        // once.
        if (!(sMax[j] < eMin[i])) continue;
        overlapping(j, sMax[i] < eMin[j], rule);
        // Whether j lies before i or overlaps it with aligned starts, i cannot start before j. The
        // bound therefore holds before it is known which case applies.
        if (code & StartAlign) {
          if (rule.pushI) w = std::max(w, sMin[j]);
          if (rule.pushJ && sMax[i] < sMax[j] && !mayBeZero(j)) lowerStart(j, sMax[i]);
        }
        // Likewise j cannot end after i in either case, so i's earliest end is at least that of j.
        if (code & EndAlign) {
          if (rule.pushI) e = std::max(e, eMin[j]);
          if (rule.pushJ && eMax[i] < eMax[j]) lowerEnd(j, eMax[i]);
        }
      }
      // Pushes on i are gathered in w and made once after the scan. The cap repeats the one in
      // raiseStart, so that the cached value matches the bound actually set.
      if (sMin[i] < w) {
        if (mayBeZero(i)) w = std::min(w, eMin[i]);
        if (transition) m->addWork(146.385482288 + 1.30859561058 * static_cast<double>(active_));
        raiseStart(i, w);
        if (w > sMin[i]) setCached(i, SMin, w);
      }
      if (secondPassRuns(i)) {
        if (transition) m->addWork(51.4303321987);
        // Now the window is read on earliest starts: it holds the demands that i's raised earliest
        // end can still move. The push applies where j cannot come before i.
        n = collectCandidates(i, SMinOrder, SMin, lo, hi, cand);
        fillCodes(n, true);
        for (std::int64_t k = 0; k < n; ++k) {
          std::int64_t j = cand[k];
          m->addWork(1);
          if (codes[k] != Disjunctive || !secondPassAccepts(i, j)) continue;
          if (sMax[i] < eMin[j] + tt(j, i)) raiseStart(j, eMin[i] + tt(i, j));
        }
      }
      // A further round needs a strictly larger earliest end, which keeps the loop from repeating
      // on the same bounds. The lower limit stays at t, so earlier candidates are seen again with
      // the tighter bound.
      if (!(e > eMin[i]) || mayBeZero(i) || demandAt(i)->getInterval()->isAbsent()) break;
      raiseEnd(i, e);
      setCached(i, EMin, e);
    }
  }
  // Runs after the end half, so its tests already use any earliest end raised there.
  if (sMax[i] != o) {
    for (;;) {
      // Mirror window over earliest ends, widened by the distances into i. With o = 20, a latest
      // start of 15 and distances from 1 to 4, it is [12, 19].
      std::int64_t lo = sweepsAdd(sMax[i] + 1, -inMax);
      std::int64_t hi = sweepsAdd(o, -inMin);
      if (transition) m->addWork(130.599197789);
      std::int64_t n = collectCandidates(i, EMinOrder, EMin, lo, hi, cand);
      fillCodes(n, true);
      std::int64_t v = ZovsHorizon;
      std::int64_t a = ZovsHorizon;
      for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t j = cand[k];
        std::int64_t code = codes[k];
        m->addWork(transition ? 19.6622560333 : 1);
        if ((code & NeverInConflict) || !presence(i, j, rule)) continue;
        if (code == Disjunctive) {
          std::int64_t ij = tt(i, j);
          // If j cannot end and make the transition by i's latest start, i precedes j. With a
          // latest start of 15, an earliest end of 13 for j and tt(j, i) = 3, 16 > 15 holds.
          if (!(eMin[j] + tt(j, i) > sMax[i])) continue;
          if (transition) m->addWork(41.1842197096);
          if (rule.pushJ && eMin[i] + ij > sMin[j]) raiseStart(j, eMin[i] + ij);
          if (rule.pushI) v = std::min(v, sMax[j] - ij);
          continue;
        }
        if (!(eMin[j] > sMax[i])) continue;
        overlapping(j, sMax[j] < eMin[i], rule);
        if (code & StartAlign) {
          if (rule.pushI) a = std::min(a, sMax[j]);
          if (rule.pushJ && sMin[j] < sMin[i]) raiseStart(j, sMin[i]);
        }
        if (code & EndAlign) {
          if (rule.pushI) v = std::min(v, eMax[j]);
          if (rule.pushJ && eMin[j] < eMin[i] && !mayBeZero(j)) raiseEnd(j, eMin[i]);
        }
      }
      if (v < eMax[i]) {
        if (mayBeZero(i)) v = std::max(v, sMax[i]);
        if (transition) m->addWork(146.385482288 + 1.30859561058 * static_cast<double>(active_));
        lowerEnd(i, v);
        if (v < eMax[i]) setCached(i, EMax, v);
      }
      if (secondPassRuns(i)) {
        if (transition) m->addWork(51.4303321987);
        // Reads latest ends, to find the demands that i's lowered latest start can still pull
        // back, provided they must come before i.
        n = collectCandidates(i, EMaxOrder, EMax, lo, hi, cand);
        fillCodes(n, false);
        for (std::int64_t k = 0; k < n; ++k) {
          std::int64_t j = cand[k];
          m->addWork(1);
          if (codes[k] != Disjunctive || !secondPassAccepts(i, j)) continue;
          if (sMax[j] < eMin[i] + tt(i, j)) lowerEnd(j, sMax[i] - tt(j, i));
        }
      }
      // Mirror of the repeat test above: only a strictly smaller latest start leads to another
      // round.
      if (!(a < sMax[i]) || mayBeZero(i) || demandAt(i)->getInterval()->isAbsent()) break;
      lowerStart(i, a);
      setCached(i, SMax, a);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Alignment (mode 2 with aligned demands)

void ZovsIncrementalDisjunctiveCtI::sweepAlignment(std::int64_t i, ZovsDemandI*, std::int64_t a, std::int64_t b,
                                                   std::int64_t c, std::int64_t d) {
  alignmentSweep(i, a, b, c, d, false);
}

void ZovsIncrementalDisjunctiveCtI::sweepAlignmentTransition(std::int64_t i, ZovsDemandI*, std::int64_t a,
                                                             std::int64_t b, std::int64_t c, std::int64_t d) {
  alignmentSweep(i, a, b, c, d, true);
}

// Passes the changed bounds of i on to aligned demands that cannot avoid overlapping or lying on
// the proper side of it. The arguments a, b, c and d are the values from which earliest start,
// latest start, earliest end and latest end have moved. Only i pushes here, never the candidates,
// and i's own cached bounds stay unchanged.
void ZovsIncrementalDisjunctiveCtI::alignmentSweep(std::int64_t i, std::int64_t a, std::int64_t b, std::int64_t c,
                                                   std::int64_t d, bool transition) {
  std::int64_t si = array(Status)[i];
  if ((si & MayBeZero) || ((si & Optional) && !(si & ImpliedByOther))) return;
  ZovManagerI* m = resource_->getManager();
  m->addWork(1);
  std::int64_t offset;
  std::int64_t* cand = scratch(offset);
  std::int64_t* codes = cand + offset;
  SweepsState state = sweepsStateOf(demandAt(i));
  const std::int64_t* sMin = array(SMin);
  const std::int64_t* sMax = array(SMax);
  const std::int64_t* eMin = array(EMin);
  const std::int64_t* eMax = array(EMax);
  const std::int64_t* status = array(Status);
  auto distance = [&](std::int64_t from, std::int64_t to) { return transition ? tt(from, to) : 0; };
  // Each step: the order it reads, its window, the codes, the bit it needs, and its push.
  auto step = [&](Array order, Array values, std::int64_t lo, std::int64_t hi, bool startCodes, std::int64_t bit,
                  bool needsLength, auto&& body) {
    std::int64_t n = collectCandidates(i, order, values, lo, hi, cand);
    if (startCodes) {
      stateCodesStart(i, cand, n, codes);
    } else {
      stateCodesEnd(i, cand, n, codes);
    }
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t j = cand[k];
      m->addWork(1);
      if (!(codes[k] & bit) || !secondPassAccepts(i, j)) continue;
      // Lowering a start or raising an end has no cap for zero length, so the two steps that do so
      // skip such candidates.
      if (needsLength && (status[j] & MayBeZero)) continue;
      body(j);
    }
  };
  // On this side StartAlign comes from i alone, hence the early test of its state. If i's earliest
  // start goes from 5 to 8, a candidate with an earliest start of 6 is in the window [5, 7] and
  // rises to 8, provided it cannot end before i starts.
  if (sMin[i] != a && state.startAligned)
    step(SMinOrder, SMin, a, sMin[i] - 1, true, StartAlign, false, [&](std::int64_t j) {
      if (sMax[i] < eMin[j] + distance(j, i)) raiseStart(j, sMin[i]);
    });
  // Here the bit comes from the candidate's alignment, so i's own state is not tested. The next
  // step works the same way for ends.
  if (sMax[i] != b)
    step(SMaxOrder, SMax, sMax[i] + 1, b, false, StartAlign, true, [&](std::int64_t j) {
      if (sMax[j] < eMin[i] + distance(i, j)) lowerStart(j, sMax[i]);
    });
  if (eMin[i] != c)
    step(EMinOrder, EMin, c, eMin[i] - 1, true, EndAlign, true, [&](std::int64_t j) {
      if (sMax[i] < eMin[j] + distance(j, i)) raiseEnd(j, eMin[i]);
    });
  // Only i's end alignment can set this bit on the end side, so the step is skipped without it.
  if (eMax[i] != d && state.endAligned)
    step(EMaxOrder, EMax, eMax[i] + 1, d, false, EndAlign, false, [&](std::int64_t j) {
      if (sMax[j] < eMin[i] + distance(i, j)) lowerEnd(j, eMax[i]);
    });
}
