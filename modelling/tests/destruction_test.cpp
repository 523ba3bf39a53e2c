// Tests of the destruction of extractables: the recycle bin, the sweep of users, the broadcasts,
// installed deleters, releases and the ending of extractable arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "env_test_support.h"
#include "extract/users_index.h"
#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/deleter.h"
#include "kiv/end_watch.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/model.h"
#include "kiv/recycle_bin.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/parameter.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/variables.h"
#include "quiet_deleter.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

using Journal = std::vector<std::string>;

TEST(Destruction, EndingAnObjectEndsItsUsersOnceAndTellsTheAlgorithms) {
  int leaves = 0;
  int nodes = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &leaves);
  auto* y = new (env.impl()) Leaf(env.impl(), "y", true, &leaves);
  auto* user = new (env.impl()) Node(env.impl(), {x, y}, &nodes);
  auto* userOfUser = new (env.impl()) Node(env.impl(), {user}, &nodes);
  auto* bystander = new (env.impl()) Node(env.impl(), {y}, &nodes);
  KivInt bystanderId = bystander->getId();

  x->end();
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(nodes, 2);  // user and the user of the user, each once
  EXPECT_EQ(algorithm.broadcasts, (Journal{"KivRemoveFromAllChange", "KivDestroyExtractableArray"}));
  EXPECT_EQ(env.impl()->activeRecycleBin, nullptr);
  EXPECT_EQ(env.impl()->getIdTable()->get(bystanderId), bystander);
  EXPECT_TRUE(env.impl()->recycleBin->getPending().getSize() == 0);
  (void)userOfUser;
}

// ---- the users asked by the sweep ----------------------------------------------------------------

// Records the batch of every destruction as the algorithms hear of it, in the order collected.
class BatchRecorder : public RecordingAttachedAlgorithm {
public:
  explicit BatchRecorder(KivEnvI* env) : RecordingAttachedAlgorithm(env), env_(env) {}
  void applyChange(KivChange* change) override {
    if (changeName(change) == "KivRemoveFromAllChange") {
      const KivExtractableArray& pending = env_->recycleBin->getPending();
      batch.clear();
      for (KivInt i = 0; i < pending.getSize(); ++i) batch.push_back(pending.getPointer(i));
    }
    RecordingAttachedAlgorithm::applyChange(change);
  }
  std::vector<KivExtractableI*> batch;

private:
  KivEnvI* env_;
};

// Variables, intervals, comparisons of variables, cumul atoms and their maximum, precedences,
// status relations, presences and times of intervals (the classes the sweep asks only through
// their operands), test nodes and a model (asked always), with identities given back and
// handed out again so that users have smaller identities than their operands. The expected batch
// of each destruction is worked out from the operands alone: pass after pass over the live
// objects in identity order, an object that ends with an ended operand joins; models never end.
class SweepFixture {
public:
  // With `indexFirst`, the fillers end one by one (each a sweep) before the objects are made;
  // otherwise without notification, so that the first sweep meets every object at once.
  explicit SweepFixture(bool indexFirst) : recorder_(env_.impl()) {
    KivEnvI* e = env_.impl();
    std::vector<KivExtractableI*> fillers;
    for (int i = 0; i < 4; ++i) fillers.push_back(new (e) Leaf(e));
    for (int i = 0; i < 3; ++i) vars.push_back(add(KivIntVar(env_.handle(), 0, 10).getImpl(), {}, false));
    const int a0 = add(new (e) KivIntervalVarI(e), {}, false);
    const int a1 = add(new (e) KivIntervalVarI(e), {}, false);
    seeds = {vars[0], vars[1], vars[2], a0, a1};
    auto interval = [this](int i) { return static_cast<KivIntervalVarI*>(table[i].object); };
    const int p0 = add(new (e) KivCumulAtomI(e, interval(a0), 1, 2, false, false), {a0}, true);
    const int p1 = add(new (e) KivCumulAtomI(e, interval(a1), 1, 1, true, true), {a1}, true);
    endFillers({fillers[1], fillers[2]}, indexFirst);
    // Interval users, one of them with a reused (smaller) identity.
    add(new (e) KivPrecedenceI(e, interval(a0), 4, interval(a1), KivInt{0}), {a0, a1}, true);
    const int c01 = compare(vars[0], vars[1]);
    const int c12 = compare(vars[1], vars[2]);
    endFillers({fillers[3], fillers[0]}, indexFirst);
    const int c20 = add((var(vars[2]) == var(vars[0])).getImpl(), {vars[2], vars[0]}, true);
    const int n0 = node({c01, p0});
    node({vars[2]});
    node({n0});
    const int n3 = node({p1, c20});
    add(new (e) KivStatusRelationI(e, 0, interval(a1), interval(a0)), {a1, a0}, true);
    add(new (e) KivExecuteI(e, interval(a1)), {a1}, true);
    const int start0 = add(new (e) KivIntervalVarExprI(e, interval(a0), 0, KivInt{0}), {a0}, true);
    add(new (e) KivIntervalVarEvalI(e, interval(a1), 1, static_cast<KivParameterI*>(nullptr), 0.0), {a1}, true);
    add(new (e) KivCumulMinMaxExprI(e, 1, static_cast<KivCumulAtomI*>(table[p1].object), 0, 10), {p1}, true);
    node({start0});
    model = new (e) KivModelI(e);
    for (int member : {c01, c12, n3, p0}) {
      model->add(table[member].object);
      members.push_back(member);
    }
  }

  // Ends the seed, checks the batch against the expected one, then makes a comparison of the two
  // first live variables and a node over it (fresh objects for the next sweep).
  void endAndCheck(int seed) {
    const std::vector<KivExtractableI*> expected = expectedBatch(seed);
    recorder_.batch.clear();
    table[seed].object->end();
    EXPECT_EQ(recorder_.batch, expected);
    KivEnvIdTable* ids = env_.impl()->getIdTable();
    const KivUsersIndex* users = env_.impl()->recycleBin->getUsersIndex();
    for (const Modelled& m : table) {
      if (!m.live) continue;
      EXPECT_EQ(ids->get(m.id), m.object);
      // Objects of the table's classes are asked through their operands once classified, the
      // test nodes always.
      const bool byOperands = dynamic_cast<Node*>(m.object) == nullptr;
      EXPECT_NE(users->getKind(m.id), byOperands ? 1 : 2) << m.object->getClassName();
    }
    std::vector<int> live;
    for (int v : vars)
      if (table[v].live) live.push_back(v);
    if (live.size() >= 2) {
      const int fresh = compare(live[0], live[1]);
      node({fresh});
      // A fresh member, maybe with the identity (and the address) of an ended one.
      if (!lists.empty()) addMember(0, fresh);
    }
    KivInt kept = 0;
    for (int member : members) kept += table[member].live ? 1 : 0;
    EXPECT_EQ(model->getMembers().getSize(), kept);
    checkLists();
  }

