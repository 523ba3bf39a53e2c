/*
 * Owns the filtering algorithms of one resource's edge finder and decides when they run. Variant
 * bits arrive through ZovsPostEdgeFinder and the variant hook; use turns them into algorithm
 * objects, each tied to a row of a static table, and keeps them in an active and an inactive list.
 * Demand and rank events update the shared task table where needed and then queue active objects.
 * When its turn comes, an object prepares the table, runs the sweep its row names for the table's
 * current kind and releases the scratch memory.
 */
#include "zovp/sched/ef_constraint.h"

#include <array>
#include <ostream>
#include <utility>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/sched_exceptions.h"

namespace {

using Sweep = void (ZovsEFTaskTableI::*)();

// One algorithm class: its name, id, queue priority, the sweep it runs on a unary and on a
// cumulative table (none: the class does nothing there), and whether it is an energy-max class.
struct AlgorithmRow {
  const char* name;
  std::int64_t id;
  std::int64_t priority;
  Sweep onUnary;
  Sweep onCumulative;
  bool energyMax;
};

using T = ZovsEFTaskTableI;
// A row's position is its identity: the creation lists and the class template refer to rows by
// index, so a row inserted in the middle shifts those references. Ids are not unique, since 7 and
// 10 to 13 each stand for one unary and one discrete row. Rows 14 to 22 name a different sweep for
// each kind of table.
constexpr AlgorithmRow kRows[] = {
    {"ZovsUnaryPrecedenceEnergy_CtI", 7, 5, &T::runUnaryPrecedenceEnergy, &T::runUnaryPrecedenceEnergy, false},
    {"ZovsUnaryEF_n2_CtI", 10, 2, &T::runUnaryEdgeFindingN2, &T::runUnaryEdgeFindingN2, false},
    {"ZovsUnaryEF_nlogn_CtI", 11, 2, &T::runUnaryEdgeFindingNLogN, &T::runUnaryEdgeFindingNLogN, false},
    {"ZovsEnergyMax_n2_CtI", 12, 5, &T::runEnergyMaxN2, &T::runEnergyMaxN2, true},
    {"ZovsEnergyMax_nlogn_CtI", 13, 5, &T::runEnergyMaxNLogN, &T::runEnergyMaxNLogN, true},
    {"ZovsUnaryDetectablePrec_n2_CtI", 14, 4, &T::runDetectablePrecedencesN2, &T::runDetectablePrecedencesN2, false},
    {"ZovsUnaryDetectablePrec_nlogn_CtI", 15, 4, &T::runDetectablePrecedencesNLogN, &T::runDetectablePrecedencesNLogN,
     false},
    {"ZovsUnaryNotFirstNotLast_n2_CtI", 16, 3, &T::runNotFirstNotLastN2, &T::runNotFirstNotLastN2, false},
    {"ZovsUnaryNotFirstNotLast_nlogn_CtI", 17, 3, &T::runNotFirstNotLastNLogN, &T::runNotFirstNotLastNLogN, false},
    {"ZovsUnaryEdgeFinderLevel2_CtI", 18, 5, &T::runEdgeFinderLevel2, &T::runEdgeFinderLevel2, false},
    {"ZovsUnaryPositions_CtI", 19, 5, &T::runUnaryPositions, &T::runUnaryPositions, false},
    {"ZovsUnaryCheckOverload_n2_CtI", 20, 2, &T::runCheckOverloadN2, &T::runCheckOverloadN2, false},
    {"ZovsUnaryCheckOverload_nlogn_CtI", 21, 2, &T::runCheckOverloadNLogN, &T::runCheckOverloadNLogN, false},
    {"ZovsDiscretePrecedenceEnergy_CtI", 7, 5, &T::runDiscretePrecedenceEnergy, &T::runDiscretePrecedenceEnergy, false},
    {"ZovsDiscreteEF_n2_CtI", 10, 2, &T::runUnaryEdgeFindingN2, &T::runDiscreteEdgeFindingN2, false},
    {"ZovsDiscreteEF_cnlogn_CtI", 11, 2, &T::runUnaryEdgeFindingNLogN, &T::runDiscreteEdgeFindingCNLogN, false},
    {"ZovsDiscreteEnergyMax_n2_CtI", 12, 5, &T::runEnergyMaxN2, &T::runDiscreteEnergyMaxN2, true},
    {"ZovsDiscreteEnergyMax_nlogn_CtI", 13, 5, &T::runEnergyMaxNLogN, &T::runDiscreteEnergyMaxNLogN, true},
    {"ZovsDiscreteNFNL_n2logn_CtI", 22, 4, &T::runNotFirstNotLastNLogN, &T::runDiscreteNotFirstNotLastN2LogN, false},
    {"ZovsDiscreteNFNL_n3_CtI", 23, 4, &T::runNotFirstNotLastN2, &T::runDiscreteNotFirstNotLastN3, false},
    {"ZovsDiscreteSimpleTTEF_cnlogn_CtI", 24, 3, &T::runUnaryEdgeFindingNLogN, &T::runSimpleTimetableEdgeFinding,
     false},
    {"ZovsDiscreteTTEF_cnlogn_CtI", 25, 4, &T::runUnaryEdgeFindingNLogN, &T::runTimetableEdgeFindingCNLogN, false},
    {"ZovsDiscreteTTEF_n2_CtI", 26, 4, &T::runUnaryEdgeFindingNLogN, &T::runTimetableEdgeFindingN2Sweep, false},
    {"ZovsDiscreteTriples_n2_CtI", 27, 5, nullptr, &T::runDiscreteTriples, false},
    {"ZovsDiscreteAdvancedTT_n2_CtI", 28, 3, nullptr, &T::runAdvancedTimetabling, false},
};
constexpr std::int64_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// The creation orders: (bit id, row) in the order the bits are tested.
struct Creation {
  std::int64_t bit;
  std::int64_t row;
};
// The bit asked for and the id of the row made can differ. Bits 24, 25 and 26 make row 2, whose id
// is 11, so wakeEdgeFinders reaches these objects too.
constexpr Creation kUnaryCreation[] = {{11, 2}, {10, 1}, {12, 3}, {13, 4},  {14, 5},  {15, 6},
                                       {16, 7}, {17, 8}, {18, 9}, {19, 10}, {20, 11}, {21, 12},
                                       {7, 0},  {22, 8}, {23, 7}, {24, 2},  {25, 2},  {26, 2}};
// Ignored on a unary table: their classes do nothing there.
constexpr std::uint64_t kUnaryIgnored = (std::uint64_t{1} << 27) | (std::uint64_t{1} << 28);
// Bits 14 to 21 have no entry, so use still finds them in the mask afterwards and throws.
constexpr Creation kCumulativeCreation[] = {{10, 14}, {11, 15}, {12, 16}, {13, 17}, {22, 18}, {23, 19},
                                            {24, 20}, {7, 13},  {25, 21}, {26, 22}, {27, 23}, {28, 24}};

// One class per row; it adds no field.
template <std::int64_t Row>
class ZovsEFAlgorithmCtI final : public ZovsEFPusherI {
public:
  ZovsEFAlgorithmCtI(ZovManagerI* manager, ZovsEdgeFinderCtI* owner)
      : ZovsEFPusherI(manager, kRows[Row].priority, owner) {}
  std::int64_t getAlgorithmId() const override { return kRows[Row].id; }
  // The row and not the id, because propagate indexes kRows with it and an id may occur in two
  // rows.
  std::int64_t getRow() const override { return Row; }
  void display(std::ostream& os) const override { os << kRows[Row].name; }
};

using Maker = ZovsEFPusherI* (*)(ZovManagerI*, ZovsEdgeFinderCtI*);
// Builds one factory per row, so that a row number read at run time can select a template
// instance. The unary plus turns each captureless lambda into a plain function pointer, which
// gives all entries the one type Maker.
template <std::int64_t... Rows>
constexpr auto makersFor(std::integer_sequence<std::int64_t, Rows...>) {
  return std::array<Maker, sizeof...(Rows)>{+[](ZovManagerI* m, ZovsEdgeFinderCtI* owner) -> ZovsEFPusherI* {
    return m->make<ZovsEFAlgorithmCtI<Rows>>(m, owner);
  }...};
}
const auto kMakers = makersFor(std::make_integer_sequence<std::int64_t, kRowCount>{});

// The id must lie within 0 to 63, as a wider shift is undefined. For example, bitOf(10) |
// bitOf(11) is 1024 + 2048 = 3072.
std::uint64_t bitOf(std::int64_t id) { return std::uint64_t{1} << id; }

}  // namespace

