// The copy table of an environment and the copy of objects for the language runtime.
#include "kiv/copy_table.h"

#include <cstddef>
#include <vector>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/local_env.h"
#include "kiv/operand_ref.h"
#include "kiv/scope_guard.h"

KivCopyManagerI::~KivCopyManagerI() = default;

// ---- KivEnvCopyTable --------------------------------------------------------------------------------

KivEnvCopyTable::KivEnvCopyTable(KivEnvI* env) : env_(env), copyOf_(KivEnv(env), 0), recorded_(KivEnv(env), 0) {}

KivEnvCopyTable::~KivEnvCopyTable() {
  copyOf_.end();
  recorded_.end();
}

void* KivEnvCopyTable::operator new(std::size_t size, KivEnvI* env) { return env->alloc(size); }

void KivEnvCopyTable::operator delete(void*, KivEnvI*) noexcept {}

void KivEnvCopyTable::operator delete(KivEnvCopyTable* p, std::destroying_delete_t, std::size_t size) {
  KivEnvI* env = p->env_;
  p->~KivEnvCopyTable();
  env->free(p, size);
}

void KivEnvCopyTable::reach(KivInt id) {
  KivInt size = copyOf_.getSize();
  if (id < size) return;
  KivLocalEnvAside aside(env_);
  copyOf_.setSize(id + 1);
  for (KivInt i = size; i <= id; ++i) copyOf_[i] = nullptr;
}

void KivEnvCopyTable::forgetFrom(KivInt count) {
  KivInt n = recorded_.getSize();
  for (KivInt i = count; i < n; ++i) {
    KivInt id = recorded_[i];
    if (id >= 0 && id < copyOf_.getSize()) copyOf_[id] = nullptr;
  }
  if (count < n) recorded_.setSize(count);
}

KivExtractableI* KivEnvCopyTable::findOrSubstitute(KivExtractableI* extractable) {
  reach(extractable->getId());
  auto* copy = static_cast<KivExtractableI*>(copyOf_[extractable->getId()]);
  if (copy != nullptr || copyManager_ == nullptr) return copy;
  copy = copyManager_->substitute(extractable);
  if (copy != nullptr) setCopy(extractable, copy);
  return copy;
}

KivExtractableI* KivEnvCopyTable::cloneAndRecord(KivExtractableI* extractable) {
  KivExtractableI* copy = extractable->makeClone(env_);
  // Nested requests may have grown the table meanwhile.
  setCopy(extractable, copy);
  return copy;
}

KivExtractableI* KivEnvCopyTable::getCopy(KivExtractableI* extractable) {
  if (extractable == nullptr) return nullptr;
  KivInt id = extractable->getId();
  if (id < 0) throw KivWrongUsage("KivEnvI::getCopy: the extractable has been ended");
  const bool outermost = busy_ == 0;
  busy_ = 1;
  // The outermost request, finished or failed, leaves the table clean.
  KivAtScopeExit finish([this, outermost] {
    if (!outermost) return;
    busy_ = 0;
    forgetFrom(0);
    copyManager_ = nullptr;
  });
  KivExtractableI* copy = findOrSubstitute(extractable);
  return copy != nullptr ? copy : cloneAndRecord(extractable);
}

namespace {

// A link of a chain whose operands copyChainAhead is copying: its operands start at `first` on the
// operand stack, `next` is the one to copy next; the copies made for them start at `held` on the
// hold stack.
struct ChainLink {
  KivExtractableI* link;
  std::size_t first;
  std::size_t next;
  std::size_t held;
};

// The chain walks of the thread: a walk started by a nested copy works on top of the walk that
// asked for it and leaves the stacks as it found them.
thread_local std::vector<ChainLink> ChainLinks;
thread_local std::vector<KivExtractableI*> ChainOperandStack;
// The copies made for the operands of the links waiting on the link stack, each holding one
// reference of the walk when it is counted (an expression; null for others), as the guards of
// nested clones would: a walk that fails half way ends the copies nobody else holds.
thread_local std::vector<KivNumExprI*> ChainHeldCopies;

// Holds the copy for the link waiting above it (nothing for an object that is not counted).
void hold(std::vector<KivNumExprI*>& held, KivExtractableI* copy) {
  KivNumExprI* counted =
      copy != nullptr && copy->isType(KivNumExprI::GetTypeInfo()) ? static_cast<KivNumExprI*>(copy) : nullptr;
  if (counted != nullptr) counted->incrementReferenceCount();
  held.push_back(counted);
}

// Lowers the counts of the copies held from `from` on without ending any: the link copied over
// them holds them now.
void letGo(std::vector<KivNumExprI*>& held, std::size_t from) {
  for (std::size_t i = from; i < held.size(); ++i)
    if (held[i] != nullptr) held[i]->decrementReferenceCount();
  held.resize(from);
}

}  // namespace

