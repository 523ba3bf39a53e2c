// The node classes of the linearizer.
#pragma once

#include <cstdint>

#include "zovp/sched/lp/linearizer.h"

using ZovsLinContext = ZovsLinearizerContextI;

// In a body that keeps these parameter names, they hide TermI::constant and TermI::column, the
// cached result, so an assignment there goes to the caller's outputs.
#define ZOVS_LIN_LINEARIZE void linearize(ZovsLinContext* context, double& constant, const void*& column) override
#define ZOVS_LIN_BOUNDS     \
  double getMin() override; \
  double getMax() override
// Marking runs both ways: needs for a lower or upper side go from a node down to its operands,
// features come up from the operands.
#define ZOVS_LIN_MARKING           \
  void requireLower() override;    \
  void requireUpper() override;    \
  void computeFeatures() override; \
  void propagateRequirements() override

// Both monotone bits hold at once, since a constant neither rises nor falls. computeFeatures()
// stays the empty one of TermI, so a constant sets no feature bit.
class ZovsLinearizerI::ConstExpI : public TermI {
public:
  explicit ConstExpI(double v) : value(v) { flags = NonDecreasing | NonIncreasing; }
  ZOVS_LIN_LINEARIZE;
  double getMin() override { return value; }
  double getMax() override { return value; }
  void propagateRequirements() override {}
  double value;
};

// orUnbound() puts this node in place of a null operand. Its bounds are its own two fields, not
// those of an engine expression.
class ZovsLinearizerI::UnboundExpI : public TermI {
public:
  UnboundExpI();
  ZOVS_LIN_LINEARIZE;
  double getMin() override { return lower; }
  double getMax() override { return upper; }
  void computeFeatures() override { flags |= FeatureNonTemporal; }
  void propagateRequirements() override {}
  double lower;
  double upper;
};

class ZovsLinearizerI::IntExpI : public TermI {
public:
  // Both monotone bits are set as for a constant, so this leaf rules out neither direction;
  // InvolvesNonTemporal is what tells the two apart.
  explicit IntExpI(ZovKSRIntExpI* e) : expr(e) { flags = NonDecreasing | NonIncreasing | InvolvesNonTemporal; }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  void computeFeatures() override { flags |= FeatureNonTemporal; }
  void propagateRequirements() override {}
  ZovKSRIntExpI* expr;
};

class ZovsLinearizerI::FloatExpI : public TermI {
public:
  explicit FloatExpI(ZovKSRFloatExpI* e) : expr(e) { flags = NonDecreasing | NonIncreasing | InvolvesNonTemporal; }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  void computeFeatures() override { flags |= FeatureNonTemporal; }
  void propagateRequirements() override {}
  ZovKSRFloatExpI* expr;
};

// Start, end or length of an interval, with the value it takes when the interval is absent.
class ZovsLinearizerI::StartExpI : public TermI {
public:
  StartExpI(ZovsIntervalVarI* x, double v) : interval(x), absentValue(v) { flags = NonDecreasing; }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  // MayIncrease lies outside FeatureBits (0x1f000): copying an operand's bits through that mask
  // carries FeatureTime but not the direction, which an operator may reverse.
  void computeFeatures() override { flags |= MayIncrease | FeatureTime; }
  void propagateRequirements() override {}
  // 0 start, 1 end, 2 length.
  virtual int attribute() const { return 0; }
  ZovsIntervalVarI* interval;
  double absentValue;
};

// Linearization, bounds and features are inherited from StartExpI, where attribute() is what
// distinguishes an end from a start.
class ZovsLinearizerI::EndExpI : public StartExpI {
public:
  using StartExpI::StartExpI;
  int attribute() const override { return 1; }
};

