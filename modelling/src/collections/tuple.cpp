#include "kiv/tuple.h"

void KivDisplayTuple(std::ostream&, const KivTupleI*) {}
KivEnvI* KivTupleCollectionEnv(const KivTupleI*) { return nullptr; }
