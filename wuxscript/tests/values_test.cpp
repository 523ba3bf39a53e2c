/*
 * Checks how script values count their handles, convert to numbers and text, compare and answer
 * property calls. Values come from num, str and sym or straight from the machine vm, and a test
 * usually asks for a status first and then for the result written through a reference. A call that
 * returns WUX_STAT_ERROR leaves an exception pending on the machine, and pendingText reads and
 * clears it, so it has to run before the next failing call. Several expectations compare object
 * addresses, because sharing one object is part of what is promised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "script_support.h"

namespace {

class ValuesTest : public ValueMakingTest {
protected:
  std::string text(const WuxHValuePtr& v) {
    WuxHValuePtr s;
    EXPECT_EQ(v->toStringValue(s), WUX_STAT_OK);
    return s.as<WuxHString>()->text();
  }
  // The text is copied out before the exception is disposed of, so the result stays valid. The
  // cast is unchecked: use this only where whatever is pending must be a runtime error, not a
  // break or a return.
  std::string pendingText() {
    auto* e = static_cast<WuxRuntimeError*>(vm.getPendingException());
    if (!e) return "<none>";
    std::string t = e->toText();
    vm.disposePendingException();
    return t;
  }
};

TEST_F(ValuesTest, HandlesCountReferences) {
  // 0.5 gets an object of its own. A shared small integer could have other holders, and a count of
  // 1 could not be relied on.
  WuxHValuePtr a = num(0.5);
  EXPECT_EQ(a.get()->getRefCount(), 1);
  // With a count of 1, letting go of the old object before taking the new one would destroy it
  // here.
  a = a;  // self-assignment keeps the object
  EXPECT_EQ(a.get()->getRefCount(), 1);
  {
    WuxHValuePtr b = a;
    EXPECT_EQ(a.get()->getRefCount(), 2);
  }
  EXPECT_EQ(a.get()->getRefCount(), 1);
  // An object holding the only handle to another: releasing the first releases both.
  WuxHSymbol* inner = sym("inner");
  // The symbol is made before the count is taken, so only the two objects made in the block can
  // change the number.
  int before = vm.getLiveCount();
  {
    WuxHValuePtr outer(new WuxHObjectObject(&vm));
    outer->putNamedProperty(inner, WuxHValuePtr(new WuxHObjectObject(&vm)));
  }
  EXPECT_EQ(vm.getLiveCount(), before);
}

TEST_F(ValuesTest, NumberMakerSharesSmallIntegersAndSpecials) {
  // The pairs 100/101 and -10/-11 pin both ends of the shared range: at the end itself the
  // machine's own object comes back, one step further each call makes a new one.
  EXPECT_EQ(num(100).get(), vm.smallInteger(100).get());
  EXPECT_EQ(num(-10).get(), vm.smallInteger(-10).get());
  // Negative zero compares equal to zero and takes the shared 0, so its sign is lost.
  EXPECT_EQ(num(-0.0).get(), vm.smallInteger(0).get());
  // Both temporary handles live until the statement ends, so the second object cannot land on the
  // freed address of the first.
  EXPECT_NE(num(101).get(), num(101).get());
  EXPECT_NE(num(-11).get(), num(-11).get());
  EXPECT_NE(num(0.5).get(), num(0.5).get());
  // Comparing addresses works where comparing values would not, since NaN is unequal to itself.
  EXPECT_EQ(num(NAN).get(), num(NAN).get());
  EXPECT_EQ(num(HUGE_VAL).get(), num(HUGE_VAL).get());
}

TEST_F(ValuesTest, IntegerConversions) {
  struct Case {
    double x;
    // Status of toInt32 alone; the two wrapping forms must succeed for every case.
    WuxStatus strict;
    int wrapped;
    // The unsigned result comes back in an int, so 2147483648 shows as the smallest int.
    int uint;
  };
  // 4294967301 less 2^32 is 5 in both wrapping columns. They part at 2147483647.5: dropping the
  // fraction first leaves 2147483647, while wrapping first gives -2147483648.5, cut to
  // -2147483648. The smallest int is spelt as a subtraction because 2147483648 does not fit an int
  // literal.
  const Case cases[] = {
      {4294967296.0 + 5, WUX_STAT_OUT_OF_RANGE, 5, 5},
      {2147483648.0, WUX_STAT_OUT_OF_RANGE, -2147483647 - 1, -2147483647 - 1},
      {2147483647.5, WUX_STAT_OUT_OF_RANGE, -2147483647 - 1, 2147483647},
      {-4294967295.0, WUX_STAT_OUT_OF_RANGE, 1, 1},
      {-1.9, WUX_STAT_NOT_INTEGRAL, -1, -1},
      {-1, WUX_STAT_OK, -1, -1},
      {NAN, WUX_STAT_NOT_INTEGRAL, 0, 0},
      {HUGE_VAL, WUX_STAT_OUT_OF_RANGE, 0, 0},
      {-HUGE_VAL, WUX_STAT_OUT_OF_RANGE, 0, 0},
      {1.5, WUX_STAT_NOT_INTEGRAL, 1, 1},
      {-2147483648.0, WUX_STAT_OUT_OF_RANGE, -2147483647 - 1, -2147483647 - 1},
      {42, WUX_STAT_OK, 42, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    WuxHValuePtr v = num(c.x);
    int r = 0;
    EXPECT_EQ(v->toInt32(r), c.strict);
    EXPECT_EQ(v->toInt32Wrapped(r), WUX_STAT_OK);
    EXPECT_EQ(r, c.wrapped);
    EXPECT_EQ(v->toUint32(r), WUX_STAT_OK);
    EXPECT_EQ(r, c.uint);
  }
  int r = 0;
  // Where toInt32 answers 1.5 with a plain status, this form leaves a pending error that names the
  // value.
  EXPECT_EQ(num(1.5)->toIntChecked(r), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot convert to an integer: 1.5");
}

TEST_F(ValuesTest, TypeCodes) {
  WuxHValuePtr so(new WuxHStringObject(&vm, WuxMakeStringRep("s")));
  EXPECT_EQ(so->getType(), WUX_TYPE_STRING);
  EXPECT_EQ(vm.nullValue()->getType(), WUX_TYPE_NULL);
  EXPECT_EQ(vm.undefinedValue()->getType(), WUX_TYPE_UNDEFINED);
  EXPECT_EQ(vm.trueValue()->getType(), WUX_TYPE_BOOLEAN);
  WuxHValuePtr o(new WuxHObjectObject(&vm));
  EXPECT_EQ(o->getType(), WUX_TYPE_OBJECT);
  WuxHValuePtr t;
  // A string wrapper has the type code of a string but the type name of an object, so the two
  // calls are not interchangeable.
  so->typeOf(t);
  EXPECT_EQ(t.as<WuxHString>()->text(), "object");
  vm.nullValue()->typeOf(t);
  EXPECT_EQ(t.as<WuxHString>()->text(), "object");
  str("x")->typeOf(t);
  EXPECT_EQ(t.as<WuxHString>()->text(), "string");
}

TEST_F(ValuesTest, NumericConversions) {
  struct Case {
    const char* text;
    WuxStatus strict;
    double value;  // of convertNumber
  };
  // The strict form refuses "Infinity" although convertNumber understands it. For "12abc" and the
  // empty text convertNumber still succeeds and delivers NaN.
  const Case cases[] = {
      {"12", WUX_STAT_OK, 12},
      {"12abc", WUX_STAT_NOT_NUMBER, NAN},
      {"", WUX_STAT_NOT_NUMBER, NAN},
      {"Infinity", WUX_STAT_NOT_NUMBER, HUGE_VAL},
      {"-Infinity", WUX_STAT_NOT_NUMBER, -HUGE_VAL},
      {"1.5e2", WUX_STAT_OK, 150},
      {"-.5", WUX_STAT_OK, -0.5},
      {".", WUX_STAT_NOT_NUMBER, NAN},
      {" 7", WUX_STAT_OK, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WuxHValuePtr v = str(c.text);
    double x = 0;
    EXPECT_EQ(v->toNumber(x), c.strict);
    EXPECT_EQ(v->convertNumber(x), WUX_STAT_OK);
    // NaN equals nothing, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(x));
    } else {
      EXPECT_EQ(x, c.value);
    }
  }
  double x = 0;
  EXPECT_EQ(vm.trueValue()->toNumber(x), WUX_STAT_OK);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(vm.nullValue()->toNumber(x), WUX_STAT_OK);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(vm.undefinedValue()->toNumber(x), WUX_STAT_OK);
  EXPECT_TRUE(std::isnan(x));
  WuxHValuePtr o(new WuxHObjectObject(&vm));
  // For a plain object even the lenient form fails. Both give a status, and toNum is the one that
  // turns the failure into a pending error.
  EXPECT_EQ(o->toNumber(x), WUX_STAT_NOT_NUMBER);
  EXPECT_EQ(o->convertNumber(x), WUX_STAT_NOT_NUMBER);
  EXPECT_EQ(o->toNum(x), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot convert to a number: [object Object]");
}

TEST_F(ValuesTest, StringFormsAndTruth) {
  struct Case {
    double x;
    const char* text;
  };
  // One third shows that nine significant digits are printed.
  const Case cases[] = {{0.1, "0.1"},  {1.0 / 3, "0.333333333"}, {1e21, "1e+21"},          {-0.0, "0"},
                        {NAN, "NaN"},  {HUGE_VAL, "Infinity"},   {-HUGE_VAL, "-Infinity"}, {123456, "123456"},
                        {-2.5, "-2.5"}};
  for (const Case& c : cases) EXPECT_EQ(text(num(c.x)), c.text) << c.x;
  EXPECT_EQ(text(vm.trueValue()), "true");
  EXPECT_EQ(text(vm.nullValue()), "null");
  EXPECT_EQ(text(vm.undefinedValue()), "undefined");

  EXPECT_FALSE(str("")->isTrue());
  EXPECT_TRUE(str("0")->isTrue());
  EXPECT_FALSE(num(0)->isTrue());
  EXPECT_FALSE(num(NAN)->isTrue());
  // Wrappers take the truth of what they hold, so these two are false, whereas in ECMAScript every
  // object is true.
  EXPECT_FALSE(WuxHValuePtr(new WuxHBooleanObject(&vm, 0))->isTrue());
  EXPECT_FALSE(WuxHValuePtr(new WuxHStringObject(&vm, WuxMakeStringRep("")))->isTrue());
  EXPECT_TRUE(WuxHValuePtr(new WuxHObjectObject(&vm))->isTrue());
  EXPECT_FALSE(vm.nullValue()->isTrue());
}

TEST_F(ValuesTest, Sameness) {
  // As doubles, 0.1 + 0.2 is 0.30000000000000004, so isSame has to tolerate a tiny difference that
  // == would not.
  EXPECT_TRUE(num(0.1 + 0.2)->isSame(num(0.3).val()));
  EXPECT_TRUE(str("ab")->isSame(str("ab").val()));
  EXPECT_FALSE(str("1")->isSame(num(1).val()));
  EXPECT_TRUE(vm.undefinedValue()->isSame(vm.undefinedValue().val()));
  EXPECT_FALSE(vm.trueValue()->isSame(vm.falseValue().val()));
}

TEST_F(ValuesTest, PrimitiveMembers) {
  // Stores on strings, numbers and booleans succeed and keep nothing.
  for (WuxHValuePtr v : {str("s"), num(3), vm.trueValue()}) {
    EXPECT_EQ(v->putNamedProperty(sym("foo"), num(1)), WUX_STAT_OK);
    WuxHValuePtr r;
    EXPECT_EQ(v->getNamedProperty(sym("foo"), r), WUX_STAT_NOT_FOUND);
  }
  // Null and undefined raise an error where the other primitives quietly drop the store.
  EXPECT_EQ(vm.nullValue()->putNamedProperty(sym("foo"), num(1)), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot add properties to this value: null");
  EXPECT_EQ(vm.undefinedValue()->putNamedProperty(sym("foo"), num(1)), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot add properties to this value: undefined");

  WuxHValuePtr s = str("hello");
  WuxHValuePtr r;
  EXPECT_EQ(s->getNamedProperty(vm.lengthSymbol(), r), WUX_STAT_OK);
  EXPECT_EQ(text(r), "5");
  EXPECT_EQ(s->getItem(num(0).val(), r), WUX_STAT_NOT_FOUND);  // no indexed characters
  EXPECT_EQ(s->setNamedProperty(vm.lengthSymbol(), num(1)), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot set the 'length' property: hello");
  EXPECT_EQ(s->deleteNamedProperty(vm.lengthSymbol()), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "cannot delete the 'length' property: hello");
  EXPECT_EQ(vm.undefinedValue()->call(vm.undefinedValue(), 0, nullptr, r), WUX_STAT_ERROR);
  EXPECT_EQ(pendingText(), "not a function: undefined");
}

TEST_F(ValuesTest, SymbolsAreInterned) {
  WuxHValuePtr a, b;
  vm.makeSymbol("x", a);
  vm.makeSymbol("x", b);
  EXPECT_EQ(a.get(), b.get());
  int entries = vm.getSymbolTable().entryCount();
  // Both handles hold the same symbol, so both must go before its entry leaves the table: the
  // table does not keep a symbol alive.
  a.clear();
  b.clear();
  EXPECT_EQ(vm.getSymbolTable().entryCount(), entries - 1);
  // Many symbols make the table grow; every one is still found.
  std::vector<WuxHValuePtr> all;
  for (int i = 0; i < 5000; ++i) {
    WuxHValuePtr s;
    vm.makeSymbol(("name" + std::to_string(i)).c_str(), s);
    // Without this handle each symbol would leave the table at the end of its turn, and the table
    // would have no reason to grow.
    all.push_back(s);
  }
  EXPECT_GT(vm.getSymbolTable().bucketCount(), 503);
  EXPECT_NE(vm.getSymbolTable().bucketCount() % 3, 0);
  for (int i = 0; i < 5000; ++i) {
    WuxHValuePtr s;
    vm.makeSymbol(("name" + std::to_string(i)).c_str(), s);
    // The same address shows that growth kept the old entry and the lookup did not make a second
    // symbol.
    EXPECT_EQ(s.get(), all[i].get());
  }
}

TEST_F(ValuesTest, StringRepresentations) {
  WuxStrRef abc = WuxMakeStringRep("abc"), abd = WuxMakeStringRep("abd"), ab = WuxMakeStringRep("ab");
  EXPECT_LT(abc->compare(*abd), 0);
  EXPECT_EQ(ab->compare(*abc), -1);
  EXPECT_EQ(abc->compare(*WuxMakeStringRep("abc")), 0);
  WuxStrRef hay = WuxMakeStringRep("abcabc");
  // "bc" starts at 1 and 4, so a search from 2 finds 4. An empty text is found where the search
  // starts. Backwards, -1 means from the end, and from 3 the nearest start is 1.
  EXPECT_EQ(hay->indexOf(*WuxMakeStringRep("bc"), 0), 1);
  EXPECT_EQ(hay->indexOf(*WuxMakeStringRep("bc"), 2), 4);
  EXPECT_EQ(hay->indexOf(*WuxMakeStringRep(""), 3), 3);
  EXPECT_EQ(hay->indexOf(*WuxMakeStringRep("x"), 0), -1);
  EXPECT_EQ(hay->lastIndexOf(*WuxMakeStringRep("bc"), -1), 4);
  EXPECT_EQ(hay->lastIndexOf(*WuxMakeStringRep("bc"), 3), 1);
  EXPECT_EQ(hay->substring(1, 3)->str(), "bc");
  EXPECT_EQ(hay->substringFrom(4)->str(), "bc");
  EXPECT_EQ(abc->concat(*abd)->str(), "abcabd");
  EXPECT_EQ(WuxMakeStringRep("MiXed")->toUpperCase()->str(), "MIXED");
  EXPECT_EQ(WuxMakeStringRep("MiXed")->toLowerCase()->str(), "mixed");
  // A wide text joined with a single-byte one works on 16-bit characters.
  const char16_t wide[] = {0x263A, 'x'};
  // The length is passed because the array has no terminating zero.
  WuxStrRef w = WuxMakeStringRep(wide, 2);
  EXPECT_TRUE(w->isWide());
  EXPECT_EQ(w->length(), 2);
  // Three characters come before the wide ones, so 0x263A lands at index 3 and x at 4.
  WuxStrRef joined = abc->concat(*w);
  EXPECT_EQ(joined->length(), 5);
  EXPECT_EQ(joined->charAt(3), 0x263A);
  EXPECT_EQ(joined->indexOf(*WuxMakeStringRep("x"), 0), 4);
  EXPECT_EQ(WuxMakeCharRep(300)->charAt(0), 300);
  EXPECT_EQ(WuxConcat(abc, ab, abd)->str(), "abcababd");
  EXPECT_FALSE(WuxMakeCharRep(65)->isWide());
}

TEST_F(ValuesTest, DestroyedMachineIsReportedBySurvivors) {
  testing::internal::CaptureStderr();
  {
    auto doomed = std::make_unique<WuxVM>();
    WuxHValuePtr survivor;
    // 0.25 is not a shared number, so the handle alone can keep it beyond the machine.
    doomed->makeNumber(0.25, survivor);
    WuxHValuePtr object(new WuxHObjectObject(doomed.get()));
    WuxHValuePtr key;
    doomed->makeSymbol("k", key);
    object->putNamedProperty(key.as<WuxHSymbol>(), survivor);
    key.clear();
    doomed.reset();
    EXPECT_EQ(survivor.get()->getVM(), nullptr);
  }
  // The capture ends after the block, so it also covers the release of the number and the object,
  // which happens once the machine is gone.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("The following WuxHxxx object is trying to access a deleted virtual machine:"), std::string::npos);
  EXPECT_NE(err.find("class=WuxHNumber"), std::string::npos);
}

TEST_F(ValuesTest, PrintShowsClassCountAndValue) {
  std::ostringstream out;
  // The count of 1 holds because 2.5 is not shared and the temporary is its only handle. The
  // address differs between runs and is left unchecked.
  num(2.5).get()->print(out, false);
  EXPECT_NE(out.str().find("<class=WuxHNumber, address="), std::string::npos);
  EXPECT_NE(out.str().find(", refcount=1, value=2.5>"), std::string::npos);
}

}  // namespace
