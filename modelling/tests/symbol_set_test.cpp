/*
 * Checks symbol sets through their handles: equal names are kept once, positions close up after a
 * removal, and sorted sets order by text. The tests compare printed text, which shows content and
 * order together. Set-level operations, the errors of null handles and the refusal to change a
 * referenced set come next, and a walk with the iterator ends the file.
 */
#include "kiv/symbol_set.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "collection_test_support.h"
#include "kiv/ordered_set.h"
#include "kiv/sorted_set.h"

namespace {

class SymbolSetTest : public CollectionTest {
protected:
  // Takes the base handle so that one helper serves both handle classes; display is dispatched on
  // the handle's real class.
  std::string shown(const KivHandleSet<KivSymbol, KivSymbolI>& set) {
    std::ostringstream os;
    set.display(os);
    return os.str();
  }
  // Goes through the stream operator, which has to agree with display.
  std::string printed(const KivSymbolSet& set) {
    std::ostringstream os;
    os << set;
    return os.str();
  }
  KivAny sym(const char* text) { return envI()->makeSymbol(text); }
};

// The array holds a, b, a; the second a is dropped and the first one keeps its place.
TEST_F(SymbolSetTest, MadeFromAnArrayHoldsEachSymbolOnce) {
  KivAnyArray symbols(env, 0);
  for (const char* t : {"a", "b", "a"}) symbols.add(sym(t));
  KivSymbolSet set(env, symbols, true);
  EXPECT_EQ(set.getSize(), 2);
  EXPECT_EQ(printed(set), "[a, b]");
  EXPECT_EQ(shown(static_cast<const KivHandleSet<KivSymbol, KivSymbolI>&>(set)), "[a, b]");
  // The same set behind the base handle prints in another format, so the format belongs to the
  // handle and not to the set.
  KivHandleSet<KivSymbol, KivSymbolI> plain(set.getImpl());
  EXPECT_EQ(shown(plain), "[ a b ]");
  EXPECT_TRUE(set.getImpl()->isSymbolSet());
  EXPECT_EQ(set.getImpl()->getDataType(), KivDataTypeSymbolSet);
  symbols.end();
  KivSymbolSet empty(env, false);
  EXPECT_EQ(printed(empty), "[]");
}

// Names given as text are turned into symbols, which makes their effect on the environment's
// symbol table visible.
TEST_F(SymbolSetTest, NamesAndTheSymbolTable) {
  KivSymbolSet set(env, true);
  set.add("x");
  set.add("y");
  set.add("x");
  EXPECT_EQ(set.getSize(), 2);
  EXPECT_TRUE(set.contains("y"));
  EXPECT_TRUE(set.contains(KivSymbol(envI()->makeSymbol("x"))));
  // An unknown name is not entered by contains, but is by remove.
  EXPECT_FALSE(set.contains("never-seen"));
  EXPECT_FALSE(envI()->symbolTableHas("never-seen"));
  set.remove("also-unseen");
  EXPECT_TRUE(envI()->symbolTableHas("also-unseen"));
  EXPECT_EQ(set.getSize(), 2);

  set.add("z");
  // Positions close up: x, y, z become y, z, so y moves from 1 to 0 and z from 2 to 1.
  set.remove("x");
  EXPECT_EQ(printed(set), "[y, z]");
  EXPECT_EQ(set.getIndex(sym("y")), 0);
  EXPECT_EQ(set.getIndex(sym("z")), 1);
}

TEST_F(SymbolSetTest, SortKindsAndCopies) {
  // The cast to a 32-bit integer selects the constructor that takes a sort kind instead of the one
  // that takes a bool. Here 11 sorts ascending, 12 and 0 descending, and 10 keeps insertion order.
  KivSymbolSet asc(env, std::int32_t(11));
  KivSymbolSet desc(env, std::int32_t(12));
  KivSymbolSet other(env, std::int32_t(0));
  KivSymbolSet plain(env, std::int32_t(10));
  EXPECT_TRUE(asc.getImpl()->isAscSorted());
  EXPECT_TRUE(desc.getImpl()->isDescSorted());
  EXPECT_TRUE(other.getImpl()->isDescSorted());
  EXPECT_TRUE(plain.isPlain());
  for (const char* t : {"m", "c", "x"}) {
    asc.add(t);
    desc.add(t);
    plain.add(t);
  }
  EXPECT_EQ(printed(asc), "[c, m, x]");
  EXPECT_EQ(printed(desc), "[x, m, c]");
  EXPECT_EQ(printed(plain), "[m, c, x]");

  // The copy takes over the order c, m, x but not the sorting, so a later "a" goes to the end.
  KivSymbolSet copy(env, asc);
  EXPECT_TRUE(copy.isPlain());
  EXPECT_EQ(printed(copy), "[c, m, x]");
  copy.add("a");
  EXPECT_EQ(printed(copy), "[c, m, x, a]");

  KivSymbolSet difference(plain, KivSymbolSet(env, asc));
  EXPECT_EQ(difference.getSize(), 0);
  desc.remove("m");
  // Elements of the first set that are not in the second: m, c, x without x, c leaves m.
  KivSymbolSet rest(plain, desc);
  EXPECT_EQ(printed(rest), "[m]");
  EXPECT_THROW_TEXT(KivSymbolSet(plain, KivSymbolSet()), KivEmptyHandleException, "Using empty KivSymbolSet handle.");
}

TEST_F(SymbolSetTest, SetLevelOperations) {
  KivSymbolSet a(env, true);
  KivSymbolSet b(env, true);
  for (const char* t : {"p", "q"}) a.add(t);
  for (const char* t : {"r", "q", "s"}) b.add(t);
  a.add(b);
  EXPECT_EQ(printed(a), "[p, q, r, s]");
  KivSymbolSet c(env, true);
  for (const char* t : {"s", "p"}) c.add(t);
  // Keeps the order of the set being changed, so p comes before s although c holds s first.
  a.intersect(c);
  EXPECT_EQ(printed(a), "[p, s]");

  KivSymbolSet sorted(env, std::int32_t(11));
  sorted.add("k");
  // The elements of b arrive as r, q, s and are placed by text, not appended.
  sorted.add(b);
  EXPECT_EQ(printed(sorted), "[k, q, r, s]");
}

// Each overload checks the handle itself, so the message for a text differs from that for a symbol
// or a set.
TEST_F(SymbolSetTest, EmptyHandlesAndImmutableSets) {
  KivSymbolSet none;
  EXPECT_THROW_TEXT(none.add("a"), KivEmptyHandleException, "KivSymbolSet: Using empty handle");
  EXPECT_THROW_TEXT(none.contains("a"), KivEmptyHandleException, "KivSymbolSet: Using empty handle");
  EXPECT_THROW_TEXT(none.remove("a"), KivEmptyHandleException, "KivSymbolSet: Using empty handle");
  EXPECT_THROW_TEXT(none.contains(KivSymbol()), KivEmptyHandleException, "Using empty KivSet handle.");
  EXPECT_THROW_TEXT(none.add(KivSymbolSet(env, true)), KivEmptyHandleException, "Using empty KivSet handle.");
  std::ostringstream os;
  EXPECT_THROW_TEXT(none.display(os), KivEmptyHandleException, "Using empty KivSet handle.");

  KivSymbolSet set(env, true);
  set.add("a");
  KivSymbolSet holder(env, true);
  // Being referenced by another collection makes the set immutable until the reference is cleared
  // at the end of this part.
  set.getImpl()->setReferencedBy(holder.getImpl());
  EXPECT_THROW(set.add("b"), KivDataCollection::ImmutableException);
  EXPECT_THROW(set.remove("a"), KivDataCollection::ImmutableException);
  EXPECT_EQ(set.getSize(), 1);
  set.getImpl()->setReferencedBy(nullptr);

  auto* raw = new (envI()) KivAnySetI(envI(), false);
  // The set accepts a null element; the error comes when display needs its text.
  raw->add(nullptr);
  KivSymbolSet broken(raw);
  EXPECT_THROW_TEXT(broken.display(os), KivWrongUsage, "ASSERT FAILED: accessing KivSymbol through 0 handle");
}

TEST_F(SymbolSetTest, IteratorWalksInPositionOrder) {
  // Descending by text, so b, c, a are visited as c, b, a.
  KivSymbolSet set(env, std::int32_t(12));
  for (const char* t : {"b", "c", "a"}) set.add(t);
  std::string walked;
  KivSymbolSet::Iterator it(set);
  for (; it.ok(); it.next()) walked += static_cast<KivSymbolI*>(it.getCurrent())->getText();
  EXPECT_EQ(walked, "cba");
}

}  // namespace
