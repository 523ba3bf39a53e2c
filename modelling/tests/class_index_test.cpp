// Tests of the class index of an environment's extractables.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/class_index.h"
#include "kiv/local_env.h"
#include "kiv/model.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "lang_test_support.h"

using lang_test::Env;

namespace {

// Flattens the record's linked list into a vector in list order. A null record gives an empty
// vector, so a comparison through this helper cannot tell a class without a record from a record
// without members; tests that care check the pointer itself.
std::vector<KivExtractableI*> membersOf(const KivClassIndex::Record* record) {
  std::vector<KivExtractableI*> members;
  if (record == nullptr) return members;
  for (auto* node = record->members.getFirst(); node != nullptr; node = node->next) members.push_back(node->member);
  return members;
}

TEST(ClassIndex, RebuildsFromTheIdentityTableThenQueuesNewExtractables) {
  Env env;
  KivModel m1(env.handle(), "m1");
  KivClassIndex* index = KivClassIndex::Create(env);
  EXPECT_EQ(env.impl()->classIndex, index);
  // A second Create on the same environment returns the index it already has, so its records and
  // queue are not started afresh.
  EXPECT_EQ(KivClassIndex::Create(env), index);
  EXPECT_TRUE(index->isRebuildPending());

  // Registered while a rebuild is pending: not queued.
  KivModel m2(env.handle(), "m2");
  EXPECT_TRUE(index->getPending().isEmpty());
  // This first lookup does the pending rebuild: it finds m1, made before the index existed, and
  // m2, which was never queued.
  EXPECT_EQ(membersOf(index->lookup(KivModelI::GetTypeInfo())),
            (std::vector<KivExtractableI*>{m1.getImpl(), m2.getImpl()}));
  EXPECT_FALSE(index->isRebuildPending());

  // New ones wait in the queue until the next lookup files them, in creation order.
  KivModel m3(env.handle(), "m3");
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  // One queue serves all classes: the size of 2 is one model plus one symbol constant.
  EXPECT_EQ(index->getPending().getSize(), 2);
  EXPECT_EQ(membersOf(index->lookup(KivSymbolConstI::GetTypeInfo())), (std::vector<KivExtractableI*>{a}));
  // Looking up one class files the whole queue, so m3 has left it too although only symbol
  // constants were asked for.
  EXPECT_TRUE(index->getPending().isEmpty());
  EXPECT_EQ(membersOf(index->lookup(KivModelI::GetTypeInfo())),
            (std::vector<KivExtractableI*>{m1.getImpl(), m2.getImpl(), m3.getImpl()}));
  // A class with no instance so far gives null, not an empty record, so callers must test the
  // pointer before reading members.
  EXPECT_EQ(index->lookup(KivAnyEqI::GetTypeInfo()), nullptr);
  KivClassIndex::Destroy(env);
  EXPECT_EQ(env.impl()->classIndex, nullptr);
}

TEST(ClassIndex, RecordsMirrorTheClassHierarchy) {
  Env env;
  KivClassIndex* index = KivClassIndex::Create(env, 5);
  // The requested 5 buckets became 8, so the argument is a hint and not the exact count.
  EXPECT_EQ(index->getBucketCount(), 8);
  KivModel model(env.handle());
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  // These record pointers are kept and compared after further lookups, so a record must stay at
  // its address while others are added.
  KivClassIndex::Record* modelRecord = index->lookup(KivModelI::GetTypeInfo());
  KivClassIndex::Record* constRecord = index->lookup(KivSymbolConstI::GetTypeInfo());
  ASSERT_NE(modelRecord, nullptr);
  ASSERT_NE(constRecord, nullptr);
  // No object here is of exactly this class; its record exists as an ancestor of the two filed
  // above.
  KivClassIndex::Record* extractable = index->lookup(KivExtractableI::GetTypeInfo());
  ASSERT_NE(extractable, nullptr);
  EXPECT_EQ(modelRecord->parent, extractable);
  EXPECT_EQ(constRecord->parent->token, KivSymbolExprI::GetTypeInfo());
  EXPECT_EQ(constRecord->parent->parent->token, KivAnyExprI::GetTypeInfo());
  EXPECT_EQ(constRecord->parent->parent->parent, extractable);
  // Children in the order their records were made; the parents have no members of their own.
  EXPECT_EQ(extractable->firstChild, modelRecord);
  EXPECT_EQ(extractable->firstChild->nextSibling->token, KivAnyExprI::GetTypeInfo());
  EXPECT_TRUE(extractable->members.isEmpty());
  KivClassIndex::Record* root = index->lookup(KivRtti::GetTypeInfo());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, nullptr);
  // Two steps lead to the root because the environment object's class lies between it and the
  // extractable base.
  EXPECT_EQ(extractable->parent->parent, root);
  // Records of the model, the extractable base, the environment object, the root, the symbol
  // constant and its two bases.
  EXPECT_EQ(index->getEntryCount(), 7);
  a->end();
}

