// Conversion of the calls that tie intervals to intervals: arrays of interval variables,
// alternatives, spans, synchronizations and same interval domains, the alternative expression and
// the choice constraint.
// Those that live in the scheduler's structures answer the manager's true constraint.
#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/conversion_support.h"
#include "sched/alternative/link_support.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/vars/int_var.h"

namespace {

using namespace ZovLaConversion;

ZovsIntervalVarI* engineInterval(C& c, const O* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

// The engine intervals of an interval-variable array, read from its elements.
std::vector<ZovsIntervalVarI*> engineIntervals(C& c, const O* array) {
  std::vector<ZovsIntervalVarI*> out;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) out.push_back(engineInterval(c, arg(*array, i)));
  return out;
}

void recordTrue(C& c, O& o) {
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, c.getManager()->getTrueConstraint()));
}

void convertAlternative(C& c, O& o) {
  ZovsIntervalVarI* master = engineInterval(c, arg(o, 0));
  std::vector<ZovsIntervalVarI*> members = engineIntervals(c, arg(o, 1));
  auto n = static_cast<std::int64_t>(members.size());
  ZovManagerI* m = c.getManager();
  if (!master->isAbsent()) {
    ZovsAlternativeI* made;
    bool variable = o.getArgumentCount() > 2 && !isConstant(arg(o, 2));
    std::int64_t cardinality = o.getArgumentCount() > 2 && !variable ? intConstant(arg(o, 2)) : 1;
    if (variable) {
      made = m->make<ZovsMultiAlternativeI>(master, c.getIntVar(arg(o, 2)), n);
    } else if (cardinality == 1 && n == 1) {
      made = m->make<ZovsSingleAlternativeOneMemberI>(master, members[0]);
    } else if (cardinality == 1) {
      made = m->make<ZovsSingleAlternativeI>(master, n);
    } else {
      made = m->make<ZovsMultiAlternativeI>(master, cardinality, n);
    }
    if (!(cardinality == 1 && n == 1 && !variable))
      for (ZovsIntervalVarI* x : members) made->addMember(x, false);
    if (const char* name = ZovLaAccess::nameOf(o)) made->setName(name);
  }
  recordTrue(c, o);
}

void convertSpan(C& c, O& o) {
  ZovsIntervalVarI* master = engineInterval(c, arg(o, 0));
  std::vector<ZovsIntervalVarI*> members = engineIntervals(c, arg(o, 1));
  bool masterIsMember = false;
  for (ZovsIntervalVarI* x : members) masterIsMember = masterIsMember || x == master;
  if (masterIsMember) {
    // The master spans itself: the others lie inside it.
    for (ZovsIntervalVarI* r : members) {
      if (r == master) continue;
      if (!master->isAbsent() && !r->isAbsent()) {
        master->addPrecedence(ZovsTemporalRelations::StartBeforeStart, r, 0);
        r->addPrecedence(ZovsTemporalRelations::EndBeforeEnd, master, 0);
      }
      ZovsLinks::initialImplication(r, master);
    }
  } else {
    auto* group = c.getManager()->make<ZovsSpanGroup>(master, static_cast<std::int64_t>(members.size()));
    std::vector<ZovsIntervalVarI*> seen;
    for (ZovsIntervalVarI* x : members) {
      if (x->isAbsent() || std::find(seen.begin(), seen.end(), x) != seen.end()) continue;
      seen.push_back(x);
      group->addMember(x);
    }
    group->close();
    // With one member the master is that member whenever present: the ties go into the time
    // network too, so that a cycle of them and of other precedences fails there at once, where the
    // group's bounds and the precedences would push each other by the cycle's delay, round after
    // round, up to the horizon.
    if (seen.size() == 1 && !master->isAbsent()) {
      master->addPrecedence(ZovsTemporalRelations::StartAtStart, seen[0], 0);
      master->addPrecedence(ZovsTemporalRelations::EndAtEnd, seen[0], 0);
    }
  }
  recordTrue(c, o);
}