bool KivEnvCopyTable::copyChainAhead(KivExtractableI* link, ChainOperands operands, ChainCut cut) {
  if (busy_ == 0) return false;
  // The links whose operands are being copied wait on the link stack, each with its operands on top
  // of those of the link below it; a link is copied right after its last operand.
  std::vector<ChainLink>& links = ChainLinks;
  std::vector<KivExtractableI*>& stack = ChainOperandStack;
  std::vector<KivNumExprI*>& held = ChainHeldCopies;
  const std::size_t linkBase = links.size();
  const std::size_t operandBase = stack.size();
  const std::size_t heldBase = held.size();
  KivAtScopeExit drop([&links, &stack, linkBase, operandBase] {
    links.resize(linkBase);
    stack.resize(operandBase);
  });
  // A failure gives the held references back through the release step (last copy first).
  KivOnUnwind release([this, &held, heldBase] {
    while (held.size() > heldBase) {
      KivNumExprI* copy = held.back();
      held.pop_back();
      if (copy != nullptr) KivReleaseOperand(env_, copy);
    }
  });
  if (!operands(link, stack)) return true;
  links.push_back({link, operandBase, operandBase, heldBase});
  while (links.size() > linkBase) {
    const std::size_t top = links.size() - 1;
    const ChainLink current = links[top];
    const bool cutHere = cut != nullptr && current.next > current.first && current.next < stack.size() &&
                         cut(env_, current.link, current.next - current.first);
    if (current.next == stack.size() || cutHere) {
      links.pop_back();
      stack.resize(current.first);
      if (links.size() == linkBase) {
        // The link that asked: its makeClone takes the copies over.
        letGo(held, current.held);
        continue;
      }
      KivExtractableI* copy = cloneAndRecord(current.link);
      letGo(held, current.held);
      hold(held, copy);
      continue;
    }
    KivExtractableI* operand = stack[current.next];
    links[top].next = current.next + 1;
    if (operand == nullptr) continue;
    // A link is walked into unless it was copied (or substituted) already; any other object is
    // copied by a request of its own.
    const std::size_t first = stack.size();
    if (!operands(operand, stack)) {
      hold(held, getCopy(operand));
      continue;
    }
    if (operand->getId() < 0) throw KivWrongUsage("KivEnvI::getCopy: the extractable has been ended");
    if (KivExtractableI* copy = findOrSubstitute(operand)) {
      stack.resize(first);
      hold(held, copy);
      continue;
    }
    links.push_back({operand, first, first, held.size()});
  }
  return true;
}

void KivEnvCopyTable::setCopy(KivExtractableI* extractable, KivExtractableI* copy) {
  if (extractable == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivInt id = extractable->getId();
  if (id < 0) throw KivWrongUsage("KivEnvI::setCopy: the extractable has been ended");
  reach(id);
  copyOf_[id] = copy;
  KivLocalEnvAside aside(env_);
  recorded_.add(id);
}

KivInt KivEnvCopyTable::getCopyCount() const { return recorded_.getSize(); }

void KivEnvCopyTable::truncateCopies(KivInt count) {
  if (count < 0) throw KivWrongUsage("KivEnvI::truncateCopies: negative count");
  forgetFrom(count);
}

// ---- the environment's operations ------------------------------------------------------------------

namespace {

KivEnvCopyTable* copyTableOf(KivEnvI* env) {
  if (env->copies == nullptr) {
    KivLocalEnvAside aside(env);
    env->copies = new (env) KivEnvCopyTable(env);
  }
  return env->copies;
}

}  // namespace

KivExtractableI* KivEnvI::getCopy(KivExtractableI* extractable) {
  if (extractable == nullptr) return nullptr;
  return copyTableOf(this)->getCopy(extractable);
}

KivExtractableI* KivEnvI::getCopyWithExpander(KivExtractableI* extractable) {
  if (extractable == nullptr) return nullptr;
  KivEnvCopyTable* table = copyTableOf(this);
  if (table->getCopyManager() != nullptr) return table->getCopy(extractable);
  KivAlgorithmI* expander = getExpander();
  KivCopyManagerI* manager = dynamic_cast<KivCopyManagerI*>(expander);
  table->setCopyManager(manager);
  KivAtScopeExit uninstall([table] { table->setCopyManager(nullptr); });
  return table->getCopy(extractable);
}

void KivEnvI::setCopy(KivExtractableI* extractable, KivExtractableI* copy) {
  copyTableOf(this)->setCopy(extractable, copy);
}

bool KivCopyChainAhead(KivEnvI* env, KivExtractableI* link, KivEnvCopyTable::ChainOperands operands,
                       KivEnvCopyTable::ChainCut cut) {
  return env->copies != nullptr && env->copies->copyChainAhead(link, operands, cut);
}

KivInt KivEnvI::getCopyCount() const { return copies != nullptr ? copies->getCopyCount() : 0; }

void KivEnvI::truncateCopies(KivInt count) {
  if (copies == nullptr) {
    if (count < 0) throw KivWrongUsage("KivEnvI::truncateCopies: negative count");
    return;
  }
  copies->truncateCopies(count);
}

// ---- copies for the language runtime ---------------------------------------------------------------

KivRttiEnvObjectI* KivMakeQelClone(KivEnvI* env, KivRttiEnvObjectI* object) {
  if (object == nullptr) return nullptr;
  if (object->isType(KivDataCollectionI::GetTypeInfo())) {
    auto* collection = static_cast<KivDataCollectionI*>(object);
    // Locking makes the collection immutable from now on.
    if (collection->getReferenceCount() < 1) collection->setReferencedBy(collection);
  }
  return object->makeQelClone(env);
}
