// The LP temporal relaxation oracle: its update cycle, limits and work accounting, the answers read
// back from the last solution, the reduced-cost fixing and the objective bound. The model's rows
// are built by ZovsRelaxationBuilder (lp_temporal_rows.cpp).
#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>

#include "search/relaxation/relaxation_builder.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

namespace {

// Serves twice: it caps the reduced-cost radius, and its negative is the answer returned when the
// last solution has no value for a time or cost column, so callers of the getters must test for
// it.
constexpr double RelaxTimeBound = 4503599627370494.0;  // 2^52 - 2
// Every integer up to this value is exact in a double, so the cast to the integer row limit loses
// nothing.
constexpr double RelaxNoLimit = 9007199254740991.0;    // 2^53 - 1

// The relaxation lives on the manager's persistent allocator (the trail records its words); when the
// solver ends, it gives back what it holds outside that allocator.
void relaxEndOwner(void* owner) { static_cast<KivsLPTemporalRelaxationI*>(owner)->release(); }

}  // namespace

KivsLPOracleI::KivsLPOracleI(KivCPI* solver, ZovAllocator* allocator, int boundTightening)
    : subProblem_(std::make_unique<ZovsLPSubProblemI>(solver, allocator, solver->getSorvoEnvironment(), 0)),
      boundTightening_(boundTightening) {}

// Defined here because unique_ptr needs the complete subproblem type to destroy it, which the
// includes above provide.
KivsLPOracleI::~KivsLPOracleI() = default;

KivsLPTemporalRelaxationI::KivsLPTemporalRelaxationI(KivCPI* solver, ZovAllocator* allocator)
    : KivsLPOracleI(solver, allocator, 1), solver_(solver) {
  // The pointer given here comes back as the untyped argument of abortTest, which casts it to the
  // manager; the two must stay in step.
  subProblem_->setAbortFunction(&KivsLPTemporalRelaxationI::abortTest, solver->getManager());
}

KivsLPTemporalRelaxationI::~KivsLPTemporalRelaxationI() { delete[] absentDefault_; }

// Clearing the pointer and the capacity makes getAbsentDefault answer 0 afterwards and turns the
// delete in the destructor into a no-op.
void KivsLPTemporalRelaxationI::end() {
  subProblem_->end();
  delete[] absentDefault_;
  absentDefault_ = nullptr;
  absentDefaultCapacity_ = 0;
}

// end() works through subProblem_, so it has to run before the reset.
void KivsLPTemporalRelaxationI::release() {
  end();
  subProblem_.reset();
}

// The key is an address formed from the interval's own address plus a fixed offset. It identifies
// the column and is not the address of a length object. The envelope rows ask for the same key,
// which is how pulse rows and time rows meet on one column.
const void* KivsLPTemporalRelaxationI::lengthKey(const ZovsIntervalVarI* interval) {
  return reinterpret_cast<const char*>(interval) + ZovsLinearizerContextI::Length;
}

const void* KivsLPTemporalRelaxationI::presenceKey(const ZovsIntervalVarI* interval) {
  return reinterpret_cast<const char*>(interval) + ZovsLinearizerContextI::Presence;
}

const void* KivsLPTemporalRelaxationI::getIntervalKey(ZovsIntervalVarI* interval, ColumnKind kind) {
  switch (kind) {
    case Start:
      return interval->getStartNode();
    case End:
      return interval->getEndNode();
    case Length:
      return lengthKey(interval);
    default:
      return presenceKey(interval);
  }
}

// The table is indexed by time-network node: the end node for End, the start node for every other
// kind. Without a table, or with an index outside it, the default is 0.
double KivsLPTemporalRelaxationI::getAbsentDefault(ZovsIntervalVarI* interval, ColumnKind kind) {
  const ZovsTimeNetNodeI* node = kind == End ? static_cast<const ZovsTimeNetNodeI*>(interval->getEndNode())
                                             : static_cast<const ZovsTimeNetNodeI*>(interval->getStartNode());
  if (!absentDefault_ || node->index < 0 || node->index >= absentDefaultCapacity_) return 0;
  return absentDefault_[node->index];
}

// ---- limits, time and work ------------------------------------------------------------------------

bool KivsLPTemporalRelaxationI::isLimitReached() const {
  return subProblem_->isInterrupted() || subProblem_->isTooLarge() || subProblem_->isIterationLimitHit();
}

