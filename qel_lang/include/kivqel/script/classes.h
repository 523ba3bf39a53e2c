// The language's script classes, made for one interpreter in registration order (after the super
// class).
#pragma once

#include <vector>

class KivEnvI;
class KivQelScriptSuperClass;

std::vector<KivQelScriptSuperClass*> KivQelScriptMakeClasses(KivEnvI* env);
// The class groups, each in its own file.
void KivQelScriptMakeModelClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeDecisionClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeSorvoClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeDataClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeSettingsClass(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeDataOutputStringClass(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
// "KivQelMain.KivQelRunConfiguration" and "KivQelMain.KivQelProject", in that order.
void KivQelScriptMakeProjectClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
void KivQelScriptMakeTupleClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
// The flow-control classes of models, definitions, sources and data, of the LP/MIP solver with
// its basis and vectors, and the conflict and relaxation iterators: the class of that name
// constant, or null for another name.
KivQelScriptSuperClass* KivQelScriptMakeFlowModelClass(KivEnvI* env, const char* name);
KivQelScriptSuperClass* KivQelScriptMakeFlowSorvoClass(KivEnvI* env, const char* name);
KivQelScriptSuperClass* KivQelScriptMakeIteratorClass(KivEnvI* env, const char* name);
// The classes whose members this build does not give scripts yet: named, placed under their script
// superclass, sharing its wrappers.
void KivQelScriptMakeNamedClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);
