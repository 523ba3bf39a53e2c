/*
 * Keeps, for one algorithm, a table from type index to the operations that store, restore and test
 * solution elements. The manager is set on the algorithm and registered as a plug-in; a lookup
 * beyond its table falls back to one shared default object, whose methods hand the call to the
 * element. Objects in the table belong to the manager, so copying from another manager and
 * attaching an add-on both put in clones.
 */
#include "kiv/solution_manager.h"

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/solution.h"

// ---- operations ----------------------------------------------------------------------------------------

KivSolutionOperationsI::~KivSolutionOperationsI() = default;

KivDefaultSolutionOperationsI::~KivDefaultSolutionOperationsI() = default;

// Type index and flags go along, because callers file the clone under its own getTypeIndex().
KivSolutionOperationsI* KivDefaultSolutionOperationsI::makeClone(KivGenAlloc* allocator) const {
  return new (allocator) KivDefaultSolutionOperationsI(allocator, typeIndex_, flags_);
}

void KivDefaultSolutionOperationsI::store(KivAlgorithmI* algorithm, KivSolutionElementI* element) {
  element->store(algorithm);
}

void KivDefaultSolutionOperationsI::restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) {
  element->restore(algorithm);
}

bool KivDefaultSolutionOperationsI::isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) {
  return element->isFeasible(algorithm);
}

// ---- manager -------------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSolutionManagerI, KivPlugIn)

KivSolutionManagerI::KivSolutionManagerI(KivAlgorithmI* algorithm)
    : KivPlugIn(algorithm->getEnv()), algorithm_(algorithm) {
  KivGenAlloc* alloc = env_->getAllocator();
  // Answers for an index beyond the table, and fills the gaps when the table grows.
  default_ = new (alloc) KivDefaultSolutionOperationsI(alloc, 0, 0);
}

KivSolutionManagerI::KivSolutionManagerI(KivEnvI* env) : KivPlugIn(env) {}

KivSolutionManagerI::~KivSolutionManagerI() {
  // One operations object may have been stored at several indexes: each is deleted once.
  for (KivInt i = 0; i < length_; ++i) {
    KivSolutionOperationsI* ops = table_[i];
    // Growth can put default_ in many slots, so it is passed over here and deleted once after the
    // loop.
    if (ops == nullptr || ops == default_) continue;
    for (KivInt j = i + 1; j < length_; ++j)
      if (table_[j] == ops) table_[j] = nullptr;
    delete ops;
    table_[i] = nullptr;
  }
  delete default_;
  default_ = nullptr;
  if (table_ != nullptr) env_->free(table_, static_cast<std::size_t>(length_) * sizeof(KivSolutionOperationsI*));
  table_ = nullptr;
  length_ = 0;
}

// Takes ownership: the destructor deletes what the table holds. The length doubles until the index
// fits, so an empty table and index 5 give 1, 2, 4, 8.
void KivSolutionManagerI::setOperations(KivInt typeIndex, KivSolutionOperationsI* operations) {
  if (typeIndex < 0) throw KivWrongUsage("KivSolutionManagerI::setOperations: negative type index");
  if (length_ < typeIndex + 1) {
    // Starts from 1, as doubling 0 would loop forever.
    KivInt length = length_ == 0 ? 1 : length_;
    while (length < typeIndex + 1) length *= 2;
    auto** table = static_cast<KivSolutionOperationsI**>(
        env_->alloc(static_cast<std::size_t>(length) * sizeof(KivSolutionOperationsI*)));
    // Gaps get default_, so an unset index inside the table is answered like one beyond it.
    for (KivInt i = 0; i < length; ++i) table[i] = i < length_ ? table_[i] : default_;
    if (table_ != nullptr) env_->free(table_, static_cast<std::size_t>(length_) * sizeof(KivSolutionOperationsI*));
    table_ = table;
    length_ = length;
  }
  table_[typeIndex] = operations;
}

