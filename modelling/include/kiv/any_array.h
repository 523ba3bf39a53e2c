// Arrays of element pointers (symbols and other objects), as the any collections hand them out.
#pragma once

#include "kiv/array_handles.h"

// An element of a collection of any: a pointer to a symbol or another object.
using KivAny = void*;

class KivAnyArray : public KivHandleArray<KivAny> {
public:
  KivAnyArray(KivArrayI* impl = nullptr) : KivHandleArray<KivAny>(impl) {}
  KivAnyArray(const KivHandleArray<KivAny>& other) : KivHandleArray<KivAny>(other) {}
  KivAnyArray(const KivEnv& env, KivInt n) : KivHandleArray<KivAny>(env, n) {}
  KivAnyArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<KivAny>(memoryManager, n) {}
  // An array holding the one element; a count other than 1 is refused with KivWrongUsage
  // "KivAnyArray::KivAnyArray: n != 1".
  KivAnyArray(const KivEnv& env, KivInt n, KivAny element);
};
