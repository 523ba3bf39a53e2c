/*
 * Builds maximum and minimum expressions over two operands, an operand and a constant, or an
 * array, and passes bounds both ways between result and operands. Each operation is a struct of
 * static functions that compute the result's bounds and narrow the operands, and the expression
 * templates are instantiated with these structs. The makers at the end choose between an existing
 * operand, a constant and a new expression, and split long arrays into groups. Arrays of 0-1
 * variables have forms of their own that count element states and tie the result variable to the
 * elements by a constraint.
 */
#include "zovp/constraints/arith/min_max.h"

#include <algorithm>
#include <ostream>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_handles.h"

namespace {

// Callers carry on after this call as if the bad case were excluded, so it must not return. A
// failure leaves the frame without unwinding, so the calling functions must hold no local that
// needs its destructor.
[[noreturn]] void failOn(ZovManagerI* m) { m->fail(); }

// The cast is unchecked: the element must really be a ZovBinaryVarI. makeArray tests this for each
// element before it picks a binary form. States 0 and 1 mean fixed to that value, and the callers
// take any other state as unfixed.
std::int64_t state(const ZovKSRIntVarI* b) { return static_cast<const ZovBinaryVarI*>(b)->getState(); }

// Counts of 0-1 elements: fixed to 0, fixed to 1, unfixed; and the first unfixed one.
struct BinaryCounts {
  // A snapshot taken by the constructor. It isn't updated when an element is fixed later, so build
  // a new one after changing elements.
  std::int64_t zeros = 0, ones = 0, open = 0;
  ZovKSRIntVarI* firstOpen = nullptr;
  BinaryCounts(std::int64_t n, ZovKSRIntVarI* const* e) {
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t s = state(e[i]);
      if (s == 0) {
        ++zeros;
      } else if (s == 1) {
        ++ones;
      } else {
        if (!firstOpen) firstOpen = e[i];
        ++open;
      }
    }
  }
};

void setAll(std::int64_t n, ZovKSRIntVarI* const* e, std::int64_t v) {
  for (std::int64_t i = 0; i < n; ++i) e[i]->setValue(v);
}

}  // namespace

namespace ZovMinMaxOps {

// max(x, c) and min(x, c).
struct IntMax {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t c) { return std::max(x->getMin(), c); }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t c) { return std::max(x->getMax(), c); }
  // The result can't be below c. If c already meets lo, x only has to stay at or under hi, and hi
  // < c is impossible. Otherwise x alone must supply the value. With c = 5, the range 3..8 gives x
  // <= 8, while 6..8 gives x in 6..8.
  static void narrow(ZovKSRIntExpI* x, std::int64_t c, std::int64_t lo, std::int64_t hi) {
    if (c >= lo) {
      if (hi < c) failOn(x->getManager());
      x->setMax(hi);
    } else {
      x->setRange(lo, hi);
    }
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t c) { os << "ZovMax(" << *x << "," << c << ")"; }
  static ZovKSRIntVarI* view(ZovKSRIntExpI*, std::int64_t) { return nullptr; }
};

struct IntMin {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t c) { return std::min(x->getMin(), c); }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t c) { return std::min(x->getMax(), c); }
  // Mirror of the maximum: the result can't be above c. With c = 5, the range 2..7 only asks for x
  // >= 2, the range 2..4 puts x in 2..4, and 6..9 fails because c < lo.
  static void narrow(ZovKSRIntExpI* x, std::int64_t c, std::int64_t lo, std::int64_t hi) {
    if (hi >= c) {
      if (c < lo) failOn(x->getManager());
      x->setMin(lo);
    } else {
      x->setRange(lo, hi);
    }
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t c) { os << "ZovMin(" << *x << "," << c << ")"; }
  static ZovKSRIntVarI* view(ZovKSRIntExpI*, std::int64_t) { return nullptr; }
};

