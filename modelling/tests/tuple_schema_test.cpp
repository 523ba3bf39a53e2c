#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kiv/end_collection_callback.h"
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

// Chains of schemas as deep as tuple types nest, each level holding the one below as its first
// column over an integer at the bottom (a float on the left-hand side when `mixed`, a collection when
// `collection`), with a key at every third level: on a thread of 64 KiB the comparisons, the
// scalar test and the key schema take no call per level. The expected answers are reasoned from
// the chains: the float-over-int tolerance runs from the other side at every level below, so the
// columns compare equal from the left when the bottom lies an even number of levels down; the
// comparison of unnamed columns compares every pair of levels in columns from the left.
TEST_F(TupleSchemaTest, DeepSchemasAreComparedAndKeyedOnASmallStack) {
  struct Case {
    int depth;
    bool named;  // the sub-tuple columns named alike (equal by their names)
    bool mixed;
    bool collection;
  };
  const Case cases[] = {{10000, true, false, false}, {10000, true, true, false}, {3001, true, true, false},
                        {1000, false, false, false}, {1000, false, true, false}, {3000, true, false, true}};
  for (const Case& test : cases) {
    auto chain = [&](bool left) {
      KivTupleSchemaI* schema = nullptr;
      for (int level = test.depth; level >= 0; --level) {
        auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
        if (schema) {
          outer->addTupleColumn(schema, test.named ? "s" : nullptr);
          if (level % 3 == 0) {
            outer->addIntColumn("b");
            outer->setKeyProperty(test.named ? "s" : "b");
          }
        } else if (test.collection) {
          outer->addIntCollectionColumn("a");
        } else if (test.mixed && left) {
          outer->addNumColumn("a");
        } else {
          outer->addIntColumn("a");
        }
        schema = outer;
      }
      return schema;
    };
    // From the top: a level without declared keys, or whose key is its sub-tuple, keeps the
    // sub-tuple; one whose key is its integer keeps that alone; the bottom keeps its column.
    std::string expectedKey;
    int open = 0;
    for (int level = 0; level <= test.depth; ++level, ++open) {
      if (level == test.depth) {
        expectedKey += std::string("<(key)") + (test.collection ? "IntCollection" : test.mixed ? "Num" : "Int") + ":a>";
        break;
      }
      if (level % 3 == 0 && !test.named) {
        expectedKey += "<(key)Int:b>";
        break;
      }
      expectedKey += "<(key)";
    }
    expectedKey += std::string(static_cast<std::size_t>(open), '>');
    KivTupleSchemaI* a = chain(true);
    KivTupleSchemaI* b = chain(false);
    bool columnsAB = false, columnsBA = false, equalAB = false, equalBA = false, scalar = false;
    std::string key;
    KivRunOnStack(std::size_t{64} << 10, [&] {
      columnsAB = a->equalColumns(*b);
      columnsBA = b->equalColumns(*a);
      equalAB = *a == *b;
      equalBA = *b == *a;
      scalar = a->isScalar();
      key = text(*a->getKeySchema());
    });
    const bool evenDepth = test.depth % 2 == 0;
    const bool fromLeft = !test.mixed || evenDepth;
    const bool fromRight = !test.mixed || !evenDepth;
    EXPECT_EQ(columnsAB, fromLeft) << test.depth;
    EXPECT_EQ(columnsBA, fromRight) << test.depth;
    EXPECT_EQ(equalAB, test.named ? fromLeft : !test.mixed) << test.depth;
    EXPECT_EQ(equalBA, test.named ? fromRight : !test.mixed) << test.depth;
    EXPECT_EQ(scalar, !test.collection) << test.depth;
    EXPECT_EQ(key.size(), expectedKey.size()) << test.depth;
    EXPECT_TRUE(key == expectedKey) << key.substr(0, 200) << "\n" << expectedKey.substr(0, 200);
  }
}

// The comparisons, the scalar test and the key schema as their definitions read, one call per
// level: the reference of the random schemas below.
bool sameName(const char* x, const char* y) { return x && y && std::strcmp(x, y) == 0; }

