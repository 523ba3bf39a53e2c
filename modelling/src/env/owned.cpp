// Raw environment memory for the owning block guard.
#include "kiv/owned.h"

#include "kiv/env.h"

void* KivEnvAllocBlock(KivEnvI* env, std::size_t size) { return env->alloc(size); }

void KivEnvFreeBlock(KivEnvI* env, void* block, std::size_t size) noexcept { env->free(block, size); }
