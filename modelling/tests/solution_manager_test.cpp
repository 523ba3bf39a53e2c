// Tests of the solution manager: table growth, default operations, add-ons carrying operations of
// a solver, copies between managers, and the dispatch of a solution's operations per class.
#include <gtest/gtest.h>

#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

// Operations of a pretend solver: they record what they were asked.
class RecordingOperations : public KivSolutionOperationsI {
public:
  // The journal is borrowed: the test's vector must outlive these operations and their clones,
  // since each of them pushes into it.
  RecordingOperations(KivGenAlloc* alloc, KivInt typeIndex, std::vector<std::string>* journal)
      : KivSolutionOperationsI(alloc, typeIndex), journal_(journal) {}
  // The clone shares the journal pointer, so calls made on the copy a manager installs show up in
  // the same vector as calls on the original. The flags need a separate call because the
  // constructor does not take them.
  KivSolutionOperationsI* makeClone(KivGenAlloc* alloc) const override {
    auto* c = new (alloc) RecordingOperations(alloc, typeIndex_, journal_);
    c->setFlags(flags_);
    return c;
  }
  // The static_cast is unchecked. It holds because these operations are filed under the type index
  // of KivNumVarI, so the elements reaching them are saved variables. The fixed 42 lets the test
  // recognise a value that came through here.
  void store(KivAlgorithmI*, KivSolutionElementI* element) override {
    journal_->push_back("store");
    static_cast<KivSavedNumVarI*>(element)->setValue(KivInt(42));
  }
  void restore(KivAlgorithmI*, KivSolutionElementI*) override { journal_->push_back("restore"); }
  // Throwing instead of answering shows that the exception passes through the solution's own
  // isFeasible to the caller.
  bool isFeasible(KivAlgorithmI*, KivSolutionElementI*) override {
    journal_->push_back("isFeasible");
    throw KivSolution::OperationNotSupportedException(nullptr, "isFeasible", "KivNumVar");
  }

private:
  std::vector<std::string>* journal_;
};

class SolutionManagerTest : public FuncsTest {
protected:
  KivGenAlloc* alloc() const { return impl()->getAllocator(); }
};

// A manager built from an algorithm has default operations, and lookups fall back on them for
// unset indices and for indices past the end of the table.
TEST_F(SolutionManagerTest, TableGrowsToAPowerOfTwoFilledWithTheDefault) {
  ValueAlgorithm alg(impl());
  auto* manager = new (impl()) KivSolutionManagerI(&alg);
  KivSolutionOperationsI* def = manager->getDefaultOperations();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->getTypeIndex(), 0);
  EXPECT_EQ(def->getFlags(), 0u);
  EXPECT_EQ(manager->getLength(), 0);
  EXPECT_EQ(manager->getOperations(3), def);

  auto* ops = new (alloc()) KivDefaultSolutionOperationsI(alloc(), 5, 0);
  // Index 5 needs at least 6 slots, so the length goes from 0 to 8, the next power of two. The
  // seven other slots show the default.
  manager->setOperations(5, ops);
  EXPECT_EQ(manager->getLength(), 8);
  for (KivInt i = 0; i < 8; ++i) EXPECT_EQ(manager->getOperations(i), i == 5 ? ops : def) << i;
  EXPECT_EQ(manager->getOperations(100), def);
  // Index 9 does not fit in 8 slots, so the table doubles to 16 and the entry at 5 has to survive
  // the move.
  manager->setOperations(9, ops);  // the same object at a second index
  EXPECT_EQ(manager->getLength(), 16);
  EXPECT_EQ(manager->getOperations(5), ops);

  // The flag is set on the operations object and not on the slot, so it can be read through ops.
  // Index 16 is the first one outside a table of length 16 and is refused rather than growing the
  // table.
  manager->setStoreUnextracted(5);
  EXPECT_EQ(ops->getFlags() & KivSolutionOperationsI::StoreUnextracted, KivSolutionOperationsI::StoreUnextracted);
  EXPECT_THROW(manager->setStoreUnextracted(16), KivWrongUsage);
  // Deleting the manager deletes the shared entry once and the default once (the sanitizers watch).
  delete manager;

  // Built from the environment, a manager has neither algorithm nor default, so unset slots give
  // null and callers must check for it.
  auto* owned = new (impl()) KivSolutionManagerI(impl());
  EXPECT_EQ(owned->getOperations(2), nullptr);
  EXPECT_EQ(owned->getAlgorithm(), nullptr);
  owned->setOperations(2, new (alloc()) KivDefaultSolutionOperationsI(alloc(), 2, 0));
  EXPECT_EQ(owned->getOperations(1), nullptr);
  EXPECT_NE(owned->getOperations(2), nullptr);
  delete owned;
}

