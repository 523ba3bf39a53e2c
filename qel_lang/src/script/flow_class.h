// What the flow-control classes share: the running model, argument checks, and "end" (the object
// is deleted when the script may end it; the script value ends in any case).
#pragma once

#include <string>

#include "kiv/rtti.h"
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

// Ends an object that a flow-control script constructed and never ended, when the environment
// ends (newest first, like every destroyable object).
class KivQelScriptKeeper : public KivDestroyableI {
public:
  using Destroy = void (*)(void* object);
  KivQelScriptKeeper(KivEnvI* env, void* object, Destroy destroy)
      : KivDestroyableI(env), object_(object), destroy_(destroy) {}
  ~KivQelScriptKeeper() override {
    if (object_ != nullptr) destroy_(object_);
  }
  KivQelScriptKeeper(const KivQelScriptKeeper&) = delete;
  KivQelScriptKeeper& operator=(const KivQelScriptKeeper&) = delete;
  // The script ended the object itself.
  void release() { object_ = nullptr; }

private:
  void* object_;
  Destroy destroy_;
};

class KivQelScriptFlowClass : public KivQelScriptMainSuperClass {
public:
  using KivQelScriptMainSuperClass::KivQelScriptMainSuperClass;

protected:
  // A record of the context for an object the script constructed, kept until the script ends it.
  template <class Object>
  static KivQelScriptHostRecord* keptRecord(KivQelScriptContext* context, Object* object) {
    return keptRecord(context, object, [](void* o) { delete static_cast<Object*>(o); });
  }
  static KivQelScriptHostRecord* keptRecord(KivQelScriptContext* context, void* object,
                                            KivQelScriptKeeper::Destroy destroy) {
    KivEnvI* env = context->getEnv();
    KivQelScriptHostRecord* r = context->makeRecord(object, nullptr);
    r->keeper = new (env) KivQelScriptKeeper(env, object, destroy);
    return r;
  }
  // The keeper of the record lets go of the object (the script ends it now).
  static void dropKeeper(KivQelScriptHostRecord* r) {
    if (r->keeper == nullptr) return;
    static_cast<KivQelScriptKeeper*>(r->keeper)->release();
    delete r->keeper;
    r->keeper = nullptr;
  }

  KivQelModelI* runningModel() { return static_cast<KivQelModelI*>(currentModelRecord()->getObject()); }

  // The script may end the object: it is deleted as Object (the record forgets it).
  template <class Object>
  WuxStatus end(void* host) {
    KivQelScriptHostRecord* r = record(host);
    if (canEnd(r)) {
      dropKeeper(r);
      auto* object = static_cast<Object*>(r->getObject());
      r->object = nullptr;
      delete object;
    }
    return endHost(r);
  }
};
