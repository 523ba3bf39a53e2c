#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "test_support.h"

namespace {

class TrailTest : public ::testing::Test {
protected:
  ZovManagerI m;
  ZovTrail& trail() { return *m.getTrail(); }
};

TEST_F(TrailTest, RoundTripsRestoreEveryWordAcrossChunks) {
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> words(300);
  for (auto& w : words) w = rng();
  std::vector<std::uint64_t> original = words;
  trail().setTrailing(true);
  // Nested marks, each level writes thousands of entries so that chunks are crossed both ways.
  std::vector<std::uint64_t> marks;
  std::vector<std::vector<std::uint64_t>> snapshots;
  for (int level = 0; level < 6; ++level) {
    marks.push_back(trail().getIndex());
    snapshots.push_back(words);
    for (int k = 0; k < 3000; ++k) {
      std::size_t i = rng() % words.size();
      trail().save(&words[i]);
      words[i] = rng();
    }
  }
  for (int level = 5; level >= 0; --level) {
    trail().restoreTo(marks[level]);
    EXPECT_EQ(words, snapshots[level]) << "level " << level;
    EXPECT_EQ(trail().getIndex(), marks[level]);
  }
  EXPECT_EQ(words, original);
  // Growing again reuses the chunks: the memory figure does not move.
  std::uint64_t memory = trail().getMemoryInUse();
  for (int k = 0; k < 10000; ++k) trail().save(&words[k % words.size()]);
  EXPECT_EQ(trail().getMemoryInUse(), memory);
  trail().restoreTo(0);
  EXPECT_EQ(words, original);
}

TEST_F(TrailTest, FirstChunkHolds1999EntriesAndTheNextPushAddsSix) {
  std::uint64_t word = 1;
  trail().setTrailing(true);
  for (int i = 0; i < 1999; ++i) trail().save(&word);
  EXPECT_EQ(trail().getIndex(), 3998u);
  ZovWordStack::Chunk* first = trail().getCurrent();
  std::uint64_t* cursor = trail().getCursor();
  word = 42;
  trail().save(&word);
  word = 43;
  EXPECT_EQ(trail().getIndex(), 4004u);
  EXPECT_NE(trail().getCurrent(), first);
  trail().restoreTo(3998);
  EXPECT_EQ(word, 42u);
  EXPECT_EQ(trail().getCurrent(), first);
  EXPECT_EQ(trail().getCursor(), cursor);
}

// A mark that is no entry's position below the top (above the top, between the two words of an
// entry) undoes every entry, as a walk that never meets the mark does; a mark on an entry undoes
// the entries above it. Each case writes a word several times across a chunk's end. The words
// start distinct, and each save's old value differs from the one before, so that every save is a
// pair of its own.
TEST_F(TrailTest, RestoreStopsAtTheMarkOrUndoesEverything) {
  struct Case {
    const char* name;
    std::int64_t markFromSaved;  // the mark: the index after `saved` entries, plus this
    bool everything;
  };
  const Case cases[] = {{"on an entry", 0, false}, {"inside an entry", 1, true}, {"above the top", 100000, true}};
  for (const Case& c : cases) {
    ZovManagerI mm;
    ZovTrail& t = *mm.getTrail();
    const std::vector<std::uint64_t> initial = {1001, 1002, 1003, 1004, 1005};
    std::vector<std::uint64_t> words = initial;
    t.setTrailing(true);
    std::vector<std::uint64_t> atMark;
    std::uint64_t mark = 0;
    const int saved = 1500, total = 4500;
    for (int k = 0; k < total; ++k) {
      if (k == saved) {
        atMark = words;
        mark = t.getIndex() + static_cast<std::uint64_t>(c.markFromSaved);
      }
      t.save(&words[k % 5]);
      words[k % 5] = static_cast<std::uint64_t>(k + 1);
    }
    const double before = mm.getWork();
    const std::uint64_t top = t.getIndex();
    t.restoreTo(mark);
    if (c.everything) {
      EXPECT_EQ(words, initial) << c.name;
      EXPECT_EQ(t.getIndex(), 0u) << c.name;
    } else {
      EXPECT_EQ(words, atMark) << c.name;
      EXPECT_EQ(t.getIndex(), mark) << c.name;
    }
    // Every two words undone count, the pairs that open a chunk included.
    EXPECT_DOUBLE_EQ(mm.getWork() - before, static_cast<double>((top - t.getIndex()) / 2) * 9.23773812692) << c.name;
  }
}

// Saves of words a fixed distance apart holding the same old value share one run: a sweep of
// 1000 words after a mark takes four words of the trail, and undoing it restores each word and
// counts each save as an entry.
TEST_F(TrailTest, SweepOfEqualOldValuesSharesOneRun) {
  struct Case {
    const char* name;
    std::int64_t first, step;  // word positions first, first + step, ...
  };
  const Case cases[] = {{"upwards", 0, 1}, {"every third word", 5, 3}, {"downwards", 2999, -1}};
  for (const Case& c : cases) {
    ZovManagerI mm;
    ZovTrail& t = *mm.getTrail();
    std::vector<std::uint64_t> words(3100, 7);
    t.setTrailing(true);
    std::uint64_t other = 1;
    t.save(&other);
    const std::uint64_t mark = t.getIndex();
    const double before = mm.getWork();
    for (std::int64_t k = 0; k < 1000; ++k) {
      std::uint64_t& w = words[static_cast<std::size_t>(c.first + k * c.step)];
      t.save(&w);
      w = 8;
    }
    EXPECT_EQ(t.getIndex() - mark, 4u) << c.name;
    t.restoreTo(mark);
    EXPECT_EQ(words, std::vector<std::uint64_t>(3100, 7)) << c.name;
    EXPECT_DOUBLE_EQ(mm.getWork() - before, 1000 * 9.23773812692) << c.name;
  }
}

// Random sweeps (words a fixed distance apart, few distinct values, so that runs form often),
// single saves, marks taken anywhere (within a sweep too) and restores to a random earlier mark,
// across many chunks: after each restore the words are those of the snapshot taken at the mark.
TEST_F(TrailTest, RunsRestoreToEveryMarkAsSnapshotsSay) {
  std::mt19937_64 rng(11);
  std::vector<std::uint64_t> words(2000);
  for (auto& w : words) w = rng() % 3;
  trail().setTrailing(true);
  std::vector<std::uint64_t> marks;
  std::vector<std::vector<std::uint64_t>> snapshots;
  auto takeMark = [&] {
    marks.push_back(trail().getIndex());
    snapshots.push_back(words);
  };
  std::uint64_t saves = 0;
  takeMark();
  for (int step = 0; step < 3000; ++step) {
    const std::uint64_t kind = rng() % 10;
    if (kind < 5) {
      const std::int64_t distance = static_cast<std::int64_t>(rng() % 7) - 3;
      const std::int64_t length = 1 + static_cast<std::int64_t>(rng() % 60);
      std::int64_t at = static_cast<std::int64_t>(rng() % words.size());
      const std::uint64_t value = rng() % 3;
      for (std::int64_t k = 0; k < length && at >= 0 && at < static_cast<std::int64_t>(words.size()); ++k) {
        if (rng() % 40 == 0) takeMark();
        trail().save(&words[static_cast<std::size_t>(at)]);
        words[static_cast<std::size_t>(at)] = value;
        ++saves;
        at += distance;
      }
    } else if (kind < 8) {
      const std::size_t i = rng() % words.size();
      trail().save(&words[i]);
      words[i] = rng() % 3;
      ++saves;
    } else if (kind < 9) {
      takeMark();
    } else if (marks.size() > 1) {
      const std::size_t level = 1 + rng() % (marks.size() - 1);
      trail().restoreTo(marks[level]);
      ASSERT_EQ(trail().getIndex(), marks[level]) << step;
      ASSERT_EQ(words, snapshots[level]) << step;
      marks.resize(level + 1);
      snapshots.resize(level + 1);
    }
  }
  EXPECT_GT(saves, 20000u);
  for (std::size_t level = marks.size(); level-- > 0;) {
    trail().restoreTo(marks[level]);
    ASSERT_EQ(words, snapshots[level]) << level;
  }
}

TEST_F(TrailTest, WorkMeasureCountsUndoneEntries) {
  std::uint64_t a = 0;
  trail().setTrailing(true);
  double before = m.getWork();
  trail().restoreTo(trail().getIndex());
  EXPECT_EQ(m.getWork(), before);
  trail().save(&a);
  trail().save(&a);
  trail().restoreTo(0);
  EXPECT_DOUBLE_EQ(m.getWork() - before, 2 * 9.23773812692);
}

TEST_F(TrailTest, NothingIsRecordedWhileTrailingIsOff) {
  std::uint64_t a = 5;
  trail().save(&a);
  EXPECT_EQ(trail().getIndex(), 0u);
  trail().setTrailing(true);
  trail().save(&a);
  a = 6;
  trail().reset();
  EXPECT_EQ(trail().getIndex(), 0u);
  EXPECT_FALSE(trail().isTrailing());
  EXPECT_EQ(a, 6u);  // reset forgets without undoing
}

TEST_F(TrailTest, ReversibleCellSavesOncePerChoicePoint) {
  trail().setTrailing(true);
  ZovRevCell cell{3, m.getStamp()};
  std::uint64_t start = trail().getIndex();
  cell.setValue(&m, 3);  // same value: nothing, even with a new stamp
  EXPECT_EQ(trail().getIndex(), start);
  // A choice point raises the save stamp.
  m.pushState();
  std::uint64_t afterFrame = trail().getIndex();
  cell.setValue(&m, 3);
  EXPECT_EQ(trail().getIndex(), afterFrame);
  cell.setValue(&m, 4);
  cell.setValue(&m, 5);
  EXPECT_EQ(trail().getIndex(), afterFrame + 2);
  m.pushState();
  cell.setValue(&m, 6);
  EXPECT_EQ(trail().getIndex(), afterFrame + 4);
  m.popState();
  EXPECT_EQ(cell.getValue(), 5);
  m.popState();
  EXPECT_EQ(cell.getValue(), 3);
}

TEST(SolverHeapTest, AllocationSizesAndAlignment) {
  ZovSolverHeap heap(nullptr, ZovSolverHeap::Bump);
  std::uint64_t i0 = heap.getIndex();
  void* p0 = heap.allocate(0);
  EXPECT_EQ(p0, heap.getCursor());
  EXPECT_EQ(heap.getIndex(), i0);
  struct Case {
    std::uint64_t bytes, words;
  };
  for (Case c : {Case{1, 2}, Case{16, 2}, Case{17, 4}, Case{32, 4}, Case{33, 6}}) {
    std::uint64_t before = heap.getIndex();
    heap.allocate(c.bytes);
    EXPECT_EQ(heap.getIndex() - before, c.words) << c.bytes;
  }
}

TEST(SolverHeapTest, LargeAllocationGetsAChunkOfItsOwnSize) {
  ZovSolverHeap heap(nullptr, ZovSolverHeap::Bump);
  heap.allocate(64);
  heap.allocate(40000);
  EXPECT_EQ(heap.getCurrent()->capacity, 5000u);
  // An empty first chunk replaced by a larger one: 56 bytes plus the new chunk.
  ZovSolverHeap fresh(nullptr, ZovSolverHeap::Bump);
  fresh.allocate(40000);
  EXPECT_EQ(fresh.getMemoryInUse(), 56u + 5000 * 8 + 40);
}

TEST(SolverHeapTest, SeparateBlocksAreFreedNewestFirstOnRestore) {
  ZovSolverHeap heap(nullptr, ZovSolverHeap::SeparateBlocks);
  heap.allocate(8);
  std::uint64_t mark = heap.getIndex();
  for (int i = 0; i < 3000; ++i) heap.allocate(24);  // crosses a chunk boundary
  heap.restoreTo(mark);
  EXPECT_EQ(heap.getIndex(), mark);
  heap.reset();
  EXPECT_EQ(heap.getIndex(), 0u);
  EXPECT_EQ(heap.getMode(), ZovSolverHeap::SeparateBlocks);
}

TEST(SolverHeapTest, WordStackPopAndSetIndexCrossChunks) {
  ZovWordStack stack(nullptr);
  for (std::uint64_t i = 0; i < 9000; ++i) {
    stack.reserve(1);
    stack.put(i);
  }
  EXPECT_EQ(stack.wordAt(4500), 4500u);
  stack.setIndex(100);
  EXPECT_EQ(stack.getCursor()[-1], 99u);
  stack.setIndex(8000);
  EXPECT_EQ(stack.pop(), 7999u);
}

// Frames of 10 words pushed across many chunks (each reservation that does not fit starts a new
// chunk, leaving the old one's tail unused): reading them upwards from a chunk hint gives the words
// that wordAt gives.
TEST(SolverHeapTest, WordsReadUpwardsAcrossChunksWithAHint) {
  ZovWordStack stack(nullptr);
  for (std::uint64_t i = 0; i < 3000; ++i) {
    stack.reserve(10);
    for (std::uint64_t k = 0; k < 10; ++k) stack.put(i * 10 + k);
  }
  stack.setIndex(20000);  // the top chunk is not the last one kept
  const ZovWordStack::Chunk* chunk = nullptr;
  for (std::uint64_t i = 5; i < stack.getIndex(); i += 7) {
    std::uint64_t w = stack.wordAt(i, chunk);
    ASSERT_EQ(w, stack.wordAt(i)) << i;
    ASSERT_EQ(w, i) << i;
  }
}

// The index going back and forth between a deep place and the top, as the goal stack's does: each
// move lands in the chunk that holds the index, the chunk left last time included, and the words
// before the cursor are those written there.
TEST(SolverHeapTest, SetIndexBackAndForthAcrossManyChunks) {
  ZovWordStack stack(nullptr);
  for (std::uint64_t i = 0; i < 40000; ++i) {
    stack.reserve(2);
    stack.put(i);
  }
  const std::uint64_t top = stack.getIndex();
  for (std::uint64_t deep : {std::uint64_t{5}, std::uint64_t{4500}, std::uint64_t{12001}, std::uint64_t{39000}}) {
    for (int round = 0; round < 3; ++round) {
      stack.setIndex(deep);
      ASSERT_EQ(stack.getCursor()[-1], deep - 1);
      stack.setIndex(top);
      ASSERT_EQ(stack.getCursor()[-1], top - 1);
      stack.setIndex(top - 3000);
      ASSERT_EQ(stack.getCursor()[-1], top - 3001);
    }
  }
  // Writing at a deep place and growing again from there keeps the moves right.
  stack.setIndex(9000);
  for (std::uint64_t i = 9000; i < 30000; ++i) {
    stack.reserve(3);
    stack.put(i);
  }
  stack.setIndex(100);
  EXPECT_EQ(stack.getCursor()[-1], 99u);
  stack.setIndex(29000);
  EXPECT_EQ(stack.getCursor()[-1], 28999u);
  stack.setIndex(100);
  EXPECT_EQ(stack.getCursor()[-1], 99u);
}

}  // namespace
