/*
 * Drives the solver's built-in search, from the setup of a model to the goal that explores it.
 * prepare() comes first: it resets per-search state, turns the phases into goals through a table
 * of completion strategies, and creates impact, no-good and restart support according to the
 * search type and parameters. makeDefaultGoal() then gives a goal that picks the actual search
 * when it runs, from the state prepare() left. During the search the branching hooks record
 * decisions and let the impact estimator measure them, while demons on the open decision variables
 * keep a trailed sum of domain-size logarithms current. Impact scores come from the estimator
 * through thin forwarding methods that return 0 when there is none.
 */
#include "zovp/search/default_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "kiv/saved_vars.h"
#include "kiv/solution.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/address_index.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/impacts.h"
#include "zovp/search/lns/self_adapting_lns.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/search/restart/no_good_store.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/self_adapting_goals.h"
#include "zovp/search/settimes.h"
#include "zovp/search/strong_inference.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/phase_builder.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"

// ---- completion strategies -------------------------------------------------------------------------

ZovCompletionStrategy::ZovCompletionStrategy(ZovDefaultSearch* o, const char* n) : owner(o) { setName(n); }
ZovCompletionStrategy::~ZovCompletionStrategy() = default;

void ZovCompletionStrategy::setName(const char* text) { name = owner->getSolver()->copyString(text); }

// Builds the new name from the current one and the two flags, so the flags must be set before the
// call, and a second call would add the suffixes again.
void ZovCompletionStrategy::appendModifiers() {
  // The two suffixes take at most 10 and 9 characters, and the terminator one more, so 50 extra
  // bytes hold the longest result.
  const std::size_t length = std::strlen(name) + 50;
  std::vector<char> buffer(length);
  std::snprintf(buffer.data(), length, "%s%s%s", name, randomized ? "" : " /NoRandom", reversed ? " /Reverse" : "");
  // The buffer ends with this call, so the name goes through setName(), which stores the result of
  // the solver's copyString() instead of this pointer.
  setName(buffer.data());
}

bool ZovCompletionStrategy::notMultiPoint() const { return owner->getSearchType() != ZovMultiPoint; }
// Any nonzero setting counts as on, including the automatic -1. A multi-point search has no
// impacts whatever the parameter says, which also rules out the strategies whose applicability
// depends on them.
bool ZovCompletionStrategy::impactsOn() const {
  return ZovIntParameterValue(owner->getSolver(), ZovParamImpactMeasures) != 0 && notMultiPoint();
}

// Gives the variables in the order the choosers should see them. A reversed strategy gets a new
// array made by the manager, [x, y, z] becoming [z, y, x], and the phase's own array stays as it
// was, since the other strategies of the phase read it too.
ZovIntVarPtrArray ZovCompletionStrategy::presented(ZovIntVarPtrArray vars) const {
  if (!reversed) return vars;
  const std::int64_t n = ZovArraySize(vars);
  std::vector<ZovKSRIntVarI*> r(vars, vars + n);
  std::reverse(r.begin(), r.end());
  return ZovMakeIntVarArray(owner->getSolver()->getManager(), n, r.data());
}

ZovVarChooserI* ZovCompletionStrategy::makeVarChooserWith(ZovIntVarPtrArray vars, ZovKSRVarFilterI* filter) {
  ZovFilterList<ZovKSRVarFilterI> list;
  if (filter) list.append(owner->getSolver()->getManager(), filter);
  return makeVarChooserFromList(vars, list);
}
ZovValueChooserI* ZovCompletionStrategy::makeValueChooserWith(ZovIntVarPtrArray vars, ZovKSRValueFilterI* filter) {
  ZovFilterList<ZovKSRValueFilterI> list;
  if (filter) list.append(owner->getSolver()->getManager(), filter);
  return makeValueChooserFromList(vars, list);
}

ZovVarChooserI* ZovCompletionStrategy::makeVarChooserFromList(ZovIntVarPtrArray vars,
                                                              ZovFilterList<ZovKSRVarFilterI> filters) {
  KivCPI* s = owner->getSolver();
  // The random filter is appended after the strategy's own filters. It needs all three conditions:
  // a search that is not multi-point, the global randomization parameter, and a strategy not
  // marked as a non-random variant.
  if (notMultiPoint() && ZovIntParameterValue(s, ZovParamRandomizeStrategies) != 0 && randomized)
    filters.append(s->getManager(), ZovMakeRandomVarFilter(s));
  ZovIntVarPtrArray v = presented(vars);
  return s->getManager()->make<ZovVarChooserI>(s, nullptr, v, ZovMakeFixedFirstFilter(s, v), filters);
}

ZovValueChooserI* ZovCompletionStrategy::makeValueChooserFromList(ZovIntVarPtrArray vars,
                                                                  ZovFilterList<ZovKSRValueFilterI> filters) {
  KivCPI* s = owner->getSolver();
  const double proportion = ZovParameterValue(s, ZovParamRestartValueRandomProportion);
  // The parameter acts as a floor on the random proportion a filter already has. With a parameter
  // of 0.05, a filter at 0 rises to 0.05 and one at 0.2 keeps 0.2. The loop runs before the random
  // filter is appended, so that one is not changed.
  for (std::int64_t i = 0; i < filters.size; ++i)
    filters.items[i]->randomProportion = std::max(filters.items[i]->randomProportion, proportion);
  if (notMultiPoint() && ZovIntParameterValue(s, ZovParamRandomizeStrategies) != 0 && randomized)
    filters.append(s->getManager(), ZovMakeRandomValueFilter(s));
  return s->getManager()->make<ZovValueChooserI>(s, nullptr, presented(vars), filters);
}

