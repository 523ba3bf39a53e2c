#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/symbol_table.h"
#include "kiv/tuple_schema.h"
#include "stack_thread_test_support.h"
#include "tuple_test_support.h"

namespace {

using TupleSchemaTest = TupleTest;

std::vector<KivInt> values(const KivIntArray& array) {
  std::vector<KivInt> out;
  if (array.isEmpty()) return out;
  for (KivInt i = 0; i < array.getSize(); ++i) out.push_back(array[i]);
  return out;
}

std::string text(const KivTupleSchemaI& schema) {
  std::ostringstream os;
  schema.display(os);
  return os.str();
}

// a (int), s (key; sub-tuple over x (int, key), y (float)), b (float, key)
class NestedSchema : public TupleSchemaTest {
protected:
  void SetUp() override {
    inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
    inner->addIntColumn("x");
    inner->addNumColumn("y");
    inner->setKeyProperty("x");
    outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
    outer->addIntColumn("a");
    outer->addTupleColumn(inner, "s");
    outer->addNumColumn("b");
    outer->setKeyProperty("s");
    outer->setKeyProperty("b");
    outer->buildCollectionTables();
  }
  void TearDown() override {
    delete outer;
    delete inner;
    TupleSchemaTest::TearDown();
  }
  KivTupleSchemaI* inner = nullptr;
  KivTupleSchemaI* outer = nullptr;
};

TEST_F(NestedSchema, FlatViewKeysAndTypeLists) {
  EXPECT_EQ(outer->getNbColumns(), 3);
  EXPECT_EQ(outer->getFlatSize(), 4);
  EXPECT_EQ(outer->getFlatColumn(1)->getNameText(), std::string("x"));
  EXPECT_EQ(values(outer->getKeyIndexes()), (std::vector<KivInt>{1, 2}));
  EXPECT_EQ(values(outer->getFlatKeyIndexes()), (std::vector<KivInt>{1, 3}));
  EXPECT_EQ(values(outer->getIntColumns()), (std::vector<KivInt>{0, 1}));
  EXPECT_EQ(values(outer->getIntKeyPositions()), (std::vector<KivInt>{0}));
  EXPECT_EQ(values(outer->getNumColumns()), (std::vector<KivInt>{2, 3}));
  EXPECT_EQ(values(outer->getNumKeyPositions()), (std::vector<KivInt>{1}));
  EXPECT_TRUE(outer->getSymbolColumns().isEmpty());
  EXPECT_TRUE(outer->getCollectionColumns().isEmpty());
  EXPECT_EQ(outer->getColumnToFlat()[0], 0);
  EXPECT_EQ(outer->getColumnToFlat()[2], 3);
  KivIntArray path = outer->getPathOfFlatIndex(2);
  EXPECT_EQ(values(path), (std::vector<KivInt>{1, 1}));
  EXPECT_EQ(outer->getFlatIndexOfPath(path), 2);
  path.end();
  EXPECT_EQ(values(outer->getFlatPath(3)), (std::vector<KivInt>{2}));
  EXPECT_EQ(outer->getFlatColumnIndex("x"), -1);
  EXPECT_EQ(outer->getFlatColumnIndex("b"), 3);
  EXPECT_EQ(outer->getKeyIndex(1), 2);
  EXPECT_EQ(outer->getKeyIndex(2), -1);
  EXPECT_TRUE(outer->isScalar());
  EXPECT_TRUE(outer->hasNamedColumns());
}

TEST_F(NestedSchema, PathsThroughNonTupleColumnsAreRefused) {
  KivIntArray path(env, 0);
  path.add(0);
  path.add(1);
  EXPECT_RAISES(outer->getColumnType(path), KivWrongUsage, "Problem With KivTupleSchemaI::getColumnType");
  path[0] = 1;
  EXPECT_EQ(outer->getColumnType(path)->getType(), KivColumnNum);
  EXPECT_TRUE(outer->isNumColumnByPath(path));
  path.end();
}

TEST_F(NestedSchema, KeySchemaKeepsKeyColumnsOnly) {
  KivTupleSchemaI* key = outer->getKeySchema();
  EXPECT_EQ(outer->getKeySchema(), key);
  EXPECT_EQ(text(*key), "<(key)<(key)Int:x>, (key)Num:b>");
}

// A chain of schemas, each holding the one below as its only column over an integer at the
// bottom, with the tables of every level built, as the nested collections of a tuple of the top
// schema build them: the bytes those tables take (beyond the schemas' own) grow with the depth,
// not with its square; a flat path, made when asked for, runs down every level below its schema.
TEST_F(TupleSchemaTest, TablesOfEveryLevelOfADeepChainTakeMemoryInTheDepth) {
  auto tableBytes = [this](int depth, std::vector<KivInt>* topPath, std::vector<KivInt>* middlePath) {
    std::vector<KivTupleSchemaI*> chain{new (envI()) KivTupleSchemaI(envI(), nullptr)};
    chain.back()->addIntColumn("a");
    for (int level = 1; level <= depth; ++level) {
      chain.push_back(new (envI()) KivTupleSchemaI(envI(), nullptr));
      chain.back()->addTupleColumn(chain[level - 1], "a");
    }
    for (KivTupleSchemaI* schema : chain) EXPECT_EQ(schema->getFlatSize(), 1);
    const KivInt before = envI()->getMemoryUsage();
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) (*level)->buildCollectionTables();
    const KivInt bytes = envI()->getMemoryUsage() - before;
    if (topPath) *topPath = values(chain.back()->getFlatPath(0));
    if (middlePath) *middlePath = values(chain[depth / 2]->getFlatPath(0));
    EXPECT_EQ(chain.back()->getColumnToFlat()[0], 0);
    EXPECT_EQ(chain.front()->getColumnToFlat()[0], 0);
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) delete *level;
    return bytes;
  };
  std::vector<KivInt> top, middle;
  const KivInt small = tableBytes(500, nullptr, nullptr);
  const KivInt large = tableBytes(2000, &top, &middle);
  EXPECT_EQ(top, std::vector<KivInt>(2001, 0));
  EXPECT_EQ(middle, std::vector<KivInt>(1001, 0));
  // Four times as deep: four times the bytes when linear, sixteen when quadratic.
  EXPECT_LT(large, 8 * small) << small << " bytes at depth 500, " << large << " at 2000";
}

