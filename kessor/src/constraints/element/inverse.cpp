/*
 * Keeps two arrays of variables inverse to each other: variable i of one side takes the value j
 * exactly when variable j of the other takes i. The first run filters both sides in full; later, a
 * demon for each variable that was open at posting passes on what that variable lost.
 */
#include "zovp/constraints/element/inverse.h"

#include <ostream>

#include "constraints/domain_walk.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

namespace {

class ZovKSRInverseDemonI final : public ZovKSRDemonI {
public:
  ZovKSRInverseDemonI(ZovKSRInverseCstI* owner, int side, std::int64_t index)
      : ZovKSRDemonI(owner->getManager(), owner), side_(side), index_(index) {}
  void propagate() override { static_cast<ZovKSRInverseCstI*>(data_)->propagateSide(side_, index_); }
  void display(std::ostream& os) const override {
    static const char* const texts[2] = {"ZovKSRInverseCstI_fVarDomain", "ZovKSRInverseCstI_invfVarDomain"};
    os << (getName() ? getName() : texts[side_]);
  }

private:
  int side_;
  std::int64_t index_;
};

ZovKSRIntVarI* at(const ZovKSRIntVarArray& a, std::int64_t i) { return a[i]->getIntVar(); }

}  // namespace

ZovKSRInverseCstI::ZovKSRInverseCstI(ZovKSRIntVarArray f, ZovKSRIntVarArray invf)
    : ZovKSRConstraintI(f.getManager()), sides_{f.copy(), invf.copy()} {}

// Fixed variables get no demon: they cannot change any more, and propagate applies their values.
void ZovKSRInverseCstI::post() {
  for (int side = 0; side < 2; ++side)
    for (std::int64_t i = 0; i < sides_[side].getSize(); ++i)
      if (!at(sides_[side], i)->isFixed())
        at(sides_[side], i)->whenDomain(manager_->make<ZovKSRInverseDemonI>(this, side, i));
}

void ZovKSRInverseCstI::propagate() {
  // Both sides are cut first because the loops below use values as positions in the other array.
  for (int side = 0; side < 2; ++side)
    for (ZovKSRIntExpI* x : sides_[side]) x->setRange(0, sides_[1 - side].getSize() - 1);
  for (int side = 0; side < 2; ++side) {
    const ZovKSRIntVarArray& other = sides_[1 - side];
    for (std::int64_t i = 0; i < sides_[side].getSize(); ++i) {
      ZovKSRIntVarI* x = at(sides_[side], i);
      if (x->isFixed()) {
        at(other, x->getValue())->setValue(i);
        continue;
      }
      ZovWalkDomain(x, [&](std::int64_t j) {
        if (!at(other, j)->isInDomain(i)) x->removeValue(j);
        return true;
      });
    }
  }
}

// When f[2] loses 5, invf[5] loses 2, and likewise from the other side.
void ZovKSRInverseCstI::propagateSide(int side, std::int64_t i) {
  ZovKSRIntVarI* x = at(sides_[side], i);
  const ZovKSRIntVarArray& other = sides_[1 - side];
  std::int64_t m = other.getSize();
  if (x->isFixed() && x->getValue() >= 0 && x->getValue() < m) at(other, x->getValue())->setValue(i);
  // The lost values may then include some that are no position of the other array, so each
  // position is tested instead of walking the delta.
  if (x->getPreviousMin() < 0 || x->getPreviousMax() > m - 1) {
    for (std::int64_t j = 0; j < m; ++j)
      if (!x->isInDomain(j)) at(other, j)->removeValue(i);
    return;
  }
  ZovKSRIntVarDeltaIterator removed(x);
  for (std::int64_t j; removed.next(j);) at(other, j)->removeValue(i);
}

ZovKSRConstraintI* ZovKSRMakeInverse(ZovKSRIntVarArray f, ZovKSRIntVarArray invf) {
  return f.getManager()->make<ZovKSRInverseCstI>(f, invf);
}
