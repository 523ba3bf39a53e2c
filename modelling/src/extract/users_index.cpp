// The users of each extractable for the recycle bin's sweep (see users_index.h).
#include "extract/users_index.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"

template <class T>
KivEnvRecords<T>::KivEnvRecords(KivEnvI* env)
    : array_(new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, static_cast<KivInt>(sizeof(T)))) {}

namespace {

using TypeOf = KivTypeToken (*)() noexcept;

// The classes asked only when an operand is marked (matched exactly: a derived class with a type
// of its own is asked always). For each, endIfUsingMarked ends the object exactly when one of the
// operands of visitSubExtractables is ended, and the operands are set before the object has an
// identity, or in its constructor's initializers, and never change:
//  - variables and interval variables have no operands (an interval's sweep does nothing);
//  - a cumul atom's only operand is its interval, ended with it;
//  - a two-operand comparison holds its two operands, converted before it is made;
//  - a time of an interval (start, end, length, size) and a function at such a time end with their
//    interval (their other operands are visited too, which only asks them more often);
//  - a precedence and a status relation hold their two intervals (and the delay expression), and
//    end through the base sweep when one of them is ended; a presence ends with its interval;
//  - the minimum or maximum of a cumul function ends with the function or a bound expression (the
//    copy sets its bound expressions right after making it, before any sweep can see it);
//  - a no-overlap constraint ends with its sequence (none: it never ends).
const TypeOf ByOperandTypes[] = {
    &KivNumVarI::GetTypeInfo,          &KivIntervalVarI::GetTypeInfo,     &KivCumulAtomI::GetTypeInfo,
    &KivNumEqI::GetTypeInfo,           &KivNumLeI::GetTypeInfo,           &KivNumGeI::GetTypeInfo,
    &KivNumLTI::GetTypeInfo,           &KivNumGTI::GetTypeInfo,           &KivIntervalVarExprI::GetTypeInfo,
    &KivIntervalVarEvalI::GetTypeInfo, &KivPrecedenceI::GetTypeInfo,      &KivStatusRelationI::GetTypeInfo,
    &KivExecuteI::GetTypeInfo,         &KivCumulMinMaxExprI::GetTypeInfo, &KivNoOverlapI::GetTypeInfo,
};

// The classes that, asked in the sweep, drop every null or ended element of the array they own
// and do nothing else, but for their first `ends` operands, with which they end (matched exactly):
// the operands are set when the object is made and elements leave only so. An element expression
// ends with its index; a sequence drops its intervals with their types.
struct DroppingType {
  TypeOf type;
  std::size_t ends;
};
const DroppingType DroppingTypes[] = {
    {&KivAllDiffI::GetTypeInfo, 0},
    {&KivAllMinDistanceI::GetTypeInfo, 0},
    {&KivNumMaxArrayI::GetTypeInfo, 0},
    {&KivNumMinArrayI::GetTypeInfo, 0},
    {&KivIntMaxArrayI::GetTypeInfo, 0},
    {&KivIntMinArrayI::GetTypeInfo, 0},
    {&KivNumExprArrayElementI::GetTypeInfo, 1},
    {&KivIntervalSequenceVarI::GetTypeInfo, 0},
};

// The entry of the object's class, else null.
const DroppingType* droppingType(const KivExtractableI* extractable) {
  const KivTypeToken type = extractable->getTypeInfo();
  for (const DroppingType& dropping : DroppingTypes)
    if (dropping.type() == type) return &dropping;
  return nullptr;
}

template <std::size_t N>
bool isOneOf(const KivExtractableI* extractable, const TypeOf (&types)[N]) {
  const KivTypeToken type = extractable->getTypeInfo();
  return std::any_of(std::begin(types), std::end(types), [type](TypeOf of) { return of() == type; });
}

// Collects the identities of an object's direct operands; `unusable` when one is missing, has no
// identity, belongs to another environment or is not the object its slot holds (the sweep ends
// such an object at once, or it holds an object that is gone).
class OperandCollector : public KivExtractableVisitor {
public:
  OperandCollector(const KivEnvI* env, const KivEnvIdTable* ids) : env_(env), ids_(ids) {}

  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (unusable) return;
    const KivInt id = child != nullptr && child->getEnv() == env_ ? child->getId() : -1;
    if (id < 0 || id >= ids_->getCapacity() || (ids_->get(id) != child && !ids_->isMarked(id))) {
      unusable = true;
      return;
    }
    operands.push_back(id);
  }
  bool isDone() const override { return unusable; }

