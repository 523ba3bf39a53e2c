#include "kiv/tuple.h"

void KivDisplayTuple(std::ostream&, const KivTupleI*) {}
KivEnvI* KivTupleCollectionEnv(const KivTupleI*) { return nullptr; }
KivInt KivTuplePositionIn(KivDiscreteDataCollectionI*, const KivTupleI*) { return -1; }
KivInt KivTupleComponentsPosition(KivDiscreteDataCollectionI*, const KivQelObjectArray&) { return -1; }