  // Long models (kept indexed) and a short one, holding the same objects, some twice, with live
  // variables as padding: each must keep exactly its live members, in order.
  void addLists() {
    KivEnvI* e = env_.impl();
    std::vector<int> padding;
    for (int i = 0; i < 16; ++i) padding.push_back(add(KivIntVar(env_.handle(), 0, 1).getImpl(), {}, false));
    const int c01 = members[0];
    const int c12 = members[1];
    const int n3 = members[2];
    const int p0 = members[3];
    std::vector<int> a(padding.begin(), padding.begin() + 8);
    for (int m : {c01, vars[0], c01, n3, vars[1], seeds[3]}) a.push_back(m);
    a.insert(a.end(), padding.begin() + 8, padding.end());
    for (int m : {p0, c12, vars[2]}) a.push_back(m);
    std::vector<int> b{vars[2], c12};
    b.insert(b.end(), padding.rbegin(), padding.rend());
    for (int m : {seeds[4], c01, vars[2], c12}) b.push_back(m);
    std::vector<int> shortList{c01, vars[1], c01};
    for (const std::vector<int>* list : {&a, &b, &shortList}) {
      lists.push_back(new (e) KivModelI(e));
      expectedLists.emplace_back();
      for (int m : *list) addMember(lists.size() - 1, m);
    }
    filler = padding[3];
  }
  // Ends list i (a model): it is no longer checked.
  void endList(std::size_t i) {
    lists[i]->end();
    lists[i] = nullptr;
  }
  // A null member, dropped by the next sweep.
  void addNull(std::size_t i) {
    lists[i]->getMembers().add(nullptr);
    expectedLists[i].push_back(-1);
  }
  // The identity of a padding variable goes back without a destruction: it reads as ended, so the
  // next sweep drops it from the lists (it is deleted after that sweep).
  void releaseFiller() {
    env_.impl()->endExtractableNow(table[filler].object, 1, 0);
    table[filler].live = false;
    released = table[filler].object;
  }
  void deleteReleased() {
    delete released;
    released = nullptr;
  }
  bool isIndexed(std::size_t i) const { return lists[i] != nullptr && lists[i]->getMembers().isIndexed(); }

  std::vector<int> vars;
  std::vector<int> seeds;
  KivModelI* model = nullptr;

private:
  struct Modelled {
    KivExtractableI* object;
    KivInt id;
    std::vector<int> operands;
    bool ends;
    bool live;
  };

  void addMember(std::size_t i, int m) {
    lists[i]->add(table[m].object);
    expectedLists[i].push_back(m);
  }
  // The lists hold their live members in order (null members and released ones went at the sweep).
  void checkLists() {
    for (std::size_t i = 0; i < lists.size(); ++i) {
      if (lists[i] == nullptr) continue;
      std::vector<int>& expected = expectedLists[i];
      expected.erase(
          std::remove_if(expected.begin(), expected.end(), [this](int m) { return m < 0 || !table[m].live; }),
          expected.end());
      std::vector<KivExtractableI*> want;
      for (int m : expected) want.push_back(table[m].object);
      std::vector<KivExtractableI*> got;
      for (KivModel::Iterator it(lists[i]); it.ok(); ++it) got.push_back(it.getPointer());
      EXPECT_EQ(got, want) << "list " << i;
    }
  }

  int add(KivExtractableI* object, std::vector<int> operands, bool ends) {
    table.push_back(Modelled{object, object->getId(), std::move(operands), ends, true});
    return static_cast<int>(table.size()) - 1;
  }
  KivIntVar var(int i) const { return KivIntVar(static_cast<KivNumVarI*>(table[i].object)); }
  int compare(int a, int b) { return add((var(a) <= var(b)).getImpl(), {a, b}, true); }
  int node(std::initializer_list<int> operands) {
    std::vector<KivExtractableI*> children;
    for (int i : operands) children.push_back(table[i].object);
    KivEnvI* e = env_.impl();
    KivExtractableI* made =
        children.size() == 1 ? new (e) Node(e, {children[0]}) : new (e) Node(e, {children[0], children[1]});
    return add(made, operands, true);
  }
  void endFillers(std::initializer_list<KivExtractableI*> fillers, bool oneByOne) {
    if (oneByOne) {
      for (KivExtractableI* filler : fillers) filler->end();
      return;
    }
    KivExtractableArray array(env_.handle(), 0);
    for (KivExtractableI* filler : fillers) array.addPointer(filler);
    env_.impl()->destroyExtractables(array, 0, 0);
    array.end();
  }

  std::vector<KivExtractableI*> expectedBatch(int seed) {
    std::vector<bool> marked(table.size(), false);
    marked[seed] = true;
    std::vector<KivExtractableI*> batch{table[seed].object};
    std::vector<int> byId;
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
      if (table[i].live) byId.push_back(i);
    std::sort(byId.begin(), byId.end(), [this](int a, int b) { return table[a].id < table[b].id; });
    std::size_t before = 0;
    do {
      before = batch.size();
      for (int i : byId) {
        if (marked[i] || !table[i].ends) continue;
        if (std::any_of(table[i].operands.begin(), table[i].operands.end(), [&](int o) { return marked[o]; })) {
          marked[i] = true;
          batch.push_back(table[i].object);
        }
      }
    } while (batch.size() > before);
    for (std::size_t i = 0; i < table.size(); ++i)
      if (marked[i]) table[i].live = false;
    return batch;
  }

  EnvHolder env_;
  BatchRecorder recorder_;
  std::vector<Modelled> table;
  std::vector<int> members;
  std::vector<KivModelI*> lists;
  std::vector<std::vector<int>> expectedLists;
  int filler = -1;
  KivExtractableI* released = nullptr;
};

TEST(Destruction, UsersEndInTheOrderOfTheSweepWhateverTheEndingOrder) {
  for (bool indexFirst : {false, true}) {
    std::vector<int> order(5);
    std::iota(order.begin(), order.end(), 0);
    int orders = 0;
    do {
      SCOPED_TRACE(testing::Message() << "index first " << indexFirst << ", order " << order[0] << order[1] << order[2]
                                      << order[3] << order[4]);
      SweepFixture fixture(indexFirst);
      for (int k : order) fixture.endAndCheck(fixture.seeds[k]);
      ++orders;
      if (testing::Test::HasFailure()) return;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 120);
  }
}

