// Sums of integer expressions: computed sums of at most 20 terms over bounds, and the incremental
// sum constraints that tie a new variable to many summands (any integers, or 0-1 counts).
#pragma once

#include <cstdint>
#include <type_traits>

#include "zovp/vars/int_var.h"

class ZovDomainIntVarI;
class ZovIntMulPosBoolVarI;
class ZovBinaryVarI;
template <class X>
class ZovMulPosViewI;

// The summands' class of a sum whose terms are domain variables and opposites of domain variables
// (x - y + z): each term is read through its own final class.
struct ZovSignedDomainTerms;

// Computed sum of count terms; T is the summands' class (domain variables are read directly).
template <class T>
class ZovArraySumT final : public ZovRealIntExpI {
public:
  ZovArraySumT(ZovManagerI* manager, std::int64_t count, ZovKSRIntExpI** terms);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovArraySumT>(); }
  bool isActive() const override { return false; }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override;
  std::int64_t getCount() const { return count_; }

private:
  // The signed terms are of two classes, told apart by opposites_.
  using Summand = std::conditional_t<std::is_same_v<T, ZovSignedDomainTerms>, ZovKSRIntExpI, T>;
  Summand* term(std::int64_t i) const { return static_cast<Summand*>(terms_[i]); }
  // The lower (Upper false) or upper bound of term i.
  template <bool Upper>
  std::int64_t bound(std::int64_t i) const;
  void narrow(std::int64_t i, std::int64_t a, std::int64_t b) const;
  std::int64_t count_;
  ZovKSRIntExpI** terms_;
  // Signed domain terms: bit i set when term i is the opposite of a domain variable.
  std::uint32_t opposites_ = 0;
};
using ZovKSRArraySumI = ZovArraySumT<ZovKSRIntExpI>;
using ZovDomainIntVarArraySumI = ZovArraySumT<ZovDomainIntVarI>;
// Domain variables and their opposites, at most 20 of them.
using ZovSignedDomainArraySumI = ZovArraySumT<ZovSignedDomainTerms>;
// A scalar product of 0-1 variables with positive factors (k·b terms), read without virtual calls.
using ZovScaledBinaryArraySumI = ZovArraySumT<ZovIntMulPosBoolVarI>;

// Computed sum whose bound sums may leave the engine range: computed in doubles with directed
// rounding, and in plain integers once one evaluation has shown that no sum can leave it.
class ZovOverflowArraySumI final : public ZovRealIntExpI {
public:
  ZovOverflowArraySumI(ZovManagerI* manager, std::int64_t count, ZovKSRIntExpI** terms)
      : ZovRealIntExpI(manager), count_(count), terms_(terms), checking_(1), plain_(manager, count, terms) {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovOverflowArraySumI>(); }
  bool isActive() const override { return false; }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override { return checking_ ? checkedBound(false) : plain_.getMin(); }
  std::int64_t getMax() const override { return checking_ ? checkedBound(true) : plain_.getMax(); }
  void setRange(std::int64_t a, std::int64_t b) override;
  void whenEvent(ZovKSRDemonI* demon) override { plain_.whenEvent(demon); }
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override { plain_.addLinearTerms(row, k); }
  bool isChecking() const { return checking_ != 0; }

private:
  std::int64_t checkedBound(bool upper) const;
  std::int64_t count_;
  ZovKSRIntExpI** terms_;
  mutable std::int64_t checking_;
  ZovKSRArraySumI plain_;
};

