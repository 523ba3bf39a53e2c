// Same-sequence constraints between two sequences of one scheduler. A strict record (sameSequence)
// gives corresponding intervals one presence and one order; a common-subsequence record
// (sameCommonSubsequence) orders alike only the pairs whose two intervals are both present. The
// records are grouped once, when the scheduler initialises: strict records join their sequences into
// groups with one representative whose positions the others take; common-subsequence records whose
// mapping is total with equal presences become strict, the others subsequence constraints.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"

class ZovsSchedulerI;
class ZovsSequenceI;
class ZovsIntervalVarI;
class ZovsDemandI;

class ZovsSameSequenceI {
public:
  ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, bool strict);
  // pairs: array1 in its first n words, array2 in the next n.
  ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, std::int64_t n, ZovsIntervalVarI* const* pairs,
                    bool strict);
  virtual ~ZovsSameSequenceI();

  ZovsSequenceI* getFirst() const { return first_; }
  ZovsSequenceI* getSecond() const { return second_; }
  const std::int64_t* getFirstToSecond() const { return firstToSecond_; }
  const std::int64_t* getSecondToFirst() const { return secondToFirst_; }
  bool isStrict() const { return strict_ != 0; }
  // The position in the second sequence of position i of the first (-1 for none).
  std::int64_t toSecond(std::int64_t i) const { return firstToSecond_ ? firstToSecond_[i] : i; }

  // --- the grouping pass
  void linkPresences();
  void addToSequences();
  bool isPromotable() const;
  void promote();
  void rebase();
  void checkCycle();
  void reverse();

private:
  void registerWithScheduler();
  ZovManagerI* manager() const;
  ZovsSequenceI* first_;
  ZovsSequenceI* second_;
  std::int64_t* firstToSecond_ = nullptr;
  std::int64_t* secondToFirst_ = nullptr;
  std::int64_t strict_;
};

// The grouping pass of the scheduler's same-sequence records (nothing without records); it posts
// the constraints that keep every sequence of a group in its representative's order, and turns the
// common-subsequence records left into subsequence constraints.
void ZovsGroupSameSequences(ZovsSchedulerI* scheduler);

// Keeps a sequence in its representative's order: position i of one is position i of the other.
class ZovsSameSequenceOrderI final : public ZovKSRConstraintI {
public:
  ZovsSameSequenceOrderI(ZovManagerI* manager, ZovsSequenceI* sequence, ZovsSequenceI* representative);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;

private:
  ZovsSequenceI* sequence_;
  ZovsSequenceI* representative_;
  // Positions by node index, of each of the two.
  std::int64_t* positions_[2] = {nullptr, nullptr};
  std::int64_t* scratch_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The common pairs of two sequences appear in one order in both.
class ZovsSameSubSequenceI final : public ZovKSRConstraintI {
public:
  ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSameSequenceI* record);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getPairCount() const { return pairCount_; }

private:
  void makeNotCommon(std::int64_t k);
  ZovsSameSequenceI* record_;
  std::int64_t pairCount_ = 0;
  ZovsDemandI** pairs_ = nullptr;  // 2 per pair: the demand in the first, in the second
};
