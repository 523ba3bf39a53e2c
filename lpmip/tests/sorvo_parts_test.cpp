// Parts of the solver binding: index sets, buffers, callback tables, the change cache, the
// extractor manager and the row and column operations of the solver object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// ---- index sets and buffers ----------------------------------------------------------------------

TEST(SorvoIndexSetTest, SlotsFollowTheirPositionsAndFreedSlotsAreReused) {
  KivSorvoIndexSet set;
  int* slots[5];
  // A slot is a pointer to an int holding the current position. Callers keep the pointer, and the
  // set rewrites the int when positions shift.
  for (int i = 0; i < 5; ++i) slots[i] = set.add(nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*slots[i], i);
  // Slots behind the removed position move down by one, so slot 2 now reads 1 and slot 4 reads 3.
  // The pointers themselves stay valid.
  set.removeAt(1);
  EXPECT_EQ(set.getCount(), 4);
  EXPECT_EQ(*slots[0], 0);
  EXPECT_EQ(*slots[2], 1);
  EXPECT_EQ(*slots[3], 2);
  EXPECT_EQ(*slots[4], 3);
  // The slot freed by the removal is handed out again, now for the end position 4. A pointer kept
  // to a removed slot would thus read another entry's position.
  int* again = set.add(nullptr);
  EXPECT_EQ(again, slots[1]);
  EXPECT_EQ(*again, 4);
}

TEST(SorvoIndexSetTest, RemovingSeveralKeepsTheSurvivorsInOrder) {
  KivSorvoIndexSet set;
  KivSorvoBuffer<int*> slots;
  for (int i = 0; i < 300; ++i)
    slots.append(set.add(reinterpret_cast<KivExtractableI*>(static_cast<std::intptr_t>(8 * (i + 1)))));
  KivSorvoBuffer<int*> removed;
  // This takes the positions 0, 3, up to 297, which is 100 of 300. Removal goes by slot pointer,
  // so the caller need not adjust positions for those already removed.
  for (int i = 0; i < 300; i += 3) removed.append(slots[i]);
  set.removeMany(removed);
  EXPECT_EQ(set.getCount(), 200);
  // Survivors close up without changing order: slot 1 gets position 0, slot 2 gets 1, slot 4 gets
  // 2. The owner stored at a position must move along with its slot.
  int expected = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) continue;
    EXPECT_EQ(*slots[i], expected);
    EXPECT_EQ(set.getExtractable(expected),
              reinterpret_cast<KivExtractableI*>(static_cast<std::intptr_t>(8 * (i + 1))));
    ++expected;
  }
  set.clear();
  EXPECT_EQ(set.getCount(), 0);
  EXPECT_EQ(*set.add(nullptr), 0);
}

// The extractables of the positions read back as added and as set, before the first removal
// (blocks of evenly spaced extractables kept as a spacing, the others as lists) and after it, for
// sequences of addresses with every kind of spacing and with breaks anywhere in a block.
TEST(SorvoIndexSetTest, ExtractablesReadBackWhateverTheirSpacing) {
  // The addresses are made up and must not be followed; the set is asked to store and compare them
  // and nothing else.
  auto at = [](std::intptr_t address) { return reinterpret_cast<KivExtractableI*>(address); };
  std::mt19937 gen(5);
  const struct {
    const char* name;
    // The function maps a position to an address. The scattered case ignores the position and
    // draws a new number at each call, so a test must record the address it added and cannot ask
    // for it again.
    std::function<std::intptr_t(int)> address;
  } cases[] = {
      {"evenly spaced", [](int k) { return std::intptr_t{4096} + 48 * k; }},
      {"descending", [](int k) { return (std::intptr_t{1} << 30) - 8 * k; }},
      {"all the same", [](int) { return std::intptr_t{64}; }},
      {"all null", [](int) { return std::intptr_t{0}; }},
      {"null every 100th", [](int k) { return k % 100 == 0 ? 0 : std::intptr_t{4096} + 48 * k; }},
      {"second of a block off", [](int k) { return std::intptr_t{4096} + 48 * k + (k % 128 == 1 ? 8 : 0); }},
      {"last of a block off", [](int k) { return std::intptr_t{4096} + 48 * k + (k % 128 == 127 ? 8 : 0); }},
      {"spacing changes at 1000", [](int k) { return std::intptr_t{4096} + (k < 1000 ? 48 * k : 64 * k); }},
      {"scattered", [&gen](int) { return static_cast<std::intptr_t>(gen() % 100000) * 8; }},
  };
  for (const auto& c : cases) {
    // The small counts cover sets too short to show a spacing or just long enough for one; 128 and
    // 129 fill a block exactly and start the next; 2000 lets the case whose spacing changes at
    // 1000 run well past that point.
    for (const int count : {1, 2, 3, 128, 129, 1000, 2000}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " positions");
      KivSorvoIndexSet set;
      std::vector<KivExtractableI*> expected;
      for (int k = 0; k < count; ++k) {
        expected.push_back(at(c.address(k)));
        set.add(expected.back());
      }
      // The lambda captures by reference and so sees the later changes to the expected list. A
      // failing ASSERT leaves the lambda alone, and the remaining steps still run.
      auto check = [&](const char* step) {
        ASSERT_EQ(set.getCount(), static_cast<KivInt>(expected.size())) << step;
        for (size_t k = 0; k < expected.size(); ++k) {
          ASSERT_EQ(set.getExtractable(static_cast<KivInt>(k)), expected[k]) << step << " at " << k;
          ASSERT_TRUE(set.holds(static_cast<KivInt>(k), expected[k])) << step << " at " << k;
        }
        // The position just past the end is answered with null instead of an error.
        EXPECT_EQ(set.getExtractable(static_cast<KivInt>(expected.size())), nullptr) << step;
      };
      check("added");
      // Changes: the first, the middle and the last position, one of them to what it holds.
      for (const size_t k : {size_t{0}, expected.size() / 2, expected.size() - 1}) {
        // With a single position the three choices are all 0, and with two they are 0, 1 and 1, so
        // a position may be written twice with the same address.
        expected[k] = at(static_cast<std::intptr_t>(8 * (k + 7)));
        set.setExtractable(static_cast<KivInt>(k), expected[k]);
      }
      // Writing back the address already held must leave what reads back as it was.
      set.setExtractable(0, expected[0]);
      check("set");
      // More added after the changes, then one removal, then the same again.
      for (int k = 0; k < 130; ++k) {
        // The sequence goes on where the first adds stopped. As 130 is more than the block length
        // of 128, these adds cross a block boundary whatever the count was.
        expected.push_back(at(c.address(count + k)));
        set.add(expected.back());
      }
      check("added after the changes");
      // At least 131 entries are present here, so positions 1 and 2 exist even in the runs that
      // began with one.
      set.removeAt(1);
      expected.erase(expected.begin() + 1);
      check("after a removal");
      set.setExtractable(2, at(8));
      expected[2] = at(8);
      check("set after a removal");
      // A set that has seen changes and a removal must behave like a new one once cleared, which
      // filling it again from position 0 shows.
      set.clear();
      expected.clear();
      for (int k = 0; k < count; ++k) {
        expected.push_back(at(c.address(k)));
        set.add(expected.back());
      }
      check("added after clearing");
    }
  }
}

