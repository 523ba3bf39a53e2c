// Tests of the copy table: copies into another environment keep the sharing of one copy operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/copy_table.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/local_env.h"
#include "kiv/model.h"
#include "kiv/number.h"
#include "kiv/ranges.h"
#include "kiv/var_domain.h"
#include "modelling_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// The node holds x twice, so copying it asks for a copy of x twice inside one outermost request.
// The table answers the second request from its record, which is why one clone serves both
// children.
TEST(Copy, ASharedSubObjectIsCopiedOncePerCopyOperation) {
  EnvHolder source;
  EnvHolder target;
  auto* x = new (source.impl()) Leaf(source.impl(), "x", true);
  auto* node = new (source.impl()) Node(source.impl(), {x, x});
  // The counter is static and keeps counting across copies, so it is zeroed right before the
  // request whose clones are measured. The node itself does not count, only the leaves do.
  Leaf::clones = 0;
  auto* copy = static_cast<Node*>(target.impl()->getCopy(node));
  EXPECT_EQ(Leaf::clones, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getEnv(), target.impl());
  EXPECT_EQ(copy->child(0), copy->child(1));
  EXPECT_STREQ(copy->child(0)->getName(), "x");
  EXPECT_EQ(target.impl()->getCopyCount(), 0);  // forgotten after the outermost request

  // A new copy operation makes new copies.
  auto* again = static_cast<Node*>(target.impl()->getCopy(node));
  // The first request dropped its records on return, so x is cloned afresh. The counter is not
  // reset in between and goes from 1 to 2.
  EXPECT_NE(again->child(0), copy->child(0));
  EXPECT_EQ(Leaf::clones, 2);
  EXPECT_EQ(target.impl()->getCopy(nullptr), nullptr);
}

// The model receives b, a, b. Its copy must list the same sequence, including the duplicate, and
// both b entries must lead to one copied object.
TEST(Copy, ModelCopiesKeepMemberOrderAndAnnounceEachAddition) {
  EnvHolder source;
  EnvHolder target;
  RecordingAttachedAlgorithm algorithm(target.impl());
  auto* a = new (source.impl()) Leaf(source.impl(), "a");
  auto* b = new (source.impl()) Leaf(source.impl(), "b");
  KivModel model(source.handle(), "m");
  model.add(KivExtractable(b));
  model.add(KivExtractable(a));
  model.add(KivExtractable(b));
  auto* copy = static_cast<KivModelI*>(target.impl()->getCopy(model.getImpl()));
  // The source model is named "m", but its copy carries no name.
  EXPECT_EQ(copy->getName(), nullptr);
  std::vector<std::string> names;
  for (KivModel::Iterator it(copy); it.ok(); ++it) names.push_back(it.getPointer()->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "b"}));
  KivModel::Iterator it(copy);
  KivExtractableI* firstB = it.getPointer();
  // Two steps lead from position 0 to position 2, the second b entry. Comparing pointers rather
  // than names tells a shared copy from two equal ones.
  ++it;
  ++it;
  EXPECT_EQ(it.getPointer(), firstB);  // shared within the copy
}

// Copies can be recorded by hand before a request. Truncation keeps the given number of oldest
// records: after truncateCopies(1) the entry for a remains and the one for b is gone. A negative
// count is refused with KivWrongUsage.
TEST(Copy, RecordedCopiesCanBeSetAndTruncated) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl(), "a");
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  auto* c = new (env.impl()) Leaf(env.impl(), "c");
  auto* substitute = new (env.impl()) Leaf(env.impl(), "s");
  EXPECT_EQ(env.impl()->getCopyCount(), 0);
  env.impl()->setCopy(a, substitute);
  env.impl()->setCopy(b, substitute);
  EXPECT_EQ(env.impl()->getCopyCount(), 2);
  env.impl()->truncateCopies(1);
  EXPECT_EQ(env.impl()->getCopyCount(), 1);
  EXPECT_THROW(env.impl()->truncateCopies(-1), KivWrongUsage);

  // Within one operation the recorded copy is the answer; the outermost request forgets it.
  Leaf::clones = 0;
  // Of the three children, a is answered by the surviving record, while b and c are cloned, which
  // gives the count of 2. Cloning takes place even though source and target are the same
  // environment.
  auto* node = new (env.impl()) Node(env.impl(), {a, b, c});
  auto* copy = static_cast<Node*>(env.impl()->getCopy(node));
  EXPECT_EQ(copy->child(0), substitute);
  EXPECT_NE(copy->child(1), substitute);
  EXPECT_EQ(Leaf::clones, 2);
  EXPECT_EQ(env.impl()->getCopyCount(), 0);
}