namespace {
constexpr double Tolerance = 0.001;

// A strategy of the family: its name, its applicability and its two choosers, from one row.
struct StrategyRow {
  const char* name;
  // Tested when phase goals are made, not when the strategy is added, so the answer depends on the
  // parameters and the objective at that moment. The two flags are worked out by the caller,
  // TableStrategy::isApplicable().
  bool (*applicable)(const ZovCompletionStrategy*, bool notMultiPoint, bool impacts);
  ZovVarChooserI* (*varChooser)(ZovCompletionStrategy*, ZovIntVarPtrArray);
  ZovValueChooserI* (*valueChooser)(ZovCompletionStrategy*, ZovIntVarPtrArray);
};

// Turns valueOrder into a value preference: 0 adds no filter, a negative order prefers small
// values and a positive one large values. The tolerance is absolute here, so 0.001 stays below the
// gap of 1 between neighbouring integers, however large they are.
ZovValueChooserI* byValueOrder(ZovCompletionStrategy* s, ZovIntVarPtrArray v) {
  if (s->valueOrder == 0) return s->makeValueChooserWith(v, nullptr);
  return s->makeValueChooserWith(
      v, ZovMakeValueFilter(s->owner->getSolver(), "ValueItself", s->valueOrder < 0, Tolerance, ZovAbsoluteTolerance));
}
ZovVarChooserI* varBy(ZovCompletionStrategy* s, ZovIntVarPtrArray v, const char* eval, bool smallest,
                      double tolerance = Tolerance) {
  return s->makeVarChooserWith(v, ZovMakeVarFilter(s->owner->getSolver(), eval, smallest, tolerance, 0));
}
ZovValueChooserI* valueBy(ZovCompletionStrategy* s, ZovIntVarPtrArray v, const char* eval, bool smallest) {
  return s->makeValueChooserWith(v, ZovMakeValueFilter(s->owner->getSolver(), eval, smallest, Tolerance, 0));
}

const StrategyRow StrategyRows[] = {
    {"Std-", [](const ZovCompletionStrategy*, bool, bool) { return true; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return varBy(s, v, "DomainSize", true); }, &byValueOrder},
    {"Impact", [](const ZovCompletionStrategy*, bool, bool impacts) { return impacts; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) {
       return varBy(s, v, "VarImpact", false, ZovParameterValue(s->owner->getSolver(), ZovParamImpactTolerance));
     },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) {
       KivCPI* solver = s->owner->getSolver();
       const double tolerance = ZovParameterValue(solver, ZovParamImpactTolerance);
       // Small impacts are preferred unless the parameter is exactly 1, in which case the filter
       // looks for the largest impact.
       ZovKSRValueFilterI* f = ZovMakeValueFilter(
           solver, "ValueImpact", ZovIntParameterValue(solver, ZovParamImpactMaxForValue) != 1, tolerance, 0);
       // The filter's own proportion is set before the chooser is built, because
       // makeValueChooserFromList() then raises it to the general proportion if that is larger.
       f->randomProportion = ZovParameterValue(solver, ZovParamRestartValueImpactRandomProportion);
       return s->makeValueChooserWith(v, f);
     }},
    {"Obj-", [](const ZovCompletionStrategy* s, bool, bool impacts) { return impacts && s->owner->hasObjective(); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return varBy(s, v, "VarLowerObjVariation", false); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return valueBy(s, v, "ValueLowerObjVariation", true); }},
    {"Obj+", [](const ZovCompletionStrategy* s, bool, bool impacts) { return impacts && s->owner->hasObjective(); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return varBy(s, v, "VarUpperObjVariation", false); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return valueBy(s, v, "ValueUpperObjVariation", true); }},
    {"Random", [](const ZovCompletionStrategy*, bool notMp, bool) { return notMp; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return s->makeVarChooserWith(v, nullptr); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) -> ZovValueChooserI* {
       KivCPI* solver = s->owner->getSolver();
       return solver->getManager()->make<ZovRandomValueChooser>(solver, v);
     }},
    {"DomainMin-", [](const ZovCompletionStrategy*, bool notMp, bool) { return notMp; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return varBy(s, v, "DomainMin", true); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return valueBy(s, v, "ValueItself", true); }},
    {"DomainMax+", [](const ZovCompletionStrategy*, bool notMp, bool) { return notMp; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return varBy(s, v, "DomainMax", false); },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) { return valueBy(s, v, "ValueItself", false); }},
    {"DomReduct-", [](const ZovCompletionStrategy*, bool, bool) { return true; },
     [](ZovCompletionStrategy* s, ZovIntVarPtrArray v) {
       KivCPI* solver = s->owner->getSolver();
       ZovFilterList<ZovKSRVarFilterI> list;
       // Both filters have tolerance 0, and the chooser receives them in this order: the impact of
       // the last branch first, the domain size second.
       list.append(solver->getManager(), ZovMakeVarFilter(solver, "VarImpactOfLastBranch", false, 0, 0));
       list.append(solver->getManager(), ZovMakeVarFilter(solver, "DomainSize", true, 0, 0));
       return s->makeVarChooserFromList(v, list);
     },
     &byValueOrder},
};
// The values index StrategyRows, so both lists must keep the same order. A row inserted in only
// one of them would silently give the later kinds the name, the applicability test and the
// choosers of a neighbour.
enum StrategyKind { Standard, Impact, Minimization, Maximization, Random, DomainMin, DomainMax, DomainReduction };

// Adapts one table row to the strategy interface. It keeps a pointer to the row and does not own
// it, which works because StrategyRows lives as long as the program. The mutable settings, such as
// valueOrder and randomized, sit in the base class, so two strategies can share a row and still
// differ.
class TableStrategy final : public ZovCompletionStrategy {
public:
  TableStrategy(ZovDefaultSearch* owner, const StrategyRow* row) : ZovCompletionStrategy(owner, row->name), row_(row) {}
  bool isApplicable() const override { return row_->applicable(this, notMultiPoint(), impactsOn()); }
  ZovVarChooserI* makeVarChooser(ZovIntVarPtrArray vars) override { return row_->varChooser(this, vars); }
  ZovValueChooserI* makeValueChooser(ZovIntVarPtrArray vars) override { return row_->valueChooser(this, vars); }

private:
  const StrategyRow* row_;
};
}  // namespace

// The order of the additions is the order of the goals later made from them. It matters most for a
// depth-first search, which runs the goal of the first applicable strategy, so moving an addition
// can change the whole search tree.
void ZovDefaultSearch::buildCompletionStrategies() {
  auto add = [this](StrategyKind kind) -> ZovCompletionStrategy* {
    completionStrategies.push_back(std::make_unique<TableStrategy>(this, &StrategyRows[kind]));
    ZovCompletionStrategy* s = completionStrategies.back().get();
    // These are the two kinds whose rows choose values with byValueOrder(); -1 makes them try the
    // smallest value first.
    if (kind == Standard || kind == DomainReduction) s->valueOrder = -1;
    return s;
  };
  // Adds a strategy marked as not permanent. The non-random form clears randomized before
  // appendModifiers() reads it, so the second Standard strategy is named "Std- /NoRandom" and can
  // be told from the first.
  auto secondary = [&](StrategyKind kind, bool noRandom) {
    ZovCompletionStrategy* s = add(kind);
    s->permanent = 0;
    if (noRandom) {
      s->randomized = 0;
      s->appendModifiers();
    }
  };
  auto on = [this](std::int64_t id) { return ZovIntParameterValue(solver, id) != 0; };
  if (on(ZovParamRestartUseStandard)) add(Standard);
  if (on(ZovParamRestartUseImpact)) {
    add(Impact);
    add(Minimization);
    if (on(ZovParamRestartUseMaxObjImpact)) add(Maximization);
  }
  // Randomization must be on as well, because the row gives its variable chooser no filter of its
  // own: without the random filter appended by makeVarChooserFromList() its variable choice would
  // have nothing random in it.
  if (on(ZovParamRestartUseRandom) && on(ZovParamRandomizeStrategies)) add(Random);
  if (on(ZovParamRestartUseExtraOrderGoal)) {
    secondary(Standard, true);
    secondary(Impact, true);
  }
  if (on(ZovParamRestartUseExtraMinMaxGoal)) {
    secondary(DomainMin, false);
    secondary(DomainMax, false);
  }
  if (on(ZovParamRestartUseExtraPropagationImpactGoal)) secondary(DomainReduction, false);
}

// ---- the default search ----------------------------------------------------------------------------

