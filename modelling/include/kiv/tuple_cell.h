// Tuple cells and cell arrays. Outside their column storage the tuples of a tuple collection
// travel as arrays of cells, one per flat column of the schema (or one per flat key column for a
// probe by key). A cell is a 32-bit kind and a 64-bit value word: kind 7 an integer, kind 8 a
// number (the bits of the double), kind 9 an object (a symbol or a collection implementation).
// A tuple path names one leaf column through the sub-tuple columns leading to it and carries the
// cell assigned there; path buffers (kiv/tuple_path_buffer.h) collect them.
#pragma once

#include <bit>
#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivDiscreteDataCollectionI;
class KivEnvI;

// Kinds of tuple cells.
enum KivTupleCellKind : std::int32_t {
  KivCellInt = 7,
  KivCellNum = 8,
  KivCellAny = 9,
};

// One assignment of a tuple buffer, or one condition of a tuple request: the column positions from
// the top-level tuple down to a leaf column, the cell assigned there and a comparison code
// (0 equal, 32 greater or equal, 64 less or equal; always 0 in a path buffer).
class KivTuplePath : public KivEnvObjectI {
public:
  // The cell: copied and stored as a whole (kind and value word together).
  struct KivTupleCell {
    std::int32_t kind;
    KivInt value;

    static KivTupleCell makeInt(KivInt v) { return KivTupleCell{KivCellInt, v}; }
    static KivTupleCell makeNum(KivNum v) { return KivTupleCell{KivCellNum, std::bit_cast<KivInt>(v)}; }
    static KivTupleCell makeAny(const void* object) {
      return KivTupleCell{KivCellAny, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(object))};
    }

    bool isInt() const { return kind == KivCellInt; }
    bool isNum() const { return kind == KivCellNum; }
    bool isAny() const { return kind == KivCellAny; }
    // The value word as it is.
    KivInt getWord() const { return value; }
    // The value word read as a double / as a pointer (no kind test).
    KivNum getNum() const { return std::bit_cast<KivNum>(value); }
    void* getObject() const { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

    // Kind 7: the integer; kind 8: the number when it is an exact integer; otherwise KivWrongUsage
    // "KivTuplePath::KivTupleCell::getIntValue() type not int nor num".
    KivInt getIntValue() const;
    // Kind 8: the number; kind 7: the integer as a double; otherwise KivWrongUsage
    // "KivTuplePath::KivTupleCell::getNumValue() type not num nor int".
    KivNum getNumValue() const;

    void setInt(KivInt v) { *this = makeInt(v); }
    void setNum(KivNum v) { *this = makeNum(v); }
    void setAny(const void* object) { *this = makeAny(object); }
  };

  // A path of kind 7, 8 or 9 over the positions (adopted: the path deletes them); an empty handle
  // raises KivEmptyHandleException "KivTuplePath: path is empty".
  KivTuplePath(KivEnvI* env, const KivIntArray& positions, KivInt value, std::int32_t comparison = 0);
  KivTuplePath(KivEnvI* env, const KivIntArray& positions, KivNum value, std::int32_t comparison = 0);
  KivTuplePath(KivEnvI* env, const KivIntArray& positions, void* object, std::int32_t comparison = 0);
  KivTuplePath(KivEnvI* env, const KivIntArray& positions, const KivTupleCell& cell, std::int32_t comparison = 0);
  KivTuplePath(const KivTuplePath&) = delete;
  KivTuplePath& operator=(const KivTuplePath&) = delete;
  // Deletes the positions.
  ~KivTuplePath() override;

  const KivTupleCell& getCell() const { return cell_; }
  void setCell(const KivTupleCell& cell) { cell_ = cell; }
  const KivIntArray& getPositions() const { return positions_; }
  std::int32_t getComparison() const { return comparison_; }
  void setComparison(std::int32_t comparison) { comparison_ = comparison; }
  // Whether the positions are the given array or hold the same elements.
  bool hasPositions(const KivIntArray& positions) const;

private:
  KivTupleCell cell_;
  KivIntArray positions_;
  std::int32_t comparison_;
};

using KivTupleCell = KivTuplePath::KivTupleCell;

// An array of tuple cells owned by a memory manager: its length and its cells.
class KivTupleCellArrayI : public KivMemoryManagerObjectI {
public:
  using Cell = KivTuplePath::KivTupleCell;

