// What an algorithm extracted, by extractable id: the algorithm-side object and the use count of
// every id below the capacity. Ids are covered in pages of 1,024 made on first write, objects and
// counts in pages of their own, so that an algorithm pays for the ranges of ids it extracted (and
// for counts alone when it keeps its objects elsewhere), not for every object of the environment.
// A count is 32 bits, as the use counts of a solver object's rows and columns are.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kiv/types.h"

class KivExtractedTable {
public:
  static constexpr KivInt PageBits = 10;
  static constexpr KivInt PageSize = KivInt(1) << PageBits;

  KivInt getCapacity() const { return capacity_; }
  // Makes id n fit: the capacity (first `initial`) doubles until it exceeds n.
  void reserve(KivInt n, KivInt initial);

  // 0 (null) for an id outside the capacity or in a page not made yet.
  using Count = std::int32_t;

  KivInt countOf(KivInt id) const { return read(counts_, id); }
  void* objectOf(KivInt id) const { return read(objects_, id); }
  // The slot of an id below the capacity, its page made when missing (KivMemoryException when
  // there is no memory for it).
  Count& countAt(KivInt id) { return slot(counts_, id); }
  void*& objectAt(KivInt id) { return slot(objects_, id); }

  // Forgets every id: the pages are given back, the capacity stays.
  void clear();
  // Bytes held: the page directories and the pages made.
  std::size_t bytes() const;

private:
  struct FreePage {
    void operator()(void* page) const { std::free(page); }
  };
  template <class T>
  using Pages = std::vector<std::unique_ptr<T[], FreePage>>;

  template <class T>
  T read(const Pages<T>& pages, KivInt id) const {
    if (id < 0 || id >= capacity_) return T();
    const T* page = pages[static_cast<std::size_t>(id >> PageBits)].get();
    return page ? page[id & (PageSize - 1)] : T();
  }
  template <class T>
  T& slot(Pages<T>& pages, KivInt id) {
    auto& page = pages[static_cast<std::size_t>(id >> PageBits)];
    if (!page) page.reset(static_cast<T*>(allocPage(sizeof(T))));
    return page[id & (PageSize - 1)];
  }
  static void* allocPage(std::size_t slotSize);

  Pages<void*> objects_;
  Pages<Count> counts_;
  KivInt capacity_ = 0;
};
