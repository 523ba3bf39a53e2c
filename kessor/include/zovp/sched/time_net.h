// The temporal network: the shared store of precedences between the time points of intervals. Each
// interval contributes its start and its end; each relation is an arc target >= source + delay. The
// network propagates bounds along arcs, finds positive cycles, and lets an arc between optional
// intervals act only in the directions that the presence literals make sound.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/containers.h"

class ZovsIntervalVarI;
class ZovsTimeNetI;

class ZovsTimeNetNodeI {
public:
  enum Flags : std::uint64_t {
    Present = 0x1,
    Absent = 0x2,
    Stale = 0x4,
    InFifo = 0x8,
    InForward = 0x20,
    InBackward = 0x40,
    Wanted = 0x80,
    Settled = 0x100,
    Touched = 0x200,
    OnWalkStack = 0x400,
    Expanded = 0x800,
    Explored = 0x1000
  };
  explicit ZovsTimeNetNodeI(ZovManagerI* manager);
  virtual ~ZovsTimeNetNodeI();
  virtual std::uint64_t getStatus() const = 0;
  virtual std::int64_t getMin() const = 0;
  virtual std::int64_t getMax() const = 0;
  // Raise the minimum to at least v; lower the maximum to at most v.
  virtual void setMin(std::int64_t v) = 0;
  virtual void setMax(std::int64_t v) = 0;
  // The same, answering whether the bound moved.
  virtual bool setMinChanged(std::int64_t v);
  virtual bool setMaxChanged(std::int64_t v);
  virtual bool isIntervalNode() const { return false; }

  ZovRevPtrStack& incoming() { return in_; }
  ZovRevPtrStack& outgoing() { return out_; }
  std::uint64_t flags = 0;
  std::int64_t index = -1;
  std::int64_t component = -1;
  std::int64_t strongComponent = -1;
  ZovsTimeNetNodeI* next = nullptr;
  ZovsHeapRecord* heapRecord = nullptr;
  bool isAbsent() const { return (flags & Absent) != 0; }

protected:
  ZovRevPtrStack in_;
  ZovRevPtrStack out_;
};

// The origin: present, fixed at 0; any other bound fails.
class ZovsSourceTimeNetNodeI : public ZovsTimeNetNodeI {
public:
  explicit ZovsSourceTimeNetNodeI(ZovManagerI* manager) : ZovsTimeNetNodeI(manager), manager_(manager) {}
  std::uint64_t getStatus() const override { return Present; }
  std::int64_t getMin() const override { return 0; }
  std::int64_t getMax() const override { return 0; }
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  bool setMinChanged(std::int64_t v) override;
  bool setMaxChanged(std::int64_t v) override;

private:
  ZovManagerI* manager_;
};

// A time point of an interval: its start or its end.
class ZovsIntervalTNodeI : public ZovsTimeNetNodeI {
public:
  ZovsIntervalTNodeI(ZovManagerI* manager, ZovsIntervalVarI* interval)
      : ZovsTimeNetNodeI(manager), interval_(interval) {}
  std::uint64_t getStatus() const override;
  bool isIntervalNode() const override { return true; }
  ZovsIntervalVarI* getInterval() const { return interval_; }

protected:
  ZovsIntervalVarI* interval_;
};

class ZovsIntervalStartNodeI : public ZovsIntervalTNodeI {
public:
  using ZovsIntervalTNodeI::ZovsIntervalTNodeI;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  bool setMinChanged(std::int64_t v) override;
  bool setMaxChanged(std::int64_t v) override;
};

class ZovsIntervalEndNodeI : public ZovsIntervalTNodeI {
public:
  using ZovsIntervalTNodeI::ZovsIntervalTNodeI;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  bool setMinChanged(std::int64_t v) override;
  bool setMaxChanged(std::int64_t v) override;
};

// An arc: target >= source + delay. Flags: 0x1 true, 0x2 false (void), 0x4 acts on its source,
// 0x8 on its target, 0x10 on its delay.
class ZovsTimeNetArcI {
public:
  enum Flags : std::uint64_t { True = 0x1, False = 0x2, PSource = 0x4, PTarget = 0x8, PDelay = 0x10 };
  virtual ~ZovsTimeNetArcI();
  virtual std::uint64_t getInitialStatus() const { return True; }
  virtual bool propagatesToTarget() const = 0;
  virtual bool propagatesToSource() const = 0;
  virtual bool propagatesToDelay() const = 0;
  virtual std::int64_t getDelayMin() const = 0;
  virtual std::int64_t getDelayMax() const = 0;
  virtual void setDelayMin(std::int64_t v) = 0;
  virtual void setDelayMax(std::int64_t v) = 0;
  // Called at set-up (or at once when posted after it); a conditional arc watches the presences.
  virtual void attach(ZovsTimeNetI* network);
  virtual void propagateToTarget(std::int64_t sourceMin);
  virtual void propagateToSource(std::int64_t targetMax);
  virtual bool propagateToTargetChanged(std::int64_t sourceMin);
  virtual bool propagateToSourceChanged(std::int64_t targetMax);
  // Unconditional with a constant delay.
  virtual bool isFixed() const { return false; }
  virtual void detach(ZovsTimeNetI*) {}
  virtual bool isLengthArc() const { return false; }
  virtual ZovKSRIntExpI* getDelayExpr() const { return nullptr; }
  virtual bool isReversed() const { return false; }

