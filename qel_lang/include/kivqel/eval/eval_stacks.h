// The model evaluator's work structures: the generator stack of the open iterations, the undo
// trail that puts back every word an iteration changed, the propagation ring of constraints
// waiting to be posted, and the pool of integer buffers. They take their memory from the
// evaluator's persistent memory, grow by doubling or by whole blocks and are emptied, never freed,
// when the evaluator clears.
#pragma once

#include <cstddef>
#include <vector>

#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivEvalExprI;
class KivEvalIntBufferI;
class KivEvalPushable;
class KivEvalSlicerI;

// A stack of three-word entries: {key object, node, list}.
class KivEvalStack {
public:
  struct Entry {
    void* key;
    KivEvalExprI* node;
    void* list;
  };
  explicit KivEvalStack(KivAdvModelEvaluatorI* evaluator);
  virtual ~KivEvalStack();
  KivEvalStack(const KivEvalStack&) = delete;
  KivEvalStack& operator=(const KivEvalStack&) = delete;

  // Doubles the entry array (the entries keep their place); answers the old capacity.
  virtual KivInt grow();
  // top := -1, mark := 0.
  virtual void reset();

  void push(void* key, KivEvalExprI* node, void* list = nullptr);
  // The topmost position whose key is the object; -1 when none.
  KivInt findLevel(const void* key) const;

  KivInt getCapacity() const { return capacity_; }
  KivInt getTop() const { return top_; }
  void setTop(KivInt top) { top_ = top; }
  KivInt getMark() const { return mark_; }
  void setMark(KivInt mark) { mark_ = mark; }
  Entry& at(KivInt i) { return entries_[i]; }

protected:
  KivAdvModelEvaluatorI* evaluator_;
  KivInt capacity_ = 8;
  KivInt top_ = -1;
  KivInt mark_ = 0;
  Entry* entries_;
};

// The generator stack: {index object, generator node, slicers bound to it}.
class KivEvalIndexStack : public KivEvalStack {
public:
  using KivEvalStack::KivEvalStack;
  ~KivEvalIndexStack() override;
  // The generator node of the topmost entry keyed by the index object; null when none.
  KivEvalExprI* findGenerator(const void* index) const;
};

// The tuple-pattern stack of the normaliser: {pattern item or pattern, generator node, chain of
// records}. Records hold value words: the first record of an entry holds a generator level or a
// count, the later ones the values of slicers and levels. Records are recycled through the stack's
// free list (an entry pushed at a position reuses the records left chained there) and freed only
// with the stack.
class KivEvalPatternStack : public KivEvalStack {
public:
  struct Record {
    Record* next;
    KivInt value;
  };
  using KivEvalStack::KivEvalStack;
  ~KivEvalPatternStack() override;
  // Empties the stack and gives every record back to the free list.
  void reset() override;

  // Pushes an entry whose records hold the n words in order.
  void pushRecords(void* key, KivEvalExprI* node, const KivInt* words, KivInt n);
  // Pushes an entry recording four slicers (null ones included), in order.
  void pushSlicers(void* key, KivEvalExprI* node, KivEvalSlicerI* const slicers[4]);
  // Drops the entries above the position (their records stay chained to their positions for reuse).
  void popTo(KivInt top) { top_ = top; }
  Record* getRecords(KivInt position) const { return static_cast<Record*>(entries_[position].list); }

  // The first record of the entry at the position; KivWrongUsage
  // "KivEvalPatternStack::getGeneratorLevel" when it has none.
  KivInt getGeneratorLevel(KivInt position) const;
  // The slicer recorded first with the top entry (null when the stack or the entry is empty).
  KivEvalSlicerI* getTopSlicer() const;
  // The count recorded with the entry (its first record; 0 without records).
  KivInt getLevelCount(KivInt position) const;
  // The values recorded after the count, written into the buffer (locked by the caller for the
  // count, see KivQelModelEvaluatorI::collectLevels) from its last position down, stopping when
  // the records or the positions run out.
  void collectLevels(KivInt position, KivEvalIntBufferI* buffer) const;

private:
  Record* takeRecord();
  // The entry's chain holding exactly n records (records reused, missing ones taken, extra ones
  // given back).
  Record* recordsFor(KivInt position, KivInt n);

