// The no-good services of the default search: the store's creation, the demons that tell it of
// fixed variables, and the paths, conflicts and solutions turned into no-goods.
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/search/restart/no_good_store.h"
#include "zovp/search/restart/solution_pool.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
// Keeps the default search's no-good store fed and applied. prepareNoGoods has to run first, since
// it alone creates the store and the other methods do nothing while there is none. From then on
// fixings reach the store through demons, recorded decisions through the decision recorder, and
// whole assignments through the store's pending list.
std::int64_t param(const ZovDefaultSearch* s, std::int64_t id) {
  return static_cast<std::int64_t>(ZovParameterValue(s->getSolver(), id));
}

// Holds its variable's literal, so that a fixing costs no lookup.
class NoGoodFixedDemonI final : public ZovKSRDemonI {
public:
  NoGoodFixedDemonI(ZovManagerI* m, ZovNoGoodStore* store, ZovKSRIntVarI* var)
      : ZovKSRDemonI(m),
        store_(store),
        var_(var),
        literal_(store->literalFor(var)),
        generation_(store->getGeneration()) {}
  void propagate() override { store_->onLiteralFixed(literal_, generation_, var_); }
  void display(std::ostream& os) const override { os << "ZovNoGoodFixedDemon"; }

private:
  ZovNoGoodStore* store_;
  ZovKSRIntVarI* var_;
  ZovNoGoodStore::Literal* literal_;
  // Read once, when the demon is made, so a later change of the store's generation leaves the old
  // number here.
  std::uint64_t generation_;
};
}  // namespace

void ZovDefaultSearch::prepareNoGoods() {
  if (param(this, ZovParamUseConflicts) == 0) return;
  if (!noGoodStore) noGoodStore = std::make_unique<ZovNoGoodStore>(solver);
  // Runs on every call, also when the store already exists.
  noGoodStore->registerVariables(decisionVars);
}

void ZovDefaultSearch::attachNoGoodDemons() {
  if (!noGoodStore) return;
  ZovManagerI* m = solver->getManager();
  // A variable already fixed gets no demon, so its value is not reported from here.
  for (ZovKSRIntVarI* x : decisionVars)
    if (!x->isFixed()) x->whenValue(m->make<NoGoodFixedDemonI>(m, noGoodStore.get(), x));
}

void ZovDefaultSearch::addPathNoGoods() {
  if (!decisionRecorder || !noGoodStore) return;
  // Exactly 1 is required: any other non-zero setting also turns this off.
  if (param(this, ZovParamRestartFloatGoal) == 0 && param(this, ZovParamRestartUseNoGoods) == 1)
    decisionRecorder->toNoGoods(noGoodStore.get());
}

void ZovDefaultSearch::addConflictNoGoods() {
  if (!decisionRecorder || !noGoodStore) return;
  // Same conversion as for paths under its own switch; what the recorder holds at the call decides
  // the outcome.
  if (param(this, ZovParamRestartConflict) == 1 && param(this, ZovParamRestartFloatGoal) == 0)
    decisionRecorder->toNoGoods(noGoodStore.get());
}

void ZovDefaultSearch::applyRootUnits() {
  // startFeasible and proofConstraints call this while the propagation queue is frozen.
  if (noGoodStore) noGoodStore->applyUnits();
}

void ZovDefaultSearch::forbidAssignment(const std::vector<ZovKSRIntVarI*>& vars,
                                        const std::vector<std::int64_t>& values) {
  if (!noGoodStore) return;
  // Literals left pending by earlier work would otherwise join this no-good and weaken it.
  noGoodStore->clearPending();
  // Values 3, ZovNoValue, 5 for x, y, z give literals for x = 3 and z = 5 only, so y plays no
  // part.
  for (std::size_t i = 0; i < vars.size() && i < values.size(); ++i)
    if (values[i] != ZovNoValue) noGoodStore->addPositive(vars[i], values[i]);
  noGoodStore->addNoGood();
  noGoodStore->clearPending();
}
