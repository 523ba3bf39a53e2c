// Interned names: two symbols name the same text exactly when they are the same object.
#pragma once

#include <string>

#include "wuxscript/hdata.h"

class WuxSymbolTable;

class WuxHSymbol : public WuxHData {
public:
  const char* getClassName() const override { return "WuxHSymbol"; }
  void printValue(std::ostream& out) override;
  ~WuxHSymbol() override;

  const char* getName() const { return name_; }
  int getLength() const { return length_; }
  // A new string of the symbol's name.
  void makeString(WuxHValuePtr& result);

private:
  friend class WuxSymbolTable;
  WuxHSymbol(WuxVM* vm, const char* name, int length, WuxSymbolTable* table);
  char* name_;
  int length_;
  WuxSymbolTable* table_;
  WuxHSymbol** prevLink_ = nullptr;
  WuxHSymbol* nextInBucket_ = nullptr;
};

// The machine's table of symbols; it holds no references, so unused names disappear.
class WuxSymbolTable {
public:
  WuxSymbolTable(WuxVM* vm, int buckets, int threshold);
  // Symbols that outlive the table lose it.
  ~WuxSymbolTable();
  WuxSymbolTable(const WuxSymbolTable&) = delete;
  WuxSymbolTable& operator=(const WuxSymbolTable&) = delete;

  WuxHSymbol* intern(const char* name, int length);
  int bucketCount() const { return nBuckets_; }
  int entryCount() const { return nEntries_; }

  static unsigned elfHash(const char* name, int length);

private:
  friend class WuxHSymbol;
  void rehash();

  int nBuckets_;
  WuxHSymbol** buckets_;
  WuxVM* vm_;
  int nEntries_ = 0;
  int threshold_;
};
