// The precedence graph's events: posting, the propagation loop, the batch step for many next links,
// and the handlers of the sparse representation.
#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph.h"

using Node = ZovsPrecGraphNode;

// ---------------------------------------------------------------------------------------------
// Posting and the propagation loop

const ZovsPrecGraphI::Handler ZovsPrecGraphI::SparseHandlers[15] = {
    &ZovsPrecGraphI::recompute,           &ZovsPrecGraphI::addArcSparse,   &ZovsPrecGraphI::rankFirstSparseEvent,
    &ZovsPrecGraphI::rankLastSparseEvent, &ZovsPrecGraphI::notFirstSparse, &ZovsPrecGraphI::notLastSparse,
    &ZovsPrecGraphI::setNextSparseEvent,  &ZovsPrecGraphI::presentSparse,  &ZovsPrecGraphI::absentSparse,
    &ZovsPrecGraphI::ignoreEvent,         &ZovsPrecGraphI::ignoreEvent,    &ZovsPrecGraphI::ignoreEvent,
    &ZovsPrecGraphI::ignoreEvent,         &ZovsPrecGraphI::ignoreEvent,    &ZovsPrecGraphI::ignoreEvent};

// Indexed by the event kind, exactly like the sparse table, so the position of an entry is its
// meaning: 6 is a next link, 7 presence and 8 absence in both. Kinds 9 to 14 do work only here;
// the sparse table ignores them. A new kind needs an entry at the same place in both tables and a
// wider bound in dispatch.
const ZovsPrecGraphI::Handler ZovsPrecGraphI::DenseHandlers[15] = {
    &ZovsPrecGraphI::denseRecomputeEvent, &ZovsPrecGraphI::addArcDense,      &ZovsPrecGraphI::rankFirstDense,
    &ZovsPrecGraphI::rankLastDense,       &ZovsPrecGraphI::notFirstDense,    &ZovsPrecGraphI::notLastDense,
    &ZovsPrecGraphI::setNextDense,        &ZovsPrecGraphI::presentDense,     &ZovsPrecGraphI::absentDense,
    &ZovsPrecGraphI::forbidNextDense,     &ZovsPrecGraphI::presentMarked,    &ZovsPrecGraphI::absentPlain,
    &ZovsPrecGraphI::addMarkedArc,        &ZovsPrecGraphI::addMarkedClosure, &ZovsPrecGraphI::addMarkedClosureBoth};

// Contradictions with a status already decided fail at once instead of waiting in the queue.
// Otherwise the event is stored, and the propagation demon is pushed only when it is posted and
// enabled; until then events simply accumulate.
void ZovsPrecGraphI::notifyEvent(std::int32_t kind, std::int64_t first, std::int64_t second) {
  if (kind == 7 && nodes_[first]->isAbsent()) fail();
  if (kind == 8) {
    if (first < 0) return;
    if (nodes_[first]->isPresent()) fail();
  }
  // A changed fail stamp means the search has backtracked since the last look, so the queued
  // events belong to an abandoned state. They have to go before the new event is linked in, or it
  // would be run together with stale ones.
  if (manager_->getFailStamp() != failStampSeen_) {
    failStampSeen_ = manager_->getFailStamp();
    dropPendingEvents();
  }
  ZovsPrecGraphEvent* e = pool_->take();
  e->kind = kind;
  e->first = first;
  e->second = second;
  // New events go in at the head, so propagate runs the newest first and whatever a handler posts
  // runs before older events. The tail is set only when the list was empty and stays on the oldest
  // event, which lets the whole chain be returned to the pool in one call.
  e->following = pendingHead_;
  pendingHead_ = e;
  if (!pendingTail_) pendingTail_ = e;
  // Counts the links posted, not those still waiting: dispatching one does not lower it. Only the
  // end of propagate or a drop resets it.
  if (kind == 6) ++nextLinks_;
  if (isPosted() && isPropagationEnabled()) push(getPriority());
}

void ZovsPrecGraphI::postNextEvent(std::int64_t x, std::int64_t y) {
  // A node cannot directly follow itself, so a link from x to x is posted as the absence of x.
  if (x == y)
    notifyEvent(8, x, NoNode);
  else
    notifyEvent(6, x, y);
}

void ZovsPrecGraphI::dropPendingEvents() {
  // The event being dispatched was unlinked from the pending list by propagate, so it has to be
  // returned on its own. Clearing current_ tells propagate not to return it a second time.
  if (current_) {
    current_->following = nullptr;
    pool_->giveBack(current_, current_);
    current_ = nullptr;
  }
  pool_->giveBack(pendingHead_, pendingTail_);
  pendingHead_ = pendingTail_ = nullptr;
  nextLinks_ = 0;
}