// Stops the deterministic clock before reading it, so nothing after this call is counted. The
// scaled time is cut to whole units: with a factor of 1000, 0.0125 becomes 12.
void KivsLPTemporalRelaxationI::accountDetTime(ZovsSchedulerI* scheduler) {
  subProblem_->stopDetTime();
  const double factor = ZovParameterValue(solver_, ZovParamTemporalRelaxationTimeFactor, 1000);
  scheduler->addLPRelaxationWork(static_cast<std::int64_t>(std::trunc(subProblem_->getDetTime() * factor)));
}

// A nonzero result asks the subproblem to stop. The solver's time limit is consulted only while
// there are no choice points; an abort in progress or a reached top search limit counts at any
// depth.
int KivsLPTemporalRelaxationI::abortTest(void* data) {
  auto* manager = static_cast<ZovManagerI*>(data);
  KivCPI* solver = manager->getSolver();
  if (manager->getNumberOfChoicePoints() == 0 && solver && solver->isTimeLimitReached()) return 1;
  if (manager->isAborting()) return 1;
  if (ZovKSRSearchLimitI* limit = manager->getTopLimit())
    if (limit->isReached()) return 1;
  return 0;
}

// ---- the update cycle -----------------------------------------------------------------------------

std::int64_t KivsLPTemporalRelaxationI::update(ZovsSchedulerI* scheduler, KivSolutionI* solution,
                                               std::int64_t noSumBound, std::int64_t) {
  // Builds the LP from scratch, solves it and, if allowed, tightens the model from the result. The
  // row limit is tested after each group of rows but the objective, so that an oversized model is
  // given up before the solve; the time spent is still charged and TooLarge is returned.
  ZovsLPSubProblemI* lp = subProblem_.get();
  scheduler_ = scheduler;
  lp->newProblem();
  lp->startDetTime();
  ZovsRelaxationBuilder build(this, scheduler, solver_);
  auto stop = [&]() -> std::int64_t {
    accountDetTime(scheduler);
    return ZovsLPSubProblemI::TooLarge;
  };
  build.addTimeNetwork(true);
  if (!lp->checkRowLimit()) return stop();
  build.addPresenceLogic();
  if (!lp->checkRowLimit()) return stop();
  build.addSpans();
  if (!lp->checkRowLimit()) return stop();
  build.addAlternatives();
  if (!lp->checkRowLimit()) return stop();
  // The flag is inverted on the way: noSumBound equal to 0 passes true to the resource rows, any
  // other value passes false.
  build.addResources(noSumBound == 0);
  if (!lp->checkRowLimit()) return stop();
  if (solution) {
    build.addFragment(solution);
    if (!lp->checkRowLimit()) return stop();
  }
  build.addObjective();
  markUpdated(scheduler->getManager());

  ZovManagerI* manager = scheduler->getManager();
  double t0 = lp->getCurrentDetTime();
  int result = 0;
  try {
    result = lp->solve();
  } catch (...) {
    // A solve that throws still pays the base charge; the part that depends on elapsed time is
    // left out because no end time was taken.
    manager->addWork(630558.593793);
    throw;
  }
  double t1 = lp->getCurrentDetTime();
  // Elapsed deterministic time is counted in whole ten-thousandths on top of the base charge. For
  // example, 0.01234 gives 123 ticks and a total of about 661673.9.
  manager->addWork(630558.593793 + 252.970303864 * std::trunc((t1 - t0) * 10000));
  accountDetTime(scheduler);
  // Without an objective node in the linearizer the cost column says nothing of the objective.
  const ZovsLinearizerI* linearizer = scheduler->getLinearizer();
  // Deductions are drawn only from a solved LP without solution rows: with a fragment added, the
  // optimum speaks for that restricted problem and not for the whole model. They also need an
  // objective that actually reached the LP. Both steps read the solved columns, so they come
  // before freeProblem.
  if (result == ZovsLPSubProblemI::Solved && !solver_->isReplaying() && !solution && boundTightening_ == 1 &&
      solver_->getObjective() && linearizer && linearizer->objective && objectiveInLp_) {
    fixByReducedCosts();
    boundObjective();
  }
  lp->freeProblem();
  return result;
}