// Models drop their ended members as the walk of the whole list would, however they are ended:
// every order of the seeds, the second long model ended before, among or after them, with a
// null member and a member released without a destruction on the way.
TEST(Destruction, ModelsKeepTheirLiveMembersInOrderWhateverTheEndingOrder) {
  for (int modelEnd : {0, 2, 5}) {
    std::vector<int> order(5);
    std::iota(order.begin(), order.end(), 0);
    int orders = 0;
    do {
      SCOPED_TRACE(testing::Message() << "model ended at " << modelEnd << ", order " << order[0] << order[1] << order[2]
                                      << order[3] << order[4]);
      SweepFixture fixture(modelEnd != 2);
      fixture.addLists();
      for (int step = 0; step < 5; ++step) {
        if (step == modelEnd) fixture.endList(1);
        if (step == 1) fixture.addNull(0);
        if (step == 2) fixture.releaseFiller();
        fixture.endAndCheck(fixture.seeds[order[step]]);
        if (step == 2) fixture.deleteReleased();
        EXPECT_TRUE(fixture.isIndexed(0));
        EXPECT_EQ(fixture.isIndexed(1), step < modelEnd);
        EXPECT_FALSE(fixture.isIndexed(2));
      }
      if (modelEnd == 5) fixture.endList(1);
      ++orders;
      if (testing::Test::HasFailure()) return;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 120);
  }
}

TEST(Destruction, TheSameObjectTwiceInOneBatchIsDeletedOnce) {
  int deleted = 0;
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl(), "a", false, &deleted);
  KivExtractableArray twice(env.handle(), 0);
  twice.addPointer(a);
  twice.addPointer(a);
  env.impl()->destroyExtractables(twice, 0, 1);
  EXPECT_EQ(deleted, 1);
  twice.end();
}

TEST(Destruction, EndOfAnUnregisteredObjectDoesNothing) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* a = new (env.impl()) Leaf(env.impl(), "a", false, &deleted);
  env.impl()->releaseId(a);
  EXPECT_EQ(a->getId(), -1);
  EXPECT_TRUE(a->isEnded());
  a->end();
  env.impl()->destroyExtractable(a, 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(algorithm.broadcasts.empty());
  delete a;
  EXPECT_EQ(deleted, 1);
}

// Destroys another object when it is deleted.
class Chained : public Leaf {
public:
  Chained(KivEnvI* env, KivExtractableI* next, int* deleted) : Leaf(env, nullptr, false, deleted), next_(next) {}
  ~Chained() override {
    if (next_ != nullptr) env_->destroyExtractable(next_, 0);
  }

private:
  KivExtractableI* next_;
};

TEST(Destruction, ObjectsDestroyedDuringABatchAreDeletedInTheNextRound) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* last = new (env.impl()) Leaf(env.impl(), "last", false, &deleted);
  auto* middle = new (env.impl()) Chained(env.impl(), last, &deleted);
  auto* first = new (env.impl()) Chained(env.impl(), middle, &deleted);
  first->end();
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(algorithm.broadcasts, (Journal{"KivRemoveFromAllChange", "KivDestroyExtractableArray",
                                           "KivDestroyExtractableArray", "KivDestroyExtractableArray"}));
}

TEST(Destruction, AnArrayWithoutNotificationLeavesTheUsersAlive) {
  int leaves = 0;
  int nodes = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &leaves);
  auto* y = new (env.impl()) Leaf(env.impl(), "y", true, &leaves);
  auto* user = new (env.impl()) Node(env.impl(), {x}, &nodes);
  KivExtractableArray array(env.handle(), 0);
  array.addPointer(y);
  array.addPointer(x);
  env.impl()->destroyExtractables(array, 0, 0);
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(nodes, 0);
  EXPECT_EQ(algorithm.broadcasts, (Journal{"KivDestroyExtractableArray"}));
  EXPECT_FALSE(user->isEnded());
  // The user still points at the deleted objects: it must go before any further sweep.
  env.impl()->endExtractableNow(user, 0, 0);
  EXPECT_EQ(nodes, 1);

  // With notification the users go too; an empty array does nothing at all.
  auto* z = new (env.impl()) Leaf(env.impl(), "z", true, &leaves);
  new (env.impl()) Node(env.impl(), {z}, &nodes);
  KivExtractableArray withUsers(env.handle(), 1, KivExtractable(z));
  env.impl()->destroyExtractables(withUsers, 0, 1);
  EXPECT_EQ(nodes, 2);
  KivExtractableArray empty(env.handle(), 0);
  algorithm.broadcasts.clear();
  env.impl()->destroyExtractables(empty, 0, 1);
  EXPECT_TRUE(algorithm.broadcasts.empty());
}

TEST(Destruction, ReleaseOfAnExpressionAlreadyDeletedInTheBatchIsSkipped) {
  int deleted = 0;
  EnvHolder env;
  auto* part = new (env.impl()) Expr(env.impl(), {}, &deleted);
  auto* whole = new (env.impl()) Expr(env.impl(), {part}, &deleted);
  EXPECT_EQ(part->getReferenceCount(), 1);
  // The part comes last, so it is deleted first, while the whole still holds it; the whole's
  // release of the part must then be skipped.
  KivExtractableArray array(env.handle(), 0);
  array.addPointer(whole);
  array.addPointer(part);
  env.impl()->destroyExtractables(array, 0, 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(env.impl()->recycleBin->isDestroyed(part));  // cleared after the destruction
}

TEST(Destruction, ReleasesDoNothingWhileTheEnvironmentEnds) {
  EnvHolder env;
  auto* expression = new (env.impl()) Expr(env.impl(), {});
  expression->incrementReferenceCount();
  env.impl()->ending = 1;
  env.impl()->releaseExpr(expression);
  env.impl()->deleteUnlessRecycled(expression);
  env.impl()->ending = 0;
  EXPECT_EQ(expression->getReferenceCount(), 1);
  env.impl()->releaseExpr(expression);
  EXPECT_EQ(env.impl()->getIdTable()->getHighWater(), 0);  // gone
}

// A deleter that records the requests and deletes nothing.
class RecordingDeleter : public QuietDeleter {
public:
  explicit RecordingDeleter(KivEnvI* env) : QuietDeleter(env) {}
  void extractableAdded(KivExtractableI*) override { ++added; }
  void extractableRemoved(KivExtractableI*, KivInt) override { ++removed; }
  void deleteExtractables(const KivExtractableArray& array, KivBool flag) override {
    arrays.push_back(array.getSize());
    lastFlag = flag;
  }
  void deleteExtractable(KivExtractableI* extractable, KivBool flag) override {
    singles.push_back(extractable);
    lastFlag = flag;
  }

  int added = 0;
  int removed = 0;
  std::vector<KivExtractableI*> singles;
  std::vector<KivInt> arrays;
  KivBool lastFlag = -1;
};

TEST(Destruction, AnInstalledDeleterTakesOverTheWholeRequest) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* deleter = new (env.impl()) RecordingDeleter(env.impl());
  env.impl()->setDeleter(deleter);
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
  auto* user = new (env.impl()) Node(env.impl(), {x}, &deleted);
  EXPECT_EQ(deleter->added, 2);

  x->end();
  EXPECT_EQ(deleter->singles, (std::vector<KivExtractableI*>{x}));
  EXPECT_EQ(deleter->lastFlag, 0);
  KivExtractableArray array(env.handle(), 1, KivExtractable(user));
  env.impl()->destroyExtractables(array, 1, 1);
  EXPECT_EQ(deleter->arrays, (std::vector<KivInt>{1}));
  EXPECT_EQ(deleter->lastFlag, 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(algorithm.broadcasts.empty());
  EXPECT_FALSE(x->isEnded());

  // Deleting a registered object directly tells the deleter, keeping the memory.
  delete user;
  EXPECT_EQ(deleter->singles.back(), user);
  EXPECT_EQ(deleter->lastFlag, 1);
  EXPECT_EQ(deleted, 1);
  env.impl()->removeDeleter();
}

TEST(Destruction, RefusalsOfSeveralAlgorithmsAreMergedAndTheDestructionCompletes) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm first(env.impl());
  RecordingAttachedAlgorithm second(env.impl());
  first.refuse = true;
  second.refuse = true;
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
  new (env.impl()) Node(env.impl(), {x}, &deleted);
  EXPECT_THROW(x->end(), RecordingAttachedAlgorithm::Refusal);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(env.impl()->activeRecycleBin, nullptr);
  EXPECT_EQ(first.broadcasts.size(), 2u);
  EXPECT_EQ(second.broadcasts.size(), 2u);
  // The environment is ready for the next destruction.
  first.refuse = second.refuse = false;
  auto* y = new (env.impl()) Leaf(env.impl(), "y", true, &deleted);
  y->end();
  EXPECT_EQ(deleted, 3);
}

