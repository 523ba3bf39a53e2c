// The script classes of scheduling objects: intervals, sequences, cumul and state functions and
// piecewise functions, and which of them a model value is shown as.
#pragma once

class KivEnvI;
class KivExtractableI;
class KivQelScriptSuperClass;
class KivQelType;

// "KivIntervalVar", "KivIntervalSequenceVar", "KivCumulFunctionExpr", "KivStateFunctionExpr" and
// "KivPiecewiseFunctionExpr": the class of that name constant, or null for another name.
KivQelScriptSuperClass* KivQelScriptMakeSchedulingClass(KivEnvI* env, const char* name);

// The script class of a scalar value of the type, or of the object; null when it is none of the
// five.
const char* KivQelScriptSchedulingClassOf(const KivQelType* type);
const char* KivQelScriptSchedulingClassOf(KivExtractableI* object);
