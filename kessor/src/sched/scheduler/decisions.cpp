// The one entry through which the scheduling search applies a decision: the decision is recorded
// as the search's current decision (for the search log), then applied with the search's origin.
#include <cstdint>

#include "zovp/kernel/decision.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_map.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/vars/int_var.h"

namespace {

// Goes as the last argument into the interval, demand and ranking changes below, so they share one
// origin. The precedence posts, the state-function and map calls and the integer-variable bounds
// take none.
constexpr std::int32_t decisionsOrigin = 32;

using Apply = void (*)(ZovManagerI* m, void* object, void* other, std::int64_t value);

// A null record means no recording is wanted and the decision is applied just the same. The
// handlers that use this call it before the change, so the record already names the object if the
// change ends in a failure.
void record(ZovManagerI* m, const void* object) {
  if (ZovDecisionRecord* r = m->getDecisionRecord()) ZovDecision::initObject(*r, object);
}

// Nothing checks these casts: the kind alone selects the handler, so the caller must pass the very
// pointer type that the handler casts back to. A pointer to a base or derived class that went
// through void* would not be adjusted.
ZovsIntervalVarI* itv(void* o) { return static_cast<ZovsIntervalVarI*>(o); }
ZovsDemandI* demand(void* o) { return static_cast<ZovsDemandI*>(o); }

// Interval-map choices: the object is an interval's open mapping record {interval, map, index,
// flags 0x2 master side}, the value the partner.
template <bool Set>
void mapChoice(ZovManagerI*, void* o, void*, std::int64_t v) {
  // Nothing is recorded for a map choice, and the second object is ignored. The link supplies the
  // map, the index and the side; v is only the partner.
  auto* link = static_cast<ZovsIntervalVarI::MapLink*>(o);
  auto* map = static_cast<ZovsIntervalMapI*>(link->map);
  if (Set)
    map->applySetMapping(link->value, (link->flags & 0x2) != 0, v);
  else
    map->applyRemoveMapping(link->value, (link->flags & 0x2) != 0, v);
}

// Interval bounds: only a bound that moves, never on an absent interval.
void decisionsRaiseStartMin(ZovsIntervalVarI* x, std::int64_t v) {
  // The strict comparison turns an equal or weaker bound into a no-op: with a start min of 10, a v
  // of 7 or 10 changes nothing, while 12 calls setStartMin.
  if (!x->isAbsent() && v > x->getStartMin()) x->setStartMin(v, 4, decisionsOrigin);
}
void decisionsLowerStartMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getStartMax()) x->setStartMax(v, 5, decisionsOrigin);
}
void decisionsRaiseEndMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getEndMin()) x->setEndMin(v, 6, decisionsOrigin);
}
void decisionsLowerEndMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getEndMax()) x->setEndMax(v, 7, decisionsOrigin);
}

template <bool Present>
void presence(ZovManagerI* m, void* o, void*, std::int64_t) {
  // Unlike the bound changes, this does not test isAbsent first; setPresence receives the request
  // whatever the interval's state.
  record(m, o);
  itv(o)->setPresence(Present, 10, decisionsOrigin);
}
// Fixes the start by moving both bounds: with a start in [5, 20] and v = 12, the min goes to 12
// and then the max to 12. The second helper asks isAbsent again, so if raising the min makes the
// interval absent, the max is left alone.
void setStart(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsRaiseStartMin(itv(o), v);
  decisionsLowerStartMax(itv(o), v);
}
void setStartMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsRaiseStartMin(itv(o), v);
}
void setStartMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsLowerStartMax(itv(o), v);
}
void setEnd(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsRaiseEndMin(itv(o), v);
  decisionsLowerEndMax(itv(o), v);
}
void setEndMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsRaiseEndMin(itv(o), v);
}
void setEndMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  decisionsLowerEndMax(itv(o), v);
}
// Only a enters the record, and the value is ignored, so the decision cannot carry a delay.
void endBeforeStart(ZovManagerI* m, void* a, void* b, std::int64_t) {
  record(m, a);
  itv(a)->postPrecedence(4, itv(b), 0, true);
}
// The post is made on b with a as its argument, the reverse of endBeforeStart, yet the record
// still names a.
void startBeforeEnd(ZovManagerI* m, void* a, void* b, std::int64_t) {
  record(m, a);
  itv(b)->postPrecedence(1, itv(a), 1, false);
}

