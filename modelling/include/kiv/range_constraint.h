// Ranges: the constraint lb <= expression <= ub over one numeric linear expression (either bound
// may be infinite). The constructor moves the expression's constant into the finite bounds.
// Bounds, single coefficients and the expression can be changed afterwards; each change is
// announced to the attached algorithms as a change record.
#pragma once

#include <iosfwd>
#include <optional>

#include "kiv/array_handles.h"
#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/operand_ref.h"
#include "kiv/types.h"

class KivNumLinTermI;
class KivNumVarI;

class KivRangeI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivRangeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A range over a new constant expression 0 (no normalisation).
  KivRangeI(KivEnvI* env, KivNum lb, KivNum ub, const char* name = nullptr);
  // The normalising constructor: the expression's constant moves into the finite bounds.
  KivRangeI(KivEnvI* env, KivNum lb, KivNumExprI* expr, KivNum ub, const char* name = nullptr);
  // Releases the range's reference on its expression.
  ~KivRangeI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  // 1.0 when lb <= value <= ub (no tolerance; NaN gives 0.0).
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool isRange() const override;

  KivNum getLB() const { return lb_; }
  KivNum getUB() const { return ub_; }
  // The bound as an exact integer where it is known: one within +-(2^53-1), or one beyond them that
  // the constructor moved an integer constant out of (x + L + 2 == 0 is x == -2^53 - 1, whose double
  // is rounded onto -2^53); none for any other bound beyond them, which may have been rounded.
  std::optional<KivInt> getIntegerLB() const { return integerLB_; }
  std::optional<KivInt> getIntegerUB() const { return integerUB_; }
  // Whether the bound is known to be an exact integer that its double holds (4 x - L > 0 is
  // 4 x >= 2^53, exact; 2^53 + 1 is not).
  bool hasExactLB() const { return holds(lb_, integerLB_); }
  bool hasExactUB() const { return holds(ub_, integerUB_); }
  // The bounds widened to the double beside the exact difference where moving a fractional
  // constant out of the expression, or folding that constant before, rounded them inward, so that
  // they hold every value of the expression as written: 1 <= 0.1 - f <= 1 is -f == 0.9, and the
  // double 0.9 lies above 1 - 0.1; 1 - (0.1 - f) == 0 is f == -0.9 for the same reason. Engines
  // that round outward read these.
  KivNum getOuterLB() const;
  KivNum getOuterUB() const;
  KivNumLinTermI* getExpr() const { return expr_; }
  // Store the bound and announce KivSetRangeBounds (nothing when it is unchanged).
  void setLB(KivNum lb);
  void setUB(KivNum ub);
  // Store ub - moved, where moved is the constant the constructor moved out of the expression and
  // movedError what folding it rounded away, as setUB does, remembering how the difference was
  // rounded (c <= e <= u).
  void setUB(KivNum ub, KivNum moved, KivNum movedError);
  // The finite bounds as written were the stored ones plus these errors (constants folded with
  // rounding, as f == 0.1 + 0.2 is): the outer bounds hold them. No record.
  void keepBoundErrors(KivNum lbError, KivNum ubError);
  // Changes one coefficient (copy on write) and announces KivSetRangeCoef.
  void setLinearCoef(KivNumVarI* var, KivNum coef);
  // Replaces the expression (its constant is not moved) and announces KivSetRangeExpr.
  void setExpr(KivNumExprI* expr);
  // Direct writes used by the range-array setters (no record).
  void storeLB(KivNum lb);
  void storeUB(KivNum ub);

private:
  // The normalising constructor once the exact constant of an integer linear expression is read
  // (none for any other expression): the linear form is made after the read, which may end it.
  KivRangeI(KivEnvI* env, KivNum lb, std::optional<KivInt> intConstant, KivNumExprI* expr, KivNum ub, const char* name);
  // Takes the linear form over (its reference is the range's), then normalises: the constant (the
  // exact integer one when given) moves into the finite bounds. A bound given with its integer is
  // that integer also beyond +-(2^53-1) (a copy's bound that the original moved exactly).
  KivRangeI(KivEnvI* env, KivNum lb, KivOperandRef<KivNumLinTermI>&& term, KivNum ub, const char* name,
            std::optional<KivInt> intConstant, std::optional<KivInt> lbInteger, std::optional<KivInt> ubInteger);
  static bool holds(KivNum bound, const std::optional<KivInt>& integer) {
    return integer && static_cast<__int128>(bound) == *integer;
  }

  KivNumLinTermI* expr_;
  KivNum lb_;
  KivNum ub_;
  std::optional<KivInt> integerLB_;
  std::optional<KivInt> integerUB_;
  // The bound as written, less the constant moved out as written, minus the stored double: 0 where
  // they agree; for a stored bound rounded to an infinity, only its sign counts.
  KivNum lbResidual_ = 0.0;
  KivNum ubResidual_ = 0.0;
};