  std::vector<KivInt> operands;
  bool unusable = false;

private:
  const KivEnvI* env_;
  const KivEnvIdTable* ids_;
};

void noteReused(void* index, KivInt id) noexcept { static_cast<KivUsersIndex*>(index)->registered(id); }

}  // namespace

// The users waiting for the pass (above where it stands) and for the next one (at or below it).
class KivUsersIndex::Queue {
public:
  void add(std::int32_t user, KivInt position) {
    if (user > position) {
      current_.push_back(user);
      std::push_heap(current_.begin(), current_.end(), above_);
    } else {
      next_.push_back(user);
    }
  }
  // The least user above the position, or -1.
  KivInt front(KivInt position) {
    while (!current_.empty() && current_.front() <= position) {
      std::pop_heap(current_.begin(), current_.end(), above_);
      current_.pop_back();
    }
    return current_.empty() ? -1 : current_.front();
  }
  void nextPass() {
    current_.swap(next_);
    next_.clear();
    std::make_heap(current_.begin(), current_.end(), above_);
  }
  void clear() {
    current_.clear();
    next_.clear();
  }

private:
  std::vector<std::int32_t> current_;
  std::vector<std::int32_t> next_;
  std::greater<std::int32_t> above_;
};

KivUsersIndex::KivUsersIndex(KivEnvI* env)
    : KivEnvObjectI(env),
      ids_(env->getIdTable()),
      entries_(env),
      links_(env),
      fresh_(env),
      always_(env),
      alwaysAdded_(env),
      recheck_(env) {
  links_.push(Link{0, 0, 0, 0, 0, 0, 0});
  ids_->setReuseHook(&noteReused, this);
}

KivUsersIndex::~KivUsersIndex() {
  if (env_->getIdTable() == ids_) ids_->setReuseHook(nullptr, nullptr);
}

void KivUsersIndex::registered(KivInt id) noexcept {
  if (id >= classified_ || lost_) return;
  try {
    fresh_.push(static_cast<std::int32_t>(id));
  } catch (...) {
    lost_ = true;
  }
}

KivUsersIndex::Entry& KivUsersIndex::entry(KivInt id) const { return entries_[id]; }

KivUsersIndex::Link& KivUsersIndex::link(std::int32_t k) const { return links_[k]; }

int KivUsersIndex::getKind(KivInt id) const { return id >= 0 && id < entries_.size() ? entry(id).kind : Unseen; }

KivInt KivUsersIndex::getUserCount(KivInt id) const {
  KivInt n = 0;
  if (id < 0 || id >= entries_.size()) return 0;
  for (std::int32_t k = entry(id).users; k != 0; k = link(k).nextUser) ++n;
  return n;
}

void KivUsersIndex::released(KivInt id, bool swept) {
  if (id >= entries_.size()) return;
  dropOperands(id);
  while (entry(id).users != 0) {
    const std::int32_t k = entry(id).users;
    const KivInt user = link(k).user;
    const bool dropping = entry(user).kind == Dropping || entry(user).kind == Members;
    if (swept && dropping && link(k).ends == 0)
      dropLink(k);
    else
      askAlways(user, dropping);
  }
  if (entry(id).kind == Always) alwaysGone_ = true;
  entry(id).kind = Unseen;
}

