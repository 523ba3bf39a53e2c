// Ranges between two expressions (integer and float) and the integer range turned into a set. The
// values are computed by the model evaluator; these objects hold their bounds.
#pragma once

#include <iosfwd>

#include "kiv/expr_node.h"
#include "kiv/set_expr.h"

// The family of a range: the lower and the upper bound, held with one reference each.
template <class Derived, class Root, class Bound>
class KivRangeExprBase : public KivBinaryNodeI<Derived, Root, Bound, Bound> {
  using Base = KivBinaryNodeI<Derived, Root, Bound, Bound>;

public:
  Bound* getLB() const { return this->left_; }
  Bound* getUB() const { return this->right_; }
  // The copy of the upper bound is asked for first, then that of the lower bound.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<Bound> ub(this->copyRight(env));
    KivOperandRef<Bound> lb(this->copyLeft(env));
    return this->cloneOver(env, lb, ub);
  }
  // "range( " lb ", " ub ") ".
  void display(std::ostream& os) const override {
    KivSetDisplay(os) << "range( " << this->left_ << ", " << this->right_ << ") ";
  }

protected:
  KivRangeExprBase(KivEnvI* env, Bound* lb, Bound* ub) : Base(env, lb, ub) {}
};

class KivIntRangeExprI : public KivRangeExprBase<KivIntRangeExprI, KivIntExprI, KivIntExprI> {
  KIV_SET_EXPR_DECLARE(KivIntRangeExprI)
public:
  KivIntRangeExprI(KivEnvI* env, KivIntExprI* lb, KivIntExprI* ub) : KivRangeExprBase(env, lb, ub) {}
  ~KivIntRangeExprI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumRangeExprI : public KivRangeExprBase<KivNumRangeExprI, KivNumExprI, KivNumExprI> {
  KIV_SET_EXPR_DECLARE(KivNumRangeExprI)
public:
  KivNumRangeExprI(KivEnvI* env, KivNumExprI* lb, KivNumExprI* ub) : KivRangeExprBase(env, lb, ub) {}
  ~KivNumRangeExprI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// An integer range as an explicit set: the bounds of the wrapped range, and the range itself (one
// reference each). Its eval is the range's refusal.
class KivIntRangeAsIntSetExprI : public KivIntRangeExprI {
  KIV_SET_EXPR_DECLARE(KivIntRangeAsIntSetExprI)
public:
  KivIntRangeAsIntSetExprI(KivEnvI* env, KivIntRangeExprI* range);
  ~KivIntRangeAsIntSetExprI() override;
  KivIntRangeExprI* getRange() const { return range_; }
  // A new range-as-set over the copy of the range.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "set( " lb ".." ub ") ".
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivIntRangeExprI> range_;
};

// Handle-level creation in the environment of the lower bound; an empty handle raises KivWrongUsage
// "ASSERT FAILED: accessing KivExtractable through 0 handle".
KivIntExprArg KivIntRangeExpr(const KivIntExprArg& lb, const KivIntExprArg& ub);
// The upper bound as a new constant integer term.
KivIntExprArg KivIntRangeExpr(const KivIntExprArg& lb, KivInt ub);
KivNumExprArg KivNumRangeExpr(const KivNumExprArg& lb, const KivNumExprArg& ub);
