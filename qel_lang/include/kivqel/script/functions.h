// The function values that every script block sees beside thisQelModel: "fail", "includeScript",
// "Qel" and "_KivQelGetCurrentFrame", and the environment of a flow-control main block.
#pragma once

#include "wuxscript/hvalue.h"

class KivQelScripting;
class KivQelScriptHRootSymbolMap;
class WuxVM;

// Binds the function values in the root symbol map of a block's model environment.
void KivQelScriptBindFunctions(KivQelScripting& scripting, KivQelScriptHRootSymbolMap& root,
                               const WuxHValuePtr& modelEnvironment);
// The innermost environment of a main block: its own variables over the model environment.
WuxHValuePtr KivQelScriptMakeMainEnvironment(WuxVM* vm, const WuxHValuePtr& modelEnvironment);
