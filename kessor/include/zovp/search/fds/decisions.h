// Two-way decisions of the failure-directed search: presence of an interval, a start or an end
// threshold, a demand height threshold, an integer threshold and the order of two intervals. Each
// decision knows how to apply either branch, whether both branches are still possible, and which
// of them its variables already entail.
#pragma once

#include <cstdint>
#include <iosfwd>

class KivSolution;
class ZovKSRIntVarI;
class ZovsDemandI;
class ZovsImpactSearchI;
class ZovsIntervalVarI;
class ZovsSchedulerI;

// The kinds of decisions, by their code.
enum ZovsDecisionKindCode : int {
  ZovsDisjunctivePrecedenceKind = 0,
  ZovsPresenceKind = 1,
  ZovsStartTimeKind = 2,
  ZovsEndTimeKind = 3,
  ZovsCapacityKind = 4,
  ZovsIntVarRangeKind = 5
};

// Status of a decision in the search (bits 0-2 of its flags).
enum ZovsDecisionStatus : std::uint64_t {
  ZovsApplicable = 0,
  ZovsPostedPlus = 1,
  ZovsPostedMinus = 2,
  ZovsWaitingPresence = 3,
  ZovsResolved = 4
};

// Three words that name a decision: kind x 256, object index, value or second object index.
struct ZovsDecisionKey {
  std::int64_t w0 = 0;
  std::int64_t w1 = 0;
  std::int64_t w2 = 0;
  bool operator==(const ZovsDecisionKey& o) const { return w0 == o.w0 && w1 == o.w1 && w2 == o.w2; }
};
// The 64-bit FNV-1a hash of a key over its kind (4 bytes) and its two other words (8 bytes each).
std::uint64_t ZovsHashDecisionKey(const ZovsDecisionKey& key);

class ZovsBasicDecisionI {
public:
  virtual ~ZovsBasicDecisionI();
};

class ZovsDecisionI : public ZovsBasicDecisionI {
public:
  static constexpr std::uint64_t StatusMask = 0x7;
  static constexpr std::uint64_t OrientationBit = 0x10;
  // Set once a no-good holds the decision's refutation for good: it never returns to the pool.
  static constexpr std::uint64_t RetiredBit = 0x20;
  // Set while the decision is in the search's heap.
  static constexpr std::uint64_t InHeapBit = 0x40;

  ZovsDecisionI(ZovsSchedulerI* scheduler, void* object, std::int64_t value)
      : scheduler_(scheduler), object_(object), value_(value) {}
  // Both branches are still possible.
  virtual bool isApplicable() const = 0;
  // The positive and the negative branch, as search decisions (propagated).
  virtual void apply() = 0;
  virtual void refute() = 0;
  // The positive and the negative branch, posted on the variables directly (no-goods).
  virtual void postPositive() = 0;
  virtual void postNegative() = 0;
  virtual void display(std::ostream& os) const;
  virtual std::uint64_t getSize() const = 0;
  virtual int getKind() const = 0;
  virtual const char* getKindName() const = 0;
  // 0 Applicable, 3 WaitingPresence (the decision is then on its interval's waiting list) or 4
  // Resolved; stored in the flags.
  virtual std::uint64_t refreshStatus(ZovsImpactSearchI* search) = 0;
  // For orientation 0 the positive branch, for 1 the negative: 0 entailed, 1 impossible, 2 open.
  virtual int getStatus(int orientation) const = 0;
  // The intervals whose changes can change the decision's status (at most two): the search follows
  // them through one callback per interval. Integer variables are not followed.
  virtual int getWatchedIntervals(ZovsIntervalVarI** out) const = 0;
  // The positive branch in model syntax; nothing for capacity and precedence decisions.
  virtual void printExpression(std::ostream&) const {}
  // In a stored solution: 0 the positive branch holds, 1 the negative one, 2 it cannot tell (the
  // kinds other than presence and time).
  virtual int getSolutionBranch(const KivSolution&) const { return 2; }

  std::uint64_t getStatus() const { return flags_ & StatusMask; }
  void setStatus(std::uint64_t status) { flags_ = (flags_ & ~StatusMask) | status; }
  bool isNegativeFirst() const { return (flags_ & OrientationBit) != 0; }
  void setNegativeFirst(bool on) { flags_ = on ? flags_ | OrientationBit : flags_ & ~OrientationBit; }
  void flipOrientation() { flags_ ^= OrientationBit; }
  std::uint64_t getFlags() const { return flags_; }
  void retire() { flags_ |= RetiredBit; }
  bool isInHeap() const { return (flags_ & InHeapBit) != 0; }
  void setInHeap(bool on) { flags_ = on ? flags_ | InHeapBit : flags_ & ~InHeapBit; }
  bool isRetired() const { return (flags_ & RetiredBit) != 0; }
  double getPositiveRating() const { return positive_; }
  double getNegativeRating() const { return negative_; }
  void setPositiveRating(double r) { positive_ = r; }
  void setNegativeRating(double r) { negative_ = r; }
  // The rating of the branch that the orientation puts first, and of the other one.
  double& firstRating() { return isNegativeFirst() ? negative_ : positive_; }
  double& secondRating() { return isNegativeFirst() ? positive_ : negative_; }
  double getKey() const { return positive_ + negative_; }
  void* getObject() const { return object_; }
  std::int64_t getValue() const { return value_; }
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  // The first branch by the orientation, and the second.
  void applyFirst() { isNegativeFirst() ? refute() : apply(); }
  void applySecond() { isNegativeFirst() ? apply() : refute(); }

protected:
  virtual void displayBody(std::ostream& os) const = 0;
  ZovsSchedulerI* scheduler_;
  std::uint64_t flags_ = 0;
  double positive_ = 1.0;
  double negative_ = 1.0;
  void* object_;
  std::int64_t value_;
};

