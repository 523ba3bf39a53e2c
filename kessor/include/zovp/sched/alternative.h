// Alternatives: a master interval and members of which a given number (one for the plain form) are
// present when the master is, each then starting and ending with the master. The temporal network
// carries the start and end equalities, the logical network the presence implications; the objects
// here keep the master inside the hull of its possible members, the members' lengths within the
// master's, and count presences. Also the alternative expression (the coefficient of the present
// member) and the choice constraint (the master equals the member an index selects).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/containers.h"

class ZovsIntervalVarI;
class ZovKSRIntVarI;
class ZovKSRFloatExpI;
struct ZovKSRObjectName;
struct ZovCallbackEntry;

// The six bounds an alternative follows, in the order of its holders and counters.
enum ZovsAltBound : int {
  ZovsAltStartMin,
  ZovsAltStartMax,
  ZovsAltLengthMin,
  ZovsAltLengthMax,
  ZovsAltEndMin,
  ZovsAltEndMax
};
inline constexpr int ZovsAltBoundCount = 6;

class ZovsAlternativeI {
public:
  // The origin code of every change an alternative makes.
  static constexpr std::int32_t Tag = 21;
  ZovsAlternativeI(ZovsIntervalVarI* master, std::int64_t n);
  virtual ~ZovsAlternativeI() = default;

  // First pass, run once by the scheduler's set-up.
  virtual void propagate() = 0;
  virtual void onMasterPresent() = 0;
  virtual void onMasterLength(std::int64_t lmin, std::int64_t lmax);
  virtual void onMemberPresence(ZovsIntervalVarI* p) = 0;
  // A member's bound moved (raised for a minimum, lowered for a maximum).
  virtual void onMemberBound(int bound, ZovsIntervalVarI* p) = 0;
  // p is absent: it leaves the members.
  virtual void removeMember(ZovsIntervalVarI* p) = 0;
  virtual bool hasCardinalityVar() const { return false; }
  virtual ZovKSRIntVarI* getCardinalityVar() const { return nullptr; }
  virtual std::int64_t getMinCardinality() const { return 1; }
  virtual std::int64_t getMaxCardinality() const { return 1; }
  virtual bool allMembersRequired() const = 0;

  void onMemberStartMin(ZovsIntervalVarI* p) { onMemberBound(ZovsAltStartMin, p); }
  void onMemberStartMax(ZovsIntervalVarI* p) { onMemberBound(ZovsAltStartMax, p); }
  void onMemberLengthMin(ZovsIntervalVarI* p) { onMemberBound(ZovsAltLengthMin, p); }
  void onMemberLengthMax(ZovsIntervalVarI* p) { onMemberBound(ZovsAltLengthMax, p); }
  void onMemberEndMin(ZovsIntervalVarI* p) { onMemberBound(ZovsAltEndMin, p); }
  void onMemberEndMax(ZovsIntervalVarI* p) { onMemberBound(ZovsAltEndMax, p); }

  // exclusive: the member is the only one and is equivalent to the master.
  void addMember(ZovsIntervalVarI* p, bool exclusive);
  void setName(const char* name);
  const char* getName() const;
  // The leaf intervals below the members (an alternative's master counts its own members' leaves).
  std::int64_t countLeaves();
  ZovsIntervalVarI* getMaster() const { return master_; }
  std::int64_t getMemberCount() const { return members_.size(); }
  ZovsIntervalVarI* getMember(std::int64_t i) const { return static_cast<ZovsIntervalVarI*>(members_[i]); }
  void display(std::ostream& os) const;

protected:
  // False when p is no longer a member.
  bool dropMember(ZovsIntervalVarI* p);
  // The first pass's walk: present members are counted (beyond `most`, or under an absent master,
  // one is set absent, which fails); absent ones, and all under an absent master, leave.
  std::int64_t walkFirstPass(std::int64_t most, ZovsIntervalVarI*& lastPresent);
  // The start of a member's presence event: an absent member's bounds are followed and it leaves;
  // a present one makes the master present. True when the member is present.
  bool beginMemberPresence(ZovsIntervalVarI* p);
  ZovManagerI* manager_;
  ZovKSRObjectName* name_ = nullptr;
  ZovsIntervalVarI* master_;
  ZovRevPtrStack members_;
};

