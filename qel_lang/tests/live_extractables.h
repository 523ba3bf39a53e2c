// How many extractables an environment still holds under identities: what a test compares before
// and after a model to see that everything made for it has ended.
#pragma once

#include "kiv/env.h"
#include "kiv/env_id_table.h"

inline KivInt liveCount(KivEnvI* env) {
  KivEnvIdTable* ids = env->getIdTable();
  KivInt count = 0;
  for (KivInt id = 0; id < ids->getHighWater(); ++id)
    if (!ids->isFree(id) && ids->getSlot(id) != nullptr) ++count;
  return count;
}
