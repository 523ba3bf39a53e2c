// The precedence graph's dense representation: the relation rows, the switch from the sparse
// form, and the handlers that keep the relation transitively closed through present nodes.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/precgraph.h"

using Node = ZovsPrecGraphNode;
using Row = ZovsPrecGraphRow;

namespace {
// Serves both as the end-of-list marker and as the mask of one link field. A slot word holds the
// next index in its low bits and the previous index from bit 29 up, with the relation bits outside
// both fields.
constexpr std::uint64_t denseNone = Row::None;
constexpr std::uint64_t LinkBits = (denseNone << 29) | denseNone;
constexpr std::uint64_t RelationBits = Row::Before | Row::After | Row::Explicit;
// Snapshot of each list (the unrelated list has none).
constexpr int SnapshotOf[Row::ListKindCount] = {
    -1, Row::SnapExplicitSucc, Row::SnapImpliedSucc, Row::SnapExplicitPred, Row::SnapImpliedPred, Row::SnapCycle};
// The list kind heads that each snapshot follows.
constexpr int ListOfSnapshot[5] = {Row::ExplicitSuccessors, Row::ExplicitPredecessors, Row::ImpliedSuccessors,
                                   Row::ImpliedPredecessors, Row::CyclePartners};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

ZovsPrecGraphRow::ZovsPrecGraphRow(ZovManagerI* manager, ZovsPrecGraphNode* node, std::int64_t self, std::int64_t n,
                                   std::int64_t capacity)
    : node_(node), manager_(manager), self_(self) {
  // Slots from n + 2 to the capacity start as Removed and wait for extend(). The first n + 2 are
  // chained in index order with no relation bits, which makes them the Unrelated list. For n = 2
  // the (previous, next) links are (none, 1), (0, 2), (1, 3), (2, none). The capacity must
  // therefore be at least n + 2.
  slots_ = static_cast<Slot*>(manager->alloc(sizeof(Slot) * static_cast<std::uint64_t>(capacity)));
  std::uint64_t stamp = manager->getStamp();
  for (std::int64_t i = 0; i < capacity; ++i) slots_[i] = Slot{Removed, stamp};
  for (std::int64_t i = 0; i < n + 2; ++i) {
    std::uint64_t prevIndex = i == 0 ? denseNone : static_cast<std::uint64_t>(i - 1);
    std::uint64_t nextIndex = i == n + 1 ? denseNone : static_cast<std::uint64_t>(i + 1);
    slots_[i].word = (prevIndex << 29) | nextIndex;
  }
  for (auto& h : heads_) h = ZovRevCell::make(manager, static_cast<std::int64_t>(denseNone));
  for (auto& s : snapshots_) s = ZovRevCell::make(manager, static_cast<std::int64_t>(denseNone));
  for (auto& f : flags_) f = ZovRevCell::make(manager, 0);
  heads_[Unrelated] = ZovRevCell::make(manager, n + 2 > 0 ? 0 : static_cast<std::int64_t>(denseNone));
  // A node is never listed in its own row; taking it out needs the chain and the heads set up
  // above.
  remove(self);
}

// The list is derived from the relation bits and not stored, so a word's bits and the list it
// hangs in must change together. Before and After together mean a cycle partner, whether or not
// Explicit is set; Explicit without either still means Unrelated.
int ZovsPrecGraphRow::listOf(std::uint64_t word) {
  bool before = (word & Before) != 0;
  bool after = (word & After) != 0;
  bool isExplicit = (word & Explicit) != 0;
  if (before && after) return CyclePartners;
  if (after) return isExplicit ? ExplicitSuccessors : ImpliedSuccessors;
  if (before) return isExplicit ? ExplicitPredecessors : ImpliedPredecessors;
  return Unrelated;
}

std::int64_t ZovsPrecGraphRow::listSize(int list) const {
  std::int64_t k = 0;
  for (std::int64_t y = head(list); y != static_cast<std::int64_t>(denseNone); y = nextInList(y)) ++k;
  return k;
}

// Each slot write goes through here for the sake of backtracking: the old word is offered for
// saving, under the slot's stamp, before it is replaced. An unchanged word costs nothing.
void ZovsPrecGraphRow::setWord(std::int64_t y, std::uint64_t w) {
  Slot& s = slots_[y];
  if (s.word == w) return;
  manager_->saveIfStampChanged(&s.word, &s.stamp);
  s.word = w;
}

// Closes the gap around y but leaves y's own word as it was, so the caller has to rewrite it at
// once, as moveTo() and remove() do.
void ZovsPrecGraphRow::unlink(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  int list = listOf(w);
  std::int64_t p = static_cast<std::int64_t>((w >> 29) & denseNone);
  std::int64_t f = static_cast<std::int64_t>(w & denseNone);
  if (p == static_cast<std::int64_t>(denseNone))
    heads_[list].setValue(manager_, f);
  else
    setWord(p, (slots_[p].word & ~denseNone) | static_cast<std::uint64_t>(f));
  if (f != static_cast<std::int64_t>(denseNone))
    setWord(f, (slots_[f].word & ~(denseNone << 29)) | (static_cast<std::uint64_t>(p) << 29));
  // Insertions go to the front, so the elements before a snapshot are those added since it was
  // taken. When the snapshot's own element leaves, the mark passes to the next one, or to none at
  // the tail, and that boundary holds.
  int snap = SnapshotOf[list];
  if (snap >= 0 && snapshots_[snap].getValue() == y) snapshots_[snap].setValue(manager_, f);
}

// y must not hang in a list at this point, and the relation bits must be those of the given list,
// because unlink() later finds the list through listOf(). Any link fields left in bits are
// dropped.
void ZovsPrecGraphRow::insertFront(std::int64_t y, int list, std::uint64_t bits) {
  std::int64_t h = heads_[list].getValue();
  setWord(y, (bits & ~LinkBits) | (denseNone << 29) | static_cast<std::uint64_t>(h));
  if (h != static_cast<std::int64_t>(denseNone))
    setWord(h, (slots_[h].word & ~(denseNone << 29)) | (static_cast<std::uint64_t>(y) << 29));
  heads_[list].setValue(manager_, y);
}

// Replaces the relation and carries over the NotNext, NotPrev and Declared marks. y goes to the
// front even when its list stays the same, so it then counts as new against the snapshot. Since
// this reorders lists, callers that change relations in a loop first copy the list with collect().
void ZovsPrecGraphRow::moveTo(std::int64_t y, std::uint64_t relation) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  std::uint64_t kept = w & (NotNext | NotPrev | Declared);
  unlink(y);
  std::uint64_t bits = kept | relation;
  insertFront(y, listOf(bits), bits);
}

// Keeps an existing Before bit: a y that was a predecessor ends up with Before and After and so
// becomes a cycle partner. The caller must make the mirror change in y's row with
// markPredecessor().
void ZovsPrecGraphRow::markSuccessor(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  moveTo(y, (w & (Before | Explicit)) | After | Explicit);
}

void ZovsPrecGraphRow::markPredecessor(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  moveTo(y, (w & (After | Explicit)) | Before | Explicit);
}

// Drops Explicit while keeping Before, so an explicit predecessor marked this way becomes a cycle
// partner and not an implied successor.
void ZovsPrecGraphRow::markImpliedSuccessor(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  moveTo(y, (w & Before) | After);
}

void ZovsPrecGraphRow::markImpliedPredecessor(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  moveTo(y, (w & After) | Before);
}

// Turns an explicit neighbour into an implied one on the same side. Cycle partners are left alone,
// as listOf() never places them in an explicit list.
void ZovsPrecGraphRow::demote(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  int list = listOf(w);
  if (list == ExplicitSuccessors || list == ExplicitPredecessors) moveTo(y, w & (Before | After));
}

