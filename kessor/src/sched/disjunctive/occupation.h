// What the disjunctive constraints read of a demand and of its resource: the span over which a
// demand occupies the resource, and the resource's precedence graph seen from a demand.
#pragma once

#include <cstdint>

#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph.h"

class ZovsPrecGraphCtI;
class ZovsPrecGraphI;
class ZovsResourceI;

// A demand occupies [S, E): a pulse from its start to its end, a step at start from its start on,
// a step at end from its end on (E is then the horizon).
inline bool ZovsDisjAtStart(const ZovsDemandI* d) { return d->isPulse() || (d->getFlags() & ZovsDemandFlags::AtStart); }
inline std::int64_t ZovsDisjSMin(const ZovsDemandI* d) {
  return ZovsDisjAtStart(d) ? d->getInterval()->getStartMin() : d->getInterval()->getEndMin();
}
inline std::int64_t ZovsDisjSMax(const ZovsDemandI* d) {
  return ZovsDisjAtStart(d) ? d->getInterval()->getStartMax() : d->getInterval()->getEndMax();
}
inline std::int64_t ZovsDisjEMin(const ZovsDemandI* d) {
  return d->isPulse() ? d->getInterval()->getEndMin() : ZovsHorizon;
}
inline std::int64_t ZovsDisjEMax(const ZovsDemandI* d) {
  return d->isPulse() ? d->getInterval()->getEndMax() : ZovsHorizon;
}
// Raises S of a demand to at least v (start minimum or end minimum), unless its interval is absent.
void ZovsDisjRaiseS(const ZovsDemandI* d, std::int64_t v);

// The resource's precedence-graph constraint when it has one with a graph, else null.
ZovsPrecGraphCtI* ZovsDisjGraphConstraint(const ZovsResourceI* r);
// Whether the graph has nothing left to order for the demand's node: in the light form no node is
// left unordered with it, in the full form the node is ranked or absent.
bool ZovsDisjNothingToOrder(const ZovsPrecGraphI* g, std::int64_t node);
// Whether node y is still unordered with node x (both present or optional, neither known before the
// other).
bool ZovsDisjUnordered(const ZovsPrecGraphI* g, std::int64_t x, std::int64_t y);
// Calls f on each unranked node of the graph, in the graph's list order.
template <class F>
void ZovsDisjForEachUnranked(const ZovsPrecGraphI* g, F f) {
  std::int64_t stop = g->getHead(5);
  std::int64_t limit = g->getNodeCount() + 2;
  for (std::int64_t u = g->getHead(1); u != stop && u != ZovsPrecGraphI::NoNode && u > 1 && limit-- > 0;
       u = g->node(u)->following())
    f(u);
}
