// Identities of extractables, quadratic term cells and the deletion of the live extractables when
// an environment without pooling ends.
#include "env/env_pools.h"
#include "kiv/class_index.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable.h"
#include "kiv/local_env.h"
#include "kiv/recycle_bin.h"
#include "kiv/variables.h"

KivInt KivEnvI::registerId(KivExtractableI* extractable) {
  KivInt id = localEnv != nullptr ? localEnv->newId(extractable) : ids->newId(extractable);
  extractable->setId(id);
  if (classIndex != nullptr) classIndex->add(extractable);
  if (deleter != nullptr) deleter->extractableAdded(extractable);
  return id;
}

void KivEnvI::releaseId(KivExtractableI* extractable) {
  KivInt id = extractable->getId();
  // An identity given back twice must not be pushed onto the free list again.
  if (id < 0) return;
  if (recycleBin != nullptr) recycleBin->noteReleased(id);
  if (localEnv != nullptr) {
    localEnv->releaseId(id);
  } else {
    if (classIndex != nullptr) classIndex->remove(extractable);
    ids->releaseId(id);
    if (deleter != nullptr) deleter->extractableRemoved(extractable, id);
  }
  extractable->setId(-1);
}

KivQuadTermCell* KivEnvI::newQuadTermCell(KivNumVarI* a, KivNumVarI* b, KivNum coefficient) {
  // The variable with the larger identity first; for equal identities the second operand first.
  KivNumVarI* first = a->getId() > b->getId() ? a : b;
  KivNumVarI* second = first == a ? b : a;
  void* p = popQuadCell();
  return new (p) KivQuadTermCell{first, second, nullptr, coefficient};
}

void KivEnvI::endLiveExtractables() {
  const KivInt highWater = ids->getHighWater();
  for (KivInt id = 0; id < highWater; ++id) {
    if (ids->isFree(id)) continue;
    KivExtractableI* extractable = ids->get(id);
    ids->releaseId(id);
    if (extractable != nullptr) {
      extractable->setId(-1);
      delete extractable;
    }
  }
}