class ZovsLinearizerI::LengthExpI : public StartExpI {
public:
  // The |= keeps the NonDecreasing bit set by the base constructor: 0x1 | 0x4 = 0x5.
  LengthExpI(ZovsIntervalVarI* x, double v) : StartExpI(x, v) { flags |= InvolvesLength; }
  // Replaces the StartExpI version without calling it, so a length does not carry FeatureTime.
  void computeFeatures() override { flags |= MayIncrease | FeatureLength; }
  int attribute() const override { return 2; }
};

class ZovsLinearizerI::OverlapLengthExpI : public TermI {
public:
  explicit OverlapLengthExpI(ZovsOverlapLengthExpI* e) : expr(e) { flags = NonDecreasing | InvolvesLength; }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  // Sets both directions, where a start or a length sets MayIncrease alone.
  void computeFeatures() override { flags |= MayDecrease | MayIncrease | FeatureLength | FeatureTime; }
  void propagateRequirements() override {}
  double getValueAtAbsentDefaults(ZovsLinContext* context);
  const void* getJointPresence(ZovsLinContext* context, bool& single);
  const void* relaxCases(ZovsLinContext* context, const void* presence);
  ZovsOverlapLengthExpI* expr;
};

class ZovsLinearizerI::IntervalVarEvalI : public TermI {
public:
  explicit IntervalVarEvalI(ZovsIntervalFloatEvalRootExpI* e);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  // Sets the first-pass bit whichever pass is running; lowerNeeded() reads that bit only while
  // FirstPass is set.
  void requireLower() override { flags |= LowerFirst; }
  void requireUpper() override { flags |= UpperFirst; }
  void computeFeatures() override;
  void propagateRequirements() override {}
  virtual double getAbsentValue(ZovsLinContext* context);
  virtual const void* getArgumentKey(ZovsLinContext* context);
  virtual int attribute() const { return 0; }
  ZovsIntervalFloatEvalRootExpI* expr;
  // The last segment found, -1 before the first search.
  std::int64_t cursor = -1;
  // Not const, because the segment found is remembered in cursor between calls.
  std::int64_t findSegment(double p);
};

class ZovsLinearizerI::StartEvalI : public IntervalVarEvalI {
public:
  using IntervalVarEvalI::IntervalVarEvalI;
};

class ZovsLinearizerI::EndEvalI : public IntervalVarEvalI {
public:
  using IntervalVarEvalI::IntervalVarEvalI;
  int attribute() const override { return 1; }
};

class ZovsLinearizerI::LengthEvalI : public IntervalVarEvalI {
public:
  using IntervalVarEvalI::IntervalVarEvalI;
  int attribute() const override { return 2; }
};

// One count serves both arrays: values[i] belongs to intervals[i]. The intervals are plain nodes,
// not terms, so there is no operand to pass a need to. The bounds come from the mirrored forms at
// the end of this header.
class ZovsLinearizerI::AlternativeExprI : public TermI {
public:
  AlternativeExprI(NodeI** intervals, const double* values, std::int64_t count);
  ZOVS_LIN_LINEARIZE;
  void computeFeatures() override { flags |= FeaturePresence; }
  void propagateRequirements() override {}
  std::int64_t count;
  NodeI** intervals;
  const double* values;
};

// ---- one operand

class ZovsLinearizerI::TimesCstI : public TermI {
public:
  // A negative factor swaps the sides: x in [1, 4] times -2 lies in [-8, -2], so the lower side of
  // the product rests on the upper side of x.
  TimesCstI(TermI* x, double k);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* operand;
  double factor;
};

// Kept apart from TimesCstI because an integer quotient is not linear in x: 6 and 7 divided by 2
// both give 3.
class ZovsLinearizerI::IntDivCstI : public TermI {
public:
  IntDivCstI(TermI* x, double d);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* operand;
  double divisor;
};

