// The evaluator's substitution manager: scoped tables (hash maps whose entries also form a stack in
// insertion order) of the values substituted for indexes and of the objects extracted under
// substitution, opened and closed in frames. An aggregate evaluation or an iterator opens a frame;
// everything pushed inside it is dropped when it closes. Entries and bucket arrays come from the
// manager's own allocation stack and are recycled through free lists, never freed one by one.
#pragma once

#include <bit>
#include <cstdint>

#include "kiv/algorithm.h"
#include "kiv/allocation_stack.h"
#include "kiv/types.h"

// A hash map keyed by 64-bit words compared by identity, whose entries also form a stack.
class KivSubstitutionTable {
public:
  // A power of two; the count doubles as the table grows.
  static constexpr KivInt InitialBuckets = 32;
  struct Entry {
    Entry** back;  // the pointer that points to this entry in its bucket chain
    Entry* next;   // next entry of the bucket
    Entry* older;  // next older entry of the stack
    KivInt key;
    KivInt value;
  };

  // Entries come from the free list when it has any, else from the heap (neither owned).
  KivSubstitutionTable(KivAllocationStack* heap, Entry** freeList);
  KivSubstitutionTable(const KivSubstitutionTable&) = delete;
  KivSubstitutionTable& operator=(const KivSubstitutionTable&) = delete;

  // Inserts at the head of the key's bucket and makes the entry the top; doubles the buckets first
  // when the entry count equals their count.
  void push(KivInt key, KivInt value);
  // The newest entry of the key, or null.
  Entry* find(KivInt key) const;
  // The newest entry's value is replaced when the key has one; else a new entry is pushed. A key
  // set again and again (a generator's index at every combination) heads its bucket.
  void set(KivInt key, KivInt value) {
    if (count_ != 0) {
      if (Entry* head = buckets_[bucketOf(key)]; head != nullptr && head->key == key) {
        head->value = value;
        return;
      }
    }
    setSearching(key, value);
  }
  // Unlinks every entry above the mark (a previous top; null empties the table) and gives them to
  // the free list. An empty table ignores the request.
  void popTo(Entry* mark);
  // Forgets every entry and the bucket array without touching their memory (the heap was reset).
  void forget();

  Entry* getTop() const { return top_; }
  Entry* getBottom() const { return bottom_; }
  KivInt getEntryCount() const { return count_; }
  KivInt getBucketCount() const { return bucketCount_; }

private:
  // Fibonacci hashing over the power-of-two bucket count: the keys are mostly node addresses,
  // whose low bits are alike, so the high bits of the product pick the bucket.
  KivInt bucketOf(KivInt key) const {
    return static_cast<KivInt>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> bucketShift_);
  }
  // Links the entry at the head of its bucket.
  void link(Entry* entry, Entry** head);
  // Links the entry at the head of the bucket and makes it the top.
  void pushAt(Entry** head, KivInt key, KivInt value);
  void grow();
  void allocateBuckets(KivInt count);
  // set past the head of the key's bucket.
  void setSearching(KivInt key, KivInt value);

  KivAllocationStack* heap_;
  Entry** freeList_;
  KivInt count_ = 0;
  KivInt bucketCount_ = 0;
  // 64 less the bit count of bucketCount_ - 1 (the count is a power of two).
  int bucketShift_ = 64;
  Entry** buckets_ = nullptr;
  Entry* top_ = nullptr;
  Entry* bottom_ = nullptr;
};

// The three tables of the evaluator and the marks of the current frame.
class KivSubstitutionManager {
public:
  // The marks of a frame: the tops of the value, float and node tables when it opened, and the
  // tops of the value and float tables below which the index values of an iteration's generators
  // stay from one combination to the next (the opening tops until keepIndexValues moves them).
  struct Frame {
    KivSubstitutionTable::Entry* values;
    KivSubstitutionTable::Entry* floats;
    KivSubstitutionTable::Entry* nodes;
    KivSubstitutionTable::Entry* keptValues = nullptr;
    KivSubstitutionTable::Entry* keptFloats = nullptr;
  };

  KivSubstitutionManager();
  KivSubstitutionManager(const KivSubstitutionManager&) = delete;
  KivSubstitutionManager& operator=(const KivSubstitutionManager&) = delete;