// max(x, y) and min(x, y).
struct Max {
  static constexpr bool Symmetric = true;
  static constexpr std::uint64_t KeyFactor = 391;
  static std::int64_t min(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return std::max(x->getMin(), y->getMin()); }
  static std::int64_t max(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return std::max(x->getMax(), y->getMax()); }
  // An operand that can't reach lo, or lies wholly below the other, can't be the maximum, so the
  // other one takes the full range. With x in 0..3, y in 2..9 and lo = 5, y must be at least 5. If
  // either may still be the maximum, only the cap hi holds for both; lo can't be imposed on one of
  // them yet.
  static void narrow(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t lo, std::int64_t hi) {
    if (x->getMax() < lo || x->getMax() < y->getMin()) {
      y->setRange(lo, hi);
    } else if (y->getMax() < lo || y->getMax() < x->getMin()) {
      x->setRange(lo, hi);
    } else {
      x->setMax(hi);
      y->setMax(hi);
    }
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    os << "ZovMax(" << *x << ", " << *y << ")";
  }
};

struct Min {
  static constexpr bool Symmetric = true;
  static constexpr std::uint64_t KeyFactor = 19;
  static std::int64_t min(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return std::min(x->getMin(), y->getMin()); }
  static std::int64_t max(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return std::min(x->getMax(), y->getMax()); }
  // The first test finds that x can't be the minimum, because it starts above hi or above all of
  // y. The second finds that y still can be, so both are only kept at or above lo. What remains is
  // y starting above hi or above all of x, which leaves x to take the range.
  static void narrow(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t lo, std::int64_t hi) {
    if (hi < x->getMin() || y->getMax() < x->getMin()) {
      y->setRange(lo, hi);
    } else if (y->getMin() <= hi && y->getMin() <= x->getMax()) {
      x->setMin(lo);
      y->setMin(lo);
    } else {
      x->setRange(lo, hi);
    }
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    os << "ZovMin(" << *x << ", " << *y << ")";
  }
};

// Arrays: Binary selects the 0-1 forms (variable and equality constraint of their own).
struct ArrayMax {
  static constexpr bool Binary = false;
  static constexpr const char* Text = "ZovMax(";
  // Reads e[0] first, so n must be at least 1. makeArray keeps to this, since an empty array there
  // counts as binary and gets the other form. The maximum is at least the largest lower bound and
  // at most the largest upper bound.
  static std::int64_t min(std::int64_t n, ZovKSRIntVarI* const* e) {
    std::int64_t m = e[0]->getMin();
    for (std::int64_t i = 1; i < n; ++i) m = std::max(m, e[i]->getMin());
    return m;
  }
  static std::int64_t max(std::int64_t n, ZovKSRIntVarI* const* e) {
    std::int64_t m = e[0]->getMax();
    for (std::int64_t i = 1; i < n; ++i) m = std::max(m, e[i]->getMax());
    return m;
  }
  // Some element must reach lo and none may exceed hi. Elements 0..3 and 0..9 with the range 5..7:
  // only the second can reach 5, so it is cut to 7 and then raised to 5, while the first stays as
  // it is.
  static void narrow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* e, std::int64_t lo, std::int64_t hi) {
    std::int64_t m = min(n, e), big = max(n, e);
    // After this test at least one element has an upper bound of lo or more, so reaching below
    // can't be 0 and only is set whenever it is used.
    if (hi < m || big < lo || hi < lo) failOn(manager);
    if (m < lo) {
      std::int64_t reaching = 0;
      ZovKSRIntVarI* only = nullptr;
      for (std::int64_t i = 0; i < n; ++i)
        if (e[i]->getMax() >= lo) {
          ++reaching;
          only = e[i];
        }
      // Elements that can't reach lo are already under hi, so only the others need the cap.
      // Capping at hi >= lo leaves the count of reaching elements valid.
      if (hi < big)
        for (std::int64_t i = 0; i < n; ++i)
          if (e[i]->getMax() >= lo && e[i]->getMax() > hi) e[i]->setMax(hi);
      // With two or more candidates it is open which one reaches lo, so no lower bound can be
      // raised yet.
      if (reaching == 1) only->setMin(lo);
    } else if (hi < big) {
      for (std::int64_t i = 0; i < n; ++i) e[i]->setMax(hi);
    }
  }
};