bool referenceEqualColumns(const KivTupleSchemaI& a, const KivTupleSchemaI& b) {
  if (a.getNbColumns() != b.getNbColumns()) return false;
  for (KivInt i = 0; i < a.getNbColumns(); ++i) {
    const std::int32_t x = a.getColumn(i)->getType(), y = b.getColumn(i)->getType();
    if (x != y && !(x == KivColumnNum && y == KivColumnInt)) return false;
    if (a.getColumn(i)->getOrderKind() != b.getColumn(i)->getOrderKind()) return false;
    if (x == KivColumnTuple && y == KivColumnTuple && !referenceEqualColumns(*b.getSubSchema(i), *a.getSubSchema(i)))
      return false;
  }
  return true;
}

bool referenceEqual(const KivTupleSchemaI& a, const KivTupleSchemaI& b) {
  if (&a == &b) return true;
  if (a.getName() && b.getName()) return sameName(a.getName(), b.getName());
  if (!referenceEqualColumns(a, b)) return false;
  for (KivInt i = 0; i < a.getNbColumns(); ++i) {
    if (sameName(a.getColumnName(i), b.getColumnName(i))) continue;
    if (a.isTupleColumn(i) && !referenceEqual(*a.getSubSchema(i), *b.getSubSchema(i))) return false;
  }
  return true;
}

bool referenceScalar(const KivTupleSchemaI& schema) {
  for (KivInt i = 0; i < schema.getNbColumns(); ++i) {
    const std::int32_t type = schema.getColumn(i)->getType();
    if (type == KivColumnTuple ? !referenceScalar(*schema.getSubSchema(i))
                               : type != KivColumnInt && type != KivColumnNum && type != KivColumnSymbol)
      return false;
  }
  return true;
}

std::string referenceKeyText(const KivTupleSchemaI& schema) {
  static const std::map<std::int32_t, std::string> words{{KivColumnInt, "Int"},
                                                         {KivColumnNum, "Num"},
                                                         {KivColumnSymbol, "Symbol"},
                                                         {KivColumnIntCollection, "IntCollection"}};
  std::string out = "<";
  for (KivInt i = 0; i < schema.getNbColumns(); ++i) {
    if (schema.hasKeys() && !schema.isKeyColumn(i)) continue;
    if (out.size() > 1) out += ", ";
    out += "(key)";
    if (schema.isTupleColumn(i)) {
      out += referenceKeyText(*schema.getSubSchema(i));
      continue;
    }
    out += words.at(schema.getColumn(i)->getType());
    if (const char* name = schema.getColumnName(i)) out += std::string(":") + name;
  }
  return out + ">";
}

