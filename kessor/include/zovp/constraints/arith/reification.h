// Reification: the 0-1 variable of a constraint's truth (ZovKSRConstraintI::getBooleanVar) and its
// links: a generic one for any constraint with an opposite, and specialised ones for equality with a
// constant, bounds, ranges and equality between variables. In edit mode the links of bounds, ranges
// and generic constraints are collected by four shared batch constraints of the manager.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/expr_links.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_var.h"

// Adds the opposite of c (error 40 when c has none) and marks c.
void ZovAddOpposite(ZovKSRConstraintI* c);

// The generic link b == truth of c (the base's reifyWith).
void ZovLinkConstraint(ZovKSRIntVarI* b, ZovKSRConstraintI* c);
// b == (x >= a), b == (x <= a), b == (lo <= x <= hi): batched in edit mode, else linked at once.
void ZovLinkGeCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b);
void ZovLinkLeCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b);
void ZovLinkRange(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, ZovKSRIntVarI* b);
// b == (x == a) and b == (x != a) through a reified constraint added to the manager.
void ZovReifyEqCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b);
void ZovReifyNeqCst(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b);

// One rule per reified comparison: toExpr passes a fixed b on to x, toVar fixes b when x decides it
// (and answers whether it did). Fields: x, the constant(s) lo and hi, b.
namespace ZovReifyRules {
struct EqCst;
struct EqCstRangeMin;
struct EqCstRangeMax;
struct NeqCst;
struct GeCst;
struct LeCst;
struct Range;
}  // namespace ZovReifyRules

struct ZovReifyFields {
  ZovKSRIntVarI* x;
  std::int64_t lo;
  std::int64_t hi;
  ZovKSRIntVarI* b;
};

// Demon on b's value events: b decided, x follows.
template <class Rule>
class ZovFromVarToCtT final : public ZovKSRDemonI {
public:
  explicit ZovFromVarToCtT(const ZovReifyFields& f) : ZovKSRDemonI(f.x->getManager()), f_(f) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovReifyFields f_;
};

// Demon on x's events: once x decides b, b is fixed and the demon stops.
template <class Rule>
class ZovFromCtToVarT final : public ZovKSRDemonI {
public:
  explicit ZovFromCtToVarT(const ZovReifyFields& f) : ZovKSRDemonI(f.x->getManager()), f_(f) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovReifyFields f_;
};

using ZovEqCstFromVarToCtI = ZovFromVarToCtT<ZovReifyRules::EqCst>;
using ZovEqCstFromCtToVarI = ZovFromCtToVarT<ZovReifyRules::EqCst>;
using ZovEqCstFromCtToVarRangeMinI = ZovFromCtToVarT<ZovReifyRules::EqCstRangeMin>;
using ZovEqCstFromCtToVarRangeMaxI = ZovFromCtToVarT<ZovReifyRules::EqCstRangeMax>;
using ZovNeqCstFromVarToCtI = ZovFromVarToCtT<ZovReifyRules::NeqCst>;
using ZovNeqCstFromCtToVarI = ZovFromCtToVarT<ZovReifyRules::NeqCst>;
using ZovGeCstFromVarToCtI = ZovFromVarToCtT<ZovReifyRules::GeCst>;
using ZovGeCstFromCtToVarI = ZovFromCtToVarT<ZovReifyRules::GeCst>;
using ZovLeCstFromVarToCtI = ZovFromVarToCtT<ZovReifyRules::LeCst>;
using ZovLeCstFromCtToVarI = ZovFromCtToVarT<ZovReifyRules::LeCst>;
using ZovRangeFromVarToCtI = ZovFromVarToCtT<ZovReifyRules::Range>;
using ZovRangeFromCtToVarI = ZovFromCtToVarT<ZovReifyRules::Range>;

// The generic link's demons: b fixed adds c or its opposite; c decided fixes b.
class ZovFromVarToCtI final : public ZovKSRDemonI {
public:
  ZovFromVarToCtI(ZovKSRConstraintI* c, ZovKSRIntVarI* b) : ZovKSRDemonI(c->getManager()), c_(c), b_(b) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRConstraintI* c_;
  ZovKSRIntVarI* b_;
};

