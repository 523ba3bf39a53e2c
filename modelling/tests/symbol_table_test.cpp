/*
 * Checks that an environment keeps one symbol per text, so that symbols and interned texts can be
 * compared by pointer. Lookups are tested apart from creation, because finding a name must leave
 * the table unchanged. Other tests cover null and empty texts, the growth and destruction of a
 * separate table, copies into another environment and tables keyed by symbols. The last one uses
 * an allocator without an environment, with which no symbol can be made.
 */
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kiv/env.h"
#include "kiv/symbol_table.h"
#include "modelling_test_support.h"

namespace {

class SymbolTableTest : public ::testing::Test {
protected:
  // The handle does not end its environment by itself, so each test has to do it here.
  void TearDown() override { env.end(); }
  KivEnv env;
  // Initialized from env, so it has to be declared after it.
  KivEnvI* impl = env.getImpl();
};

TEST_F(SymbolTableTest, EqualTextsGiveOneSymbol) {
  KivSymbolTable* table = impl->getSymbolTable();
  ASSERT_NE(table, nullptr);
  // Counts are compared with this starting value, so the test does not depend on what the
  // environment has already entered.
  KivInt entries = table->getEntryCount();
  // An array and a string built at run time have different addresses, so one symbol for both means
  // that the text is compared.
  char first[] = "apple";
  std::string second = std::string("app") + "le";
  KivSymbolI* a = impl->makeSymbol(first);
  KivSymbolI* b = impl->makeSymbol(second.c_str());
  EXPECT_EQ(a, b);
  EXPECT_EQ(table->getEntryCount(), entries + 1);
  // The symbol keeps its own copy of the text.
  EXPECT_NE(a->getText(), first);
  // As long as "apple", so it fits into the array. If the symbol pointed to the caller's buffer,
  // its text would change here.
  std::strcpy(first, "pearl");
  EXPECT_STREQ(a->getText(), "apple");
  EXPECT_EQ(impl->findSymbol("apple"), a);
  EXPECT_EQ(impl->findSymbol("pearl"), nullptr);
}

TEST_F(SymbolTableTest, FindCreatesNothing) {
  KivInt entries = impl->getSymbolTable()->getEntryCount();
  // An unknown text gives null, whereas a null text raises KivUndefinedSymbol, as the next test
  // shows.
  EXPECT_EQ(impl->findSymbol("never made"), nullptr);
  EXPECT_FALSE(impl->symbolTableHas("never made"));
  EXPECT_FALSE(impl->symbolTableHas(nullptr));
  EXPECT_EQ(impl->getSymbolTable()->getEntryCount(), entries);
  impl->makeSymbol("made");
  EXPECT_TRUE(impl->symbolTableHas("made"));
}

TEST_F(SymbolTableTest, NullTextIsAnUndefinedSymbol) {
  try {
    impl->findSymbol(nullptr);
    // Reached just when no exception was raised.
    FAIL();
  } catch (const KivUndefinedSymbol& e) {
    EXPECT_STREQ(e.getMessage(), "Access undefined symbol: ");
  }
  EXPECT_THROW(impl->makeSymbol(nullptr), KivUndefinedSymbol);
  // Unlike makeSymbol, intern passes null through.
  EXPECT_EQ(impl->intern(nullptr), nullptr);
}

TEST(UndefinedSymbolTest, MessageNamesTheSymbol) {
  KivUndefinedSymbol named("xyz");
  EXPECT_STREQ(named.getMessage(), "Access undefined symbol: xyz");
  EXPECT_TRUE(named.ownsMessage());
  KivUndefinedSymbol copy(named);
  EXPECT_STREQ(copy.getMessage(), "Access undefined symbol: xyz");
  // The copy has a buffer of its own, so each exception can release its message independently.
  EXPECT_NE(copy.getMessage(), named.getMessage());
  // A null name is shown as a question mark here, while findSymbol(nullptr) ends its message after
  // the colon.
  KivUndefinedSymbol unnamed(nullptr);
  EXPECT_STREQ(unnamed.getMessage(), "Access undefined symbol: ?");
}

TEST_F(SymbolTableTest, EmptyTextIsASymbol) {
  KivSymbolI* empty = impl->makeSymbol("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->getText(), "");
  EXPECT_EQ(impl->findSymbol(""), empty);
}

TEST_F(SymbolTableTest, InternReturnsTheSymbolText) {
  const char* text = impl->intern("name");
  EXPECT_STREQ(text, "name");
  EXPECT_EQ(impl->intern("name"), text);
  // Interning and making a symbol use the same table, so both give the same pointer, also through
  // the allocator.
  EXPECT_EQ(impl->makeSymbol("name")->getText(), text);
  EXPECT_EQ(impl->getAllocator()->intern("name"), text);
}

// Uses a separate table, so its bucket count can be followed from a known start and its
// destruction measured.
TEST_F(SymbolTableTest, OwnTableGrowsAndDestroysItsSymbols) {
  KivInt before = impl->getMemoryUsage();
  auto* table = new (impl->getAllocator()) KivSymbolTable(impl->getAllocator(), 31);
  // 62 entries are two per bucket for 31 buckets, which does not yet cause growth. The 63rd
  // doubles the buckets to 62.
  for (int i = 0; i < 62; ++i) table->makeSymbol(("s" + std::to_string(i)).c_str());
  EXPECT_EQ(table->getBucketCount(), 31);
  table->makeSymbol("s62");
  EXPECT_EQ(table->getBucketCount(), 62);
  EXPECT_EQ(table->getEntryCount(), 63);
  for (int i = 0; i < 63; ++i) {
    KivSymbolI* symbol = table->findSymbol(("s" + std::to_string(i)).c_str());
    ASSERT_NE(symbol, nullptr);
    // Finding each symbol again after the growth, with the same text pointer, shows that entries
    // were moved and not made anew.
    EXPECT_EQ(symbol->getText(), table->makeSymbol(symbol->getText())->getText());
  }
  // Destroyed outside the environment's end, the table destroys every symbol.
  delete table;
  // The table and its 63 symbols came from this allocator, so the usage returns to the value taken
  // before.
  EXPECT_EQ(impl->getMemoryUsage(), before);
}

TEST_F(SymbolTableTest, SymbolTypeAndCopies) {
  KivSymbolI* symbol = impl->makeSymbol("red");
  EXPECT_TRUE(symbol->isSymbol());
  EXPECT_STREQ(symbol->getClassName(), "KivSymbolI");
  EXPECT_TRUE(symbol->isType(KivQelBaseObjectI::GetTypeInfo()));
  EXPECT_TRUE(symbol->isType(KivRttiEnvObjectI::GetTypeInfo()));
  EXPECT_EQ(symbol->getEnv(), impl);

  KivEnv other;
  KivRttiEnvObjectI* copy = symbol->makeQelClone(other.getImpl());
  ASSERT_NE(copy, nullptr);
  // The clone is the entry in the other environment's table, not a loose object.
  EXPECT_EQ(copy, other.getImpl()->findSymbol("red"));
  EXPECT_NE(copy, symbol);
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  // The fixture ends just its own environment.
  other.end();
}

TEST_F(SymbolTableTest, HandlesAndDisplay) {
  KivSymbol symbol = env.makeSymbol("blue");
  EXPECT_STREQ(symbol.getName(), "blue");
  EXPECT_EQ(symbol, KivSymbol(impl->makeSymbol("blue")));
  std::ostringstream os;
  // An empty handle prints nothing, which leaves the text after the last bar empty.
  os << symbol << "|" << *symbol.getImpl() << "|" << KivSymbol();
  EXPECT_EQ(os.str(), "blue|blue|");

  KivSymbol empty;
  try {
    empty.getName();
    FAIL();
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: accessing KivSymbol through 0 handle");
  }
  EXPECT_THROW(KivEnv(static_cast<KivEnvI*>(nullptr)).makeSymbol("x"), KivEmptyHandleException);

  // Made directly and not through the table, so no table destroys it and the test has to delete
  // it.
  auto* textless = new (impl) KivSymbolI(impl, nullptr);
  std::ostringstream nullText;
  nullText << *textless;
  EXPECT_EQ(nullText.str(), "(null)");
  delete textless;
}

TEST_F(SymbolTableTest, SymbolKeyedTables) {
  KivSymbol2IndexHashTable table(impl, 31);
  KivSymbol a = env.makeSymbol("a");
  KivSymbol b = env.makeSymbol("b");
  table.add(a, 0);
  table.add(b, 1);
  KivInt position = -1;
  // Here 0 means found, with the position written to the second argument; for contains below, 0
  // means absent.
  EXPECT_EQ(table.lookup(env.makeSymbol("b"), position), 0);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(table.contains(env.makeSymbol("c")), 0);
}

TEST(SymbolTableAllocatorTest, SymbolsNeedAnEnvironmentAllocator) {
  // Declared outside the block, so that the table is destroyed before the allocator's counts are
  // read.
  CountingAllocator alloc;
  {
    KivSymbolTable table(&alloc, 31);
    EXPECT_THROW(table.makeSymbol("x"), KivEnv::IncompatibleMemoryManagerException);
    EXPECT_EQ(table.findSymbol("x"), nullptr);
    EXPECT_EQ(table.getEntryCount(), 0);
  }
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);
}

}  // namespace