  // n zeroed cells from the allocator (no storage for n = 0).
  KivTupleCellArrayI(KivGenAlloc* memoryManager, KivInt n);
  KivTupleCellArrayI(const KivMemoryManager& memoryManager, KivInt n)
      : KivTupleCellArrayI(memoryManager.getImpl(), n) {}
  // A copy of the other array's cells in storage from the given allocator.
  KivTupleCellArrayI(KivGenAlloc* memoryManager, const KivTupleCellArrayI& other);
  KivTupleCellArrayI(const KivMemoryManager& memoryManager, const KivTupleCellArrayI& other)
      : KivTupleCellArrayI(memoryManager.getImpl(), other) {}
  KivTupleCellArrayI(const KivTupleCellArrayI&) = delete;
  KivTupleCellArrayI& operator=(const KivTupleCellArrayI&) = delete;
  // Gives the cells back to the allocator.
  ~KivTupleCellArrayI() override;

  KivInt getSize() const { return length_; }
  KivInt getLength() const { return length_; }
  Cell* getCells() const { return cells_; }
  // Cell i, bounds tested: KivWrongUsage "ASSERT FAILED: Index out of bounds operation: negative
  // index" below 0, "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation:
  // index superior to size of array" at or beyond the length.
  Cell& operator[](KivInt i) const {
    if (i < 0 || i >= length_) badIndex(i);
    return cells_[i];
  }
  Cell& get(KivInt i) const { return (*this)[i]; }

  // Gives the cells back and sets the length to 0.
  void clear();
  // Appends one cell / all cells of another array, reallocating the cells.
  void add(const Cell& cell);
  void append(const KivTupleCellArrayI& other);
  // Reallocates the cells to n (the common prefix kept, new cells zeroed).
  void resize(KivInt n);
  // Copies the other array's cells (this array takes its length).
  void copyFrom(const KivTupleCellArrayI& other);
  // A new array holding copies of the cells, from this array's allocator.
  KivTupleCellArrayI* makeCopy() const;
  // Cell-by-cell equality over this array's length (the other must be at least as long): integers
  // by value word, numbers as doubles, symbols by identity (by text across environments), other
  // objects by collection equality. True at once for the same array.
  bool isEqual(const KivTupleCellArrayI& other) const;
  // The value of cell i as it reads: an integer, a number, a symbol's text or a collection's
  // printout (nothing for another kind or a null object).
  void printValue(std::ostream& os, KivInt i) const;
  // The cell printout: "{", each cell ("int:" n, "num:" x, "any:" text or collection) followed by a
  // blank ("unknown..." without blank for another kind), "}" and a line break.
  void display(std::ostream& os) const;

private:
  // Throws the out-of-bounds error of operator[] for index i.
  [[noreturn]] static void badIndex(KivInt i);
  Cell* newCells(KivInt n);
  void freeCells(Cell* cells, KivInt n);

  KivInt length_;
  Cell* cells_;
};

std::ostream& operator<<(std::ostream& os, const KivTupleCellArrayI& cells);

// A new array of n zeroed cells from the allocator.
KivTupleCellArrayI* KivMakeTupleCellArray(KivGenAlloc* memoryManager, KivInt n);

// Operations on cell arrays.
class KivTupleCellArray {
public:
  // Resizes target to count cells, copies cells start .. start+count-1 of source into it and
  // returns target (the source access is bounds tested).
  static KivTupleCellArrayI* copySlice(const KivTupleCellArrayI& source, KivTupleCellArrayI* target, KivInt start,
                                       KivInt count);
};

// Whether an object held in a cell is atomic (symbols, tuples and other non-collection objects,
// compared by identity) rather than a collection compared by content. Null counts as atomic.
bool KivIsAtomicCellObject(const void* object);
// Equality of two discrete collections: the same implementation; otherwise equal sizes and, for two
// integer collections their elements in order (ranges by bounds), for two float collections their
// elements as doubles, for two tuple sets their rows cell by cell, for other object collections
// their elements by identity; any other pair is unequal.
bool KivEqualCollections(const KivDiscreteDataCollectionI* a, const KivDiscreteDataCollectionI* b);
// Equality of two cell objects: the same object, two symbols of the same text, or two collections
// equal by content.
bool KivEqualCellObjects(const void* a, const void* b);