class KivRange : public KivConstraint {
public:
  KivRange(KivRangeI* impl = nullptr) : KivConstraint(impl) {}
  KivRange(const KivEnv& env, KivNum lb, const KivNumExprArg& expr, KivNum ub, const char* name = nullptr);
  KivRange(const KivEnv& env, KivNum lb, KivNum ub, const char* name = nullptr);
  KivRangeI* getImpl() const { return static_cast<KivRangeI*>(impl_); }

  // Each raises KivEmptyHandleException on an empty handle.
  KivNum getLB() const;
  KivNum getUB() const;
  KivNumExprArg getExpr() const;
  void setLB(KivNum lb) const;
  void setUB(KivNum ub) const;
  void setLinearCoef(const KivNumExprArg& var, KivNum coef) const;
  void setExpr(const KivNumExprArg& expr) const;
};

// Array of ranges; empty elements are skipped by the bound setters.
class KivRangeArray : public KivExtractableArray {
public:
  KivRangeArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivRangeArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  KivRange operator[](KivInt i) const { return KivRange(static_cast<KivRangeI*>(getPointer(i))); }
  // New bounds for every element, announced by one record. An empty bound array raises
  // KivEmptyHandleException "Using empty handle."; one shorter than the range array raises
  // KivArrayError; nothing changes then.
  void setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const;
  void setLBs(const KivNumArray& lbs) const;
  void setUBs(const KivNumArray& ubs) const;
};

// ---- change records ---------------------------------------------------------------------------------

class KivSetRangeBounds : public KivChange {
  KIV_RTTI_DECLARE(KivSetRangeBounds)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeBounds(KivRangeI* range, KivNum lb, KivNum ub) : range_(range), lb_(lb), ub_(ub) {}
  ~KivSetRangeBounds() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return range_; }
  KivRangeI* getRange() const { return range_; }
  KivNum getLB() const { return lb_; }
  KivNum getUB() const { return ub_; }

private:
  KivRangeI* range_;
  KivNum lb_;
  KivNum ub_;
};

class KivSetRangeCoef : public KivChange {
  KIV_RTTI_DECLARE(KivSetRangeCoef)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeCoef(KivRangeI* range, KivNumVarI* var, KivNum coef, KivNum previous)
      : range_(range), var_(var), coef_(coef), previous_(previous) {}
  ~KivSetRangeCoef() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return range_; }
  KivRangeI* getRange() const { return range_; }
  KivNumVarI* getVar() const { return var_; }
  KivNum getCoef() const { return coef_; }
  KivNum getPreviousCoef() const { return previous_; }

private:
  KivRangeI* range_;
  KivNumVarI* var_;
  KivNum coef_;
  KivNum previous_;
};

class KivSetRangeExpr : public KivChange {
  KIV_RTTI_DECLARE(KivSetRangeExpr)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeExpr(KivRangeI* range, KivNumExprI* previous, KivNumExprI* expr)
      : range_(range), previous_(previous), expr_(expr) {}
  ~KivSetRangeExpr() override;
  // The receiver's remove step with the previous expression, then its add step with the new one.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return range_; }
  KivRangeI* getRange() const { return range_; }
  KivNumExprI* getPreviousExpr() const { return previous_; }
  KivNumExprI* getExpr() const { return expr_; }

private:
  KivRangeI* range_;
  KivNumExprI* previous_;
  KivNumExprI* expr_;
};

// Base of the records about a whole range array.
class KivRangeArrayChange : public KivChange {
public:
  explicit KivRangeArrayChange(KivArrayI* ranges) : ranges_(ranges) {}
  bool isArrayScoped() const override;
  KivExtractableArray getChangedExtractableArray() const override { return KivExtractableArray(ranges_); }
  KivArrayI* getRangeArray() const { return ranges_; }

protected:
  KivArrayI* ranges_;
};

class KivSetRangeArrayBounds : public KivRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetRangeArrayBounds)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeArrayBounds(KivArrayI* ranges, const KivNumArray& lbs, const KivNumArray& ubs)
      : KivRangeArrayChange(ranges), lbs_(lbs), ubs_(ubs) {}
  ~KivSetRangeArrayBounds() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getLBs() const { return lbs_; }
  const KivNumArray& getUBs() const { return ubs_; }

private:
  KivNumArray lbs_;
  KivNumArray ubs_;
};

class KivSetRangeArrayLbs : public KivRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetRangeArrayLbs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeArrayLbs(KivArrayI* ranges, const KivNumArray& lbs) : KivRangeArrayChange(ranges), lbs_(lbs) {}
  ~KivSetRangeArrayLbs() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getLBs() const { return lbs_; }

private:
  KivNumArray lbs_;
};

class KivSetRangeArrayUbs : public KivRangeArrayChange {
  KIV_RTTI_DECLARE(KivSetRangeArrayUbs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeArrayUbs(KivArrayI* ranges, const KivNumArray& ubs) : KivRangeArrayChange(ranges), ubs_(ubs) {}
  ~KivSetRangeArrayUbs() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  const KivNumArray& getUBs() const { return ubs_; }

private:
  KivNumArray ubs_;
};
