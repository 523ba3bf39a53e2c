// Models and their member lists.
#include "kiv/model.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <ostream>
#include <vector>

#include "extract/users_index.h"
#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/local_env.h"
#include "kiv/recycle_bin.h"
#include "kiv/scope_guard.h"

// ---- KivExtractableList ----------------------------------------------------------------------------

// One node of an indexed list.
struct KivExtractableList::Entry {
  Node* node;
  // The node before, or null for the first node.
  Node* previous;
  // Increasing in list order.
  std::uint64_t order;
  // The next node of the same member, in list order.
  Entry* nextSame;
};

// Lives in the list's environment, like the nodes.
struct KivExtractableList::Index {
  explicit Index(KivEnvI* env) : byMember(KivTableMemory(env), Buckets) {}
  static constexpr KivInt Buckets = 61;

  // Each member's first entry.
  KivAddressHashTable<Entry*> byMember;
  // Goes up with each entry and is not lowered on removal; the gaps do not matter, as the order
  // serves for comparison alone.
  std::uint64_t nextOrder = 0;
  // The sweep the list last looked at, and how many of its marks it looked at.
  KivInt serial = -1;
  KivInt cursor = 0;
  // The bin's count of unswept releases when the list was last walked.
  std::uint64_t unsweptReleases = 0;
  // A member that may be ended otherwise than by a sweep's mark was added: walk next time.
  bool stale = false;
};

// Frees the index but not the nodes; those go in clear, which ~KivModelI calls.
KivExtractableList::~KivExtractableList() { dropIndex(); }

// Appends member, even if it is in the list already. A list without an environment takes that of
// the member, so null is refused then; otherwise null is linked too and goes at the next walk for
// ended members.
void KivExtractableList::add(KivExtractableI* member) {
  if (env_ == nullptr) {
    if (member == nullptr) throw KivEmptyHandleException("Using empty handle.");
    env_ = member->getEnv();
  }
  if (env_->recycleBin != nullptr) env_->recycleBin->noteListAddition(holder_, member);
  // Nodes come from the list's own environment, so that they go back to the same one.
  Node* node = static_cast<Node*>(env_->alloc(sizeof(Node)));
  node->next = nullptr;
  node->member = member;
  // tailLink_ points at the last node's next field, or at first_ when the list is empty. The cast
  // back to the node relies on next being the first field of Node.
  Node* previous = tailLink_ == &first_ ? nullptr : reinterpret_cast<Node*>(tailLink_);
  // Both words are reported while they still hold their old contents, which is what a local
  // environment would have to put back.
  reportOverwrite(tailLink_);
  reportOverwrite(&tailLink_);
  *tailLink_ = node;
  tailLink_ = &node->next;
  // The shortcuts of removeEnded read the marks of env_ alone and could miss the end of a member
  // from elsewhere. foreign_ also keeps removeEnded from making a new index.
  if (member != nullptr && member->getEnv() != env_) {
    foreign_ = true;
    dropIndex();
  }
  if (!indexUsable()) return;
  // The member is linked by now, so if its entry cannot be made the list stays right and loses
  // just its index.
  KivOnUnwind drop([this] { dropIndex(); });
  indexAppended(node, previous);
  if (member == nullptr || member->isEnded()) index_->stale = true;
}

// Unlike add, skips null elements. The environment comes from the array, not from its first
// element.
void KivExtractableList::addArray(const KivExtractableArray& array) {
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (env_ == nullptr) env_ = array.getMemoryManager().getEnv();
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    if (KivExtractableI* member = array.getPointer(i)) add(member);
  }
}

