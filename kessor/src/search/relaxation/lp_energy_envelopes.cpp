// The energy-envelope rows of a resource in the LP temporal relaxation: over the window of its
// demands, the energy the open demands put into it lies between the lower and upper energies that
// the resource's timetable allows there (the fixed demands moved out), and the whole-time-line level
// bounds bracket the window's energy. Computed under upward rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "search/relaxation/relaxation_builder.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/timetable.h"
#include "zovp/sched/unsgn_timetable.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr double EnvelopeTimeBound = 4503599627370494.0;  // 2^52 - 2
constexpr double EnvelopeLpInfinity = 1e20;
constexpr double EnvelopeInfinity = std::numeric_limits<double>::infinity();
constexpr int EnvelopeRoundUp = 2;
constexpr int EnvelopeRoundDown = 3;

// The rounding mode of the step, the caller's restored however the step ends.
struct EnvelopeRounding {
  int saved = ZovGetFpuRoundingMode();
  explicit EnvelopeRounding(int mode) { ZovSetFpuRoundingMode(mode); }
  ~EnvelopeRounding() { ZovSetFpuRoundingMode(saved); }
  EnvelopeRounding(const EnvelopeRounding&) = delete;
  EnvelopeRounding& operator=(const EnvelopeRounding&) = delete;
};

enum EnvelopeKind : int { EnvelopePulse = 0, EnvelopeStepAtStart = 1, EnvelopeStepAtEnd = 2 };

// What the rows read of one demand: its interval, its kind, its sign and its height range.
struct EnvelopeDemand {
  ZovsIntervalVarI* x;
  int kind;
  bool negative;
  double hmin, hmax;
  bool fixed;
  // The signed height range.
  double lo() const { return negative ? -hmax : hmin; }
  double hi() const { return negative ? -hmin : hmax; }
  double smin() const { return static_cast<double>(x->getStartMin()); }
  double smax() const { return static_cast<double>(x->getStartMax()); }
  double emin() const { return static_cast<double>(x->getEndMin()); }
  double emax() const { return static_cast<double>(x->getEndMax()); }
  double lmin() const { return static_cast<double>(x->getLengthMin()); }
  double lmax() const { return static_cast<double>(x->getLengthMax()); }
  // The extent range of the demand inside a window that ends at t.
  void extents(double t, double& x1, double& x2) const {
    if (kind == EnvelopeStepAtEnd) {
      x1 = t - emax();
      x2 = t - emin();
    } else if (kind == EnvelopeStepAtStart) {
      x1 = t - smax();
      x2 = t - smin();
    } else {
      x1 = lmin();
      x2 = lmax();
    }
  }
  // The least and largest energy of the demand when its interval is present, from constant extents.
  double leastEnergy(double x1, double x2) const { return lo() >= 0 ? lo() * x1 : lo() * x2; }
  double largestEnergy(double x1, double x2) const { return hi() >= 0 ? hi() * x2 : hi() * x1; }
};

bool envelopeFixed(const ZovsIntervalVarI* x, int kind, std::int64_t hmin, std::int64_t hmax) {
  if (x->isAbsent() || hmax == 0) return true;
  if (hmin != hmax || !x->isPresent()) return false;
  if (kind == EnvelopeStepAtStart) return x->getStartMin() == x->getStartMax();
  if (kind == EnvelopeStepAtEnd) return x->getEndMin() == x->getEndMax();
  return x->getLengthMin() == x->getLengthMax();
}