// Walks the list, so the cost is linear; the event currently being dispatched is not included.
std::int64_t ZovsPrecGraphI::getPendingEventCount() const {
  std::int64_t k = 0;
  for (const ZovsPrecGraphEvent* e = pendingHead_; e; e = e->following) ++k;
  return k;
}

void ZovsPrecGraphI::dispatch(ZovsPrecGraphEvent* e) {
  if (e->kind < 0 || e->kind > 14) return;
  // The table is chosen anew for each event, so if the representation changes while one event
  // runs, the next one already goes to the matching handlers.
  const Handler* table = isDense() ? DenseHandlers : SparseHandlers;
  (this->*table[e->kind])(e->first, e->second);
}

void ZovsPrecGraphI::propagate() {
  if (manager_->getFailStamp() != failStampSeen_) {
    failStampSeen_ = manager_->getFailStamp();
    dropPendingEvents();
    return;
  }
  // Many links are cheaper to apply together than with a recompute after each. With a count of 40
  // and a ratio of 0.25 the threshold is 10: ten links go one by one, eleven go through the batch
  // step.
  if (!isDense() && static_cast<double>(get(count_)) * batchRatio_ < static_cast<double>(nextLinks_)) batchStep();
  while (pendingHead_) {
    ZovsPrecGraphEvent* e = pendingHead_;
    pendingHead_ = e->following;
    // Once the list is empty the tail must be cleared too, because notifyEvent sets it only when
    // it is null; otherwise it would keep pointing at an event already given back.
    if (!pendingHead_) pendingTail_ = nullptr;
    e->following = nullptr;
    current_ = e;
    dispatch(e);
    // A failure stamp change while the event ran has dropped it already.
    if (current_ == e) {
      current_ = nullptr;
      pool_->giveBack(e, e);
    }
  }
  nextLinks_ = 0;
}

void ZovsPrecGraphI::recompute(std::int64_t, std::int64_t) {
  if (get(count_) > 0) recomputeSparse();
}

// ---------------------------------------------------------------------------------------------
// Sparse recompute and batch step

void ZovsPrecGraphI::recomputeSparse() {
  // Runs to a fixed point. The outer loop ranks what is forced once the graph is closed, the inner
  // loop follows declared links from both ends. Each further round needs a node that really got
  // ranked, which is what makes it stop. Rankings are made with propagate false, since this loop
  // is itself the follow-up and would otherwise recurse.
  bool closedRanked = true;
  while (closedRanked) {
    closedRanked = false;
    if (isClosed()) {
      std::int64_t pf = get(possibleFirsts_);
      std::int64_t pl = get(possibleLasts_);
      if (pf != 0 && pl != 0) {
        // In a closed graph a single candidate for an end must take it. heads_[1] equal to
        // heads_[3], or heads_[2] equal to heads_[4] on the other side, means there is no unranked
        // candidate to take.
        if (pf == 1) {
          std::int64_t x = get(heads_[1]);
          if (x != get(heads_[3])) {
            rankFirstSparse(x, get(heads_[0]), false);
            closedRanked = nodes_[x]->isRanked();
          }
        } else if (pl == 1) {
          std::int64_t x = get(heads_[2]);
          if (x != get(heads_[4])) {
            rankLastSparse(x, get(heads_[5]), false);
            closedRanked = nodes_[x]->isRanked();
          }
        }
      } else {
        // With no candidate left for one of the ends, none of the unranked nodes can be placed in
        // the sequence, so all are removed and the two ranked chains are joined directly.
        for (std::int64_t u = get(heads_[1]); u != get(heads_[5]) && u != NoNode; u = nodes_[u]->following())
          mustBeAbsent(u);
        std::int64_t s = get(heads_[0]);
        std::int64_t e = get(heads_[5]);
        if (nodes_[e]->isPresent()) setNext(s, e);
        if (nodes_[s]->isPresent()) setPrev(e, s);
      }
    }
    bool ranked = true;
    // Follows chains of declared links one step per round. If 4 is declared after the front node
    // and 7 after 4, the first round ranks 4 and makes it the new heads_[0], and the next round
    // finds 7 among the links of 4.
    while (ranked && !isComplete()) {
      ranked = false;
      std::int64_t h0 = get(heads_[0]);
      // Links declared on an optional end node say nothing yet, since that node may still turn out
      // absent.
      if (nodes_[h0]->isPresent()) {
        for (const auto* c = nodes_[h0]->declaredNexts.head; c; c = c->next) {
          const Node* y = nodes_[c->node];
          if (y->isRanked() || y->isAbsent()) continue;
          rankFirstSparse(c->node, h0, false);
          // A node that cannot come first is only made absent (an event not yet run): nothing was
          // ranked, and the same node would be met again.
          if (!y->isRanked()) continue;
          ranked = true;
          // h0 is no longer the front node after a ranking, so the rest of its list must not be
          // tried against it.
          break;
        }
      }
      std::int64_t h5 = get(heads_[5]);
      if (nodes_[h5]->isPresent()) {
        for (const auto* c = nodes_[h5]->declaredPrevs.head; c; c = c->next) {
          const Node* y = nodes_[c->node];
          if (y->isRanked() || y->isAbsent()) continue;
          rankLastSparse(c->node, h5, false);
          if (!y->isRanked()) continue;
          ranked = true;
          break;
        }
      }
      // A ranking can change the candidate sets, so in a closed graph the single-candidate test
      // has to be made again.
      if (ranked) closedRanked = closedRanked || isClosed();
    }
  }
}