// Removes the first occurrence of member and tells whether there was one. Table and walk choose
// the same node, since the table keeps the earliest entry of a member.
bool KivExtractableList::remove(KivExtractableI* member) {
  if (indexUsable()) {
    Entry* entry = nullptr;
    if (index_->byMember.lookup(member, entry) != 0) return false;
    Node* node = entry->node;
    Node** link = unlinkIndexed(entry);
    // When the last node goes, the tail link must move back to the link that led to it, or the
    // next add would write into a freed node.
    if (tailLink_ == &node->next) {
      reportOverwrite(&tailLink_);
      tailLink_ = link;
    }
    freeNode(node);
    return true;
  }
  for (Node** link = &first_; *link != nullptr; link = &(*link)->next) {
    Node* node = *link;
    if (node->member != member) continue;
    reportOverwrite(link);
    *link = node->next;
    if (tailLink_ == &node->next) {
      reportOverwrite(&tailLink_);
      tailLink_ = link;
    }
    freeNode(node);
    return true;
  }
  return false;
}

// Drops null and ended members and returns how many went. Where marks are sure to cover what has
// ended, it looks them up in the index: those of a running sweep, or else those of removals from
// all users. Otherwise it walks the list and brings the index up to date.
KivInt KivExtractableList::removeEnded() {
  KivRecycleBinI* bin = env_ != nullptr ? env_->activeRecycleBin : nullptr;
  const KivExtractableArray* marks = bin != nullptr ? bin->getSweepMarks() : nullptr;
  // During a sweep, the ended members are those marked by it (the list looked at the earlier
  // marks already), unless one may have ended otherwise since the list was last walked.
  if (marks != nullptr && indexUsable() && !index_->stale && index_->unsweptReleases == bin->getUnsweptReleases()) {
    // The cursor counts within one sweep, so a new serial sets it back to 0. With 10 marks and the
    // cursor at 7, three are left to look up.
    if (index_->serial != bin->getSweepSerial()) {
      index_->serial = bin->getSweepSerial();
      index_->cursor = 0;
    }
    const KivInt from = index_->cursor;
    // Many marks at once cost more to look up than the walk.
    if (marks->getSize() - from <= index_->byMember.getEntryCount()) {
      index_->cursor = marks->getSize();
      return removeMarked(*marks, from);
    }
  }
  KivRecycleBinI* own = env_ != nullptr ? env_->recycleBin : nullptr;
  // Outside a destruction, during removals from all users: the ended members are those marked by
  // them (every release since the list last looked was of an object it dropped then), unless
  // one may have ended otherwise.
  const KivUsersIndex* users = bin == nullptr && own != nullptr ? own->getUsersIndex() : nullptr;
  const KivUsersIndex::Removal* removals = users != nullptr ? users->getRemovals() : nullptr;
  KivInt removalMarks = 0;
  for (const KivUsersIndex::Removal* r = removals; r != nullptr; r = r->outer) removalMarks += r->marks->getSize();
  if (removals != nullptr && indexUsable() && !index_->stale && index_->unsweptReleases == own->getUnsweptReleases() &&
      removalMarks <= index_->byMember.getEntryCount()) {
    KivInt removed = 0;
    // No cursor is kept here, so the marks are read from the start at each call; members dropped
    // before are no longer in the table and are passed over.
    for (const KivUsersIndex::Removal* r = removals; r != nullptr; r = r->outer) removed += removeMarked(*r->marks, 0);
    return removed;
  }
  KivInt kept = 0;
  const KivInt removed = removeEndedWalking(kept);
  // Made when a sweep or a removal of few marks meets a long list: ends one by one are coming,
  // not the end of everything.
  const KivInt markCount = marks != nullptr ? marks->getSize() : removalMarks;
  // A foreign member or a local environment rules the index out, since add or indexUsable would
  // drop it again.
  if (index_ == nullptr && !foreign_ && (marks != nullptr || removals != nullptr) && kept >= IndexedLength &&
      markCount <= kept && env_->getLocalEnv() == nullptr)
    makeIndex();
  if (index_ != nullptr) {
    // The walk has left no ended member behind, so the marks and releases up to now are settled.
    // Serial -1 makes the next sweep start from its first mark.
    index_->stale = false;
    index_->unsweptReleases = own != nullptr ? own->getUnsweptReleases() : 0;
    index_->serial = marks != nullptr ? bin->getSweepSerial() : -1;
    index_->cursor = marks != nullptr ? marks->getSize() : 0;
  }
  return removed;
}

