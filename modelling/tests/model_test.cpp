// Tests of models, change records and the change road through plug-ins and algorithms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/all_diff.h"
#include "kiv/change.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/local_env.h"
#include "kiv/model.h"
#include "kiv/plugin.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "quiet_deleter.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

using Journal = std::vector<std::string>;

template <class F>
std::string modelMessageOf(F f) {
  try {
    f();
  } catch (const KivQuietException& e) {
    return e.getMessage();
  }
  return "<nothing raised>";
}

std::vector<KivExtractableI*> membersOf(const KivModel& model) {
  std::vector<KivExtractableI*> members;
  for (KivModel::Iterator it(model); it.ok(); ++it) members.push_back(it.getPointer());
  return members;
}

// A notified plug-in writing what it hears into a journal.
class Listener : public KivNotifiedPlugIn {
public:
  Listener(KivEnvI* env, Journal* journal, const char* tag) : KivNotifiedPlugIn(env), journal_(journal), tag_(tag) {}
  void notify(KivChange* change, KivExtractableI*) override {
    journal_->push_back(std::string(tag_) + ":" + change->getClassName());
  }

private:
  Journal* journal_;
  const char* tag_;
};

TEST(Model, DuplicatesAreKeptAndRemoveTakesTheFirstOccurrence) {
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  KivModel model(env.handle(), "m");
  algorithm.extracted = {model.getImpl()};
  auto* x = new (env.impl()) Leaf(env.impl(), "x");
  auto* y = new (env.impl()) Leaf(env.impl(), "y");
  model.add(KivExtractable(x));
  model.add(KivExtractable(y));
  model.add(KivExtractable(x));
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{x, y, x}));

  model.remove(KivExtractable(x));
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{y, x}));
  model.remove(KivExtractable(new (env.impl()) Leaf(env.impl())));  // not a member: nothing
  EXPECT_EQ(algorithm.changes,
            (Journal{"KivAddOneToModel", "KivAddOneToModel", "KivAddOneToModel", "KivRemoveFromModel"}));
  // Removing the last node moves the tail back: appending still works.
  model.remove(KivExtractable(x));
  model.add(KivExtractable(x));
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{y, x}));
}

TEST(Model, ArrayAdditions) {
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  KivModel model(env.handle());
  algorithm.extracted = {model.getImpl()};
  KivExtractableArray empty(env.handle(), 0);
  model.add(empty);
  EXPECT_TRUE(algorithm.changes.empty());
  KivExtractableArray nulls(env.handle(), 2);
  model.add(nulls);
  EXPECT_EQ(algorithm.changes, (Journal{"KivAddToModel"}));
  EXPECT_TRUE(membersOf(model).empty());

  auto* x = new (env.impl()) Leaf(env.impl(), "x");
  KivExtractableArray some(env.handle(), 0);
  some.addPointer(x);
  some.addPointer(nullptr);
  some.addPointer(x);
  model.add(some);
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{x, x}));
}

TEST(Model, HandleErrors) {
  EnvHolder env;
  KivModel model(env.handle());
  KivModel none;
  auto* x = new (env.impl()) Leaf(env.impl());
  EXPECT_EQ(modelMessageOf([&] { none.add(KivExtractable(x)); }), "trying to add to an empty handle KivModel");
  EXPECT_EQ(modelMessageOf([&] { model.add(KivExtractable()); }), "trying to add an empty handle extractable");
  EXPECT_EQ(modelMessageOf([&] { none.add(KivExtractableArray(env.handle(), 0)); }),
            "trying to add 0 extractor handle");
  EXPECT_EQ(modelMessageOf([&] { model.add(KivExtractableArray()); }), "Using empty KivExtractableArray handle.");
  EXPECT_EQ(modelMessageOf([&] { none.expand(KivExtractable(x)); }), "Expanding to an empty KivModel handle.");
  EXPECT_EQ(modelMessageOf([&] { model.expand(KivExtractable()); }), "trying to expand an empty extractable handle");
  EXPECT_THROW(none.add(KivExtractable(x)), KivEmptyHandleException);
  EXPECT_THROW(KivModel{KivEnv(static_cast<KivEnvI*>(nullptr))}, KivEmptyHandleException);
}

