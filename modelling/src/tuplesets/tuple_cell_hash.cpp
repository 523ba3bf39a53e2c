// Hash and equality functions of tuple cells.
#include "kiv/tuple_cell_hash.h"

#include <bit>
#include <cstdint>

#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/number.h"

namespace {

using Cell = KivTupleCellArrayI::Cell;

// |a rem n| computed without overflow.
KivInt signedMod(std::uint64_t bits, KivInt n) {
  auto h = static_cast<KivInt>(bits);
  KivInt r = h % n;
  return r < 0 ? -r : r;
}

std::uint64_t absWord(KivInt v) {
  auto u = static_cast<std::uint64_t>(v);
  return v < 0 ? (~u + 1) : u;
}

KivInt addressWord(const Cell& c) { return c.value; }

// Only object cells are looked at as objects; other cells count as atomic values.
bool isAtomic(const Cell& c) { return c.kind != KivCellAny || KivIsAtomicCellObject(c.getObject()); }

// A number as a hashed word over all its bits: numbers that differ only in their fraction hash
// apart (a hash of the integer part puts a set of such numbers in one bucket, and every insertion
// then compares with all of them); 0.0 and -0.0, which compare equal, give one word.
KivInt numberWord(KivNum x) { return x == 0 ? 0 : KivMixInteger(std::bit_cast<KivInt>(x)); }

// The exclusive-or of the cells' hashes: ints and floats by value, other cells by objectHash.
template <class ObjectHash>
KivInt xorHash(KivTupleCellArrayI* cells, KivInt n, ObjectHash objectHash) {
  KivInt x = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    if (c.kind == KivCellInt)
      x ^= KivHashInteger(c.getIntValue(), n);
    else if (c.kind == KivCellNum)
      x ^= signedMod(static_cast<std::uint64_t>(numberWord(c.getNumValue())), n);
    else
      x ^= objectHash(c);
  }
  return signedMod(static_cast<std::uint64_t>(x), n);
}

bool sameWord(const Cell& a, const Cell& b) { return a.value == b.value; }
bool sameNum(const Cell& a, const Cell& b) { return a.getNumValue() == b.getNumValue(); }

// Equality of the first count cells (every cell when count is negative); a null array equals nothing.
template <bool (*Same)(const Cell&, const Cell&)>
KivBool equalLeadingCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b, KivInt count) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  KivInt n = count < 0 ? a->getSize() : count;
  for (KivInt i = 0; i < n; ++i)
    if (!Same((*a)[i], (*b)[i])) return 0;
  return 1;
}

}  // namespace

// ---- hash functions ------------------------------------------------------------------------------

// Each absolute value is added to the mixed hash of the cells before it, and the whole is mixed
// once more: a plain shift-and-fold of small integers gives (p, m) the word 16 p + m, so a grid of
// 1000 x 1000 keys falls into 17,000 buckets and every lookup compares with some 60 keys.
std::uint64_t KivWordIntCells(KivTupleCellArrayI* cells) {
  std::uint64_t h = 0;
  const Cell* c = cells->getCells();
  for (KivInt i = 0, m = cells->getSize(); i < m; ++i) {
    const KivInt v = c[i].kind == KivCellInt ? c[i].value : c[i].getIntValue();
    h = static_cast<std::uint64_t>(KivMixInteger(static_cast<KivInt>(h))) + absWord(v);
  }
  return static_cast<std::uint64_t>(KivMixInteger(static_cast<KivInt>(h)));
}

KivInt KivHashIntCells(KivTupleCellArrayI* cells, KivInt n) { return KivReduceWordUnsigned(KivWordIntCells(cells), n); }

std::uint64_t KivWordIntCell(KivTupleCellArrayI* cells) {
  return static_cast<std::uint64_t>(KivMixInteger((*cells)[0].getIntValue()));
}

KivInt KivHashIntCell(KivTupleCellArrayI* cells, KivInt n) { return KivReduceWordSigned(KivWordIntCell(cells), n); }

std::uint64_t KivWordNumCells(KivTupleCellArrayI* cells) {
  std::uint64_t h = 0;
  for (KivInt i = 0, m = cells->getSize(); i < m; ++i)
    h = h * 31 + static_cast<std::uint64_t>(numberWord((*cells)[i].getNumValue()));
  return h;
}