void KivUsersIndex::memberAdded(KivExtractableI* holder, KivExtractableI* member) {
  // A list on another environment's bin (its first member was a stranger) says nothing here.
  const KivInt id = holder->getEnv() == env_ ? holder->getId() : -1;
  if (id < 0 || id >= entries_.size() || entry(id).kind != Members) return;
  const KivInt operand = member != nullptr && member->getEnv() == env_ ? member->getId() : -1;
  if (operand >= 0 && operand < ids_->getHighWater() && ids_->get(operand) == member) {
    growEntries();
    addLink(id, operand);
    return;
  }
  askAlways(id, true);
  if (sweeping_) escaped_ = true;
}

void KivUsersIndex::addLink(KivInt user, KivInt operand, bool ends) {
  std::int32_t k = freeLinks_;
  if (k != 0) {
    freeLinks_ = link(k).nextOperand;
  } else {
    k = static_cast<std::int32_t>(links_.size());
    links_.push(Link{});
  }
  Entry& of = entry(operand);
  Entry& by = entry(user);
  ++linksMade_;
  link(k) = Link{
      static_cast<std::int32_t>(user), static_cast<std::int32_t>(operand), 0, of.users, 0, by.operands, ends ? 1 : 0};
  if (of.users != 0) link(of.users).previousUser = k;
  if (by.operands != 0) link(by.operands).previousOperand = k;
  of.users = k;
  by.operands = k;
}

void KivUsersIndex::unlinkUser(const Link& l) {
  if (l.previousUser != 0)
    link(l.previousUser).nextUser = l.nextUser;
  else
    entry(l.operand).users = l.nextUser;
  if (l.nextUser != 0) link(l.nextUser).previousUser = l.previousUser;
}

void KivUsersIndex::dropOperands(KivInt user) {
  std::int32_t k = entry(user).operands;
  while (k != 0) {
    Link& l = link(k);
    const std::int32_t next = l.nextOperand;
    unlinkUser(l);
    l.nextOperand = freeLinks_;
    freeLinks_ = k;
    k = next;
  }
  entry(user).operands = 0;
}

void KivUsersIndex::dropLink(std::int32_t k) {
  Link& l = link(k);
  unlinkUser(l);
  if (l.previousOperand != 0)
    link(l.previousOperand).nextOperand = l.nextOperand;
  else
    entry(l.user).operands = l.nextOperand;
  if (l.nextOperand != 0) link(l.nextOperand).previousOperand = l.previousOperand;
  l.nextOperand = freeLinks_;
  freeLinks_ = k;
}

void KivUsersIndex::askAlways(KivInt id, bool again) {
  // Listed first: an object asked always that no list holds would never be asked.
  alwaysAdded_.push(static_cast<std::int32_t>(id));
  if (again) recheck_.push(static_cast<std::int32_t>(id));
  dropOperands(id);
  entry(id).kind = Always;
}

bool KivUsersIndex::linkOperands(KivInt id, KivExtractableI* extractable, bool& dropping) {
  const bool members = extractable->getTypeInfo() == KivModelI::GetTypeInfo();
  const DroppingType* droppingClass = members ? nullptr : droppingType(extractable);
  dropping = members || droppingClass != nullptr;
  if (!dropping && !isOneOf(extractable, ByOperandTypes)) return false;
  OperandCollector collector(env_, ids_);
  extractable->visitSubExtractables(&collector);
  if (collector.unusable) return false;
  // Linked before it is given the kind: when a link cannot be made, it stays as it was and is
  // classified again.
  const std::size_t ends = droppingClass != nullptr ? droppingClass->ends : 0;
  for (std::size_t i = 0; i < collector.operands.size(); ++i) addLink(id, collector.operands[i], i < ends);
  entry(id).kind = members ? Members : dropping ? Dropping : ByOperands;
  return true;
}

void KivUsersIndex::classify(KivInt id, KivExtractableI* extractable) {
  bool dropping = false;
  if (!linkOperands(id, extractable, dropping)) askAlways(id, dropping);
}

