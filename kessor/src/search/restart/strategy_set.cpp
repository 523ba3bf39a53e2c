/*
 * Turns the search phases into groups of alternative strategies and picks among them for each
 * dive. Set-up makes one group for each phase that has goals, then joins one strategy per group
 * into a whole goal for each cycle. A completion instead walks the groups one by one, choosing a
 * strategy only when it reaches a group with open variables. Starts, exits and booked depths
 * collect in the groups, and the learning draw turns them into weights.
 */
#include "zovp/search/restart/strategy_set.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
constexpr std::int64_t strategySetInt64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t intParam(const ZovDefaultSearch* s, std::int64_t id) {
  return static_cast<std::int64_t>(ZovParameterValue(s->getSolver(), id));
}

// A weighted draw over n items: item j is taken when the running sum passes the draw; the last one
// when rounding leaves the draw above every sum.
template <class Weight>
std::int64_t weightedDraw(std::int64_t n, double total, double u, Weight weight) {
  // The total must be above 0. With weights 1 and 3 and a draw of 0.5, item 0 covers 0 to 0.25 and
  // item 1 the rest, so item 1 is taken.
  double c = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const double w = weight(j) / total;
    if (c <= u && u < c + w) return j;
    c += w;
  }
  return n - 1;
}

// Counts a start, runs the strategy and then the exit goal. The exit goal is reached only if the
// strategy's own goal succeeds, so the gap between starts and exits shows how often it failed.
class StrategyGoalI final : public ZovKSRGoalI {
public:
  StrategyGoalI(ZovManagerI* m, ZovRestartStrategyGroup* g, std::int64_t k) : ZovKSRGoalI(m), group_(g), k_(k) {}
  ZovKSRGoalI* execute() override {
    group_->inFlight = 1;
    // The index wraps, so a cycle number beyond the group's size is valid: cycle 3 in a group of
    // two runs strategy 1.
    ZovRestartStrategy* s = group_->strategies[static_cast<std::size_t>(k_ % group_->size())].get();
    s->starts += 1;
    // The chooser gets k itself and not the wrapped index, so a strategy that serves cycles 1 and
    // 3 is reset with a different number each time.
    if (intParam(group_->owner, ZovParamRestartReseed) == 1)
      if (auto* phase = dynamic_cast<ZovSearchPhaseGoalI*>(s->goal))
        if (phase->getVarChooser()) phase->getVarChooser()->reset(k_);
    return ZovAnd(s->goal, ZovExitStrategyGoal(manager_, group_, k_));
  }

protected:
  const char* getClassText() const override { return "ZovStrategyGoal"; }

private:
  ZovRestartStrategyGroup* group_;
  std::int64_t k_;
};

class ExitStrategyGoalI final : public ZovKSRGoalI {
public:
  ExitStrategyGoalI(ZovManagerI* m, ZovRestartStrategyGroup* g, std::int64_t k) : ZovKSRGoalI(m), group_(g), k_(k) {}
  ZovKSRGoalI* execute() override {
    // The flag lets one start count at most one exit: if the search backtracks into the strategy
    // and comes out again, the flag is already 0.
    if (group_->inFlight == 1) {
      group_->strategies[static_cast<std::size_t>(k_ % group_->size())]->exits += 1;
      group_->inFlight = 0;
    }
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovExitStrategyGoal"; }

private:
  ZovRestartStrategyGroup* group_;
  std::int64_t k_;
};

// Delays the choice for group k until the goals of the groups before it have run. It keeps only a
// pointer to the choices, so the caller's vector must live as long as the goal can still execute.
class CompletionGoalI final : public ZovKSRGoalI {
public:
  CompletionGoalI(ZovManagerI* m, ZovRestartStrategySet* set, std::int64_t k, const std::vector<std::int64_t>* choices)
      : ZovKSRGoalI(m), set_(set), k_(k), choices_(choices) {}
  ZovKSRGoalI* execute() override { return set_->completion(k_, choices_); }

protected:
  const char* getClassText() const override {
    return choices_ ? "ZovRestartCompletionInternalGoalWithArray" : "ZovRestartCompletionInternalGoal";
  }

private:
  ZovRestartStrategySet* set_;
  std::int64_t k_;
  const std::vector<std::int64_t>* choices_;
};
}  // namespace

