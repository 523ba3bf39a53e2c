// What the solver object does for its parallel searches.
#include <ostream>
#include <utility>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"

bool KivCPI::usesParallelSearch() const { return isParallel(); }

void KivCPI::endParallelSearch() {
  if (parallelStrategy_) parallelStrategy_->endSearch();
}

bool KivCPI::runsParallelSearch() const {
  return !userGoal_ && !replaying_ && !pendingRestore_ && usesParallelSearch() && getEffectiveWorkers() > 1 &&
         !ZovPhasesUseCallerObjects(this);
}

void KivCPI::destroyParallelStrategy() {
  // A solver whose construction failed before its lock was made has no lock to take.
  if (lockMade_) lock();
  ZovParallelStrategy* strategy = parallelStrategy_;
  parallelStrategy_ = nullptr;
  if (lockMade_) unlock();
  delete strategy;
}

ZovParallelAllocator* KivCPI::getParallelAllocator() {
  if (!parallelAllocator_) parallelAllocator_ = new ZovParallelAllocator(this);
  return parallelAllocator_;
}

void KivCPI::keepDeferredException(ZovAnyDeferredException* holder) {
  if (deferredException_ == holder) return;
  delete deferredException_;
  deferredException_ = holder;
}

void KivCPI::takeDeferredException() {
  ZovAnyDeferredException* holder = deferredException_;
  if (!holder) return;
  deferredException_ = nullptr;
  holder->raise();
}

bool KivCPI::notifyListener(ZovIncumbentReceiverI* receiver) {
  ZovWorkerThread* worker = ZovCurrentWorker();
  return worker && worker->getSolver() == this && worker->receiveIncumbent(receiver);
}

bool KivCPI::isInNestedSolve() const { return manager_->getSolveDepth() > 1 || manager_->getSearchNesting() > 1; }

void KivCPI::printConsoleMessage(std::int32_t index) const {
  ZovSharedOutputLock lock(this);
  out() << " ! " << ZovConsoleMessage(index) << '\n';
}

namespace {
struct CopiedModelGuard {
  ZovPersistentAllocator& allocator;
  ZovLaModel* model;
  ~CopiedModelGuard() {
    if (model) ZovDeleteLaModel(allocator, model);
  }
};

// A new model of the solver holding copies of the source's members, at the same indexes. The
// source is only read (its iterators would allocate from it): the workers copy the master's models
// on their own threads at once.
void copyAddedObjects(const ZovLaModel& source, ZovLaModel& target) {
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < source.getTableSize(); ++i)
    if (const ZovLaObject* object = source.getObject(i); object && object->isAdded()) ids.push_back(i);
  source.copySubsetInto(&target, static_cast<std::int64_t>(ids.size()), ids.data());
  target.reserveIndexesBelow(source.getNextIndex());
}
}  // namespace

void KivCPI::installModelCopy(const KivCPI& master) {
  ZovPersistentAllocator allocator(getPersistentAlloc());
  const auto newModel = [&] {
    void* storage = allocator.allocate(sizeof(ZovLaModel));
    if (!storage) throw KivMemoryException("not enough memory");
    return ::new (storage) ZovLaModel(getMessageManager(), this);
  };
  CopiedModelGuard model{allocator, newModel()};
  copyAddedObjects(*master.getLaModel(), *model.model);
  // The master's presolve is the worker's: its presolved model is converted as it is (the same
  // model when presolve changed nothing), with the master's presolve figures.
  CopiedModelGuard presolved{allocator, nullptr};
  const ZovLaModel* masterPresolved = master.getPresolvedModel();
  if (masterPresolved && masterPresolved != master.getLaModel()) {
    presolved.model = newModel();
    copyAddedObjects(*masterPresolved, *presolved.model);
  }
  const PresolvedCopy copy{presolved.model, master.getPresolveResults(), master.isPresolveInfeasible()};
  ZovLaModel* handed = model.model;
  model.model = nullptr;
  presolved.model = nullptr;
  installModel(handed, masterPresolved ? &copy : nullptr);
}

void KivCPI::adoptPhaseList(const KivCPI& source) {
  phaseList_.release();
  const ZovLaPtrArray& phases = source.getPhaseList();
  for (std::int64_t i = 0; i < phases.size; ++i) {
    ZovLaObject* own = laModel_ ? laModel_->getObject(phases[i]->getIndex()) : nullptr;
    if (!own || own->getOpCode() != phases[i]->getOpCode()) {
      phaseList_.release();
      throw KivCP::Exception("The worker's model does not match the master's");
    }
    phaseList_.push(own);
  }
}

bool ZovPhasesUseCallerObjects(const KivCPI* solver) {
  // A phase, its choosers, their selectors and evaluators: a few levels below each phase.
  constexpr int Depth = 4;
  std::vector<std::pair<const ZovLaObject*, int>> pending;
  const ZovLaPtrArray& phases = solver->getPhaseList();
  for (std::int64_t i = 0; i < phases.size; ++i) pending.emplace_back(phases[i], 0);
  while (!pending.empty()) {
    const auto [object, depth] = pending.back();
    pending.pop_back();
    switch (object->getOpCode()) {
      case ZovLaOp_CustomVarEval:
      case ZovLaOp_CustomValueEval:
      case ZovLaOp_CustomVarChooser:
      case ZovLaOp_CustomValueChooser:
        return true;
      default:
        break;
    }
    if (depth == Depth) continue;
    for (std::int64_t k = 0; k < object->getArgumentCount(); ++k)
      if (const ZovLaObject* argument = object->getArgument(k)) pending.emplace_back(argument, depth + 1);
  }
  return false;
}

void KivCPI::releaseParallelSearch() {
  destroyParallelStrategy();
  delete deferredException_;
  deferredException_ = nullptr;
  delete parallelAllocator_;
  parallelAllocator_ = nullptr;
  ZovDropMasterStatistics(this);
  destroyDeterminismChecker();
}