// The demands of the resource that are not absent. A resource with a cumul function contributes its
// atoms; one without (a no-overlap resource) has unit pulses.
std::vector<EnvelopeDemand> envelopeDemands(ZovsResourceI* resource) {
  std::vector<EnvelopeDemand> out;
  const bool atoms = resource->getCumulFunction() != nullptr;
  const ZovRevPtrStack& demands = atoms ? resource->getIntervalContributions() : resource->getIntervalDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    ZovsIntervalVarI* x = d->getInterval();
    if (!x || x->isAbsent()) continue;
    EnvelopeDemand v{x, EnvelopePulse, false, 1, 1, false};
    if (atoms) {
      if (d->isNull() || d->isConstraint()) continue;
      v.kind = d->isPulse() ? EnvelopePulse : d->isStepAtStart() ? EnvelopeStepAtStart : EnvelopeStepAtEnd;
      if (!d->isPulse() && !d->isStepAtStart() && !d->isStepAtEnd()) continue;
      v.negative = !d->isPositive();
      v.hmin = static_cast<double>(d->getHeightMin());
      v.hmax = static_cast<double>(d->getHeightMax());
      v.fixed = envelopeFixed(x, v.kind, d->getHeightMin(), d->getHeightMax());
    } else {
      v.fixed = envelopeFixed(x, EnvelopePulse, 1, 1);
    }
    out.push_back(v);
  }
  return out;
}

// A fixed-time contribution: window [s, e), signed height, and the height it adds to the largest
// profile.
struct EnvelopePulseRecord {
  double s, e, h, profile;
};

std::vector<EnvelopePulseRecord> envelopeFixedPulses(ZovsResourceI* resource) {
  std::vector<EnvelopePulseRecord> out;
  if (!resource->getCumulFunction()) return out;
  ZovRevPtrStack& fixed = resource->getConstContributions();
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* f = static_cast<ZovsConstDemandI*>(fixed[i]);
    if (!f->isActive() || f->isConstraint()) continue;
    const double h = static_cast<double>(f->getValueMin());
    const double signedHeight = f->isPositive() ? h : -h;
    const double profile = f->isPositive() ? std::max(0.0, static_cast<double>(f->getValueMax())) : 0.0;
    out.push_back({static_cast<double>(f->getStart()), static_cast<double>(f->getEnd()), signedHeight, profile});
  }
  return out;
}

double envelopeClippedExtent(const EnvelopePulseRecord& p, double a, double b) {
  return std::min(b, p.e) - std::max(a, p.s);
}

