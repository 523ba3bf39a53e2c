// Copies of arrays of extractables for clones, array implementation copies and the raising of the
// reference counts of expression arrays.
#include <unordered_map>

#include "kiv/array.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"

KivExtractableArray KivExtractableArray::makeClone(const KivExtractableArray& source, KivEnvI* env) {
  if (source.isEmpty() || env == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivInt n = source.getSize();
  KivExtractableArray target(KivEnv(env), n);
  // An element held several times gets one copy, also when the array is copied outside a running
  // copy operation (where the copy table forgets its copies after each request).
  std::unordered_map<KivExtractableI*, KivExtractableI*> copies;
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* element = source.getPointer(i);
    auto found = copies.find(element);
    KivExtractableI* copy = found != copies.end() ? found->second : env->getCopy(element);
    if (found == copies.end()) copies.emplace(element, copy);
    target[i] = KivExtractable(copy);
  }
  return target;
}

void KivExtractableArray::cloneElements(KivEnvI* env) { impl_ = makeClone(*this, env).getImpl(); }

void KivExtractableArray::cloneElementsIn(KivEnvI* env) { cloneElements(env); }

KivExtractableArray KivExtractableArray::shallowCopy() const {
  KivArrayI* source = checked();
  KivInt n = source->getSize();
  KivExtractableArray target(KivEnv(getMemoryManager().getEnv()), n);
  for (KivInt i = 0; i < n; ++i) target[i] = (*this)[i];
  return target;
}

KivArrayI* KivArray::copyImpl(const KivArrayI* source) {
  if (source == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivGenAlloc* allocator = source->getMemoryManagerImpl();
  return new (allocator) KivArrayI(allocator, *source);
}

void KivNumExprArray::addReferences() const {
  KivArrayI* array = checked();
  for (KivInt i = 0, n = array->getSize(); i < n; ++i)
    if (KivNumExprI* element = (*this)[i].getImpl()) element->incrementReferenceCount();
}

void KivNumExprArray::addReferencesAll() const {
  KivArrayI* array = checked();
  KivInt n = array->getSize();
  // A null element is refused before any count changes.
  for (KivInt i = 0; i < n; ++i)
    if ((*this)[i].getImpl() == nullptr) throw KivWrongUsage("KivNumExprArray::addReferencesAll: null element");
  for (KivInt i = 0; i < n; ++i) (*this)[i].getImpl()->incrementReferenceCount();
}