struct ArrayMin {
  static constexpr bool Binary = false;
  static constexpr const char* Text = "ZovMin(";
  static std::int64_t min(std::int64_t n, ZovKSRIntVarI* const* e) {
    std::int64_t m = e[0]->getMin();
    for (std::int64_t i = 1; i < n; ++i) m = std::min(m, e[i]->getMin());
    return m;
  }
  static std::int64_t max(std::int64_t n, ZovKSRIntVarI* const* e) {
    std::int64_t m = e[0]->getMax();
    for (std::int64_t i = 1; i < n; ++i) m = std::min(m, e[i]->getMax());
    return m;
  }
  // No element may go below lo and at least one must come down to hi. Elements 1..6 and 5..9 with
  // the range 2..4: only the first can get down to 4, so it becomes 2..4 and the second is
  // unchanged.
  static void narrow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* e, std::int64_t lo, std::int64_t hi) {
    // The minimum lies between the smallest lower bound and the smallest upper bound, so small is
    // the highest value the result can still take.
    std::int64_t m = min(n, e), small = max(n, e);
    if (hi < m || small < lo || hi < lo) failOn(manager);
    std::int64_t reaching = 0;
    ZovKSRIntVarI* only = nullptr;
    for (std::int64_t i = 0; i < n; ++i)
      if (e[i]->getMin() <= hi) {
        ++reaching;
        only = e[i];
      }
    if (m < lo) {
      // Here one element already lies wholly at or under hi, so the upper limit is met and only lo
      // has to be passed on.
      if (hi >= small) {
        for (std::int64_t i = 0; i < n; ++i) e[i]->setMin(lo);
      } else {
        for (std::int64_t i = 0; i < n; ++i)
          if (e[i]->getMin() <= hi && e[i]->getMin() < lo) e[i]->setMin(lo);
        if (reaching == 1) only->setMax(hi);
      }
    } else if (hi < small && reaching == 1) {
      only->setMax(hi);
    }
  }
};

struct BinaryArrayMax {
  static constexpr bool Binary = true;
  static constexpr bool IsMax = true;
  static constexpr const char* Text = "ZovMax(";
  // One element fixed to 1 settles the maximum at 1; the upper bound is 1 as long as some element
  // isn't fixed to 0. Both loops stop at the first such element.
  static std::int64_t min(std::int64_t n, ZovKSRIntVarI* const* e) {
    for (std::int64_t i = 0; i < n; ++i)
      if (state(e[i]) == 1) return 1;
    return 0;
  }
  static std::int64_t max(std::int64_t n, ZovKSRIntVarI* const* e) {
    for (std::int64_t i = 0; i < n; ++i)
      if (state(e[i]) != 0) return 1;
    return 0;
  }
  // With lo <= 0 only hi = 0 says anything, and it forces all elements to 0. With lo = 1 some
  // element must be 1: one already there is enough, no open one is a failure, and a single open
  // one is fixed. The states 0, 0, open thus give 1 to the third element.
  static void narrow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* e, std::int64_t lo, std::int64_t hi) {
    if (hi < 0 || lo > 1 || lo > hi) failOn(manager);
    if (lo <= 0) {
      if (hi == 0) setAll(n, e, 0);
      return;
    }
    BinaryCounts counts(n, e);
    if (counts.ones > 0) return;
    if (counts.open == 0) failOn(manager);
    if (counts.open == 1) counts.firstOpen->setValue(1);
  }
};

struct BinaryArrayMin {
  static constexpr bool Binary = true;
  static constexpr bool IsMax = false;
  static constexpr const char* Text = "ZovMin(";
  static std::int64_t min(std::int64_t n, ZovKSRIntVarI* const* e) {
    for (std::int64_t i = 0; i < n; ++i)
      if (state(e[i]) != 1) return 0;
    return 1;
  }
  static std::int64_t max(std::int64_t n, ZovKSRIntVarI* const* e) {
    for (std::int64_t i = 0; i < n; ++i)
      if (state(e[i]) == 0) return 0;
    return 1;
  }
  // Mirror of the maximum with 0 as the deciding value: lo = 1 forces all elements to 1, and hi =
  // 0 needs one element at 0. The states 1, 1, open with hi = 0 fix the third element to 0.
  static void narrow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* e, std::int64_t lo, std::int64_t hi) {
    if (hi < 0 || lo > 1 || lo > hi) failOn(manager);
    if (hi >= 1) {
      if (lo == 1) setAll(n, e, 1);
      return;
    }
    BinaryCounts counts(n, e);
    if (counts.zeros > 0) return;
    if (counts.open == 0) failOn(manager);
    if (counts.open == 1) counts.firstOpen->setValue(0);
  }
};

}  // namespace ZovMinMaxOps

