// The table of a table constraint: integer tuples of one arity, filled while open, then closed once;
// closing builds the per-column value indexes and tuple lists, a hash over whole tuples and, in the
// default mode, the skip nodes that let the allowed-table search jump over runs of tuples.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovIntMap;

class ZovTupleSet {
public:
  // Structures built by close: 2 the default (with skip nodes), 0 without them.
  enum Mode : std::int64_t { Plain = 0, Default = 2 };

  struct Tuple;
  // The skip node of a tuple: its insertion position, per column a sample value and the nearest
  // later tuple holding that value in the column, and the node of the next position.
  struct SkipNode {
    std::int64_t position;
    std::int64_t* samples;
    SkipNode** links;
    SkipNode* nextNode;
    Tuple* tuple;
  };
  struct Tuple {
    // Kept by reference: the caller must not change the values after adding them.
    const std::int64_t* values;
    // Per column, the next tuple (in insertion order) with the same value in that column.
    Tuple** columnNext;
    Tuple* hashNext;
    // The next tuple of the set's list (the list runs from the latest added).
    Tuple* next;
    SkipNode node;
  };
  struct Column {
    // Each distinct value's index, in order of first appearance from the list's head.
    ZovIntMap* index;
    std::int64_t valueCount;
    // Per value index: the tuples holding it (insertion order) and their number.
    Tuple** heads;
    std::int64_t* counts;
    std::int64_t largestCount;
    // Default mode: the distinct values ascending, and each value index's rank among them.
    std::int64_t* sortedValues;
    std::int64_t* rankOf;
  };

  ZovTupleSet(ZovManagerI* manager, std::int64_t arity);
  // The converter's empty table: arity 0, closed.
  static ZovTupleSet* makeEmpty(ZovManagerI* manager);

  // Appends a tuple of arity values; an error after close or for another length.
  void add(const std::int64_t* values, std::int64_t length);
  // Builds the search structures; a second close does nothing.
  void close();
  bool isIn(const std::int64_t* values, std::int64_t length) const;

  ZovManagerI* getManager() const { return manager_; }
  std::int64_t getArity() const { return arity_; }
  bool isClosed() const { return closed_ != 0; }
  std::int64_t getMode() const { return mode_; }
  // Mode of the next close (the solver object's table-structure setting passes through here).
  void setMode(std::int64_t mode) { mode_ = mode; }
  Tuple* getTuples() const { return tuples_; }
  std::int64_t getTupleCount() const { return tupleCount_; }
  const Column& getColumn(std::int64_t c) const { return columns_[c]; }
  // The value index of v in column c, or -1.
  std::int64_t getValueIndex(std::int64_t c, std::int64_t v) const;
  // Lookup2-style hash of a tuple's words.
  static std::uint64_t hash(const std::int64_t* values, std::int64_t length);

private:
  ZovManagerI* manager_;
  std::int64_t arity_;
  std::int64_t closed_;
  std::uint64_t bucketMask_;
  Tuple** buckets_;
  Tuple* tuples_;
  std::int64_t tupleCount_;
  Column* columns_;
  std::int64_t mode_;
};