void KivUsersIndex::recheck() {
  if (recheck_.empty()) return;
  std::vector<std::int32_t> again;
  again.reserve(static_cast<std::size_t>(recheck_.size()));
  for (KivInt i = 0; i < recheck_.size(); ++i) again.push_back(recheck_[i]);
  recheck_.clear();
  for (std::int32_t id : again) {
    // Given back since (unseen again), or classified otherwise.
    if (id >= ids_->getHighWater() || entry(id).kind != Always) continue;
    KivExtractableI* extractable = ids_->get(id);
    bool dropping = false;
    if (extractable != nullptr && linkOperands(id, extractable, dropping)) {
      alwaysGone_ = true;
      continue;
    }
    // Still holding a null or gone operand (or marked): looked at again next time. (One not
    // looked at again, on a failure, stays asked always.)
    recheck_.push(id);
  }
}

void KivUsersIndex::growEntries() {
  const KivInt highWater = ids_->getHighWater();
  const KivInt made = entries_.size();
  if (highWater <= made) return;
  entries_.resize(highWater);
  for (KivInt id = made; id < highWater; ++id) entry(id) = Entry{Unseen, 0, 0};
}

void KivUsersIndex::classifyFresh() {
  const KivInt highWater = ids_->getHighWater();
  growEntries();
  // An identity whose slot holds no live object (marked, or handed out without one) is looked at
  // again next time; a free one is classified when it is handed out again.
  std::vector<std::int32_t> later;
  auto look = [this, &later](KivInt id) {
    if (id >= ids_->getHighWater() || ids_->isFree(id) || entry(id).kind != Unseen) return;
    if (KivExtractableI* extractable = ids_->get(id))
      classify(id, extractable);
    else
      later.push_back(static_cast<std::int32_t>(id));
  };
  for (KivInt i = 0; i < fresh_.size(); ++i) look(fresh_[i]);
  if (lost_) {
    for (KivInt id = 0; id < std::min(classified_, highWater); ++id) look(id);
    lost_ = false;
  }
  for (KivInt id = classified_; id < highWater; ++id) look(id);
  classified_ = std::max(classified_, highWater);
  fresh_.clear();
  for (std::int32_t id : later) fresh_.push(id);
  recheck();
}