// Takes the next links out of the queue and stores them all first, then ranks along the resulting
// chains from both ends, and only then wakes the demons and recomputes once. Events of other kinds
// stay queued in their order for propagate.
void ZovsPrecGraphI::batchStep() {
  // The pending next links, applied without follow-up.
  ZovsPrecGraphEvent* kept = nullptr;
  ZovsPrecGraphEvent* keptTail = nullptr;
  ZovsPrecGraphEvent* links = nullptr;
  for (ZovsPrecGraphEvent* e = pendingHead_; e;) {
    ZovsPrecGraphEvent* following = e->following;
    e->following = nullptr;
    if (e->kind == 6) {
      e->following = links;
      links = e;
    } else {
      if (keptTail)
        keptTail->following = e;
      else
        kept = e;
      keptTail = e;
    }
    e = following;
  }
  // The queue is put back in order before any link is applied, because applying one can post new
  // events, which then go in front of the kept ones.
  pendingHead_ = kept;
  pendingTail_ = keptTail;
  // The links in their posting order: the list above reversed the pending (newest first) order.
  while (links) {
    ZovsPrecGraphEvent* e = links;
    links = e->following;
    e->following = nullptr;
    // The ends are copied before the event goes back to the pool, as setNextSparse may post an
    // event that reuses the same object.
    std::int64_t x = e->first;
    std::int64_t y = e->second;
    pool_->giveBack(e, e);
    setNextSparse(x, y, false);
  }
  bool frontGrew = false;
  bool backGrew = false;
  // Bounds the walk by the number of nodes, so that next links forming a cycle cannot keep it
  // going forever.
  std::int64_t limit = get(count_) + 2;
  // Walks the fixed next links from the last present node ranked first. A value of -1 is an unset
  // link and ends the walk, as do 0 and 1, which are never ranked here.
  for (std::int64_t y = nodes_[get(lastPresentFirst_)]->next.getValue(); y > 1 && limit-- > 0;) {
    Node* node = nodes_[y];
    if (node->isRanked() || node->isAbsent()) break;
    rank(y, get(nextFrontRank_), false);
    set(nextFrontRank_, get(nextFrontRank_) + 1);
    reopenAfterRank(y, true);
    frontGrew = true;
    // An optional node can still be ranked, but the chain stops there: what lies behind it is not
    // settled until its presence is.
    if (!node->isPresent()) break;
    y = node->next.getValue();
  }
  limit = get(count_) + 2;
  for (std::int64_t y = nodes_[get(lastPresentLast_)]->prev.getValue(); y > 1 && limit-- > 0;) {
    Node* node = nodes_[y];
    if (node->isRanked() || node->isAbsent()) break;
    rank(y, get(nextBackRank_), false);
    set(nextBackRank_, get(nextBackRank_) - 1);
    reopenAfterRank(y, false);
    backGrew = true;
    if (!node->isPresent()) break;
    y = node->prev.getValue();
  }
  // The demons are woken once for each side that grew, however many nodes the walk ranked, and
  // only when both chains are complete.
  if (frontGrew) wakeList(ZovsPrecGraphGlobalDemon::RankedFirst);
  if (backGrew) wakeList(ZovsPrecGraphGlobalDemon::RankedLast);
  recomputeSparse();
  if (isClosed() && (get(possibleFirsts_) == 0 || get(possibleLasts_) == 0)) {
    std::int64_t e = get(heads_[5]);
    std::int64_t s = get(heads_[0]);
    if (nodes_[e]->isPresent()) setNext(s, e);
    if (nodes_[s]->isPresent()) setPrev(e, s);
  }
  std::uint64_t flags = 0;
  if (frontGrew) flags |= FrontChanged | EndsChanged;
  if (backGrew) flags |= BackChanged | EndsChanged;
  if (flags) addGraphFlags(flags);
}

// ---------------------------------------------------------------------------------------------
// Sparse handlers

