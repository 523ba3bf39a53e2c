// The failure-directed search as a step of the self-adapting large-neighbourhood search: the search
// of the solver's scheduler, over its intervals, demands and integer decision variables, run one
// slice per step under its own growing fail limit.
#pragma once

#include "zovp/search/lns/self_adapting_lns.h"

class KivCPI;
class ZovKSRConstraintI;

// The step for the solver's scheduler, made under the improvement cut (null: none); null when the
// solver has no scheduler with intervals or when the search would need more memory than
// "FailureDirectedSearchMaxMemory".
ZovsLNSFailureDirectedStepI* ZovsMakeFailureDirectedLNSStep(KivCPI* solver, ZovKSRConstraintI* cut);
