/*
 * Runs graph passes over the time network: component labels, longest paths, removal of implied
 * arcs, tightening of delay maxima and a backward walk. propagate() refreshes stale components
 * first, then cleans, then infers delays. Cleaning and inference both mark the nodes they need
 * with want(), call longestPaths() from one node and read the resulting distances. The passes
 * share stack_, touched_, heap_, distance_ and the node flags as scratch space, so a pass must be
 * done with them before another starts. The node at index 0 gets no component label here, yet
 * longest paths may run through it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/time_net.h"

namespace {
ZovsTimeNetArcI* passesArcAt(ZovRevPtrStack& list, std::int64_t i) { return static_cast<ZovsTimeNetArcI*>(list[i]); }
}  // namespace

// Flood-fills from each unlabelled node, crossing an arc forward if it has PTarget and backward if
// it has PSource. Absent nodes end with -1. Node 0 is not crossed, or it would join all the nodes
// tied to it into one component.
void ZovsTimeNetI::computeWeakComponents() {
  std::int64_t n = nodeCount_.getValue();
  for (std::int64_t k = 1; k < n; ++k) table_[k]->component = -1;
  std::int64_t count = 0;
  for (std::int64_t k = 1; k < n; ++k) {
    ZovsTimeNetNodeI* start = table_[k];
    if (start->isAbsent() || start->component != -1) continue;
    stack_.clear();
    // Labelled when pushed rather than when popped, so a node reached by several arcs enters the
    // stack once.
    start->component = count;
    stack_.push(start);
    while (!stack_.empty()) {
      auto* node = static_cast<ZovsTimeNetNodeI*>(stack_.pop());
      auto visit = [&](ZovsTimeNetNodeI* other) {
        if (other->index == 0 || other->isAbsent() || other->component != -1) return;
        other->component = count;
        stack_.push(other);
      };
      ZovRevPtrStack& out = node->outgoing();
      for (std::int64_t i = 0; i < out.size(); ++i)
        if (passesArcAt(out, i)->flags & ZovsTimeNetArcI::PTarget) visit(passesArcAt(out, i)->target);
      ZovRevPtrStack& in = node->incoming();
      for (std::int64_t i = 0; i < in.size(); ++i)
        if (passesArcAt(in, i)->flags & ZovsTimeNetArcI::PSource) visit(passesArcAt(in, i)->source);
    }
    ++count;
  }
  weakCount_ = n <= 1 ? 0 : count;
}

// Tarjan's algorithm, iterative, over the nodes from index 1 that are not absent.
void ZovsTimeNetI::strongComponents(bool onlyTarget, bool nonNegative) {
  std::int64_t n = nodeCount_.getValue();
  std::vector<std::int64_t> low(static_cast<std::size_t>(n), -1), number(static_cast<std::size_t>(n), -1);
  std::vector<std::int64_t> edge(static_cast<std::size_t>(n), 0), onStack(static_cast<std::size_t>(n), 0);
  std::vector<std::int64_t> tarjan;
  std::vector<std::int64_t> call;
  for (std::int64_t k = 1; k < n; ++k) table_[k]->strongComponent = -1;
  std::int64_t counter = 0;
  std::int64_t components = 0;
  auto usable = [&](ZovsTimeNetArcI* arc) {
    if (arc->target->isAbsent() || arc->target->index == 0) return false;
    if (onlyTarget && !(arc->flags & ZovsTimeNetArcI::PTarget)) return false;
    if (nonNegative && arc->getDelayMin() < 0) return false;
    return true;
  };
  for (std::int64_t r = 1; r < n; ++r) {
    if (table_[r]->isAbsent() || number[r] != -1) continue;
    call.push_back(r);
    number[r] = low[r] = counter++;
    tarjan.push_back(r);
    onStack[r] = 1;
    // call stands in for the recursion and edge[v] is the next arc of v to look at, so v resumes
    // where it stopped once a successor is finished.
    while (!call.empty()) {
      std::int64_t v = call.back();
      ZovRevPtrStack& out = table_[v]->outgoing();
      if (edge[v] < out.size()) {
        ZovsTimeNetArcI* arc = passesArcAt(out, edge[v]++);
        if (!usable(arc)) continue;
        std::int64_t w = arc->target->index;
        if (number[w] == -1) {
          number[w] = low[w] = counter++;
          tarjan.push_back(w);
          onStack[w] = 1;
          call.push_back(w);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], number[w]);
        }
        continue;
      }
      call.pop_back();
      // The return from the recursive call: what v could reach on the stack counts for its caller
      // too.
      if (!call.empty()) low[call.back()] = std::min(low[call.back()], low[v]);
      if (low[v] == number[v]) {
        // Components are numbered as they close, successors first. With arcs 1->2, 2->1 and 2->3,
        // node 3 closes as component 0, then 2 and 1 as component 1.
        for (;;) {
          std::int64_t w = tarjan.back();
          tarjan.pop_back();
          onStack[w] = 0;
          table_[w]->strongComponent = components;
          if (w == v) break;
        }
        ++components;
      }
    }
  }
  strongCount_ = components;
}

void ZovsTimeNetI::computeStrongComponents() { strongComponents((flags_ & TargetComponents) != 0, false); }

// The pointer is saved before it is set, so backtracking restores it. Position -1 marks a record
// that is out of the heap, which longestPaths() tests before inserting.
void ZovsTimeNetI::ensureHeapRecord(ZovsTimeNetNodeI* node) {
  if (node->heapRecord) return;
  auto* r = manager_->make<ZovsHeapRecord>();
  r->key = 9223372036854775808.0;
  r->payload = node;
  r->position = -1;
  manager_->saveValue(&node->heapRecord);
  node->heapRecord = r;
}

// The flag keeps wantedCount_ equal to the number of distinct marked nodes; a node counted twice
// would keep longestPaths() from stopping early.
void ZovsTimeNetI::want(ZovsTimeNetNodeI* node) {
  if (node->flags & ZovsTimeNetNodeI::Wanted) return;
  node->flags |= ZovsTimeNetNodeI::Wanted;
  ++wantedCount_;
}

// Dijkstra's algorithm with the nodes' minima as potentials. An arc costs target min - source min
// - delay, which is not negative once the bounds are propagated, so the smallest key belongs to
// the longest path. With nothing wanted, distance_ and pathSource_ keep their former contents.
void ZovsTimeNetI::longestPaths(ZovsTimeNetNodeI* s, bool restricted) {
  if (wantedCount_ == 0) return;
  std::int64_t n = nodeCount_.getValue();
  touched_.clear();
  if (distanceSize_ < n) {
    if (distance_) persistent_->freeArray(distance_, static_cast<std::uint64_t>(distanceSize_));
    distanceSize_ = n;
    distance_ = persistent_->allocateArray<std::int64_t>(static_cast<std::uint64_t>(n));
  }
  for (std::int64_t i = 0; i < n; ++i) distance_[i] = NoPath;
  pathSource_ = s->index;
  std::int64_t a = s->getMin();
  std::int64_t S = s->strongComponent;
  for (std::int64_t k = 0; k < n; ++k) ensureHeapRecord(table_[k]);
  heap_.clear();
  s->heapRecord->key = 0;
  heap_.insert(s->heapRecord);
  auto finish = [&]() {
    for (std::int64_t i = 0; i < touched_.size(); ++i)
      static_cast<ZovsTimeNetNodeI*>(touched_[i])->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Settled);
    touched_.clear();
    heap_.clear();
  };
  while (!heap_.empty()) {
    ZovsHeapRecord* r = heap_.popMin();
    auto* c = static_cast<ZovsTimeNetNodeI*>(r->payload);
    refreshStatus(c);
    if (c->isAbsent() || (c->flags & ZovsTimeNetNodeI::Settled)) continue;
    c->flags |= ZovsTimeNetNodeI::Settled;
    touched_.push(c);
    if (c->flags & ZovsTimeNetNodeI::Wanted) {
      // Turns the key back into a path delay: with source min 0, node min 10 and one arc of delay
      // 7, the key is 3 and the distance 10 - 3 - 0 = 7.
      distance_[c->index] = c->getMin() - static_cast<std::int64_t>(r->key) - a;
      c->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Wanted);
      // Nodes settled without being wanted keep NoPath, so callers must mark each node whose
      // distance they will read.
      if (--wantedCount_ == 0) {
        finish();
        return;
      }
    }
    std::int64_t cm = c->getMin();
    ZovRevPtrStack& out = c->outgoing();
    for (std::int64_t i = 0; i < out.size(); ++i) {
      ZovsTimeNetArcI* arc = passesArcAt(out, i);
      if (!(arc->flags & ZovsTimeNetArcI::PTarget)) continue;
      ZovsTimeNetNodeI* h = arc->target;
      if (h->flags & ZovsTimeNetNodeI::Settled) continue;
      refreshStatus(h);
      if (h->isAbsent() || (restricted && h->strongComponent != S)) continue;
      double key = static_cast<double>(h->getMin() - cm - arc->getDelayMin()) + r->key;
      ZovsHeapRecord* hr = h->heapRecord;
      if (hr->position < 0) {
        hr->key = key;
        heap_.insert(hr);
      } else if (key < hr->key) {
        hr->key = key;
        heap_.decreaseKey(hr->position);
      }
    }
  }
  // Wanted nodes that no path reached. A mark left here would make want() skip the node before the
  // next search.
  wantedCount_ = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (table_[k]->flags & ZovsTimeNetNodeI::Wanted) {
      distance_[k] = NoPath;
      table_[k]->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Wanted);
    }
  }
  finish();
}

// Without a recorded path from this source, falls back on the smallest difference the bounds
// allow: target min 12 and source max 5 give 7.
std::int64_t ZovsTimeNetI::getDistance(ZovsTimeNetNodeI* source, ZovsTimeNetNodeI* target) const {
  if (!distance_ || pathSource_ != source->index || target->index >= distanceSize_ ||
      distance_[target->index] == NoPath)
    return target->getMin() - source->getMax();
  return distance_[target->index];
}

void ZovsTimeNetI::computeDistancesFrom(ZovsTimeNetNodeI* node, std::int64_t* out) {
  std::int64_t n = nodeCount_.getValue();
  for (std::int64_t k = 0; k < n; ++k)
    if (k != node->index && !table_[k]->isAbsent()) want(table_[k]);
  if (wantedCount_ > 0) {
    longestPaths(node, false);
  } else {
    // Nothing was searched, so distances left from an earlier source must not be read:
    // getDistance() then uses the bounds.
    pathSource_ = -1;
  }
  for (std::int64_t k = 0; k < n; ++k) out[k] = k == node->index ? 0 : getDistance(node, table_[k]);
}

// Removes fixed arcs that a strictly longer path already implies, looking only at present nodes
// with many outgoing arcs.
void ZovsTimeNetI::selfClean() {
  std::int64_t n = nodeCount_.getValue();
  for (std::int64_t k = 0; k < n; ++k) ensureHeapRecord(table_[k]);
  std::int64_t halvings = 0;
  for (std::int64_t m = n; m >= 2; m /= 2) ++halvings;
  // halvings is log2(n) rounded down. A sensitivity of 0.5 gives a factor of 1, so with 16 nodes a
  // node needs more than 4 outgoing arcs.
  auto threshold = static_cast<std::int64_t>(static_cast<double>(halvings) * cleaningFactor_);
  for (std::int64_t k = 0; k < n; ++k) {
    ZovsTimeNetNodeI* node = table_[k];
    ZovRevPtrStack& out = node->outgoing();
    if (out.size() <= threshold || !(node->flags & ZovsTimeNetNodeI::Present)) continue;
    for (std::int64_t i = 0; i < out.size(); ++i) {
      ZovsTimeNetArcI* arc = passesArcAt(out, i);
      if ((arc->flags & ZovsTimeNetArcI::PTarget) && arc->isFixed()) want(arc->target);
    }
    longestPaths(node, false);
    for (std::int64_t i = 0; i < out.size();) {
      ZovsTimeNetArcI* arc = passesArcAt(out, i);
      // The comparison is strict because the arc is itself a path: at equality it may be the one
      // that gives the distance. Distances stay valid during the loop, since a removed arc lies on
      // no longest path.
      if (arc->isFixed() && arc->getDelayMax() < getDistance(node, arc->target)) {
        removeArc(arc);
        continue;  // the slot now holds the moved arc
      }
      ++i;
    }
  }
}

// A longest path of delay f from q to p means p >= q + f, so the delay of an arc from p to q is at
// most -f. Such a path and the arc form a cycle, which is why the search stays within q's strong
// component.
void ZovsTimeNetI::inferDelays() {
  std::int64_t n = nodeCount_.getValue();
  for (std::int64_t k = 0; k < n; ++k) ensureHeapRecord(table_[k]);
  if (flags_ & ComponentsStale || strongCount_ == 0) computeStrongComponents();
  for (std::int64_t k = 1; k < n; ++k) {
    ZovsTimeNetNodeI* q = table_[k];
    if (q->isAbsent()) continue;
    std::int64_t S = q->strongComponent;
    ZovRevPtrStack& in = q->incoming();
    bool any = false;
    for (std::int64_t i = 0; i < in.size(); ++i) {
      ZovsTimeNetArcI* arc = passesArcAt(in, i);
      ZovsTimeNetNodeI* p = arc->source;
      if ((arc->flags & ZovsTimeNetArcI::PSource) && !p->isAbsent() && p->strongComponent == S &&
          arc->getDelayMin() < arc->getDelayMax()) {
        want(p);
        any = true;
      }
    }
    // longestPaths() would return at once and leave distances that belong to another node.
    if (!any) continue;
    longestPaths(q, true);
    for (std::int64_t i = 0; i < in.size(); ++i) {
      ZovsTimeNetArcI* arc = passesArcAt(in, i);
      ZovsTimeNetNodeI* p = arc->source;
      if (p->strongComponent != S || arc->getDelayMin() >= arc->getDelayMax()) continue;
      // Also skips sources that were not marked above, as their entry stays NoPath.
      if (distance_[p->index] == NoPath) continue;
      std::int64_t f = distance_[p->index];
      // For f = -8, p may lie at most 8 before q, so a delay maximum of 10 drops to 8.
      if (-f < arc->getDelayMax()) arc->setDelayMax(-f);
    }
  }
}

// On a cycle of non-negative delays all points fall at the same time. Each interval point is
// compared with the first one of its component, and the answer is true once two intervals share a
// point without being shown to match at both ends. Overwrites the strong component labels.
bool ZovsTimeNetI::hasSynchronisedIntervals() {
  strongComponents(true, true);
  std::int64_t n = nodeCount_.getValue();
  std::vector<ZovsIntervalTNodeI*> reference(static_cast<std::size_t>(strongCount_ + 1), nullptr);
  for (std::int64_t k = 1; k < n; ++k) {
    ZovsTimeNetNodeI* node = table_[k];
    if (node->isAbsent() || !node->isIntervalNode() || node->strongComponent < 0) continue;
    auto* x = static_cast<ZovsIntervalTNodeI*>(node);
    ZovsIntervalTNodeI*& ref = reference[x->strongComponent];
    if (!ref) {
      ref = x;
      continue;
    }
    ZovsIntervalVarI* a = ref->getInterval();
    ZovsIntervalVarI* b = x->getInterval();
    if ((a->getLengthMax() == 0) != (b->getLengthMax() == 0)) return true;
    if (a == b) continue;
    bool refStart = ref == reinterpret_cast<ZovsIntervalTNodeI*>(a->getStartNode());
    bool xStart = x == reinterpret_cast<ZovsIntervalTNodeI*>(b->getStartNode());
    if (refStart != xStart) return true;
    ZovsTimeNetNodeI* refOther =
        refStart ? static_cast<ZovsTimeNetNodeI*>(a->getEndNode()) : static_cast<ZovsTimeNetNodeI*>(a->getStartNode());
    ZovsTimeNetNodeI* xOther =
        xStart ? static_cast<ZovsTimeNetNodeI*>(b->getEndNode()) : static_cast<ZovsTimeNetNodeI*>(b->getStartNode());
    // Holds only if both lengths are fixed and equal: 5..5 with 5..5 passes, 3..5 with 3..5 does
    // not.
    bool sameLength = a->getLengthMin() == b->getLengthMax() && b->getLengthMin() == a->getLengthMax();
    if (refOther->strongComponent != xOther->strongComponent && !sameLength) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Backward walk: earlier time points that can still constrain a node

ZovsTimeNetNodeI* ZovsTimeNetI::startBackwardWalk(ZovsTimeNetNodeI* x, std::int64_t limit, const std::int64_t* offsets,
                                                  bool maxima) {
  // x itself is tested too, as no node is excluded on the first step. touched_ must survive until
  // clearWalkMarks(), which finds the marks to erase through it.
  stack_.clear();
  x->flags |= ZovsTimeNetNodeI::OnWalkStack;
  stack_.push(x);
  return walkStep(nullptr, limit, offsets, maxima);
}

// The node returned last is still on top of the stack; excluding it makes the walk expand it
// instead of returning it again.
ZovsTimeNetNodeI* ZovsTimeNetI::continueBackwardWalk(std::int64_t limit, const std::int64_t* offsets, bool maxima) {
  if (stack_.empty()) return nullptr;
  return walkStep(static_cast<ZovsTimeNetNodeI*>(stack_.top()), limit, offsets, maxima);
}

ZovsTimeNetNodeI* ZovsTimeNetI::walkStep(ZovsTimeNetNodeI* excluded, std::int64_t limit, const std::int64_t* offsets,
                                         bool maxima) {
  while (!stack_.empty()) {
    auto* w = static_cast<ZovsTimeNetNodeI*>(stack_.top());
    // An earlier walk found a result through this node, so the search is not repeated. This test
    // ignores the exclusion: continuing the walk returns the same node.
    if (w->flags & ZovsTimeNetNodeI::Explored) return w;
    // Its sources are used up. It keeps OnWalkStack after the pop, so later walks do not enter
    // this dead end again.
    if (w->flags & ZovsTimeNetNodeI::Expanded) {
      stack_.pop();
      continue;
    }
    std::int64_t b = w->getMin(), c = w->getMax();
    if (w != excluded && (maxima ? c : b) + offsets[w->index] >= limit) return w;
    // A fixed node cannot be pushed later by its sources, so they are not visited.
    if (b == c) {
      stack_.pop();
      touch(w);
      continue;
    }
    w->flags |= ZovsTimeNetNodeI::Expanded;
    touch(w);
    ZovRevPtrStack& in = w->incoming();
    for (std::int64_t i = 0; i < in.size(); ++i) {
      ZovsTimeNetArcI* arc = passesArcAt(in, i);
      ZovsTimeNetNodeI* s = arc->source;
      if (s->isAbsent() || (s->flags & ZovsTimeNetNodeI::OnWalkStack)) continue;
      // Follows a source only if it could still raise w's minimum: with w at 10 and source max 4,
      // a delay maximum of 7 qualifies (11) but 5 does not (9).
      if (b < arc->getDelayMax() + s->getMax()) {
        s->flags |= ZovsTimeNetNodeI::OnWalkStack;
        stack_.push(s);
      }
    }
  }
  return nullptr;
}

// Nodes still expanded on the stack form the path to the last result and become Explored; the
// others lose their mark and can be visited by the next walk.
void ZovsTimeNetI::endBackwardWalk() {
  while (!stack_.empty()) {
    auto* w = static_cast<ZovsTimeNetNodeI*>(stack_.pop());
    w->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::OnWalkStack);
    if (w->flags & ZovsTimeNetNodeI::Expanded)
      w->flags = (w->flags & ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Expanded)) | ZovsTimeNetNodeI::Explored;
  }
}

// Ends a series of walks. Explored nodes and dead ends hold for the limit, offsets and maxima they
// were found with, so clear them before changing these.
void ZovsTimeNetI::clearWalkMarks() {
  constexpr std::uint64_t Marks = ZovsTimeNetNodeI::OnWalkStack | ZovsTimeNetNodeI::Expanded |
                                  ZovsTimeNetNodeI::Explored | ZovsTimeNetNodeI::Touched;
  for (std::int64_t i = 0; i < touched_.size(); ++i) static_cast<ZovsTimeNetNodeI*>(touched_[i])->flags &= ~Marks;
  touched_.clear();
}

// Drops the list but leaves the walk marks on the nodes, which clearWalkMarks() can then no longer
// find.
void ZovsTimeNetI::forgetTouched() {
  for (std::int64_t i = 0; i < touched_.size(); ++i)
    static_cast<ZovsTimeNetNodeI*>(touched_[i])->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Touched);
  touched_.clear();
}