  Record* free_ = nullptr;
  std::vector<Record*> allocated_;
};

// The undo trail: blocks of 32 (address, old value) cells; words are recorded only while
// recording is on.
class KivEvalTrail {
public:
  static constexpr KivInt BlockCells = 32;
  struct Position {
    KivInt block;
    KivInt used;
  };
  KivEvalTrail();
  ~KivEvalTrail();
  KivEvalTrail(const KivEvalTrail&) = delete;
  KivEvalTrail& operator=(const KivEvalTrail&) = delete;

  bool isRecording() const { return recording_ != 0; }
  void setRecording(bool recording) { recording_ = recording ? 1 : 0; }
  // Records the word's address and current value (when recording).
  void record(void** address);
  Position getPosition() const { return {topBlock_, used_}; }
  // Writes the saved values back, newest first, down to the position, which becomes the top.
  void restore(Position position);
  // Recording off, nothing recorded.
  void reset();

  KivInt getCapacity() const { return capacity_; }
  KivInt getTopBlock() const { return topBlock_; }

private:
  struct Block {
    void** addresses[BlockCells];
    void* values[BlockCells];
  };
  void growTrail();

  Block** blockArray_;
  KivInt capacity_ = 4;
  KivInt topBlock_ = 0;
  KivInt used_ = 0;
  KivInt recording_ = 0;
};

// The propagation queue: a ring of cells in blocks of 64; appending into the last free cell splices
// in a new block after the tail, so that waiting entries keep their order.
class KivEvalRing {
public:
  static constexpr KivInt BlockCells = 64;
  KivEvalRing();
  ~KivEvalRing();
  KivEvalRing(const KivEvalRing&) = delete;
  KivEvalRing& operator=(const KivEvalRing&) = delete;

  bool isEmpty() const { return head_ == tail_; }
  void append(KivEvalPushable* entry);
  // The first waiting entry, taken off the ring; null when empty.
  KivEvalPushable* take();
  // Every waiting entry gets its reset; the ring empties and the depth returns to 0.
  void reset();
  KivInt getDepth() const { return depth_; }
  void raiseDepth() { ++depth_; }
  KivInt lowerDepth() { return --depth_; }
  KivInt getBlockCount() const { return static_cast<KivInt>(blocks_.size()); }

private:
  struct Cell {
    Cell* next;
    KivEvalPushable* entry;
  };
  Cell* newBlock();

  KivInt depth_ = 0;
  std::vector<Cell*> blocks_;
  Cell* head_;
  Cell* tail_;
};

// A work buffer of integers lent by the evaluator.
class KivEvalIntBufferI {
public:
  KivEvalIntBufferI();
  ~KivEvalIntBufferI();
  KivEvalIntBufferI(const KivEvalIntBufferI&) = delete;
  KivEvalIntBufferI& operator=(const KivEvalIntBufferI&) = delete;
  // Locks the buffer for n integers (a new array when the capacity is below n; the content is not
  // kept); KivWrongUsage "KivEvalIntBufferI::lock : Evaluator int buffer already locked." when it
  // is locked.
  KivEvalIntBufferI* lock(KivInt n);
  void unlock() { locked_ = 0; }
  bool isLocked() const { return locked_ != 0; }
  KivInt getSize() const { return size_; }
  KivInt getCapacity() const { return capacity_; }
  KivInt* getItems() { return items_; }

private:
  KivInt capacity_ = 16;
  KivInt size_ = 0;
  KivInt* items_;
  KivInt locked_ = 0;
};