TEST(Destruction, AnUnexpectedFailureAbandonsTheDestruction) {
  int deleted = 0;
  EnvHolder env;
  class Failing : public RecordingAttachedAlgorithm {
  public:
    using RecordingAttachedAlgorithm::RecordingAttachedAlgorithm;
    void applyChange(KivChange*) override { throw KivException("busy"); }
  };
  Failing algorithm(env.impl());
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
  auto* user = new (env.impl()) Node(env.impl(), {x}, &deleted);
  EXPECT_THROW(x->end(), KivException);
  EXPECT_EQ(deleted, 0);
  EXPECT_FALSE(x->isEnded());
  EXPECT_FALSE(user->isEnded());
  EXPECT_EQ(env.impl()->getIdTable()->get(x->getId()), x);
  EXPECT_EQ(env.impl()->activeRecycleBin, nullptr);
}

TEST(Destruction, RemoveFromAllEndsTheUsersAndKeepsTheObjects) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
  auto* user = new (env.impl()) Node(env.impl(), {x}, &deleted);
  (void)user;
  KivExtractableArray array(env.handle(), 1, KivExtractable(x));
  env.impl()->removeFromAll(array);
  EXPECT_EQ(deleted, 1);  // the user
  EXPECT_FALSE(x->isEnded());
  EXPECT_EQ(env.impl()->getIdTable()->get(x->getId()), x);
  ASSERT_FALSE(algorithm.broadcasts.empty());
  EXPECT_EQ(algorithm.broadcasts.back(), "KivRemoveFromAllChange");
}

// The constraints and expressions over arrays whose ended elements leave them, with identities
// handed out again (smaller than their elements'), a comparison and a test node beside them; the
// seeds are ended one by one in every order, and the identity of one more variable goes back
// without a destruction on the way. After each end, every array holds its live elements in order
// and is asked only through its elements, unless it held the variable given back (then always),
// and every live variable lists exactly the arrays and the comparison that hold it.
TEST(Destruction, ArraysDropTheirEndedElementsAndAreAskedThroughThemWhateverTheEndingOrder) {
  std::vector<int> order(5);
  std::iota(order.begin(), order.end(), 0);
  int orders = 0;
  do {
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2] << order[3] << order[4]);
    EnvHolder env;
    KivEnvI* e = env.impl();
    std::vector<KivExtractableI*> fillers;
    for (int i = 0; i < 3; ++i) fillers.push_back(new (e) Leaf(e));
    std::vector<KivIntVar> vars;
    for (int i = 0; i < 6; ++i) vars.emplace_back(env.handle(), 0, 10);  // vars[5] is given back
    KivExtractableArray ended(env.handle(), 0);
    for (KivExtractableI* filler : fillers) ended.addPointer(filler);
    e->destroyExtractables(ended, 0, 0);
    ended.end();
    struct Held {
      KivExtractableI* object;
      std::vector<int> elements;  // indexes into vars
      std::function<std::vector<KivExtractableI*>()> now;
      int kind = 3;  // dropping ended ones
    };
    std::vector<Held> arrays;
    auto intArray = [&](const std::vector<int>& elements) {
      KivIntExprArray array(env.handle(), 0);
      for (int i : elements) array.add(vars[i]);
      return array;
    };
    auto elementsOf = [](auto* node) {
      return [node] {
        std::vector<KivExtractableI*> now;
        for (KivInt i = 0; i < node->getSize(); ++i) now.push_back(node->getElement(i));
        return now;
      };
    };
    auto keep = [&](auto* node, const std::vector<int>& elements) {
      node->incrementReferenceCount();
      arrays.push_back(Held{node, elements, elementsOf(node)});
    };
    {
      KivIntExprArray array = intArray({0, 1, 5, 2});
      auto* allDiff = static_cast<KivAllDiffI*>(KivAllDiff(env.handle(), array).getImpl());
      array.end();
      arrays.push_back(Held{allDiff, {0, 1, 5, 2}, elementsOf(allDiff)});
      array = intArray({2, 3, 4});
      auto* apart = static_cast<KivAllMinDistanceI*>(KivAllMinDistance(env.handle(), array, 1).getImpl());
      array.end();
      arrays.push_back(Held{apart, {2, 3, 4}, elementsOf(apart)});
    }
    {
      KivIntExprArray a = intArray({1, 3, 0});
      keep(static_cast<KivIntMaxArrayI*>(KivMax(a).getImpl()), {1, 3, 0});
      KivIntExprArray b = intArray({4, 5, 0});
      keep(static_cast<KivIntMinArrayI*>(KivMin(b).getImpl()), {4, 5, 0});
      KivNumExprArray c(env.handle(), 0);
      c.add(vars[3]);
      c.add(vars[2]);
      keep(static_cast<KivNumMaxArrayI*>(KivMax(c).getImpl()), {3, 2});
      KivNumExprArray d(env.handle(), 0);
      d.add(vars[1]);
      d.add(vars[4]);
      keep(static_cast<KivNumMinArrayI*>(KivMin(d).getImpl()), {1, 4});
      a.end();
      b.end();
      c.end();
      d.end();
      // An element expression drops its ended elements and ends with its index (never ended here).
      KivNumExprArray f(env.handle(), 0);
      for (int i : {2, 5, 0, 4}) f.add(vars[i]);
      keep(static_cast<KivNumExprArrayElementI*>(KivElement(f, KivIntVar(env.handle(), 0, 3)).getImpl()), {2, 5, 0, 4});
      f.end();
    }
    // Models, linked to the members they take: the first takes one more after it was linked.
    auto membersOf = [](KivModelI* model) {
      return [model] {
        std::vector<KivExtractableI*> now;
        for (const KivExtractableList::Node* n = model->getMembers().getFirst(); n != nullptr; n = n->next)
          now.push_back(n->member);
        return now;
      };
    };
    auto* model = new (e) KivModelI(e);
    for (int i : {3, 1, 0}) model->add(vars[i].getImpl());
    arrays.push_back(Held{model, {3, 1, 0}, membersOf(model), 4});
    const std::size_t growing = arrays.size() - 1;
    auto* other = new (e) KivModelI(e);
    for (int i : {4, 5}) other->add(vars[i].getImpl());
    arrays.push_back(Held{other, {4, 5}, membersOf(other), 4});
    KivExtractableI* comparison = (vars[0] <= vars[4]).getImpl();
    const KivInt comparisonId = comparison->getId();
    KivExtractableI* node = new (e) Node(e, {vars[1].getImpl()});
    std::vector<bool> live(6, true);
    for (int step = 0; step < 5; ++step) {
      if (step == 2 && live[2]) {
        model->add(vars[2].getImpl());
        arrays[growing].elements.push_back(2);
      }
      if (step == 2) {
        e->endExtractableNow(vars[5].getImpl(), 1, 0);
        live[5] = false;
      }
      vars[order[step]].end();
      live[order[step]] = false;
      if (step == 2) delete vars[5].getImpl();
      const KivUsersIndex* users = e->recycleBin->getUsersIndex();
      ASSERT_NE(users, nullptr);
      for (const Held& held : arrays) {
        std::vector<KivExtractableI*> want;
        for (int i : held.elements)
          if (live[i]) want.push_back(vars[i].getImpl());
        EXPECT_EQ(held.now(), want) << held.object->getClassName();
        const bool heldGivenBack = std::find(held.elements.begin(), held.elements.end(), 5) != held.elements.end();
        // The first sweep meets unclassified objects and asks everybody. A holder of the variable
        // given back is asked always at that sweep (which drops it), and linked again at the next.
        if (step > 0) {
          EXPECT_EQ(users->getKind(held.object->getId()), step == 2 && heldGivenBack ? 1 : held.kind)
              << held.object->getClassName();
        }
      }
      const bool comparisonLive = live[0] && live[4];
      EXPECT_EQ(e->getIdTable()->get(comparisonId) == comparison, comparisonLive);
      if (step > 0) {
        for (int v = 0; v < 5; ++v) {
          if (!live[v]) continue;
          KivInt listing = (comparisonLive && (v == 0 || v == 4)) ? 1 : 0;
          for (const Held& held : arrays) {
            const bool heldGivenBack = std::find(held.elements.begin(), held.elements.end(), 5) != held.elements.end();
            if (step == 2 && heldGivenBack) continue;
            listing += std::count(held.elements.begin(), held.elements.end(), v);
          }
          EXPECT_EQ(users->getUserCount(vars[v].getId()), listing) << "v" << v;
        }
      }
      if (step > 0 && live[1]) {
        EXPECT_EQ(users->getKind(node->getId()), 1);
      }
    }
    ++orders;
    if (testing::Test::HasFailure()) return;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