// s = sum of the terms, with the bound sums kept incrementally by the summand demons and the summands
// pruned in a pass, by default delayed to the last queue level.
class ZovIntSumCtI final : public ZovKSRConstraintI {
public:
  ZovIntSumCtI(ZovKSRIntVarI* s, std::int64_t n, ZovKSRIntVarI** terms);
  void post() override;
  void propagate() override;
  void setDelayed(bool on);
  // The demons' work.
  void sumChanged();
  void summandChanged(std::int64_t i);
  std::int64_t getActiveCount() const { return count_; }
  std::int64_t getMinSum() const { return minSum_; }
  std::int64_t getMaxSum() const { return maxSum_; }

private:
  void recompute();
  // The pass: narrows the summands to the slacks unless they cover every summand's width.
  void propagateBounds();
  // Whether both slacks of the sum against the bound sums reach the widest summand (no pass can
  // narrow a summand); in 64 bits unless a slack does not fit.
  bool slacksCoverWidths() const;
  // A demon's end: the delayed pass queued unless queued already or no pass can narrow, else the
  // pass at once.
  void afterDemon();
  // Narrows the active summands to the slacks; drops the fixed ones from the active list; returns
  // the largest width left. The summands are read by the bounds the sums hold: the delayed pass
  // runs after every summand's demon, so they are the summands' own; a pass before some demon has
  // run reads wider bounds, which with the sums built from them prune less, never wrongly. A 0-1
  // variable times a factor is narrowed through its variable.
  std::int64_t narrowActive(__int128 up, __int128 down);
  // The summand's bounds, without a virtual call for a 0-1 variable or a domain variable times a
  // factor.
  void boundsOf(std::int64_t i, std::int64_t& m, std::int64_t& M) const;
  // Stores the value, trailed once per choice point.
  void setMinSum(std::int64_t v);
  void setMaxSum(std::int64_t v);
  void raiseSumMin();
  void lowerSumMax();
  // The sum's bounds, read without a virtual call when it is a domain variable.
  std::int64_t sumMin() const;
  std::int64_t sumMax() const;
  std::int64_t count_;
  ZovKSRIntVarI* sum_;
  ZovDomainIntVarI* domainSum_;
  ZovKSRIntVarI** terms_;
  // The indexes of the active summands first (count_ of them, trailed once per choice point), the
  // fixed ones after.
  std::int64_t* active_;
  // The bounds of each summand that the bound sums hold (trailed): a summand's demon adds the
  // difference to what it last saw, so a summand narrowed twice before its demon runs, or whose
  // demon runs twice in one wave, is counted once.
  std::int64_t* seenMin_;
  std::int64_t* seenMax_;
  std::uint64_t countStamp_;
  std::uint64_t minSumStamp_;
  std::int64_t minSum_;
  std::uint64_t maxSumStamp_;
  std::int64_t maxSum_;
  std::uint64_t maxWidthStamp_;
  std::int64_t maxWidth_;
  std::int64_t delayed_;
  std::int64_t initialized_;
  // Per summand: its 0-1 variable and factor when it is a 0-1 variable times a positive factor
  // (read and narrowed without virtual calls), else null and 0.
  ZovBinaryVarI** binary_;
  std::int64_t* factor_;
  // Per summand: the summand when it is a domain variable times a factor of at least 2 (its bounds
  // read and narrowed without virtual calls), else null.
  ZovMulPosViewI<ZovDomainIntVarI>** scaled_;
};

// s = number of 0-1 terms equal to 1: the terms fixed to 1 are kept at the front of the array, those
// fixed to 0 at the back.
class ZovKSRCardSumI final : public ZovKSRConstraintI {
public:
  class XDemon;
  ZovKSRCardSumI(ZovKSRIntVarI* s, std::int64_t n, ZovKSRIntVarI** terms);
  void post() override;
  void propagate() override;
  // A summand at the position became fixed.
  void summandFixed(XDemon* demon);
  // s changed.
  void sumChanged();
  std::int64_t getOnes() const { return ones_; }
  std::int64_t getEnd() const { return end_; }

private:
  void swap(std::int64_t p, std::int64_t q);
  void fixOpen(std::int64_t v);
  // Stores the value, trailed once per choice point.
  void setOnes(std::int64_t v);
  void setEnd(std::int64_t v);
  ZovKSRIntVarI* sum_;
  std::int64_t n_;
  ZovKSRIntVarI** terms_;
  XDemon** demons_;
  std::int64_t ones_;
  std::int64_t end_;
  std::uint64_t onesStamp_;
  std::uint64_t endStamp_;
  std::int64_t done_;
  std::int64_t started_;
};
