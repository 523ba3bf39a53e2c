#include "zovp/solver/scheduling_search_extension.h"

#include "zovp/solver/solver.h"

KivCPSchedulingSearchCallbackI::~KivCPSchedulingSearchCallbackI() = default;

const std::vector<ZovsHeuristicI*>& KivCPSchedulingSearchExtensionI::getHeuristics() const {
  static const std::vector<ZovsHeuristicI*> none;
  return heuristics_ ? *heuristics_ : none;
}

void KivCPSchedulingSearchExtensionI::addHeuristic(ZovsHeuristicI* heuristic) {
  if (!heuristics_) heuristics_ = std::make_unique<std::vector<ZovsHeuristicI*>>();
  heuristics_->push_back(heuristic);
}

// The solver whose callback a search of this one runs: the master of a worker.
const KivCPI* KivCPI::getCallbackHolder() const {
  if (master_) return master_;
  return boundHolder_ ? boundHolder_ : this;
}

bool KivCPI::isInSchedulingSearchCallback() const {
  const KivCPI* holder = getCallbackHolder();
  return holder->inSchedulingCallback_;
}

KivCPSchedulingSearchExtensionI* KivCPI::getSchedulingSearchExtension() {
  if (!schedulingExtension_) {
    if (!isInSchedulingSearchCallback())
      throw KivCP::Exception(-1, "KivCPSchedulingSearchExtensionI can be initialized only in a callback");
    schedulingExtension_ = std::make_unique<KivCPSchedulingSearchExtensionI>(this);
  }
  return schedulingExtension_.get();
}

void KivCPI::runSchedulingSearchCallback() {
  KivCPI* holder = const_cast<KivCPI*>(getCallbackHolder());
  KivCPSchedulingSearchCallbackI* callback = holder->schedulingCallback_;
  if (!callback) return;
  // The flag and the mutex are given back however the callback ends.
  struct InCallback {
    KivCPI* holder;
    bool was = false;
    // The flag is the master's for every worker: it is read under the mutex too.
    explicit InCallback(KivCPI* h) : holder(h) {
      ZovGlobalMutexLock();
      was = holder->inSchedulingCallback_;
      holder->inSchedulingCallback_ = true;
    }
    ~InCallback() {
      holder->inSchedulingCallback_ = was;
      ZovGlobalMutexUnlock();
    }
    InCallback(const InCallback&) = delete;
    InCallback& operator=(const InCallback&) = delete;
  } inCallback(holder);
  callback->invoke(this);
}