TEST(SorvoIndexSetTest, RandomAddsAndRemovalsMatchAListOfSlots) {
  // Adds, single and several removals and clearing over a few blocks, against a plain list of the
  // slots in position order: every slot holds its position and the set finds it there.
  KivSorvoIndexSet set;
  std::vector<int*> byPosition;
  std::vector<KivExtractableI*> owners;
  std::mt19937 gen(17);
  // Owners get distinct, nonzero addresses: the first is 16, the second 32. A mix-up of two
  // positions therefore shows when an owner is looked up.
  auto owner = [](int k) { return reinterpret_cast<KivExtractableI*>(static_cast<std::intptr_t>(16 * (k + 1))); };
  int made = 0;
  for (int step = 0; step < 3000; ++step) {
    // The draw ends at 99, so the value 100 forces the clearing branch halfway through. Otherwise
    // 85 in 100 steps add, 8 remove one and 7 remove several, which lets the set grow over several
    // blocks. An empty list turns the step into an add.
    const int what = step == 1500 ? 100 : static_cast<int>(gen() % 100);
    if (what < 85 || byPosition.empty()) {
      byPosition.push_back(set.add(owner(made)));
      owners.push_back(owner(made++));
    } else if (what < 93) {
      const auto at = static_cast<KivInt>(gen() % byPosition.size());
      set.removeAt(at);
      byPosition.erase(byPosition.begin() + at);
      owners.erase(owners.begin() + at);
    } else if (what < 100) {
      KivSorvoBuffer<int*> removed;
      std::vector<bool> gone(byPosition.size(), false);
      // The five draws use positions from before the removal, since the list is compacted
      // afterwards. A slot drawn twice must count as one removal, so between one and five entries
      // go.
      for (int k = 0; k < 5; ++k) {
        const size_t at = gen() % byPosition.size();
        removed.append(byPosition[at]);  // now and then twice
        gone[at] = true;
      }
      set.removeMany(removed);
      // The kept entries are moved forward in place. The write position never overtakes the read
      // position, so nothing is overwritten before it has been read.
      size_t out = 0;
      for (size_t k = 0; k < byPosition.size(); ++k) {
        if (gone[k]) continue;
        byPosition[out] = byPosition[k];
        owners[out++] = owners[k];
      }
      byPosition.resize(out);
      owners.resize(out);
    } else {
      set.clear();
      byPosition.clear();
      owners.clear();
    }
    // The whole state is compared after every step, so a failure names the operation that broke it
    // and not a later one.
    ASSERT_EQ(set.getCount(), static_cast<KivInt>(byPosition.size())) << "step " << step;
    for (size_t k = 0; k < byPosition.size(); ++k) {
      ASSERT_EQ(*byPosition[k], static_cast<int>(k)) << "step " << step;
      ASSERT_EQ(set.getSlotAt(static_cast<KivInt>(k)), byPosition[k]) << "step " << step;
      ASSERT_TRUE(set.holds(static_cast<KivInt>(k), owners[k])) << "step " << step;
    }
  }
}

TEST(SorvoBufferTest, GrowthRules) {
  KivSorvoBuffer<int> b;
  // Growing an empty buffer by 3 reserves exactly 3. One more does not fit and doubles the
  // capacity to 6.
  b.growBy(3);
  EXPECT_EQ(b.getCount(), 3);
  EXPECT_EQ(b.getCapacity(), 3);
  b.growBy(1);
  EXPECT_EQ(b.getCapacity(), 6);
  // A length below the current count leaves the count alone: it stays 4. Asking for 20 exceeds
  // twice the capacity of 6, and the capacity becomes exactly the 20 asked for.
  b.lengthen(2);
  EXPECT_EQ(b.getCount(), 4);
  b.lengthen(20);
  EXPECT_EQ(b.getCount(), 20);
  EXPECT_EQ(b.getCapacity(), 20);
  // The copies go to positions 20 and 21. A copied buffer takes over the capacity as well as the
  // 22 entries.
  b.appendCopies(2, 7);
  EXPECT_EQ(b[21], 7);
  KivSorvoBuffer<int> copy(b);
  EXPECT_EQ(copy.getCount(), 22);
  EXPECT_EQ(copy.getCapacity(), b.getCapacity());
}

// ---- callback tables -----------------------------------------------------------------------------

KivBool acceptOne(void*, KivExtractableI*, int**) { return 1; }
// The result 2 differs from the 1 of the first callback, so a lookup reveals which registration
// the table holds.
KivBool acceptTwo(void*, KivExtractableI*, int**) { return 2; }
KivBool changed(void*, KivChange*, KivGeneratedRecord*) { return 1; }

TEST(SorvoExtractorTableTest, GrowthDefaultsAndLastRegistrationWins) {
  KivLPExtractor extractor;
  EXPECT_EQ(extractor.getTableCount(), 0);
  // A lookup beyond the table yields a usable default entry, so callers can call through it
  // without testing for null. It declines to extract and remove with 0; its change callback
  // answers 1 without a record and 0 when one is passed.
  const KivLPEntry& beyond = extractor.lookupIndex(3);
  EXPECT_EQ(beyond.extract(beyond.extractor, nullptr, nullptr), 0);
  EXPECT_EQ(beyond.remove(beyond.extractor, nullptr, nullptr), 0);
  EXPECT_EQ(beyond.change(beyond.extractor, nullptr, nullptr), 1);
  KivGeneratedRecord record{nullptr, 0};
  EXPECT_EQ(beyond.change(beyond.extractor, nullptr, &record), 0);
  extractor.setExtractCallbacks(5, &extractor, &acceptOne, nullptr);
  // The table grows to hold the index, in the sizes 8 and 32 here: index 5 fits in 8, while 20
  // fits in neither 8 nor 16.
  EXPECT_EQ(extractor.getTableCount(), 8);
  extractor.setExtractCallbacks(20, &extractor, &acceptOne, nullptr);
  EXPECT_EQ(extractor.getTableCount(), 32);
  extractor.setExtractCallbacks(5, &extractor, &acceptTwo, nullptr);
  EXPECT_EQ(extractor.lookupIndex(5).extract(nullptr, nullptr, nullptr), 2);
  // An entry is written whole: a change callback resets extract and remove.
  extractor.setChangeCallback(5, &extractor, &changed);
  EXPECT_EQ(extractor.lookupIndex(5).extract(nullptr, nullptr, nullptr), 0);
  // Entries between registrations answer as the default entry.
  EXPECT_EQ(extractor.lookupIndex(6).extract(nullptr, nullptr, nullptr), 0);
}

// Counts the extensions alive: the factory raises it and the drop function lowers it, so 0 at the
// end means that each one made was dropped.
int gExtensions = 0;
void* makeExtension(KivEnvI*, KivSvoExtractor*) {
  ++gExtensions;
  return &gExtensions;
}
void dropExtension(void*) { --gExtensions; }

TEST(SorvoExtractorTableTest, ExtensionsAreMadeOncePerFactory) {
  KivEnv env;
  {
    KivSorvo sorvo(env);
    gExtensions = 0;
    sorvo.getImpl()->addAdvancedDefaultExtractor(&makeExtension, &dropExtension);
    // The same factory given again makes no second extension, so independent callers can both ask
    // for it.
    sorvo.getImpl()->addAdvancedDefaultExtractor(&makeExtension, &dropExtension);
    EXPECT_EQ(gExtensions, 1);
    // Fresh expression parsers apply the parser's factories.
    sorvo.getImpl()->addAdvancedParserExtractor(&makeExtension, &dropExtension);
    EXPECT_EQ(gExtensions, 2);
    KivExprParser* previous = sorvo.getImpl()->pushExprParser();
    EXPECT_EQ(gExtensions, 3);
    sorvo.getImpl()->popExprParser(previous);
    EXPECT_EQ(gExtensions, 2);
    // The solver is ended explicitly, so that the drop count can be checked while the environment
    // is still alive.
    sorvo.end();
    EXPECT_EQ(gExtensions, 0);
  }
  env.end();
}

