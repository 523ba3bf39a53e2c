// Comparison constraints on integer expressions: equality, disequality, bounds and ranges with a
// constant, x <= y + k, equality of two-valued variables and equal-or-escape, with their makers.
// The makers fold fixed operands, answer the shared true or false constraint when the bounds already
// decide, and reuse an identical constraint recorded in the manager's constraint table.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_var.h"

// A demon that runs one routine of the constraint it belongs to (its data word).
template <class Owner, void (Owner::*Run)()>
class ZovOwnerDemonT final : public ZovKSRDemonI {
public:
  ZovOwnerDemonT(Owner* owner, const char* text) : ZovKSRDemonI(owner->getManager(), owner), text_(text) {}
  void propagate() override { (static_cast<Owner*>(data_)->*Run)(); }
  void display(std::ostream& os) const override;

private:
  const char* text_;
};

// Two variables; the table key and the identity test accept them in either order.
class ZovKSRPairConstraintI : public ZovKSRConstraintI {
public:
  ZovKSRPairConstraintI(ZovKSRIntVarI* x, ZovKSRIntVarI* y) : ZovKSRConstraintI(x->getManager()), x_(x), y_(y) {}
  bool represents(const void* key) const override;
  bool isSameAs(const ZovKSRConstraintI* other) const override;
  std::uint64_t getHashCode() const override;
  ZovKSRIntVarI* getX() const { return x_; }
  ZovKSRIntVarI* getY() const { return y_; }

protected:
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
};

// x == y: domains exchanged at the first propagation while the receiver has fewer than 4,096
// values, then holes passed on by one demon per side.
class ZovKSREqConstraint final : public ZovKSRPairConstraintI {
public:
  static constexpr std::int64_t DomainExchangeLimit = 4096;
  using ZovKSRPairConstraintI::ZovKSRPairConstraintI;
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSREqConstraint>(); }
  void reifyWith(ZovKSRIntVarI* b) override;
  bool getLinearRow(ZovLinearRow& row) const override;
  void propagateX();
  void propagateY();
};

// Bounds both ways, then whole domains while the receiver is small: the first propagation of an
// equality (shared with the reified equality).
void ZovPropagateEquality(ZovKSRIntVarI* x, ZovKSRIntVarI* y);
// The receiver loses the holes that the source got in the current propagation, within its bounds.
void ZovPassHoles(ZovKSRIntVarI* from, ZovKSRIntVarI* to);

// x != y: the constraint itself waits for either variable to be fixed (no demon objects).
class ZovKSRNeqConstraint final : public ZovKSRPairConstraintI {
public:
  using ZovKSRPairConstraintI::ZovKSRPairConstraintI;
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  bool isImmediate() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRNeqConstraint>(); }
  void reifyWith(ZovKSRIntVarI* b) override;
};

// x == y with at most two values each (bounds reasoning is then exact), and its opposite.
class ZovKSREqRangeConstraint final : public ZovKSRPairConstraintI {
public:
  using ZovKSRPairConstraintI::ZovKSRPairConstraintI;
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSREqRangeConstraint>(); }
};

class ZovKSRNeqRangeConstraint final : public ZovKSRPairConstraintI {
public:
  using ZovKSRPairConstraintI::ZovKSRPairConstraintI;
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRNeqRangeConstraint>(); }
};

// x op a on a variable x; constantFirst only chooses the display form. Op gives the propagation,
// the falsity test, the events of the status, the opposite and the text.
template <class Op>
class ZovCstCompareT final : public ZovKSRUnaryConstraintI {
public:
  ZovCstCompareT(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst = 0)
      : ZovKSRUnaryConstraintI(x), a_(a), constantFirst_(constantFirst) {}
  void post() override { var()->whenRange(this); }
  void propagate() override { Op::propagate(var(), a_); }
  bool isFalse() const override { return Op::isFalse(var(), a_); }
  void metaPostDemon(ZovKSRDemonI* demon) override { Op::watch(var(), demon); }
  ZovKSRConstraintI* makeOpposite() override { return Op::opposite(var(), a_, constantFirst_); }
  bool isImmediate() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovCstCompareT>(); }
  bool represents(const void* key) const override;
  bool isSameAs(const ZovKSRConstraintI* other) const override;
  std::uint64_t getHashCode() const override;
  void display(std::ostream& os) const override;
  void reifyWith(ZovKSRIntVarI* b) override;
  ZovKSRIntVarI* makeBooleanExpr() override;
  void describe(ZovConstraintDescriptor& record) override;
  void recordDecision() override;
  ZovKSRIntVarI* var() const { return static_cast<ZovKSRIntVarI*>(expr_); }
  std::int64_t getConstant() const { return a_; }
  bool isConstantFirst() const { return constantFirst_ != 0; }

