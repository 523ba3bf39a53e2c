// Solution-guided steps of the restart search: extensions of the deepest partial assignment,
// fragment fixing of a stored record, and the improvement loop built on it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
}  // namespace

// A true result means a solution was recorded, either by the dives that look for a new start or by
// the extension itself. A new start is chosen when there is no record to extend or when
// maxIterExtend iterations have been used up.
bool ZovRestartSearch::extend(ZovRestartExtendState* state) {
  if (intParam(ZovParamRestartReseed) == 1) defaultSearch_->getRandom()->reSeed(restartSeed(state->extendDives));
  defaultSearch_->getDecisionRecorder()->setTrackDeepest(true);
  if (!current_ || state->extendIterations >= state->maxIterExtend) {
    if (chooseStart(state)) return true;
    state->extendIterations = 0;
  }
  if (stopping()) return false;
  return current_ ? extendFrom(state) : false;
}

bool ZovRestartSearch::chooseStart(ZovRestartExtendState* state) {
  const double p = param(ZovParamRestartExtendBestProp);
  const double q = param(ZovParamRestartExtendFromLowIterSolution);
  ZovKSRRandomI* random = defaultSearch_->getRandom();
  // The test of p comes before the draw, so a choice that is switched off consumes no random
  // number. With p at 0.3 a draw of 0.2 takes the best record, and 0.5 goes on to the next choice.
  if (!pool_.empty() && p > 0 && p > random->getFloat()) {
    current_ = pool_.best();
    state->bestUnfixed = current_->unfixed;
    return false;
  }
  if (pool_.size() > 1 && q > 0 && q > random->getFloat()) {
    current_ = pool_.pickByTournament();
    return false;
  }
  state->bestUnfixed = ZovLargestExactInt;
  return findDeepest(state, intParam(ZovParamRestartExtendDive));
}

bool ZovRestartSearch::findDeepest(ZovRestartExtendState* state, std::int64_t k) {
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  std::vector<std::int64_t> choices;
  for (std::int64_t d = 0; d < k; ++d) {
    const std::int64_t branches = manager_->getNumberOfBranches();
    recorder->clear();
    if (stopping()) break;
    strategySet_.chooseStrategies(choices);
    ZovSearchScope search(manager_, ZovLimitSearch(strategySet_.makeCompletionGoalWithChoices(&choices),
                                                   ZovKSRSingleCountLimit(manager_, state->restartFailLimit)));
    if (search->next()) {
      recordSolution(false);
      return true;
    }
    strategySet_.book(choices, recorder->getFewestOpen(), manager_->getNumberOfBranches() - branches);
    storeDeepest(state);
  }
  return false;
}

bool ZovRestartSearch::storeDeepest(ZovRestartExtendState* state) {
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  // Ties are turned away: with bestUnfixed at 12, a dive that left 12 open is dropped, while one
  // that left 11 becomes current_ with its predecessor as parent.
  if (recorder->getFewestOpen() >= state->bestUnfixed) return false;
  ZovRestartSolution* r = makeDeepestRecord();
  r->fresh = 1;
  r->parent = current_;
  pool_.insert(r);
  current_ = r;
  state->bestUnfixed = r->unfixed;
  return true;
}

// Restarts the fix goal round after round under the fail limit. A deeper assignment replaces
// current_ at once, so the next round builds on it.
bool ZovRestartSearch::extendFrom(ZovRestartExtendState* state) {
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  // With maxIterExtend at 250 and 200 iterations used, this call gets 50; with none used it gets
  // 100.
  const std::int64_t n = std::min<std::int64_t>(state->maxIterExtend - state->extendIterations, 100);
  ZovSearchScope search(manager_, ZovFixGoal(this, state->restartFailLimit));
  std::int64_t i = 0;
  while (i < n) {
    search->restart();
    if (stopping()) break;
    recorder->clear();
    if (search->next()) {
      recordSolution(true);
      current_->useCount += i;
      state->extendIterations += i;
      return true;
    }
    if (recorder->getFewestOpen() < state->bestUnfixed) {
      ZovRestartSolution* old = current_;
      ZovRestartSolution* r = makeDeepestRecord();
      if (old) {
        old->fresh = 0;
        old->useCount += i;
      }
      r->fresh = 1;
      r->parent = old;
      pool_.insert(r);
      current_ = r;
      state->bestUnfixed = r->unfixed;
      // Starting again from zero makes n bound the rounds without progress, not all rounds. Those
      // already spent were charged to the old record and are not added to extendIterations.
      i = 0;
    } else {
      i += 1;
    }
    // Both calls concern the round just ended, so they come before the next one draws a new
    // proportion and clears the recorder.
    bookFragment(state->restartFailLimit, 0, false);
    defaultSearch_->addConflictNoGoods();
  }
  state->extendIterations += i;
  current_->useCount += i;
  state->extendDives += 1;
  state->extendDepthSum += current_->unfixed;
  return false;
}

