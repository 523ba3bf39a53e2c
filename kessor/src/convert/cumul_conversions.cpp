// Conversion of the cumul calls: atoms become demands (on an interval or over a fixed window), a
// cumul function becomes a resource with its function object and its contributions, the level
// constraints become constraint demands on that resource, and the heights at an interval's start
// or end become height expressions over the atom's demand (or constants where they are fixed).
#include <algorithm>
#include <cstdint>

#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/cumul_height_exprs.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/interval_exprs.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_handles.h"

namespace {

using namespace ZovLaConversion;

ZovsIntervalVarI* cumulConversionsEngineInterval(C& c, const O* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

void nameAfter(const O& o, ZovsConstDemandI* d) {
  if (const char* name = ZovLaAccess::nameOf(o)) d->setName(name);
}
void nameAfter(const O& o, ZovsDemandI* d) {
  if (const char* name = ZovLaAccess::nameOf(o)) d->setName(name);
}

// The function of a resource whose demands changed.
void invalidateFunction(ZovsResourceI* r) { static_cast<ZovsCumulFunctionI*>(r->getCumulFunction())->invalidate(); }

// The constraints that act on the resource's structures are recorded as the manager's true one.
void recordDefault(C& c, O& o) {
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, c.getManager()->getTrueConstraint()));
}

// An atom at fixed times: empty when its window or its height is.
void convertPulse(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  auto& atom = static_cast<ZovLaConstCumulAtom&>(o);
  ZovsConstDemandI* d = ZovsConstDemandI::makeAtom(s, atom.getStart(), atom.getEnd(), atom.getHeight());
  nameAfter(o, d);
  c.setObjectConversion(&o, ZovLaType_CumulAtom, d);
}

// A pulse, a step at the start or a step at the end of an interval.
void convertIntervalAtom(C& c, O& o) {
  auto& atom = static_cast<ZovLaVarCumulAtom&>(o);
  ZovsDemandI* d = ZovsDemandI::makeAtom(cumulConversionsEngineInterval(c, arg(o, 0)), atom.getHeightMin(),
                                         atom.getHeightMax(), static_cast<ZovsDemandI::AtomKind>(atom.getForm()));
  nameAfter(o, d);
  c.setObjectConversion(&o, ZovLaType_CumulAtom, d);
}

// The cumul function reads the atoms from the arrays themselves.
void keepAtomArray(C& c, O& o) { c.setObjectConversion(&o, ZovLaType_CumulAtomArray, nullptr); }

void addAtoms(C& c, const O& array, ZovsResourceI* r, bool positive) {
  for (std::int64_t i = 0; i < array.getArgumentCount(); ++i) {
    const O* atom = arg(array, i);
    void* demand = c.getDirect(atom);
    if (atom->getOpCode() == ZovLaOp_VarCumulAtom)
      static_cast<ZovsDemandI*>(demand)->setResource(r, positive);
    else
      static_cast<ZovsConstDemandI*>(demand)->setResource(r, positive);
  }
}

// A resource marked as a cumul resource, its function, the added then the subtracted atoms; the
// contributions are then complete and the function's timetable is requested.
void convertCumulFunction(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  ZovManagerI* m = c.getManager();
  auto* r = m->make<ZovsResourceI>(s);
  r->addFlagsNow(ZovsResourceI::HasActiveDemand);
  r->enableAnalysis();
  auto* function = m->make<ZovsCumulFunctionI>(r);
  if (const char* name = ZovLaAccess::nameOf(o)) {
    function->setName(name);
    r->setName(name);
  }
  addAtoms(c, *arg(o, 0), r, true);
  addAtoms(c, *arg(o, 1), r, false);
  r->closeContributionSet(false);
  r->activateSetsIfInitialized();
  r->setInferenceLevel(c.getInferenceLevel(ZovParamCumulFunctionInferenceLevel));
  function->activate(false);
  c.setObjectConversion(&o, ZovLaType_CumulFunction, r);
}

// The resource of a cumul argument: only a cumul function has one.
ZovsResourceI* cumulResource(C& c, O& o) {
  const O* cumul = arg(o, 0);
  if (cumul->getOpCode() != ZovLaOp_CumulFunction) c.refuseObject(o);
  return static_cast<ZovsResourceI*>(c.getDirect(cumul));
}