// A model's list lives in its environment: a member of another one is refused and nothing is
// added (for an array, not even its elements of the right environment).
TEST(Model, MembersOfAnotherEnvironmentAreRefused) {
  EnvHolder env;
  EnvHolder other;
  KivModel model(env.handle());
  auto* own = new (env.impl()) Leaf(env.impl());
  auto* foreign = new (other.impl()) Leaf(other.impl());
  EXPECT_THROW(model.add(KivExtractable(foreign)), KivEnvironmentMismatch);
  KivExtractableArray mixed(env.handle(), 0);
  mixed.addPointer(own);
  mixed.addPointer(foreign);
  EXPECT_EQ(modelMessageOf([&] { model.add(mixed); }), "Environment mismatch");
  EXPECT_TRUE(membersOf(model).empty());
  model.add(KivExtractable(own));
  EXPECT_EQ(membersOf(model), std::vector<KivExtractableI*>{own});
  mixed.end();
}

TEST(Model, Display) {
  EnvHolder env;
  new (env.impl()) Leaf(env.impl());
  new (env.impl()) Leaf(env.impl());
  new (env.impl()) Leaf(env.impl());
  KivModel unnamed(env.handle());
  ASSERT_EQ(unnamed.getId(), 3);
  std::ostringstream os;
  os << unnamed;
  EXPECT_EQ(os.str(), "KivModel model3 = {\n}\n");

  KivModel named(env.handle(), "cars");
  named.add(KivExtractable(new (env.impl()) Leaf(env.impl(), "a")));
  named.add(KivExtractable(new (env.impl()) Leaf(env.impl(), "b")));
  std::ostringstream shown;
  shown << named;
  EXPECT_EQ(shown.str(), "KivModel cars = {\na\nb\n}\n");
}

TEST(Model, EndedMembersDropOutWithoutRecords) {
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  KivModel model(env.handle());
  algorithm.extracted = {model.getImpl()};
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true);
  auto* y = new (env.impl()) Leaf(env.impl(), "y", true);
  auto* user = new (env.impl()) Node(env.impl(), {x});
  model.add(KivExtractable(x));
  model.add(KivExtractable(y));
  model.add(KivExtractable(user));
  model.add(KivExtractable(x));
  algorithm.changes.clear();
  x->end();
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{y}));
  EXPECT_TRUE(algorithm.changes.empty());  // no KivRemoveFromModel
  EXPECT_FALSE(model.getImpl()->isEnded());
  model.add(KivExtractable(y));  // the tail is right after the sweep
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{y, y}));
}

TEST(Model, EndingAModelLeavesItsMembers) {
  EnvHolder env;
  auto* x = new (env.impl()) Leaf(env.impl(), "x");
  KivModel model(env.handle());
  model.add(KivExtractable(x));
  model.end();
  EXPECT_FALSE(x->isEnded());
}

TEST(Model, VisitsItsMembersInOrder) {
  EnvHolder env;
  class Collect : public KivExtractableVisitor {
  public:
    void beginVisit(KivExtractableI* o) override { log.push_back(o); }
    void visitChild(KivExtractableI*, KivExtractableI* c) override { log.push_back(c); }
    void endVisit(KivExtractableI* o) override { log.push_back(o); }
    std::vector<KivExtractableI*> log;
  };
  KivModel model(env.handle());
  auto* x = new (env.impl()) Leaf(env.impl());
  auto* y = new (env.impl()) Leaf(env.impl());
  model.add(KivExtractable(x));
  model.add(KivExtractable(y));
  Collect visitor;
  model.getImpl()->visitSubExtractables(&visitor);
  EXPECT_EQ(visitor.log, (std::vector<KivExtractableI*>{model.getImpl(), x, y, model.getImpl()}));
  EXPECT_TRUE(model.getImpl()->isModel());
}

// A local environment that keeps every link word reported to it with the value it held, so that
// it can put the words back (the way a callback's local environment would undo its changes).
class TrailingLocal : public KivLocalEnvI {
public:
  explicit TrailingLocal(KivEnvI* env) : KivLocalEnvI(env) {}
  void* alloc(std::size_t size) override { return env_->poolAlloc(size); }
  void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
  void reportOverwrite(void* word) override {
    trail.emplace_back(static_cast<void**>(word), *static_cast<void**>(word));
  }
  void undo() {
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) *it->first = it->second;
    trail.clear();
  }
  std::vector<std::pair<void**, void*>> trail;
};