// The unary operators that pass their needs on unchanged: x + c, min(x, c), max(x, c), e^x, ln x.
class ZovsLinearizerI::PlusCstI : public TermI {
public:
  // Declares no bounds of its own; the mirrored forms read them from the engine expression.
  // MinCstI and MaxCstI do declare them, as their makers receive no engine expression.
  PlusCstI(TermI* x, double c);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_MARKING;
  TermI* operand;
  // The operator's own constant. TermI::constant holds the cached linearization and
  // resetLinearization() zeroes it, so the two must not be merged.
  double constant2;
};

class ZovsLinearizerI::MinCstI : public PlusCstI {
public:
  using PlusCstI::PlusCstI;
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
};

class ZovsLinearizerI::MaxCstI : public PlusCstI {
public:
  using PlusCstI::PlusCstI;
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
};

// c - x reverses its operand, hence its own marking instead of PlusCstI's: with c = 10 and x in
// [2, 5] the value lies in [5, 8], its lower end coming from the upper end of x.
class ZovsLinearizerI::OppI : public TermI {
public:
  OppI(double c, TermI* x);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_MARKING;
  double constant2;
  TermI* operand;
};

// ---- two operands

class ZovsLinearizerI::PlusI : public TermI {
public:
  PlusI(TermI* a, TermI* b);
  ZOVS_LIN_LINEARIZE;
  // MinI and MaxI inherit this marking. It suits the three alike, because a sum, a minimum and a
  // maximum never fall when an operand rises.
  ZOVS_LIN_MARKING;
  TermI* a;
  TermI* b;
};

class ZovsLinearizerI::MinI : public PlusI {
public:
  using PlusI::PlusI;
  ZOVS_LIN_LINEARIZE;
  // The minimum of the lower ends and of the upper ends: operands in [1, 5] and [3, 4] give [1,
  // 4], and MaxI gives [3, 5].
  ZOVS_LIN_BOUNDS;
};

class ZovsLinearizerI::MaxI : public PlusI {
public:
  using PlusI::PlusI;
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
};

// Not derived from PlusI, since b counts in reverse: a in [5, 9] and b in [1, 4] give [1, 8], the
// lower end from the lower end of a and the upper end of b.
class ZovsLinearizerI::MinusI : public TermI {
public:
  MinusI(TermI* a, TermI* b);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_MARKING;
  TermI* a;
  TermI* b;
};

// ---- n operands

class ZovsLinearizerI::SumI : public TermI {
public:
  SumI(ZovManagerI* manager, double k0, std::int64_t n, TermI** xs);
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_MARKING;
  double constant2;
  std::int64_t count;
  TermI** operands;
  int repeated = 0;
};

class ZovsLinearizerI::MinArrayI : public SumI {
public:
  // The 0 fills the additive constant of SumI, which a minimum does not have. The operands and the
  // marking are reused; linearize is replaced.
  MinArrayI(ZovManagerI* manager, std::int64_t n, TermI** xs) : SumI(manager, 0, n, xs) {}
  ZOVS_LIN_LINEARIZE;
};

class ZovsLinearizerI::MaxArrayI : public SumI {
public:
  MaxArrayI(ZovManagerI* manager, std::int64_t n, TermI** xs) : SumI(manager, 0, n, xs) {}
  ZOVS_LIN_LINEARIZE;
};

class ZovsLinearizerI::LinTermI : public TermI {
public:
  LinTermI(ZovManagerI* manager, double k0, std::int64_t n, const double* ks, TermI** xs);
  ZOVS_LIN_LINEARIZE;
  // The sign of each coefficient decides which side of its operand matters. For 2x - 3y with x in
  // [0, 4] and y in [1, 2], the lower end is 0 - 6 = -6 and the upper end 8 - 3 = 5.
  ZOVS_LIN_MARKING;
  double constant2;
  std::int64_t count;
  double* coefficients;
  TermI** operands;
  int repeated = 0;
};

// ---- nonlinear

class ZovsLinearizerI::AbsI : public TermI {
public:
  explicit AbsI(TermI* x) : operand(x) {}
  ZOVS_LIN_LINEARIZE;
  // When the operand's range contains 0 the minimum is 0, not the value at an end: x in [-3, 2]
  // gives [0, 3] here and [0, 9] for SquareI.
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* operand;
};