template class ZovUnaryExpT<ZovMinMaxOps::IntMax>;
template class ZovUnaryExpT<ZovMinMaxOps::IntMin>;
template class ZovBinaryExpT<ZovMinMaxOps::Max>;
template class ZovBinaryExpT<ZovMinMaxOps::Min>;

// ---------------------------------------------------------------------------------------------
// Array expressions

template <class Op>
std::int64_t ZovArrayExtremeT<Op>::getMin() const {
  return Op::min(n_, e_);
}

template <class Op>
std::int64_t ZovArrayExtremeT<Op>::getMax() const {
  return Op::max(n_, e_);
}

template <class Op>
void ZovArrayExtremeT<Op>::setRange(std::int64_t lo, std::int64_t hi) {
  Op::narrow(manager_, n_, e_, lo, hi);
}

template <class Op>
void ZovArrayExtremeT<Op>::display(std::ostream& os) const {
  os << Op::Text;
  if (!Op::Binary && getName())
    os << getName();
  else
    os << static_cast<const void*>(this);
  // The bounds are computed from the elements at the time of printing.
  os << ")[" << getMin() << ".." << getMax() << "]";
}

// The binary forms answer with a constraint over the same element array, which it shares and
// doesn't copy here. The plain forms return null, so a caller must be ready for getting no
// constraint.
template <class Op>
ZovKSRConstraintI* ZovArrayExtremeT<Op>::makeEqualConstraint(ZovKSRIntExpI* v) {
  if constexpr (Op::Binary) {
    return manager_->make<ZovBinaryArrayCtT<Op::IsMax>>(e_, n_, v->getIntVar());
  } else {
    (void)v;
    return nullptr;
  }
}

template <class Op>
ZovKSRIntVarI* ZovArrayExtremeT<Op>::makeIntVar() {
  // The binary result gets a new 0..1 variable, and only the added constraint keeps it equal to
  // the extreme of the elements. The plain forms use the base class's way.
  if constexpr (Op::Binary) {
    ZovKSRIntVarI* var = ZovKSRIntVar(manager_, 0, 1, getName()).getImpl();
    manager_->add(makeEqualConstraint(var));
    return var;
  } else {
    return ZovRealIntExpI::makeIntVar();
  }
}

template class ZovArrayExtremeT<ZovMinMaxOps::ArrayMax>;
template class ZovArrayExtremeT<ZovMinMaxOps::ArrayMin>;
template class ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMax>;
template class ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMin>;

// ---------------------------------------------------------------------------------------------
// y == max (min) of 0-1 variables

template <bool IsMax>
void ZovBinaryArrayCtT<IsMax>::setSupported() {
  // Once an element holds the deciding value, the search for one is over on this branch. The flag
  // goes through setReversible so that backtracking clears it, and it is written only on the first
  // call.
  if (!supported_) manager_->setReversible(supported_, std::int64_t{1});
}

template <bool IsMax>
void ZovBinaryArrayCtT<IsMax>::post() {
  using Demon = ZovOwnerDemonT<ZovBinaryArrayCtT, &ZovBinaryArrayCtT::propagateVar>;
  // Fixing y_ runs propagateVar alone, while a change of an element runs the whole propagate. An
  // element that can no longer matter isn't watched: for a maximum with y_ at 1, one already fixed
  // to 0 is left out.
  y_->whenValue(
      manager_->make<Demon>(this, IsMax ? "ZovBinaryArrayMaxCtPropagateVar" : "ZovBinaryArrayMinCtPropagateVar"));
  for (std::int64_t i = 0; i < n_; ++i)
    if (IsMax ? e_[i]->getMax() >= y_->getMin() : e_[i]->getMin() <= y_->getMax()) e_[i]->whenRange(this);
}