TEST(Copy, ACopyManagerIsAskedFirst) {
  EnvHolder source;
  EnvHolder target;
  class Manager : public KivCopyManagerI {
  public:
    // Returning null declines the substitution, and the element is then copied in the ordinary
    // way. That is how y ends up as a copy with its own name while x is replaced.
    KivExtractableI* substitute(KivExtractableI* e) override { return e == replaced ? replacement : nullptr; }
    KivExtractableI* replaced = nullptr;
    KivExtractableI* replacement = nullptr;
  };
  auto* x = new (source.impl()) Leaf(source.impl(), "x");
  auto* y = new (source.impl()) Leaf(source.impl(), "y");
  auto* node = new (source.impl()) Node(source.impl(), {x, y});
  Manager manager;
  manager.replaced = x;
  manager.replacement = new (target.impl()) Leaf(target.impl(), "replacement");
  // The next line goes through the copies pointer directly, so some request has to run before a
  // manager can be installed.
  target.impl()->getCopy(x);  // makes the table
  // The installation lasts for one outermost request. A caller who wants the manager for another
  // copy has to set it again.
  target.impl()->copies->setCopyManager(&manager);
  auto* copy = static_cast<Node*>(target.impl()->getCopy(node));
  EXPECT_EQ(copy->child(0), manager.replacement);
  EXPECT_STREQ(copy->child(1)->getName(), "y");
  EXPECT_EQ(target.impl()->copies->getCopyManager(), nullptr);  // reset after the outermost request

  // Without expander factory there is no expander to install.
  auto* plain = static_cast<Node*>(target.impl()->getCopyWithExpander(node));
  // The manager is gone by now and no expander takes its place, so x is copied under its own name
  // and not replaced as in the request before.
  EXPECT_STREQ(plain->child(0)->getName(), "x");
  EXPECT_EQ(target.impl()->getCopyWithExpander(nullptr), nullptr);
}

// An exception in the middle of a copy must leave the table idle and without records. Otherwise a
// later request could be answered with a leftover of the failed one.
TEST(Copy, AFailedCopyLeavesTheTableClean) {
  EnvHolder source;
  EnvHolder target;
  class Refusing : public Leaf {
  public:
    using Leaf::Leaf;
    // Naming the base class skips the clone method of Leaf and reaches the one that raises
    // NoCloneMechanismException.
    KivExtractableI* makeClone(KivEnvI* env) const override { return KivExtractableI::makeClone(env); }
  };
  auto* x = new (source.impl()) Leaf(source.impl(), "x");
  auto* bad = new (source.impl()) Refusing(source.impl());
  // With x placed ahead of the refusing leaf, a copy of x may already be on record when the
  // exception is raised. This is the record that must not survive.
  auto* node = new (source.impl()) Node(source.impl(), {x, bad});
  EXPECT_THROW(target.impl()->getCopy(node), KivExtractable::NoCloneMechanismException);
  EXPECT_FALSE(target.impl()->copies->isBusy());
  EXPECT_EQ(target.impl()->getCopyCount(), 0);
  Leaf::clones = 0;
  // A leftover record for x would answer this request without cloning and leave the counter at 0.
  target.impl()->getCopy(x);
  EXPECT_EQ(Leaf::clones, 1);  // no stale copy left from the failed operation
}

// The array copies its elements one by one and keeps null entries in place. No outer request spans
// the loop, so x at positions 0 and 2 yields two different copies, unlike the children of a Node.
TEST(Copy, ExtractableArrayCopy) {
  EnvHolder source;
  EnvHolder target;
  auto* x = new (source.impl()) Leaf(source.impl(), "x");
  KivExtractableArray array(source.handle(), 0);
  array.addPointer(x);
  array.addPointer(nullptr);
  array.addPointer(x);
  // This second handle is taken before the copy and must still show the old elements afterwards:
  // copying gives the array a new implementation object instead of overwriting the present one.
  KivExtractableArray original = array;
  array.copy(target.impl());
  ASSERT_EQ(array.getSize(), 3);
  EXPECT_NE(array.getImpl(), original.getImpl());
  EXPECT_EQ(array.getPointer(0)->getEnv(), target.impl());
  EXPECT_EQ(array.getPointer(1), nullptr);
  EXPECT_NE(array.getPointer(0), array.getPointer(2));  // each element is its own request
  EXPECT_EQ(original.getPointer(0), x);
}