// A schema as deep as tuple types nest (10,000 levels), each level's sub-tuple first, a key at
// every third level, an integer after the sub-tuple at every 1,000th level and a name at every
// 2,500th: on a thread of 128 KiB it writes the text composed level by level here, and takes no
// call per level.
TEST_F(TupleSchemaTest, SchemasAsDeepAsTupleTypesNestAreWrittenOnASmallStack) {
  const int depth = 10000;
  KivTupleSchemaI* schema = nullptr;
  std::vector<std::string> openings;
  std::string closing;
  for (int level = depth; level >= 0; --level) {
    const std::string name = "L" + std::to_string(level);
    auto* outer = new (envI()) KivTupleSchemaI(envI(), level % 2500 == 0 ? name.c_str() : nullptr);
    std::string open = level % 2500 == 0 ? name + " : <" : "<";
    std::string close = ">";
    if (schema) {
      outer->addTupleColumn(schema, "s");
      if (level % 3 == 0) outer->setKeyProperty("s");
    }
    if (level % 1000 == 0) {
      outer->addIntColumn("a");
      close = (schema ? ", Int:a" : "Int:a") + close;
    }
    // This level's text goes around the text of the one below, which is its first column.
    openings.push_back(open + (schema && level % 3 == 0 ? "(key)" : ""));
    closing += close;
    schema = outer;
  }
  std::string opening;
  for (auto level = openings.rbegin(); level != openings.rend(); ++level) opening += *level;
  std::string written;
  KivRunOnStack(std::size_t{128} << 10, [&] { written = text(*schema); });
  EXPECT_EQ(written.size(), opening.size() + closing.size());
  EXPECT_TRUE(written == opening + closing) << written.substr(0, 200);
}

TEST_F(TupleSchemaTest, SchemaWithoutKeysTreatsEveryColumnAsKey) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addIntColumn("x");
  inner->addSymbolColumn("y");
  auto* schema = new (envI()) KivTupleSchemaI(envI(), "row");
  schema->addNumColumn("a");
  schema->addTupleColumn(inner, "t");
  EXPECT_EQ(values(schema->getKeyIndexes()), (std::vector<KivInt>{0, 1}));
  EXPECT_EQ(values(schema->getFlatKeyIndexes()), (std::vector<KivInt>{0, 1, 2}));
  EXPECT_EQ(text(*schema->getKeySchema()), "<(key)Num:a, (key)<(key)Int:x, (key)Symbol:y>>");
  EXPECT_EQ(text(*schema), "row : <Num:a, <Int:x, Symbol:y>>");
  delete schema;
  delete inner;
}

TEST_F(TupleSchemaTest, DisplayAndNames) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  EXPECT_EQ(text(*schema), "<>");
  EXPECT_FALSE(schema->hasNamedColumns());
  schema->addIntColumn("x");
  schema->setKeyProperty("x");
  EXPECT_EQ(text(*schema), "<(key)Int:x>");
  schema->addIntCollectionColumn(nullptr);
  schema->addNumCollectionColumn("n");
  schema->addSymbolCollectionColumn("s");
  EXPECT_EQ(text(*schema), "<(key)Int:x, IntCollection, NumCollection:n, AnyCollection:s>");
  EXPECT_FALSE(schema->isScalar());
  EXPECT_TRUE(schema->isObjectColumn(1));
  EXPECT_FALSE(schema->isObjectColumn(0));
  schema->setName("T");
  EXPECT_STREQ(schema->getName(), "T");
  schema->setName(nullptr);
  EXPECT_EQ(schema->getName(), nullptr);
  delete schema;
}