ZovDefaultSearch::ZovDefaultSearch(KivCPI* s) : solver(s), phaseBuilder(std::make_unique<ZovPhaseBuilder>(s)) {}
ZovDefaultSearch::~ZovDefaultSearch() { release(); }

// Ends the search's helpers before the strategies, phases and goal lists. The goals are made by
// the manager, so clearing their arrays drops pointers and deletes no goal. The phase builder
// object itself stays and is only told to release what it holds.
void ZovDefaultSearch::release() {
  restartSearch.reset();
  noGoodStore.reset();
  decisionRecorder.reset();
  impactEstimator.reset();
  completionStrategies.clear();
  phases.clear();
  phaseGoalArrays.clear();
  if (phaseBuilder) phaseBuilder->release();
}

// Keeps a clone made with the solver's persistent allocator, and null clears the starting point.
// The goals that follow it are built in prepareRestart(), so a new starting point reaches them at
// the next prepare().
void ZovDefaultSearch::setStartingPoint(const KivSolutionI* solution) {
  startingPoint.reset();
  if (solution) startingPoint.reset(solution->makeClone(solver->getPersistentAlloc()));
}

void ZovSetStartingPoint(ZovDefaultSearch* search, const KivSolutionI* solution) { search->setStartingPoint(solution); }

const KivSolutionI* ZovGetStartingPoint(const ZovDefaultSearch* search) { return search->getStartingPoint(); }

// Points into the search's single decision record. branchSetValue() and branchRemoveValue()
// overwrite it, while branchBound() and recordFixing() leave it alone, so a caller that needs a
// decision later must copy it.
ZovDecisionRecord* ZovGetLastDecision(ZovDefaultSearch* search) { return &search->lastDecision; }

// Maps a solution given on model variables to values of the engine's variables. The map is empty
// when there is no solution or no converter yet. If two saved variables lead to the same engine
// variable, the later one in the iteration wins.
std::unordered_map<const ZovKSRIntVarI*, std::int64_t> ZovDefaultSearch::solutionValues(
    const KivSolutionI* solution) const {
  std::unordered_map<const ZovKSRIntVarI*, std::int64_t> values;
  ZovLaCPConverter* converter = solver->getConverter();
  if (!solution || !converter) return values;
  for (KivSolution::Iterator it(solution); it.ok(); ++it) {
    const auto* saved = dynamic_cast<const KivSavedNumVarI*>(it.getElement());
    // An inactive, non-integer or unbound entry gives no single integer to aim for, so it is left
    // out and its variable simply has no preferred value.
    if (!saved || !saved->isActive() || !saved->isIntTyped() || !saved->isBound(1e-10)) continue;
    ZovLaObject* object = solver->getLaObject(saved->getVar());
    // A model variable that the converter has not converted has no engine variable to attach the
    // value to.
    if (!object || !converter->isConverted(object)) continue;
    if (ZovKSRIntVarI* x = converter->getIntVar(object)) values[x] = static_cast<std::int64_t>(saved->getValue(1e-10));
  }
  return values;
}

ZovKSRRandomI* ZovDefaultSearch::getRandom() const { return solver->getManager()->getRandom(); }

// The automatic type reads as Restart.
std::int64_t ZovDefaultSearch::getSearchType() const {
  const std::int64_t t = solver->getSearchType();
  return t == ZovMultiPoint || t == ZovDepthFirst ? t : ZovRestart;
}

// A chooser scoring by degree reads it for every candidate at every branch: the lookup is a binary
// search in the variables sorted by address (the first of them when a variable appears twice).
std::int64_t ZovDefaultSearch::getDegree(const ZovKSRIntVarI* x) const {
  const std::size_t n = std::min(decisionVars.size(), degrees.size());
  if (n == 0) return 0;
  // The index is built at the first lookup and kept until prepare() clears it. Code that changes
  // decisionVars or degrees has to clear it too, or lookups would go on giving the old degrees.
  if (degreeIndex.empty()) {
    degreeIndex.reserve(n);
    for (std::size_t i = 0; i < n; ++i) degreeIndex.emplace_back(decisionVars[i], degrees[i]);
    ZovSortByAddress(degreeIndex);
  }
  const std::int32_t* degree = ZovFindByAddress(degreeIndex, x);
  return degree ? *degree : 0;
}

// A growing limit grows by at least one: below 1 / (factor - 1) the truncated product would give
// the same value back, and a restart loop on so small a limit would never grow it.
std::int64_t ZovDefaultSearch::scaleLimit(std::int64_t value, double factor) {
  const double product = static_cast<double>(value) * factor;
  // The cap keeps the result in the range where a double holds integers exactly, up to 2^53. A
  // negative value goes straight to the cap, so it acts as a practically unlimited limit.
  // Otherwise 100 by 1.5 gives 150, 1 by 1.2 truncates to 1 and is returned as 2, and 0 stays 0.
  if (value < 0 || product >= 9007199254740991.0) return 9007199254740990;
  const auto scaled = static_cast<std::int64_t>(product);
  if (factor > 1.0 && value > 0 && scaled <= value) return value + 1;
  return scaled;
}

namespace {
// A domain size's base-2 log in units of 2^-64, exact: the log is a double of at most 64, so its
// product by 2^64 is exact in a long double, and integer sums are the same in any order: the kept
// sum and a fresh one agree to the last unit.
constexpr long double SpaceUnit = 18446744073709551616.0L;
// A size of 2 has log 1 and gives 2^64 units, a size of 8 gives 3 times 2^64, and a size of 1
// gives 0, so a fixed variable adds nothing to the sum.
__int128 shareOfLog(double l) { return static_cast<__int128>(static_cast<long double>(l) * SpaceUnit); }
// The shares of the sizes 1 to 512, converted once for the process: the conversion of a long
// double to a 128-bit integer runs in software, and a domain change needs two. Every solver's log
// table holds the same values.
[[gnu::noinline]] const __int128* smallShares(const double* table) {
  // Initialized once, from the table of whichever solver asks first; the language makes other
  // threads wait until it is filled. Entry 0 stays 0 and is not read by spaceShare(), which takes
  // sizes from 1.
  static const std::array<__int128, 513> shares = [table] {
    std::array<__int128, 513> a{};
    for (std::size_t i = 1; i < a.size(); ++i) a[i] = shareOfLog(table[i]);
    return a;
  }();
  return shares.data();
}
// Out of line, so that the common path of a small size saves no registers.
[[gnu::noinline]] __int128 largeSpaceShare(const double* table, std::int64_t size) {
  return shareOfLog(size <= 512 ? table[size] : std::log2(static_cast<double>(size)));
}
// A given size must yield the same share on every call: the kept sum is updated by subtracting the
// share of the old size, and a share that differed by one unit from the one added earlier would
// leave a remainder that builds up over the search.
__int128 spaceShare(const double* table, std::int64_t size) {
  static const __int128* const shares = smallShares(table);
  if (size >= 1 && size <= 512) return shares[size];
  return largeSpaceShare(table, size);
}
// The sum's high word is exact in a long double, and so is its low word over 2^64: their sum rounds
// once, as the conversion of the whole sum would, without the software conversion of 128 bits.
double spaceLog2Of(__int128 sum) {
  // The high word is the whole part and the low word the fraction. A sum of 2^64 + 2^63 splits
  // into 1 and 2^63, which gives 1 + 0.5 = 1.5.
  const auto high = static_cast<std::int64_t>(sum >> 64);
  const auto low = static_cast<std::uint64_t>(sum);
  return static_cast<double>(static_cast<long double>(high) + static_cast<long double>(low) / SpaceUnit);
}
}  // namespace