private:
  std::int64_t a_;
  std::int64_t constantFirst_;
};

namespace ZovCompareOps {
struct EqCst;
struct NeqCst;
struct LeCst;
struct GeCst;
}  // namespace ZovCompareOps

using ZovKSREqCstConstraint = ZovCstCompareT<ZovCompareOps::EqCst>;
using ZovKSRNeqCstConstraint = ZovCstCompareT<ZovCompareOps::NeqCst>;
using ZovKSRLeCstConstraint = ZovCstCompareT<ZovCompareOps::LeCst>;
using ZovKSRGeCstConstraint = ZovCstCompareT<ZovCompareOps::GeCst>;
// Instantiated once, in comparisons.cpp.
extern template class ZovCstCompareT<ZovCompareOps::EqCst>;
extern template class ZovCstCompareT<ZovCompareOps::NeqCst>;
extern template class ZovCstCompareT<ZovCompareOps::LeCst>;
extern template class ZovCstCompareT<ZovCompareOps::GeCst>;

// lo <= x <= hi.
class ZovRangeI final : public ZovKSRUnaryConstraintI {
public:
  ZovRangeI(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi) : ZovKSRUnaryConstraintI(x), lo_(lo), hi_(hi) {}
  void post() override { var()->whenRange(this); }
  void propagate() override { var()->setRange(lo_, hi_); }
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override { var()->whenDomain(demon); }
  ZovKSRConstraintI* makeOpposite() override;
  bool isImmediate() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovRangeI>(); }
  void display(std::ostream& os) const override;
  void reifyWith(ZovKSRIntVarI* b) override;
  ZovKSRIntVarI* var() const { return static_cast<ZovKSRIntVarI*>(expr_); }

private:
  std::int64_t lo_;
  std::int64_t hi_;
};

// x < lo or x > hi.
class ZovNotRangeI final : public ZovKSRConstraintI {
public:
  ZovNotRangeI(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi)
      : ZovKSRConstraintI(x->getManager()), x_(x), lo_(lo), hi_(hi) {}
  void post() override {}
  void propagate() override { x_->removeRange(lo_, hi_); }
  bool isFalse() const override { return x_->getMin() >= lo_ && x_->getMax() <= hi_; }
  void metaPostDemon(ZovKSRDemonI* demon) override { x_->whenRange(demon); }
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovNotRangeI>(); }
  void display(std::ostream& os) const override;

private:
  ZovKSRIntVarI* x_;
  std::int64_t lo_;
  std::int64_t hi_;
};

// x <= y + k; reversed only chooses the display form.
class ZovKSRLeOffsetI final : public ZovKSRConstraintI {
public:
  ZovKSRLeOffsetI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, std::int64_t k, std::int64_t reversed)
      : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), k_(k), reversed_(reversed) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isImmediate() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRLeOffsetI>(); }
  bool getLinearRow(ZovLinearRow& row) const override;
  bool represents(const void* key) const override;
  bool isSameAs(const ZovKSRConstraintI* other) const override;
  std::uint64_t getHashCode() const override;
  void display(std::ostream& os) const override;

private:
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  std::int64_t k_;
  std::int64_t reversed_;
};

// x == y or y == e; hands over to a plain equality once e leaves y's domain.
class ZovKSREqOrEscapeConstraint final : public ZovKSRConstraintI {
public:
  ZovKSREqOrEscapeConstraint(ZovKSRIntVarI* x, ZovKSRIntVarI* y, std::int64_t e);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSREqOrEscapeConstraint>(); }
  void propagateX();
  void propagateY();

private:
  // Stops the demons (or the constraint) and adds x == y.
  void handOver();
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  std::int64_t e_;
  ZovKSRDemonI** demons_;
};