// The relation decides which row flag goes up, and an unrelated y raises neither. A caller that
// needs the flag has to relate the pair first.
void ZovsPrecGraphRow::markDeclared(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  setWord(y, w | Declared);
  if (w & After)
    setFlag(DeclaredNext, true);
  else if (w & Before)
    setFlag(DeclaredPrev, true);
}

// The row's DeclaredNext and DeclaredPrev flags are not lowered here, so a raised flag does not
// prove that a declared neighbour is left.
void ZovsPrecGraphRow::clearDeclared(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w != Removed) setWord(y, w & ~Declared);
}

void ZovsPrecGraphRow::forbidNext(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  setWord(y, w | NotNext);
  setFlag(ForbiddenNext, true);
}

void ZovsPrecGraphRow::forbidPrev(std::int64_t y) {
  std::uint64_t w = slots_[y].word;
  if (w == Removed) return;
  setWord(y, w | NotPrev);
  setFlag(ForbiddenPrev, true);
}

// unlink() reads the old word to find the list and neighbours, so it has to run before the word
// becomes Removed. From then on the mark, move and forbid methods ignore y.
void ZovsPrecGraphRow::remove(std::int64_t y) {
  if (slots_[y].word == Removed) return;
  unlink(y);
  setWord(y, Removed);
}

// Empties the lists by their heads alone. The slot words keep their old relations, so after this
// the row is empty to list walks but not to a direct look at a slot.
void ZovsPrecGraphRow::clear() {
  for (auto& h : heads_) h.setValue(manager_, static_cast<std::int64_t>(denseNone));
  for (auto& s : snapshots_) s.setValue(manager_, static_cast<std::int64_t>(denseNone));
}

// Adds the k new nodes as unrelated. With n = 3 and k = 2 these are slots 5 and 6, and 6 ends up
// at the head. The slot array must already have room for n + k + 2 entries.
void ZovsPrecGraphRow::extend(std::int64_t n, std::int64_t k) {
  for (std::int64_t y = n + 2; y < n + k + 2; ++y) insertFront(y, Unrelated, 0);
}

// The old array is saved and not freed, because backtracking puts the pointer back and needs its
// contents as they were at the switch. The copied slots keep their stamps.
void ZovsPrecGraphRow::grow(std::int64_t n, std::int64_t capacity) {
  Slot* slots = static_cast<Slot*>(manager_->alloc(sizeof(Slot) * static_cast<std::uint64_t>(capacity)));
  std::copy(slots_, slots_ + n + 2, slots);
  std::uint64_t stamp = manager_->getStamp();
  for (std::int64_t i = n + 2; i < capacity; ++i) slots[i] = Slot{Removed, stamp};
  manager_->saveValue(&slots_);
  slots_ = slots;
}

void ZovsPrecGraphRow::takeSnapshot(int kind) { snapshots_[kind].setValue(manager_, head(ListOfSnapshot[kind])); }

void ZovsPrecGraphRow::takeAllSnapshots() {
  for (int k = 0; k < 5; ++k) takeSnapshot(k);
}

void ZovsPrecGraphNodeRef::init(const ZovsPrecGraphI* graph, std::int64_t i) {
  row = graph->row(i);
  current = row->head(ZovsPrecGraphRow::ExplicitSuccessors);
}

// ---------------------------------------------------------------------------------------------
// Switch

ZovsPrecGraphRow* ZovsPrecGraphI::makeRow(std::int64_t i) {
  return manager_->make<Row>(manager_, nodes_[i], i, get(count_), get(capacity_));
}

// The buffers share one size and are replaced together when the capacity has grown, which drops
// their contents and makes pointers from earlier calls invalid. Each level belongs to one caller
// at a time: addArcClosed() uses 0 and 1, and the propagation below it 2 and 3, so a method that
// calls it in a loop must keep its own data at a higher level.
std::int64_t* ZovsPrecGraphI::scratch(int level) {
  std::int64_t need = get(capacity_) + 2;
  if (scratchSize_ < need) {
    ZovAllocator* a = ZovsPersistentAllocator(manager_);
    for (auto& s : scratch_) {
      if (s) a->free(s, sizeof(std::int64_t) * static_cast<std::uint64_t>(scratchSize_));
      s = static_cast<std::int64_t*>(a->allocate(sizeof(std::int64_t) * static_cast<std::uint64_t>(need)));
    }
    scratchSize_ = need;
  }
  return scratch_[level];
}

// Copies the lists, in the order given, so that the caller can change relations while it goes
// through the copy. A node hangs in one list of a row at most, so a scratch buffer is large enough
// for any choice of distinct lists.
std::int64_t ZovsPrecGraphI::collect(std::int64_t x, std::initializer_list<int> lists, std::int64_t* out) const {
  std::int64_t k = 0;
  const Row* r = rows_[x];
  for (int list : lists)
    for (std::int64_t y = r->head(list); y != static_cast<std::int64_t>(denseNone); y = r->nextInList(y)) out[k++] = y;
  return k;
}

// Records x before y in both rows without flags, events or rules, which suits the initial build.
// An explicit request never overrides an existing relation, whereas an implied one demotes an
// explicit arc. This lets switchToDense() start with explicit arcs and weaken them as it finds
// nodes in between.
void ZovsPrecGraphI::relate(std::int64_t x, std::int64_t y, bool explicitRelation) {
  Row* rx = rows_[x];
  Row* ry = rows_[y];
  if (explicitRelation) {
    if (rx->isRelated(y)) return;
    rx->markSuccessor(y);
    ry->markPredecessor(x);
    return;
  }
  if (rx->isExplicitSuccessor(y)) {
    rx->demote(y);
    ry->demote(x);
    return;
  }
  if (rx->isRelated(y)) return;
  rx->markImpliedSuccessor(y);
  ry->markImpliedPredecessor(x);
}

