/*
 * Exercises the plug-in registry, the deleter, the destroyables and the display callback of an
 * environment, along with the pointer hash map behind the destroyables. The helper classes write
 * what happens to them into a shared journal or count their own destructions, and the tests
 * compare the exact order or number. The PlugInTest fixture points the journal at its own log and
 * ends the environment while that log is still in place. Tests whose helpers count into a local
 * variable end the environment themselves, before that variable goes away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kiv/attached_algorithm.h"
#include "kiv/deleter.h"
#include "kiv/destroyable.h"
#include "kiv/env.h"
#include "kiv/plugin.h"
#include "kiv/qel_display.h"
#include "quiet_deleter.h"

namespace {

// What the test plug-ins did, in order.
std::vector<std::string>* journal = nullptr;

// Drops the text while no journal is set, so the helper classes can also be used outside the
// fixture.
void note(const std::string& s) {
  if (journal != nullptr) journal->push_back(s);
}

// Logs its deletion by name, which shows both who was deleted and in which order.
class NamedPlugIn : public KivPlugIn {
public:
  NamedPlugIn(KivEnvI* env, std::string name) : KivPlugIn(env), name(std::move(name)) {}
  ~NamedPlugIn() override { note("delete " + name); }
  std::string name;
  char payload[200] = {};  // a derived object larger than its base
};

// Logs each attach, detach and deletion. The casts to NamedPlugIn are unchecked, so a name that
// holds this add-on must hold NamedPlugIn objects and no other kind of plug-in.
class RecordingAddOn : public KivPlugInAddon {
  KIV_RTTI_DECLARE(RecordingAddOn)
public:
  RecordingAddOn(KivEnvI* env, std::string name) : KivPlugInAddon(env), name(std::move(name)) {}
  ~RecordingAddOn() override { note("delete " + name); }
  void attachTo(KivPlugIn* p) override { note(name + " attach " + static_cast<NamedPlugIn*>(p)->name); }
  void detachFrom(KivPlugIn* p) override { note(name + " detach " + static_cast<NamedPlugIn*>(p)->name); }
  std::string name;
};
KIV_RTTI_DEFINE(RecordingAddOn, KivPlugInAddon)

class OtherAddOn : public KivPlugInAddon {
  // Gives the type tests a second class token under the same base. It writes nothing to the
  // journal.
  KIV_RTTI_DECLARE(OtherAddOn)
public:
  using KivPlugInAddon::KivPlugInAddon;
  void attachTo(KivPlugIn*) override {}
  void detachFrom(KivPlugIn*) override {}
};
KIV_RTTI_DEFINE(OtherAddOn, KivPlugInAddon)

// An algorithm that has extracted exactly the objects in `extracted`.
class PluginFakeAlgorithm : public KivAttachedAlgorithmI {
public:
  bool isExtracted(const KivExtractableI* e) const override { return extracted.count(e) != 0; }
  void applyChange(KivChange*) override {}
  void applyChangeTo(KivChange*, KivExtractableI*) override {}
  std::set<const KivExtractableI*> extracted;
};

// A notified plug-in that can change the registry in the middle of a broadcast. Without an
// algorithm it hears about every extractable; with one, a change to a single extractable reaches
// it if that algorithm has extracted the object.
class PluginListener : public KivNotifiedPlugIn {
public:
  PluginListener(KivEnvI* env, std::string name, KivAttachedAlgorithmI* algorithm = nullptr)
      : KivNotifiedPlugIn(env, algorithm), name(std::move(name)) {}
  void notify(KivChange*, KivExtractableI* e) override {
    note(name + (e == nullptr ? " hears all" : " hears one"));
    // Unfiles itself while the registry is still walking its list, so the walk must not depend on
    // this entry afterwards.
    if (leaveWhenNotified) getEnv()->getPlugInRegistry()->removeNotified(this);
    if (dropWhenNotified != nullptr) {
      // Unfiled before it is deleted, so the registry holds no pointer to a dead plug-in; the
      // field is then cleared so that a second broadcast does not delete it again.
      getEnv()->getPlugInRegistry()->removeNotified(dropWhenNotified);
      delete dropWhenNotified;
      dropWhenNotified = nullptr;
    }
  }
  void algorithmRemoved(KivAlgorithmI* a) override {
    note(name + " algorithm removed");
    // Kept as an address for comparison; the object is not used through it.
    removed = a;
  }
  std::string name;
  bool leaveWhenNotified = false;
  // Removed from the registry and deleted when this one is notified.
  PluginListener* dropWhenNotified = nullptr;
  KivAlgorithmI* removed = nullptr;
};

// Counts destructions through a pointer to the test's own variable, which must therefore outlive
// the deleter.
class CountingDeleter : public QuietDeleter {
public:
  explicit CountingDeleter(KivEnvI* env, int* deletions) : QuietDeleter(env), deletions_(deletions) {}
  ~CountingDeleter() override { ++*deletions_; }
  void deleterOperation1(KivExtractableI* e, KivBool flag) override { deleteExtractable(e, flag); }

private:
  int* deletions_;
};

// The base constructor files the object with the environment, so creating one is enough to have it
// deleted at the environment's end.
class CountingDestroyable : public KivDestroyableI {
public:
  CountingDestroyable(KivEnvI* env, int* deletions) : KivDestroyableI(env), deletions_(deletions) {}
  ~CountingDestroyable() override { ++*deletions_; }
  const char* getClassName() const override { return "CountingDestroyable"; }

private:
  int* deletions_;
};

// Stand-ins for extractables: only their addresses are used.
KivExtractableI* fakeExtractable(int& storage) { return reinterpret_cast<KivExtractableI*>(&storage); }

class PlugInTest : public ::testing::Test {
protected:
  void SetUp() override { journal = &log; }
  void TearDown() override {
    // Some tests end the environment themselves, which leaves the handle empty. Otherwise it ends
    // here, with the journal still set, so deletions are logged into a live vector.
    if (!env.isEmpty()) env.end();
    // The journal points into this fixture object and would dangle once the fixture is destroyed.
    journal = nullptr;
  }
  KivPlugInRegistry* registry() const { return env.getImpl()->getPlugInRegistry(); }
  KivEnvI* impl() const { return env.getImpl(); }

  KivEnv env;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(PlugInTest, AddOnFiledFirstIsAttachedToEveryLaterPlugIn) {
  auto* addOn = new (impl()) RecordingAddOn(impl(), "x");
  registry()->addAddOn(addOn, "solutions");
  // With no plug-in under the name yet, filing the add-on attaches nothing.
  EXPECT_TRUE(log.empty());
  auto* p1 = new (impl()) NamedPlugIn(impl(), "p1");
  auto* p2 = new (impl()) NamedPlugIn(impl(), "p2");
  registry()->addPlugIn(p1, "solutions");
  registry()->addPlugIn(p2, "solutions");
  EXPECT_EQ(log, (std::vector<std::string>{"x attach p1", "x attach p2"}));
  // The list grows at its head, so the lookup returns the newest plug-in and the older ones follow
  // through getNextPlugIn.
  EXPECT_EQ(registry()->getPlugIns("solutions"), p2);
  EXPECT_EQ(p2->getNextPlugIn(), p1);
}

TEST_F(PlugInTest, AddOnFiledLaterIsAttachedToEveryPlugInNewestFirst) {
  auto* p1 = new (impl()) NamedPlugIn(impl(), "p1");
  auto* p2 = new (impl()) NamedPlugIn(impl(), "p2");
  registry()->addPlugIn(p1, "s");
  registry()->addPlugIn(p2, "s");
  // A late add-on catches up with the plug-ins already filed, walking from the newest: p2, then
  // p1.
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "x"), "s");
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "y"), "s");
  auto* p3 = new (impl()) NamedPlugIn(impl(), "p3");
  // The add-ons are walked newest first as well, so p3 gets y before x.
  registry()->addPlugIn(p3, "s");
  EXPECT_EQ(log, (std::vector<std::string>{"x attach p2", "x attach p1", "y attach p2", "y attach p1", "y attach p3",
                                           "x attach p3"}));
}

TEST_F(PlugInTest, NamesAreCaseSensitiveEntries) {
  auto* lower = new (impl()) NamedPlugIn(impl(), "lower");
  auto* upper = new (impl()) NamedPlugIn(impl(), "upper");
  registry()->addPlugIn(lower, "a");
  registry()->addPlugIn(upper, "A");
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "x"), "a");
  // If the two names were folded into one entry, x would be attached to upper too.
  EXPECT_EQ(log, (std::vector<std::string>{"x attach lower"}));
  EXPECT_EQ(registry()->getPlugIns("a"), lower);
  EXPECT_EQ(registry()->getPlugIns("A"), upper);
  // Looking up an unknown name gives null, whereas removing from an unknown name raises.
  EXPECT_EQ(registry()->getPlugIns("b"), nullptr);
}

TEST_F(PlugInTest, RemovePlugInDetachesAndUnlinksWithoutDeleting) {
  auto* p1 = new (impl()) NamedPlugIn(impl(), "p1");
  auto* p2 = new (impl()) NamedPlugIn(impl(), "p2");
  registry()->addPlugIn(p1, "s");
  registry()->addPlugIn(p2, "s");
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "x"), "s");
  log.clear();
  // p1 is the older of the two and sits at the tail, so p2 must end up with no successor.
  registry()->removePlugIn(p1, "s");
  EXPECT_EQ(log, (std::vector<std::string>{"x detach p1"}));
  EXPECT_EQ(registry()->getPlugIns("s"), p2);
  EXPECT_EQ(p2->getNextPlugIn(), nullptr);
  // Removing a plug-in that is not filed only detaches.
  log.clear();
  // The add-on's detach still runs for p1 although it has left the list, and p2 stays where it is.
  registry()->removePlugIn(p1, "s");
  EXPECT_EQ(registry()->getPlugIns("s"), p2);
  // A name with no entry is refused instead of being walked.
  EXPECT_THROW(registry()->removePlugIn(p1, "never filed"), KivWrongUsage);
  log.clear();
  // Once unfiled, the plug-in belongs to the caller again; the environment's end would not delete
  // it.
  delete p1;
  EXPECT_EQ(log, (std::vector<std::string>{"delete p1"}));
}

TEST_F(PlugInTest, HasAddOnOfTypeComparesClassTokens) {
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "x"), "s");
  EXPECT_TRUE(registry()->hasAddOnOfType(RecordingAddOn::GetTypeInfo(), "s"));
  EXPECT_FALSE(registry()->hasAddOnOfType(OtherAddOn::GetTypeInfo(), "s"));
  // The test is for the exact class: the token of the common base does not match, although
  // RecordingAddOn derives from it.
  EXPECT_FALSE(registry()->hasAddOnOfType(KivPlugInAddon::GetTypeInfo(), "s"));
  EXPECT_FALSE(registry()->hasAddOnOfType(RecordingAddOn::GetTypeInfo(), "unknown"));
  // Each name has its own add-ons, so a type filed under "t" is not found under "s", nor the other
  // way round.
  registry()->addAddOn(new (impl()) OtherAddOn(impl()), "t");
  EXPECT_TRUE(registry()->hasAddOnOfType(OtherAddOn::GetTypeInfo(), "t"));
  EXPECT_FALSE(registry()->hasAddOnOfType(RecordingAddOn::GetTypeInfo(), "t"));
}

TEST_F(PlugInTest, EnvironmentEndDeletesFiledPlugInsThenAddOnsButNotNotified) {
  registry()->addPlugIn(new (impl()) NamedPlugIn(impl(), "p1"), "s");
  registry()->addAddOn(new (impl()) RecordingAddOn(impl(), "x"), "s");
  registry()->addPlugIn(new (impl()) NamedPlugIn(impl(), "p2"), "s");
  // Lives on the stack, so the registry must not delete it when the environment ends.
  PluginListener listener(impl(), "l");
  registry()->addNotified(&listener);
  log.clear();
  env.end();
  // All plug-ins go first, newest to oldest, and then the add-on, although x was filed between p1
  // and p2. No detach is logged on the way.
  EXPECT_EQ(log, (std::vector<std::string>{"delete p2", "delete p1", "delete x"}));
}

TEST_F(PlugInTest, DeletedPlugInGivesItsWholeSizeBack) {
  KivInt before = impl()->getMemoryUsage();
  auto* p = new (impl()) NamedPlugIn(impl(), "big");
  KivPlugIn* asBase = p;
  // Deleting through the base pointer must give back the size of NamedPlugIn, its 200-byte payload
  // included. Giving back the size of KivPlugIn would leave the usage above the starting figure.
  delete asBase;
  EXPECT_EQ(impl()->getMemoryUsage(), before);
}

TEST_F(PlugInTest, NotifiedPlugInsHearNewestFirstAndMayLeave) {
  PluginListener a(impl(), "a");
  PluginListener b(impl(), "b");
  PluginListener c(impl(), "c");
  registry()->addNotified(&a);
  registry()->addNotified(&b);
  registry()->addNotified(&c);
  // b stands in the middle of the walk c, b, a. Its departure must not cut a off from the same
  // broadcast.
  b.leaveWhenNotified = true;
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c hears all", "b hears all", "a hears all"}));
  EXPECT_FALSE(registry()->hasNotified(&b));
  log.clear();
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c hears all", "a hears all"}));
  // The listeners are locals and die before TearDown ends the environment, so they are unfiled
  // here.
  registry()->removeNotified(&a);
  registry()->removeNotified(&a);  // no longer there: nothing happens
  registry()->removeNotified(&c);
  log.clear();
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_TRUE(log.empty());
}

// A plug-in that removes (and deletes) the next one during a broadcast: the broadcast goes on
// without reading its freed node, and the removed one hears nothing more.
TEST_F(PlugInTest, APlugInMayRemoveAnotherDuringABroadcast) {
  PluginListener a(impl(), "a");
  auto* b = new (impl()) PluginListener(impl(), "b");
  PluginListener c(impl(), "c");
  registry()->addNotified(&a);
  registry()->addNotified(b);
  registry()->addNotified(&c);
  // c is the newest and hears first; b is the next in line at the moment c deletes it.
  c.dropWhenNotified = b;
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c hears all", "a hears all"}));
  log.clear();
  // The other kind of broadcast must find b gone too.
  registry()->notifyAlgorithmRemoved(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c algorithm removed", "a algorithm removed"}));
  registry()->removeNotified(&a);
  registry()->removeNotified(&c);
  log.clear();
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(PlugInTest, PlugInTiedToAnAlgorithmHearsOnlyItsExtractables) {
  int objectStorage[2] = {};
  KivExtractableI* extracted = fakeExtractable(objectStorage[0]);
  KivExtractableI* other = fakeExtractable(objectStorage[1]);
  PluginFakeAlgorithm algorithm;
  algorithm.extracted.insert(extracted);
  PluginListener tied(impl(), "tied", &algorithm);
  PluginListener free(impl(), "free");
  registry()->addNotified(&free);
  registry()->addNotified(&tied);
  // The algorithm has not extracted this object, so tied stays silent while free hears of it.
  registry()->notifyChange(nullptr, other);
  EXPECT_EQ(log, (std::vector<std::string>{"free hears one"}));
  log.clear();
  registry()->notifyChange(nullptr, extracted);
  EXPECT_EQ(log, (std::vector<std::string>{"tied hears one", "free hears one"}));
  log.clear();
  // A null extractable stands for a change that concerns everyone. It reaches tied although the
  // algorithm's set does not contain null, so the filter is passed over.
  registry()->notifyChange(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"tied hears all", "free hears all"}));
  log.clear();
  // The cast supplies an address to pass on and compare; nothing is called through it.
  auto* removed = reinterpret_cast<KivAlgorithmI*>(&algorithm);
  registry()->notifyAlgorithmRemoved(removed);
  // The removal is announced to all notified plug-ins, including one that was not tied to the
  // algorithm.
  EXPECT_EQ(log, (std::vector<std::string>{"tied algorithm removed", "free algorithm removed"}));
  EXPECT_EQ(tied.removed, removed);
  registry()->removeNotified(&tied);
  registry()->removeNotified(&free);
}

TEST_F(PlugInTest, DeleterAnswersAsNotifiedPlugIn) {
  int deletions = 0;
  auto* deleter = new (impl()) CountingDeleter(impl(), &deletions);
  // isType climbs from the object's own token through its parents, so every class on the way up to
  // KivRtti answers true, and a class on another branch answers false.
  EXPECT_TRUE(deleter->isType(KivNotifiedPlugIn::GetTypeInfo()));
  EXPECT_TRUE(deleter->isType(KivPlugIn::GetTypeInfo()));
  EXPECT_TRUE(deleter->isType(KivRtti::GetTypeInfo()));
  EXPECT_FALSE(deleter->isType(KivPlugInAddon::GetTypeInfo()));
  // CountingDeleter declares no token of its own, so it reports the name and token of its nearest
  // ancestor that does.
  EXPECT_STREQ(deleter->getClassName(), "KivNotifiedPlugIn");
  EXPECT_EQ(deleter->getTypeInfo(), KivNotifiedPlugIn::GetTypeInfo());
  EXPECT_EQ(deleter->getParentTypeInfo(), KivPlugIn::GetTypeInfo());
  // A token can be called, and the call yields the parent's token; this is the step that climbs
  // the hierarchy.
  EXPECT_EQ(KivCallTypeToken(KivPlugIn::GetTypeInfo()), KivRtti::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivPlugInAddon::GetTypeInfo()), KivRtti::GetTypeInfo());
  // Removing the installed deleter deletes it.
  impl()->setDeleter(deleter);
  impl()->removeDeleter();
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(impl()->getDeleter(), nullptr);
  impl()->removeDeleter();  // none installed: nothing happens
  // The environment's end deletes an installed deleter.
  impl()->setDeleter(new (impl()) CountingDeleter(impl(), &deletions));
  // Ended here rather than in TearDown, because the deleter's destructor writes to the local
  // counter.
  env.end();
  EXPECT_EQ(deletions, 2);
}

TEST_F(PlugInTest, DestroyableRegisteredTwiceIsDeletedOnce) {
  int deletions = 0;
  auto* d = new (impl()) CountingDestroyable(impl(), &deletions);
  // The constructor has filed the object already; this second filing must leave one entry, or the
  // end would delete it twice.
  impl()->addDestroyable(d);
  ASSERT_NE(impl()->destroyables, nullptr);
  EXPECT_EQ(impl()->destroyables->getCount(), 1);
  EXPECT_TRUE(impl()->destroyables->contains(d));
  env.end();
  EXPECT_EQ(deletions, 1);
}

TEST_F(PlugInTest, DestroyableIndexGrowsPastTwicePerBucket) {
  int deletions = 0;
  // The pointer is dropped on purpose: the environment's registry owns the object from its
  // construction on.
  new (impl()) CountingDestroyable(impl(), &deletions);
  new (impl()) CountingDestroyable(impl(), &deletions);
  const KivPointerHashMap& index = impl()->destroyables->getIndex();
  // Two entries in one bucket are still within the limit of two per bucket. The third makes 3 > 2
  // * 1, and the bucket count doubles to 2.
  EXPECT_EQ(index.getBucketCount(), 1);
  auto* third = new (impl()) CountingDestroyable(impl(), &deletions);
  EXPECT_EQ(index.getBucketCount(), 2);
  EXPECT_EQ(index.getCount(), 3);
  // A deleted destroyable leaves the registry; the end deletes the other two.
  delete third;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(impl()->destroyables->getCount(), 2);
  impl()->removeDestroyable(third);  // not filed: ignored
  env.end();
  // One deleted by hand and two by the environment.
  EXPECT_EQ(deletions, 3);
}

TEST(KivPointerHashMapTest, InsertFindRemoveAndBadHash) {
  KivPointerHashMap map(&KivPointerHashMap::AddressHash, &KivPointerHashMap::AddressEqual);
  // All elements hold the same value; the map hashes and compares addresses, so they are still ten
  // different keys.
  int keys[10] = {};
  int values[10] = {};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(map.insert(&keys[i], &values[i]));
  EXPECT_FALSE(map.insert(&keys[3], &values[0]));  // already present: reported, not inserted
  EXPECT_EQ(map.getCount(), 10);
  EXPECT_EQ(map.getBucketCount(), 8);  // 1 -> 2 -> 4 -> 8 as the count passes 2, 4, 8
  for (int i = 0; i < 10; ++i) {
    // Reset on each pass, so a find that left it untouched could not pass with the previous value.
    void* v = nullptr;
    ASSERT_TRUE(map.find(&keys[i], &v));
    EXPECT_EQ(v, &values[i]);
  }
  EXPECT_TRUE(map.remove(&keys[4]));
  EXPECT_FALSE(map.remove(&keys[4]));
  EXPECT_FALSE(map.find(&keys[4]));
  EXPECT_EQ(map.getCount(), 9);

  // Valid bucket indexes run from 0 to n - 1, so n is one past the end. A new map has one bucket,
  // and this function returns 1 for it.
  auto bad = [](const void*, KivInt n) -> KivInt { return n; };
  KivPointerHashMap broken(bad, &KivPointerHashMap::AddressEqual);
  try {
    // FAIL returns from the test rather than throwing, so the catch block below is entered by a
    // real exception alone.
    broken.insert(&keys[0], nullptr);
    FAIL() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Hash function returned bad index");
  }
  // The index is checked before anything is stored, so the refused insertion leaves the map empty.
  EXPECT_EQ(broken.getCount(), 0);
  // The index is signed, so the lower bound needs its check as well. Looking up and removing make
  // it even on an empty map.
  auto negative = [](const void*, KivInt) -> KivInt { return -1; };
  KivPointerHashMap broken2(negative, &KivPointerHashMap::AddressEqual);
  EXPECT_THROW(broken2.find(&keys[0]), KivWrongUsage);
  EXPECT_THROW(broken2.remove(&keys[0]), KivWrongUsage);
}

namespace {
// Returns its text in an array made with new[], four characters for "obj" and its terminator,
// which the caller must release with delete[].
class TextDisplay : public KivQelDisplayI {
public:
  TextDisplay(KivEnvI* env, int* deletions) : KivQelDisplayI(env), deletions_(deletions) {}
  ~TextDisplay() override { ++*deletions_; }
  char* display(const KivExtractableI*) override {
    char* text = new char[4];
    std::strcpy(text, "obj");
    return text;
  }

private:
  int* deletions_;
};
}  // namespace

TEST_F(PlugInTest, DisplayObjectRegistersOnceAndDiesWithTheEnvironment) {
  int deletions = 0;
  auto* first = new (impl()) TextDisplay(impl(), &deletions);
  auto* second = new (impl()) TextDisplay(impl(), &deletions);
  EXPECT_EQ(first->getParentTypeInfo(), KivDestroyableI::GetTypeInfo());
  EXPECT_TRUE(first->isType(KivQelDisplayI::GetTypeInfo()));
  // Register is given no environment; the display becomes the callback of the one it was built in.
  KivQelDisplayI::Register(first);
  KivQelDisplayI::Register(first);  // the same object again is accepted
  try {
    KivQelDisplayI::Register(second);
    FAIL() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivQelDisplayI::Register : callback is already set");
  }
  // The refused registration leaves the first callback installed.
  EXPECT_EQ(impl()->getDisplayCallback(), first);
  char* text = impl()->getDisplayCallback()->display(nullptr);
  EXPECT_STREQ(text, "obj");
  delete[] text;
  // Both objects were filed as destroyables by their constructors, so the refused one is owned by
  // the environment as well.
  EXPECT_EQ(impl()->destroyables->getCount(), 2);
  env.end();
  // The callback is deleted once, although the environment reaches it both as callback and as
  // destroyable.
  EXPECT_EQ(deletions, 2);
}