ZovKSRGoalI* ZovStrategyGoal(ZovManagerI* m, ZovRestartStrategyGroup* group, std::int64_t k) {
  return m->make<StrategyGoalI>(m, group, k);
}
ZovKSRGoalI* ZovExitStrategyGoal(ZovManagerI* m, ZovRestartStrategyGroup* group, std::int64_t k) {
  return m->make<ExitStrategyGoalI>(m, group, k);
}

double ZovRestartStrategy::score(std::int64_t evaporationParameter) const {
  // With this setting the score is a success rate, and the added ones give an untried strategy a
  // score of 1 instead of a division by zero.
  if (evaporationParameter == ZovLargestExactInt)
    return static_cast<double>(exits + 1) / static_cast<double>(starts + 1);
  // Otherwise a strategy that has exited scores its number of exits. One that has not starts at
  // 0.5 and loses weight with each start: with a limit of 100, 40 starts give 0.3, 100 give 0 and
  // 120 give -0.1.
  if (exits > 0) return static_cast<double>(exits);
  const std::int64_t e = evaporationLimit;
  // Permanent strategies are added with the largest integer as their limit, so they keep 0.5
  // however often they fail.
  if (e >= ZovLargestExactInt) return 0.5;
  return static_cast<double>(e - starts) * 0.5 / static_cast<double>(e);
}

ZovRestartStrategy* ZovRestartStrategyGroup::addStrategy(ZovKSRGoalI* goal, std::int64_t evaporationLimit,
                                                         bool atFront) {
  auto s = std::make_unique<ZovRestartStrategy>();
  s->group = this;
  s->goal = goal;
  s->evaporationLimit = evaporationLimit;
  ZovRestartStrategy* r = s.get();
  // Insertion at the front moves the other strategies up by one index. The returned pointer stays
  // valid, as the strategies are held by pointer.
  strategies.insert(atFront ? strategies.begin() : strategies.end(), std::move(s));
  return r;
}

// Returns an index into the group. Without learning the draw is uniform; with it, exits decide as
// soon as one strategy has any, and until then the mean depths of the booked dives do.
std::int64_t ZovRestartStrategyGroup::chooseStrategy(bool learn, std::int64_t evaporationParameter,
                                                     ZovKSRRandomI* random) const {
  const std::int64_t n = size();
  if (n == 1) return 0;
  if (!learn) return random->getInt(n);
  bool completed = false;
  for (const auto& s : strategies) completed = completed || s->exits > 0;
  if (completed) {
    // An evaporated strategy's score is below 0: it weighs nothing in the draw. Counted with its
    // sign it would shrink the total, and the draw would favour the first strategies or even pick
    // the evaporated one whenever the total fell below 0.
    auto weight = [&](std::int64_t j) {
      return std::max(0.0, strategies[static_cast<std::size_t>(j)]->score(evaporationParameter));
    };
    double total = 0;
    for (std::int64_t j = 0; j < n; ++j) total += weight(j);
    const double u = random->getFloat();
    if (total == 0) return static_cast<std::int64_t>(static_cast<double>(n) * u);
    return weightedDraw(n, total, u, weight);
  }
  std::int64_t dives = 0;
  std::vector<double> w(static_cast<std::size_t>(n));
  double total = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const ZovRestartStrategy* s = strategies[static_cast<std::size_t>(j)].get();
    dives += s->dives;
    // Depth counts decisions left open, so a smaller mean earns a larger weight: with a worst
    // depth of 20, means of 5 and 20 weigh 16 and 1. A strategy without dives has mean 0 and gets
    // the largest weight, which favours trying it.
    const double mean = s->dives > 0 ? static_cast<double>(s->depthSum) / static_cast<double>(s->dives) : 0.0;
    w[static_cast<std::size_t>(j)] = static_cast<double>(worstDepth) - mean + 1;
    total += w[static_cast<std::size_t>(j)];
  }
  const double u = random->getFloat();
  // Fewer than 30 dives booked in the whole group are too few to weigh, so the draw stays uniform.
  if (dives < 30) return static_cast<std::int64_t>(static_cast<double>(n) * u);
  return weightedDraw(n, total, u, [&](std::int64_t j) { return w[static_cast<std::size_t>(j)]; });
}

ZovRestartStrategySet::ZovRestartStrategySet(ZovDefaultSearch* ds)
    : defaultSearch_(ds), learn_(intParam(ds, ZovParamRestartGoalAuto) == 1) {}

