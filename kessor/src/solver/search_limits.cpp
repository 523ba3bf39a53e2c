// The solver's search limit, its choice at the start of a search, the test of a time limit already
// reached, and the four clocks of the solver.
#include <cmath>
#include <limits>
#include <ostream>
#include <typeinfo>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/solver/search_limit.h"
#include "zovp/solver/solver.h"

namespace {
constexpr double searchLimitsInfinity = std::numeric_limits<double>::infinity();

// The root solver of a chain of workers: its clocks serve every time reading.
const KivCPI* searchLimitsRootOf(const KivCPI* solver) {
  while (solver->getMaster()) solver = solver->getMaster();
  return solver;
}

// KivIntMax stands for "no limit" and is tested first, so base + limit is never computed with it
// and cannot overflow on that account. The limit counts from the base: with base 100 and limit 50
// the test turns true at count 150.
bool counterReached(std::int64_t count, std::int64_t base, std::int64_t limit) {
  return limit != KivIntMax && count >= base + limit;
}
}  // namespace

KivCPSolverLimitI::KivCPSolverLimitI(ZovManagerI* manager, KivCPI* solver, double timeLimit, std::int64_t failLimit,
                                     std::int64_t choicePointLimit, std::int64_t branchLimit,
                                     std::int64_t solutionLimit, double objectiveLimit)
    : ZovKSRSearchLimitI(manager),
      solver_(solver),
      timeLimit_(timeLimit),
      failLimit_(failLimit),
      choicePointLimit_(choicePointLimit),
      branchLimit_(branchLimit),
      solutionLimit_(solutionLimit),
      objectiveLimit_(objectiveLimit) {
  noteLimits();
}

// Caches whether every limit is switched off, which lets isBoundReached leave at once. An infinite
// or NaN objective limit counts as none. The flag is only as fresh as the last call, so a change
// to a limit that skips this step can go unnoticed.
void KivCPSolverLimitI::noteLimits() {
  unbounded_ = timeLimit_ == searchLimitsInfinity && failLimit_ == KivIntMax && choicePointLimit_ == KivIntMax &&
               branchLimit_ == KivIntMax && solutionLimit_ == KivIntMax && !std::isfinite(objectiveLimit_);
}

// Records the counters from which the limits are measured. A startDepth_ other than -1 means the
// limit has already started, and a further call then keeps the existing bases.
void KivCPSolverLimitI::start() {
  if (startDepth_ != -1) return;
  manager_->setReversible(startDepth_, manager_->getSolveDepth());
  failBase_ = manager_->getNumberOfFails();
  choicePointBase_ = manager_->getNumberOfChoicePoints();
  branchBase_ = manager_->getNumberOfBranches();
  solutionBase_ = solver_->getSolutionCount();
  timeChecks_ = 0;
}

// Tests the first criterion alone, and only once a solution exists. Multiplying by the sense turns
// the user's limit into the minimising form of the stored value: with sense -1 and limit 100, a
// stored -120 passes because -120 <= -100.
bool KivCPSolverLimitI::isObjectiveLimitReached() const {
  const ZovKSRObjective* objective = solver_->getObjective();
  if (!objective ||
      (objective->getKind() != ZovKSRObjective::Simple && objective->getKind() != ZovKSRObjective::StaticLex))
    return false;
  const ZovKSRObjectiveValue& value = solver_->getObjectiveValue();
  if (solver_->getSolutionCount() == 0 || value.getCount() == 0) return false;
  return value[0] <= objectiveLimit_ * objective->getSense();
}

bool KivCPSolverLimitI::isBoundReached() {
  if (unbounded_) return false;
  // Reading the clock costs more than the rest of the test: it is read at the first check and at
  // every eighth one after it, so a time limit is seen at most seven checks late.
  if (timeLimit_ != searchLimitsInfinity && (timeChecks_++ & 7) == 0 && solver_->getRootSolveTime() >= timeLimit_)
    return true;
  // The four counters are compared relative to the bases taken by start(), whereas the time test
  // above uses the root's whole solve time without a base.
  if (counterReached(manager_->getNumberOfFails(), failBase_, failLimit_)) return true;
  if (counterReached(manager_->getNumberOfChoicePoints(), choicePointBase_, choicePointLimit_)) return true;
  if (counterReached(manager_->getNumberOfBranches(), branchBase_, branchLimit_)) return true;
  if (counterReached(solver_->getSolutionCount(), solutionBase_, solutionLimit_)) return true;
  return std::isfinite(objectiveLimit_) && isObjectiveLimitReached();
}