void ZovsPrecGraphI::switchToDense() {
  if (isDense()) return;
  std::int64_t n = get(count_);
  std::int64_t capacity = get(capacity_);
  Row** rows = static_cast<Row**>(manager_->alloc(sizeof(Row*) * static_cast<std::uint64_t>(capacity)));
  std::fill(rows, rows + capacity, nullptr);
  for (std::int64_t i = 0; i < n + 2; ++i) rows[i] = manager_->make<Row>(manager_, nodes_[i], i, n, capacity);
  // Saved so that backtracking past the switch restores the former pointer. relate() and
  // removeFromRows() read rows_, so the new table has to be in place before they are called.
  manager_->saveValue(&rows_);
  rows_ = rows;
  // The start comes directly before the end only while no inner node is present; one present node
  // between them makes that arc implied.
  bool anyPresent = false;
  for (std::int64_t j = 2; j < n + 2; ++j) anyPresent = anyPresent || nodes_[j]->isPresent();
  relate(StartNode, EndNode, !anyPresent);
  for (std::int64_t j = 2; j < n + 2; ++j) {
    if (nodes_[j]->isAbsent()) {
      removeFromRows(j);
    } else {
      relate(StartNode, j, true);
      relate(j, EndNode, true);
    }
  }
  // Relations from the chain: the ranked-first nodes in rank order, then the unranked, then the
  // ranked-last nodes in sequence order. A relation across a present ranked node is implied.
  std::int64_t* first = scratch(0);
  std::int64_t nf = 0;
  for (std::int64_t f = StartNode; f != NoNode && nodes_[f]->isRankedFirst(); f = nodes_[f]->preceding())
    first[nf++] = f;
  std::int64_t* last = scratch(1);
  std::int64_t nl = 0;
  for (std::int64_t l = get(heads_[5]); l != NoNode; l = nodes_[l]->following()) last[nl++] = l;
  std::int64_t* unranked = scratch(2);
  std::int64_t nu = 0;
  for (std::int64_t u = get(heads_[1]); u != get(heads_[5]) && u != NoNode; u = nodes_[u]->following())
    unranked[nu++] = u;
  // passed turns true after the arc to the present node itself is made, so that arc stays
  // explicit. With the start, a present A and then B in the front chain, start to A is explicit,
  // start to B is demoted to implied, and A to B is explicit. An optional A would leave start to B
  // explicit.
  for (std::int64_t i = 0; i < nf; ++i) {
    bool passed = false;
    for (std::int64_t j = i + 1; j < nf; ++j) {
      relate(first[i], first[j], !passed);
      passed = passed || nodes_[first[j]]->isPresent();
    }
    for (std::int64_t u = 0; u < nu; ++u) relate(first[i], unranked[u], !passed);
    if (nl > 0) relate(first[i], last[0], !passed);
  }
  for (std::int64_t u = 0; u < nu; ++u)
    if (nl > 0) relate(unranked[u], last[0], true);
  for (std::int64_t i = 0; i < nl; ++i) {
    bool passed = false;
    for (std::int64_t j = i + 1; j < nl; ++j) {
      relate(last[i], last[j], !passed);
      passed = passed || nodes_[last[j]]->isPresent();
    }
  }
  // Takes the relations built so far as the baseline, so they do not show up as additions since
  // the last snapshot.
  for (std::int64_t j = 0; j < n + 2; ++j)
    if (!nodes_[j]->isAbsent()) rows_[j]->takeAllSnapshots();
  set(dense_, 1);
  for (std::int64_t j = 2; j < n + 2; ++j) {
    set(nodes_[j]->next, -1);
    set(nodes_[j]->prev, -1);
  }
  // The direct links were just reset to -1, and the arcs and declared nexts stored on the nodes
  // are posted again as events. An entry that names its own node posts event 8 with NoNode in
  // place of the pair.
  for (std::int64_t j = 2; j < n + 2; ++j) {
    if (nodes_[j]->isAbsent()) continue;
    for (const auto* c = nodes_[j]->successors.head; c; c = c->next)
      notifyEvent(c->node == j ? 8 : 1, j, c->node == j ? NoNode : c->node);
    for (const auto* c = nodes_[j]->declaredNexts.head; c; c = c->next)
      notifyEvent(c->node == j ? 8 : 6, j, c->node == j ? NoNode : c->node);
  }
}

// Takes x out of the row of each node that is not absent, then empties x's own row. Absent nodes
// need no update, as their lists are no longer used.
void ZovsPrecGraphI::removeFromRows(std::int64_t x) {
  std::int64_t n = get(count_);
  for (std::int64_t i = 0; i < n + 2; ++i)
    if (i != x && !nodes_[i]->isAbsent()) rows_[i]->remove(x);
  rows_[x]->clear();
}

// ---------------------------------------------------------------------------------------------
// Closure

bool ZovsPrecGraphI::hasOnlySaturatedPredecessors(std::int64_t x) const {
  // A saturated node has nothing left in its Unrelated list. With no predecessors or partners the
  // answer is true as well, which is why addArcClosed() also checks that an explicit predecessor
  // exists.
  const Row* r = rows_[x];
  for (int list : {Row::ExplicitPredecessors, Row::CyclePartners})
    for (std::int64_t y = r->head(list); y != static_cast<std::int64_t>(denseNone); y = r->nextInList(y))
      if (rows_[y]->head(Row::Unrelated) != static_cast<std::int64_t>(denseNone)) return false;
  return true;
}

bool ZovsPrecGraphI::hasOnlySaturatedSuccessors(std::int64_t x) const {
  const Row* r = rows_[x];
  for (int list : {Row::ExplicitSuccessors, Row::CyclePartners})
    for (std::int64_t y = r->head(list); y != static_cast<std::int64_t>(denseNone); y = r->nextInList(y))
      if (rows_[y]->head(Row::Unrelated) != static_cast<std::int64_t>(denseNone)) return false;
  return true;
}

// Two nodes that each come before the other cannot both take part. Two present ones fail, and a
// present one forces the other out. With both still optional nothing happens yet and they stay
// cycle partners.
void ZovsPrecGraphI::cycleRule(std::int64_t x, std::int64_t y) {
  bool px = nodes_[x]->isPresent();
  bool py = nodes_[y]->isPresent();
  if (px && py) fail();
  if (px) mustBeAbsent(y);
  if (py) mustBeAbsent(x);
}

// Adds the arc and closes the relation through whichever of x and y is present, since an optional
// node may yet leave and so carries no order across itself. It works on exactly the pair given;
// addArcDense() is what first moves a pair to the ends of its link chains.
void ZovsPrecGraphI::addArcClosed(std::int64_t x, std::int64_t y) {
  Row* rx = rows_[x];
  if (x == y) {
    mustBeAbsent(x);
    return;
  }
  if (rx->follows(y)) return;
  rx->markSuccessor(y);
  rows_[y]->markPredecessor(x);
  // y was already before x, so the new arc closes a cycle. The cycle rule settles it and no
  // further closure is made.
  if (rx->isCyclePartner(y)) {
    cycleRule(x, y);
    return;
  }
  Node* a = nodes_[x];
  Node* b = nodes_[y];
  // A present, unranked y after x rules x out as last, and a present, unranked x before y rules y
  // out as first.
  if (!b->isRanked() && b->isPresent()) markNotPossibleLast(x);
  if (!a->isRanked() && a->isPresent()) markNotPossibleFirst(y);
  flagNode(x, ExplicitSuccs | Succs | PossiblePrevs);
  flagNode(y, ExplicitPreds | Preds | PossibleNexts);
  bool px = a->isPresent();
  bool py = b->isPresent();
  if (px && py) {
    // With p before x and s after y, the arc x to y also gives x to s, p to s and p to y. The
    // lists are copied because each implied arc moves entries in the rows.
    std::int64_t* succ = scratch(0);
    std::int64_t ns = collect(y, {Row::ExplicitSuccessors, Row::ImpliedSuccessors}, succ);
    for (std::int64_t i = 0; i < ns; ++i) implyArc(x, succ[i]);
    // Predecessors that are related to all nodes have no new successors to learn, so just their
    // arcs to y are updated; an explicit one becomes implied, as x now stands between.
    if (hasOnlySaturatedPredecessors(x) &&
        rx->head(Row::ExplicitPredecessors) != static_cast<std::int64_t>(denseNone)) {
      std::int64_t* pred = scratch(1);
      std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::CyclePartners}, pred);
      for (std::int64_t i = 0; i < np; ++i)
        if (pred[i] != y) implyArc(pred[i], y);
    } else {
      std::int64_t* pred = scratch(1);
      std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors}, pred);
      for (std::int64_t i = 0; i < np; ++i) {
        std::int64_t c = pred[i];
        if (rows_[c]->isRelated(y)) continue;
        for (std::int64_t j = 0; j < ns; ++j) implyArc(c, succ[j]);
        implyArc(c, y);
      }
    }
  } else if (px) {
    // y is optional, so its successors do not follow from x. Only the order through x is certain:
    // p before x gives p before y.
    std::int64_t* pred = scratch(1);
    bool saturated =
        hasOnlySaturatedPredecessors(x) && rx->head(Row::ExplicitPredecessors) != static_cast<std::int64_t>(denseNone);
    std::int64_t np = saturated ? collect(x, {Row::ExplicitPredecessors}, pred)
                                : collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors}, pred);
    for (std::int64_t i = 0; i < np; ++i) implyArc(pred[i], y);
  } else if (py) {
    std::int64_t* succ = scratch(0);
    std::int64_t ns = hasOnlySaturatedSuccessors(y)
                          ? collect(y, {Row::ExplicitSuccessors}, succ)
                          : collect(y, {Row::ExplicitSuccessors, Row::ImpliedSuccessors}, succ);
    for (std::int64_t i = 0; i < ns; ++i) implyArc(x, succ[i]);
  }
  // A direct link leaves no room between its ends, so a new explicit neighbour on the linked side
  // has to be moved past the link.
  if (px && (a->next.getValue() >= 0 || hasDeclaredNext(x))) nextPropagation(x);
  if (py && (b->prev.getValue() >= 0 || hasDeclaredPrev(y))) prevPropagation(y);
}