TEST(ModelList, AppendsReportTheTailLinkThenTheTailFieldToALocalEnvironment) {
  EnvHolder env;
  KivModel model(env.handle());
  auto* a = new (env.impl()) Leaf(env.impl(), "a");
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  auto* c = new (env.impl()) Leaf(env.impl(), "c");
  model.add(KivExtractable(a));
  const KivExtractableList::Node* first = model.getImpl()->getMembers().getFirst();

  TrailingLocal local(env.impl());
  env.impl()->installLocalEnv(&local);
  model.add(KivExtractable(b));
  ASSERT_EQ(local.trail.size(), 2u);
  // The link the append writes (the last node's next, empty) comes first.
  EXPECT_EQ(local.trail[0].first, reinterpret_cast<void**>(const_cast<KivExtractableList::Node**>(&first->next)));
  EXPECT_EQ(local.trail[0].second, nullptr);
  model.add(KivExtractable(c));
  EXPECT_EQ(local.trail.size(), 4u);
  // Putting the reported words back gives the list as it was before the local environment.
  local.undo();
  env.impl()->removeLocalEnv(&local);
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{a}));
  model.add(KivExtractable(c));
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{a, c}));
}

TEST(ModelList, RemovalsAndSweepsReportEveryOverwrittenLink) {
  EnvHolder env;
  KivModel model(env.handle());
  auto* a = new (env.impl()) Leaf(env.impl(), "a");
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  auto* c = new (env.impl()) Leaf(env.impl(), "c");
  for (KivExtractableI* e : {a, b, c}) model.add(KivExtractable(e));
  model.getImpl()->getMembers().add(nullptr);  // dropped by the sweep

  TrailingLocal local(env.impl());
  env.impl()->installLocalEnv(&local);
  struct Case {
    const char* what;
    std::function<void()> step;
    std::size_t reports;
    std::vector<KivExtractableI*> after;
  };
  const Case cases[] = {
      // The null last member: its link and the tail field.
      {"sweep of the last node", [&] { model.getImpl()->endIfUsingMarked(); }, 2, {a, b, c}},
      {"sweep with nothing to drop", [&] { model.getImpl()->endIfUsingMarked(); }, 0, {a, b, c}},
      {"last member", [&] { model.remove(KivExtractable(c)); }, 2, {a, b}},
      {"first member", [&] { model.remove(KivExtractable(a)); }, 1, {b}},
      {"not a member", [&] { model.remove(KivExtractable(a)); }, 0, {b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    local.trail.clear();
    c.step();
    EXPECT_EQ(local.trail.size(), c.reports);
    EXPECT_EQ(membersOf(model), c.after);
  }
  env.impl()->removeLocalEnv(&local);
  // Without a local environment nothing is reported and the tail is right.
  local.trail.clear();
  model.add(KivExtractable(a));
  EXPECT_TRUE(local.trail.empty());
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{b, a}));
}

