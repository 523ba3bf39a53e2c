#include "wuxscript/symbol.h"

#include <cstring>
#include <ostream>

#include "wuxscript/vm.h"

WuxHSymbol::WuxHSymbol(WuxVM* vm, const char* name, int length, WuxSymbolTable* table)
    : WuxHData(vm), name_(new char[length + 1]), length_(length), table_(table) {
  std::memcpy(name_, name, length);
  name_[length] = '\0';
}

WuxHSymbol::~WuxHSymbol() {
  if (table_) {
    *prevLink_ = nextInBucket_;
    if (nextInBucket_) nextInBucket_->prevLink_ = prevLink_;
    --table_->nEntries_;
  }
  delete[] name_;
}

void WuxHSymbol::printValue(std::ostream& out) { out << name_; }

void WuxHSymbol::makeString(WuxHValuePtr& result) { getVM()->makeString(name_, length_, result); }

WuxSymbolTable::WuxSymbolTable(WuxVM* vm, int buckets, int threshold)
    : nBuckets_(buckets > 0 ? buckets : 1), buckets_(new WuxHSymbol*[nBuckets_]()), vm_(vm), threshold_(threshold) {}

WuxSymbolTable::~WuxSymbolTable() {
  for (int i = 0; i < nBuckets_; ++i) {
    for (WuxHSymbol* s = buckets_[i]; s; s = s->nextInBucket_) s->table_ = nullptr;
  }
  delete[] buckets_;
}

unsigned WuxSymbolTable::elfHash(const char* name, int length) {
  unsigned h = 0;
  for (int i = 0; i < length; ++i) {
    h = (h << 4) + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(name[i])));
    unsigned g = h & 0xF0000000u;
    if (g) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

WuxHSymbol* WuxSymbolTable::intern(const char* name, int length) {
  unsigned h = elfHash(name, length) % static_cast<unsigned>(nBuckets_);
  WuxHSymbol** link = &buckets_[h];
  for (; *link; link = &(*link)->nextInBucket_) {
    WuxHSymbol* s = *link;
    if (s->length_ == length && std::memcmp(s->name_, name, length) == 0) return s;
  }
  auto* s = new WuxHSymbol(vm_, name, length, this);
  s->prevLink_ = link;
  *link = s;
  ++nEntries_;
  if (nEntries_ > nBuckets_ * threshold_) rehash();
  return s;
}

void WuxSymbolTable::rehash() {
  int n = 2 * nBuckets_ + 1;
  if (n % 3 == 0) n += 2;
  auto** buckets = new WuxHSymbol*[n]();
  for (int i = 0; i < nBuckets_; ++i) {
    WuxHSymbol* s = buckets_[i];
    while (s) {
      WuxHSymbol* next = s->nextInBucket_;
      unsigned h = elfHash(s->name_, s->length_) % static_cast<unsigned>(n);
      s->nextInBucket_ = buckets[h];
      if (buckets[h]) buckets[h]->prevLink_ = &s->nextInBucket_;
      s->prevLink_ = &buckets[h];
      buckets[h] = s;
      s = next;
    }
  }
  delete[] buckets_;
  buckets_ = buckets;
  nBuckets_ = n;
}
