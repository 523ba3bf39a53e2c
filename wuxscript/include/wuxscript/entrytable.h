// The sorted storage of a symbol map: entries ordered by the key symbol's address.
#pragma once

#include "wuxscript/hdata.h"

class WuxHSymbol;

class WuxSymbolEntryTable {
public:
  struct Entry {
    WuxHValuePtr key;
    WuxHValuePtr value;
  };
  static constexpr long long kEntrySize = 16;

  WuxSymbolEntryTable(WuxVM* vm, int capacity, double growth);
  WuxSymbolEntryTable(const WuxSymbolEntryTable& other);
  WuxSymbolEntryTable& operator=(const WuxSymbolEntryTable&) = delete;
  ~WuxSymbolEntryTable();

  int find(const WuxHSymbol* key) const;
  int insert(WuxHSymbol* key);
  int remove(const WuxHSymbol* key);
  void clear();
  void forEach(WuxRefVisitor& visit);

  // The owner outlived its machine: the storage is no longer accounted.
  void detachMachine() { vm_ = nullptr; }
  int size() const { return count_; }
  int capacity() const { return capacity_; }
  Entry& operator[](int i) { return entries_[i]; }

private:
  // The insertion point of key: its index when present (found set), else where it belongs.
  int search(const WuxHSymbol* key, bool& found) const;
  void setArray(Entry* entries, int capacity);

  WuxVM* vm_;
  Entry* entries_ = nullptr;
  int capacity_;
  int count_ = 0;
  double growth_;
};
