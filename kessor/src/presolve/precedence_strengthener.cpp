// Precedences that let two intervals overlap are strengthened to end-before-start when other
// constraints prove that the two intervals can never overlap: a common no-overlap, a cumul
// function whose capacity their pulses would exceed together, always-in ranges that exclude each
// other, an overlap length fixed to 0, or state conditions that exclude each other.
#include <algorithm>
#include <cstdint>

#include "pass_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

// Serves capacityOf twice: as the outer limit of its time window, and as the level assumed for a
// cumul range whose sub-kind is neither 0 nor 1.
constexpr std::int64_t HorizonEnd = 4503599627370494LL;  // 2^52 - 2
// Marks a capacity_ entry still to be filled; prepareTables writes it because 0 is a legitimate
// capacity.
constexpr std::int64_t NotComputed = -1;
// Marks a function that capacityOf has examined and cannot use. It must be tested before any
// comparison, since as a number it lies below any sum of non-negative heights and would pass for a
// proof.
constexpr std::int64_t NoCapacity = -2;

using Relation = ZovsTemporalRelations;

// Both helpers answer false for the equality relations too, so those get no length added in
// isCandidate.
bool usesEndOfFirst(int t) { return t == Relation::EndBeforeEnd || t == Relation::EndBeforeStart; }
bool usesStartOfSecond(int t) { return t == Relation::EndBeforeStart || t == Relation::StartBeforeStart; }

const ZovLaIntervalVar* intervalOf(const ZovLaObject* o) {
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<const ZovLaIntervalVar*>(o) : nullptr;
}

// Whether p may be strengthened: it lets x start before y ends but does not force x to end before
// y starts, and it does force a positive separation of some point of x before some point of y.
bool isCandidate(const ZovLaPrecedence* p) {
  const int t = p->getSubKind();
  const std::int64_t dl = p->delayMin();
  const ZovLaIntervalVar* x = intervalOf(p->getArgument(0));
  const ZovLaIntervalVar* y = intervalOf(p->getArgument(1));
  if (!x || !y || x == y) return false;
  if (t == Relation::EndBeforeStart && dl >= 0) return false;
  // c is a lower bound on end(y) - start(x): the delay plus the minimal lengths lying between the
  // two related points. When it is positive, y cannot lie wholly before x, so once overlap is
  // excluded only x before y remains. Start-before-start with delay 3 and a y of length at least 1
  // gives c = 4.
  std::int64_t c = dl;
  if (usesEndOfFirst(t)) c += x->getLengthMin();
  if (usesStartOfSecond(t)) c += y->getLengthMin();
  if (c <= 0) return false;
  // Rejects a precedence that already forces end(x) before start(y) at the greatest lengths.
  // Start-before-start with delay 6 and x at most 5 long gives 6 - 5 = 1, so nothing is gained;
  // with delay 3 it gives -2 and p stays a candidate. An equality never passes, because c > 0
  // above means dl > 0 and the default asks for dl <= 0.
  switch (t) {
    case Relation::StartBeforeStart:
      return dl - x->getLengthMax() <= 0;
    case Relation::EndBeforeEnd:
      return dl - y->getLengthMax() <= 0;
    case Relation::StartBeforeEnd:
      return dl - x->getLengthMax() - y->getLengthMax() <= 0;
    default:  // the equalities and end-before-start
      return dl <= 0;
  }
}

// Whether end(x) <= start(y) says all that p says.
bool isImpliedByEndBeforeStart(const ZovLaPrecedence* p) {
  const int t = p->getSubKind();
  ZovLaObject* delay = p->getDelay();
  // With a delay expression that is not a constant, p also ties the delay to the intervals, which
  // a plain end-before-start would lose.
  if (delay && !isOp(delay, ZovLaOp_Constant)) return false;
  const auto* x = static_cast<const ZovLaIntervalVar*>(p->getArgument(0));
  const auto* y = static_cast<const ZovLaIntervalVar*>(p->getArgument(1));
  // end(x) <= start(y) already separates the related points by the minimal lengths between them,
  // so p adds nothing if its delay is no larger. Start-before-start with delay 3 and x at least 2
  // long leaves d = 1, and p has to stay; with x at least 3 long, d = 0 and p can go.
  std::int64_t d = p->delayMax();
  if (t == Relation::StartBeforeEnd || t == Relation::StartBeforeStart) d -= x->getLengthMin();
  if (t == Relation::EndBeforeEnd || t == Relation::StartBeforeEnd) d -= y->getLengthMin();
  return d <= 0;
}

