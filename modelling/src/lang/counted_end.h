// The end of reference-counted modelling objects that are not numeric expressions (comprehensions,
// generators): one reference is released, and the object is destroyed once none is left.
#pragma once

#include "kiv/env.h"
#include "kiv/extractable.h"

inline void KivEndCounted(KivExtractableI* object, KivInt& referenceCount) {
  if (object->getId() < 0) return;
  --referenceCount;
  if (referenceCount > 0) return;
  KivEnvI* env = object->getEnv();
  if (env->getDeleter() != nullptr || env->recycleBin != nullptr)
    env->destroyExtractable(object, 0);
  else
    env->endExtractableNow(object, 0, 1);
}