// Records x before y as following from some node between them. An explicit arc is therefore
// demoted, and a new relation enters as implied in both rows. Unlike addArcClosed() it does not
// extend the closure, so the caller must go through all the pairs itself.
void ZovsPrecGraphI::implyArc(std::int64_t x, std::int64_t y) {
  if (x == y) return;
  Row* rx = rows_[x];
  Row* ry = rows_[y];
  bool closed = isClosed();
  if (rx->follows(y)) {
    if (rx->isExplicitSuccessor(y)) {
      rx->demote(y);
      ry->demote(x);
    }
    // An implied successor no longer counts as a candidate in checkLinks(), so each change here
    // can leave x or y with one possible neighbour or none. Nodes whose link is already set are
    // not checked.
    if (closed) {
      if (nodes_[x]->next.getValue() < 0) checkNexts(x);
      if (nodes_[y]->prev.getValue() < 0) checkPrevs(y);
    }
    flagNode(x, PossibleNexts);
    flagNode(y, PossiblePrevs);
    return;
  }
  rx->markImpliedSuccessor(y);
  ry->markImpliedPredecessor(x);
  if (closed) {
    if (nodes_[x]->next.getValue() < 0) checkNexts(x);
    if (nodes_[y]->prev.getValue() < 0) checkPrevs(y);
  }
  if (rx->isCyclePartner(y)) {
    cycleRule(x, y);
    flagNode(x, PossibleNexts | PossiblePrevs);
    flagNode(y, PossibleNexts | PossiblePrevs);
  } else {
    flagNode(x, Succs | PossibleNexts | PossiblePrevs);
    flagNode(y, Preds | PossibleNexts | PossiblePrevs);
  }
}

// With a next set, linkNext() does the work. Otherwise a successor c may already name x as its
// prev, which linkNext() leaves behind when c is optional; x's other successors then have to come
// after c. With successors c, d and e, the pairs (c, d) and (c, e) are posted.
void ZovsPrecGraphI::nextPropagation(std::int64_t x) {
  std::int64_t y = nodes_[x]->next.getValue();
  if (y >= 0) {
    linkNext(x, y);
    return;
  }
  std::int64_t* succ = scratch(2);
  std::int64_t ns = collect(x, {Row::ExplicitSuccessors}, succ);
  for (std::int64_t i = 0; i < ns; ++i) {
    std::int64_t c = succ[i];
    if (nodes_[c]->prev.getValue() != x) continue;
    for (std::int64_t j = 0; j < ns; ++j)
      if (succ[j] != c) notifyEvent(1, c, succ[j]);
  }
}

// The mirror case: when a predecessor c already names y as its next, y's other predecessors are
// posted as pairs that end in c.
void ZovsPrecGraphI::prevPropagation(std::int64_t y) {
  std::int64_t x = nodes_[y]->prev.getValue();
  if (x >= 0) {
    linkPrev(x, y);
    return;
  }
  std::int64_t* pred = scratch(2);
  std::int64_t np = collect(y, {Row::ExplicitPredecessors}, pred);
  for (std::int64_t i = 0; i < np; ++i) {
    std::int64_t c = pred[i];
    if (nodes_[c]->next.getValue() != y) continue;
    for (std::int64_t j = 0; j < np; ++j)
      if (pred[j] != c) notifyEvent(1, pred[j], c);
  }
}

// Follows the direct links from one node to another, both ends included, and tells whether z is
// among them. A negative link ends the walk, and the limit of count plus 2 steps ends it even if
// the links form a loop.
bool ZovsPrecGraphI::onLinkChain(bool forward, std::int64_t from, std::int64_t to, std::int64_t z) const {
  for (std::int64_t c = from, limit = get(count_) + 2; c >= 0 && limit-- > 0;
       c = forward ? nodes_[c]->next.getValue() : nodes_[c]->prev.getValue()) {
    if (c == z) return true;
    if (c == to) return false;
  }
  return false;
}

// Sets the direct link, then pushes x's other explicit successors behind the whole chain that
// starts at y. If y is linked on to z and x has the successors y, z and w, then e is z, and the
// single pair posted is (z, w).
void ZovsPrecGraphI::linkNext(std::int64_t x, std::int64_t y) {
  // x is present: y's prev is x; x's next is y only once y is present (a link to an optional
  // node holds only if that node takes part).
  if (nodes_[y]->isPresent()) setNext(x, y);
  setPrev(y, x);
  flagNode(y, PrevSet | PossiblePrevs);
  std::int64_t e = endOfNextChain(y);
  std::int64_t* succ = scratch(3);
  // The successors of x on y's chain of links (y itself, or the chain when x is linked to a chain
  // made before) are in place; the others come after the chain's end.
  std::int64_t ns = 0;
  // The filter writes into the buffer it reads, which works because ns never runs ahead of i.
  for (std::int64_t i = 0, n = collect(x, {Row::ExplicitSuccessors}, succ); i < n; ++i)
    if (!onLinkChain(true, y, e, succ[i])) succ[ns++] = succ[i];
  for (std::int64_t i = 0; i < ns; ++i) notifyEvent(1, e, succ[i]);
  // A node that names the present e as its prev sits right behind e, even when e's next is not set
  // because that node is optional. The remaining successors have to come after it too.
  if (nodes_[e]->isPresent()) {
    const Row* re = rows_[e];
    for (std::int64_t z = re->head(Row::ExplicitSuccessors); z != static_cast<std::int64_t>(denseNone);
         z = re->nextInList(z)) {
      if (nodes_[z]->prev.getValue() != e) continue;
      for (std::int64_t i = 0; i < ns; ++i)
        if (succ[i] != z) notifyEvent(1, z, succ[i]);
    }
  }
}

// Mirrors linkNext(): x's other side is the chain of prev links that ends at x, and y's remaining
// explicit predecessors are posted before its first node s.
void ZovsPrecGraphI::linkPrev(std::int64_t x, std::int64_t y) {
  // y is present: x's next is y; y's prev is x only once x is present.
  if (nodes_[x]->isPresent()) setPrev(y, x);
  setNext(x, y);
  flagNode(x, NextSet | PossibleNexts);
  std::int64_t s = startOfPrevChain(x);
  std::int64_t* pred = scratch(3);
  std::int64_t np = 0;
  for (std::int64_t i = 0, n = collect(y, {Row::ExplicitPredecessors}, pred); i < n; ++i)
    if (!onLinkChain(false, x, s, pred[i])) pred[np++] = pred[i];
  for (std::int64_t i = 0; i < np; ++i) notifyEvent(1, pred[i], s);
  if (nodes_[s]->isPresent()) {
    const Row* rs = rows_[s];
    for (std::int64_t z = rs->head(Row::ExplicitPredecessors); z != static_cast<std::int64_t>(denseNone);
         z = rs->nextInList(z)) {
      if (nodes_[z]->next.getValue() != s) continue;
      for (std::int64_t i = 0; i < np; ++i)
        if (pred[i] != z) notifyEvent(1, pred[i], z);
    }
  }
}

