// Hash and equality functions of tuple cells.
#include "kiv/tuple_cell_hash.h"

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

std::uint64_t elfStep(std::uint64_t h, KivInt v) {
  h = (h << 4) + absWord(v);
  std::uint64_t g = h & 0xF0000000ULL;
  if (g != 0) h = h ^ (g >> 24) ^ g;
  return h;
}

KivInt addressWord(const Cell& c) { return c.value; }

// Only object cells are looked at as objects; other cells count as atomic values.
bool isAtomic(const Cell& c) { return c.kind != KivCellAny || KivIsAtomicCellObject(c.getObject()); }

}  // namespace

// ---- hash functions ------------------------------------------------------------------------------

KivInt KivHashIntCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  KivInt m = cells->getSize();
  for (KivInt i = 0; i < m; ++i) h = elfStep(h, (*cells)[i].getIntValue());
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(n));
}

KivInt KivHashIntCell(KivTupleCellArrayI* cells, KivInt n) { return KivHashInteger((*cells)[0].getIntValue(), n); }

KivInt KivHashNumCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  KivInt m = cells->getSize();
  for (KivInt i = 0; i < m; ++i) h = elfStep(h, KivClampToInt((*cells)[i].getNumValue()));
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(n));
}

KivInt KivHashNumCell(KivTupleCellArrayI* cells, KivInt n) { return KivHashFloat((*cells)[0].getNumValue(), n); }

KivInt KivHashAnyCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i)
    h = (h + static_cast<std::uint64_t>(KivHashInteger((*cells)[i].value, n))) << (i & 63);
  return signedMod(h, n);
}

KivInt KivHashAnyCell(KivTupleCellArrayI* cells, KivInt n) { return KivHashInteger((*cells)[0].value, n); }

KivInt KivHashCollectionCells(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t h = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    KivInt term = isAtomic(c) ? KivHashInteger(addressWord(c), n) : 13;
    h = (h + static_cast<std::uint64_t>(term)) << (i & 63);
  }
  return signedMod(h, n);
}

KivInt KivHashMixedCellsSum(KivTupleCellArrayI* cells, KivInt n) {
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
  return signedMod(s, n);
}

KivInt KivHashMixedCellsXor(KivTupleCellArrayI* cells, KivInt n) {
  KivInt x = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    if (c.kind == KivCellInt)
      x ^= KivHashInteger(c.getIntValue(), n);
    else if (c.kind == KivCellNum)
      x ^= KivHashFloat(c.getNumValue(), n);
    else if (isAtomic(c))
      x ^= KivHashInteger(addressWord(c), n);
    else
      x ^= 13;
  }
  return signedMod(static_cast<std::uint64_t>(x), n);
}

KivInt KivHashPlainCellsSum(KivTupleCellArrayI* cells, KivInt n) {
  std::uint64_t s = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) s += static_cast<std::uint64_t>(KivMixInteger((*cells)[i].value));
  return signedMod(s, n);
}

KivInt KivHashPlainCellsXor(KivTupleCellArrayI* cells, KivInt n) {
  KivInt x = 0;
  for (KivInt i = cells->getSize() - 1; i >= 0; --i) {
    const Cell& c = (*cells)[i];
    if (c.kind == KivCellInt)
      x ^= KivHashInteger(c.getIntValue(), n);
    else if (c.kind == KivCellNum)
      x ^= KivHashFloat(c.getNumValue(), n);
    else
      x ^= KivHashInteger(c.value, n);
  }
  return signedMod(static_cast<std::uint64_t>(x), n);
}

// ---- equality functions --------------------------------------------------------------------------

KivBool KivEqualCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  KivInt n = a->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (a->getCells()[i].value != (*b)[i].value) return 0;
  return 1;
}

KivBool KivEqualFirstCellWord(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  return (*a)[0].value == (*b)[0].value ? 1 : 0;
}

KivBool KivEqualTwoCellWords(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  if ((*a)[0].value != (*b)[0].value) return 0;
  return (*a)[1].value == (*b)[1].value ? 1 : 0;
}

KivBool KivEqualNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  KivInt n = a->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (!(a->getCells()[i].getNumValue() == (*b)[i].getNumValue())) return 0;
  return 1;
}

KivBool KivEqualFirstNumCell(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  return (*a)[0].getNumValue() == (*b)[0].getNumValue() ? 1 : 0;
}

KivBool KivEqualTwoNumCells(KivTupleCellArrayI* a, KivTupleCellArrayI* b) {
  if (a == b) return a != nullptr;
  if (!a || !b) return 0;
  if (!((*a)[0].getNumValue() == (*b)[0].getNumValue())) return 0;
  return (*a)[1].getNumValue() == (*b)[1].getNumValue() ? 1 : 0;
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

void KivChooseCellHashFunctions(const int* classes, KivInt n, KivCellHashFunction& hash,
                                KivCellEqualFunction& equal) {
  bool allInt = true, allNum = true, allObject = true, anyCollection = false;
  for (KivInt i = 0; i < n; ++i) {
    int c = classes[i];
    if (c != KivCellColumnIntClass) allInt = false;
    if (c != KivCellColumnNumClass) allNum = false;
    if (c != KivCellColumnObjectClass && c != KivCellColumnCollectionClass) allObject = false;
    if (c == KivCellColumnCollectionClass) anyCollection = true;
  }
  if (allInt) {
    if (n >= 3) {
      hash = &KivHashIntCells;
      equal = &KivEqualCellWords;
    } else if (n == 2) {
      hash = &KivHashIntCells;
      equal = &KivEqualTwoCellWords;
    } else {
      hash = &KivHashIntCell;
      equal = &KivEqualFirstCellWord;
    }
    return;
  }
  if (allNum) {
    if (n >= 3) {
      hash = &KivHashNumCells;
      equal = &KivEqualNumCells;
    } else if (n == 2) {
      hash = &KivHashNumCells;
      equal = &KivEqualTwoNumCells;
    } else {
      hash = &KivHashNumCell;
      equal = &KivEqualFirstNumCell;
    }
    return;
  }
  if (allObject) {
    if (anyCollection) {
      hash = &KivHashCollectionCells;
      equal = &KivEqualCollectionCells;
    } else if (n >= 2) {
      hash = &KivHashAnyCells;
      equal = &KivEqualCellWords;
    } else {
      hash = &KivHashAnyCell;
      equal = &KivEqualFirstCellWord;
    }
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

KivTupleCells2IndexHash::~KivTupleCells2IndexHash() = default;
KivTupleCells2ArrayIndexHash::~KivTupleCells2ArrayIndexHash() = default;
