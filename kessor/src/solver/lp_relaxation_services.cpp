// The solver object's services to the LP relaxation: its Sorvo environment and its linearizer.
#include "sorvo/sorvo.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/solver.h"

KivCPI::SorvoEnvironmentHolder::~SorvoEnvironmentHolder() {
  // The environment is opened on first use, so a holder that was never asked for one has nothing
  // to close.
  if (environment) SVOLcloseSORVO(&environment);
}

SVOENV KivCPI::getSorvoEnvironment() {
  // A failed open leaves the handle null before throwing, so the next call tries again.
  if (!sorvoEnvironment_.environment) {
    int status = 0;
    sorvoEnvironment_.environment = SVOLopenSORVO(&status);
    if (!sorvoEnvironment_.environment) throw KivCP::Exception(-1, "Failed to open the LP environment");
  }
  return sorvoEnvironment_.environment;
}

ZovsLinearizerI* KivCPI::getLinearizer() {
  if (!linearizer_) {
    auto* allocator = manager_->make<ZovPersistentAllocator>(persistentAlloc_);
    auto* linearizer = manager_->make<ZovsLinearizerI>(manager_, static_cast<ZovKernelSolverI*>(this), allocator);
    // Written through the manager and not by plain assignment, so that backtracking past this
    // point can put null back and a later call builds a new one.
    manager_->setReversible(linearizer_, linearizer);
  }
  return linearizer_;
}

void KivCPI::addLpOwner(void (*end)(void* owner), void* owner) { lpOwners_.push_back(LpOwner{end, owner}); }