// A positive parameter is the share to leave free: 0.3 yields 0.7. Otherwise the result is drawn
// between the two bounds, so 0.2 and 0.8 with a draw of 0.5 give 0.5. A drawn result stays below
// 1.
double ZovRestartSearch::drawProportion() {
  const double f = param(ZovParamRestartFragProp);
  if (f > 0) return 1 - f;
  const double d = defaultSearch_->getRandom()->getFloat() * (maxProportion_ - minProportion_) + minProportion_;
  if (d >= 1) return 0.99;
  return d < 0 ? 0 : d;
}

std::int64_t ZovRestartSearch::fragmentVarCount() const {
  return useAllVars_ ? static_cast<std::int64_t>(vars_.size()) : intVarCount_;
}

// Runs inside the fix goal, where fixing may fail: no local needs destruction.
void ZovRestartSearch::applyFragment() {
  // Kept in a member because bookFragment later files the outcome of the dive under this
  // proportion.
  fragmentProportion_ = drawProportion();
  manager_->getQueue()->freeze();
  if (ZovRestartHookI* hook = defaultSearch_->getRestartHook())
    hook->fixFragment(fragmentProportion_);
  else
    fixAtRandom(fragmentProportion_);
  manager_->getQueue()->unfreeze();
}

// Each variable gets its own draw, so x is a likelihood and not a quota: with x at 0.7 and 100
// usable variables, about 70 are fixed. fixSome works with a set number instead.
void ZovRestartSearch::fixAtRandom(double x) {
  const std::int64_t n = fragmentVarCount();
  if (n < 2 || !current_) return;
  ZovKSRRandomI* random = defaultSearch_->getRandom();
  for (std::int64_t i = 0; i < n; ++i) {
    ZovKSRIntVarI* v = vars_[static_cast<std::size_t>(i)];
    const std::int64_t r = current_->values[static_cast<std::size_t>(i)];
    if (v->isFixed() || r == ZovNoValue || !v->isInDomain(r)) continue;
    if (x > random->getFloat()) {
      v->setValue(r);
      defaultSearch_->recordFixing(v, r);
    }
  }
}

void ZovRestartSearch::bookFragment(std::int64_t failLimit, std::int64_t failsAtStart, bool solved) {
  // One bucket per tenth of the proportion: 0.73 goes to bucket 7, and the clamp puts 1.0 into
  // bucket 9.
  const int k = std::clamp(static_cast<int>(fragmentProportion_ * 10), 0, 9);
  const std::int64_t e = manager_->getNumberOfFails() - failsAtStart;
  if (solved) {
    successCounts_[k] += 1;
    failMinimum_ = std::min(failMinimum_, e);
    failMaximum_ = std::max(failMaximum_, e);
    failSum_ += e;
  } else {
    failureCounts_[k] += 1;
    // A dive that failed below its limit was not cut off by it, which suggests that the fragment
    // left too little open.
    if (e < failLimit) exhaustedCounts_[k] += 1;
  }
  if (!adaptMaxProportion_) return;
  const double q = maxProportion_;
  const int j = std::clamp(static_cast<int>(q * 10), 0, 9);
  // Lowers the upper bound when fragments near it are mostly too tight. With the bound at 0.85, 20
  // failures in bucket 8 and 19 of them exhausted, the ratio is 0.95 and the bound drops to 0.75.
  // The last test keeps it above minProportion_.
  if (failureCounts_[j] > 15 &&
      static_cast<double>(exhaustedCounts_[j]) / static_cast<double>(failureCounts_[j]) >= 0.9 &&
      q - minProportion_ > 0.1)
    maxProportion_ = q - 0.1;
}

// Turns the proportion into a step size a and a number b of variables to leave open. For 100
// variables, a proportion of 0.5 and 5 levels, 50 are to be fixed, so a is 10 and b is 50. The
// step is at least 1, even when c is smaller than levels.
void ZovRestartSearch::treeFixSetUp(std::int64_t& a, std::int64_t& b) {
  fragmentProportion_ = drawProportion();
  const std::int64_t n = fragmentVarCount();
  const auto c = static_cast<std::int64_t>(static_cast<double>(n) * fragmentProportion_);
  const std::int64_t levels = std::max<std::int64_t>(intParam(ZovParamRestartTreeFix), 1);
  const std::int64_t d = c / levels;
  a = d > 0 ? d : 1;
  b = n - c;
  if (!objective_) return;
  objective_->postLowerBound(bound_);
  if (!current_) return;
  ZovKSRObjectiveValue v = objectiveValueOf(current_->objective);
  const double tolerance = std::min(param(ZovParamOptimalityTolerance), param(ZovParamRestartImproveTol));
  if (ZovKSRConstraintI* ct = objective_->makeImprovingConstraint(v, 0, tolerance)) manager_->add(ct);
}