void ZovsPrecGraphI::rankFirstChain(std::int64_t x) { rankChain(true, x); }
void ZovsPrecGraphI::rankLastChain(std::int64_t x) { rankChain(false, x); }

void ZovsPrecGraphI::rankChain(bool front, std::int64_t x) {
  // Ranks x first (last) and re-opens as possible first (last) its unranked explicit successors
  // (predecessors) and cycle partners, unless x is related to all, the graph closed and the end
  // (start) node x's only explicit successor (predecessor).
  if (nodes_[x]->isRanked()) return;
  // The front counter rises by one per ranked node and the back counter falls by one, so
  // consecutive calls give neighbouring ranks. notEndDense() depends on that when it compares two
  // signed ranks.
  ZovRevCell& nextRank = front ? nextFrontRank_ : nextBackRank_;
  rank(x, get(nextRank), true);
  set(nextRank, get(nextRank) + (front ? 1 : -1));
  const Row* r = rows_[x];
  int own = front ? Row::ExplicitSuccessors : Row::ExplicitPredecessors;
  bool allRelated = r->head(Row::Unrelated) == static_cast<std::int64_t>(denseNone);
  std::int64_t only = r->head(own);
  bool onlySentinel =
      only == (front ? EndNode : StartNode) && r->nextInList(only) == static_cast<std::int64_t>(denseNone);
  if (allRelated && isClosed() && onlySentinel) return;
  std::int64_t* near = scratch(4);
  std::int64_t n = collect(x, {own, static_cast<int>(Row::CyclePartners)}, near);
  for (std::int64_t i = 0; i < n; ++i)
    if (!nodes_[near[i]]->isRanked()) front ? markPossibleFirst(near[i]) : markPossibleLast(near[i]);
}

// ---------------------------------------------------------------------------------------------
// Dense recompute and closed-graph checks

void ZovsPrecGraphI::recomputeDense() {
  if (isClosed()) {
    // One forced ranking at a time, the first side first: the recompute after it looks again.
    std::int64_t pf = get(possibleFirsts_);
    // Both sides are handled in one pass just when a count is 0. With both counts at 1, the front
    // alone is forced and the back waits for the next recompute.
    std::int64_t pl = get(possibleLasts_);
    if (pf != 0 && pl != 0) {
      if (pf == 1)
        checkForcedFirst();
      else if (pl == 1)
        checkForcedLast();
    } else {
      if (pf == 0) checkForcedFirst();
      if (pl == 0) checkForcedLast();
    }
    return;
  }
  std::int64_t limit = get(count_) + 2;
  std::int64_t h0 = get(heads_[0]);
  // In an open graph, ranks are forced by direct links alone. Starting from a present head, each
  // linked node is ranked in turn. The walk stops after an optional node, because what follows it
  // is not settled until that node takes part. Indices 0 and 1 are not ranked here, and the limit
  // guards against a loop of links.
  if (nodes_[h0]->isPresent()) {
    for (std::int64_t y = nodes_[h0]->next.getValue(); y > 1 && limit-- > 0; y = nodes_[y]->next.getValue()) {
      if (nodes_[y]->isRanked() || nodes_[y]->isAbsent()) break;
      rankFirstChain(y);
      if (!nodes_[y]->isPresent()) break;
    }
  }
  limit = get(count_) + 2;
  std::int64_t h5 = get(heads_[5]);
  if (nodes_[h5]->isPresent()) {
    for (std::int64_t y = nodes_[h5]->prev.getValue(); y > 1 && limit-- > 0; y = nodes_[y]->prev.getValue()) {
      if (nodes_[y]->isRanked() || nodes_[y]->isAbsent()) break;
      rankLastChain(y);
      if (!nodes_[y]->isPresent()) break;
    }
  }
}

void ZovsPrecGraphI::denseRecomputeEvent(std::int64_t, std::int64_t) {
  if (get(count_) > 0) recomputeDense();
}

void ZovsPrecGraphI::checkNexts(std::int64_t x) { checkLinks(true, x); }
void ZovsPrecGraphI::checkPrevs(std::int64_t y) { checkLinks(false, y); }

void ZovsPrecGraphI::checkLinks(bool nexts, std::int64_t x) {
  // The possible nexts (prevs) of x in a closed graph: one left links it, none removes it.
  if (!isClosed() || x == (nexts ? EndNode : StartNode) || nodes_[x]->isAbsent()) return;
  const Row* r = rows_[x];
  int own = nexts ? Row::ExplicitSuccessors : Row::ExplicitPredecessors;
  // Orders a candidate c and x as (earlier, later), so one body serves both directions: (x, c) for
  // nexts and (c, x) for prevs.
  auto pair = [&](std::int64_t c, std::int64_t& p, std::int64_t& q) {
    p = nexts ? x : c;
    q = nexts ? c : x;
  };
  std::int64_t p, q;
  std::int64_t a = r->head(own);
  // Nothing is unrelated and a single explicit neighbour is left, so that one must be the link.
  // Each half is set only when the node it points to is present; if the pair has been ruled out, x
  // cannot take part.
  if (r->head(Row::Unrelated) == static_cast<std::int64_t>(denseNone) && a != static_cast<std::int64_t>(denseNone) &&
      r->nextInList(a) == static_cast<std::int64_t>(denseNone)) {
    pair(a, p, q);
    if (!isPossibleNext(p, q)) {
      mustBeAbsent(x);
      return;
    }
    if (nodes_[q]->isPresent()) {
      setNext(p, q);
      flagNode(p, NextSet | PossibleNexts);
    }
    if (nodes_[p]->isPresent()) {
      setPrev(q, p);
      flagNode(q, PrevSet | PossiblePrevs);
    }
    return;
  }
  // Counting candidates is skipped until a link on this side of the row has been forbidden.
  if (!r->flag(nexts ? Row::ForbiddenNext : Row::ForbiddenPrev)) return;
  std::int64_t found = NoNode;
  std::int64_t count = 0;
  for (int list : {own, static_cast<int>(Row::Unrelated)}) {
    // Two candidates already prove that nothing is forced, so the search stops there. With
    // explicit successors a and b, nothing unrelated and a forbidden, b is the one found and the
    // pair (x, b) is posted.
    for (std::int64_t c = r->head(list); c != static_cast<std::int64_t>(denseNone) && count < 2; c = r->nextInList(c)) {
      pair(c, p, q);
      if (isPossibleNext(p, q)) {
        found = c;
        ++count;
      }
    }
  }
  if (count == 1) {
    pair(found, p, q);
    notifyEvent(6, p, q);
  } else if (count == 0) {
    mustBeAbsent(x);
  }
}

void ZovsPrecGraphI::checkForcedFirst() { checkForced(true); }
void ZovsPrecGraphI::checkForcedLast() { checkForced(false); }

