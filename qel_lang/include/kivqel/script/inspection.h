// Objects through which scripts and debugging tools look at things of the running program: the
// interpreter's call frames and environments, the default profiler's nodes, modelling objects with
// their expansions, and named numbers (enumeration values).
#pragma once

#include "kivqel/profiler.h"
#include "wuxscript/hvalue.h"

class KivExtractableI;
class KivQelScriptContext;
struct WuxCallFrame;
class WuxVM;

// A new object showing the frame.
void KivQelScriptMakeFrame(WuxVM* vm, WuxCallFrame* frame, WuxHValuePtr& result);
// A new object showing the profiler node; null for none.
void KivQelScriptMakeProfilerNode(WuxVM* vm, const KivQelSectionProfilerI::Node* node, WuxHValuePtr& result);
// A new expandable view of the object: mode 0 expands it as constraints, mode 1 as expressions.
void KivQelScriptMakeExpandable(KivQelScriptContext* context, KivExtractableI* object, int mode, WuxHValuePtr& result);
// A number with an optional name (null: none): it prints as its name and computes as its number.
void KivQelScriptMakeEnum(WuxVM* vm, const char* name, double number, WuxHValuePtr& result);