// A decision about one interval; it watches that interval.
class ZovsOneIntervalDecisionI : public ZovsDecisionI {
public:
  using ZovsDecisionI::ZovsDecisionI;
  ZovsIntervalVarI* getInterval() const { return static_cast<ZovsIntervalVarI*>(object_); }
  int getWatchedIntervals(ZovsIntervalVarI** out) const override;
};

class ZovsPresenceDecisionI : public ZovsOneIntervalDecisionI {
public:
  ZovsPresenceDecisionI(ZovsSchedulerI* s, ZovsIntervalVarI* x) : ZovsOneIntervalDecisionI(s, x, 0) {}
  bool isApplicable() const override;
  void apply() override;
  void refute() override;
  void postPositive() override;
  void postNegative() override;
  std::uint64_t getSize() const override { return sizeof(*this); }
  int getKind() const override { return ZovsPresenceKind; }
  const char* getKindName() const override { return "Presence"; }
  std::uint64_t refreshStatus(ZovsImpactSearchI* search) override;
  int getStatus(int orientation) const override;
  void printExpression(std::ostream& os) const override;
  int getSolutionBranch(const KivSolution& solution) const override;

protected:
  void displayBody(std::ostream& os) const override;
};

// start <= v (positive) or start >= v + 1; the end decision is the same on the end.
template <bool Start>
class ZovsTimeDecisionI : public ZovsOneIntervalDecisionI {
public:
  ZovsTimeDecisionI(ZovsSchedulerI* s, ZovsIntervalVarI* x, std::int64_t v) : ZovsOneIntervalDecisionI(s, x, v) {}
  bool isApplicable() const override;
  void apply() override;
  void refute() override;
  void postPositive() override;
  void postNegative() override;
  std::uint64_t getSize() const override { return sizeof(*this); }
  int getKind() const override { return Start ? ZovsStartTimeKind : ZovsEndTimeKind; }
  const char* getKindName() const override { return Start ? "StartTime" : "EndTime"; }
  std::uint64_t refreshStatus(ZovsImpactSearchI* search) override;
  int getStatus(int orientation) const override;
  void printExpression(std::ostream& os) const override;
  int getSolutionBranch(const KivSolution& solution) const override;

protected:
  void displayBody(std::ostream& os) const override;
};
using ZovsStartTimeDecisionI = ZovsTimeDecisionI<true>;
using ZovsEndTimeDecisionI = ZovsTimeDecisionI<false>;

class ZovsCapacityDecisionI : public ZovsDecisionI {
public:
  ZovsCapacityDecisionI(ZovsSchedulerI* s, ZovsDemandI* d, std::int64_t v) : ZovsDecisionI(s, d, v) {}
  ZovsDemandI* getDemand() const { return static_cast<ZovsDemandI*>(object_); }
  bool isApplicable() const override;
  void apply() override;
  void refute() override;
  void postPositive() override;
  void postNegative() override;
  std::uint64_t getSize() const override { return sizeof(*this); }
  int getKind() const override { return ZovsCapacityKind; }
  const char* getKindName() const override { return "Capacity"; }
  std::uint64_t refreshStatus(ZovsImpactSearchI* search) override;
  int getStatus(int orientation) const override;
  int getWatchedIntervals(ZovsIntervalVarI** out) const override;

protected:
  void displayBody(std::ostream& os) const override;
};

class ZovsIntVarRangeDecisionI : public ZovsDecisionI {
public:
  ZovsIntVarRangeDecisionI(ZovsSchedulerI* s, ZovKSRIntVarI* x, std::int64_t v) : ZovsDecisionI(s, x, v) {}
  ZovKSRIntVarI* getVar() const { return static_cast<ZovKSRIntVarI*>(object_); }
  bool isApplicable() const override;
  void apply() override;
  void refute() override;
  void postPositive() override;
  void postNegative() override;
  std::uint64_t getSize() const override { return sizeof(*this); }
  int getKind() const override { return ZovsIntVarRangeKind; }
  const char* getKindName() const override { return "IntVarRange"; }
  std::uint64_t refreshStatus(ZovsImpactSearchI* search) override;
  int getStatus(int orientation) const override;
  int getWatchedIntervals(ZovsIntervalVarI** out) const override;
  void printExpression(std::ostream& os) const override;

protected:
  void displayBody(std::ostream& os) const override;
};

// a before b (positive) or b before a; the value word holds b.
class ZovsDisjunctivePrecedenceDecisionI : public ZovsDecisionI {
public:
  ZovsDisjunctivePrecedenceDecisionI(ZovsSchedulerI* s, ZovsIntervalVarI* a, ZovsIntervalVarI* b);
  ZovsIntervalVarI* getFirst() const { return static_cast<ZovsIntervalVarI*>(object_); }
  ZovsIntervalVarI* getSecond() const { return second_; }
  bool isApplicable() const override;
  void apply() override;
  void refute() override;
  void postPositive() override;
  void postNegative() override;
  std::uint64_t getSize() const override { return sizeof(*this); }
  int getKind() const override { return ZovsDisjunctivePrecedenceKind; }
  const char* getKindName() const override { return "DisjunctivePrecedence"; }
  std::uint64_t refreshStatus(ZovsImpactSearchI* search) override;
  int getStatus(int orientation) const override;
  int getWatchedIntervals(ZovsIntervalVarI** out) const override;

protected:
  void displayBody(std::ostream& os) const override;

private:
  ZovsIntervalVarI* second_;
};

std::ostream& operator<<(std::ostream& os, const ZovsDecisionI& d);