// Differs from update in that the oracle's bounds are added after the resources, no row limit is
// tested between the groups, no work is charged to the manager, and the model's domains are not
// tightened here whatever the outcome.
int KivsLPTemporalRelaxationI::solveWithBounds(ZovsSchedulerI* scheduler, const KivsOracleI* oracle) {
  ZovsLPSubProblemI* lp = subProblem_.get();
  scheduler_ = scheduler;
  lp->newProblem();
  lp->startDetTime();
  ZovsRelaxationBuilder build(this, scheduler, solver_);
  build.addTimeNetwork(false);
  build.addPresenceLogic();
  build.addSpans();
  build.addAlternatives();
  build.addResources(false);
  build.addOracleBounds(oracle);
  build.addObjective();
  markUpdated(scheduler->getManager());
  int result = lp->solve();
  accountDetTime(scheduler);
  lp->freeProblem();
  return result;
}

// Appends to whatever problem the subproblem currently holds, since newProblem is not called; the
// caller must have started one.
void KivsLPTemporalRelaxationI::addFragment(ZovsSchedulerI* scheduler, const KivSolutionI* fragment) {
  ZovsRelaxationBuilder build(this, scheduler, solver_);
  build.addFragment(fragment);
}

void KivsLPTemporalRelaxationI::addSolutionParts(ZovsSchedulerI* scheduler, const KivSolutionI* solution) {
  addFragment(scheduler, solution);
}

// ---- bound tightening ------------------------------------------------------------------------------

void ZovsRelaxationObjectiveBounds(const ZovKSRObjective* objective, double& lo, double& hi) {
  // With sense -1 the bounds are negated and swapped so that lo stays the smaller one: a criterion
  // in [3, 8] gives lo = -8 and hi = -3.
  ZovKSRFloatExpI* criterion = objective->getCriterion(0);
  if (objective->getSense() == -1) {
    lo = -criterion->getMax();
    hi = -criterion->getMin();
  } else {
    lo = criterion->getMin();
    hi = criterion->getMax();
  }
}

void KivsLPTemporalRelaxationI::fixByReducedCosts() {
  const ZovKSRObjective* objective = solver_->getObjective();
  ZovsLPSubProblemI* lp = subProblem_.get();
  const bool minimize = !scheduler_->getLinearizer() || scheduler_->getLinearizer()->minimize == 1;
  const bool integral = objective->isIntegerCriterion(0);
  double lo = 0;
  double hi = 0;
  ZovsRelaxationObjectiveBounds(objective, lo, hi);
  const double c = lp->getObjectiveValue();
  // The gap between the LP cost and the worst cost still allowed. An integral criterion cannot
  // take the fractional cost, so it is rounded to the next attainable value first: when minimizing
  // with c = 41.2 and hi = 45 the gap here is 3, not 3.8.
  double slack = minimize ? hi - (integral ? std::ceil(c) : c) : (integral ? std::floor(c) : c) - lo;
  slack += eps_ + 1000000;
  const double* reduced = lp->getReducedCosts();
  const double* values = lp->getValues();
  if (!reduced || !values) return;
  // The distance a column may move from its LP value before the cost change uses up the slack. The
  // cap keeps the bounds computed from it small enough to convert to 64-bit integers.
  auto radius = [&](double d) { return std::min(slack / d, RelaxTimeBound); };
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (x->isAbsent()) continue;
    struct Side {
      const void* key;
      bool fixed;
      int kind;  // 0 start, 1 length, 2 end
    };
    const Side sides[] = {{x->getStartNode(), x->getStartMin() == x->getStartMax(), 0},
                          {lengthKey(x), x->getLengthMin() == x->getLengthMax(), 1},
                          {x->getEndNode(), x->getEndMin() == x->getEndMax(), 2}};
    for (const Side& s : sides) {
      // Tightening one side can make an optional interval absent, so the status is tested again
      // before each further side and between the two setters of a side.
      if (x->isAbsent()) break;
      if (s.fixed || !lp->hasColumn(s.key)) continue;
      const std::int32_t j = lp->getColumn(s.key);
      const double d = reduced[j];
      // Keeps zero out of the division in radius; written as a negation, it also skips a NaN.
      if (!(d > 0)) continue;
      const double v = values[j];
      const double r = radius(d);
      // Times are integers, so the window is rounded inwards: v = 10 and r = 3.5 give up = 7 and
      // down = 13. Each bound is set only when it improves on the current one.
      const double up = std::ceil(v - r);
      const double down = std::floor(v + r);
      switch (s.kind) {
        case 0:
          if (up > static_cast<double>(x->getStartMin())) x->setStartMin(static_cast<std::int64_t>(up), 4, 19);
          if (!x->isAbsent() && down < static_cast<double>(x->getStartMax()))
            x->setStartMax(static_cast<std::int64_t>(down), 5, 19);
          break;
        case 1:
          if (up > static_cast<double>(x->getLengthMin())) x->setLengthMin(static_cast<std::int64_t>(up), 8, 19);
          if (!x->isAbsent() && down < static_cast<double>(x->getLengthMax()))
            x->setLengthMax(static_cast<std::int64_t>(down), 9, 19);
          break;
        default:
          if (up > static_cast<double>(x->getEndMin())) x->setEndMin(static_cast<std::int64_t>(up), 6, 19);
          if (!x->isAbsent() && down < static_cast<double>(x->getEndMax()))
            x->setEndMax(static_cast<std::int64_t>(down), 7, 19);
          break;
      }
    }
    // Presence is handled after the times, whose tightening may already have settled it.
    if (x->isAbsent() || x->isPresent() || !lp->hasColumn(presenceKey(x))) continue;
    const std::int32_t j = lp->getColumn(presenceKey(x));
    const double d = reduced[j];
    if (!(d > 0)) continue;
    const double v = values[j];
    const double r = radius(d);
    // If 0 lies out of reach the interval must be present, and if 1 does it must be absent: v = 1
    // with r = 0.4 fixes it present, v = 0 with r = 0.25 fixes it absent.
    if (v - r > 0)
      x->setPresence(true, 10, 19);
    else if (v + r < 1)
      x->setPresence(false, 10, 19);
  }
}