KivInt KivHashNumCells(KivTupleCellArrayI* cells, KivInt n) { return KivReduceWordSigned(KivWordNumCells(cells), n); }

std::uint64_t KivWordNumCell(KivTupleCellArrayI* cells) {
  return static_cast<std::uint64_t>(numberWord((*cells)[0].getNumValue()));
}

KivInt KivHashNumCell(KivTupleCellArrayI* cells, KivInt n) { return KivReduceWordSigned(KivWordNumCell(cells), n); }

KivInt KivHashAnyCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i)
    h = (h + static_cast<std::uint64_t>(KivHashInteger((*cells)[i].value, n))) << (i & 63);
  return signedMod(h, n);
}

std::uint64_t KivWordAnyCell(KivTupleCellArrayI* cells) {
  return static_cast<std::uint64_t>(KivMixInteger((*cells)[0].value));
}

KivInt KivHashAnyCell(KivTupleCellArrayI* cells, KivInt n) { return KivReduceWordSigned(KivWordAnyCell(cells), n); }

KivInt KivHashCollectionCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    KivInt term = isAtomic(c) ? KivHashInteger(addressWord(c), n) : 13;
    h = (h + static_cast<std::uint64_t>(term)) << (i & 63);
  }
  return signedMod(h, n);
}

std::uint64_t KivWordMixedCellsSum(KivTupleCellArrayI* cells) {
  std::uint64_t s = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    if (c.kind == KivCellInt || c.kind == KivCellNum)
      s += static_cast<std::uint64_t>(KivMixInteger(c.value));
    else if (isAtomic(c))
      s += static_cast<std::uint64_t>(KivMixInteger(addressWord(c)));
    else
      s += 13;
  }
  return s;
}

KivInt KivHashMixedCellsSum(KivTupleCellArrayI* cells, KivInt n) {
  return KivReduceWordSigned(KivWordMixedCellsSum(cells), n);
}

KivInt KivHashMixedCellsXor(KivTupleCellArrayI* cells, KivInt n) {
  return xorHash(cells, n, [n](const Cell& c) { return isAtomic(c) ? KivHashInteger(addressWord(c), n) : KivInt{13}; });
}

std::uint64_t KivWordPlainCellsSum(KivTupleCellArrayI* cells) {
  std::uint64_t s = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) s += static_cast<std::uint64_t>(KivMixInteger((*cells)[i].value));
  return s;
}

KivInt KivHashPlainCellsSum(KivTupleCellArrayI* cells, KivInt n) {
  return KivReduceWordSigned(KivWordPlainCellsSum(cells), n);
}

KivInt KivHashPlainCellsXor(KivTupleCellArrayI* cells, KivInt n) {
  return xorHash(cells, n, [n](const Cell& c) { return KivHashInteger(c.value, n); });
}

// ---- equality functions --------------------------------------------------------------------------

KivBool KivEqualCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  return equalLeadingCells<sameWord>(a, b, -1);
}

KivBool KivEqualFirstCellWord(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  return equalLeadingCells<sameWord>(a, b, 1);
}

KivBool KivEqualTwoCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  return equalLeadingCells<sameWord>(a, b, 2);
}

KivBool KivEqualNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) { return equalLeadingCells<sameNum>(a, b, -1); }

KivBool KivEqualFirstNumCell(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  return equalLeadingCells<sameNum>(a, b, 1);
}

KivBool KivEqualTwoNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  return equalLeadingCells<sameNum>(a, b, 2);
}

KivBool KivEqualCollectionCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  KivInt n = a->getSize();
  for (KivInt i = 0; i < n; ++i) {
    const Cell& ca = a->getCells()[i];
    const Cell& cb = (*b)[i];
    if (isAtomic(ca)) {
      if (ca.value != cb.value) return 0;
      continue;
    }
    auto* rb = static_cast<KivRtti*>(cb.getObject());
    if (!rb || !rb->isType(KivDiscreteDataCollectionI::GetTypeInfo())) return 0;
    auto* collectionA = static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRtti*>(ca.getObject()));
    if (!KivEqualCollections(collectionA, static_cast<KivDiscreteDataCollectionI*>(rb))) return 0;
  }
  return 1;
}

