#include "zovp/constraints/boolean/zero_one.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

// Computes with the processor rounding upward and sets the previous mode back.
class RoundingUp {
public:
  RoundingUp() : previous_(std::fegetround()) { std::fesetround(FE_UPWARD); }
  RoundingUp(const RoundingUp&) = delete;
  RoundingUp& operator=(const RoundingUp&) = delete;
  ~RoundingUp() { std::fesetround(previous_); }

private:
  int previous_;
};

// Decreasing coefficients.
int byDecreasingCoefficient(const void* a, const void* b) {
  double x = static_cast<const ZovLinear01Term*>(a)->coefficient;
  double y = static_cast<const ZovLinear01Term*>(b)->coefficient;
  return x > y ? -1 : (x < y ? 1 : 0);
}

template <class T>
T* heapArray(ZovManagerI* m, std::int64_t n) {
  if (n <= 0) return nullptr;
  return static_cast<T*>(m->getGeneralAllocator()->allocate(static_cast<std::uint64_t>(n) * sizeof(T)));
}

// Whether a row's slack can be kept as an exact integer counted from r: integer coefficients and
// right-hand side, magnitudes below 2^31 (the relaxation then stays below 0.25 and every difference
// is exact), and few enough terms that the upward roundings of the relaxed slack add up to less
// than the rest of a unit.
bool zeroOneRowIsExact(std::int64_t n, const ZovLinear01Term* terms, double r, double bound) {
  constexpr double limit = 2147483648.0;
  if (n >= (std::int64_t{1} << 18) || !(std::fabs(r) < limit) || std::trunc(r) != r || !(bound - r < 0.25))
    return false;
  double total = std::fabs(r);
  for (std::int64_t i = 0; i < n; ++i) {
    const double c = terms[i].coefficient;
    if (std::trunc(c) != c) return false;
    total += c;
    if (!(total < limit)) return false;
  }
  return true;
}

// The literal slot of a variable key in one of the two polarity tables.
template <class T>
T& slotOf(ZovManagerList<T>& table, std::int64_t key, const T& none) {
  if (key >= table.getSize()) table.growTo(key + 1, none);
  return table[key];
}

}  // namespace

double ZovRelaxRowBound(double r, double side, double rounding) {
  volatile double bound = r;
  {
    RoundingUp up;
    volatile double small = 1e-10;
    const double scale = std::fmax(std::fabs(r), std::fabs(side));
    volatile double step = scale * small;
    bound = scale < 1e-10 ? bound + small : bound + step;
    volatile double lost = rounding;
    bound = bound + lost;
  }
  std::fesetround(FE_TONEAREST);
  return bound;
}

// ---------------------------------------------------------------------------------------------
// Clauses.

ZovSatConstraint::ZovSatConstraint(ZovManagerI* manager)
    : ZovKSRConstraintI(manager), literalList_(manager), clauseList_(manager), positive_(manager), negative_(manager) {}

std::int64_t ZovSatConstraint::getLiteral(ZovKSRIntVarI* var, std::int64_t key, bool positive) {
  std::int64_t& slot = slotOf<std::int64_t>(positive ? positive_ : negative_, key, -1);
  if (slot >= 0) return slot;
  ZovKSRIntExpI* expr = positive ? static_cast<ZovKSRIntExpI*>(var) : ZovKSRIntExp::subtractedFrom(1, var);
  slot = literalList_.getSize();
  literalList_.push(Literal{expr, var});
  return slot;
}

void ZovSatConstraint::addClause(std::int64_t n, const std::int64_t* literals) {
  std::int64_t* copy = heapArray<std::int64_t>(manager_, n);
  std::int64_t size = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    bool seen = false;
    for (std::int64_t k = 0; k < size && !seen; ++k) seen = copy[k] == literals[i];
    if (!seen) copy[size++] = literals[i];
  }
  clauseList_.push(Clause{copy, size});
}

