/*
 * Learns from rewards which of several values or search goals to prefer. A learner draws a value
 * with a chance that follows its weight, remembers the draw, and accepts one reward for it, which
 * shifts the weight. A learner set finds learners by name and passes one reward to those drawn
 * since the last one. The self-adapting objects build on this: a disjunction lets a learner pick
 * the alternative that makes the goal, a conjunction joins the goals of its elements, and notify
 * carries the reward back down the same path.
 */
#include "zovp/search/restart/learners.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"

namespace {
// Floor for the weights after a reward. It keeps their sum above zero, which the trace divides by,
// and leaves each value a chance of being drawn.
constexpr double SmallestWeight = 1e-20;

void writeArray(std::ostream& os, const std::vector<double>& a) {
  os << "[";
  for (std::size_t i = 0; i < a.size(); ++i) os << (i ? ", " : "") << a[i];
  os << "]";
}

// Hands the object to the solver and returns the plain pointer, so the callers here keep it
// without deleting it.
template <class T>
T* owned(KivCPI* solver, T* object) {
  solver->addOwnedObject(object);
  return object;
}
}  // namespace

// ---- learners --------------------------------------------------------------------------------------

KivLearnerI::KivLearnerI(KivCPI* solver, std::vector<double> values) : solver_(solver), values_(std::move(values)) {}

double KivLearnerI::elapsed() const { return solver_->getSolveClock().read(); }

void KivLearnerI::display(std::ostream& os) const {
  os << "Values";
  if (!name_.empty()) os << "(" << name_ << ")";
  os << ": ";
  writeArray(os, values_);
  os << "\n";
}

// A draw that was never rewarded counts as worthless: it gets a reward of 0 before the next value
// is picked. Skipping notify therefore lowers the standing of the value instead of leaving it
// unchanged.
double KivLearnerI::next() {
  if (active_ >= 0) {
    setReward(active_, 0.0);
    active_ = -1;
  }
  std::int64_t i = 0;
  const double v = pick(i);
  active_ = i;
  invokeTime_ = elapsed();
  return v;
}

// Each draw takes a single reward. A second call without a next() in between finds no active index
// and throws.
void KivLearnerI::reward(double x) {
  if (active_ < 0) throw Exception("KivLearnerI: Cannot set reward, no active value");
  setReward(active_, x);
  active_ = -1;
}

// Closes the present trace first, so a null name just ends tracing. Where no names were set, the
// values themselves become the column headings.
void KivLearnerI::openTrace(const char* fileName) {
  trace_.reset();
  traceFile_.clear();
  if (!fileName) return;
  if (names_.empty()) {
    for (double v : values_) {
      std::ostringstream os;
      os << v;
      names_.push_back(os.str());
    }
  }
  traceFile_ = fileName;
  trace_ = std::make_unique<std::ofstream>(traceFile_, std::ios::out | std::ios::trunc);
}

void KivLearnerI::writeTraceLine(std::int64_t count, std::int64_t index, double reward, double sumWeights,
                                 const std::vector<double>& weights) {
  if (!trace_) return;
  std::ostream& os = *trace_;
  if (count == 1) {
    os << "count, value, invokeTime, rewardTime, reward, sumWeights";
    for (const std::string& n : names_) os << ", " << n;
    os << "\n";
  }
  os << count << ", " << values_[static_cast<std::size_t>(index)] << ", " << invokeTime_ << ", " << elapsed() << ", "
     << reward << ", " << sumWeights;
  // Weights are written as shares of their sum: 1 and 3 appear as 0.25 and 0.75.
  for (double w : weights) os << ", " << w / sumWeights;
  os << "\n";
  os.flush();
}

KivRouletteWheelLearnerI::KivRouletteWheelLearnerI(KivCPI* solver, std::vector<double> values, double exploration,
                                                   const std::vector<double>* weights)
    : KivLearnerI(solver, std::move(values)), exploration_(exploration) {
  weights_ = weights ? *weights : std::vector<double>(values_.size(), 1.0);
  for (double w : weights_) sumWeights_ += w;
}

void KivRouletteWheelLearnerI::display(std::ostream& os) const {
  KivLearnerI::display(os);
  os << "Weights";
  if (!name_.empty()) os << "(" << name_ << ")";
  os << ": ";
  writeArray(os, weights_);
  os << "\n";
}