// Stands in for the language runtime's forall extraction: two rows over the body's expression,
// extracted as generated objects of the forall.
KivBool extractForallAsTwoRows(void* extractor, KivExtractableI* e, int**) {
  auto* body = static_cast<KivRangeI*>(static_cast<KivForAllI*>(e)->getInnermostBody());
  KivLPExtractorManager* manager = static_cast<KivLPExtractor*>(extractor)->getManager();
  KivEnvI* env = e->getEnv();
  // The body's upper bound of 3 yields rows with the bounds 3 and 4. The body's own lower bound is
  // not used, and going through the manager is what ties the rows to the forall being extracted.
  for (KivNum ub : {body->getUB(), body->getUB() + 1.0})
    manager->extractGenerated(new (env) KivRangeI(env, -1e30, body->getExpr(), ub));
  return 1;
}

// The callback reports success and does no work of its own, as the forall itself has no row here.
KivBool removeForall(void*, KivExtractableI*, int*) { return 1; }

void* installForallExtraction(KivEnvI*, KivSvoExtractor* owner) {
  // Registration goes under the type index of forall. The owner is passed along as the first
  // argument of the callbacks, where the extraction casts it back to reach its manager.
  static_cast<KivLPExtractor*>(owner)->setExtractCallbacks(KivForAllI::GetTypeIndex(), owner, &extractForallAsTwoRows,
                                                           &removeForall);
  return nullptr;
}

TEST(SorvoGeneratedConstraintsTest, ForallListsWhatWasGeneratedForIt) {
  KivEnv env;
  {
    KivNumVar x(env, 0.0, 10.0, "x");
    KivRange body = x <= 3.0;
    KivConstraint forall = KivForAll(x + 1.0, body);
    KivConstraint other = KivForAll(x + 2.0, body);
    KivSorvo sorvo(env);
    KivSorvoI* s = sorvo.getImpl();
    // The callbacks must be in place before the model is extracted, since the default entry would
    // decline the forall.
    s->addAdvancedDefaultExtractor(&installForallExtraction, nullptr);
    KivModel model(env);
    model.add(forall);
    sorvo.extract(model);
    ASSERT_EQ(s->getNrows(), 2);
    KivExtractableArray generated(env, 0);
    generated.addPointer(x.getImpl());  // kept: the rows are appended
    s->getGeneratedConstraints(generated, forall.getImpl());
    ASSERT_EQ(generated.getSize(), 3);
    EXPECT_EQ(generated.getPointer(0), x.getImpl());
    // The variable put in beforehand takes index 0, so the rows start at 1: index 1 is row 0 with
    // upper bound 3, index 2 is row 1 with upper bound 4.
    for (KivInt i = 1; i < 3; ++i) {
      KivExtractableI* row = generated.getPointer(i);
      ASSERT_TRUE(row->isType(KivRangeI::GetTypeInfo()));
      EXPECT_EQ(s->getRowIndex(row), i - 1);
      EXPECT_EQ(static_cast<KivRangeI*>(row)->getUB(), 2.0 + static_cast<KivNum>(i));
    }
    // Only an extracted forall answers.
    for (KivExtractableI* refused : std::vector<KivExtractableI*>{other.getImpl(), generated.getPointer(1), nullptr}) {
      // The three refused are a forall outside the model, a generated row, which is extracted but
      // is no forall, and null. A refusal must leave the caller's array as it was.
      EXPECT_THROW(s->getGeneratedConstraints(generated, refused), KivAlgorithm::NotExtractedException);
    }
    EXPECT_EQ(generated.getSize(), 3);
    sorvo.end();
  }
  env.end();
}

// ---- change cache --------------------------------------------------------------------------------

TEST(SorvoCacheTest, ExternalCacheWritesOneBatchPerKind) {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  ASSERT_EQ(status, 0);
  SVOPROB lp = SVOLcreateprob(env, &status, "cache");
  ASSERT_EQ(status, 0);
  SVOcache* cache = nullptr;
  ASSERT_EQ(KivSorvoCache::create(env, cache, nullptr), 0);
  ASSERT_NE(cache, nullptr);
  // An external cache has a hook of its own, apart from the internal one, and the pending work
  // below is counted and flushed through it.
  KivSorvoCache::Hook* hook = KivSorvoCache::hookOf(cache);
  EXPECT_NE(hook, &KivSorvoCache::GetInternalHook());
  for (int j = 0; j < 3; ++j) EXPECT_EQ(KivSorvoCache::addColumn(cache, env, lp, 1.0, 0.0, 5.0, nullptr), 0);
  EXPECT_EQ(KivSorvoCache::addColumn(cache, env, lp, 2.0, 0.0, 5.0, "named"), 0);
  EXPECT_EQ(KivSorvoCache::addRow(cache, env, lp, 'L', 4.0, 0.0, nullptr), 0);
  EXPECT_EQ(KivSorvoCache::addRow(cache, env, lp, 'G', 1.0, 0.0, "second"), 0);
  // Pairs of row and column with the values 1 to 5, which gives row 0 three entries and row 1 two.
  // They refer to rows and columns that are still pending.
  const int nz[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {0, 3}};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(hook->addCoefficient(env, lp, nz[k][0], nz[k][1], 1.0 + k), 0);
  EXPECT_EQ(hook->getPendingColumnCount(env, lp), 4);
  EXPECT_EQ(hook->getPendingRowCount(env, lp), 2);
  // Nothing has reached the library yet: the columns exist in the cache alone until the flush.
  EXPECT_EQ(SVOLgetnumcols(env, lp), 0);
  // A pending row is changed in the cache.
  int row = 1;
  // Row 1 was added with the right-hand side 1.0; changing it before the flush must make the
  // library receive 2.5.
  double rhs = 2.5;
  EXPECT_EQ(KivSorvoCache::changeRhsList(cache, env, lp, 1, &row, &rhs), 0);
  EXPECT_EQ(hook->flush(env, lp), 0);
  EXPECT_EQ(SVOLgetnumcols(env, lp), 4);
  EXPECT_EQ(SVOLgetnumrows(env, lp), 2);
  EXPECT_EQ(SVOLgetnumnz(env, lp), 5);
  double read = 0.0;
  ASSERT_EQ(SVOLgetrhs(env, lp, &read, 1, 1), 0);
  EXPECT_DOUBLE_EQ(read, 2.5);
  EXPECT_EQ(cache->knowncols, 4);
  // A second flush with nothing pending must add nothing, so the first one has to empty the cache
  // after writing it.
  EXPECT_EQ(hook->flush(env, lp), 0);
  EXPECT_EQ(SVOLgetnumcols(env, lp), 4);
  // Names stayed aligned with their columns.
  int index = -1;
  // Three unnamed columns come before the named one. A list holding just the names given would
  // attach the name to column 0 instead of 3.
  ASSERT_EQ(SVOLgetcolindex(env, lp, "named", &index), 0);
  EXPECT_EQ(index, 3);
  ASSERT_EQ(SVOLgetrowindex(env, lp, "second", &index), 0);
  EXPECT_EQ(index, 1);
  // Reads answer pending rows from the cache and the others from the library.
  EXPECT_EQ(KivSorvoCache::addRow(cache, env, lp, 'E', 9.0, 0.0, nullptr), 0);
  // Row 2 is still pending and row 0 is in the library. The answers must come back in the order
  // asked, although they have two sources.
  int rows[] = {2, 0};
  char senses[2] = {};
  EXPECT_EQ(KivSorvoCache::readSense(cache, env, lp, 2, rows, senses), 0);
  EXPECT_EQ(senses[0], 'E');
  EXPECT_EQ(senses[1], 'L');
  // The cache goes first, while the problem and the library environment are still open, and the
  // caller's pointer is set to null.
  KivSorvoCache::destroy(env, cache);
  EXPECT_EQ(cache, nullptr);
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
}

// ---- solver object parts -------------------------------------------------------------------------

class SorvoPartsTest : public SorvoEnvTest {};