// The level within [h, max] over a time window, or while an interval executes.
void convertAlwaysIn(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  auto& k = static_cast<ZovLaCumulAlwaysIn&>(o);
  ZovsResourceI* r = cumulResource(c, o);
  std::int64_t h = std::max<std::int64_t>(k.getHeightMin(), 0);
  if (o.getArgumentCount() < 2) {
    ZovsConstDemandI* d = ZovsConstDemandI::makeAlwaysIn(s, k.getStart(), k.getEnd(), h, k.getHeightMax());
    nameAfter(o, d);
    d->setResource(r, true);
  } else {
    ZovsDemandI* d = ZovsDemandI::makeAlwaysIn(cumulConversionsEngineInterval(c, arg(o, 1)), h, k.getHeightMax());
    d->setResource(r, true);
    nameAfter(o, d);
  }
  invalidateFunction(r);
  recordDefault(c, o);
}

// One bound of a cumul range: a constant (or a fixed expression) clamped into the level range, or an
// expression kept for a bounded demand.
struct RangeBound {
  std::int64_t value;
  ZovKSRIntExpI* expression = nullptr;
};
RangeBound rangeBound(C& c, const O* bound, std::int64_t absent, bool lower) {
  if (!bound) return {absent};
  ZovKSRIntExpI* e = c.getIntExpr(bound);
  if (!e->isFixed()) return {absent, e};
  return {lower ? std::max<std::int64_t>(e->getValue(), 0) : std::min(e->getValue(), ZovsTimeMax)};
}

void convertCumulRange(C& c, O& o) {
  ZovsSchedulerI* s = c.prepareScheduler();
  ZovsResourceI* r = cumulResource(c, o);
  const int form = o.getSubKind();
  const O* lowerArg = form == 1 ? nullptr : arg(o, 1);
  const O* upperArg = form == 2 ? nullptr : arg(o, form == 0 ? 2 : 1);
  RangeBound lo = rangeBound(c, lowerArg, 0, true);
  RangeBound hi = rangeBound(c, upperArg, ZovsTimeMax, false);
  if (lo.expression || hi.expression) {
    ZovsConstDemandI* d = ZovsConstDemandI::makeGlobalRange(s, lo.expression, hi.expression, 0, ZovsTimeMax);
    nameAfter(o, d);
    d->setResource(r, true);
  }
  if (lo.value > 0 || hi.value < ZovsTimeMax) {
    ZovsConstDemandI* d = ZovsConstDemandI::makeGlobalRange(s, lo.value, hi.value);
    nameAfter(o, d);
    d->setResource(r, true);
  }
  invalidateFunction(r);
  recordDefault(c, o);
}

void convertSameCumulAtom(C& c, O& o) {
  auto* a = static_cast<ZovsDemandI*>(c.getDirect(arg(o, 0)));
  auto* b = static_cast<ZovsDemandI*>(c.getDirect(arg(o, 1)));
  ZovsIntervalVarI* x = a->getInterval();
  if (!x->isAbsent() && a != b) c.getManager()->make<ZovsSameHeightCst>(a, b, 31)->attach(x);
  recordDefault(c, o);
}

// The height an atom adds at its interval's start or end.
class HeightChoice {
public:
  HeightChoice(C& c, O& o)
      : m_(c.getManager()),
        x_(cumulConversionsEngineInterval(c, arg(o, 0))),
        atom_(arg(o, 1)),
        v_(static_cast<ZovLaCumulHeight&>(o).getPlainInt(0)) {
    if (atom_->getOpCode() == ZovLaOp_VarCumulAtom) d_ = static_cast<ZovsDemandI*>(c.getDirect(atom_));
  }