// The lower and upper energies the timetable allows over [a, b).
void envelopeWindowEnergies(ZovsResourceI* resource, const std::vector<EnvelopeDemand>& demands,
                            const std::vector<EnvelopePulseRecord>& pulses, double a, double b, double& lower,
                            double& upper) {
  ZovsFunctionI* function = resource->getCumulFunction();
  if (!function) {
    // A no-overlap resource: one interval at a time.
    lower = 0;
    upper = b - a;
    return;
  }
  lower = -EnvelopeInfinity;
  upper = EnvelopeInfinity;
  ZovsTimetableI* tt = function->getTimetable();
  auto* unsignedTable = dynamic_cast<ZovsUnsgnTimetableI*>(tt);
  auto* capacityTable = dynamic_cast<ZovsCapTimetableI*>(tt);
  if (!unsignedTable && !capacityTable) return;
  if (unsignedTable && unsignedTable->getCapacity() <= 0) return;
  if (capacityTable && capacityTable->getGlobalMin() >= capacityTable->getGlobalMax()) return;
  // The cells over the window, as real-time segments with their two values.
  struct Segment {
    double s, e, first, second;
  };
  std::vector<Segment> segments;
  const double horizon = EnvelopeTimeBound;
  for (ZovsTTCell* c = tt->findCell(ZovsToInternal(static_cast<std::int64_t>(a))); c && !tt->isSentinel(c);
       c = c->getNext()) {
    const double cs = static_cast<double>(c->getStart()) - horizon;
    if (cs >= b) break;
    const ZovsTTCell* next = c->getNext();
    const double ce = tt->isSentinel(next) ? EnvelopeInfinity : static_cast<double>(next->getStart()) - horizon;
    const double s = std::max(a, cs);
    const double e = std::min(b, ce);
    if (e <= s) continue;
    if (capacityTable)
      segments.push_back({s, e, static_cast<double>(ZovsCapTimetableI::cell(c)->getMin()),
                          static_cast<double>(ZovsCapTimetableI::cell(c)->getMax())});
    else
      segments.push_back({s, e, static_cast<double>(ZovsUnsgnTimetableI::cell(c)->getCapacity()),
                          static_cast<double>(ZovsUnsgnTimetableI::cell(c)->getSlack())});
  }
  if (capacityTable) {
    double l = 0;
    double u = 0;
    {
      EnvelopeRounding down(EnvelopeRoundDown);
      for (const Segment& g : segments) l += g.first * (g.e - g.s);
    }
    for (const Segment& g : segments) u += g.second * (g.e - g.s);
    lower = l;
    upper = u;
    return;
  }
  double l = 0;
  {
    EnvelopeRounding down(EnvelopeRoundDown);
    for (const Segment& g : segments) l += (g.first - g.second) * (g.e - g.s);
  }
  lower = l;
  // The largest profile: every demand at its largest height from its earliest rise, pulses falling
  // at their latest end inside the window, and the fixed pulses over their clipped windows.
  std::vector<std::pair<double, double>> events;
  for (const EnvelopeDemand& d : demands) {
    if (d.negative || d.hmax <= 0) continue;
    events.emplace_back(d.kind == EnvelopeStepAtEnd ? d.emin() : d.smin(), d.hmax);
    if (d.kind == EnvelopePulse && d.emax() < b) events.emplace_back(d.emax(), -d.hmax);
  }
  for (const EnvelopePulseRecord& p : pulses) {
    if (p.profile <= 0 || envelopeClippedExtent(p, a, b) <= 0) continue;
    events.emplace_back(std::max(a, p.s), p.profile);
    if (p.e < b) events.emplace_back(p.e, -p.profile);
  }
  std::sort(events.begin(), events.end(),
            [](const std::pair<double, double>& x, const std::pair<double, double>& y) { return x.first < y.first; });
  double level = 0;
  std::size_t k = 0;
  for (; k < events.size() && events[k].first <= a; ++k) level += events[k].second;
  double p = 0;
  for (const Segment& g : segments) {
    double t = g.s;
    for (; k < events.size() && events[k].first < g.e; ++k) {
      p += std::min(g.first, level) * (events[k].first - t);
      t = events[k].first;
      level += events[k].second;
    }
    p += std::min(g.first, level) * (g.e - t);
  }
  upper = std::min(p, 9223372036854775807.0);
}

// The overlap of a pulse of fixed length starting at s with [a, b).
double envelopeOverlap(double s, double length, double a, double b) {
  return std::max(0.0, std::min(b, s + length) - std::max(a, s));
}

// The window energies with the fixed demands moved out, and the open demands' least and largest
// energy sums over a window [a, b]. Inside a window narrower than the demands' hull a fixed pulse
// whose start may still move covers a range of energies: the lower energy gives up its largest, the
// upper energy its least.
struct EnvelopeWindow {
  double a, b;
  double lower, upper;
  double fixedLeast, fixedLargest;
  double least, largest;
};

EnvelopeWindow envelopeWindow(ZovsResourceI* resource, const std::vector<EnvelopeDemand>& demands,
                              const std::vector<EnvelopePulseRecord>& pulses, double a, double b, bool clip) {
  EnvelopeWindow w{a, b, 0, 0, 0, 0, 0, 0};
  envelopeWindowEnergies(resource, demands, pulses, a, b, w.lower, w.upper);
  auto moveOut = [&w](double h, double x1, double x2) {
    const double least = h >= 0 ? h * x1 : h * x2;
    const double largest = h >= 0 ? h * x2 : h * x1;
    w.lower -= largest;
    w.upper -= least;
    w.fixedLeast += least;
    w.fixedLargest += largest;
  };
  for (const EnvelopeDemand& d : demands) {
    if (!d.fixed) continue;
    const double h = d.negative ? -d.hmin : d.hmin;
    if (h == 0) continue;
    if (d.kind != EnvelopePulse) {
      const double x = b - std::max(clip ? a : -EnvelopeTimeBound, d.kind == EnvelopeStepAtStart ? d.smax() : d.emax());
      if (x > 0) moveOut(h, x, x);
      continue;
    }
    const double length = d.lmin();
    if (!clip) {
      if (length > 0) moveOut(h, length, length);
      continue;
    }
    const double x1 = std::max(0.0, std::min(length, std::min(std::min(b, d.emin()) - std::max(a, d.smin()),
                                                              std::min(b, d.emax()) - std::max(a, d.smax()))));
    double x2 = 0;
    for (double s : {d.smin(), d.smax(), a, b - length})
      x2 = std::max(x2, envelopeOverlap(std::min(d.smax(), std::max(d.smin(), s)), length, a, b));
    if (x2 > 0) moveOut(h, x1, std::max(x1, x2));
  }
  for (const EnvelopePulseRecord& p : pulses) {
    const double x = envelopeClippedExtent(p, a, b);
    if (x > 0 && p.h != 0) moveOut(p.h, x, x);
  }
  for (const EnvelopeDemand& d : demands) {
    if (d.fixed) continue;
    double x1 = 0;
    double x2 = 0;
    d.extents(b, x1, x2);
    if (d.x->isPresent()) w.least += d.leastEnergy(x1, x2);
    w.largest += d.largestEnergy(x1, x2);
  }
  return w;
}

}  // namespace

