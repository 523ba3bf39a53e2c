/*
 * Exercises the machine's property objects directly through their C++ interface, without running a
 * script. A lookup on an object falls back to its prototype, a variable set maps names to fixed
 * slots, and environments and the this object put such a set in front of the global object. The
 * fixture drains iterators into plain vectors, so enumeration can be compared by name, count and
 * order. Where a step provokes a runtime error, the exception stays pending on the machine and the
 * test disposes of it before going on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "script_support.h"

namespace {

class ObjectsTest : public ValueMakingTest {
protected:
  // Every name an iterator yields, in order.
  std::vector<std::string> names(const WuxHValuePtr& iterator) {
    // Consumes the iterator: the loop ends at the first status other than WUX_STAT_OK. The items
    // are cast to WuxHString unchecked, so this fits iterators that yield strings.
    std::vector<std::string> out;
    WuxHValuePtr item;
    while (iterator.as<WuxHPropIterator>()->next(item) == WUX_STAT_OK) out.push_back(item.as<WuxHString>()->text());
    return out;
  }
  std::vector<std::string> members(const WuxHValuePtr& value) {
    WuxHValuePtr it;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(value->getPropertyIterator(it), WUX_STAT_OK);
    return names(it);
  }
};

TEST_F(ObjectsTest, PrototypeDelegationAndHiding) {
  WuxHValuePtr fn = str("prototype's toString");
  vm.prototypeRef(WuxVM::P_OBJECT)->val()->putNamedProperty(sym("greet"), fn);
  WuxHValuePtr o(new WuxHObjectObject(&vm));
  WuxHValuePtr r;
  ASSERT_EQ(o->getNamedProperty(sym("greet"), r), WUX_STAT_OK);
  // Comparing pointers shows that the very object stored on the prototype comes back, not one with
  // equal text.
  EXPECT_EQ(r.get(), fn.get());
  // Assignment acts on own members only; creation hides the prototype's member.
  EXPECT_EQ(o->setNamedProperty(sym("greet"), str("x")), WUX_STAT_NOT_FOUND);
  EXPECT_EQ(o->putNamedProperty(sym("greet"), str("own")), WUX_STAT_OK);
  o->getNamedProperty(sym("greet"), r);
  EXPECT_EQ(r.as<WuxHString>()->text(), "own");
  EXPECT_EQ(o->deleteNamedProperty(sym("greet")), WUX_STAT_OK);
  o->getNamedProperty(sym("greet"), r);
  EXPECT_EQ(r.get(), fn.get());
  // The own "greet" is already gone, and deletion does not reach the prototype's, so there is
  // nothing left to delete.
  EXPECT_EQ(o->deleteNamedProperty(sym("greet")), WUX_STAT_NOT_FOUND);
  // Item operations go through the string form of the key.
  WuxHValuePtr key;
  vm.makeNumber(12, key);
  // Unlike setNamedProperty above, setItem creates the member when it is absent: the number 12
  // becomes a new property named "12".
  EXPECT_EQ(o->setItem(key.val(), str("twelve")), WUX_STAT_OK);
  ASSERT_EQ(o->getNamedProperty(sym("12"), r), WUX_STAT_OK);
  EXPECT_EQ(r.as<WuxHString>()->text(), "twelve");
  EXPECT_EQ(o->deleteItem(key.val()), WUX_STAT_OK);
  EXPECT_EQ(o->getItem(key.val(), r), WUX_STAT_NOT_FOUND);
}

TEST_F(ObjectsTest, EnumerationYieldsShadowedNamesOnce) {
  WuxHValuePtr proto(new WuxHSymbolMap(&vm, 0, 1));
  proto->putNamedProperty(sym("a"), vm.trueValue());
  proto->putNamedProperty(sym("b"), vm.trueValue());
  WuxHValuePtr o(new WuxHUserObject(&vm, proto));
  o->putNamedProperty(sym("a"), vm.falseValue());
  o->putNamedProperty(sym("c"), vm.falseValue());
  std::vector<std::string> got = members(o);
  // A multiset keeps duplicates, so an "a" yielded by both the object and its prototype would fail
  // here. It also ignores the order of "a" and "c", which follows the addresses of their symbols
  // and not their text.
  std::multiset<std::string> bag(got.begin(), got.end());
  EXPECT_EQ(bag, (std::multiset<std::string>{"a", "b", "c"}));
  EXPECT_EQ(got.back(), "b");  // own names first

  // A string enumerates "length" and its prototype's names; null nothing.
  *vm.prototypeRef(WuxVM::P_STRING) = new WuxHSymbolMap(&vm, 0, 1);
  // The new map has replaced the whole string prototype, which leaves "charAt" as the one
  // inherited name and makes the expected lists exact.
  vm.prototypeRef(WuxVM::P_STRING)->val()->putNamedProperty(sym("charAt"), vm.trueValue());
  EXPECT_EQ(members(str("s")), (std::vector<std::string>{"length", "charAt"}));
  EXPECT_TRUE(members(vm.nullValue()).empty());
  WuxHValuePtr so(new WuxHStringObject(&vm, WuxMakeStringRep("s")));
  so->putNamedProperty(sym("length"), vm.trueValue());
  EXPECT_NE(vm.getPendingException(), nullptr);  // "length" of a string object cannot be set
  vm.disposePendingException();
  so->putNamedProperty(sym("own"), vm.trueValue());
  // Unlike the plain string above, a string object does not list "length"; its own members come
  // first, then the prototype's.
  EXPECT_EQ(members(so), (std::vector<std::string>{"own", "charAt"}));
}

TEST_F(ObjectsTest, SymbolMapCopiesAreIndependent) {
  WuxHValuePtr a(new WuxHSymbolMap(&vm, 0, 1.3));
  a->putNamedProperty(sym("x"), vm.smallInteger(1));
  // The copy takes over the entries with their values. Changing "x" or adding "y" in b must leave
  // a with "x" as 1 and no "y".
  WuxHValuePtr b(new WuxHSymbolMap(*a.as<WuxHSymbolMap>()));
  b->putNamedProperty(sym("x"), vm.smallInteger(2));
  b->putNamedProperty(sym("y"), vm.smallInteger(3));
  WuxHValuePtr r;
  a->getNamedProperty(sym("x"), r);
  EXPECT_EQ(r.get(), vm.smallInteger(1).get());
  EXPECT_EQ(a->getNamedProperty(sym("y"), r), WUX_STAT_NOT_FOUND);
  // getIndex returns the number stored under the name, not its place in the table: b has two
  // entries, yet "y" gives 3. An absent name gives -1.
  EXPECT_EQ(b.as<WuxHSymbolMap>()->getIndex(sym("y")), 3);
  EXPECT_EQ(b.as<WuxHSymbolMap>()->getIndex(sym("z")), -1);
}

TEST_F(ObjectsTest, EntryTableGrowth) {
  struct Case {
    int capacity;
    double growth;
    std::vector<int> capacities;  // after each insertion
  };
  // A full table grows to capacity * growth + 1. From 1 with growth 2, the second insertion gives
  // 3, the third still fits, and the fourth gives 7. The + 1 lets a table of capacity 0 grow at
  // all.
  const Case cases[] = {{0, 1, {1, 2, 3, 4}}, {1, 2, {1, 3, 3, 7}}};
  for (const Case& c : cases) {
    WuxSymbolEntryTable t(&vm, c.capacity, c.growth);
    std::vector<int> got;
    for (size_t i = 0; i < c.capacities.size(); ++i) {
      t.insert(sym(("k" + std::to_string(i)).c_str()));
      got.push_back(t.capacity());
    }
    EXPECT_EQ(got, c.capacities);
  }
  WuxSymbolEntryTable t(&vm, 50, 1.3);
  for (int i = 0; i < 51; ++i) t.insert(sym(("e" + std::to_string(i)).c_str()));
  // The 51st insertion finds all 50 places taken: 50 * 1.3 + 1 = 66.
  EXPECT_EQ(t.capacity(), 66);
  // Entries stay sorted and findable; removing an absent key changes nothing.
  for (int i = 0; i < 51; ++i) EXPECT_GE(t.find(sym(("e" + std::to_string(i)).c_str())), 0);
  EXPECT_EQ(t.remove(sym("absent")), 0);
  EXPECT_EQ(t.size(), 51);
  EXPECT_EQ(t.remove(sym("e7")), 1);
  EXPECT_EQ(t.find(sym("e7")), -1);
  // The order is that of the key addresses, so "e10" may stand before or after "e2". Strictly
  // rising addresses also prove that no key is there twice.
  for (int i = 1; i < t.size(); ++i) EXPECT_LT(t[i - 1].key.get(), t[i].key.get());
  // The table's memory is accounted with the machine.
  long long before = vm.getBytesInUse();
  { WuxSymbolEntryTable big(&vm, 100, 1); }
  // The braces end the life of the big table, so its room for 100 entries must have been given
  // back by now.
  EXPECT_EQ(vm.getBytesInUse(), before);
}

TEST_F(ObjectsTest, VariableSetsAndEnvironments) {
  // Maps each variable name to its slot number: "this" to 0 and "x" to 1, hence the 2 slots of the
  // set built from it.
  WuxHValuePtr namesMap(new WuxHSymbolMap(&vm, 0, 1));
  WuxHValuePtr one;
  vm.makeNumber(1, one);
  namesMap->putNamedProperty(sym("this"), vm.smallInteger(0));
  namesMap->putNamedProperty(sym("x"), one);
  WuxHValuePtr set(new WuxHExtensibleVarSet(&vm, namesMap, 2));
  WuxHValuePtr r;
  ASSERT_EQ(set->getNamedProperty(sym("x"), r), WUX_STAT_OK);
  EXPECT_EQ(r.get(), vm.undefinedValue().get());
  EXPECT_EQ(set->putNamedProperty(sym("x"), vm.trueValue()), WUX_STAT_OK);
  // The names of a set are fixed by its map, so putting an unknown one is an error, where a plain
  // object would create the member.
  EXPECT_EQ(set->putNamedProperty(sym("y"), vm.trueValue()), WUX_STAT_ERROR);
  EXPECT_EQ(static_cast<WuxRuntimeError*>(vm.getPendingException())->toText(), "cannot create a local variable");
  vm.disposePendingException();
  EXPECT_EQ(set->deleteNamedProperty(sym("x")), WUX_STAT_ERROR);
  EXPECT_EQ(static_cast<WuxRuntimeError*>(vm.getPendingException())->toText(), "cannot delete a local variable");
  vm.disposePendingException();
  EXPECT_EQ(set->deleteNamedProperty(sym("nothing")), WUX_STAT_NOT_FOUND);

  // A grown set keeps its values and gives the new slots undefined.
  WuxHValuePtr more(new WuxHSymbolMap(*namesMap.as<WuxHSymbolMap>()));
  WuxHValuePtr two;
  vm.makeNumber(2, two);
  more->putNamedProperty(sym("z"), two);
  // The new map must keep the old slot numbers, since the values stay in their slots: "x" is still
  // 1, and "z" takes the added slot 2.
  set.as<WuxHExtensibleVarSet>()->addVariable(more);
  EXPECT_EQ(set.as<WuxHVarSet>()->count(), 3);
  set->getNamedProperty(sym("x"), r);
  EXPECT_EQ(r.get(), vm.trueValue().get());
  set->getNamedProperty(sym("z"), r);
  EXPECT_EQ(r.get(), vm.undefinedValue().get());

  // The chain: the variable set first, then the global object.
  vm.getGlobalObject()->putNamedProperty(sym("g"), vm.falseValue());
  WuxHValuePtr env(new WuxHVarSetEnvironment(&vm, set, set.as<WuxHVarSet>()->values(), vm.getGlobalEnvironment()));
  EXPECT_EQ(WuxHEnvironment::lookupChain(env.as<WuxHEnvironment>(), sym("x"), r), WUX_STAT_OK);
  EXPECT_EQ(r.get(), vm.trueValue().get());
  EXPECT_EQ(WuxHEnvironment::lookupChain(env.as<WuxHEnvironment>(), sym("g"), r), WUX_STAT_OK);
  EXPECT_EQ(r.get(), vm.falseValue().get());
  EXPECT_EQ(WuxHEnvironment::lookupChain(env.as<WuxHEnvironment>(), sym("nowhere"), r), WUX_STAT_NOT_FOUND);
  // The this reference is the first slot of the set, the one the map assigns to "this".
  EXPECT_EQ(env.as<WuxHEnvironment>()->getThisRef(), set.as<WuxHVarSet>()->values());

  // The this object of a program: its variables in front of the global object.
  WuxHValuePtr self(new WuxHThisObject(&vm, vm.getGlobalObject(), set));
  // A name the variable set knows is written there; an unknown one, such as "newGlobal" below, is
  // created on the global object.
  EXPECT_EQ(self->putNamedProperty(sym("x"), vm.nullValue()), WUX_STAT_OK);
  set->getNamedProperty(sym("x"), r);
  EXPECT_EQ(r.get(), vm.nullValue().get());
  EXPECT_EQ(self->putNamedProperty(sym("newGlobal"), vm.nullValue()), WUX_STAT_OK);
  EXPECT_EQ(vm.getGlobalObject()->getNamedProperty(sym("newGlobal"), r), WUX_STAT_OK);
  std::vector<std::string> all = members(self);
  EXPECT_EQ(std::count(all.begin(), all.end(), "x"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "g"), 1);
}

TEST_F(ObjectsTest, ComposedAndUniqueIterators) {
  // Builds an iterator over the given strings. The array is filled first and then moved into the
  // iterator, which owns it from there on.
  auto arrayIterator = [&](std::vector<const char*> items) {
    auto a = std::make_unique<WuxHValuePtrArray>(static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) vm.makeString(items[i], (*a)[static_cast<int>(i)]);
    return WuxHValuePtr(new WuxHValueArrayIterator(&vm, std::move(a)));
  };
  // An empty first part must lead straight on to the second instead of ending the iteration.
  WuxHValuePtr c(new WuxHComposedIterator(&vm, arrayIterator({}), arrayIterator({"p", "q"})));
  EXPECT_EQ(names(c), (std::vector<std::string>{"p", "q"}));
  WuxHValuePtr empty(new WuxHComposedIterator(&vm, arrayIterator({}), arrayIterator({})));
  WuxHValuePtr item;
  EXPECT_EQ(empty.as<WuxHPropIterator>()->next(item), WUX_STAT_NOT_FOUND);
  // Asking again after the end must give the same answer, not start over or fail.
  EXPECT_EQ(empty.as<WuxHPropIterator>()->next(item), WUX_STAT_NOT_FOUND);
  WuxHValuePtr u(new WuxHUniqueStringIterator(&vm, arrayIterator({"a", "b", "a"})));
  EXPECT_EQ(names(u), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(u.as<WuxHPropIterator>()->next(item), WUX_STAT_NOT_FOUND);
}

}  // namespace