// A deleter that removes every object it is asked to delete from all its users first, then gives
// its identity back and deletes it; it writes each request, by the object's label, to a journal.
class RemovingDeleter : public QuietDeleter {
public:
  RemovingDeleter(KivEnvI* env, std::vector<std::string>& journal,
                  std::vector<std::pair<KivExtractableI*, std::string>>& labels)
      : QuietDeleter(env), owner_(env), journal_(journal), labels_(labels) {}
  void deleteExtractable(KivExtractableI* extractable, KivBool flag) override {
    if (extractable == nullptr) return;
    const std::string label = labelOf(extractable);
    journal_.push_back("end " + label);
    KivExtractableArray one(KivEnv(owner_), 1, KivExtractable(extractable));
    owner_->removeFromAll(one);
    one.end();
    // The long list's length shows when it drops the ended members.
    journal_.push_back("removed " + label + ", long list of " +
                       std::to_string(keptIn != nullptr ? keptIn->getMembers().getSize() : 0));
    // The object to keep goes back into a list before its identity is given back.
    const bool keep = label == keptLabel;
    if (keep) {
      keptIn->add(extractable);
      kept.push_back(extractable);
    }
    if (extractable->getId() >= 0) owner_->releaseId(extractable);
    for (auto& entry : labels_)
      if (entry.first == extractable) entry.first = nullptr;
    if (flag == 0 && !keep) delete extractable;
  }

  std::string keptLabel;
  KivModelI* keptIn = nullptr;
  std::vector<KivExtractableI*> kept;

private:
  std::string labelOf(const KivExtractableI* extractable) const {
    for (const auto& entry : labels_)
      if (entry.first == extractable) return entry.second;
    return "?";
  }
  KivEnvI* owner_;
  std::vector<std::string>& journal_;
  std::vector<std::pair<KivExtractableI*, std::string>>& labels_;
};

// Uses one object until it is first asked with that object marked: then it runs an action and
// forgets the object, without ending.
class Making : public Leaf {
public:
  Making(KivEnvI* env, KivExtractableI* child, std::function<void()> action)
      : Leaf(env), child_(child), action_(std::move(action)) {}
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    if (child_ != nullptr) visitor->visitChild(this, child_);
    visitor->endVisit(this);
  }
  void endIfUsingMarked() override {
    if (child_ == nullptr || !child_->isEnded()) return;
    child_ = nullptr;
    action_();
  }

private:
  KivExtractableI* child_;
  std::function<void()> action_;
};

