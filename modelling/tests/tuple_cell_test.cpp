/*
 * Tests tuple cells from the single value up to the hash index built on them. Cells convert
 * between integer and float, cell arrays compare and are adapted to the columns of a collection,
 * and path buffers collect values by path and turn them into cells in column order. The later
 * tests cover the functions that hash and compare key cells, how they are chosen from the column
 * kinds, and the table that refuses duplicate keys. Equality and hash have to agree: cells that
 * compare equal must reach the same bucket.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_cell_hash.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "tuple_test_support.h"

namespace {

using TupleCellTest = TupleTest;

// Turns an object into the untyped pointer that cells() stores as an object cell.
void* obj(KivRtti* object) { return static_cast<void*>(object); }

TEST_F(TupleCellTest, CellConversions) {
  EXPECT_EQ(KivTupleCell::makeNum(4.0).getIntValue(), 4);
  EXPECT_EQ(KivTupleCell::makeInt(-3).getIntValue(), -3);
  EXPECT_EQ(KivTupleCell::makeInt(5).getNumValue(), 5.0);
  // Three ways to fail: a fraction, a whole number that is too large (9007199254740992 is 2 to the
  // 53rd, where doubles stop telling neighbouring integers apart), and a value that is no number.
  for (double bad : {4.5, 9007199254740992.0, std::nan("")})
    EXPECT_RAISES(KivTupleCell::makeNum(bad).getIntValue(), KivWrongUsage,
                  "KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
  EXPECT_RAISES(KivTupleCell::makeAny(sym("a")).getIntValue(), KivWrongUsage,
                "KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
  EXPECT_RAISES(KivTupleCell::makeAny(sym("a")).getNumValue(), KivWrongUsage,
                "KivTuplePath::KivTupleCell::getNumValue() type not num nor int");
}

TEST_F(TupleCellTest, ArraysPrintCompareAndSlice) {
  KivTupleCellArrayI* a = cells({3, 2.5, "x"});
  EXPECT_EQ(shown(*a), "{int:3 num:2.5 any:x }\n");
  auto* set = new (envI()) KivIntSetI(envI(), false);
  set->add(1);
  set->add(2);
  KivTupleCellArrayI* withSet = cells({obj(set)});
  EXPECT_EQ(shown(*withSet), "{any:{ 1, 2 } }\n");
  KivTupleCellArrayI* odd = cells({1});
  (*odd)[0].kind = 3;
  // A cell kind that the printout does not know, here 3, prints as unknown instead of having its
  // value read.
  EXPECT_EQ(shown(*odd), "{unknown...}\n");

  KivTupleCellArrayI* zero = cells({0.0});
  KivTupleCellArrayI* minusZero = cells({-0.0});
  // Floats compare by value and not by bits, so 0.0 equals -0.0.
  EXPECT_TRUE(zero->isEqual(*minusZero));
  KivTupleCellArrayI* nan1 = cells({std::nan("")});
  KivTupleCellArrayI* nan2 = cells({std::nan("")});
  // NaN is unequal to NaN even with the same bits, but an array compared with itself is equal.
  EXPECT_FALSE(nan1->isEqual(*nan2));
  EXPECT_TRUE(nan1->isEqual(*nan1));
  // Symbols of another environment are compared by text.
  KivEnv other;
  KivTupleCellArrayI* foreign = cells({3, 2.5, static_cast<void*>(other.getImpl()->makeSymbol("x"))});
  EXPECT_TRUE(a->isEqual(*foreign));
  // Collections are compared by content.
  auto* same = new (envI()) KivIntSetI(envI(), false);
  same->add(1);
  same->add(2);
  KivTupleCellArrayI* withSame = cells({obj(same)});
  EXPECT_TRUE(withSet->isEqual(*withSame));
  // The cell holds a reference to the set, so a later change of the set changes the result of the
  // comparison.
  same->add(3);
  EXPECT_FALSE(withSet->isEqual(*withSame));
  // The other array must be at least as long.
  KivTupleCellArrayI* shorter = cells({3});
  // The first cells are both 3, so the comparison goes on to the second cell, which the shorter
  // array does not have.
  EXPECT_RAISES(a->isEqual(*shorter), KivWrongUsage,
                "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size "
                "of array");

  KivTupleCellArrayI* target = cells({});
  // Start 1 and count 2 take the last two cells of a, and the empty target grows to fit.
  KivTupleCellArray::copySlice(*a, target, 1, 2);
  EXPECT_EQ(shown(*target), "{num:2.5 any:x }\n");
  // Start 2 and count 2 would reach index 3 of a three-cell array. The call raises and leaves the
  // target at its two cells.
  EXPECT_THROW(KivTupleCellArray::copySlice(*a, target, 2, 2), KivWrongUsage);
  EXPECT_EQ(target->getSize(), 2);
  target->resize(3);
  // Cells gained by resizing have kind 0.
  EXPECT_EQ((*target)[2].kind, 0);
  target->add(KivTupleCell::makeInt(8));
  target->append(*odd);
  // Three cells after the resize, one added and one appended make five.
  EXPECT_EQ(target->getSize(), 5);
  EXPECT_RAISES((*target)[-1], KivWrongUsage, "ASSERT FAILED: Index out of bounds operation: negative index");
  for (KivTupleCellArrayI* c : {a, withSet, odd, zero, minusZero, nan1, nan2, foreign, withSame, target, shorter})
    delete c;
  // Deleting the arrays does not delete the sets their cells refer to, so the test does that
  // itself.
  delete set;
  delete same;
  other.end();
}

TEST_F(TupleCellTest, AdaptingCellsToACollection) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("i");
  schema->addNumColumn("f");
  schema->addSymbolColumn("s");
  schema->setKeyProperty("f");
  schema->setKeyProperty("s");
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  KivEnv other;
  KivSymbolI* foreign = other.getImpl()->makeSymbol("z");
  KivTupleCellArrayI* c = cells({2.7, 5, static_cast<void*>(foreign)});
  // The cells are brought to the column kinds: 2.7 is cut to the integer 2, and 5 becomes a float.
  // The symbol prints the same but is replaced by this environment's own z, as the next check
  // shows.
  set->adaptCells(c, nullptr);
  EXPECT_EQ(shown(*c), "{int:2 num:5 any:z }\n");
  EXPECT_EQ((*c)[2].getObject(), sym("z"));
  (*c)[0] = KivTupleCell::makeNum(-2.7);
  // Conversion cuts toward zero: -2.7 gives -2, where rounding down would give -3.
  set->adaptCells(c, nullptr);
  EXPECT_EQ((*c)[0].value, -2);
  // Cells declared to follow the collection's own schema are left alone.
  (*c)[0] = KivTupleCell::makeNum(1.5);
  set->adaptCells(c, schema);
  EXPECT_TRUE((*c)[0].isNum());
  // Key cells are adapted by their key positions (f, s).
  KivTupleCellArrayI* key = cells({4, static_cast<void*>(foreign)});
  // Two cells match the number of keys and not the three columns, so the 4 is adapted to f and
  // becomes a float. Taken by plain position it would belong to the integer column i.
  set->adaptCells(key, nullptr);
  EXPECT_EQ(shown(*key), "{num:4 any:z }\n");
  EXPECT_EQ((*key)[1].getObject(), sym("z"));
  // Another width changes nothing.
  KivTupleCellArrayI* odd = cells({1.5});
  // One cell fits neither the three columns nor the two keys, so 1.5 stays a float.
  set->adaptCells(odd, nullptr);
  EXPECT_TRUE((*odd)[0].isNum());
  // Re-interning symbols in another environment.
  KivTupleCellArrayI* mine = cells({1, 2.0, "q"});
  set->adaptSymbolCells(mine, other.getImpl());
  EXPECT_EQ((*mine)[2].getObject(), other.getImpl()->makeSymbol("q"));
  for (KivTupleCellArrayI* x : {c, key, odd, mine}) delete x;
  delete set;
  other.end();
}

TEST_F(TupleCellTest, PathBufferFindsSetsAndMerges) {
  KivTuplePathBufferI buffer(envI());
  KivIntArray positions(env, 0);
  // The path has two steps, column 2 and then position 0 inside it.
  positions.add(2);
  positions.add(0);
  buffer.setIntValue(positions, false, 7);  // a copy is stored: the array stays the caller's
  EXPECT_FALSE(positions.isEmpty());
  KivIntArray same(env, 0);
  same.add(2);
  same.add(0);
  // Paths are found by their steps: same is a different array with equal content.
  ASSERT_NE(buffer.find(same), nullptr);
  EXPECT_EQ(buffer.find(same)->getCell().value, 7);
  // The stored path starts with 2 but goes deeper, so it does not count as column 2 itself.
  EXPECT_EQ(buffer.findColumn(2), nullptr);
  buffer.setNumValue(same, true, 1.5);  // existing path: the owned array is released
  EXPECT_TRUE(same.isEmpty());
  EXPECT_EQ(buffer.getSize(), 1);
  EXPECT_EQ(buffer.getPath(0)->getCell().getNum(), 1.5);
  buffer.setAnyValue(1, sym("a"));
  EXPECT_NE(buffer.findColumn(1), nullptr);
  // A path of several steps prints a dot after each step, a single column prints its bare number.
  EXPECT_EQ(shown(buffer), "column(2.0.) = 1.5  And column(1) = a ");

  KivTuplePathBufferI other(envI());
  other.setIntValue(0, 3);
  other.setIntValue(2, 4);
  // A column of 1 is put in front of the merged paths: 0 and 2 arrive as 1.0 and 1.2. Both are
  // new, so the size goes from 2 to 4.
  buffer.merge(other, 1);
  ASSERT_EQ(buffer.getSize(), 4);
  std::ostringstream os;
  buffer.display(os);
  EXPECT_EQ(os.str(), "column(2.0.) = 1.5  And column(1) = a  And column(1.0.) = 3  And column(1.2.) = 4 ");
  buffer.merge(other, -1);  // by path: new paths 0 and 2
  EXPECT_EQ(buffer.getSize(), 6);
  other.setIntValue(0, 9);
  buffer.merge(other, -1);  // the same paths take the new value
  EXPECT_EQ(buffer.getSize(), 6);
  EXPECT_EQ(buffer.findColumn(0)->getCell().value, 9);
  buffer.clear();
  EXPECT_EQ(buffer.getSize(), 0);
  EXPECT_EQ(buffer.isSorted(), 0);
  positions.end();
  EXPECT_RAISES(KivTuplePath(envI(), KivIntArray(), KivInt(1)), KivEmptyHandleException, "KivTuplePath: path is empty");
}

TEST_F(TupleCellTest, PathBufferOrdersByFlatColumn) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  for (const char* name : {"a", "b", "c", "d"}) schema->addIntColumn(name);
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  KivTuplePathBufferI buffer(envI());
  // The columns go in as 3, 1, 2, so sorting has something to change. With simple integer columns
  // the flat position is the column number.
  buffer.setIntValue(3, 30);
  buffer.setIntValue(1, 10);
  buffer.setIntValue(2, 20);
  buffer.sortByColumn(set);
  EXPECT_EQ(buffer.isSorted(), 1);
  EXPECT_EQ(shown(buffer), "column(1) = 10  And column(2) = 20  And column(3) = 30 ");
  buffer.setIntValue(0, 0);
  // Column 0 was added behind the sorted entries, so the mark is cleared before the cells are
  // made; they must come out in column order again.
  buffer.setSorted(0);
  KivTupleCellArrayI* made = buffer.makeCells(set);
  EXPECT_EQ(shown(*made), "{int:0 int:10 int:20 int:30 }\n");
  delete made;
  // Paths that share a flat position are all kept.
  KivTuplePathBufferI twice(envI());
  // Each array has one step, given by the last argument. Adding a path this way does not look for
  // an existing one, so column 2 occurs twice, and the sort keeps the two in the order they were
  // added: 1 before 3.
  twice.addIntPath(KivIntArray(env, 1, 2), 1);
  twice.addIntPath(KivIntArray(env, 1, 0), 2);
  twice.addIntPath(KivIntArray(env, 1, 2), 3);
  twice.sortByColumn(set);
  EXPECT_EQ(shown(twice), "column(0) = 2  And column(2) = 1  And column(2) = 3 ");
  delete set;
}

// ---- hash and equality functions -------------------------------------------------------------------

TEST_F(TupleCellTest, HashFunctions) {
  KivTupleCellArrayI* ints = cells({1, 2, 3});
  // Each absolute value added to the mixed hash of the cells before it, the whole mixed once more
  // (the value computed apart from the code).
  EXPECT_EQ(KivHashIntCells(ints, 31), 23);
  // A grid of small integer pairs spreads over the buckets (the plain shift-and-fold word 16 p + m
  // put 40,000 pairs into fewer than 3,400 buckets).
  {
    std::set<KivInt> buckets;
    for (int p = 1; p <= 200; ++p)
      for (int m = 1; m <= 200; ++m) {
        KivTupleCellArrayI* pair = cells({p, m});
        buckets.insert(KivHashIntCells(pair, 40009));
        delete pair;
      }
    // There are 40,000 pairs for 40009 buckets. A perfectly random spread would fill about 25,300
    // of them, so the bound of 20,000 leaves some room but rejects clustering.
    EXPECT_GT(buckets.size(), 20000u);
  }
  KivTupleCellArrayI* minus = cells({-5});
  KivTupleCellArrayI* plus = cells({5});
  // The hash uses absolute values, so -5 and 5 share a bucket, and the equality function has to
  // tell them apart.
  EXPECT_EQ(KivHashIntCells(minus, 31), KivHashIntCells(plus, 31));
  EXPECT_FALSE(KivEqualCellWords(minus, plus));
  KivTupleCellArrayI* a = cells({2.9});
  KivTupleCellArrayI* b = cells({2.1});
  // The two numbers have the same whole part, and the comparison must not stop there.
  EXPECT_FALSE(KivEqualNumCells(a, b));
  // Numbers that differ only in their fraction spread over the buckets (one bucket for all of them
  // would make every insertion into a key index compare with all earlier keys); 0.0 and -0.0,
  // which are equal, share their bucket.
  for (auto hash : {&KivHashNumCells, &KivHashNumCell, &KivHashPlainCellsXor}) {
    // The last function hashes keys of mixed kinds, so it is given a symbol cell beside the float.
    const bool mixed = hash == &KivHashPlainCellsXor;
    std::set<KivInt> buckets;
    // The values differ by steps of one ten-millionth. A random spread of 100 values over 1021
    // buckets would fill about 95, so more than 50 is a loose bound.
    for (int i = 0; i < 100; ++i)
      buckets.insert(hash(mixed ? cells({1.0 + i / 1e7, "s"}) : cells({1.0 + i / 1e7}), 1021));
    EXPECT_GT(buckets.size(), 50u);
    EXPECT_EQ(hash(mixed ? cells({0.0, "s"}) : cells({0.0}), 1021),
              hash(mixed ? cells({-0.0, "s"}) : cells({-0.0}), 1021));
  }
  KivTupleCellArrayI* n1 = cells({std::nan("")});
  KivTupleCellArrayI* n2 = cells({std::nan("")});
  EXPECT_FALSE(KivEqualNumCells(n1, n2));
  KivTupleCellArrayI* z1 = cells({0.0});
  KivTupleCellArrayI* z2 = cells({-0.0});
  EXPECT_TRUE(KivEqualNumCells(z1, z2));
  // Collection cells hash to the same bucket whatever their content.
  auto* s1 = new (envI()) KivIntSetI(envI(), false);
  s1->add(1);
  auto* s2 = new (envI()) KivIntSetI(envI(), false);
  s2->add(2);
  KivTupleCellArrayI* c1 = cells({"k", obj(s1)});
  KivTupleCellArrayI* c2 = cells({"k", obj(s2)});
  // The sets hold 1 and 2, so only the equality function can separate these keys. A set may change
  // while it is in a key, and its content therefore has no part in the hash.
  EXPECT_EQ(KivHashCollectionCells(c1, 31), KivHashCollectionCells(c2, 31));
  EXPECT_FALSE(KivEqualCollectionCells(c1, c2));
  // Now both sets hold just 1. They are still two objects, so equality here must come from
  // content.
  s2->remove(2);
  s2->add(1);
  EXPECT_TRUE(KivEqualCollectionCells(c1, c2));
  // Every hash answers a bucket inside the table.
  KivTupleCellArrayI* mixed = cells({-7, 2.5, "s", obj(s1)});
  for (auto hash : {&KivHashMixedCellsSum, &KivHashMixedCellsXor, &KivHashPlainCellsSum, &KivHashPlainCellsXor,
                    &KivHashAnyCells, &KivHashCollectionCells})
    for (KivInt n : {1, 31, 62, 1000}) {
      // The counts include 1, where 0 is the sole valid bucket, and the negative cell -7 checks
      // that no negative bucket comes out.
      KivInt h = hash(mixed, n);
      EXPECT_GE(h, 0);
      EXPECT_LT(h, n);
    }
  // Null-safe equalities.
  for (auto equal : {&KivEqualCellWords, &KivEqualFirstCellWord, &KivEqualTwoCellWords, &KivEqualNumCells,
                     &KivEqualFirstNumCell, &KivEqualTwoNumCells, &KivEqualCollectionCells}) {
    EXPECT_FALSE(equal(nullptr, ints));
    EXPECT_FALSE(equal(ints, nullptr));
    EXPECT_TRUE(equal(ints, ints));
  }
  // The cell 2.5 is not whole, so the integer hash cannot read it and raises.
  EXPECT_RAISES(KivHashIntCells(mixed, 31), KivWrongUsage,
                "KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
  // The second cells are looked for only when the first ones are equal.
  KivTupleCellArrayI* one = cells({1});
  // The first cells are 1 and -5, so the missing second cell of minus is never read. In the next
  // check the first cells are both 1, and reading the second one raises.
  EXPECT_FALSE(KivEqualTwoCellWords(ints, minus));
  EXPECT_THROW(KivEqualTwoCellWords(ints, one), KivWrongUsage);
  delete one;
  for (KivTupleCellArrayI* c : {ints, minus, plus, a, b, n1, n2, z1, z2, c1, c2, mixed}) delete c;
  delete s1;
  delete s2;
}

TEST_F(TupleCellTest, FunctionChoiceByColumnKinds) {
  struct Case {
    std::vector<int> classes;
    KivCellHashFunction hash;
    KivCellEqualFunction equal;
  };
  const int I = KivCellColumnIntClass, N = KivCellColumnNumClass, O = KivCellColumnObjectClass,
            C = KivCellColumnCollectionClass;
  // Keys of one kind get functions for one, two or more cells. In the mixed cases a key with both
  // integers and floats takes a Sum hash and the others a Xor hash; a collection column calls for
  // the comparison by content.
  std::vector<Case> cases = {
      {{I, I, I}, &KivHashIntCells, &KivEqualCellWords},
      {{I, I}, &KivHashIntCells, &KivEqualTwoCellWords},
      {{I}, &KivHashIntCell, &KivEqualFirstCellWord},
      {{N, N, N}, &KivHashNumCells, &KivEqualNumCells},
      {{N, N}, &KivHashNumCells, &KivEqualTwoNumCells},
      {{N}, &KivHashNumCell, &KivEqualFirstNumCell},
      {{O, C}, &KivHashCollectionCells, &KivEqualCollectionCells},
      {{O, O}, &KivHashAnyCells, &KivEqualCellWords},
      {{O}, &KivHashAnyCell, &KivEqualFirstCellWord},
      {{I, N, C}, &KivHashMixedCellsSum, &KivEqualCellArrays},
      {{I, C}, &KivHashMixedCellsXor, &KivEqualCellArrays},
      {{I, N, O}, &KivHashPlainCellsSum, &KivEqualPlainCells},
      {{N, O}, &KivHashPlainCellsXor, &KivEqualPlainCells},
  };
  for (const Case& c : cases) {
    // Both pointers start as null for each case, so a choice left unset cannot pass with the
    // functions of the case before.
    KivCellHashFunction hash = nullptr;
    KivCellEqualFunction equal = nullptr;
    KivChooseCellHashFunctions(c.classes.data(), static_cast<KivInt>(c.classes.size()), hash, equal);
    EXPECT_EQ(hash, c.hash);
    EXPECT_EQ(equal, c.equal);
  }
  // A column of the remaining class has no hash function, so the choice raises instead of
  // returning one.
  int one[] = {KivCellColumnOtherClass};
  KivCellHashFunction hash;
  KivCellEqualFunction equal;
  EXPECT_RAISES(KivChooseCellHashFunctions(one, 1, hash, equal), KivWrongUsage, "PB IN Hash init");
}

// The hash functions that reduce a word of the cells alone give their buckets through their word
// and reduction (a key index keeps the words with its entries); those that mix the bucket count
// into the hash have no word.
TEST_F(TupleCellTest, HashWordsReduceToTheBucketsOfTheirFunctions) {
  // The largest integer and its negative are among the keys, to take the words to the edge of
  // their range.
  const KivInt big = std::numeric_limits<KivInt>::max();
  struct Case {
    KivCellHashFunction hash;
    std::vector<KivTupleCellArrayI*> keys;
  };
  const std::vector<Case> cases = {
      {&KivHashIntCells, {cells({1, 2}), cells({-5, 7, 9}), cells({big, -big})}},
      {&KivHashIntCell, {cells({1}), cells({-5}), cells({big})}},
      {&KivHashNumCells, {cells({2.5, -0.0}), cells({1e300, -1e-300, 3.0})}},
      {&KivHashNumCell, {cells({2.5}), cells({-0.0}), cells({-1e300})}},
      {&KivHashAnyCell, {cells({"s"}), cells({"t"})}},
      {&KivHashMixedCellsSum, {cells({1, 2.5, "s"}), cells({-3, -2.5, "t"})}},
      {&KivHashPlainCellsSum, {cells({1, 2.5, "s"}), cells({big, 0.0, "u"})}},
  };
  for (const Case& c : cases) {
    KivCellWordFunction word = nullptr;
    KivWordReduction reduction = nullptr;
    KivCellHashWords(c.hash, word, reduction);
    ASSERT_NE(word, nullptr);
    ASSERT_NE(reduction, nullptr);
    for (KivTupleCellArrayI* key : c.keys) {
      // The bucket count comes in after the word is computed, so one word must serve for every
      // table size. That is what allows a growing index to spread its entries again without
      // hashing the keys anew.
      for (KivInt n : {1, 2, 7, 31, 1021, 40009}) EXPECT_EQ(reduction(word(key), n), c.hash(key, n));
      delete key;
    }
  }
  for (KivCellHashFunction mixing :
       {&KivHashAnyCells, &KivHashCollectionCells, &KivHashMixedCellsXor, &KivHashPlainCellsXor}) {
    // The pointers start with real functions, so the null results show that they are written and
    // not merely left alone.
    KivCellWordFunction word = &KivWordIntCells;
    KivWordReduction reduction = &KivReduceWordSigned;
    KivCellHashWords(mixing, word, reduction);
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(reduction, nullptr);
  }
}

// ---- unique insertion --------------------------------------------------------------------------------

KivInt badHash(KivInt, KivInt n) { return n; }
// One below the valid range, while badHash answers one above it: for n buckets the valid indexes
// are 0 to n - 1.
KivInt tupleCellNegativeHash(KivInt, KivInt) { return -1; }

TEST_F(TupleCellTest, UniqueInsertion) {
  KivIntegerHashTable<KivInt> table(env, 31);
  // The result is 0 for a new key and 2 for one already present. In the second case the old value
  // stays, so the lookup finds 50 and not 51.
  EXPECT_EQ(table.addUnique(5, 50), 0);
  EXPECT_EQ(table.addUnique(5, 51), 2);
  KivInt value = 0;
  table.lookup(5, value);
  EXPECT_EQ(value, 50);
  // The 61 keys from 100 to 160 join the key 5 and make 62 entries, twice the 31 buckets. The
  // table does not grow at that point; the next new key doubles it to 62 buckets.
  for (KivInt k = 100; k < 161; ++k) table.addUnique(k, k);
  EXPECT_EQ(table.getEntryCount(), 62);
  EXPECT_EQ(table.getBucketCount(), 31);
  table.addUnique(1000, 1);
  EXPECT_EQ(table.getBucketCount(), 62);
  // Clearing releases the buckets but keeps their number, so the next insertion starts again with
  // 62 and not with 31.
  table.clear();
  EXPECT_FALSE(table.hasBuckets());
  EXPECT_EQ(table.addUnique(7, 7), 0);
  EXPECT_EQ(table.getBucketCount(), 62);

  for (auto hash : {&badHash, &tupleCellNegativeHash}) {
    KivEnvHashTable<KivInt, KivInt> bad(env, 31, hash, &KivEqualKeys);
    EXPECT_RAISES(bad.addUnique(1, 1), KivWrongUsage, "Hash function returned bad index");
    // The bad bucket is noticed before the entry is counted, so the failed insertion leaves the
    // table empty.
    EXPECT_EQ(bad.getEntryCount(), 0);
  }
}

}  // namespace
