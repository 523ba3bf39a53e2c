// The edge-finder constraint of a resource: it owns the resource's task table and one engine
// constraint per edge-finding algorithm turned on, wakes them on the resource's events, and gives
// each the frame in which its sweep runs (prepare the table, sweep, release the scratch array).
//
// Algorithms are named by ids; bit (1 << id) names one in a mask. The unary and the cumulative
// class of an id share the id; the kind of the table decides which class implements it.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/resource.h"

class ZovsEdgeFinderCtI;

// The base of the algorithm objects: an engine constraint queued at its priority (2 to 5) by the
// edge finder that owns it.
class ZovsEFPusherI : public ZovKSRConstraintI {
public:
  ZovsEFPusherI(ZovManagerI* manager, std::int64_t priority, ZovsEdgeFinderCtI* owner)
      : ZovKSRConstraintI(manager), priority_(priority), owner_(owner) {}
  void post() override {}
  void propagate() override;
  virtual std::int64_t getAlgorithmId() const = 0;
  // The row of the algorithm table that describes the class.
  virtual std::int64_t getRow() const = 0;

  std::int64_t getPriority64() const { return priority_; }
  ZovsEdgeFinderCtI* getOwner() const { return owner_; }
  void pushAtPriority() { push(static_cast<int>(priority_)); }
  // Back on the active stack: the activity stamp returns to 0 (trailed) when it was inactive.
  void activate();
  // Off: the stamp becomes the inactive value (trailed) unless it is already.
  void deactivate();
  // Energy-max reasoning has become useless: the algorithm leaves the active stack.
  void detach();

private:
  std::int64_t priority_;
  ZovsEdgeFinderCtI* owner_;
};

// The demons that catch the rank-first (First true) and rank-last events of the resource's
// precedence graph: on a unary table the ranked tasks leave the task set and the edge finders wake.
template <bool First>
class ZovsEFRankEventCatcherI : public ZovKSRDemonI {
public:
  ZovsEFRankEventCatcherI(ZovManagerI* manager, ZovsEdgeFinderCtI* owner) : ZovKSRDemonI(manager), owner_(owner) {}
  void propagate() override;
  // Active again (trailed) after the kernel deactivated it.
  void reactivate();

private:
  ZovsEdgeFinderCtI* owner_;
};
using ZovsEFRankFirstEventCatcherI = ZovsEFRankEventCatcherI<true>;
using ZovsEFRankLastEventCatcherI = ZovsEFRankEventCatcherI<false>;

class ZovsEdgeFinderCtI : public ZovsResourceGlobalConstraintI {
public:
  static constexpr const char* kUnaryOnlyMessage = "Cannot use unary Edge Finder algorithm on non-unary resource.";

  explicit ZovsEdgeFinderCtI(ZovsResourceI* resource);
  const char* getName() const override { return "Edge-Finder Constraint"; }
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onDemandIntervalChanged(ZovsDemandI* d) override;
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandValueChanged(ZovsDemandI* d) override;
  void onHook10(ZovsDemandI* d) override;
  void onLevelMaxChanged() override;

  void use(ZovManagerI* manager, std::uint64_t mask);
  void unuse(ZovManagerI* manager, std::uint64_t mask);
  void reactivate();
  void wakeEdgeFinders();
  void wakePrecedenceEnergy();
  void wakeAll();

  ZovsEFTaskTableI* getTaskTable() const { return table_; }
  ZovRevPtrStack& getActive() { return active_; }
  ZovRevPtrStack& getInactive() { return inactive_; }
  ZovsEFRankFirstEventCatcherI* getRankFirstCatcher() const { return rankFirst_; }
  ZovsEFRankLastEventCatcherI* getRankLastCatcher() const { return rankLast_; }
  // The class name of a row of the algorithm table (null past the last row).
  static const char* getClassName(std::int64_t row);

private:
  void wakeIds(std::uint64_t ids);
  ZovsEFTaskTableI* table_;
  ZovRevPtrStack active_;
  ZovRevPtrStack inactive_;
  ZovsEFRankFirstEventCatcherI* rankFirst_;
  ZovsEFRankLastEventCatcherI* rankLast_;
};

// Installs the edge finder as the resource's edge-finding constraint (its builder and its variant
// operations) and turns the algorithms of the mask on at the resource (the bits 7 and 10 to 28 of
// the resource's algorithm mask; other bits are left out). The resource analysis calls it with the
// algorithms it chose.
void ZovsPostEdgeFinder(ZovsResourceI* resource, std::uint64_t mask);
// The builder and the variant operations alone (idempotent); the resources hold them from the start.
void ZovsInstallEdgeFinder();
ZovsResourceGlobalConstraintI* ZovsBuildEdgeFinderCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                     bool full);
void ZovsEdgeFinderVariants(ZovsResourceGlobalConstraintI* c, ZovsResourceI::VariantOperation op, std::uint64_t bits);