// Gives the size of the remaining search space in bits: open sizes of 2 and 8 give 1 + 3 = 4. The
// kept sum is used once the demons are attached; before that the variables are summed afresh. A
// variable listed twice counts twice on both paths, since attachImpactDemons() adds a share and a
// demon for each occurrence.
double ZovDefaultSearch::searchSpaceLog2() const {
  if (spaceTracked) return spaceLog2Of(spaceLog2Fixed);
  __int128 sum = 0;
  const double* table = solver->getLog2Table();
  for (ZovKSRIntVarI* x : decisionVars) sum += spaceShare(table, x->getSize());
  return spaceLog2Of(sum);
}

// The sum's two words go on the trail before its first change at this choice point: a model whose
// branch narrows every variable would otherwise trail the sum once a variable.
void ZovDefaultSearch::saveSpaceSum(ZovManagerI* m) {
  if (spaceSaveStamp == m->getStamp()) return;
  spaceSaveStamp = m->getStamp();
  // The trail saves 64-bit words, so the 128-bit sum is saved as two halves. Both must be saved
  // together, as a change to the low word can carry into the high one.
  auto* words = reinterpret_cast<std::int64_t*>(&spaceLog2Fixed);
  m->saveValue(words);
  m->saveValue(words + 1);
}

void ZovDefaultSearch::noteDomainChange(ZovKSRIntVarI* x, std::uint64_t place, std::uint64_t attachment) {
  // A demon from an earlier attachment carries an index into arrays that have since been rebuilt,
  // so its note is dropped. Without this test it could change the size seen for another variable.
  if (!spaceTracked || attachment != spaceAttachment) return;
  // The place packs two facts into one number: the low two bits give the kind and the rest the
  // index. A place of 22 is kind 2 at index 5. Domain variables index spaceDomainSeen, the other
  // kinds index spaceSizes, so the kind must be read before the index is used.
  const std::uint64_t kind = place & 3;
  const auto i = static_cast<std::size_t>(place >> 2);
  if (kind == SpaceDomain) {
    DomainSeen& d = spaceDomainSeen[i];
    noteSizeChange(x, d.size, &d.run);
    return;
  }
  std::int64_t& seen = spaceSizes[i];
  if (kind != SpaceBinary) {
    noteSizeChange(x, seen, nullptr);
    return;
  }
  // From two values to one, once: the size seen is trailed, so a later note of the same fixing
  // changes nothing.
  if (seen == 1 || !static_cast<const ZovBinaryVarI*>(x)->isFixed()) return;
  ZovManagerI* m = solver->getManager();
  // The sum has to be saved before it is changed, because saving stores its current words. Fixing
  // a binary variable then takes off a constant step, the share of size 2 less that of size 1,
  // with no need to look up either size.
  saveSpaceSum(m);
  spaceLog2Fixed -= spaceBinaryStep;
  m->setReversible(seen, std::int64_t{1});
}

// Moves the kept sum from the size last counted for this variable to its current size. A null run
// means that the seen size is kept on the trail; a non-null run belongs to a domain variable,
// whose earlier size is found without one.
void ZovDefaultSearch::noteSizeChange(ZovKSRIntVarI* x, std::int64_t& seen, std::int64_t* run) {
  ZovManagerI* m = solver->getManager();
  const std::int64_t now = x->getSize();
  std::int64_t before = seen;
  if (run) {
    // A domain variable's handler holds its size before the first change of the propagation: the
    // size this demon last saw is that one, or the one it noted earlier in the same propagation
    // (or at its attachment), and needs no trail. Both counts only grow, so their sum names the
    // propagation and changes at every backtrack too.
    const std::int64_t current = m->getQueue()->getPropagateCount() + static_cast<std::int64_t>(m->getFailStamp());
    // Take a size going from 8 to 4 and then to 2 within one propagation. The first note finds an
    // older run and takes 8 from getSizeBefore(), a change of -1 bit. The second finds the same
    // run and starts from the 4 it noted, again -1. Starting from 8 a second time would count the
    // first bit twice.
    if (*run != current && *run != SpaceSeenAtAttachment) before = x->getSizeBefore();
    *run = current;
    seen = now;
  }
  if (now == before) return;
  const double* table = solver->getLog2Table();
  saveSpaceSum(m);
  spaceLog2Fixed += spaceShare(table, now) - spaceShare(table, before);
  // When the sum goes back at a backtrack, the seen size must go back with it, or the next change
  // would be measured from a size the restored sum does not contain.
  if (!run) m->setReversible(seen, now);
}

std::int64_t ZovDefaultSearch::getCurrentSearchSize() const {
  std::int64_t n = 0;
  for (ZovKSRIntVarI* x : decisionVars) n += x->isFixed() ? 0 : 1;
  return n;
}

// A setting of 1 asks for impacts outright and -1 decides from the phases; other values turn them
// off. A phase lacking a chooser counts as needing impacts, because a completion strategy will
// supply that chooser and may score by impact.
bool ZovDefaultSearch::needsImpactPreparation(const std::vector<ZovEnginePhase>& list) const {
  const std::int64_t measures = ZovIntParameterValue(solver, ZovParamImpactMeasures);
  if (measures == 1) return true;
  if (measures != -1) return false;
  for (const ZovEnginePhase& p : list) {
    if (!p.varChooser || !p.valueChooser) return true;
    if (p.varChooser->needsImpacts() || p.valueChooser->needsImpacts()) return true;
  }
  return false;
}

// A first goal that is not a phase goal counts as reading impacts.
bool ZovDefaultSearch::firstGoalsReadImpacts() const {
  for (const std::vector<ZovKSRGoalI*>& goals : phaseGoalArrays) {
    if (goals.empty()) continue;
    const auto* g = dynamic_cast<const ZovSearchPhaseGoalI*>(goals.front());
    if (!g) return true;
    if (g->getVarChooser() && g->getVarChooser()->needsImpacts()) return true;
    if (g->getValueChooser() && g->getValueChooser()->needsImpacts()) return true;
  }
  return false;
}

