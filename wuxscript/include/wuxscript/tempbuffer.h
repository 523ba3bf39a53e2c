// An array of pointers with inline room for 20; grows to n + n/3 on the heap.
#pragma once

#include <cstring>

template <class T>
class WuxTempBuffer {
public:
  static constexpr int kInline = 20;
  WuxTempBuffer() = default;
  ~WuxTempBuffer() {
    if (data_ != inline_) delete[] data_;
  }
  WuxTempBuffer(const WuxTempBuffer&) = delete;
  WuxTempBuffer& operator=(const WuxTempBuffer&) = delete;

  void append(T* item) {
    if (count_ == capacity_) {
      int n = count_ + 1;
      int capacity = n + n / 3;
      T** data = new T*[capacity];
      std::memcpy(data, data_, sizeof(T*) * count_);
      if (data_ != inline_) delete[] data_;
      data_ = data;
      capacity_ = capacity;
    }
    data_[count_++] = item;
  }
  // Removes the item at index; answers the count when index is outside.
  int removeAt(int index) {
    if (index < 0 || index >= count_) return count_;
    std::memmove(data_ + index, data_ + index + 1, sizeof(T*) * (count_ - index - 1));
    --count_;
    return index;
  }
  int indexOf(const T* item) const {
    for (int i = 0; i < count_; ++i) {
      if (data_[i] == item) return i;
    }
    return -1;
  }
  int size() const { return count_; }
  int capacity() const { return capacity_; }
  T*& operator[](int i) { return data_[i]; }
  T* operator[](int i) const { return data_[i]; }
  void clear() { count_ = 0; }

private:
  T* inline_[kInline] = {};
  T** data_ = inline_;
  int count_ = 0;
  int capacity_ = kInline;
};