TEST_F(SolutionManagerTest, CopyClonesTheOwnEntriesOnly) {
  ValueAlgorithm alg(impl());
  auto* source = new (impl()) KivSolutionManagerI(&alg);
  auto* ops = new (alloc()) KivDefaultSolutionOperationsI(alloc(), 3, KivSolutionOperationsI::RestoreUnextracted);
  source->setOperations(3, ops);
  auto* target = new (impl()) KivSolutionManagerI(impl());
  // Only index 3 was set in the source, which gives a target of length 4. Its entry is a clone
  // with the same flags, so each manager can delete its own.
  target->copyOperationsFrom(source);
  EXPECT_EQ(target->getLength(), 4);
  KivSolutionOperationsI* copy = target->getOperations(3);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, ops);
  EXPECT_EQ(copy->getFlags(), KivSolutionOperationsI::RestoreUnextracted);
  EXPECT_EQ(target->getOperations(0), nullptr);  // the source's default was not copied
  delete target;
  delete source;
}

TEST_F(SolutionManagerTest, AddOnsBringSolverOperationsToEveryManagerOfTheirName) {
  std::vector<std::string> journal;
  KivInt varIndex = KivNumVarI::GetTypeIndex();
  // An add-on filed before the manager exists and one filed after.
  auto* early = new (impl()) KivSolutionManagerPlugIn(impl());
  early->setOperations(new (alloc()) RecordingOperations(alloc(), varIndex, &journal));
  impl()->getPlugInRegistry()->addAddOn(early, "solver");

  ValueAlgorithm alg(impl());
  // Installing files the manager under the name and picks up the add-on already waiting there.
  KivSolutionManagerI* manager = KivSolutionManagerI::InstallSolutionManager(&alg, "solver");
  EXPECT_EQ(alg.getSolutionManager(), manager);
  EXPECT_EQ(impl()->getPlugInRegistry()->getPlugIns("solver"), manager);
  KivSolutionOperationsI* installed = manager->getOperations(varIndex);
  ASSERT_NE(installed, manager->getDefaultOperations());
  // The manager holds a clone of the add-on's operations, not the add-on's object.
  EXPECT_NE(installed, early->getOperations());

  KivIntVar x = intVar(0, 100, "x");
  KivObjective obj = KivMinimize(env, x);
  KivSolution s(env);
  s.add(x);
  s.add(obj);
  s.store(&alg);  // the variable through the solver's operations, the objective through the default
  // A single entry proves that the objective did not pass through the recording operations, which
  // are filed for KivNumVarI only.
  EXPECT_EQ(journal, (std::vector<std::string>{"store"}));
  EXPECT_EQ(s.getIntValue(x), 42);
  s.restore(&alg);
  EXPECT_EQ(journal.back(), "restore");
  EXPECT_THROW(s.isFeasible(&alg), KivSolution::OperationNotSupportedException);

  // A late add-on for another class reaches the manager already filed; other plug-ins ignore it.
  auto* other = new (impl()) KivSolutionManagerPlugIn(impl());
  other->setOperations(new (alloc()) KivDefaultSolutionOperationsI(alloc(), KivObjectiveI::GetTypeIndex(), 0));
  impl()->getPlugInRegistry()->addAddOn(other, "solver");
  // Before the late add-on this slot gave the default operations, so a difference means that the
  // manager was updated in place.
  EXPECT_NE(manager->getOperations(KivObjectiveI::GetTypeIndex()), manager->getDefaultOperations());

  // Removal undoes both links made by the installation: the algorithm's pointer and the registry
  // entry.
  KivSolutionManagerI::RemoveSolutionManager(&alg, "solver");
  EXPECT_EQ(alg.getSolutionManager(), nullptr);
  EXPECT_EQ(impl()->getPlugInRegistry()->getPlugIns("solver"), nullptr);
  s.end();
}

TEST_F(SolutionManagerTest, RunTimeTypesOfTheClasses) {
  ValueAlgorithm alg(impl());
  auto* manager = new (impl()) KivSolutionManagerI(&alg);
  auto* addOn = new (impl()) KivSolutionManagerPlugIn(impl());
  auto* getter = new (impl()) KivModelEvaluatorSolutionGetterBaseI(impl(), &alg);
  KivSolution s(env);
  EXPECT_STREQ(manager->getClassName(), "KivSolutionManagerI");
  EXPECT_EQ(manager->getParentTypeInfo(), KivPlugIn::GetTypeInfo());
  EXPECT_STREQ(addOn->getClassName(), "KivSolutionManagerPlugIn");
  EXPECT_EQ(addOn->getParentTypeInfo(), KivPlugInAddon::GetTypeInfo());
  EXPECT_STREQ(getter->getClassName(), "KivModelEvaluatorSolutionGetterBaseI");
  EXPECT_EQ(getter->getObject(), &alg);
  EXPECT_STREQ(s.getImpl()->getClassName(), "KivSolutionI");
  EXPECT_TRUE(s.getImpl()->isType(KivExtensibleRttiMemoryManagerObjectI::GetTypeInfo()));
  // The domain is an automatic object that merely receives an allocator, so unlike the objects
  // made with new it is not deleted below.
  KivHashSavedIntDomainI domain(alloc());
  EXPECT_STREQ(domain.getClassName(), "KivHashSavedIntDomainI");
  EXPECT_EQ(domain.getParentTypeInfo(), KivSavedIntDomainI::GetTypeInfo());
  s.end();
  delete getter;
  delete addOn;
  delete manager;
}

}  // namespace