  ZovsTimeNetNodeI* source = nullptr;
  ZovsTimeNetNodeI* target = nullptr;
  std::uint64_t flags = 0;
  std::int64_t inPosition = -1;
  std::int64_t outPosition = -1;

protected:
  // Whether the delay has bounds to narrow.
  virtual bool hasVariableDelay() const { return false; }
};

// Arcs that hold whatever the presences.
class ZovsTimeNetFullArcI : public ZovsTimeNetArcI {
public:
  bool propagatesToTarget() const override { return true; }
  bool propagatesToSource() const override { return true; }
  bool propagatesToDelay() const override { return true; }
};

// Arcs between intervals whose presences are not known to be equivalent.
class ZovsTimeNetCondArcI : public ZovsTimeNetArcI {
public:
  bool propagatesToTarget() const override;
  bool propagatesToSource() const override;
  bool propagatesToDelay() const override;
  void attach(ZovsTimeNetI* network) override;
  ZovsIntervalVarI* sourceInterval() const;
  ZovsIntervalVarI* targetInterval() const;
};

// Constant delays (0 for the null-delay form); the delay setters do nothing.
template <class Base>
class ZovsTimeNetConstDelayArc : public Base {
public:
  explicit ZovsTimeNetConstDelayArc(std::int64_t delay = 0) : delay_(delay) {}
  std::int64_t getDelayMin() const override { return delay_; }
  std::int64_t getDelayMax() const override { return delay_; }
  void setDelayMin(std::int64_t) override {}
  void setDelayMax(std::int64_t) override {}
  bool isFixed() const override;

protected:
  std::int64_t delay_;
};
using ZovsTimeNetNullDelayFullArcI = ZovsTimeNetConstDelayArc<ZovsTimeNetFullArcI>;
using ZovsTimeNetNullDelayCondArcI = ZovsTimeNetConstDelayArc<ZovsTimeNetCondArcI>;
using ZovsTimeNetIntDelayFullArcI = ZovsTimeNetConstDelayArc<ZovsTimeNetFullArcI>;
using ZovsTimeNetIntDelayCondArcI = ZovsTimeNetConstDelayArc<ZovsTimeNetCondArcI>;

// The delay is an integer expression (or its negation when reversed).
template <class Base>
class ZovsTimeNetExprDelayArc : public Base {
public:
  ZovsTimeNetExprDelayArc(ZovKSRIntExpI* expr, bool reversed) : expr_(expr), reversed_(reversed) {}
  bool propagatesToDelay() const override;
  std::int64_t getDelayMin() const override;
  std::int64_t getDelayMax() const override;
  void setDelayMin(std::int64_t v) override;
  void setDelayMax(std::int64_t v) override;
  void attach(ZovsTimeNetI* network) override;
  ZovKSRIntExpI* getDelayExpr() const override { return expr_; }
  bool isReversed() const override { return reversed_; }

protected:
  bool hasVariableDelay() const override { return true; }
  ZovKSRIntExpI* expr_;
  bool reversed_;
};
using ZovsTimeNetIntExpFullArcI = ZovsTimeNetExprDelayArc<ZovsTimeNetFullArcI>;
using ZovsTimeNetIntExpCondArcI = ZovsTimeNetExprDelayArc<ZovsTimeNetCondArcI>;

// The arcs between an interval's start and end: a fixed length (or its negation), or the length
// range start to end and its negation end to start.
class ZovsIntervalVarIntDurArcI : public ZovsTimeNetIntDelayFullArcI {
public:
  using ZovsTimeNetIntDelayFullArcI::ZovsTimeNetIntDelayFullArcI;
  bool isLengthArc() const override { return true; }
};

class ZovsIntervalVarDurArcI : public ZovsTimeNetFullArcI {
public:
  ZovsIntervalVarDurArcI(ZovsIntervalVarI* interval, bool startToEnd) : interval_(interval), startToEnd_(startToEnd) {}
  std::int64_t getDelayMin() const override;
  std::int64_t getDelayMax() const override;
  void setDelayMin(std::int64_t v) override;
  void setDelayMax(std::int64_t v) override;
  void propagateToTarget(std::int64_t m) override;
  void propagateToSource(std::int64_t M) override;
  bool propagateToTargetChanged(std::int64_t m) override;
  bool propagateToSourceChanged(std::int64_t M) override;
  bool isLengthArc() const override { return true; }

private:
  ZovsIntervalVarI* interval_;
  bool startToEnd_;
};

