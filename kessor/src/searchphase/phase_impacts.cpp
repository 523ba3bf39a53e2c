/*
 * Answers two questions about a list of search phases: whether some integer phase comes without
 * its choosers, and whether some integer phase chooses by impacts. Both read only object headers
 * and change nothing. The second descends from phase to chooser, from chooser to selectors and
 * from selector to its first argument, the evaluator, and stops at the first hit.
 */
#include "zovp/searchphase/phase_impacts.h"

namespace {
bool isImpactEvaluator(const ZovLaObjectHeader* e) {
  if (!e) return false;
  if (e->kind == ZovLaOp_VarLocalImpact) return true;
  if (e->kind == ZovLaOp_IntVarEval) return e->subKind == 4 || e->subKind == 6 || e->subKind == 7;
  if (e->kind == ZovLaOp_IntValueEval) return e->subKind == 1 || e->subKind == 3 || e->subKind == 4;
  return false;
}

bool isSelector(const ZovLaObjectHeader* o) {
  return o->kind == ZovLaOp_SelectSmallest || o->kind == ZovLaOp_SelectLargest;
}

bool selectorUsesImpacts(const ZovLaObjectHeader* s) { return s->argCount > 0 && isImpactEvaluator(s->args[0]); }

bool chooserUsesImpacts(const ZovLaObjectHeader* chooser) {
  if (isSelector(chooser)) return selectorUsesImpacts(chooser);
  if (chooser->kind != ZovLaOp_ObjectArray) return false;
  for (std::int64_t i = 0; i < chooser->argCount; ++i) {
    const ZovLaObjectHeader* e = chooser->args[i];
    // A null element or one that is not a selector is passed over, so a later selector can still
    // decide.
    if (e && isSelector(e) && selectorUsesImpacts(e)) return true;
  }
  return false;
}

// The variable and value choosers of an integer phase of two or three arguments.
void choosersOf(const ZovLaObjectHeader* phase, const ZovLaObjectHeader** var, const ZovLaObjectHeader** value) {
  // With two arguments the choosers are args[0] and args[1]. With three, args[0] holds the
  // variables and the choosers are args[1] and args[2]. The callers rule out other counts first.
  std::int64_t first = phase->argCount == 2 ? 0 : 1;
  *var = phase->args[first];
  *value = phase->args[first + 1];
}
}  // namespace

bool ZovPhasesLackChoosers(std::int64_t count, const ZovLaObjectHeader* const* phases) {
  for (std::int64_t i = 0; i < count; ++i) {
    const ZovLaObjectHeader* p = phases[i];
    if (p->subKind != 0) continue;
    if (p->argCount != 2 && p->argCount != 3) return true;
    const ZovLaObjectHeader *var, *value;
    choosersOf(p, &var, &value);
    if (!var || !value) return true;
  }
  return false;
}

bool ZovPhasesUseImpacts(std::int64_t count, const ZovLaObjectHeader* const* phases) {
  for (std::int64_t i = 0; i < count; ++i) {
    const ZovLaObjectHeader* p = phases[i];
    // A phase without choosers cannot ask for impacts, so it is skipped here, whereas
    // ZovPhasesLackChoosers reports it.
    if (p->subKind != 0 || (p->argCount != 2 && p->argCount != 3)) continue;
    const ZovLaObjectHeader *var, *value;
    choosersOf(p, &var, &value);
    if (var && chooserUsesImpacts(var)) return true;
    if (value && chooserUsesImpacts(value)) return true;
  }
  return false;
}
