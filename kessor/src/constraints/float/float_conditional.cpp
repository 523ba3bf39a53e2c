/*
 * Builds a float expression that equals p where the constraint c holds and q where it does not.
 * The boolean var of c picks the operand: once it is decided, bounds are read from and pushed to
 * that operand alone; until then the result spans both. Control also runs backwards, as a
 * requested range that one operand cannot meet decides the boolean.
 */
#include "zovp/constraints/float/float_conditional.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

ZovKSRFloatConditionalI::ZovKSRFloatConditionalI(ZovKSRConstraintI* c, ZovKSRFloatExpI* p, ZovKSRFloatExpI* q)
    : ZovKSRFloatExpI(p->getManager(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()),
      c_(c),
      b_(c->getBooleanVar()),
      bView_(ZovKSRToFloatExp(b_)),
      p_(p),
      q_(q) {
  p->addDependent(this);
  q->addDependent(this);
  bView_->addDependent(this);
}

void ZovKSRFloatConditionalI::recompute() {
  if (b_->getMin() >= 1) {
    min_ = p_->getMin();
    max_ = p_->getMax();
  } else if (b_->getMax() <= 0) {
    min_ = q_->getMin();
    max_ = q_->getMax();
  } else {
    min_ = std::fmin(p_->getMin(), q_->getMin());
    max_ = std::fmax(p_->getMax(), q_->getMax());
  }
}

void ZovKSRFloatConditionalI::setRangeImpl(double a, double b) {
  if (b_->getMin() >= 1) {
    p_->setRange(a, b);
  } else if (b_->getMax() <= 0) {
    q_->setRange(a, b);
  } else {
    // With p in [1, 2], q in [5, 6] and a request of [4, 9], p is out, so b_ becomes 0 and only q
    // is narrowed.
    bool pOut = p_->getMax() < a || p_->getMin() > b;
    bool qOut = q_->getMax() < a || q_->getMin() > b;
    if (pOut && qOut) manager_->fail();
    if (pOut) {
      b_->setValue(0);
      q_->setRange(a, b);
    } else if (qOut) {
      b_->setValue(1);
      p_->setRange(a, b);
    }
  }
}

void ZovKSRFloatConditionalI::whenRangeImpl(ZovKSRDemonI* demon) {
  p_->whenRange(demon);
  q_->whenRange(demon);
  bView_->whenRange(demon);
}

void ZovKSRFloatConditionalI::display(std::ostream& os) const {
  if (getName()) {
    ZovKSRFloatExpI::display(os);
    return;
  }
  os << "(" << *b_ << " * " << *p_ << " + (1 - " << *b_ << ") * " << *q_ << ")";
}

ZovKSRFloatExpI* ZovKSRFloatConditional(ZovKSRConstraintI* c, ZovKSRFloatExpI* p, ZovKSRFloatExpI* q) {
  // With equal operands the condition cannot matter.
  if (p == q) return p;
  return p->getManager()->make<ZovKSRFloatConditionalI>(c, p, q);
}