class ZovsTimeNetI : public ZovKSRConstraintI {
public:
  enum Flags : std::uint64_t {
    ModeMask = 0x3,
    SelfCleaning = 0x4,
    DelayInference = 0x10,
    ComponentMaintenance = 0x20,
    ComponentsStale = 0x40,
    TargetComponents = 0x80,
    NotSetUp = 0x40000000
  };
  static constexpr std::int64_t NoPath = static_cast<std::int64_t>(0xffe0000000000001ULL);
  ZovsTimeNetI(ZovManagerI* manager, std::int64_t n);
  ~ZovsTimeNetI() override;
  void propagate() override;
  void post() override {}
  void display(std::ostream& os) const override;
  int getPriority() const override { return 4; }

  std::int64_t addNode(ZovsTimeNetNodeI* node);
  void addArc(ZovsTimeNetNodeI* source, ZovsTimeNetNodeI* target, ZovsTimeNetArcI* arc);
  void propagateArc(ZovsTimeNetArcI* arc);
  void minIncreased(ZovsTimeNetNodeI* node);
  void maxDecreased(ZovsTimeNetNodeI* node);
  void statusChanged(ZovsTimeNetNodeI* node);
  void refreshStatus(ZovsTimeNetNodeI* node);
  bool refreshConditions(ZovsTimeNetArcI* arc);
  // Removes an arc from both lists (reversibly).
  void removeArc(ZovsTimeNetArcI* arc);
  void detachNode(ZovsTimeNetNodeI* node);
  void setup();
  // The first propagation after set-up, then the mode of the cycle-detection option.
  void initialPropagate();
  bool isSetUp() const { return (flags_ & NotSetUp) == 0; }

  void setCycleDetectionMode(std::int64_t mode);
  void setComponentMaintenance(bool on);
  void setSelfCleaningSensitivity(double x);
  void setDelayInference(bool on);
  void setCycleDetectionOption(std::int64_t value) { cycleOption_ = value; }
  void orFlags(std::uint64_t bits) { flags_ |= bits; }
  std::int64_t getMode() const { return static_cast<std::int64_t>(flags_ & ModeMask); }
  std::uint64_t getFlags() const { return flags_; }
  double getSelfCleaningFactor() const { return cleaningFactor_; }

  std::int64_t getNodeCount() const { return nodeCount_.getValue(); }
  std::int64_t getArcCount() const { return arcCount_.getValue(); }
  std::int64_t getNodeCapacity() const { return capacity_; }
  ZovsTimeNetNodeI* getNode(std::int64_t i) const { return table_[i]; }
  ZovsTimeNetNodeI* getOrigin() const { return table_[0]; }
  // Arcs relaxed since construction (a relaxation is one arc propagated in one direction).
  std::int64_t getRelaxations() const { return relaxations_; }

  // --- passes and services
  void queueForward(ZovsTimeNetNodeI* node);
  void queueBackward(ZovsTimeNetNodeI* node);
  void queueAll();
  void resetAll();
  void resetTouched();
  void computeWeakComponents();
  void computeStrongComponents();
  std::int64_t getWeakComponentCount() const { return weakCount_; }
  std::int64_t getStrongComponentCount() const { return strongCount_; }
  // Longest paths in minimum delays from the node to the wanted targets (restricted: within the
  // node's strong component); the distances are read with getDistance.
  void longestPaths(ZovsTimeNetNodeI* source, bool restricted);
  void want(ZovsTimeNetNodeI* node);
  std::int64_t getDistance(ZovsTimeNetNodeI* source, ZovsTimeNetNodeI* target) const;
  void computeDistancesFrom(ZovsTimeNetNodeI* node, std::int64_t* out);
  void selfClean();
  void inferDelays();
  bool hasSynchronisedIntervals();
  // The walk back from x to earlier time points that can still constrain it: each step returns
  // the next node whose bound (its maximum when maxima is set, else its minimum) plus its offset
  // reaches the limit, or a node explored by an earlier walk; null when none is left.
  ZovsTimeNetNodeI* startBackwardWalk(ZovsTimeNetNodeI* x, std::int64_t limit, const std::int64_t* offsets,
                                      bool maxima);
  ZovsTimeNetNodeI* continueBackwardWalk(std::int64_t limit, const std::int64_t* offsets, bool maxima);
  void endBackwardWalk();
  void clearWalkMarks();
  void forgetTouched();
  void release();

private:
  bool plainMode0() const { return (flags_ & ~static_cast<std::uint64_t>(NotSetUp)) == 0; }
  void pushRule();
  void pushSelf();
  void bothWaysFrozen(ZovsTimeNetArcI* arc);
  void forwardCycleSearch(ZovsTimeNetNodeI* x);
  void backwardCycleSearch(ZovsTimeNetNodeI* x);
  // The search from a node whose bound moved, largest move first: each node is expanded once when
  // the bounds were at a fixpoint before the move. With cycle detection, coming back to the node
  // empties it.
  template <bool Forward>
  void orderedSearch(ZovsTimeNetNodeI* x, bool detectCycle);
  void reserveOrder();
  void orderPush(std::int64_t node, std::int64_t gain);
  std::int64_t orderPop();
  std::int64_t orderCycleNode(std::int64_t from) const;
  void fifoPush(ZovsTimeNetNodeI* node);
  ZovsTimeNetNodeI* fifoPop();
  void bellmanFord();
  // One pass of the Bellman-Ford propagation: forward over minima and outgoing arcs, or backward
  // over maxima and incoming arcs; false when it found a positive cycle.
  template <bool Forward>
  bool pass();
  bool treeUpdate(ZovsTimeNetNodeI* u, ZovsTimeNetNodeI* v);
  void ensureTree();
  void touch(ZovsTimeNetNodeI* node);
  void ensureHeapRecord(ZovsTimeNetNodeI* node);
  void removeFromLists(ZovsTimeNetArcI* arc);
  void checkQueueStamp();
  void strongComponents(bool onlyTarget, bool nonNegative);
  ZovsTimeNetNodeI* walkStep(ZovsTimeNetNodeI* excluded, std::int64_t limit, const std::int64_t* offsets, bool maxima);

