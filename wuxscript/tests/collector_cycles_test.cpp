// Cycles that scripts make through every kind of value that holds others: plain objects, arrays,
// the arguments array, wrapped strings, numbers and booleans, dates, and functions stored in the
// objects they reach. The collector frees each kind once nothing outside holds it, and keeps what a
// script variable still holds, readable as before.
#include <gtest/gtest.h>

#include <string>

#include "script_support.h"

namespace collector_cycles_test {

class CollectorCyclesTest : public ScriptMachineTest {};

TEST_F(CollectorCyclesTest, EveryKindOfCycleIsFreedWhileHeldOnesStay) {
  struct Case {
    const char* name;
    const char* make;   // a function body that builds one cycle in its locals
    const char* check;  // run after a collection on the cycle kept in `keep`: prints what it holds
    const char* printed;
  };
  const Case cases[] = {
      {"objects", "var a = new Object(); var b = new Object(); a.b = b; b.a = a; a.v = 1; return a",
       "writeln(keep.b.a.v, ' ', keep.b.a == keep)", "1 true\n"},
      {"array holding itself", "var a = new Array(); a[0] = a; a[1] = 'x'; return a", "writeln(keep[0][0][1])", "x\n"},
      {"array and object", "var a = new Array(); var o = new Object(); a[3] = o; o.arr = a; o.v = 2; return o",
       "writeln(keep.arr[3].v, ' ', keep.arr.length)", "2 4\n"},
      {"arguments array", "var x = arguments; x[5] = x; return x", "writeln(keep[5][5].length, ' ', keep[0])", "6 7\n"},
      {"wrapped string", "var s = new String('abc'); s.self = s; return s", "writeln(keep.self.self, keep.length)",
       "abc3\n"},
      {"wrapped number and boolean", "var n = new Number(4); var b = new Boolean(false); n.b = b; b.n = n; return n",
       "writeln(keep.b.n + 1, ' ', keep.b.n.b ? 'T' : 'F')", "5 F\n"},
      {"date", "var d = new Date(0); d.self = d; return d", "writeln(keep.self.getTime())", "0\n"},
      {"function in the object it reaches",
       "var o = new Object(); o.f = make; o.me = o; var a = new Array(); a[0] = o; o.list = a; return o",
       "writeln(typeof keep.me.f, ' ', keep.list[0] == keep)", "function true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string make = std::string("keep = null\nfunction make() { ") + c.make + " }\n";
    ASSERT_EQ(run(make).error, "");
    vm->collectGarbage();
    const int settled = vm->getLiveCount();
    ASSERT_EQ(run("for (var i = 0; i < 40; i++) make(7)").error, "");
    EXPECT_GT(vm->getLiveCount(), settled + 40);
    vm->collectGarbage();
    EXPECT_EQ(vm->getLiveCount(), settled);
    // One cycle held by a script variable stays whole through collections.
    ASSERT_EQ(run("keep = make(7); make(7); make(7)").error, "");
    vm->collectGarbage();
    vm->collectGarbage();
    ScriptRun r = run(c.check);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, c.printed);
    ASSERT_EQ(run("keep = null").error, "");
    vm->collectGarbage();
    EXPECT_EQ(vm->getLiveCount(), settled);
  }
}

// A collection asked for by the script itself, in the middle of building cycles, frees the earlier
// ones and leaves the one being built intact.
TEST_F(CollectorCyclesTest, CollectionFromTheScriptKeepsWhatIsInUse) {
  ScriptRun r = run(
      "function mk(n) { var a = new Object(); a.self = a; a.n = n; var l = new Array(); l[0] = a; a.l = l; return a }\n"
      "var total = 0\n"
      "for (var i = 0; i < 200; i++) { var x = mk(i); if (i % 50 == 0) Norvane.GC(); total += x.l[0].n }\n"
      "writeln(total, ' ', x.self.self.n)");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "19900 199\n");
}

}  // namespace collector_cycles_test
