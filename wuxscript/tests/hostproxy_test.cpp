// Host classes seen from scripts: construction, members, methods, subclasses, deletion and host handles.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "script_support.h"

namespace {

struct Point {
  double x, y;
};
// Its Point lies behind other data, so the pointer changes between the two views.
struct Point3 {
  char tag[16];
  Point base;
  double z;
};

// The position in this table is the index that the property methods receive, so 0 is x and 1 is y.
// The null entry ends the list. The method table below works the same way.
const char* const kPointProperties[] = {"x", "y", nullptr};
const char* const kPointMethods[] = {"norm", "moveBy", nullptr};

// Host class for Point that also records what the machine does with it: the counters for retain
// and release calls, and the receivers of method calls. Points constructed by scripts are owned by
// the made vector; points that a test wraps itself stay the test's own.
class PointClass : public WuxHostProxyClass {
public:
  const char* getName() override { return "geo.shapes.Point"; }
  const char* const* getPropertyNames() override { return kPointProperties; }
  const char* const* getMethodNames() override { return kPointMethods; }
  bool rejectsUnknownProperties() override { return strict; }
  bool hasConstructor() override { return true; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* object, WuxHValuePtr& result) override {
    auto* p = static_cast<Point*>(object);
    return makeNum(index == 0 ? p->x : p->y, result);
  }
  WuxStatus setPropertyValue(WuxHSymbol*, int index, void* object, const WuxHValuePtr& value) override {
    double v = 0;
    // The value is converted before anything is written, so a refused value leaves the point as it
    // was.
    if (getNumArg(value, v) != WUX_STAT_OK) return WUX_STAT_ERROR;
    (index == 0 ? static_cast<Point*>(object)->x : static_cast<Point*>(object)->y) = v;
    return WUX_STAT_OK;
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* object, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    auto* p = static_cast<Point*>(object);
    seen.insert(object);
    if (index == 0) {
      if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return makeNum(std::sqrt(p->x * p->x + p->y * p->y), result);
    }
    double dx = 0;
    // The count is checked first because argv[0] may only be read when there is an argument.
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK || getNumArg(argv[0], dx) != WUX_STAT_OK) {
      return WUX_STAT_ERROR;
    }
    p->x += dx;
    // The result wraps the same point, not a copy, which lets scripts chain calls:
    // moveBy(2).moveBy(3) takes x from 1 to 3 to 6.
    return makeHostObject(p, this, result);
  }
  WuxStatus construct(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, void*& out) override {
    double x = 0, y = 0;
    if (checkArgCount(name, argc, 2, 2) != WUX_STAT_OK || getNumArg(argv[0], x) != WUX_STAT_OK ||
        getNumArg(argv[1], y) != WUX_STAT_OK) {
      return WUX_STAT_ERROR;
    }
    // The vector holds pointers, so it can grow without moving the points whose addresses were
    // already given out.
    made.push_back(std::make_unique<Point>(Point{x, y}));
    out = made.back().get();
    return WUX_STAT_OK;
  }
  void retainObject(void*) override { ++retained; }
  void releaseObject(void*) override { ++released; }
  WuxHostProxyClass* getObjectClass(void* object) override;

  WuxHostProxyClass* sub = nullptr;
  std::set<void*> threes;  // the Point views of Point3 objects
  std::set<void*> seen;    // receivers of method calls
  std::vector<std::unique_ptr<Point>> made;
  bool strict = false;
  int retained = 0;
  int released = 0;
};

const char* const kPoint3Properties[] = {"z", "x", nullptr};
const char* const kPoint3Methods[] = {"sum", "skip", nullptr};

