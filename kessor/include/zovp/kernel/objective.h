// Objective values (one double per criterion) and the objective descriptor: criteria in
// minimisation form, tolerances, comparisons and the constraints that bound or improve a solution.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/solver_link.h"

class KivObjective;
class KivSolution;
class ZovAllocator;
class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRFloatExpI;
class ZovKSRGoalI;
class ZovKSRIntExpI;
class ZovKSRObjective;

class KivCPI;

class ZovKSRObjectiveValue {
public:
  ZovKSRObjectiveValue() { initEmpty(); }
  ZovKSRObjectiveValue(const ZovKSRObjectiveValue& other, ZovAllocator* allocator = nullptr);
  ZovKSRObjectiveValue& operator=(const ZovKSRObjectiveValue& other);
  ~ZovKSRObjectiveValue() { release(); }

  void initEmpty();
  // One 0.0 per criterion of the objective, in the given allocator or the objective's.
  void initForObjective(const ZovKSRObjective* objective, ZovAllocator* allocator = nullptr);
  // The same for the solver's objective, in the given allocator or the solver's solve allocator;
  // count 0 for a solver without objective.
  void initForSolver(const ZovKernelSolverI* solver, ZovAllocator* allocator = nullptr);
  ZovKSRObjectiveValue clone(ZovAllocator* allocator = nullptr) const { return ZovKSRObjectiveValue(*this, allocator); }
  void release();
  void setInfinite();
  void copySigned(double* out) const;
  void print(std::ostream& os) const;
  // True when a is strictly above b: by value for one criterion, criterion by criterion (the first
  // that differs decides) for several.
  static bool isAbove(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b);
  // Component-wise sum, difference and power, in a new vector on this vector's allocator.
  ZovKSRObjectiveValue plus(const ZovKSRObjectiveValue& other) const;
  ZovKSRObjectiveValue minus(const ZovKSRObjectiveValue& other) const;
  ZovKSRObjectiveValue pow(double exponent) const;

  std::int64_t getCount() const { return count_; }
  double operator[](std::int64_t i) const { return values_[i]; }
  double& operator[](std::int64_t i) { return values_[i]; }
  const ZovKSRObjective* getObjective() const { return objective_; }
  ZovAllocator* getAllocator() const { return allocator_; }

private:
  void allocate(std::int64_t count);
  ZovAllocator* allocator_;
  const ZovKSRObjective* objective_;
  std::int64_t count_;
  double* values_;
};

std::ostream& operator<<(std::ostream& os, const ZovKSRObjectiveValue& value);

class ZovKSRObjective {
public:
  enum Kind : std::uint32_t { Simple = 1, StaticLex = 2, DynamicLex = 3 };

  // Criteria i: intCriteria[i] when set (made float through its float view), else floatCriteria[i];
  // negated when the sense is -1 (maximisation). The tolerances are the solver's optimality
  // tolerances (absolute 1e-9, relative 0.0001 by default).
  ZovKSRObjective(ZovManagerI* manager, std::uint32_t kind, std::int32_t sense, std::int64_t count,
                  ZovKSRIntExpI* const* intCriteria, ZovKSRFloatExpI* const* floatCriteria,
                  double relativeTolerance = 0.0001, double absoluteTolerance = 1e-9);