  // Index node -> integer value or value-object pointer of its current substitution.
  KivSubstitutionTable& getValueTable() { return values_; }
  // Index node -> the bits of the double of its current substitution.
  KivSubstitutionTable& getFloatTable() { return floats_; }
  // Extractable id -> the object extracted for it under this evaluator's substitution.
  KivSubstitutionTable& getNodeTable() { return nodes_; }

  // The current substitution of an index node: an integer, or a value object (symbol or tuple),
  // in the value table; a double in the float table. The newest entry of the node is updated, or
  // a new one pushed in the current frame.
  void setIntValue(const void* index, KivInt value) { values_.set(keyOf(index), value); }
  void setAnyValue(const void* index, const void* value) { values_.set(keyOf(index), keyOf(value)); }
  void setNumValue(const void* index, KivNum value) { floats_.set(keyOf(index), std::bit_cast<KivInt>(value)); }
  // Whether the node has a value in the value (float) table, and that value.
  bool findValue(const void* index, KivInt& value) const;
  // The node's newest entry in the value table (the one setIntValue updates), or null.
  KivSubstitutionTable::Entry* findValueEntry(const void* index) const { return values_.find(keyOf(index)); }
  bool findNumValue(const void* index, KivNum& value) const;

  // Saves the current marks in `saved` and makes the current tops the marks of a new frame.
  void pushFrame(Frame& saved);
  // Drops the frame's entries and makes the saved marks current again.
  void popFrame(const Frame& saved);
  // Drops the entries pushed since the frame opened; the frame stays open (and keeps no index value).
  void dropFrameEntries();
  // Keeps the value and float entries made so far in the frame (the index values a combination's
  // generators set) over dropCombinationEntries: the next combination updates them in place instead
  // of pushing them again.
  void keepIndexValues() {
    marks_.keptValues = values_.getTop();
    marks_.keptFloats = floats_.getTop();
  }
  // Whether a combination added anything that dropCombinationEntries drops.
  bool hasCombinationEntries() const {
    return values_.getTop() != marks_.keptValues || floats_.getTop() != marks_.keptFloats ||
           nodes_.getTop() != marks_.nodes;
  }
  // Drops what one combination added above the kept index values, and every node entry of the frame.
  // Nothing below the kept marks is popped but by dropFrameEntries, popFrame and clear, which move
  // the kept marks down with them: the marks are always entries of the stacks.
  void dropCombinationEntries() {
    // A table with nothing above its mark is left alone.
    if (values_.getTop() != marks_.keptValues) values_.popTo(marks_.keptValues);
    if (floats_.getTop() != marks_.keptFloats) floats_.popTo(marks_.keptFloats);
    if (nodes_.getTop() != marks_.nodes) nodes_.popTo(marks_.nodes);
  }
  const Frame& getMarks() const { return marks_; }
  // Pops the three tables to no mark; no frame is open afterwards.
  void clear();
  // Forgets every entry and releases the memory to the first block (nothing may be open).
  void reset();
  // A pointer as the tables hold it (a node as key, an object as value).
  static KivInt keyOf(const void* pointer) { return static_cast<KivInt>(reinterpret_cast<std::intptr_t>(pointer)); }

private:
  KivAllocationStack heap_;
  KivSubstitutionTable::Entry* freeEntries_ = nullptr;
  KivSubstitutionTable::Entry* freeFloatEntries_ = nullptr;
  KivSubstitutionTable values_;
  KivSubstitutionTable floats_;
  KivSubstitutionTable nodes_;
  Frame marks_{nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The override map an evaluator installs on another algorithm while that algorithm extracts under
// the evaluator's substitution: extracted objects go to the node table and leave with the frame.
class KivSubstitutionDataVectorI : public KivExtractedObjectStore {
public:
  explicit KivSubstitutionDataVectorI(KivSubstitutionManager* manager) : manager_(manager) {}
  ~KivSubstitutionDataVectorI() override;
  // Pops the three tables to no mark.
  void clear();
  // Whether the node table has the id.
  bool isExtracted(KivInt id) override;
  // The object of the id, or null.
  void* getExtracted(KivInt id) override;
  // Updates the id's entry, or pushes a new one.
  void setExtracted(KivInt id, void* object) override;
  KivSubstitutionManager* getManager() const { return manager_; }

private:
  KivSubstitutionManager* manager_;
};