// A long list keeps an index of its members from its first sweep on. Changes made under a local
// environment (which may put back the words it is told about) happen behind any index: the list
// must still drop exactly its ended members afterwards, in order.
TEST(ModelList, ChangesUnderALocalEnvironmentLeaveTheSweepRight) {
  EnvHolder env;
  KivModel model(env.handle());
  std::vector<KivExtractableI*> expected;
  for (int i = 0; i < 2 * KivExtractableList::IndexedLength; ++i) {
    expected.push_back(new (env.impl()) Leaf(env.impl()));
    model.add(KivExtractable(expected.back()));
  }
  auto end = [&](KivExtractableI* member) {
    member->end();
    expected.erase(std::remove(expected.begin(), expected.end(), member), expected.end());
    EXPECT_EQ(membersOf(model), expected);
  };
  auto* late = new (env.impl()) Leaf(env.impl());
  TrailingLocal local(env.impl());
  struct Case {
    const char* what;
    std::function<void()> step;
    std::size_t reports;
  };
  const Case cases[] = {
      // An append put back: the late object is no member.
      {"append put back",
       [&] {
         model.add(KivExtractable(late));
         local.undo();
       },
       0},
      {"removal of a middle member", [&] { model.remove(KivExtractable(expected[5])); }, 1},
      {"removal of the last member", [&] { model.remove(KivExtractable(expected.back())); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end(expected[3]);  // (again) indexed by this sweep
    ASSERT_TRUE(model.getImpl()->getMembers().isIndexed());
    env.impl()->installLocalEnv(&local);
    local.trail.clear();
    std::vector<KivExtractableI*> after = expected;
    if (c.reports == 1) after.erase(after.begin() + 5);
    if (c.reports == 2) after.pop_back();
    c.step();
    env.impl()->removeLocalEnv(&local);
    EXPECT_EQ(local.trail.size(), c.reports);
    expected = after;
    EXPECT_EQ(membersOf(model), expected);
    // An append after an append put back, then the end of the object put back.
    expected.push_back(new (env.impl()) Leaf(env.impl()));
    model.add(KivExtractable(expected.back()));
    if (late != nullptr) late->end();
    late = nullptr;
    EXPECT_EQ(membersOf(model), expected);
    end(expected.back());
    end(expected[1]);
  }
  while (!expected.empty()) end(expected[expected.size() * 7 % 11 % expected.size()]);
  EXPECT_EQ(model.getImpl()->getMembers().getSize(), 0);
  model.add(KivExtractable(new (env.impl()) Leaf(env.impl())));
  EXPECT_EQ(model.getImpl()->getMembers().getSize(), 1);
}

// ---- change records ------------------------------------------------------------------------------

KivBool acceptingHook(KivAlgorithmI*, KivChange* change, void* argument) {
  return argument != nullptr && change != nullptr ? 1 : 0;
}

TEST(ChangeRecords, GettersAndTheirRefusals) {
  EnvHolder env;
  KivModel model(env.handle());
  auto* x = new (env.impl()) Leaf(env.impl());
  KivExtractableArray array(env.handle(), 1, KivExtractable(x));

  KivSetNameChange name(x);
  KivAddOneToModel addOne(model.getImpl(), x);
  KivAddToModel addMany(model.getImpl(), array);
  KivDestroyExtractable destroy(x);
  KivDestroyExtractableArray destroyMany(array);
  KivRemoveFromAllChange removeAll(array);

  EXPECT_EQ(name.getChangedExtractable(), x);
  EXPECT_EQ(addOne.getChangedExtractable(), model.getImpl());
  EXPECT_EQ(addMany.getChangedExtractable(), model.getImpl());
  EXPECT_EQ(destroy.getChangedExtractable(), x);
  EXPECT_EQ(destroyMany.getChangedExtractableArray(), array);
  EXPECT_EQ(removeAll.getChangedExtractableArray(), array);
  EXPECT_EQ(modelMessageOf([&] { name.getChangedExtractableArray(); }),
            "KivChange::getChangedExtractableArray can not be called");
  EXPECT_EQ(modelMessageOf([&] { destroyMany.getChangedExtractable(); }),
            "KivChange::getChangedExtractable can not be called");
  EXPECT_EQ(modelMessageOf([&] { removeAll.getChangedExtractable(); }),
            "KivChange::getChangedExtractable can not be called");
  EXPECT_TRUE(removeAll.isArrayScoped());
  EXPECT_FALSE(addMany.isArrayScoped());
  EXPECT_FALSE(destroyMany.isArrayScoped());

  EXPECT_STREQ(removeAll.getClassName(), "KivRemoveFromAllChange");
  EXPECT_EQ(removeAll.getParentTypeInfo(), KivChange::GetTypeInfo());
  EXPECT_TRUE(removeAll.isType(KivChange::GetTypeInfo()));
  EXPECT_FALSE(removeAll.isType(KivDestroyExtractableArray::GetTypeInfo()));
}

TEST(TypeIdentities, AllDiffAndAllMinDistanceAreConstraintClassesKnownByIndex) {
  KivAllDiffI::InitTypeIndex();
  KivAllMinDistanceI::InitTypeIndex();
  const KivInt allDiff = KivAllDiffI::GetTypeIndex();
  const KivInt allMinDistance = KivAllMinDistanceI::GetTypeIndex();
  EXPECT_GT(allDiff, 0);
  EXPECT_GT(allMinDistance, 0);
  EXPECT_NE(allDiff, allMinDistance);
  EXPECT_NE(allDiff, KivConstraintI::GetTypeIndex());
  EXPECT_EQ(KivAllDiffI::GetTypeIndex(), allDiff);  // assigned once
  EXPECT_STREQ(KivAllDiffI::GetTypeInfo()->className, "KivAllDiffI");
  EXPECT_STREQ(KivAllMinDistanceI::GetTypeInfo()->className, "KivAllMinDistanceI");
  EXPECT_EQ(KivCallTypeToken(KivAllDiffI::GetTypeInfo()), KivConstraintI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivAllMinDistanceI::GetTypeInfo()), KivConstraintI::GetTypeInfo());
}

// The smallest algorithm: extracts nothing, changes nothing.
class IdleAlgorithm : public KivAlgorithmI {
public:
  using KivAlgorithmI::KivAlgorithmI;
  bool extractImpl(KivExtractableI*, void*&) override { return true; }
  bool removeImpl(KivExtractableI*, void*) override { return true; }
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return false; }
  KivNum getObjValue() override { return 0; }
  KivNum getValue(KivObjectiveI*) override { return 0; }
  KivNum getValue(KivNumVarI*) override { return 0; }
};

