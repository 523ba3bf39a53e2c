// The simplifier's table of rules by op code, and the part of it the scheduling objects fill.
#pragma once

#include <array>

#include "zovp/la/la_codes.h"

class ZovLaObject;
class ZovLaSimplifier;

namespace zov_presolve {

using SimplifierRuleTable = std::array<void (*)(ZovLaSimplifier&, ZovLaObject*), ZovLaOpCodeCount>;

// The rules of the interval, precedence, implication, cumul and state-condition op codes, and of
// the modulo of an interval's time.
void addSchedulingSimplifierRules(SimplifierRuleTable& table);
// The rule of interval maps (isomorphisms and multi-spans).
void simplifyIntervalMap(ZovLaSimplifier& s, ZovLaObject* o);

}  // namespace zov_presolve