// Random schemas over few names, kinds and order kinds, each sub-tuple over an earlier schema (so
// that sub-schemas are shared), and their copies in a second environment: every ordered pair
// compares in columns and as schemas as the reference does, and every schema is scalar and has the
// key schema the reference says (a shared sub-schema has one key schema).
TEST_F(TupleSchemaTest, ComparisonsAndKeySchemasOfRandomSchemasAgreeWithTheDefinitions) {
  std::mt19937 rng(36);
  KivEnv other;
  std::vector<KivTupleSchemaI*> pool;
  for (int k = 0; k < 60; ++k) {
    const char* names[] = {nullptr, nullptr, nullptr, "A", "B"};
    auto* schema = new (envI()) KivTupleSchemaI(envI(), names[rng() % 5]);
    const int columns = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < columns; ++i) {
      const std::string name = (rng() % 2 ? "c" : "d") + std::to_string(i);
      const char* columnName = rng() % 3 == 0 ? nullptr : name.c_str();
      const unsigned kind = rng() % 6;
      KivColumnDefinitionI* column;
      if (kind >= 4 && !pool.empty()) {
        column = schema->addTupleColumn(pool[rng() % pool.size()], columnName);
      } else if (kind == 1) {
        column = schema->addNumColumn(columnName);
      } else if (kind == 2) {
        column = schema->addSymbolColumn(columnName);
      } else if (kind == 3 && rng() % 2) {
        column = schema->addIntCollectionColumn(columnName);
      } else {
        column = schema->addIntColumn(columnName);
      }
      if (rng() % 5 == 0) column->setOrderKind(KivOrderAscending);
      if (columnName && rng() % 3 == 0) schema->setKeyProperty(columnName);
    }
    pool.push_back(schema);
  }
  std::vector<KivTupleSchemaI*> all = pool;
  for (KivTupleSchemaI* schema : pool) all.push_back(schema->makeQelClone(other.getImpl()));
  int equal = 0, equalUnnamed = 0, equalInColumns = 0, pairs = 0;
  for (KivTupleSchemaI* a : all) {
    for (KivTupleSchemaI* b : all) {
      const bool columns = referenceEqualColumns(*a, *b), schemas = referenceEqual(*a, *b);
      ASSERT_EQ(a->equalColumns(*b), columns) << text(*a) << " against " << text(*b);
      ASSERT_EQ(*a == *b, schemas) << text(*a) << " against " << text(*b);
      ASSERT_EQ(*a != *b, !schemas);
      equal += a != b && schemas;
      equalUnnamed += a != b && schemas && !a->getName() && !b->getName();
      equalInColumns += a != b && columns;
      ++pairs;
    }
  }
  // The pairs cover both answers of both comparisons.
  EXPECT_GT(equalUnnamed, pairs / 100);
  EXPECT_LT(equal, pairs / 2);
  EXPECT_GT(equalInColumns, pairs / 100);
  EXPECT_LT(equalInColumns, pairs / 2);
  int scalars = 0;
  for (KivTupleSchemaI* schema : all) {
    EXPECT_EQ(schema->isScalar(), referenceScalar(*schema)) << text(*schema);
    scalars += schema->isScalar();
    EXPECT_EQ(text(*schema->getKeySchema()), referenceKeyText(*schema)) << text(*schema);
    // A kept sub-tuple column is over its sub-schema's own key schema.
    KivTupleSchemaI* key = schema->getKeySchema();
    KivInt kept = 0;
    for (KivInt i = 0; i < schema->getNbColumns(); ++i) {
      if (schema->hasKeys() && !schema->isKeyColumn(i)) continue;
      if (schema->isTupleColumn(i)) {
        EXPECT_EQ(key->getSubSchema(kept), schema->getSubSchema(i)->getKeySchema());
      }
      ++kept;
    }
  }
  EXPECT_GT(scalars, 0);
  EXPECT_LT(scalars, static_cast<int>(all.size()));
  other.end();
}

// Pairs of deep unnamed schemas built alike, level by level: each level holds sub-tuples over one or
// two of the three levels below it (so a level is met at depths of both parities, and on many
// paths) and a scalar, an integer on one side and, at some levels, a float on the other, and
// sometimes named alike. Every ordered pair of levels of both sides, across two environments too,
// compares in columns and as schemas as the reference does, whatever was compared before: the
// verdict of a pair met again, in the same or the other order, is the one it has where first met.
TEST_F(TupleSchemaTest, ComparisonsOfDeepSchemasSharingLevelsAgreeWithTheDefinitions) {
  std::mt19937 rng(38);
  KivEnv other;
  int equal = 0, unequal = 0, equalInColumns = 0, unequalInColumns = 0;
  for (int round = 0; round < 6; ++round) {
    const int depth = 12;
    std::vector<KivTupleSchemaI*> left, right;
    for (int level = 0; level <= depth; ++level) {
      auto* a = new (envI()) KivTupleSchemaI(envI(), nullptr);
      auto* b = new (envI()) KivTupleSchemaI(envI(), nullptr);
      const int subs = level == 0 ? 0 : 1 + static_cast<int>(rng() % 2);
      for (int k = 0; k < subs; ++k) {
        const std::size_t below = static_cast<std::size_t>(std::max(0, level - 1 - static_cast<int>(rng() % 3)));
        const char* name = rng() % 4 == 0 ? "s" : nullptr;
        a->addTupleColumn(left[below], name);
        b->addTupleColumn(right[below], name);
      }
      // The float lies on the left at some levels, on the right at fewer.
      const unsigned kinds = rng() % 8;
      const char* name = rng() % 4 == 0 ? "v" : nullptr;
      KivColumnDefinitionI* x = kinds < 3 ? a->addNumColumn(name) : a->addIntColumn(name);
      KivColumnDefinitionI* y = kinds == 7 ? b->addNumColumn(name) : b->addIntColumn(name);
      if (rng() % 6 == 0) {
        x->setOrderKind(KivOrderAscending);
        if (rng() % 4 != 0) y->setOrderKind(KivOrderAscending);
      }
      left.push_back(a);
      right.push_back(b);
    }
    std::vector<KivTupleSchemaI*> all = left;
    all.insert(all.end(), right.begin(), right.end());
    all.push_back(left.back()->makeQelClone(other.getImpl()));
    all.push_back(right.back()->makeQelClone(other.getImpl()));
    // The tops first, so that the pairs below are met inside the comparisons of their tops.
    std::reverse(all.begin(), all.end());
    for (KivTupleSchemaI* a : all) {
      for (KivTupleSchemaI* b : all) {
        const bool columns = referenceEqualColumns(*a, *b), schemas = referenceEqual(*a, *b);
        ASSERT_EQ(a->equalColumns(*b), columns) << text(*a) << " against " << text(*b);
        ASSERT_EQ(*a == *b, schemas) << text(*a) << " against " << text(*b);
        if (a == b || a->getNbColumns() != b->getNbColumns()) continue;
        (schemas ? equal : unequal) += 1;
        (columns ? equalInColumns : unequalInColumns) += 1;
      }
    }
  }
  // Both answers of both comparisons among the pairs alike in shape.
  EXPECT_GT(equal, 20);
  EXPECT_GT(unequal, 20);
  EXPECT_GT(equalInColumns, 20);
  EXPECT_GT(unequalInColumns, 20);
  other.end();
}