void KivsLPTemporalRelaxationI::boundObjective() {
  const ZovKSRObjective* objective = solver_->getObjective();
  const bool minimize = !scheduler_->getLinearizer() || scheduler_->getLinearizer()->minimize == 1;
  const bool integral = objective->isIntegerCriterion(0);
  const double c = getObjective();
  // A tenth of the larger of the absolute and the relative tolerance, the latter at least 1e-5.
  // With c = 1000, a relative tolerance of 1e-4 and a tiny absolute one, e is 0.01.
  const double e = 0.1 * std::max(objective->getAbsoluteTolerance(),
                                  std::fabs(c) * std::max(1e-5, objective->getRelativeTolerance()));
  // The tie-breaker may move the cost of the LP optimum away from the best cost by up to 0.75 eps:
  // the bound keeps that margin, so that it never passes the relaxation's own optimum.
  const double margin = 0.75 * (eps_ > 0 ? eps_ : 0);
  ZovKSRFloatExpI* criterion = objective->getCriterion(0);
  if (minimize) {
    // The margins are taken off before rounding, so noise just above an integer does not push the
    // bound to the next one: with eps 0, c = 1000 and e = 0.01, 999.99 rounds up to 1000. For
    // sense -1 the LP cost is the negated criterion, so a lower bound on the cost becomes an upper
    // bound on the criterion.
    double bound = c - e - margin;
    if (integral) bound = std::ceil(bound);
    if (objective->getSense() == -1)
      criterion->setMax(-bound);
    else
      criterion->setMin(bound);
  } else {
    double bound = c + e + margin;
    if (integral) bound = std::floor(bound);
    if (objective->getSense() == -1)
      criterion->setMin(-bound);
    else
      criterion->setMax(bound);
  }
}

// ---- answers -----------------------------------------------------------------------------------------

double KivsLPTemporalRelaxationI::columnValue(const void* key) const {
  const ZovsLPSubProblemI* lp = subProblem_.get();
  if (!lp->hasColumn(key) || !lp->getValues()) return -RelaxTimeBound;
  return lp->getValue(key);
}

// Without a solved presence column the answer comes from the domain, and an interval still
// undecided then counts as 0, like an absent one.
double KivsLPTemporalRelaxationI::getPresence(const ZovsIntervalVarI* x) const {
  const ZovsLPSubProblemI* lp = subProblem_.get();
  if (lp->hasColumn(presenceKey(x)) && lp->getValues()) return lp->getValue(presenceKey(x));
  return x->isPresent() ? 1.0 : 0.0;
}

double KivsLPTemporalRelaxationI::getObjective() const { return costColumn_ ? columnValue(costColumn_) : 0.0; }

