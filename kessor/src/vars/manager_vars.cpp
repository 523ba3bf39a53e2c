// The manager's parts that make variables: its shared integer constants and the domain stores the
// environment asks for.
#include <cstdlib>

#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/checked_domain.h"
#include "zovp/vars/tree_domain.h"

ZovKSRIntVarI* ZovManagerI::sharedIntConst(int value) {
  if (!sharedConstants_[value]) {
    auto* c = make<ZovKSRIntConstI>(this, value);
    setReversible(sharedConstants_[value], static_cast<void*>(c));
  }
  return static_cast<ZovKSRIntVarI*>(sharedConstants_[value]);
}

// Shared bit-tree stores for every domain when asked by the environment, or both kinds side by side
// with their disagreements reported.
ZovIntVarDomainFactoryI* ZovManagerI::environmentDomainFactory() {
  static ZovSharedTreeDomainFactoryI sharedTrees;
  static ZovCheckedDomainFactoryI checkedDomains;
  if (std::getenv("ZOV_CHECK_SHARED_DOMAINS")) return &checkedDomains;
  if (std::getenv("ZOV_SHARED_DOMAINS")) return &sharedTrees;
  return nullptr;
}
