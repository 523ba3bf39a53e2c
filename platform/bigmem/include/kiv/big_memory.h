// Memory for big arrays, which fill page after page: blocks of some pages are mapped so that they
// grow by remapping instead of copying, their small pages made present when they are mapped or
// grown (the arrays fill what they grow by: one call costs far less than a page fault a page), and
// blocks of a large page or more (and those that grow to an eighth of one) are taken from the
// kernel in whole large pages (2 MB aligned, advised for transparent huge pages) so that filling
// them costs one page fault per large page instead of one per small page. A fresh mapping is zero
// (a block of allocate may not be, like one of malloc; allocateZeroed's are, and what a block grows
// by is). Small arrays come from the C heap, as before: nothing is rounded up for them.
//
// Two forms:
// - KivBigMemory::allocate / reallocate / release: drop-in for malloc / realloc / free (same
//   failure reporting: null, the old block kept). Each block has a small header in front of it that
//   says where it came from, so the three need no size. A block of MapFrom bytes or more is
//   mapped (in large pages from Threshold bytes on); the others come from malloc.
// - KivBigMemory::largePages: an aligned block of whole large pages from aligned_alloc, given back
//   with std::free (chunks carved into many small pieces).
// - KivBigMemory::nextBlock / ownsBlock: the blocks of a list of equal blocks that only grows (blocks
//   that never move): the first large page's worth alone, the later ones carved from large pages.
// - KivBigAllocator: the allocator of a standard container, operator new below Threshold bytes.
//
// Mapped blocks of small pages that are given back, and what such a block is cut by, are kept for
// the next ones (up to KeptBytes in all, in at most KeptRegions regions, for the whole process): a
// block mapped again, or grown, takes pages already present instead of fresh ones, and no unmapping
// makes the kernel flush address translations, so a model built again in the same process does not
// pay for its memory again. The kept regions are given back when a block of large pages is mapped (a
// process that grows big does not keep them) or by giveBackKept(); nothing is kept while the
// environment variable KIV_NO_MEMORY_MANAGER is set (a block given back is unmapped, so that a stray
// access faults).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

struct KivBigMemory {
  static constexpr std::size_t LargePage = std::size_t{2} << 20;
  static constexpr std::size_t SmallPage = 4096;
  // Blocks from this size on are mapped in large pages.
  static constexpr std::size_t Threshold = LargePage;
  // A mapped block that grows to this size or more moves to large pages (as does one cut to it from
  // large pages): an array that grows this far usually grows on, and in large pages it grows by
  // remapping instead of copying and is read with fewer misses of the address translations.
  static constexpr std::size_t GrowLargeFrom = LargePage / 8;
  // Blocks from this size on are mapped (in small pages below Threshold): a growing array is
  // remapped, not copied, and its first pages are not left behind in the heap.
  static constexpr std::size_t MapFrom = 8 * SmallPage;
  // In front of every block of allocate: the bytes mapped for it (0: from malloc) and the bytes
  // asked for. Keeps the alignment malloc gives.
  static constexpr std::size_t Header = 16;
  // The most bytes, and regions, of small pages kept for reuse after their blocks are given back.
  static constexpr std::size_t KeptBytes = std::size_t{16} << 20;
  static constexpr std::size_t KeptRegions = 64;

  // `bytes` rounded up to whole large pages (0 when that overflows).
  static std::size_t roundUp(std::size_t bytes) {
    if (bytes > SIZE_MAX - LargePage) return 0;
    return (bytes + LargePage - 1) & ~(LargePage - 1);
  }

  // An aligned block of `bytes` (a multiple of LargePage) advised for large pages, or null; freed
  // with std::free.
  static void* largePages(std::size_t bytes) {
    void* memory = std::aligned_alloc(LargePage, bytes);
    if (memory != nullptr) advise(memory, bytes);
    return memory;
  }

