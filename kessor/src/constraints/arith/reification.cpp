/*
 * Ties a 0-1 variable b to the truth of a constraint, so that fixing b imposes the constraint or
 * its opposite, and a decided constraint fixes b. Comparisons with constants use small rule
 * structs with one function per direction, wrapped in demons. Other constraints use a generic link
 * that adds the constraint itself or its opposite, and equality of two variables has its own
 * propagation. In edit mode bound, range and generic links are gathered in shared batches, which
 * attach demons in post and settle values in propagate. getBooleanVar is the entry that creates,
 * reuses or complements a constraint's variable.
 */
#include "zovp/constraints/arith/reification.h"

#include <ostream>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"

// ---------------------------------------------------------------------------------------------
// Rules of the reified comparisons

namespace ZovReifyRules {
using F = ZovReifyFields;

// The variable side as one step: b = v, answering true.
inline bool fix(const F& f, std::int64_t v) {
  // Returning true lets the rules report in one expression that b is decided, which the demon
  // takes as the sign to switch itself off.
  f.b->setValue(v);
  return true;
}

// In the rules toExpr acts only once b is fixed, and toVar returns true only when it has fixed b.
// Here a removed value gives b = 0, and x fixed gives b = 1, since the test before it has shown
// that the value left is lo.
struct EqCst {
  static constexpr const char* VarToCt = "ZovEqCstFromVarToCt";
  static constexpr const char* CtToVar = "ZovEqCstFromCtToVar";
  static void toExpr(const F& f) {
    if (f.b->getMax() == 0)
      f.x->removeValue(f.lo);
    else if (f.b->getMin() == 1)
      f.x->setValue(f.lo);
  }
  static bool toVar(const F& f) {
    if (!f.x->isInDomain(f.lo)) return fix(f, 0);
    if (f.x->isFixed()) return fix(f, 1);
    return false;
  }
};
// For the case where lo was the smallest value of x when the demon was attached. Then lo can only
// vanish by the minimum rising, and x equals lo exactly when its maximum comes down to lo, so
// bounds are enough. For x in 3..8 and lo = 3: maximum 3 gives 1, minimum 4 gives 0.
struct EqCstRangeMin : EqCst {
  static constexpr const char* CtToVar = "ZovEqCstFromCtToVarRangeMin";
  static bool toVar(const F& f) {
    if (f.x->getMax() == f.lo) return fix(f, 1);
    if (f.x->getMin() > f.lo) return fix(f, 0);
    return false;
  }
};
// The same idea for lo as the largest value of x: a maximum below lo gives 0, a minimum equal to
// lo gives 1.
struct EqCstRangeMax : EqCst {
  static constexpr const char* CtToVar = "ZovEqCstFromCtToVarRangeMax";
  static bool toVar(const F& f) {
    if (f.x->getMin() == f.lo) return fix(f, 1);
    if (f.x->getMax() < f.lo) return fix(f, 0);
    return false;
  }
};
// Equality with both answers turned round: b = 0 fixes x to lo, and b = 1 removes lo from x.
struct NeqCst {
  static constexpr const char* VarToCt = "ZovNeqCstFromVarToCt";
  static constexpr const char* CtToVar = "ZovNeqCstFromCtToVar";
  static void toExpr(const F& f) {
    if (f.b->getMax() == 0)
      f.x->setValue(f.lo);
    else if (f.b->getMin() == 1)
      f.x->removeValue(f.lo);
  }
  static bool toVar(const F& f) {
    if (!f.x->isInDomain(f.lo)) return fix(f, 1);
    if (f.x->isFixed()) return fix(f, 0);
    return false;
  }
};
// x >= lo.
struct GeCst {
  static constexpr const char* VarToCt = "ZovGeCstFromVarToCt";
  static constexpr const char* CtToVar = "ZovGeCstFromCtToVar";
  // Names the shared batch of this rule in edit mode. The rules use 1, 2 and 3 and the generic
  // link uses 0, so a new rule needs a number of its own.
  static constexpr int Slot = 1;
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenRange(d); }
  // With lo = 5, b = 0 gives x <= 4 and b = 1 gives x >= 5. The step of one is right because the
  // values are integers.
  static void toExpr(const F& f) {
    if (f.b->getMax() == 0)
      f.x->setMax(f.lo - 1);
    else if (f.b->getMin() == 1)
      f.x->setMin(f.lo);
  }
  static bool toVar(const F& f) {
    if (f.x->getMax() < f.lo) return fix(f, 0);
    if (f.x->getMin() >= f.lo) return fix(f, 1);
    return false;
  }
};
// x <= hi.
struct LeCst {
  static constexpr const char* VarToCt = "ZovLeCstFromVarToCt";
  static constexpr const char* CtToVar = "ZovLeCstFromCtToVar";
  static constexpr int Slot = 2;
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenRange(d); }
  // Reads hi where the rule for >= reads lo. With hi = 5, b = 0 gives x >= 6 and b = 1 gives x <=
  // 5.
  static void toExpr(const F& f) {
    if (f.b->getMax() == 0)
      f.x->setMin(f.hi + 1);
    else if (f.b->getMin() == 1)
      f.x->setMax(f.hi);
  }
  static bool toVar(const F& f) {
    if (f.x->getMin() > f.hi) return fix(f, 0);
    if (f.x->getMax() <= f.hi) return fix(f, 1);
    return false;
  }
};
struct Range {
  static constexpr const char* VarToCt = "ZovRangeFromVarToCt";
  static constexpr const char* CtToVar = "ZovRangeFromCtToVar";
  static constexpr int Slot = 3;
  // Unlike the two bound rules, the batch wakes this one on any domain change.
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenDomain(d); }
  static void toExpr(const F& f) {
    if (f.b->getMax() == 0)
      f.x->removeRange(f.lo, f.hi);
    else if (f.b->getMin() == 1)
      f.x->setRange(f.lo, f.hi);
  }
  // With lo = 3 and hi = 6, x in 4..6 gives 1 and x in 7..9 gives 0, while x in 5..9 leaves b
  // open.
  static bool toVar(const F& f) {
    if (f.lo <= f.x->getMin() && f.x->getMax() <= f.hi) return fix(f, 1);
    if (f.x->getMax() < f.lo || f.x->getMin() > f.hi) return fix(f, 0);
    return false;
  }
};
}  // namespace ZovReifyRules

