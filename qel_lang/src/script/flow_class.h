// What the flow-control classes share: the running model, argument checks, and "end" (the object
// is deleted when the script may end it; the script value ends in any case).
#pragma once

#include <string>

#include "kivqel/model.h"
#include "kivqel/script/context.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

// The text of a string argument; false with the conversion's error raised.
inline bool KivQelScriptStringArgument(const WuxHValuePtr& value, std::string& out) {
  WuxHValuePtr text;
  if (value->toStringQuiet(text) || !text) return false;
  out = text.as<WuxHString>()->getRep()->chars();
  return true;
}

inline WuxStatus KivQelScriptCheckArgumentCount(WuxVM* vm, int argc, int least, int most) {
  if (argc < least) return vm->raise(RT_NOT_ENOUGH_ARGS);
  if (argc > most) return vm->raise(RT_TOO_MANY_ARGS);
  return WUX_STAT_OK;
}

class KivQelScriptFlowClass : public KivQelScriptMainSuperClass {
public:
  using KivQelScriptMainSuperClass::KivQelScriptMainSuperClass;

protected:
  KivQelModelI* runningModel() { return static_cast<KivQelModelI*>(currentModelRecord()->getObject()); }

  // The script may end the object: it is deleted as Object (the record forgets it).
  template <class Object>
  WuxStatus end(void* host) {
    KivQelScriptHostRecord* r = record(host);
    if (canEnd(r)) {
      delete static_cast<Object*>(r->getObject());
      r->object = nullptr;
    }
    return endHost(r);
  }
};