void ZovsPrecGraphI::notPossibleFirstFrom(std::int64_t y) {
  // y and, through present nodes, its successors: an explicit stack rather than recursion.
  std::int64_t top = 0;
  // Each of the three walks over nodes has a scratch buffer of its own. A node is marked before it
  // is pushed and marked nodes are skipped, so none is pushed twice and the stack cannot outgrow
  // the number of nodes.
  std::int64_t* stack = scratch(0);
  if (!nodes_[y]->canBeFirst() || nodes_[y]->isRanked()) return;
  markNotPossibleFirst(y);
  stack[top++] = y;
  while (top > 0) {
    std::int64_t x = stack[--top];
    // Only a present node passes the restriction on. With arcs 2 to 3 to 4, 2 present and 3
    // optional, 3 can no longer come first but 4 still can, because 3 may turn out absent.
    if (!nodes_[x]->isPresent()) continue;
    for (const auto* c = nodes_[x]->successors.head; c; c = c->next) {
      Node* s = nodes_[c->node];
      if (s->isRanked() || !s->canBeFirst() || s->isAbsent()) continue;
      markNotPossibleFirst(c->node);
      stack[top++] = c->node;
    }
  }
}

// The mirror of notPossibleFirstFrom: it spreads backwards through the predecessors of present
// nodes, with its own scratch buffer.
void ZovsPrecGraphI::notPossibleLastFrom(std::int64_t x) {
  std::int64_t top = 0;
  std::int64_t* stack = scratch(1);
  if (!nodes_[x]->canBeLast() || nodes_[x]->isRanked()) return;
  markNotPossibleLast(x);
  stack[top++] = x;
  while (top > 0) {
    std::int64_t y = stack[--top];
    if (!nodes_[y]->isPresent()) continue;
    for (const auto* c = nodes_[y]->predecessors.head; c; c = c->next) {
      Node* p = nodes_[c->node];
      if (p->isRanked() || !p->canBeLast() || p->isAbsent()) continue;
      markNotPossibleLast(c->node);
      stack[top++] = c->node;
    }
  }
}

void ZovsPrecGraphI::reopenAfterRank(std::int64_t, bool front) {
  // After a ranking the possible firsts are those whose present predecessors are all ranked first
  // (a node kept from the previous first place may come after the new one); the mirror for the
  // last side. The unranked nodes are walked once, collected first as the walk moves them.
  std::int64_t* unranked = scratch(2);
  std::int64_t k = 0;
  for (std::int64_t u = get(heads_[1]); u != get(heads_[5]) && u != NoNode; u = nodes_[u]->following())
    unranked[k++] = u;
  for (std::int64_t i = 0; i < k; ++i) {
    std::int64_t u = unranked[i];
    const Node* y = nodes_[u];
    // This only opens candidates on the side that was ranked; it never closes one. Nodes that
    // already are candidates are left alone.
    if (front && !y->canBeFirst() && allPredecessorsRankedFirst(u)) markPossibleFirst(u);
    if (!front && !y->canBeLast() && allSuccessorsRankedLast(u)) markPossibleLast(u);
  }
}

void ZovsPrecGraphI::addArcSparse(std::int64_t x, std::int64_t y) {
  // Everything comes after the start and before the end anyway, so such an arc carries no
  // information and is not stored.
  if (x == StartNode || y == EndNode) return;
  if (x == y) {
    mustBeAbsent(x);
    return;
  }
  Node* a = nodes_[x];
  Node* b = nodes_[y];
  a->successors.add(manager_, y);
  b->predecessors.add(manager_, x);
  flagNode(x, Succs | ExplicitSuccs);
  flagNode(y, Preds | ExplicitPreds);
  // The ranks already say the opposite of the arc, so x and y cannot both be present. If one is
  // present the other is removed; if both are optional nothing is decided yet, and
  // presentNeighbours repeats the test when one of them becomes present.
  if (isRankedBefore(y, x)) {
    if (a->isPresent())
      mustBeAbsent(y);
    else if (b->isPresent())
      mustBeAbsent(x);
  }
  // A present x that is not yet ranked must come before y, so y cannot be next at the front. Once
  // x is ranked first the arc is satisfied on that side and y stays a candidate.
  if (a->isPresent() && !a->isRankedFirst()) notPossibleFirstFrom(y);
  if (b->isPresent() && !b->isRankedLast()) notPossibleLastFrom(x);
  recomputeSparse();
}

// Among the nodes ranked first, preceding() leads to higher ranks. The walk thus covers the last
// present node and the optional ones ranked after it, which are the nodes an unranked node may
// directly follow. If rank 1 is present and ranks 2 and 3 are optional, all three are flagged.
void ZovsPrecGraphI::flagRankedFirstFromLastPresent(std::uint64_t flags) {
  std::int64_t limit = get(count_) + 2;
  for (std::int64_t f = get(lastPresentFirst_); f != NoNode && limit-- > 0; f = nodes_[f]->preceding()) {
    if (!nodes_[f]->isRankedFirst()) break;
    flagNode(f, flags);
  }
}