// Variables, intervals and the classes the sweep asks through their operands, test nodes, two
// models and objects that make users of the variable being removed while they are asked, with
// identities handed out again so that users have smaller identities than their operands, all under a deleter that
// removes each ended object from all its users; the seeds are ended one by one in the given order, a fresh comparison
// and a node over it made after each. Returns the journal of the deleter's requests, the members of the models after
// each end and the labels of the objects left. With `asked`, the environment has no recycle bin while it runs, so that
// the removals ask every live object, pass after pass.
std::vector<std::string> endThroughRemovingDeleter(const std::vector<int>& order, bool asked) {
  EnvHolder env;
  KivEnvI* e = env.impl();
  KivRecycleBinI* bin = e->recycleBin;
  if (asked) e->recycleBin = nullptr;
  std::vector<std::string> journal;
  std::vector<std::pair<KivExtractableI*, std::string>> labels;
  auto* deleter = new (e) RemovingDeleter(e, journal, labels);
  e->setDeleter(deleter);
  auto made = [&labels](KivExtractableI* object, const std::string& label) {
    labels.emplace_back(object, label);
    return object;
  };
  auto var = [](KivExtractableI* object) { return KivIntVar(static_cast<KivNumVarI*>(object)); };
  auto interval = [](KivExtractableI* object) { return static_cast<KivIntervalVarI*>(object); };
  std::vector<KivExtractableI*> fillers;
  for (int i = 0; i < 4; ++i) fillers.push_back(made(new (e) Leaf(e), "filler" + std::to_string(i)));
  std::vector<KivExtractableI*> vars;
  for (int i = 0; i < 3; ++i) vars.push_back(made(KivIntVar(env.handle(), 0, 10).getImpl(), "v" + std::to_string(i)));
  KivExtractableI* a0 = made(new (e) KivIntervalVarI(e), "a0");
  KivExtractableI* a1 = made(new (e) KivIntervalVarI(e), "a1");
  KivExtractableI* p0 = made(new (e) KivCumulAtomI(e, interval(a0), 1, 2, false, false), "p0");
  KivExtractableI* p1 = made(new (e) KivCumulAtomI(e, interval(a1), 1, 1, true, true), "p1");
  fillers[1]->end();
  fillers[2]->end();
  made(new (e) KivPrecedenceI(e, interval(a0), 4, interval(a1), KivInt{0}), "precedence");
  KivExtractableI* c01 = made((var(vars[0]) <= var(vars[1])).getImpl(), "c01");
  KivExtractableI* c12 = made((var(vars[1]) <= var(vars[2])).getImpl(), "c12");
  fillers[3]->end();
  fillers[0]->end();
  KivExtractableI* c20 = made((var(vars[2]) == var(vars[0])).getImpl(), "c20");
  KivExtractableI* n0 = made(new (e) Node(e, {c01, p0}), "n0");
  made(new (e) Node(e, {vars[2]}), "n1");
  made(new (e) Node(e, {n0}), "n2");
  KivExtractableI* n3 = made(new (e) Node(e, {p1, c20}), "n3");
  made(new (e) KivStatusRelationI(e, 0, interval(a1), interval(a0)), "status");
  made(new (e) KivExecuteI(e, interval(a1)), "presence");
  KivExtractableI* start0 = made(new (e) KivIntervalVarExprI(e, interval(a0), 0, KivInt{0}), "start0");
  made(new (e) KivIntervalVarEvalI(e, interval(a1), 1, static_cast<KivParameterI*>(nullptr), 0.0), "eval1");
  made(new (e) KivCumulMinMaxExprI(e, 1, static_cast<KivCumulAtomI*>(p1), 0, 10), "max1");
  made(new (e) Node(e, {start0}), "n4");
  KivExtractableI* w = made(KivIntVar(env.handle(), 0, 10).getImpl(), "w");
  // While v1 is removed from all its users, objects take the free identities until one gets a new
  // identity, which it gives back; a comparison of v1 is made with it. While v2 is, the spare
  // (above the asking object) gives its identity back and a node over v2 is made with it. Neither
  // is given back through a removal (which would end the asking object within its action).
  auto drop = [&labels, e](KivExtractableI* object) {
    e->releaseId(object);
    for (auto& entry : labels)
      if (entry.first == object) entry.first = nullptr;
    delete object;
  };
  KivExtractableI* spare = nullptr;
  std::vector<KivExtractableI*> makings;
  auto making = [&, e](KivExtractableI* v, bool reused, const std::string& name) {
    makings.push_back(new (e) Making(e, v, [&, e, v, reused, name] {
      if (reused) {
        drop(spare);
        made(new (e) Node(e, {v}), "node made by " + name);
        return;
      }
      KivEnvIdTable* ids = e->getIdTable();
      for (int i = 0;; ++i) {
        const KivInt highWater = ids->getHighWater();
        KivExtractableI* probe = made(new (e) Leaf(e), "probe" + std::to_string(i) + " of " + name);
        if (probe->getId() < highWater) continue;
        drop(probe);
        break;
      }
      made((var(v) <= var(w)).getImpl(), "comparison made by " + name);
    }));
    made(makings.back(), name);
  };
  making(vars[1], false, "making over v1");
  making(vars[2], true, "making over v2");
  spare = made(new (e) Leaf(e), "spare");
  auto* model = static_cast<KivModelI*>(made(new (e) KivModelI(e), "model"));
  auto* second = static_cast<KivModelI*>(made(new (e) KivModelI(e), "second"));
  for (KivExtractableI* member : {c01, c12, n3, p0}) model->add(member);
  for (KivExtractableI* member : {vars[2], c12, a1, c01, n0, vars[0]}) second->add(member);
  // Dropped at the first removal; the model is asked through its members from then on.
  second->getMembers().add(nullptr);
  // A sequence of both intervals with its no-overlap constraint, and an element expression over
  // the variables (its index is never ended).
  KivExtractableArray pair(env.handle(), 0);
  pair.addPointer(a0);
  pair.addPointer(a1);
  auto* sequence =
      static_cast<KivIntervalSequenceVarI*>(made(new (e) KivIntervalSequenceVarI(e, pair, KivIntArray()), "sequence"));
  pair.end();
  made(new (e) KivNoOverlapI(e, sequence), "no overlap");
  KivNumExprArray elements(env.handle(), 0);
  for (KivExtractableI* v : vars) elements.add(var(v));
  auto* element = static_cast<KivNumExprArrayElementI*>(made(KivElement(elements, var(w)).getImpl(), "element"));
  element->incrementReferenceCount();
  elements.end();
  // A long model (kept indexed), padded with variables that are never ended; n1 goes back into
  // it when it ends, and reads as ended from then on.
  auto* longModel = static_cast<KivModelI*>(made(new (e) KivModelI(e), "long"));
  for (int i = 0; i < 16; ++i) {
    longModel->add(made(KivIntVar(env.handle(), 0, 1).getImpl(), "pad" + std::to_string(i)));
    if (i == 3) longModel->add(c01);
    if (i == 7) longModel->add(n3);
    if (i == 9) longModel->add(c12);
    if (i == 12) longModel->add(vars[1]);
  }
  deleter->keptLabel = "n1";
  deleter->keptIn = longModel;
  const std::vector<KivExtractableI*> seeds{vars[0], vars[1], vars[2], a0, a1};
  auto labelOf = [&labels](const KivExtractableI* object) {
    for (const auto& entry : labels)
      if (entry.first == object) return entry.second;
    return std::string("?");
  };
  auto isLive = [&labels](const KivExtractableI* object) {
    return std::any_of(labels.begin(), labels.end(), [object](const auto& entry) { return entry.first == object; });
  };
  for (std::size_t step = 0; step < order.size(); ++step) {
    if (isLive(seeds[order[step]]))
      seeds[order[step]]->end();
    else
      journal.push_back("gone " + labelOf(seeds[order[step]]));
    std::vector<KivExtractableI*> live;
    for (KivExtractableI* v : vars)
      if (isLive(v)) live.push_back(v);
    if (live.size() >= 2) {
      KivExtractableI* fresh = made((var(live[0]) <= var(live[1])).getImpl(), "fresh" + std::to_string(step));
      made(new (e) Node(e, {fresh}), "node of fresh" + std::to_string(step));
      model->add(fresh);
      longModel->add(fresh);
    }
    for (KivModelI* m : {model, second, longModel}) {
      std::string members = "members:";
      for (KivModel::Iterator it(m); it.ok(); ++it) members += " " + labelOf(it.getPointer());
      journal.push_back(members);
    }
    std::string held = "sequence:";
    for (KivInt i = 0; i < sequence->getSize(); ++i) held += " " + labelOf(sequence->getInterval(i));
    held += ", element:";
    for (KivInt i = 0; i < element->getSize(); ++i) held += " " + labelOf(element->getElement(i));
    journal.push_back(held);
  }
  std::string left = "left:";
  KivEnvIdTable* ids = e->getIdTable();
  for (KivInt id = 0; id < ids->getHighWater(); ++id)
    if (KivExtractableI* object = ids->get(id)) left += " " + labelOf(object);
  journal.push_back(left);
  if (!asked) {
    // The removals went through the index of users.
    const KivUsersIndex* users = bin->getUsersIndex();
    EXPECT_NE(users, nullptr);
    if (users != nullptr) {
      EXPECT_EQ(users->getKind(model->getId()), 4);
      EXPECT_EQ(users->getKind(second->getId()), 4);
      EXPECT_EQ(users->getKind(sequence->getId()), 3);
      EXPECT_EQ(users->getKind(element->getId()), 3);
    }
  }
  if (!asked) {
    EXPECT_TRUE(longModel->getMembers().isIndexed());
  }
  // Their actions are held outside the environment's memory.
  for (KivExtractableI* object : makings) drop(object);
  for (KivExtractableI* object : deleter->kept) {
    while (longModel->getMembers().remove(object)) {
    }
    delete object;
  }
  e->removeDeleter();
  e->recycleBin = bin;
  return journal;
}