TEST_F(SorvoPartsTest, ManagerUseCountsAndRemoval) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivRange r = x <= 3.0;
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  s->extractOne(r.getImpl());
  // Extracting the same constraint again raises its use count to 2 and adds no second row.
  s->extractOne(r.getImpl());
  KivLPExtractorManager* manager = s->getManager();
  EXPECT_EQ(manager->getRowEntry(r.getImpl()->getId())->count(), 2);
  EXPECT_EQ(s->getNrows(), 1);
  EXPECT_TRUE(sorvo.isExtracted(r));
  // The first removal just lowers the count, and the row stays until the second, so removals have
  // to match extractions in number.
  s->removeOne(r.getImpl());
  EXPECT_EQ(s->getNrows(), 1);
  EXPECT_TRUE(manager->isExtracted(r.getImpl()));
  s->removeOne(r.getImpl());
  EXPECT_EQ(s->getNrows(), 0);
  EXPECT_FALSE(manager->isExtracted(r.getImpl()));
  // The column went with the last use of the variable.
  EXPECT_EQ(s->getNcols(), 0);
  EXPECT_FALSE(manager->isExtracted(KivNumVar(env_, 0.0, 1.0).getImpl()));
  // No deleter is left installed on the environment after these extractions and removals.
  EXPECT_EQ(env_.getImpl()->getDeleter(), nullptr);
}

TEST_F(SorvoPartsTest, MakeName) {
  KivSorvo sorvo(env_);
  KivLPExtractorManager* manager = sorvo.getImpl()->getManager();
  std::string longName(300, 'n');
  const char* name = manager->makeName(longName.c_str(), ".diff");
  ASSERT_NE(name, nullptr);
  // The base is cut to 250 characters and the suffix kept whole, 255 in total, so derived names
  // still end in what tells them apart.
  EXPECT_EQ(std::string(name), std::string(250, 'n') + ".diff");
  // An unnamed object gets no derived name at all, where a bare suffix would give all such objects
  // the same name.
  EXPECT_EQ(manager->makeName("", ".abs"), nullptr);
  EXPECT_EQ(manager->makeName(nullptr, ".abs"), nullptr);
  EXPECT_STREQ(manager->makeName("x", ".abs"), "x.abs");
}

TEST_F(SorvoPartsTest, ExtractionScopeInstallsADeleterOnlyWhenNoneIsThere) {
  KivEnvI* env = env_.getImpl();
  {
    KivSorvoExtractionScope outer(env);
    EXPECT_TRUE(outer.installedDeleter());
    KivBaseDeleterI* installed = env->getDeleter();
    {
      // The inner scope finds the outer one's deleter and uses it. On leaving it must not take it
      // away, as the outer scope still relies on it.
      KivSorvoExtractionScope inner(env);
      EXPECT_FALSE(inner.installedDeleter());
    }
    EXPECT_EQ(env->getDeleter(), installed);
  }
  EXPECT_EQ(env->getDeleter(), nullptr);
}

// The expression parser on the columns of a solver object.
class SorvoParserTest : public SorvoPartsTest {
protected:
  // Asking for a variable's column creates it on first use, so the order of the calls below fixes
  // the indices the tests compare with.
  void SetUp() override {
    sorvo_ = KivSorvo(env_);
    x_ = KivNumVar(env_, 0.0, 10.0, "x");
    y_ = KivNumVar(env_, 0.0, 10.0, "y");
    z_ = KivNumVar(env_, 0.0, 10.0, "z");
    parser_ = sorvo_.getImpl()->getExprParser();
    // Columns in the order x, y, z.
    cx_ = *parser_->getColumn(x_.getImpl());
    cy_ = *parser_->getColumn(y_.getImpl());
    cz_ = *parser_->getColumn(z_.getImpl());
  }
  // The product node is made directly, so a test decides exactly which operand is on the left and
  // which on the right.
  KivNumTimesI* times(const KivNumExprArg& a, const KivNumExprArg& b) {
    return new (env_.getImpl()) KivNumTimesI(env_.getImpl(), a.getImpl(), b.getImpl());
  }
  KivSorvo sorvo_;
  KivNumVar x_;
  KivNumVar y_;
  KivNumVar z_;
  KivExprParser* parser_ = nullptr;
  int cx_ = -1;
  int cy_ = -1;
  int cz_ = -1;
};

TEST_F(SorvoParserTest, DifferenceOfTwoExpressionsAndMergedColumns) {
  KivExpr a(3.0 * x_ + 2.0 * y_ + 1.0);
  KivExpr b(1.0 * x_ - 4.0);
  // The second expression is subtracted: the constant is 1 - (-4) = 5, and the terms are listed as
  // 3x, 2y and -x, with x still appearing twice.
  parser_->parse(a.getImpl(), b.getImpl());
  EXPECT_DOUBLE_EQ(parser_->getConstant(), 5.0);
  ASSERT_EQ(parser_->getLinearCount(), 3);
  EXPECT_TRUE(parser_->hasRepeatedColumns());
  parser_->mergeRepeatedColumns();
  ASSERT_EQ(parser_->getLinearCount(), 2);
  EXPECT_EQ(*parser_->getLinearColumn(0), cx_);
  // The merged coefficient is 3 - 1 = 2. It stays where x first appeared, ahead of y.
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(0), 2.0);
  EXPECT_EQ(*parser_->getLinearColumn(1), cy_);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(1), 2.0);
  EXPECT_FALSE(parser_->hasRepeatedColumns());
}

TEST_F(SorvoParserTest, ProductsExpandExactly) {
  // (2x + 3)(y - 1) = 2xy - 2x + 3y - 3
  KivNumTimesI* p = times(2.0 * x_ + 3.0, y_ - 1.0);
  parser_->parse(p, nullptr);
  EXPECT_DOUBLE_EQ(parser_->getConstant(), -3.0);
  ASSERT_EQ(parser_->getLinearCount(), 2);
  EXPECT_EQ(*parser_->getLinearColumn(0), cx_);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(0), -2.0);
  EXPECT_EQ(*parser_->getLinearColumn(1), cy_);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(1), 3.0);
  ASSERT_EQ(parser_->getQuadraticCount(), 1);
  EXPECT_DOUBLE_EQ(parser_->getQuadraticCoef(0), 2.0);
  // For a product the column of the right operand is listed first, so the pair is y, x here and
  // not x, y.
  EXPECT_EQ(*parser_->getQuadraticColumn1(0), cy_);
  EXPECT_EQ(*parser_->getQuadraticColumn2(0), cx_);
}

TEST_F(SorvoParserTest, ProductsWithoutConstantsKeepTheTermsBeforeThem) {
  // 5z - x*y: the product's linear parts vanish (both constants are 0), the term of z stays.
  KivExpr a(5.0 * z_ + 1.0 * y_);
  KivNumTimesI* p = times(1.0 * x_, 1.0 * y_);
  // The product is the part subtracted, which is why its quadratic coefficient comes out as -1.
  parser_->parse(a.getImpl(), p);
  EXPECT_DOUBLE_EQ(parser_->getConstant(), 0.0);
  ASSERT_EQ(parser_->getLinearCount(), 2);
  EXPECT_EQ(*parser_->getLinearColumn(0), cz_);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(0), 5.0);
  EXPECT_EQ(*parser_->getLinearColumn(1), cy_);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(1), 1.0);
  ASSERT_EQ(parser_->getQuadraticCount(), 1);
  EXPECT_DOUBLE_EQ(parser_->getQuadraticCoef(0), -1.0);
}