template <class Rule>
void ZovFromVarToCtT<Rule>::propagate() {
  Rule::toExpr(f_);
}

template <class Rule>
void ZovFromVarToCtT<Rule>::display(std::ostream& os) const {
  os << (getName() ? getName() : Rule::VarToCt);
}

// Once b has its value the demon has nothing more to tell, so it is deactivated; until then it
// stays on and tests again at each wake-up.
template <class Rule>
void ZovFromCtToVarT<Rule>::propagate() {
  if (Rule::toVar(f_)) manager_->deactivateDemon(this);
}

template <class Rule>
void ZovFromCtToVarT<Rule>::display(std::ostream& os) const {
  os << (getName() ? getName() : Rule::CtToVar);
}

namespace {

template <class Rule>
void attachVarToCt(const ZovReifyFields& f) {
  f.b->whenValue(f.x->getManager()->make<ZovFromVarToCtT<Rule>>(f));
}

template <class Rule>
ZovKSRDemonI* ctToVar(const ZovReifyFields& f) {
  return f.x->getManager()->make<ZovFromCtToVarT<Rule>>(f);
}

// A bound or range link outside edit mode: b to x, x to b, then demons while b is open.
template <class Rule>
void linkBound(const ZovReifyFields& f) {
  // In edit mode the link is only stored, and nothing is narrowed until the batch runs. Otherwise
  // both directions are applied at once, and demons are attached only if b is still open after
  // that.
  ZovManagerI* m = f.x->getManager();
  if (m->isInEditMode()) {
    m->sharedBatch<ZovBatchBoolVarConstraintT<Rule>>(Rule::Slot)->append(f.x, f.lo, f.hi, f.b);
    return;
  }
  Rule::toExpr(f);
  Rule::toVar(f);
  if (f.b->isFixed()) return;
  attachVarToCt<Rule>(f);
  f.x->whenRange(ctToVar<Rule>(f));
}

// The generic link's steps: b decided adds c or its opposite; demons while b is open; c decided
// fixes b.
void addByVar(ZovKSRIntVarI* b, ZovKSRConstraintI* c) {
  // An open b does nothing here; the demon from attachGeneric takes over when b is fixed later.
  if (b->getMax() == 0)
    ZovAddOpposite(c);
  else if (b->getMin() == 1)
    c->getManager()->add(c);
}

// One demon d serves both directions of truth: it is posted on c and, where c's own events aren't
// enough, also on the opposite.
void attachGeneric(ZovKSRIntVarI* b, ZovKSRConstraintI* c) {
  ZovManagerI* m = c->getManager();
  b->whenValue(m->make<ZovFromVarToCtI>(c, b));
  ZovKSRDemonI* d = m->make<ZovFromCtToVarI>(c, b);
  // The demon tests the opposite too: when the opposite wakes on the same events as c, the demon
  // sees every change that could make the opposite false, and a second demon would only repeat it.
  ZovKSRConstraintI* opposite = c->getOpposite();
  const ZovKSRIntExpI* waking = c->getWakingExpr();
  // A c without a waking expression counts as different, so the opposite then gets its demon too.
  if (opposite && (!waking || opposite->getWakingExpr() != waking)) opposite->metaPostDemon(ZovKSRWhenNot(opposite, d));
  c->metaPostDemon(d);
  c->setStateBits(ZovKSRConstraintI::LinkDemon);
}

// Looks only at an opposite that already exists and doesn't build one for the test. A false c
// gives 0, and a false opposite means that c holds, which gives 1.
void fixByConstraint(ZovKSRIntVarI* b, ZovKSRConstraintI* c) {
  if (c->isFalse()) {
    b->setValue(0);
  } else if (ZovKSRConstraintI* opposite = c->getOppositeIfBuilt(); opposite && opposite->isFalse()) {
    b->setValue(1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Generic link

void ZovAddOpposite(ZovKSRConstraintI* c) {
  // A constraint without an opposite can't be denied: the error is reported and nothing is added.
  // The state bit is set on c itself, before the opposite goes to the manager.
  ZovManagerI* m = c->getManager();
  ZovKSRConstraintI* opposite = c->getOpposite();
  if (!opposite) {
    m->getErrorReporter()->reportPointer(40, "constraint without opposite", " ", c);
    return;
  }
  c->setStateBits(ZovKSRConstraintI::LinkOpposite);
  m->add(opposite);
}

void ZovFromVarToCtI::propagate() {
  if (b_->isFixed()) {
    if (b_->getValue() == 1)
      manager_->add(c_);
    else
      ZovAddOpposite(c_);
  }
}

void ZovFromVarToCtI::display(std::ostream& os) const { os << (getName() ? getName() : "ZovFromVarToCt"); }

// The truth is 0 while undecided, positive for true and negative for false. While it is undecided
// the demon stays active and waits for the next event.
void ZovFromCtToVarI::propagate() {
  const int truth = c_->getDecidedTruth();
  if (truth == 0) return;
  manager_->deactivateDemon(this);
  b_->setValue(truth > 0 ? 1 : 0);
}

void ZovFromCtToVarI::display(std::ostream& os) const { os << (getName() ? getName() : "ZovFromCtToVar"); }

// The order matters: a fixed b first adds c or its opposite. For an open b, attachGeneric asks for
// the opposite, so that fixByConstraint can then find it and recognise a c that already holds.
void ZovLinkConstraint(ZovKSRIntVarI* b, ZovKSRConstraintI* c) {
  ZovManagerI* m = c->getManager();
  if (m->isInEditMode()) {
    m->sharedBatch<ZovLinkConstraintsBoolVarI>(0)->append(b, c);
    return;
  }
  addByVar(b, c);
  if (!b->isFixed()) attachGeneric(b, c);
  fixByConstraint(b, c);
}

ZovLinkConstraintsBoolVarI::ZovLinkConstraintsBoolVarI(ZovManagerI* manager)
    : ZovKSRConstraintI(manager), bs_(manager->getGeneralAllocator()), cs_(manager->getGeneralAllocator()) {}

// The two arrays run in parallel: entry i of one belongs to entry i of the other, so they must
// grow together.
void ZovLinkConstraintsBoolVarI::append(ZovKSRIntVarI* b, ZovKSRConstraintI* c) {
  bs_.add(b);
  cs_.add(c);
}

// Only pairs whose b is still open need demons; the fixed ones are dealt with in propagate.
void ZovLinkConstraintsBoolVarI::post() {
  for (std::int64_t i = 0; i < bs_.getSize(); ++i)
    if (!bs_[i]->isFixed()) attachGeneric(bs_[i], cs_[i]);
}

// Does for each stored pair what ZovLinkConstraint does directly outside edit mode, apart from the
// demons.
void ZovLinkConstraintsBoolVarI::propagate() {
  for (std::int64_t i = 0; i < bs_.getSize(); ++i) {
    addByVar(bs_[i], cs_[i]);
    fixByConstraint(bs_[i], cs_[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Bounds, ranges and their batches

void ZovLinkGeCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { linkBound<ZovReifyRules::GeCst>({x, a, a, b}); }
// The same constant fills both limits, so each bound rule can read the field it needs.
void ZovLinkLeCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { linkBound<ZovReifyRules::LeCst>({x, a, a, b}); }
void ZovLinkRange(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, ZovKSRIntVarI* b) {
  linkBound<ZovReifyRules::Range>({x, lo, hi, b});
}

template <class Rule>
ZovBatchBoolVarConstraintT<Rule>::ZovBatchBoolVarConstraintT(ZovManagerI* manager)
    : ZovKSRConstraintI(manager),
      xs_(manager->getGeneralAllocator()),
      bs_(manager->getGeneralAllocator()),
      los_(manager->getGeneralAllocator()),
      his_(manager->getGeneralAllocator()) {}

// Four parallel arrays hold one link per index, and entry puts the fields together again in the
// order the rules expect.
template <class Rule>
void ZovBatchBoolVarConstraintT<Rule>::append(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, ZovKSRIntVarI* b) {
  xs_.add(x);
  bs_.add(b);
  los_.add(lo);
  his_.add(hi);
}

template <class Rule>
ZovReifyFields ZovBatchBoolVarConstraintT<Rule>::entry(std::int64_t i) {
  return {xs_[i], los_[i], his_[i], bs_[i]};
}

// Demons are attached for all entries, even where b is already fixed. The rule's watch function
// picks the event that wakes the x side.
template <class Rule>
void ZovBatchBoolVarConstraintT<Rule>::post() {
  for (std::int64_t i = 0; i < bs_.getSize(); ++i) {
    ZovReifyFields f = entry(i);
    attachVarToCt<Rule>(f);
    Rule::watch(f.x, ctToVar<Rule>(f));
  }
}

// Passes b on to x first, then lets x decide b. For >= with lo = 5 and b = 1, x is raised to 5 and
// the second step confirms b.
template <class Rule>
void ZovBatchBoolVarConstraintT<Rule>::propagate() {
  for (std::int64_t i = 0; i < bs_.getSize(); ++i) {
    ZovReifyFields f = entry(i);
    Rule::toExpr(f);
    Rule::toVar(f);
  }
}

template class ZovBatchBoolVarConstraintT<ZovReifyRules::GeCst>;
template class ZovBatchBoolVarConstraintT<ZovReifyRules::LeCst>;
template class ZovBatchBoolVarConstraintT<ZovReifyRules::Range>;

// ---------------------------------------------------------------------------------------------
// Equality and disequality with a constant

template <>
void ZovCstBoolVarConstraintT<ZovReifyRules::EqCst>::post() {
  // If the value is already gone from x, no demon on x is needed, since propagate sets b to 0. At
  // either end of the domain the cheaper range event is enough; in the middle the value can vanish
  // as a hole, which only a domain event shows. For x in 1..9, 1 and 9 use range events and 5 uses
  // domain events.
  attachVarToCt<ZovReifyRules::EqCst>(f_);
  if (!f_.x->isInDomain(f_.lo)) return;
  if (f_.lo == f_.x->getMin())
    f_.x->whenRange(ctToVar<ZovReifyRules::EqCstRangeMin>(f_));
  else if (f_.lo == f_.x->getMax())
    f_.x->whenRange(ctToVar<ZovReifyRules::EqCstRangeMax>(f_));
  else
    f_.x->whenDomain(ctToVar<ZovReifyRules::EqCst>(f_));
}

// Uses domain events wherever the value lies in x. A value already missing needs no demon, because
// propagate sets b to 1.
template <>
void ZovCstBoolVarConstraintT<ZovReifyRules::NeqCst>::post() {
  attachVarToCt<ZovReifyRules::NeqCst>(f_);
  if (f_.x->isInDomain(f_.lo)) f_.x->whenDomain(ctToVar<ZovReifyRules::NeqCst>(f_));
}

template <class Rule>
void ZovCstBoolVarConstraintT<Rule>::propagate() {
  Rule::toExpr(f_);
  Rule::toVar(f_);
}

template class ZovCstBoolVarConstraintT<ZovReifyRules::EqCst>;
template class ZovCstBoolVarConstraintT<ZovReifyRules::NeqCst>;

// The constant goes into both lo and hi, though the equality rules read only lo.
void ZovReifyEqCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) {
  ZovManagerI* m = x->getManager();
  m->add(m->make<ZovEqCstBoolVarConstraintI>(ZovReifyFields{x, a, a, b}));
}

void ZovReifyNeqCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) {
  ZovManagerI* m = x->getManager();
  m->add(m->make<ZovNeqCstBoolVarConstraintI>(ZovReifyFields{x, a, a, b}));
}

// ---------------------------------------------------------------------------------------------
// Equality between variables

using ZovEqMeta_xDemonI = ZovOwnerDemonT<ZovEqMetaConstraint, &ZovEqMetaConstraint::propagateX>;
using ZovEqMeta_yDemonI = ZovOwnerDemonT<ZovEqMetaConstraint, &ZovEqMetaConstraint::propagateY>;

// Both variables are watched for domain changes, because a hole can take away the last common
// value without moving a bound. Fixing b_ runs propagate.
void ZovEqMetaConstraint::post() {
  x_->whenDomain(manager_->make<ZovEqMeta_xDemonI>(this, "ZovEqMeta_xDemon"));
  y_->whenDomain(manager_->make<ZovEqMeta_yDemonI>(this, "ZovEqMeta_yDemon"));
  b_->whenValue(this);
}

// Ranges that don't meet rule out equality. If they meet and both variables are fixed, the values
// must be the same, so no comparison is needed. Otherwise one common value is enough to leave b_
// open.
void ZovEqMetaConstraint::check() {
  if (x_->getMax() < y_->getMin() || y_->getMax() < x_->getMin()) {
    b_->setValue(0);
  } else if (x_->isFixed() && y_->isFixed()) {
    b_->setValue(1);
  } else {
    searchSupport();
  }
}

void ZovEqMetaConstraint::searchSupport() {
  // support_ is only a remembered candidate: it is tested against both domains before use, so an
  // outdated value costs just a new search.
  if (x_->isInDomain(support_) && y_->isInDomain(support_)) return;
  std::int64_t m = std::min(x_->getMax(), y_->getMax());
  // Starts at the first value of x_ that isn't below the minimum of y_, and then each side in turn
  // jumps to its next value at or above the other's. With x_ {1, 3, 7} and y_ {2, 5, 7}: v = 3, w
  // = 5, u = 7, then w = 7 matches and becomes the support.
  std::int64_t v = x_->getMin() < y_->getMin() ? x_->getNextValue(y_->getMin() - 1) : x_->getMin();
  for (;;) {
    std::int64_t w = y_->getNextValue(v - 1);
    if (w == v) {
      support_ = v;
      return;
    }
    // Above m one of the domains has ended. A result below the value asked for is taken to mean
    // that there is no further value. Both end the search with no common value, so b_ becomes 0.
    if (w > m || w < v) break;
    std::int64_t u = x_->getNextValue(w - 1);
    if (u == w) {
      support_ = w;
      return;
    }
    if (u > m || u < w) break;
    v = u;
  }
  b_->setValue(0);
}

// With b_ at 1 the two variables are made equal, and with b_ open only the test for a decision
// runs. Past both returns b_ is 0, and a fixed variable's value is removed from the other.
void ZovEqMetaConstraint::propagate() {
  if (b_->getMin() == 1) {
    ZovPropagateEquality(x_, y_);
    return;
  }
  if (b_->getMax() == 1) {
    check();
    return;
  }
  // Read before x_ is changed. If removing y_'s value is what fixes x_, the two already differ and
  // nothing has to be taken from y_.
  bool xFixed = x_->isFixed();
  std::int64_t xValue = x_->getMin();
  if (y_->isFixed()) x_->removeValue(y_->getValue());
  if (xFixed) y_->removeValue(xValue);
}

// Passes on what one side has lost: holes when equality is required, the fixed value when it is
// forbidden. The check at the end also runs for a fixed b_, so that a contradiction shows up when
// it sets b_ to the other value.
void ZovEqMetaConstraint::propagateSide(ZovKSRIntVarI* from, ZovKSRIntVarI* to) {
  if (b_->getMin() == 1)
    ZovPassHoles(from, to);
  else if (b_->getMax() == 0 && from->isFixed())
    to->removeValue(from->getValue());
  check();
}

// The opposite is the same constraint on 1 - b_, so it needs no propagation of its own.
ZovKSRConstraintI* ZovEqMetaConstraint::makeOpposite() {
  ZovKSRIntVarI* notB = ZovKSRIntExp::subtractedFrom(1, b_)->getIntVar();
  return manager_->make<ZovEqMetaConstraint>(x_, y_, notB);
}

void ZovEqMetaConstraint::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "(" << *x_ << " == " << *y_ << ")";
}

void ZovKSREqConstraint::reifyWith(ZovKSRIntVarI* b) { manager_->add(manager_->make<ZovEqMetaConstraint>(x_, y_, b)); }

// x_ != y_ has truth b exactly when x_ == y_ has truth 1 - b, so the equality constraint serves
// here too.
void ZovKSRNeqConstraint::reifyWith(ZovKSRIntVarI* b) {
  ZovKSRIntVarI* notB = ZovKSRIntExp::subtractedFrom(1, b)->getIntVar();
  manager_->add(manager_->make<ZovEqMetaConstraint>(x_, y_, notB));
}

void ZovRangeI::reifyWith(ZovKSRIntVarI* b) {
  b->setName(getName());
  ZovLinkRange(var(), lo_, hi_, b);
}

// Here the expression carries the truth itself, so b is simply equated with it: expr_ when value_
// is 1, otherwise 1 - expr_, which turns an expr_ of 0 into b = 1.
void ZovEqOneI::reifyWith(ZovKSRIntVarI* b) {
  ZovKSRIntExpI* truth = value_ == 1 ? expr_ : ZovKSRIntExp::subtractedFrom(1, expr_);
  manager_->add(ZovKSREq(b, truth));
}

// ---------------------------------------------------------------------------------------------
// The 0-1 variable of a constraint

void ZovKSRConstraintI::reifyWith(ZovKSRIntVarI* b) {
  b->setName(getName());
  ZovLinkConstraint(b, this);
}

// Tries the cheapest answer first: a posted constraint is the constant 1, one with a posted
// opposite is the constant 0, and a variable made earlier is returned again. If only the opposite
// has one, 1 minus that variable keeps the two complementary without a second link.
ZovKSRIntVarI* ZovKSRConstraintI::getBooleanVar() {
  if (isPosted()) return manager_->getOneIntConst();
  ZovKSRConstraintI* opposite = opposite_;
  if (opposite && opposite->isPosted()) return manager_->getNullIntConst();
  if (truthVar_) return static_cast<ZovKSRIntVarI*>(truthVar_);
  if (opposite && opposite->getTruthVar()) {
    ZovKSRIntVarI* b = ZovKSRIntExp::subtractedFrom(1, opposite->getTruthVar())->getIntVar();
    manager_->saveValue(&truthVar_);
    truthVar_ = b;
    return b;
  }
  auto* b = manager_->make<ZovBinaryVarI>(manager_);
  // The old pointer is saved before it is overwritten, so that backtracking can put it back. The
  // new variable is stored before reifyWith runs, so a request for it during linking finds this b
  // and doesn't make another.
  manager_->saveValue(&truthVar_);
  truthVar_ = b;
  reifyWith(b);
  return b;
}