  void printKind(std::ostream& os) const;
  bool isFixed() const;
  std::int64_t indexOfIntCriterion(const ZovKSRIntExpI* e) const;
  double getCriterionValue(std::int64_t i) const;
  // The value of criterion i times the sense, exact for a fixed integer criterion.
  double getSignedCriterionValue(std::int64_t i) const;
  ZovKSRObjectiveValue getLowerBounds(ZovAllocator* allocator = nullptr) const;
  ZovKSRObjectiveValue getUpperBounds(ZovAllocator* allocator = nullptr) const;
  // The upper bound of criterion i alone, without a value vector.
  double getUpperBound(std::int64_t i) const;
  ZovKSRObjectiveValue getCurrentValue(ZovAllocator* allocator = nullptr) const;
  // The values a solution stored for the model objective this descriptor stands for, each multiplied by
  // the sense; an empty vector when the solution holds no value of that objective.
  ZovKSRObjectiveValue getValueOfSolution(const KivSolution& solution, const KivObjective& objective,
                                          ZovAllocator* allocator = nullptr) const;
  ZovKSRObjectiveValue makeInfiniteValue() const;
  ZovKSRObjectiveValue makeMinusInfiniteValue() const;
  ZovKSRObjectiveValue makeLeadingValue(double x, const ZovKSRObjectiveValue& like) const;
  ZovKSRObjectiveValue combineValues(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi,
                                     bool roundUp) const;
  ZovKSRObjectiveValue nextValue(const ZovKSRObjectiveValue& v) const;
  bool isGreater(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const;
  bool isEqual(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const;
  // Whether a solution valued p, whose criteria spanned [pLow, pHigh], is better than one valued q
  // that spanned [qLow, qHigh]. A criterion before the last of a lexicographic objective decides
  // only when the spans are apart: spans that meet are the same value within the precision.
  bool isGreaterBeyondSpans(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& pLow,
                            const ZovKSRObjectiveValue& pHigh, const ZovKSRObjectiveValue& q,
                            const ZovKSRObjectiveValue& qLow, const ZovKSRObjectiveValue& qHigh) const;
  // Criterion i at two solutions whose criteria spanned [aLow, aHigh] and [bLow, bHigh] there: -1
  // when a's span lies below b's, 1 when it lies above, 0 when the spans meet (one value within the
  // precision).
  static int compareSpans(double aLow, double aHigh, double bLow, double bHigh);
  // The span of criterion i in the current state: its bounds, or its value alone for a fixed
  // integer criterion (whose float view may still hold a wider range).
  void getCriterionSpan(std::int64_t i, double& low, double& high) const;
  bool failsToImprove(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const;
  // Whether p meets the improvement constraint against q under the objective's tolerances: for a
  // lexicographic objective, below q by the tolerance on some criterion and at most q on every
  // criterion before it; true for a dynamic order, whose order alone decides. Given the spans the
  // criteria had at both solutions ([pLow, pHigh] and [qLow, qHigh]; p and q stand for a missing
  // upper end), a criterion before the last whose spans meet is the same value within the precision
  // and decides nothing.
  bool improvesOn(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q,
                  const ZovKSRObjectiveValue* pLow = nullptr, const ZovKSRObjectiveValue* qLow = nullptr,
                  const ZovKSRObjectiveValue* pHigh = nullptr, const ZovKSRObjectiveValue* qHigh = nullptr) const;
  double lowerByTolerance(std::int64_t i, double a, double rel, double abs) const;
  // Whether criterion i's greatest value in the current state (getUpperBound) is at most b.
  bool upperBoundAtMost(std::int64_t i, double b) const;
  double raiseByTolerance(std::int64_t i, double a, double rel, double abs) const;

  ZovKSRConstraintI* makeImprovementConstraint(const ZovKSRObjectiveValue& v) const;
  // Improving on a solution whose criteria spanned [low, v] there: a criterion before the last is
  // strictly better when it is below all of its span, not merely below v.
  ZovKSRConstraintI* makeImprovementConstraint(const ZovKSRObjectiveValue& v, const ZovKSRObjectiveValue& low) const;
  ZovKSRConstraintI* makeImprovingConstraint(const ZovKSRObjectiveValue& v, double rel, double abs) const;
  ZovKSRConstraintI* makeUpperBoundConstraint(const ZovKSRObjectiveValue& v) const;
  ZovKSRConstraintI* makeLowerBoundConstraint(const ZovKSRObjectiveValue& v) const;
  void postUpperBound(const ZovKSRObjectiveValue& v) const;
  void postLowerBound(const ZovKSRObjectiveValue& v) const;
  void postBounds(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi) const;
  // Simple: the instantiation of criterion 0; StaticLex: of every criterion in order; else null.
  ZovKSRGoalI* makeGoal() const;
  ZovKSRGoalI* makeRangeGoal(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi) const;

  std::uint32_t getKind() const { return kind_; }
  std::int32_t getSense() const { return sense_; }
  std::int64_t getCount() const { return count_; }
  ZovKSRFloatExpI* getCriterion(std::int64_t i) const { return criteria_[i]; }
  bool isIntegerCriterion(std::int64_t i) const { return intCriteria_[i] != nullptr; }
  double getRelativeTolerance() const { return relativeTolerance_; }
  double getAbsoluteTolerance() const { return absoluteTolerance_; }
  // The solver's tolerances when a search starts: they may have changed since the conversion.
  void setTolerances(double relative, double absolute) {
    relativeTolerance_ = relative;
    absoluteTolerance_ = absolute;
  }
  ZovManagerI* getManager() const { return manager_; }
  ZovAllocator* getDefaultAllocator() const;

private:
  // Criterion i's least (greatest) value in the current state.
  double criterionBound(std::int64_t i, bool upper) const;
  // TiedAtMost: at most the bound, a float criterion up to the tolerance above it (a tie).
  enum Bound { StrictBelow, Above, AtMost, AtLeast, TiedAtMost };
  ZovKSRConstraintI* criterionConstraint(std::int64_t i, Bound bound, double v, double rel, double abs) const;
  // The bound of an integer variable criterion as a bound of the variable; null for a computed
  // expression or a bound beyond the integers exactly represented.
  ZovKSRConstraintI* integerBound(std::int64_t i, bool atMost, double v) const;
  // The lexicographic chain of the builders; with exactIntegers, an integer criterion is strictly
  // below or above its bound by one, without the tolerances. With strictAt, the criteria before the
  // last take their strict bounds from it.
  ZovKSRConstraintI* chain(const ZovKSRObjectiveValue& v, Bound last, Bound strict, Bound weak, double rel, double abs,
                           bool exactIntegers = false, const ZovKSRObjectiveValue* strictAt = nullptr) const;

  ZovManagerI* manager_;
  std::uint32_t kind_;
  std::int32_t sense_;
  double relativeTolerance_;
  double absoluteTolerance_;
  std::int64_t count_;
  ZovKSRFloatExpI** criteria_;
  ZovKSRIntExpI** intCriteria_;
  ZovKSRFloatExpI** floatCriteria_;
  // The last bound computed by lowerByTolerance: the search asks for the same one after every
  // failure until the best value changes.
  struct LoweredBound {
    std::int64_t i = -1;
    double a = 0, rel = 0, abs = 0, result = 0;
  };
  mutable LoweredBound lowered_;
};

// The goal that sets a float expression's minimum and then its maximum, unless the expression is
// already fixed when it runs.
ZovKSRGoalI* ZovSetMinMax(ZovKSRFloatExpI* expr, double min, double max);