// Passes a fixed y_ on to the elements. A maximum of 0 or a minimum of 1 fixes them all; in the
// other case one element must take the deciding value, and it is forced only when it is the last
// open one.
template <bool IsMax>
void ZovBinaryArrayCtT<IsMax>::propagateVar() {
  if (!y_->isFixed()) return;
  // The extreme value: 1 for the maximum, 0 for the minimum.
  const std::int64_t extreme = IsMax ? 1 : 0;
  if (y_->getValue() != extreme) {
    setAll(n_, e_, 1 - extreme);
    return;
  }
  if (supported_) return;
  BinaryCounts counts(n_, e_);
  if ((IsMax ? counts.ones : counts.zeros) > 0) {
    if (!IsMax) setSupported();
    return;
  }
  // With no open element nothing happens here; propagate then derives the opposite value from its
  // counts and meets the conflict when it narrows y_.
  if (counts.open == 1) counts.firstOpen->setValue(extreme);
}

// Elements are handled before y_, so the counts taken afterwards include an element that
// propagateVar has just fixed. For a maximum over 0, 0, open this gives y_ the range 0..1; once
// the third is 0, y_ becomes 0.
template <bool IsMax>
void ZovBinaryArrayCtT<IsMax>::propagate() {
  if (y_->isFixed()) propagateVar();
  BinaryCounts counts(n_, e_);
  std::int64_t lo, hi;
  if (IsMax) {
    lo = counts.ones > 0 ? 1 : 0;
    hi = counts.ones + counts.open > 0 ? 1 : 0;
    if (lo == 1) setSupported();
  } else {
    lo = counts.zeros + counts.open == 0 ? 1 : 0;
    hi = counts.zeros > 0 ? 0 : 1;
    if (hi == 0) setSupported();
  }
  y_->setRange(lo, hi);
}

// Builds a new extreme expression over the same elements and states that y_ differs from it.
template <bool IsMax>
ZovKSRConstraintI* ZovBinaryArrayCtT<IsMax>::makeOpposite() {
  ZovKSRIntExpI* e;
  if constexpr (IsMax)
    e = manager_->make<ZovBinaryArrayMaxI>(manager_, n_, e_);
  else
    e = manager_->make<ZovBinaryArrayMinI>(manager_, n_, e_);
  return ZovKSRNeq(y_, e);
}

template class ZovBinaryArrayCtT<true>;
template class ZovBinaryArrayCtT<false>;

// ---------------------------------------------------------------------------------------------
// Makers

namespace {

// The hash treats x and y as interchangeable and mixes in the operation's factor; the key holds
// them in the order given.
template <class T>
ZovKSRIntExpI* recordedPair(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::uint64_t factor) {
  ZovTableKey key{x, y, 0, 0};
  return ZovRecordedExpr<T>(x->getManager(), ZovSymmetricExprKey(ZovTypeIndexOf<T>(), x, y, factor), key, x, y);
}

template <class T>
ZovKSRIntExpI* recordedWithConstant(ZovKSRIntExpI* x, std::int64_t c) {
  ZovTableKey key{x, nullptr, c, 0};
  return ZovRecordedExpr<T>(x->getManager(), ZovUnaryExprKey(ZovTypeIndexOf<T>(), x, c), key, x, c);
}

template <class Plain, class Binary>
ZovKSRIntExpI* makeArray(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI* const* expressions) {
  // At least one place is requested even for n = 0. The array comes from the manager's memory and
  // is handed to the expression, which keeps using it.
  auto** e = static_cast<ZovKSRIntVarI**>(m->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(void*)));
  bool binary = true;
  for (std::int64_t i = 0; i < n; ++i) {
    e[i] = expressions[i]->getIntVar();
    // One element that isn't a 0-1 variable is enough to select the plain form.
    binary = binary && ZovIsA<ZovBinaryVarI>(e[i]);
  }
  if (binary) return m->make<Binary>(m, n, e);
  return m->make<Plain>(m, n, e);
}