// The steps depend on each other. The objective must be set before the phase goals, since some
// strategies apply only with one; the strategies must exist before the goals that take their
// choosers from them; and the estimator must exist before the strategy manager, whose demons look
// up their records in it.
void ZovDefaultSearch::prepare(const ZovSearchSetup& setup) {
  getInference().postedConstraints.clear();
  completionStrategies.clear();
  phaseGoalArrays.clear();
  startingPointGoals.clear();
  schedulingEntries.clear();
  selfAdaptingArrays.clear();
  reportedSchedules.clear();
  slotMask = relaxedSlotMask = 0;
  strategyManager = nullptr;
  // Until demons are attached again, searchSpaceLog2() has to sum the new variables afresh, and
  // notes from the demons of the previous preparation are ignored.
  spaceTracked = false;
  decisionVars = setup.decisionVars;
  // The degrees are kept in 32 bits (a variable's constraints could not be counted beyond that in
  // memory), and not at all when every one is zero: a variable past the array has degree zero.
  degrees.clear();
  degreeIndex.clear();
  degreeIndex.shrink_to_fit();
  if (std::any_of(setup.degrees.begin(), setup.degrees.end(), [](std::int64_t d) { return d != 0; })) {
    degrees.reserve(setup.degrees.size());
    for (std::int64_t d : setup.degrees)
      degrees.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX)));
  }
  degrees.shrink_to_fit();
  floatDecisionVars = setup.floatDecisionVars;
  // Both the flag and a scheduler are required. Without the scheduler the model is treated as
  // having no scheduling items, so code that tests hasSchedulingItems can count on a scheduler
  // being there.
  hasSchedulingItems = setup.hasSchedulingItems && setup.scheduler;
  scheduler = hasSchedulingItems ? setup.scheduler : nullptr;
  completeSetTimes = hasSchedulingItems && setup.completeSetTimes;
  objective = solver->getObjective();
  restartSearch.reset();
  impactEstimator.reset();
  phases = setup.phases;
  // Without phases the decision variables form one default phase.
  if (phases.empty() && !decisionVars.empty()) {
    ZovEnginePhase p;
    p.vars =
        ZovMakeIntVarArray(solver->getManager(), static_cast<std::int64_t>(decisionVars.size()), decisionVars.data());
    phases.push_back(p);
  }
  // Phase preparation: every phase gets its goals.
  buildCompletionStrategies();
  // A depth-first search without scheduling items runs only the first goal of every phase: the
  // others are not made, so that their strong-inference notifiers (a demon on every variable and
  // four arrays over the variables each) cost nothing.
  const bool firstGoalsOnly = getSearchType() == ZovDepthFirst && !hasSchedulingItems;
  for (const ZovEnginePhase& p : phases) phaseGoalArrays.push_back(makePhaseGoals(p, firstGoalsOnly));
  // A depth-first search runs the first goal of every phase: their choosers keep score indexes.
  if (getSearchType() == ZovDepthFirst)
    for (const std::vector<ZovKSRGoalI*>& goals : phaseGoalArrays)
      if (!goals.empty())
        if (auto* g = dynamic_cast<ZovSearchPhaseGoalI*>(goals.front()))
          if (ZovVarChooserI* c = g->getVarChooser()) c->keepScoreIndex();
  if (hasSchedulingItems) prepareScheduling(setup);
  // The no-good store exists before the strategy manager attaches its demons.
  // Models with interval variables search depth first over the strategy goals of their completion
  // slots.
  const bool restart = getSearchType() == ZovRestart && !hasSchedulingItems;
  if (restart) prepareConflicts();
  // A depth-first search without scheduling items runs the first goals alone: with the automatic
  // setting, the measures (and the demons on every decision variable that feed them) are taken only
  // when one of their choosers reads them.
  const bool depthFirstUnread = getSearchType() == ZovDepthFirst && !hasSchedulingItems &&
                                ZovIntParameterValue(solver, ZovParamImpactMeasures) == -1 && !firstGoalsReadImpacts();
  if (getSearchType() != ZovMultiPoint && !depthFirstUnread && needsImpactPreparation(phases)) {
    ensureImpactEstimator();
    ensureStrategyManager();
  }
  if (restart) prepareRestart();
  // A depth-first search whose failures are to be explained records its path.
  if (getSearchType() == ZovDepthFirst && !hasSchedulingItems && solver->hasFailureExplanationRequests()) {
    if (!decisionRecorder) decisionRecorder = std::make_unique<ZovDecisionRecorder>(this);
    decisionRecorder->reset();
    decisionRecorder->clear();
  }
  // The pointer is set, because getInference() made the object at the top of this method. The list
  // was cleared there too, so it holds just the constraints gathered during this preparation, and
  // they are added after the goals and the search support are in place.
  for (ZovKSRConstraintI* c : inference->postedConstraints) solver->getManager()->addUncounted(c);
}

ZovSearchInference& ZovDefaultSearch::getInference() {
  if (!inference) inference = std::make_unique<ZovSearchInference>(this);
  return *inference;
}

void ZovDefaultSearch::prepareConflicts() {
  if (!decisionRecorder) decisionRecorder = std::make_unique<ZovDecisionRecorder>(this);
  decisionRecorder->reset();
  decisionRecorder->clear();
  prepareNoGoods();
}

// Builds a goal that tries the starting point's values on one phase. The preferred values run
// parallel to the phase's variables, with the smallest 64-bit integer marking no preference: for
// [x, y, z] and a solution with x = 3 and z = 7 they are 3, the marker and 7.
ZovKSRGoalI* ZovDefaultSearch::makeStartingPointGoal(const ZovEnginePhase& p) {
  const std::unordered_map<const ZovKSRIntVarI*, std::int64_t> values = solutionValues(startingPoint.get());
  const std::int64_t n = ZovArraySize(p.vars);
  std::vector<std::int64_t> preferred(static_cast<std::size_t>(n), std::numeric_limits<std::int64_t>::min());
  for (std::int64_t i = 0; i < n; ++i) {
    auto found = values.find(p.vars[i]);
    if (found != values.end()) preferred[static_cast<std::size_t>(i)] = found->second;
  }
  ZovKSRGoalI* g = ZovMakeRestartAssignmentGoal(solver, p.vars, preferred.data());
  g->setName("[Starting point]");
  return g;
}

void ZovDefaultSearch::prepareRestart() {
  if (startingPoint)
    for (const ZovEnginePhase& p : phases) startingPointGoals.push_back(makeStartingPointGoal(p));
  // With impact measures off, prepare() has not made the strategy manager yet. It is made here so
  // that a restart search still has its tracked space sum and no-good demons; if it already exists
  // the call does nothing.
  ensureStrategyManager();
  restartSearch = std::make_unique<ZovRestartSearch>(this);
  restartSearch->init(decisionVars, {}, {}, floatDecisionVars);
}

// A chooser set on the phase wins over the strategy's, which fills in only what is missing. A
// phase with its own variable chooser therefore keeps it under every strategy and varies in its
// value chooser. With a null strategy the phase's choosers are taken as they are, so the caller
// must make sure both are set.
ZovKSRGoalI* ZovMakePhaseGoal(KivCPI* solver, const ZovEnginePhase& phase, ZovCompletionStrategy* strategy) {
  ZovVarChooserI* vc = phase.varChooser || !strategy ? phase.varChooser : strategy->makeVarChooser(phase.vars);
  ZovValueChooserI* lc = phase.valueChooser || !strategy ? phase.valueChooser : strategy->makeValueChooser(phase.vars);
  auto* g = solver->getManager()->make<ZovSearchPhaseGoalI>(solver, phase.vars, vc, lc);
  g->setName(ZovPhaseGoalName(phase.name, strategy != nullptr, strategy ? strategy->getName() : nullptr).c_str());
  return g;
}