void KivUsersIndex::mergeAlways() {
  if (alwaysAdded_.empty() && !alwaysGone_) return;
  alwaysGone_ = false;
  std::vector<std::int32_t> ids;
  ids.reserve(static_cast<std::size_t>(always_.size() + alwaysAdded_.size()));
  for (KivInt i = 0; i < always_.size(); ++i) ids.push_back(always_[i]);
  const auto added = static_cast<std::ptrdiff_t>(ids.size());
  for (KivInt i = 0; i < alwaysAdded_.size(); ++i) ids.push_back(alwaysAdded_[i]);
  std::sort(ids.begin() + added, ids.end());
  std::inplace_merge(ids.begin(), ids.begin() + added, ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  always_.clear();
  alwaysAdded_.clear();
  for (std::int32_t id : ids)
    if (id < entries_.size() && entry(id).kind == Always) always_.push(id);
}

bool KivUsersIndex::deferred() {
  // When most objects were made since the last sweep (at the first one, say), they are asked
  // once more as before rather than classified: a destruction of everything then costs no more
  // than it did. The next sweep classifies them, so that one-by-one ends stay linear.
  const KivInt highWater = ids_->getHighWater();
  const KivInt unclassified = std::max<KivInt>(0, highWater - classified_) + fresh_.size();
  if (!deferred_ && 2 * unclassified > highWater) {
    deferred_ = true;
    return true;
  }
  deferred_ = false;
  return false;
}

void KivUsersIndex::queueUsers(KivInt id, KivInt position, Queue& queue) const {
  if (id < 0 || id >= entries_.size()) return;
  for (std::int32_t k = entry(id).users; k != 0; k = link(k).nextUser) queue.add(link(k).user, position);
}

bool KivUsersIndex::sweep(const KivExtractableArray& pending) {
  if (deferred()) return true;
  sweeping_ = true;
  escaped_ = false;
  KivAtScopeExit swept([this] { sweeping_ = false; });
  classifyFresh();
  mergeAlways();
  const KivInt retried = fresh_.size();
  Queue queue;
  KivInt scheduled = 0;
  // The users of the objects marked since the last call, placed by where the pass stands.
  auto schedule = [&](KivInt position) {
    for (; scheduled < pending.getSize(); ++scheduled)
      queueUsers(pending.getPointer(scheduled)->getId(), position, queue);
  };
  schedule(-1);
  KivInt before = 0;
  do {
    before = pending.getSize();
    KivInt position = -1;
    KivInt a = 0;
    for (;;) {
      while (a < always_.size() && always_[a] <= position) ++a;
      const KivInt user = queue.front(position);
      const bool fromAlways = a < always_.size();
      if (!fromAlways && user < 0) break;
      position = fromAlways && (user < 0 || always_[a] < user) ? always_[a] : user;
      if (KivExtractableI* extractable = ids_->get(position)) extractable->endIfUsingMarked();
      schedule(position);
    }
    queue.nextPass();
  } while (pending.getSize() > before);
  return ids_->getHighWater() > classified_ || fresh_.size() > retried || escaped_;
}

KivInt KivUsersIndex::nextUnindexed(KivInt position) {
  mergeAlways();
  KivInt next = -1;
  KivInt low = 0;
  KivInt high = always_.size();
  while (low < high) {
    const KivInt middle = low + (high - low) / 2;
    if (always_[middle] <= position)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < always_.size()) next = always_[low];
  const KivInt highWater = ids_->getHighWater();
  const KivInt made = std::max(position + 1, classified_);
  if (made < highWater && (next < 0 || made < next)) next = made;
  for (KivInt i = 0; i < fresh_.size(); ++i) {
    const KivInt id = fresh_[i];
    if (id > position && id < highWater && (next < 0 || id < next)) next = id;
  }
  return next;
}

void KivUsersIndex::askEverybody(const KivEnvIdTable* ids, const KivExtractableArray& grown) {
  KivInt before = 0;
  do {
    before = grown.getSize();
    for (KivInt id = 0; id < ids->getHighWater(); ++id) {
      if (KivExtractableI* extractable = ids->get(id)) extractable->endIfUsingMarked();
    }
  } while (grown.getSize() > before);
}

void KivUsersIndex::sweepRemoval(const KivExtractableArray& marks) {
  // Registered however its users are asked: a removal run within it asks the users of its marks.
  Removal removal{&marks, removals_};
  removals_ = &removal;
  KivAtScopeExit done([this, &removal] { removals_ = removal.outer; });
  if (sweeping_ || deferred()) {
    askEverybody(ids_, marks);
    return;
  }
  classifyFresh();
  // The marks of the removals this one runs within are set too: their users are asked as well.
  std::vector<std::pair<const KivExtractableArray*, KivInt>> sources;
  for (const Removal* r = &removal; r != nullptr; r = r->outer) sources.emplace_back(r->marks, 0);
  Queue queue;
  std::uint64_t links = linksMade_;
  auto schedule = [&](KivInt position) {
    if (links != linksMade_) {
      // Users were classified meanwhile (made by the ends, or seen for the first time).
      links = linksMade_;
      queue.clear();
      for (auto& source : sources) source.second = 0;
    }
    for (auto& [array, queued] : sources) {
      for (; queued < array->getSize(); ++queued)
        if (const KivExtractableI* mark = array->getPointer(queued)) queueUsers(mark->getId(), position, queue);
    }
  };
  schedule(-1);
  KivInt before = 0;
  do {
    before = marks.getSize();
    KivInt position = -1;
    for (;;) {
      const KivInt user = queue.front(position);
      const KivInt other = nextUnindexed(position);
      if (user < 0 && other < 0) break;
      position = user < 0 ? other : other < 0 ? user : std::min(user, other);
      if (KivExtractableI* extractable = ids_->get(position)) extractable->endIfUsingMarked();
      schedule(position);
    }
    queue.nextPass();
  } while (marks.getSize() > before);
}