// A demand without a resource and a resource with an empty slot both give null, so callers need a
// single test before using the graph.
ZovsPrecGraphCtI* graphOf(ZovsDemandI* d) {
  ZovsResourceI* r = d->getResource();
  return r ? static_cast<ZovsPrecGraphCtI*>(r->getConstraint(ZovsResourceI::PrecGraphSlot)) : nullptr;
}
using Ranking = void (ZovsPrecGraphCtI::*)(ZovsDemandI*, std::int64_t, std::int32_t);
// One body serves the four ranking kinds, with the graph method fixed at compile time. The record
// names the demand's interval, not the demand, and is written even when there is no graph and the
// ranking changes nothing.
template <Ranking R>
void rank(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, demand(o)->getInterval());
  if (ZovsPrecGraphCtI* g = graphOf(demand(o))) (g->*R)(demand(o), v, decisionsOrigin);
}
// Only a is used to find the graph, which then receives b as it is. No record is written here.
void graphPrecedence(ZovManagerI*, void* a, void* b, std::int64_t) {
  if (ZovsPrecGraphCtI* g = graphOf(demand(a))) g->addPrecedence(demand(a), demand(b));
}
// The interval is recorded first, so a value that does not tighten the min, or a demand for which
// isNull holds, still leaves a record but no change.
void demandMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  ZovsDemandI* d = demand(o);
  record(m, d->getInterval());
  if (v > d->getValueMin() && !d->isNull()) d->setValueMin(v, 13, decisionsOrigin);
}
void demandMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  ZovsDemandI* d = demand(o);
  record(m, d->getInterval());
  if (v < d->getValueMax() && !d->isNull()) d->setValueMax(v, 14, decisionsOrigin);
}
// The word must be saved before it is written: in the other order the new value would be saved and
// the old one lost on backtracking. Two neighbouring kinds, 17 and 18, share this handler.
void searchWord(ZovManagerI* m, void* o, void* word, std::int64_t v) {
  record(m, o);
  auto* w = static_cast<std::int64_t*>(word);
  m->saveValue(w);
  *w = v;
}
void lengthMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  if (!itv(o)->isAbsent() && v > itv(o)->getLengthMin()) itv(o)->setLengthMin(v, 8, decisionsOrigin);
}
void lengthMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  if (!itv(o)->isAbsent() && v < itv(o)->getLengthMax()) itv(o)->setLengthMax(v, 9, decisionsOrigin);
}
// Unlike the length handlers, the size handlers do not compare with the current bound; a present
// or optional interval gets each value passed on, even one that tightens nothing.
void sizeMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  if (!itv(o)->isAbsent()) itv(o)->setSizeMin(v, 11, decisionsOrigin);
}
void sizeMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  record(m, o);
  if (!itv(o)->isAbsent()) itv(o)->setSizeMax(v, 12, decisionsOrigin);
}
void fail(ZovManagerI* m, void*, void*, std::int64_t) { m->fail(); }
// The record states the bound that the decision applies.
void varMax(ZovManagerI* m, void* o, void*, std::int64_t v) {
  // The value is not compared with the current max before setMax, and the record is filled from v
  // itself, not from the bound that results.
  auto* x = static_cast<ZovKSRIntVarI*>(o);
  if (ZovDecisionRecord* r = m->getDecisionRecord()) ZovDecision::initLe(*r, x, v);
  x->setMax(v);
}
void varMin(ZovManagerI* m, void* o, void*, std::int64_t v) {
  auto* x = static_cast<ZovKSRIntVarI*>(o);
  if (ZovDecisionRecord* r = m->getDecisionRecord()) ZovDecision::initGe(*r, x, v);
  x->setMin(v);
}

