/*
 * Holds the generators of a comprehension as a block of counted pointers in environment memory.
 * Both constructors refuse an empty set or a null generator before they take a reference, and the
 * destructor gives back the references and the block. Cloning copies the generators together with
 * their filters and passes the new block to the second constructor, which adopts it without
 * copying.
 */
#include "kiv/comprehension.h"

#include <ostream>

#include "counted_end.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/owned.h"

KIV_RTTI_DEFINE(KivComprehensionI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivComprehensionI)

namespace {

// Checks the whole block before the first count is raised, so a refusal leaves the generators as
// they were. The block is kept, not copied: it has to come from the environment's alloc() with
// room for exactly n pointers, because the destructor frees it with that size.
KivGeneratorI** adoptBlock(KivInt n, KivGeneratorI** generators) {
  if (n <= 0 || generators == nullptr) throw KivEmptyHandleException("Using empty handle.");
  for (KivInt i = 0; i < n; ++i)
    if (!generators[i]) throw KivEmptyHandleException("Using empty handle.");
  for (KivInt i = 0; i < n; ++i) generators[i]->incrementReferenceCount();
  return generators;
}

}  // namespace

KivComprehensionI::KivComprehensionI(KivEnvI* env, const KivExtractableArray& generators) : KivExtractableI(env) {
  // (A refusal leaves through the extractable's destructor, which gives the identity back.)
  if (generators.isEmpty() || generators.getSize() == 0) throw KivEmptyHandleException("Using empty handle.");
  KivInt n = generators.getSize();
  // An unfilled slot is refused before anything is taken.
  for (KivInt i = 0; i < n; ++i)
    if (!generators.getPointer(i)) throw KivEmptyHandleException("Using empty handle.");
  auto** block = static_cast<KivGeneratorI**>(env_->alloc(static_cast<std::size_t>(n) * sizeof(KivGeneratorI*)));
  for (KivInt i = 0; i < n; ++i) {
    block[i] = static_cast<KivGeneratorI*>(generators.getPointer(i));
    block[i]->incrementReferenceCount();
  }
  // Set last, once the block is filled; the destructor reads a null generators_ as nothing to
  // release.
  count_ = n;
  generators_ = block;
}

KivComprehensionI::KivComprehensionI(KivEnvI* env, KivInt n, KivGeneratorI** generators) : KivExtractableI(env) {
  generators_ = adoptBlock(n, generators);
  count_ = n;
}

KivComprehensionI::~KivComprehensionI() {
  if (generators_ == nullptr) return;
  // While the environment is ending the generators are not touched, but the block is still freed.
  if (!env_->isEnding())
    for (KivInt i = 0; i < count_; ++i) env_->deleteUnlessRecycled(generators_[i]);
  env_->free(generators_, static_cast<std::size_t>(count_) * sizeof(KivGeneratorI*));
}

// The makeClone() of a collection generator leaves the filters out, so they are copied and added
// here in list order.
KivGeneratorI** KivComprehensionI::cloneGenerators(KivEnvI* env) const {
  // The block stays with this holder while getCopy() or addFilter() may still throw; release()
  // then hands it to the caller.
  KivOwnedBlock<KivGeneratorI*> block(env, count_);
  for (KivInt i = 0; i < count_; ++i) {
    auto* copy = static_cast<KivGeneratorI*>(env->getCopy(generators_[i]));
    for (const KivExtractableList::Node* node = generators_[i]->getFilters().getFirst(); node != nullptr;
         node = node->next)
      copy->addFilter(env->getCopy(node->member));
    block[i] = copy;
  }
  return block.release();
}

KivExtractableI* KivComprehensionI::makeClone(KivEnvI* env) const {
  return new (env) KivComprehensionI(env, count_, cloneGenerators(env));
}

void KivComprehensionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, generators_[i]);
  visitor->endVisit(this);
}

// Drops one reference; the comprehension is destroyed when none is left, so it outlasts the end of
// one of several owners.
void KivComprehensionI::end() { KivEndCounted(this, referenceCount_); }
bool KivComprehensionI::isEndedByRelease() const { return true; }

void KivComprehensionI::display(std::ostream& os) const {
  for (KivInt i = 0; i < count_; ++i) {
    if (i > 0) os << ", ";
    generators_[i]->display(os);
  }
}

bool KivComprehensionI::isNonground() const { return true; }
bool KivComprehensionI::isComprehension() const { return true; }
// Left empty so that a reset cannot wipe out the references held by owners.
void KivComprehensionI::resetReferenceCount() {}
KivInt KivComprehensionI::getReferenceCount() const { return referenceCount_; }
