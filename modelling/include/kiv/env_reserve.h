// Room in an environment's pools for a batch of objects made next.
#pragma once

#include <cstddef>

class KivEnvI;

// Room for `count` objects of `size` bytes made next, taken from the system at once: a large array
// of objects then costs one block instead of many pool refills. Only a hint: nothing happens under
// a local environment, without the memory manager, for large sizes or for a few objects.
void KivEnvReserveCells(KivEnvI* env, std::size_t size, std::size_t count);