class ZovsLinearizerI::SquareI : public AbsI {
public:
  using AbsI::AbsI;
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
};

class ZovsLinearizerI::ExpI : public TermI {
public:
  explicit ExpI(TermI* x) : operand(x) {}
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* operand;
};

// ln x rises like e^x, so the marking is shared, but it is concave where e^x is convex. Tangents
// therefore lie above ln x and secants below it between their end points, the opposite of e^x.
class ZovsLinearizerI::LogI : public ExpI {
public:
  using ExpI::ExpI;
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
};

class ZovsLinearizerI::RecDivCstI : public TermI {
public:
  // The signs of both k and x decide the direction: 12 / x over [2, 4] lies in [3, 6], -12 / x in
  // [-6, -3]. For nonzero k, a range of x that crosses 0 leaves the quotient without finite
  // bounds.
  RecDivCstI(double k, TermI* x) : numerator(k), operand(x) {}
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  double numerator;
  TermI* operand;
};

class ZovsLinearizerI::TimesI : public TermI {
public:
  TimesI(TermI* x, TermI* y) : a(x), b(y) {}
  ZOVS_LIN_LINEARIZE;
  // The extremes of a product lie among its four corner products: [-2, 3] times [-1, 4] has
  // corners 2, -8, -3 and 12, hence [-8, 12].
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* a;
  TermI* b;
};

class ZovsLinearizerI::PowerIntCstI : public TermI {
public:
  PowerIntCstI(TermI* x, std::int64_t n) : operand(x), exponent(n), odd(static_cast<int>(n & 1)) {}
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  ZOVS_LIN_MARKING;
  TermI* operand;
  std::int64_t exponent;
  int odd;
};

// ---- constraints: 0-1 terms through their truth variable

class ZovsLinearizerI::ConstraintI : public TermI {
public:
  explicit ConstraintI(ZovKSRConstraintI* ct) : constraint(ct) {
    flags = NonDecreasing | NonIncreasing | InvolvesNonTemporal;
  }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  void computeFeatures() override { flags |= FeatureNonTemporal; }
  void propagateRequirements() override {}
  // Adds the constraint (or its negation) to the LP.
  virtual void post(ZovsLinContext*, bool) {}
  ZovKSRConstraintI* constraint;
};

// Used inside another expression, a comparison is its truth value, through the linearize and
// bounds of ConstraintI. The operands a and b enter the LP by way of post().
class ZovsLinearizerI::EqI : public ConstraintI {
public:
  EqI(ZovKSRConstraintI* ct, TermI* x, TermI* y) : ConstraintI(ct), a(x), b(y) {}
  void computeFeatures() override;
  void propagateRequirements() override;
  void post(ZovsLinContext* context, bool negated) override;
  TermI* a;
  TermI* b;
};

class ZovsLinearizerI::LowerEqI : public EqI {
public:
  using EqI::EqI;
  void computeFeatures() override;
  // a <= b is tightened by lines below a and above b, while an equality needs both kinds for both
  // operands, so the marking of EqI is not reused.
  void propagateRequirements() override;
  void post(ZovsLinContext* context, bool negated) override;
  // 0 for a <= b, 1 for a < b (a <= b - 1).
  virtual double strict() const { return 0; }
};

// For integer sides a < 4 is the same as a <= 3. The shift by 1 gives a row an LP can hold, which
// a strict inequality is not.
class ZovsLinearizerI::LowerThanI : public LowerEqI {
public:
  using LowerEqI::LowerEqI;
  double strict() const override { return 1; }
};

// Keeps the empty post() and propagateRequirements() of ConstraintI, so it adds no row and asks no
// side of expr.
class ZovsLinearizerI::RangeI : public ConstraintI {
public:
  RangeI(ZovKSRConstraintI* ct, double l, TermI* x, double h) : ConstraintI(ct), lo(l), expr(x), hi(h) {}
  void computeFeatures() override;
  double lo;
  TermI* expr;
  double hi;
};