  ZovKSRIntExpI* choose(bool atStart) const {
    if (x_->isAbsent()) return constant(v_);
    if (!d_) return zeroOrAbsent();
    if (!atStart) return d_->isPulse() ? zeroOrAbsent() : height();
    if (d_->isStepAtStart()) return height();
    const bool present = x_->isPresent();
    const bool zeroLength = std::max(x_->getLengthMin(), x_->getSizeMin()) == 0;
    const bool noDuration = x_->getLengthMax() <= 0;
    const std::int64_t hmin = d_->getValueMin(), hmax = d_->getValueMax();
    if (d_->isPulse()) {
      if (!zeroLength) return height();
      if (!present && v_ != 0) return make<ZovsPulseContribAtStartExpI>();
      if (noDuration || (hmin == 0 && hmax == 0)) return constant(0);
      return make<ZovsPulseContribAtStartExpI>();
    }
    // A step at the end.
    if (!zeroLength) return zeroOrAbsent();
    if ((!noDuration && hmin != 0) || hmin != hmax) return make<ZovsStepAtEndContribAtStartExpI>();
    if (present || v_ == hmin) return constant(hmin);
    return make<ZovsStepAtEndContribAtStartExpI>();
  }

private:
  ZovKSRIntExpI* constant(std::int64_t value) const { return ZovKSRIntConst(m_, value); }
  template <class E>
  ZovKSRIntExpI* make() const {
    return m_->make<E>(m_, d_, v_);
  }
  // 0 when the interval is present, v when it turns out absent.
  ZovKSRIntExpI* zeroOrAbsent() const {
    if (x_->isPresent() || v_ == 0) return constant(0);
    ZovKSRIntExpI* e = ZovsMakeExecutionStatusExpr(x_);
    return ZovKSRIntExp::subtractedFrom(v_, ZovKSRIntExp::timesConstant(v_, e));
  }
  ZovKSRIntExpI* height() const {
    std::int64_t hmin = d_->getValueMin();
    if (hmin == d_->getValueMax() && (x_->isPresent() || v_ == hmin)) return constant(hmin);
    return make<ZovsCapacityExpI>();
  }

  ZovManagerI* m_;
  ZovsIntervalVarI* x_;
  const O* atom_;
  std::int64_t v_;
  ZovsDemandI* d_ = nullptr;
};

template <bool AtStart>
void convertHeightAt(C& c, O& o) {
  c.setIntExprConversion(&o, HeightChoice(c, o).choose(AtStart));
}

constexpr ZovLaCallConversionEntry cumulConversionsEntries[] = {
    {ZovLaCatalogPos_pulse1, &convertPulse},
    {ZovLaCatalogPos_stepAt1, &convertPulse},
    {ZovLaCatalogPos_pulse2, &convertIntervalAtom},
    {ZovLaCatalogPos_pulse3, &convertIntervalAtom},
    {ZovLaCatalogPos_stepAtStart1, &convertIntervalAtom},
    {ZovLaCatalogPos_stepAtStart2, &convertIntervalAtom},
    {ZovLaCatalogPos_stepAtEnd1, &convertIntervalAtom},
    {ZovLaCatalogPos_stepAtEnd2, &convertIntervalAtom},
    {ZovLaCatalogPos__cumulAtomArray1, &keepAtomArray},
    {ZovLaCatalogPos__cumulFunction1, &convertCumulFunction},
    {ZovLaCatalogPos_alwaysIn1, &convertAlwaysIn},
    {ZovLaCatalogPos_alwaysIn2, &convertAlwaysIn},
    {ZovLaCatalogPos_GreaterOrEqual3, &convertAlwaysIn},
    {ZovLaCatalogPos_GreaterOrEqual4, &convertAlwaysIn},
    {ZovLaCatalogPos_LessOrEqual3, &convertAlwaysIn},
    {ZovLaCatalogPos_LessOrEqual4, &convertAlwaysIn},
    {ZovLaCatalogPos_cumulRange1, &convertCumulRange},
    {ZovLaCatalogPos_GreaterOrEqual5, &convertCumulRange},
    {ZovLaCatalogPos_GreaterOrEqual6, &convertCumulRange},
    {ZovLaCatalogPos_LessOrEqual5, &convertCumulRange},
    {ZovLaCatalogPos_LessOrEqual6, &convertCumulRange},
    {ZovLaCatalogPos_heightAtStart1, &convertHeightAt<true>},
    {ZovLaCatalogPos_heightAtEnd1, &convertHeightAt<false>},
    {ZovLaCatalogPos__sameCumulAtom1, &convertSameCumulAtom},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::cumulEntries() {
  return EntryList{cumulConversionsEntries,
                   static_cast<std::int64_t>(sizeof(cumulConversionsEntries) / sizeof(cumulConversionsEntries[0]))};
}