  // Block `index` of a list of blocks of `blockBytes` (a multiple of 64 from 64 to LargePage / 8)
  // that grows one block at a time, `previous` being block index - 1; null when out of memory. The
  // blocks of the first large page's worth are allocated one by one (a small list wastes nothing);
  // the later ones are carved from whole large pages, each owned by its first block (the rest of a
  // large page that holds no whole block stays unused). Blocks are aligned to 64 bytes.
  static void* nextBlock(void* previous, std::size_t index, std::size_t blockBytes) {
    const std::size_t perPage = LargePage / blockBytes;
    if (index < perPage) return std::aligned_alloc(64, blockBytes);
    if (index % perPage == 0) return largePages(LargePage);
    return static_cast<char*>(previous) + blockBytes;
  }
  // Whether block `index` of such a list is given back (std::free) when the list is freed.
  static bool ownsBlock(std::size_t index, std::size_t blockBytes) {
    const std::size_t perPage = LargePage / blockBytes;
    return index < perPage || index % perPage == 0;
  }

  // Like malloc(bytes) (a block even for 0 bytes).
  static void* allocate(std::size_t bytes) {
    if (bytes > SIZE_MAX - LargePage) return nullptr;
    if (bytes >= MapFrom) return allocateMapped(bytes, false);
    return open(static_cast<char*>(std::malloc(bytes + Header)), 0, bytes);
  }

  // Like allocate, the block's bytes zero (a fresh mapping is zero as it comes from the kernel, a
  // kept region is cleared).
  static void* allocateZeroed(std::size_t bytes) {
    if (bytes > SIZE_MAX - LargePage) return nullptr;
    if (bytes >= MapFrom) return allocateMapped(bytes, true);
    return open(static_cast<char*>(std::calloc(1, bytes + Header)), 0, bytes);
  }

  // Like realloc(p, bytes): the first min(old, new) bytes kept; null (p unchanged) on failure. A
  // mapped block grows in place when the address space after it is free, else its pages move
  // to a new place without being copied; it shrinks in place down to MapFrom bytes. A mapped block
  // lies in large pages from Threshold bytes on, and from GrowLargeFrom bytes on when it grows or
  // already lies in them.
  static void* reallocate(void* p, std::size_t bytes) {
    if (p == nullptr) return allocate(bytes);
    if (bytes > SIZE_MAX - LargePage) return nullptr;
    char* base = static_cast<char*>(p) - Header;
    const std::size_t mapped = headerWord(base, 0);
    const bool mapping = bytes >= MapFrom;
    if (mapped != 0 && mapping) {
      const bool large =
          bytes >= Threshold || (bytes >= GrowLargeFrom && (bytes > headerWord(base, 1) || inLargePages(base, mapped)));
      const std::size_t length = large ? roundUp(bytes + Header) : smallPagesLength(bytes);
      return open(large ? remap(base, mapped, length) : resize(base, mapped, length), length, bytes);
    }
    if (mapped == 0 && !mapping) return open(static_cast<char*>(std::realloc(base, bytes + Header)), 0, bytes);
    // Between the heap and a mapping: a copy (of less than MapFrom bytes).
    void* moved = allocate(bytes);
    if (moved == nullptr) return nullptr;
    const std::size_t old = headerWord(base, 1);
    std::memcpy(moved, p, bytes < old ? bytes : old);
    release(p);
    return moved;
  }

  // Like free(p). A region of small pages is kept for reuse while there is room.
  static void release(void* p) {
    if (p == nullptr) return;
    char* base = static_cast<char*>(p) - Header;
    const std::size_t mapped = headerWord(base, 0);
    if (mapped == 0)
      std::free(base);
    else
      releaseMapped(base, mapped);
  }

  // Whether a block of allocate was mapped.
  static bool isMapped(const void* p) {
    return p != nullptr && headerWord(static_cast<const char*>(p) - Header, 0) != 0;
  }

  // Faults in at once the pages of a mapped block of allocate, which its owner is about to fill
  // whole: one call instead of a page fault each (small pages are present from the start; this is
  // for blocks of large pages). Nothing for a block from the heap, or where the kernel cannot do it.
  static void fillPages(void* p) {
    if (p == nullptr) return;
    char* base = static_cast<char*>(p) - Header;
    const std::size_t mapped = headerWord(base, 0);
    if (mapped != 0) populate(base, mapped);
  }