ZovsResourceGlobalConstraintI* ZovsBuildEdgeFinderCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                     bool) {
  // A constraint that already exists is handed back unchanged, so its table and algorithm lists
  // are kept.
  if (existing) return existing;
  return resource->getManager()->make<ZovsEdgeFinderCtI>(resource);
}

void ZovsEdgeFinderVariants(ZovsResourceGlobalConstraintI* c, ZovsResourceI::VariantOperation op, std::uint64_t bits) {
  // The cast is unchecked: c must be the kind of object ZovsBuildEdgeFinderCt makes.
  auto* ef = static_cast<ZovsEdgeFinderCtI*>(c);
  ZovManagerI* m = ef->getResource()->getManager();
  switch (op) {
    case ZovsResourceI::Reenable:
      ef->reactivate();
      break;
    case ZovsResourceI::DropVariants:
      ef->unuse(m, bits);
      break;
    case ZovsResourceI::InstallVariants:
      ef->use(m, bits);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Algorithm objects

void ZovsEFPusherI::activate() {
  // Writes only on a real change of state, so a stamp that is already set keeps its value.
  if (activeStamp_ == Inactive) getManager()->setReversible(activeStamp_, std::int64_t{0});
}

void ZovsEFPusherI::deactivate() {
  if (activeStamp_ != Inactive) getManager()->setReversible(activeStamp_, Inactive);
}

// Lets an algorithm retire itself at the end of its own run. In the inactive list a later use with
// its bit finds it again instead of making a second object.
void ZovsEFPusherI::detach() {
  ZovManagerI* m = getManager();
  owner_->getActive().remove(m, this);
  owner_->getInactive().push(m, this);
  m->deactivateDemon(this);
}

void ZovsEFPusherI::propagate() {
  if (!isActive()) return;
  const AlgorithmRow& row = kRows[getRow()];
  ZovsEFTaskTableI* t = owner_->getTaskTable();
  if (row.energyMax && !(t->getMode() & ZovsEFTaskTableI::ModeEnergyMaxUseful)) return;
  // Has to be read before prepare, which may alter the stamp and flags compared here. It is true
  // only if the table already carries the manager's current stamp and no change flag is set.
  bool unchanged = t->getStamp() == static_cast<std::int64_t>(getManager()->getStamp()) &&
                   !(t->getFlags() & ZovsEFTaskTableI::ChangeFlags);
  t->prepare();
  // With fewer than two tasks, or too few regular ones, no sweep runs, yet the scratch release and
  // the requeue test below still take place.
  if (t->getRegularCount() >= t->getThreshold() && t->getTaskCount() > 1) {
    // Chosen at each run, not at creation, so an object made for a cumulative table follows the
    // table if it reports unary: row 15 then runs runUnaryEdgeFindingNLogN instead of
    // runDiscreteEdgeFindingCNLogN. Rows 23 and 24 have no unary sweep and do nothing in that
    // case.
    Sweep sweep = t->isUnary() ? row.onUnary : row.onCumulative;
    if (sweep) (t->*sweep)();
    if (row.energyMax && t->isEnergyMaxDone()) detach();
  }
  t->releaseScratch();
  if (t->takeRequeueRequest(unchanged)) pushAtPriority();
}

// Takes a row, not an algorithm id; a row outside 0 to 24 gives null.
const char* ZovsEdgeFinderCtI::getClassName(std::int64_t row) {
  return row >= 0 && row < kRowCount ? kRows[row].name : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The edge finder

template <bool First>
void ZovsEFRankEventCatcherI<First>::propagate() {
  ZovsEFTaskTableI* t = owner_->getTaskTable();
  // Rank events matter only on a unary table. The ranked task is taken out before the wake-up, so
  // that the edge finders start from the reduced table.
  if (!t->isUnary()) return;
  if (First)
    t->removeRankedFirst();
  else
    t->removeRankedLast();
  owner_->wakeEdgeFinders();
}

template <bool First>
void ZovsEFRankEventCatcherI<First>::reactivate() {
  if (activeStamp_ == Inactive) getManager()->setReversible(activeStamp_, std::int64_t{0});
}

template class ZovsEFRankEventCatcherI<true>;
template class ZovsEFRankEventCatcherI<false>;

ZovsEdgeFinderCtI::ZovsEdgeFinderCtI(ZovsResourceI* resource)
    : ZovsResourceGlobalConstraintI(resource), table_(resource->getManager()->make<ZovsEFTaskTableI>(resource, 1)) {
  ZovManagerI* m = resource->getManager();
  active_.init(m, 4);
  inactive_.init(m, 4);
  rankFirst_ = m->make<ZovsEFRankFirstEventCatcherI>(m, this);
  rankLast_ = m->make<ZovsEFRankLastEventCatcherI>(m, this);
  // The lists are initialised before the catchers are enqueued, because a rank event walks
  // active_. The cast relies on the resource's demon being a ZovsPrecGraphGlobalDemon.
  auto* events = static_cast<ZovsPrecGraphGlobalDemon*>(resource->getPrecGraphDemons());
  events->enqueueFirst(m, rankFirst_);
  events->enqueueSecond(m, rankLast_);
}

void ZovsEdgeFinderCtI::wakeAll() {
  for (std::int64_t k = 0; k < active_.size(); ++k) static_cast<ZovsEFPusherI*>(active_[k])->pushAtPriority();
}

void ZovsEdgeFinderCtI::wakeIds(std::uint64_t ids) {
  for (std::int64_t k = 0; k < active_.size(); ++k) {
    auto* a = static_cast<ZovsEFPusherI*>(active_[k]);
    // Compares the id of the object's row, not the bit that once asked for it.
    if (ids & bitOf(a->getAlgorithmId())) a->pushAtPriority();
  }
}

void ZovsEdgeFinderCtI::wakeEdgeFinders() { wakeIds(bitOf(10) | bitOf(11)); }
void ZovsEdgeFinderCtI::wakePrecedenceEnergy() { wakeIds(bitOf(7)); }

// Serves the mask in two passes: matching inactive objects are revived, then the remaining bits
// are created. Clearing a bit once it is served prevents a second object for it. With mask 3072
// and an inactive object of id 10, the first pass leaves 2048, so only the algorithm for bit 11 is
// made.
void ZovsEdgeFinderCtI::use(ZovManagerI* manager, std::uint64_t mask) {
  // k moves on only when the entry stays; after a removal the same slot has to be looked at again.
  for (std::int64_t k = 0; k < inactive_.size();) {
    auto* a = static_cast<ZovsEFPusherI*>(inactive_[k]);
    std::uint64_t bit = bitOf(a->getAlgorithmId());
    if (!(mask & bit)) {
      ++k;
      continue;
    }
    mask &= ~bit;
    inactive_.removeAt(manager, k);
    active_.push(manager, a);
    a->activate();
    a->pushAtPriority();
  }
  auto create = [&](const Creation* list, std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k) {
      if (!(mask & bitOf(list[k].bit))) continue;
      mask &= ~bitOf(list[k].bit);
      ZovsEFPusherI* a = kMakers[static_cast<std::size_t>(list[k].row)](manager, this);
      active_.push(manager, a);
      a->pushAtPriority();
    }
  };
  // A unary table returns without looking at leftover bits, so 27 and 28 are dropped quietly.
  if (table_->isUnary()) {
    create(kUnaryCreation, sizeof(kUnaryCreation) / sizeof(kUnaryCreation[0]));
    return;
  }
  create(kCumulativeCreation, sizeof(kCumulativeCreation) / sizeof(kCumulativeCreation[0]));
  // Checked last, so the algorithms for the accepted bits are already active and queued when a
  // leftover bit such as 14 raises the exception.
  if (mask) throw KivInvalidParameterException(kUnaryOnlyMessage, "zovsefct", "ZovsEdgeFinderCtI::use", 100);
}

// Objects are kept, not destroyed: they wait in the inactive list until use revives them.
void ZovsEdgeFinderCtI::unuse(ZovManagerI* manager, std::uint64_t mask) {
  for (std::int64_t k = 0; k < active_.size();) {
    auto* a = static_cast<ZovsEFPusherI*>(active_[k]);
    if (!(mask & bitOf(a->getAlgorithmId()))) {
      ++k;
      continue;
    }
    active_.removeAt(manager, k);
    inactive_.push(manager, a);
    a->deactivate();
  }
}

void ZovsEdgeFinderCtI::reactivate() {
  if (!getResource()->getManager()->isInEditMode()) table_->invalidate();
  // The catchers are switched on as a pair, so testing the first answers for both.
  if (!rankFirst_->isActive()) {
    rankFirst_->reactivate();
    rankLast_->reactivate();
  }
}

void ZovsEdgeFinderCtI::post() {
  // Reset comes before the wake-up, so that the queued runs do not start from old table contents.
  table_->reset();
  wakeAll();
}

void ZovsEdgeFinderCtI::onDemandAdded(ZovsDemandI* d) {
  if (!ZovsEFTaskTableI::passesFilter(d) || d->getInterval()->isAbsent()) return;
  ZovsResourceI* r = getResource();
  // Resizing comes first because the demand's index may lie beyond the current slots, and the
  // calls below use that index.
  table_->resize(r->getManager(), r->getIntervalDemandCount());
  std::int64_t i = d->getIndex();
  if (!table_->isMember(i)) table_->addTask(i);
  // Also done for a demand that was a member already, which is not added a second time.
  table_->markChanged(i);
  wakeAll();
}

void ZovsEdgeFinderCtI::onDemandIntervalChanged(ZovsDemandI* d) {
  if (!ZovsEFTaskTableI::passesFilter(d)) return;
  getResource()->getManager()->addWork(68.9885303842);
  // The table decides whether the event matters; without a true result nothing is queued.
  if (table_->testBounds(d)) wakeAll();
}

void ZovsEdgeFinderCtI::onDemandPresenceFixed(ZovsDemandI* d) {
  getResource()->getManager()->addWork(100.535583845);
  if (table_->testPresence(d)) wakeAll();
}

void ZovsEdgeFinderCtI::onDemandValueChanged(ZovsDemandI* d) {
  std::int64_t i = d->getIndex();
  // The demand may never have entered the table, so its index is checked against the slots before
  // isMember uses it.
  if (i < 0 || i >= table_->getSlotCount() || !table_->isMember(i)) return;
  getResource()->getManager()->addWork(1);
  if (table_->testHeight(d)) wakeAll();
}

void ZovsEdgeFinderCtI::onHook10(ZovsDemandI* d) {
  if (!ZovsEFTaskTableI::passesFilter(d)) return;
  getResource()->getManager()->addWork(1);
  if (table_->testSize(d)) wakeAll();
}

// No single demand is concerned, so there is nothing to test and everything active is queued.
void ZovsEdgeFinderCtI::onLevelMaxChanged() { wakeAll(); }

// ---------------------------------------------------------------------------------------------
// Installation

void ZovsInstallEdgeFinder() {
  if (ZovsResourceI::getBuilder(ZovsResourceI::EdgeFinderSlot) != &ZovsBuildEdgeFinderCt)
    ZovsResourceI::setBuilder(ZovsResourceI::EdgeFinderSlot, &ZovsBuildEdgeFinderCt);
  ZovsResourceI::setVariantHook(&ZovsEdgeFinderVariants);
}

void ZovsPostEdgeFinder(ZovsResourceI* resource, std::uint64_t mask) {
  // Comes before resource->use, so that the builder and the hook are in place for the request.
  // Bits outside EdgeFindingMask are dropped, and an empty remainder leaves the resource alone.
  ZovsInstallEdgeFinder();
  mask &= ZovsResourceI::EdgeFindingMask;
  if (mask) resource->use(mask);
}
