// Arrays of interval variables and of sequence variables: extractable arrays whose elements are
// the variables' handles, an element being empty when its pointer is null.
#pragma once

#include "kiv/extractable.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"

class KivIntervalVarArray : public KivExtractableArray {
public:
  KivIntervalVarArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivIntervalVarArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  KivIntervalVar operator[](KivInt i) const { return KivIntervalVar(static_cast<KivIntervalVarI*>(getPointer(i))); }
};

class KivIntervalSequenceVarArray : public KivExtractableArray {
public:
  KivIntervalSequenceVarArray(KivArrayI* impl = nullptr) : KivExtractableArray(impl) {}
  KivIntervalSequenceVarArray(const KivEnv& env, KivInt n) : KivExtractableArray(env, n) {}
  KivIntervalSequenceVar operator[](KivInt i) const {
    return KivIntervalSequenceVar(static_cast<KivIntervalSequenceVarI*>(getPointer(i)));
  }
};