  // Faults in at once the pages a block of `bytes` at `p` from the heap lies on, which its owner
  // is about to fill: one call instead of a page fault each where the pages are fresh. For a block
  // in the heap below the program break, as many pages after it up to the break as well: the ones
  // the next blocks of a growing heap take, which the allocator writes its header to before
  // handing them out. No byte changes. A block of less than a page is left alone.
  //
  // The heap keeps its pages while its break stays where it is, so the span of heap pages filled
  // so far is remembered with the break it was filled under, and not asked for again while the
  // break is the same: a model built again in the same process makes no call for them. A break that
  // moved (the heap's top given back, or grown) starts a new span. The span runs from the lowest
  // page filled to the highest; the pages inside it that were never filled are ones the heap handed
  // out and their owners wrote to, or else they fault in one by one, as they would without the call.
  static void fillHeapPages(void* p, std::size_t bytes) {
    if (p == nullptr || bytes < SmallPage || bytes > SIZE_MAX / 4) return;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t from = start & ~(SmallPage - 1);
    std::uintptr_t to = (start + bytes + SmallPage - 1) & ~(SmallPage - 1);
    const auto programBreak = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (start + bytes > programBreak) {
      populate(reinterpret_cast<void*>(from), to - from);
      return;
    }
    const std::uintptr_t ahead = (start + 2 * bytes + SmallPage - 1) & ~(SmallPage - 1);
    to = ahead < programBreak ? ahead : programBreak;
    FilledHeap& filled = filledHeap();
    std::uintptr_t low = filled.from.load(std::memory_order_relaxed);
    std::uintptr_t high = filled.to.load(std::memory_order_relaxed);
    if (filled.programBreak.load(std::memory_order_relaxed) != programBreak || low >= high) low = high = from;
    if (low <= from && to <= high) return;
    if (low <= from && from < high) from = high;
    populate(reinterpret_cast<void*>(from), to - from);
    filled.from.store(from < low ? from : low, std::memory_order_relaxed);
    filled.to.store(to > high ? to : high, std::memory_order_relaxed);
    filled.programBreak.store(programBreak, std::memory_order_relaxed);
  }

  // Gives back every kept region.
  [[gnu::noinline]] static void giveBackKept() {
    Kept& kept = keptRegions();
    const std::lock_guard<std::mutex> hold(kept.lock);
    for (std::size_t k = 0; k < kept.count; ++k) munmap(kept.regions[k].base, kept.regions[k].length);
    kept.count = 0;
    kept.bytes = 0;
  }

  // The bytes of the regions kept.
  static std::size_t keptBytes() {
    Kept& kept = keptRegions();
    const std::lock_guard<std::mutex> hold(kept.lock);
    return kept.bytes;
  }

private:
  // The bytes mapped for a block of `bytes` (at least MapFrom): whole large pages from Threshold on,
  // else whole small pages.
  static std::size_t mappedLength(std::size_t bytes) {
    return bytes >= Threshold ? roundUp(bytes + Header) : smallPagesLength(bytes);
  }
  // The bytes of whole small pages mapped for a block of `bytes`.
  static std::size_t smallPagesLength(std::size_t bytes) { return (bytes + Header + SmallPage - 1) & ~(SmallPage - 1); }
  // Whether the region at `base` (`mapped` bytes) is one of whole large pages.
  static bool inLargePages(const char* base, std::size_t mapped) {
    return mapped % LargePage == 0 && (reinterpret_cast<std::uintptr_t>(base) & (LargePage - 1)) == 0;
  }

  [[gnu::noinline]] static void* allocateMapped(std::size_t bytes, bool zeroed) {
    const std::size_t length = mappedLength(bytes);
    if (bytes >= Threshold) return open(reserve(length), length, bytes);
    if (char* reused = takeKept(length)) {
      // The bytes after the block's are cleared as well: what the block grows by is zero.
      const std::size_t from = zeroed ? Header : Header + bytes;
      std::memset(reused + from, 0, length - from);
      return open(reused, length, bytes);
    }
    return open(mapSmallPages(length), length, bytes);
  }