// Stands for the presence of the interval, so it replaces linearize and the bounds, and marks
// FeaturePresence instead of FeatureNonTemporal.
class ZovsLinearizerI::ExecuteI : public ConstraintI {
public:
  ExecuteI(ZovKSRConstraintI* ct, ZovsIntervalVarI* x) : ConstraintI(ct), interval(x) { flags |= InvolvesPresence; }
  ZOVS_LIN_LINEARIZE;
  ZOVS_LIN_BOUNDS;
  void computeFeatures() override { flags |= FeaturePresence; }
  void post(ZovsLinContext*, bool) override {}
  ZovsIntervalVarI* interval;
};

// isTerm() stays false: it has no flags, bounds or linearization, so code walking a node array
// must test isTerm() before treating an element as a TermI.
class ZovsLinearizerI::IntervalVarI : public NodeI {};

// ---- the mirrored forms: bounds from the engine expression the node stands for

template <class Base>
class ZovsLinearizerI::IntMirrorI : public Base {
public:
  // The engine expression comes first and the rest is forwarded unchanged to Base. Only the bounds
  // are overridden, so linearization and marking remain those of Base.
  template <class... Args>
  explicit IntMirrorI(ZovKSRIntExpI* e, Args&&... args) : Base(static_cast<Args&&>(args)...), engine(e) {}
  double getMin() override;
  double getMax() override;
  ZovKSRIntExpI* engine;
};

template <class Base>
class ZovsLinearizerI::NumMirrorI : public Base {
public:
  template <class... Args>
  explicit NumMirrorI(ZovKSRFloatExpI* e, Args&&... args) : Base(static_cast<Args&&>(args)...), engine(e) {}
  double getMin() override;
  double getMax() override;
  ZovKSRFloatExpI* engine;
};

using ZovsLinIntSumI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::SumI>;
using ZovsLinNumSumI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::SumI>;
using ZovsLinIntLinTermI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::LinTermI>;
using ZovsLinNumLinTermI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::LinTermI>;
using ZovsLinIntMinArrayI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::MinArrayI>;
using ZovsLinNumMinArrayI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::MinArrayI>;
using ZovsLinIntMaxArrayI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::MaxArrayI>;
using ZovsLinNumMaxArrayI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::MaxArrayI>;
using ZovsLinIntPlusI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::PlusI>;
using ZovsLinNumPlusI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::PlusI>;
using ZovsLinIntMinusI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::MinusI>;
using ZovsLinNumMinusI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::MinusI>;
using ZovsLinIntPlusCstI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::PlusCstI>;
using ZovsLinNumPlusCstI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::PlusCstI>;
using ZovsLinIntOppI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::OppI>;
using ZovsLinNumOppI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::OppI>;
using ZovsLinIntAlternativeI = ZovsLinearizerI::IntMirrorI<ZovsLinearizerI::AlternativeExprI>;
using ZovsLinNumAlternativeI = ZovsLinearizerI::NumMirrorI<ZovsLinearizerI::AlternativeExprI>;

#undef ZOVS_LIN_LINEARIZE
#undef ZOVS_LIN_BOUNDS
#undef ZOVS_LIN_MARKING

// x^n by repeated multiplication with the rounding downward, resp. upward, for the whole product
// (1 for n = 0); the caller's rounding mode is restored.
double ZovsPowDown(double x, std::int64_t n);
// For x >= 0, rounding each product upward keeps the result at or above x^n, so together with
// ZovsPowDown it encloses the exact power.
double ZovsPowUp(double x, std::int64_t n);
// For odd n from 3 to 25, the root h in (0, 1) of (n - 1) h^n + n h^(n-1) = 1; 0 otherwise.
double ZovsOddPowerTangentRatio(std::int64_t n);