// Subclass whose objects are seen as Point3, while the base class works on the Point inside them.
// The two pointer conversions at the end lead from one view to the other. The base class pointer
// is only borrowed.
class Point3Class : public WuxHostProxyClass {
public:
  explicit Point3Class(PointClass* base) : base_(base) {}
  const char* getName() override { return "Point3"; }
  WuxHostProxyClass* getSuperClass() override { return base_; }
  const char* const* getPropertyNames() override { return kPoint3Properties; }
  const char* const* getMethodNames() override { return kPoint3Methods; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* object, WuxHValuePtr& result) override {
    auto* p = static_cast<Point3*>(object);
    return makeNum(index == 0 ? p->z : -p->base.x, result);  // its own "x" hides the base class's
  }
  // "skip" and writes of "z" are not handled (status 2).
  WuxStatus setPropertyValue(WuxHSymbol*, int, void*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus callMethod(WuxHSymbol*, int index, void* object, int, const WuxHValuePtr*, WuxHValuePtr& result) override {
    // Index 1 is "skip", which stays unhandled on purpose so that a test can see what a script
    // gets from such a call.
    if (index == 1) return WUX_STAT_NOT_FOUND;
    auto* p = static_cast<Point3*>(object);
    return makeNum(p->base.x + p->base.y + p->z, result);
  }
  // This and the next method must undo each other exactly. The tag takes 16 bytes, so the base
  // view lies 16 bytes behind the start of the object, and the way back subtracts the same
  // distance.
  void* toSuperObject(void* object) override { return &static_cast<Point3*>(object)->base; }
  void* fromSuperObject(void* object) override { return reinterpret_cast<char*>(object) - offsetof(Point3, base); }

private:
  PointClass* base_;
};

// Objects are asked about by their Point view, so the set holds addresses of base parts. An
// address found there is reported as the subclass, and that is how wrapping a plain Point pointer
// can give a Point3.
WuxHostProxyClass* PointClass::getObjectClass(void* object) { return threes.count(object) ? sub : this; }

// A host function that belongs to no class. Scripts reach it by the full dotted name, but it
// prints under the last part alone.
class TwiceFunction : public WuxHostProxyFunction {
public:
  const char* getName() override { return "util.twice"; }
  WuxStatus call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override {
    double x = 0;
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK || getNumArg(argv[0], x) != WUX_STAT_OK) return 1;
    return makeNum(2 * x, result);
  }
};

class HostProxyTest : public ScriptMachineTest {
protected:
  void SetUp() override {
    // Has to come first, because the registrations below need the machine that the base fixture
    // provides.
    ScriptMachineTest::SetUp();
    points = new PointClass;
    vm->registerHostDesc(points);
    auto* sub = new Point3Class(points);
    vm->registerHostDesc(sub);
    // Set only now because the two classes refer to each other: the subclass needs its base when
    // it is created.
    points->sub = sub;
    vm->registerHostDesc(new TwiceFunction);
  }
  // Makes a host value visible to scripts as a global variable. The variable then holds the value
  // too, so a test that wants it released must also overwrite the variable.
  void setGlobal(const char* name, const WuxHValuePtr& value) {
    WuxHValuePtr symbol;
    vm->makeSymbol(name, symbol);
    vm->getGlobalObject()->putNamedProperty(symbol.as<WuxHSymbol>(), value);
  }
  PointClass* points = nullptr;
};

