// The table of extraction entries by id against a map, under sparse and dense ids; and the solver
// object's tables, which grow with what is extracted, not with the environment's objects.
#include <gtest/gtest.h>
#include <cstdint>

#include <random>
#include <unordered_map>
#include <vector>

#include "kiv/extraction_table.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"

namespace {

// Ids in one run, spread out, far apart (up to the largest an environment can hand out), in runs
// of random lengths at random places, some crossing a group of ids, some overlapping, with single
// ids between them; two runs interleaved (whole groups of ids whose entries do not follow each
// other), runs going down, and long runs broken and taken up again.
std::vector<KivInt> idsOf(unsigned kind, std::mt19937_64& rng, int count) {
  std::vector<KivInt> ids;
  while (static_cast<int>(ids.size()) < count) {
    switch (kind) {
      case 0:
        ids.push_back(static_cast<KivInt>(ids.size()));
        break;
      case 1:
        ids.push_back(static_cast<KivInt>(rng() % 5000));
        break;
      case 2:
        ids.push_back(static_cast<KivInt>(rng() >> 2));
        break;
      case 4: {
        const auto first = static_cast<KivInt>(rng() % 200000);
        const auto other = static_cast<KivInt>(rng() % 200000);
        for (KivInt k = 0; k < 130; ++k) {
          ids.push_back(first + k);
          ids.push_back(other + k);
        }
        break;
      }
      case 5: {
        const auto last = static_cast<KivInt>(200 + rng() % 200000);
        for (KivInt k = 0; k < 200; ++k) ids.push_back(last - k);
        break;
      }
      case 6: {
        // Long runs of ids in the order added, broken by an id elsewhere and taken up again (the
        // ids after the break no longer follow the entries before it).
        const auto first = static_cast<KivInt>(rng() % 200000);
        const auto length = static_cast<KivInt>(100 + rng() % 3000);
        const auto breakAt = static_cast<KivInt>(rng() % length);
        for (KivInt k = 0; k < length; ++k) {
          // The id between may be one of the largest, kept apart from the others.
          if (k == breakAt) ids.push_back(static_cast<KivInt>(rng() % 2 == 0 ? rng() % 400000 : rng() >> 2));
          ids.push_back(first + k);
        }
        break;
      }
      default: {
        const auto first = static_cast<KivInt>(rng() % 200000);
        const auto length = static_cast<KivInt>(rng() % 3 == 0 ? 1 : rng() % 150);
        const KivInt step = rng() % 4 == 0 ? 2 : 1;
        for (KivInt k = 0; k < length; ++k) ids.push_back(first + k * step);
        break;
      }
    }
  }
  return ids;
}

TEST(ExtractionTable, MatchesAMapAndKeepsEntriesInPlace) {
  for (unsigned kind = 0; kind < 7; ++kind) {
    SCOPED_TRACE(kind);
    std::mt19937_64 rng(kind + 1);
    KivExtractionTable table;
    std::unordered_map<KivInt, KivExtractionEntry*> where;
    std::unordered_map<KivInt, KivInt> counts;
    for (int round = 0; round < 2; ++round) {
      for (KivInt id : idsOf(kind, rng, 20000)) {
        EXPECT_EQ(table.find(id) != nullptr, where.count(id) == 1);
        KivExtractionEntry& entry = table.at(id);
        if (where.count(id) == 0) {
          EXPECT_EQ(entry.count(), 0);
          EXPECT_EQ(entry.record(), nullptr);
          EXPECT_EQ(table.extractorOf(entry), nullptr);
          where[id] = &entry;
        }
        // An entry never moves, whatever was added since.
        EXPECT_EQ(&entry, where[id]);
        ++entry.count();
        ++counts[id];
      }
      EXPECT_EQ(table.getCount(), static_cast<KivInt>(where.size()));
      for (const auto& [id, count] : counts) {
        ASSERT_NE(table.find(id), nullptr);
        EXPECT_EQ(table.find(id)->count(), count);
      }
      KivInt visited = 0, total = 0;
      table.forEach([&](KivExtractionEntry& entry) {
        ++visited;
        total += entry.count();
      });
      EXPECT_EQ(visited, table.getCount());
      KivInt expected = 0;
      for (const auto& [id, count] : counts) expected += count;
      EXPECT_EQ(total, expected);
      // Absent ids, negative ones included, are not found.
      EXPECT_EQ(table.find(-1), nullptr);
      for (int k = 0; k < 100; ++k) {
        const auto id = static_cast<KivInt>(rng() >> 2);
        EXPECT_EQ(table.find(id) != nullptr, counts.count(id) == 1);
      }
      table.clear();
      EXPECT_EQ(table.getCount(), 0);
      for (const auto& [id, count] : counts) EXPECT_EQ(table.find(id), nullptr);
      where.clear();
      counts.clear();
    }
  }
}

// The manager's way to a new entry: a look-up outside the runs, then, for an id it did not find,
// an entry added without another look-up. Single ids placed before a long run that goes on into
// their groups (which then get their pages at once) must stay found, at their entries, beside the
// run's ids; checked against a map, with at() on every other id.
TEST(ExtractionTable, AbsentIdsAddedAfterALookUpMatchAMap) {
  struct Case {
    const char* what;
    std::vector<KivInt> singles;
    KivInt runFirst;
    KivInt runLength;
  };
  const std::vector<Case> cases = {
      {"run from 0 over many groups", {}, 0, 5000},
      {"singles ahead of the run in its later groups", {200, 210, 255, 256, 1000, 1023}, 100, 1500},
      {"run starting mid-group after singles of that group", {70, 71, 72, 127}, 66, 700},
      {"singles of the last group of the run and beyond", {1990, 1999, 2047, 2048, 5000}, 0, 2000},
      {"short run, shorter than a page's threshold", {5, 9}, 62, 3},
      {"run far from the singles", {3, 4, 5, 6, 7}, 100000, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivExtractionTable table;
    std::unordered_map<KivInt, KivExtractionEntry*> where;
    std::unordered_map<KivInt, KivInt> counts;
    KivInt step = 0;
    auto write = [&](KivInt id) {
      KivExtractionEntry* entry = nullptr;
      if (step++ % 2 == 0) {
        entry = table.findOutsideRuns(id);
        EXPECT_EQ(entry != nullptr, where.count(id) == 1) << id;
        if (entry == nullptr) entry = &table.addAbsent(id);
      } else {
        entry = &table.at(id);
      }
      if (where.count(id) == 0) {
        EXPECT_EQ(entry->count(), 0) << id;
        where[id] = entry;
      }
      EXPECT_EQ(entry, where[id]) << id;
      ++entry->count();
      ++counts[id];
    };
    for (KivInt id : c.singles) write(id);
    for (KivInt k = 0; k < c.runLength; ++k) write(c.runFirst + k);
    // Again: every id is found now, single ids and run ids alike.
    for (KivInt id : c.singles) write(id);
    for (KivInt k = 0; k < c.runLength; ++k) write(c.runFirst + k);
    EXPECT_EQ(table.getCount(), static_cast<KivInt>(where.size()));
    for (const auto& [id, entry] : where) {
      EXPECT_EQ(table.find(id), entry) << id;
      EXPECT_EQ(table.findOutsideRuns(id), entry) << id;
      EXPECT_EQ(entry->count(), counts[id]) << id;
    }
    // Neighbours never added are not found.
    for (KivInt id : {c.runFirst - 1, c.runFirst + c.runLength, KivInt{7000}, KivInt{99999}}) {
      if (where.count(id) == 0) {
        EXPECT_EQ(table.find(id), nullptr) << id;
      }
    }
  }
}

// Entries are visited in the order their ids were first looked up for writing, whether an id
// joined a group's page, a group with a base, or the single ids; runs cross the blocks of entries
// and groups fill up in any order (up, down, interleaved with ids of other groups).
TEST(ExtractionTable, EntriesInTheOrderAdded) {
  std::mt19937_64 rng(7);
  KivExtractionTable table;
  std::vector<KivExtractionEntry*> order;
  std::unordered_map<KivInt, KivExtractionEntry*> where;
  auto touch = [&](KivInt id) {
    KivExtractionEntry& entry = table.at(id);
    if (where.emplace(id, &entry).second) {
      order.push_back(&entry);
      entry.count() = static_cast<std::int32_t>(order.size());
    }
    EXPECT_EQ(where[id], &entry) << id;
  };
  for (KivInt id = 0; id < 3000; ++id) {
    touch(id);
    if (id % 7 == 0) touch(static_cast<KivInt>(100000 + rng() % 50000));
  }
  for (KivInt id = 9999; id >= 5000; --id) touch(id);
  for (KivInt id = 20000; id < 20640; ++id) touch(id % 2 == 0 ? id / 2 + 30000 : id / 2 + 40000);
  std::size_t k = 0;
  table.forEach([&](KivExtractionEntry& entry) {
    ASSERT_LT(k, order.size());
    EXPECT_EQ(&entry, order[k]);
    EXPECT_EQ(entry.count(), static_cast<std::int32_t>(k + 1));
    ++k;
  });
  EXPECT_EQ(k, order.size());
  for (const auto& [id, entry] : where) EXPECT_EQ(table.find(id), entry) << id;
}

// Ids at the top of the range an environment hands out: the last group of small ids, then the
// ids kept apart from it, looked up after one another so that the group just read is the one a
// large id would fall in; every id finds its own entry, also after the groups grew and after a clear.
TEST(ExtractionTable, LargeIdsBesideTheLastGroup) {
  constexpr KivInt Top = 0xFFFFFFFF;
  KivExtractionTable table;
  for (int round = 0; round < 2; ++round) {
    std::unordered_map<KivInt, KivExtractionEntry*> where;
    std::vector<KivInt> ids;
    for (KivInt id = Top - 64; id < Top; ++id) ids.push_back(id);
    ids.push_back(Top);
    ids.push_back(Top + 1);
    ids.push_back(Top + 64);
    // Many groups after them, so that the index of groups grows meanwhile.
    for (KivInt id = 0; id < 64 * 200; id += 3) ids.push_back(id);
    for (KivInt id : ids) {
      EXPECT_EQ(table.find(id), nullptr) << id;
      where[id] = &table.at(id);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (KivInt id : ids) {
        // The group of the top small ids is the last one read when a large id is looked up.
        EXPECT_EQ(table.find(Top - 1), where[Top - 1]);
        EXPECT_EQ(table.find(id), where[id]) << id;
        EXPECT_EQ(&table.at(id), where[id]) << id;
      }
    }
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(table.find(Top + 2), nullptr);
    EXPECT_EQ(table.getCount(), static_cast<KivInt>(where.size()));
    table.clear();
    for (KivInt id : ids) EXPECT_EQ(table.find(id), nullptr) << id;
  }
}

// Its memory follows the entries, not the ids; a dense run of ids costs less than spread ones. An
// entry is 16 bytes, the record of an object that generated nothing, its use count and extractor
// included.
TEST(ExtractionTable, BytesFollowTheEntriesNotTheIds) {
  KivExtractionTable dense, sparse, pairs;
  for (KivInt k = 0; k < 100000; ++k) {
    dense.at(k);
    sparse.at(k * 40009);
    // Two ids of each group of 64: runs too short for a page.
    pairs.at(k / 2 * 64 + k % 2);
  }
  // A dense run's groups give their pages back once complete: its index costs next to nothing.
  EXPECT_LT(dense.bytes(), 100000u * 18u);
  EXPECT_LT(dense.bytes(), sparse.bytes());
  EXPECT_LT(sparse.bytes(), 100000u * 48u);
  EXPECT_LT(pairs.bytes(), 100000u * 48u);
}

// An entry's record: none at first, its own (the slot kept in the entry, no generated objects) or one
// made for it; the own record moves with the entry and is written through the pointer handed out.
TEST(ExtractionTable, RecordsOwnMadeAndMoved) {
  KivExtractionTable table;
  int slots[3] = {0, 1, 2};
  KivExtractionEntry& own = table.at(1);
  EXPECT_EQ(own.record(), nullptr);
  KivGeneratedRecord* record = own.setOwnRecord(&slots[0]);
  own.count() = 5;
  table.setExtractor(own, &slots[2]);
  ASSERT_EQ(own.record(), record);
  EXPECT_EQ(record->slot, &slots[0]);
  EXPECT_EQ(record->getCount(), 0);
  // A slot written through the record is the entry's.
  record->slot = &slots[1];
  EXPECT_EQ(table.find(1)->record()->slot, &slots[1]);
  // A record with generated objects, made apart (two words of header, then the objects).
  alignas(KivGeneratedRecord) void* words[3];
  auto* made = reinterpret_cast<KivGeneratedRecord*>(words);
  made->slot = &slots[2];
  made->madeCount = 1;
  made->holder = 0;
  made->getObjects()[0] = nullptr;
  KivExtractionEntry& other = table.at(2);
  other.setRecord(made);
  EXPECT_EQ(other.record(), made);
  EXPECT_EQ(other.record()->slot, &slots[2]);
  // Moved entries keep what they held: the own record now lies in the entry it moved to.
  KivExtractionEntry& target = table.at(3);
  target.takeFrom(own);
  EXPECT_EQ(own.record(), nullptr);
  EXPECT_EQ(own.count(), 0);
  ASSERT_NE(target.record(), nullptr);
  EXPECT_NE(target.record(), record);
  EXPECT_EQ(target.record()->slot, &slots[1]);
  EXPECT_EQ(target.record()->getCount(), 0);
  EXPECT_EQ(target.count(), 5);
  EXPECT_EQ(table.extractorOf(target), &slots[2]);
  KivExtractionEntry& moved = table.at(4);
  moved.takeFrom(other);
  EXPECT_EQ(moved.record(), made);
  EXPECT_EQ(other.record(), nullptr);
  moved.setRecord(nullptr);
  EXPECT_EQ(moved.record(), nullptr);
  // The own record set again as the entry's record keeps it.
  KivGeneratedRecord* again = moved.setOwnRecord(nullptr);
  moved.setRecord(again);
  EXPECT_EQ(moved.record(), again);
  EXPECT_EQ(moved.record()->slot, nullptr);
}

// The use count and the extractor share the words of the entry's own record: each change of the
// record (none, own, made, none) keeps them, and the own record shows no generated objects whatever
// the count.
TEST(ExtractionTable, CountAndExtractorOutliveRecordChanges) {
  KivExtractionTable table;
  int slot = 0;
  int extractors[2];
  alignas(KivGeneratedRecord) void* words[4];
  auto* made = reinterpret_cast<KivGeneratedRecord*>(words);
  made->slot = &slot;
  made->madeCount = 2;
  made->holder = 0;
  KivInt id = 0;
  for (const std::int32_t count : {-1, 0, 1, 7, INT32_MAX, INT32_MIN}) {
    KivExtractionEntry& entry = table.at(id++);
    entry.count() = count;
    table.setExtractor(entry, &extractors[count & 1]);
    auto check = [&](const char* step) {
      EXPECT_EQ(entry.count(), count) << step;
      EXPECT_EQ(table.extractorOf(entry), &extractors[count & 1]) << step;
    };
    check("none");
    EXPECT_EQ(entry.setOwnRecord(&slot)->getCount(), 0);
    check("own");
    entry.setRecord(made);
    EXPECT_EQ(entry.record()->getCount(), 2);
    check("made");
    entry.setRecord(nullptr);
    EXPECT_EQ(entry.record(), nullptr);
    check("none again");
    table.setExtractor(entry, nullptr);
    EXPECT_EQ(table.extractorOf(entry), nullptr);
    EXPECT_EQ(entry.count(), count);
  }
}

// Pages given back by complete groups serve the groups made after them: groups filled in order
// (complete), then groups whose pages stay (interleaved or half filled), then complete ones again,
// each id found at its entry and no other id found.
TEST(ExtractionTable, PagesOfCompleteGroupsServeLaterGroups) {
  KivExtractionTable table;
  std::unordered_map<KivInt, KivExtractionEntry*> where;
  auto add = [&](KivInt id) { where[id] = &table.at(id); };
  for (KivInt id = 0; id < 64 * 40; ++id) add(id);
  // Two groups at a time, their ids alternating (complete, but their entries do not follow each
  // other), and halves of groups.
  for (KivInt group = 100; group < 140; group += 2)
    for (KivInt k = 0; k < 64; ++k) {
      add(group * 64 + k);
      add((group + 1) * 64 + k);
    }
  for (KivInt group = 140; group < 160; ++group)
    for (KivInt k = 0; k < 32; ++k) add(group * 64 + k);
  for (KivInt id = 64 * 200; id < 64 * 230; ++id) add(id);
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [id, entry] : where) ASSERT_EQ(table.find(id), entry) << id;
  for (KivInt id = 0; id < 64 * 240; ++id) {
    if (where.count(id) == 0) {
      ASSERT_EQ(table.find(id), nullptr) << id;
    }
  }
  EXPECT_EQ(table.getCount(), static_cast<KivInt>(where.size()));
}

// The extractor of an entry is kept as a number of the table: entries of several tables and
// extractors read back what was set, null included.
TEST(ExtractionTable, ExtractorsReadBackAsSet) {
  KivExtractionTable table;
  int extractors[5];
  for (KivInt id = 0; id < 1000; ++id) table.setExtractor(table.at(id), &extractors[id % 5]);
  table.setExtractor(table.at(7), nullptr);
  // Runs of one extractor, then back to one set earlier.
  for (KivInt id = 1000; id < 1100; ++id) table.setExtractor(table.at(id), &extractors[id / 40 % 2 == 0 ? 3 : 1]);
  table.setExtractor(table.at(1100), nullptr);
  for (KivInt id = 0; id < 1000; ++id)
    EXPECT_EQ(table.extractorOf(*table.find(id)), id == 7 ? nullptr : &extractors[id % 5]) << id;
  for (KivInt id = 1000; id < 1100; ++id)
    EXPECT_EQ(table.extractorOf(*table.find(id)), &extractors[id / 40 % 2 == 0 ? 3 : 1]) << id;
  EXPECT_EQ(table.extractorOf(*table.find(1100)), nullptr);
}

class ExtractionTablesTest : public SorvoEnvTest {};

// A small model extracted in an environment holding many other objects: the tables hold the
// model's entries only (tables by id would take some 10 MB here), and the extraction, a change, a removal and a solve
// after it answer as the problem says.
TEST_F(ExtractionTablesTest, SmallModelInALargeEnvironment) {
  KivNumVarArray unused(env_, 200000, 0.0, 1.0);
  KivNumVarArray x(env_, 3, 0.0, 10.0);
  KivModel model(env_);
  KivObjective objective = KivMaximize(env_, x[0] + 2 * x[1] + 3 * x[2]);
  model.add(objective);
  KivRange first = x[0] + x[1] + x[2] <= 12;
  KivRange second = x[2] - x[1] <= 2;
  model.add(first);
  model.add(second);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivLPExtractorManager* manager = sorvo.getImpl()->getManager();
  EXPECT_LT(manager->getTableBytes(), 256u * 1024u);
  EXPECT_TRUE(sorvo.isExtracted(x[1]));
  EXPECT_FALSE(sorvo.isExtracted(unused[7]));
  EXPECT_EQ(manager->getColumnEntry(unused[7].getImpl()->getId()), nullptr);
  ASSERT_TRUE(sorvo.solve());
  // x2 = x1 + 2, x0 + 2 x1 + 2 <= 12 with x0 = 0: x1 = 5, x2 = 7: 10 + 21.
  EXPECT_NEAR(sorvo.getObjValue(), 31.0, 1e-9);
  // A variable of the large environment joins after the extraction, then a constraint goes.
  model.add(unused[199999] <= 0.5);
  model.remove(objective);
  model.add(KivMaximize(env_, x[0] + 2 * x[1] + 3 * x[2] + unused[199999]));
  model.remove(second);
  EXPECT_TRUE(sorvo.isExtracted(unused[199999]));
  ASSERT_TRUE(sorvo.solve());
  // x2 = 10 (bound), x1 = 2, x0 = 0: 4 + 30 + 0.5.
  EXPECT_NEAR(sorvo.getObjValue(), 34.5, 1e-9);
  EXPECT_LT(manager->getTableBytes(), 256u * 1024u);
}

}  // namespace