// Works with or without an index, and keeps the index in step if there is one. kept receives the
// number of members that stay, from which removeEnded judges whether an index pays.
KivInt KivExtractableList::removeEndedWalking(KivInt& kept) {
  (void)indexUsable();  // drops the index while a local environment is installed
  KivInt removed = 0;
  kept = 0;
  Node** link = &first_;
  Node* lastKept = nullptr;
  bool unlinked = false;
  while (*link != nullptr) {
    Node* node = *link;
    if (node->member == nullptr || node->member->isEnded()) {
      reportOverwrite(link);
      *link = node->next;
      if (index_ != nullptr) dropEntry(entryOf(node));
      freeNode(node);
      ++removed;
      unlinked = true;
    } else {
      // Needed just after a gap. In A, B, C, D with B and C ended, D's entry still names C and is
      // set to A; otherwise unlinkIndexed would later write through a freed node.
      if (unlinked && index_ != nullptr) entryOf(node)->previous = lastKept;
      unlinked = false;
      lastKept = node;
      ++kept;
      link = &node->next;
    }
  }
  // link is now the next field of the last node kept, or first_ if none is left.
  if (tailLink_ != link) {
    reportOverwrite(&tailLink_);
    tailLink_ = link;
  }
  return removed;
}

// Removes all occurrences of the members marked from position from on, by lookups instead of a
// walk. The caller must have made sure of the index. Entries are collected first because unlinking
// changes the chains followed here.
KivInt KivExtractableList::removeMarked(const KivExtractableArray& marks, KivInt from) {
  std::vector<Entry*> found;
  for (KivInt i = from; i < marks.getSize(); ++i) {
    Entry* entry = nullptr;
    if (index_->byMember.lookup(marks.getPointer(i), entry) != 0) continue;
    for (; entry != nullptr; entry = entry->nextSame) found.push_back(entry);
  }
  // In list order, with the reports of the walk: each unlinked node's link, then the tail link.
  std::sort(found.begin(), found.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  Node** tail = tailLink_;
  for (Entry* entry : found) {
    Node* node = entry->node;
    Node** link = unlinkIndexed(entry);
    // The last node went. In A, B, C with B and C marked, B goes first and C's entry then names A,
    // so the tail ends up at A's next field.
    if (node->next == nullptr) tail = link;
    freeNode(node);
  }
  if (tailLink_ != tail) {
    reportOverwrite(&tailLink_);
    tailLink_ = tail;
  }
  return static_cast<KivInt>(found.size());
}

// Unlinks the node and frees its entry, but leaves the node and tailLink_ to the caller, who can
// set the tail from the returned link. The entry must not be used afterwards.
KivExtractableList::Node** KivExtractableList::unlinkIndexed(Entry* entry) {
  Node* node = entry->node;
  Node** link = entry->previous != nullptr ? &entry->previous->next : &first_;
  reportOverwrite(link);
  *link = node->next;
  if (node->next != nullptr) entryOf(node->next)->previous = entry->previous;
  dropEntry(entry);
  return link;
}

// The node must have an entry, as the search along the chain of equal members does not test for
// its end.
KivExtractableList::Entry* KivExtractableList::entryOf(const Node* node) const {
  Entry* entry = nullptr;
  index_->byMember.lookup(node->member, entry);
  while (entry->node != node) entry = entry->nextSame;
  return entry;
}

// Adds the entry of a node just linked at the end. A repeated member goes to the end of its chain:
// for A, B, A the table gives A's entry of order 0, whose nextSame has order 2.
void KivExtractableList::indexAppended(Node* node, Node* previous) {
  auto* entry = static_cast<Entry*>(env_->alloc(sizeof(Entry)));
  *entry = Entry{node, previous, index_->nextOrder++, nullptr};
  Entry* last = nullptr;
  if (index_->byMember.lookup(node->member, last) != 0) {
    // If the table cannot take the key, the entry is in no chain and dropIndex would not find it.
    KivOnUnwind lost([this, entry] { env_->free(entry, sizeof(Entry)); });
    index_->byMember.add(node->member, entry);
    return;
  }
  while (last->nextSame != nullptr) last = last->nextSame;
  last->nextSame = entry;
}

// Takes the entry out of its member's chain and frees it. If it was the head, the table moves on
// to the next occurrence or, without one, forgets the member.
void KivExtractableList::dropEntry(Entry* entry) {
  KivExtractableI* member = entry->node->member;
  Entry* first = nullptr;
  index_->byMember.lookup(member, first);
  if (first == entry) {
    if (entry->nextSame != nullptr)
      index_->byMember.set(member, entry->nextSame);
    else
      index_->byMember.remove(member);
  } else {
    while (first->nextSame != entry) first = first->nextSame;
    first->nextSame = entry->nextSame;
  }
  env_->free(entry, sizeof(Entry));
}

void KivExtractableList::makeIndex() {
  void* memory = env_->alloc(sizeof(Index));
  {
    KivOnUnwind lost([this, memory] { env_->free(memory, sizeof(Index)); });
    index_ = ::new (memory) Index(env_);
  }
  // A failure part way frees the entries made so far; dropIndex passes over nodes that have none.
  KivOnUnwind drop([this] { dropIndex(); });
  Node* previous = nullptr;
  for (Node* node = first_; node != nullptr; node = node->next) {
    indexAppended(node, previous);
    previous = node;
  }
}

// Finds the entries through the nodes, which must therefore still be linked; this is why clear
// calls it first. A member's entries all go at its first node, and its key with them, so later
// nodes of that member are skipped.
void KivExtractableList::dropIndex() {
  if (index_ == nullptr) return;
  Index* index = index_;
  index_ = nullptr;
  for (Node* node = first_; node != nullptr; node = node->next) {
    Entry* entry = nullptr;
    if (index->byMember.lookup(node->member, entry) != 0) continue;
    index->byMember.remove(node->member);
    while (entry != nullptr) {
      Entry* next = entry->nextSame;
      env_->free(entry, sizeof(Entry));
      entry = next;
    }
  }
  index->~Index();
  env_->free(index, sizeof(Index));
}

// More than a question: with a local environment installed it drops the index, so entries must not
// be kept across the call.
bool KivExtractableList::indexUsable() {
  if (index_ == nullptr) return false;
  if (env_->getLocalEnv() == nullptr) return true;
  // An installed local environment may put back the words it is told about, behind the index.
  dropIndex();
  return false;
}

void KivExtractableList::clear() {
  dropIndex();
  Node* node = first_;
  first_ = nullptr;
  tailLink_ = &first_;
  while (node != nullptr) {
    Node* next = node->next;
    freeNode(node);
    node = next;
  }
}

KivInt KivExtractableList::getSize() const {
  KivInt n = 0;
  for (Node* node = first_; node != nullptr; node = node->next) ++n;
  return n;
}

void KivExtractableList::freeNode(Node* node) { env_->free(node, sizeof(Node)); }

void KivExtractableList::reportOverwrite(void* word) const {
  if (env_ != nullptr && env_->getLocalEnv() != nullptr) env_->getLocalEnv()->reportOverwrite(word);
}

// ---- KivModelI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivModelI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivModelI)

KivModelI::KivModelI(KivEnvI* env, const char* name) : KivExtractableI(env, name) { members_.setHolder(this); }

KivModelI::~KivModelI() { members_.clear(); }

namespace {

// A model holds members of its own environment only (its list lives there).
void checkMemberEnv(const KivModelI* model, const KivExtractableI* member) {
  if (member != nullptr && member->getEnv() != model->getEnv()) throw KivEnvironmentMismatch("Environment mismatch");
}

}  // namespace

// The change is announced once the member is in the list, so whoever is notified finds the model
// already updated.
KivExtractableI* KivModelI::add(KivExtractableI* extractable) {
  checkMemberEnv(this, extractable);
  members_.add(extractable);
  KivAddOneToModel change(this, extractable);
  notifyChange(&change);
  return extractable;
}

const KivExtractableArray& KivModelI::add(const KivExtractableArray& array) {
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (array.getSize() == 0) return array;
  // A pass of its own, so that one element of another environment leaves the model unchanged and
  // not half extended.
  for (KivInt i = 0; i < array.getSize(); ++i) checkMemberEnv(this, array.getPointer(i));
  members_.addArray(array);
  KivAddToModel change(this, array, 0);
  notifyChange(&change);
  return array;
}

// Takes out one occurrence, so a member added twice is still there afterwards. Nothing is
// announced if it was not in the model.
void KivModelI::remove(KivExtractableI* extractable) {
  if (!members_.remove(extractable)) return;
  KivRemoveFromModel change(this, KivExtractableArray(KivEnv(env_), 1, KivExtractable(extractable)), 1);
  notifyChange(&change);
}

KivExtractableI* KivModelI::makeClone(KivEnvI* env) const {
  KivModelI* copy = new (env) KivModelI(env);
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next)
    copy->add(env->getCopy(node->member));
  return copy;
}