// The value bound of a cumul range operand: a constant's truncated value, an integer variable's
// upper bound, otherwise no bound.
std::int64_t upperOf(const ZovLaObject* o) {
  // The result must never be below what the operand can reach: too low a capacity would prove an
  // exclusion that does not hold.
  if (const ZovLaConstant* c = asConstant(o)) return ZovLaTruncate(c->getValue());
  if (isOp(o, ZovLaOp_IntVar)) return static_cast<const ZovLaIntVar*>(o)->getMax();
  return INT64_MAX;
}

}  // namespace

ZovLaPrecedenceStrengthener::ZovLaPrecedenceStrengthener(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaPrecedenceStrengthener"),
      low_(&getAllocator()),
      high_(&getAllocator()),
      capacity_(&getAllocator()),
      mark_(&getAllocator()),
      met_(&getAllocator()),
      list_(&getAllocator()) {}

void ZovLaPrecedenceStrengthener::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_Precedence) == 0) return;
  // Frees the tables on every way out. Cached capacities describe the model as it was during this
  // scan and must not reach the next transform.
  struct Release {
    ZovLaPrecedenceStrengthener* pass;
    ~Release() { pass->releaseTables(); }
  } release{this};
  // Proofs are gathered first and the model is changed afterwards, so the iterator meets no new
  // precedence and the index-based tables stay large enough throughout the scan.
  ZovLaPtrArray strengthened(&getAllocator());
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_Precedence); it.ok(); ++it) {
    auto* p = static_cast<ZovLaPrecedence*>(*it);
    // Only a precedence that must hold may be strengthened.
    if (!p->isAdded() || !isCandidate(p)) continue;
    if (cannotOverlap(model, p->getArgument(0), p->getArgument(1))) strengthened.push(p);
  }
  for (ZovLaObject* o : strengthened) {
    auto* p = static_cast<ZovLaPrecedence*>(o);
    ZovLaPrecedence* q =
        ZovLaPrecedence::make(&model, Relation::EndBeforeStart, p->getArgument(0), p->getArgument(1), nullptr);
    // p disappears only if q says all of it; otherwise both stay, p for its delay and q for the
    // order.
    if (isImpliedByEndBeforeStart(p))
      model.replace(p, q);
    else
      model.addObject(q);
  }
}

// All four tables are indexed by object index and grow together, so the size of low_ speaks for
// the others. Between tests low_, high_ and mark_ are zero everywhere; each test relies on this
// and restores it, while capacity_ keeps its results.
void ZovLaPrecedenceStrengthener::prepareTables(ZovLaModel& model) {
  const std::int64_t n = std::max(model.getTableSize(), model.getNextIndex());
  if (low_.size >= n) return;
  low_.growTo(n, 0);
  high_.growTo(n, 0);
  capacity_.growTo(n, NotComputed);
  mark_.growTo(n, 0);
}

void ZovLaPrecedenceStrengthener::releaseTables() {
  low_.release();
  high_.release();
  capacity_.release();
  mark_.release();
  met_.release();
  list_.release();
}