std::int64_t ZovRestartStrategySet::evaporationParameter() const {
  return intParam(defaultSearch_, ZovParamRestartGoalEvaporationLimit);
}

// Appends to the groups and goals without clearing them, so it relies on their being empty at the
// start.
void ZovRestartStrategySet::setUp() {
  std::vector<const ZovCompletionStrategy*> applicable;
  for (const auto& c : defaultSearch_->getCompletionStrategies())
    if (c->isApplicable()) applicable.push_back(c.get());
  const auto& arrays = defaultSearch_->getPhaseGoalArrays();
  const auto& phases = defaultSearch_->getPhases();
  const auto& startingPoints = defaultSearch_->getStartingPointGoals();
  const std::int64_t evaporation = evaporationParameter();
  std::size_t n = 0;
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    const auto& goals = arrays[i];
    // Skipped arrays leave no gap among the groups, so a group's index can differ from its
    // phase's; i still matches the phase and its starting point goal.
    if (goals.empty()) continue;
    auto group = std::make_unique<ZovRestartStrategyGroup>();
    group->owner = defaultSearch_;
    group->vars = i < phases.size() ? phases[i].vars : nullptr;
    group->startingPointGoal = i < startingPoints.size() ? startingPoints[i] : nullptr;
    for (std::size_t j = 0; j < goals.size(); ++j) {
      // Goal j of a phase belongs to applicable strategy j. A phase's only goal and goals beyond
      // the applicable strategies do not evaporate.
      const bool permanent = goals.size() == 1 || j >= applicable.size() || applicable[j]->permanent != 0;
      group->addStrategy(goals[j], permanent ? strategySetInt64Max : evaporation);
    }
    n = std::max(n, goals.size());
    groups_.push_back(std::move(group));
  }
  // Without groups, an objective still needs one goal to fix it; without either, no goal is made.
  if (groups_.empty()) n = defaultSearch_->hasObjective() ? 1 : 0;
  // There are as many cycles as the largest group has strategies, and smaller groups repeat
  // theirs.
  for (std::size_t i = 0; i < n; ++i) {
    ZovKSRGoalI* g = conjunction(goalsForCycle(static_cast<std::int64_t>(i)));
    goals_.push_back(g);
    if (i >= applicable.size() || applicable[i]->permanent != 0) {
      // The index is read before the push below, so it is the place that this goal takes among the
      // permanent goals.
      if (i < applicable.size() && std::strncmp(applicable[i]->getName(), "Impact", 6) == 0)
        completingGoal_ = permanentGoals_.size();
      permanentGoals_.push_back(g);
    }
  }
  if (defaultSearch_->getStartingPoint()) {
    std::vector<ZovKSRGoalI*> points;
    for (const auto& g : groups_)
      if (g->startingPointGoal) points.push_back(g->startingPointGoal);
    // The conjunction yields a goal even for an empty list, so the name can be set without a test.
    startingPointGoal_ = conjunction(points);
    startingPointGoal_->setName("[Starting point goal]");
  }
}

std::vector<ZovKSRGoalI*> ZovRestartStrategySet::goalsForCycle(std::int64_t i) {
  ZovManagerI* m = defaultSearch_->getSolver()->getManager();
  const bool stats = intParam(defaultSearch_, ZovParamRestartNewGoalStats) == 1;
  std::vector<ZovKSRGoalI*> result;
  // For cycle 3, groups of 4 and 2 strategies contribute strategies 3 and 1. The wrapped goals
  // count starts and exits; the bare ones leave those counts untouched.
  for (const auto& g : groups_) {
    if (stats)
      result.push_back(ZovStrategyGoal(m, g.get(), g->size() == 1 ? 0 : i));
    else
      result.push_back(g->strategies[static_cast<std::size_t>(i % g->size())]->goal);
  }
  return result;
}

ZovKSRGoalI* ZovRestartStrategySet::conjunction(const std::vector<ZovKSRGoalI*>& goals) {
  ZovManagerI* m = defaultSearch_->getSolver()->getManager();
  ZovKSRGoalI* g = nullptr;
  for (ZovKSRGoalI* x : goals) g = g ? ZovAnd(g, x) : x;
  if (!g) g = ZovGoalTrue(m);
  // The objective's goal first: the phases leave out the objective's variables, and a float
  // variable tied to one of them is fixed only once the objective's goal has fixed it.
  if (defaultSearch_->hasObjective()) g = ZovAnd(g, defaultSearch_->makeGoalOrTrue());
  // The float check comes last, once the strategies and the objective have fixed what they can.
  return ZovAnd(g, defaultSearch_->makeFloatCheckGoal());
}