void ZovsRelaxationBuilder::addEnvelopeEnergyRows(ZovsResourceI* resource) {
  if (!resource->getCumulFunction() && !(resource->getSequence() && (resource->getFlags() & ZovsResourceI::Unary)))
    return;
  EnvelopeRounding up(EnvelopeRoundUp);
  const std::vector<EnvelopeDemand> demands = envelopeDemands(resource);
  const std::vector<EnvelopePulseRecord> pulses = envelopeFixedPulses(resource);
  double t0 = EnvelopeTimeBound;
  double t1 = -EnvelopeTimeBound;
  double j = EnvelopeTimeBound;
  double k = -EnvelopeTimeBound;
  std::int64_t n = 0;
  for (const EnvelopeDemand& d : demands) {
    t0 = std::min(t0, d.smin());
    t1 = std::max(t1, d.emax());
    if (d.fixed) continue;
    j = std::min(j, d.smin());
    k = std::max(k, d.emax());
    ++n;
  }
  if (t0 >= t1) return;
  // The level bounds over the whole time line that carry an expression.
  std::vector<ZovKSRIntExpI*> minLevels;
  std::vector<ZovKSRIntExpI*> maxLevels;
  if (resource->getCumulFunction()) {
    ZovRevPtrStack& ranges = resource->getConstConstraintDemands();
    for (std::int64_t i = 0; i < ranges.size(); ++i) {
      auto* f = static_cast<ZovsConstDemandI*>(ranges[i]);
      const ZovsConstDemandI::Bounds* bounds = f->getBounds();
      if (!f->isActive() || !bounds) continue;
      if (f->getStart() >= -(ZovsHorizon - 1) || f->getEnd() <= ZovsHorizon - 1) continue;
      if (bounds->low) minLevels.push_back(bounds->low);
      if (bounds->high) maxLevels.push_back(bounds->high);
    }
  }
  if (n == 0 && minLevels.empty() && maxLevels.empty()) return;
  EnvelopeWindow w = envelopeWindow(resource, demands, pulses, t0, t1, false);
  if (n == 0) {
    // Only fixed demands: the average level over the window bounds the level expressions.
    for (ZovKSRIntExpI* m : minLevels) {
      const double v = w.fixedLargest / (w.b - w.a);
      const double lo = static_cast<double>(m->getMin());
      const double hi = std::min(static_cast<double>(m->getMax()), v);
      lp->addColumn(m, lo, hi);
      lp->restrictColumn(m, lo, hi);
    }
    for (ZovKSRIntExpI* m : maxLevels) {
      double v = 0;
      {
        EnvelopeRounding down(EnvelopeRoundDown);
        v = w.fixedLeast / (w.b - w.a);
      }
      const double lo = std::max(static_cast<double>(m->getMin()), v);
      const double hi = static_cast<double>(m->getMax());
      lp->addColumn(m, lo, hi);
      lp->restrictColumn(m, lo, hi);
    }
    return;
  }
  // The window of the open demands, when it is strictly narrower and allows less energy.
  if (j < k && j >= t0 && k <= t1 && (j > t0 || k < t1)) {
    const EnvelopeWindow inner = envelopeWindow(resource, demands, pulses, j, k, true);
    if (inner.upper < w.upper) w = inner;
  }
  const bool capRows = w.least < w.lower || !maxLevels.empty();
  if (!capRows && !(w.upper < w.largest) && minLevels.empty()) return;
  std::vector<const void*> energies;
  for (const EnvelopeDemand& d : demands) {
    if (d.fixed) continue;
    const void* e = lp->newKey();
    lp->addColumn(e, -EnvelopeLpInfinity, EnvelopeLpInfinity);
    energies.push_back(e);
    ZovsIntervalVarI* x = d.x;
    const void* key = d.kind == EnvelopeStepAtEnd     ? static_cast<const void*>(x->getEndNode())
                      : d.kind == EnvelopeStepAtStart ? static_cast<const void*>(x->getStartNode())
                                                      : KivsLPTemporalRelaxationI::lengthKey(x);
    const bool keyFixed = d.kind == EnvelopeStepAtEnd     ? x->getEndMin() == x->getEndMax()
                          : d.kind == EnvelopeStepAtStart ? x->getStartMin() == x->getStartMax()
                                                          : x->getLengthMin() == x->getLengthMax();
    double x1 = 0;
    double x2 = 0;
    d.extents(w.b, x1, x2);
    const double hlo = d.lo();
    const double hhi = d.hi();
    if (!x->isPresent()) {
      if (x2 <= 0 || hhi == 0) continue;
      const void* exec = KivsLPTemporalRelaxationI::presenceKey(x);
      const double least = d.leastEnergy(x1, x2);
      const double largest = d.largestEnergy(x1, x2);
      if (x1 == x2 && hlo == hhi) {
        if (capRows)
          lp->addEq2(exec, e, least, -1, 0);
        else
          lp->addLe2(exec, e, least, -1, 0);
        continue;
      }
      if (capRows) lp->addLe2(exec, e, -largest, 1, 0);
      if (least != 0) lp->addLe2(exec, e, least, -1, 0);
      continue;
    }
    if (keyFixed || !lp->hasColumn(key) || hhi == 0) continue;
    // A step's energy is its height times (T - its time), a pulse's its height times its length.
    const bool step = d.kind != EnvelopePulse;
    const double t = w.b;
    const double slope = step ? -1 : 1;
    const double offset = step ? t : 0;
    // e <= h (offset + slope x(k)) reads -h slope x(k) + e <= h offset.
    if (hlo == hhi) {
      if (capRows)
        lp->addEq2(key, e, -hlo * slope, 1, hlo * offset);
      else
        lp->addLe2(key, e, hlo * slope, -1, -hlo * offset);
      continue;
    }
    if (capRows) lp->addLe2(key, e, -hhi * slope, 1, hhi * offset);
    if (hlo != 0) lp->addLe2(key, e, hlo * slope, -1, -hlo * offset);
  }
  double lower = 0;
  double upper = 0;
  {
    EnvelopeRounding down(EnvelopeRoundDown);
    lower = std::max(-EnvelopeLpInfinity, w.lower);
  }
  upper = std::min(EnvelopeLpInfinity, w.upper);
  const void* total = lp->newKey();
  lp->addColumn(total, lower, upper);
  lp->addSumDefine(static_cast<double>(energies.size()), energies.data(), total);
  const double length = w.b - w.a;
  for (ZovKSRIntExpI* m : minLevels) {
    lp->addColumn(m, static_cast<double>(m->getMin()), static_cast<double>(m->getMax()));
    lp->addLe2(m, total, length, -1, w.fixedLargest);
  }
  for (ZovKSRIntExpI* m : maxLevels) {
    lp->addColumn(m, static_cast<double>(m->getMin()), static_cast<double>(m->getMax()));
    lp->addLe2(total, m, 1, -length, -w.fixedLeast);
  }
}
