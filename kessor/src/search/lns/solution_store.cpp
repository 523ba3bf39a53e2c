/*
 * Keeps a pool of distinct solutions sorted by objective value, best first, and copies one out on
 * request. An addition finds its place by binary search, looks for duplicates only among entries
 * of equal value, inserts a copy, and purges by the set policy once the size exceeds the capacity.
 * Entries are also linked by age through properties on the solution objects, and purged ones go to
 * a free list that later additions reuse. The array, the age list and the running sums cover the
 * same entries, so insertions and purges must update them together.
 */
#include "zovp/search/lns/solution_store.h"

#include <cstring>

#include "kiv/exception.h"
#include "kiv/objective.h"
#include "kiv/random.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "zovp/solver/solver.h"

namespace {

constexpr const char* StampProperty = "Stamp";
constexpr const char* HashProperty = "HashCode";
// While a solution is stored, Next leads to the older entry and Prev to the newer one; once
// released, Next chains the free list.
constexpr const char* NextProperty = "Next";
constexpr const char* PrevProperty = "Prev";
// A "HashCode" of a recycled solution object whose hash is not known yet: outside the 32-bit range.
constexpr std::int64_t NoHash = std::numeric_limits<std::int64_t>::min();

KivSolutionI* nextOf(const KivSolutionI* s) { return static_cast<KivSolutionI*>(s->getAnyProperty(NextProperty)); }
KivSolutionI* prevOf(const KivSolutionI* s) { return static_cast<KivSolutionI*>(s->getAnyProperty(PrevProperty)); }
void setNext(KivSolutionI* s, KivSolutionI* next) { s->setAnyProperty(NextProperty, next); }
void setPrev(KivSolutionI* s, KivSolutionI* prev) { s->setAnyProperty(PrevProperty, prev); }

// Folds the high half into the low one: 2^32 + 5 gives 5 ^ 1 = 4. Collisions do no harm, since
// isSame goes on to compare elements.
std::uint32_t fold(std::int64_t k) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(k ^ (k >> 32))); }