// Removals from all users run within one another (each ended user is removed from its own users
// first): whatever the ending order, the same objects end in the same order, and the models keep
// the same members, as when every removal asks every live object.
TEST(Destruction, RemovalsThroughADeleterEndTheUsersAsAskingEverybodyWhateverTheEndingOrder) {
  std::vector<int> order(5);
  std::iota(order.begin(), order.end(), 0);
  int orders = 0;
  do {
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2] << order[3] << order[4]);
    const std::vector<std::string> expected = endThroughRemovingDeleter(order, true);
    EXPECT_EQ(endThroughRemovingDeleter(order, false), expected);
    ++orders;
    if (testing::Test::HasFailure()) return;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

// Removes x from all its users outside a destruction and without a deleter. The first user asked
// makes an all-different constraint over x and y, then ends another object: that destruction's
// sweep links the new constraint to x while the removal runs. Returns the constraint's elements
// afterwards and its kind in the index of users (-1 without one). With `asked`, the environment has
// no recycle bin while it runs, so that the removal asks every live object, pass after pass.
std::vector<std::string> removeWhileUsersAreLinked(bool asked, int& kind) {
  EnvHolder env;
  KivEnvI* e = env.impl();
  KivRecycleBinI* bin = e->recycleBin;
  if (asked) e->recycleBin = nullptr;
  KivIntVar x(env.handle(), 0, 5);
  KivIntVar y(env.handle(), 0, 5);
  std::vector<KivExtractableI*> fillers;
  for (int i = 0; i < 6; ++i) fillers.push_back(new (e) Leaf(e));
  // The first sweep asks everybody; the next one classifies every object.
  fillers[0]->end();
  fillers[1]->end();
  KivAllDiffI* made = nullptr;
  auto* making = new (e) Making(e, x.getImpl(), [&] {
    KivIntExprArray both(env.handle(), 0);
    both.add(x);
    both.add(y);
    made = static_cast<KivAllDiffI*>(KivAllDiff(env.handle(), both).getImpl());
    both.end();
    fillers[2]->end();
  });
  fillers[3]->end();
  KivExtractableArray removed(env.handle(), 1, KivExtractable(x.getImpl()));
  e->removeFromAll(removed);
  removed.end();
  std::vector<std::string> left;
  for (KivInt i = 0; made != nullptr && i < made->getSize(); ++i)
    left.push_back(made->getElement(i) == x.getImpl() ? "x" : made->getElement(i) == y.getImpl() ? "y" : "?");
  const KivUsersIndex* users = bin->getUsersIndex();
  kind = users != nullptr && made != nullptr ? users->getKind(made->getId()) : -1;
  // Its action is held outside the environment's memory.
  e->releaseId(making);
  delete making;
  e->recycleBin = bin;
  return left;
}

TEST(Destruction, UsersLinkedWhileARemovalRunsAreAskedByIt) {
  int kind = 0;
  const std::vector<std::string> expected = removeWhileUsersAreLinked(true, kind);
  EXPECT_EQ(expected, std::vector<std::string>{"y"});
  EXPECT_EQ(removeWhileUsersAreLinked(false, kind), expected);
  EXPECT_EQ(kind, 3);  // linked by the sweep within the removal
}

TEST(Destruction, EndExtractableNowSendsTheChangeAndDeletes) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* a = new (env.impl()) Leaf(env.impl(), "a", false, &deleted);
  auto* b = new (env.impl()) Leaf(env.impl(), "b", false, &deleted);
  algorithm.extracted = {a, b};
  env.impl()->endExtractableNow(a, 0, 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(algorithm.changes, (Journal{"KivDestroyExtractable"}));
  env.impl()->endExtractableNow(b, 1, 0);  // keep memory, no change
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(b->getId(), -1);
  EXPECT_EQ(algorithm.changes.size(), 1u);
  delete b;
}

// ---- ending the elements of an array ----------------------------------------------------------------

TEST(EndElements, ModelEmptiedExpressionReleasedTheRestDestroyedTogether) {
  int deleted = 0;
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
  auto* expression = new (env.impl()) Expr(env.impl(), {}, &deleted);
  auto* constraint = new (env.impl()) Node(env.impl(), {expression}, &deleted);
  expression->incrementReferenceCount();  // held by the constraint
  expression->incrementReferenceCount();  // and by someone else
  KivModel model(env.handle());
  model.add(KivExtractable(x));
  model.add(KivExtractable(constraint));

  KivExtractableArray array(env.handle(), 0);
  array.addPointer(model.getImpl());
  array.addPointer(nullptr);
  array.addPointer(expression);
  array.addPointer(constraint);
  algorithm.broadcasts.clear();
  array.endElements();
  EXPECT_TRUE(array.isEmpty());
  EXPECT_EQ(expression->getReferenceCount(), 1);
  EXPECT_EQ(deleted, 1);  // the constraint (the model is not counted)
  EXPECT_FALSE(x->isEnded());
  EXPECT_EQ(algorithm.broadcasts, (Journal{"KivRemoveFromAllChange", "KivDestroyExtractableArray"}));
}