TEST(ChangeRecords, ApplyToUsesTheClassHookOrRefuses) {
  EnvHolder env;
  auto* algorithm = new IdleAlgorithm(env.impl());  // the environment deletes it when it ends
  auto* x = new (env.impl()) Leaf(env.impl());
  KivSetNameChange name(x);
  KivDestroyExtractable destroy(x);
  try {
    name.applyTo(algorithm, nullptr);
    FAIL() << "no refusal";
  } catch (const KivAlgorithm::CannotChangeException& e) {
    EXPECT_EQ(e.getAlgorithm(), algorithm);
  }
  KivDestroyExtractable::ApplyToHook = &acceptingHook;
  int argument = 0;
  EXPECT_EQ(destroy.applyTo(algorithm, &argument), 1);
  EXPECT_THROW(name.applyTo(algorithm, nullptr), KivAlgorithm::CannotChangeException);  // its own hook
  KivDestroyExtractable::ApplyToHook = nullptr;
  EXPECT_THROW(destroy.applyTo(algorithm, nullptr), KivAlgorithm::CannotChangeException);
}

TEST(ChangeRecords, SOSRecordsNameTheConstraintAndReplayARemoval) {
  EnvHolder env;
  auto* x = new (env.impl()) KivNumVarI(env.impl(), 0, 1, 2, "x");
  auto* sos1 = new (env.impl()) KivSOS1I(env.impl(), KivExtractableArray(env.handle(), 0).getImpl(),
                                         KivNumArray(env.handle(), 0).getImpl(), "s1");
  auto* sos2 = new (env.impl()) KivSOS2I(env.impl(), KivExtractableArray(env.handle(), 0).getImpl(),
                                         KivNumArray(env.handle(), 0).getImpl(), "s2");
  class Receiver : public KivChangeReceiver {
  public:
    void add(KivExtractableI*, KivExtractableI*) override { log.push_back("add"); }
    void remove(KivExtractableI* context, KivExtractableI* e) override {
      log.push_back(std::string(context->getName()) + "-" + e->getName());
    }
    Journal log;
  };
  KivSOS1RemoveVar first(x, sos1);
  KivSOS2RemoveVar second(x, sos2);
  EXPECT_EQ(first.getChangedExtractable(), sos1);
  EXPECT_EQ(second.getChangedExtractable(), sos2);
  EXPECT_EQ(first.getSOS(), sos1);
  EXPECT_EQ(second.getVariable(), x);
  EXPECT_EQ(modelMessageOf([&] { first.getChangedExtractableArray(); }),
            "KivChange::getChangedExtractableArray can not be called");
  EXPECT_FALSE(second.isArrayScoped());
  Receiver receiver;
  first.forwardTo(env.impl(), nullptr, &receiver);
  second.forwardTo(env.impl(), nullptr, &receiver);
  EXPECT_EQ(receiver.log, (Journal{"s1-x", "s2-x"}));

  EXPECT_STREQ(first.getClassName(), "KivSOS1RemoveVar");
  EXPECT_STREQ(second.getClassName(), "KivSOS2RemoveVar");
  EXPECT_EQ(second.getParentTypeInfo(), KivChange::GetTypeInfo());
  EXPECT_FALSE(first.isType(KivSOS2RemoveVar::GetTypeInfo()));
  EXPECT_NE(KivSOS1RemoveVar::GetTypeIndex(), KivSOS2RemoveVar::GetTypeIndex());
  // Nobody installs their hooks: an algorithm cannot follow them.
  auto* algorithm = new IdleAlgorithm(env.impl());  // the environment deletes it when it ends
  EXPECT_THROW(first.applyTo(algorithm, nullptr), KivAlgorithm::CannotChangeException);
  EXPECT_THROW(second.applyTo(algorithm, nullptr), KivAlgorithm::CannotChangeException);
}