// The model itself does not end with a member: it drops the ended ones, without announcing a
// change.
void KivModelI::endIfUsingMarked() { members_.removeEnded(); }

// Null members are handed over as well, so a visitor has to expect them.
void KivModelI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(this, node->member);
  visitor->endVisit(this);
}

// A model without a name is shown by its id, as in model7. A null member leaves an empty line.
void KivModelI::display(std::ostream& os) const {
  os << "KivModel ";
  if (const char* name = getName())
    os << name;
  else
    os << "model" << id_;
  os << " = {";
  for (const KivExtractableList::Node* node = members_.getFirst(); node != nullptr; node = node->next) {
    os << "\n";
    if (node->member != nullptr) node->member->display(os);
  }
  os << "\n}\n";
}

bool KivModelI::isModel() const { return true; }

// ---- KivModel ------------------------------------------------------------------------------------

KivModel::KivModel(const KivEnv& env, const char* name) : KivExtractable(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  impl_ = new (env.getImpl()) KivModelI(env.getImpl(), name);
}

// Stricter than KivModelI::add, which leaves null to the list: an empty handle is refused here
// whatever the list holds.
KivExtractable KivModel::add(const KivExtractable& extractable) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("trying to add to an empty handle KivModel");
  if (extractable.isEmpty()) throw KivEmptyHandleException("trying to add an empty handle extractable");
  getImpl()->add(extractable.getImpl());
  return extractable;
}

KivExtractableArray KivModel::add(const KivExtractableArray& array) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("trying to add 0 extractor handle");
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty KivExtractableArray handle.");
  getImpl()->add(array);
  return array;
}

void KivModel::remove(const KivExtractable& extractable) const {
  if (impl_ == nullptr || extractable.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  getImpl()->remove(extractable.getImpl());
}

void KivModel::expand(const KivExtractable& extractable) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Expanding to an empty KivModel handle.");
  if (extractable.isEmpty()) throw KivEmptyHandleException("trying to expand an empty extractable handle");
  extractable.getImpl()->expand(getImpl(), nullptr, nullptr);
}

// An empty handle gives a null node, as a model without members does. The iterator holds a bare
// list node, so the member it stands on must stay in the model until it has moved on.
KivModel::Iterator::Iterator(const KivModel& model)
    : node_(model.getImpl() != nullptr ? model.getImpl()->getMembers().getFirst() : nullptr) {}

KivModel::Iterator::Iterator(const KivModelI* model)
    : node_(model != nullptr ? model->getMembers().getFirst() : nullptr) {}
