/*
 * Splits the master's search into sub-problems by enumerating value combinations over a prefix of
 * its variables, then deals them out to the workers. Each round widens the prefix and searches it
 * again under a table of the combinations found before, until the target is reached or the
 * candidates run out. In a split search a worker then receives a table constraint over its own
 * copies of the prefix variables, holding its share only. The combinations lie row after row in
 * one flat vector, width_ values to a row, so width_ and tuples_ must change together.
 */
#include "zovp/parallel/decomposition.h"
#include "zovp/kernel/parameter_ids.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <utility>

#include "zovp/constraints/table/table.h"
#include "zovp/constraints/table/tuple_set.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_object.h"
#include "zovp/search/search_goals.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
constexpr KivInt InfoEffectiveWorkers = 16;

// Restricts the leading variables to the combinations found so far, then instantiates the prefix
// in order. Everything it adds is undone when its search ends.
class EnumeratePrefixI final : public ZovKSRGoalI {
public:
  EnumeratePrefixI(ZovManagerI* m, ZovKSRConstraintI* restriction, ZovIntVarPtrArray prefix)
      : ZovKSRGoalI(m), restriction_(restriction), prefix_(prefix) {}
  ZovKSRGoalI* execute() override {
    // The first round has no earlier combinations to hold to and passes null.
    if (restriction_) manager_->add(restriction_);
    return ZovKSRGenerate(prefix_);
  }

protected:
  const char* getClassText() const override { return "ZovGenerateSearchDecomposition"; }

private:
  ZovKSRConstraintI* restriction_;
  ZovIntVarPtrArray prefix_;
};

// The allowed-combinations table over the first width variables.
ZovKSRConstraintI* allowedTable(ZovManagerI* m, const std::vector<ZovKSRIntVarI*>& vars, std::int64_t width,
                                const std::vector<std::int64_t>& tuples, const std::vector<std::int64_t>& chosen) {
  auto* set = m->make<ZovTupleSet>(m, width);
  // Row i starts at i * width: with width 3, row 2 covers entries 6 to 8. The width must therefore
  // be the one the tuples were collected with.
  for (std::int64_t i : chosen) set->add(tuples.data() + i * width, width);
  set->close();
  std::vector<ZovKSRIntExpI*> exprs(vars.begin(), vars.begin() + width);
  return ZovTableConstraint(m, width, exprs.data(), set, true);
}

std::vector<std::int64_t> allIndexes(std::int64_t n) {
  std::vector<std::int64_t> all(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
  return all;
}
}  // namespace

void KivCPSearchDecomposition::clear() {
  tuples_.clear();
  variables_.clear();
  width_ = 0;
  onDecisionVariables_ = false;
}

void KivCPSearchDecomposition::run(std::int64_t targetPerWorker) { generate(targetPerWorker); }

void KivCPSearchDecomposition::generate(std::int64_t targetPerWorker) {
  const auto W = static_cast<std::int64_t>(solver_->getInfoValue(InfoEffectiveWorkers));
  const std::int64_t T = W * targetPerWorker;
  clear();
  // The candidates: the variables of the leading phases that have a variable array.
  const ZovLaPtrArray& phases = solver_->getPhaseList();
  for (std::int64_t p = 0; p < phases.size; ++p) {
    const ZovLaObject* phase = phases[p];
    const std::int64_t n = phase->getArgumentCount();
    // The first phase of another shape ends the scan instead of being skipped, so the candidates
    // stay an unbroken start of the phase order.
    if ((n != 1 && n != 3) || !phase->getArgument(0)) break;
    const ZovLaObject* array = phase->getArgument(0);
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) variables_.push_back(array->getArgument(i));
  }
  std::vector<ZovKSRIntVarI*> engine;
  engine.reserve(variables_.size());
  for (ZovLaObject* v : variables_) engine.push_back(solver_->getConverter()->getIntVar(v));
  // Without phases the default search branches on the decision variables: they are split.
  onDecisionVariables_ = phases.size == 0;
  // variables_ stays empty in this case. Workers then find their variables by position in their
  // own decision variables, which is why the flag is kept.
  if (onDecisionVariables_) engine = solver_->getDecisionVariables();
  const auto candidates = static_cast<std::int64_t>(engine.size());

  ZovManagerI* m = solver_->getManager();
  // The limit of an earlier search may still be the manager's: the internal searches run under
  // none, the solver's time limit alone, and the one before is put back.
  struct TopLimit {
    ZovManagerI* manager;
    ZovKSRSearchLimitI* saved;
    ~TopLimit() { manager->setTopLimit(saved); }
  } topLimit{m, m->getTopLimit()};
  m->setTopLimit(nullptr);
  std::int64_t d = 1;
  while (width_ < candidates && d < T) {
    // Built before width_ and tuples_ are overwritten below, since it reads the rows of the round
    // before.
    ZovKSRConstraintI* restriction =
        tuples_.empty() ? nullptr : allowedTable(m, engine, width_, tuples_, allIndexes(getCombinationCount()));
    std::int64_t k = width_;
    // The product of the domain sizes estimates the number of combinations from above. With T = 8
    // and sizes 3, 3 and 2, d goes 1, 3, 9 and two variables are taken. If the search then finds
    // only 5 combinations, the next round reaches 10 with the third.
    do {
      d *= engine[static_cast<std::size_t>(k)]->getSize();
      ++k;
    } while (d < T && k < candidates);
    // The prefix starts at the first variable again, not at the newly added ones, so that every
    // stored row is complete.
    ZovIntVarPtrArray prefix = ZovMakeIntVarArray(m, k, engine.data());
    width_ = k;
    tuples_.clear();
    ZovKSRSearchI* search = m->startNewSearch(m->make<EnumeratePrefixI>(m, restriction, prefix));
    while (search->next())
      for (std::int64_t i = 0; i < k; ++i) tuples_.push_back(engine[static_cast<std::size_t>(i)]->getValue());
    search->restart();
    search->end();
    // The real count replaces the estimate. Propagation may have left fewer than T combinations,
    // and the loop then widens the prefix again.
    d = getCombinationCount();
  }
  const double perWorker = W > 0 ? std::floor(static_cast<double>(d) / static_cast<double>(W)) : 0.0;
  // The line goes out in one write: output of other threads cannot land inside it.
  std::ostringstream line;
  line << " Target is " << T << ", generated " << d << " sub-problems (" << perWorker << " per worker) on " << width_
       << " variables.\n";
  std::cout << line.str() << std::flush;
  if (ZovParameterValue(solver_, ZovParamParallelSplitRandomize) != 0 && width_ > 0) {
    const std::int64_t n = getCombinationCount();
    ZovKSRRandomI* random = m->getRandom();
    const auto draw = [&] {
      // The clamp below covers a product that rounds up to n, which would index one row past the
      // end.
      auto i = static_cast<std::int64_t>(random->getFloat() * static_cast<double>(n));
      return i < n ? i : n - 1;
    };
    for (std::int64_t t = 0; t < n; ++t) {
      // Whole rows change places, value by value, so the set of combinations stays the same and
      // only the worker that gets each one changes.
      const std::int64_t a = draw(), b = draw();
      for (std::int64_t j = 0; j < width_; ++j)
        std::swap(tuples_[static_cast<std::size_t>(a * width_ + j)], tuples_[static_cast<std::size_t>(b * width_ + j)]);
    }
  }
}