// State-function decisions (kinds 23 to 28): the object is the function, other the window
// {first, second} of timetable times the decision covers (nothing without one).
template <void (ZovsStateFunctionI::*Op)(std::int64_t, std::int64_t)>
void decisionsFunctionWindow(ZovManagerI*, void* f, void* window, std::int64_t) {
  // Op is a template argument, so each instance has the plain Apply signature that the table
  // needs. The value argument is ignored here and becomes the third argument of Op in the variant
  // below.
  if (const auto* w = static_cast<const std::int64_t*>(window)) (static_cast<ZovsStateFunctionI*>(f)->*Op)(w[0], w[1]);
}
template <void (ZovsStateFunctionI::*Op)(std::int64_t, std::int64_t, std::int64_t)>
void decisionsFunctionValue(ZovManagerI*, void* f, void* window, std::int64_t v) {
  if (const auto* w = static_cast<const std::int64_t*>(window))
    (static_cast<ZovsStateFunctionI*>(f)->*Op)(w[0], w[1], v);
}
// These six constants fill kinds 23 to 28 of the table, in this order.
constexpr Apply decisionsNoState = &decisionsFunctionWindow<&ZovsStateFunctionI::setNoState>;
constexpr Apply decisionsStartAligned = &decisionsFunctionWindow<&ZovsStateFunctionI::setConstantStartAligned>;
constexpr Apply decisionsEndAligned = &decisionsFunctionWindow<&ZovsStateFunctionI::setConstantEndAligned>;
constexpr Apply decisionsConstant = &decisionsFunctionWindow<&ZovsStateFunctionI::setConstant>;
constexpr Apply decisionsStateValue = &decisionsFunctionValue<&ZovsStateFunctionI::setState>;
constexpr Apply decisionsStateAbove = &decisionsFunctionValue<&ZovsStateFunctionI::setStateAbove>;

// Kinds 23 to 30 act on state functions and interval maps.
constexpr Apply decisionsDecisions[ZovsDecisionKindCount] = {&presence<true>,
                                                             &presence<false>,
                                                             &setStart,
                                                             &setStartMin,
                                                             &setStartMax,
                                                             &setEnd,
                                                             &setEndMin,
                                                             &setEndMax,
                                                             &endBeforeStart,
                                                             &startBeforeEnd,
                                                             &rank<&ZovsPrecGraphCtI::rankFirstInDecision>,
                                                             &rank<&ZovsPrecGraphCtI::rankNotFirstInDecision>,
                                                             &rank<&ZovsPrecGraphCtI::rankLastInDecision>,
                                                             &rank<&ZovsPrecGraphCtI::rankNotLastInDecision>,
                                                             &graphPrecedence,
                                                             &demandMin,
                                                             &demandMax,
                                                             &searchWord,
                                                             &searchWord,
                                                             &lengthMin,
                                                             &lengthMax,
                                                             &sizeMin,
                                                             &sizeMax,
                                                             decisionsNoState,
                                                             decisionsStartAligned,
                                                             decisionsEndAligned,
                                                             decisionsConstant,
                                                             decisionsStateValue,
                                                             decisionsStateAbove,
                                                             &mapChoice<true>,
                                                             &mapChoice<false>,
                                                             &fail,
                                                             &varMax,
                                                             &varMin};

}  // namespace

// The kind is the position in the table: 0 makes an interval present, 10 to 13 are the rankings,
// 33 is varMin. Moving an entry therefore changes what a caller's number does.
std::int64_t ZovsSchedulerI::applyDecision(std::int32_t kind, void* object, void* other, std::int64_t value) {
  // A rejected kind is returned unchanged, so -1 gives -1. Kind 0 has a handler and cannot be
  // confused with the 0 for success. The last test catches null entries, which the table would
  // have at its end if the count exceeded its initializers.
  if (kind < 0 || kind >= ZovsDecisionKindCount || !decisionsDecisions[kind]) return kind;
  decisionsDecisions[kind](manager_, object, other, value);
  // Zero means that the handler ran, not that it changed something: a bound that does not tighten
  // also ends here.
  return 0;
}