// Groups of 20 (the last one shorter) become array expressions; their results are combined again
// until at most 19 remain.
ZovKSRIntExpI* ofArray(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI* const* expressions,
                       ZovKSRIntExpI* (*pair)(ZovKSRIntExpI*, ZovKSRIntExpI*),
                       ZovKSRIntExpI* (*array)(ZovManagerI*, std::int64_t, ZovKSRIntExpI* const*)) {
  // With 45 expressions the first round makes groups of 20, 20 and 5, and the three results form
  // the last array. With 400, the first round leaves 20 and the second leaves 1, which is returned
  // as it is.
  constexpr std::int64_t Group = 20;
  // On the manager's memory: a failure while a group is made leaves this frame without unwinding.
  auto* level =
      static_cast<ZovKSRIntExpI**>(m->alloc(sizeof(ZovKSRIntExpI*) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
  std::copy(expressions, expressions + n, level);
  std::int64_t size = n;
  while (size >= Group) {
    // Group k's result goes to place k, which its own and the later groups have been read past.
    std::int64_t made = 0;
    // The results may overwrite level because makeArray copies a group's variables to an array of
    // its own before it returns.
    for (std::int64_t i = 0; i < size; i += Group) level[made++] = array(m, std::min(Group, size - i), level + i);
    size = made;
  }
  if (size == 1) return level[0];
  // Two remaining values go through the pair maker, which may find that one of them is enough.
  if (size == 2) return pair(level[0], level[1]);
  return array(m, size, level);
}

ZovKSRIntExpI* maxPair(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return ZovKSRMax(x, y); }
ZovKSRIntExpI* minPair(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return ZovKSRMin(x, y); }

}  // namespace

// The shortcuts go by the bounds at the time of the call. A fixed operand goes to the constant
// overload, and operands whose ranges at most touch need no expression: for x in 0..4 and y in
// 4..9 the maximum is y. Only what is left is recorded.
ZovKSRIntExpI* ZovKSRMax(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return x;
  if (x->isFixed()) return ZovKSRMax(y, x->getMin());
  if (y->isFixed()) return ZovKSRMax(x, y->getMin());
  if (y->getMin() >= x->getMax()) return y;
  if (x->getMin() >= y->getMax()) return x;
  return recordedPair<ZovKSRMaxI>(x, y, ZovMinMaxOps::Max::KeyFactor);
}

ZovKSRIntExpI* ZovKSRMin(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return x;
  if (x->isFixed()) return ZovKSRMin(y, x->getMin());
  if (y->isFixed()) return ZovKSRMin(x, y->getMin());
  if (y->getMin() >= x->getMax()) return x;
  if (x->getMin() >= y->getMax()) return y;
  return recordedPair<ZovKSRMinI>(x, y, ZovMinMaxOps::Min::KeyFactor);
}

// For x in 3..8, c = 3 returns x, c = 5 needs an expression, and c = 8 gives the constant 8,
// because x can't exceed it.
ZovKSRIntExpI* ZovKSRMax(ZovKSRIntExpI* x, std::int64_t c) {
  if (x->getMin() >= c) return x;
  if (c < x->getMax()) return recordedWithConstant<ZovKSRIntMaxI>(x, c);
  return ZovKSRIntConst(x->getManager(), c);
}

// For x in 3..8, c = 8 returns x, c = 5 needs an expression, and c = 3 gives the constant 3.
ZovKSRIntExpI* ZovKSRMin(ZovKSRIntExpI* x, std::int64_t c) {
  if (c >= x->getMax()) return x;
  if (x->getMin() < c) return recordedWithConstant<ZovKSRIntMinI>(x, c);
  return ZovKSRIntConst(x->getManager(), c);
}

ZovKSRIntExpI* ZovMakeArrayMax(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions) {
  return makeArray<ZovKSRArrayMax, ZovBinaryArrayMaxI>(manager, n, expressions);
}

ZovKSRIntExpI* ZovMakeArrayMin(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions) {
  return makeArray<ZovKSRArrayMin, ZovBinaryArrayMinI>(manager, n, expressions);
}

ZovKSRIntExpI* ZovKSRMaxOfArray(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions) {
  return ofArray(manager, n, expressions, &maxPair, &ZovMakeArrayMax);
}

ZovKSRIntExpI* ZovKSRMinOfArray(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions) {
  return ofArray(manager, n, expressions, &minPair, &ZovMakeArrayMin);
}