void ZovsPrecGraphI::checkForced(bool front) {
  // One possible first (last) left: it is ranked after H0 (before H5); none left: the unranked
  // neighbours of that node leave.
  if (!isClosed()) return;
  // The head is the node now at H0 or H5. Its explicit neighbours and cycle partners are the nodes
  // looked at; indices 0 and 1 are skipped, and so are nodes already ranked.
  std::int64_t head = get(heads_[front ? 0 : 5]);
  std::int64_t left = get(front ? possibleFirsts_ : possibleLasts_);
  std::int64_t* near = scratch(5);
  std::int64_t n = front ? collect(head, {Row::ExplicitSuccessors, Row::CyclePartners}, near)
                         : collect(head, {Row::ExplicitPredecessors, Row::CyclePartners}, near);
  if (left == 1) {
    for (std::int64_t i = 0; i < n; ++i) {
      Node* c = nodes_[near[i]];
      if (near[i] > 1 && !c->isRanked() && (front ? c->canBeFirst() : c->canBeLast())) {
        notifyEvent(front ? 2 : 3, near[i], head);
        return;
      }
    }
  } else if (left == 0) {
    for (std::int64_t i = 0; i < n; ++i)
      if (near[i] > 1 && !nodes_[near[i]]->isRanked()) mustBeAbsent(near[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Dense handlers

void ZovsPrecGraphI::addArcDense(std::int64_t x, std::int64_t y) {
  if (nodes_[x]->isAbsent() || nodes_[y]->isAbsent()) return;
  if (x == y) {
    mustBeAbsent(x);
    return;
  }
  if (rows_[x]->follows(y)) return;
  // Linked nodes stay together, so the arc is moved to the end of x's next chain and the start of
  // y's prev chain. If x is linked to x2, and y0 is linked to y, then x before y becomes x2 before
  // y0.
  std::int64_t a = endOfNextChain(x);
  std::int64_t b = startOfPrevChain(y);
  if (a == b) {
    mustBeAbsent(a);
    return;
  }
  // The opposite order already holds between two present nodes, which leaves no solution.
  if (rows_[b]->follows(a) && nodes_[a]->isPresent() && nodes_[b]->isPresent()) fail();
  addArcClosed(a, b);
  recomputeDense();
}

void ZovsPrecGraphI::rankFirstDense(std::int64_t x, std::int64_t s) { rankEndDense(true, x, s); }
void ZovsPrecGraphI::rankLastDense(std::int64_t x, std::int64_t s) { rankEndDense(false, x, s); }
void ZovsPrecGraphI::notFirstDense(std::int64_t x, std::int64_t s) { notEndDense(true, x, s); }
void ZovsPrecGraphI::notLastDense(std::int64_t x, std::int64_t s) { notEndDense(false, x, s); }

void ZovsPrecGraphI::rankEndDense(bool front, std::int64_t x, std::int64_t s) {
  // Front: x ranked right after s (the node at H0); back: right before s (at H5).
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  std::int64_t head = get(heads_[front ? 0 : 5]);
  // Once a possible-end count has dropped to 0, the node's own mark can no longer admit x. An
  // explicit relation with s is then enough to go on with the ranking.
  bool stuck = get(possibleFirsts_) == 0 || get(possibleLasts_) == 0;
  int sideList = front ? Row::ExplicitSuccessors : Row::ExplicitPredecessors;
  bool sKnowsX = s >= 0 && s != NoNode && rows_[s]->listOfColumn(x) == sideList;
  if (s == head && !node->isRanked() && ((front ? node->canBeFirst() : node->canBeLast()) || (sKnowsX && stuck))) {
    // Every node of x's chain of links, up to its end, comes before (after) every node it is not
    // related to yet: an end not present yet relates nothing before it in the chain.
    std::int64_t b = front ? endOfNextChain(x) : startOfPrevChain(x);
    std::int64_t* chain = scratch(7);
    std::int64_t nc = 0;
    for (std::int64_t c = x, limit = get(count_) + 2; c >= 0 && limit-- > 0;
         c = front ? nodes_[c]->next.getValue() : nodes_[c]->prev.getValue()) {
      chain[nc++] = c;
      if (c == b) break;
    }
    // addArcClosed() is called directly because addArcDense() would redirect each arc to the
    // chain's end. The chain is kept at level 7 and the unrelated nodes at level 6, as the arcs
    // overwrite the lower levels.
    std::int64_t* unrelated = scratch(6);
    for (std::int64_t k = 0; k < nc; ++k) {
      std::int64_t c = chain[k];
      std::int64_t nu = collect(c, {Row::Unrelated}, unrelated);
      for (std::int64_t i = 0; i < nu; ++i) front ? addArcClosed(c, unrelated[i]) : addArcClosed(unrelated[i], c);
    }
    // Ranked only after the chain has its arcs, since rankChain() looks at x's relations to choose
    // which neighbours to reopen.
    front ? rankFirstChain(x) : rankLastChain(x);
    // Unranked nodes on the wrong side of x leave through the cycle rule.
    std::int64_t* wrong = scratch(6);
    std::int64_t nw = front
                          ? collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors, Row::CyclePartners}, wrong)
                          : collect(x, {Row::ExplicitSuccessors, Row::ImpliedSuccessors, Row::CyclePartners}, wrong);
    for (std::int64_t i = 0; i < nw; ++i)
      if (!nodes_[wrong[i]]->isRanked()) front ? notifyEvent(1, x, wrong[i]) : notifyEvent(1, wrong[i], x);
    recomputeDense();
    return;
  }
  // s is no longer the head, but x is already directly on the right side of it, so the request
  // holds. Apart from this case and the one below, x cannot be ranked as asked and has to leave.
  if (s != head && sKnowsX) return;
  if (s == head && holdsEndFromOtherSide(front, x)) return;
  mustBeAbsent(x);
}

// While s is still the head, x just loses its mark as a possible end, and a closed graph with one
// candidate left then ranks it. If s is further in, the request matters only when x is already
// ranked right beside it: at the front, s at rank 2 and x at rank 3 contradict it, so x must
// leave.
void ZovsPrecGraphI::notEndDense(bool front, std::int64_t x, std::int64_t s) {
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  if (s == get(heads_[front ? 0 : 5])) {
    if (!(front ? node->canBeFirst() : node->canBeLast())) return;
    front ? markNotPossibleFirst(x) : markNotPossibleLast(x);
    flagNode(x, front ? PossiblePrevs : PossibleNexts);
    flagNode(s, front ? PossibleNexts : PossiblePrevs);
    addGraphFlags(EndsChanged);
    if (isClosed() && get(front ? possibleFirsts_ : possibleLasts_) == 1)
      front ? checkForcedFirst() : checkForcedLast();
  } else if (node->isRanked() && s >= 0 && s != NoNode &&
             node->signedRank() == nodes_[s]->signedRank() + (front ? 1 : -1)) {
    mustBeAbsent(x);
  }
}

void ZovsPrecGraphI::setNextDense(std::int64_t x, std::int64_t y) {
  if (nodes_[x]->isAbsent() || nodes_[y]->isAbsent()) return;
  if (x == y) {
    mustBeAbsent(x);
    return;
  }
  bool px = nodes_[x]->isPresent();
  bool py = nodes_[y]->isPresent();
  if (!isPossibleNext(x, y)) {
    if (px && py) fail();
    // The one not present yet cannot take part.
    if (px || py) {
      mustBeAbsent(px ? y : x);
      return;
    }
  }
  // The order comes before the link, because linkNext() and linkPrev() work from the explicit
  // lists. Adding the arc can also remove one of the two nodes, hence the second test for absence.
  addArcDense(x, y);
  if (nodes_[x]->isAbsent() || nodes_[y]->isAbsent()) return;
  if (px) {
    rows_[y]->setFlag(Row::ForbiddenPrev, false);
    linkNext(x, y);
  }
  if (py) {
    rows_[x]->setFlag(Row::ForbiddenNext, false);
    linkPrev(x, y);
  }
  // Marked after the arc, since markDeclared() reads the relation to raise the right row flag. The
  // mark lets presentDense() find the link again when an optional end becomes present.
  rows_[x]->markDeclared(y);
  rows_[y]->markDeclared(x);
  recomputeDense();
  flagNode(x, PossibleNexts);
  flagNode(y, PossiblePrevs);
}

void ZovsPrecGraphI::presentDense(std::int64_t x, std::int64_t) {
  Node* node = nodes_[x];
  if (node->isPresent()) return;
  if (node->isAbsent()) fail();
  // Set before the closure, because cycleRule() and the steps below it act on which nodes are
  // present.
  setPresent(x);
  std::int64_t* pred = scratch(0);
  std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors}, pred);
  std::int64_t* succ = scratch(1);
  std::int64_t ns = collect(x, {Row::ExplicitSuccessors, Row::ImpliedSuccessors}, succ);
  // While x was optional it carried no order across itself. Now each predecessor comes before each
  // successor: two of the former and three of the latter give six implied arcs.
  for (std::int64_t i = 0; i < np; ++i)
    for (std::int64_t j = 0; j < ns; ++j) implyArc(pred[i], succ[j]);
  if (!node->isRanked()) {
    const Row* r = rows_[x];
    for (std::int64_t s = r->head(Row::ExplicitSuccessors); s != static_cast<std::int64_t>(denseNone);
         s = r->nextInList(s))
      if (s > 1) markNotPossibleFirst(s);
    for (std::int64_t p = r->head(Row::ExplicitPredecessors); p != static_cast<std::int64_t>(denseNone);
         p = r->nextInList(p))
      if (p > 1) markNotPossibleLast(p);
  }
  recomputeDense();
  // Collected again, because the recompute above may have changed x's relations.
  ns = collect(x, {Row::ExplicitSuccessors, Row::ImpliedSuccessors}, succ);
  for (std::int64_t j = 0; j < ns; ++j) {
    std::int64_t f = succ[j];
    // A declared link could be set in part while x was optional, and now it can bind from x's
    // side. The mark is cleared in both rows once the other end is present too; until then it
    // stays for that node's own turn.
    if (!rows_[x]->isDeclared(f)) continue;
    linkNext(x, f);
    if (nodes_[f]->isPresent()) {
      rows_[x]->clearDeclared(f);
      rows_[f]->clearDeclared(x);
    }
  }
  np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors}, pred);
  for (std::int64_t i = 0; i < np; ++i) {
    std::int64_t p = pred[i];
    if (!rows_[x]->isDeclared(p)) continue;
    linkPrev(p, x);
    if (nodes_[p]->isPresent()) {
      rows_[x]->clearDeclared(p);
      rows_[p]->clearDeclared(x);
    }
  }
  // x now takes part, so nodes that would have to be both before and after it cannot.
  std::int64_t* cycle = scratch(0);
  std::int64_t nc = collect(x, {Row::CyclePartners}, cycle);
  for (std::int64_t i = 0; i < nc; ++i) mustBeAbsent(cycle[i]);
  recomputeDense();
  if (isClosed()) {
    checkNexts(x);
    checkPrevs(x);
  }
  flagNode(x, StatusChanged);
}

