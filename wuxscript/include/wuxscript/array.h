// Script arrays: a standard object with a length and a sparse table of elements keyed by 32-bit indexes.
#pragma once

#include "wuxscript/objects.h"

class WuxHArray : public WuxHStdObject {
public:
  WuxHArray(WuxVM* vm, int initialCapacity, double growth);
  ~WuxHArray() override;
  const char* getClassName() const override { return "WuxHArray"; }
  int getType() const override { return WUX_TYPE_ARRAY; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override;
  WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value) override;
  WuxStatus deleteItem(WuxHValue* key) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;

  // An absent element reads as null.
  void getAt(unsigned index, WuxHValuePtr& result);
  // The memory error when the table cannot grow (see WuxVM::getMaxValueBytes).
  [[nodiscard]] WuxStatus setAt(unsigned index, const WuxHValuePtr& value);
  WuxStatus setLength(WuxHValue* value);
  void removeAt(unsigned index);
  unsigned getLength() const { return length_; }
  int getCount() const { return count_; }
  // The string forms of the elements with the separator between them.
  WuxStatus join(const WuxHValuePtr& separator, WuxHValuePtr& result);
  void reverse();
  // compareFunction may be null (string order).
  WuxStatus sort(const WuxHValuePtr& compareFunction);
  WuxStatus compareForSort(const WuxHValuePtr& a, const WuxHValuePtr& b, const WuxHValuePtr& compareFunction,
                           double& answer);

  // The index a key stands for: true with the index, false for a member name.
  static bool indexOf(WuxHValue* key, unsigned& index);
  // Lengths beyond this are refused by the library (no array of this interpreter holds more elements).
  static constexpr unsigned kMaxLength = 0x7FFFFFFF;

private:
  struct Entry {
    unsigned index;
    WuxHValuePtr value;
  };
  // The entries are kept in index order around a gap of free slots where the last insertion happened, so
  // that insertions at nearby places move few entries.
  Entry& at(int k) const { return entries_[k < gap_ ? k : k + (capacity_ - count_)]; }
  void moveGap(int position);
  void closeGap() { moveGap(count_); }
  int search(unsigned index, bool& found) const;
  WuxStatus grow();

  unsigned length_ = 0;
  Entry* entries_ = nullptr;
  int capacity_;
  int count_ = 0;
  int gap_ = 0;  // the entries before the gap; the others follow it
  double growth_;
};