// Each value owns a slot as wide as its weight plus an equal part of the exploration share, and r
// falls into one of them. Weights 1 and 3 with exploration 0.5 give a range of 6 and slots of 2
// and 4, so r = 2.5 selects the second. The first value is thus drawn one time in three, not one
// in four.
double KivRouletteWheelLearnerI::pick(std::int64_t& index) {
  const std::int64_t n = size();
  if (n == 1) {
    index = 0;
    return values_[0];
  }
  double r = solver_->getRandom()->getFloat() * (exploration_ + 1) * sumWeights_;
  const double share = exploration_ * sumWeights_ / static_cast<double>(n);
  std::int64_t i = 0;
  while (r >= 0 && i < n) r -= share + weights_[static_cast<std::size_t>(i++)];
  // The loop has stepped past the chosen slot, hence i - 1. If rounding keeps r from going
  // negative, the last value is taken.
  index = std::min(std::max<std::int64_t>(i - 1, 0), n - 1);
  return values_[static_cast<std::size_t>(index)];
}

// The initializers read the size from the base's values_, because the parameter has been moved
// from by then. Four values with a warmUpFactor of 5 make a warm-up of 20 rewards.
KivReinforcementLearnerI::KivReinforcementLearnerI(KivCPI* solver, std::vector<double> values, double learningRate,
                                                   double warmUpFactor, double exploration)
    : KivRouletteWheelLearnerI(solver, std::move(values), exploration),
      learningRate_(learningRate),
      rewardSums_(values_.size(), 0.0),
      rewardCounts_(values_.size(), 0.0),
      warmUp_(static_cast<std::int64_t>(static_cast<double>(values_.size()) * warmUpFactor)) {}

void KivReinforcementLearnerI::setReward(std::int64_t a, double x) {
  const auto at = static_cast<std::size_t>(a);
  rewardCount_ += 1;
  if (rewardCount_ > warmUp_) {
    // Moves the weight a step towards the reward: weight 2, rate 0.1 and reward 5 give 2.3.
    weights_[at] = (1 - learningRate_) * weights_[at] + learningRate_ * x;
  } else {
    rewardSums_[at] += x;
    totalReward_ += x;
    rewardCounts_[at] += 1;
    // Rewards are only collected until this one, which sets all weights together. With an overall
    // mean of 2, a value averaging 6 at rate 0.1 starts from 2.4, and a value never drawn starts
    // from the mean. A warm-up of 0 never gets here, so the division by warmUp_ is sound.
    if (rewardCount_ == warmUp_) {
      const double mean = totalReward_ / static_cast<double>(warmUp_);
      for (std::size_t i = 0; i < weights_.size(); ++i)
        weights_[i] = rewardCounts_[i] > 0
                          ? learningRate_ * rewardSums_[i] / rewardCounts_[i] + (1 - learningRate_) * mean
                          : mean;
    }
  }
  sumWeights_ = 0;
  for (double& w : weights_) {
    w = std::max(w, SmallestWeight);
    sumWeights_ += w;
  }
  writeTraceLine(rewardCount_, a, x, sumWeights_, weights_);
}

// ---- learner sets ----------------------------------------------------------------------------------

void KivLearnerSetI::add(const char* name, KivLearnerI* learner) {
  byName_[name] = learner;
  learner->setName(name);
}

// On equal names the entry of the other set wins. The learners are shared, not copied.
void KivLearnerSetI::addAll(const KivLearnerSetI& other) {
  for (const auto& [name, learner] : other.byName_) byName_[name] = learner;
}

