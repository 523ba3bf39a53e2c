#include "zovp/kernel/startup.h"

#include <cstdio>
#include <cstdlib>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_div.h"
#include "zovp/constraints/arith/int_mul.h"
#include "zovp/constraints/arith/int_sum.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_power.h"
#include "zovp/constraints/float/float_product.h"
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
template <class T>
ZovStartupTypeId idOf(const char* name) {
  return {name, ZovTypeIndexOf<T>()};
}

// The classes whose objects the shared-object makers look up by token: their tokens are drawn
// here, before any solver exists. A subclass that keeps its base's getTypeInfo (the positive and
// negative constant products, the constant divisions and products of the integer side) answers
// its base's token and has none of its own.
std::vector<ZovStartupTypeId> drawTypeIds() {
  return {
      idOf<ZovKSRFloatAbsI>("ZovKSRFloatAbsI"),
      idOf<ZovKSRFloatCstMaxI>("ZovKSRFloatCstMaxI"),
      idOf<ZovKSRFloatCstMinI>("ZovKSRFloatCstMinI"),
      idOf<ZovKSRFloatMaxI>("ZovKSRFloatMaxI"),
      idOf<ZovKSRFloatMinI>("ZovKSRFloatMinI"),
      idOf<ZovKSRFloatSquareI>("ZovKSRFloatSquareI"),
      idOf<ZovKSRCstFloatMulI>("ZovKSRCstFloatMulI"),
      idOf<ZovKSRFloatCstDivI>("ZovKSRFloatCstDivI"),
      idOf<ZovKSRCstFloatDivI>("ZovKSRCstFloatDivI"),
      idOf<ZovKSRFloatDivI>("ZovKSRFloatDivI"),
      idOf<ZovKSRFloatMulI>("ZovKSRFloatMulI"),
      idOf<ZovKSRExponentI>("ZovKSRExponentI"),
      idOf<ZovKSRFloatIntPowerI>("ZovKSRFloatIntPowerI"),
      idOf<ZovKSRFloatPowerI>("ZovKSRFloatPowerI"),
      idOf<ZovKSRLogI>("ZovKSRLogI"),
      idOf<ZovKSRBoolMulI>("ZovKSRBoolMulI"),
      idOf<ZovKSRDivI>("ZovKSRDivI"),
      idOf<ZovKSRDivIntI>("ZovKSRDivIntI"),
      idOf<ZovKSRIntDivI>("ZovKSRIntDivI"),
      idOf<ZovKSRIntMulI>("ZovKSRIntMulI"),
      idOf<ZovSignedMulI<false>>("ZovSignedMulI"),
      idOf<ZovSignedMulI<true>>("ZovOverflowSignedMulI"),
      idOf<ZovNonNegMulI<false>>("ZovNonNegMulI"),
      idOf<ZovNonNegMulI<true>>("ZovOverflowNonNegMulI"),
      idOf<ZovOverflowArraySumI>("ZovOverflowArraySumI"),
      idOf<ZovKSREqConstraint>("ZovKSREqConstraint"),
      idOf<ZovKSREqOrEscapeConstraint>("ZovKSREqOrEscapeConstraint"),
      idOf<ZovKSREqRangeConstraint>("ZovKSREqRangeConstraint"),
      idOf<ZovKSRLeOffsetI>("ZovKSRLeOffsetI"),
      idOf<ZovKSRNeqConstraint>("ZovKSRNeqConstraint"),
      idOf<ZovKSRNeqRangeConstraint>("ZovKSRNeqRangeConstraint"),
      idOf<ZovRangeI>("ZovRangeI"),
      idOf<ZovNotRangeI>("ZovNotRangeI"),
  };
}

// A worker that cannot attach to or detach from the virtual machine fails with the solver's
// exception: the caller hands it to the master, which raises it to the user.
[[noreturn]] void fail(const char* text) { throw ZovCPExceptions::Exception(text); }

// Start-up: the tokens and the switches exist before main runs (the current-thread key is made by
// the thread layer's own start-up).
struct ZovStartup {
  ZovStartup() {
    ZovGetStartupTypeIds();
    ZovGetStartupSwitches();
  }
} const startup;
}  // namespace

const std::vector<ZovStartupTypeId>& ZovGetStartupTypeIds() {
  static const std::vector<ZovStartupTypeId> ids = drawTypeIds();
  return ids;
}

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
