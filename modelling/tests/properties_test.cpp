/*
 * Exercises named properties, the sets that hold them, and the ways an environment or an
 * extensible object stores them. Sets share properties by use count: adding raises it, removing or
 * deleting the set lowers it, and a property dies when its last set lets go. Most tests build
 * objects on a counting allocator and check at the end that everything came back with the right
 * size. The environment tests compare memory usage instead where text is stored. Refused
 * operations are checked both for their exception and for leaving sets, counts and values as they
 * were.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/properties.h"
#include "modelling_test_support.h"

namespace {

// Lives as long as the program, so a test that reads it sets it to zero first.
int intPropertyDeletions = 0;

// An integer property that counts its deletions.
class CountedIntProperty : public KivNamedIntPropertyI {
public:
  using KivNamedIntPropertyI::KivNamedIntPropertyI;
  ~CountedIntProperty() override { ++intPropertyDeletions; }
};

template <class E>
std::string propertiesPrinted(const E& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

// Follows the next links from the head and copies each name, so the result stays valid after the
// set is deleted.
std::vector<std::string> namesFromHead(const KivNamedPropertySetI& set) {
  std::vector<std::string> names;
  for (auto* e = set.getHead(); e != nullptr; e = e->next) names.push_back(e->property->getName());
  return names;
}

// Properties and sets on a heap allocator that checks every size given back.
class PropertySetTest : public ::testing::Test {
protected:
  // Each test has to delete its sets and end its unfiled properties itself; anything forgotten
  // shows up here.
  void TearDown() override {
    EXPECT_EQ(alloc.outstanding(), 0u);
    EXPECT_EQ(alloc.badFrees, 0);
  }
  KivNamedPropertySetI* newSet() { return new (&alloc) KivNamedPropertySetI(&alloc); }
  // The new property has a use count of 0. It must either be added to a set, which then takes care
  // of it, or be released with end().
  KivNamedIntPropertyI* newInt(const char* name, KivInt v) {
    return new (&alloc) KivNamedIntPropertyI(&alloc, name, v);
  }
  CountingAllocator alloc;
};

class EnvPropertyTest : public ::testing::Test {
protected:
  // Also releases the properties still held by the environment, so tests need not end those.
  void TearDown() override { env.end(); }
  KivEnvI* impl() const { return env.getImpl(); }
  KivEnv env;
};

// An extensible object of the tests.
class Extensible : public KivExtensibleRttiMemoryManagerObjectI {
public:
  using KivExtensibleRttiMemoryManagerObjectI::KivExtensibleRttiMemoryManagerObjectI;
  const char* getClassName() const override { return "Extensible"; }
};

}  // namespace

TEST_F(PropertySetTest, WalkFromHeadMeetsNewestFirst) {
  KivNamedPropertySetI* set = newSet();
  set->add(newInt("a", 1));
  set->add(newInt("b", 2));
  set->add(newInt("c", 3));
  EXPECT_EQ(namesFromHead(*set), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(set->getHead()->prev, nullptr);
  // The list is doubly linked, so the back link is checked along with the forward one.
  EXPECT_EQ(set->getHead()->next->prev, set->getHead());
  set->remove("b");
  EXPECT_EQ(namesFromHead(*set), (std::vector<std::string>{"c", "a"}));
  // With b taken out of c, b, a, the back link of a must skip to c.
  EXPECT_EQ(set->getHead()->next->prev, set->getHead());
  delete set;
}

TEST_F(PropertySetTest, PropertyInTwoSetsDiesWithTheLastOne) {
  intPropertyDeletions = 0;
  KivNamedPropertySetI* s1 = newSet();
  KivNamedPropertySetI* s2 = newSet();
  auto* p = new (&alloc) CountedIntProperty(&alloc, "shared", 7);
  s1->add(p);
  s2->add(p);
  EXPECT_EQ(p->getUseCount(), 2);
  // Lowers the count from 2 to 1 and deletes nothing. The removal by name from s2 then brings it
  // to 0, and the property is deleted.
  s1->remove(p);
  EXPECT_EQ(intPropertyDeletions, 0);
  EXPECT_EQ(p->getUseCount(), 1);
  s2->remove("shared");
  EXPECT_EQ(intPropertyDeletions, 1);
  // A set's destructor releases what it holds.
  auto* q = new (&alloc) CountedIntProperty(&alloc, "q", 1);
  s1->add(q);
  // q is held by s1 alone, so it goes with the set and the counter reaches 2.
  delete s1;
  EXPECT_EQ(intPropertyDeletions, 2);
  delete s2;
}

TEST_F(PropertySetTest, FindComparesBytesAndIgnoresNull) {
  KivNamedPropertySetI* set = newSet();
  auto* p = newInt("weight", 3);
  set->add(p);
  std::string other = "weight";
  // Makes sure the two equal texts lie at different addresses, so that the lookup below cannot
  // succeed by comparing pointers.
  ASSERT_NE(other.c_str(), p->getName());
  EXPECT_EQ(set->find(other.c_str())->property, p);
  EXPECT_EQ(set->get(p->getName()), p);
  EXPECT_EQ(set->find(nullptr), nullptr);
  // One letter short and one letter too long: a comparison that stopped at the shorter text would
  // accept both.
  EXPECT_EQ(set->getIfPresent("weigh"), nullptr);
  EXPECT_EQ(set->getIfPresent("weights"), nullptr);
  try {
    // get raises for an absent name, where find and getIfPresent return null.
    set->get("missing");
    FAIL() << "no exception";
  } catch (const KivNamedPropertySet::NotPresent& e) {
    EXPECT_STREQ(e.getMessage(), "missing");
    EXPECT_EQ(propertiesPrinted(e), "Named property <missing> not present");
  }
  delete set;
}

TEST_F(PropertySetTest, RefusedAdditionsLeaveEverythingUnchanged) {
  KivNamedPropertySetI* set = newSet();
  auto* first = newInt("n", 1);
  set->add(first);
  // Same name but a different object, so it is the name that must be unique within a set.
  auto* twin = newInt("n", 2);
  try {
    set->add(twin);
    FAIL() << "no exception";
  } catch (const KivNamedPropertySet::AlreadyPresent& e) {
    EXPECT_STREQ(e.getMessage(), "n");
    EXPECT_EQ(propertiesPrinted(e), "Named property <n> already present");
  }
  // A count raised before the refusal would leave twin looking held, and the end() below would be
  // refused.
  EXPECT_EQ(twin->getUseCount(), 0);
  EXPECT_EQ(first->getUseCount(), 1);

  CountingAllocator otherAlloc;
  // Made on a different allocator from the set's. A set accepts properties of its own allocator,
  // since it may have to delete them.
  auto* foreign = new (&otherAlloc) KivNamedIntPropertyI(&otherAlloc, "f", 1);
  try {
    set->add(foreign);
    FAIL() << "no exception";
  } catch (const KivEnvironmentMismatch& e) {
    EXPECT_STREQ(e.getMessage(), "Environment mismatch");
  }
  EXPECT_EQ(foreign->getUseCount(), 0);
  EXPECT_EQ(namesFromHead(*set), (std::vector<std::string>{"n"}));
  EXPECT_THROW(set->add(nullptr), KivWrongUsage);
  foreign->end();
  // TearDown checks the fixture's allocator, so the second one is checked here.
  EXPECT_EQ(otherAlloc.outstanding(), 0u);
  twin->end();
  delete set;
}

TEST_F(PropertySetTest, RemovingAnAbsentPropertyShowsItsAddress) {
  KivNamedPropertySetI* set = newSet();
  auto* outsider = newInt("o", 1);
  std::ostringstream address;
  // Streamed the same way as in the exception, because the text of a pointer depends on the
  // platform.
  address << static_cast<const void*>(outsider);
  try {
    // Removal by pointer reports the address, although the property has a name; removal by name
    // reports the name.
    set->remove(outsider);
    FAIL() << "no exception";
  } catch (const KivNamedPropertySet::NotPresent& e) {
    EXPECT_EQ(e.getProperty(), outsider);
    EXPECT_EQ(propertiesPrinted(e), "Named property <" + address.str() + "> not present");
  }
  EXPECT_THROW(set->remove("o"), KivNamedPropertySet::NotPresent);
  outsider->end();
  delete set;
}

TEST_F(PropertySetTest, DeletionWhileHeldIsRefused) {
  KivNamedPropertySetI* set = newSet();
  KivNamedIntProperty handle(KivMemoryManager(&alloc), "held", 4);
  set->add(handle.getImpl());
  try {
    // The set still holds the property, so deleting it here would leave a dangling entry. The
    // refusal keeps the handle filled and the set intact.
    handle.end();
    FAIL() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Dangerous deletion of named property");
  }
  EXPECT_FALSE(handle.isEmpty());
  EXPECT_EQ(set->get("held"), handle.getImpl());
  // The set was the last holder, so the handle now points to a deleted property and must not be
  // used again.
  delete set;  // releases and deletes it
}

TEST_F(PropertySetTest, DisplayOfEachClass) {
  int object = 0;
  KivNamedIntPropertyI* i = newInt("n", 5);
  auto* x = new (&alloc) KivNamedNumPropertyI(&alloc, "x", 2.5);
  auto* a = new (&alloc) KivNamedAnyPropertyI(&alloc, "p", &object);
  auto* pre = new (&alloc) KivPreNamedPropertyI(&alloc, "bare");
  std::ostringstream pointer;
  pointer << static_cast<void*>(&object);
  // The value follows the name in brackets after a space; a class without a value shows its name
  // alone.
  EXPECT_EQ(displayed(i), "n (5)");
  EXPECT_EQ(displayed(x), "x (2.5)");
  EXPECT_EQ(displayed(a), "p (" + pointer.str() + ")");
  EXPECT_EQ(displayed(pre), "bare");
  // None of these was added to a set, so each is released by hand. The list's type is spelled out
  // because its elements are pointers to different classes.
  for (KivNamedPropertyI* p : std::initializer_list<KivNamedPropertyI*>{i, x, a, pre}) p->end();
}

TEST_F(PropertySetTest, RunTimeTypesAndSizes) {
  auto* pre = new (&alloc) KivPreNamedPropertyI(&alloc, "bare");
  EXPECT_STREQ(pre->getClassName(), "KivPreNamedPropertyI");
  EXPECT_EQ(pre->getParentTypeInfo(), KivNamedPropertyI::GetTypeInfo());
  KivNamedIntPropertyI* i = newInt("n", 5);
  EXPECT_TRUE(i->isType(KivPreNamedPropertyI::GetTypeInfo()));
  EXPECT_TRUE(i->isType(KivRttiMemoryManagerObjectI::GetTypeInfo()));
  // Int and number properties are siblings: they share ancestors, but neither counts as the other.
  EXPECT_FALSE(i->isType(KivNamedNumPropertyI::GetTypeInfo()));
  // Pins the layout for 8-byte pointers: 32 bytes for the common part and 8 more for the value in
  // each class below.
  EXPECT_EQ(sizeof(KivPreNamedPropertyI), 32u);
  EXPECT_EQ(sizeof(KivNamedIntPropertyI), 40u);
  EXPECT_EQ(sizeof(KivNamedNumPropertyI), 40u);
  EXPECT_EQ(sizeof(KivNamedStringPropertyI), 40u);
  EXPECT_EQ(sizeof(KivNamedAnyPropertyI), 40u);
  i->end();
  pre->end();
}

TEST_F(PropertySetTest, CloningCopiesClassNameAndValue) {
  // Receives the clones and is kept apart from the fixture's allocator, so the final check shows
  // that each clone was built on it and given back to it.
  CountingAllocator target;
  {
    KivNamedIntPropertyI* i = newInt("n", 5);
    KivNamedPropertyI* c = i->makeClone(&target);
    // An assertion, because the cast below relies on the clone having exactly this class.
    ASSERT_EQ(c->getTypeInfo(), KivNamedIntPropertyI::GetTypeInfo());
    EXPECT_STREQ(c->getName(), "n");
    EXPECT_EQ(static_cast<KivNamedIntPropertyI*>(c)->getValue(), 5);
    EXPECT_EQ(c->getMemoryManagerImpl(), &target);
    c->end();
    i->end();
  }
  {
    int object = 0;
    auto* a = new (&alloc) KivNamedAnyPropertyI(&alloc, "p", &object);
    auto* c = static_cast<KivNamedAnyPropertyI*>(a->makeClone(&target));
    // The pointer is copied, not the object behind it: both properties refer to the same int.
    EXPECT_EQ(c->getValue(), &object);
    c->end();
    a->end();
    auto* x = new (&alloc) KivNamedNumPropertyI(&alloc, "x", -1.25);
    auto* cx = static_cast<KivNamedNumPropertyI*>(x->makeClone(&target));
    // -1.25 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(cx->getValue(), -1.25);
    cx->end();
    x->end();
  }
  auto* pre = new (&alloc) KivPreNamedPropertyI(&alloc, "bare");
  try {
    // This class defines no cloning of its own, so the inherited version raises. The original is
    // untouched and still has to be ended.
    pre->makeClone(&target);
    FAIL() << "no exception";
  } catch (const KivNamedPropertyI::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "Cloning of KivNamedProperty forbidden - makeClone(KivEnv) has not been defined");
  }
  pre->end();
  EXPECT_EQ(target.outstanding(), 0u);
  EXPECT_EQ(target.badFrees, 0);
}

TEST_F(PropertySetTest, StringPropertyNeedsAnEnvironment) {
  try {
    // Storing a text needs an environment, and a bare allocator is not one. The constructor
    // throws, and TearDown checks that the half-built property left no memory behind.
    KivNamedStringProperty s(KivMemoryManager(&alloc), "s", "text");
    FAIL() << "no exception";
  } catch (const KivEnv::IncompatibleMemoryManagerException& e) {
    EXPECT_STREQ(e.getMessage(), "Incompatible memory manager");
  }
  // Without a text nothing has to be stored.
  KivNamedStringProperty empty(KivMemoryManager(&alloc), "s", nullptr);
  EXPECT_EQ(empty.getValue(), nullptr);
  // A string property shows no space before the bracket, unlike the other classes, and a null text
  // leaves the brackets empty.
  EXPECT_EQ(displayed(empty.getImpl()), "s()");
  empty.end();
}

TEST_F(EnvPropertyTest, StringPropertiesCopyTheirText) {
  impl()->intern("s");  // names are interned symbols, which stay with the environment
  // Taken after the name is interned; otherwise the symbol, which outlives the property, would
  // count as a leak at the end.
  KivInt before = impl()->getMemoryUsage();
  char buffer[] = "x";
  KivNamedStringProperty s(env.getMemoryManager(), "s", buffer);
  // Changes the caller's buffer; the property must go on showing the text it copied.
  buffer[0] = 'y';
  EXPECT_STREQ(s.getValue(), "x");
  EXPECT_EQ(displayed(s.getImpl()), "s(x)");
  s.setValue("longer text");
  EXPECT_STREQ(s.getValue(), "longer text");
  // The clone gets a text of its own, so clearing the one in s afterwards does not reach it.
  KivNamedPropertyI* clone = s.getImpl()->makeClone(impl()->getAllocator());
  s.setValue(nullptr);
  EXPECT_EQ(s.getValue(), nullptr);
  EXPECT_STREQ(static_cast<KivNamedStringPropertyI*>(clone)->getValue(), "longer text");
  clone->end();
  s.end();
  EXPECT_TRUE(s.isEmpty());
  // Each replaced or cleared text must have been given back for the two figures to agree.
  EXPECT_EQ(impl()->getMemoryUsage(), before);
}

TEST_F(EnvPropertyTest, EnvironmentWithoutPropertiesAnswersNotPresent) {
  EXPECT_FALSE(impl()->hasProperty("colour"));
  // Asking for a property must not create the storage for them. The last check shows that failed
  // reads and a failed removal do not create it either.
  EXPECT_EQ(impl()->properties, nullptr);
  try {
    impl()->getProperty("colour");
    FAIL() << "no exception";
  } catch (const KivNamedPropertySet::NotPresent& e) {
    EXPECT_STREQ(e.getMessage(), "colour");
  }
  EXPECT_THROW(impl()->getAnyProperty("colour"), KivNamedPropertySet::NotPresent);
  EXPECT_THROW(impl()->removeProperty("colour"), KivNamedPropertySet::NotPresent);
  EXPECT_EQ(impl()->properties, nullptr);
}

TEST_F(EnvPropertyTest, SettingTwiceKeepsOnePropertyWithTheSecondValue) {
  int first = 0;
  int second = 0;
  impl()->setAnyProperty("owner", &first);
  impl()->setAnyProperty("owner", &second);
  EXPECT_EQ(impl()->getAnyProperty("owner"), &second);
  KivNamedPropertySetI* set = impl()->properties->getPropertySet();
  // Setting an existing name again must not add a second entry.
  EXPECT_EQ(namesFromHead(*set), (std::vector<std::string>{"owner"}));
  EXPECT_TRUE(impl()->getProperty("owner")->isType(KivNamedAnyPropertyI::GetTypeInfo()));

  // A property of another class under the name: BadType on typed access and on setting.
  KivNamedIntProperty count(env.getMemoryManager(), "count", 3);
  impl()->addProperty(count.getImpl());
  try {
    impl()->getAnyProperty("count");
    FAIL() << "no exception";
  } catch (const KivNamedPropertySet::BadType& e) {
    EXPECT_EQ(propertiesPrinted(e), "Named property <count> has wrong type");
  }
  // The setter refuses to replace a property of another class, and the count keeps its value of 3.
  EXPECT_THROW(impl()->setAnyProperty("count", &first), KivNamedPropertySet::BadType);
  EXPECT_EQ(count.getValue(), 3);

  impl()->removeProperty("owner");
  EXPECT_FALSE(impl()->hasProperty("owner"));
  EXPECT_THROW(impl()->removeProperty("owner"), KivNamedPropertySet::NotPresent);
  EXPECT_TRUE(impl()->hasProperty("count"));
}

TEST(ExtensiblePropertyTest, PropertiesAndNameOfAnExtensibleObject) {
  CountingAllocator alloc;
  {
    // Lives in an inner block so that its destructor has run before the allocator is checked.
    Extensible object(&alloc);
    EXPECT_FALSE(object.hasProperty("k"));
    object.setName(nullptr);  // nothing to do: no holder is made
    EXPECT_EQ(object.getPropertyHolder(), nullptr);
    EXPECT_THROW(object.getIntProperty("k"), KivNamedPropertySet::NotPresent);

    object.setIntProperty("k", 1);
    object.setIntProperty("k", 2);
    EXPECT_EQ(object.getIntProperty("k"), 2);
    int target = 0;
    object.setAnyProperty("ptr", &target);
    EXPECT_EQ(object.getAnyProperty("ptr"), &target);
    EXPECT_THROW(object.getAnyProperty("k"), KivNamedPropertySet::BadType);
    // Typed setters check the class in both directions: a pointer cannot be overwritten with an
    // integer either.
    EXPECT_THROW(object.setIntProperty("ptr", 5), KivNamedPropertySet::BadType);
    EXPECT_TRUE(object.hasProperty("k"));

    object.setName("first");
    // Replaces the earlier name, whose memory must come back as well.
    object.setName("second name");
    EXPECT_STREQ(object.getPropertyHolder()->getName(), "second name");
  }
  // The destructor gave back the holder, the name, the set, its entries and the properties.
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);

  // The cast gives the null pointer a type for the constructor call. With no allocator there is
  // nothing to build a holder from, so setting raises, while asking just answers no.
  Extensible orphan(static_cast<KivGenAlloc*>(nullptr));
  EXPECT_THROW(orphan.setIntProperty("k", 1), KivWrongUsage);
  EXPECT_FALSE(orphan.hasProperty("k"));
}

TEST(PropertyHolderTest, NameSetAndClear) {
  CountingAllocator alloc;
  KivPropertyHolder* holder = nullptr;
  // Takes the pointer by reference: it fills holder and returns the same address. Later calls find
  // it filled and make nothing.
  KivPropertyHolder* made = KivPropertyHolder::Make(holder, &alloc);
  EXPECT_EQ(made, holder);
  EXPECT_EQ(KivPropertyHolder::Make(holder, &alloc), made);  // made once
  EXPECT_EQ(KivPropertyHolder::make(holder, &alloc), made);
  EXPECT_EQ(holder->getName(), nullptr);
  EXPECT_EQ(holder->getPropertySet(), nullptr);
  // A holder without a set answers like a set without the name.
  EXPECT_EQ(KivPropertyHolder::Find(holder, "a"), nullptr);

  holder->setPropertySet(nullptr);  // nothing held, nothing given: nothing happens
  EXPECT_EQ(holder->getPropertySet(), nullptr);

  std::string name = "model";
  holder->setName(&alloc, name.c_str());
  // Alters the caller's text to show that the holder kept a copy.
  name[0] = 'M';
  EXPECT_STREQ(holder->getName(), "model");
  // The new text is the one about to be replaced, so it has to survive until it has been copied or
  // recognised as the same.
  holder->setName(&alloc, holder->getName());  // its own text
  EXPECT_STREQ(holder->getName(), "model");

  // The holder has no set at this point; adding the first property creates one.
  KivPropertyHolder::AddProperty(holder, &alloc, new (&alloc) KivNamedIntPropertyI(&alloc, "a", 1));
  KivNamedPropertySetI* first = holder->getPropertySet();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(KivPropertyHolder::Find(holder, "a"), nullptr);
  // Replacing the set deletes the old one with its properties.
  auto* second = new (&alloc) KivNamedPropertySetI(&alloc);
  // The holder owns its set, so first is deleted here and must not be used afterwards.
  holder->setPropertySet(second);
  EXPECT_EQ(holder->getPropertySet(), second);
  EXPECT_EQ(KivPropertyHolder::Find(holder, "a"), nullptr);
  // Deleting the old set without comparing would destroy the very set being installed.
  holder->setPropertySet(second);  // the same set again stays
  EXPECT_EQ(holder->getPropertySet(), second);

  holder->setName(&alloc, nullptr);
  EXPECT_EQ(holder->getName(), nullptr);
  holder->setName(&alloc, "again");
  // Releases the name and the second set with the holder, then clears the caller's pointer, which
  // makes the repeated call harmless.
  KivPropertyHolder::Destroy(holder, &alloc);
  EXPECT_EQ(holder, nullptr);
  KivPropertyHolder::Destroy(holder, &alloc);  // null: nothing
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);
}

TEST(NamedPropertyHandleTest, EmptyHandlesRaise) {
  // A default handle refers to no property, so each access raises instead of following a null
  // pointer.
  KivNamedIntProperty empty;
  EXPECT_THROW(empty.getValue(), KivEmptyHandleException);
  EXPECT_THROW(empty.setValue(1), KivEmptyHandleException);
  EXPECT_THROW(empty.getName(), KivEmptyHandleException);
  empty.end();  // nothing for an empty handle
  // An empty memory manager offers nowhere to build the property, so the constructor itself
  // raises.
  EXPECT_THROW(KivNamedAnyProperty(KivMemoryManager(), "a", nullptr), KivEmptyHandleException);
  EXPECT_THROW(KivNamedNumProperty(KivMemoryManager(), "a", 1.0), KivEmptyHandleException);
}