KivLearnerI* KivLearnerSetI::find(const char* name) const {
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

double KivLearnerSetI::next(const char* name) {
  KivLearnerI* l = find(name);
  if (!l) throw KivLearnerI::Exception("KivLearnerSet: Unknown learner");
  // A learner drawn twice is listed once, since its own next() has already settled the earlier
  // draw with 0.
  if (pendingSet_.insert(l).second) pending_.push_back(l);
  return l->next();
}

void KivLearnerSetI::rewardAll(double x) {
  std::vector<KivLearnerI*> list;
  // The list is emptied before any reward is given, so an exception from a learner leaves no old
  // entries behind. A listed learner that was rewarded directly in the meantime makes reward()
  // throw.
  list.swap(pending_);
  pendingSet_.clear();
  for (KivLearnerI* l : list) l->reward(x);
}

void KivLearnerSetI::setTraceFiles(const char* pattern) {
  if (!pattern) {
    for (const auto& entry : byName_) entry.second->openTrace(nullptr);
    return;
  }
  // Without a placeholder the learner's name goes in front: for a learner called depth, trace.csv
  // becomes depth.trace.csv and out_%s.csv becomes out_depth.csv.
  const std::string format = std::strstr(pattern, "%s") ? std::string(pattern) : std::string("%s.") + pattern;
  if (format.size() > 511) throw KivLearnerI::Exception("KivLearnerSet: Trace file name too long");
  for (const auto& [name, learner] : byName_) {
    const std::size_t at = format.find("%s");
    std::string file = format.substr(0, at) + name + format.substr(at + 2);
    if (file.size() > 511) throw KivLearnerI::Exception("KivLearnerSet: Trace file name too long");
    learner->openTrace(file.c_str());
  }
}

// ---- handles ---------------------------------------------------------------------------------------

KivLearnerI* KivLearner::check() const {
  if (!impl_) throw KivWrongUsage("Using empty KivLearner handle.");
  return impl_;
}
double KivLearner::next() const { return check()->next(); }
void KivLearner::setReward(double x) const { check()->reward(x); }
void KivLearner::setNames(const std::vector<std::string>& names) const { check()->setNames(names); }

KivReinforcementLearner::KivReinforcementLearner(KivCPI* solver, const std::vector<double>& values, double learningRate,
                                                 double warmUpFactor, double exploration)
    : KivLearner(owned(solver, new KivReinforcementLearnerI(solver, values, learningRate, warmUpFactor, exploration))) {
}

KivLearnerSet::KivLearnerSet(KivCPI* solver) : impl_(owned(solver, new KivLearnerSetI())) {}

KivLearnerSetI* KivLearnerSet::check() const {
  if (!impl_) throw KivWrongUsage("Using empty KivLearnerSet handle.");
  return impl_;
}
void KivLearnerSet::add(const char* name, const KivLearner& learner) const { check()->add(name, learner.getImpl()); }
double KivLearnerSet::next(const char* name) const { return check()->next(name); }

// ---- self-adapting objects -------------------------------------------------------------------------

void KivSelfAdaptingBasicI::notify(double reward, std::int64_t) {
  if (learnerSet_) learnerSet_->rewardAll(reward);
}

KivSelfAdaptingOrI::KivSelfAdaptingOrI(KivSelfAdaptingI* a, KivSelfAdaptingI* b) : KivSelfAdaptingI(a->getSolver()) {
  add(a);
  add(b);
  setUp();
}

// A nested disjunction is dissolved into its alternatives, so (A or B) or C is one choice among
// three with a single learner. The learner is sized by setUp, which has to run after the last add.
void KivSelfAdaptingOrI::add(KivSelfAdaptingI* x) {
  if (auto* d = dynamic_cast<KivSelfAdaptingOrI*>(x); d && x->isDisjunction())
    alternatives_.insert(alternatives_.end(), d->alternatives_.begin(), d->alternatives_.end());
  else
    alternatives_.push_back(x);
}

void KivSelfAdaptingOrI::setUp() {
  std::vector<double> values;
  for (std::size_t i = 0; i < alternatives_.size(); ++i) values.push_back(static_cast<double>(i));
  learner_ = owned(solver_, new KivReinforcementLearnerI(solver_, values, 0.1, 5.0, 0.05));
}

// The learner's values are the indices of the alternatives, and the one drawn is kept in active_
// so that notify can reach the object that made the goal.
ZovKSRGoalI* KivSelfAdaptingOrI::makeGoal() {
  const auto i = static_cast<std::int64_t>(learner_->next());
  active_ = i;
  return alternatives_[static_cast<std::size_t>(i)]->makeGoal();
}

void KivSelfAdaptingOrI::notify(double reward, std::int64_t n) {
  if (active_ < 0) throw KivWrongUsage("KivSelfAdaptingOr: No object to reward.");
  alternatives_[static_cast<std::size_t>(active_)]->notify(reward, n);
  learner_->reward(reward);
  active_ = -1;
}

void KivSelfAdaptingOrI::setTraceFile(const char* name) {
  if (learner_) learner_->openTrace(name);
}

KivSelfAdaptingAndI::KivSelfAdaptingAndI(KivSelfAdaptingI* existing, KivSelfAdaptingI* added)
    : KivSelfAdaptingI(existing->getSolver()), elements_{existing, added} {}

// Elements without a goal are left out, and the result is null if none has one. notify still
// reaches all elements.
ZovKSRGoalI* KivSelfAdaptingAndI::makeGoal() {
  ZovKSRGoalI* g = nullptr;
  for (KivSelfAdaptingI* e : elements_) {
    ZovKSRGoalI* x = e->makeGoal();
    if (!x) continue;
    g = g ? ZovAnd(g, x) : x;
  }
  lastGoal_ = g;
  return g;
}

void KivSelfAdaptingAndI::notify(double reward, std::int64_t n) {
  for (KivSelfAdaptingI* e : elements_) e->notify(reward, n);
}

KivSelfAdaptingAndI* ZovSelfAdaptingAnd(KivSelfAdaptingI* existing, KivSelfAdaptingI* added) {
  return owned(existing->getSolver(), new KivSelfAdaptingAndI(existing, added));
}