TEST(ClassIndex, ReleasedExtractablesLeaveTheirRecords) {
  Env env;
  KivClassIndex* index = KivClassIndex::Create(env);
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  auto* b = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("b"));
  auto* c = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("c"));
  EXPECT_EQ(membersOf(index->lookup(KivSymbolConstI::GetTypeInfo())), (std::vector<KivExtractableI*>{a, b, c}));
  // Ending a filed extractable unlinks it from its record at once; the others keep their order.
  b->end();
  EXPECT_EQ(membersOf(index->lookup(KivSymbolConstI::GetTypeInfo())), (std::vector<KivExtractableI*>{a, c}));
  // Made and released before the queue was filed.
  auto* d = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("d"));
  // The object must leave the queue when it ends, or the next lookup would file a pointer to a
  // dead object.
  d->end();
  EXPECT_TRUE(index->getPending().isEmpty());
  EXPECT_EQ(membersOf(index->lookup(KivSymbolConstI::GetTypeInfo())), (std::vector<KivExtractableI*>{a, c}));
  // Members are filed under their exact class only, so the base record stays empty while a and c
  // live.
  EXPECT_TRUE(index->lookup(KivExtractableI::GetTypeInfo())->members.isEmpty());
  a->end();
  c->end();
  // The record outlives its last member: lookup now returns an empty record, not null as for a
  // class never filed.
  EXPECT_TRUE(index->lookup(KivSymbolConstI::GetTypeInfo())->members.isEmpty());
}

// A local environment that takes its memory straight from the environment's pools.
class PoolLocalEnv : public KivLocalEnvI {
public:
  explicit PoolLocalEnv(KivEnvI* env) : KivLocalEnvI(env) {}
  void* alloc(std::size_t size) override {
    // Only allocations are counted, since the test asks whether a lookup takes memory here.
    ++allocations;
    return env_->poolAlloc(size);
  }
  void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
  int allocations = 0;
};

TEST(ClassIndex, LookupSetsTheLocalEnvironmentAside) {
  Env env;
  KivClassIndex* index = KivClassIndex::Create(env);
  PoolLocalEnv local(env);
  env.impl()->installLocalEnv(&local);
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("a"));
  // Read after the constant is made, so memory taken for the object itself does not count against
  // the lookup.
  int before = local.allocations;
  EXPECT_EQ(membersOf(index->lookup(KivSymbolConstI::GetTypeInfo())), (std::vector<KivExtractableI*>{a}));
  EXPECT_EQ(local.allocations, before);  // records and nodes come from the environment itself
  // The lookup must put the local environment back once it is done, or later allocations would
  // bypass it.
  EXPECT_EQ(env.impl()->getLocalEnv(), &local);
  // The local environment is on the stack and dies before env, so it must be removed first or env
  // would keep a dangling pointer. The constant can still be ended afterwards, because what
  // PoolLocalEnv hands out belongs to the environment's own pools.
  env.impl()->removeLocalEnv(&local);
  a->end();
}

}  // namespace