// A data factor times an expression, on either side of the product and after a term of its own:
// the expression's terms times the factor (none left for a zero factor), the constants multiplied.
TEST_F(SorvoParserTest, ProductsWithAConstantFactorOnEitherSide) {
  struct Lists {
    KivNum constant;
    std::vector<std::pair<int, KivNum>> linear;
    std::vector<std::vector<KivNum>> quadratic;  // first column, second column, coefficient
  };
  // The lists are copied into plain values after a parse, because the next parse replaces what the
  // parser holds.
  auto lists = [this] {
    Lists l{parser_->getConstant(), {}, {}};
    for (KivInt i = 0; i < parser_->getLinearCount(); ++i)
      l.linear.emplace_back(*parser_->getLinearColumn(i), parser_->getLinearCoef(i));
    for (KivInt i = 0; i < parser_->getQuadraticCount(); ++i)
      l.quadratic.push_back({static_cast<KivNum>(*parser_->getQuadraticColumn1(i)),
                             static_cast<KivNum>(*parser_->getQuadraticColumn2(i)), parser_->getQuadraticCoef(i)});
    return l;
  };
  KivEnvI* env = env_.getImpl();
  KivNumTimesI* xy = times(x_, y_);
  for (KivNum k : {0.0, 1.0, -2.5, 4.0}) {
    // 7z + 3 + k (2x - y + 1.5 + xy)
    KivExpr inner(2.0 * x_ - 1.0 * y_ + 1.5 + KivNumExprArg(xy));
    KivExpr before(7.0 * z_ + 3.0);
    auto* factor = new (env) KivNumLinTermI(env, k);
    // The term 7z + 3 stands before the product, so scaling must begin at the terms the product
    // adds. For k = -2.5 the result is 7z - 5x + 2.5y - 2.5xy with the constant 3 - 3.75 = -0.75.
    for (bool left : {true, false}) {
      KivNumTimesI* product = left ? times(KivNumExprArg(factor), inner) : times(inner, KivNumExprArg(factor));
      KivExpr sum(before + KivNumExprArg(product));
      parser_->parse(sum.getImpl(), nullptr);
      Lists got = lists();
      EXPECT_DOUBLE_EQ(got.constant, 3.0 + 1.5 * k) << k << left;
      std::vector<std::pair<int, KivNum>> linear{{cz_, 7.0}};
      std::vector<std::vector<KivNum>> quadratic;
      // A zero factor must leave no terms with coefficient 0 behind, just the 7z that came before.
      if (k != 0.0) {
        linear.insert(linear.end(), {{cx_, 2.0 * k}, {cy_, -1.0 * k}});
        quadratic.push_back({static_cast<KivNum>(cy_), static_cast<KivNum>(cx_), k});
      }
      EXPECT_EQ(got.linear, linear) << k << left;
      EXPECT_EQ(got.quadratic, quadratic) << k << left;
    }
  }
}

// Repeated columns found and merged whatever the order of the terms; terms whose columns rise are
// left as they are.
TEST_F(SorvoParserTest, RepeatedColumnsInAnyOrder) {
  struct Case {
    std::vector<int> columns;  // 0 x, 1 y, 2 z
    bool repeated;
    std::vector<std::pair<int, KivNum>> merged;  // column index (0 x, 1 y, 2 z) and coefficient
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, false, {{0, 1}, {1, 2}, {2, 3}}}, {{0, 2}, false, {{0, 1}, {2, 2}}},
      {{2, 0, 1}, false, {{2, 1}, {0, 2}, {1, 3}}}, {{0, 1, 1}, true, {{0, 1}, {1, 5}}},
      {{2, 0, 2, 0}, true, {{2, 4}, {0, 6}}},       {{0, 1, 2, 0}, true, {{0, 5}, {1, 2}, {2, 3}}},
  };
  KivNumVar vars[] = {x_, y_, z_};
  const int columns[] = {cx_, cy_, cz_};
  for (const Case& c : cases) {
    // The terms as a parse lists them: 1, 2, 3... times the variables in the case's order.
    parser_->reset();
    // For the order z, x, z, x the coefficients are 1, 2, 3, 4. Merging gives z 1 + 3 = 4 and x 2
    // + 4 = 6, with z first because it appeared first.
    for (std::size_t i = 0; i < c.columns.size(); ++i)
      parser_->appendLinear(static_cast<KivNum>(i + 1), parser_->getColumn(vars[c.columns[i]].getImpl()));
    EXPECT_EQ(parser_->hasRepeatedColumns() != 0, c.repeated);
    parser_->mergeRepeatedColumns();
    std::vector<std::pair<int, KivNum>> got;
    for (KivInt i = 0; i < parser_->getLinearCount(); ++i)
      got.emplace_back(*parser_->getLinearColumn(i), parser_->getLinearCoef(i));
    std::vector<std::pair<int, KivNum>> expected;
    for (const auto& [index, coef] : c.merged) expected.emplace_back(columns[index], coef);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(parser_->hasRepeatedColumns());
  }
}

TEST_F(SorvoParserTest, SquareOfASumAndItsMatrix) {
  // (x + y)^2 = x^2 + 2xy + y^2: three distinct terms, four nonzeros.
  KivNumTimesI* p = times(x_ + y_, x_ + y_);
  parser_->parse(p, nullptr);
  EXPECT_EQ(parser_->getLinearCount(), 0);
  // The parse lists x*x, x*y, y*x and y*y separately. Normalizing joins the two mixed terms into
  // one with coefficient 2, and its result counts matrix nonzeros, where a mixed term takes two
  // places.
  ASSERT_EQ(parser_->getQuadraticCount(), 4);
  EXPECT_EQ(parser_->normalizeQuadratic(), 4);
  ASSERT_EQ(parser_->getQuadraticCount(), 3);
  long long begin[3];
  int count[3];
  int index[4];
  double value[4];
  // The arrays need one place per column and the nonzero count that normalizing returned, so that
  // call has to come first.
  parser_->fillQuadraticMatrix(3, begin, count, index, value);
  EXPECT_EQ(count[cx_], 2);
  EXPECT_EQ(count[cy_], 2);
  EXPECT_EQ(count[cz_], 0);
  for (int j : {cx_, cy_}) {
    // The values are 2 because the matrix stands for half of x'Qx: x^2 puts 2 on the diagonal, and
    // 2xy puts 2 at both mirrored places.
    for (int t = 0; t < count[j]; ++t) EXPECT_DOUBLE_EQ(value[begin[j] + t], 2.0);
  }
  // (x + 1)^2 through the square operation.
  KivExpr shifted(x_ + 1.0);
  parser_->reset();
  // The square adds to what the parser holds, hence the reset before it. It expands to x^2 + 2x +
  // 1.
  EXPECT_EQ(parser_->addSquare(shifted.getImpl()), 1);
  EXPECT_DOUBLE_EQ(parser_->getConstant(), 1.0);
  ASSERT_EQ(parser_->getLinearCount(), 1);
  EXPECT_DOUBLE_EQ(parser_->getLinearCoef(0), 2.0);
  EXPECT_EQ(parser_->normalizeQuadratic(), 1);
  EXPECT_DOUBLE_EQ(parser_->getQuadraticCoef(0), 1.0);
}