void ZovSatConstraint::finalize() {
  literalCount_ = literalList_.getSize();
  literals_ = heapArray<Literal>(manager_, literalCount_);
  watches_ = heapArray<WatchList>(manager_, literalCount_);
  for (std::int64_t i = 0; i < literalCount_; ++i) {
    literals_[i] = literalList_[i];
    watches_[i] = WatchList{nullptr, 0, 0};
  }
  clauseCount_ = clauseList_.getSize();
  clauses_ = clauseList_.data();
  for (std::int64_t c = 0; c < clauseCount_; ++c)
    for (std::int64_t k = 0; k < clauses_[c].size; ++k) ++watches_[clauses_[c].literals[k]].capacity;
  for (std::int64_t i = 0; i < literalCount_; ++i)
    watches_[i].clauses = heapArray<std::int64_t>(manager_, watches_[i].capacity);
  literalList_.clear();
}

void ZovSatConstraint::watch(std::int64_t literal, std::int64_t clause) {
  WatchList& w = watches_[literal];
  w.clauses[w.count++] = clause;
}

void ZovSatConstraint::post() {
  for (std::int64_t i = 0; i < literalCount_; ++i)
    literals_[i].var->whenValue(manager_->make<ZovSatConstraintDemonI>(this, i));
}

void ZovSatConstraint::propagate() {
  for (std::int64_t i = 0; i < literalCount_; ++i) watches_[i].count = 0;
  for (std::int64_t c = 0; c < clauseCount_; ++c) {
    Clause& clause = clauses_[c];
    std::int64_t* lits = clause.literals;
    std::int64_t found = 0;
    for (std::int64_t k = 0; k < clause.size && found < 2; ++k) {
      if (isFalse(lits[k])) continue;
      std::swap(lits[found], lits[k]);
      ++found;
    }
    if (found == 0) manager_->fail();
    // A clause of several literals keeps two watches; with one literal not false, the second is a
    // false one.
    std::int64_t watched = clause.size < 2 ? 1 : 2;
    for (std::int64_t k = 0; k < watched; ++k) watch(lits[k], c);
    if (found == 1) setTrue(lits[0]);
  }
  for (std::int64_t i = 0; i < literalCount_; ++i)
    if (watches_[i].count > 0 && isFalse(i)) literalFalse(i);
}

void ZovSatConstraint::literalFalse(std::int64_t literal) {
  WatchList& w = watches_[literal];
  for (std::int64_t j = 0; j < w.count;) {
    Clause& clause = clauses_[w.clauses[j]];
    std::int64_t* lits = clause.literals;
    std::int64_t idx = lits[0] == literal ? 0 : 1;
    std::int64_t other = lits[1 - idx];
    if (clause.size > 2) {
      std::int64_t k = 2;
      while (k < clause.size && isFalse(lits[k])) ++k;
      if (k < clause.size) {
        std::int64_t replacement = lits[k];
        lits[k] = literal;
        lits[idx] = replacement;
        watch(replacement, w.clauses[j]);
        // The last entry fills the hole and is examined next.
        w.clauses[j] = w.clauses[--w.count];
        continue;
      }
    }
    ++j;
    setTrue(other);
  }
}

void ZovSatConstraintDemonI::propagate() {
  if (constraint_->isFalse(literal_)) constraint_->literalFalse(literal_);
}

void ZovSatConstraintDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovSatConstraintDemon";
}

// ---------------------------------------------------------------------------------------------
// Rows.

ZovLinear01Constraint::ZovLinear01Constraint(ZovManagerI* manager)
    : ZovKSRConstraintI(manager),
      rows_(manager),
      literals_(manager),
      positive_(manager),
      negative_(manager),
      first_(ZovRevCell::make(manager, 1)) {}

ZovLinear01Literal* ZovLinear01Constraint::getLiteral(ZovKSRIntVarI* var, std::int64_t key, bool positive) {
  ZovLinear01Literal*& slot = slotOf<ZovLinear01Literal*>(positive ? positive_ : negative_, key, nullptr);
  if (slot) return slot;
  ZovManagerList<ZovLinear01Literal*>& others = positive ? negative_ : positive_;
  ZovLinear01Literal* other = key < others.getSize() ? others[key] : nullptr;
  ZovLinear01Literal* literal = heapArray<ZovLinear01Literal>(manager_, 1);
  *literal = ZovLinear01Literal{var, positive ? 1 : 0, 0, nullptr, other};
  if (other) other->other = literal;
  slot = literal;
  literals_.push(literal);
  return literal;
}