void ZovsPrecGraphI::absentDense(std::int64_t x, std::int64_t) {
  if (x < 0) return;
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  if (node->isPresent()) fail();
  // Read before setAbsent(), because they describe x while it was still a candidate for either
  // end.
  bool wasFirst = !node->isRanked() && node->canBeFirst();
  bool wasLast = !node->isRanked() && node->canBeLast();
  setAbsent(x);
  removeFromRows(x);
  // A direct link to x binds nothing once x leaves: its other end may take another neighbour (the
  // next and prev checks below look for it).
  for (std::int64_t i = 0; i < get(count_) + 2; ++i) {
    if (i == x || nodes_[i]->isAbsent()) continue;
    if (nodes_[i]->next.getValue() == x) set(nodes_[i]->next, -1);
    if (nodes_[i]->prev.getValue() == x) set(nodes_[i]->prev, -1);
  }
  flagNode(x, StatusChanged);
  // x may have stood in front of others, so its departure can reopen them as possible firsts. The
  // neighbours of H0 that still have unrelated nodes are marked again.
  if (wasFirst) {
    std::int64_t h0 = get(heads_[0]);
    std::int64_t* succ = scratch(0);
    std::int64_t ns = collect(h0, {Row::ExplicitSuccessors, Row::CyclePartners}, succ);
    for (std::int64_t i = 0; i < ns; ++i)
      if (succ[i] > 1 && rows_[succ[i]]->head(Row::Unrelated) != static_cast<std::int64_t>(denseNone))
        markPossibleFirst(succ[i]);
  }
  if (wasLast) {
    std::int64_t h5 = get(heads_[5]);
    std::int64_t* pred = scratch(0);
    std::int64_t np = collect(h5, {Row::ExplicitPredecessors, Row::CyclePartners}, pred);
    for (std::int64_t i = 0; i < np; ++i)
      if (pred[i] > 1 && rows_[pred[i]]->head(Row::Unrelated) != static_cast<std::int64_t>(denseNone))
        markPossibleLast(pred[i]);
  }
  recomputeDense();
  // Any node may have counted x among its possible neighbours, so each remaining node without a
  // link is checked.
  if (isClosed()) {
    for (std::int64_t i = 0; i < get(count_) + 2; ++i) {
      if (nodes_[i]->isAbsent()) continue;
      if (nodes_[i]->next.getValue() < 0) checkNexts(i);
      if (nodes_[i]->prev.getValue() < 0) checkPrevs(i);
    }
  }
}

void ZovsPrecGraphI::forbidNextDense(std::int64_t x, std::int64_t y) {
  if (!isPossibleNext(x, y)) return;
  // The link to forbid is already set or declared, so it cannot just be struck out. The reverse
  // arc contradicts it instead: two present nodes fail, and otherwise the pair cannot take part
  // together.
  if (nodes_[x]->next.getValue() == y || rows_[x]->isDeclared(y)) {
    addArcDense(y, x);
    return;
  }
  rows_[x]->forbidNext(y);
  rows_[y]->forbidPrev(x);
  if (isClosed()) {
    checkNexts(x);
    checkPrevs(y);
  }
  flagNode(x, PossibleNexts);
  flagNode(y, PossiblePrevs);
}

// ---------------------------------------------------------------------------------------------
// Cause forms

void ZovsPrecGraphI::implyArcWithCause(std::int64_t x, std::int64_t y, std::int64_t c, bool marked) {
  // The arc x to y is derived through c, or through no single node when c is NoNode. marked puts
  // Declared on the pair in both rows, which later decides how a cycle between them is treated.
  if (x == y) return;
  Row* rx = rows_[x];
  Row* ry = rows_[y];
  if (marked) {
    rx->markDeclared(y);
    ry->markDeclared(x);
  }
  if (rx->follows(y)) {
    // An explicit arc is demoted only if the cause really lies between x and y. A c that is a
    // cycle partner of either has no fixed place, so the arc stays explicit.
    bool unrelatedCause = c == NoNode || c < 0 || (!rows_[c]->isCyclePartner(x) && !rows_[c]->isCyclePartner(y));
    if (unrelatedCause && rx->isExplicitSuccessor(y)) {
      rx->demote(y);
      ry->demote(x);
    }
    return;
  }
  bool reverseDeclared = ry->isDeclared(x) && rx->precedes(y);
  rx->markImpliedSuccessor(y);
  ry->markImpliedPredecessor(x);
  // A cycle takes effect through cycleRule() only if the new arc is marked or the opposite one is
  // declared. Otherwise the pair is just flagged as cycle partners, and both nodes may stay.
  if (rx->isCyclePartner(y)) {
    if (marked || reverseDeclared) {
      cycleRule(x, y);
    } else {
      flagNode(x, Cycles);
      flagNode(y, Cycles);
    }
  } else {
    flagNode(x, Succs);
    flagNode(y, Preds);
  }
}