TEST_F(SorvoParserTest, CubicProductsAndDivisionsByZeroAreDeclined) {
  KivNumTimesI* xy = times(x_, y_);
  KivNumTimesI* xyz = times(KivNumExprArg(xy), z_);
  KivNumTimesI* zxy = times(z_, KivNumExprArg(xy));
  // The quadratic operand is tried on the left and on the right, since both orders have to notice
  // that the degree would become 3.
  for (KivNumTimesI* cubic : {xyz, zxy}) {
    const KivLPEntry& entry = parser_->lookup(cubic);
    parser_->reset();
    // The callback is called directly to see its own answer, 0 for declined.
    EXPECT_EQ(entry.extract(entry.extractor, cubic, nullptr), 0);
    // Nothing of the declined product stays in the lists.
    EXPECT_EQ(parser_->getLinearCount(), 0);
    EXPECT_EQ(parser_->getQuadraticCount(), 0);
  }
  KivNumDivCstI* byZero = new (env_.getImpl()) KivNumDivCstI(env_.getImpl(), x_.getImpl(), 0.0);
  const KivLPEntry& division = parser_->lookup(byZero);
  // With parameter 1056 at 1 the division by zero is declined. At 0 it is accepted, and 1/0 leaves
  // x with an infinite coefficient.
  sorvo_.getImpl()->setRawIntParam(1056, 1);
  parser_->reset();
  EXPECT_EQ(division.extract(division.extractor, byZero, nullptr), 0);
  sorvo_.getImpl()->setRawIntParam(1056, 0);
  parser_->reset();
  EXPECT_EQ(division.extract(division.extractor, byZero, nullptr), 1);
  ASSERT_EQ(parser_->getLinearCount(), 1);
  EXPECT_TRUE(std::isinf(parser_->getLinearCoef(0)));
}

// Value of what the parser accumulated at a point given by column index.
double parsedValueAt(const KivExprParser* parser, const std::vector<double>& at) {
  // The point must have an entry for each column index used in the terms; the caller gives 8
  // entries for its five columns.
  double v = parser->getConstant();
  for (KivInt k = 0; k < parser->getLinearCount(); ++k) v += parser->getLinearCoef(k) * at[*parser->getLinearColumn(k)];
  for (KivInt k = 0; k < parser->getQuadraticCount(); ++k)
    v += parser->getQuadraticCoef(k) * at[*parser->getQuadraticColumn1(k)] * at[*parser->getQuadraticColumn2(k)];
  return v;
}

