// What the CP script classes share: their makers, the search phases of script arguments and the
// keeping of the CP objects that scripts build.
#pragma once

#include <vector>

#include "kivqel/script/context.h"

class KivCPI;
class KivEnvI;
class KivSearchPhaseI;

// "KivCP", "KivQelMain.KivCP" and "KivQelMain.KivQelCPSolution" (cp_classes.cpp); the factory,
// evaluator, selector and phase classes (cp_factory.cpp): the class of that name constant, or null
// for another name.
KivQelScriptSuperClass* KivQelScriptMakeCpClass(KivEnvI* env, const char* name);
KivQelScriptSuperClass* KivQelScriptMakeCpFactoryClass(KivEnvI* env, const char* name);

// The search phases of "KivSearchPhase" arguments, in order; RT_WRONG_TYPE naming the class for any
// other argument (out is then left as it was).
WuxStatus KivQelScriptToSearchPhases(KivQelScriptSuperClass* c, int argc, const WuxHValuePtr* argv,
                                     std::vector<KivSearchPhaseI*>& out);
// Replaces the solver's phase list; an extracted model is extracted again at the next search, so
// that the new phases drive it.
void KivQelScriptSetSearchPhases(KivCPI* cp, const std::vector<KivSearchPhaseI*>& phases);