// When both are present, b has a's start, end and length.
void sameDomain(C& c, ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  if (a->isAbsent() || b->isAbsent() || a == b) return;
  a->addPrecedence(ZovsTemporalRelations::StartAtStart, b, 0);
  a->addPrecedence(ZovsTemporalRelations::EndAtEnd, b, 0);
  auto* same = c.getManager()->make<ZovsSameLengthCst>(a, b);
  same->attach(a);
  same->attach(b);
}

void convertSynchronize(C& c, O& o) {
  ZovsIntervalVarI* master = engineInterval(c, arg(o, 0));
  for (ZovsIntervalVarI* s : engineIntervals(c, arg(o, 1))) sameDomain(c, s, master);
  recordTrue(c, o);
}

void convertSameDomain(C& c, O& o) {
  sameDomain(c, engineInterval(c, arg(o, 0)), engineInterval(c, arg(o, 1)));
  recordTrue(c, o);
}

void convertAlternativeExpr(C& c, O& o) {
  ZovsIntervalVarI* master = engineInterval(c, arg(o, 0));
  std::vector<ZovsIntervalVarI*> members = engineIntervals(c, arg(o, 1));
  const O* values = arg(o, 2);
  ZovManagerI* m = c.getManager();
  bool integral = o.getTypeCode() != ZovLaType_FloatExpr;
  std::vector<double> floats;
  std::vector<std::int64_t> ints;
  if (values->getOpCode() == ZovLaOp_FloatArray) {
    ZovLaAccess::Values<double> v = ZovLaAccess::floatArrayValues(*values);
    floats.assign(v.values, v.values + v.count);
  } else {
    ZovLaAccess::Values<std::int64_t> v = ZovLaAccess::intArrayValues(*values);
    ints.assign(v.values, v.values + v.count);
    for (std::int64_t x : ints) floats.push_back(static_cast<double>(x));
  }
  // The terms pair the members with the values; extra entries of the longer array are ignored.
  auto n = static_cast<std::int64_t>(std::min(members.size(), floats.size()));
  ZovsSimpleAlternativeLinCtI* ct =
      integral && !ints.empty() ? m->make<ZovsSimpleAlternativeLinCtI>(master, members.data(), ints.data(), n)
                                : m->make<ZovsSimpleAlternativeLinCtI>(master, members.data(), floats.data(), n);
  m->add(ct);
  if (ct->getIntExpr())
    c.setIntExprConversion(&o, ct->getIntExpr());
  else
    c.setFloatExprConversion(&o, ct->getFloatExpr());
}

void convertChoice(C& c, O& o) {
  ZovsIntervalVarI* master = engineInterval(c, arg(o, 0));
  ZovKSRIntVarI* index = c.getIntVar(arg(o, 1));
  std::vector<ZovsIntervalVarI*> members = engineIntervals(c, arg(o, 2));
  auto* ct = c.getManager()->make<ZovsChoiceConstraintI>(master, index, o.getPlainInt(0),
                                                         static_cast<std::int64_t>(members.size()), members.data());
  c.setConstraintConversion(&o, ct);
}

constexpr ZovLaCallConversionEntry alternativeConversionsEntries[] = {
    {ZovLaCatalogPos_alternative1, &convertAlternative},
    {ZovLaCatalogPos_span1, &convertSpan},
    {ZovLaCatalogPos_synchronize1, &convertSynchronize},
    {ZovLaCatalogPos__alternativeExpr1, &convertAlternativeExpr},
    {ZovLaCatalogPos__alternativeExpr2, &convertAlternativeExpr},
    {ZovLaCatalogPos__choice1, &convertChoice},
    {ZovLaCatalogPos__sameIntervalDomain1, &convertSameDomain},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::alternativeEntries() {
  return EntryList{alternativeConversionsEntries, static_cast<std::int64_t>(sizeof(alternativeConversionsEntries) /
                                                                            sizeof(alternativeConversionsEntries[0]))};
}