KivBool KivEqualPlainCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return 1;
  KivInt n = a->getSize();
  for (KivInt i = 0; i < n; ++i) {
    const Cell& ca = a->getCells()[i];
    const Cell& cb = (*b)[i];
    if (ca.kind == KivCellNum) {
      if (!(ca.getNum() == cb.getNum())) return 0;
    } else if (ca.value != cb.value) {
      return 0;
    }
  }
  return 1;
}

KivBool KivEqualCellArrays(KivTupleCellArrayI* a, KivTupleCellArrayI* b) { return a->isEqual(*b) ? 1 : 0; }

// ---- choice of the pair ----------------------------------------------------------------------------

void KivChooseCellHashFunctions(const int* classes, KivInt n, KivCellHashFunction& hash, KivCellEqualFunction& equal) {
  bool allInt = true, allNum = true, allObject = true, anyCollection = false;
  for (KivInt i = 0; i < n; ++i) {
    int c = classes[i];
    if (c != KivCellColumnIntClass) allInt = false;
    if (c != KivCellColumnNumClass) allNum = false;
    if (c != KivCellColumnObjectClass && c != KivCellColumnCollectionClass) allObject = false;
    if (c == KivCellColumnCollectionClass) anyCollection = true;
  }
  // The pairs of uniform cells for one, two, and three or more cells.
  struct Pair {
    KivCellHashFunction hash;
    KivCellEqualFunction equal;
  };
  static const Pair intPairs[] = {{&KivHashIntCell, &KivEqualFirstCellWord},
                                  {&KivHashIntCells, &KivEqualTwoCellWords},
                                  {&KivHashIntCells, &KivEqualCellWords}};
  static const Pair numPairs[] = {{&KivHashNumCell, &KivEqualFirstNumCell},
                                  {&KivHashNumCells, &KivEqualTwoNumCells},
                                  {&KivHashNumCells, &KivEqualNumCells}};
  static const Pair objectPairs[] = {{&KivHashAnyCell, &KivEqualFirstCellWord},
                                     {&KivHashAnyCells, &KivEqualCellWords},
                                     {&KivHashAnyCells, &KivEqualCellWords}};
  if (allObject && anyCollection) {
    hash = &KivHashCollectionCells;
    equal = &KivEqualCollectionCells;
    return;
  }
  const Pair* pairs = allInt ? intPairs : allNum ? numPairs : allObject ? objectPairs : nullptr;
  if (pairs) {
    const Pair& chosen = pairs[n >= 3 ? 2 : n == 2 ? 1 : 0];
    hash = chosen.hash;
    equal = chosen.equal;
    return;
  }
  if (n < 2) throw KivWrongUsage("PB IN Hash init");
  if (anyCollection) {
    hash = n >= 3 ? &KivHashMixedCellsSum : &KivHashMixedCellsXor;
    equal = &KivEqualCellArrays;
  } else {
    hash = n >= 3 ? &KivHashPlainCellsSum : &KivHashPlainCellsXor;
    equal = &KivEqualPlainCells;
  }
}

// The hash functions that are a reduction of a word of the cells alone; the others mix the
// bucket count into the hash and keep no words.
void KivCellHashWords(KivCellHashFunction hash, KivCellWordFunction& word, KivWordReduction& reduction) {
  struct Entry {
    KivCellHashFunction hash;
    KivCellWordFunction word;
    KivWordReduction reduction;
  };
  static const Entry entries[] = {
      {&KivHashIntCells, &KivWordIntCells, &KivReduceWordUnsigned},
      {&KivHashIntCell, &KivWordIntCell, &KivReduceWordSigned},
      {&KivHashNumCells, &KivWordNumCells, &KivReduceWordSigned},
      {&KivHashNumCell, &KivWordNumCell, &KivReduceWordSigned},
      {&KivHashAnyCell, &KivWordAnyCell, &KivReduceWordSigned},
      {&KivHashMixedCellsSum, &KivWordMixedCellsSum, &KivReduceWordSigned},
      {&KivHashPlainCellsSum, &KivWordPlainCellsSum, &KivReduceWordSigned},
  };
  word = nullptr;
  reduction = nullptr;
  for (const Entry& e : entries) {
    if (e.hash == hash) {
      word = e.word;
      reduction = e.reduction;
      return;
    }
  }
}

KivTupleCells2IndexHash::~KivTupleCells2IndexHash() = default;
KivTupleCells2ArrayIndexHash::~KivTupleCells2ArrayIndexHash() = default;