// The mirror for the back: from heads_[5] through the optional nodes up to and including the last
// side's nearest present node.
void ZovsPrecGraphI::flagRankedLastFromHead(std::uint64_t flags) {
  std::int64_t stop = get(lastPresentLast_);
  for (std::int64_t l = get(heads_[5]); l != NoNode; l = nodes_[l]->following()) {
    flagNode(l, flags);
    if (l == stop) break;
  }
}

void ZovsPrecGraphI::flagUnranked(std::uint64_t flags) {
  for (std::int64_t u = get(heads_[1]); u != get(heads_[5]) && u != NoNode; u = nodes_[u]->following())
    flagNode(u, flags);
}

void ZovsPrecGraphI::linkPair(std::int64_t p, std::int64_t q) {
  // p directly before q, as far as each is present.
  bool tracking = isNextTracking();
  // The next of p is fixed only when q is present, for an optional q may drop out and leave p with
  // another next. The same holds for the prev of q and the presence of p.
  if (nodes_[q]->isPresent()) {
    setNext(p, q);
    if (tracking) flagNode(p, NextSet | PossibleNexts);
  }
  if (nodes_[p]->isPresent()) {
    setPrev(q, p);
    if (tracking) flagNode(q, PrevSet | PossiblePrevs);
  }
}

void ZovsPrecGraphI::rankFirstSparse(std::int64_t x, std::int64_t s, bool propagate) {
  rankEndSparse(true, x, s, propagate);
}

void ZovsPrecGraphI::rankLastSparse(std::int64_t x, std::int64_t s, bool propagate) {
  rankEndSparse(false, x, s, propagate);
}

void ZovsPrecGraphI::rankEndSparse(bool front, std::int64_t x, std::int64_t s, bool propagate) {
  // The front side ranks x right after s (the node at H0), the back side right before s (at H5).
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  // s names the end node the request was made against. If that end has moved on since, the request
  // no longer applies and nothing is ranked, though the recompute still runs when asked for.
  if (s == get(heads_[front ? 0 : 5]) || s == NoNode) {
    if (holdsEndFromOtherSide(front, x)) return;
    // A node that is required at an end it cannot take is removed rather than failing outright.
    // This is the case where callers find it still unranked after the call.
    if (!(front ? node->canBeFirst() : node->canBeLast())) {
      mustBeAbsent(x);
      return;
    }
    // Read before the ranking, since afterwards the node is no longer an unranked candidate for
    // either end. It decides below whether the opposite chain loses x as a possible neighbour.
    bool couldBeOther = front ? node->canBeLast() : node->canBeFirst();
    ZovRevCell& nextRank = front ? nextFrontRank_ : nextBackRank_;
    rank(x, get(nextRank), true);
    set(nextRank, get(nextRank) + (front ? 1 : -1));
    reopenAfterRank(x, front);
    if (s == NoNode) s = front ? StartNode : EndNode;
    std::int64_t p = front ? s : x;
    std::int64_t q = front ? x : s;
    // The new neighbours are also stored as an arc, but only between real nodes: s values 0 and 1
    // get none.
    if (s > 1) {
      nodes_[p]->successors.add(manager_, q);
      nodes_[q]->predecessors.add(manager_, p);
    }
    linkPair(p, q);
    // When this ranking completes the sequence, x is also the neighbour of the opposite chain's
    // end, so that pair has to be linked as well.
    if (isComplete()) {
      if (front)
        linkPair(x, get(heads_[5]));
      else
        linkPair(get(heads_[0]), x);
    }
    if (isNextTracking()) {
      std::uint64_t mine = front ? PossiblePrevs : PossibleNexts;
      std::uint64_t other = front ? PossibleNexts : PossiblePrevs;
      flagNode(x, mine);
      if (couldBeOther) front ? flagRankedLastFromHead(mine) : flagRankedFirstFromLastPresent(mine);
      // A present x now stands between the older front nodes and all unranked ones, which shrinks
      // their possible neighbours. An optional x does not block them.
      if (node->isPresent()) flagUnranked(mine);
      front ? flagRankedFirstFromLastPresent(other) : flagRankedLastFromHead(other);
      flagUnranked(other);
    }
  }
  if (propagate) recomputeSparse();
}

void ZovsPrecGraphI::notFirstSparse(std::int64_t x, std::int64_t s) { notEndSparse(true, x, s); }
void ZovsPrecGraphI::notLastSparse(std::int64_t x, std::int64_t s) { notEndSparse(false, x, s); }