  // A fresh mapping of `length` bytes of small pages, present at once; null when the kernel refuses.
  static char* mapSmallPages(std::size_t length) {
    void* got = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return got == MAP_FAILED ? nullptr : static_cast<char*>(got);
  }

  // The regions of small pages kept for reuse, for the whole process.
  struct Region {
    char* base;
    std::size_t length;
  };
  struct Kept {
    std::mutex lock;
    Region regions[KeptRegions];
    std::size_t count = 0;
    std::size_t bytes = 0;
  };
  static Kept& keptRegions() {
    static Kept kept;
    return kept;
  }

  // The span of heap pages filled by fillHeapPages, [from, to), and the break it was filled under.
  // Read and written without a lock: a stale span only makes a call ask for pages again, or leaves
  // them to fault in.
  struct FilledHeap {
    std::atomic<std::uintptr_t> from{0};
    std::atomic<std::uintptr_t> to{0};
    std::atomic<std::uintptr_t> programBreak{0};
  };
  static FilledHeap& filledHeap() {
    static FilledHeap filled;
    return filled;
  }

  // Gives back the mapped region at `base`, or keeps it (small pages, while there is room).
  [[gnu::noinline]] static void releaseMapped(char* base, std::size_t mapped) {
    if (mapped >= Threshold || !keep(base, mapped)) munmap(base, mapped);
  }

  // Keeps the region at `base` (`length` bytes of small pages) when there is room.
  static bool keep(char* base, std::size_t length) {
    Kept& kept = keptRegions();
    if (std::getenv("KIV_NO_MEMORY_MANAGER") != nullptr) return false;
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (length > KeptBytes - kept.bytes) return false;
    // Joined to the kept regions it borders, so that the pieces of a region cut up by one build
    // serve the blocks of the next one whole.
    Region joined{base, length};
    std::size_t k = 0;
    while (k < kept.count) {
      Region& region = kept.regions[k];
      if (region.base + region.length == joined.base || joined.base + joined.length == region.base) {
        joined = Region{region.base < joined.base ? region.base : joined.base, region.length + joined.length};
        region = kept.regions[--kept.count];
      } else {
        ++k;
      }
    }
    if (kept.count == KeptRegions) return false;  // (not joined: a join frees a place)
    kept.regions[kept.count++] = joined;
    kept.bytes += length;
    return true;
  }

  // The start of `length` bytes of a kept region, or null: the smallest region that holds them,
  // its rest (if any) kept on.
  [[gnu::noinline]] static char* takeKept(std::size_t length) {
    Kept& kept = keptRegions();
    const std::lock_guard<std::mutex> hold(kept.lock);
    std::size_t best = kept.count;
    for (std::size_t k = 0; k < kept.count; ++k)
      if (kept.regions[k].length >= length &&
          (best == kept.count || kept.regions[k].length < kept.regions[best].length))
        best = k;
    if (best == kept.count) return nullptr;
    Region& region = kept.regions[best];
    char* base = region.base;
    kept.bytes -= length;
    if (region.length > length) {
      region.base += length;
      region.length -= length;
    } else {
      region = kept.regions[--kept.count];
    }
    return base;
  }

  // The mapped region at `base` resized to `length` bytes of small pages (below Threshold): cut in
  // place (what it is cut by kept while there is room), moved into a kept region that holds it (its
  // bytes copied, what it grows by cleared; the region it leaves kept), or else grown in place or
  // moved by the kernel; null (region unchanged) on failure. Unmapping and moving pages make the
  // kernel flush the address translations of every processor the process ran on, which costs
  // more than copying a block of small pages.
  static char* resize(char* base, std::size_t mapped, std::size_t length) {
    if (length <= mapped) {
      if (length < mapped) releaseMapped(base + length, mapped - length);
      return base;
    }
    if (char* kept = takeKept(length)) {
      copyBlock(kept, base, mapped, length, true);
      releaseMapped(base, mapped);
      return kept;
    }
    void* grown = mremap(base, mapped, length, MREMAP_MAYMOVE);
    if (grown != MAP_FAILED) {
      populate(static_cast<char*>(grown) + mapped, length - mapped);
      return static_cast<char*>(grown);
    }
    // A region joined from kept pieces may lie across two mappings, which the kernel does not
    // remap as one: its bytes go to a fresh mapping.
    char* fresh = mapSmallPages(length);
    if (fresh == nullptr) return nullptr;
    copyBlock(fresh, base, mapped, length, false);
    releaseMapped(base, mapped);
    return fresh;
  }