// During an abort the search is already ending, so no further check is made.
void KivCPSolverLimitI::onBacktrackEnd() {
  if (manager_->isAborting()) return;
  check();
}

void KivCPSolverLimitI::afterGoal(ZovKSRGoalI*) {
  // The mask lets through one goal count in 64 (64, 128, 192 and so on), which keeps the cost per
  // goal low.
  if ((manager_->getNumberOfGoals() & 63) == 0) check();
}

// The typeid test demands this exact class. A derived class reports 0, since it may override these
// hooks with behaviour the mask does not describe.
std::uint32_t KivCPSolverLimitI::getRepeatFreeHooks() const {
  return typeid(*this) == typeid(KivCPSolverLimitI) ? OnSolution | OnChoicePoint | OnBacktrackEnd | AfterGoal : 0;
}

void KivCPSolverLimitI::display(std::ostream& os) const { os << "a search limit"; }

// ---------------------------------------------------------------------------------------------
// The solver's side

KivCPSolverLimitI* KivCPI::makeSearchLimit() {
  // The new limit receives the solver's current values, so limits set before a search take effect
  // here.
  return manager_->make<KivCPSolverLimitI>(manager_, this, timeLimit_, failLimit_, choicePointLimit_, branchLimit_,
                                           solutionLimit_, objectiveLimit_);
}

ZovKSRSearchLimitI* KivCPI::getActiveSearchLimit() const { return activeLimit_; }

// Like the setters below, it stores the value for limits made later and also passes it to the
// active limit, if there is one, so that a running search sees the change.
void KivCPI::setTimeLimit(double v) {
  timeLimit_ = v;
  if (activeLimit_) activeLimit_->setTimeLimit(v);
}
void KivCPI::setFailLimit(KivInt v) {
  failLimit_ = v;
  if (activeLimit_) activeLimit_->setFailLimit(v);
}
void KivCPI::setChoicePointLimit(KivInt v) {
  choicePointLimit_ = v;
  if (activeLimit_) activeLimit_->setChoicePointLimit(v);
}
void KivCPI::setBranchLimit(KivInt v) {
  branchLimit_ = v;
  if (activeLimit_) activeLimit_->setBranchLimit(v);
}
void KivCPI::setSolutionLimit(KivInt v) {
  solutionLimit_ = v;
  if (activeLimit_) activeLimit_->setSolutionLimit(v);
}
void KivCPI::setObjectiveLimit(double v) {
  objectiveLimit_ = v;
  if (activeLimit_) activeLimit_->setObjectiveLimit(v);
}

double KivCPI::getRootSolveTime() const { return searchLimitsRootOf(this)->solveClock_.read(); }
double KivCPI::getExtractionTime() const { return searchLimitsRootOf(this)->extractionClock_.read(); }
double KivCPI::getPresolveTime() const { return searchLimitsRootOf(this)->auxClock_.read(); }

// Outside any solver activity (activityDepth_ of 0) the answer is false, even if the clock has
// passed the limit.
bool KivCPI::isTimeLimitReached() const {
  if (timeLimit_ == searchLimitsInfinity) return false;
  return getRootSolveTime() >= timeLimit_ && activityDepth_ > 0;
}

void KivCPI::startExtractionClock() {
  KivCPI* owner = master_ ? master_ : this;
  owner->extractionClock_.begin();
}

void KivCPI::stopExtractionClock() {
  KivCPI* owner = master_ ? master_ : this;
  owner->extractionClock_.stop();
}

// The clock function follows TimeMode: the process's processor time for CPUTime, the monotonic
// elapsed time otherwise.
void KivCPI::resetSolveClock() {
  const ZovParamRecord* mode = parameters_->getParameter(ZovParamTimeMode);
  // A missing parameter record falls back to elapsed time.
  double (*now)() = mode && mode->value == static_cast<double>(ZovValueCPUTime) ? &ZovCpuSeconds : &ZovElapsedSeconds;
  // The whole clock is replaced, so a start value read from one time function is never combined
  // with a reading from the other.
  solveClock_ = ZovSolverClock{0, -1, now};
}
