// The precedence graph's structure: construction, the class chain, ranking, the possible-first and
// possible-last bookkeeping, presence, and the read-only queries.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/precgraph.h"

namespace {
// Mask for the low 32 bits of a node's link word. The following index sits in the low half and the
// preceding index in the high half, so following 5 with preceding 3 is stored as 0x300000005.
constexpr std::uint64_t Half = 0xffffffffULL;
}  // namespace

std::int64_t ZovsPrecGraphNode::following() const { return static_cast<std::int64_t>(link & Half); }
std::int64_t ZovsPrecGraphNode::preceding() const { return static_cast<std::int64_t>(link >> 32); }

bool ZovsPrecGraphList::contains(std::int64_t node) const {
  for (const Cell* c = head; c; c = c->next)
    if (c->node == node) return true;
  return false;
}

// A duplicate returns false before anything is allocated. The search in contains is linear, so
// each add costs time in proportion to the list's length.
bool ZovsPrecGraphList::add(ZovManagerI* manager, std::int64_t node) {
  if (contains(node)) return false;
  Cell* cell = manager->make<Cell>(Cell{node, head});
  // The head still holds the old cell when it is handed to saveValue, so this call must stay above
  // the assignment. Existing cells are not modified, so this one pointer covers the whole change.
  manager->saveValue(&head);
  head = cell;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsPrecGraphI::ZovsPrecGraphI(ZovManagerI* manager, std::int64_t n, ZovsPrecGraphEventPool* pool, bool nodesOptional,
                               bool closed, ZovsPrecGraphGlobalDemon* globalDemon, std::int64_t ownerWord, bool dense)
    : ZovKSRConstraintI(manager), manager_(manager), failStampSeen_(manager->getFailStamp()), pool_(pool) {
  auto cell = [&](std::int64_t v) { return ZovRevCell::make(manager, v); };
  propagationEnabled_ = cell(1);
  ownPriority_ = cell(1);
  handlerPriority_ = cell(1);
  optional_ = cell(nodesOptional ? 1 : 0);
  ownerWord_ = cell(ownerWord);
  closed_ = cell(0);
  dense_ = cell(0);
  nextTracking_ = cell(0);
  // Room for the n nodes and the two sentinels, with a floor of 16 slots: n = 20 gives 22.
  capacity_ = cell(std::max<std::int64_t>(16, n + 2));
  // The count leaves out the two sentinels, which is why loops over the nodes run to count_ + 2.
  // The present count on the next line includes them.
  count_ = cell(n);
  presentCount_ = cell(nodesOptional ? 2 : n + 2);
  // A head is the first chain node of its class or of a later class. The chain starts as StartNode
  // followed by EndNode, so class 0 begins at StartNode and the empty classes all point at
  // EndNode.
  heads_[0] = cell(StartNode);
  for (int c = 1; c < 6; ++c) heads_[c] = cell(EndNode);
  firstRankedFirst_ = cell(NoNode);
  firstRankedLast_ = cell(NoNode);
  for (auto& c : ownerIndices_) c = cell(NoNode);
  lastPresentFirst_ = cell(StartNode);
  lastPresentLast_ = cell(EndNode);
  firstPresentFirst_ = cell(NoNode);
  firstPresentLast_ = cell(NoNode);
  seenH0_ = cell(StartNode);
  seenH5_ = cell(EndNode);
  possibleFirsts_ = cell(n);
  possibleLasts_ = cell(n);
  // The sentinels hold rank 1 on their own side, so the next free ranks are 2 from the front and
  // -2 from the back.
  nextFrontRank_ = cell(2);
  nextBackRank_ = cell(-2);
  record_ = globalDemon ? globalDemon : ZovsPrecGraphGlobalDemon::make(manager);
  eventsHandler_ = manager->make<ZovsPrecGraphEventsHandlerI>(manager, this, record_);
  eventsHandler_->setSeenNodeCount(n);
  record_->setGraph(this);
  if (record_->isNextTrackingRequested()) nextTracking_ = cell(1);
  std::int64_t capacity = get(capacity_);
  nodes_ = static_cast<Node**>(manager->alloc(sizeof(Node*) * capacity));
  std::fill(nodes_, nodes_ + capacity, nullptr);
  Node* start = makeNode(StartNode);
  Node* end = makeNode(EndNode);
  // The sentinels are linked to each other before the loop because insertIntoClass reads and
  // rewrites the links around the head it inserts in front of.
  start->link = (Half << 32) | EndNode;
  end->link = (static_cast<std::uint64_t>(StartNode) << 32) | Half;
  for (std::int64_t i = 2; i < n + 2; ++i) {
    makeNode(i);
    // Each node goes in front of the class head, so later indexes stand earlier: n = 2 leaves the
    // chain as StartNode, 3, 2, EndNode.
    insertIntoClass(i, 2);
  }
  // The sentinels are ranked from the start and can be neither a possible first nor a possible
  // last. Their status words replace the ones makeNode chose, and their position 1 is the base
  // from which rank counts.
  start->status = Node::Present | 1 | Node::NotFirst | Node::NotLast | Node::RankedFirst;
  end->status = Node::Present | 1 | Node::NotFirst | Node::NotLast | Node::RankedLast;
  start->position = cell(1);
  end->position = cell(1);
  if (closed) {
    closed_ = cell(1);
    if (n == 0) {
      setNext(StartNode, EndNode);
      setPrev(EndNode, StartNode);
    }
  }
  if (dense) switchToDense();
}

ZovsPrecGraphI::~ZovsPrecGraphI() = default;

// Builds node i off the chain. The link with all bits set stands for no neighbours, so the caller
// must insert the node or write its link, as the constructor does for the sentinels. A negative
// next or prev means undecided.
ZovsPrecGraphNode* ZovsPrecGraphI::makeNode(std::int64_t i) {
  Node* x = manager_->make<Node>();
  // The node carries the current stamp, so saveNode records nothing for it until the manager's
  // stamp has moved on.
  x->stamp = manager_->getStamp();
  x->status = get(optional_) ? 0 : static_cast<std::uint64_t>(Node::Present);
  x->link = ~0ULL;
  x->next = ZovRevCell::make(manager_, -1);
  x->prev = ZovRevCell::make(manager_, -1);
  x->position = ZovRevCell::make(manager_, 0);
  x->handler = manager_->make<ZovsPrecGraphNodeEventsHandlerI>(manager_, this, record_, i);
  x->handler->setHandlerPriority(static_cast<int>(get(handlerPriority_)));
  x->declaredNexts.head = nullptr;
  x->declaredPrevs.head = nullptr;
  x->successors.head = nullptr;
  x->predecessors.head = nullptr;
  nodes_[i] = x;
  return x;
}

void ZovsPrecGraphI::post() { notifyEvent(0, NoNode, NoNode); }

void ZovsPrecGraphI::display(std::ostream& os) const { os << "ZovsPrecGraphI(" << get(count_) << " nodes)"; }

// The value is stored as well as passed to the existing handlers, because makeNode reads it for
// nodes added later.
void ZovsPrecGraphI::setHandlerPriority(int p) {
  set(handlerPriority_, p);
  for (std::int64_t i = 0; i < get(count_) + 2; ++i) nodes_[i]->handler->setHandlerPriority(p);
}

void ZovsPrecGraphI::enablePropagation() {
  set(propagationEnabled_, 1);
  push(getPriority());
}

void ZovsPrecGraphI::mergeDemons(ZovKSRDemonI* const* const* lists) { record_->mergeDemons(manager_, lists); }

void ZovsPrecGraphI::mergeGlobalDemon(ZovsPrecGraphGlobalDemon* record) {
  if (record && record != record_) record_->mergeRecord(manager_, record);
}

// Appends k nodes after the existing indexes; zero or a negative k does nothing. Tables grow
// first, then the nodes join class 2 and the rows are extended. The counts change after that,
// since count_ bounds the loops that dereference nodes_ and rows_.
void ZovsPrecGraphI::addNodes(std::int64_t k) {
  if (k <= 0) return;
  std::int64_t n = get(count_);
  std::int64_t capacity = get(capacity_);
  // Capacity doubles until the request fits: 16 slots with n = 10 and k = 30 must hold 42 entries,
  // so it goes to 32 and then 64.
  if (capacity < n + k + 2) {
    while (capacity < n + k + 2) capacity *= 2;
    Node** table = static_cast<Node**>(manager_->alloc(sizeof(Node*) * capacity));
    std::copy(nodes_, nodes_ + n + 2, table);
    std::fill(table + n + 2, table + capacity, nullptr);
    // The entries were copied and the old table is left as it was, so the saved pointer is enough
    // to get back to it.
    manager_->saveValue(&nodes_);
    nodes_ = table;
    if (isDense()) {
      Row** rows = static_cast<Row**>(manager_->alloc(sizeof(Row*) * capacity));
      std::copy(rows_, rows_ + n + 2, rows);
      std::fill(rows + n + 2, rows + capacity, nullptr);
      for (std::int64_t i = 0; i < n + 2; ++i) rows[i]->grow(n, capacity);
      manager_->saveValue(&rows_);
      rows_ = rows;
    }
    set(capacity_, capacity);
  }
  for (std::int64_t i = n + 2; i < n + k + 2; ++i) {
    makeNode(i);
    insertIntoClass(i, 2);
  }
  if (isDense()) {
    for (std::int64_t i = 0; i < n + 2; ++i) rows_[i]->extend(n, k);
    for (std::int64_t i = n + 2; i < n + k + 2; ++i) {
      Row* r = makeRow(i);
      manager_->saveValue(&rows_[i]);
      rows_[i] = r;
    }
    // The new rows know nothing of the absent nodes.
    for (std::int64_t i = n + 2; i < n + k + 2; ++i)
      for (std::int64_t j = 2; j < n + 2; ++j)
        if (nodes_[j]->isAbsent()) rows_[i]->remove(j);
  }
  set(count_, n + k);
  set(possibleFirsts_, get(possibleFirsts_) + k);
  set(possibleLasts_, get(possibleLasts_) + k);
  if (isClosed()) {
    // Event 8 is the one mustBeAbsent sends for an undecided node, so nodes added to a closed
    // graph are asked to be absent.
    for (std::int64_t i = n + 2; i < n + k + 2; ++i) notifyEvent(8, i, NoNode);
  } else if (isDense()) {
    for (std::int64_t i = n + 2; i < n + k + 2; ++i) {
      // Each sentinel relation is entered in both rows it concerns, once as successor and once as
      // predecessor, so that the two views agree.
      rows_[StartNode]->markSuccessor(i);
      rows_[i]->markPredecessor(StartNode);
      rows_[i]->markSuccessor(EndNode);
      rows_[EndNode]->markPredecessor(i);
    }
    // Walks from the latest front-ranked node back towards StartNode and stops after the first
    // present one, since nodes ranked earlier precede the new nodes through it. Optional nodes met
    // before that are passed on one by one, because they may still turn absent.
    for (std::int64_t f = get(heads_[0]); f != NoNode && f >= 0; f = nodes_[f]->following()) {
      if (!nodes_[f]->isRankedFirst()) break;
      if (f != StartNode)
        for (std::int64_t i = n + 2; i < n + k + 2; ++i) notifyEvent(1, f, i);
      if (nodes_[f]->isPresent()) break;
    }
    // The same walk from the back. Here the new node is the first argument of the event, as it
    // comes before the ranked-last node.
    for (std::int64_t l = get(heads_[5]); l != NoNode && l >= 0; l = nodes_[l]->following()) {
      if (!nodes_[l]->isRankedLast()) break;
      if (l != EndNode)
        for (std::int64_t i = n + 2; i < n + k + 2; ++i) notifyEvent(1, i, l);
      if (nodes_[l]->isPresent()) break;
    }
  }
  addGraphFlags(NodesAdded);
}

void ZovsPrecGraphI::close() {
  if (isClosed()) return;
  set(closed_, 1);
  if (get(count_) > 0) {
    if (isDense()) {
      // closed_ is already 1 when these checks run. Absent nodes are skipped, and so is a next or
      // prev that is decided, which shows as a value of 0 or more. The recomputation waits until
      // the whole range has been checked.
      for (std::int64_t i = 0; i < get(count_) + 2; ++i) {
        if (nodes_[i]->isAbsent()) continue;
        if (nodes_[i]->next.getValue() < 0) checkNexts(i);
        if (nodes_[i]->prev.getValue() < 0) checkPrevs(i);
      }
      recomputeDense();
    } else {
      recomputeSparse();
    }
    addGraphFlags(Closed);
  } else {
    set(heads_[0], EndNode);
    set(heads_[5], StartNode);
    setNext(StartNode, EndNode);
    setPrev(EndNode, StartNode);
  }
}

// ---------------------------------------------------------------------------------------------
// The class chain

void ZovsPrecGraphI::saveNode(Node* x) {
  // A node is saved once per stamp. Its stamp is saved with the two words, so when the old values
  // are put back the old stamp comes with them and the next change is recorded again.
  if (x->stamp != manager_->getStamp()) {
    manager_->saveValue(&x->status);
    manager_->saveValue(&x->link);
    manager_->saveValue(&x->stamp);
    x->stamp = manager_->getStamp();
  }
}

void ZovsPrecGraphI::setStatus(std::int64_t x, std::uint64_t status) {
  Node* node = nodes_[x];
  if (node->status == status) return;
  saveNode(node);
  node->status = status;
}

void ZovsPrecGraphI::setFollowing(std::int64_t x, std::int64_t f) {
  Node* node = nodes_[x];
  saveNode(node);
  // The mask on f keeps its upper bits from spilling into the preceding half.
  node->link = (node->link & ~Half) | (static_cast<std::uint64_t>(f) & Half);
}

void ZovsPrecGraphI::setPreceding(std::int64_t x, std::int64_t p) {
  Node* node = nodes_[x];
  saveNode(node);
  node->link = (node->link & Half) | ((static_cast<std::uint64_t>(p) & Half) << 32);
}

// The ranked tests must come before the end bits: rank sets both NotFirst and NotLast, so a ranked
// node would otherwise fall into class 4. Among unranked nodes, class 1 can be first only, 2
// either, 3 last only and 4 neither. Possible firsts (1 and 2) and possible lasts (2 and 3) are
// therefore each one contiguous stretch of the chain.
int ZovsPrecGraphI::classOfStatus(std::uint64_t s) {
  if (s & Node::Absent) return -1;
  if (s & Node::RankedFirst) return 0;
  if (s & Node::RankedLast) return 5;
  bool notFirst = (s & Node::NotFirst) != 0;
  bool notLast = (s & Node::NotLast) != 0;
  if (notFirst) return notLast ? 4 : 3;
  return notLast ? 1 : 2;
}

int ZovsPrecGraphI::classOf(std::int64_t x) const { return classOfStatus(nodes_[x]->status); }

// The status must still be the one x was inserted under. The heads up to that class may point at x
// and are moved to its follower; with a newer status, a head could be left on a node that is off
// the chain.
void ZovsPrecGraphI::unlink(std::int64_t x) {
  Node* node = nodes_[x];
  std::int64_t f = node->following();
  std::int64_t p = node->preceding();
  if (p != NoNode) setFollowing(p, f);
  if (f != NoNode) setPreceding(f, p);
  int c = classOf(x);
  for (int k = 0; k <= c; ++k)
    if (get(heads_[k]) == x) set(heads_[k], f);
  saveNode(node);
  node->link = ~0ULL;
}

// Puts x just before the head of class c and moves the heads up to c that shared that node. With
// only the sentinels on the chain, inserting node 2 into class 2 moves heads 1 and 2 from EndNode
// to 2, while heads 3 to 5 stay. The status is not read, so c has to agree with it.
void ZovsPrecGraphI::insertIntoClass(std::int64_t x, int c) {
  std::int64_t at = get(heads_[c]);
  Node* node = nodes_[x];
  std::int64_t p = nodes_[at]->preceding();
  saveNode(node);
  node->link =
      (static_cast<std::uint64_t>(p & static_cast<std::int64_t>(Half)) << 32) | (static_cast<std::uint64_t>(at) & Half);
  if (p != NoNode) setFollowing(p, x);
  setPreceding(at, x);
  for (int k = 0; k <= c; ++k)
    if (get(heads_[k]) == at) set(heads_[k], x);
}

// Changes the links and heads but not the status bits; the class passed has to match them by the
// time x is next unlinked.
void ZovsPrecGraphI::moveToClass(std::int64_t x, int c) {
  unlink(x);
  insertIntoClass(x, c);
}

// ---------------------------------------------------------------------------------------------
// Failures and flags

void ZovsPrecGraphI::fail() { ZovEngineObjectFail(this); }

// Called when x has no valid place left. An absent node needs nothing, a present one is a
// contradiction and fails, and an undecided one gets the absence event.
void ZovsPrecGraphI::mustBeAbsent(std::int64_t x) {
  if (nodes_[x]->isAbsent()) return;
  if (nodes_[x]->isPresent()) fail();
  notifyEvent(8, x, NoNode);
}

void ZovsPrecGraphI::wakeList(int list) const { record_->wake(list); }

void ZovsPrecGraphI::flagNode(std::int64_t x, std::uint64_t flags) {
  // An index outside the nodes in use is dropped here, whereas addNodeFlags indexes the table
  // without a check.
  if (x >= 0 && x < get(count_) + 2) addNodeFlags(x, flags);
}

void ZovsPrecGraphI::addGraphFlags(std::uint64_t flags) { eventsHandler_->addFlags(flags); }

void ZovsPrecGraphI::addNodeFlags(std::int64_t node, std::uint64_t flags) { nodes_[node]->handler->addFlags(flags); }

// ---------------------------------------------------------------------------------------------
// Ranking and links

void ZovsPrecGraphI::rank(std::int64_t x, std::int64_t r, bool notify) {
  // Ranks x from the front for a positive r and from the back otherwise. The rank is stored as a
  // magnitude next to a side bit, so -3 becomes 3 with RankedLast.
  Node* node = nodes_[x];
  // The possible counts are adjusted while the status still shows x as unranked, because the new
  // status sets both end bits.
  if (node->canBeFirst()) set(possibleFirsts_, get(possibleFirsts_) - 1);
  if (node->canBeLast()) set(possibleLasts_, get(possibleLasts_) - 1);
  bool sentinel = x < 2;
  bool front = r > 0;
  int c = front ? 0 : 5;
  std::int64_t headNode = get(heads_[c]);
  // The position counts the present nodes from the sentinel up to x, starting at the sentinel's 1.
  // An optional node ranked right after StartNode gets 1, and a present node after it gets 2. The
  // head is read before x takes its place.
  if (!sentinel) set(node->position, get(nodes_[headNode]->position) + (node->isPresent() ? 1 : 0));
  // Unlinking has to come before the status change, which gives x its new class.
  unlink(x);
  std::uint64_t status = (node->status & ~Node::RankMask) | static_cast<std::uint64_t>(front ? r : -r) |
                         Node::NotFirst | Node::NotLast | (front ? Node::RankedFirst : Node::RankedLast);
  setStatus(x, status);
  // x becomes the head of its side, so each ranked stretch runs from the latest rank down to its
  // sentinel or, at the front, back to StartNode.
  insertIntoClass(x, c);
  ZovRevCell& lastPresent = front ? lastPresentFirst_ : lastPresentLast_;
  ZovRevCell& firstPresent = front ? firstPresentFirst_ : firstPresentLast_;
  ZovRevCell& firstRanked = front ? firstRankedFirst_ : firstRankedLast_;
  if (node->isPresent() && !sentinel) {
    set(lastPresent, x);
    // The first present node is set once and kept, while the last present one moves with each
    // present node ranked.
    if (get(firstPresent) == NoNode) set(firstPresent, x);
  }
  if (get(firstRanked) == NoNode) set(firstRanked, x);
  if (notify) {
    wakeList(front ? ZovsPrecGraphGlobalDemon::RankedFirst : ZovsPrecGraphGlobalDemon::RankedLast);
    addGraphFlags((front ? FrontChanged : BackChanged) | EndsChanged);
  }
}

void ZovsPrecGraphI::setNext(std::int64_t x, std::int64_t y) {
  Node* node = nodes_[x];
  std::int64_t old = node->next.getValue();
  if (old == y) return;
  // Two different nexts leave x no place in the sequence, so x has to be absent or the graph
  // fails.
  if (old >= 0) mustBeAbsent(x);
  set(node->next, y);
}

void ZovsPrecGraphI::setPrev(std::int64_t y, std::int64_t x) {
  Node* node = nodes_[y];
  std::int64_t old = node->prev.getValue();
  if (old == x) return;
  if (old >= 0) mustBeAbsent(y);
  set(node->prev, x);
}

void ZovsPrecGraphI::markEnd(std::int64_t x, std::uint64_t bit, bool possible) {
  // Sets (possible false) or clears the not-possible-first or not-possible-last bit of an
  // unranked node, moving it to its new class and counting it.
  Node* node = nodes_[x];
  // A bit can be cleared only if set and set only if clear, so a repeated mark returns here and
  // does not shift the count twice.
  bool isSet = (node->status & bit) != 0;
  if (node->isRanked() || node->isAbsent() || isSet != possible) return;
  // The old class is needed to unlink and the new one to insert. A class 2 node marked not
  // possible first, for example, leaves class 2 and enters class 3.
  unlink(x);
  setStatus(x, possible ? node->status & ~bit : node->status | bit);
  insertIntoClass(x, classOf(x));
  ZovRevCell& count = bit == Node::NotFirst ? possibleFirsts_ : possibleLasts_;
  set(count, get(count) + (possible ? 1 : -1));
  // Losing an option raises the flag; getting one back does not.
  if (!possible) addGraphFlags(EndsChanged);
}

void ZovsPrecGraphI::markNotPossibleFirst(std::int64_t x) { markEnd(x, Node::NotFirst, false); }
void ZovsPrecGraphI::markNotPossibleLast(std::int64_t x) { markEnd(x, Node::NotLast, false); }
void ZovsPrecGraphI::markPossibleFirst(std::int64_t x) { markEnd(x, Node::NotFirst, true); }
void ZovsPrecGraphI::markPossibleLast(std::int64_t x) { markEnd(x, Node::NotLast, true); }

// ---------------------------------------------------------------------------------------------
// Presence

void ZovsPrecGraphI::setPresent(std::int64_t x) {
  Node* node = nodes_[x];
  if (node->isPresent()) return;
  // The status and currentNode_ are written before the wake, so both already describe x at that
  // point.
  setStatus(x, node->status | Node::Present);
  currentNode_ = x;
  wakeList(ZovsPrecGraphGlobalDemon::Presence);
  if (node->isRankedFirst()) {
    // A ranked optional node can turn present in the middle of its stretch, so ranks are compared.
    // With present ranks 2 and 5, rank 3 changes neither end, while rank 7 becomes the last.
    // StartNode's rank 1 makes the first comparison valid.
    if (node->rank() > nodes_[get(lastPresentFirst_)]->rank()) set(lastPresentFirst_, x);
    std::int64_t first = get(firstPresentFirst_);
    if (first == NoNode || node->rank() < nodes_[first]->rank()) set(firstPresentFirst_, x);
  } else if (node->isRankedLast()) {
    if (node->rank() > nodes_[get(lastPresentLast_)]->rank()) set(lastPresentLast_, x);
    std::int64_t first = get(firstPresentLast_);
    if (first == NoNode || node->rank() < nodes_[first]->rank()) set(firstPresentLast_, x);
  }
  set(presentCount_, get(presentCount_) + 1);
}

void ZovsPrecGraphI::setAbsent(std::int64_t x) {
  Node* node = nodes_[x];
  if (node->isAbsent()) return;
  currentNode_ = x;
  wakeList(ZovsPrecGraphGlobalDemon::Presence);
  // The neighbour is read now because unlink wipes the link. On either side the node before x on
  // the chain carries a higher rank, so it takes over as first ranked if it belongs to the same
  // side.
  std::int64_t before = node->preceding();
  if (get(firstRankedLast_) == x)
    set(firstRankedLast_, before != NoNode && nodes_[before]->isRankedLast() ? before : NoNode);
  if (get(firstRankedFirst_) == x)
    set(firstRankedFirst_, before != NoNode && nodes_[before]->isRankedFirst() ? before : NoNode);
  // The remembered heads step to the follower so that they do not stay on a node that has left the
  // chain.
  if (get(seenH0_) == x) set(seenH0_, node->following());
  if (get(seenH5_) == x) set(seenH5_, node->following());
  // rank has already taken ranked nodes out of both counts.
  if (!node->isRanked()) {
    if (node->canBeFirst()) set(possibleFirsts_, get(possibleFirsts_) - 1);
    if (node->canBeLast()) set(possibleLasts_, get(possibleLasts_) - 1);
  }
  unlink(x);
  // The rank number is kept, and both end bits are set so that an absent node does not pass for a
  // possible first or last.
  setStatus(x, (node->status & Node::RankMask) | Node::NotFirst | Node::NotLast | Node::Absent);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool ZovsPrecGraphI::holdsEndFromOtherSide(bool front, std::int64_t x) const {
  // For the front, asks whether x, ranked from the back, stands right after the front stretch. It
  // must be the innermost ranked-last node, and no unranked node may remain, which shows as heads
  // 1 and 5 being equal.
  const Node* node = nodes_[x];
  if (!(front ? node->isRankedLast() : node->isRankedFirst())) return false;
  return x == get(heads_[front ? 5 : 0]) && get(heads_[1]) == get(heads_[5]);
}

bool ZovsPrecGraphI::isComplete() const {
  // A closed graph is complete once one side has run out of candidates; an open one needs the
  // unranked classes to be empty.
  if (isClosed()) return get(possibleFirsts_) == 0 || get(possibleLasts_) == 0;
  return get(heads_[1]) == get(heads_[5]);
}

// Tells whether y may directly follow x. Decided nexts and prevs are checked first; after that a
// dense graph answers from row x, and a sparse one from ranks and positions.
bool ZovsPrecGraphI::isPossibleNext(std::int64_t x, std::int64_t y) const {
  if (x == y) return false;
  const Node* a = nodes_[x];
  const Node* b = nodes_[y];
  if (a->next.getValue() >= 0 && a->next.getValue() != y) return false;
  if (b->prev.getValue() >= 0 && b->prev.getValue() != x) return false;
  if (isDense()) {
    const Row* r = rows_[x];
    if (r->isNextForbidden(y)) return false;
    int list = r->listOfColumn(y);
    if (list != Row::Unrelated && list != Row::ExplicitSuccessors) return false;
    if (a->isRankedFirst() && !b->isRanked() && !b->canBeFirst()) return false;
    if (!a->isRanked() && !a->canBeLast() && b->isRankedLast()) return false;
    return true;
  }
  if (b->next.getValue() == x || a->prev.getValue() == y) return false;
  const Node* h0 = nodes_[get(heads_[0])];
  const Node* h5 = nodes_[get(heads_[5])];
  std::int64_t px = a->position.getValue();
  std::int64_t py = b->position.getValue();
  if (!a->isRanked()) {
    if (b->isRankedFirst()) return false;
    if (!b->isRanked()) return true;
    // Equal positions mean that no present node stands between y and the unranked nodes.
    return py == h5->position.getValue() && a->canBeLast();
  }
  if (a->isRankedLast()) {
    if (!b->isRankedLast()) return false;
    // Back positions fall towards EndNode: a present x at 3 is followed by a node at 2. An
    // optional x shares its position with the nodes it may precede, so the ranks settle the order.
    if (a->isPresent()) return py == px - 1;
    return a->rank() > b->rank() && py == px;
  }
  if (b->isRankedFirst()) {
    if (b->isPresent()) return py == px + 1;
    return b->rank() > a->rank() && py == px;
  }
  // Both nodes must be innermost on their side with no present node unranked: positions 3 and 2
  // need a present count of 5.
  if (b->isRankedLast())
    return px == h0->position.getValue() && py == h5->position.getValue() && px + py == get(presentCount_);
  return px == h0->position.getValue() && b->canBeFirst();
}

// Follows decided nexts and returns the first node that is not present or has no next. The limit
// ends the walk if the links form a cycle.
std::int64_t ZovsPrecGraphI::endOfNextChain(std::int64_t x) const {
  std::int64_t limit = get(count_) + 2;
  while (limit-- > 0 && nodes_[x]->isPresent() && nodes_[x]->next.getValue() >= 0) x = nodes_[x]->next.getValue();
  return x;
}

std::int64_t ZovsPrecGraphI::startOfPrevChain(std::int64_t y) const {
  std::int64_t limit = get(count_) + 2;
  while (limit-- > 0 && nodes_[y]->isPresent() && nodes_[y]->prev.getValue() >= 0) y = nodes_[y]->prev.getValue();
  return y;
}

bool ZovsPrecGraphI::hasDeclaredNext(std::int64_t x) const {
  return isDense() ? rows_[x]->flag(Row::DeclaredNext) : !nodes_[x]->declaredNexts.empty();
}

bool ZovsPrecGraphI::hasDeclaredPrev(std::int64_t x) const {
  return isDense() ? rows_[x]->flag(Row::DeclaredPrev) : !nodes_[x]->declaredPrevs.empty();
}

// Optional predecessors are ignored, since they may still turn absent, and an empty list gives
// true.
bool ZovsPrecGraphI::allPredecessorsRankedFirst(std::int64_t x) const {
  for (const auto* c = nodes_[x]->predecessors.head; c; c = c->next)
    if (nodes_[c->node]->isPresent() && !nodes_[c->node]->isRankedFirst()) return false;
  return true;
}

bool ZovsPrecGraphI::allSuccessorsRankedLast(std::int64_t x) const {
  for (const auto* c = nodes_[x]->successors.head; c; c = c->next)
    if (nodes_[c->node]->isPresent() && !nodes_[c->node]->isRankedLast()) return false;
  return true;
}

bool ZovsPrecGraphI::isRankedBefore(std::int64_t y, std::int64_t x) const {
  const Node* a = nodes_[x];
  const Node* b = nodes_[y];
  // Back ranks grow away from EndNode, so of two ranked-last nodes the one with the larger rank
  // comes earlier.
  if (a->isRankedFirst()) return b->isRankedFirst() && b->rank() < a->rank();
  if (!a->isRanked()) return b->isRankedFirst();
  return !b->isRankedLast() || b->rank() >= a->rank();
}

bool ZovsPrecGraphI::isKnownBefore(std::int64_t x, std::int64_t y) const {
  // The sparse form knows no more than the ranks, so for two unranked nodes it answers false.
  if (isDense()) return rows_[x]->follows(y);
  const Node* b = nodes_[y];
  const Node* a = nodes_[x];
  if (b->isRankedFirst()) return a->isRankedFirst() && a->rank() < b->rank();
  if (!b->isRanked()) return a->isRankedFirst();
  return !(a->isRankedLast() && a->rank() < b->rank());
}

// ---------------------------------------------------------------------------------------------
// Possible-next iteration

ZovsPrecGraphNextIterator::~ZovsPrecGraphNextIterator() {
  if (candidates_)
    ZovsPersistentAllocator(graph_->getManagerI())
        ->free(candidates_, sizeof(std::int64_t) * static_cast<std::uint64_t>(capacity_));
}

void ZovsPrecGraphNextIterator::initNexts(std::int64_t x) { gather(x, true); }
void ZovsPrecGraphNextIterator::initPrevs(std::int64_t y) { gather(y, false); }

void ZovsPrecGraphNextIterator::gather(std::int64_t x, bool forward) {
  const ZovsPrecGraphI* g = graph_;
  // The buffer is kept between calls and replaced when the graph has outgrown it. Old entries are
  // not copied, because count_ restarts at 0.
  std::int64_t need = g->getNodeCount() + 2;
  if (capacity_ < need) {
    ZovAllocator* a = ZovsPersistentAllocator(g->getManagerI());
    if (candidates_) a->free(candidates_, sizeof(std::int64_t) * static_cast<std::uint64_t>(capacity_));
    candidates_ = static_cast<std::int64_t*>(a->allocate(sizeof(std::int64_t) * static_cast<std::uint64_t>(need)));
    capacity_ = need;
  }
  count_ = 0;
  position_ = 0;
  bool* seen = nullptr;
  // Indexes outside the range and duplicates are dropped, so no more than need entries are
  // written, which is what the buffer holds.
  auto consider = [&](std::int64_t c) {
    if (c < 0 || c >= need) return;
    bool ok = forward ? g->isPossibleNext(x, c) : g->isPossibleNext(c, x);
    if (!ok) return;
    for (std::int64_t i = 0; i < count_; ++i)
      if (candidates_[i] == c) return;
    candidates_[count_++] = c;
  };
  (void)seen;
  if (g->isDense()) {
    const ZovsPrecGraphRow* r = g->row(x);
    // isPossibleNext turns down columns outside the unrelated and explicit successor lists, so a
    // forward search has no other list to walk. A backward search takes the explicit predecessors
    // instead.
    int lists[2] = {ZovsPrecGraphRow::Unrelated,
                    forward ? ZovsPrecGraphRow::ExplicitSuccessors : ZovsPrecGraphRow::ExplicitPredecessors};
    for (int list : lists)
      for (std::int64_t c = r->head(list); c != static_cast<std::int64_t>(ZovsPrecGraphRow::None); c = r->nextInList(c))
        consider(c);
    return;
  }
  // Sparse: every node on the chain is a candidate; isPossibleNext keeps the right ones. The chain
  // walk visits each class once.
  for (std::int64_t c = g->getHead(0); c != ZovsPrecGraphI::NoNode; c = g->node(c)->following()) consider(c);
}
