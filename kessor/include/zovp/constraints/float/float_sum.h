// Sums of float expressions: a computed sum whose bounds are recomputed lazily from its summands,
// or, in the manager's sum mode, a new float variable tied to the summands by a sum constraint. Lower
// bounds are summed rounding downward, upper bounds upward; summands whose bounds meet are set aside
// once and their bounds folded into running totals.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/float_expr.h"

class ZovKSRFloatArraySumI final : public ZovKSRFloatExpI {
public:
  // Copies the summand pointers; the copy is permuted so that the active summands come first.
  ZovKSRFloatArraySumI(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI* const* terms);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatArraySumI>(); }
  void recompute() override;
  void setRangeImpl(double a, double b) override;
  void whenRangeImpl(ZovKSRDemonI* demon) override;
  std::int64_t getSize() const { return n_; }
  std::int64_t getActiveCount() const { return count_; }
  std::int64_t getMinInfinite() const { return minInfinite_; }
  std::int64_t getMaxInfinite() const { return maxInfinite_; }
  ZovKSRFloatExpI* getTerm(std::int64_t i) const { return terms_[i]; }

private:
  // Records count and the two fixed totals once per choice point.
  void saveFixedState();
  // Bounds of summand j implied by the sum lying in [a, b]; out[0] lower, out[1] upper.
  struct Gaps;
  void summandBounds(const Gaps& g, std::int64_t j, double* out) const;

  std::int64_t minInfinite_;
  std::int64_t maxInfinite_;
  double maxWidth_;
  std::int64_t count_;
  ZovKSRFloatExpI** terms_;
  double fixedMax_;
  double fixedMin_;
  std::int64_t n_;
  std::uint64_t fixedStamp_;
};

// s = the sum of the terms, with the two bound sums kept incrementally by the demons and the pass
// over the summands left to the last queue level. Each summand's bounds counted in the sums are
// kept with it: a demon replaces exactly what was counted, also for a change that the pass saw first
// or that came before the demons listened.
class ZovFloatSumCtI final : public ZovKSRConstraintI {
public:
  ZovFloatSumCtI(ZovKSRFloatExpI* s, std::int64_t n, ZovKSRFloatExpI* const* terms);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  // The demons' work.
  void sumChanged();
  void summandChanged(std::int64_t i);
  std::int64_t getActiveCount() const { return count_; }
  double getMinSum() const { return minSum_; }
  double getMaxSum() const { return maxSum_; }

private:
  // The bounds of summand i counted in the sums, recorded once per choice point.
  struct Counted {
    double min, max;
    std::uint64_t stamp;
  };
  // Records the five running doubles once per choice point.
  void saveSums();
  void count(std::int64_t i, double min, double max);
  void narrowSum();

  std::int64_t count_;
  ZovKSRFloatExpI* sum_;
  std::int64_t n_;
  ZovKSRFloatExpI** terms_;
  // The summands' indexes, the unfixed ones first.
  std::int64_t* active_;
  Counted* counted_;
  std::uint64_t stamp_;
  double minSum_;
  double fixedMin_;
  double maxSum_;
  double fixedMax_;
  double maxWidth_;
};

// The sum of n float expressions: 0 for none, the summand for one, x + y for two; in sum mode a new
// variable tied by a sum constraint; otherwise computed sums over groups of at most 30 summands.
ZovKSRFloatExpI* ZovKSRFloatSum(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI* const* terms);
ZovKSRFloatExpI* ZovKSRFloatSum(const ZovKSRFloatVarArray& array);
// The sum of c[i] times x[i]; arrays of different sizes throw KivCP::WrongUsage.
ZovKSRFloatExpI* ZovKSRFloatScalProd(const ZovKSRFloatVarArray& x, const ZovKSRFloatArray& c);