void ZovsPrecGraphI::notEndSparse(bool front, std::int64_t x, std::int64_t s) {
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  // If s is still the end node, saying that x is not next to s means that x is no candidate for
  // that end. If x is already ranked right beside s, for example rank 4 with s at rank 3 on the
  // front side, the ranks stand and x must be absent instead.
  if (s == get(heads_[front ? 0 : 5])) {
    if (!(front ? node->canBeFirst() : node->canBeLast())) return;
    front ? markNotPossibleFirst(x) : markNotPossibleLast(x);
    recomputeSparse();
  } else if ((front ? node->isRankedFirst() : node->isRankedLast()) && s >= 0 && s != NoNode &&
             node->signedRank() == nodes_[s]->signedRank() + (front ? 1 : -1)) {
    mustBeAbsent(x);
  }
  if (isNextTracking()) {
    flagNode(x, front ? PossiblePrevs : PossibleNexts);
    front ? flagRankedFirstFromLastPresent(PossibleNexts) : flagRankedLastFromHead(PossiblePrevs);
  }
}

// Expects x and y both present with y directly after x, so whatever lies between them is removed.
// If neither x is ranked first nor y ranked last, the nodes between are not known yet and nothing
// happens.
void ZovsPrecGraphI::closeGap(std::int64_t x, std::int64_t y, bool propagate) {
  Node* a = nodes_[x];
  Node* b = nodes_[y];
  if (a->isRankedFirst()) {
    // With x at rank 2 and y at rank 5 the nodes ranked 3 and 4 are removed. If y is not ranked
    // first, all nodes ranked after x on the front side go.
    if (!b->isRankedFirst() || b->rank() > a->rank()) {
      // The nodes ranked first after x, in rank order, up to y.
      std::int64_t limit = get(count_) + 2;
      for (std::int64_t f = a->preceding(); f != NoNode && f != y && limit-- > 0;) {
        if (!nodes_[f]->isRankedFirst()) break;
        // The successor is read before the removal, so the walk does not depend on what the
        // removal does to the links of f.
        std::int64_t following = nodes_[f]->preceding();
        mustBeAbsent(f);
        f = following;
      }
    }
    if (b->isRankedLast()) {
      // Starting at heads_[1] and going up to y covers the unranked nodes and also those ranked
      // last in front of y.
      for (std::int64_t u = get(heads_[1]); u != y && u != NoNode;) {
        std::int64_t following = nodes_[u]->following();
        mustBeAbsent(u);
        u = following;
      }
    } else if (propagate && !b->isRanked() && b->canBeFirst()) {
      rankFirstSparse(y, get(heads_[0]), true);
    }
  } else if (b->isRankedLast()) {
    if (!a->isRankedLast() || a->rank() > b->rank()) {
      // The nodes ranked last before y, walking backwards in sequence order, up to x.
      std::int64_t limit = get(count_) + 2;
      for (std::int64_t l = b->preceding(); l != NoNode && l != x && limit-- > 0;) {
        if (!nodes_[l]->isRankedLast()) break;
        std::int64_t before = nodes_[l]->preceding();
        mustBeAbsent(l);
        l = before;
      }
    }
    if (propagate && !a->isRanked() && a->canBeLast()) rankLastSparse(x, get(heads_[5]), true);
  }
}

void ZovsPrecGraphI::setNextSparse(std::int64_t x, std::int64_t y, bool propagate) {
  Node* a = nodes_[x];
  Node* b = nodes_[y];
  if (a->isAbsent() || b->isAbsent()) return;
  if (x == y) {
    mustBeAbsent(x);
    return;
  }
  // A link already declared, or already fixed in either direction, has been dealt with; stopping
  // here keeps duplicates from being added and processed twice.
  if (a->declaredNexts.contains(y) || a->next.getValue() == y || b->prev.getValue() == x) return;
  a->declaredNexts.add(manager_, y);
  b->declaredPrevs.add(manager_, x);
  if (x != StartNode && y != EndNode) {
    a->successors.add(manager_, y);
    b->predecessors.add(manager_, x);
  }
  // Between two optional nodes the link is only remembered. presentNeighbours picks it up from the
  // declared lists when one of them becomes present.
  if (!a->isPresent() && !b->isPresent()) return;
  // If y cannot directly follow x, two present nodes are a contradiction; otherwise the optional
  // one of the pair is removed and the present one stays.
  if (!isPossibleNext(x, y)) {
    if (a->isPresent() && b->isPresent()) fail();
    mustBeAbsent(a->isPresent() ? y : x);
    return;
  }
  if (a->isPresent() && b->isPresent()) closeGap(x, y, propagate);
  bool tracking = isNextTracking();
  bool marked = false;
  if (b->isPresent()) {
    setNext(x, y);
    flagNode(x, tracking ? 0x12a : 10);
    // x is followed by a present node, so it cannot be the next one ranked last, unless y already
    // has its place in the back chain.
    if (!b->isRankedLast() && a->canBeLast() && !a->isRanked()) {
      markNotPossibleLast(x);
      marked = true;
    }
  }
  if (a->isPresent()) {
    setPrev(y, x);
    flagNode(y, tracking ? 0x254 : 20);
    if (!a->isRankedFirst() && b->canBeFirst() && !b->isRanked()) {
      markNotPossibleFirst(y);
      marked = true;
    }
  }
  // The batch step stops here: the link is stored and the candidates are restricted, while ranking
  // and recomputing are left to its own single pass.
  if (!propagate) return;
  // x is the last present node at the front, so its declared next can be ranked straight away,
  // without waiting for the recompute.
  if (x == get(lastPresentFirst_) && !b->isRanked() && b->canBeFirst() && !b->isAbsent())
    rankFirstSparse(y, get(heads_[0]), false);
  if (y == get(lastPresentLast_) && !a->isRanked() && a->canBeLast() && !a->isAbsent())
    rankLastSparse(x, get(heads_[5]), false);
  if (marked) recomputeSparse();
}