ZovKSRGoalI* ZovRestartStrategySet::makeCompletionGoal() { return makeCompletionGoalWithChoices(nullptr); }

ZovKSRGoalI* ZovRestartStrategySet::makeCompletionGoalWithChoices(const std::vector<std::int64_t>* choices) {
  ZovManagerI* m = defaultSearch_->getSolver()->getManager();
  return m->make<CompletionGoalI>(m, this, 0, choices);
}

ZovKSRGoalI* ZovRestartStrategySet::completion(std::int64_t k, const std::vector<std::int64_t>* choices) {
  ZovManagerI* m = defaultSearch_->getSolver()->getManager();
  // Past the last group, what remains is the objective, unless it is fixed already, and the float
  // check.
  if (k >= groupCount()) {
    // The float check after the objective's goal, as in the conjunction above.
    ZovKSRGoalI* g = defaultSearch_->makeFloatCheckGoal();
    const ZovKSRObjective* objective = defaultSearch_->getSolver()->getObjective();
    if (objective && !objective->isFixed()) g = ZovAnd(defaultSearch_->makeGoalOrTrue(), g);
    return g;
  }
  ZovRestartStrategyGroup* group = getGroup(k);
  ZovKSRGoalI* h = nullptr;
  bool allFixed = true;
  // A group with no open variable is passed over: it draws no random number here and counts no
  // start, so its strategies get no credit for a dive they did not shape.
  for (std::int64_t i = 0; allFixed && i < ZovArraySize(group->vars); ++i) allFixed = group->vars[i]->isFixed();
  if (allFixed) {
    h = ZovGoalTrue(m);
  } else {
    const std::int64_t c = choices ? (*choices)[static_cast<std::size_t>(k)]
                                   : group->chooseStrategy(learn_, evaporationParameter(), defaultSearch_->getRandom());
    h = ZovStrategyGoal(m, group, group->size() == 1 ? 0 : c);
  }
  return ZovAnd(h, m->make<CompletionGoalI>(m, this, k + 1, choices));
}

// Fills one choice per group, in group order, the same indexing that the completion and the
// booking use. It draws for each group, even one whose variables turn out to be fixed later.
void ZovRestartStrategySet::chooseStrategies(std::vector<std::int64_t>& choices) const {
  choices.clear();
  for (const auto& g : groups_)
    choices.push_back(g->chooseStrategy(learn_, evaporationParameter(), defaultSearch_->getRandom()));
}

// A dive that failed before its first decision has no depth (the recorder's fewest open decisions
// keep their mark, the largest integer): it tells nothing of the strategies and is not booked.
// Booked, the mark overflowed the sums of depths and set the group's worst depth to it.
void ZovRestartStrategySet::book(const std::vector<std::int64_t>& choices, std::int64_t depth, std::int64_t branches) {
  if (depth == std::numeric_limits<std::int64_t>::max()) return;
  // One dive runs a strategy from several groups, so its depth is booked for the chosen strategy
  // of each of them.
  for (std::size_t i = 0; i < groups_.size() && i < choices.size(); ++i) {
    ZovRestartStrategyGroup* g = groups_[i].get();
    ZovRestartStrategy* s = g->strategies[static_cast<std::size_t>(choices[i] % g->size())].get();
    s->dives += 1;
    s->depthSum += depth;
    s->bestDepth = std::min(s->bestDepth, depth);
    s->branchSum += branches;
    // Taking in each booked depth keeps the worst depth at or above the mean of each strategy, so
    // the weights drawn from them stay at 1 or more.
    g->worstDepth = std::max(g->worstDepth, depth);
  }
}

// The starting point becomes a strategy once: later failed attempts leave the strategies as they are.
void ZovRestartStrategySet::addStartingPointStrategy() {
  if (startingPointAdded_) return;
  startingPointAdded_ = true;
  if (startingPointGoal_) goals_.insert(goals_.begin(), startingPointGoal_);
  for (const auto& g : groups_)
    if (g->startingPointGoal) g->addStrategy(g->startingPointGoal, strategySetInt64Max, true);
}
