// Transition times of a resource: how much time must separate two of its demands because of their
// types (no-overlap on a sequence) or their states (state functions), with bounds over rows,
// columns and ranges of the transition matrix precomputed into per-row arrays.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/exception.h"
#include "zovp/sched/demand.h"

// Gives the time that must pass between two demands in a given order, together with bounds on it
// that callers can use before the order or the states are known. The abstract base sets out the
// queries, by demand or by range, and supplies defaults for the optional ones. One implementation
// maps a demand to a single table row through the minimum of its requirement; the other also has
// to deal with ranges of states. Both keep per-row extremes beside the matrix pointer, so the
// tables must be filled before a bound is read.
class ZovTransitionMatrixI;
class ZovsSchedulerI;

class ZovsTransitionTimeI {
public:
  class IncompatibleFunctionException : public KivException {
  public:
    IncompatibleFunctionException() : KivException("ZovsTransitionTimeI: Call to incompatible function") {}
    // Declaring the destructor suppresses the implicit move constructor, so a thrown object is
    // carried by this copy.
    IncompatibleFunctionException(const IncompatibleFunctionException&) = default;
    ~IncompatibleFunctionException() override;
  };
  explicit ZovsTransitionTimeI(ZovsSchedulerI* scheduler) : scheduler_(scheduler) {}
  virtual ~ZovsTransitionTimeI();
  virtual int getMode() const { return 0; }
  virtual std::int64_t getReserved() const { return 0; }
  // Stays 0 for the no-overlap class, which does not override it; the state class gives its own
  // answer.
  virtual std::int64_t getMaxState() const { return 0; }
  virtual std::int64_t getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const = 0;
  virtual std::int64_t getMinDistance() const = 0;
  virtual std::int64_t getMaxDistance() const = 0;
  virtual std::int64_t getRangeDistance(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t e) const = 0;
  virtual std::int64_t getMaxOut(const ZovsDemandI* d) const = 0;
  virtual std::int64_t getMaxOutOfRange(std::int64_t a, std::int64_t n) const = 0;
  virtual std::int64_t getMaxIn(const ZovsDemandI* d) const = 0;
  virtual std::int64_t getMaxInOfRange(std::int64_t a, std::int64_t n) const = 0;
  virtual std::int64_t getMinOut(const ZovsDemandI* d) const = 0;
  virtual std::int64_t getMinOutOfRange(std::int64_t a, std::int64_t n) const = 0;
  virtual std::int64_t getMinIn(const ZovsDemandI* d) const = 0;
  virtual std::int64_t getMinInOfRange(std::int64_t a, std::int64_t n) const = 0;
  // The fallback is still a valid lower bound, since a minimum over fewer pairs cannot lie below
  // the minimum over all of them. For the no-overlap class it yields 0, because getMinDistance is
  // constant there.
  virtual std::int64_t getMinDistinctDistance() const { return getMinDistance(); }
  virtual std::int64_t getMinLeaving(std::int64_t a, std::int64_t e) const = 0;
  virtual std::int64_t getMinEntering(std::int64_t a, std::int64_t e) const = 0;
  // Returns both orders through the reference parameters, as the time from a to b may differ from
  // the time from b to a.
  virtual void getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab, std::int64_t& ba) const = 0;
  virtual std::int64_t getTriangleExcess() const = 0;
  // Any non-zero excess counts as a violation. Nothing is cached here, so each call pays for
  // getTriangleExcess again.
  virtual bool satisfiesTriangle() const { return getTriangleExcess() == 0; }
  virtual void display(std::ostream& os) const;
  // Null when no name has been set, so a caller that prints the name must test it first.
  const char* getName() const { return name_ ? name_->name : nullptr; }
  void setName(const char* text);

protected:
  // The six arrays of n words, in one block.
  std::int64_t* allocateTables(std::int64_t n);
  ZovKSRObjectName* name_ = nullptr;
  ZovsSchedulerI* scheduler_;
};

class ZovsNoOverlapTransitionTimeI : public ZovsTransitionTimeI {
public:
  // The types of the sequence's positions (null: each position is its own type).
  ZovsNoOverlapTransitionTimeI(ZovsSchedulerI* scheduler, ZovTransitionMatrixI* matrix, std::int64_t positions,
                               const std::int64_t* types);
  std::int64_t getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const override;
  // A constant that does not consult the matrix; the extremes held for this class are read through
  // getMinEntry and getMaxEntry.
  std::int64_t getMinDistance() const override { return 0; }
  std::int64_t getMaxDistance() const override { return 0; }
  std::int64_t getRangeDistance(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t e) const override;
  // The index is not checked, so the minimum of the demand's requirement must be a valid row of
  // the table.
  std::int64_t getMaxOut(const ZovsDemandI* d) const override { return maxOut_[row(d)]; }
  // The second argument is ignored and only row a is read: a call with 3 and 5 returns maxOut_[3],
  // not an extreme over several rows. The three sibling range queries do the same.
  std::int64_t getMaxOutOfRange(std::int64_t a, std::int64_t) const override { return maxOut_[a]; }
  std::int64_t getMaxIn(const ZovsDemandI* d) const override { return maxIn_[row(d)]; }
  std::int64_t getMaxInOfRange(std::int64_t a, std::int64_t) const override { return maxIn_[a]; }
  std::int64_t getMinOut(const ZovsDemandI* d) const override;
  std::int64_t getMinOutOfRange(std::int64_t a, std::int64_t) const override { return minOut_[a]; }
  std::int64_t getMinIn(const ZovsDemandI* d) const override;
  std::int64_t getMinInOfRange(std::int64_t a, std::int64_t) const override { return minIn_[a]; }
  std::int64_t getMinLeaving(std::int64_t, std::int64_t) const override;
  std::int64_t getMinEntering(std::int64_t, std::int64_t) const override;
  void getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab, std::int64_t& ba) const override;
  std::int64_t getTriangleExcess() const override;
  // The matrix row of a position's type (the default row for an unknown type; -1 without one).
  std::int64_t getRowOfType(std::int64_t type) const;
  std::int64_t getMinEntry() const { return minEntry_; }
  std::int64_t getMaxEntry() const { return maxEntry_; }
  bool hasUnknownType() const { return unknownType_; }
  // Takes a matrix row directly, not a demand, and does not check it. A negative row, such as the
  // -1 getRowOfType can answer, must be filtered out by the caller.
  std::int64_t getMinOutOther(std::int64_t row) const { return minOutOther_[row]; }
  std::int64_t getMinInOther(std::int64_t row) const { return minInOther_[row]; }

