// The 312 catalog records, made from the rows of catalog_rows.inc, and the candidate index by
// function code.
//
// Every record object is constant-initialised (its class, signature, code, sub-kind, position and
// set-times mark are in the program image), so its address is valid from the first instruction. The
// fields that follow from the signature are parsed once, by this file's start-up initialiser or by
// the first call of a catalog function, whichever comes first; models built from another file's
// static initialiser therefore find complete records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/exception.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/vars/int_set.h"

namespace {

// Holds one record without destroying it at exit: the catalog destroys its records itself, in the
// reverse order of their start-up.
template <class Record>
union Slot {
  Record record;
  constexpr Slot() : record() {}
  ~Slot() {}
};

}  // namespace

#define ZOV_LA_CATALOG_ROW(cls, pos, sig, rowCode, rowSubKind, rowSetTimes, shadowedBy, Behaviour)       \
  class ZovLaCatalogRecord_##cls final : public Behaviour {                                              \
  public:                                                                                                \
    constexpr ZovLaCatalogRecord_##cls() : Behaviour(pos, sig, rowCode, rowSubKind, rowSetTimes != 0) {} \
  };                                                                                                     \
  namespace {                                                                                            \
  constinit Slot<ZovLaCatalogRecord_##cls> slot_##cls;                                                   \
  }
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW

namespace {

constinit const ZovLaCatalogRecord* const Records[] = {
#define ZOV_LA_CATALOG_ROW(cls, pos, sig, rowCode, rowSubKind, rowSetTimes, shadowedBy, Behaviour) &slot_##cls.record,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
};
static_assert(sizeof(Records) / sizeof(Records[0]) == ZovLaCatalogSize);

// The rows are written in position order: row i holds position i.
constexpr bool rowsInPositionOrder() {
  constexpr std::uint64_t positions[] = {
#define ZOV_LA_CATALOG_ROW(cls, pos, sig, rowCode, rowSubKind, rowSetTimes, shadowedBy, Behaviour) pos,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
  };
  for (std::uint64_t i = 0; i < ZovLaCatalogSize; ++i)
    if (positions[i] != i) return false;
  return true;
}
static_assert(rowsInPositionOrder());

// The index: the records sorted by code and position, and where each code's range starts.
const ZovLaCatalogRecord* Sorted[ZovLaCatalogSize];
const ZovLaCatalogRecord* const* Entries[ZovLaOpCodeCount + 1];
// The records in the order start-up completed them.
std::int16_t StartOrder[ZovLaCatalogSize];

void buildIndex() {
  std::copy(Records, Records + ZovLaCatalogSize, Sorted);
  ZovSortArray(Sorted, ZovLaCatalogSize, sizeof(Sorted[0]), &ZovLaCompareCatalogRecords);
  const ZovLaCatalogRecord* const* p = Sorted;
  const ZovLaCatalogRecord* const* end = Sorted + ZovLaCatalogSize;
  for (int c = 0; c < ZovLaOpCodeCount; ++c) {
    Entries[c] = p;
    while (p != end && (*p)->code == c) ++p;
  }
  Entries[ZovLaOpCodeCount] = end;
}

void destroyRecords() {
  for (int i = ZovLaCatalogSize - 1; i >= 0; --i) Records[StartOrder[i]]->~ZovLaCatalogRecord();
}

bool completeCatalog() {
  // Start-up order: the records' class names in byte order.
  for (int i = 0; i < ZovLaCatalogSize; ++i) StartOrder[i] = static_cast<std::int16_t>(i);
  std::sort(StartOrder, StartOrder + ZovLaCatalogSize, [](std::int16_t a, std::int16_t b) {
    return std::strcmp(ZovLaCatalogRecordNames[a], ZovLaCatalogRecordNames[b]) < 0;
  });
  for (std::int16_t i : StartOrder) {
    // The records are not constant objects: only the catalog's view of them is.
    auto* record = static_cast<ZovLaTableRecord*>(const_cast<ZovLaCatalogRecord*>(Records[i]));
    if (!record->complete())
      throw KivWrongUsage((std::string("ASSERT FAILED: catalog signature \"") + record->signature + "\"").c_str());
  }
  std::atexit(&destroyRecords);
  buildIndex();
  return true;
}

bool ensureCatalog() {
  static const bool ready = completeCatalog();
  return ready;
}

[[maybe_unused]] const bool StartupReady = ensureCatalog();

}  // namespace

const char* const ZovLaCatalogRecordNames[ZovLaCatalogSize] = {
#define ZOV_LA_CATALOG_ROW(cls, pos, sig, rowCode, rowSubKind, rowSetTimes, shadowedBy, Behaviour) \
  "ZovLaCatalogRecord_" #cls,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
};

const std::int16_t ZovLaCatalogShadowedBy[ZovLaCatalogSize] = {
#define ZOV_LA_CATALOG_ROW(cls, pos, sig, rowCode, rowSubKind, rowSetTimes, shadowedBy, Behaviour) shadowedBy,
#include "zovp/catalog/catalog_rows.inc"
#undef ZOV_LA_CATALOG_ROW
};

constinit const ZovLaCatalogRecord* const* ZovLaCatalog = Records;

int ZovLaCompareCatalogRecords(const void* a, const void* b) {
  const ZovLaCatalogRecord* x = *static_cast<const ZovLaCatalogRecord* const*>(a);
  const ZovLaCatalogRecord* y = *static_cast<const ZovLaCatalogRecord* const*>(b);
  if (x->code != y->code) return x->code < y->code ? -1 : 1;
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  return 0;
}

void ZovLaBuildCatalogIndex() { ensureCatalog(); }

ZovLaCatalogRange ZovLaCatalogCandidates(int code) {
  ensureCatalog();
  if (code < 0 || code >= ZovLaOpCodeCount) return {Entries[ZovLaOpCodeCount], Entries[ZovLaOpCodeCount]};
  return {Entries[code], Entries[code + 1]};
}