class ZovFromCtToVarI final : public ZovKSRDemonI {
public:
  ZovFromCtToVarI(ZovKSRConstraintI* c, ZovKSRIntVarI* b) : ZovKSRDemonI(c->getManager()), c_(c), b_(b) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRConstraintI* c_;
  ZovKSRIntVarI* b_;
};

// b == (x == a) and b == (x != a).
template <class Rule>
class ZovCstBoolVarConstraintT final : public ZovKSRConstraintI {
public:
  explicit ZovCstBoolVarConstraintT(const ZovReifyFields& f) : ZovKSRConstraintI(f.x->getManager()), f_(f) {}
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovCstBoolVarConstraintT>(); }

private:
  ZovReifyFields f_;
};
using ZovEqCstBoolVarConstraintI = ZovCstBoolVarConstraintT<ZovReifyRules::EqCst>;
using ZovNeqCstBoolVarConstraintI = ZovCstBoolVarConstraintT<ZovReifyRules::NeqCst>;

// b == (x == y) on two variables, with a remembered common value (support) that saves searches.
class ZovEqMetaConstraint final : public ZovKSRConstraintI {
public:
  ZovEqMetaConstraint(ZovKSRIntVarI* x, ZovKSRIntVarI* y, ZovKSRIntVarI* b)
      : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), b_(b), support_(0) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override { return b_->getMax() == 0; }
  ZovKSRConstraintI* makeOpposite() override;
  void metaPostDemon(ZovKSRDemonI* demon) override { b_->whenValue(demon); }
  bool isImmediate() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovEqMetaConstraint>(); }
  void display(std::ostream& os) const override;
  void propagateX() { propagateSide(x_, y_); }
  void propagateY() { propagateSide(y_, x_); }
  std::int64_t getSupport() const { return support_; }

private:
  void propagateSide(ZovKSRIntVarI* from, ZovKSRIntVarI* to);
  // Fixes b when the bounds decide, else looks for a common value.
  void check();
  void searchSupport();
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  ZovKSRIntVarI* b_;
  std::int64_t support_;
};

// A shared batch of links collected in edit mode; Rule is one of the reified comparisons, or the
// generic link (BatchOfConstraints).
template <class Rule>
class ZovBatchBoolVarConstraintT final : public ZovKSRConstraintI {
public:
  explicit ZovBatchBoolVarConstraintT(ZovManagerI* manager);
  void append(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, ZovKSRIntVarI* b);
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovBatchBoolVarConstraintT>(); }
  std::int64_t getCount() const { return bs_.getSize(); }

private:
  ZovReifyFields entry(std::int64_t i);
  KivKSRDoublingArray<ZovKSRIntVarI*> xs_;
  KivKSRDoublingArray<ZovKSRIntVarI*> bs_;
  KivKSRDoublingArray<std::int64_t> los_;
  KivKSRDoublingArray<std::int64_t> his_;
};
using ZovGeCstBoolVarConstraintI = ZovBatchBoolVarConstraintT<ZovReifyRules::GeCst>;
using ZovLeCstBoolVarConstraintI = ZovBatchBoolVarConstraintT<ZovReifyRules::LeCst>;
using ZovRangeBoolVarConstraintI = ZovBatchBoolVarConstraintT<ZovReifyRules::Range>;

// The generic batch: b_i == truth of c_i.
class ZovLinkConstraintsBoolVarI final : public ZovKSRConstraintI {
public:
  explicit ZovLinkConstraintsBoolVarI(ZovManagerI* manager);
  void append(ZovKSRIntVarI* b, ZovKSRConstraintI* c);
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovLinkConstraintsBoolVarI>(); }
  std::int64_t getCount() const { return bs_.getSize(); }

private:
  KivKSRDoublingArray<ZovKSRIntVarI*> bs_;
  KivKSRDoublingArray<ZovKSRConstraintI*> cs_;
};