// The arrays of the given op code that hold both x and y, in `list_`.
void ZovLaPrecedenceStrengthener::commonUsers(ZovLaObject* x, ZovLaObject* y, int opCode) {
  list_.clear();
  // Marks the users of the object with fewer of them, then looks for marked ones among the users
  // of the other, which avoids comparing every pair.
  ZovLaObject* fewer = x->getUserCount() <= y->getUserCount() ? x : y;
  ZovLaObject* other = fewer == x ? y : x;
  for (std::int64_t i = 0; i < fewer->getUserCount(); ++i) {
    ZovLaObject* u = fewer->getUser(i);
    if (u->getOpCode() == opCode) mark_[u->getIndex()] = 1;
  }
  for (std::int64_t i = 0; i < other->getUserCount(); ++i) {
    ZovLaObject* u = other->getUser(i);
    if (u->getOpCode() == opCode && mark_[u->getIndex()] != 0) {
      list_.push(u);
      // Clearing the mark at the first hit lists an array once even if it holds the interval
      // several times.
      mark_[u->getIndex()] = 0;
    }
  }
  // Clears the marks of users that were not shared, since later tests take a nonzero mark as their
  // own.
  for (std::int64_t i = 0; i < fewer->getUserCount(); ++i) mark_[fewer->getUser(i)->getIndex()] = 0;
}

bool ZovLaPrecedenceStrengthener::cannotOverlap(ZovLaModel& model, ZovLaObject* x, ZovLaObject* y) {
  prepareTables(model);
  // Each test suffices alone and the first success ends the search. A false result means only that
  // nothing was proved, not that the intervals can overlap.
  return shareNoOverlap(x, y) || exceedCapacity(x, y) || excludeByAlwaysIn(x, y) || haveNoOverlapLength(x, y) ||
         excludeByStates(x, y);
}

// Looks for an added no-overlap that takes a common array directly, or takes a sequence variable
// built on that array. A constraint that is not added, such as one inside a logical expression,
// need not hold and proves nothing.
bool ZovLaPrecedenceStrengthener::shareNoOverlap(ZovLaObject* x, ZovLaObject* y) {
  commonUsers(x, y, ZovLaOp_IntervalVarArray);
  auto isNoOverlap = [](const ZovLaObject* u) { return isOp(u, ZovLaOp_NoOverlap) && u->isAdded(); };
  for (ZovLaObject* array : list_)
    for (std::int64_t i = 0; i < array->getUserCount(); ++i) {
      ZovLaObject* u = array->getUser(i);
      if (isNoOverlap(u)) return true;
      // The array must be the sequence's first argument; in another position it is not taken as
      // the list of sequenced intervals.
      if (!isOp(u, ZovLaOp_SequenceVar) || u->getArgument(0) != array) continue;
      for (std::int64_t k = 0; k < u->getUserCount(); ++k)
        if (isNoOverlap(u->getUser(k)) && u->getUser(k)->getArgument(0) == u) return true;
    }
  return false;
}

// The cumul function of an atom array: its first user when that is a cumul function.
static ZovLaObject* functionOfArray(const ZovLaObject* array) {
  if (array->getUserCount() == 0) return nullptr;
  ZovLaObject* f = array->getUser(0);
  return isOp(f, ZovLaOp_CumulFunction) ? f : nullptr;
}

// Visits each pulse of the interval with the function it feeds, once per array holding the atom.
// It does not tell added pulses from subtracted ones; capacityOf covers that by refusing functions
// with a negative part.
template <class Visit>
static void forEachPulseArray(ZovLaObject* interval, const Visit& visit) {
  for (std::int64_t i = 0; i < interval->getUserCount(); ++i) {
    ZovLaObject* atom = interval->getUser(i);
    if (!isOp(atom, ZovLaOp_VarCumulAtom)) continue;
    const auto* a = static_cast<const ZovLaVarCumulAtom*>(atom);
    if (a->getForm() != ZovLaVarCumulAtom::Pulse) continue;
    for (std::int64_t k = 0; k < atom->getUserCount(); ++k) {
      ZovLaObject* array = atom->getUser(k);
      if (array->getTypeCode() != ZovLaType_CumulAtomArray) continue;
      if (ZovLaObject* f = functionOfArray(array)) visit(a, f);
    }
  }
}