// h = 37 h + x on 32 bits with wrap-around.
std::uint32_t mix(std::uint32_t h, std::uint32_t x) { return 37u * h + x; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Arrays

template <class T>
void ZovsLNSSolutionStore::Array<T>::reserve(std::int64_t wanted) {
  // Capacity grows to a power of two, so wanted 5 gives 8. The old block is freed only after the
  // new one is filled, so a failed allocation leaves the array as it was.
  if (wanted <= capacity) return;
  std::int64_t n = 1;
  while (n < wanted) n *= 2;
  auto* block = static_cast<T*>(allocator->alloc(static_cast<std::size_t>(n) * sizeof(T)));
  if (block == nullptr) throw KivMemoryException("not enough memory");
  if (count > 0) std::memcpy(block, items, static_cast<std::size_t>(count) * sizeof(T));
  std::memset(static_cast<void*>(block + count), 0, static_cast<std::size_t>(n - count) * sizeof(T));
  if (items) allocator->free(items, static_cast<std::size_t>(capacity) * sizeof(T));
  items = block;
  capacity = n;
}

template <class T>
void ZovsLNSSolutionStore::Array<T>::release() {
  if (items) allocator->free(items, static_cast<std::size_t>(capacity) * sizeof(T));
  items = nullptr;
  capacity = count = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsLNSSolutionStore::ZovsLNSSolutionStore(KivCPI* solver, KivGenAlloc* allocator, KivRandomBaseI* random)
    : solver_(solver), allocator_(allocator), random_(random) {
  entries_.allocator = marks_.allocator = permutation_.allocator = allocator;
  // best_ starts from the solver's current value if that has all criteria, so it may be better
  // than any entry; worst_ starts at minus infinity so that the first finite value raises it.
  if (const ZovKSRObjective* objective = solver->getObjective()) {
    const ZovKSRObjectiveValue& current = solver->getObjectiveValue();
    if (current.getCount() >= objective->getCount() && objective->getCount() > 0) {
      best_.initForObjective(objective, solver->getObjectiveAllocator());
      for (std::int64_t i = 0; i < objective->getCount(); ++i) best_[i] = current[i];
    }
    worst_ = objective->makeMinusInfiniteValue();
  }
  sum_.initForSolver(solver);
  sumOfSquares_.initForSolver(solver);
}

ZovsLNSSolutionStore::~ZovsLNSSolutionStore() {
  for (std::int64_t i = 0; i < entries_.count; ++i) delete entries_.items[i];
  // Released solutions are no longer in entries_, so nothing is deleted twice. The link lives in
  // the object and is read before the delete.
  while (free_) {
    KivSolutionI* next = nextOf(free_);
    delete free_;
    free_ = next;
  }
  entries_.release();
  marks_.release();
  permutation_.release();
}

// ---------------------------------------------------------------------------------------------
// Values and comparisons

ZovKSRObjectiveValue ZovsLNSSolutionStore::valueOf(const KivSolutionI* solution) const {
  // The value is signed by the objective's sense, so lower is better for maximisation too: a
  // maximised 40 reads as -40.
  const ZovKSRObjective* objective = solver_->getObjective();
  if (objective == nullptr || solution->getObjective() == nullptr) return ZovKSRObjectiveValue();
  return objective->getValueOfSolution(KivSolution(const_cast<KivSolutionI*>(solution)),
                                       KivObjective(solution->getObjective()), solver_->getObjectiveAllocator());
}

bool ZovsLNSSolutionStore::isLower(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const {
  const ZovKSRObjective* objective = solver_->getObjective();
  // isGreater(a, b) is true when b is the greater, which makes a the lower. Values lacking
  // criteria are never lower, so they tie in the sort order.
  if (objective == nullptr || a.getCount() < objective->getCount() || b.getCount() < objective->getCount() ||
      objective->getCount() == 0)
    return false;
  return objective->isGreater(a, b);
}

bool ZovsLNSSolutionStore::isStrictlyLower(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const {
  return isLower(a, b) && !isLower(b, a);
}

bool ZovsLNSSolutionStore::isEqual(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const {
  if (a.getCount() != b.getCount()) return false;
  for (std::int64_t i = 0; i < a.getCount(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Duplicates

std::int64_t ZovsLNSSolutionStore::HashOf(const KivSolutionI* solution) {
  // Element order counts: one integer variable bound to 5 gives 37 * 23 + 5 = 856. Float variables
  // are left out, as isSame does not compare their values either.
  std::uint32_t h = 23;
  for (KivSolutionElementListI* node = solution->getFirst(); node != nullptr; node = node->next) {
    KivSolutionElementI* element = node->element;
    KivExtractableI* x = element->getExtractable();
    if (x == nullptr) continue;
    if (auto* var = dynamic_cast<KivNumVarI*>(x)) {
      auto* saved = dynamic_cast<KivSavedNumVarI*>(element);
      if (saved == nullptr || var->getType() == KivVarTypeFloat) continue;
      if (saved->isBound(1e-10)) {
        h = mix(h, fold(static_cast<std::int64_t>(saved->getValue(1e-10))));
      } else {
        h = mix(mix(h, fold(static_cast<std::int64_t>(saved->getMin()))),
                fold(static_cast<std::int64_t>(saved->getMax())));
      }
    } else if (dynamic_cast<KivIntervalVarI*>(x) != nullptr) {
      auto* saved = dynamic_cast<KivSavedIntervalI*>(element);
      if (saved == nullptr) continue;
      // Tags 1, 2 and 3 separate absent, present and undecided intervals. Only the minima of start
      // and end enter; other differences are left to isSame.
      if (saved->isAbsent()) {
        h = mix(h, 1);
      } else {
        std::uint32_t t = mix(h, saved->isPresent() ? 2 : 3);
        h = mix(mix(t, fold(saved->getStartMin())), fold(saved->getEndMin()));
      }
    }
  }
  // Sign-extended from 32 bits, so the result can never equal NoHash.
  return static_cast<std::int32_t>(h);
}

std::int64_t ZovsLNSSolutionStore::storedHashOf(KivSolutionI* stored) const {
  if (stored->hasProperty(HashProperty)) {
    std::int64_t h = stored->getIntProperty(HashProperty);
    if (h != NoHash) return h;
  }
  std::int64_t h = HashOf(stored);
  stored->setIntProperty(HashProperty, h);
  return h;
}

// The caller compares only entries whose value equals the new one's, so the objective test of the
// comparison is already made.
bool ZovsLNSSolutionStore::isSame(KivSolutionI* stored, const KivSolutionI* fresh, const ZovKSRObjectiveValue&,
                                  std::int64_t& freshHash, bool& hashed) const {
  if (stored == fresh) return true;
  // Both variables belong to the caller's loop: the new solution is hashed at most once per
  // addition, however many entries tie, and add keeps the hash with the copy.
  if (!hashed) {
    freshHash = HashOf(fresh);
    hashed = true;
  }
  if (storedHashOf(stored) != freshHash) return false;
  KivSolutionElementListI* a = stored->getFirst();
  KivSolutionElementListI* b = fresh->getFirst();
  // Equal hashes prove nothing, so both lists are walked in step and must hold the same
  // extractables in the same order. Solutions differing only in the values of float variables
  // count as the same.
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    KivExtractableI* x = b->element->getExtractable();
    if (a->element->getExtractable() != x) return false;
    auto* var = dynamic_cast<KivNumVarI*>(x);
    bool compared = (var != nullptr && var->getType() != KivVarTypeFloat) || dynamic_cast<KivIntervalVarI*>(x);
    if (compared && !a->element->isEqual(b->element)) return false;
  }
  return a == nullptr && b == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Addition

int ZovsLNSSolutionStore::add(const KivSolutionI* solution) {
  ZovKSRObjectiveValue v = valueOf(solution);
  // Refused before any copying; a tie with worst_ still goes on.
  if (size_ >= capacity_ && policy_ == KeepBest && isStrictlyLower(worst_, v)) return 0;

  // The last entry not strictly worse than v.
  std::int64_t lo = -1, hi = entries_.count;
  // Entries up to lo are not strictly worse than v, those from hi on are. With stored values 3, 5,
  // 5, 8 and v = 5 it ends at lo = 2, so the copy goes to index 3, behind its ties.
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (isStrictlyLower(v, valueOf(entries_.items[mid])))
      hi = mid;
    else
      lo = mid;
  }
  const std::int64_t p = lo;

  // Entries of equal value sit just before the insertion point.
  std::int64_t hash = 0;
  bool hashed = false;
  for (std::int64_t i = p; i >= 0 && isEqual(valueOf(entries_.items[i]), v); --i)
    if (isSame(entries_.items[i], solution, v, hash, hashed)) return 0;

  KivSolutionI* copy;
  if (free_ != nullptr) {
    copy = free_;
    // The head must advance before linkAsNewest overwrites Next.
    free_ = nextOf(copy);
    copy->copy(solution);
  } else {
    copy = solution->makeClone(allocator_);
  }
  // A recycled object may still carry its former solution's hash, so this is written in both
  // cases. Without ties nothing was hashed, and NoHash leaves the work to storedHashOf.
  copy->setIntProperty(HashProperty, hashed ? hash : NoHash);

  if (entries_.count == entries_.capacity) entries_.reserve(entries_.count + 1);
  std::memmove(entries_.items + p + 2, entries_.items + p + 1,
               static_cast<std::size_t>(entries_.count - (p + 1)) * sizeof(KivSolutionI*));
  entries_.items[p + 1] = copy;
  ++entries_.count;
  ++size_;
  // Rises before linkAsNewest records it; purgeDropOldest relies on distinct, rising stamps.
  ++stamp_;
  linkAsNewest(copy);

  // Without a value yet (no search has set one), the first stored value is the best.
  if (isStrictlyLower(v, best_) || (best_.getCount() == 0 && v.getCount() > 0)) best_ = v;
  if (isStrictlyLower(worst_, v)) worst_ = v;
  sum_ = sum_.plus(v);
  sumOfSquares_ = sumOfSquares_.plus(v.pow(2));

  // Runs last, when array, links and sums all include the new entry. The purge may drop that very
  // entry, and the result is still 1.
  if (capacity_ < size_) purge();
  return 1;
}

void ZovsLNSSolutionStore::linkAsNewest(KivSolutionI* copy) {
  setNext(copy, newest_);
  setPrev(copy, nullptr);
  if (newest_ != nullptr)
    setPrev(newest_, copy);
  else
    oldest_ = copy;
  newest_ = copy;
  copy->setIntProperty(StampProperty, stamp_);
}

// ---------------------------------------------------------------------------------------------
// Picking

ZovKSRObjectiveValue ZovsLNSSolutionStore::pickAt(std::int64_t index, KivSolutionI* target) {
  target->copy(entries_.items[index]);
  return valueOf(target);
}

ZovKSRObjectiveValue ZovsLNSSolutionStore::pickNearBest(KivSolutionI* target) {
  std::int64_t k = size_;
  if (const ZovKSRObjective* objective = solver_->getObjective()) {
    k = 0;
    // Counts the leading entries that best_ does not beat by more than the tolerances. For a
    // single float criterion with best_ 100, absolute tolerance 1 and relative 0, entries 100,
    // 100.5 and 102 give k = 2, as 100 is not above 102 - 1.
    while (k < size_) {
      ZovKSRObjectiveValue value = valueOf(entries_.items[k]);
      if (value.getCount() < objective->getCount() || best_.getCount() < objective->getCount() ||
          !objective->failsToImprove(best_, value))
        break;
      ++k;
    }
    // The best entry is always a candidate.
    if (k < 1) k = 1;
  }
  return pickAt(random_->getInt(k), target);
}

ZovKSRObjectiveValue ZovsLNSSolutionStore::pickAny(KivSolutionI* target) {
  return pickAt(random_->getInt(size_), target);
}

// ---------------------------------------------------------------------------------------------
// Purges

void ZovsLNSSolutionStore::release(KivSolutionI* solution) {
  // Both links are read first, because the free list reuses Next below. The caller must take the
  // pointer out of entries_, or the object would be both stored and free.
  KivSolutionI* next = nextOf(solution);  // older
  KivSolutionI* prev = prevOf(solution);  // newer
  if (prev != nullptr)
    setNext(prev, next);
  else
    newest_ = next;
  if (next != nullptr)
    setPrev(next, prev);
  else
    oldest_ = prev;
  ZovKSRObjectiveValue v = valueOf(solution);
  sum_ = sum_.minus(v);
  sumOfSquares_ = sumOfSquares_.minus(v.pow(2));
  setNext(solution, free_);
  setPrev(solution, nullptr);
  free_ = solution;
}

void ZovsLNSSolutionStore::purge() {
  // A keep size above the size leaves nothing to drop.
  if (size_ <= keepSize_) return;
  switch (policy_) {
    case KeepBest:
      purgeKeepBest();
      break;
    case DropOldest:
      purgeDropOldest();
      break;
    case DropRandom:
      purgeDropRandom();
      break;
    default:
      break;
  }
}

void ZovsLNSSolutionStore::resetExtremes() {
  // Relies on the purge having left exactly keepSize_ entries, still sorted.
  best_ = valueOf(entries_.items[0]);
  worst_ = valueOf(entries_.items[keepSize_ - 1]);
}

void ZovsLNSSolutionStore::purgeKeepBest() {
  // The tail holds the worst entries. The first entry survives, so best_ stands and only worst_ is
  // read again.
  for (std::int64_t i = keepSize_; i < size_; ++i) release(entries_.items[i]);
  std::memset(static_cast<void*>(entries_.items + keepSize_), 0,
              static_cast<std::size_t>(size_ - keepSize_) * sizeof(KivSolutionI*));
  entries_.count = size_ = keepSize_;
  worst_ = valueOf(entries_.items[keepSize_ - 1]);
}

void ZovsLNSSolutionStore::clearMarks() {
  marks_.reserve(size_);
  // Set after the reserve, which copies count items from the old block.
  marks_.count = size_;
  for (std::int64_t i = 0; i < size_; ++i) marks_.items[i] = 0;
  lowestMark_ = NoMark;
}

void ZovsLNSSolutionStore::mark(std::int64_t i) {
  marks_.items[i] = 1;
  if (i < lowestMark_) lowestMark_ = i;
}

void ZovsLNSSolutionStore::purgeDropOldest() {
  std::int64_t r = size_ - keepSize_;
  clearMarks();
  KivSolutionI* s = oldest_;
  // Reaches the r-th oldest entry, so exactly r stamps are at most q. With stamps 4, 1, 3, 2, 5 in
  // value order and 3 to keep, r = 2, q = 2, and indices 3 and 1 are marked.
  for (std::int64_t step = 1; step < r; ++step) s = prevOf(s);
  const std::int64_t q = s->getIntProperty(StampProperty);
  for (std::int64_t i = size_ - 1; i >= 0 && r > 0; --i) {
    if (entries_.items[i]->getIntProperty(StampProperty) <= q) {
      mark(i);
      --r;
    }
  }
  compact();
}

void ZovsLNSSolutionStore::purgeDropRandom() {
  const std::int64_t r = size_ - keepSize_;
  if (r == 1) {
    // Index 0 is never drawn, so the best entry survives. A single drop needs neither marks nor a
    // permutation.
    std::int64_t j = random_->getInt(size_ - 1) + 1;
    release(entries_.items[j]);
    std::memmove(entries_.items + j, entries_.items + j + 1,
                 static_cast<std::size_t>(size_ - j - 1) * sizeof(KivSolutionI*));
    entries_.items[size_ - 1] = nullptr;
    --entries_.count;
    --size_;
    resetExtremes();
    return;
  }
  clearMarks();
  permutation_.reserve(size_ - 1);
  permutation_.count = size_ - 1;
  for (std::int64_t i = 0; i < size_ - 1; ++i) permutation_.items[i] = i + 1;
  // Draws r distinct indices: slot i moves into the drawn slot and is not visited again. From 1,
  // 2, 3, 4 a first draw j = 2 marks 3 and leaves 2, 1, 4 for the next.
  for (std::int64_t i = 0; i < r; ++i) {
    std::int64_t j = random_->getInt(size_ - i - 1);
    std::int64_t e = permutation_.items[j + i];
    mark(e);
    permutation_.items[j + i] = permutation_.items[i];
  }
  compact();
}

void ZovsLNSSolutionStore::compact() {
  // Entries before the lowest mark stay in place; later survivors slide down in order, which keeps
  // the array sorted without comparing values.
  std::int64_t to = lowestMark_ == NoMark ? size_ : lowestMark_;
  for (std::int64_t i = to; i < size_; ++i) {
    if (marks_.items[i]) {
      release(entries_.items[i]);
    } else {
      entries_.items[to++] = entries_.items[i];
    }
  }
  for (std::int64_t i = to; i < size_; ++i) entries_.items[i] = nullptr;
  entries_.count = size_ = to;
  lowestMark_ = NoMark;
  // Dropping the oldest may have removed the best entry, so both extremes are read again.
  resetExtremes();
}