// A phase with both choosers yields exactly one goal, since no strategy could add anything to it.
// Otherwise there is one goal per applicable strategy, in the strategies' order, and none if no
// strategy applies, which callers must allow for. firstOnly stops after the first goal made, not
// after the first strategy tried.
std::vector<ZovKSRGoalI*> ZovMakePhaseGoals(KivCPI* solver, const ZovEnginePhase& phase,
                                            const std::vector<std::unique_ptr<ZovCompletionStrategy>>& strategies,
                                            bool firstOnly) {
  std::vector<ZovKSRGoalI*> goals;
  if (phase.varChooser && phase.valueChooser) {
    goals.push_back(ZovMakePhaseGoal(solver, phase, nullptr));
    return goals;
  }
  for (const auto& s : strategies) {
    if (firstOnly && !goals.empty()) break;
    if (s->isApplicable()) goals.push_back(ZovMakePhaseGoal(solver, phase, s.get()));
  }
  return goals;
}

std::vector<ZovKSRGoalI*> ZovDefaultSearch::makePhaseGoals(const ZovEnginePhase& phase, bool firstOnly) {
  return ZovMakePhaseGoals(solver, phase, completionStrategies, firstOnly);
}

// Joins the phases' goal lists into whole strategies, the i-th taking the i-th goal of each phase
// in phase order and wrapping around in shorter lists. With lists [a] and [b0, b1, b2] the result
// is a then b0, a then b1, a then b2. Phases without goals are skipped, and the result has at
// least one entry, so a caller may take its front.
std::vector<ZovKSRGoalI*> ZovCombinePhaseGoals(ZovManagerI* m, const std::vector<std::vector<ZovKSRGoalI*>>& arrays) {
  std::size_t n = 0;
  for (const auto& a : arrays) n = std::max(n, a.size());
  std::vector<ZovKSRGoalI*> result;
  for (std::size_t i = 0; i < n; ++i) {
    ZovKSRGoalI* g = ZovGoalTrue(m);
    for (const auto& a : arrays)
      if (!a.empty()) g = ZovAnd(g, a[i % a.size()]);
    result.push_back(g);
  }
  if (result.empty()) result.push_back(ZovGoalTrue(m));
  return result;
}

std::vector<ZovKSRGoalI*> ZovDefaultSearch::makeStrategy(bool withCompletion) {
  std::vector<ZovKSRGoalI*> result = schedulingEntries.empty()
                                         ? ZovCombinePhaseGoals(solver->getManager(), phaseGoalArrays)
                                         : walkSlots(schedulingEntries, slotMask);
  if (result.empty()) result.push_back(ZovGoalTrue(solver->getManager()));
  // With an objective, each strategy is followed by the goal that settles the extra arrays and the
  // objective, and after that by the launch of the custom inferencers. Without an objective the
  // strategies are returned bare.
  if (withCompletion && objective)
    for (ZovKSRGoalI*& g : result) g = ZovAnd(ZovAnd(g, makeGoalOrTrue()), ZovMakeLaunchCustomInferencers(solver));
  return result;
}

// Completes a solution once the strategy is done: generate the variables of the extra arrays
// first, then run the objective's goal. The result is null when there is neither, so callers that
// chain goals use makeGoalOrTrue().
ZovKSRGoalI* ZovDefaultSearch::makeGoal() {
  ZovManagerI* m = solver->getManager();
  std::vector<ZovKSRIntVarI*> all;
  for (ZovIntVarPtrArray a : extraArrays)
    if (a) all.insert(all.end(), a, a + ZovArraySize(a));
  ZovKSRGoalI* generate =
      all.empty() ? nullptr : ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(all.size()), all.data()));
  ZovKSRGoalI* objectiveGoal = objective ? objective->makeGoal() : nullptr;
  if (generate && objectiveGoal) return ZovAnd(generate, objectiveGoal);
  return generate ? generate : objectiveGoal;
}

ZovKSRGoalI* ZovDefaultSearch::makeGoalOrTrue() {
  ZovKSRGoalI* g = makeGoal();
  return g ? g : ZovGoalTrue(solver->getManager());
}

ZovKSRGoalI* ZovDefaultSearch::makeFloatCheckGoal() {
  return ZovMakeCheckFloatGoal(solver->getManager(), floatDecisionVars.data(),
                               static_cast<std::int64_t>(floatDecisionVars.size()));
}

namespace {
// Decides at run time: the first strategy goal with completion while decision variables are open,
// the objective's goal when only the objective is left.
class DefaultSearchGoalInternalBisI final : public ZovKSRGoalI {
public:
  DefaultSearchGoalInternalBisI(ZovManagerI* m, ZovDefaultSearch* s, ZovKSRGoalI* continuation)
      : ZovKSRGoalI(m), search_(s), continuation_(continuation) {}
  // The choice waits until the goal runs because propagation may have fixed variables since it was
  // built; with none open, a model without scheduling goes on to its objective goal. A scheduling
  // model does not take the first branch, as prepare() makes a restart search only without
  // scheduling items. While replaying, both scheduling branches are passed over as well, and
  // unless the search is multi-point it runs its first strategy goal.
  ZovKSRGoalI* execute() override {
    if (search_->getCurrentSearchSize() > 0 && search_->getRestartSearch())
      return ZovAnd(ZovDefaultRestartGoal(search_->getSolver()), continuation_);
    // The automatic search optimises scheduling models by large-neighbourhood search.
    KivCPI* solver = search_->getSolver();
    if (search_->hasScheduling() && search_->hasObjective() && solver->runsAutomaticSearch() && !solver->isReplaying())
      return ZovAnd(ZovsMakeDefaultSelfAdaptingLNS(solver), continuation_);
    // Without an objective the automatic search (and the restart search) of a scheduling model
    // restarts over the strategy goals of the completion slots.
    if (search_->hasScheduling() && !search_->hasObjective() && search_->getSearchType() == ZovRestart &&
        !solver->isReplaying())
      return ZovAnd(search_->makeSchedulingRestartGoal(), continuation_);
    // The multi-point search type evolves solutions of what is left to decide.
    if (search_->getSearchType() == ZovMultiPoint && (search_->getCurrentSearchSize() > 0 || search_->hasScheduling()))
      return ZovDefaultEAGoal(solver, continuation_);
    if (search_->getCurrentSearchSize() > 0 || search_->hasScheduling())
      return ZovAnd(search_->makeStrategy(true).front(), continuation_);
    if (search_->hasObjective()) return search_->makeGoal();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovDefaultSearchGoalInternalBis"; }

private:
  ZovDefaultSearch* search_;
  ZovKSRGoalI* continuation_;
};
}  // namespace

ZovKSRGoalI* ZovDefaultSearch::makeDefaultGoal() {
  ZovManagerI* m = solver->getManager();
  if (decisionVars.empty() && !hasSchedulingItems && !objective) return ZovGoalTrue(m);
  // A value of 1 replaces the strategies by a plain generate over the decision variables, in which
  // neither the objective nor scheduling items take part.
  if (ZovIntParameterValue(solver, ZovParamSearchIsGenerate) == 1) {
    if (decisionVars.empty()) return ZovGoalTrue(m);
    return ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(decisionVars.size()), decisionVars.data()));
  }
  return m->make<DefaultSearchGoalInternalBisI>(m, this, ZovGoalTrue(m));
}

