/*
 * Checks what the library fixes once at start-up: switches read from the environment, the float
 * element form chosen by one of them, type tokens, and the attaching of worker threads to a Java
 * virtual machine. Environment variables are changed through a scoped guard, and the tests then
 * verify that the stored switches do not follow. The Java hooks take their switches as an
 * argument, so those tests pass their own values and use fake machine and environment objects that
 * log each call. Results of the fakes are set through fields, where 0 is success and -1 a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "float_test_support.h"
#include "zovp/constraints/float/float_element.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/kernel/startup.h"
#include "zovp/multipoint/alleles/precedence_alleles.h"
#include "zovp/solver/cp.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Switches

// Sets or clears an environment variable for one scope and puts the old state back.
class ScopedVariable {
public:
  // A null value means that the variable is to be removed, which differs from setting it to an
  // empty string. The name is kept as a pointer and not copied, so it must outlive the guard; the
  // tests pass literals.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      // Copied at once, because the text returned by getenv may change or go away with the setenv
      // or unsetenv below.
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    // The flag is needed beside the text: a variable that was set to an empty string must come
    // back as set and empty, not as missing.
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Being defined is what counts, not the text: an empty string and even "0" read as 1, and only a
// missing variable reads as 0.
TEST(StartupSwitches, DefinedCountsAsSetWhateverTheValue) {
  struct Case {
    const char* value;
    std::int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{"", 1}, {"0", 1}, {"yes", 1}, {nullptr, 0}}) {
    ScopedVariable v("KESSOR_TEST_SWITCH_PROBE", c.value);
    EXPECT_EQ(ZovReadEnvironmentSwitch("KESSOR_TEST_SWITCH_PROBE"), c.expected) << (c.value ? c.value : "(unset)");
  }
}

// The ctest entry that starts the tests with "ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT" defined as an
// empty string also defines KESSOR_EXPECT_SIMPLE_FLOAT_ELEMENT.
bool simpleFormExpected() { return std::getenv("KESSOR_EXPECT_SIMPLE_FLOAT_ELEMENT") != nullptr; }

// Changes the variables after start-up and expects the stored switches to keep their values. It
// works whether the process was started with the variables or without them.
TEST(StartupSwitches, ReadAtStartupAndNeverAgain) {
  const ZovStartupSwitches& at = ZovGetStartupSwitches();
  // Only the special test entry knows what the start-up value should be. In other runs any value
  // is accepted, and the test just checks that it does not change.
  if (simpleFormExpected()) {
    EXPECT_EQ(at.forceSimpleFloatElement, 1);
  }
  const std::int32_t before = at.forceSimpleFloatElement;
  {
    // Moves the variable to the opposite of the stored value: removed if the switch is 1, defined
    // as empty if it is 0. A second read of the environment would therefore be noticed in either
    // case.
    ScopedVariable flip("ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT", before ? nullptr : "");
    ScopedVariable daemon("ZOVDONTATTACHTHREADASDAEMON", "1");
    ScopedVariable square("ZOVSQUAREPRECSAMPLESIZE", at.squarePrecSampleSize ? nullptr : "");
    EXPECT_EQ(ZovGetStartupSwitches().forceSimpleFloatElement, before);
    // The precedence sampling reads the start-up value, whatever the variable says now.
    EXPECT_EQ(KivPrecedenceSquareSampleSize(), at.squarePrecSampleSize != 0);
    // The same object is handed out each time, so a reference taken earlier stays valid and
    // current.
    EXPECT_EQ(&ZovGetStartupSwitches(), &at);
  }
  for (std::int64_t flag : {at.dontAttachThreadAsDaemon, at.dontDetachThread, at.squarePrecSampleSize})
    EXPECT_TRUE(flag == 0 || flag == 1);
}

// ---------------------------------------------------------------------------------------------
// The float element forms

using StartupFloatElement = FloatFixture;

// The simple form is used up to six values and the full form from seven on, unless the switch
// forces the simple one. The cases with 6 and 7 values sit on the two sides of that boundary.
TEST_F(StartupFloatElement, FormBySizeAndSwitch) {
  const bool forced = ZovGetStartupSwitches().forceSimpleFloatElement != 0;
  // Flip the variable: the form follows the start-up value only.
  ScopedVariable flip("ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT", forced ? nullptr : "");
  struct Case {
    std::vector<double> values;
    bool full;
  };
  const std::vector<Case> cases{
      {{4, 1, 6, 2, 5, 3}, false}, {{7, 1, 6, 2, 5, 3, 4}, !forced}, {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, !forced}};
  for (const Case& c : cases) {
    // The index covers exactly the positions of the array, 0 to 6 for seven values.
    TestIntVar x(&m, 0, static_cast<std::int64_t>(c.values.size()) - 1);
    // The left side ranges over 0 to 10 and is not fixed, as a fixed one would lead to the
    // constant form instead.
    ZovKSRConstraintI* ct = ZovKSRFloatElementEq(var(0, 10), floatArray(m, c.values), &x);
    // The exact class: the full form derives from the simple one.
    EXPECT_EQ(typeid(*ct) == typeid(ZovFltElementEqI), c.full) << c.values.size();
    EXPECT_EQ(typeid(*ct) == typeid(ZovStaticFltElementEqI), !c.full) << c.values.size();
  }
  if (simpleFormExpected()) {
    EXPECT_TRUE(forced);
  }
}

TEST_F(StartupFloatElement, EmptyArrayIsTheAlwaysFalseConstraint) {
  TestIntVar x(&m, 0, 3);
  // Compared by address below: an empty array must give the manager's shared constraint, not a new
  // one that also happens to be false. An empty handle and an array of length zero are treated
  // alike.
  ZovKSRConstraintI* none = m.getTrueConstraint()->getOpposite();
  EXPECT_EQ(ZovKSRFloatElementEq(var(0, 1), ZovKSRFloatArray(), &x), none);
  EXPECT_EQ(ZovKSRFloatElementEq(var(0, 1), floatArray(m, {}), &x), none);
  // A fixed left side takes the constant form whatever the array.
  EXPECT_NE(dynamic_cast<ZovStaticCstFltElementEqI*>(ZovKSRFloatElementEq(var(2, 2), floatArray(m, {}), &x)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Class tokens

TEST(StartupTypeIds, DistinctPositiveAndInheritedBySubclassesThatKeepTheBase) {
  std::set<std::int64_t> ids;
  // The insertion tells whether a token is new, so a duplicate is reported with the name of the
  // second class that carries it.
  for (const ZovStartupTypeId& t : ZovGetStartupTypeIds()) {
    EXPECT_GT(t.id, 0) << t.className;
    EXPECT_TRUE(ids.insert(t.id).second) << t.className << " shares its token";
  }
  // A lower bound, so that adding classes does not break the test while losing many of them does.
  EXPECT_GE(ids.size(), 30u);
  ZovManagerI m;
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 5);
  // The two subclasses do not draw tokens of their own. Both must answer with the token of
  // ZovKSRCstFloatMulI, and that token has to be among those from start-up.
  auto* pos = m.make<ZovKSRCstFloatMulPosI>(2.0, x);
  auto* neg = m.make<ZovKSRCstFloatMulNegI>(-2.0, x);
  EXPECT_EQ(pos->getTypeInfo(), ZovTypeIndexOf<ZovKSRCstFloatMulI>());
  EXPECT_EQ(neg->getTypeInfo(), ZovTypeIndexOf<ZovKSRCstFloatMulI>());
  EXPECT_TRUE(ids.count(pos->getTypeInfo()));
  // A token drawn after start-up is new too.
  struct LateClass {};
  EXPECT_FALSE(ids.count(ZovTypeIndexOf<LateClass>()));
}

// ---------------------------------------------------------------------------------------------
// Java virtual machine hooks of worker threads

class FakeJavaVM;
// The fake machine contains an environment, and the environment points back to its machine, hence
// the forward declaration and the body of getJavaVM further down. The back pointer must be set
// before a detach that looks for the machine.
class FakeJavaEnv final : public ZovJavaEnv {
public:
  std::int32_t getJavaVM(ZovJavaVM** vm) override;
  FakeJavaVM* vm = nullptr;
  std::int32_t failGet = 0;
};

// Logs the calls in order, so that a test can compare the whole sequence. It owns the environment
// it hands out, which is valid as long as the machine is.
class FakeJavaVM final : public ZovJavaVM {
public:
  std::int32_t attachCurrentThread(ZovJavaEnv** e) override { return attach(e, "attach"); }
  std::int32_t attachCurrentThreadAsDaemon(ZovJavaEnv** e) override { return attach(e, "daemon"); }
  std::int32_t detachCurrentThread() override {
    calls.push_back("detach");
    return failDetach;
  }
  // Shared by both ways of attaching, which differ just in the word logged. The environment is
  // handed out even if the result code says that the attach failed.
  std::int32_t attach(ZovJavaEnv** e, const char* how) {
    calls.push_back(how);
    *e = &env;
    return failAttach;
  }
  FakeJavaEnv env;
  std::vector<std::string> calls;
  std::int32_t failAttach = 0, failDetach = 0;
};

// Writes the machine in any case and lets failGet alone decide about success, so the caller has to
// look at the result code.
std::int32_t FakeJavaEnv::getJavaVM(ZovJavaVM** out) {
  vm->calls.push_back("getVM");
  *out = vm;
  return failGet;
}

TEST(StartupJavaHooks, SwitchesChooseAttachAndDetach) {
  struct Case {
    std::int64_t dontAttachAsDaemon, dontDetach;
    std::vector<std::string> calls;
  };
  // The first switch replaces the daemon attach by the plain one. The second leaves out the
  // detach, and then the machine is not even asked for, so the log ends after one entry.
  const std::vector<Case> cases{{0, 0, {"daemon", "getVM", "detach"}},
                                {1, 0, {"attach", "getVM", "detach"}},
                                {0, 1, {"daemon"}},
                                {1, 1, {"attach"}}};
  for (const Case& c : cases) {
    FakeJavaVM vm;
    vm.env.vm = &vm;
    // The two middle fields are under test; the first and the last have no part in attaching and
    // stay 0.
    const ZovStartupSwitches switches{0, c.dontAttachAsDaemon, c.dontDetach, 0};
    ZovJavaEnv* env = ZovAttachWorkerThread(&vm, switches);
    EXPECT_EQ(env, &vm.env);
    // Takes the pointer by reference and clears it, also in the cases where the thread is left
    // attached.
    ZovDetachWorkerThread(env, switches);
    EXPECT_EQ(env, nullptr);
    EXPECT_EQ(vm.calls, c.calls);
  }
  // Without a virtual machine nothing is attached, and nothing detached.
  ZovJavaEnv* none = ZovAttachWorkerThread(nullptr, ZovGetStartupSwitches());
  EXPECT_EQ(none, nullptr);
  ZovDetachWorkerThread(none, ZovGetStartupSwitches());
}

// A failed attach or detach raises the solver's exception with its text, and a detach clears the
// environment pointer whether it succeeds or not.
TEST(StartupJavaHooks, FailuresRaiseTheSolversExceptionWithTheirTexts) {
  const ZovStartupSwitches switches{0, 0, 0, 0};
  // Turns the outcome into a string. If nothing is thrown the fixed text comes back, so a missing
  // exception shows up as an ordinary mismatch.
  const auto message = [](const auto& action) -> std::string {
    try {
      action();
    } catch (const KivCP::Exception& e) {
      return e.getMessage();
    }
    return "no exception";
  };
  FakeJavaVM attachFails;
  attachFails.failAttach = -1;
  EXPECT_EQ(message([&] { ZovAttachWorkerThread(&attachFails, switches); }),
            "Kessor Error : attach_worker : Cannot attach worker thread to JVM");
  FakeJavaVM getFails;
  getFails.env.vm = &getFails;
  // Fails the step before the detach itself: the machine cannot be found, which has its own text.
  // The pointer must be cleared all the same.
  getFails.env.failGet = -1;
  ZovJavaEnv* env = &getFails.env;
  EXPECT_EQ(message([&] { ZovDetachWorkerThread(env, switches); }),
            "Kessor Error : detach_worker : Cannot access JVM from the current worker thread");
  EXPECT_EQ(env, nullptr);
  FakeJavaVM detachFails;
  detachFails.env.vm = &detachFails;
  // Here the machine is found and the detach then fails, so the last of the three texts is
  // expected.
  detachFails.failDetach = -1;
  env = &detachFails.env;
  EXPECT_EQ(message([&] { ZovDetachWorkerThread(env, switches); }),
            "Kessor Error : detach_worker : Cannot detach current worker thread from JVM");
  EXPECT_EQ(env, nullptr);
}

}  // namespace