// Sums the minimal heights of x's pulses per function, then adds each pulse of y to that sum and
// compares with the capacity. With capacity 5, pulses of 2 and 1 for x and one of 3 for y give 6 >
// 5, so the two cannot run together. Several pulses of y are not summed, which can miss a proof
// but never makes a false one.
bool ZovLaPrecedenceStrengthener::exceedCapacity(ZovLaObject* x, ZovLaObject* y) {
  met_.clear();
  forEachPulseArray(x, [&](const ZovLaVarCumulAtom* a, ZovLaObject* f) {
    if (mark_[f->getIndex()] == 0) {
      mark_[f->getIndex()] = 1;
      met_.push(f);
    }
    low_[f->getIndex()] += a->getHeightMin();
  });
  bool proved = false;
  forEachPulseArray(y, [&](const ZovLaVarCumulAtom* a, ZovLaObject* f) {
    if (proved || mark_[f->getIndex()] == 0) return;
    const std::int64_t c = capacityOf(f);
    if (c != NoCapacity && c < low_[f->getIndex()] + a->getHeightMin()) proved = true;
  });
  // Resets by hand what this test wrote; high_ was not touched.
  for (ZovLaObject* f : met_) {
    low_[f->getIndex()] = 0;
    mark_[f->getIndex()] = 0;
  }
  met_.clear();
  return proved;
}

// The highest level the function may have wherever two of its pulses overlap, computed once per
// function. INT64_MAX means that no constraint limits it.
std::int64_t ZovLaPrecedenceStrengthener::capacityOf(ZovLaObject* f) {
  std::int64_t& cached = capacity_[f->getIndex()];
  if (cached != NotComputed) return cached;
  const ZovLaObject* positive = f->getArgument(0);
  const ZovLaObject* negative = f->getArgument(1);
  // Stored before the checks, so that every early return below leaves the refusal in the cache.
  cached = NoCapacity;
  // A subtracted pulse could make room for both intervals, so the sum of their heights would prove
  // nothing.
  if (negative->getArgumentCount() > 0) return cached;
  std::int64_t a = -HorizonEnd;
  std::int64_t b = HorizonEnd;
  for (std::int64_t i = 0; i < positive->getArgumentCount(); ++i) {
    const ZovLaObject* atom = positive->getArgument(i);
    if (isOp(atom, ZovLaOp_ConstCumulAtom)) {
      // A fixed atom that lowers the function would let the pulses exceed any level.
      if (static_cast<const ZovLaConstCumulAtom*>(atom)->getHeight() < 0) return cached;
      continue;
    }
    if (!isOp(atom, ZovLaOp_VarCumulAtom)) return cached;
    const auto* v = static_cast<const ZovLaVarCumulAtom*>(atom);
    if (v->getForm() != ZovLaVarCumulAtom::Pulse) return cached;
    const ZovLaIntervalVar* i0 = intervalOf(v->getArgument(0));
    if (!i0) return cached;
    // Any overlap of pulses begins no later than the latest start maximum and ends no earlier than
    // the smallest end minimum. Start maxima 4 and 6 with end minima 9 and 10 give a = 7 and b =
    // 8.
    a = std::max(a, i0->getStartMax() + 1);
    b = std::min(b, i0->getEndMin() - 1);
  }
  std::int64_t capacity = INT64_MAX;
  for (std::int64_t i = 0; i < f->getUserCount(); ++i) {
    ZovLaObject* u = f->getUser(i);
    // Only an added constraint with the function as its first argument limits its level.
    if (!u->isAdded() || u->getArgument(0) != f) continue;
    if (isOp(u, ZovLaOp_CumulAlwaysIn)) {
      const auto* k = static_cast<const ZovLaCumulAlwaysIn*>(u);
      std::int64_t s = k->getStart();
      std::int64_t e = k->getEnd();
      if (u->getArgumentCount() > 1) {
        const ZovLaIntervalVar* w = intervalOf(u->getArgument(1));
        // A present interval contributes its latest start and earliest end. One that may be absent
        // might impose nothing, so it gets a window that fails the test below.
        if (w && w->isPresent()) {
          s = w->getStartMax();
          e = w->getEndMin();
        } else {
          s = INT64_MAX;
          e = -INT64_MAX;
        }
      }
      // Counts the range only if every possible overlap must meet it. With a = 7 and b = 8, a
      // range from 8 to 12 counts, because the overlap lasts until 9 at least; one from 9 to 12
      // does not, since the overlap may be over by then.
      if (s <= b && e >= a) capacity = std::min(capacity, k->getHeightMax());
    } else if (isOp(u, ZovLaOp_CumulRange)) {
      // The sub-kind decides which operand bounds the function from above.
      switch (u->getSubKind()) {
        case 0:
          capacity = std::min(capacity, upperOf(u->getArgument(2)));
          break;
        case 1:
          capacity = std::min(capacity, upperOf(u->getArgument(1)));
          break;
        default:
          capacity = std::min(capacity, HorizonEnd);
          break;
      }
    }
  }
  cached = capacity;
  return cached;
}