// No phases are given in the setup, so prepare() forms one default phase over these variables and
// completes it with the strategies.
ZovKSRGoalI* ZovPrepareDefaultGoal(ZovDefaultSearch* search, const std::vector<ZovKSRIntVarI*>& decisionVars) {
  ZovSearchSetup setup;
  setup.decisionVars = decisionVars;
  search->prepare(setup);
  return search->makeDefaultGoal();
}

// Relative distance between the criterion's current maximum and the best bound: a maximum of 100
// against a bound of 80 gives 20 / 80 = 0.25. Infinity stands for an unknown gap, when there is no
// objective, more than one criterion, no bound recorded yet or an infinite bound.
double ZovDefaultSearch::getObjectiveGap() const {
  if (!objective || objective->getCount() != 1 || bestObjective.empty() ||
      bestObjective[0] >= std::numeric_limits<double>::infinity())
    return std::numeric_limits<double>::infinity();
  const double upper = objective->getCriterion(0)->getMax();
  return std::fabs((upper - bestObjective[0]) / bestObjective[0]);
}

void ZovDefaultSearch::clearBest() { bestObjective.clear(); }

void ZovDefaultSearch::setBestObjective(const ZovKSRObjectiveValue& bound) {
  bestObjective.assign(static_cast<std::size_t>(bound.getCount()), 0.0);
  for (std::int64_t i = 0; i < bound.getCount(); ++i) bestObjective[static_cast<std::size_t>(i)] = bound[i];
}

// ---- branching hooks -------------------------------------------------------------------------------

void ZovDefaultSearch::branchSetValue(ZovKSRIntVarI* var, std::int64_t value) {
  // Both records are written before the domain is touched, so they already name this decision if
  // setting the value leads to a failure.
  ZovDecision::initEq(lastDecision, var, value);
  if (decisionRecorder) decisionRecorder->recordDecision(var, value, 1);
  if (!impactEstimator) {
    var->setValue(value);
    return;
  }
  // The two estimator calls must enclose setValue() with nothing else in between, so that the
  // measured effect belongs to this one assignment.
  impactEstimator->beforeBranch(var, value);
  var->setValue(value);
  impactEstimator->afterBranch(var, value);
}

void ZovDefaultSearch::branchBound(ZovKSRIntVarI* var, std::int64_t bound) {
  // Records the decision and changes no domain: applying the bound is left to the caller.
  if (decisionRecorder) decisionRecorder->recordDecision(var, bound, ZovBoundDecision);
}

// The recorder holds the removal in every case: on a two-value domain it is followed by the
// equality with the other bound, so that the refuted equality still becomes a no-good.
void ZovDefaultSearch::branchRemoveValue(ZovKSRIntVarI* var, std::int64_t value) {
  ZovDecision::initNe(lastDecision, var, value);
  if (decisionRecorder) decisionRecorder->recordDecision(var, value, 0);
  // From a domain of {3, 7}, removing 3 is the same as setting 7, so it goes through
  // branchSetValue() and is measured and recorded like any assignment, and lastDecision ends up as
  // the equality. A value that is neither bound is not in the domain, and nothing changes. Domains
  // of other sizes take the plain removal, which the estimator does not measure.
  if (var->getSize() != 2) {
    var->removeValue(value);
    return;
  }
  if (value == var->getMin())
    branchSetValue(var, var->getMax());
  else if (value == var->getMax())
    branchSetValue(var, var->getMin());
}

// Counts and records a fixing without performing it; the variable is left to the caller.
void ZovDefaultSearch::recordFixing(ZovKSRIntVarI* var, std::int64_t value) {
  ++fixingCount;
  if (decisionRecorder) decisionRecorder->recordDecision(var, value, 1);
}

// ---- impacts ---------------------------------------------------------------------------------------

namespace {
// Probes the decision variables at the root and fails: the measurements stay, the state does not.
class InternalInitializeImpactGoalI final : public ZovKSRGoalI {
public:
  InternalInitializeImpactGoalI(ZovManagerI* m, ZovDefaultSearch* s, std::int64_t probes)
      : ZovKSRGoalI(m), search_(s), probes_(probes) {}
  ZovKSRGoalI* execute() override {
    if (ZovKSRImpactEstimatorI* e = search_->getImpactEstimator())
      e->initializeImpacts(search_->getDecisionVars(), probes_);
    return ZovGoalFail(manager_);
  }

protected:
  const char* getClassText() const override { return "ZovInternalInitializeImpactGoal"; }

private:
  ZovDefaultSearch* search_;
  std::int64_t probes_;
};
}  // namespace

// May return null, when the initial probing is switched off or no estimator exists, so the caller
// has to test the result. The goal it returns ends in failure by design and must run where a
// failure does not end the whole search.
ZovKSRGoalI* ZovDefaultSearch::makeImpactInitGoal() {
  if (ZovIntParameterValue(solver, ZovParamRestartInitImpact) == 0 || !impactEstimator) return nullptr;
  ZovManagerI* m = solver->getManager();
  return m->make<InternalInitializeImpactGoalI>(m, this, ZovIntParameterValue(solver, ZovParamRestartProbes));
}

// Registers the decision variables held at this moment. prepare() drops the old estimator after
// storing the new variables, so the two stay in step.
void ZovDefaultSearch::ensureImpactEstimator() {
  if (impactEstimator) return;
  impactEstimator = std::make_unique<ZovKSRImpactEstimatorI>(this);
  impactEstimator->registerVariables(decisionVars);
}

void ZovDefaultSearch::ensureStrategyManager() {
  if (strategyManager) return;
  ZovManagerI* m = solver->getManager();
  strategyManager = m->make<ZovStrategyManagerCtI>(m, this);
  m->add(strategyManager);
}