namespace {
// The interval whose times answer for x: x itself, or the master of its first alternative that is
// present, or not absent with a positive presence value; null when none qualifies.
const ZovsIntervalVarI* relaxAnsweringInterval(const KivsLPTemporalRelaxationI* r, const ZovsIntervalVarI* x) {
  // An interval of fixed status answers for itself even when it is absent.
  if (x->isStatusFixed() || r->getPresence(x) > 0) return x;
  if (!x->isAlternativeMember()) return nullptr;
  // The cast only reaches a non-const accessor; the lists are read and not changed.
  ZovRevPtrStack* lists = const_cast<ZovsIntervalVarI*>(x)->getAlternativeRecord();
  for (std::int64_t i = 0; i < lists[1].size(); ++i) {
    const ZovsIntervalVarI* master = ZovsRelaxationAlternativeMaster(lists[1][i]);
    if (!master || master->isAbsent()) continue;
    if (master->isPresent() || r->getPresence(master) > 0) return master;
  }
  return nullptr;
}
}  // namespace

double KivsLPTemporalRelaxationI::getStart(const ZovsIntervalVarI* x) const {
  const ZovsIntervalVarI* y = relaxAnsweringInterval(this, x);
  return y ? columnValue(y->getStartNode()) : -RelaxTimeBound;
}

double KivsLPTemporalRelaxationI::getEnd(const ZovsIntervalVarI* x) const {
  const ZovsIntervalVarI* y = relaxAnsweringInterval(this, x);
  return y ? columnValue(y->getEndNode()) : -RelaxTimeBound;
}

void KivsLPTemporalRelaxationI::display(std::ostream& os) const {
  if (!scheduler_) return;
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (const char* name = x->getName())
      os << name << " ";
    else
      os << "ZovsInterval(" << static_cast<const void*>(x) << ") ";
    if (x->isAbsent()) {
      os << "[0]\n";
      continue;
    }
    if (x->isPresent())
      os << "[1]";
    else
      os << "[" << getPresence(x) << "]";
    const double s = columnValue(x->getStartNode());
    const double e = columnValue(x->getEndNode());
    // A variable length is shown as the difference of the two LP times. If both columns are
    // missing, both times are the same negative bound and the length prints as 0.
    const double length = x->getLengthMin() == x->getLengthMax() ? static_cast<double>(x->getLengthMin()) : e - s;
    os << "[" << s << " -- " << length << " --> " << e << "]\n";
  }
}

// ---- the scheduler's relaxation -----------------------------------------------------------------------

KivsLPTemporalRelaxationI* ZovsGetTemporalRelaxation(ZovsSchedulerI* scheduler, bool quick) {
  // An oracle already in slot 1 is returned as it is, without a new update and whatever quick
  // says.
  if (KivsOracleI* existing = scheduler->getOracle(1)) return static_cast<KivsLPTemporalRelaxationI*>(existing);
  ZovManagerI* manager = scheduler->getManager();
  KivCPI* solver = manager->getSolver();
  ZovAllocator* persistent = ZovsPersistentAllocator(manager);
  void* memory = persistent->allocate(sizeof(KivsLPTemporalRelaxationI));
  if (!memory) throw std::bad_alloc();
  auto* r = new (memory) KivsLPTemporalRelaxationI(solver, persistent);
  // Registers the callback through which the object, placed in the persistent allocator, gives
  // back its subproblem and table.
  solver->addLpOwner(&relaxEndOwner, r);
  scheduler->setOracle(1, r);
  scheduler->setTemporalRelaxationState(r);
  // The first update runs with eps 0, so boundObjective keeps no tie-breaker margin in it.
  r->setEps(0);
  ZovsLPSubProblemI* lp = r->getSubProblem();
  lp->rowLimit =
      quick ? 50000 : static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamTemporalRelaxationRowLimit, 150000));
  lp->setIterationLimit(
      quick ? 20000
            : static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamTemporalRelaxationIterationLimit, 50000)));
  const std::int64_t result = r->update(scheduler, nullptr, 1, 1);
  // The row limit applies to the first update only; the iteration limit set above is left in
  // place.
  lp->rowLimit = static_cast<std::int64_t>(RelaxNoLimit);
  // Scales eps to the first LP cost: 250 gives 0.025, while a zero or negative cost gives the
  // floor of 1e-6. For any other result eps stays 0.
  if (result == 0) r->setEps(std::max(1e-6, 1e-4 * std::max(0.0, r->getObjective())));
  return r;
}