// Fixes the status, then everything that depended on it being open: positions, the links of ranked
// neighbours to x, and the declared links and arcs that were only stored while x was optional.
void ZovsPrecGraphI::presentSparse(std::int64_t x, std::int64_t) {
  Node* node = nodes_[x];
  if (node->isPresent()) return;
  if (node->isAbsent()) fail();
  setPresent(x);
  bool tracking = isNextTracking();
  if (node->isRankedFirst()) {
    // Positions of x and of the ranked-first nodes from H0 down to x.
    for (std::int64_t f = get(heads_[0]); f != NoNode; f = nodes_[f]->following()) {
      set(nodes_[f]->position, get(nodes_[f]->position) + 1);
      if (f == x) break;
    }
    // Among nodes ranked first, following() is the neighbour with the lower rank and preceding()
    // the one with the higher rank. Now that x is present, both can be linked to it.
    std::int64_t before = node->following();
    if (before != NoNode) {
      setNext(before, x);
      if (tracking) flagNode(before, 0x120);
    }
    if (x != get(heads_[0])) {
      std::int64_t after = node->preceding();
      if (after != NoNode) {
        setPrev(after, x);
        if (tracking) flagNode(after, 0x240);
      }
    } else if (isComplete()) {
      std::int64_t e = get(heads_[5]);
      setPrev(e, x);
      if (nodes_[e]->isPresent()) setNext(x, e);
    }
  } else if (node->isRankedLast()) {
    // The mirror count: the nodes from heads_[5] up to x are the ones that gain a present node at
    // or behind them.
    for (std::int64_t l = get(heads_[5]); l != NoNode; l = nodes_[l]->following()) {
      if (l == EndNode) break;
      std::int64_t k = l;
      (void)k;
      if (l == x) {
        set(nodes_[l]->position, get(nodes_[l]->position) + 1);
        break;
      }
      set(nodes_[l]->position, get(nodes_[l]->position) + 1);
    }
    std::int64_t after = node->following();
    if (after != NoNode) {
      setPrev(after, x);
      if (tracking) flagNode(after, 0x240);
    }
    if (x != get(heads_[5])) {
      std::int64_t before = node->preceding();
      if (before != NoNode) {
        setNext(before, x);
        if (tracking) flagNode(before, 0x120);
      }
    } else if (isComplete()) {
      std::int64_t s = get(heads_[0]);
      setNext(s, x);
      if (nodes_[s]->isPresent()) setPrev(x, s);
    }
  }
  if (tracking) {
    ZovsPrecGraphNextIterator it(this);
    for (it.initPrevs(x); !it.atEnd(); it.next()) flagNode(it.current(), PossibleNexts);
    for (it.initNexts(x); !it.atEnd(); it.next()) flagNode(it.current(), PossibleNexts);
    if (!node->isRanked() && get(heads_[1]) == get(heads_[5])) {
      flagRankedLastFromHead(PossiblePrevs);
      flagRankedFirstFromLastPresent(PossibleNexts);
    }
  }
  flagNode(x, StatusChanged);
  bool marked = false;
  marked = presentNeighbours(true, x) || marked;
  // The call stands before the || so that it runs even when the first side has already marked
  // something; swapped, the nexts and successors of x would be skipped.
  marked = presentNeighbours(false, x) || marked;
  if (marked) recomputeSparse();
}