class ZovsSingleAlternativeI : public ZovsAlternativeI {
public:
  ZovsSingleAlternativeI(ZovsIntervalVarI* master, std::int64_t n);
  void propagate() override;
  void onMasterPresent() override;
  void onMemberPresence(ZovsIntervalVarI* p) override;
  void onMemberBound(int bound, ZovsIntervalVarI* p) override;
  void removeMember(ZovsIntervalVarI* p) override;
  bool allMembersRequired() const override { return members_.size() < 2; }
  ZovsIntervalVarI* getHolder(int bound) const { return holders_[bound]; }

private:
  void initSupports();
  ZovsIntervalVarI* holders_[ZovsAltBoundCount] = {};
};

class ZovsSingleAlternativeOneMemberI : public ZovsAlternativeI {
public:
  ZovsSingleAlternativeOneMemberI(ZovsIntervalVarI* master, ZovsIntervalVarI* member);
  void propagate() override;
  void onMasterPresent() override {}
  void onMasterLength(std::int64_t lmin, std::int64_t lmax) override;
  void onMemberPresence(ZovsIntervalVarI*) override {}
  void onMemberBound(int bound, ZovsIntervalVarI* p) override;
  void removeMember(ZovsIntervalVarI*) override {}
  bool allMembersRequired() const override { return true; }
};

class ZovsMultiAlternativeI : public ZovsAlternativeI {
public:
  ZovsMultiAlternativeI(ZovsIntervalVarI* master, ZovKSRIntVarI* cardinality, std::int64_t n);
  ZovsMultiAlternativeI(ZovsIntervalVarI* master, std::int64_t fixedCardinality, std::int64_t n);
  void propagate() override;
  void onMasterPresent() override;
  void onMemberPresence(ZovsIntervalVarI* p) override;
  void onMemberBound(int bound, ZovsIntervalVarI* p) override;
  void removeMember(ZovsIntervalVarI* p) override;
  bool hasCardinalityVar() const override { return cardinality_ != nullptr; }
  ZovKSRIntVarI* getCardinalityVar() const override { return cardinality_; }
  std::int64_t getMinCardinality() const override;
  std::int64_t getMaxCardinality() const override;
  bool allMembersRequired() const override { return getMinCardinality() >= members_.size(); }
  std::int64_t getCounter(int bound) const { return counters_[bound].getValue(); }

  // The cardinality demon's entries.
  void onCardinalityMinIncreased();
  void onCardinalityMaxDecreased();

private:
  void initialPropagate();
  // Recomputes the master's bound from the members; true when the second extreme was used.
  bool update(int bound);
  void boundCardinalityByOverlap();
  // Every member not present becomes absent and leaves.
  void dropNotPresent();
  std::int64_t fixedCardinality_ = 0;
  ZovKSRIntVarI* cardinality_ = nullptr;
  ZovRevCell counters_[ZovsAltBoundCount];
};

class ZovsPropagateAltCardinalityI : public ZovKSRDemonI {
public:
  ZovsPropagateAltCardinalityI(ZovManagerI* manager, ZovKSRIntVarI* cardinality, ZovsMultiAlternativeI* alternative);
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRIntVarI* cardinality_;
  ZovsMultiAlternativeI* alternative_;
  std::int64_t lastMin_;
  std::int64_t lastMax_;
};

// The alternative lists of an interval (its record of two lists: alternatives it masters, those it
// is a member of), called by the interval after its events.
struct ZovsIntervalAltLinks {
  static void onBoundsChanged(ZovsIntervalVarI* p);
  static void onPresenceChanged(ZovsIntervalVarI* p);
};

