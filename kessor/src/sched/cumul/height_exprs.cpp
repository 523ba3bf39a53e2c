#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/cumul_height_exprs.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_exprs.h"
#include "zovp/sched/interval_var.h"

namespace {

constexpr std::int32_t PresenceCode = 10;
constexpr std::int32_t LengthMinCode = 8;
constexpr std::int32_t LengthMaxCode = 9;
constexpr std::int32_t HeightMinCode = 13;
constexpr std::int32_t HeightMaxCode = 14;

// What each kind reads of the interval's length: the contribution's bounds when the interval is
// present and when it is undecided (v the absent value), and the length condition under which the
// height may be narrowed.
template <int Kind>
struct HeightRule;

template <>
struct HeightRule<0> {
  static constexpr const char* Label = "Capacity";
  static std::int64_t presentMin(std::int64_t h, std::int64_t, std::int64_t) { return h; }
  static std::int64_t presentMax(std::int64_t h, std::int64_t, std::int64_t) { return h; }
  static std::int64_t openMin(std::int64_t h, std::int64_t v, std::int64_t, std::int64_t) { return std::min(h, v); }
  static std::int64_t openMax(std::int64_t h, std::int64_t v, std::int64_t, std::int64_t) { return std::max(h, v); }
  // Nothing to do on the length; the height may always be narrowed.
  static bool narrowLength(ZovsIntervalVarI*, std::int64_t) { return true; }
  static constexpr bool WatchesLength = false;
};

template <>
struct HeightRule<1> {
  static constexpr const char* Label = "PulseContributionAtStart";
  static std::int64_t presentMin(std::int64_t h, std::int64_t lmin, std::int64_t) { return lmin <= 0 ? 0 : h; }
  static std::int64_t presentMax(std::int64_t h, std::int64_t, std::int64_t lmax) { return lmax > 0 ? h : 0; }
  static std::int64_t openMin(std::int64_t h, std::int64_t v, std::int64_t lmin, std::int64_t) {
    std::int64_t m = std::min(h, v);
    return lmin <= 0 && m > 0 ? 0 : m;
  }
  static std::int64_t openMax(std::int64_t h, std::int64_t v, std::int64_t, std::int64_t lmax) {
    return lmax > 0 ? std::max(h, v) : std::max<std::int64_t>(v, 0);
  }
  // A positive contribution needs a positive length; while a zero length remains possible the
  // height is left alone.
  static bool narrowLength(ZovsIntervalVarI* x, std::int64_t lo) {
    if (lo > 0 && x->getLengthMin() <= 0) x->setLengthMin(1, LengthMinCode, ZovsExprOrigin);
    return x->getLengthMin() > 0;
  }
  static constexpr bool WatchesLength = true;
};

template <>
struct HeightRule<2> {
  static constexpr const char* Label = "StepAtEndContributionAtStart";
  static std::int64_t presentMin(std::int64_t h, std::int64_t, std::int64_t lmax) { return lmax == 0 ? h : 0; }
  static std::int64_t presentMax(std::int64_t h, std::int64_t lmin, std::int64_t) { return lmin != 0 ? 0 : h; }
  static std::int64_t openMin(std::int64_t h, std::int64_t v, std::int64_t, std::int64_t lmax) {
    std::int64_t m = std::min(h, v);
    return lmax != 0 && m > 0 ? 0 : m;
  }
  static std::int64_t openMax(std::int64_t h, std::int64_t v, std::int64_t lmin, std::int64_t) {
    return lmin != 0 ? std::max<std::int64_t>(v, 0) : std::max(h, v);
  }
  // A positive contribution at the start needs a zero length.
  static bool narrowLength(ZovsIntervalVarI* x, std::int64_t lo) {
    if (lo > 0 && x->getLengthMax() > 0) x->setLengthMax(0, LengthMaxCode, ZovsExprOrigin);
    return x->getLengthMax() == 0;
  }
  static constexpr bool WatchesLength = true;
};

}  // namespace

template <int Kind>
std::int64_t ZovsHeightExpI<Kind>::getMin() const {
  using R = HeightRule<Kind>;
  const ZovsIntervalVarI* x = demand_->getInterval();
  if (x->isAbsent()) return absentValue_;
  std::int64_t h = demand_->getValueMin();
  if (x->isPresent()) return R::presentMin(h, x->getLengthMin(), x->getLengthMax());
  return R::openMin(h, absentValue_, x->getLengthMin(), x->getLengthMax());
}

template <int Kind>
std::int64_t ZovsHeightExpI<Kind>::getMax() const {
  using R = HeightRule<Kind>;
  const ZovsIntervalVarI* x = demand_->getInterval();
  if (x->isAbsent()) return absentValue_;
  std::int64_t h = demand_->getValueMax();
  if (x->isPresent()) return R::presentMax(h, x->getLengthMin(), x->getLengthMax());
  return R::openMax(h, absentValue_, x->getLengthMin(), x->getLengthMax());
}

template <int Kind>
void ZovsHeightExpI<Kind>::setRange(std::int64_t lo, std::int64_t hi) {
  ZovsIntervalVarI* x = demand_->getInterval();
  if (!x->isPresent() && (absentValue_ < lo || absentValue_ > hi)) x->setPresence(true, PresenceCode, ZovsExprOrigin);
  if (x->isAbsent()) return;
  if (!HeightRule<Kind>::narrowLength(x, lo)) return;
  // The height of a null demand no longer matters to its resource.
  if (demand_->getValueMin() < lo && !demand_->isNull()) demand_->setValueMin(lo, HeightMinCode, ZovsExprOrigin);
  if (hi < demand_->getValueMax() && !demand_->isNull()) demand_->setValueMax(hi, HeightMaxCode, ZovsExprOrigin);
}

template <int Kind>
void ZovsHeightExpI<Kind>::whenEvent(ZovKSRDemonI* demon) {
  ZovsIntervalVarI* x = demand_->getInterval();
  x->whenStatus(demon);
  if (ZovsSchedVarRangeI* range = demand_->getHeightRange()) range->whenRange(manager_, demon);
  // The value still depends on whether the length can be 0: a constraint that reads it may rule
  // out the shortest length without pushing the interval's end, so the search may not put the
  // interval off in the hope of a push.
  if (HeightRule<Kind>::WatchesLength && !x->isAbsent() && x->getSizeMin() == 0 && x->getLengthMin() == 0) {
    ZovsNoteTimesRead(x);
    x->whenBounds(demon);
  }
}

template <int Kind>
void ZovsHeightExpI<Kind>::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovIntExp") << "[" << HeightRule<Kind>::Label << ":";
  if (demand_->getName())
    os << demand_->getName();
  else
    demand_->display(os);
  os << "(" << absentValue_ << ")]";
}

template class ZovsHeightExpI<0>;
template class ZovsHeightExpI<1>;
template class ZovsHeightExpI<2>;