void KivSolutionManagerI::copyOperationsFrom(const KivSolutionManagerI* other) {
  if (other == nullptr || other == this) return;
  KivGenAlloc* alloc = env_->getAllocator();
  for (KivInt i = 0; i < other->length_; ++i) {
    KivSolutionOperationsI* ops = other->table_[i];
    if (ops == nullptr || ops == other->default_) continue;
    // Holds the clone until the table has it: if growing the table throws, the clone is deleted
    // instead of lost.
    KivOwned<KivSolutionOperationsI> clone(ops->makeClone(alloc));
    setOperations(clone->getTypeIndex(), clone.get());
    (void)clone.release();
  }
}

KivSolutionOperationsI* KivSolutionManagerI::getOperations(KivInt typeIndex) const {
  if (typeIndex >= 0 && typeIndex < length_) return table_[typeIndex];
  return default_;
}

void KivSolutionManagerI::setStoreUnextracted(KivInt typeIndex) {
  if (typeIndex < 0 || typeIndex >= length_ || table_[typeIndex] == nullptr)
    throw KivWrongUsage("KivSolutionManagerI::setStoreUnextracted: no operations at this type index");
  // The flag is set on the object, so indexes that share one object share the flag too.
  KivSolutionOperationsI* ops = table_[typeIndex];
  ops->setFlags(ops->getFlags() | KivSolutionOperationsI::StoreUnextracted);
}

KivSolutionManagerI* KivSolutionManagerI::InstallSolutionManager(KivAlgorithmI* algorithm, const char* name) {
  if (algorithm == nullptr) throw KivWrongUsage("accessing KivAlgorithm through 0 handle");
  KivEnvI* env = algorithm->getEnv();
  KivOwned<KivSolutionManagerI> manager(new (env) KivSolutionManagerI(algorithm));
  algorithm->setSolutionManager(manager.get());
  // Declared after manager, so if addPlugIn throws, the algorithm's pointer is cleared before the
  // manager is deleted.
  KivOnUnwind detach([algorithm] { algorithm->setSolutionManager(nullptr); });
  env->getPlugInRegistry()->addPlugIn(manager.get(), name);
  return manager.release();
}

void KivSolutionManagerI::RemoveSolutionManager(KivAlgorithmI* algorithm, const char* name) {
  if (algorithm == nullptr) return;
  KivEnvI* env = algorithm->getEnv();
  KivSolutionManagerI* manager = algorithm->getSolutionManager();
  if (manager == nullptr || env->isEnding()) return;
  // The registry and the algorithm both let go of the manager before it is deleted.
  env->getPlugInRegistry()->removePlugIn(manager, name);
  algorithm->setSolutionManager(nullptr);
  delete manager;
}

// ---- add-on --------------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSolutionManagerPlugIn, KivPlugInAddon)

KivSolutionManagerPlugIn::~KivSolutionManagerPlugIn() { delete operations_; }

void KivSolutionManagerPlugIn::setOperations(KivSolutionOperationsI* operations) {
  // Without this test, setting the same object again would delete the one about to be kept.
  if (operations == operations_) return;
  delete operations_;
  operations_ = operations;
}

void KivSolutionManagerPlugIn::attachTo(KivPlugIn* plugIn) {
  if (plugIn == nullptr || operations_ == nullptr) return;
  // An exact type match, which refuses derived classes too and makes the cast below valid.
  if (plugIn->getTypeInfo() != KivSolutionManagerI::GetTypeInfo()) return;
  auto* manager = static_cast<KivSolutionManagerI*>(plugIn);
  KivAlgorithmI* algorithm = manager->getAlgorithm();
  if (algorithm == nullptr) return;
  KivGenAlloc* alloc = algorithm->getEnv()->getAllocator();
  // The add-on deletes its operations and the manager deletes its own, so the two must not share
  // an object.
  KivOwned<KivSolutionOperationsI> clone(operations_->makeClone(alloc));
  manager->setOperations(clone->getTypeIndex(), clone.get());
  (void)clone.release();
}

// The clone stays with the manager, whose destructor deletes it.
void KivSolutionManagerPlugIn::detachFrom(KivPlugIn*) {}

// ---- solution getter base ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivModelEvaluatorSolutionGetterBaseI, KivRttiEnvObjectI)

KivModelEvaluatorSolutionGetterBaseI::~KivModelEvaluatorSolutionGetterBaseI() = default;