private:
  // Only the lower end of the requirement counts: a requirement of 4 to 7 selects row 4.
  std::int64_t row(const ZovsDemandI* d) const { return static_cast<std::int64_t>(d->getRequirement().getMin()); }
  std::int64_t size_;
  ZovTransitionMatrixI* matrix_;
  std::int64_t* minOut_;
  std::int64_t* maxOut_;
  std::int64_t* minIn_;
  std::int64_t* maxIn_;
  std::int64_t* minOutOther_;
  std::int64_t* minInOther_;
  std::int64_t minEntry_;
  std::int64_t maxEntry_;
  bool unknownType_ = false;
};

class ZovsStateTransitionTimeI : public ZovsTransitionTimeI {
public:
  ZovsStateTransitionTimeI(ZovsSchedulerI* scheduler, ZovTransitionMatrixI* matrix, int mode);
  void computeTables();
  int getMode() const override { return mode_; }
  std::int64_t getMaxState() const override;
  std::int64_t getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const override;
  std::int64_t getMinDistance() const override { return minEntry_; }
  std::int64_t getMaxDistance() const override { return maxEntry_; }
  std::int64_t getRangeDistance(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t e) const override;
  std::int64_t getMaxOut(const ZovsDemandI* d) const override;
  std::int64_t getMaxOutOfRange(std::int64_t a, std::int64_t n) const override;
  std::int64_t getMaxIn(const ZovsDemandI* d) const override;
  std::int64_t getMaxInOfRange(std::int64_t a, std::int64_t n) const override;
  std::int64_t getMinOut(const ZovsDemandI* d) const override;
  std::int64_t getMinOutOfRange(std::int64_t a, std::int64_t n) const override;
  std::int64_t getMinIn(const ZovsDemandI* d) const override;
  std::int64_t getMinInOfRange(std::int64_t a, std::int64_t n) const override;
  // Replaces the base's fallback with a separately held minimum, which can be tighter than
  // minEntry_.
  std::int64_t getMinDistinctDistance() const override { return minDistinct_; }
  std::int64_t getMinLeaving(std::int64_t a, std::int64_t e) const override;
  std::int64_t getMinEntering(std::int64_t a, std::int64_t e) const override;
  void getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab, std::int64_t& ba) const override;
  std::int64_t getTriangleExcess() const override;

private:
  std::int64_t m(std::int64_t i, std::int64_t j) const;
  std::int64_t n() const;
  // Both ends are inclusive and may overshoot. With n() equal to 5, the ranges 0 to 4 and -2 to 9
  // qualify, while 1 to 4 does not.
  bool allStates(std::int64_t a, std::int64_t e) const { return a <= 0 && e >= n() - 1; }
  // Extreme of an array over a .. e.
  static std::int64_t smallest(const std::int64_t* v, std::int64_t a, std::int64_t e, std::int64_t none);
  // Unlike smallest, it has no argument by which the caller chooses the answer for an empty range.
  static std::int64_t largest(const std::int64_t* v, std::int64_t a, std::int64_t e);
  std::int64_t distanceBy(const ZovsDemandI* a, const ZovsDemandI* b) const;
  using RangeQuery = std::int64_t (ZovsStateTransitionTimeI::*)(std::int64_t, std::int64_t) const;
  // The table, the range query and the global value are parameters so that one routine can serve
  // incoming and outgoing bounds alike, with minimum giving the direction.
  std::int64_t byRequirement(const ZovsDemandI* d, const std::int64_t* table, RangeQuery ofRange, std::int64_t global,
                             bool minimum) const;
  // The flag has the opposite sense to the one of byRequirement: true asks for a maximum here and
  // for a minimum there, so it must be negated when passed from one to the other.
  std::int64_t rangeBound(const std::int64_t* v, std::int64_t a, std::int64_t e, bool maximum) const;
  int mode_;
  ZovTransitionMatrixI* matrix_;
  // The six table pointers start null, so a query that indexes them is valid only once they have
  // been set.
  std::int64_t* minOut_ = nullptr;
  std::int64_t* minOutOther_ = nullptr;
  std::int64_t* maxOut_ = nullptr;
  std::int64_t* minIn_ = nullptr;
  std::int64_t* minInOther_ = nullptr;
  std::int64_t* maxIn_ = nullptr;
  // The initial 0 cannot be told from a real minimum of 0, so getMinDistance means nothing about
  // the matrix until this is computed.
  std::int64_t minEntry_ = 0;
  std::int64_t minDistinct_ = 0;
  std::int64_t maxEntry_ = 0;
  bool monotone_ = false;
  bool diagonalMin_ = false;
};