// The top-level constraints of class C over an interval (its second argument), each with its
// first argument (the function it constrains).
template <class C, class Visit>
static void forEachOver(ZovLaObject* interval, const Visit& visit) {
  for (std::int64_t i = 0; i < interval->getUserCount(); ++i) {
    ZovLaObject* u = interval->getUser(i);
    if (!isOp(u, C::OpCode) || !u->isAdded() || u->getArgumentCount() < 2 || u->getArgument(1) != interval) continue;
    visit(static_cast<const C*>(u), u->getArgument(0));
  }
}

// Intersects the level ranges required during x for each function, then looks for a range required
// during y that misses the intersection. Ranges 0..2 and 1..4 over x leave 1..2; a range 3..5 over
// y excludes it, as no common instant could satisfy both.
bool ZovLaPrecedenceStrengthener::excludeByAlwaysIn(ZovLaObject* x, ZovLaObject* y) {
  met_.clear();
  forEachOver<ZovLaCumulAlwaysIn>(x, [&](const ZovLaCumulAlwaysIn* k, ZovLaObject* f) {
    const std::int64_t at = f->getIndex();
    // The mark, not the table values, tells a first visit: 0 is also a valid bound.
    if (mark_[f->getIndex()] == 0) {
      mark_[f->getIndex()] = 1;
      met_.push(f);
      low_[at] = k->getHeightMin();
      high_[at] = k->getHeightMax();
    } else {
      low_[at] = std::max(low_[at], k->getHeightMin());
      high_[at] = std::min(high_[at], k->getHeightMax());
    }
  });
  bool proved = false;
  forEachOver<ZovLaCumulAlwaysIn>(y, [&](const ZovLaCumulAlwaysIn* k, ZovLaObject* f) {
    if (proved || mark_[f->getIndex()] == 0) return;
    const std::int64_t at = f->getIndex();
    if (high_[at] < k->getHeightMin() || k->getHeightMax() < low_[at]) proved = true;
  });
  resetMet();
  return proved;
}

// Searches for an added equality between an overlap length of x and y and the constant 0. The
// constant may be on either side, so all arguments are tried.
bool ZovLaPrecedenceStrengthener::haveNoOverlapLength(ZovLaObject* x, ZovLaObject* y) {
  commonUsers(x, y, ZovLaOp_OverlapLength);
  for (ZovLaObject* e : list_) {
    if (e->getArgumentCount() < 2) continue;
    for (std::int64_t i = 0; i < e->getUserCount(); ++i) {
      ZovLaObject* u = e->getUser(i);
      if (!isOp(u, ZovLaOp_Equal) || !u->isAdded()) continue;
      for (std::int64_t k = 0; k < u->getArgumentCount(); ++k) {
        const ZovLaConstant* c = asConstant(u->getArgument(k));
        if (c && c->getValue() == 0.0) return true;
      }
    }
  }
  return false;
}