// Records the objects the end-collection callback is given a reference to, in order.
class RecordingCallback : public KivEndCollectionCallbackI {
public:
  explicit RecordingCallback(KivEnvI* env) : KivEndCollectionCallbackI(env) {}
  const char* getClassName() const override { return "RecordingCallback"; }
  void addReference(KivRttiEnvObjectI* object) override { added.push_back(object); }
  void removeReference(KivRttiEnvObjectI*) override {}
  std::vector<KivRttiEnvObjectI*> added;
};

// The key schema of (a: A key, b int key, c: B key, d: D) with A (x: C, y int) without keys: each
// key schema is given to the callback when it is made, and again when the key schema above takes
// it as a sub-tuple, in the order of the columns; D, whose column is not a key, gets none.
TEST_F(TupleSchemaTest, KeySchemasAreReferencedAsTheyAreMadeAndTaken) {
  auto* callback = new (envI()) RecordingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  auto schemaOf = [&](const char* column) {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn(column);
    return schema;
  };
  KivTupleSchemaI* c = schemaOf("w");
  KivTupleSchemaI* b = schemaOf("z");
  KivTupleSchemaI* d = schemaOf("v");
  auto* a = new (envI()) KivTupleSchemaI(envI(), nullptr);
  a->addTupleColumn(c, "x");
  a->addIntColumn("y");
  auto* outer = new (envI()) KivTupleSchemaI(envI(), nullptr);
  outer->addTupleColumn(a, "a");
  outer->addIntColumn("b");
  outer->addTupleColumn(b, "c");
  outer->addTupleColumn(d, "d");
  for (const char* key : {"a", "b", "c"}) outer->setKeyProperty(key);
  callback->added.clear();
  KivTupleSchemaI* key = outer->getKeySchema();
  EXPECT_EQ(text(*key), "<(key)<(key)<(key)Int:w>, (key)Int:y>, (key)Int:b, (key)<(key)Int:z>>");
  KivTupleSchemaI* keyA = a->getKeySchema();
  KivTupleSchemaI* keyB = b->getKeySchema();
  KivTupleSchemaI* keyC = c->getKeySchema();
  EXPECT_EQ(callback->added, (std::vector<KivRttiEnvObjectI*>{key, keyA, keyC, keyC, keyA, keyB, keyB}));
  EXPECT_EQ(key->getSubSchema(0), keyA);
  EXPECT_EQ(keyA->getSubSchema(0), keyC);
  delete callback;
  for (KivTupleSchemaI* schema : {outer, a, b, c, d}) delete schema;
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
