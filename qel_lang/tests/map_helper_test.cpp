// The map helper: keys and values of maps, generated names of cells and sub-maps, the access
// objects and the cell walk of the array initializers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/printer.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"

namespace {

class MapHelperTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnvI* env() { return env_.getImpl(); }

  KivIntSetI* intSet(std::initializer_list<KivInt> items) {
    auto* set = new (env()) KivIntSetI(env(), true);
    for (KivInt i : items) set->add(i);
    return set;
  }
  KivMapI* map(std::vector<KivDiscreteDataCollectionI*> indexers, std::int32_t tag = KivTagInt) {
    KivArray array(KivEnv(env()), 0);
    for (KivDiscreteDataCollectionI* indexer : indexers) array.add(indexer);
    KivMapI* made = KivMapI::makeFromIndexSets(env(), array, tag);
    array.end();
    return made;
  }
  // The names a cursor gives every cell of the map, in walk order.
  static std::vector<std::string> names(KivMapI* m, std::int32_t threshold) {
    std::vector<std::string> out;
    for (KivQelMapHelper::CellCursor cursor(m, threshold); cursor.isActive(); cursor.next())
      out.push_back(cursor.getName("x"));
    return out;
  }

  KivEnv env_;
};

TEST_F(MapHelperTest, CellNamesInKeyAndIndexForm) {
  KivMapI* m = map({intSet({1, 2}), intSet({3, 4})});
  EXPECT_EQ(names(m, -1), (std::vector<std::string>{"x(1)(3)", "x(1)(4)", "x(2)(3)", "x(2)(4)"}));
  EXPECT_EQ(names(m, 4), (std::vector<std::string>{"x#0#0", "x#0#1", "x#1#0", "x#1#1"}));
  EXPECT_EQ(names(m, 0), names(m, 4));
  std::ostringstream shown;
  KivQelPrintName(shown, "x(1)(3){a}");
  EXPECT_EQ(shown.str(), "x[1][3]<a>");
  // Symbol keys are quoted, then sanitised with the rest of the name.
  auto* symbols = new (env()) KivAnySetI(env(), true);
  symbols->add(env()->makeSymbol("a b-x+y"));
  EXPECT_EQ(names(map({symbols}), -1), (std::vector<std::string>{"x(\"a.b_x#y\")"}));
  // Long names: 255 characters in key form, 256 in index form.
  const std::string base(300, 'n');
  KivQelMapHelper::CellCursor keyed(m, -1);
  EXPECT_EQ(std::string(keyed.getName(base.c_str())).size(), 255u);
  KivQelMapHelper::CellCursor indexed(m, 0);
  EXPECT_EQ(std::string(indexed.getName(base.c_str())).size(), 256u);
  // Seeking puts the cursor on a row-major cell.
  KivQelMapHelper::CellCursor cursor(m, -1, 3);
  EXPECT_STREQ(cursor.getName("x"), "x(2)(4)");
  cursor.next();
  EXPECT_FALSE(cursor.isActive());
  delete m;
}

TEST_F(MapHelperTest, BaseNamesKeysAndValues) {
  EXPECT_EQ(KivQelGetBaseName("x(1)(2)"), "x");
  EXPECT_EQ(KivQelGetBaseName("y#3"), "y");
  EXPECT_EQ(KivQelGetBaseName("z"), "?");
  KivQelValue text;
  text.setText("k");
  EXPECT_EQ(KivQelMapHelper::makeMapIndex(text, nullptr).getTag(), KivTagString);
  EXPECT_EQ(KivQelMapHelper::makeMapIndex(text, env()).getTag(), KivTagSymbol);
  KivQelValue number;
  number.setNum(2.5);
  EXPECT_EQ(KivQelMapHelper::makeMapIndex(number, env()).getTag(), KivTagNum);
  KivQelValue nothing;
  nothing.setObject(nullptr);
  EXPECT_THROW(KivQelMapHelper::makeMapIndex(nothing, env()), KivQelInternal);
  // Items back to values.
  EXPECT_EQ(KivQelMapHelper::makeValue(KivQelObject(KivInt{7})).getInt(), 7);
  EXPECT_STREQ(KivQelMapHelper::makeValue(KivQelObject(env()->makeSymbol("s"))).getText(), "s");
  std::ostringstream key;
  KivQelMapHelper::printKey(key, KivQelObject(env()->makeSymbol("s")));
  KivQelMapHelper::printKey(key, KivQelObject(KivInt{3}));
  EXPECT_EQ(key.str(), "\"s\"3");
  try {
    KivQelMapHelper::printKey(key, KivQelObject(KivTagIntExpr, 0));
    ADD_FAILURE() << "no refusal";
  } catch (const KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(), "ASSERT FAILED: Map Item is not an integer.");
  }
}