using ZovKSREq_xDemonI = ZovOwnerDemonT<ZovKSREqConstraint, &ZovKSREqConstraint::propagateX>;
using ZovKSREq_yDemonI = ZovOwnerDemonT<ZovKSREqConstraint, &ZovKSREqConstraint::propagateY>;
using ZovKSREqOrEscape_xDemonI = ZovOwnerDemonT<ZovKSREqOrEscapeConstraint, &ZovKSREqOrEscapeConstraint::propagateX>;
using ZovKSREqOrEscape_yDemonI = ZovOwnerDemonT<ZovKSREqOrEscapeConstraint, &ZovKSREqOrEscapeConstraint::propagateY>;

template <class Owner, void (Owner::*Run)()>
void ZovOwnerDemonT<Owner, Run>::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << text_;
}

// up(a) and down(a): a ± 1, saturating at the engine's infinities.
std::int64_t ZovSatUp(std::int64_t a);
std::int64_t ZovSatDown(std::int64_t a);

// Makers.
ZovKSRConstraintI* ZovKSREq(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRConstraintI* ZovKSREqCst(ZovKSRIntExpI* x, std::int64_t a);
inline ZovKSRConstraintI* ZovKSREqCst(std::int64_t a, ZovKSRIntExpI* x) { return ZovKSREqCst(x, a); }
ZovKSRConstraintI* ZovKSRNeq(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRConstraintI* ZovKSRNeqCst(ZovKSRIntExpI* x, std::int64_t a);
inline ZovKSRConstraintI* ZovKSRNeqCst(std::int64_t a, ZovKSRIntExpI* x) { return ZovKSRNeqCst(x, a); }
ZovKSRConstraintI* ZovKSRLe(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRConstraintI* ZovKSRGe(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRConstraintI* ZovKSRGt(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
inline ZovKSRConstraintI* ZovKSRLt(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return ZovKSRGt(y, x); }
// v > y and x > v with v a value, also at an end of the range (no y lies below -L, no x above L),
// where the constant makers below saturate as for an infinity.
ZovKSRConstraintI* ZovKSRGtValue(std::int64_t v, ZovKSRIntExpI* y);
ZovKSRConstraintI* ZovKSRGtValue(ZovKSRIntExpI* x, std::int64_t v);
ZovKSRConstraintI* ZovKSRLeCst(ZovKSRIntExpI* x, std::int64_t a);
ZovKSRConstraintI* ZovKSRLeCst(std::int64_t a, ZovKSRIntExpI* x);
ZovKSRConstraintI* ZovKSRGeCst(ZovKSRIntExpI* x, std::int64_t a);
ZovKSRConstraintI* ZovKSRGeCst(std::int64_t a, ZovKSRIntExpI* x);
inline ZovKSRConstraintI* ZovKSRGtCst(ZovKSRIntExpI* x, std::int64_t a) { return ZovKSRGeCst(x, ZovSatUp(a)); }
inline ZovKSRConstraintI* ZovKSRGtCst(std::int64_t a, ZovKSRIntExpI* x) { return ZovKSRGeCst(ZovSatDown(a), x); }
inline ZovKSRConstraintI* ZovKSRLtCst(ZovKSRIntExpI* x, std::int64_t a) { return ZovKSRLeCst(x, ZovSatDown(a)); }
inline ZovKSRConstraintI* ZovKSRLtCst(std::int64_t a, ZovKSRIntExpI* x) { return ZovKSRLeCst(ZovSatUp(a), x); }
ZovKSRConstraintI* ZovKSRRange(ZovKSRIntExpI* x, std::int64_t lo, std::int64_t hi);
ZovKSRConstraintI* ZovKSRNotRange(ZovKSRIntExpI* x, std::int64_t lo, std::int64_t hi);
ZovKSRConstraintI* ZovKSREqOrEscape(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t e);

// A new variable over v's bounds, named like it, tied to v by an equality added to the manager.
ZovKSRIntVarI* ZovKSRTiedCopy(ZovKSRIntVarI* v);
// v when it has a domain of its own or is fixed, else its tied copy. Constraints that follow the
// removed values of their variables take views (k·x, x·x ...) through such a copy: a change made
// through another view of the same variable would otherwise hand them the same values twice.
ZovKSRIntVarI* ZovKSROwnDomainVar(ZovKSRIntVarI* v);
