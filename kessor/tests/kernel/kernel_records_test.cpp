/*
 * Checks small kernel pieces one at a time: a settings record, linked cell blocks, the catalog
 * index, the manager's registries, the worker slot of a thread and the shared expression table.
 * The reversible parts follow one pattern: give a value, push a state, change it, pop, and read
 * the old value back. The other tests compare hand-made data with results worked out beforehand.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support.h"

namespace {

TEST(KernelRecordsTest, SettingsRecordResetIsReversibleDuringSearch) {
  ZovManagerI m;
  ZovSolverSettingsRecord record(nullptr);
  EXPECT_EQ(record.values[0], 2);
  std::uint64_t before = m.getTrail()->getIndex();
  record.reset(&m);  // edit mode: nothing recorded
  EXPECT_EQ(m.getTrail()->getIndex(), before);
  EXPECT_EQ(record.values[0], 1);
  record.values[0] = 9;
  m.leaveEditMode();
  m.pushState();
  // Outside edit mode and inside a pushed state the reset goes on the trail, so the pop below
  // brings back 9, not the 1 that reset writes.
  record.reset(&m);
  EXPECT_EQ(record.values[0], 1);
  m.popState();
  EXPECT_EQ(record.values[0], 9);
  EXPECT_EQ(record.values[5], 0);
}

TEST(KernelRecordsTest, CellBlockLinksItsCells) {
  ZovCellBlock::Cell last{};
  auto* first = new ZovCellBlock(nullptr, nullptr);
  auto* block = new ZovCellBlock(first, &last);
  int steps = 0;
  ZovCellBlock::Cell* c = &block->cells[0];
  while (c != &block->cells[255]) {
    c = c->next;
    ++steps;
  }
  EXPECT_EQ(steps, 255);
  EXPECT_EQ(c->next, &last);
  EXPECT_EQ(block->previous, first);
  delete block;
  delete first;
}

}  // namespace

namespace {

TEST(CatalogIndexTest, CodesWithoutRecordsGetEmptyRanges) {
  std::vector<ZovCatalogRecordKey> keys = {{5, 9}, {0, 3}, {5, 2}, {138, 1}, {7, 4}, {0, 1}};
  std::vector<ZovCatalogRecordKey*> records;
  for (auto& k : keys) records.push_back(&k);
  std::int64_t index[ZovCatalogIndexSize];
  // Sorts the pointers by code, then id, and leaves keys in place. index[c] counts the records
  // with a smaller code, so code c owns index[c] up to index[c + 1]: code 5 owns 2 and 3.
  ZovBuildCatalogIndex(records.data(), static_cast<std::int64_t>(records.size()), index);
  EXPECT_EQ(records[0]->id, 1u);
  EXPECT_EQ(records[2]->code, 5);
  EXPECT_EQ(records[2]->id, 2u);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[1], 2);
  EXPECT_EQ(index[5], 2);
  EXPECT_EQ(index[6], 4);  // code 6 has no record: empty range
  EXPECT_EQ(index[7], 4);
  EXPECT_EQ(index[8], 5);
  EXPECT_EQ(index[138], 5);
  EXPECT_EQ(index[139], 6);
}

TEST(ManagerRegistriesTest, EnteringEditModeClearsFourPointersReversibly) {
  ZovManagerI m;
  int marker = 0;
  for (int i = 0; i < ZovManagerI::RegistryPointers; ++i) m.getRegistryPointer(i) = &marker;
  m.getTrail()->setTrailing(true);
  m.pushState();
  m.enterEditMode();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.getRegistryPointer(i), nullptr);
  EXPECT_EQ(m.getRegistryPointer(4), &marker);
  m.popState();
  EXPECT_EQ(m.getRegistryPointer(0), &marker);
  ZovDoublingArray& array = m.getRegistryArray(3);
  EXPECT_EQ(array.capacity, 4);
  for (int i = 0; i < 9; ++i) array.add(&marker);
  // The capacity doubles when full: the fifth add gives 8, the ninth 16.
  EXPECT_EQ(array.capacity, 16);
  EXPECT_EQ(array.count, 9);
}

TEST(WorkerSlotTest, EachThreadHasItsOwn) {
  int worker = 0;
  ZovSetWorkerThread(&worker);
  // Starts non-null, so the null seen later must come from the new thread's own slot.
  void* seen = &worker;
  std::thread([&] { seen = ZovGetWorkerThread(); }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(ZovGetWorkerThread(), &worker);
  ZovSetWorkerThread(nullptr);
}

TEST(SharedTablesTest, FindMatchesClassAndKey) {
  ZovManagerI m;
  m.leaveEditMode();
  TestIntVar x(&m, 0, 3), y(&m, 0, 3);
  ZovKSRFloatExpI* view = ZovKSRToFloatExp(&x);
  std::int64_t type = view->getTypeInfo();
  std::uint64_t hash = static_cast<std::uint64_t>(view->getExistsHashCode());
  EXPECT_EQ(m.getExprTable()->findExpr(hash, type, &x), view);
  EXPECT_EQ(m.getExprTable()->findExpr(hash, type, &y), nullptr);
  EXPECT_EQ(m.getExprTable()->findExpr(hash, type + 1, &x), nullptr);
}

}  // namespace
