// The script extras: files, folders, text streams, environment variables and Java calls, registered
// in every interpreter of the language.
#pragma once

#include <string>

class KivEnvI;
class KivQelScriptContext;
class WuxHostProxyFunction;
class WuxHValuePtr;
class WuxVM;

// Registers "KivQelGetEnv", "KivQelCallJava", "KivQelImportJava", "KivQelInputFile",
// "KivQelOutputFile", "KivQelOutputString" and "KivQelFile" in the interpreter.
void KivQelScriptRegisterExtras(WuxVM* vm, KivEnvI* env);
// The script context of the model that the running code sees as "thisQelModel"; SCRIPT_033 and an
// internal error when there is none.
KivQelScriptContext* KivQelScriptCurrentContext(WuxVM* vm);
// The Java functions "KivQelCallJava" and "KivQelImportJava" (java_calls.cpp); "KivQelImportJava"
// uses the descriptor of "KivQelCallJava".
WuxHostProxyFunction* KivQelScriptMakeCallJava();
WuxHostProxyFunction* KivQelScriptMakeImportJava(WuxHostProxyFunction* callJava);
// The text of a script value ("true", "1", ...); false with the error pending when it fails.
bool KivQelScriptValueText(const WuxHValuePtr& value, std::string& out);