TEST_F(MapHelperTest, TuplesPrintTheirKeyColumnsOnly) {
  auto* schema = new (env()) KivTupleSchemaI(env(), "T");
  schema->addSymbolColumn("s");
  schema->addIntColumn("k");
  schema->addNumColumn("f");
  schema->setKeyProperty("k");
  auto* set = new (env()) KivTupleSetI(env(), schema);
  KivTupleCellArrayI cells(env()->getAllocator(), 0);
  cells.add(KivTupleCell::makeAny(env()->makeSymbol("a")));
  cells.add(KivTupleCell::makeInt(4));
  cells.add(KivTupleCell::makeNum(1.5));
  set->addCells(&cells);
  std::ostringstream text;
  KivQelMapHelper::printPositionKey(text, set, 0);
  EXPECT_EQ(text.str(), "{4}");
  // A map of tuples read by absolute position answers the tuple, never its row.
  KivMapI* rows = map({intSet({1, 2})});
  auto* tuples = new (env()) KivTupleMapI(env(), rows, new (env()) KivTupleSchemaI(env(), "U"));
  // Access objects are attached to their map: the map ends those still there.
  auto* access = new (env()) KivQelMapHelper::AbsoluteAccessI(env(), tuples);
  const KivQelObject item = access->get(1);
  EXPECT_EQ(item.getTag(), KivTagTuple);
  delete static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
  EXPECT_EQ(access->getAbsoluteIndex(1), 1);
  EXPECT_EQ(tuples->getAttachmentCount(), 1);
  delete tuples;
  delete set;
}

TEST_F(MapHelperTest, AccessObjectsFixOneDimensionAtATime) {
  KivMapI* m = map({intSet({1, 2}), intSet({3, 4})});
  auto* root = new (env()) KivQelMapHelper::AbsoluteAccessI(env(), m);
  auto* row = new (env()) KivQelMapHelper::AbsoluteAccessI(*root, 1);
  EXPECT_EQ(row->getCount(), 1);
  row->set(0, KivQelObject(KivInt{9}));
  EXPECT_EQ(row->get(0).getWord(), 9);
  m->setName("m");
  std::ostringstream where;
  row->print(where);
  EXPECT_EQ(where.str(), "m(2)");
  auto* keys = new (env()) KivQelMapHelper::AccessI(env(), m);
  auto* second = new (env()) KivQelMapHelper::AccessI(*keys, KivQelObject(KivInt{2}));
  EXPECT_EQ(second->get(KivQelObject(KivInt{3})).getWord(), 9);
  // Every dimension fixed: one more position is out of bounds.
  auto* full = new (env()) KivQelMapHelper::AbsoluteAccessI(*row, 0);
  try {
    KivQelMapHelper::AbsoluteAccessI beyond(*full, 0);
    ADD_FAILURE() << "no refusal";
  } catch (const KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(),
                 "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size "
                 "of array");
  }
  EXPECT_EQ(m->getAttachmentCount(), 5);
  delete full;
  delete second;
  EXPECT_EQ(m->getAttachmentCount(), 3);
  // Sub-maps are named after their keys, or their positions for big maps.
  KivQelMapHelper::setMapName(m, "w", -1, true);
  EXPECT_STREQ(static_cast<KivMapI*>(m->getAtAbsoluteIndex(1).getPointer())->getName(), "w(2)");
  KivQelMapHelper::setMapName(m, "w", 2, true);
  EXPECT_STREQ(static_cast<KivMapI*>(m->getAtAbsoluteIndex(1).getPointer())->getName(), "w#1");
  delete m;
}

