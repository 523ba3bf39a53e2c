// Tests of scheduling change records, parameters with their users and registries, and skip lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/scheduling/parameter.h"
#include "kiv/scheduling/skip_list.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Checks change records, parameters, registries and skip lists by calling them directly and
// comparing what comes out. Users append to a string log shared by pointer, so the order in which
// they are told can be compared as a plain vector; the log has to outlive them. The skip list
// tests draw their node levels from a scripted word source held by the fixture, or from a seeded
// generator in the bulk test. Keys are read back along the level 0 links, which shows the order
// actually stored.
struct RecordingUser : KivParameterUser {
  std::vector<std::string>* log;
  std::string name;
  RecordingUser(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void intensityChanged(KivParameterUserLink*) override { log->push_back(name + " changed"); }
  void intensityReleased(KivParameterUserLink*) override { log->push_back(name + " released"); }
};

class ParameterTest : public SchedTest {};

TEST_F(ParameterTest, ChangeRecordVisitsObjectsUpToTheFirstNull) {
  EnvTestExtractable a(impl());
  KivSchedChange change(1, &a, KivSchedChange::Other);
  struct Visitor : KivSchedChangeVisitor {
    std::vector<std::string> seen;
    void visitFlagged(void*, KivExtractableI*) override { seen.push_back("flagged"); }
    void visitPlain(void*, KivExtractableI*) override { seen.push_back("plain"); }
  } visitor;
  change.visitObjects(nullptr, &visitor);
  // One object gives one call; a walk that ran on past the null behind it would record more.
  EXPECT_EQ(visitor.seen, std::vector<std::string>{"flagged"});
  EXPECT_STREQ(change.getClassName(), "KivSchedChange");
  EXPECT_EQ(change.getKind(), 2);
  KivSchedChange bare(0);
  Visitor none;
  bare.visitObjects(nullptr, &none);
  EXPECT_TRUE(none.seen.empty());
}

TEST_F(ParameterTest, ChangeWithoutHookIsRefused) {
  KivSchedChange change(0);
  // Both arguments are null, so the refusal must not depend on either of them.
  EXPECT_THROW(change.applyTo(nullptr, nullptr), KivAlgorithm::CannotChangeException);
}

TEST_F(ParameterTest, UsersAreToldInChainOrderAndReleasedAtDestruction) {
  std::vector<std::string> log;
  RecordingUser a(&log, "a"), b(&log, "b");
  auto* p = new (impl()->getAllocator()) KivParameterI(impl(), "p");
  p->addUser(&a, 0);
  p->addUser(&b, 0);
  p->notifyUsers();
  // A new user goes to the front of the chain, so b, added last, is told first.
  EXPECT_EQ(log, (std::vector<std::string>{"b changed", "a changed"}));
  EXPECT_EQ(displayed(p), "KivParameterI p\n");
  delete p;
  EXPECT_EQ(log, (std::vector<std::string>{"b changed", "a changed", "b released", "a released"}));
}

TEST_F(ParameterTest, RemovedUserIsNotTold) {
  std::vector<std::string> log;
  RecordingUser a(&log, "a"), b(&log, "b");
  auto* p = new (impl()->getAllocator()) KivParameterI(impl(), nullptr);
  // The link returned by addUser, not the user, is what removeUser takes.
  KivParameterUserLink* la = p->addUser(&a, 0);
  p->addUser(&b, 0);
  p->removeUser(la);
  p->notifyUsers();
  EXPECT_EQ(log, std::vector<std::string>{"b changed"});
  EXPECT_EQ(displayed(p), "KivParameterI\n");
  delete p;
}

TEST_F(ParameterTest, RegistryDestroysOrDetachesItsParameters) {
  struct Counted : KivParameterI {
    int* dropped;
    Counted(KivEnvI* env, int* d) : KivParameterI(env, nullptr), dropped(d) {}
    // Counts through a pointer, so the total can still be read after the object is deleted.
    void membershipDropped(KivParameterRegistry*, KivInt) override { ++*dropped; }
  };
  int dropped = 0;
  {
    KivParameterRegistry registry(impl());
    registry.add(new (impl()->getAllocator()) Counted(impl(), &dropped), 1);
    registry.add(new (impl()->getAllocator()) Counted(impl(), &dropped), 2);
    EXPECT_EQ(registry.getSize(), 2);
    // Destruction empties the registry. A virtual call from a base destructor no longer reaches
    // the derived override, so the counter stays at 0.
    registry.destroyAll();
    EXPECT_EQ(registry.getSize(), 0);
  }
  EXPECT_EQ(dropped, 0);  // destroyed parameters leave the registry as plain parameters
  auto* kept = new (impl()->getAllocator()) Counted(impl(), &dropped);
  {
    KivParameterRegistry registry(impl());
    registry.add(kept, 7);
    // Detaching leaves the parameter alive and whole, so here the override does run and the count
    // goes to 1.
    registry.detachAll();
    EXPECT_FALSE(registry.contains(kept));
  }
  EXPECT_EQ(dropped, 1);
  delete kept;  // no registry left to leave
  EXPECT_EQ(dropped, 1);
}

// ---- skip lists ----------------------------------------------------------------------------------

class SkipListTest : public SchedTest {
protected:
  // The list holds a raw pointer to the word source, and each call replaces that source. A list
  // from an earlier call must therefore be finished with before make is called again.
  KivSkipListI* make(std::deque<KivInt> words, KivInt maxLevel = 20) {
    random = std::make_unique<ScriptedRandom>(std::move(words));
    auto* list = new (impl()->getAllocator()) KivSkipListI(impl()->getAllocator(), random.get(), nullptr);
    list->init(maxLevel);
    return list;
  }
  // Walks level 0 from the head sentinel to the tail sentinel and leaves both out; an empty list
  // gives an empty vector.
  static std::vector<double> keys(KivSkipListI* list) {
    std::vector<double> out;
    for (KivSkipNode* n = list->getHead()->next[0]; n != list->getTail(); n = n->next[0]) out.push_back(n->key);
    return out;
  }
  std::unique_ptr<ScriptedRandom> random;
};

TEST_F(SkipListTest, RandomLevels) {
  struct Case {
    KivInt word;
    KivInt expected;
  } cases[] = {
      {1, 0},           // low 2 bits not 0: level 0
      {0b01 << 10, 1},  // five zero groups, but one above the current level 0
  };
  // Each case needs a new list, because the cap on the level depends on the level the list has
  // already reached.
  for (const Case& c : cases) {
    KivSkipListI* list = make({c.word});
    EXPECT_EQ(list->randomLevel(), c.expected) << c.word;
    delete list;
  }
}

TEST_F(SkipListTest, SearchAppendInsertRemove) {
  KivSkipListI* list = make({});
  for (double k : {10.0, 20.0, 30.0}) list->append(k);
  EXPECT_EQ(list->search(20)->key, 20);
  EXPECT_EQ(list->search(25)->key, 20);
  EXPECT_EQ(list->search(5), list->getHead());
  // The search records the path that insertAfterPath uses. Without it the path would still be that
  // of search(5), which ended at the head.
  list->search(15);
  list->insertAfterPath(15);
  EXPECT_EQ(keys(list), (std::vector<double>{10, 15, 20, 30}));
  // Both bounds are exclusive: 15 and 20 go, while 10 and 30 stay.
  list->removeBetween(10, 30);
  EXPECT_EQ(keys(list), (std::vector<double>{10, 30}));
  list->removeKey(30);
  EXPECT_EQ(keys(list), (std::vector<double>{10}));
  // Removing the last key must move the last pointer back to 10, because the next append links
  // behind it.
  EXPECT_EQ(list->getLast()->key, 10);
  list->append(40);
  EXPECT_EQ(keys(list), (std::vector<double>{10, 40}));
  EXPECT_EQ(list->getLast()->prev->key, 10);
  delete list;
}

TEST_F(SkipListTest, ClearReusesNodesAndNotifies) {
  std::vector<std::string> log;
  RecordingUser user(&log, "u");
  KivSkipListI* list = make({0, 0, 0});  // many zero groups: levels climb one at a time
  KivSkipNode* first = list->append(1);
  list->append(2);
  // Read before clear, since the node may be handed out again for another key.
  KivInt level = first->level;
  list->addUser(&user, 0);
  list->clear();
  EXPECT_EQ(log, std::vector<std::string>{"u changed"});
  EXPECT_TRUE(keys(list).empty());
  KivSkipNode* again = list->append(5);
  EXPECT_TRUE(again == first || again->level <= list->getCurrentLevel());
  EXPECT_GE(list->getCurrentLevel(), level);
  EXPECT_EQ(keys(list), std::vector<double>{5});
  delete list;
}

TEST_F(SkipListTest, ManyKeysStayOrdered) {
  KivSkipListI* list = make({});
  list->~KivSkipListI();
  operator delete(list, impl()->getAllocator());
  // A fixed seed repeats the same levels on each run. The generator must live until the list is
  // deleted.
  KivRandomI rng(impl()->getAllocator(), 7);
  list = new (impl()->getAllocator()) KivSkipListI(impl()->getAllocator(), &rng, nullptr);
  list->init(20);
  std::vector<double> expected;
  for (int i = 0; i < 2000; i += 2) {
    list->append(i);
    expected.push_back(i);
  }
  // Odd keys go in from the top down, each after its own search; 1999 lands behind 1998, at the
  // very end.
  for (int i = 1999; i > 0; i -= 2) {
    list->search(i);
    list->insertAfterPath(i);
  }
  for (int i = 1; i < 2000; i += 2) expected.push_back(i);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys(list), expected);
  // The half step falls between two neighbouring keys, so the search must settle on the lower one.
  for (int i = 0; i < 2000; i += 3) EXPECT_EQ(list->search(i + 0.5)->key, i);
  list->removeBetween(99.5, 1900.5);
  // Keys 0 to 99 (100 of them) and 1901 to 1999 (99 of them) remain.
  EXPECT_EQ(list->getSize(), 100 + 99);
  delete list;
}

}  // namespace