// Starts a new round of space tracking. The new attachment number makes notes from demons of
// earlier rounds void, after which the sum and the seen sizes are rebuilt from the current
// domains. It must run after the decision variables and the estimator are in place, since both are
// read here.
void ZovDefaultSearch::attachImpactDemons() {
  ZovManagerI* m = solver->getManager();
  const double* table = solver->getLog2Table();
  ++spaceAttachment;
  spaceSizes.clear();
  spaceDomainSeen.clear();
  spaceLog2Fixed = 0;
  spaceBinaryStep = spaceShare(table, 2) - spaceShare(table, 1);
  // A starting mark meant to differ from any real stamp, so that the first change after the
  // attachment saves the sum.
  spaceSaveStamp = ~std::uint64_t{0};
  const ZovKSRImpactEstimatorI* e = impactEstimator.get();
  // One record serves all the demons of this round, which keeps each demon small. It holds the
  // estimator's generation, or 0 without one, so that a demon can later tell whether its cached
  // record still belongs to the estimator.
  const auto* shared = m->make<ZovImpactChangedDemonI::Attachment>(
      ZovImpactChangedDemonI::Attachment{this, spaceAttachment, e ? e->getGeneration() : 0});
  // The records are reserved at their counts first: a record is trailed in place, so its array
  // does not move while the demons note into it.
  std::size_t open = 0, domains = 0;
  for (ZovKSRIntVarI* x : decisionVars)
    if (!x->isFixed()) {
      ++open;
      if (x->getTypeInfo() == ZovTypeIndexOf<ZovDomainIntVarI>()) ++domains;
    }
  // With five open variables of which two are domain variables, three places are reserved here and
  // two in the other array, matching the two branches of the loop below.
  spaceSizes.reserve(open - domains);
  spaceDomainSeen.reserve(domains);
  for (ZovKSRIntVarI* x : decisionVars) {
    const std::int64_t size = x->getSize();
    spaceLog2Fixed += spaceShare(table, size);
    // A fixed variable has no size left to lose. Its share is counted above, and it needs neither
    // a seen size nor a demon.
    if (x->isFixed()) continue;
    std::uint64_t place = 0;
    if (x->getTypeInfo() == ZovTypeIndexOf<ZovDomainIntVarI>()) {
      place = spacePlace(SpaceDomain, spaceDomainSeen.size());
      // The mark makes the first note start from this size instead of getSizeBefore(). If the
      // variable went from 10 to 6 earlier in the same propagation, the sum was built with 6, and
      // subtracting the share of 10 at the next change would be wrong.
      spaceDomainSeen.push_back({size, SpaceSeenAtAttachment});
    } else {
      place = spacePlace(x->getTypeInfo() == ZovTypeIndexOf<ZovBinaryVarI>() ? SpaceBinary : SpaceTrailed,
                         spaceSizes.size());
      spaceSizes.push_back(size);
    }
    x->whenDomain(m->make<ZovImpactChangedDemonI>(m, shared, x, place));
  }
  spaceTracked = true;
}

void ZovStrategyManagerCtI::post() {
  owner_->attachImpactDemons();
  owner_->attachNoGoodDemons();
}
// Without a no-good store there is nothing to propagate.
void ZovStrategyManagerCtI::propagate() {}

static_assert(sizeof(ZovImpactChangedDemonI) <= 64, "an impact demon a decision variable");

// The place travels in the base class's data pointer, as a plain number that is never followed as
// an address, which saves a field in an object made for every open variable. The estimator's
// record is looked up once here so that propagate() can skip the search for it.
ZovImpactChangedDemonI::ZovImpactChangedDemonI(ZovManagerI* manager, const Attachment* attachment, ZovKSRIntVarI* var,
                                               std::uint64_t place)
    : ZovKSRDemonI(manager, reinterpret_cast<void*>(static_cast<std::uintptr_t>(place))),
      attachment_(attachment),
      var_(var) {
  if (ZovKSRImpactEstimatorI* e = attachment_->owner->getImpactEstimator()) record_ = e->lastBranchOf(var);
}

void ZovImpactChangedDemonI::propagate() {
  const Attachment& a = *attachment_;
  // The space sum is kept up even without an estimator, so this comes before the test that returns
  // early.
  a.owner->noteDomainChange(var_, reinterpret_cast<std::uintptr_t>(getData()), a.number);
  ZovKSRImpactEstimatorI* e = a.owner->getImpactEstimator();
  if (!e) return;
  // The cached record is used only while the estimator's generation is still the one noted at the
  // attachment. Otherwise the record may no longer be the variable's, and the estimator is asked
  // to find it by variable.
  if (record_ && a.generation == e->getGeneration())
    e->onDomainChange(*record_, var_);
  else
    e->onDomainChange(var_);
}
void ZovImpactChangedDemonI::display(std::ostream& os) const { os << "ZovImpactChangedDemon"; }

namespace {
template <class F>
double forward(const ZovDefaultSearch* s, F f) {
  ZovKSRImpactEstimatorI* e = s->getImpactEstimator();
  return e ? f(e) : 0;
}
}  // namespace

double ZovDefaultSearch::varImpact(ZovKSRIntVarI* x) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varImpact(x); });
}
double ZovDefaultSearch::valueImpact(ZovKSRIntVarI* x, std::int64_t v) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->valueImpact(x, v, true); });
}
double ZovDefaultSearch::valueLocalImpact(ZovKSRIntVarI* x, std::int64_t v) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->valueLocalImpact(x, v); });
}
double ZovDefaultSearch::varLocalImpact(ZovKSRIntVarI* x, std::int64_t d) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varLocalImpact(x, d); });
}
double ZovDefaultSearch::varLowerObjVariation(ZovKSRIntVarI* x) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varLowerObjVariation(x); });
}
double ZovDefaultSearch::valueLowerObjVariation(ZovKSRIntVarI* x, std::int64_t v) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->valueLowerObjVariation(x, v); });
}
double ZovDefaultSearch::varUpperObjVariation(ZovKSRIntVarI* x) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varUpperObjVariation(x); });
}
double ZovDefaultSearch::valueUpperObjVariation(ZovKSRIntVarI* x, std::int64_t v) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->valueUpperObjVariation(x, v); });
}
double ZovDefaultSearch::varSuccessRate(ZovKSRIntVarI* x) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varSuccessRate(x); });
}
double ZovDefaultSearch::valueSuccessRate(ZovKSRIntVarI* x, std::int64_t v) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->valueSuccessRate(x, v); });
}
double ZovDefaultSearch::varImpactOfLastBranch(ZovKSRIntVarI* x) {
  return forward(this, [&](ZovKSRImpactEstimatorI* e) { return e->varImpactOfLastBranch(x); });
}

// Fills out with values to probe, replacing its content. A small domain is listed whole in
// increasing order; a large one gives its two bounds and 1000 random draws, 1002 entries in all,
// among which values may repeat.
void ZovDefaultSearch::sampleValues(ZovKSRIntVarI* x, std::vector<std::int64_t>& out) {
  out.clear();
  if (x->getSize() <= ZovWholeSampleSize) {
    for (std::int64_t v = x->getMin();; v = x->getNextValue(v)) {
      out.push_back(v);
      // The test comes before the step to the next value, so getNextValue() is not asked for a
      // value beyond the maximum.
      if (v >= x->getMax()) break;
    }
    return;
  }
  const std::int64_t lo = x->getMin(), hi = x->getMax();
  out.push_back(lo);
  out.push_back(hi);
  for (int i = 0; i < 1000; ++i) {
    const double g = getRandom()->getFloat();
    // Draws strictly between the bounds, which are already in the list. For a domain from 0 to 100
    // the factor is 98, so g = 0 gives 1 and g = 0.5 gives 50. A draw that falls in a hole moves
    // on to the next value in the domain, which exists because the maximum lies above it.
    const auto h = static_cast<std::int64_t>(g * static_cast<double>(hi - lo - 2)) + lo + 1;
    out.push_back(x->isInDomain(h) ? h : x->getNextValue(h));
  }
}
