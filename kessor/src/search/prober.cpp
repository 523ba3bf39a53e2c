#include "zovp/search/prober.h"

#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/search/default_search.h"
#include "zovp/search/search_goals.h"
#include "zovp/search/strong_inference.h"
#include "zovp/solver/solver.h"

namespace {
// Binds the variable to the value and widens the envelope with what propagation left.
class ProberSetValueI final : public ZovKSRGoalI {
public:
  ProberSetValueI(ZovManagerI* m, ZovProber* prober, ZovKSRIntVarI* var, std::int64_t value)
      : ZovKSRGoalI(m), prober_(prober), var_(var), value_(value) {}
  ZovKSRGoalI* execute() override {
    var_->setValue(value_);
    prober_->widenEnvelope();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovKSRProberSetValue"; }

private:
  ZovProber* prober_;
  ZovKSRIntVarI* var_;
  std::int64_t value_;
};

// Binds the variable to the value: the test of the bound probe.
class ProberEqualI final : public ZovKSRGoalI {
public:
  ProberEqualI(ZovManagerI* m, ZovKSRIntVarI* var, std::int64_t value) : ZovKSRGoalI(m), var_(var), value_(value) {}
  ZovKSRGoalI* execute() override {
    var_->setValue(value_);
    return nullptr;
  }

private:
  ZovKSRIntVarI* var_;
  std::int64_t value_;
};

// Splits the range in halves down to the depth; every leaf marks its domain as supported, widens
// the envelope and fails, so that the nested search walks the whole tree.
class ProberDichotomicGoalI final : public ZovKSRGoalI {
public:
  ProberDichotomicGoalI(ZovManagerI* m, ZovProber* prober, ZovKSRIntVarI* var, std::int64_t* support,
                        std::int64_t offset, std::int64_t depth)
      : ZovKSRGoalI(m), prober_(prober), var_(var), support_(support), offset_(offset), depth_(depth) {}
  ZovKSRGoalI* execute() override {
    if (var_->isFixed() || depth_ <= 0) {
      const std::int64_t hi = var_->getMax();
      for (std::int64_t v = var_->getMin();; v = var_->getNextValue(v)) {
        support_[v - offset_] = 1;
        if (v >= hi) break;
      }
      prober_->widenEnvelope();
      return ZovGoalFail(manager_);
    }
    const std::int64_t mid = (var_->getMax() + var_->getMin()) / 2;
    auto* deeper = manager_->make<ProberDichotomicGoalI>(manager_, prober_, var_, support_, offset_, depth_ - 1);
    // The bounds are set without the branching hooks of the search's own choices.
    return ZovAnd(ZovOrWithLabel(manager_->make<ZovKSRIntBoundGoalI>(manager_, var_, mid, true),
                                 manager_->make<ZovKSRIntBoundGoalI>(manager_, var_, mid + 1, false), nullptr),
                  deeper);
  }

protected:
  const char* getClassText() const override { return "ZovKSRProberDichotomicGoal"; }

private:
  ZovProber* prober_;
  ZovKSRIntVarI* var_;
  std::int64_t* support_;
  std::int64_t offset_;
  std::int64_t depth_;
};

ZovDefaultSearch* proberSearchOf(KivCPI* solver) { return solver->getDefaultSearch(); }
}  // namespace

ZovProber::ZovProber(KivCPI* solver) : solver_(solver) {}

void ZovProber::setTrackedVars(const std::vector<ZovKSRIntVarI*>& vars) {
  own_ = vars;
  ownSet_ = true;
}

const std::vector<ZovKSRIntVarI*>& ZovProber::getTrackedVars() const {
  return ownSet_ ? own_ : proberSearchOf(solver_)->getDecisionVars();
}

void ZovProber::openEnvelope() {
  const std::vector<ZovKSRIntVarI*>& vars = getTrackedVars();
  envelopeMin_.resize(vars.size());
  envelopeMax_.resize(vars.size());
  for (std::size_t i = 0; i < vars.size(); ++i) {
    envelopeMin_[i] = vars[i]->getMax();
    envelopeMax_[i] = vars[i]->getMin();
  }
}

void ZovProber::widenEnvelope() {
  const std::vector<ZovKSRIntVarI*>& vars = getTrackedVars();
  for (std::size_t i = 0; i < vars.size() && i < envelopeMin_.size(); ++i) {
    envelopeMin_[i] = std::min(envelopeMin_[i], vars[i]->getMin());
    envelopeMax_[i] = std::max(envelopeMax_[i], vars[i]->getMax());
  }
}

// An envelope that no test widened is empty: the first variable's empty range fails the node.
void ZovProber::applyEnvelope() {
  const std::vector<ZovKSRIntVarI*>& vars = getTrackedVars();
  for (std::size_t i = 0; i < vars.size() && i < envelopeMin_.size(); ++i) {
    if (envelopeMin_[i] > envelopeMax_[i]) solver_->getManager()->fail();
    vars[i]->setRange(envelopeMin_[i], envelopeMax_[i]);
  }
}

bool ZovProber::run(ZovKSRGoalI* goal) {
  ZovManagerI* m = solver_->getManager();
  const std::int64_t fails = m->getNumberOfFails();
  const std::int64_t choicePoints = m->getNumberOfChoicePoints();
  const bool found = m->solve(goal, true);
  failsSpent += m->getNumberOfFails() - fails;
  choicePointsSpent += m->getNumberOfChoicePoints() - choicePoints;
  // A test stopped by an abort proves nothing: the node fails as every node of an aborting search.
  if (m->isAborting()) m->fail();
  return found;
}

// The failing values are collected first; they are removed, and the envelope is
// applied, in one frozen step at the calling node.
void ZovProber::probeValues(ZovKSRIntVarI* x) {
  ZovManagerI* m = solver_->getManager();
  valueCalls += 1;
  removals_.clear();
  openEnvelope();
  const std::int64_t hi = x->getMax();
  for (std::int64_t v = x->getMin();; v = x->getNextValue(v)) {
    if (!run(m->make<ProberSetValueI>(m, this, x, v))) {
      removals_.push_back(v);
      valueRemovals += 1;
    }
    if (v >= hi) break;
  }
  m->getQueue()->freeze();
  applyEnvelope();
  for (std::int64_t v : removals_) x->removeValue(v);
  m->getQueue()->unfreeze();
}

void ZovProber::probeDichotomy(ZovKSRIntVarI* x, std::int64_t depth) {
  ZovManagerI* m = solver_->getManager();
  dichotomyCalls += 1;
  const std::int64_t lo = x->getMin();
  const std::int64_t hi = x->getMax();
  support_.assign(static_cast<std::size_t>(hi - lo + 1), 0);
  openEnvelope();
  run(m->make<ProberDichotomicGoalI>(m, this, x, support_.data(), lo, depth));
  removals_.clear();
  for (std::int64_t v = lo;; v = x->getNextValue(v)) {
    if (support_[static_cast<std::size_t>(v - lo)] == 0) removals_.push_back(v);
    if (v >= hi) break;
  }
  m->getQueue()->freeze();
  applyEnvelope();
  for (std::int64_t v : removals_) x->removeValue(v);
  dichotomyRemovals += static_cast<std::int64_t>(removals_.size());
  m->getQueue()->unfreeze();
}

// Upward from the minimum to the first value whose test succeeds, then downward from the maximum
// to the last one; the range between them is kept. No such value fails the node.
void ZovProber::probeBounds(ZovKSRIntVarI* x) {
  ZovManagerI* m = solver_->getManager();
  boundCalls += 1;
  const std::int64_t lo = x->getMin();
  const std::int64_t hi = x->getMax();
  std::int64_t low = lo;
  bool found = false;
  for (std::int64_t v = lo;; v = x->getNextValue(v)) {
    if (run(m->make<ProberEqualI>(m, x, v))) {
      low = v;
      found = true;
      break;
    }
    if (v >= hi) break;
  }
  if (!found) m->fail();
  std::int64_t high = low;
  for (std::int64_t v = hi; v > low; v = x->getPreviousValue(v)) {
    if (run(m->make<ProberEqualI>(m, x, v))) {
      high = v;
      break;
    }
  }
  x->setRange(low, high);
}

double ZovValuePruningScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t) {
  solver->getDefaultSearch()->getInference().prober.probeValues(x);
  return 0;
}
double ZovBoundPruningScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t) {
  solver->getDefaultSearch()->getInference().prober.probeBounds(x);
  return 0;
}
double ZovDichotomyScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t depth) {
  solver->getDefaultSearch()->getInference().prober.probeDichotomy(x, depth);
  return 0;
}