// An arc that already exists gains the Declared marks and nothing else. A new one is related first
// and marked second, so that the row flags follow from the relation.
void ZovsPrecGraphI::addMarkedExplicitArc(std::int64_t x, std::int64_t y) {
  Row* rx = rows_[x];
  Row* ry = rows_[y];
  if (rx->follows(y)) {
    rx->markDeclared(y);
    ry->markDeclared(x);
    return;
  }
  rx->markSuccessor(y);
  ry->markPredecessor(x);
  rx->markDeclared(y);
  ry->markDeclared(x);
  if (rx->isCyclePartner(y)) {
    cycleRule(x, y);
  } else {
    flagNode(x, ExplicitSuccs | Succs);
    flagNode(y, ExplicitPreds | Preds);
  }
}

// Adds the explicit arc without declaring it. A cycle forces a node out only when the opposite arc
// was declared.
void ZovsPrecGraphI::addCauseArc(std::int64_t x, std::int64_t y) {
  Row* rx = rows_[x];
  Row* ry = rows_[y];
  if (rx->follows(y)) return;
  bool reverseDeclared = ry->isDeclared(x) && rx->precedes(y);
  rx->markSuccessor(y);
  ry->markPredecessor(x);
  if (rx->isCyclePartner(y)) {
    if (reverseDeclared) {
      cycleRule(x, y);
    } else {
      flagNode(x, Cycles);
      flagNode(y, Cycles);
    }
  } else {
    flagNode(x, ExplicitSuccs | Succs);
    flagNode(y, ExplicitPreds | Preds);
  }
}

void ZovsPrecGraphI::presentMarked(std::int64_t x, std::int64_t) {
  Node* node = nodes_[x];
  if (node->isPresent()) return;
  if (node->isAbsent()) fail();
  setPresent(x);
  const Row* r = rows_[x];
  std::int64_t* pred = scratch(0);
  std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors}, pred);
  std::int64_t* succ = scratch(1);
  std::int64_t ns = collect(x, {Row::ExplicitSuccessors, Row::ImpliedSuccessors}, succ);
  // The derived arc is marked when either of its two halves is declared: with p to x declared and
  // x to s not, p to s is still marked.
  for (std::int64_t i = 0; i < np; ++i)
    for (std::int64_t j = 0; j < ns; ++j)
      implyArcWithCause(pred[i], succ[j], x, r->isDeclared(pred[i]) || r->isDeclared(succ[j]));
  std::int64_t* cycle = scratch(2);
  std::int64_t nc = collect(x, {Row::CyclePartners}, cycle);
  for (std::int64_t i = 0; i < nc; ++i) {
    std::int64_t d = cycle[i];
    // A declared partner cannot stay beside a present x, so it fails or is posted as event 11, and
    // gets no derived arcs.
    if (r->isDeclared(d)) {
      if (nodes_[d]->isPresent()) fail();
      notifyEvent(11, d, NoNode);
      continue;
    }
    // An undeclared partner d lies both before and after x, so x carries order to it and from it.
    // It is related both ways with the other undeclared partners, placed after x's predecessors
    // and placed before x's successors.
    for (std::int64_t k = 0; k < nc; ++k) {
      std::int64_t g = cycle[k];
      if (g == d || r->isDeclared(g)) continue;
      implyArcWithCause(g, d, x, false);
      implyArcWithCause(d, g, x, false);
    }
    for (std::int64_t k = 0; k < np; ++k) implyArcWithCause(pred[k], d, x, r->isDeclared(pred[k]));
    for (std::int64_t k = 0; k < ns; ++k) implyArcWithCause(d, succ[k], x, r->isDeclared(succ[k]));
  }
  flagNode(x, StatusChanged);
}

// Removes x without reopening possible ends or checking links, which absentDense() does in
// addition.
void ZovsPrecGraphI::absentPlain(std::int64_t x, std::int64_t) {
  if (x < 0) return;
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  if (node->isPresent()) fail();
  setAbsent(x);
  removeFromRows(x);
  flagNode(x, StatusChanged);
}

void ZovsPrecGraphI::addMarkedArc(std::int64_t x, std::int64_t y) {
  if (nodes_[x]->isAbsent() || nodes_[y]->isAbsent() || x == y) return;
  // An existing arc that is not declared yet goes on, because its marks still have to be set and
  // spread.
  if (rows_[x]->follows(y) && rows_[x]->isDeclared(y)) return;
  if (rows_[y]->follows(x) && nodes_[x]->isPresent() && nodes_[y]->isPresent()) fail();
  addMarkedExplicitArc(x, y);
  std::int64_t* succ = scratch(0);
  std::int64_t ns = collect(y, {Row::ExplicitSuccessors, Row::ImpliedSuccessors, Row::CyclePartners}, succ);
  if (nodes_[y]->isPresent())
    for (std::int64_t j = 0; j < ns; ++j) implyArcWithCause(x, succ[j], y, true);
  if (nodes_[x]->isPresent()) {
    std::int64_t* pred = scratch(1);
    std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors, Row::CyclePartners}, pred);
    for (std::int64_t i = 0; i < np; ++i) {
      std::int64_t d = pred[i];
      // d is already declared before y, so the arcs derived from it are not made again.
      if (rows_[y]->isDeclared(d) && rows_[y]->precedes(d)) continue;
      if (nodes_[y]->isPresent())
        for (std::int64_t j = 0; j < ns; ++j) implyArcWithCause(d, succ[j], NoNode, true);
      implyArcWithCause(d, y, x, true);
    }
  }
}

void ZovsPrecGraphI::addMarkedClosure(std::int64_t x, std::int64_t y) {
  if (nodes_[x]->isAbsent() || nodes_[y]->isAbsent() || x == y) return;
  if (rows_[x]->follows(y)) return;
  if (rows_[y]->follows(x) && rows_[y]->isDeclared(x) && nodes_[x]->isPresent() && nodes_[y]->isPresent()) fail();
  addCauseArc(x, y);
  const Row* ry = rows_[y];
  std::int64_t* succ = scratch(0);
  std::int64_t ns = collect(y, {Row::ExplicitSuccessors, Row::ImpliedSuccessors, Row::CyclePartners}, succ);
  if (nodes_[y]->isPresent())
    for (std::int64_t j = 0; j < ns; ++j) {
      std::int64_t t = succ[j];
      // Related pairs are skipped here, so unlike addMarkedArc() this does not spread marks onto
      // arcs that exist already.
      if (t == x || rows_[x]->follows(t)) continue;
      implyArcWithCause(x, t, y, ry->isDeclared(t));
    }
  if (nodes_[x]->isPresent()) {
    const Row* rx = rows_[x];
    std::int64_t* pred = scratch(1);
    std::int64_t np = collect(x, {Row::ExplicitPredecessors, Row::ImpliedPredecessors, Row::CyclePartners}, pred);
    for (std::int64_t i = 0; i < np; ++i) {
      std::int64_t h = pred[i];
      if (h == y || rows_[h]->follows(y)) continue;
      if (nodes_[y]->isPresent()) {
        for (std::int64_t j = 0; j < ns; ++j) {
          std::int64_t t = succ[j];
          if (t == h) continue;
          // If t is y's cycle partner, y is named as the cause and the mark depends on h alone.
          // Otherwise the arc has no single cause and is marked when either half is declared.
          if (ry->isCyclePartner(t))
            implyArcWithCause(h, t, y, rx->isDeclared(h));
          else
            implyArcWithCause(h, t, NoNode, rx->isDeclared(h) || ry->isDeclared(t));
        }
      }
      implyArcWithCause(h, y, x, rx->isDeclared(h));
    }
  }
}

// Makes x and y cycle partners. The second call finds the arc made by the first, which is not
// declared by it, so that arc alone does not force either node out.
void ZovsPrecGraphI::addMarkedClosureBoth(std::int64_t x, std::int64_t y) {
  addMarkedClosure(x, y);
  addMarkedClosure(y, x);
}
