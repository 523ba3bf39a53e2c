// The CP side's start-up work, done once per process before any solver exists: the engine class
// tokens of the shared-object makers, the process-wide switches read from the environment, and the
// hooks by which worker threads of a parallel search attach to a Java virtual machine the solver
// holds. Nothing here changes after start-up: a switch set or cleared later has no effect.
#pragma once

#include <cstdint>
#include <vector>

// The switches, each 1 when its environment variable was defined at start-up (whatever its value,
// an empty one too), else 0.
struct ZovStartupSwitches {
  // "ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT": float elements over more than 6 values take the simple form.
  std::int32_t forceSimpleFloatElement;
  // "ZOVDONTATTACHTHREADASDAEMON": workers attach as ordinary threads instead of daemon threads.
  std::int64_t dontAttachThreadAsDaemon;
  // "ZOVDONTDETACHTHREAD": workers do not detach from the virtual machine at their end.
  std::int64_t dontDetachThread;
  // "ZOVSQUAREPRECSAMPLESIZE": precedence sampling draws over n x n trials instead of n.
  std::int64_t squarePrecSampleSize;
};

// The switches as they were at start-up.
const ZovStartupSwitches& ZovGetStartupSwitches();
// Whether the variable is defined in the environment now (how each switch is read).
std::int32_t ZovReadEnvironmentSwitch(const char* name);

// One engine class and the token it was given at start-up.
struct ZovStartupTypeId {
  const char* className;
  std::int64_t id;
};
// The classes whose tokens were drawn at start-up, in the order they were drawn.
const std::vector<ZovStartupTypeId>& ZovGetStartupTypeIds();

// ---------------------------------------------------------------------------------------------
// Java virtual machine hooks. The calls are those of the Java Native Interface; a solver that
// serves a Java program holds its virtual machine through this interface.

class ZovJavaVM;
class ZovJavaEnv {
public:
  virtual ~ZovJavaEnv() = default;
  // 0 and the virtual machine on success.
  virtual std::int32_t getJavaVM(ZovJavaVM** vm) = 0;
};
class ZovJavaVM {
public:
  virtual ~ZovJavaVM() = default;
  // 0 and the thread's environment on success.
  virtual std::int32_t attachCurrentThread(ZovJavaEnv** env) = 0;
  virtual std::int32_t attachCurrentThreadAsDaemon(ZovJavaEnv** env) = 0;
  virtual std::int32_t detachCurrentThread() = 0;
};

// The start of a worker thread when its solver holds a virtual machine: attaches the thread (as a
// daemon unless the switch says otherwise) and returns its environment. A failure raises
// KivCP::Exception "Kessor Error : attach_worker : Cannot attach worker thread to JVM".
ZovJavaEnv* ZovAttachWorkerThread(ZovJavaVM* vm, const ZovStartupSwitches& switches);
// The end of a worker thread that holds an environment: detaches it unless the switch says
// otherwise; the environment pointer is cleared in every case. Failures raise KivCP::Exception with
// the "Kessor Error : detach_worker : ..." texts.
void ZovDetachWorkerThread(ZovJavaEnv*& env, const ZovStartupSwitches& switches);