void ZovLinear01Constraint::addRow(std::int64_t n, const ZovLinear01Term* terms, double bound, double side,
                                   double rounding) {
  if (bound == std::numeric_limits<double>::infinity() || (n == 0 && bound >= 0)) return;
  bool integral = true;
  for (std::int64_t i = 0; i < n && integral; ++i) integral = std::trunc(terms[i].coefficient) == terms[i].coefficient;
  auto* row = heapArray<ZovLinear01Row>(manager_, 1);
  row->terms = heapArray<ZovLinear01Term>(manager_, n + 1);
  for (std::int64_t i = 0; i < n; ++i) row->terms[i] = ZovLinear01Term{terms[i].coefficient, terms[i].literal, row};
  if (n > 1) ZovSortArray(row->terms, n, sizeof(ZovLinear01Term), byDecreasingCoefficient);
  row->terms[n] = ZovLinear01Term{-std::numeric_limits<double>::infinity(), nullptr, row};
  row->count = n + 1;
  row->position = ZovRevCell::make(manager_, 0);
  row->bound = ZovRelaxRowBound(bound, side, rounding);
  if (integral) {
    // The row sums integers: its relaxation reaches no integer above the bound and what computing
    // the bound may have lost (it stops half a unit past that floor; beyond 2^52, where every
    // double is an integer, it adds nothing to the loss).
    const double reach = ZovSubtractRoundingUp(bound, -rounding);
    row->bound = std::fabs(reach) < 4503599627370496.0
                     ? std::fmax(reach, std::fmin(row->bound, std::floor(reach) + 0.5))
                     : reach;
  }
  row->exact = zeroOneRowIsExact(n, row->terms, bound, row->bound);
  row->slack = row->exact ? bound : row->bound;
  row->slackStamp = manager_->getStamp();
  row->queued = false;
  rows_.push(row);
}

void ZovLinear01Constraint::finalize() {
  std::int64_t nl = literals_.getSize();
  for (std::int64_t i = 0; i < nl; ++i) {
    literals_[i]->count = 0;
    literals_[i]->occurrences = nullptr;
  }
  for (std::int64_t r = 0; r < rows_.getSize(); ++r)
    for (std::int64_t k = 0; k + 1 < rows_[r]->count; ++k) ++rows_[r]->terms[k].literal->count;
  // The two polarities of a variable share one array, the first made's occurrences first: a
  // literal that becomes true finds its occurrences beside those of the other polarity.
  for (std::int64_t i = 0; i < nl; ++i) {
    ZovLinear01Literal* l = literals_[i];
    if (l->occurrences) continue;
    ZovLinear01Literal* other = l->other;
    ZovLinear01Term* shared = heapArray<ZovLinear01Term>(manager_, l->count + (other ? other->count : 0));
    if (!shared) continue;
    l->occurrences = shared;
    if (other) other->occurrences = shared + l->count;
  }
  for (std::int64_t i = 0; i < nl; ++i) literals_[i]->count = 0;
  for (std::int64_t r = 0; r < rows_.getSize(); ++r)
    for (std::int64_t k = 0; k + 1 < rows_[r]->count; ++k) {
      ZovLinear01Literal* l = rows_[r]->terms[k].literal;
      l->occurrences[l->count++] = rows_[r]->terms[k];
    }
  queueSize_ = rows_.getSize() + 1;
  queue_ = heapArray<ZovLinear01Row*>(manager_, queueSize_);
  clearQueue();
}

void ZovLinear01Constraint::clearQueue() {
  for (std::int64_t i = head_; queue_ && i != tail_; i = (i + 1) % queueSize_) queue_[i]->queued = false;
  head_ = tail_ = 0;
}

bool ZovLinear01Constraint::isTrue(const ZovLinear01Literal* l) const {
  return l->polarity == 1 ? l->var->getMin() == 1 : l->var->getMax() == 0;
}