TEST_F(HostProxyTest, ScriptsConstructAndUseHostObjects) {
  // Output and error are both compared because a script can print before it fails: the last case
  // writes "undefined" and then stops at p + 1.
  struct Case {
    const char* script;
    const char* output;
    const char* error;
  } cases[] = {
      {"var p = new geo.shapes.Point(3, 4); writeln(p.x, ' ', p.norm(), ' ', typeof p, ' ', p, ' ', p == p)",
       "3 5 geo.shapes.Point [a geo.shapes.Point] true\n", ""},
      {"var p = new geo.shapes.Point(1, 1); p.y = 7; p.moveBy(2).moveBy(3); writeln(p.x, ' ', p.y, ' ', 'at ' + p)",
       "6 7 at [a geo.shapes.Point]\n", ""},
      {"var p = new geo.shapes.Point(1, 1); var t = ''; for (var k in p) t += k + ' '; writeln(t)",
       "x y norm moveBy \n", ""},
      {"writeln(geo.shapes.Point, ' ', new geo.shapes.Point(0, 0).norm, ' ', util.twice, ' ', util.twice(21))",
       "[primitive constructor geo.shapes.Point] [primitive method geo.shapes.Point.norm] "
       "[primitive function twice] 42\n",
       ""},
      {"new geo.shapes.Point(1)", "", "\"t.js\", line 1: not enough arguments: Point"},
      {"geo.shapes.Point(1, 2)", "", "\"t.js\", line 1: not a function: [primitive constructor geo.shapes.Point]"},
      {"var p = new geo.shapes.Point(1, 1); p.nothing = 1", "",
       "\"t.js\", line 1: cannot add properties to this value: [a geo.shapes.Point]"},
      {"var p = new geo.shapes.Point(1, 1); p.norm = 1", "", "\"t.js\", line 1: cannot set the 'norm' property: 1"},
      {"var p = new geo.shapes.Point(1, 1); delete p.x", "",
       "\"t.js\", line 1: cannot delete the 'x' property: [a geo.shapes.Point]"},
      {"var p = new geo.shapes.Point(1, 1); var f = p.norm; f()", "",
       "\"t.js\", line 1: method applied to the wrong object type: norm"},
      {"var p = new geo.shapes.Point(1, 1); p.norm(1)", "", "\"t.js\", line 1: too many arguments: norm"},
      {"var p = new geo.shapes.Point(1, 1); writeln(p.missing); p + 1", "undefined\n",
       "\"t.js\", line 1: cannot convert to a number: [a geo.shapes.Point]"},
  };
  for (const Case& c : cases) {
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.output, c.output) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
  // The class now rejects unknown properties, so reading one is an error and no longer gives
  // undefined as in the last case above.
  points->strict = true;
  EXPECT_EQ(run("new geo.shapes.Point(1, 1).missing").error, "\"t.js\", line 1: unknown property 'missing'");
  EXPECT_EQ(vm->findByName("geo.shapes.Point"), points);
  EXPECT_EQ(vm->findByName("Point"), nullptr);
}

TEST_F(HostProxyTest, WrappersShareOneHandleAndSeeDeletion) {
  Point p{3, 4};
  WuxHValuePtr a, b;
  points->makeHostObject(&p, points, a);
  points->makeHostObject(&p, points, b);
  // Wrapping one address twice gives two separate values, but they count as the same object and
  // compare equal in scripts.
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(a->isSame(b.val()));
  setGlobal("a", a);
  setGlobal("b", b);
  EXPECT_EQ(run("writeln(a == b, ' ', a.norm())").output, "true 5\n");
  // The object is retained once for each wrapper, not once for the handle they share.
  EXPECT_EQ(points->retained, 2);
  // Cuts the shared handle off from its address, so both wrappers turn into deleted objects at
  // once.
  vm->forgetHostHandle(&p);
  ScriptRun r = run("writeln(a, ' ', b); a.x");
  EXPECT_EQ(r.output, "[a deleted geo.shapes.Point] [a deleted geo.shapes.Point]\n");
  EXPECT_EQ(r.error, "\"t.js\", line 1: reference to a deleted object: [a deleted geo.shapes.Point]");
  EXPECT_EQ(run("b.norm()").error, "\"t.js\", line 1: reference to a deleted object: [a deleted geo.shapes.Point]");
  vm->forgetHostHandle(&p);  // forgetting again does nothing
  a.clear();
  b.clear();
  // The script variables hold the wrappers as well, so they have to let go before the release
  // count means anything.
  run("a = null; b = null");
  EXPECT_EQ(points->released, 0);  // deleted objects are not released
  // A new object at the same address gets a new handle.
  points->makeHostObject(&p, points, a);
  // The old handle has left the table, so the new one is the only entry although the address is
  // the same.
  EXPECT_EQ(vm->getHostHandleTable().count(), 1);
  WuxHValuePtr null;
  // A null pointer is not wrapped; scripts get the ordinary null value.
  points->makeHostObject(nullptr, points, null);
  EXPECT_EQ(null, vm->nullValue());
  void* out = nullptr;
  EXPECT_EQ(points->toHostObject(a, points, out), WUX_STAT_OK);
  EXPECT_EQ(out, &p);
  // A value that is no host object fails and leaves an exception pending on the machine. The test
  // reads its text and then disposes of it, since no script run is there to report it.
  EXPECT_EQ(points->toHostObject(vm->smallInteger(1), points, out), WUX_STAT_ERROR);
  EXPECT_EQ(static_cast<WuxRuntimeError*>(vm->getPendingException())->toText(false, false),
            "not of type 'geo.shapes.Point': 1");
  vm->disposePendingException();
  a.clear();
  // Here a was the last reference to the new wrapper, so clearing it releases the object once and
  // empties the table.
  EXPECT_EQ(points->released, 1);
  EXPECT_EQ(vm->getHostHandleTable().count(), 0);
}

