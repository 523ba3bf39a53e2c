// The base expander: the environment's default one.
#include "kiv/expander.h"

#include "kiv/exception.h"

// Accepts extraction, removal and change notices without acting on them and answers value queries,
// expand and instantiation calls with KivWrongUsage. KivMakeDefaultExpander allocates one on the
// environment it is given.
KivExpanderI::~KivExpanderI() = default;

bool KivExpanderI::extractImpl(KivExtractableI*, void*&) { return true; }
bool KivExpanderI::removeImpl(KivExtractableI*, void*) { return true; }
bool KivExpanderI::changeImpl(KivChange*, void*&, KivExtractableI*) { return true; }

KivNum KivExpanderI::getObjValue() { throw KivWrongUsage("can not call expander"); }
KivNum KivExpanderI::getValue(KivObjectiveI*) { throw KivWrongUsage("can not call expander"); }
KivNum KivExpanderI::getValue(KivNumVarI*) { throw KivWrongUsage("can not call expander"); }

void KivExpanderI::expand(KivModelI*, KivExtractableI*, void*, void*) { throw KivWrongUsage("can not call expand"); }

// Null means there is no replacement: when the copy table uses this object as its copy manager,
// findOrSubstitute comes back empty and the table goes on to clone with makeClone.
KivExtractableI* KivExpanderI::substitute(KivExtractableI*) { return nullptr; }

KivIntExprI* KivExpanderI::instantiateIntDExpr(KivExtractableI*, KivAbstractMapI*, const KivArray&,
                                               const KivQelObjectArray&, const KivQelObjectArray&) {
  throw KivWrongUsage("can not call expander");
}
KivNumExprI* KivExpanderI::instantiateNumDExpr(KivExtractableI*, KivAbstractMapI*, const KivArray&,
                                               const KivQelObjectArray&, const KivQelObjectArray&) {
  throw KivWrongUsage("can not call expander");
}

KivAlgorithmI* KivMakeDefaultExpander(KivEnvI* env) { return new KivExpanderI(env); }
