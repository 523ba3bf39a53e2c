// A growable byte buffer; it never adds a terminating NUL (its users do).
#pragma once

#include <cstring>

// Gathers bytes in an owned heap array that is replaced by a larger one when an append does not
// fit, so a pointer from data() holds only until the next growth.
class WuxTextBuffer {
public:
  explicit WuxTextBuffer(int capacity) : data_(new char[capacity > 0 ? capacity : 1]), capacity_(capacity) {}
  ~WuxTextBuffer() { delete[] data_; }
  WuxTextBuffer(const WuxTextBuffer&) = delete;
  WuxTextBuffer& operator=(const WuxTextBuffer&) = delete;

  void append(const char* text, int n) {
    if (length_ + n > capacity_) grow(length_ + n);
    std::memcpy(data_ + length_, text, n);
    length_ += n;
  }
  void appendChar(char c) {
    if (length_ + 1 > capacity_) grow(length_ + 1);
    data_[length_++] = c;
  }
  char* data() const { return data_; }
  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void setLength(int n) { length_ = n; }

private:
  void grow(int m) {
    // Adds a third as headroom: a need of 30 bytes allocates 40, so ten more single characters fit
    // without copying.
    int capacity = m + m / 3;
    char* data = new char[capacity];
    std::memcpy(data, data_, length_);
    delete[] data_;
    data_ = data;
    capacity_ = capacity;
  }

  char* data_;
  int capacity_;
  int length_ = 0;
};
