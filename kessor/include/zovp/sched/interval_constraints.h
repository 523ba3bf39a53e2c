// Light constraints that live inside the intervals they watch: each is linked into the constraint
// list of its interval (or of both) and runs during the interval's own event processing. Equal
// lengths of two intervals, equal heights of two demands of one interval, the two constraints that
// make a null demand harmless; the pair records that follow whether two presences are common.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/demand.h"

class ZovManagerI;
class ZovsIntervalVarI;

class ZovsNAryItvCst {
public:
  enum Flags : std::uint64_t { Initialised = 0x1, Inactive = 0x2 };
  ZovsNAryItvCst(ZovManagerI* manager, std::int32_t origin) : manager_(manager), origin_(origin) {}
  virtual ~ZovsNAryItvCst();
  // Becomes the head of the interval's list; runs its initial propagation at once when the
  // scheduler is set up.
  virtual void attach(ZovsIntervalVarI* interval);
  virtual void detach(ZovsNAryItvCst* predecessor, ZovsIntervalVarI* interval);
  virtual void propagate() = 0;
  virtual void initialPropagate() = 0;
  virtual ZovsNAryItvCst* getNext(const ZovsIntervalVarI* interval) const = 0;
  virtual void setNext(ZovsNAryItvCst* next, const ZovsIntervalVarI* interval) = 0;

  bool isActive() const { return (flags_ & Inactive) == 0; }
  bool isInitialised() const { return (flags_ & Initialised) != 0; }
  void markInitialised();
  void deactivate();
  std::uint64_t getFlags() const { return flags_; }
  std::int32_t getOrigin() const { return origin_; }

protected:
  void setFlagBits(std::uint64_t bits);
  ZovManagerI* manager_;
  std::uint64_t flags_ = 0;
  std::int32_t origin_;
};

class ZovsUnaryItvCst : public ZovsNAryItvCst {
public:
  ZovsUnaryItvCst(ZovsIntervalVarI* interval, std::int32_t origin);
  void initialPropagate() override;
  ZovsNAryItvCst* getNext(const ZovsIntervalVarI*) const override;
  void setNext(ZovsNAryItvCst* next, const ZovsIntervalVarI*) override;
  ZovsIntervalVarI* getInterval() const { return interval_; }

protected:
  ZovsIntervalVarI* interval_;
  ZovRevCell next_{0, 0};
};

class ZovsBinaryItvCst : public ZovsNAryItvCst {
public:
  ZovsBinaryItvCst(ZovsIntervalVarI* a, ZovsIntervalVarI* b, std::int32_t origin);
  ZovsNAryItvCst* getNext(const ZovsIntervalVarI* interval) const override;
  void setNext(ZovsNAryItvCst* next, const ZovsIntervalVarI* interval) override;
  // The relation between the two presence literals changed.
  virtual void statusChanged() = 0;

protected:
  ZovsIntervalVarI* a_;
  ZovsIntervalVarI* b_;
  ZovRevCell nextA_{0, 0};
  ZovRevCell nextB_{0, 0};
};

// A and B have equal lengths when both are present.
class ZovsSameLengthCst : public ZovsBinaryItvCst {
public:
  enum Flags : std::uint64_t { Settled = 0x8, FirstInitial = 0x10, NarrowB = 0x10000, NarrowA = 0x20000 };
  ZovsSameLengthCst(ZovsIntervalVarI* a, ZovsIntervalVarI* b);
  void initialPropagate() override;
  void propagate() override;
  void statusChanged() override;
  void allowNarrowA() { setFlagBits(NarrowA); }
  void allowNarrowB() { setFlagBits(NarrowB); }
  // Sets (value true) or clears the flag bit of that number, reversibly, when it differs.
  void setFlag(ZovManagerI* manager, int bit, bool value);

private:
  void statusUpdate(ZovsIntervalVarI* x);
  void setupStatusDemon();
  void lengthPropagation();
};

// The two demands of one interval (the first demand's) have equal heights.
class ZovsSameHeightCst : public ZovsUnaryItvCst {
public:
  ZovsSameHeightCst(ZovsDemandI* first, ZovsDemandI* second, std::int32_t origin);
  void propagate() override;

private:
  ZovsDemandI* first_;
  ZovsDemandI* second_;
};

// A null demand has no energy: its height or its interval's size becomes 0. It acts once.
class ZovsNullEnergyCst : public ZovsUnaryItvCst {
public:
  ZovsNullEnergyCst(ZovsDemandI* demand, std::int32_t origin);
  void propagate() override;

private:
  ZovsDemandI* demand_;
};

// A null demand covers no area inside the horizon: a demand that must have a height pushes its
// extent (its start, its end, or its length) out; an extent that must lie inside makes the height 0.
class ZovsNullCapAreaCst : public ZovsUnaryItvCst {
public:
  ZovsNullCapAreaCst(ZovsDemandI* demand, std::int32_t origin);
  void propagate() override;

private:
  ZovsDemandI* demand_;
};

class ZovsBinaryItvCstStatusDemonI : public ZovKSRDemonI {
public:
  ZovsBinaryItvCstStatusDemonI(ZovManagerI* manager, ZovsBinaryItvCst* constraint)
      : ZovKSRDemonI(manager), constraint_(constraint) {}
  void propagate() override { constraint_->statusChanged(); }
  void display(std::ostream& os) const override;

private:
  ZovsBinaryItvCst* constraint_;
};

// Whether two intervals' presences are common. Flags: 0x4 B present implies A present, 0x8 A
// present implies B present, 0x1c equal, 0x80 tracked, 0x100 decided, 0x182 decided not both
// present, 0x19d decided both present.
struct ZovsIntervalPair {
  enum Flags : std::uint64_t {
    BImpliesA = 0x4,
    AImpliesB = 0x8,
    Equal = 0x1c,
    Tracked = 0x80,
    Decided = 0x100,
    NotBoth = 0x182,
    Both = 0x19d
  };
  ZovsIntervalVarI* a;
  ZovsIntervalVarI* b;
  std::uint64_t flags;
  ZovKSRDemonI* owner;
  void init(ZovsIntervalVarI* first, ZovsIntervalVarI* second);
  void watch(std::int32_t origin, ZovKSRDemonI* ownerDemon);
  void update(std::int32_t origin, bool notify);
  void exclude(std::int32_t origin, bool notify);
  void excludeBoth(std::int32_t origin);
  void makeBothPresent(std::int32_t origin);

private:
  ZovManagerI* manager() const;
  void setFlags(std::uint64_t f);
};

class ZovsLogicalAndDemonI : public ZovKSRDemonI {
public:
  ZovsLogicalAndDemonI(ZovManagerI* manager, ZovsIntervalPair* pair, std::int32_t origin)
      : ZovKSRDemonI(manager), pair_(pair), origin_(origin) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsIntervalPair* pair_;
  std::int32_t origin_;
};

// Attaches a demon woken when the pair's presence relation may change (see the pair records).
void ZovsAttachPairDemon(ZovsIntervalVarI* a, ZovsIntervalVarI* b, ZovKSRDemonI* demon);
