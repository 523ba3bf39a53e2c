// Hash and equality functions over tuple-cell arrays, and the cell-keyed hash tables of tuple
// collections: the key index of a tuple set (key cells to one row) and the lookup index of a tuple
// collection (whole cells to the rows holding them). Each index chooses, when it is made, the pair
// of functions that fits the kinds of its columns (kiv/tuple_collection.h).
#pragma once

#include <cstdint>

#include "kiv/array.h"
#include "kiv/env_hash_table.h"
#include "kiv/tuple_cell.h"

// ---- hash functions: (cells, bucket count) -> bucket index in 0 .. count-1 -----------------------
KivInt KivHashIntCells(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashIntCell(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashNumCells(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashNumCell(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashAnyCells(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashAnyCell(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashCollectionCells(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashMixedCellsSum(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashMixedCellsXor(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashPlainCellsSum(KivTupleCellArrayI* cells, KivInt n);
KivInt KivHashPlainCellsXor(KivTupleCellArrayI* cells, KivInt n);

// ---- equality functions: (stored key, key) ---------------------------------------------------------
// Null-safe: false when either is null; all true at once for the same array.
KivBool KivEqualCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualFirstCellWord(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualTwoCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualFirstNumCell(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualTwoNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
KivBool KivEqualCollectionCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
// Not null-safe.
KivBool KivEqualPlainCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b);
// KivTupleCellArrayI::isEqual as a table function (not null-safe).
KivBool KivEqualCellArrays(KivTupleCellArrayI* a, KivTupleCellArrayI* b);

// ---- hash words: the functions above that reduce a word of the cells alone -----------------------
std::uint64_t KivWordIntCells(KivTupleCellArrayI* cells);
std::uint64_t KivWordIntCell(KivTupleCellArrayI* cells);
std::uint64_t KivWordNumCells(KivTupleCellArrayI* cells);
std::uint64_t KivWordNumCell(KivTupleCellArrayI* cells);
std::uint64_t KivWordAnyCell(KivTupleCellArrayI* cells);
std::uint64_t KivWordMixedCellsSum(KivTupleCellArrayI* cells);
std::uint64_t KivWordPlainCellsSum(KivTupleCellArrayI* cells);

using KivCellHashFunction = KivInt (*)(KivTupleCellArrayI*, KivInt);
using KivCellWordFunction = std::uint64_t (*)(KivTupleCellArrayI*);
using KivCellEqualFunction = KivBool (*)(KivTupleCellArrayI*, KivTupleCellArrayI*);

// Kinds of the columns an index is made over.
enum KivCellColumnClass : int {
  KivCellColumnIntClass = 0,
  KivCellColumnNumClass = 1,
  KivCellColumnObjectClass = 2,      // object column that is not a collection column
  KivCellColumnCollectionClass = 3,  // collection column
  KivCellColumnOtherClass = 4,       // reference column or any other
};

// The pair of functions for n columns of the given classes; KivWrongUsage "PB IN Hash init" for a
// mixed set of fewer than two columns.
void KivChooseCellHashFunctions(const int* classes, KivInt n, KivCellHashFunction& hash, KivCellEqualFunction& equal);

// The word function and reduction that give the buckets of a hash function above; none (null)
// for the functions that mix the bucket count into the hash.
void KivCellHashWords(KivCellHashFunction hash, KivCellWordFunction& word, KivWordReduction& reduction);

// Base of the tables keyed by cell arrays (the keys and values are released by their owners). An
// entry keeps its key's hash word when the hash function has one: a walk then reads the cells of
// the keys whose word is the probe's only.
template <class V>
class KivTupleCellsHashBase : public KivEnvHashTable<KivTupleCellArrayI*, V, true> {
  using Base = KivEnvHashTable<KivTupleCellArrayI*, V, true>;

public:
  KivTupleCellsHashBase(KivTableMemory memory, KivInt n, KivCellHashFunction hash, KivCellEqualFunction equal)
      : Base(memory, n, hash, equal) {
    KivCellWordFunction word = nullptr;
    KivWordReduction reduction = nullptr;
    KivCellHashWords(hash, word, reduction);
    this->keepWords(word, reduction);
  }
};

// Key index of a tuple set: key cells (owned by the entry's holder) to the row.
class KivTupleCells2IndexHash : public KivTupleCellsHashBase<KivInt> {
public:
  KivTupleCells2IndexHash(KivTableMemory memory, KivInt n, KivCellHashFunction hash, KivCellEqualFunction equal)
      : KivTupleCellsHashBase<KivInt>(memory, n, hash, equal) {}
  ~KivTupleCells2IndexHash() override;
};

// Lookup index of a tuple collection: whole cells to the rows (a KivArrayI of integers) holding them.
class KivTupleCells2ArrayIndexHash : public KivTupleCellsHashBase<KivArrayI*> {
public:
  KivTupleCells2ArrayIndexHash(KivTableMemory memory, KivInt n, KivCellHashFunction hash, KivCellEqualFunction equal)
      : KivTupleCellsHashBase<KivArrayI*>(memory, n, hash, equal) {}
  ~KivTupleCells2ArrayIndexHash() override;
};