TEST_F(TupleSchemaTest, ColumnLookupByName) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addSymbolColumn("b");
  sym("unrelated");
  EXPECT_EQ(schema->getColumnIndexByName("b"), 1);
  EXPECT_EQ(schema->getColumnIndexByName("unrelated"), -1);
  EXPECT_RAISES(schema->getColumnIndexByName("never interned"), KivException,
                "The column does not exist in the schema: never interned");
  EXPECT_RAISES(schema->setKeyProperty("unrelated"), KivWrongUsage, "KivTupleSchemaI::setKeyProperty: invalid column");
  EXPECT_EQ(schema->hasKeys(), 0);
  // A symbol of another environment is looked up by its text.
  KivEnv other;
  EXPECT_EQ(schema->getColumnIndex(other.getImpl()->makeSymbol("b")), 1);
  other.end();
  delete schema;
}

TEST_F(TupleSchemaTest, Equality) {
  auto* a = new (envI()) KivTupleSchemaI(envI(), "same");
  a->addIntColumn("x");
  auto* b = new (envI()) KivTupleSchemaI(envI(), "same");
  b->addNumColumn("y");
  b->addNumColumn("z");
  EXPECT_TRUE(*a == *b);  // same name symbol, whatever the columns
  auto* f = new (envI()) KivTupleSchemaI(envI(), nullptr);
  f->addNumColumn(nullptr);
  auto* i = new (envI()) KivTupleSchemaI(envI(), nullptr);
  i->addIntColumn(nullptr);
  EXPECT_TRUE(*f == *i);   // a float column accepts an int column
  EXPECT_FALSE(*i == *f);  // not the reverse
  auto* named = new (envI()) KivTupleSchemaI(envI(), "other");
  named->addNumColumn(nullptr);
  EXPECT_FALSE(*named == *a);
  EXPECT_TRUE(*named == *f);  // an unnamed schema is compared by columns
  KivEnv other;
  KivTupleSchemaI* copy = a->makeQelClone(other.getImpl());
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_TRUE(*a == *copy);
  EXPECT_TRUE(*copy == *a);
  EXPECT_EQ(text(*copy), "same : <Int:x>");
  delete copy;
  other.end();
  for (KivTupleSchemaI* s : {a, b, f, i, named}) delete s;
}

TEST_F(TupleSchemaTest, CopiesKeepKeysOrderKindsAndSubSchemas) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addSymbolColumn("k");
  inner->setKeyProperty("k");
  auto* schema = new (envI()) KivTupleSchemaI(envI(), "r");
  schema->addTupleColumn(inner, "t");
  schema->addIntCollectionColumn("c")->setOrderKind(KivOrderDescending);
  schema->setKeyProperty("t");
  KivEnv other;
  KivTupleSchemaI* copy = schema->makeQelClone(other.getImpl());
  EXPECT_EQ(text(*copy), "r : <(key)<(key)Symbol:k>, IntCollection:c>");
  EXPECT_TRUE(copy->hasFlatPaths());
  EXPECT_EQ(copy->getColumn(1)->getOrderKind(), KivOrderDescending);
  EXPECT_TRUE(copy->getColumn(1)->isDescSorted());
  EXPECT_EQ(values(copy->getCollectionColumns()), (std::vector<KivInt>{1}));
  EXPECT_NE(copy->getSubSchema(0), inner);
  KivTupleSchemaI* sub = copy->getSubSchema(0);
  delete copy;
  delete sub;
  other.end();
  delete schema;
  delete inner;
}

TEST_F(TupleSchemaTest, HandleRefusesEmpty) {
  KivTupleSchema empty;
  EXPECT_RAISES(empty.addIntColumn("a"), KivEmptyHandleException, "Using empty KivTupleSchema handle.");
  EXPECT_RAISES(empty.getName(), KivEmptyHandleException, "Using empty KivTupleSchema handle.");
  EXPECT_RAISES(empty.getColumnName(0), KivEmptyHandleException, "Using empty KivTupleSchema handle.");
  EXPECT_RAISES(empty.isIntColumn(0), KivEmptyHandleException, "Using empty KivTupleSchema handle.");
  EXPECT_RAISES(empty.setName("x"), KivEmptyHandleException, "Using empty KivTupleSchema handle.");
  std::ostringstream os;
  os << empty;
  EXPECT_EQ(os.str(), "");
  KivTupleSchema schema(env, "s");
  schema.addIntColumn("a");
  EXPECT_STREQ(schema.getColumnName(0), "a");
  EXPECT_TRUE(schema.isIntColumn(0));
  os << schema;
  EXPECT_EQ(os.str(), "s : <Int:a>");
  schema.end();
}

}  // namespace