TEST(Copy, TheTableUsesTheEnvironmentItselfUnderALocalEnvironment) {
  EnvHolder source;
  EnvHolder target;
  class CountingLocal : public KivLocalEnvI {
  public:
    using KivLocalEnvI::KivLocalEnvI;
    // Counts each request that reaches the local environment and passes it on to the pool of the
    // real one. Blocks obtained this way therefore remain usable after the local environment is
    // removed.
    void* alloc(std::size_t size) override {
      ++allocations;
      return env_->poolAlloc(size);
    }
    void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
    int allocations = 0;
  };
  auto* x = new (source.impl()) Leaf(source.impl(), "x");
  // Table grown without the local environment first, so that identities are in range.
  CountingLocal local(target.impl());
  target.impl()->installLocalEnv(&local);
  // The filler objects give the leaf made after them a higher identity, so the table has to
  // provide room for it while the local environment is installed. Memory taken for that room must
  // not show up in the local count.
  for (int i = 0; i < 40; ++i) new (source.impl()) Leaf(source.impl());
  auto* late = new (source.impl()) Leaf(source.impl(), "late");
  // Only the difference across the request counts, so allocations made earlier under the local
  // environment do not disturb the check.
  int before = local.allocations;
  KivExtractableI* copy = target.impl()->getCopy(late);
  // Only the copy itself comes from the local environment (its object and its name).
  EXPECT_LE(local.allocations - before, 3);
  target.impl()->removeLocalEnv(&local);
  // The name is read after the removal to show that the copy outlives the local environment it was
  // allocated under.
  EXPECT_STREQ(copy->getName(), "late");
  (void)x;
}

// Cloning a range raises the reference count of the source from 0 to 1. A second clone of the same
// range leaves it at 1, so the count does not tell how many clones were made. Null input gives
// null back.
TEST(QelClone, NullObjectsAndCollectionLocking) {
  EnvHolder source;
  EnvHolder target;
  EXPECT_EQ(KivMakeQelClone(target.impl(), nullptr), nullptr);
  auto* range = new (source.impl()) KivIntRangeI(source.impl(), 1, 5);
  EXPECT_EQ(range->getReferenceCount(), 0);
  auto* copy = static_cast<KivIntRangeI*>(KivMakeQelClone(target.impl(), range));
  EXPECT_EQ(range->getReferenceCount(), 1);
  EXPECT_EQ(copy->getEnv(), target.impl());
  EXPECT_EQ(copy->getLB(), 1);
  EXPECT_EQ(copy->getUB(), 5);
  KivMakeQelClone(target.impl(), range);
  EXPECT_EQ(range->getReferenceCount(), 1);  // locked once
}

// ---- the expander of the environment ----------------------------------------------------------------

class TestExpander : public IdleExpander {
public:
  using IdleExpander::IdleExpander;
  // Adds the object to the model unchanged and keeps both extra arguments, so that a test can see
  // them arrive as they were passed.
  void expand(KivModelI* model, KivExtractableI* extractable, void* a, void* b) override {
    model->add(extractable);
    arguments = {a, b};
  }
  KivExtractableI* substitute(KivExtractableI* extractable) override {
    return extractable == replaced ? replacement : nullptr;
  }
  // The environment calls this factory itself, so the new expander is also noted in last, the
  // test's only way to reach it. Each further call overwrites the pointer.
  static KivAlgorithmI* Make(KivEnvI* env) { return last = new TestExpander(env); }

  std::vector<void*> arguments;
  KivExtractableI* replaced = nullptr;
  KivExtractableI* replacement = nullptr;
  static inline TestExpander* last = nullptr;
};

// A null factory makes expand fail with KivNotImplemented. With a factory set, expansion goes to
// the expander it makes, and the same object acts as copy manager in getCopyWithExpander.
TEST(Expander, ExpandAndCopiesGoThroughTheEnvironmentsExpander) {
  EnvHolder env;
  auto* x = new (env.impl()) Leaf(env.impl(), "x");
  auto* y = new (env.impl()) Leaf(env.impl(), "y");
  KivModel model(env.handle());
  env.impl()->setExpanderFactory(nullptr);
  EXPECT_THROW(model.expand(KivExtractable(x)), KivNotImplemented);  // no expander

  env.impl()->setExpanderFactory(&TestExpander::Make);
  int marker = 0;
  x->expand(model.getImpl(), &marker, nullptr);
  // Read only after an expansion, by which time the factory must have run.
  TestExpander* expander = TestExpander::last;
  ASSERT_NE(expander, nullptr);
  EXPECT_EQ(expander->arguments, (std::vector<void*>{&marker, nullptr}));
  model.expand(KivExtractable(y));
  KivModel::Iterator it(model);
  EXPECT_EQ(it.getPointer(), x);

  // The expander substitutes during a copy made with it, and only then.
  expander->replaced = x;
  expander->replacement = y;
  auto* node = new (env.impl()) Node(env.impl(), {x, y});
  auto* withExpander = static_cast<Node*>(env.impl()->getCopyWithExpander(node));
  // The substitute is placed in the node as it is: child 0 is y itself and not a copy of it.
  EXPECT_EQ(withExpander->child(0), y);
  EXPECT_EQ(env.impl()->copies->getCopyManager(), nullptr);
  auto* without = static_cast<Node*>(env.impl()->getCopy(node));
  EXPECT_NE(without->child(0), y);
}