// The value of the present member's coefficient, 0 under an absent master.
class ZovsSimpleAlternativeLinCtI : public ZovKSRConstraintI {
public:
  static constexpr std::int32_t Tag = 35;
  struct Term {
    double coefficient;
    ZovsIntervalVarI* member;
  };
  // Integer coefficients: an integer expression variable.
  ZovsSimpleAlternativeLinCtI(ZovsIntervalVarI* master, ZovsIntervalVarI* const* members, const std::int64_t* coefs,
                              std::int64_t n);
  // Float coefficients: a float expression variable.
  ZovsSimpleAlternativeLinCtI(ZovsIntervalVarI* master, ZovsIntervalVarI* const* members, const double* coefs,
                              std::int64_t n);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  ZovKSRIntVarI* getIntExpr() const { return intExpr_; }
  ZovKSRFloatExpI* getFloatExpr() const { return floatExpr_; }
  std::int64_t getFirst() const { return first_; }
  std::int64_t getLast() const { return last_; }

private:
  void prepare(bool integral);
  void watch(ZovsIntervalVarI* member);
  double exprMin() const;
  double exprMax() const;
  void setExprRange(double lo, double hi);
  ZovsIntervalVarI* master_;
  std::int64_t termCount_;
  Term* terms_;
  std::int64_t first_ = 0;
  std::uint64_t firstStamp_ = 0;
  std::int64_t last_ = -1;
  std::uint64_t lastStamp_ = 0;
  ZovKSRIntVarI* intExpr_ = nullptr;
  ZovKSRFloatExpI* floatExpr_ = nullptr;
};

class ZovsChoiceConstraintI;

class ZovsChoiceConstraintIndexDemonI : public ZovKSRDemonI {
public:
  ZovsChoiceConstraintIndexDemonI(ZovManagerI* manager, ZovsChoiceConstraintI* constraint)
      : ZovKSRDemonI(manager), constraint_(constraint) {}
  void propagate() override;
  void display(std::ostream& os) const override;
  void deactivate();

private:
  ZovsChoiceConstraintI* constraint_;
};

// The master equals the member whose position is the index; an absent master has the absent value.
class ZovsChoiceConstraintI : public ZovKSRConstraintI {
public:
  static constexpr std::int32_t Tag = 39;
  struct Entry {
    ZovsIntervalVarI* member;
    std::int64_t index;
  };
  // Holders, in order: smallest start min, largest start max, smallest end min, largest end max,
  // smallest length min, largest length max.
  enum Holder : int { StartMinH, StartMaxH, EndMinH, EndMaxH, LengthMinH, LengthMaxH, HolderCount };
  ZovsChoiceConstraintI(ZovsIntervalVarI* master, ZovKSRIntVarI* index, std::int64_t absentValue, std::int64_t n,
                        ZovsIntervalVarI* const* members);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void onMemberChanged(ZovsIntervalVarI* p);
  void onMasterChanged();
  void onIndexChanged();
  std::int64_t getCount() const { return count_; }
  const Entry& getEntry(std::int64_t i) const { return entries_[i]; }
  bool isSettled() const { return !indexDemon_ || !indexDemon_->isActive(); }

private:
  void filterMembers();
  // After entries were dropped: no entry left settles the choice absent, one under a present
  // master selects it, a released holder recomputes the hull.
  void afterDrops(bool released);
  void updateMasterHull();
  void settleAbsent();
  void selectOnlyMember();
  void deactivate();
  // Removes entry i (its index from the domain, its callback); true when a holder was released.
  bool dropEntry(std::int64_t i);
  bool dropHolder(ZovsIntervalVarI* q);
  void saveOnce(void* word, int bit);
  void setCount(std::int64_t count);
  void setHolder(int h, ZovsIntervalVarI* q);
  bool disjoint(const ZovsIntervalVarI* q) const;
  ZovCallbackEntry memberEntry(ZovsIntervalVarI* q);
  ZovsIntervalVarI* master_;
  Entry* entries_;
  std::int64_t count_;
  ZovKSRIntVarI* index_;
  ZovsChoiceConstraintIndexDemonI* indexDemon_ = nullptr;
  std::int64_t absentValue_;
  ZovsIntervalVarI* holders_[HolderCount] = {};
  std::uint64_t saveStamp_;
  std::uint64_t savedMask_ = ~0ULL;
  std::int64_t linked_ = 0;
};