TEST(ChangeRecords, ForwardingReplaysModelRecordsOntoAReceiver) {
  EnvHolder env;
  class Receiver : public KivChangeReceiver {
  public:
    void add(KivExtractableI*, KivExtractableI* e) override { log.push_back("+" + std::string(e->getName())); }
    void remove(KivExtractableI*, KivExtractableI* e) override { log.push_back("-" + std::string(e->getName())); }
    Journal log;
  };
  KivModel model(env.handle());
  auto* a = new (env.impl()) Leaf(env.impl(), "a");
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  KivExtractableArray both(env.handle(), 0);
  both.addPointer(a);
  both.addPointer(b);
  Receiver receiver;
  KivAddOneToModel(model.getImpl(), a).forwardTo(env.impl(), nullptr, &receiver);
  KivAddToModel(model.getImpl(), both).forwardTo(env.impl(), nullptr, &receiver);
  {
    // The removal record owns a copy of its own.
    KivExtractableArray owned(env.handle(), 1, KivExtractable(b));
    KivRemoveFromModel(model.getImpl(), owned, 1).forwardTo(env.impl(), nullptr, &receiver);
  }
  KivSetNameChange(a).forwardTo(env.impl(), nullptr, &receiver);
  EXPECT_EQ(receiver.log, (Journal{"+a", "+a", "+b", "-b"}));
  EXPECT_EQ(both.getSize(), 2);  // not owned by the addition record
}

TEST(ChangeRecords, RemoveFromAllTellsAForwardingDeleterToForgetIdentities) {
  EnvHolder env;
  class Forgetter : public QuietDeleter, public KivForwardingDeleter {
  public:
    explicit Forgetter(KivEnvI* env) : QuietDeleter(env) {}
    void forgetId(KivExtractableI* e) override { forgotten.push_back(e); }
    bool isTracked(KivExtractableI*, KivExtractableI*) const override { return false; }
    std::vector<KivExtractableI*> forgotten;
  };
  auto* a = new (env.impl()) Leaf(env.impl());
  auto* b = new (env.impl()) Leaf(env.impl());
  KivExtractableArray both(env.handle(), 0);
  both.addPointer(a);
  both.addPointer(b);
  KivRemoveFromAllChange change(both);
  change.forwardTo(env.impl(), nullptr, nullptr);  // no deleter: nothing
  auto* forgetter = new (env.impl()) Forgetter(env.impl());
  env.impl()->setDeleter(forgetter);
  change.forwardTo(env.impl(), nullptr, nullptr);
  change.forwardTo(env.impl(), a, nullptr);
  EXPECT_EQ(forgetter->forgotten, (std::vector<KivExtractableI*>{a, b, a}));
  env.impl()->removeDeleter();
}

// ---- the change road -----------------------------------------------------------------------------

TEST(ChangeRoad, PlugInsNewestFirstThenAlgorithmsThatExtractedTheObject) {
  EnvHolder env;
  Journal journal;
  auto* older = new (env.impl()) Listener(env.impl(), &journal, "older");
  auto* newer = new (env.impl()) Listener(env.impl(), &journal, "newer");
  env.impl()->getPlugInRegistry()->addNotified(older);
  env.impl()->getPlugInRegistry()->addNotified(newer);
  {
    RecordingAttachedAlgorithm extracting(env.impl(), &journal, "alg");
    RecordingAttachedAlgorithm unrelated(env.impl(), &journal, "other");
    auto* x = new (env.impl()) Leaf(env.impl());
    extracting.extracted = {x};
    x->setName("renamed");
  }
  EXPECT_EQ(journal, (Journal{"newer:KivSetNameChange", "older:KivSetNameChange", "alg:KivSetNameChange"}));
  env.impl()->getPlugInRegistry()->removeNotified(older);
  env.impl()->getPlugInRegistry()->removeNotified(newer);
  delete older;
  delete newer;
}

TEST(ChangeRoad, RefusalsAreMergedAndTheChangeStaysDone) {
  EnvHolder env;
  RecordingAttachedAlgorithm first(env.impl());
  RecordingAttachedAlgorithm second(env.impl());
  RecordingAttachedAlgorithm third(env.impl());
  KivModel model(env.handle());
  first.extracted = second.extracted = third.extracted = {model.getImpl()};
  first.refuse = third.refuse = true;
  auto* x = new (env.impl()) Leaf(env.impl());
  try {
    model.add(KivExtractable(x));
    FAIL() << "no refusal";
  } catch (const RecordingAttachedAlgorithm::Refusal& refusal) {
    EXPECT_EQ(refusal.refused, (std::vector<KivExtractableI*>{model.getImpl(), model.getImpl()}));
  }
  EXPECT_EQ(first.changes.size(), 1u);
  EXPECT_EQ(second.changes.size(), 1u);
  EXPECT_EQ(third.changes.size(), 1u);
  EXPECT_EQ(membersOf(model), (std::vector<KivExtractableI*>{x}));
}

}  // namespace
