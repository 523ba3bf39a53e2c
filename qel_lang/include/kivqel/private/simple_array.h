// A small growable array in environment memory: a count and one block of at least that many cells.
// A full block is replaced by one twice as large, so n appends copy O(n) cells; a last cell can be
// removed again (the block keeps its size).
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kiv/env.h"
#include "kiv/memory.h"
#include "kiv/types.h"

// Raises KivWrongUsage with the array texts of the modelling layer for an index outside 0..size-1.
void KivQelCheckArrayIndex(KivInt i, KivInt size);

template <class T>
class SimpleArrayI : public KivEnvObjectI {
  static_assert(std::is_trivially_copyable_v<T>, "cells are copied as bytes");

public:
  // n cells, zero-filled.
  explicit SimpleArrayI(KivEnvI* env, KivInt n = 0) : KivEnvObjectI(env), count_(n > 0 ? n : 0), capacity_(count_) {
    data_ = allocCells(capacity_);
    if (data_ != nullptr) std::memset(static_cast<void*>(data_), 0, bytes(count_));
  }
  SimpleArrayI(const SimpleArrayI&) = delete;
  SimpleArrayI& operator=(const SimpleArrayI&) = delete;
  ~SimpleArrayI() override { freeCells(data_, capacity_); }

  KivInt getCount() const { return count_; }
  // Bounds-checked cell access.
  T& operator[](KivInt i) const {
    KivQelCheckArrayIndex(i, count_);
    return data_[i];
  }
  T* data() const { return data_; }

  // Appends one cell (a full block is replaced by one twice as large).
  void add(T value) {
    if (count_ == capacity_) {
      const KivInt capacity = capacity_ > 0 ? 2 * capacity_ : 1;
      T* cells = allocCells(capacity);
      if (count_ > 0) std::memcpy(static_cast<void*>(cells), data_, bytes(count_));
      freeCells(data_, capacity_);
      data_ = cells;
      capacity_ = capacity;
    }
    data_[count_] = value;
    ++count_;
  }
  // Drops the last cell (nothing for an empty array).
  void removeLast() {
    if (count_ > 0) --count_;
  }
  // Drops every cell.
  void clear() {
    freeCells(data_, capacity_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

private:
  static std::size_t bytes(KivInt n) { return sizeof(T) * static_cast<std::size_t>(n); }
  T* allocCells(KivInt n) const { return n > 0 ? static_cast<T*>(env_->alloc(bytes(n))) : nullptr; }
  void freeCells(T* cells, KivInt n) const {
    if (cells != nullptr && !env_->isEnding()) env_->free(cells, bytes(n));
  }

  KivInt count_;
  KivInt capacity_;
  T* data_;
};

template <class T>
using SimpleArrayPtrI = SimpleArrayI<T*>;