bool ZovsPrecGraphI::presentNeighbours(bool before, std::int64_t x) {
  // The declared prevs and the predecessors of a node that just became present (before), or its
  // declared nexts and successors: links are stored, gaps closed, impossible neighbours removed.
  Node* node = nodes_[x];
  bool tracking = isNextTracking();
  bool marked = false;
  // If x already has its place in the opposite chain, a neighbour may still take the rank next to
  // it, so its candidacy is not withdrawn.
  bool atOtherEnd = before ? node->isRankedLast() : node->isRankedFirst();
  for (const auto* c = (before ? node->declaredPrevs : node->declaredNexts).head; c; c = c->next) {
    std::int64_t o = c->node;
    Node* on = nodes_[o];
    if (on->isAbsent()) continue;
    std::int64_t p = before ? o : x;
    std::int64_t q = before ? x : o;
    ZovRevCell& link = before ? on->next : on->prev;
    // A neighbour that cannot stand beside x, or whose link is already fixed to another node,
    // cannot be present together with x. A negative link value means still open.
    if (!isPossibleNext(p, q) || (link.getValue() >= 0 && link.getValue() != x)) {
      mustBeAbsent(o);
      continue;
    }
    set(link, x);
    if (tracking) flagNode(o, before ? NextSet | PossibleNexts : PrevSet | PossiblePrevs);
    if (on->isPresent()) closeGap(p, q, true);
    if (!atOtherEnd && (before ? on->canBeLast() : on->canBeFirst()) && !on->isRanked()) {
      before ? markNotPossibleLast(o) : markNotPossibleFirst(o);
      marked = true;
    }
  }
  for (const auto* c = (before ? node->predecessors : node->successors).head; c; c = c->next) {
    std::int64_t o = c->node;
    Node* on = nodes_[o];
    if (on->isAbsent()) continue;
    // The arc was stored while both nodes were optional, and the ranks have since put them the
    // other way round; with x present, o has to go.
    if (before ? isRankedBefore(x, o) : isRankedBefore(o, x)) mustBeAbsent(o);
    if (!atOtherEnd && (before ? on->canBeLast() : on->canBeFirst()) && !on->isRanked()) {
      before ? notPossibleLastFrom(o) : notPossibleFirstFrom(o);
      marked = true;
    }
  }
  return marked;
}

// Takes x out of the sequence and closes the hole it leaves in a ranked chain. A present node
// fails, and a node already absent is left as it is.
void ZovsPrecGraphI::absentSparse(std::int64_t x, std::int64_t) {
  if (x < 0) return;
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  if (node->isPresent()) fail();
  bool tracking = isNextTracking();
  // The possible neighbours are visited while x is still in the graph, because their sets are the
  // ones that change when it leaves.
  if (tracking) {
    ZovsPrecGraphNextIterator it(this);
    for (it.initPrevs(x); !it.atEnd(); it.next()) flagNode(it.current(), PossibleNexts);
    for (it.initNexts(x); !it.atEnd(); it.next()) flagNode(it.current(), PossibleNexts);
  }
  // The neighbours on both sides are noted before setAbsent, while the list links of x can still
  // be read. relinkA comes before x in the sequence and relinkB after it; in the front chain these
  // are following() and preceding(), in the back chain the reverse.
  std::int64_t relinkA = NoNode;
  std::int64_t relinkB = NoNode;
  if (node->isRankedFirst()) {
    if (x != get(heads_[0])) {
      relinkA = node->following();  // ranked just before x
      relinkB = node->preceding();  // ranked just after x
    } else if (isComplete()) {
      relinkA = node->following();
      relinkB = get(heads_[5]);
    }
  } else if (node->isRankedLast()) {
    if (x != get(heads_[5])) {
      relinkA = node->preceding();
      relinkB = node->following();
    } else if (isComplete()) {
      relinkA = get(heads_[0]);
      relinkB = node->following();
    }
  }
  setAbsent(x);
  if (relinkA != NoNode && relinkB != NoNode) {
    // Links that pointed to x are reset to unset first, so that the neighbours can be joined. With
    // 3, 8, 5 ranked in a row and 8 removed, the next of 3 becomes open and then 5, provided 5 is
    // present.
    if (nodes_[relinkA]->next.getValue() == x) set(nodes_[relinkA]->next, -1);
    if (nodes_[relinkB]->prev.getValue() == x) set(nodes_[relinkB]->prev, -1);
    if (nodes_[relinkB]->isPresent()) setNext(relinkA, relinkB);
    if (nodes_[relinkA]->isPresent()) setPrev(relinkB, relinkA);
    if (tracking) flagNode(relinkA, 0x120), flagNode(relinkB, 0x240);
  }
  // Losing x can leave a single candidate for an end or complete the sequence, so the forced
  // rankings are worked out again.
  recomputeSparse();
  flagNode(x, StatusChanged);
}
