// The content stamp of map levels: every writer of a level's items (its own stores, the copy of
// another map's content, a change of item tag, the item array or a slot handed out to write) moves
// the stamp of the level it writes, and a level made later never takes a stamp an earlier one had.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <set>
#include <string>

#include "kiv/int_fixed_array.h"
#include "kiv/map_handles.h"
#include "map_test_support.h"

namespace {

class MapContentStampTest : public MapFixture {
protected:
  // A 2 x 3 map of integers over 1..2 x 4..6 whose cell (a, b) holds 10a + b.
  KivMapI* filled() {
    KivMapI* map = mapOf({range(1, 2), range(4, 6)}, KivTagInt);
    for (KivInt a = 1; a <= 2; ++a)
      for (KivInt b = 4; b <= 6; ++b) map->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(10 * a + b));
    return map;
  }
  static KivMapI* row(KivMapI* map, KivInt position) {
    return static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer());
  }
};

TEST_F(MapContentStampTest, EveryWriterMovesTheStampOfTheLevelItWrites) {
  // name, writer of cell (2, 5) (the second row's position 1), and whether the root's own items
  // change too (their sub-maps replaced)
  struct Case {
    const char* name;
    std::function<void(KivMapI*)> write;
    bool rootWritten;
  };
  const Case cases[] = {
      {"store by keys",
       [this](KivMapI* m) {
         m->setAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{5})}), KivQelObject(KivInt{-1}));
       },
       false},
      {"store by positions",
       [this](KivMapI* m) {
         KivIntFixedArray positions(envI(), {1, 1});
         m->setAt(positions, KivQelObject(KivInt{-1}));
         positions.end();
       },
       false},
      {"store at a position of the level", [](KivMapI* m) { row(m, 1)->setAt(1, KivQelObject(KivInt{-1})); }, false},
      {"items written in place", [](KivMapI* m) { row(m, 1)->getItemsToWrite()->get<KivInt>(1) = -1; }, false},
      {"typed handle's writable item", [](KivMapI* m) { KivIntMap(row(m, 1)).eltAtAbsoluteIndex(1) = -1; }, false},
      {"iterator slot",
       [this](KivMapI* m) {
         KivMapIterator it(envI()->getAllocator(), m);
         for (int n = 0; n < 4; ++n) it.next();
         *it.getCurrentSlot() = -1;
       },
       false},
      {"typed iterator",
       [this](KivMapI* m) {
         KivIntMap::Iterator it(envI()->getAllocator(), m);
         for (int n = 0; n < 4; ++n) it.next();
         *it = -1;
       },
       false},
      {"item type", [](KivMapI* m) { row(m, 1)->setItemType(KivTagNum); }, false},
      {"copy into the level",
       [this](KivMapI* m) {
         KivMapI* other = filled();
         row(other, 1)->setAt(1, KivQelObject(KivInt{-1}));
         row(m, 1)->copyContent(row(other, 1));
       },
       false},
      {"copy into the root",
       [this](KivMapI* m) {
         KivMapI* other = filled();
         row(other, 1)->setAt(1, KivQelObject(KivInt{-1}));
         m->copyContent(other);
       },
       true},
  };
  for (const Case& c : cases) {
    KivMapI* m = filled();
    const std::uint64_t rootBefore = m->getContentStamp();
    KivMapI* leaf = row(m, 1);
    const std::uint64_t leafBefore = leaf->getContentStamp();
    const std::uint64_t otherRow = row(m, 0)->getContentStamp();
    c.write(m);
    EXPECT_EQ(m->getContentStamp() != rootBefore, c.rootWritten) << c.name;
    if (!c.rootWritten) {
      EXPECT_NE(leaf->getContentStamp(), leafBefore) << c.name;
      EXPECT_EQ(row(m, 0)->getContentStamp(), otherRow) << c.name << ": a level not written keeps its stamp";
    }
    // What was written is there (a float level reads the integer's word as a float's bits).
    const KivQelObject item = m->getAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{5})}));
    if (row(m, 1)->getLevelTag() == KivTagNum)
      EXPECT_EQ(item.getNum(), std::bit_cast<KivNum>(KivInt{25})) << c.name;
    else
      EXPECT_EQ(item.getInt(), -1) << c.name;
  }
}

TEST_F(MapContentStampTest, ReadersLeaveTheStampAndNewLevelsTakeNewStamps) {
  KivMapI* m = filled();
  const std::uint64_t root = m->getContentStamp();
  const std::uint64_t leaf = row(m, 0)->getContentStamp();
  KivInt sum = 0;
  for (KivMapIterator it(envI()->getAllocator(), m); it.ok(); it.next()) sum += it.getCurrentWord();
  EXPECT_EQ(sum, 14 + 15 + 16 + 24 + 25 + 26);
  EXPECT_EQ(m->getAt(keys({KivQelObject(KivInt{1}), KivQelObject(KivInt{6})})).getInt(), 16);
  EXPECT_EQ(m->getContentStamp(), root);
  EXPECT_EQ(row(m, 0)->getContentStamp(), leaf);
  // Every level of every map made holds a stamp of its own, also where a freed level's memory
  // comes back.
  std::set<std::uint64_t> stamps;
  for (int n = 0; n < 20; ++n) {
    auto* made = KivMapI::makeIntFromIndexer(envI(), range(0, 3));
    EXPECT_TRUE(stamps.insert(made->getContentStamp()).second) << n;
    delete made;
  }
  EXPECT_EQ(stamps.count(root), 0U);
}

}  // namespace
