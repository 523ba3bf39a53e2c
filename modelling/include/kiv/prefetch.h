// A read announced ahead: the processor brings a cache line in while the reader goes on with other
// work, for readers that know where they will read next before they get there.
#pragma once

// Asks the processor to bring the cache line at the address into its cache ahead of a read (the
// address need not be valid: a prefetch never faults). Written as the instruction itself on x86: the
// compiler drops the built-in where it is inlined deep into the readers.
inline void KivPrefetch(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

// The same for an object's header (its class and identity, in its first 32 bytes), wherever the
// object falls across cache lines.
inline void KivPrefetchHeader(const void* object) {
  KivPrefetch(object);
  KivPrefetch(static_cast<const char*>(object) + 31);
}