TEST_F(HostProxyTest, SubclassesHideMembersAndAdjustPointers) {
  Point3 q{{}, {1, 2}, 3};
  // The base address is entered, not the address of q, because getObjectClass is asked with the
  // Point view.
  points->threes.insert(&q.base);
  WuxHValuePtr v;
  points->makeHostObject(&q.base, points, v);  // wrapped as its most derived class
  setGlobal("q", v);
  // The subclass's own x gives -1, while y comes from the base class. The sum is 1 + 2 + 3 = 6,
  // and the inherited norm works on the base part, so its square is 1 + 4 = 5.
  ScriptRun r = run("writeln(q.x, ' ', q.y, ' ', q.z, ' ', q.sum(), ' ', q.norm() * q.norm(), ' ', typeof q)");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "-1 2 3 6 5 Point3\n");
  EXPECT_EQ(points->seen, std::set<void*>{&q.base});  // the inherited method saw the base view
  void* out = nullptr;
  // The pointer handed back fits the class asked for: the base part for Point, the whole object
  // for the subclass.
  EXPECT_EQ(points->toHostObject(v, points, out), WUX_STAT_OK);
  EXPECT_EQ(out, &q.base);
  EXPECT_EQ(points->toHostObject(v, points->sub, out), WUX_STAT_OK);
  EXPECT_EQ(out, &q);
  // A method that does not handle its call gives undefined and the script goes on; a write that is
  // not handled is refused with an error instead of ending the script silently.
  r = run("writeln(q.skip(1), ' after'); q.z = 4; writeln('not reached')");
  EXPECT_EQ(r.output, "undefined after\n");
  EXPECT_EQ(r.error, "\"t.js\", line 1: cannot add properties to this value: [a Point3]");
  EXPECT_EQ(run("q['z'] = 5").error, "\"t.js\", line 1: cannot add properties to this value: [a Point3]");
  // The variable and v both let go of q while it still exists on this test's stack.
  run("q = null");
  v.clear();
}

// The table grows when it would hold more than five handles per slot: 505 fit into 101 slots and
// 1015 into 203. The new size is twice the old plus one, giving 203 and then 407, and none of
// these sizes is a multiple of three.
TEST_F(HostProxyTest, HandleTableGrowsAvoidingMultiplesOfThree) {
  WuxHostHandleTable& table = vm->getHostHandleTable();
  std::vector<WuxHValuePtr> handles;
  // Made-up addresses, 16 bytes apart, that serve only as keys; nothing reads through them.
  auto fake = [](int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000 + 16 * i)); };
  // The vector keeps a reference to each handle. Without it the handles would leave the table
  // again and the limit would not be reached.
  for (int i = 0; i < 505; ++i) handles.emplace_back(table.lookup(fake(i)));
  EXPECT_EQ(table.size(), 101);
  handles.emplace_back(table.lookup(fake(505)));
  EXPECT_EQ(table.size(), 203);
  for (int i = 506; i < 1015; ++i) handles.emplace_back(table.lookup(fake(i)));
  EXPECT_EQ(table.size(), 203);
  handles.emplace_back(table.lookup(fake(1015)));
  EXPECT_EQ(table.size(), 407);
  // After growing twice, each address must still lead to the handle it got at first.
  for (int i = 0; i < 1016; ++i) ASSERT_EQ(table.lookup(fake(i)), handles[i].get());
  table.forget(fake(7));
  // The old handle lives on through the vector but has lost its pointer, so the next lookup of
  // that address makes a new one.
  EXPECT_EQ(handles[7].as<WuxHHostHandle>()->getPointer(), nullptr);
  WuxHValuePtr fresh(table.lookup(fake(7)));
  EXPECT_NE(fresh.get(), handles[7].get());
  handles.clear();
  // The one left is the handle that fresh still holds.
  EXPECT_EQ(table.count(), 1);  // released handles leave the table
}

}  // namespace