// Squares, integer squares and constant powers expand exactly: (x + y - 3)^2 has the constant 9,
// the linear terms -6x - 6y and the quadratic terms x^2 + 2xy + y^2.
TEST_F(SorvoParserTest, SquaresAndConstantPowersExpand) {
  KivEnvI* env = env_.getImpl();
  KivIntVar i(env_, 0, 10, "i");
  KivIntVar j(env_, 0, 10, "j");
  // These two columns come after x, y and z, so the integer case has indices of its own.
  int ci = *parser_->getColumn(i.getImpl());
  int cj = *parser_->getColumn(j.getImpl());
  KivNumExprArg shifted = x_ + y_ - 3.0;
  KivIntExprArg intShifted = i + j - 3;
  KivNumExprArg power = KivPower(shifted, KivNumExprArg(new (env) KivNumLinTermI(env, 2.0)));
  // The assertion makes sure that a constant exponent of 2 really became a square node, without
  // which the first case would not exercise the square's callback.
  ASSERT_TRUE(power.getImpl()->isType(KivNumSquareI::GetTypeInfo()));
  struct Case {
    const char* label;
    KivNumExprI* expr;
    int first;  // columns standing for x + y - 3
    int second;
    int exponent;
  };
  const Case cases[] = {
      {"KivPower(x + y - 3, 2)", power.getImpl(), cx_, cy_, 2},
      {"integer square", new (env) KivIntSquareI(env, intShifted.getImpl()), ci, cj, 2},
      {"constant power 2", new (env) KivNumPowerCstI(env, shifted.getImpl(), 2.0), cx_, cy_, 2},
      {"constant power 1", new (env) KivNumPowerCstI(env, shifted.getImpl(), 1.0), cx_, cy_, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    parser_->reset();
    const KivLPEntry& entry = parser_->lookup(c.expr);
    ASSERT_NE(entry.extract, nullptr);
    ASSERT_EQ(entry.extract(entry.extractor, c.expr, nullptr), 1);
    // Exponent 1 must pass the linear terms through and list nothing quadratic.
    EXPECT_EQ(parser_->getQuadraticCount() > 0, c.exponent == 2);
    if (c.exponent == 2) {
      EXPECT_DOUBLE_EQ(parser_->getConstant(), 9.0);
      EXPECT_EQ(parser_->getLinearCount(), 2);
    }
    // The expansion is compared by value at six points. For a = 2.5 and b = 4 the base is 3.5 and
    // the square 12.25. Entries for other columns stay 0.
    for (double a : {0.0, 1.0, 2.5}) {
      for (double b : {0.0, 4.0}) {
        std::vector<double> at(8, 0.0);
        at[c.first] = a;
        at[c.second] = b;
        EXPECT_DOUBLE_EQ(parsedValueAt(parser_, at), std::pow(a + b - 3.0, c.exponent)) << a << " " << b;
      }
    }
    if (c.exponent == 2) {
      EXPECT_EQ(parser_->normalizeQuadratic(), 4);
    }
  }
  // Other constant exponents, and squares of quadratic operands, are declined and leave nothing.
  KivNumExprI* xy = times(x_, y_);
  // The exponent 3 is refused for itself; the other two because squaring xy would give degree 4,
  // once as a square node and once as a constant power.
  KivNumExprI* declined[] = {new (env) KivNumPowerCstI(env, x_.getImpl(), 3.0), new (env) KivNumSquareI(env, xy),
                             new (env) KivNumPowerCstI(env, xy, 2.0)};
  for (KivNumExprI* e : declined) {
    parser_->reset();
    const KivLPEntry& entry = parser_->lookup(e);
    EXPECT_EQ(entry.extract(entry.extractor, e, nullptr), 0);
    EXPECT_EQ(parser_->getLinearCount(), 0);
    EXPECT_EQ(parser_->getQuadraticCount(), 0);
    EXPECT_EQ(parser_->getConstant(), 0.0);
  }
}

// ---- rows and columns of the solver object --------------------------------------------------------

class SorvoRowsTest : public SorvoPartsTest {
protected:
  void SetUp() override {
    sorvo_ = KivSorvo(env_);
    x_ = KivNumVar(env_, 0.0, 10.0, "x");
  }
  // A row [lb, ub] over x, made directly.
  int addRow(KivNum lb, KivNum ub) {
    KivRange r(env_, lb, ub);
    // The slot is read at once and its position returned by value, which stays right as long as no
    // earlier row is deleted.
    int* slot = s()->addRangeRow(r.getImpl(), lb, ub, nullptr);
    EXPECT_NE(slot, nullptr);
    return *slot;
  }
  // Reads straight from the library what a row became. The results go out through references
  // because the ASSERT macros need a function returning void.
  void state(int row, char& sense, double& rhs, double& range) {
    ASSERT_EQ(SVOLgetsense(s()->getSorvoEnv(), s()->getSorvoProblem(), &sense, row, row), 0);
    ASSERT_EQ(SVOLgetrhs(s()->getSorvoEnv(), s()->getSorvoProblem(), &rhs, row, row), 0);
    ASSERT_EQ(SVOLgetrngval(s()->getSorvoEnv(), s()->getSorvoProblem(), &range, row, row), 0);
  }
  KivSorvoI* s() { return sorvo_.getImpl(); }
  KivSorvo sorvo_;
  KivNumVar x_;
};

// A row's terms given in one call are the terms given one at a time: zero values are left out, the
// factor multiplies each, and a row longer than the room left in the change cache grows it on the
// way. A refused value stops the row there, the terms before it added.
TEST_F(SorvoRowsTest, RowTermsInOneCallAreTheTermsOneByOne) {
  constexpr int Columns = 5000;
  constexpr KivNum Factor = -1.5;
  std::vector<int*> columns;
  std::vector<KivNum> values;
  for (int j = 0; j < Columns; ++j) {
    KivNumVar v(env_, 0.0, 1.0);
    columns.push_back(s()->newColumn(v.getImpl(), 0.0, 1.0, 'C', nullptr));
    // Every seventh value is 0, which makes 715 zeros and leaves 4285 terms in each of the two
    // rows.
    values.push_back(j % 7 == 0 ? 0.0 : 0.25 * (j % 13) + 1.0);
  }
  KivRange batchRange(env_, -1e30, 1.0);
  KivRange singleRange(env_, -1e30, 1.0);
  // Both rows exist before either gets terms, and they share the same columns, so any difference
  // must come from the way the terms were added.
  int* batch = s()->addRangeRow(batchRange.getImpl(), -1e30, 1.0, nullptr);
  int* single = s()->addRangeRow(singleRange.getImpl(), -1e30, 1.0, nullptr);
  s()->addRowTerms(batch, values.data(), columns.data(), Columns, Factor);
  KivInt kept = 0;
  for (int j = 0; j < Columns; ++j) {
    if (values[j] == 0.0) continue;
    // The product is formed here exactly as expected below, so the comparison can ask for equality
    // and needs no tolerance.
    s()->addCoefficient(single, *columns[j], values[j] * Factor);
    ++kept;
  }
  EXPECT_EQ(s()->getNNZs(), 2 * kept);
  for (int j = 0; j < Columns; ++j) {
    SCOPED_TRACE(j);
    // A left-out term reads as 0. The expected value 0 * -1.5 is negative zero, which compares
    // equal to it.
    EXPECT_EQ(s()->getCoef(*batch, *columns[j]), values[j] * Factor);
    EXPECT_EQ(s()->getCoef(*single, *columns[j]), values[j] * Factor);
  }

  const KivNum inf = std::numeric_limits<KivNum>::infinity();
  const KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  struct Case {
    const char* name;
    KivInt dataCheck;
    KivNum refused;
    const char* message;
  };
  const Case cases[] = {
      {"infinite", 0, inf, "Coefficient is infinite or not a number"},
      {"NaN without the data check", 0, nan, "Coefficient is infinite or not a number"},
      {"NaN under the data check", 1, nan, "Numeric entry is not a double precison number (NAN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parameter 1056 decides which message a NaN gets; the status is 1225 either way.
    s()->setRawIntParam(1056, c.dataCheck);
    KivRange range(env_, -1e30, 1.0);
    int* row = s()->addRangeRow(range.getImpl(), -1e30, 1.0, nullptr);
    // The term 2.0 is added, the zero skipped, 3.0 added, and the refused value stops the call
    // before 4.0. The row keeps two new nonzeros and is not rolled back.
    const KivNum stopping[] = {2.0, 0.0, 3.0, c.refused, 4.0};
    const KivInt before = s()->getNNZs();
    std::string message;
    try {
      s()->addRowTerms(row, stopping, columns.data(), 5, 1.0);
    } catch (const KivSorvo::Exception& e) {
      message = e.getMessage();
      EXPECT_EQ(e.getStatus(), 1225);
    }
    // If nothing was thrown the message is still empty, so this comparison catches that as well.
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(s()->getNNZs(), before + 2);
    EXPECT_EQ(s()->getCoef(*row, *columns[0]), 2.0);
    EXPECT_EQ(s()->getCoef(*row, *columns[2]), 3.0);
    EXPECT_EQ(s()->getCoef(*row, *columns[4]), 0.0);
  }
}

TEST_F(SorvoRowsTest, NewLowerBounds) {
  struct Case {
    KivNum lb;
    KivNum ub;
    KivNum d;
    bool ok;
    char sense;
    double rhs;
    double range;
  };
  // A row of sense R covers rhs to rhs + range. Raising the lower bound of [1, 3] to 2 gives rhs 2
  // and range 1; raising it to 3 gives an equality; 3.5 would cross the upper bound, so the call
  // answers false and the row keeps rhs 1 and range 2.
  const Case cases[] = {
      {3.0, 3.0, -1e30, true, 'L', 3.0, 0.0},  // an equality loses its lower bound
      {3.0, 3.0, 1.0, true, 'R', 1.0, 2.0},
      {3.0, 3.0, 4.0, false, 'E', 3.0, 0.0},
      {1.0, 3.0, 3.0, true, 'E', 3.0, 0.0},
      {1.0, 3.0, 2.0, true, 'R', 2.0, 1.0},
      {1.0, 3.0, 3.5, false, 'R', 1.0, 2.0},
      {-1e30, 5.0, 2.0, true, 'R', 2.0, 3.0},
      {2.0, 1e30, -3.0, true, 'G', -3.0, 0.0},
      {-8.0, 2.0, -6.0, true, 'R', -6.0, 8.0},  // a negative range value: [-8, 2] read as such
  };
  for (const Case& c : cases) {
    // Each case gets a fresh row, so a change made by one case cannot affect the next.
    int row = addRow(c.lb, c.ub);
    KivSorvoBuffer<int> rows;
    KivSorvoBuffer<KivNum> bounds;
    rows.append(row);
    bounds.append(c.d);
    EXPECT_EQ(s()->setRowLowerBounds(rows, bounds), c.ok) << c.lb << " " << c.ub << " " << c.d;
    char sense;
    double rhs;
    double range;
    state(row, sense, rhs, range);
    EXPECT_EQ(sense, c.sense) << c.lb << " " << c.ub << " " << c.d;
    EXPECT_DOUBLE_EQ(rhs, c.rhs) << c.lb << " " << c.ub << " " << c.d;
    // The range value is compared for sense R alone, as the other senses do not use it and may
    // carry an old one.
    if (c.sense == 'R') {
      EXPECT_DOUBLE_EQ(range, c.range) << c.lb << " " << c.ub << " " << c.d;
    }
  }
}

TEST_F(SorvoRowsTest, NewUpperBounds) {
  struct Case {
    KivNum lb;
    KivNum ub;
    KivNum d;
    bool ok;
    char sense;
    double rhs;
    double range;
  };
  // With a new upper bound the lower one stays in rhs and the range is the difference: [-8, 2]
  // raised to 4 gives 4 - (-8) = 12. A bound equal to the lower one gives an equality, and 0.5
  // below a lower bound of 1 is refused with the row unchanged.
  const Case cases[] = {
      {1.0, 3.0, 1.0, true, 'E', 1.0, 0.0},
      {1.0, 3.0, 0.5, false, 'R', 1.0, 2.0},
      {1.0, 3.0, 5.0, true, 'R', 1.0, 4.0},
      {-1e30, 3.0, 7.0, true, 'L', 7.0, 0.0},
      {2.0, 1e30, 6.0, true, 'R', 2.0, 4.0},
      {2.0, 2.0, 1e30, true, 'G', 2.0, 0.0},  // an equality loses its upper bound
      {-8.0, 2.0, 4.0, true, 'R', -8.0, 12.0},
  };
  for (const Case& c : cases) {
    int row = addRow(c.lb, c.ub);
    KivSorvoBuffer<int> rows;
    KivSorvoBuffer<KivNum> bounds;
    rows.append(row);
    bounds.append(c.d);
    EXPECT_EQ(s()->setRowUpperBounds(rows, bounds), c.ok) << c.lb << " " << c.ub << " " << c.d;
    char sense;
    double rhs;
    double range;
    state(row, sense, rhs, range);
    EXPECT_EQ(sense, c.sense) << c.lb << " " << c.ub << " " << c.d;
    EXPECT_DOUBLE_EQ(rhs, c.rhs) << c.lb << " " << c.ub << " " << c.d;
    if (c.sense == 'R') {
      EXPECT_DOUBLE_EQ(range, c.range) << c.lb << " " << c.ub << " " << c.d;
    }
  }
}

TEST_F(SorvoRowsTest, SingleRowAndListBoundsDifferInTheRangeValueTheyLeave) {
  int a = addRow(1.0, 3.0);
  int b = addRow(1.0, 3.0);
  // Both rows end as "at most 5", but the single-row call leaves the old range value 3 - 1 = 2 in
  // place while the list call sets it to 0. Code reading a range value should therefore look at
  // the sense first.
  EXPECT_TRUE(s()->setRowBounds(a, -INFINITY, 5.0));
  KivSorvoBuffer<int> rows;
  KivSorvoBuffer<KivNum> lbs;
  KivSorvoBuffer<KivNum> ubs;
  rows.append(b);
  lbs.append(-INFINITY);
  ubs.append(5.0);
  EXPECT_TRUE(s()->setRowBoundsList(rows, lbs, ubs));
  char sense;
  double rhs;
  double range;
  state(a, sense, rhs, range);
  EXPECT_EQ(sense, 'L');
  EXPECT_DOUBLE_EQ(rhs, 5.0);
  EXPECT_DOUBLE_EQ(range, 2.0);
  state(b, sense, rhs, range);
  EXPECT_EQ(sense, 'L');
  EXPECT_DOUBLE_EQ(range, 0.0);
  // A lower bound above the upper one is refused by both forms, 4 over 2 here and 0 over -1 in the
  // list.
  EXPECT_FALSE(s()->setRowBounds(a, 4.0, 2.0));
  ubs[0] = -1.0;
  lbs[0] = 0.0;
  EXPECT_FALSE(s()->setRowBoundsList(rows, lbs, ubs));
}

TEST_F(SorvoRowsTest, ColumnTypesAndDeletions) {
  KivIntVar i1(env_, 0, 5, "i1");
  KivIntVar i2(env_, 0, 5, "i2");
  KivNumVar c1(env_, 0.0, 5.0, "c1");
  KivNumVar c2(env_, 0.0, 5.0, "c2");
  KivModel model(env_);
  model.add(i1 + c1 + i2 + c2 <= 8.0);
  sorvo_.extract(model);
  EXPECT_EQ(s()->getNintColumns(), 2);
  KivSorvoBuffer<int> columns;
  columns.append(*s()->getManager()->getColumnSlot(i1.getImpl()));
  columns.append(*s()->getManager()->getColumnSlot(c1.getImpl()));
  columns.append(*s()->getManager()->getColumnSlot(i2.getImpl()));
  // The pointer is kept, not the position: deleting the three other columns renumbers this one to
  // 0, and a position copied earlier would be out of date.
  int* survivor = s()->getManager()->getColumnSlot(c2.getImpl());
  s()->deleteColumns(columns);
  // The integer count has to follow deletions, since both integer columns are among those removed.
  EXPECT_EQ(s()->getNintColumns(), 0);
  EXPECT_EQ(s()->getNcols(), 1);
  EXPECT_EQ(*survivor, 0);
  EXPECT_EQ(s()->getColumnType(0), 'C');
  EXPECT_EQ(SVOLgetnumcols(s()->getSorvoEnv(), s()->getSorvoProblem()), 1);
  // Setting the type of the remaining continuous column raises the count to 1 and makes the
  // problem mixed-integer again.
  s()->setColumnType(0, 'I');
  EXPECT_EQ(s()->getNintColumns(), 1);
  EXPECT_TRUE(s()->isMixedInteger());
}

// Positions outside the columns are refused with the library's column-range error, and a list
// with one bad position changes nothing.
TEST_F(SorvoRowsTest, ColumnTypePositionsAreChecked) {
  KivModel model(env_);
  KivNumVar y(env_, 0.0, 5.0, "y");
  model.add(x_ + y <= 8.0);
  sorvo_.extract(model);
  ASSERT_EQ(s()->getNcols(), 2);
  // With two columns the valid positions are 0 and 1, so the values lie just below, just above and
  // far beyond them.
  for (int bad : {-1, 2, 1000000}) {
    SCOPED_TRACE(bad);
    KivSorvoBuffer<int> columns;
    KivSorvoBuffer<int> types;
    // The valid position comes first in the list. If the checks ran along with the changes, column
    // 0 would already be integer when the bad position was met.
    columns.append(0);
    types.append('I');
    columns.append(bad);
    types.append('I');
    auto expectRangeError = [](auto&& operation) {
      try {
        operation();
        // This records a failure and does not throw, so a missing error is reported as such and
        // not taken for the expected exception.
        ADD_FAILURE() << "no error";
      } catch (const KivSorvo::Exception& e) {
        EXPECT_EQ(e.getStatus(), SVOERR_COL_INDEX_RANGE);
      }
    };
    expectRangeError([&] { s()->setColumnType(bad, 'I'); });
    expectRangeError([&] { s()->setColumnTypes(columns, types); });
    expectRangeError([&] { s()->setColumnConversions(columns, types); });
    expectRangeError([&] { s()->getColumnType(bad); });
    expectRangeError([&] { s()->getColumnConversion(bad); });
    EXPECT_EQ(s()->getColumnType(0), 'C');
    EXPECT_EQ(s()->getColumnConversion(0), 0);
    EXPECT_EQ(s()->getNintColumns(), 0);
  }
}

TEST_F(SorvoRowsTest, QuadraticObjectiveProblemTypes) {
  KivModel model(env_);
  model.add(KivMinimize(env_, x_ * x_));
  sorvo_.extract(model);
  s()->setProblemType();
  EXPECT_EQ(SVOLgetprobtype(s()->getSorvoEnv(), s()->getSorvoProblem()), 5);
  // The same quadratic objective is given type 7 in place of 5 once parameter 1148 is 3, so the
  // type depends on the parameter as well as on the model.
  s()->setRawIntParam(1148, 3);
  s()->setProblemType();
  EXPECT_EQ(SVOLgetprobtype(s()->getSorvoEnv(), s()->getSorvoProblem()), 7);
  s()->setRawIntParam(1148, 0);
  int column = *s()->getManager()->getColumnSlot(x_.getImpl());
  // Setting the sole quadratic coefficient to 0 must make the objective count as linear, and a
  // nonzero value must turn it back.
  s()->setQuadObjCoef(0.0, column, column);
  EXPECT_FALSE(s()->hasQuadraticObjective());
  s()->setQuadObjCoef(1.5, column, column);
  EXPECT_TRUE(s()->hasQuadraticObjective());
}

TEST_F(SorvoRowsTest, BoundConstraintsListAsColumns) {
  KivModel model(env_);
  KivRange r = x_ <= 4.0;
  model.add(r);
  sorvo_.extract(model);
  KivBoundI* upper = new (env_.getImpl()) KivBoundI(x_.getImpl(), KivBoundI::Upper);
  KivBoundI* lower = new (env_.getImpl()) KivBoundI(x_.getImpl(), KivBoundI::Lower);
  std::ostringstream os;
  upper->display(os);
  os << "|";
  lower->display(os);
  // The text shows the variable's own bounds 0 and 10; the row x <= 4 does not change them.
  EXPECT_EQ(os.str(), "x <= 10|x >= 0");
  KivSorvoBuffer<int> indices;
  KivSorvoBuffer<char> kinds;
  // The calls append to the same two lists, so the entries appear in call order: kind 2 for the
  // upper bound, 1 for the lower and 3 for a row, whose index is then a row index.
  s()->listEntities(upper, indices, kinds, false);
  s()->listEntities(lower, indices, kinds, false);
  s()->listEntities(r.getImpl(), indices, kinds, false);
  ASSERT_EQ(indices.getCount(), 3);
  EXPECT_EQ(kinds[0], 2);
  EXPECT_EQ(kinds[1], 1);
  EXPECT_EQ(kinds[2], 3);
  EXPECT_EQ(indices[2], s()->getRowIndex(r.getImpl()));
  // A bound object merely names a column's bound, so extracting or removing it is refused with an
  // exception.
  EXPECT_THROW(upper->extractHook(s(), nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(upper->removeHook(s(), nullptr), KivAlgorithm::RemoveFailure);
}

}  // namespace
