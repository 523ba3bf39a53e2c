/*
 * Maps integers, and modelling objects by their address, to integers in chained hash tables. Both
 * keep a power of two as bucket count, so a mask picks the bucket, and double it when the load
 * passes a limit. The integer table changes its memory directly. The object table saves each word
 * through its allocator before overwriting it, so that insertions and growth can be undone.
 */
#include "zovp/kernel/basic_hash_table.h"

using Table = KivBasicHashTable<KivInt, KivInt>;

std::uint32_t Table::hashOf(KivInt key) {
  std::uint64_t bits = static_cast<std::uint64_t>(key);
  std::uint32_t h = bits & 0xff;
  // Rotates left by three bits and mixes in the next byte, lowest byte first. Key 1 is thus moved
  // seven times and hashes to 1 << 21.
  for (int i = 1; i < 8; ++i) h = ((h << 3) | (h >> 29)) ^ static_cast<std::uint32_t>((bits >> (8 * i)) & 0xff);
  return h;
}

Table::KivBasicHashTable(KivMemoryManager allocator)
    : allocator_(allocator), buckets_(1), loadFactor_(2.0), count_(0), table_(nullptr) {
  table_ = static_cast<Entry**>(allocator_.alloc(sizeof(Entry*)));
  table_[0] = nullptr;
}

Table::~KivBasicHashTable() {
  clear();
  allocator_.free(table_, static_cast<std::size_t>(buckets_) * sizeof(Entry*));
}

// Frees the entries but keeps the bucket array at the size it has reached.
void Table::clear() {
  for (std::int64_t b = 0; b < buckets_; ++b) {
    for (Entry* e = table_[b]; e;) {
      Entry* next = e->next;
      allocator_.free(e, sizeof(Entry));
      e = next;
    }
    table_[b] = nullptr;
  }
  count_ = 0;
}

const Table::Entry* Table::find(KivInt key, std::uint64_t hash) const {
  for (const Entry* e = table_[hash & static_cast<std::uint64_t>(buckets_ - 1)]; e; e = e->next)
    if ((e->key & 0xff) == (key & 0xff) && e->key == key) return e;
  return nullptr;
}

// Returns the entry for the key, or null if it is absent and insert is false. A new entry starts
// with value 0, so the caller can't tell it from an old one holding 0.
Table::Entry* Table::findOrInsert(KivInt key, bool insert) {
  std::uint64_t hash = hashOf(key);
  if (const Entry* e = find(key, hash)) return const_cast<Entry*>(e);
  if (!insert) return nullptr;
  // Tested before the new entry is counted. With one bucket and a load of 2, the fourth insertion
  // finds three entries and doubles the table.
  if (static_cast<double>(count_) > static_cast<double>(buckets_) * loadFactor_) grow();
  auto* e = static_cast<Entry*>(allocator_.alloc(sizeof(Entry)));
  // Looked up only now, because grow changes both the array and the mask.
  Entry*& head = table_[hash & static_cast<std::uint64_t>(buckets_ - 1)];
  *e = Entry{key, hash, head, 0};
  head = e;
  ++count_;
  return e;
}

KivInt Table::get(KivInt key) const {
  const Entry* e = find(key, hashOf(key));
  if (!e) throw Exception("KivBasicHashTable::get(): no entry found");
  return e->value;
}

void Table::grow() {
  const std::int64_t old = buckets_;
  Entry** oldTable = table_;
  buckets_ = old * 2;
  table_ = static_cast<Entry**>(allocator_.alloc(static_cast<std::size_t>(buckets_) * sizeof(Entry*)));
  for (std::int64_t b = 0; b < buckets_; ++b) table_[b] = nullptr;
  // The entries themselves are kept and only their links change. Nothing here is undone later, so
  // the callback for words about to change is empty.
  KivRelinkBuckets(oldTable, old, table_, [](Entry**) {});
  allocator_.free(oldTable, static_cast<std::size_t>(old) * sizeof(Entry*));
}

// ---------------------------------------------------------------------------------------------
// Modelling objects to integers

using ObjectTable = KivBasicHashTable<KivExtractableI*, KivInt>;

std::uint32_t ObjectTable::hashOf(const KivExtractableI* key) {
  return Table::hashOf(static_cast<KivInt>(reinterpret_cast<std::uintptr_t>(key)));
}

// The bucket count is rounded up to a power of two for the mask: 100 becomes 128, and anything up
// to 1 stays 1.
ObjectTable::KivBasicHashTable(KivMemoryManager allocator, std::int64_t buckets, double maxLoad)
    : allocator_(allocator.getImpl()), buckets_(1), maxLoad_(maxLoad), count_(0), table_(nullptr) {
  while (buckets_ < buckets) buckets_ <<= 1;
  table_ = static_cast<Entry**>(allocator_->alloc(static_cast<std::size_t>(buckets_) * sizeof(Entry*)));
  for (std::int64_t b = 0; b < buckets_; ++b) table_[b] = nullptr;
}

ObjectTable::~KivBasicHashTable() {
  for (std::int64_t b = 0; b < buckets_; ++b) {
    for (Entry* e = table_[b]; e;) {
      Entry* next = e->next;
      allocator_->free(e, sizeof(Entry));
      e = next;
    }
  }
  allocator_->free(table_, static_cast<std::size_t>(buckets_) * sizeof(Entry*));
}

// Returns true if the key was there, with link at the pointer to its entry. With insert, false
// means a new entry was made and link leads to it; its value is not set, so the caller must write
// it. Without insert, link ends at the null that closes the chain.
bool ObjectTable::findEntry(KivExtractableI* key, Entry**& link, bool insert) {
  std::uint32_t hash = hashOf(key);
  auto firstByte = [](const KivExtractableI* k) { return reinterpret_cast<std::uintptr_t>(k) & 0xff; };
  link = &table_[hash & static_cast<std::uint32_t>(buckets_ - 1)];
  for (; *link; link = &(*link)->next)
    if (firstByte((*link)->key) == firstByte(key) && (*link)->key == key) return true;
  if (!insert) return false;
  if (static_cast<double>(count_) > static_cast<double>(buckets_) * maxLoad_) grow();
  Entry** bucket = &table_[hash & static_cast<std::uint32_t>(buckets_ - 1)];
  auto* e = static_cast<Entry*>(allocator_->alloc(sizeof(Entry)));
  e->key = key;
  e->hash = hash;
  e->next = *bucket;
  // Only the bucket head and the count are saved. The new entry needs no saving, as restoring the
  // head makes it unreachable.
  allocator_->saveValue(bucket);
  *bucket = e;
  allocator_->saveValue(&count_);
  ++count_;
  link = bucket;
  return false;
}

void ObjectTable::grow() {
  const std::int64_t old = buckets_;
  Entry** oldTable = table_;
  auto* fresh = static_cast<Entry**>(allocator_->alloc(static_cast<std::size_t>(2 * old) * sizeof(Entry*)));
  // The fresh array is filled without saving, since nothing refers to it yet. The changed links,
  // the count of buckets and the table pointer are saved before they are overwritten.
  for (std::int64_t b = 0; b < 2 * old; ++b) fresh[b] = nullptr;
  KivRelinkBuckets(oldTable, old, fresh, [this](Entry** word) { allocator_->saveValue(word); });
  allocator_->saveValue(&buckets_);
  buckets_ = 2 * old;
  allocator_->saveValue(&table_);
  table_ = fresh;
  allocator_->free(oldTable, static_cast<std::size_t>(old) * sizeof(Entry*));
}
