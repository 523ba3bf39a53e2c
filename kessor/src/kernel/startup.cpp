#include "zovp/kernel/startup.h"

#include <cstdio>
#include <cstdlib>

#include "zovp/kernel/cp_exceptions.h"

std::int32_t ZovReadEnvironmentSwitch(const char* name) { return std::getenv(name) != nullptr ? 1 : 0; }

const ZovStartupSwitches& ZovGetStartupSwitches() {
  static const ZovStartupSwitches switches{ZovReadEnvironmentSwitch("ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT"),
                                           ZovReadEnvironmentSwitch("ZOVDONTATTACHTHREADASDAEMON"),
                                           ZovReadEnvironmentSwitch("ZOVDONTDETACHTHREAD"),
                                           ZovReadEnvironmentSwitch("ZOVSQUAREPRECSAMPLESIZE")};
  return switches;
}

namespace {
// A worker that cannot attach to or detach from the virtual machine fails with the solver's
// exception: the caller hands it to the master, which raises it to the user.
[[noreturn]] void fail(const char* text) { throw ZovCPExceptions::Exception(text); }

// Start-up: the tokens (drawn with the constraints, startup_type_ids.cpp) and the switches exist
// before main runs (the current-thread key is made by the thread layer's own start-up).
struct ZovStartup {
  ZovStartup() {
    ZovGetStartupTypeIds();
    ZovGetStartupSwitches();
  }
} const startup;
}  // namespace

ZovJavaEnv* ZovAttachWorkerThread(ZovJavaVM* vm, const ZovStartupSwitches& switches) {
  if (!vm) return nullptr;
  ZovJavaEnv* env = nullptr;
  const std::int32_t status =
      switches.dontAttachThreadAsDaemon ? vm->attachCurrentThread(&env) : vm->attachCurrentThreadAsDaemon(&env);
  if (status != 0) fail("Kessor Error : attach_worker : Cannot attach worker thread to JVM");
  return env;
}

void ZovDetachWorkerThread(ZovJavaEnv*& env, const ZovStartupSwitches& switches) {
  ZovJavaEnv* const held = env;
  env = nullptr;
  if (!held || switches.dontDetachThread) return;
  ZovJavaVM* vm = nullptr;
  if (held->getJavaVM(&vm) != 0 || !vm)
    fail("Kessor Error : detach_worker : Cannot access JVM from the current worker thread");
  if (vm->detachCurrentThread() != 0)
    fail("Kessor Error : detach_worker : Cannot detach current worker thread from JVM");
}