  std::int64_t cycleOption_ = 0;
  std::uint64_t flags_;
  std::int64_t priority_ = 1;
  ZovRevCell nodeCount_;
  ZovRevCell arcCount_;
  std::uint64_t tableStamp_;
  std::int64_t capacity_;
  ZovsTimeNetNodeI** table_;
  // passes
  ZovAllocator* persistent_;
  std::int64_t treeSize_ = 0;
  std::int64_t* parent_ = nullptr;
  std::int64_t* succ_ = nullptr;
  std::int64_t* pred_ = nullptr;
  std::int64_t* children_ = nullptr;
  ZovsTimeNetNodeI* fifoHead_ = nullptr;
  ZovsTimeNetNodeI* fifoTail_ = nullptr;
  ZovsPtrStack touched_;
  ZovsPtrStack stack_;
  ZovsPtrStack forward_;
  ZovsPtrStack backward_;
  std::uint64_t queueStamp_ = ~0ULL;
  double cleaningFactor_ = 1.0;
  ZovsIndexedHeap heap_;
  std::int64_t pathSource_ = -1;
  std::int64_t distanceSize_ = 0;
  std::int64_t* distance_ = nullptr;
  std::int64_t wantedCount_ = 0;
  std::int64_t weakCount_ = 0;
  std::int64_t strongCount_ = 0;
  std::int64_t relaxations_ = 0;
  bool released_ = false;
  // the ordered search: a max-heap of node indices by the bound's move
  std::int64_t orderSize_ = 0;
  std::int64_t orderCount_ = 0;
  std::int64_t* orderHeap_ = nullptr;
  std::int64_t* orderPosition_ = nullptr;
  std::int64_t* orderGain_ = nullptr;
  // per node, for the search numbered orderSearch_: the node that last moved it and how often
  std::int64_t orderSearch_ = 0;
  std::int64_t* orderSeenIn_ = nullptr;
  std::int64_t* orderParent_ = nullptr;
  std::int64_t* orderMoves_ = nullptr;
  // the sum of the minimum delays of the path that last moved the node, from the search's root
  std::int64_t* orderDelay_ = nullptr;
};

// Refreshes a conditional arc when the relation between the two presence literals changes.
class ZovsPropagateArcStatusDemonI : public ZovKSRDemonI {
public:
  ZovsPropagateArcStatusDemonI(ZovManagerI* manager, ZovsTimeNetI* network, ZovsTimeNetArcI* arc)
      : ZovKSRDemonI(manager), network_(network), arc_(arc) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsTimeNetI* network_;
  ZovsTimeNetArcI* arc_;
};

// Re-propagates an arc when the bounds of its delay expression change.
class ZovsPropagateArcDelayI : public ZovKSRDemonI {
public:
  ZovsPropagateArcDelayI(ZovManagerI* manager, ZovsTimeNetI* network, ZovsTimeNetArcI* arc, bool reversed)
      : ZovKSRDemonI(manager), network_(network), arc_(arc), reversed_(reversed) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsTimeNetI* network_;
  ZovsTimeNetArcI* arc_;
  bool reversed_;
};
