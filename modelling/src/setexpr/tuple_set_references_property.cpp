#include "kiv/tuple_set_references_property.h"

#include <algorithm>
#include <ostream>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/scope_guard.h"

namespace {

template <class T>
T* copyOf(KivGenAlloc* memoryManager, const T* source, KivInt count) {
  if (count <= 0) return nullptr;
  auto* copy = static_cast<T*>(memoryManager->alloc(sizeof(T) * static_cast<std::size_t>(count)));
  std::copy(source, source + count, copy);
  return copy;
}

}  // namespace

KIV_RTTI_DEFINE(KivTupleSetReferencesPropertyI, KivNamedPropertyI)

KivTupleSetReferencesPropertyI::KivTupleSetReferencesPropertyI(KivGenAlloc* memoryManager, KivInt count,
                                                               const KivInt* columns,
                                                               KivTupleCollectionI* const* targets)
    : KivNamedPropertyI(memoryManager), count_(count < 0 ? 0 : count) {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  columns_ = copyOf(memoryManager, columns, count_);
  KivOnUnwind giveBack([&] { memoryManager->free(columns_, sizeof(KivInt) * static_cast<std::size_t>(count_)); });
  targets_ = copyOf(memoryManager, targets, count_);
}

KivTupleSetReferencesPropertyI::~KivTupleSetReferencesPropertyI() {
  KivGenAlloc* memoryManager = getMemoryManagerImpl();
  if (columns_) memoryManager->free(columns_, sizeof(KivInt) * static_cast<std::size_t>(count_));
  if (targets_) memoryManager->free(targets_, sizeof(KivTupleCollectionI*) * static_cast<std::size_t>(count_));
}

const char* KivTupleSetReferencesPropertyI::getName() const { return "TupleSetReferences"; }

void KivTupleSetReferencesPropertyI::display(std::ostream& os) const {
  os << getName() << " (";
  for (KivInt i = 0; i < count_; ++i) {
    if (i > 0) os << ", ";
    os << columns_[i] << ":" << static_cast<const void*>(targets_[i]);
  }
  os << ")";
}

KivNamedPropertyI* KivTupleSetReferencesPropertyI::makeClone(KivGenAlloc* memoryManager) const {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  return new (memoryManager) KivTupleSetReferencesPropertyI(memoryManager, count_, columns_, targets_);
}