// Workers are numbered from 1. With more combinations than workers they are dealt in turn: d = 7,
// W = 3 gives worker 2 the rows 1 and 4. Otherwise each worker gets one row, and rows are shared
// when there are too few: d = 2, W = 3 gives worker 3 row 0, the same as worker 1.
std::vector<std::int64_t> KivCPSearchDecomposition::deal(std::int64_t d, std::int64_t w, std::int64_t W) {
  std::vector<std::int64_t> share;
  if (d <= 0 || W <= 0) return share;
  const std::int64_t b = w - 1;
  if (d > W) {
    for (std::int64_t i = b; i < d; i += W) share.push_back(i);
  } else {
    share.push_back(b % d);
  }
  return share;
}

ZovKSRConstraintI* KivCPSearchDecomposition::makeWorkerConstraint(KivCPI* target, std::int64_t w,
                                                                  std::int64_t W) const {
  // Without combinations there is nothing to restrict, so the result is null and not a table that
  // allows nothing.
  const std::int64_t d = getCombinationCount();
  if (d == 0) return nullptr;
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < width_; ++i)
    vars.push_back(onDecisionVariables_ ? target->getDecisionVariables()[static_cast<std::size_t>(i)]
                                        : target->getConverter()->getIntVar(variables_[static_cast<std::size_t>(i)]));
  return allowedTable(target->getManager(), vars, width_, tuples_, deal(d, w, W));
}

// Acts on the solver numbered 0 only. The clear comes before the worker test, so combinations of
// an earlier solve do not make a search with a single worker look split.
void ZovPrepareSearchDecomposition(KivCPI* solver) {
  if (solver->getWorkerNumber() != 0) return;
  const auto target = static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamParallelSplitNbProblemPerWorker));
  if (target <= 0) return;
  KivCPSearchDecomposition* decomposition = solver->getSearchDecomposition();
  decomposition->clear();
  if (solver->getInfoValue(InfoEffectiveWorkers) > 1) decomposition->run(target);
}

bool ZovSplitsSearch(const KivCPI* master) {
  return ZovParameterValue(master, ZovParamParallelSplitNbProblemPerWorker) > 0;
}

// Asking for a split is not enough: the enumeration must also have produced combinations, and the
// split must not be reserved for restarts.
bool ZovIsSearchSplit(const KivCPI* master) {
  return ZovSplitsSearch(master) && ZovParameterValue(master, ZovParamParallelSplitRestartOnly) == 0 &&
         master->getSearchDecomposition()->getCombinationCount() > 0;
}

void ZovAddWorkerShare(const KivCPI* master, KivCPI* worker, std::int64_t w, std::int64_t W) {
  if (!ZovIsSearchSplit(master)) return;
  if (ZovKSRConstraintI* share = master->getSearchDecomposition()->makeWorkerConstraint(worker, w, W))
    worker->getManager()->add(share);
}