  // Copies the header and bytes of the block of the region at `base` (`mapped` bytes) to the start
  // of `length` bytes at `target`, and clears the rest of them when asked (a fresh mapping is zero).
  static void copyBlock(char* target, const char* base, std::size_t mapped, std::size_t length, bool clear) {
    const std::size_t held = Header + headerWord(base, 1);
    const std::size_t used = held < mapped ? held : mapped;
    std::memcpy(target, base, used);
    if (clear) std::memset(target + used, 0, length - used);
  }

  // Makes `bytes` of mapped pages at `memory` present at once, where the kernel can.
  static void populate([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
  }

  static void advise([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  }

  // Word k of the header at `base`.
  static std::size_t headerWord(const char* base, int k) {
    std::size_t word;
    std::memcpy(&word, base + k * sizeof word, sizeof word);
    return word;
  }

  // The block of a region (null for none) after its header is written.
  static void* open(char* base, std::size_t mapped, std::size_t bytes) {
    if (base == nullptr) return nullptr;
    const std::size_t words[2] = {mapped, bytes};
    std::memcpy(base, words, sizeof words);
    return base + Header;
  }

  // `length` bytes (whole large pages, > 0) at an address aligned to a large page, advised; null
  // when the kernel refuses. Maps a large page more and gives back what lies outside the aligned
  // part.
  static char* reserve(std::size_t length) {
    if (length == 0 || length > SIZE_MAX - LargePage) return nullptr;
    giveBackKept();
    void* got = mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(got);
    char* aligned =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + LargePage - 1) & ~(LargePage - 1));
    if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + length + LargePage - (aligned + length));
    if (tail > 0) munmap(aligned + length, tail);
    advise(aligned, length);
    return aligned;
  }

  // The mapped region at `base` resized to `length` bytes (whole large pages): cut, grown in place,
  // or its pages moved to a new aligned region; null (region unchanged) on failure. A region of
  // small pages (not whole aligned large pages) is copied to a fresh aligned one instead: moved, its
  // small pages would keep the first large page from being filled by one page fault, and one taken
  // from joined kept regions may lie across two mappings, which the kernel does not move as one.
  static char* remap(char* base, std::size_t mapped, std::size_t length) {
    if (!inLargePages(base, mapped)) {
      char* target = reserve(length);
      if (target == nullptr) return nullptr;
      copyBlock(target, base, mapped, length, false);
      munmap(base, mapped);
      return target;
    }
    if (length == mapped) return base;
    if (length < mapped) {
      munmap(base + length, mapped - length);
      return base;
    }
    void* grown = mremap(base, mapped, length, 0);
    if (grown == MAP_FAILED) {
      char* target = reserve(length);
      if (target == nullptr) return nullptr;
      grown = mremap(base, mapped, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (grown == MAP_FAILED) {
        munmap(target, length);
        return nullptr;
      }
    }
    advise(grown, length);
    return static_cast<char*>(grown);
  }
};

// Allocator of standard containers holding big arrays: blocks of KivBigMemory::Threshold bytes or
// more are mapped, the others come from operator new.
template <class T>
struct KivBigAllocator {
  using value_type = T;

  KivBigAllocator() = default;
  template <class U>
  KivBigAllocator(const KivBigAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > (SIZE_MAX - KivBigMemory::LargePage) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < KivBigMemory::Threshold) return static_cast<T*>(::operator new(n * sizeof(T)));
    void* p = KivBigMemory::allocate(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < KivBigMemory::Threshold)
      ::operator delete(p);
    else
      KivBigMemory::release(p);
  }

  template <class U>
  bool operator==(const KivBigAllocator<U>&) const noexcept {
    return true;
  }
};