// Returns false, fixing nothing, once no more than b candidates remain. Otherwise it fixes up to a
// of them without going below b: with 60 candidates, a = 20 and b = 50, at most 10 are fixed.
bool ZovRestartSearch::fixSome(std::int64_t a, std::int64_t b) {
  const std::int64_t n = fragmentVarCount();
  candidates_.clear();
  for (std::int64_t i = 0; i < n && current_; ++i) {
    ZovKSRIntVarI* v = vars_[static_cast<std::size_t>(i)];
    const std::int64_t r = current_->values[static_cast<std::size_t>(i)];
    if (!v->isFixed() && r != ZovNoValue && v->isInDomain(r)) candidates_.push_back(i);
  }
  const auto m = static_cast<std::int64_t>(candidates_.size());
  if (b >= m) return false;
  ZovKSRRandomI* random = defaultSearch_->getRandom();
  manager_->getQueue()->freeze();
  for (std::int64_t i = 0; i < std::min(a, m - b); ++i) {
    // Position i receives a random pick from the candidates not yet used, so none is drawn twice.
    const std::int64_t j = i + random->getInt(m - i);
    std::swap(candidates_[static_cast<std::size_t>(i)], candidates_[static_cast<std::size_t>(j)]);
    const auto at = static_cast<std::size_t>(candidates_[static_cast<std::size_t>(i)]);
    ZovKSRIntVarI* v = vars_[at];
    const std::int64_t r = current_->values[at];
    if (!v->isInDomain(r)) continue;
    v->setValue(r);
    defaultSearch_->recordFixing(v, r);
  }
  manager_->getQueue()->unfreeze();
  return true;
}

// Values that no longer fit are passed over. Unlike fixAtRandom and fixSome, this does not call
// recordFixing, so the recorder is not told of these values.
void ZovRestartSearch::gentleFix(const ZovRestartSolution* record) {
  manager_->getQueue()->freeze();
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    const std::int64_t r = record->values[i];
    if (r != ZovNoValue && !vars_[i]->isFixed() && vars_[i]->isInDomain(r)) vars_[i]->setValue(r);
  }
  manager_->getQueue()->unfreeze();
}

bool ZovRestartSearch::tryStartingPoint() {
  // The record serves the dives only: it goes back to the pool's free list on every exit.
  struct Held {
    ZovRestartSolutionPool& pool;
    ZovRestartSolution* record;
    ~Held() { pool.release(record); }
  } held{pool_, makeSolutionRecord(defaultSearch_->getStartingPoint())};
  // The dives' paths hold their decisions but not the starting point's values fixed beneath them:
  // as no-goods they would forbid the decisions everywhere. The next dive starts without them.
  struct Forgotten {
    ZovDecisionRecorder* recorder;
    ~Forgotten() {
      if (recorder) recorder->clear();
    }
  } forgotten{defaultSearch_->getDecisionRecorder()};
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  // The strategies may grow below; the dives run over the goals as they stand now.
  const std::vector<ZovKSRGoalI*> goals = strategySet_.getGoals();
  // A lone goal gets a larger budget: with a limit of 100 it may use 300 failures, while several
  // goals get 100 each.
  const std::int64_t failLimit = goals.size() > 1 ? limit : 3 * limit;
  for (ZovKSRGoalI* g : goals) {
    if (stopping()) break;
    if (dive(ZovAnd(ZovGentleFixSolutionGoal(this, held.record), g), failLimit, bound_, currentObjective()) ==
        ZovDiveImproving)
      return true;
  }
  strategySet_.addStartingPointStrategy();
  return false;
}

void ZovRestartSearch::improveConstraints() {
  if (!objective_ || !current_) return;
  objective_->postLowerBound(bound_);
  ZovKSRObjectiveValue v = objectiveValueOf(current_->objective);
  // The tolerance grows with the objective, because a double cannot resolve differences far below
  // its last digits. At a largest value of 3e12 it is at least 0.003.
  double largest = 0;
  for (std::int64_t i = 0; i < v.getCount(); ++i) largest = std::max(largest, std::fabs(v[i]));
  const double tolerance =
      std::max(std::min(param(ZovParamOptimalityTolerance), param(ZovParamRestartImproveTol)), largest / 1e15);
  if (ZovKSRConstraintI* ct = objective_->makeImprovingConstraint(v, 0, tolerance)) manager_->add(ct);
}

// Returns 2 or 1 when a solution was found, according to the answer of recordSolution, and 3 when
// the rounds ran out or were stopped without one.
int ZovRestartSearch::fixLoop() {
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  const std::int64_t n = std::min<std::int64_t>(intParam(ZovParamRestartMaxIterOpt), intVarCount_);
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  recorder->setTrackDeepest(false);
  ZovKSRGoalI* g = intParam(ZovParamRestartTreeFix) < 1 ? ZovFixGoal(this, limit) : ZovTreeFixGoal(this, limit);
  ZovSearchScope search(manager_, g);
  std::int64_t i = 0;
  while (i < n) {
    search->restart();
    if (stopping()) break;
    // Read after the restart, so that bookFragment counts the failures of this round alone.
    const std::int64_t fails = manager_->getNumberOfFails();
    recorder->clear();
    const bool found = search->next();
    if (!found) defaultSearch_->addConflictNoGoods();
    i += 1;
    bookFragment(limit, fails, found);
    if (found) {
      const int answer = recordSolution(true) ? 2 : 1;
      search.end();
      current_->useCount += i;
      return answer;
    }
  }
  search->restart();
  if (current_) current_->useCount += i;
  return 3;
}