// ---- shared variable domains -----------------------------------------------------------------------

TEST(SharedDomains, EqualBoundsShareOneRecord) {
  EnvHolder env;
  KivVarDomainI* a = env.impl()->getIntDomain(0, 10);
  KivVarDomainI* b = env.impl()->getIntDomain(0, 10);
  KivVarDomainI* c = env.impl()->getIntDomain(0, 11);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_TRUE(a->isShared());
  EXPECT_EQ(a->getType(), 1);
  EXPECT_EQ(a->getIntUB(), 10);

  KivVarDomainI* boolean = env.impl()->getIntDomain(0, 1);
  EXPECT_EQ(boolean, env.impl()->getIntDomain(0, 1));
  EXPECT_EQ(boolean->getType(), 3);
  EXPECT_TRUE(boolean->isBoolDomain());
  EXPECT_TRUE(boolean->isShared());

  // The range form finds the same records.
  KivIntRangeI range(env.impl(), 0, 10);
  EXPECT_EQ(env.impl()->getIntDomain(&range), a);
  // The widest range takes part in the sharing too, whether it is requested by a range object or
  // by its two bounds.
  KivIntRangeI unbounded(env.impl(), -KivIntMax, KivIntMax);
  KivVarDomainI* wide = env.impl()->getIntDomain(&unbounded);
  EXPECT_EQ(env.impl()->getIntDomain(-KivIntMax, KivIntMax), wide);

  KivVarDomainI* x = env.impl()->getNumDomain(0.5, 2.5);
  EXPECT_EQ(x, env.impl()->getNumDomain(0.5, 2.5));
  EXPECT_EQ(x->getType(), 2);
  EXPECT_TRUE(x->isShared());
  KivNumRangeI numRange(env.impl(), 0.5, 2.5);
  EXPECT_EQ(env.impl()->getNumDomain(&numRange), x);
  // Both bounds belong to the key: an equal lower bound of 0.5 with another upper bound finds a
  // different record.
  EXPECT_NE(env.impl()->getNumDomain(0.5, KivInfinity), x);
}

// For 0 to infinity the answer is null, so callers have to read null as the default bounds and not
// as a failure. The last request has a lower bound of -1.0 and gets a record again.
TEST(SharedDomains, DefaultNumericBoundsHaveNoRecord) {
  EnvHolder env;
  EXPECT_EQ(env.impl()->getNumDomain(0.0, KivInfinity), nullptr);
  KivNumRangeI range(env.impl(), 0.0, KivInfinity);
  EXPECT_EQ(env.impl()->getNumDomain(&range), nullptr);
  EXPECT_NE(env.impl()->getNumDomain(-0.0 - 1.0, KivInfinity), nullptr);
}

TEST(SharedDomains, UnderALocalEnvironmentEveryRequestMakesAPrivateRecord) {
  EnvHolder env;
  class Local : public KivLocalEnvI {
  public:
    using KivLocalEnvI::KivLocalEnvI;
    void* alloc(std::size_t size) override { return env_->poolAlloc(size); }
    void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
  };
  KivVarDomainI* shared = env.impl()->getIntDomain(0, 10);
  Local local(env.impl());
  env.impl()->installLocalEnv(&local);
  KivVarDomainI* first = env.impl()->getIntDomain(0, 10);
  KivVarDomainI* second = env.impl()->getIntDomain(0, 10);
  KivVarDomainI* boolean = env.impl()->getIntDomain(0, 1);
  KivVarDomainI* numeric = env.impl()->getNumDomain(0.0, KivInfinity);
  env.impl()->removeLocalEnv(&local);
  EXPECT_NE(first, second);
  EXPECT_NE(first, shared);
  EXPECT_FALSE(first->isShared());
  EXPECT_EQ(boolean->getType(), 3);
  EXPECT_FALSE(boolean->isShared());
  ASSERT_NE(numeric, nullptr);
  EXPECT_FALSE(numeric->isShared());
  // Private records are released by whoever requested them. The record in shared is left out,
  // since it was obtained without the local environment.
  for (KivVarDomainI* d : {first, second, boolean, numeric}) d->release(env.impl());
}

}  // namespace