// An initializer that records its cells and their names.
class RecordingInitializer : public KivQelMapHelper::Initializer {
public:
  RecordingInitializer(KivEnvI* env, KivMapI* map) : Initializer(env, &KivQelTypeInt), map_(map) {}
  std::vector<std::string> cells;

protected:
  KivInt getBigMapThreshold() const override { return -1; }
  KivMapI* makeMap() override { return map_; }
  void initializeCell(KivMapI* subMap, KivInt position) override {
    subMap->setAt(position, KivQelObject(KivInt{static_cast<KivInt>(cells.size())}));
    cells.push_back(getCurrentName("c"));
  }

private:
  KivMapI* map_;
};

TEST_F(MapHelperTest, InitializersWalkEveryCellInRowOrder) {
  KivMapI* m = map({intSet({1, 2}), intSet({5, 6})});
  RecordingInitializer init(env(), m);
  KivQelValue out;
  init.initialize(out);
  EXPECT_EQ(out.getObject(), m);
  EXPECT_EQ(init.cells, (std::vector<std::string>{"c(1)(5)", "c(1)(6)", "c(2)(5)", "c(2)(6)"}));
  EXPECT_EQ(static_cast<KivMapI*>(m->getAtAbsoluteIndex(1).getPointer())->getAtAbsoluteIndex(1).getWord(), 3);
  // Outside a walk there is no current cell.
  EXPECT_THROW(init.getCurrentName("c"), KivQelAssertFailed);
  // A map without cells is not walked.
  KivMapI* empty = map({intSet({})});
  RecordingInitializer none(env(), empty);
  none.initialize(out);
  EXPECT_TRUE(none.cells.empty());
  delete empty;
  delete m;
}

}  // namespace

namespace {

TEST(GeneratedNamesTest, SanitisedNamesStayUniqueAndValidWhileTheRecordGrows) {
  KivQelGeneratedNames names;
  // Enough names to grow the table several times; the first texts stay where they were.
  const char* first = names.make("x(1)");
  for (int k = 2; k <= 5000; ++k)
    EXPECT_STREQ(names.make("x(" + std::to_string(k) + ")"), ("x(" + std::to_string(k) + ")").c_str());
  EXPECT_STREQ(first, "x(1)");
  EXPECT_EQ(names.size(), 5000u);
  // Names that sanitising makes equal get the first free suffix, after the cut at 255 characters
  // when they are long.
  EXPECT_STREQ(names.make("x(a b)"), "x(a.b)");
  EXPECT_STREQ(names.make("x(a.b)"), "x(a.b)~1");
  EXPECT_STREQ(names.make("x(a+b)"), "x(a#b)");
  EXPECT_STREQ(names.make("x(a\xc3\xa9)"), "x(a..)");
  EXPECT_STREQ(names.make("x(a-b)"), "x(a_b)");
  EXPECT_STREQ(names.make("x(a_b)"), "x(a_b)~1");
  EXPECT_STREQ(names.make("x(a b)"), "x(a.b)~2");
  const std::string longName(300, 'y');
  EXPECT_EQ(std::string(names.make(longName)), std::string(255, 'y'));
  EXPECT_EQ(std::string(names.make(longName)), std::string(253, 'y') + "~1");
  EXPECT_STREQ(names.make("x(1)"), "x(1)~1");
}

}  // namespace