void ZovLinear01Constraint::post() {
  // One demon a variable key for both polarities when both occur, made at the positive literal:
  // the two demons it stands for would sit side by side in the variable's list.
  for (std::int64_t i = 0; i < literals_.getSize(); ++i) {
    ZovLinear01Literal* l = literals_[i];
    if (l->count == 0) continue;
    ZovLinear01Literal* other = l->other && l->other->count > 0 ? l->other : nullptr;
    if (other && l->polarity == 0) continue;
    l->var->whenValue(manager_->make<ZovLinear01RangeDemonI>(this, l, other));
  }
}

void ZovLinear01Constraint::refreshQueue() {
  if (queueStamp_ == manager_->getStamp()) return;
  clearQueue();
  queueStamp_ = manager_->getStamp();
}

void ZovLinear01Constraint::enqueue(ZovLinear01Row* row) {
  refreshQueue();
  append(row);
}

double ZovSubtractRoundingUp(double a, double b) {
  const double s = a - b;
  if (!std::isfinite(s)) return s;
  // Two-sum of a and -b: a - b = s + error exactly, the rounding being to nearest.
  const double bb = s - a;
  const double error = (a - (s - bb)) + (-b - bb);
  return error > 0 ? std::nextafter(s, std::numeric_limits<double>::infinity()) : s;
}

void ZovLinear01Constraint::lowerSlacks(ZovLinear01Literal* literal) {
  // The slacks are lowered with upward rounding, which the exact rows do not need: the rounding
  // mode is read at the first other row. Under the propagation queue the processor rounds to
  // nearest, and the exact error of each difference gives the upward result without a change of
  // the rounding mode, which costs more than the arithmetic; under another mode it is set for the
  // rest of the loop (the exact rows' differences are exact in any mode).
  refreshQueue();
  bool modeRead = false, nearest = false;
  std::optional<RoundingUp> up;
  for (std::int64_t k = 0; k < literal->count; ++k) {
    ZovLinear01Term& term = literal->occurrences[k];
    ZovLinear01Row* row = term.row;
    double slack;
    if (row->exact) {
      slack = row->slack - term.coefficient;
    } else {
      if (!modeRead) {
        modeRead = true;
        nearest = ZovGetFpuRoundingMode() == 1;
        if (!nearest) up.emplace();
      }
      if (nearest) {
        slack = ZovSubtractRoundingUp(row->slack, term.coefficient);
      } else {
        volatile double v = row->slack;
        v = v - term.coefficient;
        slack = v;
      }
    }
    if (slack != row->slack) {
      manager_->saveIfStampChanged(&row->slack, &row->slackStamp);
      row->slack = slack;
    }
    append(row);
  }
}

void ZovLinear01Constraint::literalTrue(ZovLinear01Literal* literal) {
  // Before the first propagation the literals already true are counted there.
  if (first_.getValue() == 1) return;
  lowerSlacks(literal);
  pushLowPriority();
}

void ZovLinear01Constraint::propagate() {
  if (first_.getValue() == 1) {
    first_.setValue(manager_, 0);
    for (std::int64_t i = 0; i < literals_.getSize(); ++i)
      if (literals_[i]->count > 0 && isTrue(literals_[i])) lowerSlacks(literals_[i]);
    for (std::int64_t r = 0; r < rows_.getSize(); ++r) enqueue(rows_[r]);
  }
  while (head_ != tail_) {
    ZovLinear01Row* row = queue_[head_];
    if (++head_ == queueSize_) head_ = 0;
    row->queued = false;
    double slack = row->slack;
    if (slack < 0) manager_->fail();
    std::int64_t p = row->position.getValue();
    for (; row->terms[p].coefficient > slack; ++p) {
      ZovLinear01Literal* l = row->terms[p].literal;
      if (!l->var->isFixed()) l->var->setValue(l->polarity == 1 ? 0 : 1);
    }
    row->position.setValue(manager_, p);
  }
}

void ZovLinear01RangeDemonI::propagate() {
  ZovLinear01Literal* l = literal_;
  if (l->polarity == 1 ? l->var->getMin() == 1 : l->var->getMax() == 0)
    constraint_->literalTrue(l);
  else if (other_ && (other_->polarity == 1 ? other_->var->getMin() == 1 : other_->var->getMax() == 0))
    constraint_->literalTrue(other_);
}

void ZovLinear01RangeDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovLinear01RangeDemon";
}