namespace {
// What a state condition asks of its function over its interval.
struct StateAsk {
  bool noState;
  bool constant;
  std::int64_t lo;
  std::int64_t hi;
};
// Upper end used when a condition gives no value range; with the lower end 0 it makes the
// disjointness test succeed for no non-negative state.
constexpr std::int64_t AnyState = INT64_MAX;

StateAsk askOf(const ZovLaStateCondition* s) {
  const std::int64_t flags = s->getFlags();
  const bool range = (flags & ZovLaStateCondition::ValueRange) != 0;
  return {(flags & ZovLaStateCondition::NoState) != 0, (flags & ZovLaStateCondition::Constant) != 0,
          range ? s->getValueMin() : 0, range ? s->getValueMax() : AnyState};
}

// A condition's ask in two numbers; false when it records nothing.
bool encode(const StateAsk& a, bool range, std::int64_t& first, std::int64_t& second) {
  if (a.noState) {
    first = second = -2;
  } else if (a.constant && range && a.lo == a.hi) {
    first = a.lo;
    second = -1;
  } else if (a.constant && range) {
    first = -a.hi;
    second = -a.lo;
  } else if (a.constant) {
    first = second = -1;
  } else if (range) {
    first = a.lo;
    second = a.hi;
  } else {
    return false;
  }
  return true;
}

StateAsk decode(std::int64_t first, std::int64_t second) {
  // The two fixed pairs must be tested before the sign of first, or they would read as constant
  // ranges 2..2 and 1..1. No real range collides with them, because encode writes single constant
  // values in the other form.
  if (first == -2 && second == -2) return {true, false, 0, AnyState};
  if (first == -1 && second == -1) return {false, true, 0, AnyState};
  if (first < 0) return {false, true, -second, -first};
  if (second == -1) return {false, true, first, first};
  return {false, false, first, second};
}
}  // namespace

bool ZovLaPrecedenceStrengthener::excludeByStates(ZovLaObject* x, ZovLaObject* y) {
  met_.clear();
  forEachOver<ZovLaStateCondition>(x, [&](const ZovLaStateCondition* s, ZovLaObject* f) {
    if (mark_[f->getIndex()] != 0) return;  // the first condition of a function counts
    std::int64_t first = 0;
    std::int64_t second = 0;
    // A condition that asks nothing leaves the function unmarked, so a later one over x can still
    // be recorded.
    if (!encode(askOf(s), (s->getFlags() & ZovLaStateCondition::ValueRange) != 0, first, second)) return;
    mark_[f->getIndex()] = 1;
    met_.push(f);
    low_[f->getIndex()] = first;
    high_[f->getIndex()] = second;
  });
  bool proved = false;
  forEachOver<ZovLaStateCondition>(y, [&](const ZovLaStateCondition* s, ZovLaObject* f) {
    if (proved || mark_[f->getIndex()] == 0) return;
    const StateAsk a = decode(low_[f->getIndex()], high_[f->getIndex()]);
    const StateAsk b = askOf(s);
    // No state and a constant state cannot hold at the same instant. Otherwise the value ranges
    // must be disjoint and at least one side constant: constant 1 against 2..4 is a proof, while
    // two disjoint ranges without the constant flag are not taken as one.
    if ((a.noState && b.constant) || (b.noState && a.constant))
      proved = true;
    else if ((a.constant || b.constant) && (a.hi < b.lo || b.hi < a.lo))
      proved = true;
  });
  resetMet();
  return proved;
}

// Restores the zero state through met_, so the cost follows the functions touched and not the
// table size. A function written to but not pushed to met_ would leak its values into the next
// pair.
void ZovLaPrecedenceStrengthener::resetMet() {
  for (ZovLaObject* f : met_) {
    low_[f->getIndex()] = 0;
    high_[f->getIndex()] = 0;
    mark_[f->getIndex()] = 0;
  }
  met_.clear();
}