TEST(EndElements, AnElementEndedByTheReleaseOfAnotherIsNotDestroyedTwice) {
  int deleted = 0;
  EnvHolder env;
  auto* expression = new (env.impl()) Expr(env.impl(), {}, &deleted);  // count 0: goes on release
  auto* user = new (env.impl()) Node(env.impl(), {expression}, &deleted);
  auto* other = new (env.impl()) Leaf(env.impl(), "other", false, &deleted);
  KivExtractableArray array(env.handle(), 0);
  array.addPointer(user);
  array.addPointer(other);
  array.addPointer(expression);
  array.endElements();
  EXPECT_EQ(deleted, 3);
  KivExtractableArray empty;
  EXPECT_NO_THROW(empty.endElements());
}

TEST(EnvironmentEnd, WithoutPoolingEveryLiveExtractableIsDeletedOnce) {
  PoolingOff off;
  int deleted = 0;
  {
    EnvHolder env;
    auto* x = new (env.impl()) Leaf(env.impl(), "x", true, &deleted);
    new (env.impl()) Node(env.impl(), {x}, &deleted);
    auto* gone = new (env.impl()) Leaf(env.impl(), "gone", false, &deleted);
    gone->end();
    KivModel model(env.handle(), "m");
    model.add(KivExtractable(x));
  }
  EXPECT_EQ(deleted, 3);
}

// End watches: many watchers of one extractable (the instances of a forall all watch the forall)
// stop watching in any order, each in constant time; the ones left hear of its end once per
// watch; after the environment ends nothing is watched any more.
struct CountingWatcher : KivEndWatcher {
  void referentEnded(KivExtractableI*) override { ++ended; }
  void watchedEnvEnded(KivEnvI*) override { ++envEnded; }
  int ended = 0;
  int envEnded = 0;
};

TEST(EndWatches, ManyWatchersOfOneExtractableStopInAnyOrder) {
  // Enough watchers that a stop costing a walk over the others would show as a stall.
  constexpr int Count = 200000;
  std::vector<CountingWatcher> watchers(Count);
  {
    EnvHolder env;
    auto* watched = new (env.impl()) Leaf(env.impl(), "forall");
    auto* other = new (env.impl()) Leaf(env.impl(), "other");
    for (CountingWatcher& w : watchers) KivWatchEnd(watched, &w);
    KivWatchEnd(watched, &watchers[1]);  // watching twice: two watches
    KivWatchEnd(other, &watchers[0]);
    // Stopped in the order they started (the first half), then from the back (every other one of
    // the second half), then the second watch of watcher 1 and a stop of a watch that is not there.
    for (int k = 0; k < Count / 2; ++k) KivUnwatchEnd(env.impl(), watched, &watchers[static_cast<std::size_t>(k)]);
    for (int k = Count - 1; k >= Count / 2; k -= 2)
      KivUnwatchEnd(env.impl(), watched, &watchers[static_cast<std::size_t>(k)]);
    KivUnwatchEnd(env.impl(), watched, &watchers[1]);
    KivUnwatchEnd(env.impl(), watched, &watchers[1]);
    watched->end();
    int heard = 0;
    for (int k = 0; k < Count; ++k) {
      const int expected = k >= Count / 2 && (Count - 1 - k) % 2 == 1 ? 1 : 0;
      EXPECT_EQ(expected, watchers[static_cast<std::size_t>(k)].ended) << k;
      heard += watchers[static_cast<std::size_t>(k)].ended;
    }
    EXPECT_EQ(Count / 4, heard);
    EXPECT_EQ(0, watchers[0].ended);  // its watch of the other extractable stands
  }
  EXPECT_EQ(1, watchers[0].envEnded);
  EXPECT_EQ(0, watchers[2].envEnded);
}

// End watches started and stopped by many threads at once on the same extractables (the solutions
// of parallel workers on their master's variables), some stopped on another thread than the one
// that started them: the end of an extractable tells each watch left on it once, the end of the
// environment each watch left on the others, whatever the number of threads.
TEST(EndWatches, WatchesOfManyThreadsOnTheSameExtractablesEachEndOnce) {
  constexpr int Referents = 6, PerThread = 40, Rounds = 60;
  for (const int threads : {1, 2, 4, 8}) {
    SCOPED_TRACE(threads);
    // watchers[t][w] watches referent r at the end when (w + r + t) % 3 == 0; the watches of
    // referent 0 that thread t left are stopped by thread (t + 1) % threads.
    std::vector<std::vector<CountingWatcher>> watchers(static_cast<std::size_t>(threads),
                                                       std::vector<CountingWatcher>(PerThread));
    const auto kept = [](int t, int w, int r) { return (w + r + t) % 3 == 0; };
    {
      EnvHolder env;
      std::vector<Leaf*> referents;
      for (int r = 0; r < Referents; ++r)
        referents.push_back(new (env.impl()) Leaf(env.impl(), ("r" + std::to_string(r)).c_str()));
      const auto runAll = [&](auto body) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) running.emplace_back(body, t);
        for (std::thread& th : running) th.join();
      };
      runAll([&](int t) {
        std::vector<CountingWatcher>& mine = watchers[static_cast<std::size_t>(t)];
        for (int round = 0; round < Rounds; ++round) {
          for (int w = 0; w < PerThread; ++w)
            for (int r = 0; r < Referents; ++r)
              KivWatchEnd(referents[static_cast<std::size_t>(r)], &mine[static_cast<std::size_t>(w)]);
          const bool last = round == Rounds - 1;
          for (int w = PerThread - 1; w >= 0; --w)
            for (int r = 0; r < Referents; ++r)
              if (!last || !kept(t, w, r))
                KivUnwatchEnd(env.impl(), referents[static_cast<std::size_t>(r)], &mine[static_cast<std::size_t>(w)]);
        }
      });
      runAll([&](int t) {
        const int other = (t + 1) % threads;
        std::vector<CountingWatcher>& theirs = watchers[static_cast<std::size_t>(other)];
        for (int w = 0; w < PerThread; ++w)
          KivUnwatchEnd(env.impl(), referents[0], &theirs[static_cast<std::size_t>(w)]);
      });
      // Referents 0 to 2 end now; 3 to 5 with the environment.
      for (int r = 0; r < 3; ++r) referents[static_cast<std::size_t>(r)]->end();
      for (int t = 0; t < threads; ++t)
        for (int w = 0; w < PerThread; ++w) {
          const int expected = (kept(t, w, 1) ? 1 : 0) + (kept(t, w, 2) ? 1 : 0);
          EXPECT_EQ(expected, watchers[static_cast<std::size_t>(t)][static_cast<std::size_t>(w)].ended)
              << t << " " << w;
          EXPECT_EQ(0, watchers[static_cast<std::size_t>(t)][static_cast<std::size_t>(w)].envEnded);
        }
    }
    for (int t = 0; t < threads; ++t)
      for (int w = 0; w < PerThread; ++w) {
        int expected = 0;
        for (int r = 3; r < Referents; ++r) expected += kept(t, w, r) ? 1 : 0;
        EXPECT_EQ(expected, watchers[static_cast<std::size_t>(t)][static_cast<std::size_t>(w)].envEnded)
            << t << " " << w;
      }
  }
}

}  // namespace
